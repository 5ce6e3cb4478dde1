// tricolva: the pixel rules at their edges, and whole runs on generated
// layers against a double-precision reference of the composites.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "amplitude_layers.h"
#include "insar/tricolva/colour_composite.h"
#include "radar_program_test.h"
#include "sun_raster_file.h"
#include "support/stall_rename.h"
#include "support/test_support.h"

namespace {

using testsupport::fileExists;
using testsupport::RunResult;

// Checks the colour composites at two levels: single pixels passed straight to ComposePixel and
// its scaling helpers, and whole program runs on generated layers. Reference recomputes both
// composites in double precision, and the whole-image test holds the written rasters against it,
// pixel by pixel. The bounds here are the same seven numbers that SetPcf writes by default, so the
// reference and the program work from equal parameters; change both together. The remaining runs
// cover signals during the commit, an all-zero mask and inputs that must end in the error end
// without a composite left behind.
const COMPOSITE_BOUNDS kBounds = {0.0f, 1.0f, -25.0f, 5.0f, 0.3f, 1.0f, 6.0f};

// One pixel of both composites, each as red, green, blue. The channels are ints so that a failed
// check prints numbers instead of characters.
struct PIXEL {
  int first[3];
  int second[3];
};

// Narrows k and mask to bytes, so callers must keep both within 0 to 255: a mask of 256 would
// arrive as 0 and blank the pixel.
PIXEL Compose(float m, float s, int k, int mask, const COMPOSITE_BOUNDS& b = kBounds) {
  unsigned char first[3], second[3];
  ComposePixel(m, s, static_cast<unsigned char>(k), static_cast<unsigned char>(mask), b, first, second);
  return {{first[0], first[1], first[2]}, {second[0], second[1], second[2]}};
}

// Compares all three channels at once as vectors, so a mismatch shows the whole colour; the text
// names the case that failed.
void ExpectPixel(const PIXEL& p, std::initializer_list<int> first, std::initializer_list<int> second,
                 const std::string& what) {
  EXPECT_EQ(std::vector<int>(p.first, p.first + 3), std::vector<int>(first)) << what;
  EXPECT_EQ(std::vector<int>(p.second, p.second + 3), std::vector<int>(second)) << what;
}

TEST(Scaling, BoundsAndTruncation) {
  EXPECT_EQ(scale_to_byte(0.0f, 0.0f, 1.0f), 0);
  EXPECT_EQ(scale_to_byte(1.0f, 0.0f, 1.0f), 255);  // (hi - lo) * 255 / (hi - lo)
  EXPECT_EQ(scale_to_byte(-0.1f, 0.0f, 1.0f), 0);
  EXPECT_EQ(scale_to_byte(1.5f, 0.0f, 1.0f), 255);
  // The byte is truncated, not rounded: 127.9 gives 127.
  EXPECT_EQ(scale_to_byte(127.9f, 0.0f, 255.0f), 127);
  EXPECT_EQ(scale_to_byte(std::nanf(""), 0.0f, 1.0f), 0);
  // A lower end above the upper one needs no division.
  EXPECT_EQ(scale_to_byte(0.5f, 1.0f, 0.0f), 0);
  // With the ends reversed, every number is below 1 or above 0, so the range checks settle the
  // result: 0.5 is under the lower end and gives 0, 1.5 is not and exceeds the upper end, giving
  // 255.
  EXPECT_EQ(scale_to_byte(1.5f, 1.0f, 0.0f), 255);
  EXPECT_EQ(normalize_to_unit(1.0f, 1.0f, 6.0f), 0.0f);
  // (3.5 - 1) / (6 - 1) = 0.5; values outside the range are clamped to 0 or 1.
  EXPECT_EQ(normalize_to_unit(3.5f, 1.0f, 6.0f), 0.5f);
  EXPECT_EQ(normalize_to_unit(7.0f, 1.0f, 6.0f), 1.0f);
}

// Values worked out by hand from the rules (float steps as the rules give
// them): -10 dB in both images is a mean of exactly 0.1 = -10 dB, grey
// (15 / 30) 255 = 127.5; a weight of 0.3f tints it to
// 0.7 x 127.5 + 76.5 = 165.75.
TEST(Pixel, EdgeCases) {
  ExpectPixel(Compose(-10, -10, 200, 0), {0, 0, 0}, {0, 0, 0}, "mask 0");
  ExpectPixel(Compose(-10, -10, 0, 1), {0, 127, 127}, {127, 127, 127}, "coherence at its minimum, no change");
  // The mask value 9 counts as valid just like 1: only 0 blanks a pixel.
  ExpectPixel(Compose(-10, -10, 255, 9), {255, 127, 127}, {127, 127, 127}, "coherence at its maximum");
  COMPOSITE_BOUNDS zero_min = kBounds;
  // With the minimum at 0, a change of 0 is no longer below it in either direction, so red and
  // blue both get the offset 0.3 as weight while green stays the plain grey 127.
  zero_min.change_min = 0.0f;
  ExpectPixel(Compose(-10, -10, 0, 1, zero_min), {0, 127, 127}, {165, 127, 165},
              "no change with the smallest change at 0: both tinted by the offset");
  // Mean far below the backscatter range: grey 0, so the tint shows pure:
  // a change of 3 dB gives t = 0.4, a = 0.3 + 0.7 x 0.4 = 0.58, red 147.9.
  ExpectPixel(Compose(-63, -60, 0, 1), {0, 0, 0}, {147, 0, 0}, "dark, slave brighter");
  // The same 3 dB with the sign turned: the weight of 0.58 moves from red to blue.
  ExpectPixel(Compose(-60, -63, 0, 1), {0, 0, 0}, {0, 0, 147}, "dark, slave darker");
  // Beyond the largest change: weight 1, the tinted channel 255.
  PIXEL p = Compose(-14, -4, 0, 1);
  // The change is +10 dB, above the maximum of 6, so red is fully saturated. In the other
  // direction it is -10 dB, below the minimum, which leaves blue at the untinted grey.
  EXPECT_EQ(p.second[0], 255);
  EXPECT_EQ(p.second[1], p.second[2]);
  EXPECT_EQ(p.second[1], p.first[1]);
  // A change exactly at its minimum gets the offset as weight.
  p = Compose(-10.5f, -9.5f, 0, 1);
  // The first composite only gives the grey after truncation, so half a step is added to estimate
  // it: 127 becomes 127.5, and the tinted red is expected near 0.7 x 127.5 + 76.5 = 165.75.
  const double grey = (p.first[1] + 0.5);  // within the byte's truncation
  EXPECT_NEAR(p.second[0], 0.7 * grey + 76.5, 1.0);
  EXPECT_EQ(p.second[2], p.second[1]);
  // No logarithm to take: both intensities underflow to 0, or a value is
  // no number or overflows the floats.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // As intensities, -1000 dB is 1e-100 and 500 dB is 1e50, both outside what a float can hold. The
  // coherence byte is 255 in these cases, so a red of 0 in the first composite shows that the
  // whole pixel is blanked and not just its grey.
  for (float m : {-1000.0f, nan, inf, 500.0f}) {
    p = Compose(m, m == -1000.0f ? -1000.0f : -10.0f, 255, 1);
    ExpectPixel(p, {0, 0, 0}, {0, 0, 0}, "mean " + std::to_string(m));
  }
}

// The composites in double precision from the rules' formulas, for the
// whole-image comparison: float steps move a byte by at most 1.
PIXEL Reference(double m, double s, int k, int mask, const COMPOSITE_BOUNDS& b) {
  PIXEL p = {{0, 0, 0}, {0, 0, 0}};
  if (mask == 0) return p;
  // The range checks come before the division, and the cast truncates as the program's own scaling
  // does.
  auto scale = [](double v, double lo, double hi) {
    if (lo > v) return 0;
    if (v > hi) return 255;
    return static_cast<int>((v - lo) * 255 / (hi - lo));
  };
  // The mean is taken over intensities, not over decibels: -63 and -60 dB average to about -61.2
  // dB, not to -61.5.
  const double a = 10 * std::log10((std::pow(10, m / 10) + std::pow(10, s / 10)) / 2);
  const double d = s - m;
  p.first[0] = scale(k / 255.0, b.coh_min, b.coh_max);
  p.first[1] = p.first[2] = scale(a, b.backs_min, b.backs_max);
  // Kept as an untruncated double because the tint is mixed from it; truncating first would add an
  // error before the final scaling.
  const double grey = a < b.backs_min ? 0 : a > b.backs_max ? 255 : (a - b.backs_min) / (b.backs_max - b.backs_min) * 255;
  // The weight jumps from 0 to the offset at the smallest change and then rises linearly to 1.
  // With the standard bounds a change of 3.5 dB gives t = 0.5 and a weight of 0.3 + 0.7 x 0.5 =
  // 0.65.
  auto weight = [&](double change) {
    if (change < b.change_min) return 0.0;
    const double t = change > b.change_max ? 1 : (change - b.change_min) / (b.change_max - b.change_min);
    return b.change_offset + (1 - b.change_offset) * t;
  };
  // Red takes the change as it is and blue takes it negated, so with a smallest change above 0 at
  // most one of them is tinted.
  p.second[0] = scale((1 - weight(d)) * grey + weight(d) * 255, 0, 255);
  p.second[1] = scale(grey, 0, 255);
  p.second[2] = scale((1 - weight(-d)) * grey + weight(-d) * 255, 0, 255);
  return p;
}

class Tricolva : public scenegen::RadarProgramTest {
protected:
  Tricolva() : RadarProgramTest("tricolva") {}

  // Writes the layers and the PCF afresh, so a loop that spoils a layer can call this to start its
  // next case from good inputs.
  void Write(int width = 64, int height = 32) {
    scenegen::WritePairLayers(dir.path(), width, height);
    SetPcf();
  }
  void SetPcf(const std::string& numbers = "COH_MIN_VALUE 0\nCOH_MAX_VALUE 1\nBACKS_MIN_VALUE -25\n"
                                           "BACKS_MAX_VALUE 5\nCHANGE_OFFSET 0.3\nCHANGE_MIN_VALUE 1\n"
                                           "CHANGE_MAX_VALUE 6\n") {
    Pcf("log_pp log.pool\n" + numbers +
        "MASTER_AMPL master_db.ras\nSLAVE_AMPL slave_db.ras\nCOHERENCE coherence.ras\n"
        "VALIDITY_MASK validity.ras\nCOH_AMPL_COMP coh_ampl.ras\nCOH_CHANGE_COMP change.ras\n");
  }
};

TEST_F(Tricolva, CompositesOfAPair) {
  const int width = 64, height = 32;
  Write(width, height);
  ExpectNormalEnd(Run());
  for (const char* line : {"* Read input parameters", "  - parameters ", "    coherence min.      : 0.000000",
                           "    backscatter min.    : -25.000000", "    change offset       : 0.300000",
                           "  - input ", "    master ampl.        : master_db.ras", "  - output ",
                           "    coh-ampl            : coh_ampl.ras", "    ampl-change         : change.ras",
                           "* Open input layeres", "* Create output images", "* Calculate output images"})
    EXPECT_TRUE(Logged("INFO", line)) << line << "\n" << Log();
  SUN_RASTER first = ReadSunRaster(File("coh_ampl.ras"));
  SUN_RASTER second = ReadSunRaster(File("change.ras"));
  for (const SUN_RASTER* r : {&first, &second}) {
    EXPECT_EQ(r->width, 64u);
    EXPECT_EQ(r->height, 32u);
    EXPECT_EQ(r->depth, 24u);
    EXPECT_EQ(r->type, 3u);
    // Three bytes per pixel without row padding: Sun rasters pad rows to an even length, and 64 x
    // 3 = 192 is even already.
    EXPECT_EQ(r->pixels.size(), 64u * 32 * 3);
  }
  int valid = 0;
  for (int l = 0; l < height; ++l)
    for (int c = 0; c < width; ++c) {
      const PIXEL want = Reference(scenegen::LayerMasterDb(c, l), scenegen::LayerSlaveDb(c, l),
                                   scenegen::LayerCoherence(c, l), scenegen::LayerValidity(c, l), kBounds);
      const size_t at = 3 * (static_cast<size_t>(l) * width + c);
      for (int i = 0; i < 3; ++i) {
        ASSERT_NEAR(static_cast<unsigned char>(first.pixels[at + i]), want.first[i], 1) << c << " " << l << " " << i;
        ASSERT_NEAR(static_cast<unsigned char>(second.pixels[at + i]), want.second[i], 1) << c << " " << l << " " << i;
      }
      valid += scenegen::LayerValidity(c, l) != 0;
    }
  // Without a valid pixel the comparison above would only have matched black against black.
  EXPECT_GT(valid, 0);

  // Read as RGB by other readers: the same bytes in the same order.
  ASSERT_TRUE(testsupport::haveCommand("identify") && testsupport::haveCommand("rasttopnm"));
  RunResult id = testsupport::shell("identify " + File("change.ras"));
  ASSERT_EQ(id.exitCode, 0) << id.err;
  EXPECT_NE(id.out.find("SUN 64x32 "), std::string::npos) << id.out;
  RunResult pnm = testsupport::shell("rasttopnm " + File("coh_ampl.ras"));
  ASSERT_EQ(pnm.exitCode, 0) << pnm.err;
  EXPECT_EQ(pnm.out, "P6\n64 32\n255\n" + first.pixels);
}

TEST_F(Tricolva, SignalAtAnyRenameOfTheCommitEndsAfterTheWholeResult) {
  Write(8, 4);
  const std::string marker = File("stalled");
  // The two composites, then the log pool (the run's only renames): the
  // run stopped right after each, one signal after another.
  const int signals[3] = {SIGTERM, SIGHUP, SIGINT};
  // The fourth round asks for a rename that does not happen, so the run is not stalled and ends
  // normally. That proves the first three rounds covered all of them.
  for (int n = 1; n <= 4; ++n) {
    // Results of the previous round must go first, or the existence checks below would pass on old
    // files.
    for (const char* name : {"coh_ampl.ras", "change.ras", "log.pool", "current_process.pid"})
      std::remove(File(name).c_str());
    RunResult r;
    // The lambda lets the helper start the run with its own options. The modulo keeps the signal
    // index in range in the fourth round, where it wraps back to SIGTERM.
    const bool stalled = testsupport::signalledAtRenameWith(
        [&](const testsupport::RunOptions& options) { return Run({}, options); },
        n, "", marker, File("current_process.pid"), signals[(n - 1) % 3], r, true);
    if (n == 4) {
      EXPECT_FALSE(stalled);
      ExpectNormalEnd(r);
      break;
    }
    ASSERT_TRUE(stalled) << n << r.out << r.err << Log();
    // The signal still decides the exit code and the error file, although the results are
    // complete, even when it arrives after the first rename.
    EXPECT_EQ(r.exitCode, 1) << n << Log();
    EXPECT_EQ(ErrorFile(), "1") << n;
    EXPECT_TRUE(fileExists(File("coh_ampl.ras"))) << n;
    EXPECT_TRUE(fileExists(File("change.ras"))) << n;
    EXPECT_TRUE(fileExists(File("log.pool")) &&
                testsupport::readFile(File("log.pool")).find("software_names") != std::string::npos)
        << n;
    EXPECT_EQ(testsupport::commitTemporaries(dir.path()), std::vector<std::string>{}) << n;
  }
}

TEST_F(Tricolva, AMaskOfZerosGivesBlackImages) {
  Write(8, 4);
  scenegen::WriteByteLayer(File("validity.ras"), 8, 4, [](int, int) { return 0; });
  ExpectNormalEnd(Run());
  // 8 x 4 pixels of three bytes make 96 zero bytes.
  EXPECT_EQ(ReadSunRaster(File("coh_ampl.ras")).pixels, std::string(96, '\0'));
  EXPECT_EQ(ReadSunRaster(File("change.ras")).pixels, std::string(96, '\0'));
}

TEST_F(Tricolva, LayersOfAnotherSizeAreRefused) {
  for (const char* which : {"slave_db.ras", "coherence.ras", "validity.ras"}) {
    Write(8, 4);
    // The slave layer differs in width and the byte layers in height, so a check of one dimension
    // alone would not pass all cases.
    if (std::string(which) == "slave_db.ras")
      scenegen::WriteFloatLayer(File(which), 10, 4, [](int, int) { return 0.0f; });
    else
      scenegen::WriteByteLayer(File(which), 8, 5, [](int, int) { return 1; });
    RunResult r = Run();
    ExpectErrorEnd(r, "Tricolva");
    // The refusal comes after the inputs are opened, since their sizes must be known, but before
    // either composite exists.
    EXPECT_TRUE(Logged("INFO", "* Open input layeres")) << Log();
    EXPECT_TRUE(Logged("ALARM", "Error: input layers do not have the same size")) << which << Log();
    EXPECT_TRUE(Logged("ALARM", "parameter error"));
    EXPECT_FALSE(fileExists(File("coh_ampl.ras")));
    EXPECT_FALSE(fileExists(File("change.ras")));
  }
}

TEST_F(Tricolva, BoundsThatCanNotScaleAreRefused) {
  struct Case {
    const char* key;
    const char* value;
    const char* alarm;
  };
  // Bounds are compared as floats: 1.00000001 rounds to 1 because floats near 1 are about 1.2e-7
  // apart, so it equals the minimum. Likewise 1e40 exceeds the largest float, about 3.4e38, and
  // counts as not finite.
  const Case cases[] = {
      {"COH_MAX_VALUE", "0", "Error: values of parameters COH_MIN_VALUE and COH_MAX_VALUE are equal: 0.000000"},
      {"BACKS_MIN_VALUE", "5", "Error: values of parameters BACKS_MIN_VALUE and BACKS_MAX_VALUE are equal: 5.000000"},
      {"CHANGE_MAX_VALUE", "1.00000001",
       "Error: values of parameters CHANGE_MIN_VALUE and CHANGE_MAX_VALUE are equal: 1.000000"},
      {"BACKS_MAX_VALUE", "1e40", "Error: value of parameter BACKS_MAX_VALUE is not a finite number: 1e40"},
      {"CHANGE_OFFSET", "nan", "Error: value of parameter CHANGE_OFFSET is not a finite number: nan"},
      {"COH_MIN_VALUE", "-inf", "Error: value of parameter COH_MIN_VALUE is not a finite number: -inf"},
  };
  for (const Case& c : cases) {
    Write(8, 4);
    // The option on the command line overrides the one PCF value under test; the others keep their
    // defaults.
    RunResult r = Run({"-" + std::string(c.key), c.value});
    ExpectErrorEnd(r, "Tricolva");
    EXPECT_TRUE(Logged("ALARM", c.alarm)) << c.key << "\n" << Log();
    EXPECT_TRUE(Logged("ALARM", "parameter error"));
    EXPECT_FALSE(Logged("INFO", "* Open input layeres"));
    EXPECT_FALSE(fileExists(File("coh_ampl.ras")));
  }
}

TEST_F(Tricolva, AnEmptyNameStopsWhenLogged) {
  Write(8, 4);
  // The empty value replaces coherence.ras from the PCF.
  RunResult r = Run({"-COHERENCE", ""});
  ExpectErrorEnd(r, "Tricolva");
  EXPECT_TRUE(Logged("ALARM", "program aborted due to FATAL ERROR")) << Log();
  EXPECT_FALSE(fileExists(File("coh_ampl.ras")));
}

}  // namespace
