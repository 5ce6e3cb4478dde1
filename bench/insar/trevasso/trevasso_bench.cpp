// trevasso on an orbit file of 9000 state vectors (a day and more at 10 s)
// for a scene in its middle, beside xmllint --noout parsing the same file
// (goal: within twice its time). Rate: state vectors of the file per second.
// The work files are removed at the end.
#include <benchmark/benchmark.h>

#include <string>

#include "base/frame/logging.h"
#include "bench/dem/ratio_reporter.h"
#include "orbit_xml_file.h"
#include "support/test_support.h"

namespace {

const int kVectors = 9000;

testsupport::TempDir& Work() {
  static testsupport::TempDir dir;
  return dir;
}

void Prepare() {
  static const bool done = [] {
    global_log.Open("/dev/null", "bench", NO_MESSAGE, NO_MESSAGE);
    scenegen::OrbitXmlSpec shape;
    shape.count = kVectors;
    scenegen::WriteOrbitXml(Work().file("orbit.xml"), scenegen::OrbitStateVectors(shape));
    return true;
  }();
  (void)done;
}

void Spawn(benchmark::State& state, const std::vector<std::string>& argv) {
  testsupport::RunOptions o;
  o.cwd = Work().path();
  const testsupport::RunResult r = testsupport::run(argv, o);
  if (r.exitCode != 0) state.SkipWithError((argv[0] + " failed: " + r.err).c_str());
}

void BM_Trevasso(benchmark::State& state) {
  Prepare();
  // The scene: 30 s from 12 h after the first vector.
  scenegen::OrbitScenePoolSpec scene;
  scene.firstAzTime = 43200;
  for (auto _ : state) {
    state.PauseTiming();
    scenegen::WriteOrbitScenePool(Work().file("scene.pool"), scene);
    state.ResumeTiming();
    Spawn(state, {std::string(IQOV_BIN_DIR) + "/trevasso", "-lsl", "ALARM", "-PARAMETER_POOL", "scene.pool",
                  "-ORBIT_PRODUCT", "orbit.xml", "-log_pp", "log.pool", "-extraction_offset", "4"});
  }
  state.SetItemsProcessed(state.iterations() * kVectors);
}

void BM_XmllintNoout(benchmark::State& state) {
  Prepare();
  if (!testsupport::haveCommand("xmllint")) {
    state.SkipWithError("xmllint not installed");
    return;
  }
  for (auto _ : state) Spawn(state, {"/usr/bin/env", "xmllint", "--noout", "orbit.xml"});
  state.SetItemsProcessed(state.iterations() * kVectors);
}

BENCHMARK(BM_Trevasso)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XmllintNoout)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"BM_Trevasso", "BM_XmllintNoout", "items_per_second"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
