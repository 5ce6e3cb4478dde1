/*
 * Starts programs through posix_spawn, waits for them and turns their end into a CommandStatus.
 * The start functions all pass through spawn(), which either returns a process id or records why
 * there is none; waitCommand() then decodes how that process ended. Commands that are waited for
 * here are started as held children, while startCommand() leaves its process outside that
 * arrangement. Two further helpers render an argument vector as shell text and delete a file.
 */
#include "dem/lib/commands.h"

#include "dem/lib/output_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// The start error is tested first, because exitCode then still holds its initial -1 and says
// nothing.
std::string CommandStatus::describe() const {
  if (startError != 0) return std::string("not started: ") + strerror(startError);
  if (signal != 0) {
    const char* name = strsignal(signal);
    return "signal " + std::to_string(signal) + " (" + (name ? name : "unknown") + ")";
  }
  return "exit status " + std::to_string(exitCode);
}

// Signal 9 gives 137. A 127 can also be the program's own exit status; only startError tells the
// two apart.
int CommandStatus::result() const {
  if (startError != 0) return 127;
  if (signal != 0) return 128 + signal;
  return exitCode;
}

namespace {

// Starts the command with the file actions (may be null); when held, the
// child is one the ending signals end first (output_file.h).
pid_t spawn(const Command& command, const posix_spawn_file_actions_t* actions, bool held, CommandStatus* failure) {
  CommandStatus none;
  // f refers to a real status even when the caller passed none, so the code below can set it
  // unconditionally.
  CommandStatus& f = failure ? *failure : none;
  f = CommandStatus{};
  if (command.argv.empty()) {
    f.startError = EINVAL;
    return -1;
  }
  std::vector<char*> argv;
  // The pointers refer to the strings inside command, which must stay unchanged until the spawn
  // call returns.
  for (const std::string& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  fflush(nullptr);
  auto start = [&](const sigset_t* mask) -> pid_t {
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (mask) {
      posix_spawnattr_setsigmask(&attr, mask);
      // Without this flag the mask would be ignored and the child would inherit the signal mask of
      // the calling thread.
      posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    }
    pid_t pid = -1;
    // posix_spawn reports a failed exec as its result, so that a missing
    // program is told apart from one that ran and failed.
    const int rc = command.executable.empty()
                       ? posix_spawnp(&pid, argv[0], actions, &attr, argv.data(), environ)
                       : posix_spawn(&pid, command.executable.c_str(), actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
      f.startError = rc;
      return -1;
    }
    return pid;
  };
  if (!held) return start(nullptr);
  return startHeldChild([&](const sigset_t& mask) { return start(&mask); });
}

}  // namespace

pid_t startCommand(const Command& command, CommandStatus* failure) { return spawn(command, nullptr, false, failure); }

CommandStatus waitCommand(pid_t pid) {
  CommandStatus s;
  int status = 0;
  if (waitHeldChild(pid, &status) < 0) {
    // A failed wait is also kept in startError, so ok() is false and result() gives 127.
    s.startError = errno;
    return s;
  }
  if (WIFEXITED(status)) s.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) s.signal = WTERMSIG(status);
  return s;
}

CommandStatus runCommand(const Command& command) {
  CommandStatus failure;
  const pid_t pid = spawn(command, nullptr, true, &failure);
  return pid < 0 ? failure : waitCommand(pid);
}

std::vector<CommandStatus> runCommands(const std::vector<Command>& commands) {
  std::vector<CommandStatus> statuses(commands.size());
  std::vector<pid_t> pids(commands.size(), -1);
  // All starts come before the first wait, so the commands run side by side. A failed start leaves
  // its pid at -1 and its reason in statuses[i], which the wait loop then skips.
  for (size_t i = 0; i < commands.size(); ++i) pids[i] = spawn(commands[i], nullptr, true, &statuses[i]);
  for (size_t i = 0; i < commands.size(); ++i)
    if (pids[i] >= 0) statuses[i] = waitCommand(pids[i]);
  return statuses;
}

CommandStatus runCapturing(const Command& command, size_t limit, std::string* out, bool* cut, bool quiet) {
  out->clear();
  if (cut) *cut = false;
  CommandStatus s;
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 puts on standard
  // output stays open.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    s.startError = errno;
    return s;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const pid_t pid = spawn(command, &actions, true, &s);
  posix_spawn_file_actions_destroy(&actions);
  // The caller's write end must be closed before reading, or read would never report the end of
  // the data. After a failed start it is the last one, so the loop ends at once.
  close(fds[1]);
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // The rest is drained, so that the program never blocks on a full pipe.
    const size_t room = limit - std::min(limit, out->size());
    // With limit 5000 and two reads of 4096 bytes, the first is kept whole; the second finds room
    // for 904, and the cut is noted.
    const size_t keep = std::min(room, static_cast<size_t>(n));
    out->append(buf, keep);
    if (keep < static_cast<size_t>(n) && cut) *cut = true;
  }
  close(fds[0]);
  // The wait comes after the pipe is drained; the other way round, a program with much output
  // could block while the caller waits for it.
  return pid < 0 ? s : waitCommand(pid);
}

namespace {

bool plainWord(const std::string& w) {
  // An empty word needs quotes, or it would vanish from the command line.
  if (w.empty()) return false;
  for (const char c : w)
    if (!(isalnum(static_cast<unsigned char>(c)) || strchr("%+,-./:=@_", c))) return false;
  return true;
}

}  // namespace

// Within single quotes a quote cannot be escaped, so each one closes the quoting, adds \' and
// reopens it: it's becomes 'it'\''s'.
std::string commandText(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& w : argv) {
    if (!text.empty()) text += ' ';
    if (plainWord(w)) {
      text += w;
      continue;
    }
    text += '\'';
    for (const char c : w) {
      if (c == '\'')
        text += "'\\''";
      else
        text += c;
    }
    text += '\'';
  }
  return text;
}

int rmInline(const char* name, int level) {
  if (level > 2) {
    printf("        rm -f %s\n", name);
    // Flushed so that the echoed command is out before the file is removed.
    fflush(stdout);
  }
  if (unlink(name) == 0 || errno == ENOENT) return 0;
  return -1;
}
