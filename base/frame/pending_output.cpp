#include "base/frame/pending_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/frame/logging.h"
#include "base/frame/replaced_file.h"
#include "base/types/errors.h"

namespace {

// The temporary files not yet committed, for the signal handler: a slot is
// taken (1), filled, then marked whole (2), and given back (0) after the
// rename or the removal. Lock-free, so that workers may make outputs too.
constexpr int kSlots = 64;
constexpr size_t kSlotPath = 1024;
struct PENDING_SLOT {
  std::atomic<int> state{0};
  char path[kSlotPath];
};
PENDING_SLOT pending_slots[kSlots];

int TakeSlot(const std::string& path) {
  if (path.size() >= kSlotPath) return -1;
  for (int k = 0; k < kSlots; ++k) {
    int free = 0;
    if (!pending_slots[k].state.compare_exchange_strong(free, 1)) continue;
    std::memcpy(pending_slots[k].path, path.c_str(), path.size() + 1);
    pending_slots[k].state.store(2);
    return k;
  }
  return -1;
}

void GiveBack(int& slot) {
  if (slot >= 0) pending_slots[slot].state.store(0);
  slot = -1;
}

}  // namespace

void RemovePendingOutputs() {
  for (PENDING_SLOT& slot : pending_slots)
    if (slot.state.load() == 2) unlink(slot.path);
}

PENDING_OUTPUT::PENDING_OUTPUT(const std::string& target, mode_t mode, const std::nothrow_t&) : target_(target) {
  char resolved[PATH_MAX];
  if (realpath(target.c_str(), resolved) != nullptr) target_ = resolved;
  const size_t slash = target_.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  const std::string pattern = directory + "." + name + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemp(buffer.data());
  if (fd < 0) return;
  temporary_ = buffer.data();
  slot_ = TakeSlot(temporary_);
  // mkstemp's private mode would stay with the renamed file.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, mode & ~mask & 0777);
  close(fd);
}

PENDING_OUTPUT::PENDING_OUTPUT(const std::string& target, mode_t mode) : PENDING_OUTPUT(target, mode, std::nothrow) {
  if (Created()) return;
  const int error = errno;
  global_log.Message(ALARM, "unable to open file: %s", target.c_str());
  global_log.Message(ALARM, "reason: %s", std::strerror(error));
  throw ERROR_CAN_NOT_CREATE_FILE();
}

PENDING_OUTPUT::~PENDING_OUTPUT() {
  if (Created() && !committed_) unlink(temporary_.c_str());
  GiveBack(slot_);
}

void PENDING_OUTPUT::Commit() {
  if (committed_) return;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    global_log.Message(ALARM, "can not rename %s to %s: %s", temporary_.c_str(), target_.c_str(),
                       std::strerror(error));
    throw ERROR_CAN_NOT_WRITE_FILE();
  }
  committed_ = true;
  GiveBack(slot_);
}

int PENDING_OUTPUT::CommitKeepingReplaced() {
  if (committed_) return -1;
  return CommitHoldingReplaced(target_, [this] { Commit(); });
}
