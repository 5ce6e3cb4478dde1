// Map units, spacings and longitudes; the library's small utilities.
#include "dem/lib/demtools.h"
#include "dem/lib/raster_utils.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

namespace {

TEST(Spacings, NormalisationAndCodes) {
  double e = 3, n = 0.005;
  // Each spacing is judged by itself: 3 is too large for degrees and is divided by 3600, while
  // 0.005 already counts as degrees and stays.
  normResolution('D', &e, &n);
  EXPECT_DOUBLE_EQ(e, 3.0 / 3600);
  EXPECT_DOUBLE_EQ(n, 0.005);
  e = 3;
  n = 3;
  normResolution('M', &e, &n);
  EXPECT_EQ(e, 3);
  e = 0.05;
  n = 0.2;
  // The limit lies elsewhere in this variant: 0.05 is still degrees, 0.2 is taken as arc seconds.
  normResolutionOrg('d', &e, &n);
  EXPECT_DOUBLE_EQ(e, 0.05);
  EXPECT_DOUBLE_EQ(n, 0.2 / 3600);

  e = 0.0001;
  n = 0.001;
  // The opposite direction: small values are degrees and become arc seconds, 0.0001 * 3600 = 0.36.
  renormResol('D', &e, &n);
  EXPECT_DOUBLE_EQ(e, 0.36);
  EXPECT_DOUBLE_EQ(n, 3.6);
  // A writable array, because renormResolNew and norm2deg change the unit text along with the
  // numbers.
  char unit[3] = "DE";
  e = n = 1.0 / 3600;  // one arc second is still below the limit of renormResolNew
  renormResolNew(unit, &e, &n);
  EXPECT_STREQ(unit, "SE");
  EXPECT_NEAR(e, 1, 1e-12);
  norm2deg(&e, &n, unit);
  EXPECT_STREQ(unit, "DE");
  EXPECT_NEAR(n, 1.0 / 3600, 1e-15);

  // Each zero in front moves the value down one decimal place: 05 is 0.5 and 005 is 0.05. A point
  // does not act as a decimal point, so 0.5 gives the same 0.05 as 005.
  struct { const char* code; double v; } codes[] = {
      {"3", 3}, {"05", 0.5}, {"005", 0.05}, {"0.5", 0.05}, {"10", 10}, {"001", 0.01}, {"03", 0.3}};
  for (const auto& c : codes) EXPECT_DOUBLE_EQ(resol2flt(c.code), c.v) << c.code;
}

// The rounding to 1/36000 (normResolution) and 1/360000 degree (normResol,
// norm_resol): a spacing of ten grid steps or more goes to the nearest grid
// value (a hand-typed 0.00083 is 3 arc seconds); a finer one gets back what
// a footer's seven decimals cut off a grid value, and one off the grid by
// more than that is kept as read, never rounded to 0 or to another spacing.
TEST(Spacings, RoundingKeepsSpacingsOffItsGrid) {
  // In steps of 1/36000 degree, 0.0008333 is 29.9988 and becomes 30, which is 3 arc seconds;
  // 0.0026 is 93.6 and becomes 94. Below ten steps 0.0001 is 3.6, too far from a whole step to be
  // a cut-off decimal, so it is kept.
  struct {
    double read, kept;  // degrees
  } cases[] = {
      {0.0008333, 3.0 / 3600},     {0.0002777, 1.0 / 3600},   {0.0002778, 1.0 / 3600}, {0.0000277, 0.1 / 3600},
      {0.0000100, 0.00001},        {0.0000010, 0.000001},     {0.0001000, 0.0001},     {0.0002000, 0.0002},
      {0.0000027, 0.0000027},      {0.0000001, 0.0000001},
      // Ten steps and more: the nearest whole 0.1 arc second.
      {0.00083, 3.0 / 3600},       {0.00029, 1.0 / 3600},     {0.0026, 9.4 / 3600},    {0.0050000, 0.005},
  };
  for (const auto& c : cases) {
    double e = c.read, n = c.read;
    normResolution('D', &e, &n);
    EXPECT_NEAR(e, c.kept, 1e-15) << c.read;
    EXPECT_NEAR(n, c.kept, 1e-15) << c.read;
    e = n = c.read;
    normResolutionOrg('d', &e, &n);
    EXPECT_NEAR(e, c.kept, 1e-15) << c.read;
  }
  // On the finer grid of normResol 0.01 arc second is a grid value.
  struct {
    double read, kept;
  } fine[] = {{0.0000027, 0.01 / 3600}, {0.0000028, 0.01 / 3600}, {0.0000100, 0.00001}, {0.0000001, 0.0000001},
              {0.0008333, 3.0 / 3600},
              // Ten steps and more: the nearest whole 0.01 arc second; below,
              // the last digit's cut only.
              {0.00083, 2.99 / 3600}, {0.00029, 1.04 / 3600}, {0.0000300, 0.11 / 3600}, {0.0000277, 0.1 / 3600},
              {0.0000270, 0.0000270}};
  // In steps of 1/360000 degree, 0.00083 is 298.8 and becomes 299, so it no longer reaches 3 arc
  // seconds as on the coarser grid. 0.0000277 is 9.972 and becomes 10, but 0.0000270 is 9.72, more
  // than the cut of a last digit, and is kept.
  for (const auto& c : fine) {
    COORD k;
    std::strcpy(k.unit, "DE");
    k.ul_e = 10;
    k.ul_n = 48;
    // The corners lie 100 spacings apart, matching the 100 columns and rows, so the extent agrees
    // with a spacing in degrees.
    k.lr_e = 10 + 100 * c.read;
    k.lr_n = 48 - 100 * c.read;
    k.res_e = k.res_n = c.read;
    normResol('D', 100, 100, &k);
    EXPECT_NEAR(k.res_e, c.kept, 1e-15) << c.read;
    EXPECT_NEAR(k.res_n, c.kept, 1e-15) << c.read;
    double e = c.read, n = c.read;
    // norm_resol takes the northing before the easting at both corners, unlike the order of the
    // two spacings after them.
    norm_resol('D', 100, 100, 48, 10, 48 - 100 * c.read, 10 + 100 * c.read, &e, &n);
    EXPECT_NEAR(e, c.kept, 1e-15) << c.read;
  }
}

TEST(Spacings, NormResolDecidesByAreaSize) {
  COORD c;
  std::strcpy(c.unit, "DE");
  c.ul_e = 10;
  c.lr_e = 11;
  c.ul_n = 48;
  c.lr_n = 47;
  c.res_e = 1.0;  // larger than the degree limit: arc seconds
  c.res_n = 0.0002777;
  // 3600 columns of one arc second fill the one degree between the eastings; 3600 columns of one
  // degree could not. The northern spacing is 99.972 steps of 1/360000 degree and goes to 100.
  normResol('D', 3600, 3600, &c);
  EXPECT_DOUBLE_EQ(c.res_e, 1.0 / 3600);
  EXPECT_DOUBLE_EQ(c.res_n, 100.0 / 360000);
  EXPECT_EQ(c.ul_e, 10);
  // Across the date line the eastings stay in [0, 360).
  c.ul_e = 170;
  c.lr_e = -170;
  c.res_e = 10;
  // The east edge becomes -170 + 360 = 190, which leaves 20 degrees, just what 7200 columns of 10
  // arc seconds cover.
  normResol('D', 7200, 3600, &c);
  EXPECT_EQ(c.ul_e, 170);
  EXPECT_EQ(c.lr_e, 190);
  EXPECT_DOUBLE_EQ(c.res_e, 10.0 / 3600);
}

TEST(Areas, SnapOutwardToTheGrid) {
  COORD c;
  c.ul_n = 5432100;
  c.lr_n = 5400000;
  c.ul_e = 1234.5;
  c.lr_e = 5678.9;
  c.res_n = 25;
  c.res_e = 25;
  // With metres at this spacing the edges go to whole thousands, north and east upward, west
  // downward, so the area can grow but never lose a part.
  normArea('M', &c);
  EXPECT_EQ(c.ul_n, 5433000);
  EXPECT_EQ(c.ul_e, 1000);
  EXPECT_EQ(c.lr_e, 6000);
  c.ul_n = 10.0;
  c.lr_n = -10.004;
  c.res_n = 0.01;
  c.ul_e = 0.5;
  c.res_e = 0.01;
  normArea('D', &c);
  // Counted in 1/120 degree, the north edge 10.0 is 1200 and goes to 1202, and the west edge 0.5
  // is 60 and goes to 58: edges already on a whole count still move outward. The south edge is
  // -1200.48 and goes to -1201.
  EXPECT_DOUBLE_EQ(c.ul_n, 1202.0 / 120);
  EXPECT_DOUBLE_EQ(c.lr_n, -1201.0 / 120);
  EXPECT_DOUBLE_EQ(c.ul_e, 58.0 / 120);

  double w = 1234.5, nn = 100, e = 5678.9, s = 0;
  // The edges are passed as west, north, east, south and changed in place, hence the fresh values
  // before the second call. The east edge must also lie a whole number of spacings from the west:
  // 1000 + 166 * 30 = 5980 for 30, and 1000 + 200 * 25 = 6000 for 25.
  norm_area('M', 30, 30, &w, &nn, &e, &s);
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(e, 5980);
  w = 1234.5;
  e = 5678.9;
  norm_area('m', 25, 25, &w, &nn, &e, &s);
  EXPECT_EQ(e, 6000);
}

TEST(Longitudes, NormalisationAndCrossings) {
  // An input of 540 comes down one turn to 180 and stays there, although 180 itself turns into
  // -180 in the first function. Callers cannot count on one form for that meridian.
  struct { double in, out180, out360; } cases[] = {
      {540, 180, 180}, {-190, 170, 170}, {180, -180, 180}, {-180, -180, 180}, {10, 10, 10}};
  for (const auto& c : cases) {
    double a = c.in, b = c.in;
    normLongitude180(&a);
    normLongitude360(&b);
    EXPECT_EQ(a, c.out180) << c.in;
    EXPECT_EQ(b, c.out360) << c.in;
  }
  EXPECT_EQ(checkDateLineCrossed(170.0, -170.0), 1);
  EXPECT_EQ(checkDateLineCrossed(10.0, 20.0), 0);
  // A full circle counts as crossing although west is below east.
  EXPECT_EQ(checkDateLineCrossed(0.0, 360.0), 1);
  EXPECT_EQ(checkGreenwichCrossed(-5, 5), 1);
  EXPECT_EQ(checkGreenwichCrossed(5, 15), 0);
  double w = 170, e = -170;
  // The pointer form also rewrites the east edge, so that it is larger than the west: -170 + 360 =
  // 190.
  EXPECT_EQ(checkDateLineCrossed(&w, &e), 1);
  EXPECT_EQ(e, 190);
  // Neither flag starts at a valid answer, so a 1 afterwards was set by the call.
  int g = -1, d = -1;
  w = 0;
  e = 360;
  normLonGreDat(&w, &e, &g, &d);
  EXPECT_EQ(g, 1);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(w, -360);
  EXPECT_EQ(e, 0);
}

TEST(Longitudes, LongestGap) {
  int counts[360];
  for (int& c : counts) c = 1;
  long first = 0, last = 0;
  // With no gap at all, last comes out below first, which callers can test for.
  findLongestGap(360, counts, &first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, -1);
  for (int i = 10; i <= 19; ++i) counts[i] = 0;
  for (int i = 200; i <= 260; ++i) counts[i] = 0;
  first = 0;
  // Two gaps compete, 10 entries against 61, and the longer wins though it comes later.
  findLongestGap(360, counts, &first, &last);
  EXPECT_EQ(first, 200);
  EXPECT_EQ(last, 260);
  for (int i = 300; i <= 359; ++i) counts[i] = -1;  // a run that reaches the end
  for (int i = 280; i <= 299; ++i) counts[i] = 0;
  first = 0;
  // Entries of -1 count as empty like those of 0, so both fills join into one run of about 80
  // entries, longer than the 61 at 200.
  findLongestGap(360, counts, &first, &last);
  EXPECT_EQ(first, 280);
  EXPECT_EQ(last, 358);
}

TEST(Texts, AngleDigitsGlyphsAndColours) {
  char b[16];
  // Degrees take three digits, then minutes and seconds two each: 8.5 is 008 30 00. With 2 as the
  // first argument degrees take two digits, and the sign is dropped.
  setAscii(3, 8.5, 0, b);
  EXPECT_STREQ(b, "0083000");
  setAscii(2, -47.25, 0, b);
  EXPECT_STREQ(b, "471500");
  // 9 degrees 59 minutes 59.964 seconds rounds up, and the carry must run through to the degrees
  // instead of printing 60 seconds.
  setAscii(3, 9.99999, 0, b);
  EXPECT_STREQ(b, "0100000");
  // With 0 or 1 as the first argument the integer is printed and the angle ignored.
  setAscii(0, 0, 42, b);
  EXPECT_STREQ(b, "0042");
  setAscii(1, 0, 12345, b);
  EXPECT_STREQ(b, "12345");
  // Position 0 is the blank, so the ten digits and 52 letters fill 1 to 62. An unlisted character
  // such as the tilde gives 0 too and cannot be told from a blank.
  EXPECT_EQ(digitpos(' '), 0);
  EXPECT_EQ(digitpos('0'), 1);
  EXPECT_EQ(digitpos('A'), 11);
  EXPECT_EQ(digitpos('z'), 62);
  EXPECT_EQ(digitpos('@'), 63);
  EXPECT_EQ(digitpos('?'), 88);
  EXPECT_EQ(digitpos('~'), 0);
  EXPECT_EQ(digitpos('\0'), 89);

  // Three tables of 256 bytes lie one after another, so entry i is at i, 256 + i and 512 + i.
  unsigned char lut[768];
  RFHEADER h{};
  prepareLut(h, 2, lut);
  EXPECT_EQ(lut[101], 101);
  EXPECT_EQ(lut[256 + 101], 101);
  EXPECT_EQ(lut[100], 202);
  EXPECT_EQ(lut[256 + 200], 214);
  prepareLut(h, 1, lut);
  EXPECT_EQ(lut[104], 255);
  EXPECT_EQ(lut[256 + 104], 127);
  EXPECT_EQ(lut[512 + 111], 214);
  unsigned char grey[4] = {}, colour[12] = {};
  // Pixel 2 is one byte in the grey row but bytes 6 to 8 in the colour row, three per pixel; byte
  // 9 belongs to the next pixel and must stay 0.
  setdot(77, 2, grey, colour);
  EXPECT_EQ(grey[2], 77);
  EXPECT_EQ(colour[6], 77);
  EXPECT_EQ(colour[8], 77);
  EXPECT_EQ(colour[9], 0);
}

TEST(Texts, TimeStamp) {
  // The stamp's 23 characters and the closing NUL fill this exactly.
  char b[24];
  const time_t before = time(nullptr);
  ccsdsTime(b);
  const time_t after = time(nullptr);
  ASSERT_EQ(std::strlen(b), 23u);
  // Either year, should the new year begin during the call.
  auto year = [](time_t at) {
    // The year is compared in local time, which differs from UTC for some hours around New Year.
    struct tm t;
    localtime_r(&at, &t);
    char text[5];
    strftime(text, sizeof text, "%Y", &t);
    return std::string(text);
  };
  EXPECT_TRUE(std::string(b, 4) == year(before) || std::string(b, 4) == year(after)) << b;
  EXPECT_EQ(b[10], 'T');
  EXPECT_EQ(std::string(b + 19), ".000");
}

TEST(Paths, NamesAndExtensions) {
  char out[64];
  EXPECT_STREQ(cropPath(out, "/a/b/c.srf"), "c.srf");
  EXPECT_STREQ(cropPath(out, "c.srf"), "c.srf");
  // The slash stays with the path, so path and name joined give the input again; a bare name has
  // an empty path.
  EXPECT_STREQ(findPath(out, "/a/b/c.srf"), "/a/b/");
  EXPECT_STREQ(findPath(out, "c.srf"), "");
  // Only the last path component's extension changes.
  EXPECT_STREQ(substituteExtension("old.dir/dem", out, ".tif"), "old.dir/dem.tif");
  EXPECT_STREQ(substituteExtension("old.dir/dem.srf", out, ".tif"), "old.dir/dem.tif");
  EXPECT_STREQ(substituteExtension("dem", out, ".txt"), "dem.txt");
  EXPECT_STREQ(strConcat("ab", "cd", out), "abcd");
  // Source and target may be the same buffer, so the name is moved over its own beginning.
  char same[32] = "/x/y.srf";
  EXPECT_STREQ(cropPath(same, same), "y.srf");
  TempDir d;
  EXPECT_EQ(fileExist(d.file("none").c_str()), 0);
  writeFile(d.file("f"), "123");
  EXPECT_EQ(fileExist(d.file("f").c_str()), 1);
  EXPECT_EQ(get_file_size(d.file("f").c_str()), 3);
  // A missing file has size 0 just like an empty one; only fileExist tells them apart.
  EXPECT_EQ(get_file_size(d.file("none").c_str()), 0);
}

TEST(Matrices, LayoutSubsetAndConversion) {
  float** m = matrix(3L, 2L, 4);
  ASSERT_TRUE(m);
  EXPECT_EQ(m[1], m[0] + 3);
  for (int i = 0; i < 6; ++i) m[0][i] = static_cast<float>(i);
  // The arguments are columns, rows, first column, first row. The subset starts at 1 * 3 + 1 = 4
  // in the block filled above.
  float** s = getSubset(m, 2, 1, 1, 1);
  EXPECT_EQ(s[0][0], 4);
  EXPECT_EQ(s[0][1], 5);
  freeMatrix(s);
  freeMatrix(m);
  EXPECT_EQ(matrix(-1L, 2L, 4), nullptr);
  char raw[4] = {static_cast<char>(0xff), 1, 2, 3};
  float** f = ptr2fltarr(raw, 2, 2, 8);
  // Bytes are read as signed, so 0xff is -1 and not 255.
  EXPECT_EQ(f[0][0], -1);
  EXPECT_EQ(f[1][1], 3);
  freeMatrix(f);
  // Given a null pointer, init allocates the array itself and fills it with 0, 1, 2 and so on; the
  // caller frees it. The cast gives the null its pointer type.
  int* seq = init(static_cast<int*>(nullptr), 4);
  EXPECT_EQ(seq[3], 3);
  free(seq);
}

TEST(RasterUtils, StepsAndBlanks) {
  // Steps follow 1, 2, 5 times powers of ten, and the next one is taken once n reaches eleven
  // times the current step: 21 keeps 2, 22 goes to 5, 110 goes to 20. Zero and negative lengths
  // give 1, so the step can be used as a divisor.
  struct { long n; int step; } cases[] = {{-5, 1}, {0, 1},      {10, 1},     {11, 2},     {21, 2},
                                         {22, 5}, {109, 10},   {110, 20},   {21999, 2000}, {22000, 5000}};
  for (const auto& c : cases) {
    int s = 0;
    setstep(c.n, &s);
    EXPECT_EQ(s, c.step) << c.n;
  }
  // These are arrays and not pointers to literals, because shiftvalue moves the text in place.
  // Only leading blanks go; a blank inside the text stays.
  char t[] = "   12.5";
  shiftvalue(t);
  EXPECT_STREQ(t, "12.5");
  char u[] = "1 2";
  shiftvalue(u);
  EXPECT_STREQ(u, "1 2");
  char v[] = "   ";
  shiftvalue(v);
  EXPECT_STREQ(v, "");
  double e = 1.0, n = 0.0002777;
  norm_resol('D', 3600, 3600, 48, 10, 47, 11, &e, &n);
  EXPECT_DOUBLE_EQ(e, 1.0 / 3600);
  EXPECT_DOUBLE_EQ(n, 100.0 / 360000);
  // Arc-second frames are in degrees afterwards too, whatever the extent.
  for (char u : {'S', 's'}) {
    e = 30, n = 3;
    norm_resol(u, 120, 1200, 48, 10, 47, 11, &e, &n);
    EXPECT_DOUBLE_EQ(e, 30.0 / 3600) << u;
    EXPECT_DOUBLE_EQ(n, 3.0 / 3600) << u;
  }
  e = 25, n = 25;
  // Metres pass through unchanged.
  norm_resol('M', 10, 10, 5000, 1000, 4750, 1250, &e, &n);
  EXPECT_EQ(e, 25);
  EXPECT_EQ(n, 25);
}

TEST(Printouts, VersionAndHeader) {
  // printVersion ends the process: run it in a child and read its output.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    printVersion("parvetto", "$Revision: 1.7 $", "$Date: 2014/11/21 $");
  }
  // The parent's copy of the write end must be closed, or the read loop would never see the end of
  // the output and would hang.
  close(fds[1]);
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // The child is waited for only after its output is read, so it cannot block on a full pipe while
  // the parent waits.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Only the dollar signs are dropped; the blank before each closing one stays, hence the two
  // blanks in the middle and the one before the newline.
  EXPECT_EQ(got, "parvetto Revision: 1.7  Date: 2014/11/21 \n");
  testing::internal::CaptureStdout();
  RFHEADER h;
  initSrfHeader(&h, SRF_MAGIC, 2, 3, 8, 6, 1, 0, 0);
  printSrfHeader(h);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Number of columns:        2\n"), std::string::npos);
  EXPECT_NE(out.find("Map length:               0\n\n"), std::string::npos);
}

}  // namespace
