#include "base/frame/controller_ifc.h"

#include <fcntl.h>
#include <fenv.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/frame/logging.h"
#include "base/frame/pending_output.h"
#include "base/frame/signal_hold.h"
#include "base/types/errors.h"

namespace {

const char* const signal_texts[32] = {
    "",
    "hangup",
    "interrupt (rubout)",
    "quit (ASCII FS)",
    "illegal instruction (not reset when caught)",
    "trace trap (not reset when caught)",
    "IOT instruction",
    "bus error",
    "floating point exception",
    "kill (cannot be caught or ignored)",
    "user defined signal 1",
    "segmentation violation",
    "user defined signal 2",
    "write on a pipe with no one to read it",
    "alarm clock",
    "software termination signal from kill",
    "",
    "child status change",
    "stopped process has been continued",
    "stop (cannot be caught or ignored)",
    "user stop requested from tty",
    "background tty read attempted",
    "background tty write attempted",
    "urgent socket condition",
    "exceeded cpu limit",
    "exceeded file size limit",
    "virtual timer expired",
    "profiling timer expired",
    "window size change",
    "pollable event occurred",
    "power-fail restart",
    "bad argument to system call",
};

// A reader that goes away (SIGPIPE) ends the run as the signals sent from
// outside do: outputs not yet whole removed, a commit under way whole first.
const int fatal_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGABRT, SIGFPE,  SIGBUS,
                             SIGSEGV, SIGSYS,  SIGTERM, SIGURG,  SIGXCPU, SIGXFSZ, SIGPIPE};

// The fatal signals a caller may ignore on purpose (nohup, trap '' in a
// shell): sent from outside or at a limit. Those of a fault keep the handler
// whatever the caller set; the kernel delivers a fault anyway.
const int ignorable_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGURG, SIGXCPU, SIGXFSZ, SIGPIPE};

bool ignorable(int signal) {
  for (int s : ignorable_signals)
    if (s == signal) return true;
  return false;
}

bool ignored_now(int signal) {
  struct sigaction current;
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Bit s: the ignorable signal s was ignored when the process started. Taken
// before main, before anything installs a handler.
unsigned long ignored_bits() {
  unsigned long bits = 0;
  for (int s : ignorable_signals)
    if (ignored_now(s)) bits |= 1ul << s;
  return bits;
}
const unsigned long ignored_at_start = ignored_bits();

const char* const separator_line = "====================================================\n";

// What the fatal-signal handler needs, in plain storage that it can read
// without calling anything unsafe. A text is marked ready only after it is
// complete.
struct SIGNAL_END_STATE {
  char program_name[256];
  char ok_path[PATH_MAX];
  char error_path[PATH_MAX];
  volatile sig_atomic_t program_ready;
  volatile sig_atomic_t paths_ready;
  volatile sig_atomic_t monitor_messages;
};
SIGNAL_END_STATE signal_end;
std::atomic<CONTROLLER_IFC*> registered_controller{nullptr};
std::atomic<int> ending_on_signal{0};
std::atomic<void (*)()> signal_cleanup{nullptr};

bool copy_bounded(char* destination, size_t capacity, const std::string& text) {
  if (text.size() >= capacity) return false;
  memcpy(destination, text.c_str(), text.size() + 1);
  return true;
}

// Signal-safe text building into a fixed buffer.
struct SAFE_TEXT {
  char text[1024];
  size_t used = 0;
  SAFE_TEXT() { text[0] = '\0'; }
  SAFE_TEXT& operator<<(const char* part) {
    while (part && *part && used + 1 < sizeof text) text[used++] = *part++;
    text[used] = '\0';
    return *this;
  }
  SAFE_TEXT& operator<<(int number) {
    char digits[16];
    int n = 0;
    unsigned value = number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    if (number < 0) *this << "-";
    char reversed[16];
    for (int i = 0; i < n; ++i) reversed[i] = digits[n - 1 - i];
    reversed[n] = '\0';
    return *this << reversed;
  }
};

// "SECONDS_ON_PARAMETER_INPUT": its leading decimal digits, 0 without any.
unsigned keyboard_timeout_seconds() {
  const char* text = getenv("SECONDS_ON_PARAMETER_INPUT");
  if (!text) return 120;
  while (*text == ' ' || *text == '\t') ++text;
  unsigned long seconds = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    seconds = seconds * 10 + static_cast<unsigned long>(*text - '0');
    // alarm() takes an unsigned int; a longer wait is as good as none.
    if (seconds > UINT_MAX / 10) return UINT_MAX / 10;
  }
  return static_cast<unsigned>(seconds);
}

}  // namespace

const char* signal_description(int signal) {
  if (signal < 1 || signal > 31) return "";
  return signal_texts[signal];
}

void enable_fpe_traps() { feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW); }

namespace {
// Before main, in every program that has a run controller.
const int fpe_traps_enabled = (enable_fpe_traps(), 0);

// The outputs not yet whole removed, and the process ended: the last thing,
// so that the moment in which another thread still runs and could make a
// file again is as short as can be.
[[noreturn]] void EndRun(int status) {
  RemovePendingOutputs();
  if (void (*cleanup)() = signal_cleanup.load()) cleanup();
  _exit(status);
}
}  // namespace

extern "C" void fatal_signal_handler(int signal) {
  // A commit under way ends first (signal_hold.h).
  if (PutOffSignal(signal)) return;
  // A second fatal signal (on another thread) waits for the first to end
  // the process.
  if (ending_on_signal.exchange(1) != 0)
    for (;;) pause();

  SAFE_TEXT description;
  description << " got fatal signal " << signal << ": " << signal_description(signal);
  SAFE_TEXT line;
  line << (description.text + 1);
  if (global_log_ptr) global_log_ptr->WriteLineFromSignal(ALARM, line.text);
  if (registered_controller.load() == nullptr) EndRun(255);

  if (signal_end.monitor_messages) {
    SAFE_TEXT monitor;
    monitor << "HVK_MSG|ERROR|" << (signal_end.program_ready ? signal_end.program_name : "")
            << description.text;
    if (global_log_ptr) global_log_ptr->WriteLineFromSignal(ALARM, monitor.text);
  }
  // The error end, with system calls alone.
  if (signal_end.paths_ready) {
    unlink(signal_end.ok_path);
    int fd = open(signal_end.error_path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd >= 0) {
      ssize_t written = write(fd, "1", 1);
      (void)written;
      close(fd);
    }
  }
  EndRun(1);
}

void SetFatalSignalCleanup(void (*cleanup)()) { signal_cleanup.store(cleanup); }

bool CallerIgnoresSignal(int signal) {
  return ignorable(signal) && (((ignored_at_start >> signal) & 1ul) != 0 || ignored_now(signal));
}

// ---------------------------------------------------------------------------

CONTROLLER_IFC::CONTROLLER_IFC() {}

void CONTROLLER_IFC::InstallSignalHandlers() {
  signal_end.monitor_messages = monitor_messages_ ? 1 : 0;
  registered_controller = this;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = fatal_signal_handler;
  // A signal put off returns to the thread it interrupted: its system
  // calls go on.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  // No other fatal signal interrupts the handler on its own thread.
  for (int s : fatal_signals) sigaddset(&action.sa_mask, s);
  for (int s : fatal_signals)
    if (!CallerIgnoresSignal(s)) sigaction(s, &action, nullptr);
}

void CONTROLLER_IFC::init(int argc, char** argv, int monitor_messages) {
  monitor_messages_ = monitor_messages != 0;
  InstallSignalHandlers();
  argc_ = argc;
  argv_ = argv;

  const char* path = (argc > 0 && argv && argv[0]) ? argv[0] : "";
  const char* slash = strrchr(path, '/');
  binary_name_ = slash ? slash + 1 : path;
  binary_name_set_ = true;
  program_name_ = binary_name_;
  signal_end.program_ready = 0;
  if (copy_bounded(signal_end.program_name, sizeof signal_end.program_name, program_name_))
    signal_end.program_ready = 1;

  char value[VALUE_SIZE];
  bool pid_given = HasParameter("pid");
  if (pid_given) {
    GetParameter("pid", value);
    binary_name_ = value;
  }
  global_log << TRACE << "binary name is " << binary_name_.c_str() << "\n";

  status_directory_.clear();
  if (GetOptionalParameter("status", value) && value[0] != '\0') {
    status_directory_ = value;
    if (status_directory_.back() != '/') status_directory_ += '/';
  }
  global_log << TRACE << "status path is [" << status_directory_.c_str() << "]\n";

  // From here every end but a normal one must leave no OK file of an
  // earlier run, whether it is a STOP, a log file that cannot be opened, an
  // error or a signal.
  SetStatusPaths();
  remove(ok_path_.c_str());

  if (GetOptionalParameter("pcf", value))
    pcf_name_ = value;
  else
    pcf_name_ = "pcf." + binary_name_;
  pcf_ = fopen(pcf_name_.c_str(), "r");

  std::string log_name;
  if (GetOptionalParameter("lfn", value)) {
    log_name = value;
  } else {
    log_name = global_log.GetDefaultFileName();
    if (log_name.empty() || pid_given) log_name = "log." + binary_name_;
  }
  global_log.SetLogFile(log_name.c_str());

  if (!pcf_)
    global_log << WARNING << "Configuration file " << pcf_name_.c_str() << " does not exist!\n";

  if (GetOptionalParameter("lfl", value)) global_log.SetFileLevel(LOGGING::LevelFromName(value));
  if (GetOptionalParameter("lsl", value)) global_log.SetScreenLevel(LOGGING::LevelFromName(value));

  if (FILE* stop = fopen(stop_path_.c_str(), "r")) {
    fclose(stop);
    global_log << INFO << separator_line;
    global_log << INFO << "Program execution interrupted - STOP file was found!\n";
    global_log << INFO << separator_line;
    global_log << INFO << "found file: " << stop_path_.c_str() << "\n";
    exit(2);
  }

  remove(ok_path_.c_str());
  WriteStatusFile(error_path_.c_str(), 1);
}

void CONTROLLER_IFC::SetStatusPaths() {
  stop_path_ = status_directory_ + "STOP." + binary_name_;
  error_path_ = status_directory_ + "ERROR." + binary_name_;
  ok_path_ = status_directory_ + "OK." + binary_name_;
  signal_end.paths_ready = 0;
  if (copy_bounded(signal_end.ok_path, sizeof signal_end.ok_path, ok_path_) &&
      copy_bounded(signal_end.error_path, sizeof signal_end.error_path, error_path_))
    signal_end.paths_ready = 1;
}

// ---------------------------------------------------------------------------
// Lookup.

bool CONTROLLER_IFC::GetParameter(const char* name, char* value) {
  return LookupParameter(name, value, false);
}

bool CONTROLLER_IFC::GetParameter(const char* name, char* value, std::size_t size) {
  return LookupParameter(name, value, false, false, size);
}

bool CONTROLLER_IFC::GetOptionalParameter(const char* name, char* value) {
  return LookupParameter(name, value, true);
}

bool CONTROLLER_IFC::GetOptionalSecretParameter(const char* name, char* value) {
  return LookupParameter(name, value, true, true);
}

bool CONTROLLER_IFC::HasParameter(const char* name) {
  std::string discarded;
  return Find(name, discarded, true, false, VALUE_SIZE);
}

bool CONTROLLER_IFC::LookupParameter(const char* name, char* value, bool optional, bool secret,
                                     std::size_t size) {
  if (size < 1) throw ERROR_ARGUMENT();
  std::string found;
  if (!Find(name, found, optional, secret, size)) return false;
  if (found.size() >= size) {
    global_log << ALARM << "value of parameter " << name << " is longer than "
               << static_cast<unsigned long>(size - 1) << " characters\n";
    throw ERROR_PARAMETER();
  }
  memcpy(value, found.c_str(), found.size() + 1);
  return true;
}

namespace {
// What the lookup's log lines show of a value.
const char* shown(const std::string& value, bool secret) {
  return secret ? "********" : value.c_str();
}
}  // namespace

bool CONTROLLER_IFC::Find(const char* name, std::string& value, bool optional, bool secret,
                          std::size_t limit) {
  if (FindInArguments(name, value, secret)) return true;
  if (FindInPcf(name, value, secret)) return true;
  if (FindInEnvironment(name, value, secret)) return true;
  if (optional) return false;
  ReadFromKeyboard(name, value, limit);
  return true;
}

bool CONTROLLER_IFC::FindInArguments(const char* name, std::string& value, bool secret) {
  if (argc_ >= 3) {
    // From the end: the last occurrence wins, and the last argument is
    // only ever a value.
    for (int i = argc_ - 2; i >= 1; --i) {
      const char* argument = argv_[i];
      if (argument && argument[0] == '-' && strcmp(argument + 1, name) == 0) {
        value = argv_[i + 1] ? argv_[i + 1] : "";
        global_log << DEBUG << "Found parameter in argument list " << name << " = "
                   << shown(value, secret) << "\n";
        return true;
      }
    }
  }
  global_log << TRACE << "Parameter " << name << " not found in argument list!\n";
  return false;
}

bool CONTROLLER_IFC::FindInPcf(const char* name, std::string& value, bool secret) {
  if (!pcf_) return false;
  // The first pass goes on from where the last lookup stopped, the second
  // covers the whole file; parameters asked for in the order of the file
  // are found without rereading it.
  // Whole lines, however long: a cut line would read its rest as a line
  // of its own, with a key of its own.
  char* line = nullptr;
  size_t capacity = 0;
  for (int pass = 0; pass < 2; ++pass) {
    while (getline(&line, &capacity, pcf_) >= 0) {
      std::string key, word;
      const char* p = line;
      for (std::string* target : {&key, &word}) {
        while (*p != '\0' && isspace(static_cast<unsigned char>(*p))) ++p;
        while (*p != '\0' && !isspace(static_cast<unsigned char>(*p))) *target += *p++;
      }
      if (key == name) {
        free(line);
        value = word;
        global_log << DEBUG << "Found parameter " << key.c_str() << "=" << shown(value, secret) << "\n";
        return true;
      }
    }
    global_log << TRACE << "rewinding file position\n";
    rewind(pcf_);
  }
  free(line);
  return false;
}

bool CONTROLLER_IFC::FindInEnvironment(const char* name, std::string& value, bool secret) {
  if (const char* text = getenv(name)) {
    value = text;
    global_log << DEBUG << "Found parameter in UNIX environment " << name << "="
               << shown(value, secret) << "\n";
    return true;
  }
  global_log << TRACE << "parameter " << name << " not found in UNIX environment\n";
  return false;
}

void CONTROLLER_IFC::ReadFromKeyboard(const char* name, std::string& value, std::size_t limit) {
  global_log << WARNING << "No configuration file or parameter not found!\n";
  global_log << WARNING << "\t  Please input value of parameter : <" << name << ">\n";
  unsigned seconds = keyboard_timeout_seconds();
  global_log << DEBUG << "waiting " << seconds << " seconds for input\n";

  // The time-out ends the process through the default action of SIGALRM,
  // also when the caller started it with the signal ignored; the caller's
  // setting comes back with the answer.
  struct sigaction alarm_default, before;
  memset(&alarm_default, 0, sizeof alarm_default);
  alarm_default.sa_handler = SIG_DFL;
  sigemptyset(&alarm_default.sa_mask);
  sigaction(SIGALRM, &alarm_default, &before);
  alarm(seconds);
  printf("%s := ", name);
  fflush(stdout);
  // One character more than a value may have, so that a longer word is
  // seen and refused instead of cut.
  std::string word(limit + 1, '\0');
  char format[32];
  snprintf(format, sizeof format, "%%%lus", static_cast<unsigned long>(limit));
  int read = scanf(format, &word[0]);
  alarm(0);
  sigaction(SIGALRM, &before, nullptr);
  word.resize(strlen(word.c_str()));
  if (read != 1) {
    global_log << ALARM << "no value for parameter " << name
               << " from the keyboard: end of input\n";
    throw ERROR_PARAMETER();
  }
  value = word;
  global_log << DEBUG << "Read from keyboard parameter " << name << " = " << word.c_str() << "\n";
}

// ---------------------------------------------------------------------------

const char* CONTROLLER_IFC::get_binary_name() {
  if (!binary_name_set_) {
    global_log << WARNING << "CONTROLLER_IFC::get_binary_name: Controller interface not initialized!\n";
    global_log << WARNING
               << "Function CONTROLLER_IFC::init must be called before accessing a controller object!";
    // The second text has no line end of its own.
    global_log << "\n";
    binary_name_ = "unknown";
    binary_name_set_ = true;
  }
  return binary_name_.c_str();
}

void CONTROLLER_IFC::SetMonitorMessages(bool on) {
  monitor_messages_ = on;
  if (registered_controller.load() == this) signal_end.monitor_messages = on ? 1 : 0;
}

void CONTROLLER_IFC::ClosePcf() {
  if (pcf_) {
    fclose(pcf_);
    pcf_ = nullptr;
  }
}

void CONTROLLER_IFC::WriteStatusFile(const char* path, unsigned code) {
  FILE* file = fopen(path, "w");
  if (!file) {
    global_log << WARNING << "Can not create file " << path << "!\n";
    return;
  }
  fprintf(file, "%d", code & 0xffu);
  fclose(file);
}

void CONTROLLER_IFC::RemoveErrorFile() {
  if (!error_path_.empty()) remove(error_path_.c_str());
}

int CONTROLLER_IFC::SetNormalEnd() {
  ClosePcf();
  if (!ok_path_.empty()) {
    RemoveErrorFile();
    WriteStatusFile(ok_path_.c_str(), 0);
  }
  return 0;
}

int CONTROLLER_IFC::SetErrorEnd() {
  ClosePcf();
  // Before init has named the status files there is nothing to mark.
  if (!error_path_.empty()) {
    remove(ok_path_.c_str());
    WriteStatusFile(error_path_.c_str(), 1);
  }
  return 1;
}

void CONTROLLER_IFC::NormalEnd() { exit(SetNormalEnd()); }

void CONTROLLER_IFC::ErrorEnd() { exit(SetErrorEnd()); }
