// The run controller of a radar program: the run name, the parameter lookup
// (command line, PCF, environment, keyboard), the status files STOP, OK and
// ERROR, the fatal-signal handling and the two ends of a run.
//
// main creates one controller and initialises it first thing:
//
//     CONTROLLER_IFC controller;
//     controller.init(argc, argv, 1);
//
// After init, while the run goes on, the ERROR file holds "1" and there is no
// OK file; NormalEnd replaces the ERROR file by an OK file holding "0".
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class CONTROLLER_IFC {
public:
  // Size of the value buffers that callers hand to the lookups: a value has
  // at most VALUE_SIZE - 1 characters. A longer one is refused, not cut.
  static constexpr int VALUE_SIZE = 256;

  CONTROLLER_IFC();
  CONTROLLER_IFC(const CONTROLLER_IFC&) = delete;
  CONTROLLER_IFC& operator=(const CONTROLLER_IFC&) = delete;

  // Fixes the run name, opens the PCF, switches the global log to its final
  // file and sets its thresholds, installs the fatal-signal handlers and
  // marks the run as not yet successful (ERROR file "1"). Ends the process
  // with exit code 2 when the STOP file exists, and with 255 when the log
  // file cannot be opened; neither end leaves an OK file of an earlier run.
  void init(int argc, char** argv, int monitor_messages);

  // Mandatory lookup: command line, PCF, environment, then the keyboard
  // under the SECONDS_ON_PARAMETER_INPUT time-out. Returns true; throws
  // ERROR_PARAMETER when standard input ends before a value was read.
  bool GetParameter(const char* name, char* value);
  // The same into a buffer of size bytes: values of up to size - 1
  // characters.
  bool GetParameter(const char* name, char* value, std::size_t size);
  // Optional lookup, without the keyboard; false when found nowhere.
  bool GetOptionalParameter(const char* name, char* value);
  // Optional lookup whose value is discarded.
  bool HasParameter(const char* name);
  // Optional lookup of a secret (a PIN, a password): found as by
  // GetOptionalParameter, but the log shows "********" in place of the
  // value.
  bool GetOptionalSecretParameter(const char* name, char* value);
  // The worker of the lookups: copies the value into value, a buffer of size
  // bytes (at least 1). A value of size characters or more is logged and
  // refused with ERROR_PARAMETER; a secret's value is never logged.
  bool LookupParameter(const char* name, char* value, bool optional, bool secret = false,
                       std::size_t size = VALUE_SIZE);

  // The run name used in every file name: the base name of the program
  // path, or the -pid value.
  const char* get_binary_name();
  // The base name of the program path, never replaced by -pid.
  const char* GetProgramName() const { return program_name_.c_str(); }
  const char* GetPcfName() const { return pcf_name_.c_str(); }

  void SetMonitorMessages(bool on);
  bool GetMonitorMessages() const { return monitor_messages_; }

  void ClosePcf();
  // Creates or truncates the file and writes the low byte of the code as
  // decimal text without a newline; a WARNING line when it cannot.
  void WriteStatusFile(const char* path, unsigned code);
  void RemoveErrorFile();

  // The ends of a run. NormalEnd: ERROR file removed, OK file "0", exit 0.
  // ErrorEnd: OK file removed, ERROR file "1", exit 1. The Set forms do the
  // same file work and return 0 and 1 instead of ending the process.
  [[noreturn]] void NormalEnd();
  [[noreturn]] void ErrorEnd();
  int SetNormalEnd();
  int SetErrorEnd();

  // Registers this controller with the fatal-signal handler and installs it,
  // save for the signals the caller ignores (CallerIgnoresSignal): those
  // stay ignored.
  void InstallSignalHandlers();

  // Status file paths, for the tests and for programs that report them.
  const std::string& GetOkPath() const { return ok_path_; }
  const std::string& GetErrorPath() const { return error_path_; }
  const std::string& GetStopPath() const { return stop_path_; }
  const std::string& GetStatusDirectory() const { return status_directory_; }

private:
  // The lookup in the order of the sources; value receives the text.
  // The keyboard answer is read up to limit characters, one more than a
  // value may have, so that a longer word is seen and refused, not cut.
  bool Find(const char* name, std::string& value, bool optional, bool secret, std::size_t limit);
  bool FindInArguments(const char* name, std::string& value, bool secret);
  bool FindInPcf(const char* name, std::string& value, bool secret);
  bool FindInEnvironment(const char* name, std::string& value, bool secret);
  void ReadFromKeyboard(const char* name, std::string& value, std::size_t limit);
  void SetStatusPaths();

  int argc_ = 0;
  char** argv_ = nullptr;
  std::string binary_name_;
  bool binary_name_set_ = false;
  std::string program_name_;
  std::string status_directory_;
  FILE* pcf_ = nullptr;
  std::string ok_path_;
  std::string stop_path_;
  std::string error_path_;
  std::string pcf_name_;
  bool monitor_messages_ = false;
};

// The handler of the fatal signals (those of a fault, those sent from
// outside, SIGPIPE of a reader gone): logs the signal, then takes the error
// end of the registered controller (exit status 255 without one). Uses only
// async-signal-safe calls. A signal that comes during a SIGNAL_HOLD
// (signal_hold.h) is put off until the hold ends. After the status files, as
// its last step before the process ends, the handler removes the temporary
// files of the outputs not yet committed (RemovePendingOutputs,
// pending_output.h) and runs the program's clean-up.
extern "C" void fatal_signal_handler(int signal);

// True for a signal sent from outside or at a limit (hangup, interrupt,
// quit, termination, SIGPIPE, SIGURG, SIGXCPU, SIGXFSZ) that the process
// was started with ignored (nohup, trap '' in the calling shell), or that is
// ignored now: such a signal stays ignored, and whoever installs a handler
// of its own leaves it alone. False for the signals of a fault.
bool CallerIgnoresSignal(int signal);

// A routine of the program that the fatal-signal handler runs after its
// lines and the status files, right before the process ends, to remove
// what the run must not leave behind (the temporary files of outputs not
// yet whole); async-signal-safe calls only. nullptr: none (the start).
void SetFatalSignalCleanup(void (*cleanup)());

// Enables the traps for invalid operation, division by zero and overflow.
// A static initialiser of the controller runs it before main.
void enable_fpe_traps();

// The description of a signal number 1 to 31 ("" for any other).
const char* signal_description(int signal);
