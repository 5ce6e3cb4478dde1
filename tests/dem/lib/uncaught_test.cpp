// An exception that nothing in a DEM program catches ends it as its other
// fatal errors do: the program's message on the error output and status 255,
// its temporary files removed, not an abort.
#include "dem/lib/log_utils.h"
#include "dem/lib/output_file.h"
#include "support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace testsupport;

namespace {

[[noreturn]] void fail(int kind) {
  if (kind == 0) throw std::bad_alloc();
  if (kind == 1) throw std::length_error("vector too long");
  if (kind == 2) throw std::runtime_error("odd state");
  throw 7;
}

TEST(UncaughtException, EndsThroughTheProgramsFatalMessage) {
  TempDir d;
  const struct {
    int kind;
    const char* err;
  } cases[] = {
      {0, "\a\n probe: cannot allocate core\n"},
      {1, "\a\n probe: cannot allocate core\n"},
      {2, "\a\n probe: unexpected failure: odd state\n"},
      {3, "\a\n probe: unexpected failure\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          setPidName("probe");
          if (createOutputFile(d.file("o.ras").c_str()) < 0) std::exit(3);
          // Thrown in a worker thread, where gtest's own catch does not reach.
          std::thread([&] { fail(c.kind); }).join();
        },
        testing::ExitedWithCode(255), testing::HasSubstr(c.err))
        << c.kind;
    EXPECT_FALSE(fileExists(d.file("o.ras")));
    EXPECT_EQ(lines(shell("ls -A " + d.path()).out).size(), 0u) << c.kind;
  }
}

// The exception comes in one thread while others still run: the ending must
// not wait for them, as the destructors of static objects run by exit may
// (a pool that joins its workers). The alarm only stops a hung child.
TEST(UncaughtException, EndsWhileOtherThreadsStillRun) {
  TempDir d;
  EXPECT_EXIT(
      {
        alarm(60);
        setPidName("probe");
        if (createOutputFile(d.file("o.ras").c_str()) < 0) std::exit(3);
        static std::atomic<bool> stop{false};
        static struct Pool {
          std::thread worker;
          // Waits for the worker to finish its work.
          ~Pool() {
            if (worker.joinable()) worker.join();
          }
        } pool;
        // The worker goes on until the main thread, waiting for the failing
        // thread, tells it to stop.
        pool.worker = std::thread([] {
          while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        std::thread([] { fail(0); }).join();
        stop = true;
      },
      testing::ExitedWithCode(255), testing::HasSubstr("\a\n probe: cannot allocate core\n"));
  EXPECT_EQ(lines(shell("ls -A " + d.path()).out).size(), 0u);
}

}  // namespace
