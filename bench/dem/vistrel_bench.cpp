// vistrel's default rendering (colour-shaded with the atlas table, ranges
// from the statistics) of a 3601 x 3601 16-bit tile beside gdaldem
// hillshade plus gdaldem color-relief of the same tile, read through a raw
// VRT over its rows, in the same run on one core; and the peak resident
// memory of a rendering with legend of 20000 rows beside the image's size.
// The ratio printed at the end is vistrel's rate (tile bytes per second)
// over that of the two gdaldem runs one after the other (the goal: 2 or
// more).
//
//     build/bench/vistrel_bench [--benchmark_filter=tile]
#include "tool_bench.h"

#include <cmath>
#include <string>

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
  const int64_t bytes = toolbench::fileBytes(in);
  toolbench::timeRuns(state, {{toolbench::builtProgram("vistrel"), in, "-lsl", "0", "-l", "dummy", out}}, bytes);
  state.counters["image_MB"] = static_cast<double>(bytes) / (1 << 20);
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
      {{"tile vistrel", {{bin, in, "-lsl", "0", out}}},
       {"tile gdaldem hillshade + color-relief",
        {{"gdaldem", "hillshade", vrt, ref, "-q", "-of", "ENVI", "-alt", "30", "-s", "90000"},
         {"gdaldem", "color-relief", vrt, toolbench::workFile("colours.txt"), ref, "-q", "-of", "ENVI"}}}},
      [] {
        colourFile();
        return tile();
      });
  auto reporter = toolbench::reporter([](const std::string& run) {
    return run == "tile vistrel" ? std::string("tile gdaldem hillshade + color-relief") : std::string();
  });
  return benchsupport::runBenchmarks(argc, argv, reporter);
}
