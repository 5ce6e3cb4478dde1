#include "support/test_support.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "support/gone_reader.h"

using namespace testsupport;

TEST(TestSupport, RunCapturesOutputsExitCodeAndInput) {
  RunOptions o;
  o.input = "hello\n";
  o.env = {"IQOV_PROBE=42"};
  RunResult r = shell("read x; echo \"$x $IQOV_PROBE\"; echo oops >&2; exit 3", o);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "hello 42\n");
  EXPECT_EQ(r.err, "oops\n");
}

TEST(TestSupport, RunReportsSignalAndLargeOutput) {
  RunResult big = shell("head -c 1000000 /dev/zero");
  EXPECT_EQ(big.exitCode, 0);
  EXPECT_EQ(big.out.size(), 1000000u);
  RunResult sig = shell("kill -TERM $$");
  EXPECT_EQ(sig.signal, 15);
  EXPECT_EQ(sig.exitCode, -1);
}

TEST(TestSupport, RunSetsTheSignalsAProgramStartsWith) {
  // INT ignored here, as in a test run from a shell's background: the
  // program gets it at its default all the same, unless told otherwise.
  void (*before)(int) = signal(SIGINT, SIG_IGN);
  RunResult r = shell("kill -INT $$; echo survived");
  EXPECT_EQ(r.signal, SIGINT) << r.out;
  RunOptions o;
  o.ignoredSignals = {SIGINT, SIGTERM};
  r = shell("kill -INT $$; kill -TERM $$; echo survived", o);
  EXPECT_EQ(r.out, "survived\n");
  signal(SIGINT, before);
  o = RunOptions();
  o.defaultSignals = {SIGPIPE};
  r = shell("kill -PIPE $$; echo survived", o);
  EXPECT_EQ(r.signal, SIGPIPE) << r.out;
}

TEST(TestSupport, AGoneReaderTakesItsBytesAndCloses) {
  for (std::size_t keep : {std::size_t(0), std::size_t(5)}) {
    GoneReader reader(keep);
    RunOptions o;
    o.outputFd = reader.writeEnd();
    o.defaultSignals = {SIGPIPE};
    // Enough to fill the pipe many times over once the reader has gone.
    const RunResult r = shell("exec head -c 1000000 /dev/zero", o);
    EXPECT_EQ(reader.finish(), std::string(keep, '\0'));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.signal, SIGPIPE);
  }
}

TEST(TestSupport, TempDirIsRemoved) {
  std::string p;
  {
    TempDir d;
    p = d.path();
    writeFile(d.file("a"), "xyz");
    EXPECT_EQ(readFile(d.file("a")), "xyz");
  }
  EXPECT_FALSE(fileExists(p));
}

TEST(TestSupport, TerminalRunTypesLinesAndEndsInput) {
  TerminalOptions o;
  o.input = "first line\nsecond\n";
  RunResult r = runOnTerminal(
      {"/bin/sh", "-c", "[ -t 0 ] && [ -t 1 ] && echo tty; read a; echo \"<$a>\"; read b; echo \"<$b>\"; "
                        "read c || echo end; echo err >&2"},
      o);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "tty\n<first line>\n<second>\nend\n") << "no echo, no translation of line ends";
  EXPECT_EQ(r.err, "err\n");
  // A last line without its line feed still arrives, then the end.
  o.input = "partial";
  r = runOnTerminal({"/bin/sh", "-c", "read a; echo \"<$a> $?\""}, o);
  EXPECT_EQ(r.out, "<partial> 1\n");
}

// CTest hands both locations to every test: the built programs and the tree
// the fixtures and the default map data base come from.
TEST(TestSupport, CTestGivesBinaryAndSourceDirectories) {
  ASSERT_NE(std::getenv("IQOV_BIN_DIR"), nullptr);
  ASSERT_NE(std::getenv("IQOV_SOURCE_DIR"), nullptr);
  EXPECT_TRUE(fileExists(binDir()));
  EXPECT_TRUE(fileExists(sourceDir() + "/cmake/iqov.cmake"));
}
