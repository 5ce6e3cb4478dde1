// The process-wide log of a radar program: one stream that writes each line
// to the console (standard output) and to a log file, each output with its
// own level threshold.
//
// Lines are written either printf-style with LOGGING::Message or
// stream-style:
//
//     global_log << INFO << "read " << n << " lines from " << path << "\n";
//
// A stream-style line is collected per thread and written in one piece when
// its line end is inserted, so lines of several threads never interleave.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "base/frame/log_time.h"

// Level of a log line and of a threshold. NO_MESSAGE only serves as a
// threshold that silences an output; writing a line at it throws.
enum LOGGING_LEVEL_T {
  NO_LEVEL = 0,
  TRACE = 1,
  DEBUG = 2,
  PARAMETER = 3,
  INFO = 4,
  QA_WARNING = 5,
  WARNING = 6,
  EXCEPTION = 7,
  ALARM = 8,
  NO_MESSAGE = 9
};

// The run header that LOGGING::WriteHeader prints. Created with new by the
// program identity; WriteHeader takes it over and deletes it.
struct LOG_HEADER {
  LOG_HEADER() = default;
  // Null texts are taken as empty.
  LOG_HEADER(const char* title, const char* version, const char* compile_date,
             const char* compiled_by, const char* configuration_file,
             const char* full_version);

  std::string title;
  std::string version;
  std::string compile_date;
  std::string compiled_by;
  std::string configuration_file;
  std::string full_version;
};

class LOGGING {
public:
  LOGGING();
  ~LOGGING();
  LOGGING(const LOGGING&) = delete;
  LOGGING& operator=(const LOGGING&) = delete;

  // Opens path for appending and makes it the log file; restarts the clock
  // of the trailer and clears the QA-warning flag. On failure writes a
  // console line, keeps the thresholds and returns false.
  bool Open(const char* path, const char* process_name, int screen_level,
            int file_level);
  // Stores the default file name and the process name, sets both
  // thresholds. The file is not touched.
  void Setup(const char* default_file_name, const char* process_name,
             int screen_level, int file_level);

  void SetProcessName(const char* name);
  void SetDefaultFileName(const char* name);
  void SetFilePath(const char* path);
  const char* GetDefaultFileName() const;
  // True when a QA_WARNING line was started since the file was opened.
  bool QaWarningSeen() const;
  // Flushes the log file; false when something written to it since it was
  // opened did not reach it (a full disk, a file size limit).
  bool FlushFile();

  // Switches to the final log file: opens path for appending, copies the
  // current (temporary) file into it and removes that. Ends the process with
  // exit status 255 when path cannot be opened.
  void SetLogFile(const char* path);

  // Thresholds; any value is taken.
  void SetScreenLevel(int level);
  void SetFileLevel(int level);
  // By level name, "TRACE" to "ALARM", compared exactly; false (threshold
  // unchanged) for any other text.
  bool SetScreenLevel(const char* name);
  bool SetFileLevel(const char* name);

  // Whether a line at the level reaches the console or the file, so that
  // hot code can skip composing a line that no output takes.
  bool Shows(int level) const { return level >= screen_level_ || level >= file_level_; }

  // 1 to 9 for "TRACE" to "NO_MESSAGE", 10 (silent) for any other text.
  static int LevelFromName(const char* name);
  // The five-character label of a level.
  static const char* LevelLabel(int level);

  // Starts a stream-style line at the level. Throws a text for a level above
  // ALARM.
  LOGGING& operator<<(LOGGING_LEVEL_T level);
  // Append to the line at the current level. Numbers may be formatted
  // differently on the console and in the file.
  LOGGING& operator<<(const char* text);
  LOGGING& operator<<(char* text);
  LOGGING& operator<<(char c);
  LOGGING& operator<<(unsigned char c);
  LOGGING& operator<<(int value);
  LOGGING& operator<<(unsigned int value);
  LOGGING& operator<<(unsigned short value);
  LOGGING& operator<<(long value);
  LOGGING& operator<<(unsigned long value);
  LOGGING& operator<<(long long value);
  LOGGING& operator<<(float value);
  LOGGING& operator<<(double value);
  LOGGING& operator<<(long double value);
  LOGGING& operator<<(const LOG_TIME& time);

  // One whole line, printf-style; a newline is added. Throws a text for a
  // level above ALARM.
  void Message(int level, const char* format, ...)
      __attribute__((format(printf, 3, 4)));

  // The run header; takes over and deletes the record.
  void WriteHeader(LOG_HEADER* header);
  void WriteSubHeader(const char* title);
  // Execution time since the file was opened, and the end time.
  void WriteTrailer();

  // For a fatal-signal handler: one whole line at the level, written with
  // write(2) alone (no lock, no allocation, no stdio), so that it is safe in
  // a handler that interrupted any code, the log's own included. The file
  // stream is kept line-buffered, so no finished line waits in it then.
  void WriteLineFromSignal(int level, const char* text) const;

  // Implementation detail: the per-thread collection of stream-style lines.
  struct PENDING_LINE;

private:
  friend struct PENDING_LINE;
  friend void acquire_global_log();
  friend void release_global_log();

  bool OpenStream(FILE* stream, const char* path, const char* process_name,
                  int screen_level, int file_level);
  PENDING_LINE& Pending();
  void SetCurrentLevel(int level);
  void Append(const char* console, size_t console_size, const char* file,
              size_t file_size, bool may_end_line);
  void WritePendingLocked(PENDING_LINE& pending, bool whole);
  void FlushOwnPendingLocked();
  void WriteLineLocked(int level, const std::string& text, bool emphasis);
  void WriteConsoleLocked(const char* bytes, size_t size);
  // Screen lines a signal hold kept back, written now.
  void FlushHeldScreenLinesLocked();
  void WriteFileLocked(const char* bytes, size_t size);
  std::string Head(int level) const;

  void SetFile(FILE* stream);

  FILE* file_ = nullptr;
  // The descriptor of file_, or -1, for WriteLineFromSignal.
  std::atomic<int> file_descriptor_{-1};
  std::atomic<int> screen_level_{DEBUG};
  std::atomic<int> file_level_{DEBUG};
  std::atomic<int> current_level_{DEBUG};
  std::string prefix_;
  std::string default_file_name_;
  std::string file_path_;
  time_t start_time_ = 0;
  std::atomic<bool> qa_warning_seen_{false};

  // The file is the never-switched temporary log; removed at the end when
  // nothing was written to it.
  bool temporary_ = false;
  // Identity for the per-thread line buffers, never reused; and the list of
  // live logs they are checked against.
  std::uint64_t serial_;
  LOGGING* next_live_ = nullptr;
};

// The one log of the process, created by the first acquire_global_log.
extern LOGGING* global_log_ptr;
#define global_log (*global_log_ptr)

// The first call creates the global log on a temporary file "log.XXXXXX" in
// "/tmp/", else "/var/tmp/", else "./"; every call counts one reference.
void acquire_global_log();
// The call that brings the count to zero destroys the global log.
void release_global_log();
// Forms taking the caller's start-up marker, which is not used.
void acquire_global_log(const void* marker);
void release_global_log(const void* marker);
// LOGGING::Setup on the global log; returns 0, for use in a static
// initialiser.
int setup_global_log(const char* default_file_name, const char* process_name,
                     int screen_level, int file_level);

namespace {
// Every unit that includes this header holds a reference on the global log
// from before its own static objects are built until after they are gone,
// so that their constructors and destructors may log.
struct GLOBAL_LOG_REFERENCE {
  GLOBAL_LOG_REFERENCE() { acquire_global_log(); }
  ~GLOBAL_LOG_REFERENCE() { release_global_log(); }
  GLOBAL_LOG_REFERENCE(const GLOBAL_LOG_REFERENCE&) = delete;
  GLOBAL_LOG_REFERENCE& operator=(const GLOBAL_LOG_REFERENCE&) = delete;
};
GLOBAL_LOG_REFERENCE global_log_reference;
}  // namespace
