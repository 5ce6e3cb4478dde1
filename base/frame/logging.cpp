#include "base/frame/logging.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/frame/logging_internal.h"
#include "base/frame/signal_hold.h"

// Only trivially or constant-initialised objects live at namespace scope
// here: the global log is created from other units' static initialisers,
// possibly before this unit's own dynamic initialisation has run.
LOGGING* global_log_ptr = nullptr;

namespace {

int global_log_references = 0;

// Serialises whole lines, the log-file switch and the threshold setters.
std::mutex log_mutex;
// Set while this thread holds log_mutex: a fatal-signal handler that
// interrupts a locked section and logs must not wait for itself.
thread_local bool holding_log_mutex = false;
// Live logs, guarded by log_mutex.
LOGGING* live_logs = nullptr;
std::atomic<std::uint64_t> next_serial{1};

const char* const level_labels[] = {"LEV_?", "TRACE", "DEBUG", "PARAM", "INFO ",
                                    "QA_WA", "WARN ", "EXCEP", "ALARM", "NOMSG"};
// Index is the level; "NO_LEVEL" is never accepted.
const char* const level_names[] = {nullptr,      "TRACE",   "DEBUG",     "PARAMETER",
                                   "INFO",       "QA_WARNING", "WARNING", "EXCEPTION",
                                   "ALARM",      "NO_MESSAGE"};

const char* const stars = "***********************************************************";

class LOG_LOCK {
public:
  LOG_LOCK() {
    if (!holding_log_mutex) {
      log_mutex.lock();
      holding_log_mutex = true;
      owns_ = true;
    }
  }
  ~LOG_LOCK() { Release(); }
  LOG_LOCK(const LOG_LOCK&) = delete;
  LOG_LOCK& operator=(const LOG_LOCK&) = delete;
  void Release() {
    if (owns_) {
      owns_ = false;
      holding_log_mutex = false;
      log_mutex.unlock();
    }
  }

private:
  bool owns_ = false;
};

std::string text_or_empty(const char* text) { return text ? text : ""; }

std::string host_name() {
  char host[257];
  if (gethostname(host, 256) != 0) return std::string();
  host[256] = '\0';
  return host;
}

// Level 1 to 8 for the names "TRACE" to "ALARM", else 0.
int settable_level(const char* name) {
  if (!name) return 0;
  for (int level = TRACE; level <= ALARM; ++level)
    if (strcmp(name, level_names[level]) == 0) return level;
  return 0;
}

std::string format_text(const char* format, va_list args) {
  if (!format) return std::string();
  char small[512];
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, n);
  std::string text(static_cast<size_t>(n), '\0');
  va_copy(copy, args);
  vsnprintf(&text[0], text.size() + 1, format, copy);
  va_end(copy);
  return text;
}

std::string printf_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printf_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);
  return text;
}

}  // namespace

// The part of a stream-style line this thread has inserted but not yet
// written, for one log.
struct LOGGING::PENDING_LINE {
  LOGGING* owner = nullptr;
  std::uint64_t serial = 0;
  int level = DEBUG;
  bool has_level = false;  // else the log's shared current level applies
  std::string console;
  std::string file;

  PENDING_LINE() = default;
  PENDING_LINE(const PENDING_LINE&) = delete;
  PENDING_LINE& operator=(const PENDING_LINE&) = delete;

  bool Empty() const { return console.empty() && file.empty(); }

  // Writes what is left to its log, if that still exists.
  void WriteOut() {
    if (Empty()) return;
    LOG_LOCK lock;
    for (LOGGING* log = live_logs; log; log = log->next_live_)
      if (log == owner && log->serial_ == serial) {
        log->WritePendingLocked(*this, true);
        break;
      }
    console.clear();
    file.clear();
  }
};

namespace {

// The thread's line buffer. Held by a plain pointer because static
// destructors may log after the thread's own thread_local objects are gone.
thread_local LOGGING::PENDING_LINE* thread_pending = nullptr;
thread_local bool thread_pending_retired = false;

// A thread that ends in the middle of a line still has it written.
struct PENDING_RETIRER {
  bool armed = false;
  ~PENDING_RETIRER() {
    if (thread_pending) {
      thread_pending->WriteOut();
      delete thread_pending;
      thread_pending = nullptr;
    }
    thread_pending_retired = true;
  }
};
thread_local PENDING_RETIRER pending_retirer;

LOGGING::PENDING_LINE& thread_pending_line() {
  if (!thread_pending) {
    thread_pending = new LOGGING::PENDING_LINE;
    // Registers the retirer's destructor for this thread. Once it has run,
    // a buffer made later (by logging from static destructors) is freed by
    // the destruction of its log.
    if (!thread_pending_retired) pending_retirer.armed = true;
  }
  return *thread_pending;
}

}  // namespace

// ---------------------------------------------------------------------------

LOG_HEADER::LOG_HEADER(const char* title_, const char* version_, const char* compile_date_,
                       const char* compiled_by_, const char* configuration_file_,
                       const char* full_version_)
    : title(text_or_empty(title_)),
      version(text_or_empty(version_)),
      compile_date(text_or_empty(compile_date_)),
      compiled_by(text_or_empty(compiled_by_)),
      configuration_file(text_or_empty(configuration_file_)),
      full_version(text_or_empty(full_version_)) {}

LOGGING::LOGGING() : serial_(next_serial.fetch_add(1)) {
  LOG_LOCK lock;
  next_live_ = live_logs;
  live_logs = this;
}

LOGGING::~LOGGING() {
  LOG_LOCK lock;
  if (PENDING_LINE* pending = thread_pending) {
    if (pending->owner == this && pending->serial == serial_) {
      WritePendingLocked(*pending, true);
      pending->owner = nullptr;
    }
    if (thread_pending_retired) {
      delete pending;
      thread_pending = nullptr;
    }
  }
  FlushHeldScreenLinesLocked();
  for (LOGGING** link = &live_logs; *link; link = &(*link)->next_live_)
    if (*link == this) {
      *link = next_live_;
      break;
    }
  current_level_ = DEBUG;
  screen_level_ = DEBUG;
  file_level_ = DEBUG;
  if (file_) {
    fflush(file_);
    struct stat st;
    if (temporary_ && fstat(fileno(file_), &st) == 0 && st.st_size == 0)
      unlink(file_path_.c_str());
    FILE* closing = file_;
    SetFile(nullptr);
    fclose(closing);
  }
}

bool LOGGING::OpenStream(FILE* stream, const char* path, const char* process_name,
                         int screen_level, int file_level) {
  LOG_LOCK lock;
  FlushOwnPendingLocked();
  start_time_ = time(nullptr);
  prefix_ = text_or_empty(process_name) + " : ";
  file_path_ = text_or_empty(path);
  if (file_) {
    FILE* closing = file_;
    SetFile(nullptr);
    fclose(closing);
  }
  temporary_ = false;
  if (!stream) {
    std::string line = std::string("ALARM : ") + text_or_empty(process_name) +
                       " :  can not open logging file: " + file_path_ + "\n";
    WriteConsoleLocked(line.data(), line.size());
    return false;
  }
  SetFile(stream);
  SetCurrentLevel(TRACE);
  screen_level_ = screen_level;
  file_level_ = file_level;
  qa_warning_seen_ = false;
  return true;
}

bool LOGGING::Open(const char* path, const char* process_name, int screen_level,
                   int file_level) {
  FILE* stream = path ? fopen(path, "a") : nullptr;
  return OpenStream(stream, path, process_name, screen_level, file_level);
}

void LOGGING::Setup(const char* default_file_name, const char* process_name,
                    int screen_level, int file_level) {
  default_file_name_ = text_or_empty(default_file_name);
  prefix_ = text_or_empty(process_name) + " : ";
  screen_level_ = screen_level;
  file_level_ = file_level;
}

void LOGGING::SetProcessName(const char* name) { prefix_ = text_or_empty(name) + " : "; }
void LOGGING::SetDefaultFileName(const char* name) { default_file_name_ = text_or_empty(name); }
void LOGGING::SetFilePath(const char* path) { file_path_ = text_or_empty(path); }
const char* LOGGING::GetDefaultFileName() const { return default_file_name_.c_str(); }
bool LOGGING::QaWarningSeen() const { return qa_warning_seen_; }

bool LOGGING::FlushFile() {
  LOG_LOCK lock;
  FlushOwnPendingLocked();
  if (!file_) return true;
  // The stream's error flag stays set after a failed write.
  return fflush(file_) == 0 && !ferror(file_);
}

namespace {

void set_threshold(std::atomic<int>& threshold, int level) {
  LOG_LOCK lock;
  threshold = level;
}

bool set_threshold(std::atomic<int>& threshold, const char* name) {
  LOG_LOCK lock;
  int level = settable_level(name);
  if (level == 0) return false;
  threshold = level;
  return true;
}

}  // namespace

void LOGGING::SetScreenLevel(int level) { set_threshold(screen_level_, level); }
void LOGGING::SetFileLevel(int level) { set_threshold(file_level_, level); }
bool LOGGING::SetScreenLevel(const char* name) { return set_threshold(screen_level_, name); }
bool LOGGING::SetFileLevel(const char* name) { return set_threshold(file_level_, name); }

int LOGGING::LevelFromName(const char* name) {
  if (name)
    for (int level = TRACE; level <= NO_MESSAGE; ++level)
      if (strcmp(name, level_names[level]) == 0) return level;
  return 10;
}

const char* LOGGING::LevelLabel(int level) {
  if (level < NO_LEVEL || level > NO_MESSAGE) return level_labels[NO_LEVEL];
  return level_labels[level];
}

std::string LOGGING::Head(int level) const {
  return std::string(LevelLabel(level)) + " : " + prefix_;
}

void LOGGING::SetFile(FILE* stream) {
  if (stream) setvbuf(stream, nullptr, _IOLBF, 0);
  file_ = stream;
  file_descriptor_ = stream ? fileno(stream) : -1;
}

namespace {

void append_signal_safe(char* line, size_t capacity, size_t& used, const char* text,
                        size_t size) {
  for (size_t i = 0; i < size && used + 1 < capacity; ++i) line[used++] = text[i];
}

void write_all_signal_safe(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

// The screen may be a pipe or terminal that takes nothing more (a pager
// scrolled back, XOFF). Written on fd in pieces, each after at most wait_ms
// of waiting for room; false when it had none then, with *done bytes written.
// A failed write (a reader gone, a terminal gone) drops the rest: true.
// Async-signal-safe.
bool write_screen(int fd, const char* bytes, size_t size, size_t* done, int wait_ms) {
  // Not open for writing: nothing to write to (poll would wait for ever).
  if (fd < 0) return true;
  int short_waits = 0;
  while (*done < size) {
    pollfd p = {fd, POLLOUT, 0};
    const int ready = poll(&p, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return false;
    // Not even a descriptor: nothing to write to.
    if (ready < 0 || (p.revents & POLLNVAL) != 0) return true;
    // A pipe with room takes a piece of PIPE_BUF bytes whole. Pieces of
    // whole lines where they fit: other programs writing into the same pipe
    // (make -j) cut no line, as with one write per line before.
    size_t piece = std::min<size_t>(size - *done, PIPE_BUF);
    if (piece < size - *done)
      for (size_t end = piece; end > 0; --end)
        if (bytes[*done + end - 1] == '\n') {
          piece = end;
          break;
        }
    const ssize_t n = write(fd, bytes + *done, piece);
    if (n < 0 && errno == EINTR) continue;
    // Room, but less than the piece: a little later, within the wait.
    if (n < 0 && errno == EAGAIN) {
      if (++short_waits > wait_ms) return false;
      const timespec millisecond = {0, 1000000};
      nanosleep(&millisecond, nullptr);
      continue;
    }
    if (n <= 0) return true;
    *done += static_cast<size_t>(n);
  }
  return true;
}

// Where standard output is a pipe or terminal, the screen is written on a
// description of its own that never waits (O_NONBLOCK): a terminal whose
// reader stalls (an ssh session) reports room that is less than a piece,
// and a write on standard output's description would wait inside write().
// Standard output's description, which other processes share, stays as it
// is. -1 where standard output is written itself; the device and inode of
// what the description was opened for.
std::atomic<int> screen_own{-1};
std::atomic<dev_t> screen_device{0};
std::atomic<ino_t> screen_inode{0};

// Read in the fatal-signal handler.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<dev_t>::is_always_lock_free &&
                  std::atomic<ino_t>::is_always_lock_free,
              "the screen's description is read in a signal handler");

// The descriptor to write the screen on: async-signal-safe. The own
// description only while it and standard output are still what it was made
// for (a descriptor closed and its number taken by another file is not).
int screen_descriptor() {
  struct stat st;
  const int own = screen_own.load();
  if (own < 0 || fstat(STDOUT_FILENO, &st) != 0) return STDOUT_FILENO;
  if (st.st_dev != screen_device.load() || st.st_ino != screen_inode.load()) return STDOUT_FILENO;
  struct stat mine;
  if (fstat(own, &mine) != 0 || mine.st_dev != st.st_dev || mine.st_ino != st.st_ino) return STDOUT_FILENO;
  return own;
}

// The same, the description made for what standard output is now (a
// test, or a program, may have put something else there); one made before
// for something else is closed, so that its reader sees the end. Only for
// a standard output open for writing: the new description gains no access
// the old one lacks; -1 where standard output is open only for reading.
// log_mutex held.
int open_screen_descriptor() {
  struct stat st;
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  const bool writable = flags >= 0 && ((flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR);
  const bool reopened = writable && fstat(STDOUT_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
  if (reopened) {
    const int own = screen_descriptor();
    if (own != STDOUT_FILENO) return own;
  }
  // A pipe without a reader cannot be opened again: written as it is, it
  // gives SIGPIPE or EPIPE as before.
  int fd = reopened ? open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
  struct stat again;
  if (fd >= 0 && (fstat(fd, &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino)) {
    close(fd);
    fd = -1;
  }
  const int before = screen_own.exchange(-1);
  if (fd >= 0) {
    screen_device.store(st.st_dev);
    screen_inode.store(st.st_ino);
    screen_own.store(fd);
  }
  if (before >= 0) close(before);
  if (fd >= 0) return fd;
  return flags >= 0 && !writable ? -1 : STDOUT_FILENO;
}

// The screen lines held back while a signal hold was on (or while one began
// during their write): written before the next line after the last hold.
// Guarded by log_mutex.
std::string* held_screen_lines = nullptr;

}  // namespace

void LOGGING::WriteLineFromSignal(int level, const char* text) const {
  int saved_errno = errno;
  char line[1024];
  size_t used = 0;
  const char* label = LevelLabel(level);
  append_signal_safe(line, sizeof line, used, label, strlen(label));
  append_signal_safe(line, sizeof line, used, " : ", 3);
  append_signal_safe(line, sizeof line, used, prefix_.data(), prefix_.size());
  if (text) append_signal_safe(line, sizeof line, used, text, strlen(text));
  line[used++] = '\n';
  // A screen that takes nothing for a while does not keep the run from
  // ending: the log file has the line.
  size_t done = 0;
  if (level >= screen_level_) write_screen(screen_descriptor(), line, used, &done, 200);
  int fd = file_descriptor_;
  if (level >= file_level_ && fd >= 0) write_all_signal_safe(fd, line, used);
  errno = saved_errno;
}

// ---------------------------------------------------------------------------
// Output. The *Locked members run with log_mutex held.

void LOGGING::WriteConsoleLocked(const char* bytes, size_t size) {
  // A hold is a commit, which must not wait for the screen, nor for a
  // thread that waits for it with log_mutex held.
  if (!held_screen_lines) held_screen_lines = new std::string;
  std::string& held = *held_screen_lines;
  held.append(bytes, size);
  if (SignalHoldOn()) return;
  // What the program printed itself goes first.
  if (__fpending(stdout) > 0) fflush(stdout);
  const int fd = open_screen_descriptor();
  size_t done = 0;
  for (;;) {
    if (write_screen(fd, held.data(), held.size(), &done, 20)) {
      held.clear();
      return;
    }
    // No room for a while, and a hold has begun meanwhile: it gets
    // log_mutex now, the rest waits for its end.
    if (SignalHoldOn()) {
      held.erase(0, done);
      return;
    }
  }
}

void LOGGING::FlushHeldScreenLinesLocked() {
  if (held_screen_lines && !held_screen_lines->empty()) WriteConsoleLocked("", 0);
}

void LOGGING::WriteFileLocked(const char* bytes, size_t size) {
  if (file_) fwrite(bytes, 1, size, file_);
}

void LOGGING::WriteLineLocked(int level, const std::string& text, bool emphasis) {
  std::string line = Head(level) + text + "\n";
  if (level >= screen_level_) {
    std::string out;
    if (emphasis) {
      if (level == EXCEPTION) out = "\33[1m";
      else if (level == ALARM) out = "\33[7m";
      else if (level == WARNING) out = "\33[4m";
    }
    out += line;
    if (emphasis && level > QA_WARNING) out += "\033[0m";
    WriteConsoleLocked(out.data(), out.size());
  }
  if (level >= file_level_) WriteFileLocked(line.data(), line.size());
}

void LOGGING::WritePendingLocked(PENDING_LINE& pending, bool whole) {
  // Up to and including the last line end, or everything.
  auto count = [whole](const std::string& bytes) -> size_t {
    if (whole) return bytes.size();
    size_t last = bytes.rfind('\n');
    return last == std::string::npos ? 0 : last + 1;
  };
  if (size_t n = count(pending.console)) {
    WriteConsoleLocked(pending.console.data(), n);
    pending.console.erase(0, n);
  }
  if (size_t n = count(pending.file)) {
    WriteFileLocked(pending.file.data(), n);
    pending.file.erase(0, n);
  }
}

LOGGING::PENDING_LINE& LOGGING::Pending() {
  PENDING_LINE& pending = thread_pending_line();
  if (pending.owner != this || pending.serial != serial_) {
    pending.WriteOut();
    pending.owner = this;
    pending.serial = serial_;
    pending.has_level = false;
  }
  return pending;
}

void LOGGING::FlushOwnPendingLocked() {
  PENDING_LINE& pending = Pending();
  if (!pending.Empty()) WritePendingLocked(pending, true);
}

void LOGGING::SetCurrentLevel(int level) {
  current_level_ = level;
  PENDING_LINE& pending = Pending();
  pending.level = level;
  pending.has_level = true;
}

void LOGGING::Append(const char* console, size_t console_size, const char* file,
                     size_t file_size, bool may_end_line) {
  PENDING_LINE& pending = Pending();
  int level = pending.has_level ? pending.level : current_level_.load();
  bool to_console = level >= screen_level_;
  bool to_file = level >= file_level_;
  if (to_console) pending.console.append(console, console_size);
  if (to_file) pending.file.append(file, file_size);
  if (may_end_line && ((to_console && memchr(console, '\n', console_size)) ||
                       (to_file && memchr(file, '\n', file_size)))) {
    LOG_LOCK lock;
    WritePendingLocked(pending, false);
  }
}

// ---------------------------------------------------------------------------
// Stream-style lines.

LOGGING& LOGGING::operator<<(LOGGING_LEVEL_T level) {
  if (level == QA_WARNING) qa_warning_seen_ = true;
  if (level > ALARM)
    throw "LOGGING::operator << (LOGGING_LEVEL_T): logging not allowed in level NO_MESSAGE. "
          "This level is only provided to totally turn off screen logging.";
  SetCurrentLevel(level);
  std::string head = Head(level);
  Append(head.data(), head.size(), head.data(), head.size(), false);
  return *this;
}

LOGGING& LOGGING::operator<<(const char* text) {
  if (!text) text = "(null)";
  size_t n = strlen(text);
  Append(text, n, text, n, true);
  return *this;
}

LOGGING& LOGGING::operator<<(char* text) { return *this << static_cast<const char*>(text); }

LOGGING& LOGGING::operator<<(char c) {
  Append(&c, 1, &c, 1, true);
  return *this;
}

LOGGING& LOGGING::operator<<(unsigned char c) {
  char console = static_cast<char>(c);
  std::string file = printf_text("%u", static_cast<unsigned>(c));
  Append(&console, 1, file.data(), file.size(), true);
  return *this;
}

#define LOGGING_SAME_NUMBER(TYPE, FORMAT)                  \
  LOGGING& LOGGING::operator<<(TYPE value) {               \
    std::string text = printf_text(FORMAT, value);              \
    Append(text.data(), text.size(), text.data(), text.size(), false); \
    return *this;                                          \
  }

LOGGING_SAME_NUMBER(int, "%d")
LOGGING_SAME_NUMBER(unsigned int, "%u")
LOGGING_SAME_NUMBER(long, "%ld")
LOGGING_SAME_NUMBER(unsigned long, "%lu")
LOGGING_SAME_NUMBER(long long, "%lld")
#undef LOGGING_SAME_NUMBER

LOGGING& LOGGING::operator<<(unsigned short value) {
  return *this << static_cast<unsigned int>(value);
}

// The console shows the output stream's default form (six significant
// digits, "%g"); the file keeps six decimals.
LOGGING& LOGGING::operator<<(float value) {
  std::string console = printf_text("%g", static_cast<double>(value));
  std::string file = printf_text("%f", static_cast<double>(value));
  Append(console.data(), console.size(), file.data(), file.size(), false);
  return *this;
}

LOGGING& LOGGING::operator<<(double value) {
  std::string console = printf_text("%g", value);
  std::string file = printf_text("%lf", value);
  Append(console.data(), console.size(), file.data(), file.size(), false);
  return *this;
}

LOGGING& LOGGING::operator<<(long double value) {
  std::string console = printf_text("%Lg", value);
  std::string file = printf_text("%LG", value);
  Append(console.data(), console.size(), file.data(), file.size(), false);
  return *this;
}

LOGGING& LOGGING::operator<<(const LOG_TIME& time) { return *this << time.AsText(); }

// ---------------------------------------------------------------------------
// Whole lines.

void LOGGING::Message(int level, const char* format, ...) {
  if (level == QA_WARNING) qa_warning_seen_ = true;
  if (level > ALARM)
    throw "LOGGING::Message: logging not allowed in level NO_MESSAGE. "
          "This level is only provided to totally turn off screen logging.";
  // Lines below both thresholds cost neither formatting nor the mutex: trace
  // lines sit in threaded inner loops.
  if (level < screen_level_ && level < file_level_ && Pending().Empty()) {
    SetCurrentLevel(level);
    return;
  }
  va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);

  LOG_LOCK lock;
  FlushOwnPendingLocked();
  SetCurrentLevel(level);
  WriteLineLocked(level, text, true);
  if (level >= file_level_ && file_) fflush(file_);
}

void LOGGING::WriteHeader(LOG_HEADER* header) {
  std::unique_ptr<LOG_HEADER> owned(header);
  if (!header) return;
  std::string host = host_name();
  const char* started_by = getenv("PROC_NAME");
  const char* started_by_version =
      started_by ? getenv((std::string(started_by) + "_VERSION").c_str()) : nullptr;
  LOG_TIME now;

  LOG_LOCK lock;
  FlushOwnPendingLocked();
  auto line = [this](int level, const std::string& text) {
    SetCurrentLevel(level);
    WriteLineLocked(level, text, false);
  };
  line(INFO, "");
  line(INFO, stars);
  line(INFO, header->title + " " + header->version);
  line(INFO, stars);
  line(INFO, "compile date: " + header->compile_date + "  compiled by: " + header->compiled_by);
  line(INFO, std::string("start time: ") + now.AsText() + "  hostname: " + host);
  if (started_by) {
    std::string text = std::string("started by: ") + started_by;
    if (started_by_version) text += std::string(" ") + started_by_version;
    line(INFO, text);
  }
  line(INFO, "using configuration file " + header->configuration_file);
  if (!header->full_version.empty()) line(DEBUG, "full version: " + header->full_version);
  if (file_) fflush(file_);
}

void LOGGING::WriteSubHeader(const char* title) {
  std::string host = host_name();
  LOG_TIME now;
  LOG_LOCK lock;
  FlushOwnPendingLocked();
  SetCurrentLevel(INFO);
  WriteLineLocked(INFO, stars, false);
  WriteLineLocked(INFO, text_or_empty(title), false);
  WriteLineLocked(INFO, std::string("start time: ") + now.AsText() + "  hostname: " + host,
                  false);
  if (file_) fflush(file_);
}

std::string execution_time_text(double s) {
  std::string text = "execution time:";
  long days = static_cast<long>(s) / 86400;
  if (days > 0) text += printf_text(" %ld day(s)", days);
  s -= static_cast<double>(days) * 86400;
  int hours = static_cast<int>(s / 3600);
  if (hours > 0) text += printf_text(" %d hour(s)", hours);
  s -= hours * 3600.0;
  int minutes = static_cast<int>(s / 60);
  if (minutes > 0) text += printf_text(" %d minute(s)", minutes);
  int seconds = static_cast<int>(s - minutes * 60.0);
  if (seconds > 0) text += printf_text(" %d second(s)", seconds);
  if (days <= 0 && hours <= 0 && minutes <= 0 && seconds <= 0) text += " less than 1 second";
  return text;
}

void LOGGING::WriteTrailer() {
  LOG_TIME now;
  LOG_LOCK lock;
  FlushOwnPendingLocked();
  int kept_level = current_level_;
  PENDING_LINE& pending = Pending();
  int kept_thread_level = pending.level;
  bool kept_has_level = pending.has_level;

  SetCurrentLevel(INFO);
  WriteLineLocked(INFO, execution_time_text(difftime(now.GetTime(), start_time_)), false);
  WriteLineLocked(INFO, std::string("end time: ") + now.AsText(), false);
  WriteLineLocked(INFO, stars, false);
  FlushHeldScreenLinesLocked();
  if (file_) fflush(file_);

  current_level_ = kept_level;
  pending.level = kept_thread_level;
  pending.has_level = kept_has_level;
}

// ---------------------------------------------------------------------------
// Switch to the final file.

void LOGGING::SetLogFile(const char* path) {
  LOG_LOCK lock;
  FlushOwnPendingLocked();
  if (file_) {
    FILE* closing = file_;
    SetFile(nullptr);
    fflush(closing);
    fclose(closing);
  }
  temporary_ = false;
  std::string new_path = text_or_empty(path);
  FILE* stream = path ? fopen(path, "a") : nullptr;
  if (!stream) {
    std::string line = "ALARM : " + prefix_ + " :   can not open logging file: " + new_path + "\n";
    WriteConsoleLocked(line.data(), line.size());
    // Static destructors run by exit may still log.
    lock.Release();
    exit(255);
  }
  SetFile(stream);

  const std::string old_path = file_path_;
  struct stat old_st, new_st;
  const bool old_exists = !old_path.empty() && stat(old_path.c_str(), &old_st) == 0;
  bool same_file = old_exists && fstat(fileno(stream), &new_st) == 0 && old_st.st_dev == new_st.st_dev &&
                   old_st.st_ino == new_st.st_ino;
  // Copying a file onto itself and then removing it would lose the log; a
  // device or pipe (a log sent to /dev/null) is never copied or removed.
  const bool movable = !old_exists || S_ISREG(old_st.st_mode);
  if (!old_path.empty() && !same_file && movable) {
    bool copied = false;
    if (FILE* old_file = fopen(old_path.c_str(), "r")) {
      char buffer[65536];
      bool written = true;
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, old_file)) > 0)
        if (fwrite(buffer, 1, n, stream) != n) written = false;
      copied = written && feof(old_file) && !ferror(old_file);
      fclose(old_file);
    }
    if (fflush(stream) != 0) copied = false;
    if (copied) {
      if (remove(old_path.c_str()) != 0) {
        int error = errno;
        SetCurrentLevel(WARNING);
        WriteLineLocked(WARNING, "can not remove tmp file: " + old_path, true);
        WriteLineLocked(WARNING, std::string("reason: ") + strerror(error), true);
        fflush(stream);
      }
    } else {
      // The old file stays in place so that nothing logged so far is lost.
      std::string line =
          "ALARM : " + prefix_ + " :   can not reopen tmp logging file: " + old_path + "\n";
      WriteConsoleLocked(line.data(), line.size());
    }
  }
  file_path_ = new_path;
}

// ---------------------------------------------------------------------------
// The global log.

void acquire_global_log() {
  if (global_log_references > 0) {
    ++global_log_references;
    return;
  }
  LOGGING* log = new LOGGING;
  const char* const directories[] = {"/tmp/", "/var/tmp/", "./"};
  bool opened = false;
  for (const char* directory : directories) {
    std::string name = std::string(directory) + "log.XXXXXX";
    int fd = mkstemp(&name[0]);
    FILE* stream = fd >= 0 ? fdopen(fd, "a") : nullptr;
    if (fd >= 0 && !stream) {
      close(fd);
      unlink(name.c_str());
    }
    if (log->OpenStream(stream, name.c_str(), "global", DEBUG, DEBUG)) {
      log->temporary_ = true;
      opened = true;
      break;
    }
  }
  // Without any temporary file the log goes on with the console only.
  if (!opened) log->file_path_.clear();
  global_log_ptr = log;
  global_log_references = 1;
}

void release_global_log() {
  if (global_log_references <= 0) return;
  if (--global_log_references == 0) {
    delete global_log_ptr;
    global_log_ptr = nullptr;
  }
}

void acquire_global_log(const void*) { acquire_global_log(); }
void release_global_log(const void*) { release_global_log(); }

int setup_global_log(const char* default_file_name, const char* process_name, int screen_level,
                     int file_level) {
  global_log.Setup(default_file_name, process_name, screen_level, file_level);
  return 0;
}
