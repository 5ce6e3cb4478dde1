// Helpers shared by the unit and whole-program tests: a temporary directory
// that removes itself, file access, and starting a built program with its
// output captured.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents when
// the object ends.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;

private:
  std::string path_;
};

// Whole file as bytes; throws std::runtime_error when it cannot be read.
std::string readFile(const std::string& path);
// Writes (replaces) the file; throws std::runtime_error on failure.
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
// The names in a directory, sorted; none where it cannot be read.
std::vector<std::string> directoryEntries(const std::string& path);
// The lines of a text, without their line ends.
std::vector<std::string> lines(const std::string& text);

// Directory of the built programs: $IQOV_BIN_DIR, else "build/bin".
std::string binDir();
// binDir() + "/" + name
std::string program(const std::string& name);
// Source tree root: $IQOV_SOURCE_DIR, else ".".
std::string sourceDir();

struct RunResult {
  int exitCode = -1;    // exit status, or -1 when ended by a signal
  int signal = 0;       // the signal that ended it, else 0
  std::string out;      // standard output
  std::string err;      // standard error
};

struct RunOptions {
  std::string cwd;                      // working directory; empty: the current one
  std::string input;                    // fed to standard input, then closed
  std::vector<std::string> env;         // "NAME=value" added to (or replacing in) the environment
  std::vector<std::string> unsetEnv;    // names removed from the environment
  int timeoutSeconds = 120;             // killed with SIGKILL after this
  // Signals the program starts with ignored, or at their default action
  // (this process may ignore some: run ignores SIGPIPE), as a calling shell
  // sets them before exec. TERM, INT, HUP and QUIT it starts with at their
  // default, unblocked, unless ignoredSignals names them, however this
  // process was started (a test run in a shell's background ignores INT and
  // QUIT, and a program keeps a signal it was started to ignore).
  std::vector<int> ignoredSignals{};
  std::vector<int> defaultSignals{};
  // Where set, the program's standard output goes to this descriptor
  // (`out` stays empty), e.g. a pipe whose reader the test closes
  // (support/gone_reader.h). run only.
  int outputFd = -1;
};

// Starts argv[0] (a path) with the arguments, without a shell.
RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {});

// Options of a run on a pseudo-terminal: input is typed at once, then, with
// endInput, the terminal's end-of-file character.
struct TerminalOptions : RunOptions {
  bool endInput = true;
};

// Starts argv[0] (a path) with its standard input and output on a new
// pseudo-terminal (forkpty), standard error on a pipe. The terminal reads
// lines without echo and passes output unchanged, so `out` is exactly the
// screen the program wrote.
RunResult runOnTerminal(const std::vector<std::string>& argv, const TerminalOptions& options = {});

// Runs a command line through /bin/sh -c (for tests that need pipes or tools).
RunResult shell(const std::string& command, const RunOptions& options = {});

// True when the named command is found on PATH.
bool haveCommand(const std::string& name);

}  // namespace testsupport
