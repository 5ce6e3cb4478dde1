#include "insar/drovaki/made_outputs.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "base/frame/controller_ifc.h"

namespace {

// Fixed fields, so that the handler needs no allocation to reach them: a
// path is written before its kind takes it in.
constexpr int kSlots = 8;
constexpr std::size_t kPathField = 4096;
struct SLOT {
  volatile sig_atomic_t kind;
  char path[kPathField];
};
SLOT slots[kSlots];

}  // namespace

void InstallMadeOutputsHandlers() {
  // The frame's handler runs it after a signal that is not put off by a
  // hold, before its error end.
  SetFatalSignalCleanup(RemoveMade);
}

int RememberMade(const char* path, MADE_KIND kind) {
  const std::size_t length = std::strlen(path);
  if (length >= kPathField) return -1;
  for (int k = 0; k < kSlots; ++k) {
    if (slots[k].kind != MADE_NOTHING) continue;
    std::memcpy(slots[k].path, path, length + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slots[k].kind = kind;
    return k;
  }
  return -1;
}

void ForgetMade(int slot) {
  if (slot >= 0 && slot < kSlots) slots[slot].kind = MADE_NOTHING;
}

void ForgetAllMade() {
  for (SLOT& s : slots) s.kind = MADE_NOTHING;
}

void RemoveMade() {
  for (int k = kSlots - 1; k >= 0; --k) {
    const SLOT& s = slots[k];
    struct stat st;
    switch (s.kind) {
      case MADE_POOL:
        if (lstat(s.path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) unlink(s.path);
        break;
      case MADE_DIRECTORY:
        rmdir(s.path);
        break;
      case MADE_TEMPORARY:
        unlink(s.path);
        break;
      default:
        break;
    }
  }
}
