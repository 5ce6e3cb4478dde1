#include "insar/calbrune/pending_files.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A registered path: 0 free, 1 being written, 2 held. Lock-free atomics,
// so that the signal handler may read them.
struct PENDING_SLOT {
  std::atomic<int> state{0};
  char path[PATH_MAX];
};

PENDING_SLOT pending_slots[kMaxPendingFiles];

void Register(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (PENDING_SLOT& slot : pending_slots) {
    int free_slot = 0;
    if (!slot.state.compare_exchange_strong(free_slot, 1)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(2);
    return;
  }
}

void Forget(const std::string& path) {
  for (PENDING_SLOT& slot : pending_slots)
    if (slot.state.load() == 2 && path == slot.path) {
      slot.state.store(0);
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
    // Registered first: a signal before the open finds nothing to remove,
    // one after it the file.
    Register(name);
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

void RemovePendingFiles() {
  for (PENDING_SLOT& slot : pending_slots)
    if (slot.state.load() == 2) unlink(slot.path);
}
