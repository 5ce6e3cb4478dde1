// Support of the DEM tool benchmarks: a work directory removed at exit
// (also when a run fails), the built programs and outside tools run as
// child processes with their peak memory, rasters written row by row, one
// core for the whole run, and a reporter that prints each run's time as a
// ratio of its reference run.
#pragma once

#include "dem/lib/demtools.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace toolbench {

// A fresh directory under $TMPDIR (or /tmp), removed with its files at exit.
const std::string& workDir();
std::string workFile(const std::string& name);

// A program of build/bin (beside the benchmark's build/bench).
std::string builtProgram(const std::string& name);

struct ChildResult {
  int status = -1;      // exit status, -1 when it did not end normally
  long maxRssKb = 0;    // the child's peak resident memory
};
// Starts argv[0] (a path, or a name found on PATH) with one GDAL thread,
// waits for it.
ChildResult runChild(const std::vector<std::string>& argv);

// The timed loop of a benchmark that runs a program: each iteration one
// run, the peak memory of the last as the counter peak_rss_MB; a failed run
// ends the benchmark with an error. Returns whether all runs succeeded.
bool timeRuns(benchmark::State& state, const std::vector<std::string>& argv);

// Registers one benchmark per named command line (real time, ms), each
// first calling prepare (which makes the shared inputs once).
struct Command {
  const char* name;
  std::vector<std::string> argv;
};
void registerCommands(const std::vector<Command>& commands, const std::function<void()>& prepare);

// Keeps this process and its children on the core it runs on, so that
// programs are compared on one core each.
void pinToOneCore();

// A raster file with footer (geographic, 1 arc second from 11 E, 48 N)
// written row by row: row(r, values) fills the width values of row r.
void writeRaster(const std::string& path, int width, int height, int bpp,
                 const std::function<void(long, float*)>& row);

// A square 16-bit tile <name>.ras of heights height(column, row) as
// writeRaster writes it, with <name>.vrt beside it showing GDAL its rows;
// returns the raster's path.
std::string tileWithVrt(const std::string& name, int size, const std::function<float(long, long)>& height);

// Prints, after the runs, "name / references: ratio" of the adjusted real
// times for each run against the sum of its reference runs, when they all
// took place.
struct Ratio {
  std::string run;
  std::vector<std::string> references;
};
class RatioReporter : public benchmark::ConsoleReporter {
public:
  explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

private:
  std::vector<Ratio> ratios_;
  std::map<std::string, double> times_;
};

}  // namespace toolbench
