#include "base/frame/pending_output.h"

#include <fcntl.h>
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
#include "base/frame/signal_hold.h"
#include "base/types/errors.h"

namespace {

// The temporary files not yet committed, for the signal handler: a slot is
// taken (1), filled, then marked whole (2, or 3 for a file made before it
// was listed), and given back (0) after the rename or the removal.
// Lock-free, so that workers may make outputs too.
// Enough for the most outputs a run has pending at once (a geocoding run
// with full product lists has some 135); the states apart, so that the
// handler's scan reads few pages.
constexpr int kSlots = 256;
std::atomic<int> slot_states[kSlots];
char slot_paths[kSlots][PATH_MAX];

// Async-signal-safe: atomics that are always lock-free, and no allocation.
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the list");

constexpr int kListed = 2;
constexpr int kMade = 3;

int TakeSlot(const char* path, int whole) {
  const size_t size = std::strlen(path);
  if (size >= PATH_MAX) return -1;
  for (int k = 0; k < kSlots; ++k) {
    int free = 0;
    if (!slot_states[k].compare_exchange_strong(free, 1)) continue;
    std::memcpy(slot_paths[k], path, size + 1);
    slot_states[k].store(whole);
    return k;
  }
  return -1;
}

void GiveBack(int& slot) {
  if (slot >= 0) slot_states[slot].store(0);
  slot = -1;
}

}  // namespace

bool PENDING_PATH::List(const char* path) {
  Unlist();
  slot_ = TakeSlot(path, kListed);
  return slot_ >= 0;
}

void PENDING_PATH::Unlist() { GiveBack(slot_); }

void RemovePendingOutputs() {
  for (int k = 0; k < kSlots; ++k)
    if (slot_states[k].load() >= kListed) unlink(slot_paths[k]);
}

int PendingOutputOpenFlags(const char* path, int flags) {
  if ((flags & O_CREAT) == 0 || path == nullptr) return flags;
  for (int k = 0; k < kSlots; ++k)
    if (slot_states[k].load() == kMade && std::strcmp(slot_paths[k], path) == 0) return flags & ~O_CREAT;
  return flags;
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
  int fd = -1;
  int error = 0;
  {
    // A signal between the file's creation and its entry in the handler's
    // list would leave it behind: it waits for the entry.
    SIGNAL_HOLD hold;
    fd = mkstemp(buffer.data());
    error = errno;
    if (fd >= 0) {
      temporary_ = buffer.data();
      slot_ = TakeSlot(temporary_.c_str(), kMade);
    }
  }
  if (fd < 0) {
    errno = error;
    return;
  }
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

void CommitSavedBefore(const std::vector<std::unique_ptr<PENDING_OUTPUT> >& saved) {
  for (const auto& output : saved) {
    try {
      output->Commit();
    } catch (...) {
    }
  }
}
