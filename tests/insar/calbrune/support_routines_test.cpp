/*
 * Checks the numeric helpers, the matrix class and the mapped raster output against values worked
 * out by hand. The tests share no state and can run in any order. Where a routine reports through
 * the log, a LogCapture is opened just before the call and its lines are compared as exact text.
 * The raster test writes through the mapped matrix, lets the mapping go and then reads the file
 * back, so it covers the bytes on disk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/types/errors.h"
#include "base/types/log_capture.h"
#include "insar/calbrune/support_routines.h"
#include "sun_raster_file.h"
#include "support/test_support.h"

TEST(SupportRoutines, FindGoodFFTLength) {
  struct Case {
    int from, to, step, expected;
  };
  // The length whose largest prime factor is smallest wins, and a later one replaces it on a
  // strict gain. Lengths between the steps are not seen: from 90 by 20 the search passes over 96
  // and even 128.
  const Case cases[] = {
      {100, 110, 1, 108},    // no power of two; 108 = 2^2 3^3 the first below 5
      {1000, 1100, 1, 1024}, // a power of two ends the search
      {97, 107, 1, 100},     // 98 (7) replaces 97, 100 (5) replaces 98, 105 (7) does not
      {1536, 1690, 1, 1536}, // 2^9 3: nothing in range below 3
      {77, 77, 1, 77},       // to < from + step
      {77, 70, 1, 77},
      {90, 130, 20, 90},     // 90 (5), 110 (11), 130 (13)
      {91, 131, 20, 91},     // 91 (13), 111 (37), 131 (131)
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindGoodFFTLength(c.from, c.to, c.step), c.expected)
        << c.from << " " << c.to << " " << c.step;
}

TEST(SupportRoutines, TruncateBits) {
  struct Case {
    double value;
    int bits;
    double expected;
  };
  // The count is of low mantissa bits cleared out of 52. Clearing all of them leaves sign and
  // power of two: 3 = 1.5 x 2 becomes 2, -2.75 becomes -2. With 31 cleared the smallest bit kept
  // is 2^-21, so 2^-30 goes and 2^-20 stays.
  const Case cases[] = {
      {3.0, 0, 3.0},
      {0.1, 0, 0.1},
      {3.0, 52, 2.0},
      {-2.75, 52, -2.0},
      {1 + std::ldexp(1.0, -30), 31, 1.0},
      {1 + std::ldexp(1.0, -20), 31, 1 + std::ldexp(1.0, -20)},
      // 8 bits clear a whole byte, 11 one more and three bits of the next.
      {1 + std::ldexp(255.0, -52), 8, 1.0},
      {1 + std::ldexp(2047.0, -52), 11, 1.0},
      {1 + std::ldexp(2048.0, -52), 11, 1 + std::ldexp(2048.0, -52)},
  };
  for (const Case& c : cases) {
    const FLOAT_8 value(c.value);
    EXPECT_EQ(static_cast<double>(truncateBits(value, c.bits)), c.expected) << c.value << " " << c.bits;
    EXPECT_EQ(value.value, c.value) << "the argument is not changed";
  }
  LogCapture log;
  EXPECT_THROW(truncateBits(FLOAT_8(1.0), 53), ERROR_ARGUMENT);
  EXPECT_EQ(LevelTexts(log.Lines(), "WARN "),
            std::vector<std::string>{"truncateBits::Mantissa of FLOAT_8 has a mantissa length of 52 bits"});
}

TEST(SupportRoutines, MovingAverageShrinksAtTheEnds) {
  const int n = 10;
  float input[n], output[n];
  // Squares, because on a straight line the average would equal the centre value and hide an
  // error: here output[5] is 135 / 5 = 27, not 25.
  for (int i = 0; i < n; ++i) input[i] = static_cast<float>(i * i);
  for (int window : {0, 1}) {
    MovingAverage(input, window, n, output);
    for (int i = 0; i < n; ++i) EXPECT_EQ(output[i], input[i]) << window;
  }
  MovingAverage(input, 4, n, output);
  // At the ends the sum and the divisor both shrink to the samples that exist, three for a reach
  // of 2.
  EXPECT_EQ(output[0], (0.0f + 1 + 4) / 3);
  EXPECT_EQ(output[5], (9.0f + 16 + 25 + 36 + 49) / 5);
  EXPECT_EQ(output[9], (49.0f + 64 + 81) / 3);
  // An even window acts as the next odd one.
  float odd[n];
  MovingAverage(input, 5, n, odd);
  for (int i = 0; i < n; ++i) EXPECT_EQ(output[i], odd[i]);
  MovingAverage(input, 7, 1, output);
  EXPECT_EQ(output[0], 0.0f);
}

TEST(SupportRoutines, PrintOfADoubleMatrix) {
  Mat<double> m(2, 3);
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 3; ++k) m[i][k] = i * 10 + k + 0.5;
  LogCapture log;
  m.Print();
  const std::string dashes = "\t" + std::string(51, '-');
  const std::vector<std::string> expected = {
      dashes,
      "\tMatrix: Height: 2 x Width: 3",
      "\t|0.500000 1.500000 2.500000 | ",
      "\t|10.500000 11.500000 12.500000 | ",
      dashes,
  };
  EXPECT_EQ(LevelTexts(log.Lines(), "INFO "), expected);
}

TEST(SupportRoutines, MatSetZeroesAndFreeKeepsTheFlag) {
  Mat<COMPLEX<float> > m;
  EXPECT_EQ(m.flag, 0);
  m.Set(3, 4);
  EXPECT_EQ(m.flag, 1);
  for (int i = 0; i < 3; ++i) {
    // The rows lie one after another in a single run of memory, 4 elements apart.
    EXPECT_EQ(m[i], m[0] + 4 * i);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(m[i][k].re + m[i][k].im, 0.0f);
  }
  m.SetValue(COMPLEX<float>(1, 2));
  EXPECT_EQ(m[2][3].im, 2.0f);
  m.Free();
  EXPECT_EQ(m.rows, 0);
  EXPECT_EQ(m.cols, 0);
  EXPECT_EQ(m.flag, 1);
  // Unlike Free, a Set with an empty dimension does clear the flag, and it leaves no row table.
  m.Set(0, 5);
  EXPECT_EQ(m.flag, 0);
  EXPECT_EQ(m.row, nullptr);
}

TEST(SupportRoutines, InitializeMemoryMappingMapsAHalfFloatRaster) {
  testsupport::TempDir dir;
  const std::string path = dir.file("out.ras");
  {
    Mat<COMPLEX<FLOAT_2> > output(2, 2);
    MEM_MGR memory;
    InitializeMemoryMapping(path.c_str(), output, memory, 5, 3);
    // The mapped matrix is marked as set but reports 0 x 0, so loops over it must take their
    // bounds from the caller's width 5 and height 3.
    EXPECT_EQ(output.flag, 1);
    EXPECT_EQ(output.rows, 0);
    EXPECT_EQ(output.cols, 0);
    output[2][4] = COMPLEX<FLOAT_2>(FLOAT_2(1.0), FLOAT_2(-2.0));
    output[0][0] = COMPLEX<FLOAT_2>(FLOAT_2(0.5), FLOAT_2(0.0));
    // memory is declared after output and so is destroyed first; the matrix is detached before
    // that happens.
    output.Detach();
  }
  const SUN_RASTER raster = ReadSunRaster(path);
  EXPECT_EQ(raster.width, 5u);
  EXPECT_EQ(raster.height, 3u);
  EXPECT_EQ(raster.depth, 32u);
  EXPECT_EQ(raster.type, 92u);
  // 5 x 3 pixels of two 2-byte halves make 60 bytes. The pixel at row 2, column 4 has index 2 x 5
  // + 4 = 14. As half floats, 0x3C00 is 1.0, 0xC000 is -2.0 and 0x3800 is 0.5.
  ASSERT_EQ(raster.pixels.size(), 60u);
  std::uint16_t parts[2];
  std::memcpy(parts, raster.pixels.data() + 4 * 14, 4);
  EXPECT_EQ(parts[0], 0x3C00);
  EXPECT_EQ(parts[1], 0xC000);
  std::memcpy(parts, raster.pixels.data(), 4);
  EXPECT_EQ(parts[0], 0x3800);

  // A file that cannot be created: MEM_MGR's error, the matrix untouched.
  Mat<COMPLEX<FLOAT_2> > untouched(2, 2);
  MEM_MGR memory;
  LogCapture log;
  EXPECT_THROW(InitializeMemoryMapping(dir.file("no/such/dir.ras").c_str(), untouched, memory, 5, 3),
               ERROR_CAN_NOT_CREATE_FILE);
  EXPECT_EQ(untouched.rows, 2);
  EXPECT_NE(untouched.row, nullptr);
}
