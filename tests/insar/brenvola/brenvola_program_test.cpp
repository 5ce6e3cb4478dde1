// brenvola on generated scene trees: the mosaics' contents with and without
// averaging, the oversampled bursts against their analytic lines, and the
// refusals, each before any mosaic exists under its name.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <complex>
#include <string>

#include "base/pool/parameter_pool_rwc.h"
#include "burst_scene.h"
#include "radar_program_test.h"
#include "sun_raster_file.h"
#include "support/stall_rename.h"
#include "support/test_support.h"

namespace {

using scenegen::BurstScene;
using scenegen::BurstSpec;
using scenegen::ShortPair;
using testsupport::fileExists;
using testsupport::RunResult;

// Every sample gets the same real part and a zero imaginary part, so the amplitude expected in the
// mosaic is the value itself: 3 gives 3.0. Members not set here keep their BurstSpec defaults
// until a test changes them.
BurstSpec Burst(int x0, int y0, int ns, int nl, short value) {
  BurstSpec b;
  b.x0 = x0, b.y0 = y0, b.ns = ns, b.nl = nl;
  b.sample = [value](int, int) { return ShortPair{value, 0}; };
  return b;
}

// Each test fills the scene, calls Write to put it on disk, and then starts the program with Run.
// Changing the scene after Write has no effect until Write is called again.
class Brenvola : public scenegen::RadarProgramTest {
protected:
  Brenvola() : RadarProgramTest("brenvola") {}

  // Writes both the scene tree and the parameter file anew, so one test can call it repeatedly to
  // switch the averaging or the level. The paths are relative, and File() finds the mosaics under
  // the same names.
  void Write(const std::string& average = "yes", const std::string& level = "burstToScene") {
    scenegen::WriteBurstScene(dir.path(), scene);
    Pcf("log_pp log.pool\nSCENE_POOL scene.pool\nSCENE_PATH .\nAMPLITUDE_MOSAICK ampl.ras\nMASK_MOSAICK mask.ras\n"
        "MOSAICKING_LEVEL " + level + "\nAVERAGE_OVERLAP " + average + "\n");
  }
  // Looks for the final names and also for hidden entries beginning with .a or .m, so a mosaic
  // left under a temporary name fails the test too.
  void ExpectNoMosaic() const {
    EXPECT_FALSE(fileExists(File("ampl.ras")));
    EXPECT_FALSE(fileExists(File("mask.ras")));
    // grep -c prints 0 but exits with status 1 when nothing matches, so the printed count is
    // compared and not the exit code.
    RunResult hidden = testsupport::shell("ls -A " + dir.path() + " | grep -c '^\\.[am]'");
    EXPECT_EQ(hidden.out, "0\n");
  }

  // googletest builds a new fixture for each test, so the scene starts at its defaults; within one
  // test it must be reset by hand between cases.
  BurstScene scene;
};

TEST_F(Brenvola, OverlapsAveragedOrReplaced) {
  scene.width = 12, scene.height = 6;
  scene.beams = {{Burst(1, 1, 6, 3, 3)}, {Burst(4, 2, 6, 4, 4)}};
  Write("yes");
  ExpectNormalEnd(Run());
  SUN_RASTER a = ReadSunRaster(File("ampl.ras")), m = ReadSunRaster(File("mask.ras"));
  EXPECT_EQ(a.type, 99u);
  EXPECT_EQ(a.depth, 32u);
  EXPECT_EQ(m.type, 1u);
  ASSERT_EQ(a.width, 12u);
  ASSERT_EQ(a.height, 6u);
  // (4, 2) to (6, 3) is covered by both: sqrt((9 + 16) / 2).
  EXPECT_FLOAT_EQ(a.Float(5, 2), 3.5355339f);
  // With averaging, the mask mosaic holds the number of samples that went into the pixel, not just
  // a valid flag.
  EXPECT_EQ(m.Byte(5, 2), 2);
  EXPECT_FLOAT_EQ(a.Float(1, 1), 3.0f);
  EXPECT_EQ(m.Byte(1, 1), 1);
  EXPECT_FLOAT_EQ(a.Float(9, 5), 4.0f);
  EXPECT_FLOAT_EQ(a.Float(0, 0), 0.0f);
  EXPECT_EQ(m.Byte(11, 0), 0);
  for (const char* line : {"* Read parameters from PCF interface", "  - Total nb. of bursts : 2",
                           "    beam id          : iw2", "         nb bursts   : 1",
                           "* Perform full resolution mosaicking", "  - Create output files", "    burst   1 / 2",
                           "  - Close output files", "    only beam mosaick : no", "    average overlap   : yes"})
    EXPECT_TRUE(Logged("INFO", line)) << line << "\n" << Log();

  // Without averaging the later burst replaces the earlier one: the overlap becomes 4 instead of
  // 3.54 and its count stays 1, while (2, 1), outside the second burst, keeps 3. This run also has
  // to replace the mosaics left by the first.
  Write("no");
  ExpectNormalEnd(Run());
  a = ReadSunRaster(File("ampl.ras")), m = ReadSunRaster(File("mask.ras"));
  EXPECT_FLOAT_EQ(a.Float(5, 2), 4.0f);
  EXPECT_EQ(m.Byte(5, 2), 1);
  EXPECT_FLOAT_EQ(a.Float(2, 1), 3.0f);
}

// Stopped right after each rename (the two mosaics, then the log pool) and
// signalled there, the run ends after the whole result.
TEST_F(Brenvola, SignalAtAnyRenameOfTheCommitEndsAfterTheWholeResult) {
  scene.width = 12, scene.height = 6;
  scene.beams = {{Burst(1, 1, 6, 3, 3)}, {Burst(4, 2, 6, 4, 4)}};
  Write("yes");
  const int signals[3] = {SIGTERM, SIGINT, SIGHUP};
  // The commit makes three renames, so n = 1 to 3 stop at one each. The fourth round finds no
  // rename to stop at and must end normally, which proves that there are no more than three.
  for (int n = 1; n <= 4; ++n) {
    // Results of the round before are removed, so the files found below can only come from this
    // run.
    for (const char* name : {"ampl.ras", "mask.ras", "log.pool"}) std::remove(File(name).c_str());
    RunResult r;
    const bool stalled = testsupport::signalledAtRenameWith(
        [&](const testsupport::RunOptions& options) { return Run({}, options); },
        n, "", File("stalled"), File("current_process.pid"), signals[(n - 1) % 3], r, true);
    if (n == 4) {
      EXPECT_FALSE(stalled);
      ExpectNormalEnd(r);
      break;
    }
    ASSERT_TRUE(stalled) << n << r.out << r.err << Log();
    // The interrupted run still reports failure through its exit code and error file, although its
    // results are complete.
    EXPECT_EQ(r.exitCode, 1) << n << Log();
    EXPECT_EQ(ErrorFile(), "1") << n;
    EXPECT_TRUE(fileExists(File("ampl.ras"))) << n;
    EXPECT_TRUE(fileExists(File("mask.ras"))) << n;
    EXPECT_NE(testsupport::readFile(File("log.pool")).find("software_names"), std::string::npos) << n;
    EXPECT_EQ(testsupport::commitTemporaries(dir.path()), std::vector<std::string>{}) << n;
  }
}

TEST_F(Brenvola, OnlyValidSamplesContribute) {
  scene.width = 8, scene.height = 2;
  BurstSpec first = Burst(0, 0, 8, 2, 5);
  // The second burst covers the same pixels with zero amplitude, so any pixel where it counts as
  // valid shows a value below 5.
  BurstSpec second = Burst(0, 0, 8, 2, 0);
  // Mask 2 and 255 are invalid; a valid (0, 0) sample lowers the mean.
  second.mask = [](int c, int) { return std::uint8_t(c == 0 ? 2 : c == 1 ? 255 : 1); };
  scene.beams = {{first, second}};
  Write("yes");
  ExpectNormalEnd(Run());
  SUN_RASTER a = ReadSunRaster(File("ampl.ras")), m = ReadSunRaster(File("mask.ras"));
  EXPECT_FLOAT_EQ(a.Float(0, 0), 5.0f);
  EXPECT_FLOAT_EQ(a.Float(1, 1), 5.0f);
  EXPECT_EQ(m.Byte(1, 0), 1);
  // Both samples are valid here: sqrt((25 + 0) / 2) = sqrt(12.5), about 3.54. Had the zero been
  // taken for missing data, the pixel would have stayed at 5.
  EXPECT_FLOAT_EQ(a.Float(2, 0), static_cast<float>(std::sqrt(12.5)));
  EXPECT_EQ(m.Byte(2, 0), 2);
  Write("no");
  ExpectNormalEnd(Run());
  a = ReadSunRaster(File("ampl.ras"));
  // In replacing mode a valid zero overwrites the 5, and the count is 1.
  EXPECT_FLOAT_EQ(a.Float(2, 0), 0.0f);
  EXPECT_EQ(ReadSunRaster(File("mask.ras")).Byte(2, 0), 1);
}

TEST_F(Brenvola, TheCountWrapsAtTheTwoHundredFiftySixthBurst) {
  scene.width = 2, scene.height = 2;
  scene.beams = {std::vector<BurstSpec>(256, Burst(0, 0, 2, 2, 7))};
  // The last burst is narrowed to column 1. Column 0 thus receives 255 samples, the largest count
  // a byte holds, and column 1 receives 256, which wraps to 0. The mean of equal samples stays 7
  // all the same.
  scene.beams[0][255].x0 = 1;
  scene.beams[0][255].ns = 1;
  Write("yes");
  ExpectNormalEnd(Run());
  SUN_RASTER m = ReadSunRaster(File("mask.ras")), a = ReadSunRaster(File("ampl.ras"));
  EXPECT_EQ(m.Byte(0, 0), 255);
  EXPECT_EQ(m.Byte(1, 0), 0);
  EXPECT_FLOAT_EQ(a.Float(1, 0), 7.0f);
}

TEST_F(Brenvola, NoBurstsAndOneBeam) {
  scene.width = 1, scene.height = 1;
  scene.beams = {{}};
  Write();
  ExpectNormalEnd(Run());
  // The header takes 32 bytes, followed by one 4-byte float here and by one byte in the mask,
  // whose odd-length row gets no padding byte.
  EXPECT_EQ(testsupport::readFile(File("ampl.ras")).size(), 36u);
  EXPECT_EQ(testsupport::readFile(File("mask.ras")).size(), 33u);

  // burstToBeam: the scene directory is the beam's, its pool read twice.
  scene = BurstScene();
  scene.width = 6, scene.height = 3;
  scene.one_beam = true;
  scene.beams = {{Burst(2, 1, 4, 2, 6)}};
  Write("no", "burstToBeam");
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("INFO", "    only beam mosaick : yes"));
  EXPECT_TRUE(Logged("INFO", "    beam id          : ."));
  EXPECT_FLOAT_EQ(ReadSunRaster(File("ampl.ras")).Float(5, 2), 6.0f);
}

// Bursts sampled at 1/1.25 and 1/2 of the scene's rate: every grid sample
// is the analytic line at its position, within the 16-bit rounding of the
// burst's samples carried through the interpolation and the truncation of
// the oversampled parts. Amplitude error measured 0.67 at factor 1 (the
// rounding alone), 1.71 at 1.25 and 1.58 at 2; bound 2.5 units.
TEST_F(Brenvola, OversampledBurstsAtTheirAnalyticAmplitudes) {
  for (double factor : {1.0, 1.25, 2.0}) {
    scene = BurstScene();
    const int ns = 200, nl = 3;
    // At factor 2 the burst fills columns 10 to 409, so a width of 420 leaves column 410 inside
    // the scene for the check just right of the burst.
    scene.width = 420, scene.height = 4;
    BurstSpec b;
    b.x0 = 10, b.y0 = 1, b.ns = ns, b.nl = nl, b.factor = factor;
    // Both terms make whole cycles over the burst (5 and -23 in 200 samples), so the line is
    // periodic and band-limited and Fourier interpolation reproduces it. The magnitude stays at or
    // below 9000, well within 16 bits.
    auto line = [ns](double x) {
      return 6000.0 * std::polar(1.0, 2 * M_PI * 5 * x / ns) + 3000.0 * std::polar(1.0, -2 * M_PI * 23 * x / ns + 0.5);
    };
    b.sample = [line](int c, int) {
      const std::complex<double> v = line(c);
      return ShortPair{static_cast<std::int16_t>(std::lround(v.real())), static_cast<std::int16_t>(std::lround(v.imag()))};
    };
    scene.beams = {{b}};
    Write("no");
    ExpectNormalEnd(Run());
    SUN_RASTER a = ReadSunRaster(File("ampl.ras")), m = ReadSunRaster(File("mask.ras"));
    const int w = static_cast<int>(std::ceil(ns * factor));
    double worst = 0;
    for (int l = 1; l <= nl; ++l)
      for (int k = 0; k < w; ++k) {
        // Grid column 10 + k lies at burst position k / factor; at 1.25, k = 5 is compared with
        // the line at sample 4.
        worst = std::max(worst, std::fabs(a.Float(10 + k, l) - std::abs(line(k / factor))));
        ASSERT_EQ(m.Byte(10 + k, l), 1) << factor << " " << k;
      }
    EXPECT_LT(worst, 2.5) << factor;
    EXPECT_EQ(m.Byte(10 + w, 1), 0);
    // The oversampling message must appear for 1.25 and 2 and must be absent at factor 1.
    EXPECT_EQ(Log().find("performing oversampling") != std::string::npos, factor != 1.0) << factor;
  }
}

TEST_F(Brenvola, ParametersAreCheckedWhole) {
  scene.beams = {{Burst(0, 0, 4, 4, 1)}};
  struct Case {
    std::string average, level, message;
  };
  // The values are compared as whole strings: a different case or one trailing blank is enough for
  // a refusal.
  const Case cases[] = {
      {"yes", "burstToscene", "Error: value of parameter MOSAICKING_LEVEL not valid. Value={burstToBeam,burstToScene}"},
      {"yes ", "burstToScene", "Error: value of parameter AVERAGE_OVERLAP not valid. Value={yes,no}"},
      {"Yes", "burstToScene", "Error: value of parameter AVERAGE_OVERLAP not valid. Value={yes,no}"},
  };
  for (const Case& c : cases) {
    // The parameter file holds valid values, so the refusal can only come from the command line,
    // which takes precedence.
    Write();
    // On the command line: a PCF value is one word.
    RunResult r = Run({"-AVERAGE_OVERLAP", c.average, "-MOSAICKING_LEVEL", c.level});
    ExpectErrorEnd(r, "Brenvola");
    EXPECT_TRUE(Logged("INFO", c.message)) << Log();
    EXPECT_TRUE(Logged("ALARM", "parameter error"));
    ExpectNoMosaic();
  }
}

TEST_F(Brenvola, BurstsThatCanNotBePlacedAreRefused) {
  struct Case {
    std::string what;
    std::function<void(BurstScene&)> change;
    std::vector<std::string> alarms;
  };
  // Each case changes one burst of an otherwise acceptable scene. File names count beams and
  // bursts from 0 while beam directories count from 1, so beams[1][0] is iw2 / burst_01_00.ras. At
  // ratio 1.2345, 1000 samples would fill 1234.5 columns.
  const std::vector<Case> cases = {
      {"0.3 samples off the raster", [](BurstScene& s) { s.beams[1][0].rg_offset = 0.3; },
       {"The first_rg_time of burst iw2 / burst_01_00.ras does not belong to the scene raster",
        "The current implementation does not support this case.", "algorithm error"}},
      {"ratio 1.2345", [](BurstScene& s) { s.beams[0][1].factor = 1.2345, s.beams[0][1].ns = 1000; },
       {"The size of burst iw1 / burst_00_01.ras is not compatible with the required oversampling",
        "The current implementation does not support this case."}},
      {"factor below 1", [](BurstScene& s) { s.beams[0][0].factor = 0.5; },
       {"The range sampling frequency of burst iw1 / burst_00_00.ras is above the scene's"}},
      {"1.5 lines before the scene", [](BurstScene& s) { s.beams[1][0].y0 = 0, s.beams[1][0].az_offset = -1.5; },
       {"Burst 0-th in 1-th beam is not located within the scene", "parameter error"}},
      {"beyond the last column", [](BurstScene& s) { s.beams[0][1].x0 = 30; },
       {"Burst 1-th in 0-th beam is not located within the scene"}},
      {"raster of floats", [](BurstScene& s) { s.beams[0][1].raster_type = 99; },
       {"The file iw1 / burst_00_01.ras is no burst of COMPLEX<short> samples (pixel type 5, not 8)", "data error"}},
      {"mask shorter than the burst", [](BurstScene& s) { s.beams[1][0].mask_nl = 3; },
       {"The file iw2 / mask_01_00.ras holds 4 x 3 samples, fewer than its burst's 4 x 4"}},
  };
  for (const Case& c : cases) {
    // Starting from a fresh scene keeps one case's change from reaching the next.
    scene = BurstScene();
    scene.beams = {{Burst(0, 0, 4, 4, 1), Burst(8, 2, 4, 4, 2)}, {Burst(20, 6, 4, 4, 3)}};
    c.change(scene);
    Write();
    RunResult r = Run();
    ExpectErrorEnd(r, "Brenvola");
    for (const std::string& alarm : c.alarms) EXPECT_TRUE(Logged("ALARM", alarm)) << c.what << "\n" << Log();
    // These refusals come before the mosaicking step is even announced.
    EXPECT_FALSE(Logged("INFO", "* Perform full resolution mosaicking")) << c.what;
    ExpectNoMosaic();
  }
}

TEST_F(Brenvola, ListsOfUnequalLength) {
  scene.beams = {{Burst(0, 0, 4, 4, 1), Burst(4, 0, 4, 4, 1)}};
  Write();
  {
    // Edits the beam's pool after Write, leaving one mask name against two bursts and two burst
    // pools. The change must be committed before the program reads the pool.
    PARAMETER_POOL_READ_WRITE_CHANGE beam(File("iw1/scene.pool").c_str());
    ARRAY<STRING> one(RANGE<int>(0, 1));
    one[0] = "mask_00_00.ras";
    beam.Change_STR_V("mask_file_names", one);
    beam.Commit();
  }
  RunResult r = Run();
  ExpectErrorEnd(r, "Brenvola");
  EXPECT_TRUE(Logged("ALARM", "Error: beam iw1 lists 2 bursts, 1 masks and 2 burst pools")) << Log();
  ExpectNoMosaic();
}

// An odd burst width at a factor of 2 passes the placement but not the
// oversampling: the mosaics were begun under temporary names and go.
TEST_F(Brenvola, AnOddBurstAtFactorTwoLeavesNoMosaic) {
  // The 1001 samples doubled make 2002 columns, which fit into 2200, so only the odd input width
  // is left to be refused.
  scene.width = 2200, scene.height = 2;
  BurstSpec b = Burst(0, 0, 1001, 2, 100);
  b.factor = 2.0;
  scene.beams = {{Burst(0, 0, 4, 2, 1), b}};
  Write();
  RunResult r = Run();
  ExpectErrorEnd(r, "Brenvola");
  EXPECT_TRUE(Logged("INFO", "Error: input size not a multiple of two")) << Log();
  // This line shows that the output files had been begun, so the check below tests their removal
  // and not merely that they were never created.
  EXPECT_TRUE(Logged("INFO", "  - Create output files"));
  ExpectNoMosaic();
}

}  // namespace
