// tirvanel's block manager: the grid and its cover counts, the overlap
// mask, the weights, the conversions (half floats by their own encoder),
// the recogniser and a round trip of an image through two managers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/complex.h"
#include "base/types/errors.h"
#include "filter_images.h"
#include "insar/tirvanel/block_mgr.h"
#include "sun_raster_file.h"
#include "support/test_support.h"

namespace {

using tirvanel::BLOCK_MGR;
using tirvanel::CBlock;
typedef COMPLEX<float> C;
typedef BLOCK_MGR<COMPLEX<short>, C, COMPLEX<short> > SHORT_MGR;

class BlockManager : public ::testing::Test {
protected:
  BlockManager() { global_log.Open(dir.file("test.log").c_str(), "test", NO_MESSAGE, DEBUG); }
  ~BlockManager() override { global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE); }
  testsupport::TempDir dir;
};

float Bits(std::uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

TEST_F(BlockManager, GridOfCoverCountsAndOutsideBands) {
  tirvanel::create_outputfile(dir.file("size.ras").c_str(), 250, 80, 97);
  SHORT_MGR m;
  m.Init(dir.file("size.ras"), dir.file("out.ras"), 100, 100, 10, 10, 0, 0, 250, 80, "linear_truncated_filter", 64, 0,
         0, false, 1, 0, 0, 0, 0);
  ASSERT_EQ(m.GetNumberBlockRow(), 3);  // ceil(260 / 90)
  ASSERT_EQ(m.GetNumberSubblockRow(), 7);
  const int starts[3] = {-10, 80, 170};
  for (int j = 0; j < 3; ++j) EXPECT_EQ(m.GetBlockFirstRow(j, 0), starts[j]);
  const int covers[7] = {2, 1, 2, 1, 2, 1, 2};
  const int first[7] = {-10, 0, 80, 90, 170, 180, 260};
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(m.Subblock(k, 1).cover_count, covers[k]) << k;  // times range band 1 (cover 1)
    EXPECT_EQ(m.Subblock(k, 1).first_row, first[k]) << k;
    EXPECT_EQ(m.Subblock(k, 1).valid, k == 0 || k == 6 ? 0 : 1) << k;
  }
  // 80 samples: one block of 3 bands in range, only band 1 inside.
  ASSERT_EQ(m.GetNumberBlockCol(), 1);
  EXPECT_EQ(m.Subblock(1, 0).valid, 0);
  EXPECT_EQ(m.Subblock(1, 1).valid, 1);
  EXPECT_EQ(m.Subblock(1, 2).valid, 0);
  // Even flat sizes are raised to odd ones.
  EXPECT_EQ(m.GetFlatSizeRow(), 65);
  EXPECT_EQ(m.GetFlatSizeCol(), 1);
  EXPECT_EQ(m.GetWeighting(), 2);
}

TEST_F(BlockManager, OverlapMaskCountsTheBlocksOverASample) {
  // 2 x 2 blocks of 20 with overlap 4 over 28 x 28.
  tirvanel::create_outputfile(dir.file("size.ras").c_str(), 28, 28, 97);
  SHORT_MGR m;
  m.Init(dir.file("size.ras"), dir.file("out.ras"), 20, 20, 4, 4, 0, 0, 28, 28, "linear_truncated_filter", 2, 2, 0,
         false, 1, 0, 0, 0, 0);
  ASSERT_EQ(m.GetNumberBlockRow(), 2);
  ASSERT_EQ(m.GetNumberBlockCol(), 2);
  m.SaveOverlapMask(dir.file("mask.ras"));
  const SUN_RASTER r = ReadSunRaster(dir.file("mask.ras"));
  ASSERT_EQ(r.width, 28u);
  ASSERT_EQ(r.height, 28u);
  EXPECT_EQ(r.type, 1u);
  auto at = [&](int x, int y) {
    int v;
    std::memcpy(&v, r.pixels.data() + 4 * (static_cast<std::size_t>(y) * 28 + x), 4);
    return v;
  };
  // Blocks start at -4 and 12: the strip [12, 16) is shared.
  EXPECT_EQ(at(5, 5), 1);
  EXPECT_EQ(at(13, 5), 2);
  EXPECT_EQ(at(5, 14), 2);
  EXPECT_EQ(at(14, 13), 4);
  EXPECT_EQ(at(27, 27), 1);
  EXPECT_EQ(at(0, 0), 1);
}

TEST_F(BlockManager, InitRefusesABlockBelowTwiceItsOverlap) {
  tirvanel::create_outputfile(dir.file("size.ras").c_str(), 30, 30, 97);
  SHORT_MGR m;
  EXPECT_THROW(m.Init(dir.file("size.ras"), dir.file("out.ras"), 19, 20, 10, 4, 0, 0, 30, 30,
                      "linear_truncated_filter", 0, 0, 0, false, 1, 0, 0, 0, 0),
               ERROR_PARAMETER);
  EXPECT_THROW(m.Init(dir.file("missing.ras"), dir.file("out.ras"), 20, 20, 4, 4, 0, 0, 30, 30,
                      "linear_truncated_filter", 0, 0, 0, false, 1, 0, 0, 0, 0),
               ERROR_CAN_NOT_OPEN_FILE);
}

TEST_F(BlockManager, WeightRamps) {
  MATRIX<C> m;
  C** b = tirvanel::MakeBlock(m, 1, 8);
  for (int k = 0; k < 8; ++k) b[0][k] = C(1, 1);
  tirvanel::ApplyWeighting(b, 1, 8, 0, 3, "linear", 1, 1);
  const float linear[8] = {0.25f, 0.5f, 0.75f, 1, 1, 0.75f, 0.5f, 0.25f};
  for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(b[0][k].re, linear[k]) << k;

  C** t = tirvanel::MakeBlock(m, 1, 20);
  for (int k = 0; k < 20; ++k) t[0][k] = C(1, 0);
  tirvanel::ApplyWeighting(t, 1, 20, 0, 10, "linear_truncated_filter", 1, 3);
  // k = 1: 0, then (i - 1 + 1) / (10 - 3 + 2) = i / 9, then 1 at i = 9.
  for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(t[0][i].re, i / 9.0f) << i;
  EXPECT_THROW(tirvanel::ApplyWeighting(t, 1, 20, 0, 10, "triangle", 1, 3), ERROR_UNHANDLED_CASE);
}

TEST_F(BlockManager, SampleConversions) {
  struct HALF_CASE {
    float v;
    std::uint16_t bits;
  };
  const float below = Bits(0x387ff000u);  // 2^-15 (1 + 2047/2048): rounds up to 2^-14
  const HALF_CASE halves[] = {{1.0f, 0x3c00},  {70000.0f, 0x7bff}, {-70000.0f, 0xfbff},
                              {1e-6f, 0},      {-1e-6f, 0},        {below, 0x0400},
                              {65504.0f, 0x7bff}, {-2.0f, 0xc000},
                              {std::numeric_limits<float>::infinity(), 0x7bff},
                              {std::numeric_limits<float>::quiet_NaN(), 0x7fff}};
  for (const HALF_CASE& c : halves) EXPECT_EQ(tirvanel::EncodeHalf(c.v), c.bits) << c.v;
  // The base encoder tests the underflow before it rounds.
  EXPECT_EQ(FLOAT_2::Encode(below), 0);

  const std::pair<float, short> shorts[] = {{2.5f, 3}, {-2.5f, -3}, {0.4f, 0}, {40000.0f, 32767}, {-40000.0f, -32768}};
  for (const auto& c : shorts) EXPECT_EQ(tirvanel::EncodeShort(c.first), c.second) << c.first;

  EXPECT_EQ(FLOAT_2::Widen(0x3c00), 1.0f);
  EXPECT_TRUE(std::isinf(FLOAT_2::Widen(0x7c00)));
  EXPECT_EQ(FLOAT_2::Widen(0x0001), std::ldexp(1.0f + 1.0f / 1024, -15));
}

// The encoders as first written, one branch per case: the references of
// the masked forms the block conversions run.
std::uint16_t ReferenceHalf(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
  const std::uint32_t magnitude = bits & 0x7fffffffu;
  if (magnitude > 0x477fe000u && magnitude <= 0x7f800000u) return static_cast<std::uint16_t>(sign | 0x7bffu);
  int e = static_cast<int>((bits >> 23) & 0xffu);
  std::uint32_t mantissa = 0;
  if (e != 255) {
    std::uint32_t m = (0x800u | ((bits >> 12) & 0x7ffu)) + 1;
    if (m == 4096u) {
      e += 1;
    } else {
      mantissa = (m >> 1) & 0x3ffu;
    }
  }
  if (e <= 112) return 0;
  if (e <= 142) return static_cast<std::uint16_t>(sign | (static_cast<std::uint32_t>(e - 112) << 10) | mantissa);
  if (e == 255) return static_cast<std::uint16_t>(sign | 0x7fffu);
  return static_cast<std::uint16_t>(sign | 0x7c00u);
}
short ReferenceShort(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  if ((bits & 0x7fffffffu) > 0x7f800000u) return 32767;
  if (v > 32767.0f) return 32767;
  if (v < -32768.0f) return -32768;
  const double r = v > 0 ? static_cast<double>(v) + 0.5 : static_cast<double>(v) - 0.5;
  return static_cast<short>(static_cast<int>(r));
}

// Every sign, exponent and ten leading mantissa bits, with the low 13 bits
// that decide the rounding (none, the last, the rounding bit alone or with
// others, all): the half-float codes and the ties of the 16-bit rounding
// (every float from 2^-1 to 2^15 is one of these, up to its low bits).
TEST_F(BlockManager, EncodersMatchTheirReferencesAcrossTheFloats) {
  const std::uint32_t low[] = {0x0000u, 0x0001u, 0x0fffu, 0x1000u, 0x1001u, 0x1fffu, 0x0800u, 0x17ffu};
  long mismatches = 0;
  for (std::uint32_t top = 0; top < (1u << 19); ++top)
    for (std::uint32_t l : low) {
      const float v = Bits((top << 13) | l);
      if (tirvanel::EncodeHalf(v) != ReferenceHalf(v) || tirvanel::EncodeShort(v) != ReferenceShort(v)) {
        if (++mismatches < 5) ADD_FAILURE() << std::hex << ((top << 13) | l);
      }
    }
  EXPECT_EQ(mismatches, 0);
  // The 16-bit rounding between the integers: every quarter up to +-32770.
  for (int q = -4 * 32770; q <= 4 * 32770; ++q) {
    const float v = q / 4.0f;
    ASSERT_EQ(tirvanel::EncodeShort(v), ReferenceShort(v)) << v;
  }
}

// A block through the line conversions equals the samples converted one by
// one, in both directions and for both sample types, over all 65536 half
// codes; columns and lines beyond the source give zeros.
TEST_F(BlockManager, BlockConversionsEqualTheSampleConversions) {
  const int rows = 256, cols = 128;  // 2 x 32768 parts: every code once
  MATRIX<COMPLEX<FLOAT_2> > hm;
  COMPLEX<FLOAT_2>** h = tirvanel::MakeBlock(hm, rows, cols);
  for (int i = 0; i < rows; ++i)
    for (int k = 0; k < cols; ++k) {
      const int code = 2 * (i * cols + k);
      h[i][k] = COMPLEX<FLOAT_2>(FLOAT_2::FromBits(static_cast<std::uint16_t>(code)),
                                 FLOAT_2::FromBits(static_cast<std::uint16_t>(code + 1)));
    }
  MATRIX<C> fm;
  C** f = tirvanel::MakeBlock(fm, rows, cols);
  tirvanel::MapBlockToBlock(CBlock<COMPLEX<FLOAT_2> >(0, 0, rows, cols), h, cols, rows, CBlock<C>(0, 0, rows, cols), f,
                            0);
  auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  for (int i = 0; i < rows; ++i)
    for (int k = 0; k < cols; ++k)
      ASSERT_TRUE(same(f[i][k].re, FLOAT_2::Widen(h[i][k].re.bits)) && same(f[i][k].im, FLOAT_2::Widen(h[i][k].im.bits)))
          << i << " " << k;

  // Back: the widened codes and their neighbours a few ulps away, scaled
  // into the 16-bit range too.
  for (int i = 0; i < rows; ++i)
    for (int k = 0; k < cols; ++k) {
      std::uint32_t b;
      std::memcpy(&b, &f[i][k].im, sizeof b);
      f[i][k].im = Bits(b + static_cast<std::uint32_t>((i + k) % 7) * 0x0800u);
    }
  MATRIX<COMPLEX<FLOAT_2> > hb;
  COMPLEX<FLOAT_2>** back = tirvanel::MakeBlock(hb, rows, cols);
  MATRIX<COMPLEX<short> > sm;
  COMPLEX<short>** s = tirvanel::MakeBlock(sm, rows, cols);
  tirvanel::MapBlockToBlock(CBlock<C>(0, 0, rows, cols), f, cols, rows, CBlock<COMPLEX<FLOAT_2> >(0, 0, rows, cols),
                            back, 0);
  tirvanel::MapBlockToBlock(CBlock<C>(0, 0, rows, cols), f, cols, rows, CBlock<COMPLEX<short> >(0, 0, rows, cols), s, 0);
  for (int i = 0; i < rows; ++i)
    for (int k = 0; k < cols; ++k) {
      ASSERT_EQ(back[i][k].re.bits, tirvanel::EncodeHalf(f[i][k].re)) << i << " " << k;
      ASSERT_EQ(back[i][k].im.bits, tirvanel::EncodeHalf(f[i][k].im)) << i << " " << k;
      ASSERT_EQ(s[i][k].re, tirvanel::EncodeShort(f[i][k].re)) << i << " " << k;
      ASSERT_EQ(s[i][k].im, tirvanel::EncodeShort(f[i][k].im)) << i << " " << k;
    }

  // A source rectangle hanging over every edge of a 4 x 5 matrix, into a
  // destination at (1, 2).
  MATRIX<COMPLEX<short> > small_m;
  COMPLEX<short>** small = tirvanel::MakeBlock(small_m, 4, 5);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 5; ++k) small[i][k] = COMPLEX<short>(static_cast<short>(10 * i + k + 1), static_cast<short>(-1));
  MATRIX<C> dm;
  C** d = tirvanel::MakeBlock(dm, 8, 11);
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 11; ++k) d[i][k] = C(99, 99);
  tirvanel::MapBlockToBlock(CBlock<COMPLEX<short> >(-1, -2, 6, 9), small, 5, 4, CBlock<C>(1, 2, 6, 9), d, 0);
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 9; ++k) {
      const int y = i - 1, x = k - 2;
      const bool inside = y >= 0 && y < 4 && x >= 0 && x < 5;
      EXPECT_EQ(d[1 + i][2 + k].re, inside ? 10 * y + x + 1 : 0) << i << " " << k;
      EXPECT_EQ(d[1 + i][2 + k].im, inside ? -1 : 0) << i << " " << k;
    }
  // Lines that meet the source keep the destination's columns before the
  // rectangle; lines beyond it are zeroed from column 0; others untouched.
  EXPECT_EQ(d[2][1].re, 99);
  EXPECT_EQ(d[1][1].re, 0);
  EXPECT_EQ(d[0][0].re, 99);
  EXPECT_EQ(d[7][0].re, 99);
}

TEST_F(BlockManager, RecognisesOnlyWhatItIsGiven) {
  FILTER_IMAGE kavor;
  WriteFilterImage(kavor, dir.file("k.slc"));
  std::pair<int, int> t(0, 0);
  tirvanel::InitializeFileDescription(t, dir.file("k.slc").c_str());
  EXPECT_EQ(t, std::make_pair(2, 1));
  FILTER_IMAGE srf;
  srf.container = "srf";
  srf.type = "c_flt_2";
  WriteFilterImage(srf, dir.file("s.ras"));
  t = std::make_pair(0, 0);
  tirvanel::InitializeFileDescription(t, dir.file("s.ras").c_str());
  EXPECT_EQ(t, std::make_pair(1, 2));
  try {
    tirvanel::InitializeFileDescription(t, dir.file("none").c_str());
    FAIL();
  } catch (const char* text) {
    EXPECT_STREQ(text, "Cannot open file to evaluate format in InitializeFileDescription");
  }
}

// A KAVOR input (the reader the program does not call but the manager
// has): either byte order, a valid area with offsets; outside it zeros.
TEST_F(BlockManager, ReadsKavorInBothByteOrders) {
  for (bool big : {true, false}) {
    FILTER_IMAGE image;
    image.big_endian = big;
    image.valid_x0 = 3;
    image.valid_y0 = 2;
    image.valid_width = 50;
    image.valid_height = 40;
    WriteFilterImage(image, dir.file("k.slc"));
    SHORT_MGR m;
    m.Init(dir.file("k.slc"), dir.file("out.ras"), 20, 30, 2, 2, 0, 0, 40, 50, "none", 0, 0, 0, false, 2, 40, 50, 2,
           3);
    EXPECT_EQ(m.GetNumberColInputData(), 64);
    MATRIX<C> block;
    C** rows = tirvanel::MakeBlock(block, 20, 30);
    for (int j : {0, 2})
      for (int i : {0, 1}) {
        m.GetBlock(j, i, rows);
        for (int r = 0; r < 20; ++r)
          for (int c = 0; c < 30; ++c) {
            const int y = m.GetBlockFirstRow(j, i) + r, x = m.GetBlockFirstCol(j, i) + c;
            C want(0, 0);
            if (y >= 0 && y < 40 && x >= 0 && x < 50) {
              const std::uint32_t bits = FilterImageSample(image, y + 2, x + 3);
              short v[2];
              std::memcpy(v, &bits, 4);
              want = C(v[0], v[1]);
            }
            ASSERT_EQ(rows[r][c].re, want.re) << big << " " << x << " " << y;
            ASSERT_EQ(rows[r][c].im, want.im) << big << " " << x << " " << y;
          }
      }
  }
}

// Both instances: an image cut into blocks by one manager and put back
// through a second of the same grid comes back sample for sample (the
// truncated ramps of the overlaps add up to 1; the sums round back to the
// 16-bit or half-float value).
template <class T>
void RoundTrip(const std::string& type, const std::string& dir, int width = 50, int height = 37, int block_rows = 16,
               int block_cols = 24, int expected_block_rows = 4) {
  FILTER_IMAGE image;
  image.container = "srf";
  image.type = type;
  image.width = width;
  image.height = height;
  WriteFilterImage(image, dir + "/in.ras");
  typedef BLOCK_MGR<T, C, T> MGR;
  MGR in, out;
  in.Init(dir + "/in.ras", dir + "/in_tmp.ras", block_rows, block_cols, 4, 4, 0, 0, height, width,
          "linear_truncated_filter", 0, 0, 0, false, 1, 0, 0, 0, 0);
  out.Init(dir + "/in.ras", dir + "/out.ras", block_rows, block_cols, 4, 4, 0, 0, height, width,
           "linear_truncated_filter", 2, 2, 0, false, 1, 0, 0, 0, 0);
  ASSERT_EQ(in.GetNumberBlockRow(), expected_block_rows);
  MATRIX<C> block;
  C** rows = tirvanel::MakeBlock(block, block_rows, block_cols);
  // Column blocks outside, row blocks inside, as the program loops.
  for (int r = 0; r < in.GetNumberBlockCol(); ++r)
    for (int a = 0; a < in.GetNumberBlockRow(); ++a) {
      in.GetBlock(a, r, rows);
      if (a == 0 && r == 0) {
        EXPECT_EQ(rows[0][0].re, 0.0f);  // above and left of the image
      }
      out.PutBlock(a, r, rows);
    }
  out.Flush();  // the last piece's write may still run
  const SUN_RASTER r = ReadSunRaster(dir + "/out.ras");
  ASSERT_EQ(r.width, static_cast<unsigned>(width));
  ASSERT_EQ(r.height, static_cast<unsigned>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint32_t got;
      std::memcpy(&got, r.pixels.data() + 4 * (static_cast<std::size_t>(y) * width + x), 4);
      ASSERT_EQ(got, FilterImageSample(image, y, x)) << type << " " << x << " " << y;
    }
}

// Weighting "none": 2 x 2 blocks of 8 with overlap 2 over 10 x 10, block
// (a, r) holding 10 (1 + a + 2 r) everywhere, put in the program's order.
// A sub-block is written when its last block is put, not before, and
// holds the mean of its blocks: 15 in the strip of blocks (0, 0) and
// (1, 0), 25 in the corner that all four cover. Exact: the running means
// round back to these integers.
TEST_F(BlockManager, OverlapsOfNoWeightingAreAveragedOnceComplete) {
  tirvanel::create_outputfile(dir.file("size.ras").c_str(), 10, 10, 97);
  SHORT_MGR m;
  m.Init(dir.file("size.ras"), dir.file("out.ras"), 8, 8, 2, 2, 0, 0, 10, 10, "none", 0, 0, 0, false, 1, 0, 0, 0, 0);
  ASSERT_EQ(m.GetNumberBlockRow(), 2);
  ASSERT_EQ(m.GetNumberBlockCol(), 2);
  EXPECT_EQ(m.Subblock(2, 2).cover_count, 4);
  // The real part at line y, sample x of the output; 0 where nothing has
  // been written yet (beyond the file's end or a hole in it).
  auto at = [&](int x, int y) {
    const std::string bytes = testsupport::readFile(dir.file("out.ras"));
    const std::size_t offset = 32 + 4 * (static_cast<std::size_t>(y) * 10 + x);
    short v[2] = {0, 0};
    if (offset + 4 <= bytes.size()) std::memcpy(v, bytes.data() + offset, 4);
    return static_cast<int>(v[0]);
  };
  MATRIX<C> block;
  C** rows = tirvanel::MakeBlock(block, 8, 8);
  auto put = [&](int a, int r) {
    const float v = 10.0f * (1 + a + 2 * r);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) rows[y][x] = C(v, -v);
    m.PutBlock(a, r, rows);
  };
  put(0, 0);
  EXPECT_EQ(at(1, 1), 10);  // interior of block (0, 0): cover 1
  EXPECT_EQ(at(1, 5), 0);   // strip [4, 6) of lines, waiting for block (1, 0)
  put(1, 0);
  EXPECT_EQ(at(1, 5), 15);
  EXPECT_EQ(at(1, 8), 20);  // interior of block (1, 0): lines [6, 10), samples [0, 4)
  put(0, 1);
  EXPECT_EQ(at(5, 1), 20);  // strip of samples [4, 6) shared by blocks (0, 0) and (0, 1)
  EXPECT_EQ(at(5, 5), 0);   // the corner waits for its fourth block
  put(1, 1);
  EXPECT_EQ(at(5, 5), 25);
  EXPECT_EQ(at(9, 9), 40);  // block (1, 1)'s interior, clipped at the area's end
}

// Blocks put a band of lines at a time give the file PutBlock gives for
// the whole blocks, byte for byte: 4 x 3 blocks of 40 x 36 with overlaps
// 8 x 6 over 100 x 60 (strips of cover 2 and corners of 4, sub-blocks cut
// by the area's end), each block's samples their own noise, bands that
// end inside a strip, on its edges, or hold one line or the whole block.
TEST_F(BlockManager, BandsOfLinesPutWhatTheWholeBlockPuts) {
  struct CASE {
    const char* scheme;
    unsigned int flat_row, flat_col;
  };
  const CASE schemes[] = {{"linear_truncated_filter", 4, 3}, {"none", 0, 0}, {"linear", 0, 0}};
  const int H = 100, W = 60, R = 40, C_ = 36;
  for (const CASE& c : schemes)
    for (int band : {1, 3, 8, 13, 40}) {
      SCOPED_TRACE(std::string(c.scheme) + ", band " + std::to_string(band));
      tirvanel::create_outputfile(dir.file("size.ras").c_str(), H, W, 97);
      SHORT_MGR whole, banded;
      whole.Init(dir.file("size.ras"), dir.file("whole.ras"), R, C_, 8, 6, 0, 0, H, W, c.scheme, c.flat_row,
                 c.flat_col, 0, false, 1, 0, 0, 0, 0);
      banded.Init(dir.file("size.ras"), dir.file("banded.ras"), R, C_, 8, 6, 0, 0, H, W, c.scheme, c.flat_row,
                  c.flat_col, 0, false, 1, 0, 0, 0, 0);
      const int rows_of_blocks = whole.GetNumberBlockRow(), cols_of_blocks = whole.GetNumberBlockCol();
      ASSERT_EQ(rows_of_blocks, 4);
      ASSERT_EQ(cols_of_blocks, 3);
      MATRIX<C> block_m, band_m;
      C** block = tirvanel::MakeBlock(block_m, R, C_);
      C** rows = tirvanel::MakeBlock(band_m, band, C_);
      unsigned int seed = 7;
      for (int r = 0; r < cols_of_blocks; ++r)
        for (int a = 0; a < rows_of_blocks; ++a) {
          for (int y = 0; y < R; ++y)
            for (int x = 0; x < C_; ++x) {
              seed = seed * 1664525u + 1013904223u;
              block[y][x] =
                  C(static_cast<float>(seed >> 16) / 7.0f - 4000.0f, static_cast<float>(seed & 0xffff) / 9.0f);
            }
          for (int first = 0; first < R; first += band) {
            const int n = std::min(band, R - first);
            for (int y = 0; y < n; ++y)
              for (int x = 0; x < C_; ++x) rows[y][x] = block[first + y][x];
            banded.PutBlockRows(a, r, rows, first, n);
          }
          whole.PutBlock(a, r, block);
        }
      // The last bands' writes may still run: the file is whole after Flush.
      banded.Flush();
      const std::string expected = testsupport::readFile(dir.file("whole.ras"));
      ASSERT_EQ(expected.size(), 32u + 4u * H * W);
      EXPECT_TRUE(testsupport::readFile(dir.file("banded.ras")) == expected);
    }
}

// An image whose lines end before its header's height: the block fails
// as one read fails, with one ALARM and one error, however many workers
// reach the missing lines at once (tried a few times: they race).
TEST_F(BlockManager, AShortImageFailsTheBlockWithOneAlarm) {
  tirvanel::create_outputfile(dir.file("short.ras").c_str(), 4000, 64, 97);  // the header alone
  MATRIX<C> block;
  C** rows = tirvanel::MakeBlock(block, 4000, 64);
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::string path = dir.file("short" + std::to_string(attempt) + ".log");
    global_log.Open(path.c_str(), "test", NO_MESSAGE, DEBUG);
    {
      SHORT_MGR m;
      m.Init(dir.file("short.ras"), dir.file("out.ras"), 4000, 64, 8, 8, 0, 0, 4000, 64, "linear_truncated_filter", 0,
             0, 0, false, 1, 0, 0, 0, 0);
      EXPECT_THROW(m.GetBlock(0, 0, rows), ERROR_CAN_NOT_READ_FILE);
    }
    global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE);
    const std::string log = testsupport::readFile(path);
    int alarms = 0;
    for (std::size_t at = log.find("ALARM"); at != std::string::npos; at = log.find("ALARM", at + 1)) ++alarms;
    ASSERT_EQ(alarms, 1) << "attempt " << attempt << "\n" << log.substr(0, 3000);
    EXPECT_NE(log.find("Error: can not read file in order to get block from it"), std::string::npos);
  }
}

// A write that fails on the manager's writing thread (the output file gone
// after Init): the next put or Flush throws its error, one ALARM for it and
// no write after it; a manager destroyed before that joins its thread and
// ends without a throw.
TEST_F(BlockManager, AFailedWriteIsThrownByTheNextPutOrFlush) {
  const int H = 100, W = 60, R = 40, C_ = 36;
  MATRIX<C> band_m;
  C** rows = tirvanel::MakeBlock(band_m, 16, C_);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < C_; ++x) rows[y][x] = C(static_cast<float>(y), static_cast<float>(x));
  for (const bool collected : {true, false}) {
    SCOPED_TRACE(collected ? "collected" : "destroyed first");
    const std::string path = dir.file(collected ? "collected.log" : "destroyed.log");
    global_log.Open(path.c_str(), "test", NO_MESSAGE, DEBUG);
    tirvanel::create_outputfile(dir.file("size.ras").c_str(), H, W, 97);
    int thrown = 0;
    {
      SHORT_MGR m;
      m.Init(dir.file("size.ras"), dir.file("gone.ras"), R, C_, 8, 6, 0, 0, H, W, "none", 0, 0, 0, false, 1, 0, 0, 0,
             0);
      ASSERT_EQ(std::remove(dir.file("gone.ras").c_str()), 0);
      try {
        if (collected) {
          for (int r = 0; r < m.GetNumberBlockCol(); ++r)
            for (int a = 0; a < m.GetNumberBlockRow(); ++a)
              for (int first = 0; first < R; first += 16) m.PutBlockRows(a, r, rows, first, std::min(16, R - first));
          m.Flush();
        } else {
          m.PutBlockRows(0, 0, rows, 0, 16);  // its interior's first lines go to the file
        }
      } catch (const ERROR_CAN_NOT_OPEN_FILE&) {
        ++thrown;
      }
    }
    EXPECT_EQ(thrown, collected ? 1 : 0);
    global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE);
    const std::string log = testsupport::readFile(path);
    int alarms = 0, writes = 0;
    for (std::size_t at = log.find("ALARM"); at != std::string::npos; at = log.find("ALARM", at + 1)) ++alarms;
    for (std::size_t at = log.find("PutBlockintoFile"); at != std::string::npos;
         at = log.find("PutBlockintoFile", at + 1))
      ++writes;
    EXPECT_EQ(alarms, 1) << log;
    EXPECT_NE(log.find("Error: can not open file in order to put block into it"), std::string::npos);
    EXPECT_EQ(writes, 1) << log;
    EXPECT_FALSE(testsupport::fileExists(dir.file("gone.ras")));
  }
}

// Puts large enough for several writers (sub-blocks of 16 MB lines): the
// file as one writer makes it, the same DEBUG lines as one writer logs,
// and with the output gone after Init one ALARM and one error, however
// many writers fail side by side (tried a few times: they race).
TEST_F(BlockManager, ALargePutIsWrittenAndLoggedAsByOneWriter) {
  const int H = 300, W = 16400, R = H + 16, C_ = W + 16;
  const char* const kept = std::getenv("PARALLEL");
  const std::string before = kept != nullptr ? kept : "";
  MATRIX<C> block_m;
  C** block = tirvanel::MakeBlock(block_m, R, C_);
  for (int y = 0; y < R; ++y)
    for (int x = 0; x < C_; ++x) block[y][x] = C(static_cast<float>(y % 1000), static_cast<float>(x % 3000 - 1500));
  tirvanel::create_outputfile(dir.file("size.ras").c_str(), H, W, 97);
  const auto count = [](const std::string& log, const char* text) {
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  std::string one_file, one_log;
  for (const char* workers : {"1", "4", "15"}) {
    SCOPED_TRACE(std::string("PARALLEL ") + workers);
    setenv("PARALLEL", workers, 1);
    const std::string log_path = dir.file(std::string("large") + workers + ".log");
    global_log.Open(log_path.c_str(), "test", NO_MESSAGE, DEBUG);
    const std::string out = dir.file(std::string("large") + workers + ".ras");
    {
      SHORT_MGR m;
      m.Init(dir.file("size.ras"), out, R, C_, 8, 8, 0, 0, H, W, "none", 0, 0, 0, false, 1, 0, 0, 0, 0);
      ASSERT_EQ(m.GetNumberBlockRow(), 1);
      ASSERT_EQ(m.GetNumberBlockCol(), 1);
      m.PutBlock(0, 0, block);
      m.Flush();
    }
    global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE);
    const std::string file = testsupport::readFile(out), log = testsupport::readFile(log_path);
    ASSERT_EQ(file.size(), 32u + 4u * H * W);
    if (one_file.empty()) {
      one_file = file;
      one_log = log;
      ASSERT_GT(count(log, "  - PutBlockintoFile"), 0);
      EXPECT_EQ(count(log, "  - PutBlockintoFile"), count(log, "  - Image size : 16400 x 300"));
    }
    EXPECT_TRUE(file == one_file);
    EXPECT_EQ(count(log, "  - PutBlockintoFile"), count(one_log, "  - PutBlockintoFile")) << log.substr(0, 3000);
    EXPECT_EQ(count(log, "  - Image size : 16400 x 300"), count(one_log, "  - Image size : 16400 x 300"));
    for (int attempt = 0; attempt < 5; ++attempt) {
      const std::string path = dir.file(std::string("gone") + workers + "_" + std::to_string(attempt) + ".log");
      global_log.Open(path.c_str(), "test", NO_MESSAGE, DEBUG);
      int thrown = 0;
      {
        SHORT_MGR m;
        m.Init(dir.file("size.ras"), dir.file("gone.ras"), R, C_, 8, 8, 0, 0, H, W, "none", 0, 0, 0, false, 1, 0, 0, 0,
               0);
        ASSERT_EQ(std::remove(dir.file("gone.ras").c_str()), 0);
        try {
          m.PutBlock(0, 0, block);
          m.Flush();
        } catch (const ERROR_CAN_NOT_OPEN_FILE&) {
          ++thrown;
        }
      }
      global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE);
      const std::string gone = testsupport::readFile(path);
      EXPECT_EQ(thrown, 1);
      EXPECT_EQ(count(gone, "ALARM"), 1) << gone.substr(0, 3000);
      EXPECT_EQ(count(gone, "Error: can not open file in order to put block into it"), 1);
      EXPECT_EQ(count(gone, "  - PutBlockintoFile"), 1) << gone.substr(0, 3000);
      EXPECT_FALSE(testsupport::fileExists(dir.file("gone.ras")));
    }
  }
  if (kept != nullptr)
    setenv("PARALLEL", before.c_str(), 1);
  else
    unsetenv("PARALLEL");
}

TEST_F(BlockManager, RoundTripOfBothInstances) {
  RoundTrip<COMPLEX<short> >("c_int_16", dir.path());
  RoundTrip<COMPLEX<FLOAT_2> >("c_flt_2", dir.path());
}

// One block over the whole image, as without block processing: every
// sub-block has one cover and goes out straight from the block, the
// interior one in several bands of lines.
TEST_F(BlockManager, RoundTripOfOneBlockOverTheImage) {
  RoundTrip<COMPLEX<short> >("c_int_16", dir.path(), 40, 700, 720, 56, 1);
  RoundTrip<COMPLEX<FLOAT_2> >("c_flt_2", dir.path(), 40, 700, 720, 56, 1);
}

}  // namespace
