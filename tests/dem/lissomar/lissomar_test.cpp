// lissomar from the build: command line and refusals, windows, depth and
// type conversion, colour maps, the rewritten footer, ASCII and DTED
// output, TIFF and GeoTIFF read by GDAL and libgeotiff, and failed writes.
#include "gdal_fixture.h"
#include "tool_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/sanitizer.h"

using namespace testsupport;
using namespace demfix;

namespace {

constexpr double kBad = -32767;
// 18 arc seconds: below 0.01, so the footer's number is taken as degrees.
constexpr double kStep = 0.005;

RunResult lis(const TempDir& d, const std::vector<std::string>& args) { return tool("lissomar", args, d.path()); }

// lissomar in.ras <options> out.ras over an older out.ras, for refusals
// that must leave it.
RunResult lisOverOlder(const TempDir& d, const std::vector<std::string>& options) {
  writeFile(d.file("out.ras"), "older product");
  std::vector<std::string> args{"in.ras"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("out.ras");
  return lis(d, args);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each pixel tells its place: (row % 30) * 1000 + column.
double place(int col, int row) { return (row % 30) * 1000 + col; }

// A geographic raster from 11 E, 48 N with spacing kStep.
Raster geo(int width, int height, int depth, const std::function<double(int, int)>& value = place,
           double inval = kBad) {
  Raster r = geoRaster(width, height, depth, 11.0, 48.0, kStep, inval);
  fill(r, value);
  return r;
}

Raster withValues(int width, int height, int depth, const std::vector<double>& values, double inval = kBad) {
  Raster r = geo(width, height, depth, place, inval);
  r.pixels = values;
  return r;
}

Raster withFooter(Raster r, const Footer& f, size_t length = 418) {
  r.footer = footerBytes(f, length);
  return r;
}

// The footer of geo(): frame from the size, unit DE.
Footer geoFooter(const Raster& r, double inval = kBad) {
  Footer f;
  f.ul_n = 48.0;
  f.ul_e = 11.0;
  f.lr_n = 48.0 - r.height * kStep;
  f.lr_e = 11.0 + r.width * kStep;
  f.res_n = f.res_e = kStep;
  f.inval = inval;
  return f;
}

// Runs lissomar on in.ras with the options and returns out.ras.
Decoded cut(const TempDir& d, const Raster& in, const std::vector<std::string>& options, RunResult* result = nullptr) {
  writeRaster(d.file("in.ras"), in);
  std::vector<std::string> args{"in.ras"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("out.ras");
  RunResult r = lis(d, args);
  if (result) *result = r;
  EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
  return fileExists(d.file("out.ras")) ? readRaster(d.file("out.ras")) : Decoded{};
}

TEST(Lissomar, UsageVersionAndWrongUsage) {
  TempDir d;
  RunResult r = lis(d, {});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.out.rfind("\n SYNTAX:  lissomar <input> [-options] <output>\n\n"
                        " Option -w is for window selection sul lul slr llr\n",
                        0),
            0u)
      << r.out;
  EXPECT_TRUE(contains(r.out, " Option -f is to give non-default output file format\n           (0,d,g,t)\n"));
  EXPECT_TRUE(contains(r.out, " Defaults: copy complete input file\n\n"));
  r = lis(d, {"-version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "lissomar Revision: 1.10  Date: 2007/11/23 14:59:23 \n");
  EXPECT_EQ(lis(d, {"in.ras"}).err, perrText("lissomar", "wrong usage - just type lissomar to find out correct usage"));
  r = lis(d, {"in.ras", "out.ras"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, perrText("lissomar", "input file not found"));
  writeRaster(d.file("in.ras"), geo(4, 2, 16));
  r = lis(d, {"in.ras", "-lsl", "0", "-version", "out.ras"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "lissomar Revision: 1.10  Date: 2007/11/23 14:59:23 \n");
}

TEST(Lissomar, RefusalsKeepAnOlderOutput) {
  const Raster r16 = geo(20, 10, 16);
  Raster plain = geo(4, 3, 16);
  plain.type = 1;
  plain.footer.clear();
  Raster rgb = geo(4, 2, 24, [](int, int) { return 0x102030; });
  Raster flt = geo(4, 2, 32);
  Footer metricFooter = geoFooter(r16);
  metricFooter.geocode = "VIZ TM  UT32WG84";
  metricFooter.unit = "ME";
  metricFooter.ul_e = 500000;
  metricFooter.ul_n = 5400000;
  metricFooter.res_e = metricFooter.res_n = 30;
  const Raster metric = withFooter(r16, metricFooter);
  Raster bigMap = geo(4, 2, 8);
  bigMap.colourMap = std::string(800, '\x01');
  Raster depth4 = geo(4, 2, 16);
  std::string depth4Bytes = encode(depth4);
  depth4Bytes[15] = 4;
  Footer flat = geoFooter(r16);
  flat.res_e = 0;
  const Raster noSpacing = withFooter(r16, flat);
  // A trailer of 100 bytes holds no footer.
  const Raster shortTrailer = withFooter(r16, geoFooter(r16), 100);
  auto withField = [&](size_t offset, const std::string& text) {
    Raster r = r16;
    r.footer.replace(offset, 16, text);
    return r;
  };
  const Raster badUlE = withField(kUlE, "   12x.4.5e--9  ");
  const Raster badUlN = withField(kUlN, "   abc.defghijkl");
  const Raster badStd = withField(kStd, "             inf");
  struct Case {
    std::string bytes;
    std::vector<std::string> args;
    std::string msg;
  } cases[] = {
      {encode(r16), {"x"}, "wrong usage (no - sign in front of option)"},
      {encode(r16), {"-q"}, "unrecognised option"},
      {encode(r16), {"-w", "1", "2"}, " option -w needs 4 parameters"},
      {encode(r16), {"-s", "1", "2"}, " option -s needs 4 parameters"},
      {"abc", {}, "can't read header of input file"},
      {std::string(40, 'x'), {}, "input file is no sun raster file format"},
      {depth4Bytes, {}, "image depth 4 bits not supported \n"},
      {encode(r16).substr(0, 300), {}, "input file is too small"},
      {encode(bigMap), {}, "colour map of 800 bytes not supported (at most 768 bytes)"},
      {encode(r16), {"-c", "12"}, "output depth 12 bits not supported (8, 16, 24 or 32)"},
      {encode(r16), {"-d", "1"}, "input file must be 24 bit for conversion"},
      {encode(flt), {"-f", "1"}, "conversion of file types 199,200 to 1 not supported"},
      {encode(r16), {"-f", "99"}, "conversion of file types 100,101 to 99 not supported"},
      {encode(r16), {"-f", "200"}, "conversion of file types not supported"},
      {encode(rgb), {"-f", "d"}, "conversion of 24 bit files not supported"},
      {encode(rgb), {"-f", "a"}, "conversion of 24 bit files not supported"},
      {encode(metric), {"-f", "d"}, "conversion of carthographic files to DTED format not supported"},
      {encode(plain), {"-p"}, "option -p cannot be applied - as image has no footer"},
      {encode(shortTrailer), {"-p"}, "option -p cannot be applied - as image has no footer"},
      {encode(noSpacing), {"-p", "-s", "11", "48", "2", "2"},
       "footer field pixsize_e of in.ras holds no positive pixel spacing: '       0.0000000'"},
      {encode(plain), {"-f", "100"}, "option -f cannot be applied - as image has no footer"},
      {encode(plain), {"-f", "d"}, "option -f cannot be applied - as image has no footer"},
      {encode(plain), {"-f", "g"}, "option -f cannot be applied - as image has no footer"},
      {encode(r16), {"-w", "0", "0", "5", "5", "-a", "1", "1", "2", "2"}, "cannot have -w and -a options at same time"},
      {encode(r16), {"-s", "0", "0", "5", "5", "-w", "1", "1", "2", "2"}, "cannot have -w and -s options at same time"},
      {encode(r16), {"-s", "0", "0", "0", "5"}, "meaningless file size - please check input values"},
      {encode(r16), {"-s", "0", "0", "-5", "5"}, "cannot allocate core"},
      // Option values are whole numbers or nothing: no leading part is taken.
      {encode(r16), {"-w", "1", "two", "30", "40"}, " option -w needs a number, not 'two'"},
      {encode(r16), {"-a", "5", "5", "2", "2x"}, " option -a needs a number, not '2x'"},
      {encode(r16), {"-i", "nan"}, " option -i needs a number, not 'nan'"},
      {encode(r16), {"-i"}, " option -i needs a number, not 'out.ras'"},
      {encode(r16), {"-o", "-"}, " option -o needs a number, not '-'"},
      {encode(r16), {"-c", "8bit"}, " option -c needs a whole number, not '8bit'"},
      {encode(rgb), {"-d", "x"}, " option -d needs a whole number, not 'x'"},
      {encode(r16), {"-u", "1.5"}, " option -u needs a whole number, not '1.5'"},
      {encode(r16), {"-g", "ten"}, " option -g needs a whole number, not 'ten'"},
      {encode(r16), {"-f", "1oo"}, " option -f needs a whole number, not '1oo'"},
      {encode(r16), {"-f", "g", "-f", "g"}, " option -f needs a whole number, not 'g'"},
      {encode(r16), {"-lsl", "loud"}, " option -lsl needs a whole number, not 'loud'"},
      // Footer numbers likewise, in the fields the run reads and in the others.
      {encode(badUlE), {"-f", "g"}, "footer field ul_e of in.ras holds no number: '   12x.4.5e--9  '"},
      {encode(badUlN), {}, "footer field ul_n of in.ras holds no number: '   abc.defghijkl'"},
      {encode(badStd), {}, "footer field std of in.ras holds no number: '             inf'"},
  };
  for (const Case& c : cases) {
    TempDir d;
    writeFile(d.file("in.ras"), c.bytes);
    RunResult r = lisOverOlder(d, c.args);
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    EXPECT_EQ(r.err, perrText("lissomar", c.msg)) << c.msg;
    EXPECT_EQ(readFile(d.file("out.ras")), "older product") << c.msg;
    EXPECT_EQ(listDir(d.path()), (std::vector<std::string>{"in.ras", "out.ras"})) << c.msg;
  }
}

// A frame field of blanks or NULs is no frame, nor a spacing of 0 or below:
// every output that carries a frame is refused, naming file and field.
TEST(Lissomar, FrameFieldsThatAreNoFrameAreRefused) {
  const Raster r16 = geo(20, 10, 16);
  const std::string blanks(16, ' '), nuls(16, '\0');
  struct Case {
    size_t offset;
    std::string text;
    std::string msg;
  } cases[] = {
      {kUlN, blanks, "footer field ul_n of in.ras is blank: the file has no frame"},
      {kUlN, nuls, "footer field ul_n of in.ras is blank: the file has no frame"},
      {kUlE, blanks, "footer field ul_e of in.ras is blank: the file has no frame"},
      {kResN, nuls, "footer field pixsize_n of in.ras is blank: the file has no frame"},
      {kResE, blanks, "footer field pixsize_e of in.ras is blank: the file has no frame"},
      {kResE, "       0.0000000", "footer field pixsize_e of in.ras holds no positive pixel spacing: '       0.0000000'"},
      {kResN, "      -0.0050000", "footer field pixsize_n of in.ras holds no positive pixel spacing: '      -0.0050000'"},
  };
  const std::vector<std::vector<std::string>> outputs = {
      {"-f", "g"}, {}, {"-f", "a"}, {"-f", "d"}, {"-p", "-s", "11", "48", "2", "2"}};
  for (const Case& c : cases) {
    for (const std::vector<std::string>& o : outputs) {
      TempDir d;
      Raster in = r16;
      in.footer.replace(c.offset, 16, c.text);
      writeRaster(d.file("in.ras"), in);
      RunResult r = lisOverOlder(d, o);
      const std::string what = c.msg + " with " + (o.empty() ? "no option" : o[0] + " " + o[1]);
      EXPECT_EQ(r.exitCode, 255) << what;
      EXPECT_EQ(r.err, perrText("lissomar", c.msg)) << what;
      EXPECT_EQ(readFile(d.file("out.ras")), "older product") << what;
      EXPECT_EQ(listDir(d.path()), (std::vector<std::string>{"in.ras", "out.ras"})) << what;
    }
  }

  // Blank statistics fields still read as 0, as stored files have them; an
  // output without a frame (headerless rows) and a RAW geocode, whose
  // corners go out as 0, take no frame.
  TempDir d;
  Raster stats = r16;
  for (size_t off : {kMax, kMin, kMean, kStd, kNinval}) stats.footer.replace(off, 16, nuls);
  Decoded o = cut(d, stats, {"-lsl", "0"});
  EXPECT_EQ(o.field(kMax), place(19, 9));
  EXPECT_EQ(o.field(kUlN), 48);
  ASSERT_EQ(lis(d, {"in.ras", "-lsl", "0", "-f", "g", "out.tif"}).exitCode, 0);
  Raster noFrame = r16;
  noFrame.footer.replace(kUlN, 16, blanks);
  noFrame.footer.replace(kResE, 16, nuls);
  writeRaster(d.file("in.ras"), noFrame);
  // -p without a selection cuts the whole image in pixel units.
  for (bool p : {false, true}) {
    std::vector<std::string> args{"in.ras", "-lsl", "0", "-f", "0", "out.raw"};
    if (p) args.insert(args.begin() + 1, "-p");
    RunResult r = lis(d, args);
    EXPECT_EQ(r.exitCode, 0) << p << " " << r.err;
    EXPECT_EQ(readFile(d.file("out.raw")).size(), 20u * 10u * 2u) << p;
  }
  Footer raw = geoFooter(r16);
  raw.geocode = "RAW GEO     WG84";
  Raster rawIn = withFooter(r16, raw);
  rawIn.footer.replace(kUlN, 16, blanks);
  rawIn.footer.replace(kUlE, 16, blanks);
  o = cut(d, rawIn, {"-lsl", "0"});
  EXPECT_EQ(o.field(kUlN), 0);
  EXPECT_EQ(o.pixels, r16.pixels);
}

// Selections are decimal numbers within the int range, in order, and make an
// output that the file system and memory can take; others are refused
// before anything is written, naming the selection.
TEST(Lissomar, SelectionsThatMakeNoRasterAreRefused) {
  const Raster r16 = geo(20, 10, 16);
  struct Case {
    std::vector<std::string> args;
    std::string msg;
    bool prefix = false;  // the sizes name this machine's free bytes after it
  } cases[] = {
      {{"-w", "0", "0", "1e30", "10"}, "window 0 0 1e30 10 reaches beyond the int range of pixel numbers"},
      {{"-w", "0", "0", "1e10", "10"}, "window 0 0 1e10 10 reaches beyond the int range of pixel numbers"},
      {{"-w", "0", "0", "-3e9", "10"}, "window 0 0 -3e9 10 reaches beyond the int range of pixel numbers"},
      {{"-w", "-2147483648", "0", "2147483647", "0"},
       "window -2147483648 0 2147483647 0 reaches beyond the int range of pixel numbers"},
      {{"-s", "2147483000", "0", "1000", "1"},
       "subset 2147483000 0 1000 1 reaches beyond the int range of pixel numbers"},
      {{"-p", "-w", "11", "48", "1e300", "47"}, "window 11 48 1e300 47 reaches beyond the int range of pixel numbers"},
      {{"-w", "10", "10", "5", "5"}, "window 10 10 5 5 is reversed: its lower right corner lies before its upper left one"},
      {{"-w", "0", "5", "5", "4"}, "window 0 5 5 4 is reversed: its lower right corner lies before its upper left one"},
      {{"-p", "-w", "11.05", "47.9", "11", "47.85"},
       "window 11.05 47.9 11 47.85 is reversed: its lower right corner lies before its upper left one"},
      {{"-p", "-w", "11", "47.9", "11.05", "47.95"},
       "window 11 47.9 11.05 47.95 is reversed: its lower right corner lies before its upper left one"},
      {{"-w", "0x10", "0", "19", "9"}, " option -w needs a decimal number, not '0x10'"},
      {{"-a", "5", "5", "0x1p2", "2"}, " option -a needs a decimal number, not '0x1p2'"},
      {{"-w", "0", "0", "inf", "10"}, " option -w needs a number, not 'inf'"},
      {{"-s", "0", "nan", "2", "2"}, " option -s needs a number, not 'nan'"},
      {{"-w", "0", "0", "19", "9e"}, " option -w needs a number, not '9e'"},
      // 2 MB a row: 4.3 PB, beyond any file system a test runs on; 4 GB a
      // row: 9.2 EB.
      {{"-w", "0", "0", "999999", "2147483646"},
       "window 0 0 999999 2147483646 makes an output of 4294967294000450 bytes, more than the ", true},
      {{"-w", "0", "0", "2147483646", "2147483646"},
       "window 0 0 2147483646 2147483646 makes an output of 9223372028264841668 bytes, more than the ", true},
  };
  for (const Case& c : cases) {
    TempDir d;
    writeRaster(d.file("in.ras"), r16);
    RunResult r = lisOverOlder(d, c.args);
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    const std::string expected = perrText("lissomar", c.msg);
    if (c.prefix)
      EXPECT_EQ(r.err.rfind(expected.substr(0, expected.size() - 1), 0), 0u) << r.err;
    else
      EXPECT_EQ(r.err, expected);
    EXPECT_EQ(readFile(d.file("out.ras")), "older product") << c.msg;
    EXPECT_EQ(listDir(d.path()), (std::vector<std::string>{"in.ras", "out.ras"})) << c.msg;
  }
}

// Under an address-space limit of 400 MB a row of 300 MB is refused before
// anything is written (the limit of the address sanitizer's shadow is far
// beyond it, so that build skips this).
TEST(Lissomar, RowsBeyondTheMemoryLimitAreRefused) {
#ifdef IQOV_TEST_ASAN
  GTEST_SKIP() << "the address sanitizer needs more address space";
#endif
  TempDir d;
  writeRaster(d.file("in.ras"), geo(20, 10, 16));
  RunResult r = shell("cd '" + d.path() + "' && ulimit -v 400000 && exec '" + program("lissomar") +
                      "' in.ras -lsl 0 -w 0 0 149999999 0 out.ras");
  EXPECT_EQ(r.exitCode, 255);
  const std::string head = perrText("lissomar", "window 0 0 149999999 0 needs 3");
  EXPECT_EQ(r.err.rfind(head.substr(0, head.size() - 1), 0), 0u) << r.err;
  EXPECT_TRUE(contains(r.err, " bytes of memory, more than half of the 409600000 bytes it may take\n")) << r.err;
  EXPECT_EQ(listDir(d.path()), (std::vector<std::string>{"in.ras"}));
}

TEST(Lissomar, CopyRewritesTheFooter) {
  Raster in = geo(6, 4, 16, [](int c, int r) { return c * c - 3 * r; });
  in.footer.replace(kRemainder, 3, "old");
  in.footer.replace(kDatabase + 1, 3, "k7m");
  TempDir d;
  RunResult r;
  Decoded o = cut(d, in, {}, &r);
  EXPECT_EQ(o.width(), 6);
  EXPECT_EQ(o.height(), 4);
  EXPECT_EQ(o.depth(), 16);
  EXPECT_EQ(o.words[4], 48u);
  EXPECT_EQ(o.rawType(), 1100);  // the host's pixel order, little-endian here
  EXPECT_EQ(o.pixels, in.pixels);
  ASSERT_EQ(o.footer.size(), 418u);
  double sum = 0, sq = 0, mx = -1e9, mn = 1e9;
  for (double v : in.pixels) {
    sum += v;
    sq += v * v;
    mx = std::max(mx, v);
    mn = std::min(mn, v);
  }
  const double mean = sum / 24, sd = std::sqrt(sq / 24 - mean * mean);
  EXPECT_EQ(o.field(kMax), mx);
  EXPECT_EQ(o.field(kMin), mn);
  // Footer numbers carry seven decimals.
  EXPECT_NEAR(o.field(kMean), mean, 1e-7);
  EXPECT_NEAR(o.field(kStd), sd, 1e-7);
  EXPECT_EQ(o.text(kGeocode, 18), "VIZ GEO     WG84DE");
  EXPECT_EQ(o.field(kUlN), 48);
  EXPECT_EQ(o.field(kUlE), 11);
  EXPECT_NEAR(o.field(kLrN), 47.98, 1e-7);
  EXPECT_NEAR(o.field(kLrE), 11.03, 1e-7);
  EXPECT_EQ(o.field(kResN), kStep);
  EXPECT_EQ(o.field(kInval), kBad);
  EXPECT_EQ(o.field(kNinval), 0);
  EXPECT_EQ(o.text(kRemainder, 144), std::string(144, ' '));
  EXPECT_EQ(o.text(kDatabase, 4), std::string("\0k7m", 4));
  EXPECT_TRUE(contains(r.out, "    Parameters: filetype 100\n"
                              "                Invalid values in input: -32767.0,  in output: -32767.0\n"
                              "                coordinates handled as pixel units\n"
                              "                window  u.l. x,y  0 0  l.r. x,y  5 3\n"
                              "                Output file size will be: 6 * 4 * 16\n"
                              "                Covered area  NW lat,lon: 48.000000  11.000000\n"
                              "                              SE lat,lon: 47.980000  11.030000\n"
                              "                Pixel offsets col: 0  row: 0\n"
                              "    1 2 3 4 4\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "    Value of invalids -32767.000000  Number of invalids 0.000000\n"));

  // Little-endian pixels and a header stored little-endian read alike; -big
  // writes big-endian pixels.
  Raster le = in;
  le.littleEndian = true;
  le.swappedHeader = true;
  TempDir d2;
  Decoded b = cut(d2, le, {"-lsl", "0", "-big"}, &r);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(b.rawType(), 100);
  EXPECT_EQ(b.pixels, in.pixels);
}

TEST(Lissomar, WindowsAreasAndSubsets) {
  const Raster in = geo(200, 200, 16);
  struct Case {
    std::vector<std::string> args;
    int col, row, cols, rows;
    double ul_e, ul_n, lr_e, lr_n;
  } cases[] = {
      {{"-w", "10", "20", "19", "29"}, 10, 20, 10, 10, 11.05, 47.9, 11.1, 47.85},
      {{"-a", "100", "100", "5", "5"}, 98, 98, 5, 5, 11.49, 47.51, 11.515, 47.485},
      {{"-a", "100", "100", "4", "4"}, 99, 99, 4, 4, 11.495, 47.505, 11.515, 47.485},
      {{"-s", "3", "4", "5", "6"}, 3, 4, 5, 6, 11.015, 47.98, 11.04, 47.95},
      // Map units: corners as given, sizes in whole spacings.
      {{"-p", "-w", "11.05", "47.9", "11.1", "47.85"}, 10, 20, 10, 10, 11.05, 47.9, 11.1, 47.85},
      {{"-p", "-w", "11.05", "47.9", "11.055", "47.895"}, 10, 20, 1, 1, 11.05, 47.9, 11.055, 47.895},
      {{"-p", "-a", "11.5", "47.5", "5", "5"}, 98, 98, 5, 5, 11.49, 47.51, 11.515, 47.485},
      {{"-p", "-s", "11.05", "47.9", "3", "2"}, 10, 20, 3, 2, 11.05, 47.9, 11.065, 47.89},
  };
  for (const Case& c : cases) {
    TempDir d;
    Decoded o = cut(d, in, c.args);
    ASSERT_EQ(o.width(), c.cols) << c.args[1];
    ASSERT_EQ(o.height(), c.rows) << c.args[1];
    for (int r = 0; r < c.rows; ++r)
      for (int k = 0; k < c.cols; ++k) ASSERT_EQ(o.at(k, r), place(c.col + k, c.row + r)) << c.args[1];
    EXPECT_NEAR(o.field(kUlE), c.ul_e, 1e-7) << c.args[1];
    EXPECT_NEAR(o.field(kUlN), c.ul_n, 1e-7) << c.args[1];
    EXPECT_NEAR(o.field(kLrE), c.lr_e, 1e-7) << c.args[1];
    EXPECT_NEAR(o.field(kLrN), c.lr_n, 1e-7) << c.args[1];
  }
  // The last option's value may be the output name; it is still the output
  // (a name that is no number is refused, see the refusals).
  TempDir d;
  writeRaster(d.file("in.ras"), in);
  RunResult r = lis(d, {"in.ras", "-w", "0", "0", "1", "1", "-i", "1001"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "Invalid values in input:   1001.0,"));
  EXPECT_EQ(readRaster(d.file("1001")).pixels, (std::vector<double>{0, 1, 1000, 1001}));
}

// Map-unit selections between pixel centres are cut at the nearest centres;
// the footer gives the frame of the pixels written, found here from their
// values (each pixel tells its column and row) and the input's frame.
TEST(Lissomar, MapSelectionsOffTheGridTakeTheFrameOfTheirPixels) {
  auto at = [](int c, int r) { return r * 1000.0 + c; };
  const Raster in = geo(200, 200, 32, at);
  struct Case {
    std::vector<std::string> args;
    int cols, rows;
  } cases[] = {
      // 0.30 and 0.40 pixels past a centre, then 0.49 and 0.49.
      {{"-w", "11.0515", "47.902", "11.1015", "47.852"}, 10, 10},
      {{"-w", "11.05245", "47.89755", "11.07245", "47.88755"}, 4, 2},
      // Short of a centre by 0.49 pixels.
      {{"-w", "11.04755", "47.90245", "11.06755", "47.89245"}, 4, 2},
      {{"-a", "11.5012", "47.4987", "5", "5"}, 5, 5},
      {{"-s", "11.0524", "47.8976", "3", "2"}, 3, 2},
  };
  for (const Case& c : cases) {
    TempDir d;
    std::vector<std::string> args{"-lsl", "0", "-p"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Decoded o = cut(d, in, args);
    ASSERT_EQ(o.width(), c.cols) << c.args[1];
    ASSERT_EQ(o.height(), c.rows) << c.args[1];
    const int col = static_cast<int>(o.at(0, 0)) % 1000, row = static_cast<int>(o.at(0, 0)) / 1000;
    for (int r = 0; r < c.rows; ++r)
      for (int k = 0; k < c.cols; ++k) ASSERT_EQ(o.at(k, r), at(col + k, row + r)) << c.args[1];
    // Footer numbers carry seven decimals: 1e-7 degrees is 2e-5 pixels.
    EXPECT_NEAR(o.field(kUlE), 11.0 + col * kStep, 1e-7) << c.args[1];
    EXPECT_NEAR(o.field(kUlN), 48.0 - row * kStep, 1e-7) << c.args[1];
    EXPECT_NEAR(o.field(kLrE), 11.0 + (col + c.cols) * kStep, 1e-7) << c.args[1];
    EXPECT_NEAR(o.field(kLrN), 48.0 - (row + c.rows) * kStep, 1e-7) << c.args[1];
  }
}

TEST(Lissomar, PixelsOutsideTheImageAreInvalid) {
  TempDir d;
  // Three columns over the left edge.
  Decoded o = cut(d, geo(20, 10, 16), {"-w", "-3", "0", "4", "1"});
  ASSERT_EQ(o.width(), 8);
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 8; ++k) EXPECT_EQ(o.at(k, r), k < 3 ? kBad : place(k - 3, r));
  EXPECT_EQ(o.field(kNinval), 6);
  EXPECT_NEAR(o.field(kUlE), 11 - 3 * kStep, 1e-7);

  // Input invalid 0, output invalid 5: zeros and the overhang become 5.
  Decoded z = cut(d, geo(20, 10, 16, [](int c, int) { return c % 2 ? 7 : 0; }, 0), {"-o", "5", "-w", "-3", "0", "4", "1"});
  EXPECT_EQ(z.pixels, (std::vector<double>{5, 5, 5, 5, 7, 5, 7, 5, 5, 5, 5, 5, 7, 5, 7, 5}));
  EXPECT_EQ(z.field(kNinval), 12);
  EXPECT_EQ(z.field(kInval), 5);

  // Eight bits cannot hold -32767: the overhang is stored as 0 and still
  // counted invalid, in 8 bits and in 16.
  const Raster bytes = geo(20, 2, 8, [](int c, int) { return 10 + c; });
  Decoded b = cut(d, bytes, {"-w", "-2", "0", "3", "0"});
  EXPECT_EQ(b.pixels, (std::vector<double>{0, 0, 10, 11, 12, 13}));
  EXPECT_EQ(b.field(kNinval), 2);
  EXPECT_EQ(b.field(kMin), 10);
  Decoded b16 = cut(d, bytes, {"-c", "16", "-w", "-2", "0", "3", "0"});
  EXPECT_EQ(b16.pixels, (std::vector<double>{kBad, kBad, 10, 11, 12, 13}));

  // Wholly outside: a complete all-invalid file, the warning and status 255.
  writeRaster(d.file("in.ras"), geo(20, 10, 16));
  RunResult r = lis(d, {"in.ras", "-w", "500", "500", "509", "509", "out.ras"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_TRUE(contains(r.out, "    WARNING: No valid data in created lissomar output file\n")) << r.out;
  Decoded w = readRaster(d.file("out.ras"));
  EXPECT_EQ(w.pixels, std::vector<double>(100, kBad));
  EXPECT_EQ(w.field(kNinval), 100);
  EXPECT_EQ(w.field(kMax), -32767);
  EXPECT_EQ(w.field(kMin), 32767);
  r = lis(d, {"in.ras", "-lsl", "0", "-w", "500", "500", "509", "509", "out.ras"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
}

TEST(Lissomar, DepthAndTypeConversion) {
  TempDir d;
  Decoded a = cut(d, withValues(4, 1, 16, {300, -5, 100, 0}), {"-c", "8"});
  EXPECT_EQ(a.depth(), 8);
  EXPECT_EQ(a.baseType(), 100);
  EXPECT_EQ(a.pixels, (std::vector<double>{255, 0, 100, 0}));
  EXPECT_EQ(a.field(kMax), 300);  // statistics of the values read
  EXPECT_EQ(a.field(kMin), -5);

  const Raster f = withValues(4, 1, 32, {3.7, -3.7, 70000, 5});
  Decoded f8 = cut(d, f, {"-c", "8"});
  EXPECT_EQ(f8.pixels, (std::vector<double>{3, 0, 255, 5}));
  Decoded f16 = cut(d, f, {"-c", "16"});
  EXPECT_EQ(f16.baseType(), 100);
  // 70000 keeps its low 16 bits: 70000 - 65536.
  EXPECT_EQ(f16.pixels, (std::vector<double>{3, -3, 4464, 5}));

  Decoded w = cut(d, withValues(3, 1, 16, {-7, 0, 12345}), {"-c", "32"});
  EXPECT_EQ(w.depth(), 32);
  EXPECT_EQ(w.baseType(), 200);
  EXPECT_EQ(w.pixels, (std::vector<double>{-7, 0, 12345}));

  Decoded t = cut(d, withValues(3, 1, 8, {1, 128, 255}), {"-c", "24"});
  EXPECT_EQ(t.depth(), 24);
  EXPECT_EQ(t.pixels, (std::vector<double>{0x010101, 0x808080, 0xffffff}));

  // A float input above 32767 everywhere keeps the minimum's start value.
  Decoded hi = cut(d, withValues(2, 1, 32, {40000, 50000}), {});
  EXPECT_EQ(hi.field(kMax), 50000);
  EXPECT_EQ(hi.field(kMin), 32767);

  // Type 101 asked for a type 100 input; type 1100 is type 100 in little-endian.
  Decoded t101 = cut(d, geo(2, 2, 16), {"-f", "101"});
  EXPECT_EQ(t101.rawType(), 1101);
  Raster le = withValues(2, 2, 16, {1, 2, 3, 4});
  le.littleEndian = true;
  writeRaster(d.file("in.ras"), le);
  ASSERT_EQ(lis(d, {"in.ras", "-lsl", "0", "-f", "0", "out.raw"}).exitCode, 0);
  EXPECT_EQ(readFile(d.file("out.raw")), std::string("\1\0\2\0\3\0\4\0", 8));  // bare rows
}

TEST(Lissomar, ColourCubeBandsAndColourMaps) {
  TempDir d;
  // Bytes in file order blue, green, red.
  const Raster rgb = withValues(3, 1, 24, {0x0000ff, 0xff0000, 0x808080});
  Decoded c = cut(d, rgb, {"-c", "3"});  // any depth asks a 24-bit input for the cube
  EXPECT_EQ(c.depth(), 8);
  EXPECT_EQ(c.pixels, (std::vector<double>{196, 21, 102}));
  EXPECT_EQ(c.words[6], 1u);
  EXPECT_EQ(c.words[7], 768u);
  const std::string map = readFile(d.file("out.ras")).substr(32, 768);
  auto entry = [&map](int e) {
    return std::vector<int>{static_cast<unsigned char>(map[e]), static_cast<unsigned char>(map[256 + e]),
                            static_cast<unsigned char>(map[512 + e])};
  };
  EXPECT_EQ(entry(196), (std::vector<int>{240, 40, 40}));
  EXPECT_EQ(entry(16), (std::vector<int>{40, 40, 40}));
  EXPECT_EQ(entry(255), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(entry(15), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(entry(232), (std::vector<int>{0, 0, 0}));

  Decoded band = cut(d, rgb, {"-d", "2"});
  EXPECT_EQ(band.pixels, (std::vector<double>{0, 0, 128}));
  EXPECT_EQ(band.words[7], 0u);

  Raster grey = withValues(2, 1, 8, {1, 2});
  grey.colourMap = std::string(768, '\x07');
  Decoded kept = cut(d, grey, {});
  EXPECT_EQ(kept.words[7], 768u);
  EXPECT_EQ(readFile(d.file("out.ras")).substr(32, 768), grey.colourMap);
  Decoded stripped = cut(d, grey, {"-l"});
  EXPECT_EQ(stripped.words[6], 0u);
  EXPECT_EQ(stripped.words[7], 0u);
  EXPECT_EQ(stripped.pixels, (std::vector<double>{1, 2}));
  Decoded special = cut(d, grey, {"-u", "1"});
  EXPECT_EQ(special.words[7], 768u);
  const std::string sp = readFile(d.file("out.ras")).substr(32, 768);
  EXPECT_EQ(static_cast<unsigned char>(sp[101]), 196);  // red of legend entry 101
  EXPECT_EQ(static_cast<unsigned char>(sp[256 + 101]), 0);

  // A 24-bit copy counts bytes: all invalid warns, a third invalid does not.
  writeRaster(d.file("in.ras"), withValues(2, 1, 24, {0, 0}));
  EXPECT_EQ(lis(d, {"in.ras", "-i", "0", "out.ras"}).exitCode, 255);
  writeRaster(d.file("in.ras"), withValues(2, 1, 24, {0x00ffff, 0x00ffff}));
  RunResult r = lis(d, {"in.ras", "-i", "0", "out.ras"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(readRaster(d.file("out.ras")).field(kNinval), 2);
}

TEST(Lissomar, FooterVariants) {
  TempDir d;
  const Raster base = geo(4, 2, 16);
  Footer f = geoFooter(base);
  f.geocode = "RAW GEO     WG84";
  Decoded raw = cut(d, withFooter(base, f), {"-w", "1", "0", "2", "1"});
  for (size_t off : {kUlN, kUlE, kLrN, kLrE}) EXPECT_EQ(raw.field(off), 0) << off;

  // A 300-byte footer goes out with 300 bytes.
  cut(d, withFooter(base, geoFooter(base), 300), {});
  EXPECT_EQ(readFile(d.file("out.ras")).size(), 32u + 16u + 300u);

  // One arc second: degrees inside, arc seconds and "SE" again in the footer.
  Footer se = geoFooter(base);
  se.unit = "SE";
  se.res_e = se.res_n = 1;
  se.lr_n = 48 - 2.0 / 3600;
  se.lr_e = 11 + 4.0 / 3600;
  Decoded s = cut(d, withFooter(base, se), {"-w", "1", "1", "2", "1"});
  EXPECT_EQ(s.text(kUnit, 2), "SE");
  EXPECT_EQ(s.field(kResE), 1);
  EXPECT_NEAR(s.field(kUlE), 11 + 1.0 / 3600, 1e-7);
  EXPECT_NEAR(s.field(kUlN), 48 - 1.0 / 3600, 1e-7);
}

// Lines of a text.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> v;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    v.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return v;
}

TEST(Lissomar, AsciiList) {
  TempDir d;
  const Raster in = geo(40, 30, 16);
  writeRaster(d.file("in.ras"), in);
  RunResult r = lis(d, {"in.ras", "-lsl", "0", "-f", "a", "-w", "10", "20", "12", "21", "out.xyz"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> l = lines(readFile(d.file("out.xyz")));
  ASSERT_EQ(l.size(), 11u);
  EXPECT_EQ(l[0].rfind("ASCII format x y z  produced by Norvale/KZQ  at ", 0), 0u);
  EXPECT_EQ(l[0].size(), 48u + 24u);  // ctime's text without its line end
  EXPECT_EQ(l[1], "Regular grid with 3 samples and 2 lines");
  EXPECT_EQ(l[2], "Raster spacings in x y 0.0050000 0.0050000");
  EXPECT_EQ(l[3], "Covered area ul/lr x y 11.050000 47.900000 / 11.065000 47.890000");
  EXPECT_EQ(l[4], "ERP VIZ_GEO_____WG84 DE");
  EXPECT_EQ(l[5], "11.0500000 47.9000000 20010.00");
  EXPECT_EQ(l[10], "11.0600000 47.8950000 21012.00");

  // GDAL's list of the same pixels, its VRT placed half a pixel out so that
  // its pixel centres are the footer's corners.
  if (!haveGdal()) GTEST_SKIP() << "GDAL not installed";
  writeRawVrt(d.file("in.vrt"), d.file("in.ras"), in, 11.0 - kStep / 2, 48.0 + kStep / 2, kStep, kStep);
  RunResult g = run({"/usr/bin/env", "gdal_translate", "-q", "-srcwin", "10", "20", "3", "2", "-of", "XYZ",
                     d.file("in.vrt"), d.file("gdal.xyz")});
  ASSERT_EQ(g.exitCode, 0) << g.err;
  const std::vector<XyzPoint> pts = parseXyz(readFile(d.file("gdal.xyz")));
  ASSERT_EQ(pts.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    double x, y, z;
    ASSERT_EQ(sscanf(l[5 + i].c_str(), "%lf %lf %lf", &x, &y, &z), 3);
    // Our list prints seven decimals: 5e-8 degrees.
    EXPECT_NEAR(x, pts[i].x, 5e-8) << i;
    EXPECT_NEAR(y, pts[i].y, 5e-8) << i;
    EXPECT_EQ(z, pts[i].z) << i;
  }

  // Without footer the coordinates are column and row numbers.
  Raster plain = withValues(3, 2, 8, {0, 1, 2, 3, 4, 5});
  plain.type = 1;
  plain.footer.clear();
  writeRaster(d.file("plain.ras"), plain);
  ASSERT_EQ(lis(d, {"plain.ras", "-lsl", "0", "-f", "a", "-s", "1", "1", "2", "1", "p.xyz"}).exitCode, 0);
  const std::vector<std::string> p = lines(readFile(d.file("p.xyz")));
  ASSERT_EQ(p.size(), 7u);
  EXPECT_EQ(p[4], "ERP not_given_______ ");
  EXPECT_EQ(p[5], "1.0000000 1.0000000 4.00");
  EXPECT_EQ(p[6], "2.0000000 1.0000000 5.00");
}

uint16_t be16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) << 8 | static_cast<unsigned char>(b[at + 1]));
}

// The data record of column x: its elevation words south to north.
std::vector<uint16_t> dtedColumn(const std::string& b, int x, int rows) {
  std::vector<uint16_t> v;
  const size_t at = 3428 + static_cast<size_t>(x) * (12 + 2 * static_cast<size_t>(rows));
  for (int k = 0; k < rows; ++k) v.push_back(be16(b, at + 8 + 2 * static_cast<size_t>(k)));
  return v;
}

TEST(Lissomar, DtedRecords) {
  TempDir d;
  // Three arc seconds from 0.5 W; columns west to east, rows from the north.
  Raster in = geoRaster(4, 3, 16, -0.5, 48.0, 1.0 / 1200, kBad);
  in.pixels = {1, 2, 3, -5, 10, 20, 30, -32768, 100, 200, 300, kBad};
  writeRaster(d.file("in.ras"), in);
  ASSERT_EQ(lis(d, {"in.ras", "-lsl", "0", "-f", "d", "out.dt"}).exitCode, 0);
  const std::string b = readFile(d.file("out.dt"));
  ASSERT_EQ(b.size(), 80u + 648u + 2700u + 4u * (12u + 2u * 3u));
  EXPECT_EQ(b.substr(0, 4), "UHL1");
  EXPECT_EQ(b.substr(4, 8), "0003000W");
  // The southern row lies two spacings south: 47 59' 54".
  EXPECT_EQ(b.substr(12, 8), "0475954N");
  EXPECT_EQ(b.substr(20, 8), "00300030");
  EXPECT_EQ(b.substr(47, 9), "000400030");
  const std::string dsi = b.substr(80, 648);
  EXPECT_EQ(dsi.substr(0, 4), "DSIU");
  EXPECT_EQ(dsi.substr(59, 5), "DTED2");
  EXPECT_EQ(dsi.substr(141, 3), "W84");
  EXPECT_EQ(dsi.substr(219, 15), "480000N0003000W");
  EXPECT_EQ(dsi.substr(249, 15), "475954N0002951W");
  EXPECT_EQ(dsi.substr(273, 16), "0030003000030004");
  EXPECT_EQ(dsi.substr(289, 2), "92");  // 11 of 12 valid
  EXPECT_EQ(dsi.substr(291), std::string(357, ' '));
  EXPECT_EQ(b.substr(728, 3), "ACC");
  // Column 3 south to north: invalid (void), -32768 held to -32767, -5.
  EXPECT_EQ(dtedColumn(b, 3, 3), (std::vector<uint16_t>{0xffff, 0xffff, 0x8005}));
  EXPECT_EQ(dtedColumn(b, 0, 3), (std::vector<uint16_t>{100, 10, 1}));
  // Each record: sentinel, block and longitude counts, the words, and the
  // sum of all bytes before the checksum.
  for (int x = 0; x < 4; ++x) {
    const size_t at = 3428 + static_cast<size_t>(x) * 18;
    EXPECT_EQ(static_cast<unsigned char>(b[at]), 0xAA);
    EXPECT_EQ(static_cast<unsigned char>(b[at + 3]), x);
    EXPECT_EQ(be16(b, at + 4), x);
    uint32_t sum = 0;
    for (size_t k = at; k < at + 14; ++k) sum += static_cast<unsigned char>(b[k]);
    EXPECT_EQ(static_cast<uint32_t>(be16(b, at + 14)) << 16 | be16(b, at + 16), sum) << x;
  }

  // Floats: magnitudes rounded half away from zero and held to 32767.
  Raster f = geoRaster(4, 1, 32, 11.0, 48.0, 1.0 / 1200, kBad);
  f.pixels = {40000, -5.6, 5.5, -0.3};
  writeRaster(d.file("f.ras"), f);
  ASSERT_EQ(lis(d, {"f.ras", "-lsl", "0", "-f", "d", "f.dt"}).exitCode, 0);
  const std::string fb = readFile(d.file("f.dt"));
  const uint16_t expect[] = {0x7fff, 0x8006, 6, 0x8000};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(dtedColumn(fb, x, 1)[0], expect[x]) << x;

  // A single elevation 1: checksum 171 (0xAA + 1).
  Raster one = geoRaster(1, 1, 16, 11.0, 48.0, 1.0 / 1200, kBad);
  one.pixels = {1};
  writeRaster(d.file("one.ras"), one);
  ASSERT_EQ(lis(d, {"one.ras", "-lsl", "0", "-g", "47", "-f", "d", "one.dt"}).exitCode, 0);
  const std::string ob = readFile(d.file("one.dt"));
  EXPECT_EQ(ob.substr(3428), std::string("\xaa\0\0\0\0\0\0\0\0\1\0\0\0\xab", 14));
  EXPECT_EQ(ob.substr(80 + 291, 357),
            std::string(101, ' ') + "Geoid Undulation   47 meters" + std::string(228, ' '));
  EXPECT_EQ(ob.substr(80 + 289, 2), "00");

  // Partial cell indicator: 19 of 20 valid, then 1 of 20; an MSL geocode.
  Raster part = geoRaster(20, 1, 16, 11.0, 48.0, 1.0 / 1200, kBad);
  Footer mf = geoFooter(part);
  mf.geocode = "VIZ GEO     MSL ";
  mf.ul_n = 48;
  mf.ul_e = 11;
  mf.res_e = mf.res_n = 1.0 / 1200;
  part = withFooter(part, mf);
  for (int valid : {19, 1}) {
    part.pixels.assign(20, kBad);
    for (int k = 0; k < valid; ++k) part.pixels[static_cast<size_t>(k)] = 7;
    writeRaster(d.file("p.ras"), part);
    ASSERT_EQ(lis(d, {"p.ras", "-lsl", "0", "-f", "d", "p.dt"}).exitCode, 0);
    const std::string pb = readFile(d.file("p.dt"));
    EXPECT_EQ(pb.substr(80 + 289, 2), valid == 19 ? "95" : "05");
    EXPECT_EQ(pb.substr(80 + 141, 3), "MSL");
  }
}

TEST(Lissomar, DtedReadByGdal) {
  if (!haveGdal()) GTEST_SKIP() << "GDAL not installed";
  TempDir d;
  // DTED cells have odd post counts; GDAL 3.6 flips the two middle values
  // of a column of even length.
  Raster in = geoRaster(30, 21, 16, 11.0, 48.0, 1.0 / 1200, kBad);
  fill(in, [](int c, int r) { return c == r ? kBad : 37 * c - 53 * r; });
  writeRaster(d.file("in.ras"), in);
  ASSERT_EQ(lis(d, {"in.ras", "-lsl", "0", "-f", "d", "out.dt1"}).exitCode, 0);
  RunResult g = run({"/usr/bin/env", "gdalinfo", "--config", "DTED_VERIFY_CHECKSUM", "YES", "-checksum",
                     d.file("out.dt1")});
  ASSERT_EQ(g.exitCode, 0) << g.err;
  EXPECT_EQ(g.err.find("Warning"), std::string::npos) << g.err;
  EXPECT_TRUE(contains(g.out, "Size is 30, 21")) << g.out;
  // GDAL centres its pixels on the posts: half a spacing west and north
  // of the footer's corner. The origin prints with 15 decimals.
  double ox = 0, oy = 0;
  const size_t o = g.out.find("Origin = (");
  ASSERT_NE(o, std::string::npos) << g.out;
  ASSERT_EQ(sscanf(g.out.c_str() + o, "Origin = (%lf,%lf)", &ox, &oy), 2);
  EXPECT_NEAR(ox, 11.0 - 1.0 / 2400, 1e-12);
  EXPECT_NEAR(oy, 48.0 + 1.0 / 2400, 1e-12);
  std::string err;
  const std::vector<XyzPoint> pts = gdalXyz(d.file("out.dt1"), &err);
  EXPECT_EQ(err.find("Warning"), std::string::npos) << err;
  ASSERT_EQ(pts.size(), 630u);
  for (size_t i = 0; i < 630; ++i) EXPECT_EQ(pts[i].z, in.pixels[i]) << i;
}

TEST(Lissomar, WindowMatchesGdalTranslate) {
  if (!haveGdal()) GTEST_SKIP() << "GDAL not installed";
  TempDir d;
  for (int depth : {8, 16, 32}) {
    Raster in = geo(37, 23, depth, [depth](int c, int r) { return depth == 8 ? (c * 7 + r) % 256 : c * 1.5 - r * 101; });
    in.littleEndian = depth == 32;
    writeRaster(d.file("in.ras"), in);
    writeRawVrt(d.file("in.vrt"), d.file("in.ras"), in);
    RunResult g = run({"/usr/bin/env", "gdal_translate", "-q", "-srcwin", "5", "3", "11", "9", d.file("in.vrt"),
                       d.file("g.tif")});
    ASSERT_EQ(g.exitCode, 0) << g.err;
    Decoded o = cut(d, in, {"-lsl", "0", "-s", "5", "3", "11", "9"});
    EXPECT_EQ(o.pixels, gdalValues(d.file("g.tif"))) << depth;
  }
}

struct GeoTiffCase {
  const char* name;
  int width, height, depth;
  Footer footer;
  const char* epsg;      // in listgeo's key listing
  const char* gdalEpsg;  // in gdalinfo's coordinate system
  double east, north;    // the first pixel's centre in the file's system
  double spacing;        // in the file's unit
  const char* sMin, *sMax;  // tiffinfo's sample value lines; none for 8 bits
};

std::vector<GeoTiffCase> geoTiffCases() {
  Footer g;
  g.ul_n = 48;
  g.ul_e = 11;
  g.res_e = g.res_n = kStep;
  g.inval = kBad;
  g.min = -607.5;
  g.max = 800.0;
  // 30 arc seconds from 7 E, 48 N.
  Footer sec = g;
  sec.unit = "SE";
  sec.ul_e = 7;
  sec.res_e = sec.res_n = 30;
  Footer n;
  n.geocode = "VIZ TM  UT32WG84";
  n.unit = "ME";
  n.ul_e = 500000;
  n.ul_n = 5400000;
  n.res_e = n.res_n = 30;
  n.inval = 0;
  Footer s = n;
  s.geocode = "VIZ TM  UT33WG84";
  s.ul_e = 300000;
  s.ul_n = -1000000;
  s.res_e = s.res_n = 25;
  s.inval = -9999;
  s.min = -21.75;
  s.max = 500.25;
  // Geographic frames are EPSG 4979 to GDAL: WGS 84 with ellipsoidal heights.
  return {{"geographic", 9, 7, 16, g, "Code-4326 (WGS 84)", "ID[\"EPSG\",4979]", 11, 48, kStep,
           "SMin Sample Value: -608\n", "SMax Sample Value: 801\n"},
          {"arc seconds", 9, 7, 16, sec, "Code-4326 (WGS 84)", "ID[\"EPSG\",4979]", 7, 48, 30.0 / 3600,
           "SMin Sample Value: -608\n", "SMax Sample Value: 801\n"},
          {"utm north", 7, 5, 8, n, "Code-32632 (WGS 84 / UTM zone 32N)", "ID[\"EPSG\",32632]", 500000, 5400000,
           30, nullptr, nullptr},
          // Negative northings from the equator: 10,000 km more in zone 33S.
          {"utm south", 6, 4, 32, s, "Code-32733 (WGS 84 / UTM zone 33S)", "ID[\"EPSG\",32733]", 300000, 9000000,
           25, "SMin Sample Value: -22\n", "SMax Sample Value: 501\n"}};
}

// gdalinfo's origin and pixel size.
bool gdalFrame(const std::string& out, double* ox, double* oy, double* px, double* py) {
  const size_t o = out.find("Origin = ("), p = out.find("Pixel Size = (");
  return o != std::string::npos && p != std::string::npos &&
         sscanf(out.c_str() + o, "Origin = (%lf,%lf)", ox, oy) == 2 &&
         sscanf(out.c_str() + p, "Pixel Size = (%lf,%lf)", px, py) == 2;
}

TEST(Lissomar, GeoTiffReadByGdalAndLibgeotiff) {
  for (const char* t : {"gdalinfo", "listgeo", "tiffinfo"})
    if (!haveCommand(t)) GTEST_SKIP() << t << " not installed";
  for (const GeoTiffCase& c : geoTiffCases()) {
    TempDir d;
    Raster in = geoRaster(c.width, c.height, c.depth, 0, 0, 1, 0);
    fill(in, [&c](int x, int y) { return c.depth == 8 ? x * 30 + y : x * 100.25 - y * 7; });
    Footer f = c.footer;
    f.lr_e = f.ul_e + c.width * f.res_e;
    f.lr_n = f.ul_n - c.height * f.res_n;
    in.footer = footerBytes(f);
    writeRaster(d.file("in.ras"), in);
    RunResult r = lis(d, {"in.ras", "-lsl", "0", "-f", "g", "out.tif"});
    ASSERT_EQ(r.exitCode, 0) << c.name << r.err;
    RunResult gi = run({"/usr/bin/env", "gdalinfo", d.file("out.tif")});
    ASSERT_EQ(gi.exitCode, 0) << gi.err;
    EXPECT_EQ(gi.err, "") << c.name;
    EXPECT_TRUE(contains(gi.out, "Size is " + std::to_string(c.width) + ", " + std::to_string(c.height))) << gi.out;
    EXPECT_TRUE(contains(gi.out, c.gdalEpsg)) << c.name << gi.out;
    EXPECT_TRUE(contains(gi.out, "AREA_OR_POINT=Area")) << c.name << gi.out;
    // The centre of pixel (0, 0) is the footer's upper-left pixel.
    double ox = 0, oy = 0, px = 0, py = 0;
    ASSERT_TRUE(gdalFrame(gi.out, &ox, &oy, &px, &py)) << gi.out;
    EXPECT_NEAR(px, c.spacing, 1e-12 * c.spacing) << c.name;
    EXPECT_NEAR(py, -c.spacing, 1e-12 * c.spacing) << c.name;
    EXPECT_NEAR(ox + px / 2, c.east, 1e-9 * c.spacing) << c.name;
    EXPECT_NEAR(oy + py / 2, c.north, 1e-9 * c.spacing) << c.name;
    if (c.depth == 16) {
      // The DTED export of the same raster has its first post there too.
      ASSERT_EQ(lis(d, {"in.ras", "-lsl", "0", "-f", "d", "out.dt1"}).exitCode, 0) << c.name;
      RunResult dt = run({"/usr/bin/env", "gdalinfo", d.file("out.dt1")});
      ASSERT_EQ(dt.exitCode, 0) << dt.err;
      double dx = 0, dy = 0, dpx = 0, dpy = 0;
      ASSERT_TRUE(gdalFrame(dt.out, &dx, &dy, &dpx, &dpy)) << dt.out;
      EXPECT_NEAR(dx + dpx / 2, ox + px / 2, 1e-9 * c.spacing) << c.name;
      EXPECT_NEAR(dy + dpy / 2, oy + py / 2, 1e-9 * c.spacing) << c.name;
    }
    RunResult lg = run({"/usr/bin/env", "listgeo", d.file("out.tif")});
    EXPECT_TRUE(contains(lg.out, c.epsg)) << c.name << lg.out;
    EXPECT_TRUE(contains(lg.out, "RasterPixelIsArea")) << c.name << lg.out;
    RunResult ti = run({"/usr/bin/env", "tiffinfo", d.file("out.tif")});
    EXPECT_TRUE(contains(ti.out, "Image Width: " + std::to_string(c.width) + " Image Length: " +
                                     std::to_string(c.height)))
        << ti.out;
    EXPECT_TRUE(contains(ti.out, "Bits/Sample: " + std::to_string(c.depth))) << ti.out;
    if (c.sMin) {
      EXPECT_TRUE(contains(ti.out, c.sMin)) << c.name << ti.out;
      EXPECT_TRUE(contains(ti.out, c.sMax)) << c.name << ti.out;
    }
    EXPECT_EQ(gdalValues(d.file("out.tif")), readRaster(d.file("in.ras")).pixels) << c.name;
  }
}

// Sixteen-bit samples with the invalid value 0 are unsigned (SampleFormat
// 1): their bounds take TIFF's unsigned 16-bit type and its range; signed
// samples keep the signed type.
TEST(Lissomar, SampleBoundsOfUnsignedSixteenBitGeoTiff) {
  for (const char* t : {"tiffdump", "gdalinfo"})
    if (!haveCommand(t)) GTEST_SKIP() << t << " not installed";
  struct Case {
    double inval, min, max;
    const char* format, *sMin, *sMax;
  } cases[] = {
      {0, 0, 40000, "SampleFormat (339) SHORT (3) 1<1>", "SMinSampleValue (340) SHORT (3) 1<0>",
       "SMaxSampleValue (341) SHORT (3) 1<40001>"},
      {0, 1200.7, 70000, "SampleFormat (339) SHORT (3) 1<1>", "SMinSampleValue (340) SHORT (3) 1<1199>",
       "SMaxSampleValue (341) SHORT (3) 1<65535>"},
      {-32767, -20.5, 40000, "SampleFormat (339) SHORT (3) 1<2>", "SMinSampleValue (340) SSHORT (8) 1<-21>",
       "SMaxSampleValue (341) SSHORT (8) 1<32767>"},
  };
  for (const Case& c : cases) {
    TempDir d;
    Raster in = geo(5, 3, 16, [](int x, int y) { return 40000 - 7000 * x - 100 * y; }, c.inval);
    Footer f = geoFooter(in, c.inval);
    f.min = c.min;
    f.max = c.max;
    in = withFooter(in, f);
    writeRaster(d.file("in.ras"), in);
    ASSERT_EQ(lis(d, {"in.ras", "-lsl", "0", "-f", "g", "out.tif"}).exitCode, 0);
    RunResult t = run({"/usr/bin/env", "tiffdump", d.file("out.tif")});
    ASSERT_EQ(t.exitCode, 0) << t.err;
    for (const char* line : {c.format, c.sMin, c.sMax}) EXPECT_TRUE(contains(t.out, line)) << line << "\n" << t.out;
    if (c.inval == 0) {
      // GDAL reads the samples as unsigned: 40000 stays 40000.
      std::vector<double> expected;
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) expected.push_back(40000 - 7000 * x - 100 * y);
      EXPECT_EQ(gdalValues(d.file("out.tif")), expected);
    }
  }
}

TEST(Lissomar, TwentyFourBitTiffIsRedGreenBlue) {
  if (!haveGdal()) GTEST_SKIP() << "GDAL not installed";
  TempDir d;
  // Odd width: TIFF rows carry no padding byte.
  Raster in = withValues(3, 2, 24, {0x0a141e, 0x000000, 0xffffff, 0x010203, 0x040506, 0x070809});
  writeRaster(d.file("in.ras"), in);
  ASSERT_EQ(lis(d, {"in.ras", "-lsl", "0", "-f", "t", "out.tif"}).exitCode, 0);
  // Raster bytes are blue, green, red: band 1 (red) holds the third.
  std::vector<double> red;
  for (double v : in.pixels) red.push_back(static_cast<int>(v) & 0xff);
  EXPECT_EQ(gdalValues(d.file("out.tif")), red);
}

// Runs a command under bash with a file size limit of blocks kilobytes, so
// that writes past it fail instead of ending the process.
RunResult limited(const TempDir& d, int blocks, const std::string& args) {
  return shell("cd '" + d.path() + "' && exec bash -c \"trap '' XFSZ; ulimit -f " + std::to_string(blocks) +
               "; exec '" + program("lissomar") + "' " + args + "\"");
}

TEST(Lissomar, FailedWritesEndWithAMessageAndNoProduct) {
  TempDir d;
  // 32 + 20 rows of 200 bytes = 4032 bytes: the rows fit 4 KiB, the footer does not.
  writeRaster(d.file("in.ras"), geo(100, 20, 16));
  RunResult r = limited(d, 4, "in.ras -lsl 0 out.ras");
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, perrText("lissomar", "write of 418 footer bytes failed"));
  writeRaster(d.file("big.ras"), geo(100, 60, 16));
  r = limited(d, 4, "big.ras -lsl 0 out.ras");
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, perrText("lissomar", "write of 16 bit data failed"));
  EXPECT_EQ(r.out, "\n line 20  total 60\n");
  r = limited(d, 4, "big.ras -lsl 0 -f a out.ras");
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, perrText("lissomar", "write of ASCII data failed"));
  EXPECT_EQ(listDir(d.path()), (std::vector<std::string>{"big.ras", "in.ras"}));
}

}  // namespace
