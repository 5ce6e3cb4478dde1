// The Doppler phase of the oversampling: the scene record read from a pool
// and the ramps SpectralDisplacement multiplies a block by, against their
// closed forms for a centroid f(x, y) = f + a x + b y (Hz at sample x,
// line y) of the generated scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/matrix.h"
#include "insar/tirvanel/block_mgr.h"
#include "insar/tirvanel/ovs_scene.h"
#include "oversample_scene.h"
#include "support/test_support.h"

namespace {

typedef COMPLEX<float> C;

const double kTwoPi = 6.283185307179586;

class DopplerPhase : public ::testing::Test {
protected:
  DopplerPhase() { global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE); }

  // A scene of width samples by 64 lines in the given mode, its centroid a
  // quarter of the line rate plus the slopes given (Hz a sample, a line).
  static OVERSAMPLE_SCENE Ramped(const char* mode, int width, double doppler_rg, double doppler_az) {
    OVERSAMPLE_SCENE s;
    s.width = width;
    s.height = 64;
    s.doppler = OVERSAMPLE_PRF / 4;
    s.doppler_rg = doppler_rg;
    s.doppler_az = doppler_az;
    s.imaging_mode = mode;
    return s;
  }

  // s written as its pool and read back as the oversampling reads it.
  tirvanel::OVS_SCENE WrittenAndRead(const OVERSAMPLE_SCENE& s) {
    WriteOversampleScene(s, dir.path());
    tirvanel::OVS_SCENE scene;
    scene.ReadFromParameterPool(dir.file("slc.pool").c_str());
    return scene;
  }

  testsupport::TempDir dir;
};

// A block of ones: after the ramp each sample is exp(i phi) itself.
C** Ones(MATRIX<C>& m, int rows, int cols) {
  C** b = tirvanel::MakeBlock(m, rows, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) b[i][j] = C(1, 0);
  return b;
}

// Linear for the stripmap modes, quadratic for spotlight, ScanSAR and TS:
// phi(i) = 2 pi (f0 + f1) / 2 i / P, or 2 pi f0 i / P + pi (f1 - f0) P / N
// (i / P)^2, f0 and f1 the centroid at the block's first line and at the
// line after its last. Tolerance 1e-6: cos and sin are rounded to float
// (6e-8 each); the pool's 15 digits and the time interpolation add below
// 1e-9 rad to phases of at most 20 rad.
TEST_F(DopplerPhase, RampsOfTheImagingModes) {
  const struct {
    const char* mode;
    bool quadratic;
  } modes[] = {{"SM", false}, {"ATI", false}, {"TS", true}, {"SL", true}, {"WS", true}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    const OVERSAMPLE_SCENE s = Ramped(m.mode, 64, 1.5, 4.0);
    tirvanel::OVS_SCENE scene = WrittenAndRead(s);
    ASSERT_EQ(scene.n_samples, 64);
    ASSERT_EQ(scene.n_lines, 64);
    ASSERT_EQ(scene.prf, OVERSAMPLE_PRF);
    ASSERT_EQ(scene.range_sampling_frequency, OVERSAMPLE_RANGE_SAMPLING_FREQUENCY);
    EXPECT_EQ(scene.QuadraticRamp(), m.quadratic);

    const int N = 12, cols = 5, R = 7, A = 20;
    const double P = OVERSAMPLE_PRF;
    MATRIX<C> block;
    C** b = Ones(block, N, cols);
    tirvanel::SpectralDisplacement(scene, b, N, cols, R, A, +1);
    for (int j = 0; j < cols; ++j) {
      const double x = R + j;
      const double f0 = s.doppler + s.doppler_rg * x + s.doppler_az * A;
      const double f1 = s.doppler + s.doppler_rg * x + s.doppler_az * (A + N);
      for (int i = 0; i < N; ++i) {
        const double t = i / P;
        const double phi = m.quadratic ? kTwoPi * f0 * t + 0.5 * kTwoPi * (f1 - f0) * P / N * t * t
                                       : kTwoPi * (f0 + f1) / 2 * t;
        EXPECT_NEAR(b[i][j].re, std::cos(phi), 1e-6) << i << " " << j;
        EXPECT_NEAR(b[i][j].im, std::sin(phi), 1e-6) << i << " " << j;
      }
    }
    // Direction -1 takes the same ramp out again.
    tirvanel::SpectralDisplacement(scene, b, N, cols, R, A, -1);
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < cols; ++j) {
        EXPECT_NEAR(b[i][j].re, 1.0, 1e-6) << i << " " << j;
        EXPECT_NEAR(b[i][j].im, 0.0, 1e-6) << i << " " << j;
      }
  }
}

// The phase put back after the azimuth step: with the model's line rate
// doubled, a block of 2N lines from line 2A carries at line 2i the phase
// that the N lines from A carry at line i, in both ramp forms, so that
// the samples kept at factor 2 get back exactly the phase taken out.
// Tolerance as above.
TEST_F(DopplerPhase, TheOversampledSpacingMeetsTheInputLines) {
  for (const char* mode : {"SM", "TS"}) {
    SCOPED_TRACE(mode);
    const OVERSAMPLE_SCENE s = Ramped(mode, 32, -2.0, 3.0);
    tirvanel::OVS_SCENE scene = WrittenAndRead(s);
    tirvanel::OVS_SCENE oversampled = scene;
    oversampled.fdc.prf = 2 * scene.fdc.prf;
    const int N = 16, cols = 3, R = 11, A = 24;
    MATRIX<C> in_matrix, out_matrix;
    C** in = Ones(in_matrix, N, cols);
    C** out = Ones(out_matrix, 2 * N, cols);
    tirvanel::SpectralDisplacement(scene, in, N, cols, R, A, +1);
    tirvanel::SpectralDisplacement(oversampled, out, 2 * N, cols, R, 2 * A, +1);
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < cols; ++j) {
        EXPECT_NEAR(out[2 * i][j].re, in[i][j].re, 1e-6) << i << " " << j;
        EXPECT_NEAR(out[2 * i][j].im, in[i][j].im, 1e-6) << i << " " << j;
      }
    // Between the input lines the phase is not the neighbours': the
    // centroid of a quarter of the line rate turns it by about pi / 4 a
    // line of the oversampled spacing.
    EXPECT_GT(std::abs(out[1][0].im - in[0][0].im), 0.5);
  }
}

// The ramps as a block of many columns over the workers takes them, bit
// for bit the rotation of each sample by the phase of its column's model
// (centroids at the block's first line and at the line after its last),
// in both ramp forms and directions.
TEST_F(DopplerPhase, EachSampleIsTurnedByItsColumnsPhaseToTheBit) {
  for (const char* mode : {"SM", "TS"}) {
    SCOPED_TRACE(mode);
    const OVERSAMPLE_SCENE s = Ramped(mode, 128, 1.5, -4.0);
    tirvanel::OVS_SCENE scene = WrittenAndRead(s);
    const FDC& fdc = scene.fdc;
    const int N = 23, cols = 101, R = 9, A = 17;
    for (const int direction : {1, -1}) {
      MATRIX<C> block, original;
      C** b = tirvanel::MakeBlock(block, N, cols);
      C** o = tirvanel::MakeBlock(original, N, cols);
      for (int i = 0; i < N; ++i)
        for (int j = 0; j < cols; ++j) o[i][j] = b[i][j] = C(std::sin(0.3f * i + 0.7f * j), std::cos(1.1f * i) * 2.0f);
      tirvanel::SpectralDisplacement(scene, b, N, cols, R, A, direction);
      const double P = fdc.prf, t0 = fdc.LineTime(A), t1 = fdc.LineTime(static_cast<double>(A) + N);
      for (int j = 0; j < cols; ++j) {
        const double tr = fdc.SampleTime(R + j);
        const double f0 = fdc.GetDopplerCentroid(t0, tr), f1 = fdc.GetDopplerCentroid(t1, tr);
        const double rate = scene.QuadraticRamp() ? kTwoPi * (f1 - f0) * P / N : 0.0;
        const double mean = scene.QuadraticRamp() ? f0 : (f0 + f1) / 2.0;
        for (int i = 0; i < N; ++i) {
          const double t = i / P;
          const double phi = direction * (kTwoPi * mean * t + 0.5 * rate * t * t);
          const float c = static_cast<float>(std::cos(phi)), sn = static_cast<float>(std::sin(phi));
          const C want(o[i][j].re * c - o[i][j].im * sn, o[i][j].re * sn + o[i][j].im * c);
          ASSERT_EQ(std::memcmp(&b[i][j], &want, sizeof want), 0) << direction << " " << i << " " << j;
        }
      }
    }
  }
}

// Turning only some rows gives those rows of the whole block's ramp, bit
// for bit, and leaves the other rows as they were.
TEST_F(DopplerPhase, ARowWindowTurnsItsRowsAsTheWholeBlockDoes) {
  const OVERSAMPLE_SCENE s = Ramped("TS", 128, 1.5, -4.0);
  tirvanel::OVS_SCENE scene = WrittenAndRead(s);
  const int N = 23, cols = 37;
  MATRIX<C> whole_m, window_m, original_m;
  C** whole = tirvanel::MakeBlock(whole_m, N, cols);
  C** window = tirvanel::MakeBlock(window_m, N, cols);
  C** original = tirvanel::MakeBlock(original_m, N, cols);
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < cols; ++j)
      original[i][j] = whole[i][j] = window[i][j] = C(std::sin(0.3f * i + 0.7f * j), std::cos(1.1f * i) * 2.0f);
  tirvanel::SpectralDisplacement(scene, whole, N, cols, 5, 11, 1);
  tirvanel::SpectralDisplacement(scene, window, N, cols, 5, 11, 1, 4, 19);
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < cols; ++j) {
      const C& want = i >= 4 && i < 19 ? whole[i][j] : original[i][j];
      ASSERT_EQ(std::memcmp(&window[i][j], &want, sizeof want), 0) << i << " " << j;
    }
  // The same window turned a row at a time from the ramp's terms, in
  // both directions, the last row included.
  for (const int direction : {1, -1}) {
    MATRIX<C> rows_m, want_m;
    C** rows = tirvanel::MakeBlock(rows_m, N, cols);
    C** want = tirvanel::MakeBlock(want_m, N, cols);
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < cols; ++j) rows[i][j] = want[i][j] = original[i][j];
    tirvanel::SpectralDisplacement(scene, want, N, cols, 5, 11, direction, 4, N);
    tirvanel::RAMP_ROWS ramp;
    ramp.Make(scene, N, cols, 5, 11, direction);
    for (int i = N - 1; i >= 4; --i) ramp.Turn(rows[i], i);
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < cols; ++j)
        ASSERT_EQ(std::memcmp(&rows[i][j], &want[i][j], sizeof(C)), 0) << direction << " row " << i << " " << j;
  }
}

// The ramps' rotations are the library's cos and sin rounded to float, to
// the bit, in both copies: arguments across the ramps' range and beyond
// the polynomial's (the library alone), and arguments whose cosine or sine
// lies within 1e-15 of a point halfway between two floats, where only the
// library decides (a polynomial's last bit would round them the other
// way about half the time).
TEST_F(DopplerPhase, RampRotationsAreTheLibrarysFloats) {
  std::vector<double> x;
  unsigned long long seed = 3;
  const auto uniform = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  for (const double range : {1.0, 30.0, 4000.0, 1e6})
    for (int k = 0; k < 200000; ++k) x.push_back((2 * uniform() - 1) * range);
  for (const double v : {0.0, -0.0, 1e-300, 1e6, -1e6, 1000000.5, 3e7, -1e12, 1e300}) x.push_back(v);
  int halfway = 0;
  for (int k = 0; k < 4000; ++k) {
    // A float f in (0.05, 0.95) and the point halfway to the next one
    // above; arguments below 2, whose last bit moves the value by less
    // than 1e-16.
    const float f = static_cast<float>(0.05 + 0.9 * uniform());
    const double middle = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 2.0f))) / 2;
    x.push_back(std::acos(middle));
    x.push_back(std::asin(middle));
    for (int side = 0; side < 2; ++side) {
      const double v = x[x.size() - 1 - side];
      const double value = side == 0 ? std::sin(v) : std::cos(v);
      if (std::fabs(value - middle) < 1e-15) ++halfway;
    }
  }
  ASSERT_GT(halfway, 6000);  // the cases meant: most land within 1e-15
  const int n = static_cast<int>(x.size());
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain" : "as chosen");
    std::vector<float> co(x.size()), sn(x.size());
    tirvanel::RampRotations(x.data(), n, co.data(), sn.data(), plain);
    int wrong = 0;
    for (int k = 0; k < n; ++k) {
      const float c = static_cast<float>(std::cos(x[k])), s = static_cast<float>(std::sin(x[k]));
      if (std::memcmp(&c, &co[k], sizeof c) != 0 || std::memcmp(&s, &sn[k], sizeof s) != 0) {
        if (++wrong <= 5) ADD_FAILURE() << "x " << x[k] << ": cos " << co[k] << " for " << c << ", sin " << sn[k]
                                        << " for " << s;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// The same over some four million arguments, in runs of the ramps' own
// length and off it: magnitudes from 1e-9 to 1e18 (past the polynomial's
// reduction, the library alone), arguments within a millionth of a
// multiple of pi/2 up to a quadrant count beyond 2^20 (where the reduced
// argument cancels to its last bits), the neighbours of the reduction's
// bound, and random bit patterns (subnormals, huge values, a NaN).
TEST_F(DopplerPhase, RampRotationsAreTheLibrarysFloatsOverMillionsOfArguments) {
  unsigned long long seed = 11;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return seed;
  };
  const auto uniform = [&next] { return static_cast<double>(next() >> 11) / 9007199254740992.0; };
  const auto sign = [&next](double v) { return next() >> 63 ? -v : v; };
  std::vector<double> x;
  for (int k = 0; k < 1500000; ++k) x.push_back(sign(std::pow(10.0, -9 + 27 * uniform())));
  for (int k = 0; k < 1000000; ++k) {
    const double q = std::floor(uniform() * (k % 2 ? 2e6 : 3e3));
    x.push_back(sign(q * 1.5707963267948966 + (2 * uniform() - 1) * 1e-6 * (k % 3 ? 1 : 1e-7)));
  }
  for (int k = 0; k < 1000000; ++k) x.push_back(sign(uniform() * 1e6));
  for (const double edge : {1e6, 1e6 * 1.5707963267948966})
    for (double v = edge, w = edge; v > edge - 1e-6; v = std::nextafter(v, 0.0), w = std::nextafter(w, 2e6)) {
      x.push_back(sign(v));
      x.push_back(sign(w));
    }
  for (int k = 0; k < 300000; ++k) {
    const unsigned long long bits = next();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // Infinities and signalling NaNs stop the program in the library.
    if ((bits >> 52 & 0x7ff) != 0x7ff) x.push_back(v);
  }
  x.push_back(std::numeric_limits<double>::quiet_NaN());
  for (int k = 0; k < 100000; ++k) {
    // Subnormal and tiny arguments, whose sine is their own value.
    const unsigned long long bits = next() >> (12 + k % 40);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    x.push_back(sign(v));
  }
  std::vector<float> co(x.size()), sn(x.size());
  for (const bool plain : {false, true})
    for (const int run : {512, 333}) {
      SCOPED_TRACE(std::string(plain ? "plain" : "as chosen") + ", runs of " + std::to_string(run));
      for (std::size_t k = 0; k < x.size(); k += run) {
        const int n = static_cast<int>(std::min<std::size_t>(run, x.size() - k));
        tirvanel::RampRotations(x.data() + k, n, co.data() + k, sn.data() + k, plain);
      }
      int wrong = 0;
      for (std::size_t k = 0; k < x.size(); ++k) {
        const float c = static_cast<float>(std::cos(x[k])), s = static_cast<float>(std::sin(x[k]));
        if (std::memcmp(&c, &co[k], sizeof c) != 0 || std::memcmp(&s, &sn[k], sizeof s) != 0)
          if (++wrong <= 5)
            ADD_FAILURE() << std::hexfloat << "x " << x[k] << ": cos " << co[k] << " for " << c << ", sin " << sn[k]
                          << " for " << s;
      }
      EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
