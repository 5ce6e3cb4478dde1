// Starting sibling programs and removing files, without a shell: a command
// is an argument vector, so that file names pass as single arguments whatever
// they hold, and every process started is waited for and its end reported.
//
//     Command c{{"lissomar", in, "-lsl", "0", out}};
//     CommandStatus s = runCommand(c);        // start, wait
//     if (!s.ok()) perrf("lissomar failed: %s", s.describe().c_str());
//
//     std::vector<Command> group = ...;       // several at once
//     std::vector<CommandStatus> all = runCommands(group);
//
// Standard output and error are flushed before each start, so that the
// child's lines follow the caller's; the child inherits the descriptors, the
// working directory and the environment. A command that is waited for
// (runCommand, runCommands, runCapturing) is ended and waited for before a
// signal that ends the caller removes the caller's pending files
// (startHeldChild in output_file.h), so that nothing it writes appears after
// the caller's end.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

struct Command {
  // argv[0] names the program: searched on PATH unless it holds a '/'.
  std::vector<std::string> argv;
  // When set, the file run in place of argv[0]'s lookup (argv[0] is still
  // what the program sees as its name).
  std::string executable;
};

struct CommandStatus {
  int exitCode = -1;   // the exit status when the program ended normally
  int signal = 0;      // the signal that ended it, else 0
  int startError = 0;  // errno when it could not be started, else 0

  // Started, ended normally with exit status 0.
  bool ok() const { return startError == 0 && signal == 0 && exitCode == 0; }
  // "exit status 3", "signal 9 (Killed)", "not started: No such file or directory".
  std::string describe() const;
  // The number a shell gives for it: 0, the exit status, 128 plus the
  // signal, or 127 for a program that could not be started.
  int result() const;
};

// Starts a command left to run on its own (a viewer): returns its process
// id, or -1 with *failure set (when given) when it could not be started. A
// signal that ends the caller does not end it.
pid_t startCommand(const Command& command, CommandStatus* failure = nullptr);
// Waits for a started process and returns how it ended.
CommandStatus waitCommand(pid_t pid);
// Starts a command and waits for it; unlike a startCommand one, it is
// ended first by a signal that ends the caller (above).
CommandStatus runCommand(const Command& command);
// Starts all commands, then waits for each; the statuses in the order given.
// A command that cannot be started does not keep the others from running.
std::vector<CommandStatus> runCommands(const std::vector<Command>& commands);
// Runs a command with its standard output read through a pipe: the first
// limit bytes in *out, the rest read and dropped (so that the program never
// waits on a full pipe), *cut telling whether any was. Standard error goes to
// /dev/null when quiet, else where the caller's goes.
CommandStatus runCapturing(const Command& command, size_t limit, std::string* out, bool* cut = nullptr,
                           bool quiet = false);

// The argument vector as a POSIX shell would need it typed, for logs: words
// with characters the shell treats specially are put in single quotes.
std::string commandText(const std::vector<std::string>& argv);

// Removes the named file, as rm -f would (a missing file is no failure);
// with level above 2 the command "rm -f <name>" is echoed first, indented by
// eight blanks. Returns 0, or -1 with errno set when the file exists and
// could not be removed.
int rmInline(const char* name, int level);
