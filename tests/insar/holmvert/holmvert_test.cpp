// holmvert on generated burst-mode scenes: three beams of 3, 2 and 4
// bursts, one of them with burst file names of their own (abc_001_x), a
// second run over the same tree, the scenes without beams or bursts, and
// the refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/pool/parameter_pool_rwc.h"
#include "beam_pools.h"
#include "insar/drovaki/drovaki_test_support.h"
#include "orbit/general_orbit.h"
#include "radar_program_test.h"

namespace {

using scenegen::BeamPoolSpec;
using testsupport::readFile;

// Holds the tree that a run works on. A test writes scene and beam pools with WriteScene, may
// alter some of them, runs the program and then reads back the pools and the log. BURST_POOL_NAME
// P is the stem of the burst pools: the pool with suffix 1 is bursts/P_1.
class Holmvert : public scenegen::RadarProgramTest {
protected:
  Holmvert() : RadarProgramTest("holmvert") {
    Pcf("log_pp log.pool\nSCENE_POOL scene.pool\nBEAMS_PATH beams\nBEAMS_POOL_NAME beam.pool\n"
        "BURST_POOL_NAME P\n");
  }

  // IW1 with 3 bursts at 512 Hz (offsets 0, 36, 72 lines), IW2 with 2,
  // IW3 with 4; each with its bursts directory.
  std::vector<BeamPoolSpec> Beams() const {
    BeamPoolSpec iw1;
    iw1.prf = 512;
    // The copies are taken after prf is set, so all three beams run at 512 Hz. As a power of two
    // it divides without rounding, which keeps line offsets such as 36 / 512 s exact.
    BeamPoolSpec iw2 = iw1, iw3 = iw1;
    iw2.beam_id = "IW2";
    iw2.bursts = 2;
    iw2.first_az_time += 0.5;
    iw3.beam_id = "IW3";
    iw3.bursts = 4;
    // A sample count of its own gives IW3 another half width in range, and so another reference
    // time for its Doppler polynomials than the other beams have.
    iw3.n_samples = 100;
    return {iw1, iw2, iw3};
  }

  void WriteScene(const std::vector<BeamPoolSpec>& beams, const std::string& mode = "TS") {
    std::vector<std::string> ids;
    for (const BeamPoolSpec& b : beams) {
      scenegen::WriteBeamPool(File("beams/" + b.beam_id + "/beam.pool"), b);
      // mkdir makes one level only, so the beam's directory has to be there already. Its result is
      // ignored: when a test writes the scene again, the existing directory stays, with the burst
      // pools in it.
      mkdir(File("beams/" + b.beam_id + "/bursts").c_str(), 0777);
      ids.push_back(b.beam_id);
    }
    scenegen::WriteBurstScenePool(File("scene.pool"), mode, ids);
  }
};

// Rounds to whole microseconds with halves going up: 1.0000006 s gives 1000001. Whole numbers let
// the UTC checks add times without further rounding.
long long Us(double seconds) { return static_cast<long long>(std::floor(seconds * 1e6 + 0.5)); }

// Burst pool k of a beam against the beam pool and the closed forms of the
// generator.
void ExpectBurstPool(const std::string& burst_path, const std::string& beam_path, const BeamPoolSpec& b, int k,
                     const std::string& image, const std::string& mask) {
  SCOPED_TRACE(burst_path);
  const std::string burst = readFile(burst_path), beam = readFile(beam_path);
  // Compares the text of the entries, not parsed values, so a beam key that was written anew in
  // another format would fail too.
  for (const std::string& key : scenegen::kBurstPoolBeamKeys) EXPECT_EQ(scenegen::PoolEntryText(burst, key), scenegen::PoolEntryText(beam, key)) << key;
  SCENE_POOL p(burst_path);
  EXPECT_EQ(p.Text("img_file_name"), image);
  EXPECT_EQ(p.Text("mask_file_name"), mask);
  EXPECT_EQ(p.Double("first_rg_time"), b.first_rg_time);
  EXPECT_EQ(p.Double("first_az_time"), scenegen::BeamBurstTime(b, k));
  EXPECT_EQ(p.Double("first_raw_az_time"), scenegen::BeamBurstTime(b, k) - 0.75);
  EXPECT_EQ(p.Int("n_samples"), b.n_samples);
  EXPECT_EQ(p.Int("n_lines"), b.lines_per_burst);
  // L counts the intervals between lines, one fewer than the lines. The last line therefore lies L
  // / prf after the first: 1025 lines at 512 Hz would span 2 s, with the middle Doppler time at 1
  // s.
  const double t0 = scenegen::BeamBurstTime(b, k), L = b.lines_per_burst - 1;
  EXPECT_EQ(p.Doubles("fdc_poly_az_time"), (std::vector<double>{t0, t0 + L / (2 * b.prf), t0 + L / b.prf}));
  // Half the range extent in seconds, again counted in intervals: 100 samples give 99 / (2 *
  // range_sampling_frequency). Added to first_rg_time it yields the middle of the swath, the one
  // reference shared by all three polynomials.
  const double hw = (b.n_samples - 1) / (2 * b.range_sampling_frequency);
  const double tau = b.first_rg_time + hw;
  EXPECT_EQ(p.Doubles("fdc_poly_rg_ref_time"), std::vector<double>(3, tau));
  // One row for each azimuth time, with the coefficients in rising powers of the range time from
  // the reference.
  const std::vector<std::vector<double>> rows = p.Matrix("fdc_poly_coeff");
  ASSERT_EQ(rows.size(), 3u);
  for (int a = 0; a < 3; ++a) {
    ASSERT_EQ(rows[a].size(), 3u);
    for (int r = 0; r < 3; ++r) {
      // r = 0, 1, 2 stands for the near, middle and far range at -hw, 0 and +hw. In the middle
      // only the constant term is left, so it has to equal the middle Doppler value.
      const double dt = (r - 1) * hw;
      // Exact fit; the terms round to 1e-16 of the largest value (45 Hz).
      EXPECT_NEAR(rows[a][0] + rows[a][1] * dt + rows[a][2] * dt * dt, scenegen::BeamDoppler(k, a, r), 1e-11)
          << a << " " << r;
    }
  }
  // The beam's first UTC (the reference plus first_az_time) moved by the
  // burst's start and span, each in whole microseconds.
  const long long start = scenegen::IsoMicroseconds(b.reference_utc) + Us(b.first_az_time) + Us(t0 - b.first_az_time);
  EXPECT_EQ(p.Text("first_az_time_utc"), scenegen::IsoText(start));
  // The span is rounded by itself and added to the rounded start. Rounding the sum once could
  // differ by a microsecond: two parts of 0.4 microseconds each round to 0, their sum to 1.
  EXPECT_EQ(p.Text("last_az_time_utc"), scenegen::IsoText(start + Us(L / b.prf)));
  EXPECT_EQ(p.Double("oversampling"), 1.0);
  // Beam keys first, then the burst keys, each in its order.
  std::vector<std::string> order = scenegen::kBurstPoolBeamKeys;
  // Comparing the whole list also catches a key that is missing, extra or out of place.
  order.insert(order.end(), scenegen::kBurstPoolBurstKeys.begin(), scenegen::kBurstPoolBurstKeys.end());
  EXPECT_EQ(scenegen::PoolKeys(burst), order);
}

TEST_F(Holmvert, OnePoolPerBurstOfEveryBeam) {
  const std::vector<BeamPoolSpec> beams = Beams();
  WriteScene(beams);
  {
    // IW2's bursts with names of their own.
    PARAMETER_POOL_READ_WRITE_CHANGE p(File("beams/IW2/beam.pool").c_str());
    ARRAY<STRING> names(RANGE<int>(0, 2));
    // The suffix is what follows the first underscore of the last path component, here 001_x; the
    // underscore in run_7 must not count. A name without one, such as plain, serves whole. The
    // image path keeps only the last component, placed under the beam's burst directory.
    names[0] = "/data/run_7/cplx/abc_001_x";
    names[1] = "/data/run_7/cplx/plain";
    p.Change_STR_V("burst_file_names", names);
    p.Commit();
  }
  ExpectNormalEnd(Run());

  for (const BeamPoolSpec& b : beams) {
    const std::string beam = File("beams/" + b.beam_id + "/beam.pool");
    std::vector<std::string> entries;
    for (int k = 0; k < b.bursts; ++k) {
      // By default burst k has the image b_(k+1) and the suffix k+1. The mask names stay numbered
      // even for IW2, as only its burst_file_names were changed.
      std::string suffix = std::to_string(k + 1), image = b.burst_directory + "/b_" + suffix;
      if (b.beam_id == "IW2") {
        suffix = k == 0 ? "001_x" : "plain";
        image = b.burst_directory + (k == 0 ? "/abc_001_x" : "/plain");
      }
      // The beam pool lists its burst pools relative to its own directory and in burst order, not
      // relative to the directory of the scene pool.
      entries.push_back("bursts/P_" + suffix);
      ExpectBurstPool(File("beams/" + b.beam_id + "/bursts/P_" + suffix), beam, b, k, image,
                      b.burst_directory + "/m_" + std::to_string(k + 1));
    }
    SCENE_POOL pool(beam);
    EXPECT_EQ(pool.Texts("burst_pool_file_names"), entries) << b.beam_id;
  }
  {
    // The programs after this one read the orbit of a burst pool: at a
    // state vector of the generator's circular orbit, to rounding.
    PARAMETER_POOL burst(File("beams/IW1/bursts/P_1").c_str());
    GENERAL_ORBIT<double, VECTOR_3D<double> > orbit;
    orbit.ReadFromParameterPool(burst);
    const double t = beams[0].first_az_time;
    VECTOR_3D<double> at;
    // The interpolator counts time from its own origin, so reference_offset has to be added to t.
    // The generator's orbit has a radius of 7071000 m and a speed of 7450 m/s, so the angle at t
    // is t * 7450 / 7071000.
    orbit.orbit->GetPosition(t + orbit.reference_offset, at);
    EXPECT_NEAR(at.x, 7071000.0 * std::cos(t * 7450.0 / 7071000.0), 1e-6);
    EXPECT_NEAR(at.z, 7071000.0 * std::sin(t * 7450.0 / 7071000.0), 1e-6);
  }

  const std::vector<std::string> head = {"Read parameters from controller...........",
                                         "Input parameter pools :",
                                         "           scene pool           : scene.pool",
                                         "           beam pool name       : beam.pool",
                                         "Read scene pool, imaging mode and beam ids: ",
                                         "Image_mode                      : TopSAR",
                                         "Number of beams                 : 3",
                                         "Beam_ids                        : IW1",
                                         "                                : IW2",
                                         "                                : IW3",
                                         "Process each of the beam (if beam mode)",
                                         std::string(116, '.'),
                                         "Create burst pools for beam     : IW1",
                                         "Beam pool path                  : beams/IW1/beam.pool",
                                         "Burst pools path                : beams/IW1/bursts",
                                         "The number of bursts            : 3",
                                         "Azimuth timing : " + std::string(99, '-'),
                                         "Azimuth timing : Burst ID | Offset[pixels](flt) | Offset[pixels](int) | "
                                         "Jitter [micropixels] | Jitter [microseconds]",
                                         "Azimuth timing : " + std::string(99, '-'),
                                         "Azimuth timing :        1 |            0.000000 |                   0 |       "
                                         "      0.000000 |              0.000000",
                                         "Azimuth timing :        2 |           36.000000 |                  36 |       "
                                         "      0.000000 |              0.000000",
                                         "Azimuth timing :        3 |           72.000000 |                  72 |       "
                                         "      0.000000 |              0.000000",
                                         std::string(116, '.'),
                                         "Create burst pools for beam     : IW2"};
  // The messages are compared as one run starting at the first, so an additional INFO line between
  // them fails as well. IW1's bursts lie whole lines apart, 36 and 72, which is why both jitter
  // columns are 0.
  EXPECT_EQ(TextsFrom("INFO", head[0], head.size()), head) << Log();
  // Each burst needs one fit for each of its three azimuth times: 3 * 9 bursts = 27 fits over the
  // three beams.
  EXPECT_EQ(scenegen::CountLines(Log(), Line("PARAM", "POLYFIT: polynomial fit order = 2")), 3 * (3 + 2 + 4));
  EXPECT_NE(readFile(File("log.pool")).find("\"holmvert\""), std::string::npos);
}

// The second run updates the existing P_1 and copies it to the beam's other burst pools. A key
// added to P_1 between the runs therefore survives there and also turns up in P_2 to P_4.
TEST_F(Holmvert, ASecondRunKeepsTheFirstPoolsOtherKeys) {
  WriteScene(Beams());
  ExpectNormalEnd(Run());
  {
    PARAMETER_POOL_READ_WRITE_CHANGE p(File("beams/IW3/bursts/P_1").c_str());
    p.Change_STR("extra_key", "kept");
    p.Commit();
  }
  ExpectNormalEnd(Run());
  const std::string first = readFile(File("beams/IW3/bursts/P_1"));
  EXPECT_NE(scenegen::PoolEntryText(first, "extra_key"), "");
  for (int k = 2; k <= 4; ++k) {
    const std::string other = readFile(File("beams/IW3/bursts/P_" + std::to_string(k)));
    EXPECT_EQ(scenegen::PoolKeys(other), scenegen::PoolKeys(first)) << k;
    for (const std::string& key : scenegen::PoolKeys(first)) {
      const std::vector<std::string>& burst_keys = scenegen::kBurstPoolBurstKeys;
      // The burst keys hold values of the single burst, such as its start time, so their texts may
      // differ between pools; the remaining entries have to match P_1.
      const bool burst_key = std::find(burst_keys.begin(), burst_keys.end(), key) != burst_keys.end();
      if (!burst_key) {
        EXPECT_EQ(scenegen::PoolEntryText(other, key), scenegen::PoolEntryText(first, key)) << key;
      }
    }
  }
}

TEST_F(Holmvert, ScenesWithoutBeamsOrBursts) {
  // A strip map scene: no beam, only the log pool written.
  WriteScene(Beams(), "SM");
  // Read before the run, to show afterwards that a strip map scene leaves the beam pool untouched,
  // although the beams and their directories exist.
  const std::string beam = readFile(File("beams/IW1/beam.pool"));
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("INFO", "Image_mode                      : StripMap"));
  EXPECT_TRUE(Logged("INFO", "Number of beams                 : 0"));
  EXPECT_FALSE(Logged("INFO", "Process each of the beam (if beam mode)"));
  EXPECT_EQ(readFile(File("beams/IW1/beam.pool")), beam);
  EXPECT_FALSE(testsupport::fileExists(File("beams/IW1/bursts/P_1")));
  EXPECT_NE(readFile(File("log.pool")).find("\"holmvert\""), std::string::npos);

  // TopSAR with an empty list of beams.
  {
    PARAMETER_POOL_READ_WRITE_CHANGE p(File("scene.pool").c_str());
    p.Change_STR("imaging_mode", "TS");
    p.Change_STR_V("beam_ids", ARRAY<STRING>());
    p.Commit();
  }
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("INFO", "Number of beams                 : 0"));
  // This message depends on the mode and not on the number of beams: it appears here with an empty
  // list, but not for the strip map scene above.
  EXPECT_TRUE(Logged("INFO", "Process each of the beam (if beam mode)"));
  EXPECT_FALSE(Logged("INFO", "Create burst pools for beam     : IW1"));

  // A beam without bursts: its list written empty.
  WriteScene(Beams());
  {
    PARAMETER_POOL_READ_WRITE_CHANGE p(File("beams/IW2/beam.pool").c_str());
    // Only the list of burst names is emptied; the mask and Doppler lists stay as generated. The
    // number of bursts comes from the names alone, and the run still has to end normally.
    p.Change_STR_V("burst_file_names", ARRAY<STRING>());
    p.Commit();
  }
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("INFO", "The number of bursts            : 0"));
  SCENE_POOL pool(File("beams/IW2/beam.pool"));
  EXPECT_EQ(pool.Texts("burst_pool_file_names").size(), 0u);
}

TEST_F(Holmvert, Refusals) {
  struct CASE {
    const char* what;
    // A plain function pointer, so the lambdas capture nothing and get the scene's directory as
    // their argument.
    void (*spoil)(const testsupport::TempDir&);
    std::vector<std::string> args;
    const char* alarm;
    const char* failing = "IW1";  // the beam whose pool stays as it was
    const char* kept = nullptr;     // a burst pool done before the failure
  };
  const CASE cases[] = {
      {"a mask name short",
       [](const testsupport::TempDir& d) {
         PARAMETER_POOL_READ_WRITE_CHANGE p(d.file("beams/IW1/beam.pool").c_str());
         // Two masks for the three bursts of IW1. The second argument of RANGE is a count, not a
         // last subscript.
         ARRAY<STRING> masks(RANGE<int>(0, 2));
         p.Change_STR_V("mask_file_names", masks);
         p.Commit();
       },
       {},
       "mask_file_names holds 2 elements from subscript 0, burst_file_names 3 bursts"},
      {"a Doppler value short",
       [](const testsupport::TempDir& d) {
         PARAMETER_POOL_READ_WRITE_CHANGE p(d.file("beams/IW3/beam.pool").c_str());
         // Three values at subscripts 1 to 3 for the four bursts of IW3. The alarm names the first
         // subscript as well as the count.
         ARRAY<INDEX<int, double> > values(RANGE<int>(1, 3));
         p.Change_IDX_FLT_15_V("focussed_doppler_centroid_of_burst_stop_far_rng", values);
         p.Commit();
       },
       {},
       "focussed_doppler_centroid_of_burst_stop_far_rng holds 3 elements from subscript 1, burst_file_names 4 "
       "bursts",
       "IW3"},
      {"prf 0",
       [](const testsupport::TempDir& d) {
         PARAMETER_POOL_READ_WRITE_CHANGE p(d.file("beams/IW2/beam.pool").c_str());
         p.Change_FLT_15("prf", 0.0);
         p.Commit();
       },
       {},
       "prf must be a number other than 0, not 0", "IW2"},
      {"range sampling frequency no number",
       [](const testsupport::TempDir& d) {
         PARAMETER_POOL_READ_WRITE_CHANGE p(d.file("beams/IW1/beam.pool").c_str());
         // NaN compares unequal to 0, so a test for 0 alone would let it through; the alarm covers
         // both.
         p.Change_FLT_15("range_sampling_frequency", std::nan(""));
         p.Commit();
       },
       {},
       "range_sampling_frequency must be a number other than 0, not nan"},
      {"one sample",
       [](const testsupport::TempDir& d) {
         PARAMETER_POOL_READ_WRITE_CHANGE p(d.file("beams/IW1/beam.pool").c_str());
         // A single sample makes the half width 0, and the near, middle and far points of the
         // parabola would coincide.
         p.Change_INT_32("n_samples_burst", 1);
         p.Commit();
       },
       {},
       "n_samples_burst must be at least 2, not 1"},
      {"four orbit value keys",
       [](const testsupport::TempDir& d) {
         PARAMETER_POOL_READ_WRITE_CHANGE p(d.file("beams/IW1/beam.pool").c_str());
         p.Change_STR("orbit_value_key", "{a,b,c,d}");
         p.Commit();
       },
       {},
       "orbit_value_key names more than 3 keys: {a,b,c,d}"},
      {"fewer velocity than value keys",
       [](const testsupport::TempDir& d) {
         PARAMETER_POOL_READ_WRITE_CHANGE p(d.file("beams/IW1/beam.pool").c_str());
         p.Change_STR("orbit_velocity_key", "{state_vectors_vx}");
         p.Commit();
       },
       {},
       "orbit_velocity_key names fewer keys than orbit_value_key: {state_vectors_vx}"},
      {"a failed copy of the first burst pool",
       [](const testsupport::TempDir& d) { mkdir(d.file("beams/IW1/bursts/P_2").c_str(), 0777); }, {},
       "can not copy the burst pool beams/IW1/bursts/P_1 to beams/IW1/bursts/P_2: Is a directory",
       "IW1", "beams/IW1/bursts/P_1"},
      {"no bursts directory", [](const testsupport::TempDir& d) { rmdir(d.file("beams/IW1/bursts").c_str()); }, {},
       "pool error - can not open parameter pool"},
      {"an empty beam id",
       [](const testsupport::TempDir& d) {
         PARAMETER_POOL_READ_WRITE_CHANGE p(d.file("scene.pool").c_str());
         // One element holding an empty string, unlike the list without elements, which is
         // accepted as a scene of 0 beams.
         ARRAY<STRING> ids(RANGE<int>(0, 1));
         p.Change_STR_V("beam_ids", ids);
         p.Commit();
       },
       {},
       "Program aborted due to FATAL ERROR"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh tree; a P_1 left by an earlier case would upset the check for
    // burst pools at the end of the loop.
    testsupport::shell("rm -rf '" + File("beams") + "'");
    WriteScene(Beams());
    c.spoil(dir);
    const std::string failing = File("beams/" + std::string(c.failing) + "/beam.pool");
    // Taken after spoil, so the comparison is with the altered pool and shows only what the
    // program itself changed.
    const std::string beam = readFile(failing);
    ExpectErrorEnd(Run(c.args), "Holmvert");
    EXPECT_TRUE(Logged("ALARM", c.alarm)) << Log();
    // EXPECT_TRUE on the comparison keeps a failure from printing both pools in full.
    EXPECT_TRUE(readFile(failing) == beam) << "the beam pool of " << c.failing << " changed";
    // The burst pool done before a failed copy stays; a refusal before the
    // failing beam's first one leaves none.
    const std::string first_pool = File("beams/" + std::string(c.failing) + "/bursts/P_1");
    EXPECT_EQ(testsupport::fileExists(first_pool), c.kept != nullptr) << first_pool;
  }
}

}  // namespace
