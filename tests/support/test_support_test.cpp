#include "support/test_support.h"

#include <gtest/gtest.h>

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
