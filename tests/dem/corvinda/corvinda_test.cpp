// corvinda from the build: command line, the pasting rule, the checks
// against the first input, frames across Greenwich and the date line, fast
// and line-by-line pasting, DTED cells, -w areas, limits, failed writes, and
// mosaics compared with gdalwarp.
#include "dted_fixture.h"
#include "gdal_fixture.h"
#include "tool_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace testsupport;
using namespace demfix;

namespace {

// Marks invalid pixels in the tiles' footers and fills mosaic pixels that no input covers. It
// equals the -o default in the usage text, and warp() hands gdalwarp the same number, so pixel
// vectors can be compared directly.
constexpr double kBad = -32767;
constexpr double kDeg = 0.1;  // pixel spacing of the tiles: 360 arc seconds

// Runs inside the temporary directory, which is why the tests pass bare file names and expect bare
// names in the messages.
RunResult cor(const TempDir& d, const std::vector<std::string>& args) { return tool("corvinda", args, d.path()); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A tile of 16 bits (or depth) from (west, north), spacing kDeg given in
// arc seconds ("SE"), pixel (col, row) = value(col, row).
Raster tile(int width, int height, double west, double north, const std::function<double(int, int)>& value,
            int depth = 16, double inval = kBad) {
  // The footer made here replaces the one from geoRaster: corners stay in degrees while the
  // spacing is in arc seconds, so a mosaic must convert 360 to 0.1 before it can count columns.
  Raster r = geoRaster(width, height, depth, west, north, kDeg, inval);
  Footer f;
  f.unit = "SE";
  f.ul_n = north;
  f.ul_e = west;
  // The lower right corner is the outer edge of the last pixel, not its centre. Ten columns from
  // 11.0 end at 12.0, so a tile starting at 12.0 adjoins without gap or overlap.
  f.lr_n = north - height * kDeg;
  f.lr_e = west + width * kDeg;
  f.res_n = f.res_e = kDeg * 3600;
  f.inval = inval;
  r.footer = footerBytes(f);
  fill(r, value);
  return r;
}

// The inputs written under their names, the mosaic of them with the options.
RunResult paste(const TempDir& d, const std::vector<std::pair<std::string, Raster>>& inputs,
                const std::vector<std::string>& options, const std::string& out = "out.ras") {
  // Argument order is pasting order, so the sequence of the inputs decides which one wins in an
  // overlap. Options follow the inputs and the output stays last; a test may therefore put further
  // input names at the front of the options.
  std::vector<std::string> args;
  for (const auto& in : inputs) {
    writeRaster(d.file(in.first), in.second);
    args.push_back(in.first);
  }
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(out);
  return cor(d, args);
}

Decoded pasted(const TempDir& d, const std::vector<std::pair<std::string, Raster>>& inputs,
               const std::vector<std::string>& options) {
  // A failing run is recorded with EXPECT because ASSERT can't be used in a function that returns
  // a value. Callers assert the width before they read pixels.
  RunResult r = paste(d, inputs, options);
  EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
  return fileExists(d.file("out.ras")) ? readRaster(d.file("out.ras")) : Decoded{};
}

TEST(Corvinda, UsageVersionAndRefusedCommandLines) {
  TempDir d;
  RunResult r = cor(d, {});
  EXPECT_EQ(r.exitCode, 0);
  // rfind with start position 0 can match at the beginning alone, so a result of 0 means that the
  // output starts with this text.
  EXPECT_EQ(r.out.rfind(" \n SYNTAX: corvinda <input(s)> [options] <output>\n\n"
                        " Input filename(s) may include wildcards  * or ?\n",
                        0),
            0u)
      << r.out;
  EXPECT_TRUE(contains(r.out, " Defaults: -f 100 -o -32767 -a.lsl 1\n\n"));
  r = cor(d, {"-version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "corvinda Revision: 2.14  Date: 2007/11/23 15:00:33 \n");
  writeRaster(d.file("a.ras"), tile(4, 4, 11, 48, [](int, int) { return 1; }));
  // The last argument is the output name and is not available to options: in a.ras -f o.ras
  // nothing is left for -f. The area from 11 to 11 in the east direction has zero width and so
  // holds no pixel.
  const struct {
    std::vector<std::string> args;
    std::string msg;
  } cases[] = {
      {{"a.ras"}, "wrong usage - just type corvinda to find out correct usage"},
      {{"a.ras", "-q", "o.ras"}, "unrecognised option"},
      {{"a.ras", "-f", "o.ras"}, " option -f needs one parameter"},
      {{"a.ras", "-o", "o.ras"}, " option -o needs one parameter"},
      {{"a.ras", "-w", "1", "2", "3", "o.ras"}, " option -w needs 4 parameters"},
      {{"a.ras", "-w", "11", "48", "11", "47", "o.ras"}, "output area -w holds no pixel"},
      // Values that are no numbers are refused, not read by their leading part.
      {{"a.ras", "-w", "11", "48", "1x", "47", "o.ras"}, " option -w needs a number, not '1x'"},
      {{"a.ras", "-o", "n/a", "o.ras"}, " option -o needs a number, not 'n/a'"},
      {{"a.ras", "-f", "1oo", "o.ras"}, " option -f needs a whole number, not '1oo'"},
      {{"a.ras", "-lsl", "all", "o.ras"}, " option -lsl needs a whole number, not 'all'"},
  };
  for (const auto& c : cases) {
    r = cor(d, c.args);
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    // Compares the end of the error text, since other output may come before the message. The size
    // is tested first because the subtraction is unsigned and would wrap if the text were shorter
    // than the message.
    EXPECT_TRUE(r.err.size() >= perrText("corvinda", c.msg).size() &&
                r.err.substr(r.err.size() - perrText("corvinda", c.msg).size()) == perrText("corvinda", c.msg))
        << c.msg << r.err;
    EXPECT_FALSE(fileExists(d.file("o.ras"))) << c.msg;
  }
  // Four bytes can't hold the 32-byte header. The file is dropped from the list, and as it was the
  // sole input, the empty list then ends the run.
  writeFile(d.file("short.ras"), "tiny");
  r = cor(d, {"short.ras", "o.ras"});
  EXPECT_EQ(r.err, " ERROR: can't read first 32 bytes of input file short.ras\n" +
                       perrText("corvinda", "List of successfully checked input files is empty"));
}

TEST(Corvinda, OutputTypes) {
  TempDir d;
  const Raster a = tile(4, 2, 11, 48, [](int c, int r) { return c + 10 * r; });
  // Type 7 is not accepted but replaced by 100 with a notice on standard output, and the run still
  // succeeds.
  RunResult r = paste(d, {{"a.ras", a}}, {"-lsl", "0", "-n", "-f", "7"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, " type 7 reset to type 100\n");
  Decoded o = readRaster(d.file("out.ras"));
  // Without -big the stored type word is 1000 above the type: 1100 for type 100 here and 1001 for
  // type 1 below. With -big it is plain 100, and the decoded pixels are the same either way.
  EXPECT_EQ(o.rawType(), 1100);
  EXPECT_EQ(o.pixels, a.pixels);
  EXPECT_EQ(o.footer.size(), 418u);

  ASSERT_EQ(paste(d, {{"a.ras", a}}, {"-lsl", "0", "-n", "-f", "0"}).exitCode, 0);
  // Type 0 has neither header nor footer: 4 columns by 2 rows by 2 bytes is 16.
  EXPECT_EQ(readFile(d.file("out.ras")).size(), 16u);  // bare rows
  ASSERT_EQ(paste(d, {{"a.ras", a}}, {"-lsl", "0", "-n", "-f", "1"}).exitCode, 0);
  Decoded t1 = readRaster(d.file("out.ras"));
  EXPECT_EQ(t1.rawType(), 1001);
  EXPECT_EQ(t1.footer, "");
  ASSERT_EQ(paste(d, {{"a.ras", a}}, {"-lsl", "0", "-n", "-big"}).exitCode, 0);
  EXPECT_EQ(readRaster(d.file("out.ras")).rawType(), 100);
  EXPECT_EQ(readRaster(d.file("out.ras")).pixels, a.pixels);
}

TEST(Corvinda, LaterInputWinsWhereItIsValid) {
  // a and b overlap in columns 5 to 9; b is invalid at its column 1 (output
  // column 6), a at output column 6 of row 2.
  const Raster a = tile(10, 6, 11.0, 48.0, [](int c, int r) { return r == 2 && c == 6 ? kBad : 100 + c; });
  // b starts half a degree east of a, which is 5 spacings, so its column 1 falls on output column
  // 6. The mosaic runs from 11.0 to 12.5, 15 columns.
  const Raster b = tile(10, 6, 11.5, 48.0, [](int c, int) { return c == 1 ? kBad : 200 + c; });
  // -n is already among the options, so the first round just repeats it and tests line-by-line
  // pasting; the second round adds -x for the fast way. Both must give the same pixels.
  for (const char* mode : {"-n", "-x"}) {
    TempDir d;
    RunResult r = paste(d, {{"a.ras", a}, {"b.ras", b}}, {"-lsl", "1", "-n", mode});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Decoded o = readRaster(d.file("out.ras"));
    ASSERT_EQ(o.width(), 15);
    ASSERT_EQ(o.height(), 6);
    for (int row = 0; row < 6; ++row)
      for (int c = 0; c < 15; ++c) {
        // In column 8 the later input shows its column 3, so 203 is expected and not a's 108.
        double expect = c >= 5 ? 200 + (c - 5) : 100 + c;
        if (c == 6) expect = row == 2 ? kBad : 106;  // b invalid: a shows, unless invalid too
        EXPECT_EQ(o.at(c, row), expect) << mode << " " << c << "," << row;
      }
    // Of the two invalid spots just row 2 of column 6 stays invalid, because there neither input
    // has a value. In the other rows of that column a fills the hole in b.
    EXPECT_EQ(o.field(kNinval), 1);
    EXPECT_EQ(o.field(kUlE), 11);
    EXPECT_NEAR(o.field(kLrE), 12.5, 1e-7);
    // The inputs give 360 with unit SE; the mosaic's footer holds degrees, 360 / 3600 = 0.1, and
    // its unit field says so.
    EXPECT_EQ(o.field(kResE), kDeg);
    EXPECT_EQ(o.text(kUnit, 2), "DE");
    EXPECT_EQ(o.text(kGeocode, 16), "VIZ GEO         ");
    EXPECT_TRUE(contains(r.out, " List of successfully checked input files: (total 2)\n"
                                "  1) Type:  srf  Name: a.ras\n"
                                "       Frame:   11.000000  48.000000   12.000000  47.400000  Inv -32767.000000\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out, " Output file type 100  size (c/r/bpp) 15*6*16\n")) << r.out;
  }
}

TEST(Corvinda, MismatchedInputStopsBeforeAnyOutput) {
  const Raster a = tile(4, 4, 11, 48, [](int, int) { return 1; });
  Raster otherCode = tile(4, 4, 11.4, 48, [](int, int) { return 2; });
  // The replacement has the same length as what it overwrites, so the fields behind it keep their
  // fixed positions.
  otherCode.footer.replace(0, 4, "XYZ ");
  Raster otherUnit = otherCode;
  // The whole footer is built anew, which brings back the default geocode. This input then differs
  // in unit and spacing but not in geocode.
  otherUnit.footer = footerBytes([] {
    Footer f;
    f.unit = "ME";
    f.ul_e = 500000;
    f.ul_n = 5000000;
    f.res_e = f.res_n = 360;
    return f;
  }());
  // 180 arc seconds are 0.05 degrees, and four pixels of that span the 0.2 degrees between the
  // corners. The footer is consistent in itself and differs from a.ras in spacing alone.
  const Raster otherSpacing = [] {
    Raster r = tile(4, 4, 11.4, 48, [](int, int) { return 3; });
    Footer f;
    f.unit = "SE";
    f.ul_n = 48;
    f.ul_e = 11.4;
    f.lr_n = 47.8;
    f.lr_e = 11.6;
    f.res_n = f.res_e = 180;
    r.footer = footerBytes(f);
    return r;
  }();
  const struct {
    Raster b;
    std::string report;
  } cases[] = {
      {otherCode, " ERROR: geocode doesnt fit for input image: b.ras\n igeocode:XYZ GEO     : versus geocode:VIZ GEO     :\n"},
      {otherUnit, " ERROR: output pixel units do not fit for input image: b.ras\n fin.unit:ME: versus unit:DE:\n"
                  " ERROR: different resolutions not supported for image: b.ras  ea/no 360.000000 vs 0.100000  "
                  "360.000000 vs 0.100000\n"},
      {otherSpacing, " ERROR: different resolutions not supported for image: b.ras  ea/no 0.050000 vs 0.100000  "
                     "0.050000 vs 0.100000\n"},
  };
  for (const auto& c : cases) {
    TempDir d;
    // An existing output shows that the checks run before the output is opened for writing: its
    // old content must survive the refused run.
    writeFile(d.file("out.ras"), "older mosaic");
    RunResult r = paste(d, {{"a.ras", a}, {"b.ras", c.b}}, {"-lsl", "0"});
    EXPECT_EQ(r.exitCode, 255);
    // The full error text is compared. For the input in metres it holds two reports, so checking
    // goes on after the first mismatch, and the closing message comes once at the end.
    EXPECT_EQ(r.err, c.report + perrText("corvinda", "Problem with input file(s) - please check it")) << r.err;
    EXPECT_EQ(readFile(d.file("out.ras")), "older mosaic");
    // The listing also shows that no temporary file is left behind.
    EXPECT_EQ(listDir(d.path()), (std::vector<std::string>{"a.ras", "b.ras", "out.ras"}));
  }
}

TEST(Corvinda, UnreadableInputsAreLeftOut) {
  TempDir d;
  const Raster good = tile(4, 2, 11, 48, [](int c, int) { return c; });
  Raster rgb = tile(4, 2, 11.4, 48, [](int, int) { return 0x010203; }, 24);
  Raster plain = tile(4, 2, 11.4, 48, [](int, int) { return 5; });
  // Type 1 has no footer, so the raster is readable but nothing says where it lies.
  plain.type = 1;
  plain.footer.clear();
  Raster shortTrailer = tile(4, 2, 11.4, 48, [](int, int) { return 6; });
  // 100 bytes are less than the 418 of a footer, and such a remainder is reported as no footer at
  // all.
  shortTrailer.footer.resize(100);
  writeRaster(d.file("cut.ras"), tile(40, 40, 11.4, 48, [](int, int) { return 7; }));
  // 40 by 40 pixels of 16 bits need 3200 bytes behind the 32-byte header; cutting at 1000 loses
  // most rows and the footer. The report names the size, not the absent footer.
  writeFile(d.file("cut.ras"), readFile(d.file("cut.ras")).substr(0, 1000));
  writeRaster(d.file("rgb.ras"), rgb);
  writeRaster(d.file("plain.ras"), plain);
  writeRaster(d.file("short.ras"), shortTrailer);
  // An 8-bit header of the widest width and no rows: its pad pixel would
  // overflow the row length.
  std::string wide = encode(tile(4, 2, 11.4, 48, [](int, int) { return 8; }, 8));
  // Bytes 4 to 11 of the header are width and height. The explicit length 8 is needed because the
  // literal contains zero bytes, at which a plain C string would end.
  wide.replace(4, 8, std::string("\x7f\xff\xff\xff\0\0\0\0", 8));
  writeFile(d.file("wide.ras"), wide);
  // The five unusable files come in through the options and so follow good.ras on the command
  // line. They are reported in that order and skipped, and the mosaic is made from good.ras alone.
  RunResult r = paste(d, {{"good.ras", good}},
                      {"rgb.ras", "plain.ras", "short.ras", "cut.ras", "wide.ras", "-lsl", "0", "-n"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err,
            " ERROR: input depth 24 bits not supported for: rgb.ras\n"
            " ERROR: input file contains no footer: plain.ras\n"
            " ERROR: input file contains no footer: short.ras\n"
            " ERROR: input file is too small: cut.ras\n"
            " ERROR: input file is too small: wide.ras\n");
  EXPECT_EQ(readRaster(d.file("out.ras")).pixels, good.pixels);

  // A footer number that is not wholly a number fails the run.
  Raster bad = tile(4, 2, 11.4, 48, [](int, int) { return 9; });
  // A broken footer number is treated more strictly than the files above: the run ends with an
  // error although good.ras could be pasted. The new text is 16 characters long, the width of a
  // footer field.
  bad.footer.replace(kLrN, 16, "      47.99x    ");
  writeRaster(d.file("bad.ras"), bad);
  r = cor(d, {"good.ras", "bad.ras", "-lsl", "0", "o.ras"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, " ERROR: footer field lr_n of input file holds no number: bad.ras\n" +
                       perrText("corvinda", "Problem with input file(s) - please check it"));
  EXPECT_FALSE(fileExists(d.file("o.ras")));

  // A frame that is none fails the run the same way.
  const struct {
    size_t at;
    std::string field, name, msg;
  } frames[] = {{kUlN, std::string(16, ' '), "ul_n", "is blank"},
                {kResE, std::string(16, '\0'), "pixsize_e", "is blank"},
                {kResN, "       0.0000000", "pixsize_n", "holds no positive pixel spacing"},
                {kResE, "      -0.1000000", "pixsize_e", "holds no positive pixel spacing"}};
  for (const auto& c : frames) {
    Raster none = tile(4, 2, 11.4, 48, [](int, int) { return 9; });
    none.footer.replace(c.at, 16, c.field);
    writeRaster(d.file("none.ras"), none);
    r = cor(d, {"good.ras", "none.ras", "-lsl", "0", "o.ras"});
    EXPECT_EQ(r.exitCode, 255) << c.name;
    EXPECT_EQ(r.err, " ERROR: footer field " + c.name + " of input file " + c.msg + ": none.ras\n" +
                         perrText("corvinda", "Problem with input file(s) - please check it"));
    EXPECT_FALSE(fileExists(d.file("o.ras")));
  }

  // What is no raster is read as DTED: an unknown layout fails the run, a
  // file shorter than the DTED header records stops it at once.
  writeFile(d.file("text.dat"), std::string(900, 'x'));
  r = cor(d, {"good.ras", "text.dat", "-lsl", "0", "o.ras"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, " ERROR: input file format unknown: text.dat\n" +
                       perrText("corvinda", "Problem with input file(s) - please check it"));
  // 900 bytes were enough for the 808 header bytes, so the layout was examined and found unknown.
  // 100 bytes fail at the read itself, and the message about problem inputs doesn't follow.
  writeFile(d.file("text.dat"), std::string(100, 'x'));
  r = cor(d, {"good.ras", "text.dat", "-lsl", "0", "o.ras"});
  EXPECT_EQ(r.err, perrText("corvinda", "can't read 808 DTED header record bytes "));
  EXPECT_FALSE(fileExists(d.file("o.ras")));
}

TEST(Corvinda, FramesAcrossTheDateLineAndGreenwich) {
  TempDir d;
  // 179 to 180 and -180 to -179: handled in [0, 360), the frame runs to 181.
  const Raster east = tile(10, 4, 179, 10, [](int c, int) { return c; });
  const Raster west = tile(10, 4, -180, 10, [](int c, int) { return 50 + c; });
  // Each tile is one degree wide, so together they need 20 columns. Taken in [-180, 180) the frame
  // would run from -180 to 180 and have 3600.
  Decoded o = pasted(d, {{"e.ras", east}, {"w.ras", west}}, {"-lsl", "0", "-n"});
  ASSERT_EQ(o.width(), 20);
  for (int c = 0; c < 20; ++c) EXPECT_EQ(o.at(c, 3), c < 10 ? c : 50 + c - 10) << c;
  EXPECT_EQ(o.field(kUlE), 179);
  EXPECT_EQ(o.field(kLrE), -179);  // 181 written in [-180, 180)

  // -1 to 0 and 0 to 1: the frame stays in [-180, 180).
  const Raster left = tile(10, 4, -1, 10, [](int c, int) { return c; });
  const Raster right = tile(10, 4, 0, 10, [](int c, int) { return 20 + c; });
  // The opposite case: in [0, 360) the left tile would lie at 359 to 360 and the right one at 0 to
  // 1, again 3600 columns. Which range to use must depend on the inputs.
  Decoded g = pasted(d, {{"l.ras", left}, {"r.ras", right}}, {"-lsl", "0", "-n"});
  ASSERT_EQ(g.width(), 20);
  for (int c = 0; c < 20; ++c) EXPECT_EQ(g.at(c, 0), c < 10 ? c : 20 + c - 10) << c;
  EXPECT_EQ(g.field(kUlE), -1);
  EXPECT_EQ(g.field(kLrE), 1);
}

TEST(Corvinda, RoundedFrameHasEvenSizes) {
  TempDir d;
  // 9 x 7 pixels from 11.05 E, 48.05 N: widened by a spacing and snapped to
  // whole 1/120 degree, then made even.
  RunResult r = paste(d, {{"a.ras", tile(9, 7, 11.05, 48.05, [](int c, int) { return c; })}}, {"-lsl", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Truncation lowers these positive numbers, which moves south and west outward. North and east
  // need the added 1 to move outward as well.
  const double north = (std::trunc((48.05 + kDeg) * 120) + 1) / 120;
  const double south = std::trunc((47.35 - kDeg) * 120) / 120;
  const double west = std::trunc((11.05 - kDeg) * 120) / 120;
  const double east = (std::trunc((11.95 + kDeg) * 120) + 1) / 120;
  int cols = static_cast<int>(std::trunc((east - west) / kDeg + 0.5));
  int rows = static_cast<int>(std::trunc((north - south) / kDeg + 0.5));
  // A frame about 1.1 degrees wide gives 11 columns, made 12, and about 0.9 degrees high gives 9
  // rows, made 10.
  cols += cols % 2;
  rows += rows % 2;
  Decoded o = readRaster(d.file("out.ras"));
  EXPECT_EQ(o.width(), cols);
  EXPECT_EQ(o.height(), rows);
  EXPECT_EQ(cols % 2, 0);
  EXPECT_NEAR(o.field(kUlN), north, 1e-7);
  EXPECT_NEAR(o.field(kUlE), west, 1e-7);
  EXPECT_TRUE(contains(r.out, " Initial Frame   11.050000  48.050000   11.950000  47.350000\n")) << r.out;
  // The input lands where its corner falls: whole spacings from the frame.
  const int c0 = static_cast<int>(std::trunc((11.05 - west) / kDeg + 0.5));
  const int r0 = static_cast<int>(std::trunc((north - 48.05) / kDeg + 0.5));
  EXPECT_EQ(o.at(c0, r0), 0);
  EXPECT_EQ(o.at(c0 + 8, r0 + 6), 8);
  // The column just left of the tile belongs to the widened margin, where no input has a value.
  EXPECT_EQ(o.at(c0 - 1, r0), kBad);
  // 12 by 10 pixels less the 63 of the tile leaves 57 unfilled.
  EXPECT_EQ(o.field(kNinval), cols * rows - 63);
}

TEST(Corvinda, FastAndLinePastingWriteTheSameFile) {
  // The tiles overlap with different offsets: c.ras lies over the upper left corner of a.ras, and
  // b.ras starts three columns right of it and two rows down. The holes in a.ras make both ways of
  // pasting decide pixel by pixel.
  std::vector<std::pair<std::string, Raster>> sixteen = {
      {"a.ras", tile(7, 5, 11.0, 48.0, [](int c, int r) { return (c * r) % 5 == 0 ? kBad : c * 100 + r; })},
      {"b.ras", tile(6, 8, 11.3, 47.8, [](int c, int r) { return -c - r; })},
      {"c.ras", tile(3, 3, 10.8, 48.1, [](int c, int r) { return 7 * c + r; })}};
  std::vector<std::pair<std::string, Raster>> bytes, floats;  // the same inputs in 8 and 32 bits
  for (const auto& in : sixteen) {
    Raster b = in.second, f = in.second;
    b.depth = 8;
    f.depth = 32;
    f.type = 200;
    // Eight bits can't hold -32767, so invalid pixels become 0, and the footer's invalid value
    // must be changed with them.
    for (double& v : b.pixels) v = v == kBad ? 0 : std::fabs(v);
    b.footer.replace(kInval, 16, numberField(0));
    // Dividing by 8 is exact in binary floating point, so -32767 / 8 = -4095.875 is still matched
    // when the pixel is compared with the footer's invalid value.
    for (double& v : f.pixels) v = v / 8;
    f.footer.replace(kInval, 16, numberField(kBad / 8));
    bytes.push_back({in.first, b});
    floats.push_back({in.first, f});
  }
  for (const std::vector<std::pair<std::string, Raster>>* set : {&sixteen, &bytes, &floats}) {
    for (const bool round : {false, true}) {
      TempDir d;
      std::vector<std::string> options{"-lsl", "0"};
      if (!round) options.push_back("-n");
      ASSERT_EQ(paste(d, *set, options, "line.ras").exitCode, 0);
      options.push_back("-x");
      ASSERT_EQ(paste(d, *set, options, "fast.ras").exitCode, 0);
      // Compares whole files, so header, rows and footer statistics must agree byte for byte, not
      // just the pixels.
      EXPECT_EQ(readFile(d.file("fast.ras")), readFile(d.file("line.ras"))) << set->front().second.depth << round;
    }
  }
}

TEST(Corvinda, EightBitRowsAndInvalidValues) {
  TempDir d;
  // Odd widths: the inputs' pad bytes (set to 99) are never pasted.
  std::vector<std::pair<std::string, Raster>> odd = {
      {"a.ras", tile(5, 3, 11.0, 48, [](int c, int r) { return 10 * r + c + 1; }, 8, 0)},
      {"b.ras", tile(5, 3, 11.5, 48, [](int c, int r) { return 100 + 10 * r + c; }, 8, 0)}};
  for (auto& in : odd) {
    writeRaster(d.file(in.first), in.second);
    std::string b = readFile(d.file(in.first));
    // A row of 5 pixels is stored in 6 bytes to keep its length even. After the 32 header bytes
    // the pad of row r is at 32 + 6 * r + 5.
    for (int r = 0; r < 3; ++r) b[32 + 6 * r + 5] = 99;
    writeFile(d.file(in.first), b);
  }
  // Calls cor() and not paste(), which would write the inputs again and lose the altered pad
  // bytes.
  RunResult r = cor(d, {"a.ras", "b.ras", "-lsl", "0", "-n", "out.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Decoded o = readRaster(d.file("out.ras"));
  ASSERT_EQ(o.width(), 10);
  // Column 5 is the critical one: if a.ras were pasted with its pad, or b.ras shifted by it, 120
  // would not be found there.
  for (int c = 0; c < 10; ++c) EXPECT_EQ(o.at(c, 2), c < 5 ? 21 + c : 120 + c - 5) << c;
  // One input of odd width: an odd output width with its pad byte.
  ASSERT_EQ(cor(d, {"a.ras", "-lsl", "0", "-n", "one.ras"}).exitCode, 0);
  Decoded one = readRaster(d.file("one.ras"));
  EXPECT_EQ(one.width(), 5);
  // Word 4 of the header is the length of the pixel data: 3 rows of 6 bytes, pad included.
  EXPECT_EQ(one.words[4], 18u);
  EXPECT_EQ(one.pixels, odd[0].second.pixels);

  // Invalid -32767 in 8 bits: pixels no input fills are stored as 0 and
  // counted invalid, in both modes; the input's own zeros stay valid.
  const Raster p = tile(4, 2, 11.0, 48, [](int c, int) { return c; }, 8);
  // p covers columns 0 to 3 and q, 0.6 degrees further east, columns 6 to 9, so columns 4 and 5
  // have no source.
  const Raster q = tile(4, 2, 11.6, 48, [](int c, int) { return 9 + c; }, 8);
  for (const char* mode : {"-n", "-x"}) {
    TempDir e;
    Decoded m = pasted(e, {{"p.ras", p}, {"q.ras", q}}, {"-lsl", "0", "-n", mode});
    ASSERT_EQ(m.width(), 10);
    EXPECT_EQ(m.at(0, 0), 0);
    EXPECT_EQ(m.at(4, 0), 0);
    EXPECT_EQ(m.at(6, 1), 9);
    // p's zeros in column 0 look the same in the file as the filled pixels. The count must
    // therefore come from what was pasted, not from the stored bytes, or it would be 6.
    EXPECT_EQ(m.field(kNinval), 4);  // columns 4 and 5 of both rows
    EXPECT_EQ(m.field(kMin), 0);
    EXPECT_EQ(m.field(kInval), kBad);
  }
}

TEST(Corvinda, DtedCells) {
  if (!haveGdal()) GTEST_SKIP() << "GDAL not installed";
  TempDir d;
  std::vector<double> values(121 * 121);
  for (int r = 0; r < 121; ++r)
    for (int c = 0; c < 121; ++c) values[static_cast<size_t>(r) * 121 + c] = (r * 3 + c * 5) % 700 - 250;
  // One void post in the top row, column 5; the invalid count of 1 below depends on it.
  values[5] = kBad;
  std::string err;
  const std::string cell = writeDtedCell(d.path(), "n47e011.dt0", 11, 47, values, &err);
  ASSERT_FALSE(cell.empty()) << err;
  // GDAL's reading of the cell is the reference, so the change from DTED's columns running south
  // to north into rows from the north is checked independently.
  const std::vector<double> gdal = gdalValues(cell);
  ASSERT_EQ(gdal.size(), 121u * 121u);
  for (const char* mode : {"-n", "-x"}) {
    RunResult r = cor(d, {"n47e011.dt0", "-lsl", "0", "-n", mode, "out.ras"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Decoded o = readRaster(d.file("out.ras"));
    EXPECT_EQ(o.depth(), 16);
    EXPECT_EQ(o.pixels, gdal) << mode;
    EXPECT_EQ(o.field(kNinval), 1);
    EXPECT_EQ(o.field(kUlN), 48);
    EXPECT_EQ(o.field(kUlE), 11);
    // A cell has 121 posts over one degree, and the mosaic gives each a full pixel of 1/120 degree
    // starting at the post. The east and south edges therefore lie one spacing beyond the degree.
    EXPECT_NEAR(o.field(kLrE), 12 + 1.0 / 120, 1e-7);
    EXPECT_NEAR(o.field(kLrN), 47 - 1.0 / 120, 1e-7);
  }

  // A raster of the same spacing beside it: depth 16 for an 8-bit raster.
  Raster bytes = geoRaster(4, 121, 8, 12 + 1.0 / 120, 48, 1.0 / 120, 0);
  fill(bytes, [](int c, int r) { return 1 + c + r % 50; });
  writeRaster(d.file("b.ras"), bytes);
  RunResult r = cor(d, {"n47e011.dt0", "b.ras", "-lsl", "1", "-n", "mix.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "  1) Type: DTED0 Name: n47e011.dt0\n")) << r.out;
  Decoded m = readRaster(d.file("mix.ras"));
  EXPECT_EQ(m.depth(), 16);
  ASSERT_EQ(m.width(), 125);
  EXPECT_EQ(m.at(120, 60), gdal[60 * 121 + 120]);
  // First column of the raster in row 60: 1 + 0 + 60 % 50 = 11.
  EXPECT_EQ(m.at(121, 60), 11);

  // A cell cut short of its records is left out.
  writeFile(d.file("cut.dt0"), readFile(cell).substr(0, 20000));
  r = cor(d, {"cut.dt0", "b.ras", "-lsl", "0", "-n", "cut.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, " ERROR: DTED file too small for its 121 records of 121 values: cut.dt0\n");
  EXPECT_EQ(readRaster(d.file("cut.ras")).width(), 4);
}

// Small cells of each first record (the user header, a tape label before
// it, the data set identification alone), west and south of Greenwich too,
// paste their posts where their closed form puts them; GDAL reads the same
// posts from the user-header cell.
TEST(Corvinda, DtedLeadRecords) {
  TempDir d;
  // Column 0 gives -5, -12 and -19, so negative heights are covered, which DTED stores as sign and
  // magnitude. Unequal steps by column and row make a swapped or flipped axis show up.
  auto height = [](int col, int row) { return col == 2 && row == 1 ? -32767 : 30 * col - 7 * row - 5; };
  for (const char* lead : {"UHL", "HDR", "DSI"}) {
    for (int lon : {11, -3}) {
      DtedCell c;
      c.lead = lead;
      c.lon = lon;
      c.lat = lon < 0 ? -2 : 47;
      c.cols = 4;
      c.rows = 3;
      c.value = height;
      writeFile(d.file("c.dt0"), dtedCell(c));
      const std::string what = std::string(lead) + " " + std::to_string(lon);
      RunResult r = cor(d, {"c.dt0", "-lsl", "0", "-n", "out.ras"});
      ASSERT_EQ(r.exitCode, 0) << what << r.err;
      Decoded o = readRaster(d.file("out.ras"));
      ASSERT_EQ(o.width(), 4) << what;
      ASSERT_EQ(o.height(), 3) << what;
      for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) EXPECT_EQ(o.at(col, row), height(col, row)) << what << " " << col << " " << row;
      EXPECT_EQ(o.field(kUlE), lon) << what;
      // The cell's latitude is that of its southernmost row. Three rows lie two intervals of 30
      // arc seconds apart, so the top is 60 / 3600 degree higher.
      EXPECT_NEAR(o.field(kUlN), c.lat + 2 * 30 / 3600.0, 1e-7) << what;
      if (std::string(lead) == "UHL" && haveGdal()) {
        std::vector<double> expected;
        for (int row = 0; row < 3; ++row)
          for (int col = 0; col < 4; ++col) expected.push_back(height(col, row));
        EXPECT_EQ(gdalValues(d.file("c.dt0")), expected) << what;
      }
    }
  }
}

TEST(Corvinda, AreaBecomesTheOutputFrame) {
  TempDir d;
  const Raster a = tile(10, 10, 11, 48, [](int c, int r) { return c + 100 * r; });
  const Raster b = tile(10, 10, 12, 48, [](int c, int r) { return 50 + c + 100 * r; });
  for (const char* mode : {"-n", "-x"}) {
    // The area is given as west, north, east, south. It starts 5 columns and 3 rows into a.ras and
    // takes 5 columns from it and 8 from b.ras. The -x round has no -n, yet the frame must be
    // exactly the area, without rounding.
    Decoded o = pasted(d, {{"a.ras", a}, {"b.ras", b}}, {"-lsl", "0", mode, "-w", "11.5", "47.7", "12.8", "47.2"});
    ASSERT_EQ(o.width(), 13);
    ASSERT_EQ(o.height(), 5);
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 13; ++c)
        EXPECT_EQ(o.at(c, r), c < 5 ? 5 + c + 100 * (r + 3) : 50 + c - 5 + 100 * (r + 3)) << c << "," << r;
    EXPECT_EQ(o.field(kUlE), 11.5);
    EXPECT_NEAR(o.field(kLrE), 12.8, 1e-7);
  }
  // An area reaching past the inputs, its longitudes given in [0, 360).
  const Raster g = tile(10, 10, -0.5, 1, [](int c, int) { return c; });
  // 359.3 stands for -0.7, so the area is 14 columns wide. The tile begins at -0.5 and fills
  // columns 2 to 11; two columns on either side keep the fill value.
  Decoded o = pasted(d, {{"g.ras", g}}, {"-lsl", "0", "-w", "359.3", "1", "0.7", "0"});
  ASSERT_EQ(o.width(), 14);
  for (int c = 0; c < 14; ++c) EXPECT_EQ(o.at(c, 0), c < 2 || c >= 12 ? kBad : c - 2) << c;
  EXPECT_NEAR(o.field(kUlE), -0.7, 1e-7);
}

TEST(Corvinda, MetricTilesKeepTheirEastings) {
  TempDir d;
  auto utm = [](double east, double value) {
    Raster r = geoRaster(4, 3, 16, 0, 0, 1, kBad);
    Footer f;
    f.geocode = "VIZ TM  UT32WG84";
    f.unit = "ME";
    f.ul_e = east;
    f.ul_n = 5400000;
    // Four pixels of 25 m make 100 m, so the tile at 500100 adjoins the one at 500000.
    f.lr_e = east + 4 * 25;
    f.lr_n = 5400000 - 3 * 25;
    f.res_e = f.res_n = 25;
    r.footer = footerBytes(f);
    r.pixels.assign(12, value);
    return r;
  };
  Decoded o = pasted(d, {{"a.ras", utm(500000, 1)}, {"b.ras", utm(500100, 2)}}, {"-lsl", "0", "-n"});
  ASSERT_EQ(o.width(), 8);
  EXPECT_EQ(o.at(3, 0), 1);
  EXPECT_EQ(o.at(4, 0), 2);
  // Eastings must bypass the longitude handling: brought into [0, 360), 500000 would turn into
  // 320.
  EXPECT_EQ(o.field(kUlE), 500000);
  EXPECT_EQ(o.field(kLrE), 500200);
  EXPECT_EQ(o.text(kUnit, 2), "ME");
}

TEST(Corvinda, InputLimits) {
  TempDir d;
  writeRaster(d.file("a.ras"), tile(2, 2, 11, 48, [](int, int) { return 1; }));
  // The same existing file is named 10000 times, one more than allowed, so the count is the sole
  // reason for the refusal.
  std::vector<std::string> args(10000, "a.ras");
  args.push_back("out.ras");
  RunResult r = cor(d, args);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, perrText("corvinda", "more than 9999 input files"));
  // One character over the limit. The file doesn't exist, so the length must be checked before
  // opening, and the message shows the first 40 characters.
  const std::string longName(256, 'n');
  r = cor(d, {longName, "out.ras"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, perrText("corvinda", "input file name longer than 255 characters: " + longName.substr(0, 40) + "..."));
  EXPECT_FALSE(fileExists(d.file("out.ras")));
  // A footer longitude that is no number is refused where the footer is read.
  Raster nan = tile(2, 2, 11, 48, [](int, int) { return 1; });
  // C number parsing accepts nan as a value, so a check that the whole field was parsed isn't
  // enough to refuse it.
  nan.footer.replace(34, 16, "             nan");
  for (const char* mode : {"-n", "-x"}) {
    r = paste(d, {{"nan.ras", nan}}, {"-lsl", "0", mode});
    EXPECT_EQ(r.exitCode, 255) << mode;
    EXPECT_EQ(r.err, " ERROR: footer field ul_e of input file holds no number: nan.ras\n" +
                         perrText("corvinda", "Problem with input file(s) - please check it"))
        << mode;
    EXPECT_FALSE(fileExists(d.file("out.ras")));
  }
}

// A file size limit makes the writes fail; bash takes kilobytes.
RunResult limited(const TempDir& d, int blocks, const std::string& args) {
  // Ignoring XFSZ makes a write past the limit return an error instead of killing the process, and
  // an ignored signal stays ignored across exec. The second exec lets corvinda's own exit code
  // reach the test.
  return shell("cd '" + d.path() + "' && exec bash -c \"trap '' XFSZ; ulimit -f " + std::to_string(blocks) +
               "; exec '" + program("corvinda") + "' " + args + "\"");
}

TEST(Corvinda, FailedWritesEndWithAMessageAndNoProduct) {
  TempDir d;
  // 32 + 20 rows of 200 bytes: the rows fit 4 KiB, the footer does not.
  writeRaster(d.file("a.ras"), tile(100, 20, 11, 48, [](int c, int) { return c; }));
  writeRaster(d.file("b.ras"), tile(100, 60, 11, 48, [](int c, int) { return c; }));
  RunResult r = limited(d, 4, "a.ras -lsl 0 -n out.ras");
  EXPECT_EQ(r.exitCode, 255);
  // The rows end at 32 + 20 * 200 = 4032 bytes, inside the 4096 allowed; the footer would end at
  // 4450.
  EXPECT_EQ(r.err, perrText("corvinda", "write of 418 footer bytes failed"));
  r = limited(d, 4, "b.ras -lsl 0 -n out.ras");
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.out, "\n line 20  total 60\n");
  EXPECT_EQ(r.err, perrText("corvinda", "write of 16 bit output data failed"));
  r = limited(d, 4, "b.ras -lsl 0 -n -x out.ras");
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, perrText("corvinda", "write of 16 bit dem data failed"));
  // The inputs alone remain: a partly written output is removed in all three cases.
  EXPECT_EQ(listDir(d.path()), (std::vector<std::string>{"a.ras", "b.ras"}));
}

TEST(Corvinda, OutputMayBeAnInput) {
  // The ingestion merges a stored layer and a new one into the new one.
  TempDir d;
  const Raster stored = tile(6, 2, 11, 48, [](int c, int) { return c; });
  const Raster fresh = tile(6, 2, 11, 48, [](int c, int) { return c < 3 ? kBad : 50 + c; });
  writeRaster(d.file("stored.ras"), stored);
  writeRaster(d.file("new.ras"), fresh);
  // new.ras is the later input and also the output, so it must not be truncated before its pixels
  // have been read. Its valid columns 3 to 5 win, and stored.ras fills columns 0 to 2.
  ASSERT_EQ(cor(d, {"stored.ras", "new.ras", "-lsl", "0", "-big", "-x", "-n", "new.ras"}).exitCode, 0);
  EXPECT_EQ(readRaster(d.file("new.ras")).pixels,
            (std::vector<double>{0, 1, 2, 53, 54, 55, 0, 1, 2, 53, 54, 55}));
}

// gdalwarp of the inputs, in command-line order, onto the mosaic's grid.
std::vector<double> warp(const TempDir& d, const std::vector<std::string>& vrts, const Decoded& o) {
  const double w = o.field(kUlE), n = o.field(kUlN);
  // The east edge is computed from the width and not taken from the footer, which writes
  // longitudes in [-180, 180) and would put it west of the start for a mosaic across the date
  // line.
  const double e = w + o.width() * kDeg, s = n - o.height() * kDeg;
  std::vector<std::string> args{"/usr/bin/env", "gdalwarp", "-q", "-overwrite", "-r", "near", "-srcnodata",
                                "-32767", "-dstnodata", "-32767", "-ot", "Int16", "-of", "ENVI", "-te"};
  // gdalwarp takes its extent as west, south, east, north, unlike the order of corvinda's -w.
  for (double v : {w, s, e, n}) {
    char buf[64];
    snprintf(buf, sizeof buf, "%.12f", v);
    args.push_back(buf);
  }
  args.insert(args.end(), {"-ts", std::to_string(o.width()), std::to_string(o.height())});
  args.insert(args.end(), vrts.begin(), vrts.end());
  args.push_back(d.file("warp.envi"));
  RunResult r = run(args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string raw = readFile(d.file("warp.envi"));
  std::vector<double> v;
  // The ENVI data file is bare pixels, read here as 16-bit values with the low byte first.
  for (size_t i = 0; i + 1 < raw.size(); i += 2)
    v.push_back(static_cast<int16_t>(static_cast<unsigned char>(raw[i]) | static_cast<unsigned char>(raw[i + 1]) << 8));
  return v;
}

TEST(Corvinda, MatchesGdalwarp) {
  if (!haveGdal()) GTEST_SKIP() << "GDAL not installed";
  TempDir d;
  const std::vector<std::pair<std::string, Raster>> inputs = {
      {"a.ras", tile(12, 9, 11.0, 48.0, [](int c, int r) { return (c + r) % 4 == 0 ? kBad : 10 * c + r; })},
      {"b.ras", tile(9, 12, 11.7, 47.6, [](int c, int r) { return c == r ? kBad : 1000 + c * r; })},
      {"c.ras", tile(5, 5, 10.6, 48.3, [](int c, int r) { return -50 - c - r; })}};
  std::vector<std::string> vrts;
  for (const auto& in : inputs) {
    writeRaster(d.file(in.first), in.second);
    // Encoding and decoding the raster gives the corner as the footer holds it, so GDAL places the
    // tile from the same numbers corvinda reads.
    const Decoded f = decode(encode(in.second));
    writeRawVrt(d.file(in.first + ".vrt"), d.file(in.first), in.second, f.field(kUlE), f.field(kUlN), kDeg, kDeg);
    vrts.push_back(d.file(in.first + ".vrt"));
  }
  // The frame is the rounded one, whose corner need not lie a whole spacing from the tiles, so the
  // choice of the nearest pixel is compared as well.
  ASSERT_EQ(paste(d, inputs, {"-lsl", "0"}).exitCode, 0);
  const Decoded o = readRaster(d.file("out.ras"));
  EXPECT_EQ(o.pixels, warp(d, vrts, o));

  // Across the date line, the tile at -180 moved by 360 degrees for GDAL.
  const std::vector<std::pair<std::string, Raster>> dateLine = {
      {"e.ras", tile(10, 6, 179, 10, [](int c, int r) { return c * r; })},
      {"w.ras", tile(8, 6, -180, 9.9, [](int c, int r) { return r == 1 ? kBad : 500 + c; })}};
  writeRaster(d.file("e.ras"), dateLine[0].second);
  writeRaster(d.file("w.ras"), dateLine[1].second);
  writeRawVrt(d.file("e.vrt"), d.file("e.ras"), dateLine[0].second, 179, 10, kDeg, kDeg);
  writeRawVrt(d.file("w.vrt"), d.file("w.ras"), dateLine[1].second, 180, 9.9, kDeg, kDeg);
  ASSERT_EQ(paste(d, dateLine, {"-lsl", "0", "-n"}).exitCode, 0);
  const Decoded o2 = readRaster(d.file("out.ras"));
  // 10 columns up to 180 and 8 beyond it. The second tile also sits one row lower, which leaves
  // uncovered corners for both programs to fill.
  ASSERT_EQ(o2.width(), 18);
  EXPECT_EQ(o2.pixels, warp(d, {d.file("e.vrt"), d.file("w.vrt")}, o2));
}

// An "SE" footer's spacing is the one its frame was made with: tiles of
// 0.44424 arc seconds (no hundredth, as lissomar writes one from a "DE"
// footer holding arc seconds) read as 0.44 were pasted four columns beside
// their neighbour and ten short of the frame's east edge. Every mosaic
// pixel holds the tile pixel at its ground position, with and without the
// rounded frame and in a -w area; tiles of whole arc seconds give the very
// file of their "DE" twins, the degree reading that held them before.
TEST(Corvinda, ArcSecondFooterSpacingsPlaceEveryPixel) {
  const double west = 11.0, north = 48.0;
  const int cols = 400, rows = 20;  // per tile; two beside each other, one below the first
  // At 0.44424 the second tile starts 400 * 0.44424 = 177.696 arc seconds east; divided by 0.44
  // that is 403.85, the four columns of error described above.
  for (const double arcsec : {0.44424, 3.0, 1.0}) {
    SCOPED_TRACE(std::to_string(arcsec) + " arc seconds");
    const double s = arcsec / 3600;
    TempDir d;
    std::vector<std::pair<std::string, Raster>> se, de;
    for (const auto& at : std::vector<std::pair<int, int>>{{0, 0}, {cols, 0}, {0, rows}}) {
      Raster r = plainRaster(cols, rows, 16, std::vector<double>(cols * rows), 100);
      // Numbers the ground pixels of a grid 800 columns wide, so a value tells where its pixel
      // belongs. The largest, 39 * 800 + 399 = 31599, still fits 16 bits.
      fill(r, [&](int x, int y) { return (at.second + y) * 2 * cols + at.first + x; });
      arcSecondFooter(&r, west + at.first * s, north - at.second * s, arcsec, kBad);
      const std::string name = std::to_string(at.first) + "_" + std::to_string(at.second);
      se.push_back({name + ".se", r});
      de.push_back({name + ".de", inAngularUnit(r, "DE", arcsec)});
    }
    // The three tiles form an L: the lower right quarter is empty and must hold the invalid value.
    auto covered = [&](int c, int l) { return c >= 0 && l >= 0 && l < 2 * rows && c < (l < rows ? 2 : 1) * cols; };
    // The area's edges lie 0.3 of a pixel inside the grid, so its columns don't line up with the
    // tiles'. to_string keeps six decimals, an error far below that offset even at the finest
    // spacing.
    const std::vector<std::vector<std::string>> runs = {
        {"-n"},
        {},
        {"-n", "-w", std::to_string(west + 50.3 * s), std::to_string(north - 5.3 * s), std::to_string(west + 750.3 * s),
         std::to_string(north - 35.3 * s)},
    };
    for (const auto& options : runs) {
      SCOPED_TRACE(options.empty() ? "rounded frame" : options.size() > 1 ? "-w" : "-n");
      std::vector<std::string> args{"-lsl", "0"};
      args.insert(args.end(), options.begin(), options.end());
      const Decoded o = pasted(d, se, args);
      // Spacings up to one arc second are written in arc seconds, larger ones in degrees, so 3 arc
      // seconds are expected as 3 / 3600.
      EXPECT_EQ(o.text(kUnit, 2), arcsec <= 1 ? "SE" : "DE");
      const double field = arcsec <= 1 ? arcsec : s;
      EXPECT_NEAR(o.field(kResE), field, 1e-7);
      EXPECT_NEAR(o.field(kResN), field, 1e-7);
      long held = 0;
      EXPECT_EQ(misplacedPixels(o, footerGround(o, s, s), west, north, s, 2 * cols, covered, kBad, &held), "");
      // Without an area every tile pixel is in the mosaic.
      if (options.size() < 2)
        EXPECT_EQ(held, 3 * cols * rows);
      else
        EXPECT_GT(held, static_cast<long>(o.pixels.size()) / 2);
      if (arcsec < 1) continue;
      // Has to be read before the next paste, which overwrites out.ras with the mosaic of the DE
      // tiles.
      const std::string seBytes = readFile(d.file("out.ras"));
      ASSERT_EQ(paste(d, de, args).exitCode, 0);
      EXPECT_TRUE(readFile(d.file("out.ras")) == seBytes);
    }
  }
}

}  // namespace
