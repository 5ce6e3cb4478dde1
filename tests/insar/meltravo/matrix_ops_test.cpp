// The matrix operations of the correlation steps against closed forms: the
// transform pass against a direct DFT, the row phase ramp, and the FFT
// oversampling of band-limited patches, odd sizes included.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "insar/meltravo/matrix_ops.h"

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
