// Starting programs by argument vector, their statuses, the log text of a
// command and rmInline; values of a parameter file taken with their room
// checked.
#include "dem/lib/commands.h"
#include "dem/lib/output_file.h"
#include "dem/lib/pool_values.h"
#include "mosaic_fixture.h"
#include "support/ending_signals.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ppool/pool.h"

using namespace testsupport;

namespace {

TEST(Commands, StatusOfOneCommand) {
  EXPECT_TRUE(runCommand({{"true"}, ""}).ok());
  const CommandStatus no = runCommand({{"false"}, ""});
  EXPECT_FALSE(no.ok());
  EXPECT_EQ(no.exitCode, 1);
  EXPECT_EQ(no.describe(), "exit status 1");
  const CommandStatus killed = runCommand({{"sh", "-c", "kill -9 $$"}, ""});
  EXPECT_FALSE(killed.ok());
  EXPECT_EQ(killed.signal, 9);
  EXPECT_EQ(killed.describe(), "signal 9 (Killed)");
  const CommandStatus missing = runCommand({{"no-such-program-of-iqov"}, ""});
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.startError, ENOENT);
  EXPECT_EQ(missing.describe(), "not started: No such file or directory");
  EXPECT_EQ(runCommand({{}, ""}).startError, EINVAL);
  // The numbers a shell would give.
  EXPECT_EQ(runCommand({{"true"}, ""}).result(), 0);
  EXPECT_EQ(no.result(), 1);
  EXPECT_EQ(killed.result(), 137);
  EXPECT_EQ(missing.result(), 127);
}

TEST(Commands, ArgumentsPassUnchanged) {
  TempDir d;
  // Words a shell would split, expand or execute arrive as they are.
  const std::string odd = "a b'c\"$(touch " + d.file("hacked") + ");*";
  const std::string out = d.file("out");
  EXPECT_TRUE(runCommand({{"sh", "-c", "printf '%s|%s' \"$0\" \"$1\" > \"$2\"", "name", odd, out}, ""}).ok());
  EXPECT_EQ(readFile(out), "name|" + odd);
  EXPECT_FALSE(fileExists(d.file("hacked")));
  // The executable runs, not a lookup of the name argv[0] gives.
  EXPECT_TRUE(runCommand({{"no-such-program-of-iqov", "-c", "printf ok > \"$0\"", out}, "/bin/sh"}).ok());
  EXPECT_EQ(readFile(out), "ok");
}

TEST(Commands, GroupStartsAllBeforeWaiting) {
  TempDir d;
  const std::string flag = d.file("flag");
  // The first waits for a file that only the third creates: run one after the
  // other it would give up after its 600 tries.
  const std::vector<Command> group = {
      {{"sh", "-c", "i=0; while [ ! -e \"$0\" ]; do i=$((i+1)); [ $i -gt 600 ] && exit 7; sleep 0.05; done", flag}, ""},
      {{"no-such-program-of-iqov"}, ""},
      {{"sh", "-c", ": > \"$0\"; exit 4", flag}, ""}};
  const std::vector<CommandStatus> s = runCommands(group);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_TRUE(s[0].ok()) << s[0].describe();
  EXPECT_EQ(s[1].startError, ENOENT);
  EXPECT_EQ(s[2].exitCode, 4);
}

TEST(Commands, TextAndRemoval) {
  EXPECT_EQ(commandText({"rm", "-f", "a b", "it's", "", "x/y.ras"}), "rm -f 'a b' 'it'\\''s' '' x/y.ras");
  TempDir d;
  const std::string f = d.file("a file");
  writeFile(f, "x");
  testing::internal::CaptureStdout();
  EXPECT_EQ(rmInline(f.c_str(), 3), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "        rm -f " + f + "\n");
  EXPECT_FALSE(fileExists(f));
  testing::internal::CaptureStdout();
  EXPECT_EQ(rmInline(f.c_str(), 2), 0);  // gone already: no failure, no echo
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  mkdir(d.file("dir").c_str(), 0777);
  EXPECT_EQ(rmInline(d.file("dir").c_str(), 0), -1);
}

TEST(Commands, OutputCapturedWithinItsBound) {
  std::string out;
  bool cut = true;
  EXPECT_TRUE(runCapturing({{"printf", "a\\nb\\n"}, ""}, 100, &out, &cut).ok());
  EXPECT_EQ(out, "a\nb\n");
  EXPECT_FALSE(cut);
  // Far more than the pipe holds: the program ends all the same, and what
  // is kept is its first bytes.
  const CommandStatus s =
      runCapturing({{"sh", "-c", "printf 0123456789; head -c 1000000 /dev/zero; exit 3"}, ""}, 8, &out, &cut);
  EXPECT_EQ(s.exitCode, 3);
  EXPECT_EQ(out, "01234567");
  EXPECT_TRUE(cut);
  // Its error output where the caller's goes, or nowhere.
  for (bool quiet : {false, true}) {
    testing::internal::CaptureStderr();
    runCapturing({{"sh", "-c", "echo said >&2"}, ""}, 8, &out, nullptr, quiet);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), quiet ? "" : "said\n");
  }
  EXPECT_EQ(runCapturing({{"no-such-program-of-iqov"}, ""}, 8, &out).startError, ENOENT);
  EXPECT_EQ(out, "");
}

// Runs body in a process of its own (and its own process group); its wait
// status.
int inOwnProcess(const std::function<int()>& body) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

bool processGone(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

// A signal that ends a caller while a command it waits for still writes:
// the command is ended and waited for before the caller's held files go, so
// that none of them appears again after the caller's end. A command that
// does not answer the signal is killed; one the caller ignores ends
// nothing.
TEST(CommandSignals, TheWaitedForCommandEndsFirst) {
  testsupport::defaultEndingSignals();
  testsupport::defaultLimitSignals();
  const struct {
    int sig;
    const char* to;      // "$PPID": the caller alone; "0": its process group
    const char* child;   // what the command does about the signals first
    bool ignoredByCaller;
  } cases[] = {
      {SIGTERM, "$PPID", "", false},
      {SIGINT, "$PPID", "", false},
      {SIGHUP, "$PPID", "trap '' HUP TERM", false},  // killed after its grace
      {SIGQUIT, "0", "", false},
      {SIGPIPE, "$PPID", "", false},                  // asked to end with TERM
      {SIGXFSZ, "$PPID", "", false},
      {SIGTERM, "0", "trap '' TERM", false},
      {SIGTERM, "$PPID", "", true},
  };
  for (const auto& c : cases) {
    TempDir d;
    const std::string what = std::to_string(c.sig) + " to " + c.to + " " + c.child;
    const std::string part = d.file("out.part"), pidFile = d.file("child.pid");
    // It writes, signals, then goes on writing: finishing by itself only
    // when nothing stops it and the caller ignores the signal.
    const std::string script = std::string("exec >/dev/null 2>&1; ") + c.child + "\necho $$ > '" + pidFile +
                               "'; printf part > '" + part + "'; kill -s " + std::to_string(c.sig) + " " + c.to +
                               "\ni=0; while [ $i -lt " + (c.ignoredByCaller ? "5" : "100000") +
                               " ]; do printf more >> '" + part + "'; sleep 0.05; i=$((i+1)); done";
    const int status = inOwnProcess([&] {
      if (c.ignoredByCaller) signal(c.sig, SIG_IGN);
      if (!holdTemporaryFile(part.c_str())) return 2;
      const CommandStatus s = runCommand({{"sh", "-c", script}, ""});
      return s.ok() ? 0 : 3;
    });
    const pid_t child = fileExists(pidFile) ? std::atoi(readFile(pidFile).c_str()) : 0;
    if (c.ignoredByCaller) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": status " << status;
      EXPECT_EQ(readFile(part), "partmoremoremoremoremore") << what;
      continue;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << what << ": status " << status;
    EXPECT_TRUE(processGone(child)) << what << ": the command " << child << " goes on";
    EXPECT_FALSE(fileExists(part)) << what;
    if (child > 0 && !processGone(child)) kill(child, SIGKILL);
  }
}

TEST(PoolValues, TypesRangesAndRoom) {
  TempDir d;
  demfix::ParameterFile pf;
  pf.text("name", "abcdef");
  pf.integer16("small", -32767);
  pf.real("whole", 16.0);
  pf.real("fraction", 2.5);
  pf.texts("list", {"a", "bb", "ccc"});
  pf.integers("flags", {1, 0, 1});
  pf.matrix("areas", 2, 4, {1, 2, 3, 4, 5, 6, 7, 8});
  pf.write(d.file("p.pp"));
  parserr_t* errors = nullptr;
  const int pool = PoolOpen(d.file("p.pp").c_str(), OMOD_RO, PPFMT_1, &errors);
  free_parserr(&errors);
  ASSERT_GE(pool, 0);
  testing::internal::CaptureStderr();
  PoolKeyReader r(pool, "test/source");
  char buf[7] = "", small[4] = "old";
  long v = 0;
  double x = 0;
  EXPECT_TRUE(r.text("name", buf, sizeof buf, 1));
  EXPECT_STREQ(buf, "abcdef");
  EXPECT_FALSE(r.text("name", small, sizeof small, 2));
  EXPECT_STREQ(small, "old");
  EXPECT_TRUE(r.integer("small", &v, -32768, 32767, 3));
  EXPECT_EQ(v, -32767);
  EXPECT_FALSE(r.integer("small", &v, 0, 255, 4));
  EXPECT_TRUE(r.integer("whole", &v, 8, 32, 5));
  EXPECT_EQ(v, 16);
  EXPECT_FALSE(r.integer("fraction", &v, 0, 9, 6));
  EXPECT_TRUE(r.real("small", &x, 7));
  EXPECT_EQ(x, -32767);
  EXPECT_FALSE(r.integer("name", &v, 0, 9, 8));
  EXPECT_FALSE(r.text("missing", buf, sizeof buf, 9));
  std::vector<std::string> l;
  EXPECT_TRUE(r.textList("list", &l, 3, 4, 10));
  EXPECT_EQ(l, (std::vector<std::string>{"a", "bb", "ccc"}));
  EXPECT_FALSE(r.textList("list", &l, 2, 4, 11));
  EXPECT_FALSE(r.textList("list", &l, 3, 3, 12));
  std::vector<long> flags;
  EXPECT_TRUE(r.integerList("flags", &flags, 9, 0, 1, 13));
  EXPECT_EQ(flags, (std::vector<long>{1, 0, 1}));
  int rows = 0, cols = 0;
  std::vector<double> m;
  EXPECT_TRUE(r.matrix("areas", &rows, &cols, &m, 64, 4, 14));
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(m[5], 6);
  EXPECT_FALSE(r.matrix("areas", &rows, &cols, &m, 1, 4, 15));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.failures(), 8);
  EXPECT_NE(err.find(" Read:name:test/source:2: `text of 6 characters, at most 3 fit'\n"), std::string::npos) << err;
  EXPECT_NE(err.find(" Read:small:test/source:4: `value -32767 is not a whole number from 0 to 255'\n"),
            std::string::npos);
  EXPECT_NE(err.find(" Read:name:test/source:8: `a number was expected, not type 2'\n"), std::string::npos);
  EXPECT_NE(err.find(" Read:missing:test/source:9: `"), std::string::npos);
  EXPECT_NE(err.find(" Read:list:test/source:12: `entry 2 has 3 characters, at most 2 fit'\n"), std::string::npos);
  PoolClose(pool);
}

}  // namespace
