// drovaki's two phases:
//   Convert/<bursts>   an uncompressed IW1-size measurement TIFF (21632
//                      samples, bursts of 1501 lines) from the scene
//                      generator into one c_int_16 raster per burst, in
//                      bytes of the TIFF per second (items_per_second), with
//                      the peak RssAnon during the conversion (goal: below
//                      64 MB, for 3 as for 9 bursts)
//   Cp/<bursts>        cp of the same TIFF in the same run: the reference
//                      (goal: the conversion at 50 % of it or more)
//   XmlPhase           manifest, overlay, calibration and annotation of the
//                      real IW2 VH product opened, read and checked, beside
//   Xmllint            xmllint --noout on the same three XML files
// and the ratios after the runs.
//
//     build/bench/drovaki_bench [--benchmark_filter=Convert/9]
//
// run from the repository's root, or with IQOV_SOURCE_DIR naming it.
//
// The products live in a fresh directory under $TMPDIR (or /tmp), about 3.5
// GB at the peak, removed at the end, also when a run fails or is killed.
// XmlPhase and Xmllint are skipped without the real product beside the
// repository.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/frame/logging.h"
#include "bench/support/bench_support.h"
#include "bench/support/ratio_reporter.h"
#include "insar/drovaki/data_registry.h"
#include "insar/drovaki/drovaki_run.h"
#include "insar/drovaki/measurement.h"
#include "safe_product.h"
#include "support/test_support.h"

namespace {

const char* const kRealProduct = "S1B_IW_SLC__1SDV_20210401T052622_20210401T052650_026269_032297_EFA4.SAFE";
const char* const kIw2 = "s1b-iw2-slc-vh-20210401t052622-20210401t052650-026269-032297-002";

// The generated products and the outputs, in the benchmarks' work
// directory, which goes away with the run however it ends.
class WORK {
public:
  WORK() : path_(benchsupport::workDir("drovaki_bench")) {}
  const std::string& path() const { return path_; }

  // The generated IW1-size product of that many bursts, written once.
  const SAFE_PRODUCT& Product(int bursts) {
    auto found = products_.find(bursts);
    if (found != products_.end()) return found->second;
    SAFE_PRODUCT p;
    p.bursts = bursts;
    p.lines_per_burst = 1501;
    p.samples = 21632;
    p.burst_spacing_lines = 1341;
    p.fm_records = p.dc_estimates = bursts + 1;
    if (!WriteSafeProduct(ProductDirectory(bursts), p)) throw "can not write the product";
    return products_[bursts] = p;
  }
  std::string ProductDirectory(int bursts) const { return path_ + "/P" + std::to_string(bursts) + ".SAFE"; }

private:
  std::string path_;
  std::map<int, SAFE_PRODUCT> products_;
};

WORK& Work() {
  static WORK work;
  return work;
}

// The rasters of the last conversion, so that the next one starts on an
// empty directory.
void RemoveRasters() {
  if (dataRegistry == nullptr) return;
  for (int i = 0; i < dataRegistry->imageFileNames.GetSize(); ++i) std::remove(dataRegistry->imageFileNames[i].data);
}

// The registry as the spine leaves it, for a product directory and name.
void Configure(const std::string& directory, const std::string& name, const std::string& output) {
  DestroyDataRegistry();
  DATA_REGISTRY& r = *CreateDataRegistry(nullptr);
  r.productDirectory = (directory + "/").c_str();
  r.productName = name.c_str();
  r.dcMethod_use = "dcMethod";
  r.srfoutDirectory = (output + "/").c_str();
  r.maskoutDirectory = (output + "/").c_str();
  r.SRFout_name = "b";
  r.maskout_name = "m";
  r.suffix_separator = "_";
}

// Peak RssAnon of this process, sampled every 2 ms while it lives.
class RSS_ANON_PEAK {
public:
  RSS_ANON_PEAK() : thread_([this] {
      while (!stop_) {
        peak_ = std::max(peak_.load(), Now());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }) {}
  ~RSS_ANON_PEAK() { Stop(); }
  double StopMegabytes() {
    Stop();
    return std::max(peak_.load(), Now()) / 1024.0;
  }

private:
  static long Now() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.compare(0, 8, "RssAnon:") == 0) return std::atol(line.c_str() + 8);
    }
    return 0;
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::atomic<bool> stop_{false};
  std::atomic<long> peak_{0};
  std::thread thread_;
};

// A tool run to its end with exit code 0.
bool Spawn(const std::vector<std::string>& args) { return testsupport::run(args).exitCode == 0; }

std::string TiffOf(int bursts) {
  return Work().ProductDirectory(bursts) + "/measurement/" + SafeProductName(Work().Product(bursts)) + ".tiff";
}

void BM_Convert(benchmark::State& state) {
  const int bursts = static_cast<int>(state.range(0));
  const std::string output = Work().path() + "/out";
  double peak = 0;
  try {
    const SAFE_PRODUCT& p = Work().Product(bursts);
    mkdir(output.c_str(), 0777);
    Configure(Work().ProductDirectory(bursts), SafeProductName(p), output);
    PRODUCT_DOCUMENTS documents;
    OpenProductDocuments(documents);
    ReadProductAnnotation(documents);
    for (auto _ : state) {
      RSS_ANON_PEAK rss;
      ConvertMeasurement();
      peak = std::max(peak, rss.StopMegabytes());
      state.PauseTiming();
      RemoveRasters();
      state.ResumeTiming();
    }
  } catch (const char* text) {
    state.SkipWithError(text);
  }
  struct stat s;
  stat(TiffOf(bursts).c_str(), &s);
  // Items are the TIFF's bytes: items_per_second is its rate.
  state.SetItemsProcessed(state.iterations() * s.st_size);
  state.counters["RssAnon_MB"] = peak;
  RemoveRasters();
  DestroyDataRegistry();
}

void BM_Cp(benchmark::State& state) {
  const int bursts = static_cast<int>(state.range(0));
  std::string tiff;
  try {
    tiff = TiffOf(bursts);
  } catch (const char* text) {
    state.SkipWithError(text);
    return;
  }
  const std::string copy = Work().path() + "/copy.tiff";
  for (auto _ : state) {
    if (!Spawn({"/bin/cp", tiff, copy})) {
      state.SkipWithError("cp failed");
      break;
    }
    state.PauseTiming();
    std::remove(copy.c_str());
    state.ResumeTiming();
  }
  struct stat s;
  stat(tiff.c_str(), &s);
  state.SetItemsProcessed(state.iterations() * s.st_size);
}

// The real IW2 product linked into a directory of the work, with an overlay.
std::string RealIw2() {
  static std::string directory;
  if (!directory.empty()) return directory;
  const char* root = std::getenv("IQOV_SOURCE_DIR");
  char* absolute = realpath((std::string(root != nullptr && *root != '\0' ? root : ".") + "/../shared/data/sentinel1/" +
                             kRealProduct).c_str(),
                            nullptr);
  if (absolute == nullptr) return "";
  const std::string source = std::string(absolute) + "/";
  std::free(absolute);
  if (access((source + "manifest.safe").c_str(), R_OK) != 0) return "";
  const std::string d = Work().path() + "/real.SAFE";
  for (const char* sub : {"", "/annotation", "/annotation/calibration", "/preview"}) mkdir((d + sub).c_str(), 0777);
  for (const std::string& f : {std::string("manifest.safe"), "annotation/" + std::string(kIw2) + ".xml",
                               "annotation/calibration/calibration-" + std::string(kIw2) + ".xml"}) {
    if (symlink((source + f).c_str(), (d + "/" + f).c_str()) != 0) return "";
  }
  std::ofstream kml(d + "/preview/map-overlay.kml");
  kml << "<kml xmlns:gx=\"http://www.google.com/kml/ext/2.2\"><Document><Folder><GroundOverlay><gx:LatLonQuad>"
         "<coordinates>11.986685,45.526531 8.766076,45.918484 9.142230,47.592140 12.466462,47.199459</coordinates>"
         "</gx:LatLonQuad></GroundOverlay></Folder></Document></kml>\n";
  return directory = d;
}

void BM_XmlPhase(benchmark::State& state) {
  const std::string d = RealIw2();
  if (d.empty()) {
    state.SkipWithError("no real product beside the repository");
    return;
  }
  const std::string output = Work().path() + "/xml_out";
  try {
    for (auto _ : state) {
      Configure(d, kIw2, output);
      PRODUCT_DOCUMENTS documents;
      OpenProductDocuments(documents);
      ReadProductAnnotation(documents);
    }
  } catch (const char* text) {
    state.SkipWithError(text);
  }
  DestroyDataRegistry();
}

void BM_Xmllint(benchmark::State& state) {
  const std::string d = RealIw2();
  if (d.empty() || access("/usr/bin/xmllint", X_OK) != 0) {
    state.SkipWithError("no real product beside the repository, or no xmllint");
    return;
  }
  for (auto _ : state) {
    if (!Spawn({"/usr/bin/xmllint", "--noout", d + "/manifest.safe", d + "/annotation/" + kIw2 + ".xml",
                d + "/annotation/calibration/calibration-" + kIw2 + ".xml"})) {
      state.SkipWithError("xmllint failed");
      break;
    }
  }
}

BENCHMARK(BM_Convert)->Arg(3)->Arg(9)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cp)->Arg(3)->Arg(9)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XmlPhase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Xmllint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  global_log.SetScreenLevel(NO_MESSAGE);
  global_log.SetFileLevel(NO_MESSAGE);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int code = 0;
  try {
    RATIO_REPORTER reporter;
    reporter.AddRatio("conversion / cp of the TIFF, 9 bursts (goal 0.5 or more)", "BM_Convert/9/iterations:2/real_time",
                      "BM_Cp/9/iterations:2/real_time", RATIO_REPORTER::RATE);
    reporter.AddRatio("conversion / cp of the TIFF, 3 bursts", "BM_Convert/3/iterations:2/real_time",
                      "BM_Cp/3/iterations:2/real_time", RATIO_REPORTER::RATE);
    reporter.AddRatio("XML phase / xmllint --noout of the same files", "BM_XmlPhase/real_time",
                      "BM_Xmllint/real_time", RATIO_REPORTER::TIME);
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } catch (const char* text) {
    std::fprintf(stderr, "drovaki_bench: %s\n", text);
    code = 1;
  }
  benchmark::Shutdown();
  return code;
}
