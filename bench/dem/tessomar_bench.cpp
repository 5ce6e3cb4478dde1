// tessomar's ingestion of a 3 arc second DEM over 2 x 2 tiles (10.2 to
// 12.004 E, 46.5 to 47.8 N), into a new data base and as an update of it,
// beside zip and cp of the same layer files in the same run, in seconds per
// cell. Each cell's work is dominated by its children (gravumo cuts and
// resamplings, brunhalt, zip), so the ratio against zip plus cp of its
// layer files shows what the ingestion costs beyond packing and copying.
//
//     build/bench/tessomar_bench
#include "ingest_fixture.h"
#include "tool_bench.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kCells = 4;

const std::string& work() {
  static const std::string dir = [] {
    const std::string d = toolbench::workFile("ingest");
    std::filesystem::create_directories(d + "/home");
    demfix::writeIngestInputs(d);
    return d;
  }();
  return dir;
}

// Seconds per cell: one cell per item.
void cells(benchmark::State& state, const std::vector<std::vector<std::string>>& runs, bool fresh) {
  if (chdir(work().c_str()) != 0) {
    state.SkipWithError("no work directory");
    return;
  }
  for (auto _ : state) {
    if (fresh) {
      state.PauseTiming();
      std::filesystem::remove_all(work() + "/home/k7m_bench_v1");
      state.ResumeTiming();
    }
    for (const std::vector<std::string>& argv : runs)
      if (toolbench::runChild(argv).status != 0) {
        state.SkipWithError((argv[0] + " failed").c_str());
        return;
      }
  }
  state.SetItemsProcessed(state.iterations() * kCells);
}

}  // namespace

int main(int argc, char** argv) {
  const char* m = getenv("MDBPATH");
  setenv("MDBPATH", m ? m : IQOV_SOURCE_TREE "/carto/mdb/", 1);
  setenv("K7MHOME", (work() + "/home").c_str(), 1);
  const std::string bin = toolbench::builtProgram("tessomar");
  const std::string dir = bin.substr(0, bin.rfind('/'));
  const char* p = getenv("PATH");
  setenv("PATH", (dir + ":" + (p ? p : "/usr/bin:/bin")).c_str(), 1);
  const std::vector<std::string> ingest{bin, "dem_3.ras", "-lsl", "0", "k7m_bench_v1"};
  benchmark::RegisterBenchmark("tessomar new", [=](benchmark::State& s) { cells(s, {ingest}, true); })
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("tessomar update", [=](benchmark::State& s) {
    if (chdir(work().c_str()) == 0 && !std::filesystem::exists(work() + "/home/k7m_bench_v1")) toolbench::runChild(ingest);
    cells(s, {ingest}, false);
  })->Unit(benchmark::kMillisecond)->UseRealTime();
  // What a cell's archives take by themselves: the three levels' layer
  // files of the four cells packed and copied.
  benchmark::RegisterBenchmark("zip and cp", [=](benchmark::State& s) {
    std::vector<std::vector<std::string>> runs;
    const std::string h = work() + "/home/k7m_bench_v1/";
    for (const char* cell : {"N47/E010/E010N47", "N47/E011/E011N47", "N46/E010/E010N46", "N46/E011/E011N46"})
      for (const char* label : {"3", "10", "30"}) {
        const std::string z = h + cell + "_bench_DEM_" + label + ".z";
        runs.push_back({"rm", "-f", "copy.z"});
        runs.push_back({"zip", "-q", "copy.z", z});
        runs.push_back({"cp", "copy.z", "copy2.z"});
      }
    if (!std::filesystem::exists(h)) toolbench::runChild(ingest);
    cells(s, runs, false);
  })->Unit(benchmark::kMillisecond)->UseRealTime();
  benchsupport::RatioReporter reporter("items_per_second", "cells", [](const std::string& name) -> std::string {
    return name == "zip and cp" ? "" : "zip and cp";
  });
  return benchsupport::runBenchmarks(argc, argv, reporter);
}
