// Support of the DEM tool benchmarks over bench/support: the built programs
// and outside tools run as child processes with their peak memory, rasters
// written row by row, and one core for the whole run. Work files go into
// benchsupport's work directory, removed with the run; the rates are
// compared by benchsupport's RatioReporter.
#pragma once

#include "dem/lib/demtools.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace toolbench {

// A file in the work directory of the DEM tool benchmarks.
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

// The timed loop of a benchmark that runs programs: each iteration runs
// the command lines one after the other, the largest peak memory of the
// last iteration as the counter peak_rss_MB, and bytes (per iteration) as
// the rate; a failed run ends the benchmark with an error. Returns whether
// all runs succeeded.
bool timeRuns(benchmark::State& state, const std::vector<std::vector<std::string>>& commands, int64_t bytes);

// Registers one benchmark per named group of command lines (real time,
// ms), each first calling prepare, which makes the shared input once and
// returns its path: the input's size is the bytes processed per iteration.
struct Command {
  const char* name;
  std::vector<std::vector<std::string>> commands;
};
void registerCommands(const std::vector<Command>& commands, const std::function<std::string()>& prepare);

// The size of a file, 0 when it does not exist.
int64_t fileBytes(const std::string& path);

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

// The reporter of the DEM tool benchmarks: bytes per second of each run
// beside its reference run's (reference(run) names it, empty for none).
benchsupport::RatioReporter reporter(std::function<std::string(const std::string&)> reference);

}  // namespace toolbench
