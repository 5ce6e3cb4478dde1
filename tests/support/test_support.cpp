/*
 * Gives tests temporary directories, file access and a way to start a program and gather what it
 * writes and how it ends. Both runners build the child's arguments and environment before forking,
 * set signals and working directory in the child, then exec. The parent loops on poll, feeding
 * input and appending output until both output streams have closed, and only then reaps the child.
 * One runner uses three pipes, the other a pseudo-terminal plus a pipe for standard error; shell
 * commands go through the pipe version.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/ending_signals.h"

extern char** environ;

namespace testsupport {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/iqov_test_XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable copy that ends in a null byte.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports a failed removal through ec, which is ignored, rather than
  // throwing out of a destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  // For an empty file this insertion sets the failbit of ss, not of in; str() still returns an
  // empty string, so an empty file is no error.
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  // "a\n\nb" gives "a", "" and "b"; a final line feed adds no empty line, so "a\n" gives just "a".
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

bool fileExists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone.
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> directoryEntries(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(path, error)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string binDir() {
  const char* d = std::getenv("IQOV_BIN_DIR");
  // A variable that is set but empty counts as unset.
  return d && *d ? d : "build/bin";
}

std::string program(const std::string& name) { return binDir() + "/" + name; }

std::string sourceDir() {
  const char* d = std::getenv("IQOV_SOURCE_DIR");
  return d && *d ? d : ".";
}

namespace {

// Drops inherited entries named in unsetEnv or env, then appends env. With A=0 inherited and "A=1"
// in env, the child gets a single A, equal to 1. A name in both lists ends up set, because the
// appending comes last.
std::vector<std::string> buildEnvironment(const RunOptions& o) {
  std::vector<std::string> env;
  auto nameOf = [](const std::string& kv) { return kv.substr(0, kv.find('=')); };
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    std::string n = nameOf(kv);
    bool drop = false;
    for (const auto& u : o.unsetEnv) drop = drop || u == n;
    for (const auto& a : o.env) drop = drop || nameOf(a) == n;
    if (!drop) env.push_back(kv);
  }
  for (const auto& a : o.env) env.push_back(a);
  return env;
}

// argv and the environment of a child as execve takes them; the strings
// stay owned here.
struct ChildArgs {
  // The pointers in cargv refer to the caller's argv strings, which must outlive this object;
  // those in cenv refer to env, which must not change once they are taken. Both arrays end in a
  // null pointer, as execve requires.
  ChildArgs(const std::vector<std::string>& argv, const RunOptions& options) : env(buildEnvironment(options)) {
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
  }
  std::vector<std::string> env;
  std::vector<char*> cargv, cenv;
};

// In the child, before exec: the dispositions the options ask for.
void setChildSignals(const RunOptions& o) {
  sigset_t ending;
  sigemptyset(&ending);
  for (int s : kEndingSignals) {
    signal(s, SIG_DFL);
    sigaddset(&ending, s);
  }
  // The signal mask survives exec, so a signal blocked in this process would otherwise stay
  // blocked in the program.
  sigprocmask(SIG_UNBLOCK, &ending, nullptr);
  for (int s : o.defaultSignals) signal(s, SIG_DFL);
  // Applied last, so a signal in ignoredSignals is ignored even if the lines above set it to its
  // default; exec keeps ignored signals ignored.
  for (int s : o.ignoredSignals) signal(s, SIG_IGN);
}

// Waits up to 200 ms for the descriptors; past the deadline the child is
// killed.
int pollChild(std::vector<pollfd>& fds, pid_t pid, std::chrono::steady_clock::time_point deadline, bool& killed) {
  // The short wait lets the deadline be checked even while the child is silent. After the kill,
  // callers go on reading, so output already in the pipes is still collected.
  const int n = poll(fds.data(), fds.size(), 200);
  if (!killed && std::chrono::steady_clock::now() > deadline) {
    kill(pid, SIGKILL);
    killed = true;
  }
  return n;
}

// Waits for the child and records how it ended.
void collect(pid_t pid, RunResult& r) {
  int status = 0;
  // A signal handled by this process can interrupt the wait; without the retry, status would stay
  // 0 and read as a clean exit.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
}

}  // namespace

RunResult run(const std::vector<std::string>& argv, const RunOptions& options) {
  if (argv.empty()) throw std::invalid_argument("run: empty argv");
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe)) throw std::runtime_error("pipe failed");

  // Built before fork because tests may run this on a second thread, and the child of a threaded
  // process should not allocate memory before exec.
  ChildArgs child(argv, options);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // A child that kept its copy of the input pipe's write end would never see end of input.
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    // Replaces the pipe as standard output, so the parent reads end of file there and out stays
    // empty.
    if (options.outputFd >= 0) dup2(options.outputFd, 1);
    setChildSignals(options);
    // The directory changes before exec, so a relative argv[0] is looked up from options.cwd. A
    // failed chdir or exec shows up as exit code 127, not as an exception.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    execve(child.cargv[0], child.cargv.data(), child.cenv.data());
    _exit(127);
  }
  close(inPipe[0]);
  // The parent must drop its write ends, or its reads would never reach end of file.
  close(outPipe[1]);
  close(errPipe[1]);

  // Feed standard input and drain both outputs together so that neither side
  // blocks on a full pipe.
  RunResult r;
  size_t written = 0;
  int inFd = inPipe[1];
  if (options.input.empty()) {
    close(inFd);
    inFd = -1;
  } else {
    // POLLOUT promises only some room; a blocking write of a large input could hang while the
    // child waits for its output to be drained.
    fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  // With SIGPIPE ignored, writing to a child that has closed its input fails with an error instead
  // of ending the test process. The setting remains after the call.
  signal(SIGPIPE, SIG_IGN);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  bool outOpen = true, errOpen = true, killed = false;
  char buf[65536];
  while (outOpen || errOpen) {
    std::vector<pollfd> fds;
    if (outOpen) fds.push_back({outPipe[0], POLLIN, 0});
    if (errOpen) fds.push_back({errPipe[0], POLLIN, 0});
    if (inFd >= 0) fds.push_back({inFd, POLLOUT, 0});
    if (pollChild(fds, pid, deadline, killed) <= 0) continue;
    for (const auto& p : fds) {
      if (!p.revents) continue;
      if (p.fd == inFd) {
        ssize_t w = write(inFd, options.input.data() + written, options.input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // A write error also ends the feeding; the rest of the input is dropped and the outputs
        // are still drained.
        if (w < 0 || written == options.input.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      ssize_t k = read(p.fd, buf, sizeof buf);
      if (k > 0) {
        (p.fd == outPipe[0] ? r.out : r.err).append(buf, static_cast<size_t>(k));
      } else {
        if (p.fd == outPipe[0]) outOpen = false;
        else errOpen = false;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  close(outPipe[0]);
  close(errPipe[0]);
  collect(pid, r);
  return r;
}

RunResult runOnTerminal(const std::vector<std::string>& argv, const TerminalOptions& options) {
  if (argv.empty()) throw std::invalid_argument("runOnTerminal: empty argv");
  // Line input without echo, output untranslated: the screen holds only
  // what the program wrote, and ^D at the start of a line ends the input.
  termios t{};
  t.c_cflag = CS8 | CREAD | CLOCAL;
  // ISIG and ICANON make the terminal act on the control characters below instead of passing them
  // on: a byte 3 in the input raises SIGINT.
  t.c_lflag = ICANON | ISIG;
  t.c_cc[VEOF] = 4;
  t.c_cc[VINTR] = 3;
  t.c_cc[VQUIT] = 28;
  t.c_cc[VERASE] = 127;
  t.c_cc[VKILL] = 21;
  t.c_cc[VMIN] = 1;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  winsize ws{24, 80, 0, 0};
  int errPipe[2];
  if (pipe(errPipe)) throw std::runtime_error("pipe failed");

  ChildArgs child(argv, options);

  int master = -1;
  pid_t pid = forkpty(&master, nullptr, &t, &ws);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    // forkpty has put all three standard descriptors on the terminal; standard error moves to its
    // pipe, so r.err stays apart from the screen.
    dup2(errPipe[1], 2);
    close(errPipe[0]);
    close(errPipe[1]);
    setChildSignals(options);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    execve(child.cargv[0], child.cargv.data(), child.cenv.data());
    _exit(127);
  }
  close(errPipe[1]);
  fcntl(master, F_SETFL, O_NONBLOCK);

  std::string input = options.input;
  // ^D in mid-line only hands over the pending text. For "partial" the first ^D delivers those
  // seven bytes and the second, now at the start of a line, signals the end.
  if (options.endInput) input += (input.empty() || input.back() == '\n') ? "\x04" : "\x04\x04";
  size_t written = 0;
  RunResult r;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  bool screenOpen = true, errOpen = true, killed = false;
  char buf[65536];
  while (screenOpen || errOpen) {
    std::vector<pollfd> fds;
    // POLLOUT is requested only while input remains; otherwise a writable terminal would make
    // every poll return at once.
    if (screenOpen)
      fds.push_back({master, static_cast<short>(POLLIN | (written < input.size() ? POLLOUT : 0)), 0});
    if (errOpen) fds.push_back({errPipe[0], POLLIN, 0});
    if (pollChild(fds, pid, deadline, killed) <= 0) continue;
    for (const auto& p : fds) {
      if (!p.revents) continue;
      if (p.fd == master && (p.revents & POLLOUT) && written < input.size()) {
        ssize_t w = write(master, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
      }
      // When the terminal is merely writable there is nothing to read yet.
      if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t k = read(p.fd, buf, sizeof buf);
      if (k > 0) {
        (p.fd == master ? r.out : r.err).append(buf, static_cast<size_t>(k));
      } else if (k == 0 || errno != EAGAIN) {
        // The master answers EIO once the program has closed the terminal.
        if (p.fd == master) screenOpen = false;
        else errOpen = false;
      }
    }
  }
  close(master);
  close(errPipe[0]);
  collect(pid, r);
  return r;
}

RunResult shell(const std::string& command, const RunOptions& options) {
  return run({"/bin/sh", "-c", command}, options);
}

bool haveCommand(const std::string& name) {
  // The name is placed between single quotes, so it must not contain one itself.
  return shell("command -v '" + name + "' >/dev/null 2>&1").exitCode == 0;
}

}  // namespace testsupport
