// hebrisk from the build: the command line, the parameter file run with its
// selections, the refusals, and the border treatment against a brute-force
// count of every window.
#include "hebrisk.h"
#include "mosaic_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace testsupport;
using namespace demfix;

namespace {

// Runs hebrisk with the test's own directory, so bare names such as in.ras in the argument lists
// mean the files that d.file() gives.
RunResult heb(const TempDir& d, const std::vector<std::string>& args) { return tool("hebrisk", args, d.path()); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string perrOf(const std::string& msg) { return perrText("hebrisk", msg, " "); }

// An 8-bit height error map with footer (type 101); inval in the footer.
Raster hemMap(int width, int height, const std::vector<double>& values, double inval = 0) {
  // The map is built with 8-bit depth and inval in its footer; only the type is raised to 101
  // afterwards. Values outside 0 to 255 belong in inval, not in values, because a pixel has one
  // byte.
  Raster r = geoRaster(width, height, 8, 11.0, 48.0, kMosaicSpacing, inval);
  r.type = 101;
  r.pixels = values;
  return r;
}

// The border treatment by definition: each window counted pixel by pixel.
struct Expected {
  std::vector<int> pixels;
  // These starting values are also the expected statistics of a map without one valid pixel:
  // bruteForce then changes nothing here but invalids.
  double max = -32766, min = 32767, mean = 0, std = 0, invalids = 0;
};

// Window sides are odd, so that a window has a centre pixel, and at least 5. For example 26 gives
// 27, 11 stays 11, and 2 or 0 gives 5.
int side(long n) { return n <= 4 ? 5 : n % 2 == 0 ? static_cast<int>(n + 1) : static_cast<int>(n); }

// Each valid pixel gets the smallest of three window weights, turned into an error term and joined
// with the local mean height as the root of the sum of squares. It counts every window afresh,
// which is slow but shares no running sums between pixels that could hide a mistake.
Expected bruteForce(const std::vector<double>& v, int W, int H, int inval, int rolloff, int valueSide) {
  // The divisions are whole-number ones and come before the rounding to odd sides. A roll-off of
  // 51 gives 51, then 10 which becomes 11, then 2 which becomes 5.
  const int sides[3] = {side(rolloff), side(rolloff / 5), side(rolloff / 25)};
  auto at = [&](int x, int y) { return static_cast<int>(v[static_cast<size_t>(y) * W + x]); };
  Expected e;
  double sum = 0, sumsq = 0, n = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      // Invalid pixels get the output marker 32555 and leave the loop here, so they enter neither
      // the extremes nor the mean.
      if (at(x, y) == inval) {
        e.pixels.push_back(32555);
        e.invalids += 1;
        continue;
      }
      // Starts at the full weight and can only fall: the window with the poorest coverage decides.
      double w = 1;
      for (int s : sides) {
        const int h = s / 2, area = s * s;
        int count = 0;
        for (int yy = y - h; yy <= y + h; ++yy)
          for (int xx = x - h; xx <= x + h; ++xx)
            if (xx >= 0 && yy >= 0 && xx < W && yy < H && at(xx, yy) != inval) ++count;
        // Pixels beyond the map edge are not counted, just like invalid ones, so the edge itself
        // lowers the weight. In a 5 x 5 window half is 12.5: 20 valid pixels give (7.5 / 12.5)
        // squared = 0.36, and 12 or fewer give 0.
        const double half = static_cast<float>(area) * 0.5;
        const double q = count == area ? 1 : count > half ? std::pow((count - half) / half, 2) : 0;
        w = std::min(w, q);
      }
      // An even side reaches as far as the next odd one: side 2 gives hv = 1 and so sums 3 x 3
      // pixels, while the divisor below remains 2 x 2.
      const int hv = valueSide / 2;
      long valueSum = 0;
      for (int yy = y - hv; yy <= y + hv; ++yy)
        for (int xx = x - hv; xx <= x + hv; ++xx)
          if (xx >= 0 && yy >= 0 && xx < W && yy < H && at(xx, yy) != inval) valueSum += at(xx, yy);
      // The division is done in whole numbers before the cast, so the fraction is dropped: a sum
      // of 100 with side 3 gives 11, not 11.11. The divisor is the full area even where pixels are
      // invalid or off the map, which lowers the mean near borders.
      const double m = static_cast<double>(valueSum / (valueSide * valueSide));
      // Full weight adds nothing, 0.36 adds about 1.78. The threshold keeps a weight of zero out
      // of the division and puts the largest term in its place.
      const double rolloffTerm = w > 1e-6 ? 1 / w - 1 : 32555.0;
      // The cap of 32553.5 plus the rounding 0.5 makes 32554 the largest valid result, one below
      // the marker 32555, so a valid pixel cannot be taken for an invalid one.
      const int out = static_cast<int>(0.5 + std::min(32553.5, std::sqrt(m * m + rolloffTerm * rolloffTerm)));
      e.pixels.push_back(out);
      e.max = std::max(e.max, static_cast<double>(out));
      e.min = std::min(e.min, static_cast<double>(out));
      sum += out;
      sumsq += static_cast<double>(out) * out;
      n += 1;
    }
  }
  // Without a valid pixel the mean and deviation stay 0 instead of coming from a division by zero.
  if (n > 0) {
    e.mean = sum / n;
    // Rounding can push the difference slightly below zero when all values are nearly equal; the
    // lower bound keeps the square root from yielding NaN.
    e.std = std::sqrt(std::max(0.0, sumsq / n - e.mean * e.mean));
  }
  return e;
}

// A map of random heights 1 to 40 inside an ellipse with random holes;
// invalid pixels hold inval.
std::vector<double> randomMap(int W, int H, int inval, unsigned seed) {
  // The generator's sequence is fixed by the C++ standard and is used with plain remainders, not
  // with a library distribution, so a seed gives the same map everywhere.
  std::mt19937 rng(seed);
  std::vector<double> v;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double dx = (x - W / 2.0) / (W * 0.45), dy = (y - H / 2.0) / (H * 0.45);
      const bool hole = rng() % 23 == 0;
      // Heights start at 1, so they cannot collide with an inval of 0. With an inval of 7, heights
      // drawn as 7 are invalid too, and bruteForce counts them so.
      v.push_back(dx * dx + dy * dy < 1 && !hole ? 1 + static_cast<int>(rng() % 40) : inval);
    }
  return v;
}

// Compares pixels, statistics and invalid count with the expectation. The size check comes first
// because the loop indexes both lists; when it fails it leaves this function, not the calling
// test.
void expectMatches(const Decoded& o, const Expected& e, const std::string& what) {
  ASSERT_EQ(o.pixels.size(), e.pixels.size()) << what;
  int wrong = 0;
  // Every differing pixel is counted, but only the first five are printed, so a wholly wrong map
  // does not flood the report. The total is checked once after the loop.
  for (size_t k = 0; k < e.pixels.size(); ++k)
    if (o.pixels[k] != e.pixels[k] && ++wrong <= 5)
      ADD_FAILURE() << what << " pixel " << k << ": " << o.pixels[k] << " expected " << e.pixels[k];
  EXPECT_EQ(wrong, 0) << what;
  // The footer fields carry seven decimals.
  EXPECT_NEAR(o.field(kMax), e.max, 1e-7) << what;
  EXPECT_NEAR(o.field(kMin), e.min, 1e-7) << what;
  EXPECT_NEAR(o.field(kMean), e.mean, 1e-6) << what;
  EXPECT_NEAR(o.field(kStd), e.std, 1e-6) << what;
  // Compared as text, since the width of 16 characters and the seven decimals are part of what is
  // checked.
  EXPECT_EQ(o.text(kInval, 16), "   32555.0000000") << what;
  EXPECT_EQ(o.field(kNinval), e.invalids) << what;
}

TEST(Hebrisk, CommandLine) {
  TempDir d;
  RunResult r = heb(d, {"-version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "hebrisk Revision: 2.3  Date: 2007/11/23 15:51:03 \n");
  struct Case {
    std::vector<std::string> args;
    std::string msg;
  } cases[] = {
      {{}, "Correct usage: hebrisk -pp <ppool file> -lsl 1 -lfl 3 -lfn <logfile>\n"},
      {{"mos.pp"}, "wrong usage (no - sign in front of option)"},
      {{"-pp", "mos.pp", "-x"}, "unrecognised option"},
      {{"-lsl", "1"}, "option -pp <file name> or option -man required"},
      {{"-pp", "mos.pp", "-man", "51", "1", "a", "b"}, "option -pp and option -man are exclusive"},
      {{"-pp"}, "option -pp needs a value"},
      {{"-man", "51", "1", "a"}, "option -man needs a value"},
      {{"-lsl", "one", "-pp", "mos.pp"}, "option -lsl needs a decimal number, not \"one\""},
      {{"-man", "51", "0", "a", "b"}, "option -man: value window side 0 is not from 1 to 2047"},
      {{"-man", "40000", "1", "a", "b"}, "option -man: roll-off 40000 is above 32767"},
      {{"-pp", std::string(300, 'p')}, "option -pp: name longer than 255 characters"},
  };
  // None of the named files is created here, so each refusal has to come from the arguments alone.
  // The whole error output is compared, and an additional line would fail the case.
  for (const Case& c : cases) {
    r = heb(d, c.args);
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    EXPECT_EQ(r.err, perrOf(c.msg)) << c.msg;
  }
}

// Manual mode on random masks: every output pixel, the statistics and the
// footer against the brute-force count; odd widths read their pad byte.
TEST(Hebrisk, BorderTreatmentEqualsBruteForce) {
  struct Case {
    int W, H, rolloff, valueSide, inval;
    // The three roll-off window sides as printed. For a roll-off of 60 they are 61, then 60 / 5 =
    // 12 which becomes 13, then 60 / 25 = 2 which becomes 5.
    const char* sizes;
  } cases[] = {
      {61, 45, 26, 1, 0, "27 5 5"},    // odd width: rows of 62 bytes
      {40, 33, 11, 3, 0, "11 5 5"},    // value window with invalid pixels counted as zeros
      {40, 33, 60, 2, 7, "61 13 5"},   // even value window side: 3 x 3 pixels, divided by 4
      {30, 20, 51, 1, -32767, "51 11 5"},  // an invalid value outside the bytes makes every pixel valid
  };
  for (const Case& c : cases) {
    TempDir d;
    // A negative inval does not fit into a byte, so the holes are filled with 0 there and count as
    // valid heights. The seed depends on the width, so the two 40 x 33 cases share their ellipse
    // and holes.
    const std::vector<double> v = randomMap(c.W, c.H, c.inval < 0 ? 0 : c.inval, 17u + static_cast<unsigned>(c.W));
    writeRaster(d.file("in.ras"), hemMap(c.W, c.H, v, c.inval));
    const std::string what = std::to_string(c.W) + "x" + std::to_string(c.H) + " R " + std::to_string(c.rolloff);
    RunResult r = heb(d, {"-man", std::to_string(c.rolloff), std::to_string(c.valueSide), "in.ras", "out.ras", "-lsl",
                          "1", "-lfl", "3", "-lfn", "log"});
    ASSERT_EQ(r.exitCode, 0) << what << r.err;
    EXPECT_TRUE(contains(r.out, std::string(" Border rolloff filter sizes in pixels: ") + c.sizes + "\n")) << r.out;
    EXPECT_TRUE(contains(r.out, " Task man successfully finished by hebrisk for file  \n")) << r.out;
    const Decoded o = readRaster(d.file("out.ras"));
    EXPECT_EQ(o.depth(), 16);
    EXPECT_EQ(o.rawType(), 1101) << "16-bit pixels in the little-endian host order";
    // Two bytes per pixel make every output row even, so no padding is counted: 61 x 45 pixels
    // give 5490 bytes, although the input rows of that case carry a pad byte.
    EXPECT_EQ(o.words[4], static_cast<uint32_t>(2 * c.W * c.H));
    EXPECT_EQ(o.footer.size(), 418u);
    expectMatches(o, bruteForce(v, c.W, c.H, c.inval, c.rolloff, c.valueSide), what);
    // Everything else of the footer is the input's.
    const Decoded in = readRaster(d.file("in.ras"));
    // The ranges compared leave out the statistics and the invalid value, which the run replaces
    // and expectMatches has already checked.
    EXPECT_EQ(o.footer.substr(0, kMax), in.footer.substr(0, kMax));
    EXPECT_EQ(o.footer.substr(kResN, 32), in.footer.substr(kResN, 32));
    EXPECT_EQ(o.footer.substr(kRemainder), in.footer.substr(kRemainder));
    // The corrected map of manual mode does not exist.
    EXPECT_TRUE(contains(readFile(d.file("log")), " \tUpdated HEM file doesnt exist - original is used\n"));
  }
}

// Inputs of 14 x 9 pixels with random height error maps.
std::vector<MosaicInput> randomInputs(int count) {
  std::vector<MosaicInput> inputs;
  for (int i = 0; i < count; ++i) {
    MosaicInput in;
    in.stem = "in" + std::to_string(i);
    in.width = 14;
    in.height = 9;
    in.west = 11.0 + 0.005 * i;
    // A seed of its own for each input makes the maps differ, so an output computed from the wrong
    // input is noticed.
    in.hem = randomMap(in.width, in.height, 0, 100u + static_cast<unsigned>(i));
    inputs.push_back(in);
  }
  return inputs;
}

// A window of 11 x 11 is taller than the nine rows of the inputs. At most 99 of its 121 pixels can
// count, which gives a weight of about 0.405, so the roll-off affects every valid pixel of these
// maps.
MosaicTask rolloff11() {
  MosaicTask t;
  t.rolloff = 11;
  return t;
}

// A task of eight inputs written as the extraction writes it.
struct Task : MosaicCase {
  explicit Task(int count = 8) : MosaicCase(randomInputs(count), rolloff11()) {}
  RunResult run(const std::vector<std::string>& extra = {}) { return MosaicCase::run("hebrisk", extra); }
  // The output is named after the input map with a u appended, as in in0_hem.rasu for in0_hem.ras.
  bool hasOutput(int i) const { return has(hemName("in" + std::to_string(i)) + "u"); }
  Decoded output(int i) const { return raster(hemName("in" + std::to_string(i)) + "u"); }
};

TEST(Hebrisk, ParameterFileRunAndSelection) {
  Task t;
  // A mosaic source passes the check and is never treated.
  std::vector<std::string> sources = t.pf.textsOf("f_source_ids");
  sources[4] = "EARLIER_MOS_X";
  t.pf.texts("f_source_ids", sources);
  RunResult r = t.run({"-resultfile"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The total still includes the mosaic source that is skipped.
  EXPECT_TRUE(contains(r.out, " >>> processing of HEM files ...  (total 8)\n"));
  EXPECT_TRUE(contains(r.out, " Border rolloff filter sizes in pixels: 11 5 5\n"));
  EXPECT_TRUE(contains(r.out, " Task T1 successfully finished by hebrisk for B1  \n"));
  EXPECT_FALSE(contains(r.out, " File   4) "));
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(t.hasOutput(i), i != 4) << i;
    if (i == 4) continue;
    const MosaicInput& in = t.inputs[static_cast<size_t>(i)];
    // With a value side of 1 the mean is the pixel's own height.
    expectMatches(t.output(i), bruteForce(in.hem, in.width, in.height, 0, 11, 1), "input " + std::to_string(i));
  }
  // With -resultfile a successful run leaves this file; a refused one leaves OK/ERROR.hebrisk, as
  // the Refusals test checks.
  EXPECT_TRUE(fileExists(t.d.file("OK/OK.hebrisk")));
  const std::string log = readFile(t.d.file("log.k7m"));
  EXPECT_TRUE(contains(log, " r_mos_border_rolloff\t\t11\n"));
  EXPECT_TRUE(contains(log, " f_source_ids\t\t\t8\n \tSRC0\n"));
  EXPECT_TRUE(contains(log, " f_working_dir_path  set to\t"));

  // -interval 7 2 treats inputs 2 to 7 and nothing else; -lsl2 is -lsl.
  for (int i = 0; i < 8; ++i) unlink(t.d.file(hemName("in" + std::to_string(i)) + "u").c_str());
  r = t.run({"-interval", "7", "2", "-lsl2", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, " >>> processing of HEM files 2 to 7...\n"));
  // The outputs of the first run were deleted above, so what exists now comes from this run. Input
  // 4 keeps its mosaic source id and is skipped inside the interval as well.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(t.hasOutput(i), i >= 2 && i != 4) << i;
  r = t.run({"-nr", "5"});
  EXPECT_TRUE(contains(r.out, " >>> processing of single HEM file 5 ...\n"));

  // Inputs are numbered from 0, so 7 is the highest number among eight, and 8 is already refused.
  struct Bad {
    std::vector<std::string> args;
    std::string msg;
  } bad[] = {{{"-nr", "8"}, " ERROR: given number is too big: 8 > 7 \n"},
             {{"-interval", "2", "9"}, " ERROR: given numbers too big: 9 > 7 \n"}};
  for (const Bad& b : bad) {
    r = t.run(b.args);
    EXPECT_EQ(r.exitCode, 255) << b.msg;
    EXPECT_EQ(r.err, perrOf(b.msg)) << b.msg;
  }
}

TEST(Hebrisk, TaskKindsAndAlternativeMaps) {
  // ERS tasks mean over 5 x 5 pixels.
  {
    Task t(2);
    t.pf.text("r_task_specifier", "ERS_TANDEM");
    ASSERT_EQ(t.run().exitCode, 0);
    const MosaicInput& in = t.inputs[1];
    // The expectation differs from the default task only in the value side, 5 instead of 1.
    expectMatches(t.output(1), bruteForce(in.hem, in.width, in.height, 0, 11, 5), "ERS");
  }
  // A quicklook factor divides the roll-off and takes the quicklook maps;
  // an existing corrected map replaces the listed input.
  {
    Task t(2);
    t.pf.integer8("r_mos_ql_factor", 3);
    // 51 divided by the factor 3 gives 17. The smaller windows follow from that quotient: 17 / 5 =
    // 3 and 17 / 25 = 0 both become 5.
    t.pf.integer16("r_mos_border_rolloff", 51);
    // These names lead to no file, so the run can succeed only if it takes the quicklook names
    // instead.
    t.pf.texts("f_geo_hem_names", {"missing0", "missing1"});
    t.pf.texts("f_mos_hemq_names", {hemName("in0"), hemName("in1")});
    // The seed differs from those of the inputs, so output 1 matches only when the corrected map
    // was really read. Input 0 names a corrected map that does not exist and falls back to its
    // quicklook map.
    const std::vector<double> other = randomMap(14, 9, 0, 999u);
    writeRaster(t.d.file("corrected1.ras"), hemMap(14, 9, other));
    t.pf.texts("f_mos_hemc_names", {"none0", "corrected1.ras"});
    RunResult r = t.run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, " Border rolloff filter sizes in pixels: 17 5 5\n"));
    EXPECT_TRUE(contains(r.out, " File   1) corrected1.ras\n"));
    expectMatches(t.output(0), bruteForce(t.inputs[0].hem, 14, 9, 0, 17, 1), "quicklook");
    expectMatches(t.output(1), bruteForce(other, 14, 9, 0, 17, 1), "corrected");
  }
  // The directory of the outputs is made where the names put it, not as
  // its last component in the working directory.
  {
    Task t(2);
    // Only the upper directory is made here; maps below it is left for the program to create.
    mkdir(t.d.file("out").c_str(), 0777);
    t.pf.texts("f_mos_hemu_names", {"out/maps/in0_hem.rasu", "out/maps/in1_hem.rasu"});
    RunResult r = t.run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(t.has("out/maps/in0_hem.rasu"));
    EXPECT_TRUE(t.has("out/maps/in1_hem.rasu"));
    EXPECT_FALSE(t.has("maps"));
  }
}

TEST(Hebrisk, Refusals) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything; all they
    // change is reached through the task.
    void (*change)(Task&);
    std::vector<std::string> errLines;  // reported before the end
    std::string msg;
  } cases[] = {
      {"missing map", [](Task& t) { unlink(t.d.file(hemName("in1")).c_str()); },
       {" ERROR: input HEM file 1 not found: in1_hem.ras\n"}, " ERROR: Problem with input file\n"},
      {"16-bit map and one without footer",
       [](Task& t) {
         // Both inputs are spoilt in different ways, and both messages are expected: the check
         // goes on after the first bad input.
         Raster r = geoRaster(14, 9, 16, 11, 48, kMosaicSpacing, 0);
         r.pixels.assign(14 * 9, 3);
         writeRaster(t.d.file(hemName("in0")), r);
         Raster plain = hemMap(14, 9, std::vector<double>(14 * 9, 3));
         plain.type = 1;
         plain.footer.clear();
         writeRaster(t.d.file(hemName("in1")), plain);
       },
       {" ERROR: depth 16 bits of input file 0 not supported: in0_hem.ras\n",
        " ERROR: input file 1 contains no footer: in1_hem.ras\n"},
       " ERROR: Problem with input file\n"},
      {"map that ends inside its rows",
       [](Task& t) {
         const std::string bytes = encode(hemMap(14, 9, std::vector<double>(14 * 9, 3)));
         // Keeps the 32 header bytes and five of the nine rows. The footer is lost with the
         // missing rows, hence two messages for the one file.
         writeFile(t.d.file(hemName("in0")), bytes.substr(0, 32 + 14 * 5));
       },
       {" ERROR: input file 0 is too small: in0_hem.ras\n", " ERROR: input file 0 contains no footer: in0_hem.ras\n"},
       " ERROR: Problem with input file\n"},
      {"invalid value read by its leading digits",
       [](Task& t) {
         Raster r = hemMap(14, 9, std::vector<double>(14 * 9, 3));
         // The replacement has exactly 16 characters, so the fields behind it keep their places.
         // Its leading 255 would pass for a number if the rest of the field were ignored.
         r.footer.replace(kInval, 16, "      255 (none)");
         writeRaster(t.d.file(hemName("in1")), r);
       },
       {" ERROR: footer field inval of input file 1 holds no number: in1_hem.ras\n"}, " ERROR: Problem with input file\n"},
      {"missing key", [](Task& t) { t.pf.erase("f_source_ids"); },
       {" Read:f_source_ids:hebrisk/hebrisk:"}, " ERROR: Missing essential ppool key\n"},
      {"list beyond 512 entries",
       [](Task& t) { t.pf.texts("f_mos_hemu_names", std::vector<std::string>(513, "x")); },
       {" Read:f_mos_hemu_names:hebrisk/hebrisk:", ": `list of 513 entries, at most 512 are allowed'\n"},
       " ERROR: Missing essential ppool key\n"},
      {"name too long",
       [](Task& t) { t.pf.texts("f_mos_hemc_names", {std::string(256, 'n'), "b"}); },
       {": `entry 0 has 256 characters, at most 255 fit'\n"}, " ERROR: Missing essential ppool key\n"},
      {"short list", [](Task& t) { t.pf.texts("f_source_ids", {"SRC0"}); },
       {" ERROR: list f_source_ids holds 1 entries for the 2 inputs of f_mos_hemu_names\n"},
       " ERROR: Missing essential ppool key\n"},
  };
  for (const Case& c : cases) {
    Task t(2);
    c.change(t);
    RunResult r = t.run({"-resultfile"});
    EXPECT_EQ(r.exitCode, 255) << c.what;
    for (const std::string& l : c.errLines) EXPECT_TRUE(contains(r.err, l)) << c.what << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, perrOf(c.msg))) << c.what << "\n" << r.err;
    // Neither output may exist, even where just one of the two inputs is bad: all checks come
    // before the first map is written.
    EXPECT_FALSE(t.hasOutput(0)) << c.what;
    EXPECT_FALSE(t.hasOutput(1)) << c.what;
    EXPECT_TRUE(fileExists(t.d.file("OK/ERROR.hebrisk"))) << c.what;
  }
}

}  // namespace

namespace {

// The kernel on a map that loses its last rows after the check: the run ends
// with the row's message and no map appears.
TEST(HebroBorder, ShortRowReadEndsTheRun) {
  TempDir d;
  const std::string bytes = encode(hemMap(15, 9, std::vector<double>(15 * 9, 3)));
  // Rows of 15 pixels take 16 bytes with their pad byte. Six whole rows remain after the header,
  // numbered 0 to 5, so row 6 is the first that cannot be read.
  writeFile(d.file("in.ras"), bytes.substr(0, 32 + 16 * 6));
  // The call runs in a child process, because it ends the process with status 255; the files it
  // leaves can then be examined from here. Calling the kernel directly passes by the check that
  // would refuse this file earlier.
  EXPECT_EXIT(hebroBorderFile(d.file("in.ras").c_str(), d.file("out.ras").c_str(), borderWindows(11, 1), 0),
              testing::ExitedWithCode(255), "error reading 8 bit input data at row 6 from 9");
  EXPECT_FALSE(fileExists(d.file("out.ras")));
  // The listing also shows that no temporary file of the unfinished output stays behind.
  EXPECT_EQ(listDir(d.path()), std::vector<std::string>{"in.ras"});
}

}  // namespace
