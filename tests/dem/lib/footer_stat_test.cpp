// Footer number texts, statistics and the footer conversions.
#include "dem/lib/demtools.h"
#include "srf_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace demtest;

namespace {

// The text is 16 characters wide; the 17th byte is for the terminator that the std::string
// constructor needs.
std::string text(double v) {
  char b[17];
  setvalue(v, b);
  return std::string(b);
}

TEST(SetValue, FooterNumberTexts) {
  // Seven decimals in 16 characters leave eight places before the point, one of them taken by a
  // minus sign. Larger numbers are therefore held at 99999999 and -9999999. A negative number that
  // rounds to zero loses its sign, and NAN is written as 0.
  struct { double v; const char* t; } cases[] = {
      {1234.56789, "    1234.5678900"}, {-0.5, "      -0.5000000"},
      {3e-8, "       0.0000000"},     {-3e-8, "       0.0000000"},
      {123456789, "99999999.0000000"},  {-12345678, "-9999999.0000000"},
      {99999999, "99999999.0000000"},   {-9999999, "-9999999.0000000"},
      {1.0, "       1.0000000"},      {NAN, "       0.0000000"},
      {0.1, "       0.1000000"},      {-32767, "  -32767.0000000"},
      // Negative values are rounded like positive ones: same digits.
      {-1234.56789, "   -1234.5678900"}, {-0.1, "      -0.1000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.v), c.t) << c.v;
  for (double v : {0.3, 7.123456789, 42.42, 1e-5, 56789.0000001}) {
    std::string negative = text(v);
    // The sign replaces the blank just before the first digit. The values are small enough that
    // such a blank exists.
    negative[negative.find_first_not_of(' ') - 1] = '-';
    EXPECT_EQ(text(-v), negative) << v;
  }
}

STAT statOf(double inval, int bits) {
  STAT s;
  // initStat comes first because it sets inval to its own default, which would overwrite the
  // caller's. The image size isn't set here; whoever computes statistics must fill in columns and
  // rows.
  initStat(&s);
  s.inval = inval;
  s.bits = bits;
  return s;
}

TEST(Statistics, ValidPixelsOnly) {
  Raster r(3, 2);
  // NAN counts as invalid along with the exact invalid value, while -32766.99 is a different float
  // and must count as valid. An over-wide tolerance around the invalid value would lose it.
  const float v[6] = {1, 2, -32767, 4, -32766.99f, NAN};
  std::memcpy(r.m[0], v, sizeof v);
  STAT s = statOf(-32767, 32);
  s.columns = 3;
  s.rows = 2;
  calcOutputStatistics(r.m, &s, 0);
  EXPECT_EQ(s.npix, 4);
  EXPECT_EQ(s.ninval, 2);
  EXPECT_FLOAT_EQ(s.max, 4);
  EXPECT_FLOAT_EQ(s.min, -32766.99f);
  const double vals[4] = {1, 2, 4, -32766.99f};
  double mean = 0, var = 0;
  for (double x : vals) mean += x / 4;
  // The spread is that of the whole population: the squares are divided by the 4 valid pixels, not
  // by 3.
  for (double x : vals) var += (x - mean) * (x - mean) / 4;
  EXPECT_NEAR(s.mean, mean, 1e-9);
  EXPECT_NEAR(s.std, std::sqrt(var), 1e-6);
}

TEST(Statistics, AllInvalidAndSingleAndConstant) {
  Raster r(2, 2);
  for (int i = 0; i < 4; ++i) r.m[0][i] = -9999;
  STAT s = statOf(-9999, 16);
  s.columns = 2;
  s.rows = 2;
  calcOutputStatistics(r.m, &s, 0);
  EXPECT_EQ(s.npix, 0);
  EXPECT_EQ(s.max, 0);
  EXPECT_EQ(s.min, 0);
  EXPECT_EQ(s.std, 0);
  // Without a valid pixel the mean is the invalid value, while the extremes and the spread are 0.
  EXPECT_EQ(s.mean, -9999);

  r.m[1][1] = 17.4f;
  // The same record is used again, so counts and sums of the first run must not carry over.
  calcOutputStatistics(r.m, &s, 0);
  EXPECT_EQ(s.npix, 1);
  EXPECT_EQ(s.std, 0);
  EXPECT_EQ(s.max, 17);  // rounded below depth 32
  EXPECT_EQ(s.min, 17);
  // Only the extremes are rounded to whole numbers at 16 bits; the mean keeps its fraction.
  EXPECT_FLOAT_EQ(s.mean, 17.4f);

  // A large constant image: neither a NaN nor a spurious spread.
  Raster c(100, 100);
  // 0.1 has no exact binary form, so a variance taken as the difference of two large sums can come
  // out slightly off zero, or below it, where the square root is NaN.
  for (int i = 0; i < 10000; ++i) c.m[0][i] = 0.1f;
  STAT k = statOf(-32767, 32);
  k.columns = 100;
  k.rows = 100;
  calcOutputStatistics(c.m, &k, 0);
  EXPECT_EQ(k.std, 0);
  EXPECT_FLOAT_EQ(k.mean, 0.1f);
  // Extremes come from the data, not from start values.
  for (int i = 0; i < 10000; ++i) c.m[0][i] = 5e37f;
  calcOutputStatistics(c.m, &k, 0);
  EXPECT_FLOAT_EQ(k.min, 5e37f);
}

TEST(Statistics, MomentAndExtremum) {
  // The last argument, -1, marks the invalid value. What remains is 2, 4, 4, 6 with mean 4 and
  // deviations -2, 0, 0, 2: squares of 8 over 3 give the variance, and absolute values of 4 over 4
  // give a mean deviation of 1.
  float v[5] = {2, 4, 4, -1, 6};
  float ave, adev, sdev, var, skew, curt, mn, mx;
  moment(v, 5, &ave, &adev, &sdev, &var, &skew, &curt, -1);
  EXPECT_FLOAT_EQ(ave, 4);
  EXPECT_FLOAT_EQ(var, 8.0f / 3);  // sample variance of 2, 4, 4, 6
  EXPECT_FLOAT_EQ(sdev, std::sqrt(8.0f / 3));
  EXPECT_FLOAT_EQ(adev, 1);
  EXPECT_FLOAT_EQ(skew, 0);
  extremum(v, 5, &mn, &mx, -1);
  EXPECT_EQ(mn, 2);
  EXPECT_EQ(mx, 6);
  // Taking the first element as the starting extreme without testing it would report -1 as the
  // minimum.
  float first[3] = {-1, 5, 3};  // the first value is invalid
  extremum(first, 3, &mn, &mx, -1);
  EXPECT_EQ(mn, 3);
  EXPECT_EQ(mx, 5);
  // With a single valid value the sample variance would divide by 0; the spread is given as 0
  // instead, and the higher moments must not turn into NaN.
  float one[2] = {7, -1};
  moment(one, 2, &ave, &adev, &sdev, &var, &skew, &curt, -1);
  EXPECT_EQ(ave, 7);
  EXPECT_EQ(sdev, 0);
  EXPECT_EQ(var, 0);
  EXPECT_FALSE(std::isnan(curt));
}

TEST(Statistics, VectorHelpers) {
  int a[2] = {3, 7};
  EXPECT_EQ(maxVec(2, a), 7);
  EXPECT_EQ(minVec(2, a), 3);
  // Both values lie below -32767, the result for an empty vector, so that number can't serve as
  // the starting maximum of a filled one.
  double b[2] = {-40000, -50000};
  EXPECT_EQ(maxVec(2, b), -40000);
  EXPECT_EQ(minVec(0, b), 32767);
  EXPECT_EQ(maxVec(0, b), -32767);
  // The bytes are summed as signed numbers: -1 + 2 + 3 = 4, where unsigned ones would give 260.
  char c[3] = {static_cast<char>(-1), 2, 3};
  EXPECT_EQ(total(3, c), 4);
  double d[3] = {0.5, 0.25, 1};
  EXPECT_EQ(total(3, d), 1.75);
}

COORD frame(const char* geocode, const char* unit, double ul_e, double ul_n, double lr_e, double lr_n,
            double re, double rn) {
  COORD c;
  // Zeroing the record first leaves NULs behind the copied geocode, and FieldsAtTheirOffsets
  // expects to find those in the footer bytes.
  std::memset(&c, 0, sizeof c);
  std::strcpy(c.geocode, geocode);
  std::strcpy(c.unit, unit);
  c.ul_e = ul_e;
  c.ul_n = ul_n;
  c.lr_e = lr_e;
  c.lr_n = lr_n;
  c.res_e = re;
  c.res_n = rn;
  return c;
}

// The footer is compared as raw bytes because other programs find its fields by position. After
// the 16-byte geocode and 2-byte unit come twelve 16-byte numbers, from 18 up to 210, with each
// northing before its easting. Blanks fill the 144 bytes after them.
TEST(FooterConversion, FieldsAtTheirOffsets) {
  COORD c = frame("VIZ TM  UT30", "ME", 500000, 5432100.5, 510000, 5422100.5, 25, 25);
  STAT s = statOf(-32767, 16);
  s.max = 1234.56789;
  s.min = -12.5;
  s.mean = 100;
  s.std = 3.25;
  s.ninval = 42;
  RFFOOTER f = blankFooter("", "");
  info2footer(&c, &s, &f);
  const std::string b(reinterpret_cast<const char*>(&f), sizeof f);
  EXPECT_EQ(b.substr(0, 16), std::string("VIZ TM  UT30\0\0\0\0", 16));
  EXPECT_EQ(b.substr(16, 2), "ME");
  struct { size_t off; const char* t; } fields[] = {
      {18, " 5432100.5000000"}, {34, "  500000.0000000"}, {50, " 5422100.5000000"},
      {66, "  510000.0000000"}, {82, "    1234.5678900"}, {98, "     -12.5000000"},
      {114, "     100.0000000"}, {130, "       3.2500000"}, {146, "      25.0000000"},
      {162, "      25.0000000"}, {178, "  -32767.0000000"}, {194, "      42.0000000"}};
  for (const auto& x : fields) EXPECT_EQ(b.substr(x.off, 16), x.t) << x.off;
  EXPECT_EQ(b.substr(210, 144), std::string(144, ' '));

  COORD back;
  STAT s2 = statOf(0, 16);
  // The footer has no field for the number of valid pixels, so footer2info must leave this 9 as it
  // is.
  s2.npix = 9;
  footer2info(&f, &back, &s2);
  EXPECT_STREQ(back.geocode, "VIZ TM  UT30");
  EXPECT_STREQ(back.geocode2, "VIZ TM  UT30");
  EXPECT_STREQ(back.unit, "ME");
  EXPECT_EQ(back.ulno, 5432100.5);  // the same value under its other name
  EXPECT_EQ(back.lr_e, 510000);
  EXPECT_EQ(back.res_n, 25);
  // The number went through a text of seven decimals, hence the tolerance.
  EXPECT_NEAR(s2.max, 1234.56789, 1e-7);
  EXPECT_EQ(s2.ninval, 42);
  EXPECT_EQ(s2.npix, 9);
}

TEST(FooterConversion, LongitudesAndDepthRanges) {
  COORD c = frame("VIZ GEO", "DE", 190, 10, 200, 9, 1, 1);
  RFFOOTER f = blankFooter("", "");
  coord2footer(&c, &f);
  // A longitude above 180 is brought back by a full turn, 190 - 360 = -170, in the caller's record
  // as well as in the footer. The same number in metres is an easting and stays.
  EXPECT_EQ(c.ul_e, -170);
  EXPECT_EQ(std::string(f.ul_e, 16), "    -170.0000000");
  COORD m = frame("VIZ TM  UT30", "ME", 190, 10, 200, 9, 1, 1);
  coord2footer(&m, &f);
  EXPECT_EQ(m.ul_e, 190);

  // Extremes are held to the range of the depth and, at 8 bits, rounded: 100.6 becomes 101 and 1.4
  // becomes 1. When both lie below the 16-bit range, both end at -32768.
  struct { int bits; double max, min, outMax, outMin; } cases[] = {
      {16, 40000, -40000, 32767, -32768}, {8, 300, -3, 255, 0}, {8, 100.6, 1.4, 101, 1},
      {32, 1e39, -1e39, 1e38, -1e38},     {16, -40000, -50000, -32768, -32768}};
  for (const auto& k : cases) {
    STAT s = statOf(0, k.bits);
    s.max = k.max;
    s.min = k.min;
    stat2footer(&s, &f);
    EXPECT_EQ(s.max, k.outMax) << k.bits;
    EXPECT_EQ(s.min, k.outMin) << k.bits;
    // At 32 bits the record keeps 1e38, but the text field can't show more than 99999999.
    EXPECT_EQ(footerValue(f.max), k.bits == 32 ? 99999999.0 : k.outMax);
  }
}

// A footer number field is a decimal number and blanks; the texts the
// writer makes read back, anything else is no number.
TEST(FooterNumber, WholeFieldIsADecimalNumber) {
  struct {
    std::string field;
    bool ok;
    double value;
  } cases[] = {
      {"    1234.5678900", true, 1234.56789}, {"      -0.5000000", true, -0.5},
      {"-9999999.0000000", true, -9999999},  {"99999999.0000000", true, 99999999},
      {"  +7.           ", true, 7},         {"              .5", true, 0.5},
      {"  1.25e-3       ", true, 1.25e-3},   {"\t   -2E+2       ", true, -200},
      {std::string("   12") + std::string(11, '\0'), true, 12},
      // A field never written reads as 0.
      {"                ", true, 0},         {std::string(16, '\0'), true, 0},
      {"   abc.defghijkl", false, 0},        {"   12x.4.5e--9  ", false, 0},
      {"             nan", false, 0},        {"            -inf", false, 0},
      {"            0x10", false, 0},        {"    1.2.3       ", false, 0},
      {"    12 34       ", false, 0},        {"          1.5e  ", false, 0},
      {"           1e999", false, 0},        {"               -", false, 0},
      {"               .", false, 0},        {std::string("   12\0x", 7) + std::string(9, ' '), false, 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.field.size(), 16u) << c.field;
    // 77 is a marker: a refused field must leave the caller's number untouched.
    double v = 77;
    EXPECT_EQ(footerNumber(c.field.data(), &v), c.ok) << "'" << c.field << "'";
    EXPECT_EQ(v, c.ok ? c.value : 77) << "'" << c.field << "'";
  }
}

TEST(FooterNumberDeathTest, FirstBadFieldWithinTheFooterEndsTheRun) {
  RFFOOTER f = blankFooter("VIZ GEO", "DE");
  // Each of the twelve fields gets a valid number first, so the check below passes until one is
  // spoiled on purpose.
  for (char* field : {f.ul_n, f.ul_e, f.lr_n, f.lr_e, f.max, f.min, f.mean, f.std, f.pixsize_n, f.pixsize_e,
                      f.inval, f.inval_no})
    setFooterField(field, 1.5);
  checkFooterNumbers(&f, sizeof f, "a.ras");
  std::memcpy(f.inval_no, "    12x         ", 16);
  // A footer of 200 bytes ends inside inval_no: the field is not read.
  checkFooterNumbers(&f, 200, "a.ras");
  EXPECT_EXIT(checkFooterNumbers(&f, 210, "dir/a.ras"), testing::ExitedWithCode(255),
              "footer field inval_no of dir/a.ras holds no number: '    12x         '");
  // lr_e comes before inval_no, which is still bad, so the message must name lr_e. Its NULs are
  // shown as blanks.
  std::memcpy(f.lr_e, "  abc\0\0\0\0\0\0\0\0\0\0\0", 16);
  EXPECT_EXIT(checkFooterNumbers(&f, sizeof f, "a.ras"), testing::ExitedWithCode(255),
              "footer field lr_e of a.ras holds no number: '  abc           '");
}

TEST(FooterConversion, ActualizeFooterFromMatrix) {
  Raster r(2, 2);
  const float v[4] = {1, 3, -9, 5};
  std::memcpy(r.m[0], v, sizeof v);
  RFHEADER h;
  initSrfHeader(&h, SRF_MAGIC, 2, 2, 32, 16, 200, 0, 0);
  RFFOOTER f = blankFooter("VIZ GEO", "DE");
  // The matrix is judged by the invalid value in the footer, so -9 is left out and 1, 3, 5 remain.
  setvalue(-9, f.inval);
  setvalue(7, f.ul_n);
  actualizeFooter(&h, r.m, &f);
  EXPECT_EQ(std::string(f.max, 16), "       5.0000000");
  EXPECT_EQ(std::string(f.min, 16), "       1.0000000");
  EXPECT_EQ(std::string(f.mean, 16), "       3.0000000");
  // This is the sample deviation: squares of 4 + 0 + 4 over 2 give 4, whose root is 2.
  // calcOutputStatistics divides by the full count and would give about 1.63.
  EXPECT_EQ(std::string(f.std, 16), "       2.0000000");
  EXPECT_EQ(std::string(f.ul_n, 16), "       7.0000000");
}

TEST(Records, InitAndCopy) {
  STAT s;
  s.bits = 16;
  initStat(&s);
  EXPECT_EQ(s.bits, 16);
  // The starting extremes are crossed, with the maximum below the minimum. The depth set before
  // the call survives.
  EXPECT_EQ(s.max, -32767);
  EXPECT_EQ(s.min, 32767);
  EXPECT_EQ(s.inval, -32767);
  COORD c = frame("VIZ GEO", "SE", 1, 2, 3, 4, 5, 6);
  // Corners go to 0 and spacings to 1, while geocode and unit are kept.
  initCoord(&c);
  EXPECT_EQ(c.ul_e, 0);
  EXPECT_EQ(c.res_e, 1);
  EXPECT_STREQ(c.unit, "SE");
  COORD d;
  // Filling the target with a visible character shows any part that copyCoord fails to write, a
  // missing terminator included.
  std::memset(&d, 'x', sizeof d);
  copyCoord(&c, &d);
  EXPECT_STREQ(d.geocode, "VIZ GEO");
  EXPECT_EQ(d.res_n, 1);
  RFHEADER h;
  initSrfHeader(&h, SRF_MAGIC, 10, 20, 16, 400, 100, 0, 0);
  header2stat(&h, &s);
  EXPECT_EQ(s.columns, 10);
  EXPECT_EQ(s.rows, 20);
}

}  // namespace

namespace {

// One frame with its raster size and the verdict expected of unheldFooterSpacing. The text in what
// labels failures, and frameFooter doesn't use what, cols, rows or unheld.
struct FrameCase {
  const char* what;
  const char* geocode;
  const char* unit;
  double ul_e, ul_n, lr_e, lr_n, res_e, res_n;
  long cols, rows;
  const char* unheld;  // the field refused, or null
};

// The spacing and corners pass through the footer's number texts, so the tests see them as a
// reader would: 1e-8 is already 0 here.
RFFOOTER frameFooter(const FrameCase& c) {
  RFFOOTER f = blankFooter(c.geocode, c.unit);
  for (char* field : {f.ul_n, f.ul_e, f.lr_n, f.lr_e, f.pixsize_n, f.pixsize_e}) std::memset(field, ' ', 16);
  setFooterField(f.ul_e, c.ul_e);
  setFooterField(f.ul_n, c.ul_n);
  setFooterField(f.lr_e, c.lr_e);
  setFooterField(f.lr_n, c.lr_n);
  setFooterField(f.pixsize_e, c.res_e);
  setFooterField(f.pixsize_n, c.res_n);
  return f;
}

}  // namespace

// A footer about to be written holds its spacings when they read above 0
// and the raster at them, as the programs read them, ends within a pixel
// of the corners.
TEST(FooterSpacing, HeldOrNot) {
  const double s = 1e-5;  // about a metre, in degrees
  // 0.036 arc seconds are 0.036 / 3600 = 1e-5 degrees, so 20 columns end at 11 + 20 * s. In the
  // metre case that falls short, the corners are 2900 apart but 100 columns of 30 need 3000, which
  // is 3.3 pixels off. One pixel is still accepted, so a lower right corner given as the last
  // pixel's centre passes. Across the date line, 179.5 to -179.5 is one degree, not -359.
  const FrameCase cases[] = {
      {"seconds", "VIZ GEO", "SE", 11, 48, 11 + 20 * s, 48 - 10 * s, 0.036, 0.036, 20, 10, nullptr},
      {"seconds that read 0", "VIZ GEO", "SE", 11, 48, 11, 48, 1e-8, 1e-8, 20, 10, "pixsize_e"},
      {"degrees", "VIZ GEO", "DE", 11, 48, 11 + 20 * s, 48 - 10 * s, s, s, 20, 10, nullptr},
      {"northing that reads 0", "VIZ GEO", "DE", 11, 48, 11 + 20 * s, 48, s, 0, 20, 10, "pixsize_n"},
      {"lower case degrees", "VIZ GEO", "de", 11, 48, 11 + 20 * s, 48 - 10 * s, s, s, 20, 10, nullptr},
      // The corners of 0.4 arc seconds under a spacing of 0.36.
      {"rounded to another spacing", "VIZ GEO", "DE", 11, 48, 11 + 20 * 0.4 / 3600, 48 - 10 * 0.4 / 3600, 0.0001,
       0.0001, 20, 10, "pixsize_e"},
      {"northing rounded to another spacing", "VIZ GEO", "SE", 11, 48, 11 + 20 * s, 48 - 10 * 0.04 / 3600, 0.036,
       0.036, 20, 10, "pixsize_n"},
      // Arc seconds in a "DE" footer from 0.01 on, as renormResol writes them.
      {"seconds in degrees", "VIZ GEO", "DE", 11, 48, 11 + 20 * s, 48 - 10 * s, 0.036, 0.036, 20, 10, nullptr},
      // Below 0.01 a "DE" number is degrees to every reader.
      {"seconds below 0.01 in degrees", "VIZ GEO", "DE", 11, 48, 11 + 20 * 0.005 / 3600, 48 - 10 * 0.005 / 3600,
       0.005, 0.005, 20, 10, "pixsize_e"},
      {"coarse degrees", "VIZ GEO", "DE", -180, 90, -178, 89, 0.25, 0.25, 8, 4, nullptr},
      // 4.4442 arc seconds: read at 4.44, 3000 columns end 2.8 pixels off,
      // 500 within one.
      {"degrees read at the hundredth second", "VIZ GEO", "DE", 11, 48, 11 + 3000 * 0.0012345, 48 - 10 * 0.0012345,
       0.0012345, 0.0012345, 3000, 10, "pixsize_e"},
      {"degrees read at the hundredth second, fewer columns", "VIZ GEO", "DE", 11, 48, 11 + 500 * 0.0012345,
       48 - 10 * 0.0012345, 0.0012345, 0.0012345, 500, 10, nullptr},
      {"three seconds cut to seven decimals", "VIZ GEO", "DE", 11, 48, 12, 47, 3.0 / 3600, 3.0 / 3600, 1200, 1200,
       nullptr},
      {"across the date line", "VIZ GEO", "DE", 179.5, 10, -179.5, 9, 0.1, 0.1, 10, 10, nullptr},
      {"once round the earth", "VIZ GEO", "DE", -180, 90, -180, -90, 1, 1, 360, 180, nullptr},
      {"the last pixel's centre as lower right", "VIZ GEO", "SE", 11, 48, 11 + 19 * s, 48 - 9 * s, 0.036, 0.036, 20,
       10, nullptr},
      {"metres", "VIZ TM  UT32", "ME", 500000, 5400000, 503000, 5397000, 30, 30, 100, 100, nullptr},
      {"metres short of the corners", "VIZ TM  UT32", "ME", 500000, 5400000, 502900, 5397000, 30, 30, 100, 100,
       "pixsize_e"},
      {"metres that read 0", "VIZ TM  UT32", "ME", 500000, 5400000, 500000, 5400000, 3e-8, 3e-8, 100, 100,
       "pixsize_e"},
      {"a raw frame", "RAW", "ME", 0, 0, 0, 0, 0, 0, 100, 100, nullptr},
  };
  for (const FrameCase& c : cases) {
    const RFFOOTER f = frameFooter(c);
    double pixels = -1;
    const char* name = unheldFooterSpacing(&f, c.cols, c.rows, &pixels);
    // EXPECT_STREQ treats two null pointers as equal and null as different from any text, so
    // accepted frames are covered by the same line.
    EXPECT_STREQ(name, c.unheld) << c.what;
    // The refusal text must be empty in just those cases where no field is named, so both
    // functions give the same verdict.
    EXPECT_EQ(footerSpacingRefusal(&f, c.cols, c.rows, "out.ras").empty(), c.unheld == nullptr) << c.what;
  }
  // Spacing fields never written are no frame.
  RFFOOTER blank = blankFooter("VIZ GEO", "DE");
  std::memset(blank.pixsize_n, ' ', 16);
  std::memset(blank.pixsize_e, ' ', 16);
  double pixels = 0;
  EXPECT_EQ(unheldFooterSpacing(&blank, 10, 10, &pixels), nullptr);
}

TEST(FooterSpacingDeathTest, RefusalNamesTheFileAndTheSpacing) {
  const double s = 1e-5;
  const RFFOOTER zero = frameFooter({"", "VIZ GEO", "SE", 11, 48, 11, 48, 1e-8, 1e-8, 20, 10, nullptr});
  // The last two arguments give the spacing that was meant. The footer no longer has it, as its
  // text already reads 0, so the message could not name 1e-08 without them.
  EXPECT_EXIT(checkFooterSpacing(&zero, 20, 10, "dir/out.ras", 1e-8, 1e-8), testing::ExitedWithCode(255),
              "footer field pixsize_e of dir/out.ras cannot hold the pixel spacing 1e-08 SE: it would read "
              "'       0.0000000'");
  const RFFOOTER other = frameFooter(
      {"", "VIZ GEO", "DE", 11, 48, 11 + 20 * 0.4 / 3600, 48 - 10 * 0.4 / 3600, 0.0001, 0.0001, 20, 10, nullptr});
  // 20 columns of 0.36 arc seconds cover 7.2, while the corners are 8 apart: 0.8 / 0.36 = 2.22
  // pixels.
  EXPECT_EXIT(checkFooterSpacing(&other, 20, 10, "out.ras"), testing::ExitedWithCode(255),
              "footer field pixsize_e of out.ras cannot hold the pixel spacing 0.0001 DE: read as "
              "'       0.0001000' it puts the 20 columns 2.22 pixels off the frame's corners");
  // A frame that coord2footer is to write, checked in its own numbers.
  COORD c = frame("VIZ GEO", "SE", 11, 48, 11 + 20 * s, 48 - 10 * s, 2e-8, 0.036);
  EXPECT_EXIT(checkFrameSpacing(&c, 20, 10, "c.ras"), testing::ExitedWithCode(255),
              "footer field pixsize_e of c.ras cannot hold the pixel spacing 2e-08 SE: it would read");
}
