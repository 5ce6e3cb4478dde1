// The matrix operations of the correlation steps against closed forms: the
// transform pass against a direct DFT, the row phase ramp, the magnitudes
// of a complex matrix, and the FFT oversampling of band-limited patches,
// odd sizes included.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "insar/meltravo/matrix_ops.h"
#include "support/wisdom_text.h"

namespace {

const double kPi = 3.141592653589793;
typedef std::complex<double> CPX;

CMATRIX Matrix(int width, int height) {
  CMATRIX m;
  m.Create(POINT<int>(0, 0), POINT<int>(width - 1, height - 1));
  return m;
}

CPX At(const CMATRIX& m, int x, int y) {
  const COMPLEX<double>& v = m.data[static_cast<size_t>(y) * m.Width() + x];
  return CPX(v.re, v.im);
}

void Set(CMATRIX& m, int x, int y, CPX v) { m.data[static_cast<size_t>(y) * m.Width() + x] = COMPLEX<double>(v.real(), v.imag()); }

}  // namespace

// FFTW in single precision: each output within 1e-5 of the largest
// magnitude (measured 2e-7), rows and columns both ways.
TEST(TransformPass, AgainstTheDirectDftWithAndWithoutZeroRows) {
  const int w = 10, h = 12;
  std::mt19937 random(3);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int zero_rows : {0, 5}) {
    for (int direction : {0, 1}) {
      SCOPED_TRACE(std::to_string(zero_rows) + " zero rows, direction " + std::to_string(direction));
      CMATRIX a = Matrix(w, h), b = Matrix(w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) Set(a, x, y, y >= h - zero_rows ? CPX() : CPX(u(random), u(random)));
      Set(b, 3, 4, CPX(99, 99));  // overwritten
      COLUMN_BLOCKS columns(w, h);
      FFT_PLAN rows(direction, w), cols(direction, h);
      TransformPass(a.GetNumRecMatrix(0, 0), b.GetNumRecMatrix(0, 0), w, h, h - zero_rows, zero_rows, rows, cols,
                    columns);
      const double sign = direction == 1 ? 1 : -1;
      for (int q = 0; q < h; ++q)
        for (int p = 0; p < w; ++p) {
          CPX sum;
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
              sum += At(a, x, y) * std::polar(1.0, sign * 2 * kPi * (static_cast<double>(p) * x / w +
                                                                     static_cast<double>(q) * y / h));
          ASSERT_LT(std::abs(At(b, p, q) - sum), 1e-5 * w * h) << p << " " << q;
        }
      // In place the same.
      CMATRIX c = a;
      TransformPass(c.GetNumRecMatrix(0, 0), c.GetNumRecMatrix(0, 0), w, h, h - zero_rows, zero_rows, rows, cols,
                    columns);
      for (int k = 0; k < w * h; ++k) {
        EXPECT_EQ(c.data[k].re, b.data[k].re);
        EXPECT_EQ(c.data[k].im, b.data[k].im);
      }
    }
  }
}

namespace {

// Measured plans may differ by one least-significant bit between runs: the
// plans of the lengths below (20, 24, 36, 40) come from this fixed wisdom.
const char kWisdom[] =
    "(fftw-3.3.10 fftwf_wisdom #x9e7d4dee #xdb14fed1 #x34bf76a4 #xeb6e8fdf\n"
    "  (fftwf_codelet_t1bv_2_sse2 0 #x11bdd #x11bdd #x0 #x9898cb71 #x83f90e9d #x94a0abfa #x6c41d0f9)\n"
    "  (fftwf_codelet_n2bv_4_sse2 0 #x11bdd #x11bdd #x0 #x2a8fca2e #x9297a9f8 #x7e984e14 #x3cec91b5)\n"
    "  (fftwf_codelet_n2bv_6_sse2 0 #x11bdd #x11bdd #x0 #x5a2e7d1c #xeb5ebbfc #xa309b51c #xddfefedc)\n"
    "  (fftwf_codelet_t1fv_10_avx 0 #x11bdd #x11bdd #x0 #x21997187 #xcb0d214e #xe4f5d581 #x4c062101)\n"
    "  (fftwf_codelet_n2fv_4_sse2 0 #x11bdd #x11bdd #x0 #xfd0892a4 #x2c5238cd #x7b706de0 #xa24aa656)\n"
    "  (fftwf_codelet_n2fv_10_sse2 0 #x11bdd #x11bdd #x0 #x2f5de69c #x9732bfdd #xc5a8acbb #xf6399359)\n"
    "  (fftwf_codelet_t1fv_9_avx 0 #x11bdd #x11bdd #x0 #x304174db #x18414f2e #xfdf9d4f0 #x952e8fd4)\n"
    "  (fftwf_codelet_t1bv_6_avx 0 #x11bdd #x11bdd #x0 #xc9216ae1 #xfcccadb0 #x23cb0e18 #x680d5e37)\n"
    "  (fftwf_codelet_n2fv_4_sse2 0 #x11bdd #x11bdd #x0 #xa3d0643f #x279ae03b #xc3573093 #x9a3550be)\n"
    "  (fftwf_codelet_t1bv_10_avx 0 #x11bdd #x11bdd #x0 #xc9212bc8 #x5366de2c #x1e2e0182 #xc72d69c2)\n"
    "  (fftwf_codelet_n1fv_4_sse2 0 #x11bdd #x11bdd #x0 #x1b647799 #xf8910f22 #x975f0583 #x7d53dd45)\n"
    "  (fftwf_codelet_t2fv_2_sse2 0 #x11bdd #x11bdd #x0 #x6bc2bc24 #x0a64851d #xc071c6fc #x15195ae8)\n"
    "  (fftwf_codelet_t1bv_6_sse2 0 #x11bdd #x11bdd #x0 #xeee7a73c #xd910d36d #xd8e93def #x43cc91c5)\n"
    "  (fftwf_codelet_n2bv_4_sse2 0 #x11bdd #x11bdd #x0 #xe0f7e4c3 #xc4273060 #xbea49e5f #xac16f249)\n"
    "  (fftwf_codelet_t1fv_6_avx 0 #x11bdd #x11bdd #x0 #x0a21feaa #x0e9846ee #x7e83a7ac #xa6d10c3d)\n"
    "  (fftwf_codelet_n2bv_10_sse2 0 #x11bdd #x11bdd #x0 #x19721870 #xfe9ed212 #xc816b93a #x91503374)\n"
    ")\n";

// The pass as the landed program ran it, written out: every row and column
// through the plan holders' own buffers, each result stored in double.
void LandedPass(const CMATRIX& src, CMATRIX& dst, int zero_first, int zero_count, FFT_PLAN& row_plan,
                FFT_PLAN& column_plan) {
  const int w = src.Width(), h = src.Height();
  std::vector<COMPLEX<float> > rows(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    if (y >= zero_first && y < zero_first + zero_count) continue;
    for (int x = 0; x < w; ++x) {
      const COMPLEX<double>& v = src.data[static_cast<size_t>(y) * w + x];
      row_plan.in[x] = COMPLEX<float>(static_cast<float>(v.re), static_cast<float>(v.im));
    }
    row_plan.Execute();
    for (int x = 0; x < w; ++x) rows[static_cast<size_t>(y) * w + x] = row_plan.out[x];
  }
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) column_plan.in[y] = rows[static_cast<size_t>(y) * w + x];
    column_plan.Execute();
    for (int y = 0; y < h; ++y)
      dst.data[static_cast<size_t>(y) * w + x] = COMPLEX<double>(column_plan.out[y].re, column_plan.out[y].im);
  }
}

}  // namespace

// Sizes whose columns fill whole and partial blocks (or less than one),
// heights in whole groups of four rows or not, work storage of the
// matrix's size and larger, zero rows at the start, in the middle, at the
// end or none, both directions, in place: bit for bit the landed pass.
TEST(TransformPass, SameBitsAsTheLandedPass) {
  ASSERT_TRUE(testsupport::ImportWisdomText(kWisdom));
  std::mt19937 random(5);
  std::uniform_real_distribution<double> u(-1e3, 1e3);
  struct CASE {
    int w, h, zero_first, zero_count, max_w, max_h;
  };
  // Heights of 2 and 3 modulo 4 leave rows after the blocks' 4 x 4
  // transposes (their lengths are measured here; landed and new pass share
  // the plans).
  for (const CASE& k : {CASE{20, 24, 0, 0, 20, 24}, CASE{36, 40, 13, 27, 36, 40}, CASE{20, 40, 20, 20, 36, 40},
                        CASE{36, 24, 0, 0, 40, 40}, CASE{30, 26, 0, 0, 30, 26}, CASE{16, 15, 7, 8, 20, 24},
                        CASE{6, 20, 0, 9, 6, 20}, CASE{12, 22, 5, 6, 20, 24}}) {
    for (int direction : {0, 1}) {
      SCOPED_TRACE(std::to_string(k.w) + " x " + std::to_string(k.h) + ", zero rows from " +
                   std::to_string(k.zero_first) + ", direction " + std::to_string(direction));
      CMATRIX a = Matrix(k.w, k.h), landed = Matrix(k.w, k.h);
      for (int y = 0; y < k.h; ++y)
        for (int x = 0; x < k.w; ++x)
          Set(a, x, y, y >= k.zero_first && y < k.zero_first + k.zero_count ? CPX() : CPX(u(random), u(random)));
      FFT_PLAN rows(direction, k.w), cols(direction, k.h);
      LandedPass(a, landed, k.zero_first, k.zero_count, rows, cols);
      COLUMN_BLOCKS columns(k.max_w, k.max_h);
      CMATRIX b = a;
      TransformPass(b.GetNumRecMatrix(0, 0), b.GetNumRecMatrix(0, 0), k.w, k.h, k.zero_first, k.zero_count, rows,
                    cols, columns);
      int differing = 0;
      for (int i = 0; i < k.w * k.h; ++i)
        differing += std::memcmp(&b.data[i], &landed.data[i], sizeof(COMPLEX<double>)) != 0;
      EXPECT_EQ(differing, 0);
    }
  }
}

// The work storage is allocated unset: a pass and an oversampling on
// blocks full of NaN, as reused memory may hold them, give the bits of
// blocks full of zeros (partial column blocks, zero rows at the start, in
// the middle or at the end, which the row pass leaves unwritten, storage
// larger than the matrix; a cell read before it is written shows as NaN).
namespace {
void FillBlocks(COLUMN_BLOCKS& columns, int byte) {
  const size_t rows = sizeof(COMPLEX<float>) * static_cast<size_t>(columns.max_height) * columns.row_stride;
  const size_t buffers = sizeof(COMPLEX<float>) * static_cast<size_t>(COLUMN_BLOCKS::COUNT) * columns.stride;
  std::memset(static_cast<void*>(columns.rows), byte, rows);
  std::memset(static_cast<void*>(columns.kept), byte, rows);
  std::memset(static_cast<void*>(columns.in), byte, buffers);
  std::memset(static_cast<void*>(columns.out), byte, buffers);
}
}  // namespace

TEST(TransformPass, BlocksHoldingNaNGiveTheBitsOfZeroedOnes) {
  std::mt19937 random(8);
  std::uniform_real_distribution<double> u(-1e3, 1e3);
  struct CASE {
    int w, h, zero_first, zero_count, max_w, max_h;
  };
  for (const CASE& k : {CASE{20, 26, 13, 13, 20, 26}, CASE{12, 10, 0, 0, 36, 40}, CASE{6, 20, 0, 9, 12, 24},
                        CASE{12, 22, 5, 6, 20, 24}}) {
    SCOPED_TRACE(std::to_string(k.w) + " x " + std::to_string(k.h));
    CMATRIX a = Matrix(k.w, k.h);
    for (int y = 0; y < k.h; ++y)
      for (int x = 0; x < k.w; ++x)
        Set(a, x, y, y >= k.zero_first && y < k.zero_first + k.zero_count ? CPX() : CPX(u(random), u(random)));
    FFT_PLAN rows(0, k.w), cols(0, k.h);
    CMATRIX results[2] = {a, a};
    MATRIX<double> amplitudes[2];
    for (int poisoned = 0; poisoned < 2; ++poisoned) {
      COLUMN_BLOCKS columns(k.max_w, k.max_h);
      FillBlocks(columns, poisoned ? 0xff : 0);
      COMPLEX<double>** r = results[poisoned].GetNumRecMatrix(0, 0);
      TransformPass(r, r, k.w, k.h, k.zero_first, k.zero_count, rows, cols, columns);
      FillBlocks(columns, poisoned ? 0xff : 0);
      MATRIX_OVERSAMPLER over(k.w / 2, k.h / 2, 2, 2, columns);
      CMATRIX patch = Matrix(k.w / 2, k.h / 2);
      for (int y = 0; y < k.h / 2; ++y)
        for (int x = 0; x < k.w / 2; ++x) Set(patch, x, y, At(a, x, y));
      amplitudes[poisoned].Create(POINT<int>(0, 0), POINT<int>(k.w - 1, k.h - 1));
      over.Oversample(patch, amplitudes[poisoned].GetNumRecMatrix(0, 0), 70, 1700.0);
    }
    EXPECT_EQ(std::memcmp(results[0].data, results[1].data, sizeof(COMPLEX<double>) * k.w * k.h), 0);
    EXPECT_EQ(std::memcmp(amplitudes[0].data, amplitudes[1].data, sizeof(double) * k.w * k.h), 0);
  }
}

TEST(MultiplyRowPhaseRamp, RowYTurnsByTwoPiFrequencyYOverRate) {
  CMATRIX m = Matrix(3, 4);
  for (int k = 0; k < 12; ++k) m.data[k] = COMPLEX<double>(1.0 + k, -0.5 * k);
  CMATRIX before = m;
  MultiplyRowPhaseRamp(m, 125.0, 1000.0, 2.0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) {
      const CPX expected = At(before, x, y) * std::polar(1.0, 2 * kPi * 125.0 * y / 2000.0);
      EXPECT_LT(std::abs(At(m, x, y) - expected), 1e-14);
    }
}

// Pythagorean triples give exact magnitudes; the samples beyond width and
// height, in the input's longer rows and in out, stay as they were.
TEST(ComplexToAmplitude, MagnitudesOfTheRequestedCornerOnly) {
  CMATRIX in = Matrix(4, 3);
  const double parts[3][4][2] = {{{3, 4}, {-5, 12}, {0, -2}, {9, 9}},
                                 {{8, -15}, {-7, -24}, {20, 21}, {9, 9}},
                                 {{9, 9}, {9, 9}, {9, 9}, {9, 9}}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) Set(in, x, y, CPX(parts[y][x][0], parts[y][x][1]));
  MATRIX<double> out;
  out.Create(POINT<int>(0, 0), POINT<int>(3, 2));
  for (int k = 0; k < 12; ++k) out.data[k] = -1;
  ComplexToAmplitude(in.GetNumRecMatrix(0, 0), out.GetNumRecMatrix(0, 0), 3, 2);
  const double expected[3][4] = {{5, 13, 2, -1}, {17, 25, 29, -1}, {-1, -1, -1, -1}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out.data[y * 4 + x], expected[y][x]) << x << " " << y;
}

// A patch of a few low frequencies is interpolated exactly: the result at
// (2x, 2y) is the patch (after the Doppler deramp), between the samples the
// band-limited continuation. FFTW single precision: 2e-6 of the magnitude.
TEST(MatrixOversampler, ConstantsAndLowFrequencies) {
  for (int size : {8, 5}) {
    SCOPED_TRACE("size " + std::to_string(size));
    const int w = size, h = size + 1;
    COLUMN_BLOCKS columns(2 * w, 2 * h);
    MATRIX_OVERSAMPLER over(w, h, 2, 2, columns);
    MATRIX<double> amp;
    amp.Create(POINT<int>(0, 0), POINT<int>(2 * w - 1, 2 * h - 1));
    double** a = amp.GetNumRecMatrix(0, 0);

    CMATRIX patch = Matrix(w, h);
    for (int k = 0; k < w * h; ++k) patch.data[k] = COMPLEX<double>(3, -4);
    over.Oversample(patch, a, 0, 1000);
    for (int k = 0; k < 4 * w * h; ++k) ASSERT_NEAR(amp.data[k], 5.0, 1e-5);

    // v e^(i 2 pi fd y / prf): the deramp takes the ramp away.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Set(patch, x, y, CPX(3, -4) * std::polar(1.0, 2 * kPi * 170.0 * y / 1000.0));
    over.Oversample(patch, a, 170.0, 1000.0);
    for (int k = 0; k < 4 * w * h; ++k) ASSERT_NEAR(amp.data[k], 5.0, 1e-5);

    // 1 + 0.5 e^(i 2 pi (kx x / w + ky y / h)) at the highest positive
    // frequencies a split can keep: (w - 1) / 2 of odd w, w / 2 - 1 of even.
    const int kx = (w - 1) / 2, ky = h / 2 - 1 > 0 ? h / 2 - 1 : 0;
    auto value = [&](double x, double y) {
      return std::abs(1.0 + 0.5 * std::polar(1.0, 2 * kPi * (kx * x / w + ky * y / h)));
    };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Set(patch, x, y, 1.0 + 0.5 * std::polar(1.0, 2 * kPi * (kx * (x / static_cast<double>(w)) + ky * (y / static_cast<double>(h)))));
    over.Oversample(patch, a, 0, 1000);
    for (int y = 0; y < 2 * h; ++y)
      for (int x = 0; x < 2 * w; ++x) ASSERT_NEAR(a[y][x], value(x / 2.0, y / 2.0), 3e-6) << x << " " << y;
  }
}

namespace {

// The oversampling as the landed program ran it, written out: the spectrum
// spread into a zeroed double matrix of the wide size, its pass, each
// sample divided by the patch's size, then the magnitudes.
void LandedOversample(CMATRIX& patch, MATRIX<double>& amplitude, int factor_rg, int factor_az, double doppler,
                      double prf, COLUMN_BLOCKS& columns) {
  const int w = patch.Width(), h = patch.Height(), ww = factor_rg * w, wh = factor_az * h;
  if (doppler != 0) MultiplyRowPhaseRamp(patch, -doppler, prf, 1.0);
  FFT_PLAN forward_rg(0, w), forward_az(0, h), backward_rg(1, ww), backward_az(1, wh);
  TransformPass(patch.GetNumRecMatrix(0, 0), patch.GetNumRecMatrix(0, 0), w, h, 0, 0, forward_rg, forward_az,
                columns);
  CMATRIX wide = Matrix(ww, wh);
  std::memset(static_cast<void*>(wide.data), 0, sizeof(COMPLEX<double>) * static_cast<size_t>(ww) * wh);
  const int low_rg = (w + 1) / 2, low_az = (h + 1) / 2;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      wide.data[static_cast<size_t>(y < low_az ? y : wh - h + y) * ww + (x < low_rg ? x : ww - w + x)] =
          patch.data[static_cast<size_t>(y) * w + x];
  TransformPass(wide.GetNumRecMatrix(0, 0), wide.GetNumRecMatrix(0, 0), ww, wh, low_az, wh - h, backward_rg,
                backward_az, columns);
  const double scale = static_cast<double>(w) * h;
  for (int k = 0; k < ww * wh; ++k) {
    wide.data[k].re /= scale;
    wide.data[k].im /= scale;
  }
  for (int k = 0; k < ww * wh; ++k)
    amplitude.data[k] = std::sqrt(wide.data[k].re * wide.data[k].re + wide.data[k].im * wide.data[k].im);
}

}  // namespace

// Even and odd sizes, factors of 2 (as the correlation uses them) and 3
// either way, with and without the Doppler deramp, work storage larger
// than needed: magnitudes and the spectrum left in the patch bit for bit
// the landed oversampling's.
TEST(MatrixOversampler, SameBitsAsTheLandedOversampling) {
  ASSERT_TRUE(testsupport::ImportWisdomText(kWisdom));
  std::mt19937 random(11);
  std::uniform_real_distribution<double> u(-300, 300);
  struct CASE {
    int w, h, factor_rg, factor_az;
    double doppler;
  };
  for (const CASE& k : {CASE{10, 12, 2, 2, 0}, CASE{18, 20, 2, 2, 210}, CASE{9, 7, 2, 2, -95}, CASE{7, 10, 3, 2, 40},
                        CASE{8, 9, 2, 3, 60}}) {
    SCOPED_TRACE(std::to_string(k.w) + " x " + std::to_string(k.h) + ", factors " + std::to_string(k.factor_rg) +
                 " x " + std::to_string(k.factor_az) + ", Doppler " + std::to_string(k.doppler));
    const int ww = k.factor_rg * k.w, wh = k.factor_az * k.h;
    CMATRIX patch = Matrix(k.w, k.h);
    for (int i = 0; i < k.w * k.h; ++i) patch.data[i] = COMPLEX<double>(u(random), u(random));
    CMATRIX landed_patch = patch;
    MATRIX<double> amp, landed;
    amp.Create(POINT<int>(0, 0), POINT<int>(ww - 1, wh - 1));
    landed.Create(POINT<int>(0, 0), POINT<int>(ww - 1, wh - 1));
    COLUMN_BLOCKS columns(ww + 5, wh + 3);
    MATRIX_OVERSAMPLER over(k.w, k.h, k.factor_rg, k.factor_az, columns);
    over.Oversample(patch, amp.GetNumRecMatrix(0, 0), k.doppler, 1700.0);
    LandedOversample(landed_patch, landed, k.factor_rg, k.factor_az, k.doppler, 1700.0, columns);
    int differing = 0;
    for (int i = 0; i < ww * wh; ++i) differing += std::memcmp(&amp.data[i], &landed.data[i], sizeof(double)) != 0;
    for (int i = 0; i < k.w * k.h; ++i)
      differing += std::memcmp(&patch.data[i], &landed_patch.data[i], sizeof(COMPLEX<double>)) != 0;
    EXPECT_EQ(differing, 0);
  }
}
