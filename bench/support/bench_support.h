// Support of the benchmarks: a work directory that goes away with the run,
// and a reporter that prints each run's rate beside a reference run's.
//
//     const std::string& dir = benchsupport::workDir("demlib_bench");
//     ...  // benchmarks write their files into dir
//     int main(int argc, char** argv) {
//       benchsupport::RatioReporter reporter("bytes_per_second", "MB/s", [](const std::string& run) {
//         return run.rfind("BM_Write/", 0) == 0 ? "BM_Cp/" + run.substr(9, 2) : std::string();
//       });
//       return benchsupport::runBenchmarks(argc, argv, reporter);
//     }
//
// The work directory and everything in it are removed when the program ends
// by returning from main, by exit (a failing library call ending the
// program), by abort or by a fatal or terminating signal.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace benchsupport {

// A fresh directory "prefix_XXXXXX" under $TMPDIR (else /tmp), made on the
// first call; later calls return the same one. Ends the program when it
// cannot be made.
const std::string& workDir(const char* prefix);

// Removes the work directory with its contents now (also done at the end).
void removeWorkDir();

// A measured run against its reference: every run whose name begins with
// measured, against the first run (by name) whose name begins with
// reference, by that counter ("bytes_per_second", "items_per_second").
struct RatioPair {
  std::string measured;
  std::string reference;
  std::string counter;
};

// The console output, then the ratios of runs against their references, in
// one of three forms:
// - made with a rate and a reference function: one line per run that has a
//   reference: the best rate of its repetitions, the reference's best, their
//   ratio, and the run's other counters (a result difference, for instance);
// - made with ratio pairs: under "Rates against their reference runs:", each
//   measured run's rate as a fraction of its reference's;
// - made plainly: the lines given to AddRatio, a label and a ratio each.
// A ratio whose runs did not run, or failed, is left out. Programs with
// comparisons of their own print them in Finalize from RunSeconds.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  // rate: the counter compared ("bytes_per_second", "items_per_second"),
  // shown in millions per second with the unit text. reference: the name of
  // the reference of a run (function name and arguments, "BM_Write/16/1"),
  // empty when it has none.
  RatioReporter(std::string rate, std::string unit, std::function<std::string(const std::string&)> reference);
  explicit RatioReporter(std::vector<RatioPair> pairs);
  RatioReporter() = default;

  // RATE compares items per second, TIME real time per iteration, CPU the
  // CPU time per iteration (of the whole process with
  // MeasureProcessCPUTime: every worker's time).
  enum MEASURE { RATE, TIME, CPU };
  // A line "label ratio" of the runs ours and reference (full benchmark
  // names, "BM_Cp/9/iterations:2/real_time").
  void AddRatio(const std::string& label, const std::string& ours, const std::string& reference, MEASURE measure);

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

  // The ratios of the first form printed, by run name (empty before Finalize).
  const std::map<std::string, double>& ratios() const { return ratios_; }

protected:
  // Seconds per iteration of the run of that function name (the fastest of
  // its repetitions; of the run reported last where several runs share the
  // name), 0 when it did not run or failed.
  double RunSeconds(const std::string& name) const;

private:
  void PrintBest();
  void PrintPairs() const;
  void PrintLines() const;

  struct Best {
    double rate = 0;
    std::map<std::string, double> others;
  };
  std::string rate_, unit_;
  std::function<std::string(const std::string&)> reference_;
  std::vector<std::string> order_;
  std::map<std::string, Best> best_;
  std::map<std::string, double> ratios_;

  struct Values {
    std::map<std::string, double> counters;
    double time = 0;  // adjusted real time per iteration
    double cpu = 0;   // adjusted CPU time per iteration
  };
  struct Line {
    std::string label, ours, reference;
    MEASURE measure;
  };
  std::vector<RatioPair> pairs_;
  std::vector<Line> lines_;
  std::map<std::string, Values> values_;    // by benchmark name
  std::map<std::string, double> seconds_;  // by function name
  std::map<std::string, double> fastest_;  // seconds, by benchmark name
};

// The ratio reporter's lines, then under a heading the lines given to
// AddCpuRatio: the counter "cpu_ms" (a run's CPU time, every worker's) of a
// run on every core over that of one worker, each the lowest of its
// repetitions, beside the core count over it. The first is how much slower
// each worker runs when all of them do; the second the most that every core
// over one can then be, before any serial part of the run. A line whose
// runs did not run, failed or lack the counter is left out.
class CpuRatioReporter : public RatioReporter {
public:
  explicit CpuRatioReporter(int cores) : cores_(cores) {}

  // A line "label slowdown ceiling" of the runs ours (on every core) and
  // reference (on one worker), full benchmark names.
  void AddCpuRatio(const std::string& label, const std::string& ours, const std::string& reference);

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

private:
  struct CpuLine {
    std::string label, ours, reference;
  };
  int cores_;
  std::vector<CpuLine> cpuLines_;
  std::map<std::string, double> cpuMs_;  // the lowest, by benchmark name
};

// The CPU time of this process so far, in seconds: every thread's, those
// that have ended too.
double processCpuSeconds();

// A program's own memory at its end, for a child that called
// ptrace(PTRACE_TRACEME) before its exec (ru_maxrss would also count the
// pages of the forked copy of the benchmark). Given a waitpid status of the
// child: at the stop after its exec asks for a stop at its exit (asked
// remembers that); at that stop calls atExit(pid) while /proc still shows
// the process's memory; passes the signal of any other stop on; then
// resumes the child. False when status is not a stop: the child has ended.
bool continueTracedChild(pid_t pid, int status, bool& asked, const std::function<void(pid_t)>& atExit);

// kB of a field of /proc/<pid>/status ("VmHWM:", "RssAnon:"), 0 without it.
long processStatusKilobytes(pid_t pid, const char* field);

// Runs work(w) for w = 0 .. threads - 1, each on a thread of its own, and
// waits for all; false when one of them threw.
bool runOnThreads(int threads, const std::function<void(int)>& work);

// The loop of a reference of what the cores give: each iteration deals
// units 0 .. units - 1 from one counter to `threads` threads, which sum
// unit(u); counter "cpu_ms" is the process's CPU time of the last run, the
// items the units.
void countedUnits(benchmark::State& state, int threads, int units, double (*unit)(int));

// What the cores give a process while the runs beside it are measured: a
// fixed amount of vector multiply-adds (eight independent chains in
// registers, nothing read or written, about half a second of one core) in
// units from one counter, on one thread and on `cores`, registered as rows
// "FmaUnits/1" and "FmaUnits/<cores>" with their ratio and, with a
// CpuRatioReporter, each thread's slowdown. Work that keeps a core's
// arithmetic units busy scales no better: where logical processors share
// physical cores, or the host runs other work on them, this ratio falls
// under their count sooner than that of a chain of dependent operations
// (one in flight), which leaves the units mostly idle.
void registerFmaUnits(RatioReporter& reporter, int cores);

// Initialises the library from the command line, runs the benchmarks it
// selects through the reporter, and returns main's exit code. With
// interleave the repetitions of all benchmarks run in random order, so that
// a change of the machine's load weighs on a run and its reference alike
// (the command line may still say --benchmark_enable_random_interleaving);
// without it they run in the order of registration.
int runBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter, bool interleave = true);

}  // namespace benchsupport
