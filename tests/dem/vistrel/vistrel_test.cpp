// vistrel from the build: usage and refusals, output geometry and header,
// the legend's frame, colour bar, texts and logo, the pixel rules on flat
// rasters whose colours follow in closed form, the kept type and footer,
// the acquisition dump and legend parameter files, resources that are
// missing or too small, and runs that fail on the way without leaving a
// picture.
#include "dem/vistrel/vistrel.h"
#include "support/ending_signals.h"
#include "logos.h"
#include "mosaic_fixture.h"
#include "tool_test.h"
#include "support/fail_mkstemp.h"
#include "support/stall_rename.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace testsupport;
using namespace demfix;

namespace {

constexpr double kBad = -32767;

// A work directory with the resource rasters under logos/.
struct Work {
  TempDir d;
  explicit Work(bool logos = true) {
    if (logos) {
      mkdir(d.file("logos").c_str(), 0777);
      writeLogos(d.file("logos"));
    }
  }
  RunResult run(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{program("vistrel")};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions o;
    o.cwd = d.path();
    o.env = {"K7MUTILS=" + d.path()};
    return testsupport::run(argv, o);
  }
  // "vistrel in.ras <args> out.ras" on the raster; the picture.
  Decoded render(const Raster& in, std::vector<std::string> args, RunResult* result = nullptr) const {
    writeRaster(d.file("in.ras"), in);
    args.insert(args.begin(), "in.ras");
    args.push_back("out.ras");
    RunResult r = run(args);
    if (result) *result = r;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return readRaster(d.file("out.ras"));
  }
};

std::string perrOf(const std::string& msg) { return perrText("vistrel", msg); }

// Red, green and blue of a 24-bit pixel (stored blue, green, red).
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
Rgb rgb(const Decoded& o, int col, int row) {
  const auto v = static_cast<uint32_t>(o.at(col, row));
  return {static_cast<int>(v & 0xff), static_cast<int>((v >> 8) & 0xff), static_cast<int>(v >> 16)};
}
bool white(const Decoded& o, int col, int row) { return rgb(o, col, row) == Rgb{255, 255, 255}; }
bool black(const Decoded& o, int col, int row) { return rgb(o, col, row) == Rgb{0, 0, 0}; }

// The footer of a geographic DEM of 3 arc seconds from 11 E, 48 N.
std::string demFooter(int width, int height, double max, double min) {
  Footer f;
  f.ul_n = 48;
  f.ul_e = 11;
  f.lr_n = 48 - height / 1200.0;
  f.lr_e = 11 + width / 1200.0;
  f.res_n = f.res_e = 1 / 1200.0;
  f.max = max;
  f.min = min;
  f.inval = kBad;
  return footerBytes(f);
}

// A geographic DEM of heights rising to the east, with footer.
Raster dem(int width, int height, int depth = 16) {
  Raster r = geoRaster(width, height, depth, 11.0, 48.0, 1 / 1200.0, kBad);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) r.pixels[static_cast<size_t>(y * width + x)] = 200 + 3 * x + y;
  r.footer = demFooter(width, height, 200 + 3 * (width - 1) + height - 1, 200);
  return r;
}

Raster flatDem(int width, int height, double value) {
  Raster r = dem(width, height);
  for (double& v : r.pixels) v = value;
  r.footer = demFooter(width, height, value, value);
  return r;
}

TEST(Vistrel, UsageVersionAndWrongUsage) {
  Work w(false);
  RunResult r = w.run({});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind(" \n SYNTAX: vistrel <input> [-option] <output>\n\n Option -t is to define type of processing\n", 0), 0u);
  EXPECT_NE(r.out.find(" Defaults: -t 2 -c 2 -n 23 6 -g 3 5.0 -e 30.0 315.0 1.0 0.0 -o 231 -lsl 1\n\n"), std::string::npos);
  r = w.run({"-version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "vistrel Revision: 1.4  Date: 2007/11/05 15:00:27 \n");
  r = w.run({"dem.ras"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, perrOf("wrong usage - just type vistrel to find out correct usage"));
}

TEST(Vistrel, Refusals) {
  Work w(false);
  writeRaster(w.d.file("in.ras"), dem(6, 4));
  writeRaster(w.d.file("small.ras"), dem(5, 4));
  // Footer numbers that are no numbers: a height range and a frame.
  Raster garbled = dem(6, 4);
  garbled.footer.replace(kMax, 16, "        1.5e+3.2");
  writeRaster(w.d.file("garbled.ras"), garbled);
  Raster intensity = dem(6, 4);
  intensity.footer.replace(kLrE, 16, "            east");
  writeRaster(w.d.file("intensity.ras"), intensity);
  // Each input's footer refusal names that input's path.
  Raster garbledInval = dem(6, 4);
  garbledInval.footer.replace(kInval, 16, "       -32767..0");
  writeRaster(w.d.file("inval.ras"), garbledInval);
  Raster colourFooter = plainRaster(6, 4, 24, std::vector<double>(24, 0), 100);
  colourFooter.footer = demFooter(6, 4, 0, 0);
  colourFooter.footer.replace(kUlN, 16, "          north.");
  writeRaster(w.d.file("colour footer.ras"), colourFooter);
  Raster mask = plainRaster(6, 4, 8, std::vector<double>(24, 1), 100);
  mask.footer = demFooter(6, 4, 1, 1);
  mask.footer.replace(kNinval, 16, "             1x2");
  writeRaster(w.d.file("mask.ras"), mask);
  // Frames that are none, refused where a legend would print them.
  const struct {
    const char* name;
    size_t at;
    std::string field;
  } nones[] = {{"blank.ras", kUlN, std::string(16, ' ')},
               {"nul.ras", kResE, std::string(16, '\0')},
               {"zero.ras", kResN, "       0.0000000"},
               {"negative.ras", kResE, "     -25.0000000"}};
  for (const auto& n : nones) {
    Raster r = dem(6, 4);
    r.footer.replace(n.at, 16, n.field);
    writeRaster(w.d.file(n.name), r);
  }
  Raster colour = plainRaster(6, 4, 24, std::vector<double>(24, 0));
  writeRaster(w.d.file("colour.ras"), colour);
  writeFile(w.d.file("text.ras"), "no raster at all, but long enough to hold a header");
  const struct {
    std::vector<std::string> args;
    std::string msg;
  } cases[] = {
      {{"missing.ras", "out.ras"}, "input file not found"},
      {{"text.ras", "out.ras"}, "input file is no sun raster file format"},
      {{"colour.ras", "out.ras"}, "image depth 24 bits not supported \n"},
      {{"in.ras", "-c", "7", "out.ras"}, " change cmap 6 -> cmap <LUT file name>"},
      {{"in.ras", "-c", "missing.lut", "out.ras"}, "input LUT file not found"},
      {{"in.ras", "-L", "3", "out.ras"}, " value following option -L is illegal"},
      {{"in.ras", "-t", "1", "out.ras"}, "option -x necessary for processing type 1"},
      {{"in.ras", "-t", "4", "out.ras"}, "option -x necessary for processing type 4"},
      {{"in.ras", "-t", "5", "out.ras"}, "option -y necessary for processing type 5"},
      {{"in.ras", "-t", "1", "-x", "in.ras", "-y", "colour.ras", "out.ras"}, "cannot have options -x and -y at the same time"},
      {{"in.ras", "-t", "1", "-x", "missing.ras", "out.ras"}, "input intensity file not found"},
      {{"in.ras", "-t", "1", "-x", "small.ras", "out.ras"}, "intensity input file doesnt fit to DEM input file"},
      {{"in.ras", "-t", "5", "-y", "in.ras", "out.ras"}, "true color image depth 16 bits not supported\n"},
      {{"in.ras", "-m", "in.ras", "out.ras"}, "water mask image depth 16 bits not supported\n"},
      {{"in.ras", "-e", "1", "2", "out.ras"}, " option -e needs four parameters"},
      {{"in.ras", "-q", "out.ras"}, "unrecognised option"},
      {{"in.ras", "t", "out.ras"}, "wrong usage (no - sign in front of option)"},
      {{"in.ras", "-l", std::string(256, 'l'), "out.ras"}, "legend file name longer than 255 characters"},
      {{"garbled.ras", "out.ras"}, "footer field max of garbled.ras holds no number: '        1.5e+3.2'"},
      {{"inval.ras", "out.ras"}, "footer field inval of inval.ras holds no number: '       -32767..0'"},
      {{"in.ras", "-t", "1", "-x", "intensity.ras", "out.ras"},
       "footer field lr_e of intensity.ras holds no number: '            east'"},
      {{"in.ras", "-t", "5", "-y", "colour footer.ras", "out.ras"},
       "footer field ul_n of colour footer.ras holds no number: '          north.'"},
      {{"in.ras", "-m", "mask.ras", "out.ras"}, "footer field inval_no of mask.ras holds no number: '             1x2'"},
      {{"in.ras", "-a", "mask.ras", "out.ras"}, "footer field inval_no of mask.ras holds no number: '             1x2'"},
      {{"blank.ras", "-l", "dummy", "out.ras"}, "footer field ul_n of blank.ras is blank: the file has no frame"},
      {{"nul.ras", "-l", "dummy", "out.ras"}, "footer field pixsize_e of nul.ras is blank: the file has no frame"},
      {{"zero.ras", "-l", "dummy", "out.ras"},
       "footer field pixsize_n of zero.ras holds no positive pixel spacing: '       0.0000000'"},
      {{"negative.ras", "-l", "dummy", "out.ras"},
       "footer field pixsize_e of negative.ras holds no positive pixel spacing: '     -25.0000000'"},
      {{"in.ras", "-t", "2b", "out.ras"}, " option -t needs a whole number, not '2b'"},
      {{"in.ras", "-c", "3rd", "out.ras"}, " option -c needs a whole number, not '3rd'"},
      {{"in.ras", "-o", "23.1", "out.ras"}, " option -o needs a whole number, not '23.1'"},
      {{"in.ras", "-h", "99", "low", "out.ras"}, " option -h needs a number, not 'low'"},
      {{"in.ras", "-e", "30", "315", "1", "inf", "out.ras"}, " option -e needs a number, not 'inf'"},
  };
  for (const auto& c : cases) {
    RunResult r = w.run(c.args);
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    EXPECT_EQ(r.err, perrOf(c.msg)) << c.msg << r.err;
    EXPECT_FALSE(fileExists(w.d.file("out.ras"))) << c.msg;
  }
  // Without a legend the frame is not used.
  for (const auto& n : nones) {
    RunResult ok = w.run({n.name, "out.ras"});
    EXPECT_EQ(ok.exitCode, 0) << n.name << ok.err;
    EXPECT_TRUE(fileExists(w.d.file("out.ras"))) << n.name;
    std::remove(w.d.file("out.ras").c_str());
  }
  RunResult r = w.run({"in.ras", "-l", "missing.pp", "out.ras"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err.rfind(perrOf("PoolOpen failed for input - errorcode ").substr(0, 30), 0), 0u) << r.err;
  EXPECT_FALSE(fileExists(w.d.file("out.ras")));
}

TEST(Vistrel, DefaultRenderingReportAndClamps) {
  Work w;
  RunResult r;
  Decoded o = w.render(dem(7, 5), {}, &r);
  EXPECT_EQ(o.width(), 8);  // made even
  EXPECT_EQ(o.height(), 5);
  EXPECT_EQ(o.depth(), 24);
  EXPECT_EQ(o.rawType(), 1);
  EXPECT_EQ(o.footer, "");
  EXPECT_NE(r.out.find("    Footer values: hilimit  222.0  lolimit  200.0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    Parameters: output type 2  color map 2  a.lnum 23  a.snum 6\n"
                       "                Color shaded DEM model:\n"
                       "                elevation 30.00  azimuth 315.00  factors 1.00 0.00\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("                Gradient 3  raster 0.000833 0.000833  oversize factor  5.00\n"
                       "                Values of invalids in input -32767.000000,  in output 231\n"
                       "                Output file size will be: 8 * 5 * 24\n"
                       "    1 2 3 4 5 5\n"),
            std::string::npos)
      << r.out;
  for (const auto& c : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"-h", "10.5", "20.7"}, "valid height range    20.70 -    10.00"},
           {{"-h", "99", "1"}, "valid height range    99.00 -     1.00"},
           {{"-n", "30", "9"}, "a.lnum 23  a.snum 6"},
           {{"-n", "0", "-2"}, "a.lnum 1  a.snum 0"},
           {{"-g", "3", "0"}, "oversize factor  0.00"},
           {{"-c", "4"}, "    Parameters: output type 2\n"},
       }) {
    w.render(dem(7, 5), c.first, &r);
    EXPECT_NE(r.out.find(c.second), std::string::npos) << c.second << "\n" << r.out;
  }
  // Type 2 ignores an intensity image; -b gives 8 bits with the cube map.
  Decoded b = w.render(dem(7, 5), {"-lsl", "0", "-x", "in.ras", "-b"}, &r);
  EXPECT_EQ(b.depth(), 8);
  EXPECT_EQ(b.words[6], 1u);
  EXPECT_EQ(b.words[7], 768u);
}

TEST(Vistrel, FlatPixelsTakeTheModulatedTableColour) {
  Work w;
  // One line of a colour table file: every entry takes it.
  writeFile(w.d.file("white.lut"), "255 255 255\n");
  writeFile(w.d.file("black.lut"), "  0   0   0\n");
  Decoded o = w.render(flatDem(6, 4, 500), {"-lsl", "0", "-c", "white.lut"});
  EXPECT_EQ(rgb(o, 2, 2), (Rgb{192, 192, 192}));
  o = w.render(flatDem(6, 4, 500), {"-lsl", "0", "-c", "black.lut"});
  EXPECT_EQ(rgb(o, 2, 2), (Rgb{43, 43, 43}));
  // Water by the mask (value 1): not reduced, lit as 150.
  Raster mask = plainRaster(6, 4, 8, std::vector<double>(24, 2));
  mask.pixels[2 * 6 + 2] = 1;
  writeRaster(w.d.file("mask.ras"), mask);
  o = w.render(flatDem(6, 4, 500), {"-lsl", "0", "-c", "black.lut", "-m", "mask.ras"});
  EXPECT_EQ(rgb(o, 2, 2), (Rgb{57, 57, 57}));
  EXPECT_EQ(rgb(o, 3, 2), (Rgb{43, 43, 43}));
  // Colour only, and invalid pixels with the output's invalid value.
  Raster holes = flatDem(6, 4, 500);
  holes.pixels[1] = kBad;
  o = w.render(holes, {"-lsl", "0", "-t", "0", "-c", "white.lut", "-o", "7"});
  EXPECT_EQ(rgb(o, 2, 2), (Rgb{255, 255, 255}));
  EXPECT_EQ(rgb(o, 1, 0), (Rgb{7, 7, 7}));
}

TEST(Vistrel, IntensityAndTrueColourTypes) {
  Work w;
  writeFile(w.d.file("white.lut"), "255 255 255\n");
  // Heights 500 (the sea level, lowest) and 600; intensities 100, one 200.
  Raster heights = flatDem(6, 4, 600);
  heights.pixels[0] = 500;
  heights.footer = demFooter(6, 4, 600, 500);
  Raster intensity = plainRaster(6, 4, 16, std::vector<double>(24, 100));
  intensity.pixels[7] = 200;
  writeRaster(w.d.file("int.ras"), intensity);
  RunResult r;
  Decoded o = w.render(heights, {"-t", "1", "-c", "white.lut", "-x", "int.ras"}, &r);
  // Land is all but the sea pixel: its mean intensity 2400 / 23.
  const double lmean = (22 * 100 + 200) / 23.0;
  EXPECT_NE(r.out.find("    Calc INT input stat... lmean 104.3  lstd 20.4   wmean 100.0  wstd 0.0\n"), std::string::npos)
      << r.out;
  auto modulated = [&](double I, int ch) {
    const double s = 1 - 0.0015 * I;
    return static_cast<int>(((1 - s) * 255 + s * ch) * 0.75 * I / lmean + 0.5);
  };
  EXPECT_EQ(rgb(o, 2, 2).r, std::min(255, modulated(100, 255)));
  EXPECT_EQ(rgb(o, 1, 1).r, std::min(255, modulated(200, 255)));

  // Type 5: the true colour (stored blue, green, red) lit by a flat DEM,
  // L = 150.5: channel c becomes int(c 150.5 / 150 + 0.5); with -f an
  // invalid height shows the true-colour pixel.
  Raster flat = flatDem(6, 4, 600);
  flat.pixels[3] = kBad;
  Raster colour = plainRaster(6, 4, 24, std::vector<double>(24, 0x64c80a));  // bytes 100, 200, 10
  writeRaster(w.d.file("colour.ras"), colour);
  o = w.render(flat, {"-lsl", "0", "-t", "5", "-y", "colour.ras", "-f"});
  EXPECT_EQ(rgb(o, 2, 2), (Rgb{static_cast<int>(10 * 150.5 / 150 + 0.5), 201, 100}));
  EXPECT_EQ(rgb(o, 3, 0), (Rgb{10, 200, 100}));
}

TEST(Vistrel, KeptTypeAndFooter) {
  Work w;
  Raster in = dem(6, 4);
  in.type = 101;
  in.littleEndian = true;
  in.footer = in.footer.substr(0, 354);
  RunResult r;
  Decoded o = w.render(in, {"-lsl", "0", "-k"}, &r);
  EXPECT_EQ(o.rawType(), 1101);
  ASSERT_EQ(o.footer.size(), 354u);
  EXPECT_EQ(o.text(kInval, 16), "     231.0000000");
  EXPECT_EQ(o.text(kGeocode, 18), in.footer.substr(0, 18));
  EXPECT_EQ(o.field(kUlN), 48);
  // Type 1 keeps no footer.
  Raster plain = plainRaster(6, 4, 16, std::vector<double>(24, 100));
  Decoded p = w.render(plain, {"-lsl", "0", "-k", "-h", "200", "0"});
  EXPECT_EQ(p.rawType(), 1);
  EXPECT_EQ(p.footer, "");
}

TEST(Vistrel, LegendFrameColourBarAndLogo) {
  Work w;
  RunResult r;
  Decoded o = w.render(dem(500, 400), {"-lsl", "1", "-l", "dummy"}, &r);
  ASSERT_EQ(o.width(), 810);
  ASSERT_EQ(o.height(), 500);
  EXPECT_NE(r.out.find("                Legend with pixel size 1\n"), std::string::npos);
  // An image row away from the tics: outer frame 46 and 553, inner frame 49
  // and 550, white between, the legend column from 600.
  const int row = 50 + 213;
  for (int c : {46, 49, 550, 553}) EXPECT_TRUE(black(o, c, row)) << c;
  for (int c : {45, 47, 48, 551, 552, 554, 600, 605}) EXPECT_TRUE(white(o, c, row)) << c;
  // The colour bar between its sides at W - 140 and W - 71 (rows of the
  // image part from coltop = 167 - 50 to colbot = 333 - 50).
  EXPECT_TRUE(black(o, 670, 50 + 200));
  EXPECT_TRUE(black(o, 739, 50 + 200));
  EXPECT_FALSE(white(o, 700, 50 + 200));
  EXPECT_FALSE(black(o, 700, 50 + 200));
  // The headline in double-size glyphs, the logo in the bottom band.
  int ink = 0, logo = 0;
  for (int y = 5; y < 28; ++y)
    for (int x = 0; x < 600; ++x) ink += black(o, x, y);
  for (int y = 450 + 5; y < 450 + 45; ++y)
    for (int x = 600; x < 805; ++x) logo += !white(o, x, y);
  EXPECT_GT(ink, 100);
  EXPECT_GT(logo, 1000);
  // The same without glyph strips: lines, colour bar and logo, no text.
  mkdir(w.d.file("bare").c_str(), 0777);
  mkdir(w.d.file("bare/logos").c_str(), 0777);
  writeRaster(w.d.file("bare/logos/norvalelogo1.ras"), demfix::logo(1));
  writeRaster(w.d.file("in.ras"), dem(500, 400));
  RunOptions opt;
  opt.cwd = w.d.path();
  opt.env = {"K7MUTILS=" + w.d.file("bare")};
  RunResult bare = testsupport::run({program("vistrel"), "in.ras", "-l", "dummy", "bare.ras"}, opt);
  ASSERT_EQ(bare.exitCode, 0) << bare.err;
  EXPECT_NE(bare.out.find("    Warning: input digit file " + w.d.file("bare") + "/logos/digit1.ras not found\n"),
            std::string::npos);
  Decoded b = readRaster(w.d.file("bare.ras"));
  ink = logo = 0;
  for (int y = 5; y < 28; ++y)
    for (int x = 0; x < 600; ++x) ink += black(b, x, y);
  for (int y = 450 + 5; y < 450 + 45; ++y)
    for (int x = 600; x < 805; ++x) logo += !white(b, x, y);
  EXPECT_EQ(ink, 0);
  EXPECT_GT(logo, 1000);
  for (int c : {46, 49, 550, 553}) EXPECT_TRUE(black(b, c, row)) << c;
  EXPECT_TRUE(black(b, 670, 50 + 200));
  // Without a footer: no tic marks between the frames.
  Raster plain = plainRaster(500, 400, 16, dem(500, 400).pixels);
  Decoded p = w.render(plain, {"-lsl", "0", "-l", "dummy"});
  int tics = 0;
  for (int y = 50; y < 450; ++y) tics += black(p, 47, y) + black(p, 48, y);
  EXPECT_EQ(tics, 0);
  int withTics = 0;
  for (int y = 50; y < 450; ++y) withTics += black(o, 47, y);
  EXPECT_GT(withTics, 0);
}

TEST(Vistrel, SmallAndCutResources) {
  Work w;
  // A strip of ten glyphs (blank and 0 to 8) and a logo of 10 rows.
  Raster strip = glyphStrip(1);
  Raster narrow = plainRaster(70, strip.height, 8, {});
  for (int y = 0; y < strip.height; ++y)
    for (int x = 0; x < 70; ++x) narrow.pixels.push_back(strip.pixels[static_cast<size_t>(y * strip.width + x)]);
  writeRaster(w.d.file("logos/digit1.ras"), narrow);
  Raster shortLogo = plainRaster(205, 10, 8, std::vector<double>(2050, 0));
  writeRaster(w.d.file("logos/norvalelogo1.ras"), shortLogo);
  // A colour map twice the table's size.
  Raster mapped = dem(300, 200, 8);
  for (double& v : mapped.pixels) v = std::fmod(v, 256);
  mapped.colourMap = std::string(1536, '\x40');
  // A legend file of too many and too long texts; a dump file whose last
  // value runs past its 3200 bytes.
  ParameterFile k;
  k.text("legend_title", std::string(80, 'T'));
  std::vector<std::string> lines;
  for (int i = 0; i < 12; ++i) lines.push_back(std::string(40, static_cast<char>('a' + i)));
  k.texts("legend_text", lines);
  k.write(w.d.file("legend.pp"));
  std::string dump = dumpFile({{"c_site_name", "Lago"}});
  dump += std::string(3176 - dump.size(), ' ');
  dump += dumpFile({{"r_orbit_no", "123456789"}});
  writeFile(w.d.file("kalvo1_dmp"), dump);
  RunResult r;
  Decoded o = w.render(mapped, {"-lsl", "0", "-l", "legend.pp", "-c", "0", "-t", "0", "-H", std::string(60, 'H')}, &r);
  EXPECT_EQ(o.width(), 610);
  EXPECT_EQ(rgb(o, 60, 60), (Rgb{64, 64, 64}));  // the map's first 768 bytes
  // The logo's rows beyond its 10 are transparent (white background).
  EXPECT_FALSE(white(o, 410 + 10, 250 + 6));
  EXPECT_TRUE(white(o, 410 + 10, 250 + 30));
}

TEST(Vistrel, FailuresLeaveNoPicture) {
  Work w;
  // A raster cut in its rows: with range and sea given no statistics read
  // it, the row loop does.
  std::string bytes = encode(dem(40, 30));
  writeFile(w.d.file("cut.ras"), bytes.substr(0, 32 + 80 * 20));
  RunResult r = w.run({"cut.ras", "-lsl", "0", "-h", "400", "0", "-s", "300", "100", "out.ras"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, perrOf("ERROR reading 16 bit input data at row 20 from 30"));
  EXPECT_FALSE(fileExists(w.d.file("out.ras")));
  r = w.run({"cut.ras", "-lsl", "0", "out.ras"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, perrOf("ERROR reading 16 bit input data at row 20 from 30"));
  // A footer that does not fit: 32 + 3 x 32 x 5 bytes fill one block of 512.
  writeRaster(w.d.file("in.ras"), dem(32, 5));
  writeFile(w.d.file("out.ras"), "older picture");
  r = toolWithFileLimit("vistrel", {"in.ras", "-lsl", "0", "-k", "out.ras"}, w.d.path(), 1);
  EXPECT_EQ(r.exitCode, 255) << r.out;
  EXPECT_EQ(r.err, perrOf("Write of 418 footer bytes failed"));
  EXPECT_EQ(readFile(w.d.file("out.ras")), "older picture");
  EXPECT_EQ(listDir(w.d.path()), (std::vector<std::string>{"cut.ras", "in.ras", "logos", "out.ras"}));
}

}  // namespace

namespace {

// vistrel in w's directory with env added, in a child of this process so
// that the test can signal it; its wait status. With a marker, once the
// marker appears (a minute at most) sig is sent and the marker removed.
int runSignalled(const Work& w, const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& marker, int sig, bool* stopped) {
  std::vector<std::string> argv{program("vistrel")};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string log = w.d.file("run.log");
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(w.d.path().c_str()) != 0) _exit(120);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    setenv("K7MUTILS", w.d.path().c_str(), 1);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) _exit(122);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    std::vector<char*> a;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(121);
  }
  *stopped = false;
  int status = 0;
  for (int i = 0; i < 30000 && !*stopped; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    *stopped = fileExists(marker);
    if (!*stopped) usleep(2000);
  }
  if (*stopped) kill(pid, sig);
  std::remove(marker.c_str());
  waitpid(pid, &status, 0);
  return status;
}

std::vector<std::string> hidden(const std::string& dir) {
  std::vector<std::string> v;
  for (const std::string& n : listDir(dir))
    if (n[0] == '.') v.push_back(n);
  return v;
}

}  // namespace

// The test colour table of -lsl 3 appears whole or not at all: a signal
// while it is written, or a table that cannot be made, keeps an earlier one
// and leaves nothing beside it; the run ends by the signal, or goes on.
TEST(Vistrel, TestColourTableIsWholeOrTheEarlierOne) {
  defaultEndingSignals();
  char real[PATH_MAX];
  for (int sig : kEndingSignals) {
    Work w;
    writeRaster(w.d.file("in.ras"), dem(40, 30));
    writeFile(w.d.file("vistrel.lut"), "earlier");
    ASSERT_NE(realpath(w.d.path().c_str(), real), nullptr);
    const std::string marker = w.d.file("stalled");
    std::vector<std::string> env = stallingRenameEnvironment(1, "/none/", marker);
    env.push_back("IQOV_STALL_MKSTEMP=" + std::string(real) + "/.vistrel.lut.:" + marker);
    bool stopped = false;
    const int status = runSignalled(w, {"in.ras", "-lsl", "3", "out.ras"}, env, marker, sig, &stopped);
    EXPECT_TRUE(stopped) << sig << ": no temporary table was made\n" << readFile(w.d.file("run.log"));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " status " << status;
    EXPECT_TRUE(readFile(w.d.file("vistrel.lut")) == "earlier") << sig << ": the earlier table is gone";
    EXPECT_EQ(hidden(w.d.path()), std::vector<std::string>{}) << sig;
    EXPECT_FALSE(fileExists(w.d.file("out.ras"))) << sig;
  }
  Work w;
  writeRaster(w.d.file("in.ras"), dem(40, 30));
  writeFile(w.d.file("vistrel.lut"), "earlier");
  ASSERT_NE(realpath(w.d.path().c_str(), real), nullptr);
  RunOptions o;
  o.cwd = w.d.path();
  o.env = failingMkstempEnvironment(std::string(real) + "/.vistrel.lut.");
  o.env.push_back("K7MUTILS=" + w.d.path());
  const RunResult r = testsupport::run({program("vistrel"), "in.ras", "-lsl", "3", "out.ras"}, o);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(" Test: LUT file 'vistrel.lut' could not be created\n"), std::string::npos) << r.out;
  EXPECT_TRUE(readFile(w.d.file("vistrel.lut")) == "earlier") << "the earlier table is gone";
  EXPECT_EQ(hidden(w.d.path()), std::vector<std::string>{});
  EXPECT_TRUE(fileExists(w.d.file("out.ras")));
}
