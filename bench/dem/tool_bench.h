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

// Prints, after the runs, "name / reference: ratio" of the adjusted real
// times for each pair whose runs both took place.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs) : pairs_(std::move(pairs)) {}
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

private:
  std::vector<std::pair<std::string, std::string>> pairs_;
  std::map<std::string, double> times_;
};

}  // namespace toolbench
