// tolkavar from the build: the modification rules, the window, the output
// statistics and footer, byte order marks and the refusals.
#include "tool_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace testsupport;
using namespace demfix;

namespace {

// Invalid marker given to the rasters below. Pixels holding it are expected back unchanged by the
// rules, whatever the arithmetic, unless -o names another marker.
constexpr double kBad = -32767;

// The tests pass bare names such as in.ras while writing the files through d.file(), so the tool
// has to run with the temporary directory as its working directory.
RunResult tolk(const TempDir& d, const std::vector<std::string>& args) { return tool("tolkavar", args, d.path()); }

// Runs "tolkavar in.ras <args> out.ras" and reads the result.
Decoded modified(const TempDir& d, const Raster& in, std::vector<std::string> args, RunResult* result = nullptr) {
  writeRaster(d.file("in.ras"), in);
  // The tool takes the input first and the output last, so callers hand over only the options
  // between them.
  args.insert(args.begin(), "in.ras");
  args.push_back("out.ras");
  RunResult r = tolk(d, args);
  // The result is handed out before the exit code is checked, so the caller can still look at the
  // output of a failed run.
  if (result) *result = r;
  // ASSERT_EQ cannot be used in a function that returns a value. After a failure the code goes on
  // to read out.ras, so the error text is attached here.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return readRaster(d.file("out.ras"));
}

TEST(Tolkavar, UsageVersionAndWrongUsage) {
  TempDir d;
  RunResult r = tolk(d, {});
  EXPECT_EQ(r.exitCode, 255);
  // rfind with position 0 can match only at the start, so comparing with 0 means "begins with" and
  // text may follow.
  EXPECT_EQ(r.out.rfind("\n SYNTAX:  tolkavar <input> [-options] <output>\n\n", 0), 0u);
  EXPECT_NE(r.out.find(" Default parameters are -s 1 0 -w whole image -lsl 1\n\n"), std::string::npos);
  const std::string version = "tolkavar Revision: 2.8  Date: 2007/11/23 14:44:34 \n";
  r = tolk(d, {"-version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, version);
  writeRaster(d.file("in.ras"), floatRaster(2, 1, {1, 2}));
  // -version wins even among otherwise complete arguments: the version is printed, the exit code
  // is 0 and no output raster appears.
  r = tolk(d, {"in.ras", "-lsl", "0", "-version", "out.ras"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, version);
  EXPECT_FALSE(fileExists(d.file("out.ras")));
  // An input without an output is refused on stderr, while no arguments at all print the syntax on
  // stdout. Both exit with 255.
  r = tolk(d, {"in.ras"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.err, perrText("tolkavar", "wrong usage - just type tolkavar to find out correct usage"));
}

// 0 * v + 1 turns each valid pixel into 1 and leaves the invalid ones, which gives a validity
// mask. The eight ones then have minimum, maximum and mean 1 and deviation 0, and the two markers
// are counted apart from them.
TEST(Tolkavar, ScaleZeroOffsetOneMarksTheValidPixels) {
  TempDir d;
  Raster in = geoRaster(5, 2, 16, 11.0, 48.0, 0.01, kBad);
  in.pixels = {10, kBad, 30, 40, 50, 60, 70, kBad, 90, 100};
  Decoded o = modified(d, in, {"-lsl", "0", "-s", "0", "1"});
  EXPECT_EQ(o.pixels, (std::vector<double>{1, kBad, 1, 1, 1, 1, 1, kBad, 1, 1}));
  EXPECT_EQ(o.rawType(), 1100);
  EXPECT_EQ(o.depth(), 16);
  EXPECT_EQ(o.field(kMax), 1);
  EXPECT_EQ(o.field(kMin), 1);
  EXPECT_EQ(o.field(kMean), 1);
  EXPECT_EQ(o.field(kStd), 0);
  EXPECT_EQ(o.field(kInval), kBad);
  EXPECT_EQ(o.field(kNinval), 2);
  EXPECT_EQ(o.text(kGeocode, 18), "VIZ GEO     WG84DE");
  EXPECT_EQ(o.field(kUlN), 48);
  // The lower right corner is the outer edge of the last column: 11.0 + 5 * 0.01 = 11.05.
  EXPECT_EQ(o.field(kLrE), 11.05);
  EXPECT_EQ(o.field(kResE), 0.01);
}

TEST(Tolkavar, RulesOnFloatValues) {
  // The values lie on, between and beyond the limits used in the cases. The last pixel is invalid
  // and changes only in the -o case, where -9999 takes its place.
  const std::vector<double> values{2, 3, 3.0000003, 7, 10, 11, 5.5, -1, 600, kBad};
  // The float next above 3: the exchange needs the exact value, the
  // replacement takes what lies within 1e-6.
  const float near3 = 3.0000003f;
  // Expected values by position. -m takes its limits in either order, both included. -r makes
  // values outside its limits invalid. -t 2 5 stretches only what exceeds 5: 7 gives 5 + 2 * 2 = 9
  // and 600 gives 1195. -a 4 is sqrt(v * v + 16), so 3 gives 5. -h 40 0 0.05 is sqrt(40 * 40 +
  // (0.05 * v) squared), so 600 gives sqrt(1600 + 900) = 50.
  struct Case {
    std::vector<std::string> args;
    std::vector<double> expected;
  } cases[] = {
      {{"-m", "5", "10", "2"}, {5, 5, 5, 5, 5, 11, 5, -1, 600, kBad}},
      {{"-m", "5", "2", "10"}, {5, 5, 5, 5, 5, 11, 5, -1, 600, kBad}},
      {{"-v", "3", "7"}, {2, 7, near3, 3, 10, 11, 5.5, -1, 600, kBad}},
      {{"-n", "3", "7"}, {2, 7, 7, 7, 10, 11, 5.5, -1, 600, kBad}},
      {{"-r", "10", "0"}, {2, 3, near3, 7, 10, kBad, 5.5, kBad, kBad, kBad}},
      {{"-x", "42"}, {42, 42, 42, 42, 42, 42, 42, 42, 42, kBad}},
      {{"-t", "2", "5"}, {2, 3, near3, 9, 15, 17, 6, -1, 1195, kBad}},
      {{"-a", "4"}, {std::sqrt(20.0f), 5, std::sqrt(near3 * near3 + 16), std::sqrt(65.0), std::sqrt(116.0),
                     std::sqrt(137.0), std::sqrt(46.25), 4, std::sqrt(360016.0), kBad}},
      {{"-h", "40", "0", "0.05"}, {std::sqrt(1600.01), std::sqrt(1600.0225), std::sqrt(1600 + 0.15f * 0.15f), std::sqrt(1600.1225),
                                   std::sqrt(1600.25), std::sqrt(1600.3025), std::sqrt(1600.075625), 40, 50, kBad}},
      {{"-s", "2", "-1"}, {3, 5, 2 * near3 - 1.0, 13, 19, 21, 10, -3, 1199, kBad}},
      {{"-o", "-9999", "-s", "1", "0"}, {2, 3, near3, 7, 10, 11, 5.5, -1, 600, -9999}},
  };
  for (const Case& c : cases) {
    // A new directory for each case keeps the output of the case before from being read by
    // mistake.
    TempDir d;
    std::vector<std::string> args{"-lsl", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Decoded o = modified(d, floatRaster(10, 1, values), args);
    // The loop below indexes both vectors by the expected size, so a length mismatch has to end
    // the test here.
    ASSERT_EQ(o.pixels.size(), c.expected.size());
    // The tolerance is 1e-5, relative for values above 1, which is too coarse to tell 3 from its
    // float neighbour. The -v and -n cases still differ clearly, because that neighbour either
    // stays near 3 or becomes 7.
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_NEAR(o.pixels[i], c.expected[i], 1e-5 * std::max(1.0, std::fabs(c.expected[i]))) << c.args[0] << " " << i;
    EXPECT_EQ(o.rawType(), 1200) << c.args[0];
  }
}

TEST(Tolkavar, WindowLimitsTheChangeAndReportsIt) {
  TempDir d;
  Raster in = geoRaster(10, 4, 16, 11.0, 48.0, 0.01, kBad);
  // Each pixel holds its own index, row * 10 + col, so a shifted window or a swapped row and
  // column shows up in the values.
  for (size_t i = 0; i < in.pixels.size(); ++i) in.pixels[i] = static_cast<double>(i);
  // One invalid pixel lies outside the window and one, index 15 at column 5 of row 1, lies inside
  // it.
  in.pixels[0] = kBad;
  in.pixels[15] = kBad;
  RunResult r;
  // The lower right corner 20 10 lies beyond the 10 by 4 raster. The window then ends at the
  // raster edge, though the report repeats the numbers as given.
  Decoded o = modified(d, in, {"-w", "5", "1", "20", "10", "-o", "-9999", "-s", "2", "0"}, &r);
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 10; ++col) {
      const double v = in.pixels[static_cast<size_t>(row * 10 + col)];
      const bool inside = col >= 5 && row >= 1;
      // The new marker is written only inside the window: pixel 15 becomes -9999 while pixel 0
      // keeps -32767. Likewise 16 is doubled to 32, but 6 in row 0 stays 6.
      const double expected = !inside ? v : (v == kBad ? -9999 : 2 * v);
      EXPECT_EQ(o.at(col, row), expected) << col << " " << row;
    }
  }
  EXPECT_NE(r.out.find("    Parameters: flip 0  newset 0  replace 0  interval 0  reset 0  hem 0\n"
                       "                scale 2.000000  offset 0.000000\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("                window ul/lr col/row 5 1  20 10\n"
                       "                Invalid values in input: -32767.0,  in output:  -9999.0\n"
                       "                Output file size will be: 10 * 4 * 16\n"),
            std::string::npos);
  // Progress over the four rows. This run leaves out the -lsl 0 that many other tests pass, so the
  // default of 1 applies.
  EXPECT_NE(r.out.find("    1 2 3 4 4\n"), std::string::npos);

  // Map coordinates of the footer; pixel centres keep clear of the cuts.
  Decoded p = modified(d, in, {"-lsl", "0", "-p", "-w", "11.025", "47.985", "11.055", "47.975", "-x", "1"});
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 10; ++col) {
      // Columns: 0.025 / 0.01 = 2.5 and 0.055 / 0.01 = 5.5 give 2 to 5. Rows count down from 48:
      // 0.015 / 0.01 = 1.5 and 0.025 / 0.01 = 2.5 give 1 and 2. A pixel that the window limit cuts
      // through belongs to the window.
      const bool inside = col >= 2 && col <= 5 && row >= 1 && row <= 2;
      const double v = in.pixels[static_cast<size_t>(row * 10 + col)];
      // Pixel 15 is inside this window too, and -x does not overwrite it because it is invalid.
      EXPECT_EQ(p.at(col, row), inside && v != kBad ? 1 : v) << col << " " << row;
    }
}

TEST(Tolkavar, RampAcrossTheWindow) {
  TempDir d;
  Decoded o = modified(d, floatRaster(10, 2, std::vector<double>(20, 0.0)), {"-lsl", "0", "-q", "0", "10", "0"});
  // On a raster of zeros the ramp itself is seen: 10 * (c / 10 - 0.5) = c - 5, which is zero at
  // column 5. The third parameter is 0, so both rows are alike.
  for (int c = 0; c < 10; ++c) {
    EXPECT_NEAR(o.at(c, 0), c - 5, 1e-6);
    EXPECT_NEAR(o.at(c, 1), c - 5, 1e-6);
  }
  Decoded v = modified(d, floatRaster(2, 2, std::vector<double>(4, 0.0)), {"-lsl", "0", "-q", "1", "0", "4"});
  // The first parameter is a constant and the third the slope down the rows: 1 + 4 * (0 / 2 - 0.5)
  // = -1 in row 0 and 1 + 4 * (1 / 2 - 0.5) = 1 in row 1.
  EXPECT_EQ(v.pixels, (std::vector<double>{-1, -1, 1, 1}));
}

TEST(Tolkavar, EightBitOutputAndInput) {
  TempDir d;
  Raster in = geoRaster(4, 1, 16, 11.0, 48.0, 0.01, kBad);
  in.pixels = {-5, 100, 300, 254};
  Decoded o = modified(d, in, {"-lsl", "0", "-b"});
  EXPECT_EQ(o.depth(), 8);
  // Values beyond the byte range are clipped to its ends, not wrapped: -5 becomes 0 and 300
  // becomes 255.
  EXPECT_EQ(o.pixels, (std::vector<double>{0, 100, 255, 254}));
  EXPECT_EQ(o.field(kMax), 255);  // the footer keeps to the depth

  // 8-bit values are rounded and clipped before their statistics.
  Raster b = geoRaster(3, 1, 8, 11.0, 48.0, 0.01, 0);
  b.pixels = {0, 10, 250};
  Decoded s = modified(d, b, {"-lsl", "0", "-s", "1.1", "0.5"});
  // 1.1 * 10 + 0.5 = 11.5 is rounded to 12, and 275.5 is clipped to 255. The first 0 is the
  // invalid marker and stays; the last one is padding.
  EXPECT_EQ(s.pixels, (std::vector<double>{0, 12, 255, 0}));
  // (12 + 255) / 2 = 133.5. Statistics taken before rounding and clipping would give 143.5.
  EXPECT_EQ(s.field(kMean), 133.5);
  // The pad pixel also holds 0 but is not counted as invalid.
  EXPECT_EQ(s.field(kNinval), 1);
  EXPECT_EQ(s.width(), 4);  // an odd row of bytes gains the pad pixel
}

TEST(Tolkavar, QmaKeepsTheByteOrderMark) {
  TempDir d;
  Raster in;
  in.width = 2;
  in.height = 1;
  in.type = 1;
  in.pixels = {1, 2};
  Decoded little = modified(d, in, {"-lsl", "0", "-qma"});
  // The raw type carries 1000 extra for little-endian data: 1100 here, 100 with -big below. The
  // pixels must read back the same in both orders.
  EXPECT_EQ(little.rawType(), 1100);
  EXPECT_EQ(little.pixels, (std::vector<double>{1, 2}));
  Decoded big = modified(d, in, {"-lsl", "0", "-big", "-qma"});
  EXPECT_EQ(big.rawType(), 100);
  EXPECT_EQ(big.pixels, (std::vector<double>{1, 2}));
  Decoded typed = modified(d, in, {"-lsl", "0", "-f", "1", "-big"});
  // With -f 1 and -big the type stands in the header as given, without the 1000.
  EXPECT_EQ(typed.rawType(), 1);
}

TEST(Tolkavar, ValuePairList) {
  TempDir d;
  // The list starts with the number of pairs, followed by one old and new value per line. 9998 is
  // the highest old value accepted.
  writeFile(d.file("pairs.txt"), "4\n1 10\n2 20\n5 50\n9998 7\n");
  RunResult r;
  Decoded o = modified(d, floatRaster(6, 1, {1, 2, 3, 5, 2.5, 9998}), {"-N", "pairs.txt"}, &r);
  // 3 and 2.5 have no pair and pass through; 2.5 is not rounded to a listed value.
  EXPECT_EQ(o.pixels, (std::vector<double>{10, 20, 3, 50, 2.5, 7}));
  EXPECT_EQ(r.out.rfind(" 0) 1 -> 10\n 1) 2 -> 20\n 2) 5 -> 50\n 3) 9998 -> 7\n", 0), 0u);
  EXPECT_NE(r.out.find("                4 values to be replaced\n"), std::string::npos);

  // Pairs are numbered from 0 in the messages. The last list announces three pairs but holds one,
  // which counts as unreadable.
  struct Case {
    const char* list;
    const char* msg;
  } bad[] = {{"1\n9999 5\n", "input value pair 0: value 9999 outside 0 to 9998"},
             {"2\n1 2\n-1 5\n", "input value pair 1: value -1 outside 0 to 9998"},
             {"3\n1 2\n", "input value pairs list file cannot be read"}};
  for (const Case& c : bad) {
    TempDir e;
    writeFile(e.file("pairs.txt"), c.list);
    writeRaster(e.file("in.ras"), floatRaster(1, 1, {1}));
    RunResult x = tolk(e, {"in.ras", "-N", "pairs.txt", "out.ras"});
    EXPECT_EQ(x.exitCode, 255);
    EXPECT_EQ(x.err, perrText("tolkavar", c.msg));
    EXPECT_FALSE(fileExists(e.file("out.ras")));
  }
}

TEST(Tolkavar, RefusalsBeforeAnyOutput) {
  // The order of the checks matters in some cases: with missing.ras and two exclusive options, the
  // option message comes first, so options are judged before the input is opened. The frame is
  // checked even in runs without -p.
  struct Case {
    std::vector<std::string> args;
    std::string msg;
  } cases[] = {
      {{"in.ras", "s", "out.ras"}, "wrong usage (no - sign in front of option)"},
      {{"in.ras", "-z", "out.ras"}, "unrecognised option"},
      {{"in.ras", "-s", "1", "out.ras"}, " option -s needs two parameters"},
      {{"in.ras", "-q", "1", "2", "out.ras"}, " option -q needs three parameters"},
      {{"in.ras", "-m", "1", "2", "out.ras"}, " option -m needs three parameters"},
      {{"in.ras", "-h", "1", "2", "out.ras"}, " option -h needs 3 parameters"},
      {{"in.ras", "-w", "1", "2", "3", "out.ras"}, " option -w needs 4 parameters"},
      {{"in.ras", "-i", "out.ras"}, " option -i needs one parameter"},
      {{"in.ras", "-N", "missing.txt", "out.ras"}, "input value pairs list file not found"},
      {{"in.ras", "-s", "1", "0", "-x", "3", "out.ras"},
       "options -s, -q, -t, -a, -v, -x, -N, -n, -m, -r,  and -h are exclusive"},
      {{"missing.ras", "-s", "1", "0", "-x", "3", "out.ras"},
       "options -s, -q, -t, -a, -v, -x, -N, -n, -m, -r,  and -h are exclusive"},
      {{"in.ras", "-w", "5", "1", "2", "3", "out.ras"}, "ERROR: Given input area is inconsistent"},
      {{"in.ras", "-p", "-w", "1", "2", "3", "4", "out.ras"}, "ERROR: Given input area is inconsistent"},
      {{"plain.ras", "-p", "out.ras"}, "option -p cannot be applied - as image has no footer"},
      {{"missing.ras", "out.ras"}, "readSrf(4): Input file not found"},
      {{"text.ras", "out.ras"}, "readSrfHeader(3): input file is no sun raster file format"},
      // Values that atoi and atof would have read as their leading number, or 0.
      {{"in.ras", "-s", "1", "x", "out.ras"}, " option -s needs a number, not 'x'"},
      {{"in.ras", "-m", "1", "2", "3z", "out.ras"}, " option -m needs a number, not '3z'"},
      {{"in.ras", "-f", "1.5", "out.ras"}, " option -f needs a whole number, not '1.5'"},
      {{"in.ras", "-lsl", "", "out.ras"}, " option -lsl needs a whole number, not ''"},
      {{"in.ras", "-w", "0x1", "0", "1", "1", "out.ras"}, " option -w needs a decimal number, not '0x1'"},
      // A frame that is none: blank corner or spacing, a spacing of 0 or less.
      {{"blank_ul_n.ras", "out.ras"}, "footer field ul_n of blank_ul_n.ras is blank: the file has no frame"},
      {{"nul_ul_e.ras", "-s", "2", "0", "out.ras"}, "footer field ul_e of nul_ul_e.ras is blank: the file has no frame"},
      {{"blank_res_e.ras", "out.ras"}, "footer field pixsize_e of blank_res_e.ras is blank: the file has no frame"},
      {{"zero_res_n.ras", "-p", "-w", "11", "48", "11.01", "47.99", "out.ras"},
       "footer field pixsize_n of zero_res_n.ras holds no positive pixel spacing: '       0.0000000'"},
      {{"minus_res_e.ras", "out.ras"},
       "footer field pixsize_e of minus_res_e.ras holds no positive pixel spacing: '      -0.0100000'"},
  };
  for (const Case& c : cases) {
    // All input files are created for each case, so a case needs only its arguments and finds no
    // output left by another.
    TempDir d;
    writeRaster(d.file("in.ras"), floatRaster(2, 2, {1, 2, 3, 4}));
    Raster plain;
    plain.width = 1;
    plain.height = 1;
    plain.type = 1;
    plain.pixels = {1};
    writeRaster(d.file("plain.ras"), plain);
    writeFile(d.file("text.ras"), "not a raster file, only some words of text\n");
    // Each of these rasters differs from the good one in a single footer field, given by offset
    // and new text. Spaces and NUL bytes both count as blank.
    for (const auto& f : std::vector<std::pair<std::string, std::pair<size_t, std::string>>>{
             {"blank_ul_n.ras", {kUlN, std::string(16, ' ')}},
             {"nul_ul_e.ras", {kUlE, std::string(16, '\0')}},
             {"blank_res_e.ras", {kResE, std::string(16, ' ')}},
             {"zero_res_n.ras", {kResN, "       0.0000000"}},
             {"minus_res_e.ras", {kResE, "      -0.0100000"}}}) {
      Raster r = floatRaster(2, 2, {1, 2, 3, 4});
      // The new text is exactly 16 characters long, so the fields behind it keep their offsets.
      r.footer.replace(f.second.first, 16, f.second.second);
      writeRaster(d.file(f.first), r);
    }
    RunResult r = tolk(d, c.args);
    EXPECT_EQ(r.exitCode, 255) << c.msg;
    // The whole of stderr is compared, so a second message or a warning would fail the case.
    EXPECT_EQ(r.err, perrText("tolkavar", c.msg)) << c.msg;
    EXPECT_FALSE(fileExists(d.file("out.ras"))) << c.msg;
  }
}

// Blank statistics fields read as 0, as stored files hold them.
TEST(Tolkavar, BlankStatisticsFieldsReadAsZero) {
  TempDir d;
  Raster in = floatRaster(2, 2, {1, 2, 3, 4});
  // Unlike a blank corner or pixel spacing, which is refused, blank statistics do not stop the
  // run.
  for (size_t off : {kMax, kMin, kMean, kStd, kNinval}) in.footer.replace(off, 16, std::string(16, ' '));
  Decoded o = modified(d, in, {"-lsl", "0", "-s", "2", "0"});
  EXPECT_EQ(o.pixels, (std::vector<double>{2, 4, 6, 8}));
  // The output maximum comes from the changed pixels, 2 * 4 = 8, not from the blank input field.
  EXPECT_EQ(o.field(kMax), 8);
  EXPECT_EQ(o.field(kUlN), 48);
}

TEST(Tolkavar, TruncatedInputIsRefused) {
  TempDir d;
  std::string bytes = encode(floatRaster(20, 20, std::vector<double>(400, 1.0)));
  // The full data would be 400 floats, 1600 bytes behind the 32-byte header. Keeping 300 of them
  // leaves 1232 bytes, the size named in the message.
  writeFile(d.file("in.ras"), bytes.substr(0, 32 + 4 * 300));
  // An output from an earlier run already exists, and a refused run must leave its content
  // untouched.
  writeFile(d.file("out.ras"), "older");
  RunResult r = tolk(d, {"in.ras", "out.ras"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.err.find("tolkavar: readSrfData(4): input file of 1232 bytes is too short"), std::string::npos) << r.err;
  EXPECT_EQ(readFile(d.file("out.ras")), "older");
  // The directory must hold just the two files from before, so no partial or temporary output may
  // stay behind.
  EXPECT_EQ(listDir(d.path()), (std::vector<std::string>{"in.ras", "out.ras"}));
}

}  // namespace
