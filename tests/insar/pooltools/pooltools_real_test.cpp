// The pool tools on the real Sentinel-1B IW product beside the repository
// (../shared/data/sentinel1/, read only): drovaki imports IW1 and IW2 VH
// (pools only) as two beams of a TopSAR scene, the test adds their beam_id
// and writes the scene pool; then garrovel's scene pool is checked against a
// computation from both beam pools, holmvert's 9 + 10 burst pools against
// xmllint's burst times and the import's Doppler values, and dunsavel's
// doubled azimuth against IW1's pool. Skipped where the product is absent.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/pool/parameter_pool_rwc.h"
#include "beam_pools.h"
#include "insar/drovaki/real_product.h"

namespace {

using testsupport::readFile;
using testsupport::RunResult;

// kBeams and kSwaths run in parallel: the index b used through the tests picks the beam's folder
// and id in the one and its swath of the product in the other, so an entry added or moved in one
// must follow in the other.
const char* const kBeams[2] = {"IW1", "IW2"};
const char* const kSwaths[2] = {kRealIw1, kRealIw2};

class RealBeams : public ::testing::Test {
protected:
  // When the product cannot be linked, the tree is deleted and tree_ goes back to null; SetUp
  // reads that null as the sign to skip.
  static void SetUpTestSuite() {
    global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE);
    tree_ = new IMPORT_RUN();
    if (!LinkRealProduct(tree_->dir.file("P.SAFE"))) {
      delete tree_;
      tree_ = nullptr;
      return;
    }
    // mkdir makes one level at a time, so each parent comes before its child. The bursts folder is
    // where the entries "bursts/burst_1" and onward are looked up later.
    mkdir(File("beams").c_str(), 0777);
    for (int b = 0; b < 2; ++b) {
      mkdir(File(std::string("beams/") + kBeams[b]).c_str(), 0777);
      mkdir(File(std::string("beams/") + kBeams[b] + "/bursts").c_str(), 0777);
      tree_->DefaultPcf(kSwaths[b]);
      // Each import gets a pool path under its own beam, so the second run does not write over the
      // first.
      tree_->Set("PPool", BeamPool(b));
      tree_->Set("write_to_cplx", "false");
      tree_->Set("write_to_mask", "false");
      tree_->ExpectNormalEnd(tree_->Start());
      // The id can only be added once the import has written the pool, and Commit has to come
      // before a tool reads the file.
      PARAMETER_POOL_READ_WRITE_CHANGE beam(File(BeamPool(b)).c_str());
      beam.Change_STR("beam_id", kBeams[b]);
      beam.Commit();
    }
    scenegen::WriteBurstScenePool(File("scene.pool"), "TS", {"IW1", "IW2"});
  }
  // Deleting null does nothing, so this also holds for a skipped suite.
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }
  // GTEST_SKIP returns from SetUp and keeps the test body from running, so no test reaches File
  // with a null tree_.
  void SetUp() override {
    if (tree_ == nullptr) GTEST_SKIP() << "no product at " << RealProductPath() << " (or no xmllint)";
    global_log.SetScreenLevel(NO_MESSAGE);
  }

  static std::string File(const std::string& name) { return tree_->dir.file(name); }
  // Relative to the tree: it goes unchanged into a PCF, as the tools run there, and through File
  // when the test itself opens the pool.
  static std::string BeamPool(int b) { return std::string("beams/") + kBeams[b] + "/beam.pool"; }
  static std::string Annotation(int b) { return File("P.SAFE/annotation/") + kSwaths[b] + ".xml"; }

  // A tool run in the tree with its PCF.
  static RunResult Tool(const std::string& program, const std::string& pcf) {
    testsupport::writeFile(File("pcf." + program), pcf);
    testsupport::RunOptions options;
    options.cwd = tree_->dir.path();
    // These variables are removed so that settings in the caller's shell do not reach the tool.
    options.unsetEnv = {"PROC_NAME", "SECONDS_ON_PARAMETER_INPUT", "log_pp"};
    RunResult r = testsupport::run({testsupport::program(program), "-lsl", "NO_MESSAGE"}, options);
    // A failed exit code does not stop the test; the tool's log is printed with it, and the checks
    // after the call still run.
    EXPECT_EQ(r.exitCode, 0) << program << "\n" << readFile(File("log." + program));
    return r;
  }

  static IMPORT_RUN* tree_;
};

IMPORT_RUN* RealBeams::tree_ = nullptr;

// Times are in seconds and rates in Hz. The UTC times stay as text because the scene pool is
// compared with them letter by letter.
struct TIMING {
  double rsf, prf, first_rg, first_az, last_rg, last_az;
  int samples, lines;
  std::string first_utc, last_utc;
};

TEST_F(RealBeams, GarrovelMergesBothBeams) {
  std::vector<TIMING> beams;
  for (int b = 0; b < 2; ++b) {
    SCENE_POOL p(File(BeamPool(b)));
    TIMING t;
    t.rsf = p.Double("range_sampling_frequency");
    t.prf = p.Double("prf");
    t.first_rg = p.Double("first_rg_time");
    t.first_az = p.Double("first_az_time");
    t.samples = p.Int("n_samples");
    t.lines = p.Int("n_lines");
    // The last sample lies samples - 1 intervals after the first: 5 samples at 2 Hz end 2 s after
    // the start, not 2.5 s.
    t.last_rg = t.first_rg + (t.samples - 1) / t.rsf;
    t.last_az = t.first_az + (t.lines - 1) / t.prf;
    t.first_utc = p.Text("first_az_time_utc");
    t.last_utc = p.Text("last_az_time_utc");
    beams.push_back(t);
  }
  // The two swaths differ in their first times and sizes.
  ASSERT_NE(beams[0].first_rg, beams[1].first_rg);
  // With equal beams, a merge that copied just one of them would pass too.
  ASSERT_NE(beams[0].samples, beams[1].samples);
  Tool("garrovel", "log_pp log.pool\nSCENE_POOL scene.pool\nBEAMS_PATH beams\nBEAMS_POOL_NAME beam.pool\n");

  // Starting from the first beam and visiting it again changes no minimum or maximum. The samples
  // and lines of s stay those of IW1 and are not used as expected values.
  TIMING s = beams[0];
  for (const TIMING& t : beams) {
    s.rsf = std::max(s.rsf, t.rsf);
    s.prf = std::max(s.prf, t.prf);
    s.first_rg = std::min(s.first_rg, t.first_rg);
    s.first_az = std::min(s.first_az, t.first_az);
    s.last_rg = std::max(s.last_rg, t.last_rg);
    s.last_az = std::max(s.last_az, t.last_az);
    if (Microseconds(t.first_utc) < Microseconds(s.first_utc)) s.first_utc = t.first_utc;
    if (Microseconds(t.last_utc) > Microseconds(s.last_utc)) s.last_utc = t.last_utc;
  }
  SCENE_POOL scene(File("scene.pool"));
  // Exact equality fits here: each of these four values is picked from one of the beams, not
  // calculated.
  EXPECT_EQ(scene.Double("range_sampling_frequency"), s.rsf);
  EXPECT_EQ(scene.Double("prf"), s.prf);
  EXPECT_EQ(scene.Double("first_rg_time"), s.first_rg);
  EXPECT_EQ(scene.Double("first_az_time"), s.first_az);
  // Adding 0.5 before trunc rounds to the nearest interval: an extent of 99.9999 intervals gives
  // 100, and with the first sample 101. Plain truncation would lose one.
  EXPECT_EQ(scene.Int("n_samples"), static_cast<int>(std::trunc((s.last_rg - s.first_rg) * s.rsf + 0.5)) + 1);
  EXPECT_EQ(scene.Int("n_lines"), static_cast<int>(std::trunc((s.last_az - s.first_az) * s.prf + 0.5)) + 1);
  // The UTC texts without their zone letter.
  EXPECT_EQ(scene.Text("first_az_time_utc") + "Z", s.first_utc);
  EXPECT_EQ(scene.Text("last_az_time_utc") + "Z", s.last_utc);
  EXPECT_EQ(scene.Double("light_velocity"), 299792458.0);
  const std::string scene_text = readFile(File("scene.pool")), iw1 = readFile(File(BeamPool(0)));
  for (const std::string& key : scenegen::kSceneAnnotationKeys) {
    // Without this, a key absent from both pools would compare as equal.
    EXPECT_NE(scenegen::PoolEntryText(iw1, key), "") << key;
    EXPECT_EQ(scenegen::PoolEntryText(scene_text, key), scenegen::PoolEntryText(iw1, key)) << key;
  }
}

TEST_F(RealBeams, HolmvertWritesEveryBurstPool) {
  Tool("holmvert",
       "log_pp log.pool\nSCENE_POOL scene.pool\nBEAMS_PATH beams\nBEAMS_POOL_NAME beam.pool\nBURST_POOL_NAME burst\n");
  // The asserts against these counts also keep the index k inside both lists.
  const int counts[2] = {9, 10};
  const char* const azimuth[3] = {"start", "center", "stop"};
  const char* const range[3] = {"near", "mid", "far"};
  for (int b = 0; b < 2; ++b) {
    SCOPED_TRACE(kBeams[b]);
    const std::string beam_text = readFile(File(BeamPool(b)));
    SCENE_POOL beam(File(BeamPool(b)));
    const std::vector<std::string> times =
        XPath(Annotation(b), "/product/swathTiming/burstList/burst/azimuthTime/text()");
    ASSERT_EQ(static_cast<int>(times.size()), counts[b]);
    const std::vector<std::string> entries = beam.Texts("burst_pool_file_names");
    ASSERT_EQ(static_cast<int>(entries.size()), counts[b]);
    const double rsf = beam.Double("range_sampling_frequency");
    // Half the range extent of a burst in seconds: 5 samples at 2 Hz span 2 s, so hw is 1 s.
    const double hw = (beam.Int("n_samples_burst") - 1) / (2 * rsf);
    const std::vector<double> first_rg = beam.Doubles("first_rg_time_burst");
    // Azimuth is the outer loop and range the inner one, so position 3 * a + r holds center and
    // far at 3 * 1 + 2 = 5. Each element lists pairs of burst number and Doppler value.
    std::vector<std::vector<std::pair<int, double>>> doppler;
    for (const char* a : azimuth)
      for (const char* r : range)
        doppler.push_back(
            beam.Indexed(("focussed_doppler_centroid_of_burst_" + std::string(a) + "_" + r + "_rng").c_str()).second);
    for (int k = 0; k < counts[b]; ++k) {
      SCOPED_TRACE("burst " + std::to_string(k + 1));
      EXPECT_EQ(entries[k], "bursts/burst_" + std::to_string(k + 1));
      const std::string path = File(std::string("beams/") + kBeams[b] + "/" + entries[k]);
      const std::string burst_text = readFile(path);
      for (const std::string& key : scenegen::kBurstPoolBeamKeys)
        EXPECT_EQ(scenegen::PoolEntryText(burst_text, key), scenegen::PoolEntryText(beam_text, key)) << key;
      SCENE_POOL burst(path);
      // The annotation's burst times, to the rounding of the import's
      // seconds after the ascending node: 2 microseconds.
      EXPECT_NEAR(static_cast<double>(Microseconds(burst.Text("first_az_time_utc"))),
                  static_cast<double>(Microseconds(times[k])), 2.0)
          << burst.Text("first_az_time_utc") << " " << times[k];
      // The middle of the burst's range extent, expected as the reference time of all three
      // azimuth rows.
      const double tau = first_rg[k] + hw;
      EXPECT_EQ(burst.Doubles("fdc_poly_rg_ref_time"), std::vector<double>(3, tau));
      const std::vector<std::vector<double>> rows = burst.Matrix("fdc_poly_coeff");
      ASSERT_EQ(rows.size(), 3u);
      for (int a = 0; a < 3; ++a) {
        // The largest magnitude in the row makes the tolerance below relative, so a value near
        // zero is not held to its own tiny size.
        double scale = 0;
        for (int r = 0; r < 3; ++r) scale = std::max(scale, std::fabs(doppler[3 * a + r][k].second));
        for (int r = 0; r < 3; ++r) {
          ASSERT_EQ(doppler[3 * a + r][k].first, k + 1);
          // Gives -hw, 0 and +hw for near, mid and far; at mid the constant coefficient alone has
          // to match.
          const double dt = (r - 1) * hw;
          // The exact parabola through the three values, its terms rounded
          // to 1e-16 of the largest: 1e-9 of it is far beyond that.
          EXPECT_NEAR(rows[a][0] + rows[a][1] * dt + rows[a][2] * dt * dt, doppler[3 * a + r][k].second,
                      1e-9 * scale)
              << azimuth[a] << " " << range[r];
        }
      }
    }
  }
}

TEST_F(RealBeams, DunsavelDoublesTheAzimuthOfIw1) {
  // The range factor of 1 lets the last two checks show that range is left alone.
  testsupport::writeFile(File("ovs.pool"),
                         "oversampling_factor_azimuth      FLT_6           2.0\n\n"
                         "oversampling_factor_range        FLT_6           1.0\n\n");
  Tool("dunsavel", "log_pp log.pool\nCONTROL_POOL ovs.pool\nBEAM_POOL_IN " + BeamPool(0) +
                       "\nBEAM_POOL_OUT beams/IW1/beam_ovs.pool\n");
  SCENE_POOL in(File(BeamPool(0)));
  SCENE_POOL out(File("beams/IW1/beam_ovs.pool"));
  EXPECT_EQ(out.Int("n_lines"), 2 * in.Int("n_lines"));
  std::vector<int> lines = in.Ints("n_lines_burst"), offsets = in.Ints("azimuth_burst_offset");
  // Two empty lists would also compare equal below, so the burst count is fixed first.
  ASSERT_EQ(lines.size(), 9u);
  for (int& n : lines) n *= 2;
  for (int& n : offsets) n *= 2;
  EXPECT_EQ(out.Ints("n_lines_burst"), lines);
  EXPECT_EQ(out.Ints("azimuth_burst_offset"), offsets);
  EXPECT_EQ(out.Double("prf"), 2 * in.Double("prf"));
  EXPECT_EQ(out.Int("n_samples"), in.Int("n_samples"));
  EXPECT_EQ(out.Double("range_sampling_frequency"), in.Double("range_sampling_frequency"));
}

}  // namespace
