// The row-wise forms of the raster library: rows read anywhere in a file,
// streamed writing that gives the same file as writeSrf, statistics
// gathered row by row, enlargement of bands of rows, the invalid-value
// interval and perr's head text.
#include "dem/lib/demtools.h"
#include "dem/lib/interpol.h"
#include "dem/lib/log_utils.h"
#include "srf_test_util.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace testsupport;
using namespace demtest;

namespace {

// Holds row-by-row raster work to the results of whole-raster calls or of plain loops written out
// here. For files, openSrfOutput gives the descriptor and the pad that writeSrfRows takes with
// each row, and closeSrfOutput, called last, makes the file appear under its name; readSrfRows in
// turn works from what readSrfHeader filled in. Statistics pass through a STATSUM that is
// initialised, fed with rows and then finished into a STAT. Enlargement compares bands computed
// from at most five input rows with the full result, exactly and not within a tolerance.
TEST(SrfRows, StreamedWritingGivesTheFileOfWriteSrfAndRowsReadBack) {
  TempDir dir;
  for (int bpp : {8, 16, 32}) {
    const int cols = 7, rows = 5;
    Raster in(cols, rows);
    // The 8-bit values reach 4 * 40 + 6 * 3 = 178 and so fit a byte. The others have halves in the
    // odd columns, such as 3000 - 7.5 = 2992.5, which 32 bits keep and 16 bits must round to 2993.
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) in.m[r][c] = static_cast<float>(bpp == 8 ? (r * 40 + c * 3) % 256 : r * 1000 - c * 7.5);
    RFFOOTER foot = blankFooter("VIZ GEO     WG84", "DE");
    RFHEADER h1, h2;
    initSrfHeader(&h1, SRF_MAGIC, cols, rows, bpp, 0, bpp == 32 ? 200 : 100, 0, 0);
    // Copied before writeSrf gets h1 by pointer, so that the streamed write starts from the same
    // header whatever the first call does to its own.
    h2 = h1;
    FINFO f;
    f.swap_on_write = 1;
    f.footerlength = SRF_FOOTER_LENGTH;
    writeSrf(dir.file("whole.ras").c_str(), &h1, in.m, &foot, &f);
    const std::string name = dir.file("rows" + std::to_string(bpp) + ".ras");
    int pad = 0;
    int fd = openSrfOutput(name.c_str(), &h2, &f, &pad);
    EXPECT_FALSE(fileExists(name));  // not before it is complete
    for (int r = 0; r < rows; ++r) writeSrfRows(&fd, h2, &in.m[r], 1, &f, pad);
    closeSrfOutput(fd, name.c_str(), &h2, &foot, &f);
    EXPECT_EQ(readFile(name), readFile(dir.file("whole.ras"))) << bpp;

    // Rows 3 and 4 alone, the file position untouched.
    RFHEADER h;
    FINFO fi;
    int rfd = open(name.c_str(), O_RDONLY);
    int rpad = 0;
    readSrfHeader(&rfd, &h, &fi, &rpad);
    const off_t before = lseek(rfd, 0, SEEK_CUR);
    // Sized by the width in the file, not by cols: 7 columns of 8 bits are stored as 8.
    std::vector<float> a(static_cast<size_t>(h.xmax)), b(static_cast<size_t>(h.xmax));
    float* two[2] = {a.data(), b.data()};
    ASSERT_EQ(readSrfRows(&rfd, &h, &fi, rpad, 3, 2, two), 1);
    EXPECT_EQ(lseek(rfd, 0, SEEK_CUR), before);
    // 16 bits round halves away from zero.
    for (int c = 0; c < cols; ++c)
      EXPECT_EQ(a[static_cast<size_t>(c)], bpp == 16 ? std::round(in.m[3][c]) : in.m[3][c]) << bpp << " " << c;
    EXPECT_EQ(readSrfRows(&rfd, &h, &fi, rpad, 4, 2, two), 0);  // past the last row
    close(rfd);
  }
}

TEST(SrfRows, StatisticsRowByRowAndTheInvalidInterval) {
  const float I = -32767;
  std::vector<std::vector<float>> rows = {{I, 1, 2, 3}, {4, I, NAN, 8}, {I, I, I, I}, {1e6f, 2, 2, 2}};
  STATSUM acc;
  initStatSum(&acc);
  double n = 0, sum = 0, sum2 = 0;
  for (const auto& r : rows) {
    addStatRow(&acc, r.data(), static_cast<long>(r.size()), I);
    for (float v : r)
      if (!std::isnan(v) && v != I) {
        n += 1;
        sum += v;
        sum2 += static_cast<double>(v) * v;
      }
  }
  STAT s;
  initStat(&s);
  s.bits = 32;
  finishStatSum(&acc, &s, 0);
  EXPECT_EQ(s.npix, n);
  EXPECT_EQ(s.ninval, 16 - n);
  EXPECT_EQ(s.max, 1e6);
  EXPECT_EQ(s.min, 1);
  EXPECT_NEAR(s.mean, sum / n, 1e-9 * sum / n);
  // Against the textbook form in double: 1e-9 relative covers the
  // cancellation of the sums at these magnitudes.
  EXPECT_NEAR(s.std, std::sqrt(sum2 / n - (sum / n) * (sum / n)), 1e-9 * s.std);
  // A constant image: exactly 0.
  STATSUM c;
  initStatSum(&c);
  // The squares of 0.1f can round when 3000 of them are summed in double, so the difference of two
  // means could come out slightly off 0; the result must be 0 all the same.
  std::vector<float> same(1000, 0.1f);
  for (int k = 0; k < 3; ++k) addStatRow(&c, same.data(), 1000, I);
  finishStatSum(&c, &s, 0);
  EXPECT_EQ(s.std, 0);

  float lo, hi;
  invalidRange(-32767, &lo, &hi);
  EXPECT_EQ(lo, -32767.0f);  // no float lies within 1e-6 but -32767 itself
  EXPECT_EQ(hi, -32767.0f);
  invalidRange(0, &lo, &hi);
  // Together the two checks pin lo down: it may not lie below -1e-6f, and the next float under it
  // must.
  EXPECT_GE(lo, -1e-6f);
  EXPECT_LT(std::nextafter(lo, -1.0f), -1e-6f);
  // Invalid for the value 0 are 0, 1e-7, -3e-7 and the NAN, which makes 4; 2e-6 is already outside
  // the interval.
  const float row[] = {0, 1e-7f, 2e-6f, -3e-7f, NAN, 5};
  EXPECT_EQ(countInvalid(row, 6, 0), 4);
}

TEST(SrfRows, StatisticsExtremesOfRowsWithoutInvalidPixels) {
  // The first of equal extremes in row order, as a pixel-by-pixel pass
  // keeps them: the sign of a zero extreme is that of the first zero.
  auto row = [](std::initializer_list<float> head, long n, float fill) {
    // The head comes first and fill makes up the rest to n samples; an empty head gives a row of
    // fill alone.
    std::vector<float> r(head);
    while (static_cast<long>(r.size()) < n) r.push_back(fill);
    return r;
  };
  // The smallest positive float: an extreme of this size would be lost if it were taken for zero.
  const float tiny = std::numeric_limits<float>::denorm_min();
  const std::vector<std::vector<float>> rows = {
      row({-5, -3, -9}, 37, -4),
      row({3, -7, 2.5f, 1e30f}, 21, -1e30f),
      row({-INFINITY, INFINITY}, 9, 0.5f),
      row({-0.0f, 0.0f}, 19, -1),
      row({0.0f, -0.0f}, 19, -1),
      row({-1, 0.0f, 3, -0.0f}, 40, 1),
      row({1, -0.0f, 3, 0.0f}, 40, 2),
      row({tiny, -tiny}, 17, 0.0f),
      row({}, 3, -0.0f),
  };
  for (size_t k = 0; k < rows.size(); ++k) {
    const std::vector<float>& r = rows[k];
    float mx = r[0], mn = r[0];
    for (float v : r) {
      // std::max and std::min return their first argument when both compare equal, so the earlier
      // zero stays: for -0.0 followed by 0.0 and then -1, mx remains -0.0.
      mx = std::max(mx, v);
      mn = std::min(mn, v);
    }
    STATSUM acc;
    initStatSum(&acc);
    addStatRow(&acc, r.data(), static_cast<long>(r.size()), -32767);
    EXPECT_EQ(acc.max, mx) << k;
    EXPECT_EQ(acc.min, mn) << k;
    // EXPECT_EQ takes -0.0 and 0.0 for equal, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(acc.max), std::signbit(mx)) << k;
    EXPECT_EQ(std::signbit(acc.min), std::signbit(mn)) << k;
  }
}

TEST(SrfRows, EnlargementOfBandsEqualsTheWholeRaster) {
  const int cols = 6, lines = 5, fx = 3, fy = 2;
  Raster in(cols, lines);
  for (int r = 0; r < lines; ++r)
    for (int c = 0; c < cols; ++c) in.m[r][c] = static_cast<float>(r * r * 3 + c * 7 - (c * r) % 5);
  // Row 2 is within two rows of every band from 0 to 4, so each window contains this invalid
  // pixel.
  in.m[2][3] = -32767;
  for (int kernel = 1; kernel <= 3; ++kernel) {
    Raster whole(cols * fx, lines * fy);
    if (kernel == 1) interpolNN(in.m, whole.m, cols, lines, fx, fy, -32767, 0, 1);
    if (kernel == 2) interpolBi(in.m, whole.m, nullptr, cols, lines, fx, fy, 0, -32767, 0, 1);
    if (kernel == 3) interpolCc(in.m, whole.m, nullptr, cols, lines, fx, fy, 0, -32767, 0, 1);
    std::vector<double> dx(cols * fx), dy(lines * fy);
    std::vector<long> ix(dx.size()), iy(dy.size());
    // Computed once for the full 18 x 10 result and shared by all bands, so positions and indices
    // count from the whole raster's origin.
    calcReferenceRaster(cols, lines, fx, fy, dx.data(), dy.data(), ix.data(), iy.data());
    for (int row = 0; row < lines; ++row) {
      // Only the five rows around the band are present.
      std::vector<float*> window(lines, nullptr);
      // Rows keep their index in the whole raster and the others stay null, so a kernel reaching
      // further than two rows would hit a null pointer.
      for (int k = std::max(0, row - 2); k <= std::min(lines - 1, row + 2); ++k) window[static_cast<size_t>(k)] = in.m[k];
      Raster band(cols * fx, fy);
      interpolRows(kernel, window.data(), band.m, nullptr, cols, lines, fx, fy, 0, -32767, dx.data(), dy.data(),
                   ix.data(), iy.data(), row, 1, 0, 1);
      // The band starts at its own row 0, while in the whole result input row 3, for example,
      // begins at row 3 * 2 = 6.
      for (int k = 0; k < fy; ++k)
        for (int c = 0; c < cols * fx; ++c) EXPECT_EQ(band.m[k][c], whole.m[row * fy + k][c]) << kernel << " " << row;
    }
  }
}

TEST(SrfRows, PerrHeadReplacesTheName) {
  EXPECT_EXIT(
      {
        setPidName("tool");
        setPerrLead("\t\t");
        setPerrHead("perr: ");
        perr("a message");
      },
      testing::ExitedWithCode(255), "^perr: \a\n\t\ta message\n$");
  // Unlike the calls inside EXPECT_EXIT, whose settings end with the child process, this one runs
  // in the test process itself.
  EXPECT_EQ(setPerrHead(std::string(20, 'h').c_str()), 0);
}

}  // namespace
