// plitvane from the build: the command line, the weighted means and their
// modes, tile selection and the pseudo parallel run, the layers, frames and
// footers, and the refusals.
#include "mosaic_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

using namespace testsupport;
using namespace demfix;

namespace {

// Runs plitvane as a program on small mosaics whose inputs each hold one height and one height
// error, so that an expected output layer is mostly one number worked out by hand. A test builds a
// Mosaic from flat() inputs and, where needed, a MosaicTask, then changes the pool through m.pf or
// the files under m.d. These changes must come before run(), since the program takes its input
// from those files. Afterwards the test judges the exit code, the printed text, the decoded layers
// and which files exist. The tests with several tiles run hebrisk before plitvane.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// IntervalAndSingleTiles compares this with the whole of stderr, while other tests only look for
// it as a part, so the text has to be complete for one error and not just contain the message.
std::string perrOf(const std::string& msg) { return perrText("plitvane", msg, " "); }

// An input of constant height and height error.
MosaicInput flat(const std::string& stem, double dem, double hem, int width = 8, int height = 6, double west = 11.0,
                 double north = 48.0) {
  MosaicInput in;
  in.stem = stem;
  in.width = width;
  in.height = height;
  in.west = west;
  in.north = north;
  // The factors are widened before they are multiplied, so the product is not formed in int. The
  // default 8 x 6 gives the 48 pixels that return in the tests as the count of invalid pixels and
  // in the log.
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  in.dem.assign(n, dem);
  in.hem.assign(n, hem);
  in.cov.assign(n, 1);
  return in;
}

// The number in a name equals the tile's index, so "t5" is the tile that -nr 5 selects and the
// tests can go from one to the other.
std::vector<std::string> tileNames(int count) {
  std::vector<std::string> t;
  for (int i = 0; i < count; ++i) t.push_back("t" + std::to_string(i));
  return t;
}

// run() hides the base's function of the same name, so both wrappers have to call MosaicCase::run
// by its qualified name. The readers default to tile0, the tile of a task that sets no list of its
// own.
struct Mosaic : MosaicCase {
  using MosaicCase::MosaicCase;
  // The name of the pool option is a parameter so that a test can pass another spelling of it, as
  // WeightedMeanOfTwoInputs does with -ppx.
  RunResult run(std::vector<std::string> extra = {}, const char* pp = "-pp") { return MosaicCase::run("plitvane", extra, pp); }
  RunResult hebrisk() { return MosaicCase::run("hebrisk", {}, "-pp", "0"); }
  Decoded dem(const std::string& tile = "tile0") const { return raster(demName(tile)); }
  Decoded hem(const std::string& tile = "tile0") const { return raster(hemName(tile)); }
  Decoded cov(const std::string& tile = "tile0") const { return raster(covName(tile)); }
};

// One footer field of an input layer replaced.
void footerOf(Mosaic& m, const std::string& name, size_t at, const std::string& text) {
  std::string bytes = readFile(m.d.file(name));
  // The position is counted from the end of the file, so it does not depend on the image size. The
  // text must be exactly 16 characters long: a shorter or longer one would change the file length
  // and move the fields before it relative to the end.
  bytes.replace(bytes.size() - 418 + at, 16, text);
  writeFile(m.d.file(name), bytes);
}

// The length is taken from the raster itself, so a comparison with it speaks of the values only.
// Tests that care about the frame check width and height besides.
std::vector<double> constant(const Decoded& r, double v) { return std::vector<double>(r.pixels.size(), v); }

// The directory holds no mos.pp, yet the cases naming it expect the message about the option: the
// command line is judged before the pool is opened. Only missing.pp, with options in order, gets
// as far as the pool.
TEST(Plitvane, CommandLine) {
  TempDir d;
  RunResult r = tool("plitvane", {"-version"}, d.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "plitvane Revision: 2.13  Date: 2007/11/23 14:55:58 \n");
  struct Case {
    std::vector<std::string> args;
    std::string msg;
  } cases[] = {
      {{}, "Correct usage: plitvane -pp <ppool file> -lsl 1 -lfl 3 -lfn <logfile>\n"},
      {{"mos.pp"}, "wrong usage (no - sign in front of option)"},
      {{"-pp", "mos.pp", "-z"}, "unrecognised option"},
      {{"-lsl", "1"}, "option -pp <file name> required"},
      {{"-pp", "mos.pp", "-interval", "1"}, "option -interval needs a value"},
      {{"-pp", "mos.pp", "-nr", "x1"}, "option -nr needs a decimal number, not \"x1\""},
      {{"-pp", "missing.pp"}, "PoolOpen RO failed - mos_ppin error termination\n"},
  };
  for (const Case& c : cases) {
    r = tool("plitvane", c.args, d.path());
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    EXPECT_TRUE(contains(r.err, perrOf(c.msg))) << c.msg << "\n" << r.err;
  }
}

// Heights 100 and 110 with height errors 2 and 4: weights 1/4 and 1/16,
// mean (25 + 6.875) / 0.3125 = 102, error sqrt(1 / 0.3125) = 1.79.
TEST(Plitvane, WeightedMeanOfTwoInputs) {
  Mosaic m({flat("a", 100, 2), flat("b", 110, 4)});
  // Neither text is contained in the other, so the inputs form no group and both enter the mean on
  // their own. With 12 and 1 they would be grouped, as EliminationGroupingAndRounding shows.
  m.pf.texts("r_orbit_numbers", {"1", "2"});
  // -ppx is -pp and -lsl2 is -lsl: options match by substring.
  RunResult r = m.run({"-lsl2", "1"}, "-ppx");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "     weighted means mode applied: 0\n"));
  EXPECT_TRUE(contains(r.out, " Task T1 successfully finished by plitvane for B1  \n"));
  const Decoded dem = m.dem(), hem = m.hem(), cov = m.cov();
  EXPECT_EQ(dem.pixels, constant(dem, 102));
  // The error 1.79 is stored as the whole number 2. It is smaller than the 4 of input b because
  // the weights add up: 1/4 + 1/16 = 0.3125.
  EXPECT_EQ(hem.pixels, constant(hem, 2));
  EXPECT_EQ(cov.pixels, constant(cov, 2));
  EXPECT_EQ(dem.width(), 8);
  EXPECT_EQ(dem.height(), 6);

  // Amplitude and coherence ask for the coverage map instead: bits 0 and 1.
  MosaicTask t;
  t.amplitude = 1;
  t.coherence = 1;
  // The coverage has to be switched off here, because plitvane refuses a task that asks for both
  // the coverage and the coverage map; Refusals holds that case.
  t.coverage = 0;
  Mosaic c({flat("a", 100, 2), flat("b", 110, 4)}, t);
  r = c.run();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Decoded map = readRaster(c.d.file(covName("tile0")));
  EXPECT_EQ(map.depth(), 16);
  EXPECT_EQ(map.rawType(), 1100);
  // Input 0 adds 1 and input 1 adds 2, so a pixel that both cover holds 3. The coverage layer of
  // the run above holds 2 there, the number of inputs.
  EXPECT_EQ(map.pixels, constant(map, 3));
  EXPECT_EQ(map.field(kMin), 3);
  // The legend lists the values that occur in the map, one a line. The inputs cover the same
  // frame, so 1 and 2 do not occur.
  EXPECT_EQ(readFile(c.d.file("tile0_cov.txt")), "3\n");
  EXPECT_EQ(c.dem().pixels, constant(c.dem(), 102));
}

// In the table _MOS_X leads to mode 1 and _MOS_Y to mode 3, a further identifier with _NEW raises
// either by one, and identifiers without these marks give mode 0.
TEST(Plitvane, ModesFromSourceIdentifiers) {
  struct Case {
    std::vector<std::string> sources;
    int mode;
  } cases[] = {{{"A", "B"}, 0},
               {{"A_MOS_X", "B"}, 1},
               {{"A_MOS_X", "B_NEW"}, 2},
               {{"A_MOS_Y", "B"}, 3},
               {{"A_MOS_Y", "B", "C_NEW"}, 4}};
  for (const Case& c : cases) {
    std::vector<MosaicInput> in;
    for (size_t i = 0; i < c.sources.size(); ++i) in.push_back(flat("i" + std::to_string(i), 100, 2));
    Mosaic m(in);
    m.pf.texts("f_source_ids", c.sources);
    RunResult r = m.run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The inputs share one height and one error, so the height layer would be 100 in any of these
    // modes. The printed line is what tells them apart.
    EXPECT_TRUE(contains(r.out, "     weighted means mode applied: " + std::to_string(c.mode) + "\n"))
        << c.sources[0] << " " << c.mode;
  }
}

TEST(Plitvane, EliminationGroupingAndRounding) {
  // Two mosaics of the task: only the first with data keeps its height.
  {
    Mosaic m({flat("a", 100, 2), flat("b", 200, 2)});
    m.pf.texts("f_source_ids", {"A_MOS_X", "B_MOS_X"});
    RunResult r = m.run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Had both inputs entered with their equal weights, the height would be 150, the error sqrt(1
    // / 0.5) = 1.41 stored as 1, and the count 2. The values 100, 2 and 1 are those of input 0
    // alone.
    EXPECT_EQ(m.dem().pixels, constant(m.dem(), 100));
    EXPECT_EQ(m.hem().pixels, constant(m.hem(), 2));
    EXPECT_EQ(m.cov().pixels, constant(m.cov(), 1));
    // The log counts the dropped pixels of each input: none of input 0 and all 8 x 6 = 48 of input
    // 1.
    EXPECT_TRUE(contains(readFile(m.d.file("log.k7m")), " File   0)        0\n File   1)       48\n"));
  }
  // Orbit texts 12 and 1: input 1 joins input 0's group, whose height is
  // the weighted group height rounded half away from zero (-10.5 gives -11)
  // and whose weight comes from the group error 2. Texts 1 and 12: input 0
  // comes before input 1 and forms no group; the plain mean -10.5 is written
  // as -11 and its error sqrt(1 / 0.5) as 1.
  struct Case {
    const char* first;
    const char* second;
    double hem, count;
  } cases[] = {{"12", "1", 2, 1}, {"1", "12", 1, 2}};
  for (const Case& c : cases) {
    Mosaic m({flat("a", -10, 2), flat("b", -11, 2)});
    m.pf.texts("r_orbit_numbers", {c.first, c.second});
    ASSERT_EQ(m.run().exitCode, 0);
    // Both orders give -11, where cutting off the decimals would give -10. The height therefore
    // shows only the rounding; the error and the count below show whether a group was formed.
    EXPECT_EQ(m.dem().pixels, constant(m.dem(), -11)) << c.first;
    EXPECT_EQ(m.hem().pixels, constant(m.hem(), c.hem)) << c.first;
    EXPECT_EQ(m.cov().pixels, constant(m.cov(), c.count)) << c.first;
  }
}

TEST(Plitvane, ByteOrderAndTypes) {
  for (bool big : {false, true}) {
    MosaicTask t;
    t.amplitude = 1;
    t.coherence = 1;
    t.coverage = 0;
    // Input b starts 0.004 degrees or four columns further east, so the frame has 12 columns. The
    // height -1234 is 0xFB2E in 16 bits; with its bytes swapped it would read 12027, so a wrong
    // byte order shows in the values as well as in the type.
    Mosaic m({flat("a", -1234, 3), flat("b", -1234, 3, 8, 6, 11.004)}, t);
    RunResult r = m.run(big ? std::vector<std::string>{"-big"} : std::vector<std::string>{});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Decoded dem = m.dem(), hem = m.hem(), map = readRaster(m.d.file(covName("tile0")));
    // The types of the two byte orders differ by 1000: 100 and 1100 for the heights and the map,
    // 101 and 1101 for the height errors.
    EXPECT_EQ(dem.rawType(), big ? 100 : 1100);
    EXPECT_EQ(hem.rawType(), big ? 101 : 1101);
    EXPECT_EQ(map.rawType(), big ? 100 : 1100);
    EXPECT_EQ(dem.width(), 12);
    EXPECT_EQ(dem.at(0, 0), -1234);
    EXPECT_EQ(dem.at(11, 5), -1234);
    // Columns 0 to 3 belong to input 0 only, 4 to 7 to both and 8 to 11 to input 1 only, which
    // gives 1, 3 and 2. The legend below lists these values in rising order, not in the order of
    // the columns.
    EXPECT_EQ(map.at(0, 0), 1);
    EXPECT_EQ(map.at(5, 0), 3);
    EXPECT_EQ(map.at(11, 0), 2);
    EXPECT_EQ(readFile(m.d.file("tile0_cov.txt")), "1\n2\n3\n");
  }
}

TEST(Plitvane, TileWithoutValidPixels) {
  MosaicInput a = flat("a", 100, 0);  // height error 0 is the maps' invalid value
  Mosaic m({a});
  // A tile without a single valid pixel is no failure: the run ends with 0 and writes the layers.
  ASSERT_EQ(m.run().exitCode, 0);
  const Decoded dem = m.dem();
  EXPECT_EQ(dem.pixels, constant(dem, -32767));
  // With no height to count, the footer's maximum lies below its minimum, and mean and standard
  // deviation are 0. A reader has to look at the number of invalid pixels, here all 48, before
  // using them.
  EXPECT_EQ(dem.field(kMax), -32767);
  EXPECT_EQ(dem.field(kMin), 32767);
  EXPECT_EQ(dem.field(kMean), 0);
  EXPECT_EQ(dem.field(kStd), 0);
  EXPECT_EQ(dem.field(kInval), -32767);
  EXPECT_EQ(dem.field(kNinval), 48);
  EXPECT_EQ(m.cov().pixels, constant(m.cov(), 0));
}

TEST(Plitvane, FrameEvenWidthAndDateLine) {
  // Nine columns become ten; the footer keeps the inputs' east edge.
  {
    Mosaic m({flat("a", 50, 2, 9, 4)});
    ASSERT_EQ(m.run().exitCode, 0);
    const Decoded dem = m.dem();
    EXPECT_EQ(dem.width(), 10);
    EXPECT_EQ(dem.at(8, 0), 50);
    // The column added to reach an even width holds the invalid value, not a copy of its
    // neighbour.
    EXPECT_EQ(dem.at(9, 0), -32767);
    EXPECT_EQ(dem.text(kUlE, 16), "      11.0000000");
    // Nine columns of 0.001 degrees end at 11.009; the ten columns of the image would end at
    // 11.010.
    EXPECT_EQ(dem.text(kLrE, 16), "      11.0090000");
    EXPECT_EQ(dem.text(kLrN, 16), "      47.9960000");
  }
  // Inputs on both sides of 180 degrees meet on one easting scale.
  {
    Mosaic m({flat("w", 10, 2, 8, 4, 179.992), flat("e", 20, 2, 8, 4, 180.0)});
    RunResult r = m.run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, " Output frame tile 0  179.992000 48.000000 180.008000 47.996000\n")) << r.out;
    const Decoded dem = m.dem();
    EXPECT_EQ(dem.width(), 16);
    EXPECT_EQ(dem.at(7, 0), 10);
    EXPECT_EQ(dem.at(8, 0), 20);
    EXPECT_EQ(dem.text(kUlE, 16), "     179.9920000");
    // The east edge is 179.992 + 16 x 0.001 = 180.008. The printed frame keeps this running
    // easting, while the footer brings it back into the range of -180 to 180 by taking off 360.
    EXPECT_EQ(dem.text(kLrE, 16), "    -179.9920000");
  }
  // And on both sides of Greenwich.
  {
    Mosaic m({flat("w", 10, 2, 8, 4, -0.008), flat("e", 20, 2, 8, 4, 0.002)});
    ASSERT_EQ(m.run().exitCode, 0);
    const Decoded dem = m.dem();
    // The frame runs from -0.008 to 0.010, which is 18 columns. Input w ends at 0 and input e
    // starts at 0.002, so columns 8 and 9 stay invalid between them.
    EXPECT_EQ(dem.width(), 18);
    EXPECT_EQ(dem.at(7, 0), 10);
    EXPECT_EQ(dem.at(8, 0), -32767);
    EXPECT_EQ(dem.at(10, 0), 20);
    EXPECT_EQ(dem.text(kUlE, 16), "      -0.0080000");
  }
}

// A pool's spacing typed in degrees to five decimals, 0.00083, is three arc
// seconds, the spacing of the inputs' footers.
TEST(Plitvane, HandTypedDegreeSpacingOfThreeSeconds) {
  MosaicTask t;
  t.spacing = 3.0 / 3600;
  Mosaic m({flat("a", 100, 2, 8, 6), flat("b", 200, 2, 8, 6, 11.0 + 4 * t.spacing)}, t);
  // Only the pool gets the typed value. The inputs' footers keep 3 / 3600 = 0.000833..., so the
  // two differ by about 3.3e-6 degrees and must still be taken as the same spacing.
  for (const char* key : {"e_pixelsize_easting", "e_pixelsize_northing"}) m.pf.real(key, 0.00083);
  const RunResult r = m.run();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const Decoded dem = m.dem();
  EXPECT_EQ(dem.width(), 12);
  EXPECT_EQ(dem.height(), 6);
  EXPECT_EQ(dem.text(kResE, 16), "       0.0008333");
  // This is 11 + 12 x 3 / 3600. Twelve columns of the typed 0.00083 would end at 11.0099600, so
  // the edge shows which spacing the frame was computed with.
  EXPECT_EQ(dem.text(kLrE, 16), "      11.0100000");
  EXPECT_EQ(dem.at(0, 0), 100);
  EXPECT_EQ(dem.at(11, 0), 200);
}

// Layers of one input may differ by a pixel in size: only the pixels all of
// them hold are read.
TEST(Plitvane, LayersOfDifferentSize) {
  Mosaic m({flat("a", 100, 2, 8, 6), flat("b", 200, 2, 8, 6, 11.008)});
  // Only the heights of input a shrink, to 7 x 5 pixels, while its other layers keep 8 x 6. The
  // upper-left corner has to stay the same, since a layer with another corner is refused.
  Raster narrow = geoRaster(7, 5, 16, 11.0, 48.0, kMosaicSpacing, -32767);
  narrow.pixels.assign(35, 150);
  writeRaster(m.d.file(demName("a")), narrow);
  RunResult r = m.run();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Decoded dem = m.dem();
  ASSERT_EQ(dem.width(), 16);
  EXPECT_EQ(dem.at(6, 4), 150);
  EXPECT_EQ(dem.at(7, 0), -32767);
  EXPECT_EQ(dem.at(0, 5), -32767);
  // The shorter layer limits input a only. Input b starts at column 8 and still fills the last
  // row.
  EXPECT_EQ(dem.at(8, 5), 200);
}

TEST(Plitvane, IntervalAndSingleTiles) {
  MosaicTask t;
  t.tiles = tileNames(8);
  Mosaic m({flat("a", 100, 2), flat("b", 110, 4)}, t);
  ASSERT_EQ(m.hebrisk().exitCode, 0);
  // The bounds are given in falling order on purpose: they are put in order, and tiles 2 to 7 are
  // processed.
  RunResult r = m.run({"-interval", "7", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, " >>> processing of tiles 2 to 7...\n"));
  EXPECT_FALSE(contains(r.out, "pseudo parallel"));
  for (int k = 0; k < 8; ++k) EXPECT_EQ(m.has(demName("t" + std::to_string(k))), k >= 2) << k;
  // A run of its own removes the updated maps.
  EXPECT_FALSE(m.has("a_hem.rasu"));
  EXPECT_FALSE(m.has("b_hem.rasu"));
  // -nr removes only its own tile's files before processing.
  writeFile(m.d.file(demName("t0")), "old");
  // The updated maps are gone by now, and the run succeeds without them.
  r = m.run({"-nr", "5"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, " >>> processing of single tile 5 ...\n"));
  EXPECT_EQ(readFile(m.d.file(demName("t0"))), "old");
  // A negative first tile processes all tiles in this process.
  r = m.run({"-interval", "-1", "3"});
  EXPECT_TRUE(contains(r.out, " >>> processing of tiles ...  (total 8)\n"));
  EXPECT_FALSE(contains(r.out, "pseudo parallel"));
  EXPECT_NE(readFile(m.d.file(demName("t0"))), "old");
  struct Bad {
    std::vector<std::string> args;
    std::string msg;
  } bad[] = {{{"-nr", "8"}, " ERROR: given number is too big: 8 > 7 \n"},
             {{"-interval", "2", "9"}, " ERROR: given numbers too big: 9 > 7 \n"}};
  for (const Bad& b : bad) {
    r = m.run(b.args);
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.err, perrOf(b.msg));
  }
}

TEST(Plitvane, PseudoParallelRun) {
  for (int T : {9, 7}) {
    MosaicTask t;
    t.tiles = tileNames(T);
    t.amplitude = 1;
    t.coherence = 1;
    t.coverage = 0;
    // Input b is shifted by four columns so that the map holds 1, 2 and 3, and the legend has more
    // than one line to collect.
    Mosaic m({flat("a", 100, 2), flat("b", 110, 4, 8, 6, 11.004)}, t);
    ASSERT_EQ(m.hebrisk().exitCode, 0);
    RunResult r = m.run({"-resultfile"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Nine tiles fill three groups of three, while seven leave a last group of three. The message
    // still says 4 there, since it names the upper limit of a group and not its size.
    const std::vector<std::string> groups = T == 9 ? std::vector<std::string>{"3 CPUs for tiles 0 - 2", "3 CPUs for tiles 3 - 5", "3 CPUs for tiles 6 - 8"}
                                                   : std::vector<std::string>{"4 CPUs for tiles 0 - 3", "4 CPUs for tiles 4 - 6"};
    for (const std::string& g : groups)
      EXPECT_TRUE(contains(r.out, "     pseudo parallel approach on up to " + g + "\n")) << r.out;
    const std::string first = readFile(m.d.file(demName("t0")));
    for (int k = 0; k < T; ++k) {
      // The tiles are expected to be equal byte for byte, footer included, so a tile that a child
      // left cut short or made from other inputs would differ from t0.
      EXPECT_EQ(readFile(m.d.file(demName("t" + std::to_string(k)))), first) << k;
      EXPECT_TRUE(m.has(covName("t" + std::to_string(k)))) << k;
    }
    // The parent writes one legend from all tiles once every child succeeded,
    // removes the updated maps and alone writes the OK file.
    EXPECT_EQ(readFile(m.d.file("t0_cov.txt")), "1\n2\n3\n");
    EXPECT_EQ(listDir(m.d.file("OK")), std::vector<std::string>{"OK.plitvane"});
    EXPECT_FALSE(m.has("a_hem.rasu"));
    // The children log into the default log file.
    EXPECT_TRUE(contains(readFile(m.d.file("log.mos")), " >>> processing of single tile 1 ...\n"));
  }
}

TEST(Plitvane, FailingChildFailsTheRun) {
  MosaicTask t;
  // The directory nodir does not exist, so the output of tile 1 cannot be opened while its
  // neighbours on both sides have nothing in their way.
  t.tiles = {"t0", "nodir/t1", "t2"};
  t.amplitude = 1;
  t.coherence = 1;
  t.coverage = 0;
  Mosaic m({flat("a", 100, 2), flat("b", 110, 4)}, t);
  ASSERT_EQ(m.hebrisk().exitCode, 0);
  RunResult r = m.run({"-resultfile"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_TRUE(contains(r.err, perrOf("can't open file for data output layer"))) << r.err;
  // This line comes from the parent and names the tile and the child's exit status. The child's
  // own message above gives the reason, and the closing line below reports the whole run as
  // failed.
  EXPECT_TRUE(contains(r.err, " ERROR: Pseudo parallel processing of tile 1 failed: exit status 255\n")) << r.err;
  EXPECT_TRUE(contains(r.err, perrOf(" Task T1 NOT successfully finished by plitvane for B1  \n"))) << r.err;
  EXPECT_EQ(listDir(m.d.file("OK")), std::vector<std::string>{"ERROR.plitvane"});
  // One failing child does not stop the others: the tiles before and after it are written.
  EXPECT_TRUE(m.has(demName("t0")));
  EXPECT_TRUE(m.has(demName("t2")));
  // The updated maps stay for a new run; no legend is written.
  EXPECT_TRUE(m.has("a_hem.rasu"));
  EXPECT_TRUE(m.has("b_hem.rasu"));
  EXPECT_FALSE(m.has("t0_cov.txt"));
}

// Sixteen inputs: the coverage map holds the bits of inputs 0 to 14.
TEST(Plitvane, CoverageMapOfManyInputs) {
  MosaicTask t;
  t.amplitude = 1;
  t.coherence = 1;
  t.coverage = 0;
  std::vector<MosaicInput> in;
  for (int i = 0; i < 16; ++i) in.push_back(flat("i" + std::to_string(i), 100 + i, 2, 4, 2));
  Mosaic m(in, t);
  // Sixteen different letters, none contained in another, keep the inputs out of each other's
  // groups, so each counts by itself.
  m.pf.texts("r_orbit_numbers", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p"});
  RunResult r = m.run();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, " NOTE: the coverage map holds inputs 0 to 14; the bits of the 1 further inputs are left out\n"));
  const Decoded map = readRaster(m.d.file(covName("tile0")));
  // Bits 0 to 14 add up to 2^15 - 1 = 32767, the largest value of a signed 16-bit pixel. The bit
  // of a sixteenth input would be the sign.
  EXPECT_EQ(map.pixels, constant(map, 32767));
  EXPECT_EQ(readFile(m.d.file("tile0_cov.txt")), "32767\n");
  // The mean of 100 to 115 with equal weights.
  EXPECT_EQ(m.dem().pixels, constant(m.dem(), 108));
}

TEST(Plitvane, Refusals) {
  struct Case {
    const char* what;
    // A plain function pointer, to which a lambda converts only as long as it captures nothing.
    // The function is called once the inputs and the pool exist and before plitvane starts.
    void (*change)(Mosaic&);
    std::vector<std::string> errLines;
    std::string msg;
  } cases[] = {
      {"missing DEM", [](Mosaic& m) { unlink(m.d.file(demName("b")).c_str()); },
       {" ERROR: input DEM file 1 not found: b_dem.ras\n"}, " ERROR: Missing input file\n"},
      {"other corner",
       [](Mosaic& m) {
         // Size, spacing and invalid value match the other layers; the corner alone lies one pixel
         // further east.
         Raster r = geoRaster(8, 6, 16, 11.001, 48.0, kMosaicSpacing, -32767);
         r.pixels.assign(48, 1);
         writeRaster(m.d.file(demName("b")), r);
       },
       {" ERROR: inconsistent area given for 1: b_dem.ras\n"}, " ERROR: Consistency checks for input files failed\n"},
      // A height error map without footer fails as HEMorg and, tested all
      // the same, as the map of the weights.
      {"map without footer",
       [](Mosaic& m) {
         Raster r = geoRaster(8, 6, 8, 11.0, 48.0, kMosaicSpacing, 0);
         r.type = 1;
         r.footer.clear();
         r.pixels.assign(48, 2);
         writeRaster(m.d.file(hemName("a")), r);
       },
       {" ERROR: input file 0 contains no footer: a_hem.ras\n ERROR: input file 0 contains no footer: a_hem.ras\n"},
       " ERROR: Missing input file\n"},
      {"metric input",
       [](Mosaic& m) {
         Raster r = geoRaster(8, 6, 16, 11.0, 48.0, kMosaicSpacing, -32767);
         Footer f;
         // The numbers agree with those of the other layers, so the unit is what makes the
         // resolutions differ.
         f.unit = "ME";
         f.ul_n = 48.0;
         f.ul_e = 11.0;
         f.res_n = f.res_e = kMosaicSpacing;
         r.footer = footerBytes(f);
         r.pixels.assign(48, 1);
         writeRaster(m.d.file(demName("a")), r);
       },
       {" ERROR: different resolutions not supported for image 0: a_dem.ras\n"},
       " ERROR: Consistency checks for input files failed\n"},
      {"missing key", [](Mosaic& m) { m.pf.erase("f_mos_hemtile_names"); },
       {" Read:f_mos_hemtile_names:plitvane/plitvane:"}, " ERROR: Missing essential ppool key\n"},
      {"short list", [](Mosaic& m) { m.pf.texts("r_orbit_numbers", {"1"}); },
       {" ERROR: list r_orbit_numbers holds 1 entries for 2 inputs\n"}, " ERROR: Missing essential ppool key\n"},
      {"coverage and coverage map",
       [](Mosaic& m) {
         // The default task already asks for the coverage, so setting the two flags that together
         // ask for the map is enough to make the requests clash.
         m.pf.integer8("r_mos_amplitude_flag", 1);
         m.pf.integer8("r_mos_coherence_flag", 1);
       },
       {" ERROR: coverage and coverage map layers both asked for"}, " ERROR: Missing essential ppool key\n"},
      // Footer corners that are no numbers are refused by the input check.
      {"corners of no numbers",
       [](Mosaic& m) {
         for (const char* stem : {"a", "b"})
           for (const std::string& name : {demName(stem), hemName(stem), covName(stem)}) {
             // All six layers get the same text. A NaN makes every ordered comparison false, so a
             // test of the form |a - b| > limit would let it pass; the field has to be refused
             // when it is read.
             std::string bytes = readFile(m.d.file(name));
             bytes.replace(bytes.size() - 418 + kUlE, 16, "             nan");
             writeFile(m.d.file(name), bytes);
           }
       },
       {" ERROR: footer field ul_e of input file 0 holds no number: a_hem.ras\n",
        " ERROR: footer field ul_e of input file 1 holds no number: b_dem.ras\n"},
       " ERROR: Consistency checks for input files failed\n"},
      {"a statistic read by its leading digits",
       [](Mosaic& m) {
         std::string bytes = readFile(m.d.file(demName("b")));
         // A conversion such as atof stops at the letters and returns -32767, the value expected
         // there. The field must be a number to its end, apart from blanks.
         bytes.replace(bytes.size() - 418 + kInval, 16, "   -32767.0abc  ");
         writeFile(m.d.file(demName("b")), bytes);
       },
       {" ERROR: footer field inval of input file 1 holds no number: b_dem.ras\n"},
       " ERROR: Consistency checks for input files failed\n"},
      // A frame that is none would place the input at 0 or by a spacing of 0.
      {"blank upper-left northing", [](Mosaic& m) { footerOf(m, demName("b"), kUlN, std::string(16, ' ')); },
       {" ERROR: footer field ul_n of input file 1 is blank: b_dem.ras\n"},
       " ERROR: Consistency checks for input files failed\n"},
      {"spacing of NULs", [](Mosaic& m) { footerOf(m, demName("b"), kResE, std::string(16, '\0')); },
       {" ERROR: footer field pixsize_e of input file 1 is blank: b_dem.ras\n"},
       " ERROR: Consistency checks for input files failed\n"},
      {"zero spacing", [](Mosaic& m) { footerOf(m, demName("b"), kResN, "       0.0000000"); },
       {" ERROR: footer field pixsize_n of input file 1 holds no positive pixel spacing: b_dem.ras\n"},
       " ERROR: Consistency checks for input files failed\n"},
      {"negative spacing", [](Mosaic& m) { footerOf(m, demName("b"), kResE, "      -0.0002500"); },
       {" ERROR: footer field pixsize_e of input file 1 holds no positive pixel spacing: b_dem.ras\n"},
       " ERROR: Consistency checks for input files failed\n"},
      {"list beyond 9999 entries",
       [](Mosaic& m) { m.pf.texts("f_source_ids", std::vector<std::string>(10000, "S")); },
       {": `list of 10000 entries, at most 9999 are allowed'\n"}, " ERROR: Missing essential ppool key\n"},
  };
  for (const Case& c : cases) {
    // Each case starts from inputs and a pool of its own, so a change cannot reach the next one.
    Mosaic m({flat("a", 100, 2), flat("b", 110, 4)});
    c.change(m);
    RunResult r = m.run({"-resultfile"});
    EXPECT_EQ(r.exitCode, 255) << c.what;
    for (const std::string& l : c.errLines) EXPECT_TRUE(contains(r.err, l)) << c.what << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, perrOf(c.msg))) << c.what << "\n" << r.err;
    // A refused task must leave no output layer behind, so the checks have to finish before the
    // first one is created.
    EXPECT_FALSE(m.has(demName("tile0"))) << c.what;
    EXPECT_FALSE(m.has(hemName("tile0"))) << c.what;
    EXPECT_TRUE(m.has("OK/ERROR.plitvane")) << c.what;
  }
}

}  // namespace
