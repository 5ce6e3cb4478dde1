#include "insar/calbrune/pending_files.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include "base/frame/pending_output.h"
#include "base/frame/signal_hold.h"

#include <atomic>
#include <mutex>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The temporaries go into the frame's list of pending outputs, which its
// fatal-signal handler empties; the names beside them find the entry to
// drop. Changed under a mutex (never by the handler).
std::mutex pending_mutex;
PENDING_PATH pending_listed[kMaxPendingFiles];
std::string pending_names[kMaxPendingFiles];

void Register(const std::string& path) {
  std::lock_guard<std::mutex> lock(pending_mutex);
  for (int k = 0; k < kMaxPendingFiles; ++k) {
    if (!pending_names[k].empty()) continue;
    if (pending_listed[k].List(path.c_str())) pending_names[k] = path;
    return;
  }
}

void Forget(const std::string& path) {
  std::lock_guard<std::mutex> lock(pending_mutex);
  for (int k = 0; k < kMaxPendingFiles; ++k)
    if (pending_names[k] == path) {
      pending_listed[k].Unlist();
      pending_names[k].clear();
      return;
    }
}

}  // namespace

std::string ResolvedTarget(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  std::string target = resolved != nullptr ? resolved : path;
  std::free(resolved);
  return target;
}

int CreatePendingBeside(const std::string& target, std::string& temp) {
  const std::size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  static std::atomic<unsigned int> serial{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = directory + "." + base + "." + std::to_string(getpid()) + "." +
                             std::to_string(serial++) + ".part";
    int fd = -1;
    {
      // Listed first, and a handler on another thread waits for the open:
      // a signal finds nothing to remove, or the file.
      SIGNAL_HOLD hold;
      Register(name);
      fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (fd >= 0) {
      temp = name;
      return fd;
    }
    const int error = errno;
    Forget(name);
    errno = error;
    if (error != EEXIST) break;
  }
  return -1;
}

bool CommitPending(const std::string& temp, const std::string& target) {
  if (std::rename(temp.c_str(), target.c_str()) != 0) return false;
  Forget(temp);
  return true;
}

void RemovePending(const std::string& temp) {
  unlink(temp.c_str());
  Forget(temp);
}
