#include "base/pool/parameter_pool_rwc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/frame/signal_hold.h"
#include "base/pool/pool_text.h"
#include "base/types/path_utils.h"

using namespace pool_types;

PARAMETER_POOL_READ_WRITE_CHANGE::PARAMETER_POOL_READ_WRITE_CHANGE()
    : PARAMETER_POOL(), exceptions_at_construction(std::uncaught_exceptions()), committed(false) {}

PARAMETER_POOL_READ_WRITE_CHANGE::PARAMETER_POOL_READ_WRITE_CHANGE(const char* pool_path)
    : PARAMETER_POOL(), exceptions_at_construction(std::uncaught_exceptions()), committed(false) {
  const char* given = pool_path != nullptr ? pool_path : "";
  global_log << DEBUG << "open pool: " << given << "\n";
  OpenForUpdate(given);
  global_log << DEBUG << "construct pool_rwc: " << given << "\n";
}

void PARAMETER_POOL_READ_WRITE_CHANGE::Open(const char* pool_path) {
  OpenForUpdate(pool_path != nullptr ? pool_path : "");
}

void PARAMETER_POOL_READ_WRITE_CHANGE::OpenForUpdate(const char* given) {
  if (locks != nullptr) locks->Leave(*this);
  OpenPool(given, true);
  if (!writable) {
    global_log << ALARM << "can not open pool file for update " << given << "\n";
    Close();
    throw CAN_NOT_OPEN_POOL();
  }
  ResolvePath();
}

void PARAMETER_POOL_READ_WRITE_CHANGE::ResolvePath() {
  // Resolved when opened: a later change of the working directory must not
  // send the update elsewhere.
  resolved_from = path.data;
  resolved_path = path.data;
  if (char* real = ::realpath(path.data, nullptr)) {
    resolved_path = real;
    std::free(real);
  }
}

PARAMETER_POOL_READ_WRITE_CHANGE::PARAMETER_POOL_READ_WRITE_CHANGE(const char* pool_path, int pool_kind)
    : PARAMETER_POOL_READ_WRITE_CHANGE(pool_path) {
  kind = pool_kind;
}

PARAMETER_POOL_READ_WRITE_CHANGE::~PARAMETER_POOL_READ_WRITE_CHANGE() {
  // Out of its set of locks once it has committed what it will.
  struct LEAVE {
    PARAMETER_POOL_READ_WRITE_CHANGE& pool;
    ~LEAVE() {
      if (pool.locks != nullptr) pool.locks->Leave(pool);
    }
  } leave{*this};
  if (file == nullptr || (committed && pending.GetCount() == 0)) {
    return;
  }
  if (std::uncaught_exceptions() > exceptions_at_construction) {
    // The run is ending with an error: its results are not passed on.
    if (pending.GetCount() > 0) {
      global_log << WARNING << "parameter pool " << path.data << ": " << pending.GetCount()
                 << " pending entries not written, the run ends with an error" << "\n";
    }
    return;
  }
  try {
    Commit();
  } catch (ERROR_EXCEPTION& error) {
    global_log << ALARM << "parameter pool " << path.data << " not updated: " << error.GetText() << "\n";
  } catch (const char* text) {
    global_log << ALARM << "parameter pool " << path.data << " not updated: " << text << "\n";
  } catch (...) {
    global_log << ALARM << "parameter pool " << path.data << " not updated" << "\n";
  }
}

// ---------------------------------------------------------------------------
// Update

// The lock on one pool file, for the objects of that file in one set.
struct HELD_POOL_LOCK {
  int fd = -1;         // holds the lock (its open file description); -1 when none could be taken
  bool known = false;  // device and inode are the file's
  dev_t device = 0;
  ino_t inode = 0;

  HELD_POOL_LOCK() = default;
  HELD_POOL_LOCK(const HELD_POOL_LOCK&) = delete;
  HELD_POOL_LOCK& operator=(const HELD_POOL_LOCK&) = delete;
  // Closing the last descriptor of the description ends the lock.
  ~HELD_POOL_LOCK() {
    if (fd >= 0) ::close(fd);
  }

  bool Is(const struct stat& info) const { return known && info.st_dev == device && info.st_ino == inode; }
  bool IsFileOf(FILE* stream) const {
    struct stat info;
    return stream != nullptr && ::fstat(fileno(stream), &info) == 0 && Is(info);
  }
  void Name(int descriptor) {
    struct stat info;
    known = ::fstat(descriptor, &info) == 0;
    device = known ? info.st_dev : 0;
    inode = known ? info.st_ino : 0;
  }
};

namespace {

std::string SystemError() { return std::strerror(errno); }

// An exclusive lock on the whole file through the open file description,
// so that other descriptors of this process do not release it: waiting
// until it is free, or not at all.
bool LockFile(int fd, bool wait) {
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  int result;
  do {
    result = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// A new open file description of the file that fd is open on, for reading
// and writing: through the process's own view of fd, else through the path
// when that still names the file; null when neither gives it.
FILE* OpenAgain(int fd, const std::string& path) {
  struct stat held;
  if (::fstat(fd, &held) != 0) return nullptr;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (const std::string& name : {self, path}) {
    bool special = false;
    FILE* stream = pool_text::OpenRegularFile(name.c_str(), true, special);
    if (stream == nullptr) continue;
    struct stat opened;
    if (::fstat(fileno(stream), &opened) == 0 && opened.st_dev == held.st_dev && opened.st_ino == held.st_ino)
      return stream;
    std::fclose(stream);
  }
  return nullptr;
}

void SyncDirectory(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// The temporary pool: removed unless it was renamed or is kept on purpose.
class TEMPORARY_POOL : public PARAMETER_POOL {
public:
  std::string name;
  int fd = -1;
  bool remove = true;

  void Take(FILE* stream, const char* stream_path) { Attach(stream, stream_path); }
  ~TEMPORARY_POOL() override {
    if (file != nullptr) {
      std::fclose(file);
      file = nullptr;
    }
    if (remove && !name.empty()) {
      ::unlink(name.c_str());
    }
  }
};

// A descriptor closed with the object unless it was handed on.
class DESCRIPTOR {
public:
  explicit DESCRIPTOR(int fd) : fd_(fd) {}
  ~DESCRIPTOR() {
    if (fd_ >= 0) ::close(fd_);
  }
  DESCRIPTOR(const DESCRIPTOR&) = delete;
  DESCRIPTOR& operator=(const DESCRIPTOR&) = delete;
  int Get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

private:
  int fd_;
};

}  // namespace

PARAMETER_POOL_LOCKS::PARAMETER_POOL_LOCKS(std::initializer_list<PARAMETER_POOL_READ_WRITE_CHANGE*> pools) {
  std::vector<PARAMETER_POOL_READ_WRITE_CHANGE*> order;
  for (PARAMETER_POOL_READ_WRITE_CHANGE* pool : pools) {
    if (pool == nullptr || pool->file == nullptr || pool->locks != nullptr) continue;
    if (std::find(order.begin(), order.end(), pool) != order.end()) continue;
    // A pool opened through the reader's own Open was not resolved yet.
    if (pool->resolved_path.empty() || pool->resolved_from != pool->path.data) pool->ResolvePath();
    order.push_back(pool);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const PARAMETER_POOL_READ_WRITE_CHANGE* a, const PARAMETER_POOL_READ_WRITE_CHANGE* b) {
                     return a->resolved_path < b->resolved_path;
                   });
  try {
    for (PARAMETER_POOL_READ_WRITE_CHANGE* pool : order) Take(*pool);
  } catch (...) {
    for (PARAMETER_POOL_READ_WRITE_CHANGE* pool : pools_) pool->locks = nullptr, pool->held = nullptr;
    throw;
  }
}

PARAMETER_POOL_LOCKS::~PARAMETER_POOL_LOCKS() {
  for (PARAMETER_POOL_READ_WRITE_CHANGE* pool : pools_) pool->locks = nullptr, pool->held = nullptr;
}

void PARAMETER_POOL_LOCKS::Take(PARAMETER_POOL_READ_WRITE_CHANGE& pool) {
  const std::string& resolved = pool.resolved_path;
  // Lock the file that is at the path now: another update may have renamed
  // a new file onto it since the object opened it, or while it waited.
  for (;;) {
    const int fd = fileno(pool.file);
    std::unique_ptr<HELD_POOL_LOCK> lock(new HELD_POOL_LOCK);
    lock->Name(fd);
    HELD_POOL_LOCK* shared = nullptr;
    for (const std::unique_ptr<HELD_POOL_LOCK>& held : held_)
      if (lock->known && held->known && held->device == lock->device && held->inode == lock->inode) shared = held.get();
    if (shared == nullptr) {
      lock->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (lock->fd < 0 || !LockFile(lock->fd, true)) {
        global_log << WARNING << "can not lock parameter pool " << pool.path.data << ": " << SystemError().c_str()
                   << "\n";
        if (lock->fd >= 0) ::close(lock->fd);
        lock->fd = -1;
      }
      struct stat current;
      if (lock->fd >= 0 && lock->known && ::stat(resolved.c_str(), &current) == 0 && !lock->Is(current)) {
        lock.reset();
        pool.ReopenAt(resolved);
        continue;
      }
      held_.push_back(std::move(lock));
      shared = held_.back().get();
    }
    pool.locks = this;
    pool.held = shared;
    pools_.push_back(&pool);
    return;
  }
}

void PARAMETER_POOL_LOCKS::Leave(PARAMETER_POOL_READ_WRITE_CHANGE& pool) {
  pools_.erase(std::remove(pools_.begin(), pools_.end(), &pool), pools_.end());
  pool.locks = nullptr;
  pool.held = nullptr;
}

void PARAMETER_POOL_READ_WRITE_CHANGE::ReopenAt(const std::string& at) {
  bool special = false;
  FILE* reopened = pool_text::OpenRegularFile(at.c_str(), true, special);
  if (reopened == nullptr) pool_text::RefuseOpen(at.c_str(), special);
  std::fclose(file);
  file = reopened;
}

void PARAMETER_POOL_READ_WRITE_CHANGE::Update() { Commit(); }

void PARAMETER_POOL_READ_WRITE_CHANGE::Commit() {
  if (file == nullptr) {
    return;
  }
  if (held != nullptr) {
    CommitLocked();
    return;
  }
  // The lock is waited for here, before the commit's hold, where a signal
  // still ends the run.
  PARAMETER_POOL_LOCKS lock({this});
  CommitLocked();
}

void PARAMETER_POOL_READ_WRITE_CHANGE::CommitLocked() {
  HELD_POOL_LOCK& lock = *held;
  // The temporary file goes beside the pool's resolved path and is renamed
  // onto it, so that a pool reached through a link stays linked.
  const std::string& resolved = resolved_path;

  struct stat current;
  if (::stat(resolved.c_str(), &current) == 0 && lock.known && !lock.Is(current)) {
    // Replaced by a program that does not lock pools: the file there now,
    // when it can be locked without a wait (a wait here may be inside a
    // hold).
    bool special = false;
    FILE* now = pool_text::OpenRegularFile(resolved.c_str(), true, special);
    DESCRIPTOR now_lock(now != nullptr ? ::fcntl(fileno(now), F_DUPFD_CLOEXEC, 0) : -1);
    if (now == nullptr || now_lock.Get() < 0) {
      if (now != nullptr) std::fclose(now);
      pool_text::RefuseOpen(resolved.c_str(), special);
    }
    if (lock.fd >= 0 && !LockFile(now_lock.Get(), false)) {
      std::fclose(now);
      global_log << ALARM << "parameter pool " << path.data << " was replaced and is locked by another process"
                 << "\n";
      throw CAN_NOT_OPEN_POOL();
    }
    if (lock.fd >= 0) {
      ::close(lock.fd);
      lock.fd = now_lock.Release();
    }
    lock.Name(fileno(now));
    std::fclose(file);
    file = now;
  } else if (lock.fd >= 0 && !lock.IsFileOf(file)) {
    // Another object of this file committed first: its new file, which
    // the lock holds now, is the one to update.
    FILE* again = OpenAgain(lock.fd, resolved);
    if (again == nullptr) {
      global_log << ALARM << "can not open parameter file " << resolved.c_str() << "\n";
      throw CAN_NOT_OPEN_POOL();
    }
    std::fclose(file);
    file = again;
  }

  struct stat pool_info;
  bool have_info = ::fstat(fileno(file), &pool_info) == 0;

  STRING directory = GetDirName(STRING(resolved.c_str()));
  // From the new file's creation until it has replaced the pool or is gone
  // again, a signal from outside waits: the handlers end the process
  // without unwinding, which would leave the new file behind. Nothing in
  // the span waits: the lock is held already.
  SIGNAL_HOLD hold;
  TEMPORARY_POOL temporary;
  std::string pattern = std::string(directory.data) + "pool_XXXXXX";
  std::string name_buffer = pattern;
  int fd = ::mkstemp(&name_buffer[0]);
  FILE* stream = nullptr;
  if (fd >= 0) {
    temporary.name = name_buffer;
    temporary.fd = fd;
    stream = ::fdopen(fd, "w");
    if (stream == nullptr) {
      ::close(fd);
    }
  }
  if (stream == nullptr) {
    global_log << ALARM << SystemError().c_str() << "\n";
    global_log << ALARM << "no permission to change pool file: " << path.data << "\n";
    throw NO_UPDATE_PERMISSION_FOR_POOL();
  }
  temporary.Take(stream, temporary.name.c_str());

  // Copy the file with each pending key's entry put in place of the
  // file's first entry of that key; the entries still pending follow.
  std::unordered_map<std::string, const PARAMETER_POOL_ITEM*> by_key;
  for (NODE_T* node = pending.GetFirst(); node != pending.GetEnd(); node = node->next) {
    by_key.emplace(node->element.key, &node->element);
  }
  std::unordered_set<std::string> written;

  std::rewind(file);
  bool have_line = ReadLine();
  bool open_line = false;  // the last thing copied was a line without line end
  while (have_line) {
    if (IsEntryLine()) {
      long length = 0;
      while (length < KEY_SIZE && line[length] != ' ' && line[length] != '\t' && line[length] != '\r' &&
             line[length] != '\n' && line[length] != '\0') {
        ++length;
      }
      std::string line_key(line, static_cast<std::size_t>(length));
      auto found = by_key.find(line_key);
      if (found != by_key.end() && written.insert(line_key).second) {
        if (open_line) {
          std::fputc('\n', temporary.file);
          open_line = false;
        }
        found->second->WriteTo(temporary);
        // The old entry's value block and closing empty line go with it.
        do {
          have_line = ReadLine();
        } while (have_line && !IsEntryLine() && !IsCommentLine());
        continue;
      }
    }
    std::fwrite(line, 1, static_cast<std::size_t>(LineLength()), temporary.file);
    char last = line[LineLength() - 1];
    open_line = last != '\n' && last != '\r';
    have_line = ReadLine();
  }
  if (open_line) {
    std::fputc('\n', temporary.file);
  }
  for (NODE_T* node = pending.GetFirst(); node != pending.GetEnd(); node = node->next) {
    if (written.count(node->element.key) == 0) {
      node->element.WriteTo(temporary);
    }
  }

  // The new content must be whole on disk before it replaces the pool.
  if (have_info) {
    ::fchmod(temporary.fd, pool_info.st_mode & 07777);
    struct stat temporary_info;
    if (::fstat(temporary.fd, &temporary_info) == 0 &&
        (temporary_info.st_uid != pool_info.st_uid || temporary_info.st_gid != pool_info.st_gid)) {
      if (::fchown(temporary.fd, pool_info.st_uid, pool_info.st_gid) != 0) {
        // Not the owner: the new file keeps the updater's ownership.
      }
    }
  }
  bool failed = std::ferror(file) != 0 || std::fflush(temporary.file) != 0 || std::ferror(temporary.file) != 0 ||
                ::fsync(temporary.fd) != 0;
  // Locked before it takes the pool's name, through a description of its
  // own that outlives the stream: whoever waits for the pool, and a later
  // commit of the set, finds the new file locked until the set ends.
  DESCRIPTOR carried(lock.fd >= 0 ? ::fcntl(temporary.fd, F_DUPFD_CLOEXEC, 0) : -1);
  if (carried.Get() >= 0 && !LockFile(carried.Get(), false)) ::close(carried.Release());
  FILE* finished = temporary.file;
  temporary.file = nullptr;
  if (std::fclose(finished) != 0) {
    failed = true;
  }
  if (failed) {
    temporary.remove = false;
    global_log << ALARM << "can not update parameter pool: " << path.data << "\n";
    global_log << ALARM << "the corrupted parameter pool is:" << temporary.name.c_str() << "\n";
    global_log << ALARM << "the original parameter pool is NOT CHANGED !!" << "\n";
    throw CORRUPTED_PARAMETER_POOL();
  }

  global_log << DEBUG << "rename " << temporary.name.c_str() << " to " << resolved.c_str() << "\n";
  if (std::rename(temporary.name.c_str(), resolved.c_str()) != 0) {
    std::string reason = SystemError();
    global_log << ALARM << "can not rename " << temporary.name.c_str() << " to " << resolved.c_str() << ": "
               << reason.c_str() << "\n";
    throw CAN_NOT_RENAME_POOL();
  }
  temporary.remove = false;
  SyncDirectory(directory.data);

  // Reads through this object see the new content from now on. The old
  // file's lock ends: one that waited for it finds the new file locked.
  FILE* renewed = nullptr;
  if (carried.Get() >= 0) {
    renewed = OpenAgain(carried.Get(), resolved);
    ::close(lock.fd);
    lock.fd = carried.Release();
    lock.Name(lock.fd);
  } else {
    bool special = false;
    renewed = pool_text::OpenRegularFile(resolved.c_str(), true, special);
  }
  if (renewed != nullptr) {
    std::fclose(file);
    file = renewed;
  }
  pending.Clear();
  pending.cursor = &pending.sentinel;
  committed = true;
}

// ---------------------------------------------------------------------------
// Write_ and Change_

namespace {

template <class T>
void CheckStorable(const char* key, const T& value, const COMMENT_LIST& comments) {
  if (std::strlen(key) > PARAMETER_POOL::KEY_SIZE) {
    return;  // refused by the list as too long
  }
  pool_text::STORABLE_CHECK check(key, comments);
  check.Value(value);
}

}  // namespace

void PARAMETER_POOL_READ_WRITE_CHANGE::BeginWrite(const char* key) {
  if (pending.Find(key)) {
    throw PARAMETER_KEY_EXISTS();
  }
  if (FindKey(key)) {
    throw PARAMETER_KEY_EXISTS();
  }
}

void PARAMETER_POOL_READ_WRITE_CHANGE::BeginChange(const char* key) {
  if (pending.Find(key)) {
    pending.RemoveCurrent();
  }
}

template <int ID>
void PARAMETER_POOL_READ_WRITE_CHANGE::Write(const char* key, const typename POOL_VALUE<ID>::type& value,
                                             const COMMENT_LIST& comments) {
  BeginWrite(key);
  CheckStorable(key, value, comments);
  pending.Add<ID>(key, value, comments);
  TraceAccess(key, ID, ACCESS_WRITE);
}

template <int ID>
void PARAMETER_POOL_READ_WRITE_CHANGE::Change(const char* key, const typename POOL_VALUE<ID>::type& value,
                                              const COMMENT_LIST& comments) {
  CheckStorable(key, value, comments);
  BeginChange(key);
  pending.Add<ID>(key, value, comments);
  TraceAccess(key, ID, ACCESS_CHANGE);
}

#define IQOV_POOL_RWC(ID, NAME, ...)                                                                     \
  template void PARAMETER_POOL_READ_WRITE_CHANGE::Write<ID>(const char*, const __VA_ARGS__&,             \
                                                            const COMMENT_LIST&);                        \
  template void PARAMETER_POOL_READ_WRITE_CHANGE::Change<ID>(const char*, const __VA_ARGS__&,            \
                                                             const COMMENT_LIST&);                       \
  void PARAMETER_POOL_READ_WRITE_CHANGE::Write_##NAME(const char* key, const __VA_ARGS__& value,         \
                                                      const COMMENT_LIST& comments) {                    \
    Write<ID>(key, value, comments);                                                                     \
  }                                                                                                      \
  void PARAMETER_POOL_READ_WRITE_CHANGE::Change_##NAME(const char* key, const __VA_ARGS__& value,        \
                                                       const COMMENT_LIST& comments) {                   \
    Change<ID>(key, value, comments);                                                                    \
  }
IQOV_POOL_TYPES(IQOV_POOL_RWC)
#undef IQOV_POOL_RWC

#define IQOV_POOL_RWC_RANGE(NAME, PAIR, ...)                                                             \
  void PARAMETER_POOL_READ_WRITE_CHANGE::Write_##NAME##_Range(const char* key, const __VA_ARGS__& value, \
                                                              const COMMENT_LIST& comments) {            \
    BeginWrite(key);                                                                                     \
    CheckStorable(key, value, comments);                                                                 \
    pending.Add_##NAME##_Range(key, value, comments);                                                    \
    TraceAccess(key, PAIR, ACCESS_WRITE);                                                                \
  }                                                                                                      \
  void PARAMETER_POOL_READ_WRITE_CHANGE::Change_##NAME##_Range(const char* key, const __VA_ARGS__& value, \
                                                               const COMMENT_LIST& comments) {           \
    CheckStorable(key, value, comments);                                                                 \
    BeginChange(key);                                                                                    \
    pending.Add_##NAME##_Range(key, value, comments);                                                    \
    TraceAccess(key, PAIR, ACCESS_CHANGE);                                                               \
  }
IQOV_POOL_RANGE_TYPES(IQOV_POOL_RWC_RANGE)
#undef IQOV_POOL_RWC_RANGE

void PARAMETER_POOL_READ_WRITE_CHANGE::Change_STR2(const char* key, const char* text,
                                                   const COMMENT_LIST& comments) {
  Change<STR>(key, STRING(text), comments);
}

void PARAMETER_POOL_READ_WRITE_CHANGE::Change_BOL(const char* key, const bool* value,
                                                  const COMMENT_LIST& comments) {
  if (value == nullptr) {
    throw ERROR_ARGUMENT();
  }
  Change<BOL>(key, *value, comments);
}
