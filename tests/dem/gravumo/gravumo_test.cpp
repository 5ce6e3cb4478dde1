// gravumo from the build on the default map data base: command line, modes,
// output frames and windows, resampling and aggregation, height corrections,
// point lists and refusals; against GDAL (gdalwarp), PROJ (cs2cs, cct) and
// GeographicLib (GeoConvert) where they are installed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tool_test.h"

using namespace testsupport;
using namespace demfix;

namespace {

// Marks an invalid pixel, both in the inputs built here and in the outputs read back. It is
// compared with == throughout, because an invalid pixel has to come out as exactly this value and
// not as something near it.
constexpr double kBad = -32767;

std::string mdb() { return sourceDir() + "/carto/mdb/"; }

// Runs the program inside the temporary directory, so bare names such as in.ras resolve there. It
// judges nothing itself: callers look at the exit code, stdout and stderr, which is why refusals
// and successes can share it.
RunResult gravumo(const TempDir& d, const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  std::vector<std::string> argv{program("gravumo")};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions o;
  o.cwd = d.path();
  o.env = env;
  // Each run gets the map data base of the source tree, appended after whatever the caller put
  // into env.
  o.env.push_back("MDBPATH=" + mdb());
  return run(argv, o);
}

// A run that must succeed, and its output raster.
Decoded transformed(const TempDir& d, const std::vector<std::string>& args, RunResult* result = nullptr) {
  RunResult r = gravumo(d, args);
  // The result is handed out before the exit code is checked, so a caller can still search the
  // printed text of a failed run.
  if (result) *result = r;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The last argument has to be the output name, relative to the temporary directory. The check
  // above does not stop the function, so the read is tried even after a failed run.
  return readRaster(d.file(args.back()));
}

// A footer with a metric frame; upper-left values are the first pixel's centre.
Raster metricRaster(int width, int height, const std::string& geocode, double east, double north, double spacing,
                    int depth = 16) {
  // Depth moves to the end of the parameter list so that it can default to 16, and kBad is
  // declared as the invalid value of the frame.
  return mapRaster(width, height, depth, geocode, east, north, spacing, kBad);
}

// Converts to degrees, the unit in which the areas for -a are given here: 3 arc seconds are
// 0.000833 degrees.
double arcsec(double s) { return s / 3600.0; }

// A number as a command-line word, to 1e-10.
std::string num(double v) {
  char buf[64];
  // Fixed notation keeps exponents off the command line, and ten decimals of a degree are far
  // finer than the one arc second pixels used below.
  std::snprintf(buf, sizeof buf, "%.10f", v);
  return buf;
}

// Without arguments the help goes to stdout, yet the exit code is 255. A single file name is not
// help but a usage error, and that one goes to stderr.
TEST(Gravumo, UsageVersionAndWrongUsage) {
  TempDir d;
  RunResult r = gravumo(d, {});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.out,
            "\n SYNTAX:  gravumo <input> [-options] <output>\n\n"
            " Option -d is for destination system,units,spacings\n"
            " Option -w is for window selection sul lul slr llr\n"
            " Option -p is to indicate pixel coordinate (of the source map) input\n"
            " Option -a is for output area selection ulea ulno lrea lrno\n"
            " Option -m is to define resampling method NN,BI,CC\n"
            " Option -h is to add given constant height to output\n"
            " Option -e is to ignore height difference of ellipsoids\n"
            " Option -i is to give value of invalids\n"
            " Option -o is to give output value of invalids\n"
            " Option -f is to force float values as output\n"
            " Option -x is to force fast exit after input area test\n"
            " Option -version prints versioning info\n"
            " Defaults: -d VIZ_TM__UT30WG84 SE 1 1 -m BI -h 0\n\n");
  r = gravumo(d, {"-version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "gravumo Revision: 2.16  Date: 2007/11/19 09:37:15 \n");
  r = gravumo(d, {"in.ras"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, perrText("gravumo", "wrong usage - just type gravumo to find out correct usage"));
}

TEST(Gravumo, OptionRefusals) {
  TempDir d;
  // The input is a readable raster, so a refusal below can only come from the options and not from
  // a missing file.
  writeRaster(d.file("in.ras"), reliefDem(20, 20, 9.0, 48.5, 3, false));
  struct Case {
    std::vector<std::string> options;
    const char* msg;
  };
  // The output name follows the options and counts as a word when parameters run short: "-w 1 2
  // out.ras" offers three words where four are needed. The destination system has room for 16
  // characters, and VIZ_TM__UT32WG84X has 17. NNN shows that a method must match as a whole word,
  // and "nan" that a word which C parsers take as a number is still refused.
  const Case cases[] = {
      {{"x"}, "wrong usage (no - sign in front of option)"},
      {{"-z"}, "unrecognised option"},
      {{"-d", "VIZ_GEO", "km", "1", "1"}, "ERROR: Given destination units not supported"},
      {{"-d", "VIZ_GEO", "deg", "1", "1"}, "ERROR: Given destination units not supported"},
      {{"-d", "VIZ_GEO", "de", "0", "1"}, "ERROR: Given resolutions too small"},
      {{"-d", "VIZ_TM__UT32WG84X", "ME", "25", "25"}, "ERROR: Given destination system too long"},
      {{"-d", "VIZ_GEO", "SE"}, " option -d needs 4 parameters"},
      {{"-w", "1", "2"}, " option -w needs 4 parameters"},
      {{"-m", "XY"}, "ERROR: Given resampling method not supported"},
      {{"-m", "NNN"}, "ERROR: Given resampling method not supported"},
      {{"-a", "1", "2", "3", "4", "-w", "1", "2", "3", "4"}, "options -w and -a are exclusive"},
      {{"-lsl", "2x"}, " option -lsl needs a whole number, not '2x'"},
      {{"-d", "VIZ_GEO", "de", "1m", "1"}, " option -d needs a number, not '1m'"},
      {{"-w", "1", "2", "x", "4"}, " option -w needs a number, not 'x'"},
      {{"-h", "nan"}, " option -h needs a number, not 'nan'"},
      {{"-i", "-32767x"}, " option -i needs a number, not '-32767x'"},
      {{"-o", ""}, " option -o needs a number, not ''"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"in.ras"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("out.ras");
    RunResult r = gravumo(d, args);
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    // Stderr is compared whole, so a second message or a warning beside the refusal fails the test
    // too.
    EXPECT_EQ(r.err, perrText("gravumo", c.msg)) << c.msg;
    EXPECT_FALSE(fileExists(d.file("out.ras"))) << c.msg;
  }
}

// The mode printed with the output frame, for -d words on an input.
std::string modeOf(const TempDir& d, const std::string& input, const std::vector<std::string>& dest) {
  // Level 1 of -lsl makes the program print the mode, and -x ends the run before an output is
  // written, so o.ras is just a placeholder that completes the command line.
  std::vector<std::string> args{input, "-lsl", "1", "-x"};
  args.insert(args.end(), dest.begin(), dest.end());
  args.push_back("o.ras");
  RunResult r = gravumo(d, args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const size_t at = r.out.find("transformation mode ");
  // The searched text is 20 characters long, so at + 20 is the mode digit itself. Where the text
  // is missing the result is empty, which matches no expected mode and fails in the caller instead
  // of throwing here.
  return at == std::string::npos ? "" : r.out.substr(at + 20, 1);
}

// Pins which conversion is chosen. In these cases 0 stays within one system, 1 goes from
// geographic to UTM, 2 goes from UTM to geographic, and 3 is taken for another UTM zone or for
// DEU_TM__GK03. A destination without its last four characters, VIZ_TM__UT32, still counts as the
// system of utm.ras.
TEST(Gravumo, ModeTable) {
  TempDir d;
  writeRaster(d.file("geo.ras"), reliefDem(40, 40, 9.0, 48.5, 3, false));
  writeRaster(d.file("utm.ras"), metricRaster(40, 40, "VIZ TM  UT32WG84", 500000, 5370000, 100));
  EXPECT_EQ(modeOf(d, "geo.ras", {"-d", "VIZ_TM__UT32WG84", "ME", "25", "25"}), "1");
  EXPECT_EQ(modeOf(d, "utm.ras", {"-d", "VIZ_TM__UT32", "me", "50", "50"}), "0");
  EXPECT_EQ(modeOf(d, "utm.ras", {"-d", "VIZ_GEO_____WG84", "SE", "3", "3"}), "2");
  EXPECT_EQ(modeOf(d, "geo.ras", {"-d", "VIZ_GEO_____WG84", "de", "0.001", "0.001"}), "0");
  EXPECT_EQ(modeOf(d, "geo.ras", {"-d", "DEU_TM__GK03", "ME", "25", "25"}), "3");
  EXPECT_EQ(modeOf(d, "utm.ras", {"-d", "VIZ_TM__UT33", "ME", "100", "100"}), "3") << "UT32 does not contain UT33";
  EXPECT_EQ(modeOf(d, "utm.ras", {"-d", "DEU_TM__GK03", "ME", "100", "100"}), "3");

  // With geographic coordinates on both sides, the notes name the same UTM system for source and
  // destination.
  RunResult r = gravumo(d, {"geo.ras", "-lsl", "1", "-x", "-d", "VIZ_GEO_____WG84", "SE", "3", "3", "o.ras"});
  EXPECT_NE(std::string::npos, r.out.find("    NOTE: destination geocode changed to 'VIZ TM  UT30'\n"));
  EXPECT_NE(std::string::npos, r.out.find("    NOTE: source geocode changed to 'VIZ TM  UT30'\n"));
  EXPECT_FALSE(fileExists(d.file("o.ras"))) << "-x writes nothing";
}

// The family's lower-case units in a footer are the upper-case ones, as
// they are for the destination: "de" is degrees and "me" metres, with the
// same mode and the same product.
TEST(Gravumo, LowerCaseFooterUnits) {
  TempDir d;
  Raster geo = reliefDem(40, 40, 9.0, 48.5, 3, false);
  Raster utm = metricRaster(40, 40, "VIZ TM  UT32WG84", 500000, 5370000, 100);
  // A tilted plane, from 400 in the first pixel to 400 + 117 + 78 = 595 in the last, so a shifted
  // or swapped position changes the values and cannot pass unnoticed.
  fill(utm, [](int x, int y) { return 400 + 3 * x + 2 * y; });
  writeRaster(d.file("geo.ras"), geo);
  writeRaster(d.file("utm.ras"), utm);
  // The two unit characters sit at offset 16, right behind the 16 characters of the geocode.
  // Replacing them with two others leaves each later footer field where it was, so the pairs of
  // files differ in nothing else.
  geo.footer.replace(16, 2, "de");
  utm.footer.replace(16, 2, "me");
  writeRaster(d.file("geo_lc.ras"), geo);
  writeRaster(d.file("utm_lc.ras"), utm);
  const struct {
    const char *upper, *lower;
    std::vector<std::string> dest;
    const char* mode;
  } cases[] = {
      {"geo.ras", "geo_lc.ras", {"-d", "VIZ_GEO_____WG84", "SE", "3", "3"}, "0"},
      {"geo.ras", "geo_lc.ras", {"-d", "VIZ_TM__UT32WG84", "ME", "50", "50"}, "1"},
      {"utm.ras", "utm_lc.ras", {"-d", "VIZ_TM__UT32WG84", "ME", "100", "100"}, "0"},
      {"utm.ras", "utm_lc.ras", {"-d", "VIZ_GEO_____WG84", "SE", "3.6", "3.6"}, "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lower) + " to " + c.dest[1] + " " + c.dest[2]);
    EXPECT_EQ(modeOf(d, c.lower, c.dest), c.mode);
    // The empty first and last words hold the places of input and output. They are filled in
    // before each of the two runs, so both get the same options.
    std::vector<std::string> args{"", "-lsl", "0"};
    args.insert(args.end(), c.dest.begin(), c.dest.end());
    args.push_back("");
    args.front() = c.upper;
    args.back() = "upper.ras";
    const Decoded upper = transformed(d, args);
    args.front() = c.lower;
    args.back() = "lower.ras";
    const Decoded lower = transformed(d, args);
    EXPECT_EQ(lower.width(), upper.width());
    EXPECT_EQ(lower.height(), upper.height());
    EXPECT_EQ(lower.pixels, upper.pixels);
    // The footers have to agree as well. As the two products have different names, a footer that
    // carried its own file name would fail here.
    EXPECT_EQ(lower.footer, upper.footer);
  }
  // A point list in "me": metres, not longitudes out of range.
  const std::vector<ErpPoint> pts = {{500000, 5400000, 100, "p"}, {512345.5, 5387654.5, 200, "q"}};
  for (const char* units : {"ME", "me"}) {
    SCOPED_TRACE(units);
    writeFile(d.file("pts.txt"), erpList("VIZ TM  UT32WG84", units, pts));
    // The output is named after the unit so that both lists remain for the comparison below. The
    // two spacings are given although points have none, because -d takes four parameters.
    const RunResult r = gravumo(d, {"pts.txt", "-lsl", "0", "-e", "-d", "VIZ_GEO_____WG84", "DE", "1", "1",
                                    std::string(units) + ".erp"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
  EXPECT_EQ(readFile(d.file("me.erp")), readFile(d.file("ME.erp")));
}

TEST(Gravumo, UnknownMapSetShortInputNoFooterUnwritableOutput) {
  TempDir d;
  writeRaster(d.file("in.ras"), reliefDem(20, 20, 9.0, 48.5, 3, false));
  RunResult r = gravumo(d, {"in.ras", "-lsl", "0", "-d", "VIZ_TM__UT99", "ME", "25", "25", "out.ras"});
  EXPECT_EQ(r.exitCode, 255);
  // The message shows the geocode with blanks where the command line had underscores. It is
  // searched for within stderr, so other text may stand around it.
  EXPECT_NE(std::string::npos, r.err.find(perrText("gravumo", "Transformation to destination 'VIZ TM  UT99' failed")));
  Raster plain = reliefDem(20, 20, 9.0, 48.5, 3, false);
  // The type is changed together with the footer, so the file is a plain image and not a map
  // raster whose footer got lost.
  plain.type = 1;
  plain.footer.clear();
  writeRaster(d.file("plain.ras"), plain);
  r = gravumo(d, {"plain.ras", "-lsl", "0", "out.ras"});
  EXPECT_EQ(r.err, perrText("gravumo", "transformation cannot be applied - as image has no footer"));
  // A footer without pixel spacings: refused, not an all-invalid product.
  Raster flat = reliefDem(20, 20, 9.0, 48.5, 3, false);
  // The replacement has the 16 characters of the field, which keeps the fields behind it in place.
  // Both spacings are zero, and the message names pixsize_n, the one reported first.
  for (size_t off : {kResN, kResE}) flat.footer.replace(off, 16, "       0.0000000");
  writeRaster(d.file("flat.ras"), flat);
  r = gravumo(d, {"flat.ras", "-lsl", "0", "-d", "VIZ_TM__UT32", "ME", "25", "25", "out.ras"});
  EXPECT_EQ(r.err,
            perrText("gravumo", "footer field pixsize_n of flat.ras holds no positive pixel spacing: '       0.0000000'"));
  // Pixels cut short: the footer cannot be found behind them.
  std::string bytes = encode(reliefDem(20, 20, 9.0, 48.5, 3, false));
  // 500 bytes leave the header whole and end among the pixels, while the 20 bytes of tiny.ras end
  // within the header. The two files thus fail at different stages of reading.
  writeFile(d.file("short.ras"), bytes.substr(0, 500));
  r = gravumo(d, {"short.ras", "-lsl", "0", "out.ras"});
  EXPECT_EQ(r.exitCode, 255);
  writeFile(d.file("tiny.ras"), bytes.substr(0, 20));
  r = gravumo(d, {"tiny.ras", "-lsl", "0", "out.ras"});
  EXPECT_EQ(r.err, perrText("gravumo", "can't read header of input file"));
  r = gravumo(d, {"missing.ras", "-lsl", "0", "out.ras"});
  EXPECT_EQ(r.err, perrText("gravumo", "Input file not found !"));
  // One check serves the refusals above, since they were all given the same output name.
  EXPECT_FALSE(fileExists(d.file("out.ras")));
  // Here the input is good and the directory is missing, so the run gets as far as opening the
  // output. The message itself ends in a line break, which belongs to the compared text.
  r = gravumo(d, {"in.ras", "-lsl", "0", d.file("no/such/dir/out.ras")});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, perrText("gravumo", "writeSrf(5): Can't open file " + d.file("no/such/dir/out.ras") +
                                           " for output !\n"));
}

// gravumo on a relief DEM whose footer field at offset holds text.
RunResult gravumoWithFooterField(TempDir& d, size_t offset, const std::string& text) {
  Raster in = reliefDem(20, 20, 9.0, 48.5, 3, false);
  // The text has to be exactly 16 characters long. A shorter or longer one would shift the fields
  // behind it, and the run could then be refused for another field than the one under test.
  in.footer.replace(offset, 16, text);
  writeRaster(d.file("in.ras"), in);
  return gravumo(d, {"in.ras", "-lsl", "0", "-d", "VIZ_TM__UT32", "ME", "25", "25", "out.ras"});
}

// A frame or statistic that is no number is refused, not read as 0 (an
// all-invalid product) or as its leading digits.
TEST(Gravumo, FooterFieldsThatAreNoNumbersAreRefused) {
  // Each text would slip through a lenient parser: "12x.4.5e--9" and "12 345" start with 12, and
  // strtod takes "nan" as a number and "0x10" as 16. The last two rows hold the invalid value and
  // its count, so the rule reaches beyond the position and the spacings.
  const struct {
    size_t offset;
    const char* name;
    const char* text;
  } cases[] = {
      {kUlN, "ul_n", "   abc.defghijkl"},
      {kUlE, "ul_e", "   12x.4.5e--9  "},
      {kResE, "pixsize_e", "             nan"},
      {kInval, "inval", "            0x10"},
      {kNinval, "inval_no", "    12 345      "},
  };
  for (const auto& c : cases) {
    TempDir d;
    RunResult r = gravumoWithFooterField(d, c.offset, c.text);
    EXPECT_EQ(r.exitCode, 255) << c.name;
    EXPECT_EQ(r.err, perrText("gravumo", std::string("footer field ") + c.name + " of in.ras holds no number: '" +
                                             c.text + "'"))
        << c.name;
    // The directory may hold just the input. This also catches a partial or temporary file under
    // another name, which a test for out.ras would miss.
    EXPECT_EQ(listDir(d.path()), std::vector<std::string>{"in.ras"}) << c.name;
  }
}

// A frame that is none (never written, or no spacing) places nothing.
TEST(Gravumo, FootersWithoutAFrameAreRefused) {
  const struct {
    size_t offset;
    // The text is a std::string because one case consists of 16 NUL characters. As a C string it
    // would be empty, and the replacement would delete the field instead of overwriting it.
    std::string text, msg;
  } cases[] = {
      {kUlN, std::string(16, ' '), "footer field ul_n of in.ras is blank: the file has no frame"},
      {kResE, std::string(16, '\0'), "footer field pixsize_e of in.ras is blank: the file has no frame"},
      {kResN, "               0", "footer field pixsize_n of in.ras holds no positive pixel spacing: '               0'"},
      {kResE, "      -3.0000000", "footer field pixsize_e of in.ras holds no positive pixel spacing: '      -3.0000000'"},
  };
  for (const auto& c : cases) {
    TempDir d;
    RunResult r = gravumoWithFooterField(d, c.offset, c.text);
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    // Blanks and NULs both count as blank, whereas 0 and -3 are numbers and are refused for not
    // being positive. Field and file are named in each message, and the refused spacings are
    // quoted with their leading blanks.
    EXPECT_EQ(r.err, perrText("gravumo", c.msg));
    EXPECT_EQ(listDir(d.path()), std::vector<std::string>{"in.ras"}) << c.msg;
  }
}

TEST(Gravumo, SameSystemFramesWindowsAndMethods) {
  TempDir d;
  // 100 x 100 pixels of 3 arc seconds; values by position.
  Raster in = reliefDem(100, 100, 9.0, 48.5, 3, false);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) in.pixels[static_cast<size_t>(y) * 100 + x] = 100 * y + x;
  writeRaster(d.file("in.ras"), in);

  // Case N in mode 0 at the input spacing reproduces the frame, the size and
  // (nearest neighbour) the values.
  Decoded same = transformed(d, {"in.ras", "-lsl", "0", "-m", "NN", "-d", "VIZ_GEO_____WG84", "SE", "3", "3", "same.ras"});
  // The size is asserted and not merely expected, since the comparisons that follow make sense
  // only for an output of the right size.
  ASSERT_EQ(same.width(), 100);
  ASSERT_EQ(same.height(), 100);
  EXPECT_EQ(same.pixels, in.pixels);
  EXPECT_NEAR(same.field(kUlE), 9.0, 1e-7);
  EXPECT_NEAR(same.field(kUlN), 48.5, 1e-7);
  EXPECT_EQ(same.text(kUnit, 2), "DE") << "only spacings below 1 arc second are written in arc seconds";

  // Half and twice the spacing: interpolation of 200 x 200, aggregation of
  // 50 x 50 values.
  RunResult r;
  Decoded half =
      transformed(d, {"in.ras", "-lsl", "1", "-m", "NN", "-f", "-d", "VIZ_GEO_____WG84", "SE", "1.5", "1.5", "half.ras"},
                  &r);
  EXPECT_NE(std::string::npos, r.out.find("    gravumo resamples ... interpolates 200 * 200 values\n"));
  ASSERT_EQ(half.width(), 200);
  // Each output pixel takes the source pixel containing its centre.
  for (int y = 0; y < 200; y += 7)
    for (int x = 0; x < 200; x += 5) EXPECT_EQ(half.at(x, y), in.pixels[static_cast<size_t>(y / 2) * 100 + x / 2]);
  Decoded twice =
      transformed(d, {"in.ras", "-lsl", "1", "-f", "-d", "VIZ_GEO_____WG84", "SE", "6", "6", "twice.ras"}, &r);
  EXPECT_NE(std::string::npos, r.out.find("    gravumo resamples ... calculates 50 * 50 values\n"));
  ASSERT_EQ(twice.width(), 50);
  // Aligned frames: the plain mean of the four source pixels (away from the
  // last column and row, which the corners are clamped off).
  for (int y = 0; y < 49; ++y)
    for (int x = 0; x < 49; ++x)
      EXPECT_NEAR(twice.at(x, y), 100 * (2 * y + 0.5) + 2 * x + 0.5, 1e-3) << x << " " << y;

  // -p 0 0 99 49: a window of 100 columns and 50 lines at offset 0, 0.
  Decoded win = transformed(d, {"in.ras", "-lsl", "0", "-m", "NN", "-p", "-w", "0", "0", "99", "49", "-d",
                                "VIZ_GEO_____WG84", "SE", "3", "3", "win.ras"});
  // Both ends of a pixel window are included, so 0 to 99 gives 100 columns and 0 to 49 gives 50
  // lines. The far corner must then be source pixel (99, 49) with the value 4999, which shows that
  // the window was not shifted.
  EXPECT_EQ(win.width(), 100);
  EXPECT_EQ(win.height(), 50);
  EXPECT_EQ(win.at(99, 49), in.pixels[49 * 100 + 99]);

  // BI of a constant is the constant; -h 10 adds 10 to valid pixels only.
  Raster flat = reliefDem(60, 60, 9.0, 48.5, 3, true);
  // Only the valid pixels are levelled. The invalid patches have to survive, or there would be no
  // edge at which interpolation could mix the two.
  for (double& v : flat.pixels)
    if (v != kBad) v = 321;
  writeRaster(d.file("flat.ras"), flat);
  Decoded bi = transformed(d, {"flat.ras", "-lsl", "0", "-f", "-h", "10", "-d", "VIZ_GEO_____WG84", "SE", "2", "2",
                               "bi.ras"});
  int valid = 0, invalid = 0;
  for (double v : bi.pixels) {
    // Any value other than kBad counts as valid and must be 321 + 10. An invalid pixel that had
    // been raised by 10 would read -32757, and one blended with its neighbours would lie somewhere
    // between, so both mistakes end in the comparison below.
    if (v == kBad) {
      ++invalid;
      continue;
    }
    ++valid;
    EXPECT_NEAR(v, 331, 1e-4);
  }
  // Both counts must be above zero. Otherwise an output that is wholly invalid, or one whose
  // patches were filled in, would pass the loop.
  EXPECT_GT(valid, 0);
  EXPECT_GT(invalid, 0) << "the patches stay invalid";
}

TEST(Gravumo, AlignedMeanLeavesInvalidPixelsOut) {
  TempDir d;
  Raster in = reliefDem(8, 8, 9.0, 48.5, 3, false);
  for (size_t i = 0; i < in.pixels.size(); ++i) in.pixels[i] = 10;
  // Output pixel (0, 0): 10, 10, 10 and an invalid one; (1, 0): all four invalid.
  in.pixels[1 * 8 + 1] = kBad;
  // In a raster of 8 columns these indices are columns 2 and 3 of the first two lines, the whole
  // source block of output pixel (1, 0).
  for (int i : {2, 3, 10, 11}) in.pixels[static_cast<size_t>(i)] = kBad;
  in.pixels[4] = 30;  // (2, 0): 30, 10, 10, 10
  writeRaster(d.file("in.ras"), in);
  Decoded o = transformed(d, {"in.ras", "-lsl", "0", "-f", "-d", "VIZ_GEO_____WG84", "SE", "6", "6", "o.ras"});
  ASSERT_EQ(o.width(), 4);
  // The mean is taken over the valid pixels alone. Had the invalid one been counted as a height,
  // the result would be (30 - 32767) / 4 = -8184.25.
  EXPECT_NEAR(o.at(0, 0), 10, 1e-5);
  EXPECT_EQ(o.at(1, 0), kBad);
  // With four valid pixels the mean is (30 + 10 + 10 + 10) / 4 = 15, which tells it from taking a
  // single pixel or the most frequent value.
  EXPECT_NEAR(o.at(2, 0), 15, 1e-5);
}

TEST(Gravumo, AreaTwiceAsWideAndWhollyBeside) {
  TempDir d;
  writeRaster(d.file("in.ras"), reliefDem(40, 40, 9.0, 48.5, 3, false));
  const double w = arcsec(3);
  // From the input's west edge to twice its width east: the window is
  // clipped to the input, the output has the requested size, and what lies
  // east of the input is invalid.
  const std::string west = num(9.0), north = num(48.5);
  // 80 pixels of 3 arc seconds reach to 9.0666667 degrees, while the input ends after 40 of them
  // at 9.0333333. The corners go to -a as west, north, east, south.
  const std::string east = num(9.0 + 80 * w), south = num(48.5 - 40 * w);
  Decoded o = transformed(d, {"in.ras", "-lsl", "0", "-m", "NN", "-a", west, north, east, south, "-d",
                              "VIZ_GEO_____WG84", "SE", "3", "3", "o.ras"});
  ASSERT_EQ(o.width(), 80);
  ASSERT_EQ(o.height(), 40);
  // The input covers output columns 0 to 39, so column 39 still has a height. Column 40, right at
  // the edge, is left out of the checks.
  EXPECT_NE(o.at(39, 20), kBad);
  EXPECT_EQ(o.at(41, 20), kBad);
  EXPECT_EQ(o.at(79, 39), kBad);

  // Wholly west or north of the input: refused (no all-invalid product).
  for (const auto& area : std::vector<std::vector<double>>{{8.5, 48.5, 8.6, 48.45}, {9.0, 49.5, 9.02, 49.4}}) {
    // The first area ends at 8.6 degrees, west of the input's edge at 9.0. The second has a
    // matching longitude but ends at latitude 49.4, north of the input's top at 48.5, so each
    // direction is tested by itself.
    RunResult r = gravumo(d, {"in.ras", "-lsl", "0", "-a", num(area[0]), num(area[1]),
                              num(area[2]), num(area[3]), "-d", "VIZ_GEO_____WG84", "SE", "3",
                              "3", "out.ras"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.err, perrText("gravumo", "sorry - desired output area is completely outside input image"));
    EXPECT_FALSE(fileExists(d.file("out.ras")));
  }
  // Columns 50 to 60 do not exist in an input 40 pixels wide. A window given with -w has a message
  // of its own, different from the one for -a.
  RunResult r = gravumo(d, {"in.ras", "-lsl", "0", "-p", "-w", "50", "0", "60", "10", "-d", "VIZ_GEO_____WG84", "SE",
                            "3", "3", "out.ras"});
  EXPECT_EQ(r.err, perrText("gravumo", "ERROR: defined area is completely outside input file"));
}

TEST(Gravumo, MarginOfThreeRowsForAThousandColumns) {
  TempDir d;
  writeRaster(d.file("wide.ras"), reliefDem(3200, 40, 9.0, 48.5, 1, false));
  const double w = arcsec(1);
  // An area of 2980 columns: with ten pixels on each side a window of 3000.
  RunResult r = gravumo(d, {"wide.ras", "-lsl", "2", "-x", "-a", num(9.0 + 100 * w), num(48.5 - 15 * w),
                            num(9.0 + 3080 * w), num(48.5 - 25 * w), "-d", "VIZ_GEO_____WG84",
                            "SE", "1", "1", "o.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The area starts 100 columns and 15 rows into the input and is 2980 by 10 pixels. Ten pixels on
  // each side give offsets 100 - 10 = 90 and 15 - 10 = 5, and sizes 2980 + 20 = 3000 and 10 + 20 =
  // 30.
  EXPECT_NE(std::string::npos, r.out.find(" initial   offsets x,y 90 5  size 3000 30\n")) << r.out;
  // The interim window grows by three rows above and below for its 3000 columns: the offset goes
  // from 5 to 2 and the height from 30 to 36. The columns stay as they were.
  EXPECT_NE(std::string::npos, r.out.find(" interim   offsets x,y 90 2  size 3000 36\n"));
  // At level 3 the three boxes follow their heading, each with the source
  // spacings.
  r = gravumo(d, {"wide.ras", "-lsl", "3", "-x", "-a", num(9.0 + 100 * w), num(48.5 - 15 * w), num(9.0 + 3080 * w),
                  num(48.5 - 25 * w), "-d", "VIZ_GEO_____WG84", "SE", "2", "2", "o.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const size_t before = r.out.find("Before normalization:\nci.ulea: 9.000000 .ulno: 48.500000 ");
  ASSERT_NE(before, std::string::npos) << r.out;
  // Each search starts where the one before ended, so the spacings compared below belong to the co
  // box and not to the ci box printed ahead of it.
  const size_t co = r.out.find("co.ulea: ", before);
  ASSERT_NE(co, std::string::npos);
  // One arc second is 0.000278 degrees, the spacing of the input. The destination asks for 2,
  // which would print as 0.000556. The expected text has 31 characters with its line break.
  EXPECT_EQ(r.out.substr(r.out.find(" .rea: ", co), 31), " .rea: 0.000278 .rno: 0.000278\n");
}

TEST(Gravumo, PixelsTheProjectionsRefuseAreInvalid) {
  TempDir d;
  // Up to 2 km from the north pole in UTM: the output frame, snapped
  // outward, has its first row beyond latitude 90, where no point exists.
  Raster pole = metricRaster(20, 10, "VIZ TM  UT32WG84", 495000, 9996000, 500, 16);
  // With one constant everywhere, nearest, interpolated and averaged values are all 77, so
  // anything else in the output has to come from an invalid or misplaced pixel.
  for (double& v : pole.pixels) v = 77;
  writeRaster(d.file("pole.ras"), pole);
  Decoded o = transformed(d, {"pole.ras", "-lsl", "0", "-f", "-d", "VIZ_GEO_____WG84", "DE", "1", "0.05", "o.ras"});
  // This guards the premise of the test: if the frame no longer reached beyond latitude 90, the
  // first row would be ordinary and the check on it would prove nothing.
  ASSERT_GT(o.field(kUlN), 90.0);
  int valid = 0;
  for (int x = 0; x < o.width(); ++x) EXPECT_EQ(o.at(x, 0), kBad) << x;
  for (double v : o.pixels) {
    if (v == kBad) continue;
    ++valid;
    EXPECT_EQ(v, 77.0) << "no pixel takes another's position";
  }
  // Keeps an all-invalid product from passing, as the loop above skips invalid pixels.
  EXPECT_GT(valid, 100);
}

// ---- point lists -----------------------------------------------------------------------

// The points of a written list: x, y, z and the comment of each line after
// the header.
struct Listed {
  int index;
  double x, y, z;
  std::string comment;
};

std::vector<Listed> listed(const std::string& text) {
  std::vector<Listed> out;
  // Skips the preamble, whose lines are not points. The text must contain " ERP ": without it find
  // gives npos and substr throws.
  std::istringstream is(text.substr(text.find(" ERP ")));
  std::string line;
  std::getline(is, line);
  while (std::getline(is, line)) {
    Listed p{};
    // Cleared for each line, because sscanf leaves the buffer alone when a line has no comment and
    // the previous one would otherwise be repeated.
    char comment[64] = "";
    // The width of 63 leaves room for the closing NUL in 64 characters. The scan gives 5 for a
    // point with a comment and 4 for one without; lines with fewer numbers are passed over.
    const int n = std::sscanf(line.c_str(), " %d %lf %lf %lf %63[^\n]", &p.index, &p.x, &p.y, &p.z, comment);
    if (n >= 4) {
      p.comment = comment;
      out.push_back(p);
    }
  }
  return out;
}

TEST(GravumoLists, FormatCountsAndReadingItsOwnOutput) {
  TempDir d;
  std::vector<ErpPoint> pts;
  // This is one point more than the 10000 that are processed. Odd points carry a comment and even
  // ones none, so both forms of line are written and read.
  for (int i = 0; i < 10001; ++i) pts.push_back({9.0 + i * 1e-4, 48.0 + i * 1e-4, 100.0 + i, i % 2 ? "c" + std::to_string(i) : ""});
  writeFile(d.file("all.txt"), erpList("VIZ GEO     WG84", "DE", pts));
  // Dropping the last point leaves exactly 10000, the largest list that must pass without a
  // warning. all.txt, one longer, has to bring the warning.
  pts.pop_back();
  writeFile(d.file("max.txt"), erpList("VIZ GEO     WG84", "DE", pts));
  const std::vector<std::string> dest = {"-d", "VIZ_TM__UT32WG84", "ME", "25", "25"};
  // Returns the result unchecked, so each caller asserts the exit code before it reads the list.
  auto runList = [&](const std::string& in, const std::string& out, const std::vector<std::string>& opts) {
    std::vector<std::string> args{in, "-lsl", "0"};
    args.insert(args.end(), opts.begin(), opts.end());
    args.push_back(out);
    return gravumo(d, args);
  };
  RunResult r = runList("max.txt", "max.erp", dest);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(std::string::npos, r.out.find("WARNING"));
  const std::string text = readFile(d.file("max.erp"));
  EXPECT_EQ(text.substr(0, text.find(" ERP ")),
            " Elevation Raster Point file           produced by Norvale/KZQ\n"
            " Format header: ccccppppzzzzdddd uu\n"
            " Format lines: float float float optional_comment\n\n"
            " Call: gravumo <input ASCII list file> <options> <output>\n\n");
  // The header was read with blanks in the geocode and is written with underscores.
  EXPECT_NE(std::string::npos, text.find(" ERP VIZ_TM__UT32WG84 ME\n"));
  const std::vector<Listed> got = listed(text);
  ASSERT_EQ(got.size(), 10000u);
  EXPECT_EQ(got[1].comment, "c1");
  EXPECT_NE(std::string::npos, text.find(" 100.00 \n")) << "an empty comment after the height";
  // Points are numbered from 0, so the last of 10000 has the number 9999.
  EXPECT_EQ(got[9999].index, 9999);

  r = runList("all.txt", "all.erp", dest);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(std::string::npos, r.out.find(" WARNING: Input file contains more than 10000 points\n"
                                           "          Only the first 10000 points are processed\n"));
  EXPECT_EQ(listed(readFile(d.file("all.erp"))).size(), 10000u);

  // Read again, the point numbers come first: x is the number, y the
  // easting and z the northing (every point read is printed).
  r = runList("max.erp", "again.erp", {"-e", "-d", "VIZ_TM__UT32WG84", "ME", "25", "25"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  double x, y, z;
  // At level 0 the output starts directly with the numbers of the first point, which is why the
  // scan can begin at the first character.
  ASSERT_EQ(3, std::sscanf(r.out.c_str(), "%lf %lf %lf", &x, &y, &z));
  EXPECT_EQ(x, 0.0);
  EXPECT_NEAR(y, got[0].x, 1e-7);
  EXPECT_NEAR(z, got[0].y, 1e-7);
  const std::vector<Listed> again = listed(readFile(d.file("again.erp")));
  ASSERT_EQ(again.size(), 10000u);
  // The list's z is now the northing. Heights are written with two decimals, so rounding alone can
  // shift it by 0.005, just inside the tolerance.
  EXPECT_NEAR(again[0].z, got[0].y, 0.006) << "-e: the height is the list's z";
}

TEST(GravumoLists, Refusals) {
  TempDir d;
  writeFile(d.file("noerp.txt"), "9.0 48.0 100\n9.1 48.1 100\n9.2 48.2 100\n");
  writeFile(d.file("empty.txt"), " ERP VIZ_GEO_____WG84 DE\n\nsome text\n");
  // A northing of 20000000 m is about twice the distance from the equator to the pole, so no
  // position belongs to it. The first point is good, which shows that one bad point refuses the
  // whole list, and the failing one is called 1 because counting starts at 0.
  writeFile(d.file("pole.txt"), erpList("VIZ TM  UT32WG84", "ME", {{500000, 5300000, 1, "ok"}, {500000, 20000000, 2, ""}}));
  writeFile(d.file("good.txt"), erpList("VIZ GEO     WG84", "DE", {{9.0, 48.0, 1, ""}}));
  struct Case {
    std::string in, out, msg;
  };
  // noerp.txt has plausible numbers but no ERP line, while empty.txt has the ERP line but no
  // numbers; they are told apart by their messages.
  const Case cases[] = {
      {"noerp.txt", "o.erp", "input is not of type srfile or ERP"},
      {"empty.txt", "o.erp", "No suitable coordinates found"},
      {"missing.txt", "o.erp", "Input file not found !"},
      {"pole.txt", "o.erp", "transformation of point 1 (500000.000000 20000000.000000) failed"},
      {"good.txt", d.file("no/such/o.erp"), "can't open file for output"},
  };
  for (const Case& c : cases) {
    RunResult r = gravumo(d, {c.in, "-lsl", "0", "-d", "VIZ_TM__UT32WG84", "ME", "1", "1", c.out});
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    EXPECT_NE(std::string::npos, r.err.find(perrText("gravumo", c.msg))) << r.err;
    // One output is given as an absolute path and must not be prefixed with the directory again.
    EXPECT_FALSE(fileExists(c.out[0] == '/' ? c.out : d.file(c.out))) << c.msg;
  }
  RunResult r = gravumo(d, {"good.txt", "-lsl", "0", "-d", "VIZ_TM__UT99WG84", "ME", "1", "1", "o.erp"});
  EXPECT_NE(std::string::npos, r.err.find(perrText("gravumo", "Transformation to destination 'VIZ TM  UT99' failed")));
  EXPECT_FALSE(fileExists(d.file("o.erp")));
}

// Coordinates outside their range and heights that are no finite number
// are refused with the line that holds them (lines of the file, from 1),
// where PROJ refuses them too or writes no number.
TEST(GravumoLists, PointsOutOfRangeAreRefusedByTheirLine) {
  TempDir d;
  const std::string geo = " ERP VIZ_GEO_____WG84 DE\n9 48 1 first\n";
  const std::string metric = " ERP VIZ_TM__UT32WG84 ME\n500000 5300000 1\n";
  const struct {
    std::string text, msg;
  } cases[] = {
      {geo + "\n9 91 2\n", "latitude 91 on line 4 of the point list is outside -90 to 90"},
      {geo + "9 -90.5 2\r\n", "latitude -90.5 on line 3 of the point list is outside -90 to 90"},
      {geo + "1e300 48 2\n", "longitude 1e+300 on line 3 of the point list is outside -360 to 360"},
      {geo + "-360.001 48 2\n", "longitude -360.001 on line 3 of the point list is outside -360 to 360"},
      {geo + "9 nan 2\n", "latitude nan on line 3 of the point list is outside -90 to 90"},
      {geo + "9 48 1e400\n", "height inf on line 3 of the point list is no finite number"},
      {geo + "9 48 -nan\n", "height -nan on line 3 of the point list is no finite number"},
      {metric + "inf 5300000 2\n", "easting inf on line 3 of the point list is no finite number"},
      {metric + "500000 -1e999 2\n", "northing -inf on line 3 of the point list is no finite number"},
  };
  for (const auto& c : cases) {
    writeFile(d.file("in.txt"), c.text);
    RunResult r = gravumo(d, {"in.txt", "-lsl", "0", "-d", "VIZ_TM__UT32WG84", "ME", "1", "1", "o.erp"});
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    EXPECT_EQ(r.err, perrText("gravumo", c.msg));
    EXPECT_FALSE(fileExists(d.file("o.erp"))) << c.msg;
  }
  // The bounds themselves are positions; a point beyond the 10000 processed
  // is not looked at.
  std::string many = geo + "359.5 90 2\n-360 -89.5 3\n";
  // The header text brings one point and the two at the bounds make three, so counting from 3
  // fills the list up to 10000. The line appended next is point 10001, whose latitude and height
  // would each be refused if it were checked.
  for (int i = 3; i < 10000; ++i) many += "9 48 1\n";
  writeFile(d.file("many.txt"), many + "9 91 1e400\n");
  RunResult r = gravumo(d, {"many.txt", "-lsl", "0", "-d", "VIZ_GEO_____WG84", "DE", "1", "1", "o.erp"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(" WARNING: Input file contains more than 10000 points\n"), std::string::npos);
}

TEST(GravumoLists, OnePointIsEchoedAsFirstAndLast) {
  TempDir d;
  writeFile(d.file("one.txt"), " ERP VIZ_GEO_____WG84 DE\n9.0 48.0 500 far\n");
  RunResult r = gravumo(d, {"one.txt", "-lsl", "1", "-e", "-d", "VIZ_TM__UT32WG84", "ME", "25", "25", "o.erp"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // As the reader echoes it: the first point with "...", then the last.
  const std::string after = r.out.substr(r.out.find("gravumoAscii: wrote out file info\n"));
  // The text searched starts at the message about the written file, so the echo printed while
  // reading cannot match. Longitude 9 is the central meridian of zone 32, which makes the easting
  // exactly 500000.
  const size_t first = after.find("    Point    0) x,y,z 500000.000000 ");
  ASSERT_NE(first, std::string::npos) << after;
  // Height, comment, dots and the repeated point are searched as one piece, so no other line may
  // come between them. The 500 is unchanged because of -e.
  EXPECT_NE(after.find(" 500.000000  far\n    ...\n    Point    0) x,y,z 500000.000000 ", first), std::string::npos)
      << after;
}

// ---- threads -------------------------------------------------------------------------------

TEST(Gravumo, OutputDoesNotDependOnTheWorkerCount) {
  TempDir d;
  writeRaster(d.file("in.ras"), reliefDem(300, 200, 9.0, 48.5, 3, true));
  // The two destinations take different paths through the resampling: 30 m is finer than the
  // input's 3 arc seconds and is interpolated, while 200 m is coarser and is aggregated.
  for (const std::vector<std::string>& dest :
       {std::vector<std::string>{"-m", "CC", "-d", "VIZ_TM__UT32", "ME", "30", "30"},
        std::vector<std::string>{"-d", "VIZ_TM__UT32", "ME", "200", "200"}}) {
    // Declared inside the outer loop, so each destination is compared with its own run by one
    // worker.
    std::string first;
    for (const char* workers : {"1", "3", "8"}) {
      std::vector<std::string> args{"in.ras", "-lsl", "1"};
      args.insert(args.end(), dest.begin(), dest.end());
      args.push_back("o.ras");
      RunResult r = gravumo(d, args, {std::string("PARALLEL=") + workers});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      // The whole file is compared, footer included. Each run writes to the same name, so the name
      // cannot be the cause of a difference.
      const std::string bytes = readFile(d.file("o.ras"));
      if (first.empty()) {
        first = bytes;
        continue;
      }
      EXPECT_EQ(bytes, first) << workers << " workers";
    }
  }
}

}  // namespace
