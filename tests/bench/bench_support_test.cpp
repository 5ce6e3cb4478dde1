// The ratio reporter's figures come from the best repetition of each run, so
// that a run repeated on a loaded machine shows its undisturbed rate.
#include "support/bench_support.h"

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Manual times per repetition: the measured run's last repetition is its
// slowest, the reference's its fastest.
const std::vector<double> kOurs = {1.0, 4.0};
const std::vector<double> kReference = {3.0, 2.0};

void timed(benchmark::State& state, const std::vector<double>& seconds, int& repetition) {
  for (auto _ : state) state.SetIterationTime(seconds[repetition % seconds.size()]);
  state.SetItemsProcessed(state.iterations() * 100);
  ++repetition;
}

int oursRepetition = 0, referenceRepetition = 0;
void BM_Ours(benchmark::State& state) { timed(state, kOurs, oursRepetition); }
void BM_Reference(benchmark::State& state) { timed(state, kReference, referenceRepetition); }

// Runs of one function with two arguments, once each: 1.5 s per unit of
// the argument, the last the slower.
void BM_Sizes(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(1.5 * static_cast<double>(state.range(0)));
  state.SetItemsProcessed(state.iterations() * 100);
}

class Reporter : public benchsupport::RatioReporter {
public:
  using RatioReporter::RatioReporter;
  using RatioReporter::RunSeconds;
};

}  // namespace

TEST(RatioReporter, TakesTheBestRepetitionOfEachRun) {
  benchmark::RegisterBenchmark("BM_Ours", BM_Ours)->Iterations(1)->Repetitions(2)->UseManualTime();
  benchmark::RegisterBenchmark("BM_Reference", BM_Reference)->Iterations(1)->Repetitions(2)->UseManualTime();
  benchmark::RegisterBenchmark("BM_Sizes", BM_Sizes)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime();
  Reporter reporter;
  reporter.AddRatio("time", "BM_Ours/iterations:1/repeats:2/manual_time",
                    "BM_Reference/iterations:1/repeats:2/manual_time", Reporter::TIME);
  reporter.AddRatio("rate", "BM_Ours/iterations:1/repeats:2/manual_time",
                    "BM_Reference/iterations:1/repeats:2/manual_time", Reporter::RATE);
  reporter.AddRatio("sizes", "BM_Sizes/2/iterations:1/manual_time", "BM_Sizes/1/iterations:1/manual_time",
                    Reporter::TIME);
  char name[] = "bench_support_test";
  char* argv[] = {name, nullptr};
  int argc = 1;
  benchmark::Initialize(&argc, argv);
  testing::internal::CaptureStdout();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(oursRepetition, 2);
  ASSERT_EQ(referenceRepetition, 2);
  // Best of ours 1 s, best of the reference 2 s.
  EXPECT_DOUBLE_EQ(reporter.RunSeconds("BM_Ours"), 1.0);
  EXPECT_DOUBLE_EQ(reporter.RunSeconds("BM_Reference"), 2.0);
  EXPECT_NE(out.find("time                                                             0.50\n"), std::string::npos) << out;
  EXPECT_NE(out.find("rate                                                             2.00\n"), std::string::npos) << out;
  // Runs without repetitions as before: a function's seconds are those of
  // its last run (not the fastest of its arguments), a line from the runs.
  EXPECT_DOUBLE_EQ(reporter.RunSeconds("BM_Sizes"), 3.0);
  EXPECT_NE(out.find("sizes                                                            2.00\n"), std::string::npos) << out;
}

namespace {

// Counter cpu_ms and manual time per repetition: the fastest repetition of
// each is not its lowest CPU time.
struct CPU_REPETITION {
  double seconds, cpu_ms;
};
const std::vector<CPU_REPETITION> kAll = {{1.0, 50}, {2.0, 30}, {3.0, 40}};
const std::vector<CPU_REPETITION> kOne = {{5.0, 20}, {6.0, 10}, {4.0, 15}};

void withCpu(benchmark::State& state, const std::vector<CPU_REPETITION>& table, int& repetition) {
  const CPU_REPETITION& r = table[repetition++ % table.size()];
  for (auto _ : state) state.SetIterationTime(r.seconds);
  state.counters["cpu_ms"] = r.cpu_ms;
}

int allRepetition = 0, oneRepetition = 0;
void BM_CpuAll(benchmark::State& state) { withCpu(state, kAll, allRepetition); }
void BM_CpuOne(benchmark::State& state) { withCpu(state, kOne, oneRepetition); }
void BM_CpuFailed(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(1.0);
  state.counters["cpu_ms"] = 1;
  state.SkipWithError("failed");
}

std::string cpuLine(const std::string& label, const char* figures) {
  return "  " + label + std::string(58 - label.size(), ' ') + figures + "\n";
}

double threadCpuSeconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

}  // namespace

TEST(CpuRatioReporter, TakesTheLowestCpuTimeOfEachRunsRepetitions) {
  benchmark::RegisterBenchmark("BM_CpuAll", BM_CpuAll)->Iterations(1)->Repetitions(3)->UseManualTime();
  benchmark::RegisterBenchmark("BM_CpuOne", BM_CpuOne)->Iterations(1)->Repetitions(3)->UseManualTime();
  benchmark::RegisterBenchmark("BM_CpuFailed", BM_CpuFailed)->Iterations(1)->UseManualTime();
  benchsupport::CpuRatioReporter reporter(15);
  const std::string all = "BM_CpuAll/iterations:1/repeats:3/manual_time";
  const std::string one = "BM_CpuOne/iterations:1/repeats:3/manual_time";
  reporter.AddCpuRatio("all over one", all, one);
  reporter.AddCpuRatio("one over all", one, all);
  reporter.AddCpuRatio("failed reference", all, "BM_CpuFailed/iterations:1/manual_time");
  reporter.AddCpuRatio("absent reference", all, "BM_CpuAbsent/iterations:1/manual_time");
  // Beside the CPU lines, the ratio reporter's own.
  reporter.AddRatio("time", all, one, benchsupport::RatioReporter::TIME);
  char name[] = "bench_support_test";
  char* argv[] = {name, nullptr};
  int argc = 1;
  benchmark::Initialize(&argc, argv);
  testing::internal::CaptureStdout();
  benchmark::RunSpecifiedBenchmarks(&reporter, "^BM_Cpu");
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(allRepetition, 3);
  ASSERT_EQ(oneRepetition, 3);
  // Fastest repetitions 1 s and 4 s.
  EXPECT_NE(out.find("time                                                             0.25\n"), std::string::npos) << out;
  // Lowest CPU times 30 and 10 ms: 3 times the CPU, 15 cores over it 5.
  const size_t heading = out.find("\nCPU time of a run on every core over one worker's (each worker's slowdown when all run), and the\n"
                                  "most that every core over one can then be (the core count over it):\n");
  ASSERT_NE(heading, std::string::npos) << out;
  const std::string lines = out.substr(heading);
  EXPECT_NE(lines.find(cpuLine("all over one", "     3.00     5.00")), std::string::npos) << out;
  EXPECT_NE(lines.find(cpuLine("one over all", "     0.33    45.00")), std::string::npos) << out;
  EXPECT_EQ(lines.find("failed reference"), std::string::npos) << out;
  EXPECT_EQ(lines.find("absent reference"), std::string::npos) << out;
}

// The workers' CPU time counts, also once they have ended.
TEST(ProcessCpuSeconds, CountsEveryThreadsTime) {
  const double before = benchsupport::processCpuSeconds();
  double spent[2] = {0, 0};
  std::vector<std::thread> threads;
  for (double& s : spent)
    threads.emplace_back([&s] {
      const double start = threadCpuSeconds();
      volatile double x = 1;
      while (threadCpuSeconds() - start < 0.05) x = x * 1.0000001;
      s = threadCpuSeconds() - start;
    });
  for (std::thread& t : threads) t.join();
  const double process = benchsupport::processCpuSeconds() - before;
  // Each thread's own clock against the process's, which also holds the
  // threads' starts and ends (well under the 20 ms allowed).
  EXPECT_GE(process, spent[0] + spent[1] - 1e-6);
  EXPECT_LT(process, spent[0] + spent[1] + 0.02);
}

// A traced program's memory is read at its exit as its own: not the pages
// of the forked copy of a large benchmark, which the kernel's peak of the
// child (ru_maxrss) counts. Its signals reach it, and its exit status stays.
TEST(ContinueTracedChild, ReadsTheProgramsOwnPeakAtItsExit) {
  const size_t bytes = size_t(256) << 20;
  std::vector<char> large(bytes);
  std::memset(large.data(), 1, bytes);  // resident in the benchmark, so in its forked copy
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(127);
    execl("/bin/sh", "sh", "-c", "trap 'exit 4' USR1; kill -USR1 $$; exit 3", static_cast<char*>(nullptr));
    _exit(127);
  }
  bool asked = false;
  int exits = 0;
  long peakKb = -1;
  const auto atExit = [&](pid_t p) {
    ++exits;
    peakKb = benchsupport::processStatusKilobytes(p, "VmHWM:");
  };
  int status = 0;
  rusage usage;
  for (;;) {
    ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
    if (!benchsupport::continueTracedChild(pid, status, asked, atExit)) break;
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4);  // the trap ran: the signal was passed on
  EXPECT_EQ(exits, 1);
  EXPECT_GT(peakKb, 0);
  EXPECT_LT(peakKb, 64 * 1024) << "the shell's own peak, far below the copy's";
  EXPECT_GE(usage.ru_maxrss, static_cast<long>(bytes / 1024)) << "the kernel's peak counts the forked copy";
  benchmark::DoNotOptimize(large.data());
}

TEST(ProcessStatusKilobytes, IsZeroForAFieldNotThere) {
  EXPECT_GT(benchsupport::processStatusKilobytes(getpid(), "VmHWM:"), 0);
  EXPECT_EQ(benchsupport::processStatusKilobytes(getpid(), "NoSuchField:"), 0);
}
