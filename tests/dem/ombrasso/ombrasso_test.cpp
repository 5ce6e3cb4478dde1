// ombrasso from the build: the four output frames, the pixel rule, the
// footer, the difference report and the exit codes.
#include "tool_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace testsupport;
using namespace demfix;

namespace {

// The value fits a signed 16-bit pixel and is exact as a double, so decoded pixels can be compared
// with it by plain equality.
constexpr double kBad = -32767;
// One hundred columns make one degree, so a 100-column tile starting at 11 E ends at 12 E and the
// expected corners below stay easy to work out.
constexpr double kSpacing = 0.01;

// The run is given the temporary directory's path, so the bare names in the arguments mean the
// files that the test wrote there.
RunResult omb(const TempDir& d, const std::vector<std::string>& args) { return tool("ombrasso", args, d.path()); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A 16-bit geographic raster of constant value, its west edge col pixels
// east and its north edge row pixels south of 11 E, 48 N.
Raster tile(int width, int height, double value, int col = 0, int row = 0, int depth = 16) {
  // Northing falls as rows go south, hence the minus sign. With col 30 and row 1 the upper left
  // corner is 11.30 E, 47.99 N. Negative offsets place the tile west or north of the base corner.
  Raster r = geoRaster(width, height, depth, 11.0 + col * kSpacing, 48.0 - row * kSpacing, kSpacing, kBad);
  r.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), value);
  return r;
}

// The two names are the ones diff() passes to the tool. A second call in the same directory
// replaces the inputs but leaves an earlier o.ras in place.
void write2(const TempDir& d, const Raster& a, const Raster& b) {
  writeRaster(d.file("a.ras"), a);
  writeRaster(d.file("b.ras"), b);
}

// Options go between the inputs and the output, because the tool takes its last word as the output
// name. Empty options test the defaults. An o.ras left by an earlier run is not removed here, so a
// test that expects no output needs a new directory or must delete the file first.
RunResult diff(const TempDir& d, std::vector<std::string> options) {
  std::vector<std::string> args{"a.ras", "b.ras"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("o.ras");
  return omb(d, args);
}

TEST(Ombrasso, UsageVersionAndWrongUsage) {
  TempDir d;
  RunResult r = omb(d, {});
  EXPECT_EQ(r.exitCode, 255);
  // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
  EXPECT_EQ(r.out.rfind("\n SYNTAX:  ombrasso <input1> <input2> [-option] <output>\n\n", 0), 0u);
  EXPECT_TRUE(contains(r.out, " Default parameters are -c -o -32767 -h 0\n\n"));
  r = omb(d, {"-version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "ombrasso Revision: 1.2  Date: 2006/08/28 15:23:53 \n");
  const std::string wrong = perrText("ombrasso", "wrong usage - just type ombrasso to find out correct usage", "\t");
  EXPECT_EQ(omb(d, {"a.ras"}).err, wrong);
  // Two words could be two inputs, but the output name is missing, so the tool reports wrong usage
  // before it looks for any file.
  EXPECT_EQ(omb(d, {"a.ras", "b.ras"}).err, wrong);
  EXPECT_EQ(omb(d, {"a.ras", "b.ras", "o.ras"}).err, perrText("ombrasso", "input file 1 not found", "\t"));
  // With the first input in place the same command gets one step further and names file 2, which
  // shows the order of the two checks.
  writeRaster(d.file("a.ras"), tile(2, 2, 1));
  EXPECT_EQ(omb(d, {"a.ras", "b.ras", "o.ras"}).err, perrText("ombrasso", "input file 2 not found", "\t"));
}

TEST(Ombrasso, IdenticalInputsInEveryMode) {
  for (const char* mode : {"-c", "-u", "-k", "-d"}) {
    // A new directory for each mode keeps the o.ras of one mode from standing in for the next.
    TempDir d;
    write2(d, tile(6, 4, 120), tile(6, 4, 120));
    RunResult r = diff(d, {mode});
    ASSERT_EQ(r.exitCode, 0) << mode << r.err;
    Decoded o = readRaster(d.file("o.ras"));
    EXPECT_EQ(o.width(), 6);
    EXPECT_EQ(o.height(), 4);
    EXPECT_EQ(o.depth(), 16);
    EXPECT_EQ(o.pixels, std::vector<double>(24, 0)) << mode;
    // Mode -d pairs pixels from the common corner without using the frames. Its output therefore
    // has raw type 1001 and no footer, and the report has no pixel offset line, while the other
    // modes write type 1100 with a 418-byte footer.
    const bool same = std::string(mode) == "-d";
    EXPECT_EQ(o.rawType(), same ? 1001 : 1100) << mode;
    EXPECT_EQ(o.footer.size(), same ? 0u : 418u) << mode;
    EXPECT_EQ(contains(r.out, "                Pixel offsets col: 0  0  row:  0  0\n"), !same) << mode;
    // A difference of 0 counts on the + side and falls in the bin 0 <= t < 1. The percentile line
    // prints the upper bound of the bin, hence +-1.0 although the data are exactly 0.
    EXPECT_TRUE(contains(r.out,
                         "\n             24 valid pixel pairs checked                        abs\n"
                         "    Statistics: Maximum value of difference\t       0.00      0.00\n"
                         "                Minimum value of difference\t       0.00      0.00\n"
                         "                Mean value of difference\t       0.00\n"
                         "                Std deviation of difference\t       0.00\n\n"
                         "                Mean value of magnitude\t\t       0.00\n"
                         "                Std deviation of magnitude\t       0.00\n"
                         "                RMS of difference\t\t       0.00\n\n"
                         "    Percentage of invalids in file     0.00\n"
                         "    Percentages of difference values   | |      +       - \n"
                         "               within range +-   0   100.00\n"
                         "                                 1   100.00  100.00    0.00\n"
                         "                                 2   100.00  100.00    0.00\n"
                         "    67 percent of data within +-1.0,  90 percent within +-1.0\n"))
        << mode << r.out;
  }
}

TEST(Ombrasso, FormulaAndOffset) {
  TempDir d;
  write2(d, tile(4, 2, 100), tile(4, 2, 90));
  // The first -s number is the outer factor and the next two scale the inputs, so each pixel is 2
  // * (1 * 100 - 1 * 90) + 5 = 25.
  RunResult r = diff(d, {"-s", "2", "1", "1", "-h", "5"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readRaster(d.file("o.ras")).pixels, std::vector<double>(8, 25));
  EXPECT_TRUE(contains(r.out, "                2.000000 * (1.000000 * I1 - 1.000000 *I2) + 5.000000\n"));
  // The statistics are taken after scale and offset: they show 25, not the plain difference of 10.
  EXPECT_TRUE(contains(r.out, "    Statistics: Maximum value of difference\t      25.00     25.00\n"
                              "                Minimum value of difference\t      25.00     25.00\n"));
  // Bin 32025 holds 25 <= t < 26.
  EXPECT_TRUE(contains(r.out, "    67 percent of data within +-26.0,  90 percent within +-26.0\n"));
  Decoded o = readRaster(d.file("o.ras"));
  // The footer carries the same statistics as the printed report, so both have to change together.
  EXPECT_EQ(o.field(kMax), 25);
  EXPECT_EQ(o.field(kMean), 25);
  EXPECT_EQ(o.field(kStd), 0);
}

TEST(Ombrasso, ClipAndUnifyFrames) {
  TempDir d;
  write2(d, tile(100, 2, 50), tile(100, 2, 20, 30));
  // No mode option means -c, the clip to the common area. The second image starts 30 columns east,
  // so columns 30 to 99 of the first remain, which is 70 columns.
  RunResult r = diff(d, {});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "    Parameters: unify==FALSE  output invalids -32767.000000\n"));
  // The two numbers of a pair are the pixels skipped at the start of the first and of the second
  // input. Here 30 columns of the first are passed over and none of the second.
  EXPECT_TRUE(contains(r.out, "                Pixel offsets col: 30  0  row:  0  0\n"));
  Decoded c = readRaster(d.file("o.ras"));
  EXPECT_EQ(c.width(), 70);
  // 70 columns by 2 rows give 140 pixels, each 50 - 20 = 30.
  EXPECT_EQ(c.pixels, std::vector<double>(140, 30));
  EXPECT_NEAR(c.field(kUlE), 11.3, 1e-7);
  EXPECT_NEAR(c.field(kLrE), 12.0, 1e-7);

  r = diff(d, {"-u"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Decoded u = readRaster(d.file("o.ras"));
  EXPECT_EQ(u.width(), 130);
  // The union runs from column 0 to 129, but both images have data only in columns 30 to 99. A
  // pixel with just one source is invalid and does not take that source's value.
  for (int col = 0; col < 130; ++col) EXPECT_EQ(u.at(col, 1), col < 30 || col >= 100 ? kBad : 30) << col;
  EXPECT_NEAR(u.field(kLrE), 12.3, 1e-7);
  // 60 of the 130 columns are invalid, and 60 / 130 is 46.15 percent.
  EXPECT_TRUE(contains(r.out, "    Percentage of invalids in file    46.15\n"));

  // A first image that holds the second keeps its frame.
  write2(d, tile(10, 6, 5), tile(4, 2, 1, 3, 2));
  ASSERT_EQ(diff(d, {"-u"}).exitCode, 0);
  Decoded h = readRaster(d.file("o.ras"));
  EXPECT_EQ(h.width(), 10);
  EXPECT_EQ(h.height(), 6);
  EXPECT_EQ(h.field(kUlN), 48);
  EXPECT_EQ(h.field(kUlE), 11);
  // The second image starts at column 3, row 2, so this is its first pixel: 5 - 1 = 4. One column
  // to the west there is no partner, and the pixel is invalid.
  EXPECT_EQ(h.at(3, 2), 4);
  EXPECT_EQ(h.at(2, 2), kBad);

  // An odd overlap width gains a padding column and one spacing of easting.
  write2(d, tile(100, 2, 50), tile(100, 2, 20, 49));
  ASSERT_EQ(diff(d, {"-f"}).exitCode, 0);
  Decoded p = readRaster(d.file("o.ras"));
  // The overlap is 100 - 49 = 51 columns, which is odd, so the output is 52 wide.
  EXPECT_EQ(p.width(), 52);
  // Float output from -f has raw type 1200, against 1100 for the 16-bit output of the same modes.
  EXPECT_EQ(p.rawType(), 1200);
  EXPECT_EQ(p.at(50, 0), 30);
  // Column 50 is the last real one. The padding column holds 0 and not the invalid value, so a
  // reader of the output must not take it for a measured difference.
  EXPECT_EQ(p.at(51, 0), 0);
  EXPECT_NEAR(p.field(kLrE) - p.field(kUlE), 52 * kSpacing, 1e-7);

  // A second directory is needed because d already holds an o.ras, which would defeat the check
  // that none is written.
  TempDir e;
  // The second image begins at column 10, exactly where the first ends. Frames that merely touch
  // share no pixel, so this is the boundary case of no overlap.
  write2(e, tile(10, 2, 5), tile(10, 2, 5, 10));
  RunResult none = diff(e, {});
  // A missing overlap ends with 1, apart from the 255 used for refused input.
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_TRUE(contains(none.out, "    No overlap area available - no output created\n"));
  EXPECT_FALSE(fileExists(e.file("o.ras")));
}

TEST(Ombrasso, KeepFirstPlacesTheSecondAtItsTrueOffset) {
  TempDir d;
  // The second image lies 30 columns east and 1 row south of the first.
  write2(d, tile(100, 4, 50), tile(50, 4, 20, 30, 1));
  RunResult r = diff(d, {"-k"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "    Parameters: first==TRUE   output invalids -32767.000000\n"));
  // The offsets stay 0 although the second image lies 30 columns east and 1 row south: nothing is
  // skipped in either input, the output just starts with invalid pixels.
  EXPECT_TRUE(contains(r.out, "                Pixel offsets col: 0  0  row:  0  0\n"));
  Decoded o = readRaster(d.file("o.ras"));
  EXPECT_EQ(o.width(), 100);
  EXPECT_EQ(o.height(), 4);
  // The second image covers columns 30 to 79 and starts at row 1. Its fourth row would be row 4 of
  // the first, which has rows 0 to 3, so that row is dropped.
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 100; ++col)
      EXPECT_EQ(o.at(col, row), row >= 1 && col >= 30 && col < 80 ? 30 : kBad) << col << " " << row;
  EXPECT_EQ(o.field(kUlE), 11);
  EXPECT_EQ(o.field(kLrE), 12);

  // West and north of the first: read from its offset on.
  write2(d, tile(10, 3, 50), tile(10, 3, 20, -4, -1));
  r = diff(d, {"-k"});
  // Now the second image starts outside the first, so 4 columns and 1 row of it are skipped. What
  // remains covers columns 0 to 5 and rows 0 and 1 of the first.
  EXPECT_TRUE(contains(r.out, "                Pixel offsets col: 0  4  row:  0  1\n"));
  Decoded w = readRaster(d.file("o.ras"));
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 10; ++col) EXPECT_EQ(w.at(col, row), row < 2 && col < 6 ? 30 : kBad) << col << " " << row;
}

TEST(Ombrasso, InputsThatDoNotMatch) {
  // One row per pairing. Types 101 with 199 and 100 with 200 are accepted while 100 with 101 is
  // refused, so the check is not one of equal type numbers. Geocode VAR is accepted against VIZ,
  // XYZ is not. Messages are compared whole, including the leading blank and ERROR that some of
  // them carry.
  struct Case {
    int type1, depth1, type2, depth2;
    const char* unit2;
    const char* geocode1;
    const char* geocode2;
    double spacing2;
    const char* msg;  // nullptr: accepted
  } cases[] = {
      {101, 16, 199, 32, "DE", "VIZ GEO     WG84", "VIZ GEO     WG84", kSpacing, nullptr},
      {100, 16, 200, 32, "DE", "VIZ GEO     WG84", "VIZ GEO     WG84", kSpacing, nullptr},
      {100, 16, 101, 16, "DE", "VIZ GEO     WG84", "VIZ GEO     WG84", kSpacing, "different footer types are not supported"},
      {100, 16, 100, 16, "ME", "VIZ GEO     WG84", "VIZ GEO     WG84", kSpacing, " ERROR: different pixel units are not supported"},
      {100, 16, 100, 16, "DE", "VIZ GEO     WG84", "VAR         WG84", kSpacing, nullptr},
      {100, 16, 100, 16, "DE", "VIZ GEO     WG84", "XYZ GEO     WG84", kSpacing, " ERROR: different geocodes are not supported"},
      {100, 16, 100, 16, "DE", "VIZ GEO     WG84", "VIZ GEO     WG84", 0.02, "different resolutions in ea are not supported"},
  };
  for (const Case& c : cases) {
    // The refused cases check that o.ras is absent, so no case may inherit the output of an
    // accepted one.
    TempDir d;
    Raster a = tile(4, 2, 10, 0, 0, c.depth1), b = tile(4, 2, 3, 0, 0, c.depth2);
    a.type = c.type1;
    b.type = c.type2;
    Footer fb;
    fb.geocode = c.geocode2;
    fb.unit = c.unit2;
    fb.ul_n = 48;
    fb.ul_e = 11;
    fb.lr_n = 48 - 2 * kSpacing;
    // The corner follows the spacing, so the 0.02 case is a consistent frame ending at 11.08
    // instead of 11.04. The refusal then comes from the resolution and not from a footer that
    // contradicts itself.
    fb.lr_e = 11 + 4 * c.spacing2;
    fb.res_n = kSpacing;
    fb.res_e = c.spacing2;
    fb.inval = kBad;
    b.footer = footerBytes(fb);
    write2(d, a, b);
    RunResult r = diff(d, {});
    if (c.msg) {
      EXPECT_EQ(r.exitCode, 255) << c.msg;
      EXPECT_EQ(r.err, perrText("ombrasso", c.msg, "\t"));
      EXPECT_FALSE(fileExists(d.file("o.ras")));
    } else {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      // Accepted pairs must also be subtracted correctly, 10 - 3 = 7, whether the second input has
      // 16 or 32 bits.
      EXPECT_EQ(readRaster(d.file("o.ras")).pixels, std::vector<double>(8, 7));
    }
  }
  // Metric frames of two UTM zones.
  TempDir d;
  Raster a = tile(4, 2, 10), b = tile(4, 2, 3);
  Footer f;
  f.geocode = "VIZ TM  UT32WG84";
  f.unit = "ME";
  f.ul_n = 5300000;
  f.ul_e = 500000;
  // Two rows and four columns of 25 give 50 and 100, so the corners agree with the tile size.
  f.lr_n = 5299950;
  f.lr_e = 500100;
  f.res_n = f.res_e = 25;
  a.footer = footerBytes(f);
  // The same footer record is reused with just the zone changed, so the geocode is the one thing
  // that can cause the refusal.
  f.geocode = "VIZ TM  UT33WG84";
  b.footer = footerBytes(f);
  write2(d, a, b);
  EXPECT_EQ(diff(d, {}).err, perrText("ombrasso", " ERROR: different geocodes are not supported", "\t"));
  Raster p;
  p.width = 4;
  p.height = 2;
  // Type 1 is below the footer types, and such a raster has no frame to align. The message names
  // the first input, although the second has a metric footer.
  p.type = 1;
  p.pixels.assign(8, 1);
  write2(d, p, b);
  EXPECT_EQ(diff(d, {}).err, perrText("ombrasso", "first input file contains no footer of type > 99", "\t"));
  // A footer number that is not wholly a number is refused, not read by its
  // leading digits.
  Raster bad = tile(4, 2, 1);
  // The replacement is 16 characters long like the field itself, so the later fields keep their
  // positions. A reader that stops at the first bad character would see 11.0 and accept the file.
  bad.footer.replace(kUlE, 16, "   11.0000000e  ");
  write2(d, tile(4, 2, 1), bad);
  EXPECT_EQ(diff(d, {}).err,
            perrText("ombrasso", "footer field ul_e of b.ras holds no number: '   11.0000000e  '", "\t"));
  EXPECT_FALSE(fileExists(d.file("o.ras")));
  // A frame that is none is refused where the frame places the output; the
  // same-corner mode does without one.
  const struct {
    size_t at;
    std::string field, msg;
  } frames[] = {{kUlN, std::string(16, ' '), "footer field ul_n of b.ras is blank: the file has no frame"},
                {kResE, std::string(16, '\0'), "footer field pixsize_e of b.ras is blank: the file has no frame"},
                {kResN, "       0.0000000",
                 "footer field pixsize_n of b.ras holds no positive pixel spacing: '       0.0000000'"},
                {kResE, "  -0.00083333333",
                 "footer field pixsize_e of b.ras holds no positive pixel spacing: '  -0.00083333333'"}};
  for (const auto& c : frames) {
    Raster none = tile(4, 2, 1);
    none.footer.replace(c.at, 16, c.field);
    write2(d, tile(4, 2, 1), none);
    for (const char* mode : {"-c", "-u", "-k"}) {
      RunResult r = diff(d, {mode});
      EXPECT_EQ(r.exitCode, 255) << mode;
      EXPECT_EQ(r.err, perrText("ombrasso", c.msg, "\t")) << mode;
      EXPECT_FALSE(fileExists(d.file("o.ras"))) << mode;
    }
    // The same damaged footer is harmless here, since -d pairs the pixels from the common corner:
    // 1 - 1 = 0.
    RunResult r = diff(d, {"-d"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readRaster(d.file("o.ras")).pixels, std::vector<double>(8, 0)) << c.msg;
    // The -d run has just written o.ras. Without the removal, the next entry's check for a missing
    // output would fail on this old file.
    std::remove(d.file("o.ras").c_str());
  }
}

TEST(Ombrasso, PixelRuleAndDifferenceReport) {
  TempDir d;
  // Differences 0, 1, -1, 3, -0.4 and 100: four of six within +-1 are not
  // more than 0.666667 of them, five are within +-4.
  Raster a = floatRaster(6, 1, {10, 11, 9, 13, 9.6, 110}), b = floatRaster(6, 1, std::vector<double>(6, 10));
  write2(d, a, b);
  // Float output keeps -0.4 as it is, where 16-bit output would round it.
  RunResult r = diff(d, {"-f"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The six differences add up to 102.6, and 102.6 / 6 is 17.10.
  EXPECT_TRUE(contains(r.out,
                       "    Statistics: Maximum value of difference\t     100.00    100.00\n"
                       "                Minimum value of difference\t      -1.00     -1.00\n"
                       "                Mean value of difference\t      17.10\n"))
      << r.out;
  // The squares sum to 0 + 1 + 1 + 9 + 0.16 + 10000 = 10011.16. Divided by 6 and rooted, that is
  // 40.85.
  EXPECT_TRUE(contains(r.out, "                RMS of difference\t\t      40.85\n\n"));
  // Range 0 counts just the exact zero, 1 of 6. Range 1 holds 0 and 1 on the + side and -1 and
  // -0.4 on the - side. The 3 joins at range 4, and 100 lies outside the last row. Five of six are
  // 83 percent, so the 90 percent limit has to reach the bin 100 <= t < 101, printed as 101.0.
  EXPECT_TRUE(contains(r.out,
                       "               within range +-   0    16.67\n"
                       "                                 1    66.67   33.33   33.33\n"
                       "                                 2    66.67   33.33   33.33\n"
                       "                                 4    83.33   50.00   33.33\n"
                       "                                 8    83.33   50.00   33.33\n"
                       "                                16    83.33   50.00   33.33\n"
                       "                                32    83.33   50.00   33.33\n"
                       "                                64    83.33   50.00   33.33\n"
                       "    67 percent of data within +-4.0,  90 percent within +-101.0\n"));

  // -a writes magnitudes but keeps the signed differences in the report.
  write2(d, floatRaster(2, 1, {7, 7}), floatRaster(2, 1, {10, 10}));
  r = diff(d, {"-a", "-f"});
  // 7 - 10 is -3 in the report's mean but 3 in the file, so the magnitude is applied to the
  // written pixel alone.
  EXPECT_EQ(readRaster(d.file("o.ras")).pixels, (std::vector<double>{3, 3}));
  EXPECT_TRUE(contains(r.out, "                Mean value of difference\t      -3.00\n"));
  // No difference lies within +-2, as the magnitude is 3. The range rows end here at 2, where a
  // difference of 100 took them to 64.
  EXPECT_TRUE(contains(r.out, "                                 2     0.00    0.00    0.00\n    67 percent"));

  // Integer output rounds half away from zero.
  write2(d, floatRaster(4, 1, {-2.5, 2.5, 0.0000005, 1.4}), floatRaster(4, 1, {0, 0, 0, 0}));
  ASSERT_EQ(diff(d, {}).exitCode, 0);
  // -2.5 becomes -3 and 2.5 becomes 3. Rounding half to even would give -2 and 2, and adding 0.5
  // before cutting off would give -2 for the first.
  EXPECT_EQ(readRaster(d.file("o.ras")).pixels, (std::vector<double>{-3, 3, 0, 1}));

  // One invalid pixel of four.
  Raster a16 = tile(2, 2, 10);
  Raster b16 = tile(2, 2, 4);
  // One invalid partner is enough to spoil a pair: the pixel is left out of the statistics,
  // written as the output's invalid value and counted in the footer. One of four pixels is 25
  // percent.
  b16.pixels[1] = kBad;
  write2(d, a16, b16);
  r = diff(d, {});
  EXPECT_TRUE(contains(r.out, "\n              3 valid pixel pairs checked"));
  EXPECT_TRUE(contains(r.out, "    Percentage of invalids in file    25.00\n"));
  Decoded o = readRaster(d.file("o.ras"));
  EXPECT_EQ(o.pixels, (std::vector<double>{6, kBad, 6, 6}));
  EXPECT_EQ(o.field(kNinval), 1);
  EXPECT_EQ(o.field(kInval), kBad);
}

TEST(Ombrasso, OutputChoices) {
  TempDir d;
  write2(d, tile(4, 2, 300), tile(4, 2, 44));
  // With -x the report is complete but nothing is written. The output name that diff() adds must
  // still be there for the command to be valid.
  RunResult r = diff(d, {"-x"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(fileExists(d.file("o.ras")));
  EXPECT_TRUE(contains(r.out, "                Output file size would be: 4 * 2 * 16\n"));
  EXPECT_TRUE(contains(r.out, "    Statistics: Maximum value of difference\t     256.00    256.00\n"));

  ASSERT_EQ(diff(d, {"-big"}).exitCode, 0);
  const std::string big = readFile(d.file("o.ras"));
  // The big-endian output has raw type 100, where the default output has 1100.
  Decoded b = decode(big);
  EXPECT_EQ(b.rawType(), 100);
  EXPECT_EQ(b.pixels, std::vector<double>(8, 256));
  // Pixels start after the 32-byte header. 300 - 44 = 256 is 0x0100, whose two bytes differ, so
  // their order can be told. The explicit length 2 keeps the zero byte, which would otherwise end
  // the string.
  EXPECT_EQ(big.substr(32, 2), std::string("\x01\x00", 2));

  // Same-corner mode clips to the smaller image and writes no footer.
  write2(d, tile(5, 3, 300), tile(4, 2, 44));
  r = diff(d, {"-d", "-o", "0", "-h", "1"});
  EXPECT_TRUE(contains(r.out, "    Note: input images are not of same size\n    - clipping to smaller image size is performed\n"));
  Decoded s = readRaster(d.file("o.ras"));
  EXPECT_EQ(s.width(), 4);
  EXPECT_EQ(s.height(), 2);
  EXPECT_EQ(s.rawType(), 1001);
  EXPECT_TRUE(s.footer.empty());
  // 300 - 44 + 1 = 257, over the 4 by 2 pixels that both images have.
  EXPECT_EQ(s.pixels, std::vector<double>(8, 257));

  // No valid pair: the output stands, without statistics.
  write2(d, tile(2, 2, kBad), tile(2, 2, 1));
  r = diff(d, {"-lsl", "0", "-lfl", "1", "-lfn", "diff.log"});
  // Exit codes seen in this file: 0 for success, 1 for frames without overlap, 2 for an overlap
  // without a valid pair, and 255 for the usage text, refused input or failed reading and writing.
  // With 2 the output file exists, with 1 it does not.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(readRaster(d.file("o.ras")).pixels, std::vector<double>(4, kBad));
  const std::string log = readFile(d.file("diff.log"));
  EXPECT_EQ(log.rfind("\n ", 0), 0u);
  EXPECT_TRUE(contains(log, "\n    No overlap area available - no statistics created\n"));
  // Screen level 0 and log level 1 are separate settings: the report goes to the log while the
  // screen stays free of it.
  EXPECT_FALSE(contains(r.out, "Parameters"));
  write2(d, tile(2, 2, 3), tile(2, 2, 1));
  ASSERT_EQ(diff(d, {"-lsl", "0", "-lfl", "1", "-lfn", "diff.log"}).exitCode, 0);
  EXPECT_TRUE(contains(readFile(d.file("diff.log")),
                       "valid pixel pairs checked                       abs\n"));
  // The log has its own wording, "of height data", so a change to the screen text does not cover
  // it. 3 - 1 = 2 lies in the bin 2 <= t < 3, hence +-3.0.
  EXPECT_TRUE(contains(readFile(d.file("diff.log")), "    67 percent of height data within +-3.0,  90 percent within +-3.0\n"));
}

TEST(Ombrasso, FailedWriteLeavesNoOutput) {
  TempDir d;
  write2(d, tile(100, 100, 5), tile(100, 100, 1));
  // The limit applies to the shell and to the tool that replaces it through exec, so the inputs
  // written earlier are not affected. Ignoring XFSZ matters: the signal would otherwise kill the
  // process, and the tool could not report the failed write. The pixels alone need 100 * 100 * 2 =
  // 20000 bytes, well above the limit.
  RunResult r = shell("cd " + d.path() + " && trap '' XFSZ && ulimit -f 8 && exec " + program("ombrasso") +
                      " a.ras b.ras -lsl 0 o.ras");
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, perrText("ombrasso", "write failed", "\t"));
  // The line counter appears even at screen level 0, so this output cannot be expected to be
  // empty.
  EXPECT_TRUE(contains(r.out, "\n line 20  total 100\n"));
  // Listing the whole directory also rules out a partial or temporary file under another name.
  EXPECT_EQ(listDir(d.path()), (std::vector<std::string>{"a.ras", "b.ras"}));
}

TEST(Ombrasso, FailedReadLeavesNoOutput) {
  TempDir d;
  writeRaster(d.file("a.ras"), tile(4, 3, 5));
  Raster plain;
  plain.width = 4;
  plain.height = 3;
  plain.type = 1;
  plain.pixels.assign(12, 1);
  // The cut keeps the 32-byte header, one full row of 4 pixels at 2 bytes and half of the next.
  // Row 0 can be read and row 1 fails, and the message counts rows from 0. Mode -d is used because
  // this raster has no footer.
  writeFile(d.file("b.ras"), encode(plain).substr(0, 32 + 8 + 4));
  RunResult r = diff(d, {"-d"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, perrText("ombrasso", "\n ERROR reading 16 bit input data at row 1 from 3\n", "\t"));
  EXPECT_EQ(listDir(d.path()), (std::vector<std::string>{"a.ras", "b.ras"}));
  // Five bytes cannot hold a header. The 40 bytes written next are long enough but do not start
  // with the Sun raster magic number, so they reach the later check.
  writeFile(d.file("b.ras"), "short");
  EXPECT_EQ(diff(d, {}).err, perrText("ombrasso", "can't read header of second input file", "\t"));
  writeFile(d.file("b.ras"), std::string(40, 'x'));
  EXPECT_EQ(diff(d, {}).err, perrText("ombrasso", "second input file is no sun raster file format", "\t"));
  // b.ras is still no raster at this point, yet the message is about the option: the command line
  // is checked in full before the inputs are read.
  EXPECT_EQ(diff(d, {"-q"}).err, perrText("ombrasso", "unrecognised option", "\t"));
  // diff() puts o.ras right behind -h, and the tool does not take this last word as the missing
  // parameter. The -i and -s calls are one value short in the same way.
  EXPECT_EQ(diff(d, {"-h"}).err, perrText("ombrasso", " option -h needs parameter offset", "\t"));
  EXPECT_EQ(diff(d, {"-i", "0"}).err, perrText("ombrasso", " option -i needs parameters inval 1 and 2", "\t"));
  EXPECT_EQ(diff(d, {"-s", "1", "2"}).err, perrText("ombrasso", " option -s needs three parameters", "\t"));
  EXPECT_EQ(diff(d, {"x"}).err, perrText("ombrasso", "wrong usage (no - sign in front of option)", "\t"));
}

// Frames in every angular unit are aligned on the ground: the first input,
// 41 x 30 pixels of 30 arc seconds from 11 E, 48 N, the second 12 columns
// east and 5 rows south of it; each pixel's value is a closed form of its
// ground position, so every output pixel must be a - b of the same place.
TEST(Ombrasso, AngularFramesAlignOnTheGround) {
  // 30 arc seconds are 1/120 degree.
  const double s = 30.0 / 3600;
  const auto a = [](int gx, int gy) { return 100.0 + 3 * gx + 7 * gy; };
  // The squared term modulo 23 does not grow evenly with the column, so an image placed some
  // columns off is not hidden behind a constant error.
  const auto b = [](int gx, int gy) { return 50.0 + (gx * gx) % 23 + 2 * gy; };
  // The value function gets ground columns and rows, not positions in the image, so both inputs
  // describe the same ground. The frame is built in degrees and then passed through inAngularUnit
  // for the unit under test.
  const auto raster = [&](int col, int row, const std::function<double(int, int)>& v, const std::string& unit) {
    Raster r = geoRaster(41, 30, 16, 11.0 + col * s, 48.0 - row * s, s, kBad);
    fill(r, [&](int x, int y) { return v(col + x, row + y); });
    return inAngularUnit(r, unit, 30);
  };
  // Clip: columns 12 to 40 and rows 5 to 29, so 29 by 25. Union: 12 + 41 = 53 by 5 + 30 = 35. Keep
  // first: 41 by 30.
  const struct {
    const char* mode;
    int col0, row0, n, m;  // ground offset of the frame, its columns and rows
  } modes[] = {{"-c", 12, 5, 29, 25}, {"-u", 0, 0, 53, 35}, {"-k", 0, 0, 41, 30}};
  for (const char* unit : {"DE", "de", "SE", "se"}) {
    for (const auto& md : modes) {
      const std::string what = std::string(unit) + " " + md.mode;
      TempDir d;
      write2(d, raster(0, 0, a, unit), raster(12, 5, b, unit));
      RunResult r = diff(d, {md.mode});
      ASSERT_EQ(r.exitCode, 0) << what << r.err;
      Decoded o = readRaster(d.file("o.ras"));
      // An odd width gains a padding column and a spacing of easting.
      const int columns = md.n + md.n % 2;
      EXPECT_EQ(o.width(), columns) << what;
      EXPECT_EQ(o.height(), md.m) << what;
      // The size mismatch is already recorded as a failure. Going on would read pixels outside the
      // output.
      if (o.width() != columns || o.height() != md.m) continue;
      // Wrong pixels are counted and reported once, which avoids up to 53 * 35 separate messages.
      // The loop stops at md.n and so leaves out the padding column.
      int wrong = 0;
      for (int y = 0; y < md.m; ++y)
        for (int x = 0; x < md.n; ++x) {
          const int gx = md.col0 + x, gy = md.row0 + y;
          // Half of the bounds can be left out: gx and gy are never negative, and the largest
          // frame ends at column 52 and row 34, the last ones of the second image.
          const bool inA = gx < 41 && gy < 30, inB = gx >= 12 && gy >= 5;
          wrong += o.at(x, y) != (inA && inB ? a(gx, gy) - b(gx, gy) : kBad);
        }
      EXPECT_EQ(wrong, 0) << what;
      // Corners in degrees whatever the unit, within the rounding of the
      // input's and the output's footer fields (5e-8 degree each).
      const double ulE = 11 + md.col0 * s, ulN = 48 - md.row0 * s, tol = 1.5e-7;
      EXPECT_NEAR(o.field(kUlE), ulE, tol) << what;
      EXPECT_NEAR(o.field(kUlN), ulN, tol) << what;
      EXPECT_NEAR(o.field(kLrE), ulE + columns * s, tol) << what;
      EXPECT_NEAR(o.field(kLrN), ulN - md.m * s, tol) << what;
      // The unit keeps the spelling of the input, lower case included.
      EXPECT_EQ(o.text(kUnit, 2), unit) << what;
      char se[128];
      // The printed corner includes the padding column, as the footer does: it uses columns, not
      // md.n.
      snprintf(se, sizeof se, "                              SE lat,lon: %f  %f\n", ulN - md.m * s, ulE + columns * s);
      EXPECT_TRUE(contains(r.out, se)) << what << r.out;
    }
  }
}

// Values that atoi and atof would have read as their leading number, or 0.
TEST(Ombrasso, OptionValuesThatAreNoNumbersAreRefused) {
  struct Case {
    std::vector<std::string> options;
    std::string msg;
  } cases[] = {
      {{"-h", "10m"}, " option -h needs a number, not '10m'"},
      {{"-i", "0", "x"}, " option -i needs a number, not 'x'"},
      {{"-o", "-32767,5"}, " option -o needs a number, not '-32767,5'"},
      {{"-s", "1", "2", "inf"}, " option -s needs a number, not 'inf'"},
      {{"-lsl", "1.0"}, " option -lsl needs a whole number, not '1.0'"},
      {{"-lfl", "one"}, " option -lfl needs a whole number, not 'one'"},
  };
  for (const Case& c : cases) {
    TempDir d;
    write2(d, tile(4, 2, 10), tile(4, 2, 3));
    RunResult r = diff(d, c.options);
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    EXPECT_EQ(r.err, perrText("ombrasso", c.msg, "\t"));
    EXPECT_EQ(listDir(d.path()), (std::vector<std::string>{"a.ras", "b.ras"})) << c.msg;
  }
  TempDir d;
  write2(d, tile(4, 2, 10), tile(4, 2, 3));
  // Blanks around the number, a plus sign and an exponent are accepted: the value is 10, and 10 -
  // 3 + 10 = 17.
  EXPECT_EQ(diff(d, {"-h", " +1e1 "}).exitCode, 0);
  EXPECT_EQ(readRaster(d.file("o.ras")).pixels, std::vector<double>(8, 17));
}

}  // namespace
