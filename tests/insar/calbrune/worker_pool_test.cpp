#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/types/log_capture.h"
#include "insar/calbrune/worker_pool.h"
#include "parallel_workers.h"

namespace {

struct COUNT_ARG : THREAD_ARGUMENT {
  std::vector<std::atomic<int> >* seen = nullptr;
  int throw_at = -1;  // the item whose worker throws
};

void CountWorker(COUNT_ARG* arg) {
  for (unsigned int i = arg->range.first; i < arg->range.first + arg->range.size; ++i) {
    if (static_cast<int>(i) == arg->throw_at) throw std::runtime_error("item " + std::to_string(i));
    ++(*arg->seen)[i];
  }
}

// Items 0 .. items - 1 counted once each by a run, the run repeated.
void CountRuns(unsigned int items, int runs) {
  std::vector<std::atomic<int> > seen(items);
  for (int r = 0; r < runs; ++r) {
    COUNT_ARG prototype;
    prototype.seen = &seen;
    POOLED_THREADS<COUNT_ARG> pool(CountWorker, URANGE<unsigned int>(0, items), prototype);
    pool.Run();
  }
  for (unsigned int i = 0; i < items; ++i) ASSERT_EQ(seen[i].load(), runs) << "item " << i;
}

}  // namespace

// Every item of the range once per run, on one worker, on a count that
// does not divide the items, on more workers than items, and with runs
// from two threads at once (one of them on threads of its own).
TEST(WorkerPool, EachItemOncePerRun) {
  for (const char* workers : {"1", "4", "15"}) {
    PARALLEL_WORKERS parallel(workers);
    SCOPED_TRACE(std::string("workers ") + workers);
    CountRuns(1000, 20);
    CountRuns(3, 5);
    CountRuns(0, 2);
    std::thread other([] { CountRuns(997, 50); });
    CountRuns(1003, 50);
    other.join();
  }
}

// A worker that throws: on one worker the exception itself, on several
// THREADS' ALARM line and "error in thread execution" once every part has
// ended (the calling thread's part 0 throwing too), the other parts' items
// done; the pool serves the next run. A forked child runs on a pool of its
// own.
TEST(WorkerPool, FailuresAndForks) {
  {
    std::vector<std::atomic<int> > seen(100);
    COUNT_ARG failing;
    failing.seen = &seen;
    failing.throw_at = 60;
    PARALLEL_WORKERS parallel("1");
    POOLED_THREADS<COUNT_ARG> pool(CountWorker, URANGE<unsigned int>(0, 100), failing);
    EXPECT_THROW(pool.Run(), std::runtime_error);
  }
  PARALLEL_WORKERS parallel("4");
  // Items 0 .. 24 are the first of four parts, the calling thread's; 50 ..
  // 74 the third.
  const struct {
    int throw_at;
    unsigned int part_first;
    const char* alarm;
  } cases[] = {{60, 50, "thread 2 failed: item 60"}, {0, 0, "thread 0 failed: item 0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alarm);
    std::vector<std::atomic<int> > seen(100);
    COUNT_ARG failing;
    failing.seen = &seen;
    failing.throw_at = c.throw_at;
    LogCapture log;
    POOLED_THREADS<COUNT_ARG> pool(CountWorker, URANGE<unsigned int>(0, 100), failing);
    const char* thrown = nullptr;
    try {
      pool.Run();
    } catch (const char* text) {
      thrown = text;
    }
    ASSERT_NE(thrown, nullptr);
    EXPECT_STREQ(thrown, "error in thread execution");
    EXPECT_EQ(LevelTexts(log.Lines(), "ALARM"), std::vector<std::string>({c.alarm}));
    // The failing part stops at its item; every other item once.
    for (unsigned int i = 0; i < 100; ++i) {
      const bool skipped = i >= c.part_first && i < c.part_first + 25 && static_cast<int>(i) >= c.throw_at;
      EXPECT_EQ(seen[i].load(), skipped ? 0 : 1) << "item " << i;
    }
  }
  CountRuns(100, 3);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::vector<std::atomic<int> > counted(500);
    COUNT_ARG prototype;
    prototype.seen = &counted;
    POOLED_THREADS<COUNT_ARG> pool(CountWorker, URANGE<unsigned int>(0, 500), prototype);
    pool.Run();
    for (const std::atomic<int>& c : counted)
      if (c.load() != 1) _exit(1);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
