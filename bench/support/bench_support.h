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

// The console output, then one line per run that has a reference: the best
// rate of its repetitions, the reference's best, their ratio, and the run's
// other counters (a result difference, for instance).
class RatioReporter : public benchmark::ConsoleReporter {
public:
  // rate: the counter compared ("bytes_per_second", "items_per_second"),
  // shown in millions per second with the unit text. reference: the name of
  // the reference of a run (function name and arguments, "BM_Write/16/1"),
  // empty when it has none.
  RatioReporter(std::string rate, std::string unit, std::function<std::string(const std::string&)> reference);

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

  // The ratios printed, by run name (empty before Finalize).
  const std::map<std::string, double>& ratios() const { return ratios_; }

private:
  struct Best {
    double rate = 0;
    std::map<std::string, double> others;
  };
  std::string rate_, unit_;
  std::function<std::string(const std::string&)> reference_;
  std::vector<std::string> order_;
  std::map<std::string, Best> best_;
  std::map<std::string, double> ratios_;
};

// Initialises the library from the command line, runs the benchmarks it
// selects through the reporter, and returns main's exit code. With
// interleave the repetitions of all benchmarks run in random order, so that
// a change of the machine's load weighs on a run and its reference alike
// (the command line may still say --benchmark_enable_random_interleaving);
// without it they run in the order of registration.
int runBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter, bool interleave = true);

}  // namespace benchsupport
