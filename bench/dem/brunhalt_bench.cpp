// brunhalt's illumination (-t 1) and slope (-t 2) of a 3601 x 3601 16-bit
// tile beside gdaldem hillshade and slope of the same tile, read through a
// raw VRT over its rows, in the same run on one core. The ratios printed at
// the end are brunhalt's rate (tile bytes per second) over gdaldem's (the
// goal: 2.5 or more for both).
//
//     build/bench/brunhalt_bench [--benchmark_filter='t 2|slope']
#include "tool_bench.h"

#include <cmath>
#include <string>

namespace {

constexpr int kSize = 3601;

const std::string& tile() {
  static const std::string path = toolbench::tileWithVrt("tile", kSize, [](long c, long r) {
    return static_cast<float>(900 + 400 * std::sin(c * 0.004) * std::cos(r * 0.003) + 60 * std::sin(c * 0.05 + r * 0.07));
  });
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  toolbench::pinToOneCore();
  const std::string bin = toolbench::builtProgram("brunhalt");
  const std::string in = toolbench::workFile("tile.ras"), vrt = toolbench::workFile("tile.vrt");
  const std::string out = toolbench::workFile("out.ras"), ref = toolbench::workFile("ref.bin");
  toolbench::registerCommands(
      {{"brunhalt -t 1", {{bin, in, "-lsl", "0", "-t", "1", "-g", "3", "1", out}}},
       {"gdaldem hillshade", {{"gdaldem", "hillshade", vrt, ref, "-q", "-of", "ENVI", "-alt", "30", "-s", "90000"}}},
       {"brunhalt -t 2", {{bin, in, "-lsl", "0", "-t", "2", "-g", "3", "1", "-f", out}}},
       {"gdaldem slope", {{"gdaldem", "slope", vrt, ref, "-q", "-of", "ENVI", "-s", "90000"}}}},
      [] { return tile(); });
  auto reporter = toolbench::reporter([](const std::string& run) -> std::string {
    if (run == "brunhalt -t 1") return "gdaldem hillshade";
    if (run == "brunhalt -t 2") return "gdaldem slope";
    return "";
  });
  return benchsupport::runBenchmarks(argc, argv, reporter);
}
