/*
 * Checks how a range of items is divided, how many workers are chosen, and how THREADS runs them,
 * either once or as persistent workers that take one job after another. In a single run each
 * worker gets its own argument with a thread number and a part of the range, and results come back
 * through pointers that the prototype argument carries. Persistent workers keep their results in
 * their own arguments or write through a pointer there, and the owner may read them only after
 * waiting for the job. The image tests then run the fill and copy workers through the same pool,
 * with image lines as the items.
 */
#include "base/frame/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/frame/image_workers.h"
#include "base/frame/mem_mgr.h"
#include "base/types/log_capture.h"

namespace {

struct Part {
  unsigned first, size;
};

// Checks on each call that the returned count agrees with the array's size, so the cases below
// need to compare only the parts.
std::vector<Part> Split(unsigned first, unsigned size, unsigned parts) {
  ARRAY<URANGE<unsigned int> > out;
  unsigned n = URANGE<unsigned int>(first, size).Split(parts, out);
  EXPECT_EQ(static_cast<int>(n), out.GetSize());
  std::vector<Part> result;
  for (int i = 0; i < out.GetSize(); ++i) result.push_back({out[i].first, out[i].size});
  return result;
}

// The == of std::vector finds this through argument-dependent lookup, so it has to stay in the
// same namespace as Part.
bool operator==(const Part& a, const Part& b) { return a.first == b.first && a.size == b.size; }

// 10 items in 4 parts are 2 each with 2 left over, so the first two parts get 3. With 3 items in 8
// parts only three parts come out, since no empty part is made.
TEST(Split, RemainderGoesToTheFirstParts) {
  EXPECT_EQ(Split(0, 10, 4), (std::vector<Part>{{0, 3}, {3, 3}, {6, 2}, {8, 2}}));
  EXPECT_EQ(Split(5, 3, 8), (std::vector<Part>{{5, 1}, {6, 1}, {7, 1}}));
  EXPECT_EQ(Split(2, 7, 1), (std::vector<Part>{{2, 7}}));
  EXPECT_TRUE(Split(0, 0, 4).empty());
  EXPECT_TRUE(Split(0, 10, 0).empty());
}

// The environment belongs to the whole process, so each test puts PARALLEL back as it found it.
// had_ tells an unset variable from one set to an empty text.
class ParallelEnv : public ::testing::Test {
protected:
  void SetUp() override {
    const char* kept = getenv("PARALLEL");
    had_ = kept != nullptr;
    // Copied at once, because a later setenv or unsetenv may invalidate the pointer that getenv
    // returned.
    if (had_) kept_ = kept;
  }
  void TearDown() override {
    if (had_)
      setenv("PARALLEL", kept_.c_str(), 1);
    else
      unsetenv("PARALLEL");
  }
  // A null value removes the variable, which is a different case from setting it to an empty text.
  void Parallel(const char* value) {
    if (value)
      setenv("PARALLEL", value, 1);
    else
      unsetenv("PARALLEL");
  }

private:
  bool had_ = false;
  std::string kept_;
};

TEST_F(ParallelEnv, WorkerCountFromParallelElseTheProcessors) {
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  Parallel(nullptr);
  EXPECT_EQ(get_parallel_count(), online);
  Parallel("1");
  EXPECT_EQ(get_parallel_count(), 1);
  // Leading blanks, a plus sign and text after the number are all accepted.
  Parallel("  +7 workers");
  EXPECT_EQ(get_parallel_count(), 7);
  // No worker at all is no count: the processors serve.
  for (const char* none : {"0", "-3", "many", ""}) {
    Parallel(none);
    EXPECT_EQ(get_parallel_count(), online) << none;
  }
}

// The pointers lead to results shared by all workers of a pool, while range, thread_number and
// error are separate for each worker. The default of -1 in fail and throw_from matches no thread
// number, so nothing fails unless a test asks for it.
struct RECORD_ARG : THREAD_ARGUMENT {
  std::vector<int>* owner = nullptr;  // item -> thread number
  pthread_t* caller = nullptr;
  std::atomic<int>* on_caller = nullptr;
  int fail = -1;         // thread number that sets its error flag
  int throw_from = -1;   // thread number that throws
  std::atomic<int>* finished = nullptr;
};

// The order matters to the tests: a worker that throws has written no item and is not counted in
// finished, while one that sets its error flag has done its whole part and is counted. Workers
// write to owner without a lock because their ranges do not overlap; the shared counters are
// atomic.
void record_worker(RECORD_ARG* arg) {
  if (pthread_equal(pthread_self(), *arg->caller)) ++*arg->on_caller;
  if (arg->thread_number == arg->throw_from) throw ERROR_DATA();
  for (unsigned i = 0; i < arg->range.size; ++i) (*arg->owner)[arg->range.first + i] = arg->thread_number;
  if (arg->thread_number == arg->fail) arg->error = 1;
  if (arg->finished) ++*arg->finished;
}

// The prototype points into this object, so it must outlive the THREADS that use it. Declaring it
// first ensures that, as the threads are then joined before it is destroyed. It must also be built
// on the thread that calls Run, since caller is taken here.
struct Pool {
  std::vector<int> owner;
  pthread_t caller = pthread_self();
  std::atomic<int> on_caller{0};
  std::atomic<int> finished{0};
  RECORD_ARG prototype;
  // An item still at -1 afterwards was reached by no worker.
  explicit Pool(unsigned items) : owner(items, -1) {
    prototype.owner = &owner;
    prototype.caller = &caller;
    prototype.on_caller = &on_caller;
    prototype.finished = &finished;
  }
};

TEST(Threads, EachWorkerDoesItsOwnConsecutivePart) {
  Pool p(10);
  THREADS<RECORD_ARG> pool(record_worker, URANGE<unsigned int>(0, 10), p.prototype, 4);
  ASSERT_EQ(pool.GetCount(), 4);
  EXPECT_FALSE(pool.IsInline());
  pool.Run();
  EXPECT_EQ(p.owner, (std::vector<int>{0, 0, 0, 1, 1, 1, 2, 2, 3, 3}));
  // Zero here means that no part ran on the thread that called Run.
  EXPECT_EQ(p.on_caller.load(), 0);
}

TEST(Threads, MoreWorkersThanItemsGiveOneItemEach) {
  Pool p(3);
  THREADS<RECORD_ARG> pool(record_worker, URANGE<unsigned int>(0, 3), p.prototype, 8);
  EXPECT_EQ(pool.GetCount(), 3);
  pool.Run();
  EXPECT_EQ(p.owner, (std::vector<int>{0, 1, 2}));
}

// The second number is a count and not a last item: 2 and 8 cover items 2 to 9, two for each of 4
// workers, and items 0 and 1 keep their -1.
TEST(Threads, WorkRangeGivenAsFirstItemAndCount) {
  Pool p(10);
  THREADS<RECORD_ARG> pool(record_worker, 2u, 8u, p.prototype, 4);
  ASSERT_EQ(pool.GetCount(), 4);
  pool.Run();
  EXPECT_EQ(p.owner, (std::vector<int>{-1, -1, 0, 0, 1, 1, 2, 2, 3, 3}));
}

// A single worker is called directly by Run, which saves a thread. The last constructor argument
// forces a real thread even then, as a persistent worker needs one to wait on while its owner goes
// on.
TEST(Threads, OneWorkerRunsInTheCallingThreadUnlessForced) {
  Pool p(5);
  THREADS<RECORD_ARG> pool(record_worker, URANGE<unsigned int>(0, 5), p.prototype, 1);
  EXPECT_TRUE(pool.IsInline());
  pool.Run();
  EXPECT_EQ(p.on_caller.load(), 1);
  EXPECT_EQ(p.owner, std::vector<int>(5, 0));

  Pool q(5);
  THREADS<RECORD_ARG> forced(record_worker, URANGE<unsigned int>(0, 5), q.prototype, 1, true);
  EXPECT_FALSE(forced.IsInline());
  forced.Run();
  EXPECT_EQ(q.on_caller.load(), 0);
  EXPECT_EQ(q.owner, std::vector<int>(5, 0));
}

TEST(Threads, AnEmptyRangeStartsNothing) {
  Pool p(0);
  THREADS<RECORD_ARG> pool(record_worker, URANGE<unsigned int>(0, 0), p.prototype, 4);
  EXPECT_EQ(pool.GetCount(), 0);
  EXPECT_NO_THROW(pool.Run());
  EXPECT_EQ(p.finished.load(), 0);
}

// One worker covers the inline path and four the threaded one. Worker 0 fails, yet finished equals
// the number of workers when the exception arrives, so Run must have waited for all of them before
// throwing.
TEST(Threads, AFailedWorkerFailsTheStepAfterAllHaveEnded) {
  for (int workers : {1, 4}) {
    SCOPED_TRACE(workers);
    Pool p(40);
    p.prototype.fail = 0;
    THREADS<RECORD_ARG> pool(record_worker, URANGE<unsigned int>(0, 40), p.prototype, workers);
    try {
      pool.Run();
      ADD_FAILURE() << "no failure";
    } catch (const char* text) {
      EXPECT_STREQ(text, "error in thread execution");
    }
    EXPECT_EQ(p.finished.load(), workers);
  }
}

// The worker throws ERROR_DATA, but Run throws its own text: an exception can't leave a thread's
// function without ending the process, so it is turned into the error flag of that worker alone.
TEST(Threads, AnErrorThrownInAWorkerBecomesItsFailure) {
  Pool p(12);
  p.prototype.throw_from = 2;
  THREADS<RECORD_ARG> pool(record_worker, URANGE<unsigned int>(0, 12), p.prototype, 3);
  EXPECT_THROW(pool.Run(), const char*);
  EXPECT_EQ(pool.GetArgument(2).error, 1);
  EXPECT_EQ(pool.GetArgument(0).error, 0);
}

// Nothing collects the failure of worker 1 here. The count of 4 right after the block shows that
// the destructor waited for every worker.
TEST(Threads, DestructionJoinsWithoutThrowing) {
  Pool p(100);
  p.prototype.fail = 1;
  {
    THREADS<RECORD_ARG> pool(record_worker, URANGE<unsigned int>(0, 100), p.prototype, 4);
    pool.Start();
  }  // an uncollected failure is logged, not thrown
  EXPECT_EQ(p.finished.load(), 4);
}

// A persistent worker: each job adds its part's item numbers to a sum.
struct JOB_ARG : THREAD_ARGUMENT {
  // Adds up over all jobs and is written only by the argument's own worker, so it needs no lock as
  // long as the owner reads it after WaitDone.
  long sum = 0;
  int jobs = 0;
};

// stop is looked at only after start has been taken, so a waiting worker notices it only once
// start is given again. done is given last, when sum and jobs are complete.
void job_worker(JOB_ARG* arg) {
  for (;;) {
    arg->start.Take();
    if (arg->stop) return;
    for (unsigned i = 0; i < arg->range.size; ++i) arg->sum += arg->range.first + i;
    ++arg->jobs;
    arg->done.Give();
  }
}

TEST(Threads, PersistentWorkersTakeJobAfterJob) {
  for (int workers : {1, 3}) {
    SCOPED_TRACE(workers);
    THREADS<JOB_ARG> pool(job_worker, URANGE<unsigned int>(0, 30), JOB_ARG(), workers, true);
    ASSERT_EQ(pool.GetCount(), workers);
    // Take returns here, so start is free at first. Taking it before the threads exist makes each
    // worker wait for its first Dispatch; otherwise it would run a job that nobody dispatched.
    for (int i = 0; i < pool.GetCount(); ++i) pool.GetArgument(i).start.Take();
    pool.Start();
    for (int job = 0; job < 5; ++job) {
      for (int i = 0; i < pool.GetCount(); ++i) pool.Dispatch(i);
      for (int i = 0; i < pool.GetCount(); ++i) pool.WaitDone(i);
    }
    long total = 0;
    for (int i = 0; i < pool.GetCount(); ++i) {
      EXPECT_EQ(pool.GetArgument(i).jobs, 5);
      total += pool.GetArgument(i).sum;
    }
    // Items 0 to 29 add up to 435, so five jobs give 2175 however the range is split. With 3
    // workers one job gives 45 + 145 + 245.
    EXPECT_EQ(total, 5L * (29 * 30 / 2));
    pool.Stop();
  }
}

// The workers are still waiting for a job when the pool goes out of scope. There is nothing to
// compare: the test passes if the destructor wakes and joins them, and would hang if it did not.
TEST(Threads, PersistentWorkersLeftRunningAreStoppedAtDestruction) {
  THREADS<JOB_ARG> pool(job_worker, URANGE<unsigned int>(0, 8), JOB_ARG(), 2, true);
  for (int i = 0; i < pool.GetCount(); ++i) pool.GetArgument(i).start.Take();
  pool.Start();
}

// Persistent jobs under ServeJobs: twice the value, or a failure.
struct FAILING_JOB : THREAD_ARGUMENT {
  int value = 0;
  // Used only for a value above zero, so a job meant to fail can leave it null.
  int* out = nullptr;
};

// The two failures differ in type, one an error class and one a plain text, so that the tests can
// tell which one reached the owner.
void failing_job_worker(FAILING_JOB* arg) {
  ServeJobs(arg, [](FAILING_JOB& job) {
    if (job.value < 0) throw ERROR_CAN_NOT_READ_FILE();
    if (job.value == 0) throw "plain text";
    *job.out = job.value * 2;
  });
}

TEST(Threads, PersistentJobFailuresReachTheOwnerAndTheStop) {
  int out[3] = {0, 0, 0};
  {
    THREADS<FAILING_JOB> workers(failing_job_worker, URANGE<unsigned int>(0, 3), FAILING_JOB(), 3, true);
    workers.StartPersistent();
    for (int i = 0; i < 3; ++i) {
      workers.GetArgument(i).out = &out[i];
      workers.GetArgument(i).value = i + 1;
    }
    workers.GetArgument(1).value = -1;
    // The failure comes back as thrown, after the other workers' done.
    EXPECT_THROW(workers.RunJobs(0, 3), ERROR_CAN_NOT_READ_FILE);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[2], 6);
    // The failed worker serves the next job.
    workers.GetArgument(1).value = 0;
    try {
      // The arguments are the first worker and the number of workers, so only worker 1 runs here.
      workers.RunJobs(1, 1);
      ADD_FAILURE();
    } catch (const char* text) {
      EXPECT_STREQ(text, "plain text");
    }
    workers.GetArgument(1).value = 5;
    workers.RunJobs(0, 3);
    EXPECT_EQ(out[1], 10);
    // The explicit stop reports that a worker failed.
    try {
      // Worker 1 has since done a good job, but Stop still reports that it failed earlier.
      workers.Stop();
      ADD_FAILURE();
    } catch (const char* text) {
      EXPECT_STREQ(text, "error in thread execution");
    }
  }
  // The destructor after a failure that RunJobs reported is quiet: no
  // throw, no ALARM line.
  LogCapture log;
  {
    THREADS<FAILING_JOB> workers(failing_job_worker, URANGE<unsigned int>(0, 2), FAILING_JOB(), 2, true);
    workers.StartPersistent();
    workers.GetArgument(0).value = -1;
    EXPECT_THROW(workers.RunJobs(0, 1), ERROR_CAN_NOT_READ_FILE);
  }
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("error in thread execution"), std::string::npos);
}

// Two workers failing in one call: the lower one's failure is thrown and
// both are taken, so that the next call of good jobs on the same workers
// reports nothing stale.
TEST(Threads, EveryFailureOfACallIsTakenByIt) {
  int out[3] = {0, 0, 0};
  THREADS<FAILING_JOB> workers(failing_job_worker, URANGE<unsigned int>(0, 3), FAILING_JOB(), 3, true);
  workers.StartPersistent();
  for (int i = 0; i < 3; ++i) workers.GetArgument(i).out = &out[i];
  workers.GetArgument(0).value = 1;
  workers.GetArgument(1).value = -1;
  // Zero makes worker 2 throw the plain text, so the exception type expected below shows that
  // worker 1's failure was the one passed on.
  workers.GetArgument(2).value = 0;
  EXPECT_THROW(workers.RunJobs(0, 3), ERROR_CAN_NOT_READ_FILE);
  for (int i = 0; i < 3; ++i) workers.GetArgument(i).value = i + 4;
  // Worker 2 goes alone first: a failure left over from the call before would surface here.
  EXPECT_NO_THROW(workers.RunJobs(2, 1));
  EXPECT_NO_THROW(workers.RunJobs(0, 3));
  EXPECT_EQ(out[1], 10);
  EXPECT_EQ(out[2], 12);
  EXPECT_THROW(workers.Stop(), const char*);
}

TEST(ImageWorkers, FillAndCopyEveryPixelOnFourWorkers) {
  for (int type : {MEM_MGR::FLOAT_4, MEM_MGR::U_INT_8, MEM_MGR::RGB, MEM_MGR::COMPLEX_FLOAT_8}) {
    SCOPED_TRACE(type);
    // The image starts at 3, 10 and the copy below at 0, 0, which shows that lines are matched by
    // their index and not by their coordinates.
    MEM_MGR image(3, 10, 9, 109, type);  // 7 x 100
    INITIALIZE_MEM_MGR_ARG fill;
    fill.image = &image;
    fill.value = 0x40490fdbu;  // 3.1415927f
    THREADS<INITIALIZE_MEM_MGR_ARG> filling(initialize_mem_mgr_thread,
                                            URANGE<unsigned int>(0, 100), fill, 4);
    filling.Run();
    const unsigned char* bytes = static_cast<const unsigned char*>(image.GetData());
    unsigned char pattern[4];
    memcpy(pattern, &fill.value, 4);
    bool all = true;
    // The four bytes of the value start afresh on each line. With one byte per pixel a line has 7
    // bytes, taking pattern bytes 0 1 2 3 0 1 2, and the next line begins with byte 0 again.
    for (unsigned long b = 0; b < image.GetLength(); ++b)
      all = all && bytes[b] == pattern[(b % (7 * image.GetPixelSize())) % 4];
    EXPECT_TRUE(all);
    if (type == MEM_MGR::FLOAT_4) {
      EXPECT_EQ(image.Row<float>(57)[6], 3.1415927f);
    }

    MEM_MGR copy(0, 0, 6, 99, type);
    COPY_MEM_MGR_ARG arg;
    arg.source = &image;
    arg.destination = &copy;
    THREADS<COPY_MEM_MGR_ARG> copying(copy_mem_mgr_thread, URANGE<unsigned int>(0, 100), arg, 4);
    copying.Run();
    EXPECT_EQ(memcmp(copy.GetData(), image.GetData(), image.GetLength()), 0);
  }
}

TEST(ImageWorkers, CopyIntoWiderLinesFails) {
  MEM_MGR narrow(0, 0, 3, 9, MEM_MGR::FLOAT_4);
  MEM_MGR wide(0, 0, 7, 9, MEM_MGR::FLOAT_4);
  COPY_MEM_MGR_ARG arg;
  arg.source = &narrow;
  arg.destination = &wide;
  THREADS<COPY_MEM_MGR_ARG> copying(copy_mem_mgr_thread, URANGE<unsigned int>(0, 10), arg, 2);
  EXPECT_THROW(copying.Run(), const char*);
}

}  // namespace
