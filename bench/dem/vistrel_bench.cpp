// vistrel's default rendering (colour-shaded with the atlas table, ranges
// from the statistics) of a 3601 x 3601 16-bit tile beside gdaldem
// hillshade plus gdaldem color-relief of the same tile, read through a raw
// VRT over its rows, in the same run on one core; and the peak resident
// memory of a rendering with legend of 20000 rows beside the image's size.
// The ratio printed at the end is vistrel's time over the sum of gdaldem's
// (the goal: 0.5 or less).
//
//     build/bench/vistrel_bench [--benchmark_filter=tile]
#include "tool_bench.h"

#include <cmath>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSize = 3601;
constexpr int kRows = 20000;

float height(long c, long r) {
  return static_cast<float>(900 + 400 * std::sin(c * 0.004) * std::cos(r * 0.003) + 60 * std::sin(c * 0.05 + r * 0.07));
}

const std::string& tile() {
  static const std::string path = toolbench::tileWithVrt("tile", kSize, height);
  return path;
}

// A colour file of the atlas's kind for gdaldem color-relief.
const std::string& colourFile() {
  static const std::string path = [] {
    const std::string p = toolbench::workFile("colours.txt");
    FILE* fp = fopen(p.c_str(), "w");
    if (fp) {
      fprintf(fp, "0 50 255 96\n300 153 255 153\n600 255 233 153\n900 255 171 101\n1200 235 95 0\n"
                  "1500 174 121 55\n1800 212 237 237\n2100 252 253 253\n");
      fclose(fp);
    }
    return p;
  }();
  return path;
}

void BM_Rows(benchmark::State& state) {
  const std::string in = toolbench::workFile("rows.ras"), out = toolbench::workFile("rows_out.ras");
  toolbench::writeRaster(in, kSize, kRows, 16, [](long r, float* v) {
    for (long c = 0; c < kSize; ++c) v[c] = height(c, r);
  });
  toolbench::timeRuns(state, {toolbench::builtProgram("vistrel"), in, "-lsl", "0", "-l", "dummy", out});
  struct stat st;
  state.counters["image_MB"] = stat(in.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / (1 << 20) : 0;
  unlink(in.c_str());
  unlink(out.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  toolbench::pinToOneCore();
  const std::string bin = toolbench::builtProgram("vistrel");
  const std::string in = toolbench::workFile("tile.ras"), vrt = toolbench::workFile("tile.vrt");
  const std::string out = toolbench::workFile("out.ras"), ref = toolbench::workFile("ref.bin");
  benchmark::RegisterBenchmark("vistrel -l dummy 3601x20000", BM_Rows)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  toolbench::registerCommands(
      {{"tile vistrel", {bin, in, "-lsl", "0", out}},
       {"tile gdaldem hillshade", {"gdaldem", "hillshade", vrt, ref, "-q", "-of", "ENVI", "-alt", "30", "-s", "90000"}},
       {"tile gdaldem color-relief",
        {"gdaldem", "color-relief", vrt, toolbench::workFile("colours.txt"), ref, "-q", "-of", "ENVI"}}},
      [] {
        tile();
        colourFile();
      });
  benchmark::Initialize(&argc, argv);
  toolbench::RatioReporter reporter(
      {{"tile vistrel/real_time", {"tile gdaldem hillshade/real_time", "tile gdaldem color-relief/real_time"}}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
