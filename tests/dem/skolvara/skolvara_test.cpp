// skolvara from the build: usage and refusals, output sizes with the even
// width, method notes, footer frames and units, byte order, masks, colour
// and unsigned rasters, and a failed write that leaves no product. Frames
// are checked against their closed form.
#include "tool_test.h"
#include "support/sanitizer.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

using namespace testsupport;
using namespace demfix;

namespace {

constexpr double kBad = -32767;

RunResult sk(const TempDir& d, const std::vector<std::string>& args) { return tool("skolvara", args, d.path()); }

// Runs "skolvara in.ras <args> out.ras" and reads the result.
Decoded scaled(const TempDir& d, const Raster& in, std::vector<std::string> args, RunResult* result = nullptr) {
  writeRaster(d.file("in.ras"), in);
  args.insert(args.begin(), "in.ras");
  args.push_back("out.ras");
  RunResult r = sk(d, args);
  if (result) *result = r;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return readRaster(d.file("out.ras"));
}

// Heights 100 + column + 1000 * row.
Raster ramp(int width, int height, int depth = 16, double spacing = 0.01) {
  Raster r = geoRaster(width, height, depth, 11.0, 48.0, spacing, kBad);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) r.pixels[static_cast<size_t>(y * width + x)] = 100 + x + (depth == 8 ? 0 : 100 * y);
  return r;
}

TEST(Skolvara, UsageVersionAndWrongUsage) {
  TempDir d;
  RunResult r = sk(d, {});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.out.rfind("\n SYNTAX:  skolvara <input> [-option] <output>\n\n"
                        " Option -m enlarges image by int factors x and y and method\n",
                        0),
            0u);
  EXPECT_NE(r.out.find("\n Defaults are -r 2 2 2 -i 0 -o 0 -lsl 1\n\n"), std::string::npos);
  r = sk(d, {"-version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "skolvara Revision: 3.8  Date: 2011/04/15 12:49:46 \n");
  r = sk(d, {"in.ras"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, perrText("skolvara", "wrong usage - just type skolvara to find out correct usage"));
}

TEST(Skolvara, Refusals) {
  TempDir d;
  writeRaster(d.file("in.ras"), ramp(4, 4));
  Raster wide = ramp(6, 4, 8);
  wide.type = 1;
  wide.footer.clear();
  writeRaster(d.file("wide.ras"), wide);
  Raster deep = ramp(5, 4, 16);
  writeRaster(d.file("deep.ras"), deep);
  Raster garbled = ramp(4, 4);
  garbled.footer.replace(kUlN, 16, "   47.5 degrees ");
  writeRaster(d.file("garbled.ras"), garbled);
  writeRaster(d.file("out.ras"), ramp(2, 2));  // an older product stays
  const std::string before = readFile(d.file("out.ras"));
  const struct {
    std::vector<std::string> args;
    std::string msg;
  } cases[] = {
      {{"-r", "0", "2", "2"}, "invalid factor <1 for x"},
      {{"-r", "2", "-1", "2"}, "invalid factor <1 for y"},
      {{"-m", "2", "0", "1"}, "invalid factor <1 for y"},
      // The output name counts as a value: "-r 2 2 out.ras" would pass.
      {{"-r", "2"}, " option -r needs three parameters"},
      {{"-m", "2"}, " option -m needs three parameters"},
      {{"-q"}, "unrecognised option"},
      {{"r", "2", "2", "2"}, "wrong usage (no - sign in front of option)"},
      {{"-x", "wide.ras"}, "mask input file doesnt fit to input file"},
      {{"-x", "deep.ras"}, "mask image depth 16 bits not supported\n"},
      {{"-x", std::string(52, 'm')}, "name of mask image longer than 51 characters"},
      // Option values are numbers of their kind, not whatever atoi makes of
      // them.
      {{"-r", "2", "2x", "2"}, " option -r needs a whole number, not '2x'"},
      {{"-m", "2.5", "2", "1"}, " option -m needs a whole number, not '2.5'"},
      {{"-o", "none"}, " option -o needs a number, not 'none'"},
      {{"-lsl", "high"}, " option -lsl needs a whole number, not 'high'"},
      {{"-cpu", ""}, " option -cpu needs a whole number, not ''"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"in.ras"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("out.ras");
    RunResult r = sk(d, args);
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    EXPECT_EQ(r.err, perrText("skolvara", c.msg)) << c.msg;
    EXPECT_EQ(readFile(d.file("out.ras")), before) << c.msg;
  }
  // A footer number that is no number: the frame is not read by its
  // leading digits.
  RunResult g = sk(d, {"garbled.ras", "out.ras"});
  EXPECT_EQ(g.exitCode, 255);
  EXPECT_EQ(g.err, perrText("skolvara", "footer field ul_n of garbled.ras holds no number: '   47.5 degrees '"));
  EXPECT_EQ(readFile(d.file("out.ras")), before);
  // A frame that is none: the output's corners and spacings come from it.
  const struct {
    size_t at;
    std::string field, msg;
  } frames[] = {{kUlN, std::string(16, ' '), "footer field ul_n of none.ras is blank: the file has no frame"},
                {kResE, std::string(16, '\0'), "footer field pixsize_e of none.ras is blank: the file has no frame"},
                {kResN, "       0.0000000",
                 "footer field pixsize_n of none.ras holds no positive pixel spacing: '       0.0000000'"},
                {kResE, "    -0.000833333",
                 "footer field pixsize_e of none.ras holds no positive pixel spacing: '    -0.000833333'"}};
  for (const auto& c : frames) {
    Raster none = ramp(4, 4);
    none.footer.replace(c.at, 16, c.field);
    writeRaster(d.file("none.ras"), none);
    for (const char* mode : {"-r", "-m"}) {
      RunResult f = sk(d, {"none.ras", mode, "2", "2", "1", "out.ras"});
      EXPECT_EQ(f.exitCode, 255) << mode << c.msg;
      EXPECT_EQ(f.err, perrText("skolvara", c.msg)) << mode;
      EXPECT_EQ(readFile(d.file("out.ras")), before) << mode << c.msg;
    }
  }
  // The raster library's own stops: standard output and status 1.
  RunResult r = sk(d, {"missing.ras", "out.ras"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "readSrf(4): Input file not found\n");
  std::string cut = readFile(d.file("in.ras"));
  writeFile(d.file("cut.ras"), cut.substr(0, 40));
  r = sk(d, {"cut.ras", "out.ras"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(readFile(d.file("out.ras")), before);
}

TEST(Skolvara, DefaultReductionAndTheEvenWidth) {
  TempDir d;
  RunResult r;
  Decoded o = scaled(d, ramp(101, 51), {}, &r);
  EXPECT_EQ(o.width(), 50);
  EXPECT_EQ(o.height(), 25);
  EXPECT_EQ(o.rawType(), 1100);
  // Rough 2 x 2: the mean of the block, 100 + 2k + 0.5 + 100 (2r + 0.5),
  // rounded half away from zero into 16 bits.
  EXPECT_EQ(o.at(0, 0), 151);
  EXPECT_EQ(o.at(3, 2), std::round(100 + 6.5 + 100 * 4.5));
  EXPECT_NE(r.out.find("    Parameters: reduce by factors 2 * 2  reduction method 2\n"
                       "                Invalid values in input: -32767.0,  in output: -32767.0\n"
                       "                Output file size will be: 50 * 25 * 16\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("     1      6     11     16     21 \n    Max "), std::string::npos);
  EXPECT_NE(r.out.find("Processing time: "), std::string::npos);
  // Corners move inward by half an input pixel, spacings double; 0.02
  // degrees are 72 arc seconds.
  EXPECT_NEAR(o.field(kUlN), 47.995, 1e-7);
  EXPECT_NEAR(o.field(kUlE), 11.005, 1e-7);
  EXPECT_NEAR(o.field(kLrN), 48 - 0.51 - 0.005, 1e-7);
  EXPECT_NEAR(o.field(kLrE), 11 + 1.01 + 0.005, 1e-7);
  EXPECT_EQ(o.text(kUnit, 2), "SE");
  EXPECT_NEAR(o.field(kResE), 72, 1e-6);

  Decoded w = scaled(d, ramp(103, 51), {"-lsl", "0"}, &r);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(w.width(), 52);
  EXPECT_EQ(w.height(), 25);
  // One more output spacing for the added column, which holds the mean of
  // the input's last column (the remainder of the whole blocks).
  EXPECT_NEAR(w.field(kLrE), 11 + 1.03 + 0.005 + 0.02, 1e-7);
  EXPECT_EQ(w.at(51, 0), std::round(100 + 102 + 50));

  // -j keeps an odd 16- or 32-bit width; 8-bit rows are still widened.
  EXPECT_EQ(scaled(d, ramp(103, 4), {"-lsl", "0", "-j"}).width(), 51);
  EXPECT_EQ(scaled(d, ramp(103, 4, 32), {"-lsl", "0", "-j"}).width(), 51);
  EXPECT_EQ(scaled(d, ramp(103, 4, 8), {"-lsl", "0", "-j"}).width(), 52);
}

TEST(Skolvara, MethodNotes) {
  TempDir d;
  const struct {
    std::vector<std::string> args;
    std::string report;
  } cases[] = {
      {{"-r", "2", "2", "7"},
       "    Parameters: reduce by factors 2 * 2  reduction method 2\n"
       "          Note: selected method 7 not supported for given image depth 16\n"},
      {{"-r", "2", "2", "13"},
       "    Parameters: reduce by factors 2 * 2  reduction method 2\n"
       "          Note: selected method 13 not supported\n"},
      {{"-m", "3", "3", "4"},
       "    Parameters: enhance by factors 3 * 3  enhancement method 2\n"
       "          Note: selected method 4 not supported\n"},
      {{"-r", "2", "2", "5"}, "    Parameters: reduce by factors 2 * 2  reduction method 5\n                Invalid"},
  };
  for (const auto& c : cases) {
    RunResult r;
    scaled(d, ramp(8, 8), c.args, &r);
    EXPECT_NE(r.out.find(c.report), std::string::npos) << r.out;
  }
  // Method 7 on 16 bits runs the rough method.
  Decoded rough = scaled(d, ramp(4, 2), {"-lsl", "0", "-r", "2", "2", "7"});
  EXPECT_EQ(rough.at(0, 0), std::round(100 + 0.5 + 50));
}

TEST(Skolvara, FooterUnitsAndSpacings) {
  TempDir d;
  // Arc seconds stay arc seconds; small degree spacings become them.
  Raster se = ramp(20, 10);
  arcSecondFooter(&se, 11, 48, 3, kBad);
  Decoded o = scaled(d, se, {"-lsl", "0"});
  EXPECT_EQ(o.text(kUnit, 2), "SE");
  EXPECT_EQ(o.field(kResE), 6);
  EXPECT_EQ(o.field(kResN), 6);
  EXPECT_NEAR(o.field(kUlE), 11 + 1.5 / 3600, 2e-7);
  Decoded de = scaled(d, ramp(20, 10, 16, 0.000833333), {"-lsl", "0"});
  EXPECT_EQ(de.text(kUnit, 2), "SE");
  EXPECT_EQ(de.field(kResE), 6);
  // Coarse degree spacings stay degrees.
  Decoded coarse = scaled(d, ramp(20, 10, 16, 0.5), {"-lsl", "0"});
  EXPECT_EQ(coarse.text(kUnit, 2), "DE");
  EXPECT_EQ(coarse.field(kResE), 1);
  // Metres are not touched; the statistics are the output's.
  Raster me = ramp(4, 2, 16, 25);
  Footer m;
  m.geocode = "VIZ TM  UT32WG84";
  m.unit = "ME";
  m.ul_n = 5300000;
  m.ul_e = 600000;
  m.lr_n = 5300000 - 50;
  m.lr_e = 600100;
  m.res_n = m.res_e = 25;
  m.inval = kBad;
  me.footer = footerBytes(m);
  Decoded mo = scaled(d, me, {"-lsl", "0", "-r", "2", "2", "3"});
  EXPECT_EQ(mo.text(kGeocode, 18), "VIZ TM  UT32WG84ME");
  EXPECT_EQ(mo.field(kResE), 50);
  EXPECT_EQ(mo.field(kUlN), 5300000 - 12.5);
  EXPECT_EQ(mo.field(kUlE), 600012.5);
  EXPECT_EQ(mo.field(kMax), std::round(100 + 2.5 + 50));
  EXPECT_EQ(mo.field(kMin), std::round(100 + 0.5 + 50));
  EXPECT_EQ(mo.field(kMean), 100 + 1.5 + 50);
  EXPECT_EQ(mo.field(kNinval), 0);
  // A footer type whose file ends with its rows is a raster without footer:
  // reduced, its type word kept, no footer written.
  Raster bare = ramp(4, 2);
  bare.footer.clear();
  RunResult r;
  Decoded b = scaled(d, bare, {"-lsl", "0", "-r", "2", "2", "3"}, &r);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(b.baseType(), 100);
  EXPECT_EQ(b.footer, "");
  EXPECT_EQ(b.pixels, (std::vector<double>{151, 153}));  // 150.5 and 152.5, rounded away from zero
}

TEST(Skolvara, InvalidValuesAndTheirOptions) {
  TempDir d;
  Raster in = ramp(4, 2);
  in.pixels[0] = in.pixels[1] = in.pixels[4] = in.pixels[5] = kBad;  // the first block
  in.pixels[2] = kBad;
  Decoded o = scaled(d, in, {"-lsl", "0", "-r", "2", "2", "3", "-o", "0"});
  EXPECT_EQ(o.at(0, 0), 0);
  EXPECT_EQ(o.at(1, 0), std::round((103 + 202 + 203) / 3.0));  // the input's invalid pixel is left out
  EXPECT_EQ(o.field(kInval), 0);
  EXPECT_EQ(o.field(kNinval), 1);
  // -i names the input's invalid value.
  Raster z = ramp(4, 2);
  z.pixels[3] = 0;
  Decoded i = scaled(d, z, {"-lsl", "0", "-r", "2", "2", "3", "-i", "0"});
  EXPECT_EQ(i.at(1, 0), std::round((102 + 202 + 203) / 3.0));
  EXPECT_EQ(i.field(kInval), 0);
}

TEST(Skolvara, ByteOrderOfTheWrittenPixels) {
  TempDir d;
  Raster in = ramp(4, 2, 32);
  in.littleEndian = true;
  Decoded big = scaled(d, in, {"-lsl", "0", "-big"});
  EXPECT_EQ(big.rawType(), 200);
  EXPECT_FALSE(big.littleEndian());
  EXPECT_EQ(big.at(0, 0), 100 + 0.5 + 50);
  Decoded little = scaled(d, in, {"-lsl", "0", "-big", "-little"});
  EXPECT_EQ(little.rawType(), 1200);
  EXPECT_EQ(little.at(1, 0), 100 + 2.5 + 50);
}

TEST(Skolvara, Enlargement) {
  TempDir d;
  Raster in = geoRaster(2, 2, 16, 11.0, 48.0, 0.01, kBad);
  in.pixels = {10, 20, 30, kBad};
  RunResult r;
  Decoded nn = scaled(d, in, {"-m", "2", "2", "1"}, &r);
  EXPECT_EQ(nn.width(), 4);
  EXPECT_EQ(nn.height(), 4);
  EXPECT_EQ(nn.pixels, (std::vector<double>{10, 10, 20, 20, 10, 10, 20, 20, 30, 30, kBad, kBad, 30, 30, kBad, kBad}));
  EXPECT_NE(r.out.find("    Parameters: enhance by factors 2 * 2  enhancement method 1\n"), std::string::npos);
  EXPECT_NE(r.out.find("     1      3 \n"), std::string::npos);
  // Spacing halves; the corners move out by a quarter of an input pixel.
  EXPECT_NEAR(nn.field(kUlN), 48.0025, 1e-7);
  EXPECT_NEAR(nn.field(kUlE), 10.9975, 1e-7);
  EXPECT_NEAR(nn.field(kLrE), 11.0175, 1e-7);
  EXPECT_EQ(nn.field(kResE), 18);
  EXPECT_EQ(nn.field(kNinval), 4);

  // Bilinear, with a mask of classes as the kernel's class raster.
  Raster row = geoRaster(2, 1, 16, 11.0, 48.0, 0.01, kBad);
  row.pixels = {0, 100};
  Decoded plain = scaled(d, row, {"-lsl", "0", "-m", "2", "1", "2"});
  EXPECT_EQ(plain.pixels, (std::vector<double>{0, 25, 75, 100}));
  const Raster classes = plainRaster(3, 1, 8, {1, 2, 2});  // one pixel wider than the input: accepted
  writeRaster(d.file("mask.ras"), classes);
  Decoded masked = scaled(d, row, {"-lsl", "0", "-m", "2", "1", "2", "-x", "mask.ras"});
  // Output columns 1 and 2 take input column 0 as their reference pixel:
  // its neighbour of another class does not count.
  EXPECT_EQ(masked.pixels, (std::vector<double>{0, 0, 0, 100}));
}

TEST(Skolvara, ColourAndUnsignedRasters) {
  TempDir d;
  const Raster colour = plainRaster(2, 2, 24, {0x0a6400, 0x1465ff, 0x0a6400, 0x1465ff});
  Decoded c = scaled(d, colour, {"-lsl", "0", "-r", "2", "2", "3"});
  EXPECT_EQ(c.depth(), 24);
  EXPECT_EQ(c.width(), 2);  // 24-bit rows are widened to an even width
  EXPECT_EQ(c.at(0, 0), 0x0f6580);  // channel means 15, 100.5, 127.5 rounded

  Raster u = geoRaster(4, 2, 16, 11.0, 48.0, 0.01, 0);
  u.type = 101;
  u.footer = u.footer.substr(0, 354);
  u.pixels = {60000, 60000, 1000, 1000, 60000, 60000, 1000, 1000};
  Decoded o = scaled(d, u, {"-lsl", "0", "-r", "2", "2", "3"});
  EXPECT_EQ(o.rawType(), 1101);
  EXPECT_EQ(o.footer.size(), 354u);
  EXPECT_EQ(static_cast<uint16_t>(static_cast<int>(o.at(0, 0))), 60000);
  EXPECT_EQ(o.field(kMax), 60000);  // not held to the signed range
  EXPECT_EQ(o.field(kMin), 1000);
}

TEST(Skolvara, FailedWriteLeavesNoProduct) {
  TempDir d;
  writeRaster(d.file("in.ras"), ramp(200, 200));
  writeFile(d.file("out.ras"), "older product");
  RunResult r = toolWithFileLimit("skolvara", {"in.ras", "-lsl", "0", "-r", "1", "1", "3", "out.ras"}, d.path(), 8);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "writeSrfData(4): Write of 16-bit data failed !\n\n");
  EXPECT_EQ(readFile(d.file("out.ras")), "older product");
  EXPECT_EQ(listDir(d.path()), (std::vector<std::string>{"in.ras", "out.ras"}));
}

// Runs skolvara in dir through the shell with the virtual memory and the
// file size bounded, so that a size check that does not hold fails the test
// with a failed allocation or write, not a swamped machine or a full disk.
// (The address sanitizer's shadow does not fit a bound on virtual memory:
// there, the machine's memory is the bound the program sees.)
RunResult skBounded(const TempDir& d, const std::vector<std::string>& args) {
#if defined(IQOV_TEST_ASAN)
  std::string cmd = "ulimit -f 2097152; exec '" + program("skolvara") + "'";
#else
  std::string cmd = "ulimit -v 8388608; ulimit -f 2097152; exec '" + program("skolvara") + "'";
#endif
  for (const std::string& a : args) cmd += " '" + a + "'";
  RunOptions o;
  o.cwd = d.path();
  return shell(cmd, o);
}

// Factors whose output would be empty, or more than memory, a raster file
// or the file system can hold, are refused before anything is written.
TEST(Skolvara, OutputsThatCannotBeMadeAreRefused) {
  TempDir d;
  writeRaster(d.file("in.ras"), ramp(4, 4));
  // Tall and narrow: the rows written are long, the rows held are few.
  writeRaster(d.file("tall.ras"), ramp(2, 50000));
  writeFile(d.file("out.ras"), "older product");
  struct statvfs fs;
  ASSERT_EQ(statvfs(d.path().c_str(), &fs), 0);
  // Root may take the reserved blocks too.
  const double freeBytes =
      static_cast<double>(geteuid() == 0 ? fs.f_bfree : fs.f_bavail) * static_cast<double>(fs.f_frsize);
  // Twice the free space in output columns of 50000 16-bit pixels each.
  const long wide = static_cast<long>(2 * freeBytes / 1e5) + 1;
  const struct {
    std::vector<std::string> args;
    std::string msg;  // a part of the message
  } cases[] = {
      {{"in.ras", "-r", "1000", "1000", "3"}, "factors 1000 * 1000 leave no pixel of the 4 * 4 input"},
      {{"in.ras", "-r", "5", "1", "3"}, "factors 5 * 1 leave no pixel of the 4 * 4 input"},
      {{"in.ras", "-m", "100000", "100000", "3"}, "output of 400000 * 400000 pixels needs "},
      {{"in.ras", "-r", "4", "4", "5"}, ""},  // one block: made
      {{"in.ras", "-m", "1000000000", "1", "1"}, "output of 4000000000 * 4 pixels is more than a raster file holds"},
      {{"tall.ras", "-m", std::to_string(wide), "1", "1"}, " bytes, more than the file system of out.ras has free ("},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, {"-lsl", "0"});
    args.push_back("out.ras");
    RunResult r = skBounded(d, args);
    const std::string what = c.args[1] + " " + c.args[2] + " " + c.args[3];
    if (c.msg.empty()) {
      EXPECT_EQ(r.exitCode, 0) << what << r.err;
      EXPECT_EQ(readRaster(d.file("out.ras")).width(), 2) << what;
      writeFile(d.file("out.ras"), "older product");
      continue;
    }
    EXPECT_EQ(r.exitCode, 255) << what << " " << r.out << r.err;
    EXPECT_EQ(r.err.rfind("\a\n\t\tskolvara: ", 0), 0u) << what << r.err;
    EXPECT_NE(r.err.find(c.msg), std::string::npos) << what << r.err;
    EXPECT_EQ(readFile(d.file("out.ras")), "older product") << what;
    EXPECT_EQ(listDir(d.path()), (std::vector<std::string>{"in.ras", "out.ras", "tall.ras"})) << what;
  }
}

}  // namespace
