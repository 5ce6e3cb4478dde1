// fabrosco from the build: sizes, planes, hills, the footer, the
// configuration file and the refusals.
#include "tool_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace testsupport;
using namespace demfix;

namespace {

// The third argument makes the test's own directory the place of the run, so a bare name such as
// o.ras in args is found again through d.file(), and listDir(d.path()) shows what a run left
// behind.
RunResult fab(const TempDir& d, const std::vector<std::string>& args) { return tool("fabrosco", args, d.path()); }

TEST(Fabrosco, UsageAndVersion) {
  TempDir d;
  RunResult r = fab(d, {});
  // A call without arguments asks for the usage text and ends with 0, unlike the wrong calls in
  // RefusalsLeaveNoFile, which end with 255.
  EXPECT_EQ(r.exitCode, 0);
  // rfind with position 0 can match at the very start only, so nothing may be printed ahead of the
  // syntax line.
  EXPECT_EQ(r.out.rfind("\n SYNTAX:  fabrosco [-options] <output>\n\n", 0), 0u);
  EXPECT_NE(r.out.find(" Default parameters are -s 128 128 8 -i 0 0 0 -o -32767\n\n"), std::string::npos);
  r = fab(d, {"-version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "fabrosco Revision: 1.4  Date: 2006/08/21 15:02:15 \n");
}

TEST(Fabrosco, DefaultIs128SquareOfZerosWithoutFooter) {
  TempDir d;
  RunResult r = fab(d, {"o.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Decoded o = readRaster(d.file("o.ras"));
  EXPECT_EQ(o.width(), 128);
  EXPECT_EQ(o.height(), 128);
  EXPECT_EQ(o.depth(), 8);
  EXPECT_EQ(o.rawType(), 1001);  // pixels in this host's (little-endian) order
  // The length of the pixel data alone: 128 * 128 pixels of one byte are 16384.
  EXPECT_EQ(o.words[4], 16384u);
  EXPECT_TRUE(o.footer.empty());
  // ASSERT rather than EXPECT, so that a wrong file reports its first bad pixel and not up to
  // 16384 of them.
  for (double v : o.pixels) ASSERT_EQ(v, 0);
  // The output must be the only entry: a temporary file left beside it fails here too.
  EXPECT_EQ(listDir(d.path()), std::vector<std::string>{"o.ras"});
  EXPECT_NE(r.out.find("    Parameters: filetype: 1  filesize in col,row,bpp: 128 128 8\n"), std::string::npos);
  // The progress line counts every 20th row from 1 and closes with the last one, 128, although
  // that is no full step after 121.
  EXPECT_NE(r.out.find("    1 21 41 61 81 101 121 128\n"), std::string::npos);
}

TEST(Fabrosco, BigEndianDefaultFileIsReadByImageMagick) {
  TempDir d;
  ASSERT_EQ(fab(d, {"-big", "o.ras"}).exitCode, 0);
  const std::string bytes = readFile(d.file("o.ras"));
  // A 32-byte header and 16384 pixel bytes, with nothing after them as there is no footer.
  EXPECT_EQ(bytes.size(), 16416u);
  EXPECT_EQ(decode(bytes).rawType(), 1);
  // The size and type checks stand before the skip, so they still count on a host without
  // ImageMagick.
  if (!haveCommand("identify")) GTEST_SKIP() << "ImageMagick identify not installed";
  RunResult id = shell("identify -format '%w %h' " + d.file("o.ras"));
  EXPECT_EQ(id.exitCode, 0) << id.err;
  EXPECT_EQ(id.out, "128 128");
}

TEST(Fabrosco, InclinedPlaneRisesAcrossColumnsAndRows) {
  TempDir d;
  // -i takes the height of the first pixel, the rise over all columns and the rise over all rows.
  // A pixel is 10 + 90 * x/99 - 40 * y/49: the divisors are size - 1, so the last column and row
  // get the full rise, and the far corner is 10 + 90 - 40 = 60.
  ASSERT_EQ(fab(d, {"-lsl", "0", "-s", "100", "50", "16", "-i", "10", "90", "-40", "p.ras"}).exitCode, 0);
  Decoded o = readRaster(d.file("p.ras"));
  EXPECT_EQ(o.rawType(), 1001);
  EXPECT_EQ(o.at(0, 0), 10);
  EXPECT_EQ(o.at(99, 0), 100);
  EXPECT_EQ(o.at(0, 49), -30);
  EXPECT_EQ(o.at(99, 49), 60);
  // Halfway along a row: 10 + 90 * 50/99 = 55.45.
  EXPECT_EQ(o.at(50, 0), 55);
}

TEST(Fabrosco, HillsReachHalfAtTheirRadii) {
  TempDir d;
  // -h takes the top, the centre's column and row, two radii and a direction. The radius is where
  // the height has dropped to 0.5, not to half the top: 100 * exp(-ln 200) = 0.5.
  ASSERT_EQ(fab(d, {"-lsl", "0", "-s", "101", "101", "32", "-h", "100", "50", "50", "10", "10", "0", "r.ras"}).exitCode, 0);
  Decoded round = readRaster(d.file("r.ras"));
  EXPECT_EQ(round.rawType(), 1099);
  EXPECT_NEAR(round.at(50, 50), 100, 1e-4);
  for (auto p : {std::pair<int, int>{60, 50}, {40, 50}, {50, 60}, {50, 40}}) EXPECT_NEAR(round.at(p.first, p.second), 0.5, 1e-5);
  // Along the direction top * exp(-ln(2 top) (d/r)^2): at 5 pixels 100 * 200^-0.25.
  EXPECT_NEAR(round.at(55, 50), 100 * std::pow(200.0, -0.25), 1e-3);

  // Unequal radii show what the round hill cannot, namely which axis each one belongs to.
  // Direction 90 lays the radius of 20 along the rows' axis (50, 30 and 70) and the radius of 5
  // along the columns.
  ASSERT_EQ(fab(d, {"-lsl", "0", "-s", "101", "101", "32", "-h", "100", "50", "50", "20", "5", "90", "e.ras"}).exitCode, 0);
  Decoded across = readRaster(d.file("e.ras"));
  for (auto p : {std::pair<int, int>{50, 30}, {50, 70}, {45, 50}, {55, 50}}) EXPECT_NEAR(across.at(p.first, p.second), 0.5, 1e-4);
  // The same hill at direction 0 has its radii the other way round: 20 pixels left and right of
  // the centre, 5 above and below.
  ASSERT_EQ(fab(d, {"-lsl", "0", "-s", "101", "101", "32", "-h", "100", "50", "50", "20", "5", "0", "a.ras"}).exitCode, 0);
  Decoded along = readRaster(d.file("a.ras"));
  for (auto p : {std::pair<int, int>{30, 50}, {70, 50}, {50, 45}, {50, 55}}) EXPECT_NEAR(along.at(p.first, p.second), 0.5, 1e-4);
}

TEST(Fabrosco, DestinationFooterInArcSecondsAndDegrees) {
  TempDir d;
  // -d takes the system, the unit, the east and north of the upper left, then the east and north
  // spacing. The unit is given in lower case here and comes out as 'SE' in the printed text.
  RunResult r = fab(d, {"-s", "720", "360", "16", "-i", "5", "0", "0", "-d", "VIZ_GEO_____WG84", "se", "3", "50", "0.5", "0.5", "g.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Decoded o = readRaster(d.file("g.ras"));
  EXPECT_EQ(o.rawType(), 1100);
  ASSERT_EQ(o.footer.size(), 418u);
  // Underscores stand for the blanks of the 16-character system name, which could not be typed as
  // one plain argument; the printed text keeps them.
  EXPECT_EQ(o.text(kGeocode, 16), "VIZ GEO     WG84");
  EXPECT_EQ(o.text(kUnit, 2), "DE");
  EXPECT_EQ(o.field(kUlN), 50);
  EXPECT_EQ(o.field(kUlE), 3);
  // The lower right lies the full size away, not size - 1: 360 rows of 0.5 arc seconds are 180, or
  // 0.05 degree, and 720 columns are 360, or 0.1 degree.
  EXPECT_NEAR(o.field(kLrN), 50 - 0.05, 1e-7);
  EXPECT_NEAR(o.field(kLrE), 3.1, 1e-7);
  // Spacings below one arc second go into the footer in arc seconds.
  EXPECT_EQ(o.text(kResN, 16), "       0.5000000");
  EXPECT_EQ(o.text(kResE, 16), "       0.5000000");
  // With both rises 0 each pixel is 5, so minimum, maximum and mean agree and the deviation is
  // exactly 0.
  EXPECT_EQ(o.field(kMax), 5);
  EXPECT_EQ(o.field(kMin), 5);
  EXPECT_EQ(o.field(kMean), 5);
  EXPECT_EQ(o.field(kStd), 0);
  EXPECT_EQ(o.field(kInval), -32767);
  EXPECT_EQ(o.field(kNinval), 0);
  EXPECT_EQ(o.text(kRemainder, 144), std::string(144, ' '));
  EXPECT_EQ(o.footer[kDatabase], '\0');
  EXPECT_NE(r.out.find("                geo-reference 'VIZ_GEO_____WG84'  pixel units 'SE'\n"), std::string::npos);
  EXPECT_NE(r.out.find("                covered area  NW lat,lon: 50.000000  3.000000\n"), std::string::npos);

  // Degree spacings of at least an arc second stay in degrees; RAW has no corners.
  ASSERT_EQ(fab(d, {"-lsl", "0", "-s", "10", "10", "32", "-d", "RAW", "DE", "3", "50", "0.5", "0.25", "w.ras"}).exitCode, 0);
  Decoded w = readRaster(d.file("w.ras"));
  EXPECT_EQ(w.rawType(), 1200);
  EXPECT_EQ(w.text(kGeocode, 16), "RAW             ");
  for (size_t f : {kUlN, kUlE, kLrN, kLrE}) EXPECT_EQ(w.field(f), 0) << f;
  // The spacings differ so that a swap shows: -d names the east one (0.5) first, while the north
  // one is 0.25.
  EXPECT_EQ(w.field(kResN), 0.25);
  EXPECT_EQ(w.field(kResE), 0.5);
}

TEST(Fabrosco, ByteOrderAndEightBitClipping) {
  TempDir d;
  // Four columns share the rise of 600 in three steps of 200, which gives -300, -100, 100 and 300
  // in both rows.
  ASSERT_EQ(fab(d, {"-lsl", "0", "-s", "4", "2", "16", "-i", "-300", "600", "0", "-big", "b.ras"}).exitCode, 0);
  const std::string big = readFile(d.file("b.ras"));
  Decoded b = decode(big);
  EXPECT_EQ(b.rawType(), 1);
  EXPECT_EQ(b.pixels, (std::vector<double>{-300, -100, 100, 300, -300, -100, 100, 300}));
  // Read from the raw bytes, since decode undoes the byte order: offset 32 is the first byte after
  // the header.
  EXPECT_EQ(static_cast<unsigned char>(big[32]), 0xfe);  // -300 big-endian: fe d4
  ASSERT_EQ(fab(d, {"-lsl", "0", "-s", "4", "2", "16", "-i", "-300", "600", "0", "-little", "l.ras"}).exitCode, 0);
  Decoded l = readRaster(d.file("l.ras"));
  EXPECT_EQ(l.rawType(), 1001);
  EXPECT_EQ(l.pixels, b.pixels);

  // Negative heights give 0 and heights above 255 give 255; rows are padded.
  ASSERT_EQ(fab(d, {"-lsl", "0", "-s", "5", "2", "8", "-i", "-50", "400", "0", "c.ras"}).exitCode, 0);
  const std::string bytes = readFile(d.file("c.ras"));
  // Five one-byte pixels fill an odd row, which is padded to 6 bytes.
  EXPECT_EQ(bytes.size(), 32u + 2 * 6);
  Decoded c = decode(bytes);
  EXPECT_EQ(c.width(), 5);
  // The plane runs -50, 50, 150, 250, 350, so only the ends are clipped; the padding byte must not
  // turn up among the pixels.
  EXPECT_EQ(c.pixels, (std::vector<double>{0, 50, 150, 250, 255, 0, 50, 150, 250, 255}));
  // Heights beyond the 16-bit range are held to it.
  ASSERT_EQ(fab(d, {"-lsl", "0", "-s", "3", "2", "16", "-i", "-40000", "80000", "0", "h.ras"}).exitCode, 0);
  EXPECT_EQ(readRaster(d.file("h.ras")).pixels, (std::vector<double>{-32768, 0, 32767, -32768, 0, 32767}));
}

TEST(Fabrosco, ConfigurationFileValuesWin) {
  TempDir d;
  writeFile(d.file("c.cfg"),
            "# synthetic tile\n-s 20 10 16\n-i 7 0 0\n-h 100 10 5 3 3 0\n-h 50 15 5 2 2 0\n"
            "-d VIZ_GEO_____WG84 DE 11 48 0.01 0.02\n-o -9999\n");
  // The size and plane given here differ from those in c.cfg, so each value checked below shows
  // that the file's replaced it.
  RunResult r = fab(d, {"-s", "4", "4", "8", "-i", "1", "1", "1", "-c", "c.cfg", "c.ras"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The count is the size of c.cfg as written above; changing its text changes this number.
  EXPECT_NE(r.out.find("    Reading input cfg file: c.cfg\n    121 bytes\n"), std::string::npos);
  Decoded o = readRaster(d.file("c.ras"));
  EXPECT_EQ(o.width(), 20);
  EXPECT_EQ(o.height(), 10);
  EXPECT_EQ(o.depth(), 16);
  EXPECT_EQ(o.at(0, 0), 7);
  // Both -h lines count, and hills are added to the plane: 7 + 100 here and 7 + 50 at the second
  // centre. Five pixels away, each hill adds less than 0.001 to the other's top.
  EXPECT_EQ(o.at(10, 5), 107);
  EXPECT_EQ(o.at(15, 5), 57);
  EXPECT_EQ(o.field(kUlE), 11);
  EXPECT_EQ(o.field(kResN), 0.02);
  // Ten rows of 0.02 degree below 48.
  EXPECT_EQ(o.field(kLrN), 47.8);
  EXPECT_EQ(o.field(kInval), -9999);
}

TEST(Fabrosco, RefusalsLeaveNoFile) {
  struct Case {
    std::vector<std::string> args;
    std::string msg;
  } cases[] = {
      {{"s", "o.ras"}, "wrong usage (no - sign in front of option)"},
      {{"-z", "o.ras"}, "unrecognised option"},
      {{"-s", "10", "10", "o.ras"}, " option -s needs 3 parameters"},
      {{"-i", "1", "o.ras"}, " option -i needs three parameters"},
      {{"-h", "1", "2", "3", "4", "5", "o.ras"}, " option -h needs six parameters"},
      {{"-c", "o.ras"}, " option -c needs parameter cfg file name"},
      {{"-d", "VIZ", "DE", "1", "2", "3", "o.ras"}, " option -d needs 6 parameters"},
      {{"-o", "o.ras"}, " option -o needs one parameter"},
      {{"-s", "10", "10", "12", "o.ras"}, "invalid output depth"},
      {{"-c", "missing.cfg", "o.ras"}, "can't open ASCII list input file"},
      {{"-d", "VIZ", "KM", "1", "2", "3", "3", "o.ras"}, "ERROR: Given destination units not supported"},
      {{"-d", "VIZ", "DE", "1", "2", "0", "1", "o.ras"}, "ERROR: Given resolutions too small"},
      {{"-d", "VIZ", "SE", "1", "2", "0.001", "1", "o.ras"}, "ERROR: Given resolutions too small"},
      // A top of 0.5 or less has no radius of height 0.5; one row or column
      // leaves the plane without a step.
      {{"-h", "0.5", "5", "5", "3", "3", "0", "o.ras"}, "ERROR: Given hill top height must be above 0.5"},
      {{"-h", "-20", "5", "5", "3", "3", "0", "o.ras"}, "ERROR: Given hill top height must be above 0.5"},
      {{"-h", "20", "5", "5", "0", "3", "0", "o.ras"}, "ERROR: Given hill radii must not be 0"},
      {{"-s", "1", "10", "8", "o.ras"}, "ERROR: Given file size needs at least 2 columns and 2 rows"},
      {{"-s", "10", "1", "16", "o.ras"}, "ERROR: Given file size needs at least 2 columns and 2 rows"},
      {{"-version", "o.ras"}, "unrecognised option"},
      // Values that atoi and atof would have read as their leading number, or 0.
      {{"-lsl", "x", "o.ras"}, " option -lsl needs a whole number, not 'x'"},
      {{"-s", "10", "10x", "8", "o.ras"}, " option -s needs a whole number, not '10x'"},
      {{"-s", "10", "10", "8.5", "o.ras"}, " option -s needs a whole number, not '8.5'"},
      {{"-i", "1", "2", "", "o.ras"}, " option -i needs a number, not ''"},
      {{"-h", "20", "5", "5", "3", "3", "1e400", "o.ras"}, " option -h needs a number, not '1e400'"},
      {{"-d", "VIZ", "DE", "1", "2", "3", "3deg", "o.ras"}, " option -d needs a number, not '3deg'"},
      {{"-o", "-32767.0.0", "o.ras"}, " option -o needs a number, not '-32767.0.0'"},
  };
  // A new directory for each case, so that the empty listing below speaks for that case alone. The
  // loop gives no case a name, hence the message after each check.
  for (const Case& c : cases) {
    TempDir d;
    RunResult r = fab(d, c.args);
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    // The whole error text is compared, so a second message or a lost leading blank fails as well.
    EXPECT_EQ(r.err, perrText("fabrosco", c.msg)) << c.msg;
    EXPECT_TRUE(listDir(d.path()).empty()) << c.msg;
  }
  TempDir d;
  writeFile(d.file("h.cfg"), "-h 0.2 1 1 1 1 0\n");
  EXPECT_EQ(fab(d, {"-c", "h.cfg", "o.ras"}).err, perrText("fabrosco", "ERROR: Given hill top height must be above 0.5"));
  writeFile(d.file("s.cfg"), "-s 1 1 8\n");
  EXPECT_EQ(fab(d, {"-c", "s.cfg", "o.ras"}).err,
            perrText("fabrosco", "ERROR: Given file size needs at least 2 columns and 2 rows"));
  // The file ends inside the option and without a newline: the end of the file must not pass for
  // the third parameter.
  writeFile(d.file("t.cfg"), "-s 10 10");
  EXPECT_EQ(fab(d, {"-c", "t.cfg", "o.ras"}).err, perrText("fabrosco", " option -s needs 3 parameters"));
  // The file's values are checked like the command line's; its sizes may
  // have fractions (truncated) but must fit an int.
  writeFile(d.file("m.cfg"), "-s 10m 10 8\n");
  EXPECT_EQ(fab(d, {"-c", "m.cfg", "o.ras"}).err, perrText("fabrosco", " option -s needs a number, not '10m'"));
  // 1e10 is a valid number but above the largest int, 2147483647, so it gets the whole-number
  // message where 10m gets the other.
  writeFile(d.file("b.cfg"), "-s 10 1e10 8\n");
  EXPECT_EQ(fab(d, {"-c", "b.cfg", "o.ras"}).err, perrText("fabrosco", " option -s needs a whole number, not '1e10'"));
  writeFile(d.file("i.cfg"), "-i 0 x 0\n");
  EXPECT_EQ(fab(d, {"-c", "i.cfg", "o.ras"}).err, perrText("fabrosco", " option -i needs a number, not 'x'"));
  // The runs above all name o.ras as output, so a file left by one of them would be found here.
  EXPECT_FALSE(fileExists(d.file("o.ras")));
}

TEST(Fabrosco, FailedWriteLeavesNoTruncatedFile) {
  TempDir d;
  writeFile(d.file("o.ras"), "older product");
  // Going over the ulimit raises SIGXFSZ, which would kill the tool. The empty trap has it
  // ignored, and that lasts through exec, so the write itself fails and the tool can report it.
  // The 200 * 200 * 2 = 80000 bytes exceed 8 blocks, whether the shell counts 512 or 1024 bytes to
  // a block.
  RunResult r = shell("cd " + d.path() + " && trap '' XFSZ && ulimit -f 8 && exec " + program("fabrosco") +
                      " -lsl 0 -s 200 200 16 o.ras");
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, perrText("fabrosco", "write 16 bit data failed"));
  EXPECT_NE(r.out.find(" line "), std::string::npos);
  EXPECT_EQ(listDir(d.path()), std::vector<std::string>{"o.ras"});
  // The earlier file must survive byte for byte, so the output may not take the name o.ras before
  // all its data is written.
  EXPECT_EQ(readFile(d.file("o.ras")), "older product");
  // Here the output cannot even be opened, as its directory does not exist.
  RunResult n = fab(d, {"missing/o.ras"});
  EXPECT_EQ(n.err, perrText("fabrosco", "can't open file for output"));
}

}  // namespace
