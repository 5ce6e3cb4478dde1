// The signal side of pending_files.h, in an object of its own: it links the
// frame's controller, whose start-up turns the floating-point traps on,
// which users of the block manager alone do not get.
#include <signal.h>

#include "base/frame/controller_ifc.h"
#include "insar/calbrune/pending_files.h"

namespace {

extern "C" void calbrune_pending_removal_handler(int signal) {
  RemovePendingFiles();
  fatal_signal_handler(signal);
}

}  // namespace

void InstallPendingFileRemoval() {
  for (int s = 1; s < 32; ++s) {
    if (s == SIGKILL || s == SIGSTOP) continue;
    struct sigaction action;
    if (sigaction(s, nullptr, &action) != 0) continue;
    if ((action.sa_flags & SA_SIGINFO) != 0 || action.sa_handler != fatal_signal_handler) continue;
    action.sa_handler = calbrune_pending_removal_handler;
    sigaction(s, &action, nullptr);
  }
}
