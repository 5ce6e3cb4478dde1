// rucovell -w and a pardessa preview over a generated tree of 5000 tiles
// (100 x 50, logs and markers only), beside du -sk of the same tree in the
// same run, in tiles per second. Both programs start one du per tile, so
// the ratio is about the cost of a process start per tile against one du
// that walks the whole tree.
//
//     build/bench/dbtree_bench
#include "dbtree_fixture.h"
#include "tool_bench.h"

#include <string>
#include <vector>

namespace {

constexpr int kCols = 100, kRows = 50, kTiles = kCols * kRows;

const std::string& home() {
  static const std::string h = [] {
    const std::string dir = toolbench::workFile("home");
    demfix::writeDbTree(dir, demfix::gridDbTree("k7m_bench_v1", 0, 0, kCols, kRows, false));
    return dir;
  }();
  return h;
}

void run(benchmark::State& state, const std::vector<std::string>& argv) {
  home();
  for (auto _ : state)
    if (toolbench::runChild(argv).status != 0) {
      state.SkipWithError((argv[0] + " failed").c_str());
      return;
    }
  state.SetItemsProcessed(state.iterations() * kTiles);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string db = toolbench::workFile("home/k7m_bench_v1");
  const std::string area[] = {"-w", "0", std::to_string(kRows), std::to_string(kCols), "0"};
  std::vector<std::string> rucovell{toolbench::builtProgram("rucovell"), db, "-lsl", "0"};
  std::vector<std::string> pardessa{toolbench::builtProgram("pardessa"), db, "-lsl", "0", "-r"};
  for (const std::string& a : area) rucovell.push_back(a), pardessa.push_back(a);
  benchmark::RegisterBenchmark("rucovell -w", [=](benchmark::State& s) { run(s, rucovell); })
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("pardessa preview", [=](benchmark::State& s) { run(s, pardessa); })
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("du -sk", [=](benchmark::State& s) { run(s, {"du", "-sk", db}); })
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  benchsupport::RatioReporter reporter("items_per_second", "tiles", [](const std::string& name) -> std::string {
    return name == "du -sk" ? "" : "du -sk";
  });
  return benchsupport::runBenchmarks(argc, argv, reporter);
}
