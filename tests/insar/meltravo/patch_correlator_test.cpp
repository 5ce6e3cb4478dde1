// The correlation engine on hand-made patches and surfaces: the closed
// forms of the FFT correlation (single samples, identical patches, no
// signal), of the sub-sample search (a band-limited peak, a delta, an
// empty surface, a search that never settles) and the rules of the patch
// extraction (masks, bounds, invalid numbers, rotation, window placement).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/frame/mem_mgr.h"
#include "base/types/errors.h"
#include "base/types/log_capture.h"
#include "insar/meltravo/coreg_args.h"
#include "insar/meltravo/patch_correlator.h"

using ::testing::Contains;

namespace {

const double kPi = 3.141592653589793;
typedef std::complex<double> CPX;

// An engine over images of its own, width x height samples of a pixel
// type, with masks of ones and an optional simulated phase.
template <class T>
class ENGINE {
public:
  ENGINE(int wp, int hp, int pixel_type, int width = 48, int height = 40, float bandwidth = 0.8f,
         float min_step = 1e-8f, bool phase = false)
      : master(0, 0, width - 1, height - 1, pixel_type), slave(0, 0, width - 1, height - 1, pixel_type),
        master_mask(0, 0, width - 1, height - 1, MEM_MGR::U_INT_8),
        slave_mask(0, 0, width - 1, height - 1, MEM_MGR::U_INT_8) {
    std::memset(master.GetData(), 0, master.GetLength());
    std::memset(slave.GetData(), 0, slave.GetLength());
    std::memset(master_mask.GetData(), 1, master_mask.GetLength());
    std::memset(slave_mask.GetData(), 1, slave_mask.GetLength());
    if (phase) {
      simu_phase.Allocate(0, 0, width - 1, height - 1, MEM_MGR::FLOAT_4);
      std::memset(simu_phase.GetData(), 0, simu_phase.GetLength());
    }
    args.patchRg = wp;
    args.patchAz = hp;
    args.BuildWindows();
    e.reset(new PATCH_CORRELATOR<T>(wp, hp, args.windowRg2Data, args.windowAz2Data, args.windowRg4Data, 0.3f,
                                    min_step, bandwidth, bandwidth, 1000.0, 1000.0, args.windowAz4Data,
                                    reinterpret_cast<T**>(master.GetRows()), reinterpret_cast<T**>(slave.GetRows()),
                                    width, height, reinterpret_cast<unsigned char**>(master_mask.GetRows()),
                                    reinterpret_cast<unsigned char**>(slave_mask.GetRows()), &simu_phase, false));
  }

  // The patches set directly, with the powers the patch loop would take.
  void SetPatches(const std::vector<CPX>& m, const std::vector<CPX>& s) {
    double pm = 0, ps = 0;
    for (size_t k = 0; k < m.size(); ++k) {
      e->masterPatch.data[k] = COMPLEX<double>(m[k].real(), m[k].imag());
      e->slavePatchRot.data[k] = e->slavePatchRaw.data[k] = COMPLEX<double>(s[k].real(), s[k].imag());
      pm += std::norm(m[k]);
      ps += std::norm(s[k]);
    }
    e->masterPower = pm / m.size();
    e->slavePower = ps / s.size();
  }

  MEM_MGR master, slave, master_mask, slave_mask, simu_phase;
  coregArgsT args;
  std::unique_ptr<PATCH_CORRELATOR<T> > e;
};

CPX At(const CMATRIX& m, int x, int y) {
  const COMPLEX<double>& v = m.data[static_cast<size_t>(y) * m.Width() + x];
  return CPX(v.re, v.im);
}

}  // namespace

// One non-zero sample in each patch: the peak lies at their distance, its
// coefficient is 1 and it is the only non-zero lag, so PT = W H.
TEST(PatchCorrelator, SingleSamplesGiveTheirLagAndUnitGamma) {
  ENGINE<COMPLEX<short> > t(8, 6, MEM_MGR::COMPLEX_INT_16);
  std::vector<CPX> m(48), s(48);
  m[4 * 8 + 5] = CPX(2, 1);   // row 4, column 5
  s[1 * 8 + 7] = CPX(0, -3);  // row 1, column 7
  t.SetPatches(m, s);
  float gamma = -1;
  const float pt = t.e->CorrelateCoherent(&gamma, 0, 0);
  EXPECT_EQ(t.e->shift[0], 5 - 7);
  EXPECT_EQ(t.e->shift[1], 4 - 1);
  // Single-precision transforms: 1e-6.
  EXPECT_NEAR(gamma, 1.0, 1e-6);
  EXPECT_NEAR(pt, 16 * 12, 1e-3);
  EXPECT_EQ(t.e->peakRatio, pt);
}

TEST(PatchCorrelator, IdenticalPatchesPeakAtLagZero) {
  ENGINE<COMPLEX<short> > t(8, 8, MEM_MGR::COMPLEX_INT_16);
  std::mt19937 random(5);
  std::normal_distribution<double> n;
  std::vector<CPX> m(64);
  CPX mean;
  for (CPX& v : m) mean += v = CPX(n(random), n(random));
  for (CPX& v : m) v -= mean / 64.0;
  t.SetPatches(m, m);
  float gamma = 0;
  t.e->CorrelateCoherent(&gamma, 0, 0);
  EXPECT_EQ(t.e->shift[0], 0);
  EXPECT_EQ(t.e->shift[1], 0);
  EXPECT_NEAR(gamma, 1.0, 1e-6);
  // Zero lag at row Hp - 1, column Wp - 1 of the centred surface, whose lag
  // weight there is 1.
  EXPECT_NEAR(std::abs(At(t.e->finalSurfaceCoh, 7, 7)), 1.0, 1e-6);
  // A fractional shift of 0 changes nothing.
  t.e->shiftFractionalPart = true;
  float gamma_ramped = 0;
  t.e->CorrelateCoherent(&gamma_ramped, 0, 0);
  EXPECT_EQ(gamma_ramped, gamma);
}

TEST(PatchCorrelator, NoSignalLeavesEverythingAsItWas) {
  ENGINE<COMPLEX<short> > t(8, 8, MEM_MGR::COMPLEX_INT_16);
  std::vector<CPX> m(64), s(64, CPX(1, 0));
  t.SetPatches(m, s);
  t.e->shift[0] = 7;
  t.e->peakRatio = 3;
  float gamma = 0.5f;
  EXPECT_EQ(t.e->CorrelateCoherent(&gamma, 0, 0), -1.0f);
  EXPECT_EQ(gamma, 0.5f);
  EXPECT_EQ(t.e->shift[0], 7);
  EXPECT_EQ(t.e->peakRatio, 3.0f);
  // Constant patches have constant oversampled amplitudes: a variance of
  // rounding only (the single-precision transforms of 2 + 2i leave 1e-28),
  // and none at all for the real slave.
  t.SetPatches(std::vector<CPX>(64, CPX(2, 2)), s);
  EXPECT_EQ(t.e->CorrelateIncoherent(&gamma, 0, 0), -1.0f);
  EXPECT_LT(t.e->masterPower, 1e-20);
  EXPECT_EQ(t.e->slavePower, 0.0);
}

// A surface sampled from sinc(B (lag - a)) sinc(B (lag - b)) is
// band-limited: the search climbs to (a, b). The gradient's normalisation
// term is scaled by the kernel energy, which tilts the last steps slightly:
// measured 4e-5 and 5e-5 samples off the peak, coefficient 1 to 1e-6.
TEST(PatchCorrelator, RefinementFindsABandLimitedPeak) {
  const float b = 0.8f;
  ENGINE<COMPLEX<short> > t(16, 12, MEM_MGR::COMPLEX_INT_16, 48, 40, b);
  CMATRIX& c = t.e->finalSurfaceCoh;
  const double a_rg = 0.37, a_az = -1.21;
  auto sinc = [](double x) { return x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x); };
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) {
      const double lag_rg = x - 15, lag_az = y - 11;
      c.data[static_cast<size_t>(y) * c.Width() + x] =
          COMPLEX<double>(sinc(b * (lag_rg - a_rg)) * sinc(b * (lag_az - a_az)), 0.0);
    }
  t.e->shift[0] = 0;
  t.e->shift[1] = -1;
  const int n = t.e->RefineShift(true);
  EXPECT_GT(n, 25);
  EXPECT_LE(n, 100);
  EXPECT_NEAR(t.e->trialShift[0], a_rg, 5e-4);
  EXPECT_NEAR(t.e->trialShift[1], a_az, 5e-4);
  EXPECT_EQ(t.e->shift[0], t.e->trialShift[0]);
  EXPECT_NEAR(t.e->coherence, 1.0, 1e-3);
}

TEST(PatchCorrelator, RefinementOfADeltaAndOfNothing) {
  ENGINE<COMPLEX<short> > t(8, 8, MEM_MGR::COMPLEX_INT_16, 48, 40, 1.0f);
  CMATRIX& c = t.e->finalSurfaceCoh;
  std::memset(static_cast<void*>(c.data), 0, sizeof(COMPLEX<double>) * 15 * 15);
  // All zero: z = 0, no gradient, no iteration, coefficient 0.
  EXPECT_EQ(t.e->RefineShift(true), 0);
  EXPECT_EQ(t.e->coherence, 0.0);
  // 1 at lag 0 with the full bandwidth: every kernel is a delta there (up
  // to the rounding of sin(pi n), which leaves a gradient near 1e-17 that
  // no step follows).
  c.data[7 * 15 + 7] = COMPLEX<double>(1, 0);
  t.e->shift[0] = t.e->shift[1] = 0;
  EXPECT_NE(t.e->RefineShift(true), -1);
  EXPECT_EQ(t.e->trialShift[0], 0.0);
  EXPECT_EQ(t.e->trialShift[1], 0.0);
  EXPECT_NEAR(t.e->coherence, 1.0, 1e-12);
}

// A minimum step of 0 is never reached: after 100 iterations the search
// gives up.
TEST(PatchCorrelator, ASearchThatNeverSettlesReturnsMinusOne) {
  ENGINE<COMPLEX<short> > t(8, 8, MEM_MGR::COMPLEX_INT_16, 48, 40, 0.8f, 0.0f);
  CMATRIX& c = t.e->finalSurfaceCoh;
  for (int k = 0; k < 15 * 15; ++k) c.data[k] = COMPLEX<double>(std::cos(0.7 * k), std::sin(0.3 * k));
  t.e->shift[0] = 1;
  t.e->shift[1] = -2;
  EXPECT_EQ(t.e->RefineShift(true), -1);
  EXPECT_EQ(t.e->coherence, 0.0);
  EXPECT_EQ(t.e->iterations, 100);
}

// --- Extraction --------------------------------------------------------------

namespace {

void SetShort(MEM_MGR& image, int x, int y, short re, short im) {
  image.Row<COMPLEX<short> >(static_cast<unsigned long>(y))[x] = COMPLEX<short>(re, im);
}

}  // namespace

TEST(PatchExtraction, WindowPlacementAndMeans) {
  // Master sample (x, y) holds x + 100 y; the slave the same plus 1000 i.
  for (int wp : {5, 4}) {
    SCOPED_TRACE("width " + std::to_string(wp));
    ENGINE<float> t(wp, 3, MEM_MGR::FLOAT_4);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 48; ++x) {
        t.master.Row<float>(y)[x] = static_cast<float>(x + 100 * y);
        t.slave.Row<float>(y)[x] = static_cast<float>(x + 100 * y + 7);
      }
    ASSERT_TRUE(t.e->ExtractPatches(20, 10, 2, -1, 0, MEM_MGR::FLOAT_4));
    // Centre 10 of width 5 covers samples 8 .. 12, of width 4 8 .. 11.
    double sum = 0;
    for (int l = 0; l < wp; ++l) {
      EXPECT_EQ(t.e->slavePatchRaw.data[l].re, 8 + l - 1 + 100 * (19 + 2) + 7) << l;
      EXPECT_EQ(t.e->slavePatchRaw.data[l].im, 0.0);
    }
    for (int k = 0; k < 3 * wp; ++k) {
      sum += t.e->masterPatch.data[k].re;
      EXPECT_EQ(t.e->masterPatch.data[k].im, 0.0);
    }
    EXPECT_NEAR(sum, 0.0, 1e-9);
    // The raw slave keeps its mean, the rotated one (here unrotated) not:
    // samples 7 .. 6 + wp of lines 21 .. 23.
    const double slave_mean = 7 + (wp - 1) / 2.0 + 100 * 22 + 7;
    EXPECT_NEAR(t.e->slavePatchRot.data[0].re, t.e->slavePatchRaw.data[0].re - slave_mean, 1e-9);
  }
}

TEST(PatchExtraction, MasksAndSlaveBoundsRefuseThePatch) {
  ENGINE<COMPLEX<short> > t(6, 4, MEM_MGR::COMPLEX_INT_16);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 48; ++x) {
      SetShort(t.master, x, y, static_cast<short>(x), 1);
      SetShort(t.slave, x, y, 1, static_cast<short>(y));
    }
  EXPECT_TRUE(t.e->ExtractPatches(10, 10, 0, 0, 0, 8));
  // The last line of the master window, its last sample: lines 8 .. 11,
  // samples 7 .. 12.
  t.master_mask.Row<unsigned char>(11)[12] = 0;
  EXPECT_FALSE(t.e->ExtractPatches(10, 10, 0, 0, 0, 8));
  t.master_mask.Row<unsigned char>(11)[12] = 1;
  t.slave_mask.Row<unsigned char>(13)[9] = 0;
  EXPECT_FALSE(t.e->ExtractPatches(10, 10, 2, 0, 0, 8));
  EXPECT_TRUE(t.e->ExtractPatches(10, 10, 0, 0, 0, 8));
  // The slave window one sample beyond the slave: samples up to 47 + 1.
  EXPECT_TRUE(t.e->ExtractPatches(10, 10, 0, 35, 0, 8));
  EXPECT_FALSE(t.e->ExtractPatches(10, 10, 0, 36, 0, 8));
  EXPECT_FALSE(t.e->ExtractPatches(10, 10, 29, 0, 0, 8));
  EXPECT_FALSE(t.e->ExtractPatches(10, 10, -9, 0, 0, 8));
}

TEST(PatchExtraction, InvalidNumbersAreReplacedAndReported) {
  ENGINE<COMPLEX<FLOAT_2> > t(4, 4, MEM_MGR::COMPLEX_FLOAT_2);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 48; ++x) {
      t.master.Row<COMPLEX<FLOAT_2> >(y)[x] = COMPLEX<FLOAT_2>(FLOAT_2(1.5), FLOAT_2(-0.5));
      t.slave.Row<COMPLEX<FLOAT_2> >(y)[x] = COMPLEX<FLOAT_2>(FLOAT_2(2.0), FLOAT_2(0.25));
    }
  // NaN in the imaginary part of master (9, 8), infinity in slave (11, 10).
  t.master.Row<COMPLEX<FLOAT_2> >(8)[9].im = FLOAT_2::FromBits(0x7e00);
  t.slave.Row<COMPLEX<FLOAT_2> >(10)[11].re = FLOAT_2::FromBits(0xfc00);
  LogCapture log;
  ASSERT_TRUE(t.e->ExtractPatches(10, 10, 0, 0, 0, 9));
  std::vector<std::string> lines = log.Lines();
  EXPECT_THAT(lines, Contains("ALARM : types : ERROR: pixel 9, 8 in Master scene is not a valid number"));
  EXPECT_THAT(lines, Contains("ALARM : types : ERROR: pixel 11, 10 in Slave scene is not a valid number"));
  // Window lines 8 .. 11, samples 8 .. 11: master (9, 8) is element 1.
  const double master_mean_re = 1.5 * 15 / 16, master_mean_im = -0.5 * 15 / 16;
  EXPECT_DOUBLE_EQ(t.e->masterPatch.data[1].re, -master_mean_re);
  EXPECT_DOUBLE_EQ(t.e->masterPatch.data[1].im, -master_mean_im);
  EXPECT_DOUBLE_EQ(t.e->masterPatch.data[0].im, -0.5 - master_mean_im);
  // Slave (11, 10) is element 2 * 4 + 3, raw 0 + 1i.
  EXPECT_EQ(t.e->slavePatchRaw.data[11].re, 0.0);
  EXPECT_EQ(t.e->slavePatchRaw.data[11].im, 1.0);
  EXPECT_DOUBLE_EQ(t.e->slavePatchRot.data[0].re, 2.0 - 2.0 * 15 / 16);
}

TEST(PatchExtraction, RotationBySimulatedPhase) {
  ENGINE<COMPLEX<short> > t(4, 4, MEM_MGR::COMPLEX_INT_16, 48, 40, 0.8f, 1e-8f, true);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 48; ++x) {
      SetShort(t.master, x, y, static_cast<short>(x), static_cast<short>(y));
      SetShort(t.slave, x, y, 1, 0);
      t.simu_phase.Row<float>(y)[x] = static_cast<float>(kPi / 2);
    }
  ASSERT_TRUE(t.e->ExtractPatches(10, 10, 0, 0, 1, 8));
  // i times 1, less the mean of the slave before its rotation (1).
  for (int k = 0; k < 16; ++k) {
    EXPECT_NEAR(t.e->slavePatchRot.data[k].re, -1.0, 1e-7);
    EXPECT_NEAR(t.e->slavePatchRot.data[k].im, 1.0, 1e-7);
    EXPECT_EQ(t.e->slavePatchRaw.data[k].re, 1.0);
    EXPECT_EQ(t.e->slavePatchRaw.data[k].im, 0.0);
  }
}

TEST(PatchExtraction, AnUnsupportedPixelTypeThrowsAtTheFirstUsableSample) {
  ENGINE<COMPLEX<short> > t(4, 4, MEM_MGR::COMPLEX_INT_16);
  {
    LogCapture log;
    EXPECT_THROW(
        {
          try {
            t.e->ExtractPatches(10, 10, 0, 0, 0, 7);
          } catch (const char* text) {
            EXPECT_STREQ(text, "not supported pixel type");
            throw;
          }
        },
        const char*);
    EXPECT_THAT(log.Lines(), Contains("ALARM : types : ERROR : Non supported pixel type provided."));
  }
  t.master_mask.Row<unsigned char>(8)[8] = 0;
  EXPECT_FALSE(t.e->ExtractPatches(10, 10, 0, 0, 0, 7));
}

namespace {

// The refinement as first written: kernels by sin and cos calls of their
// own, the products by MATRIX::MatMult of complex matrices. The fast one
// must give the same bits at every step.
struct PLAIN_REFINEMENT {
  static double Sinc(double x) { return x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x); }
  static double SincSlope(double x) {
    if (x == 0.0) return 0.0;
    const double t = kPi * x;
    return (std::cos(t) * t - std::sin(t)) / (x * t);
  }
  // objective and the kernel norm at p on a surface of a transform of
  // width x height (lags in 1 / scale samples).
  static double Interpolate(const CMATRIX& surface, int width, int height, double scale, double bw_rg,
                            double bw_az, const double p[2], double objective[3]) {
    const int taps_rg = width - 1, taps_az = height - 1;
    const double b_rg = scale * bw_rg, b_az = scale * bw_az;
    CMATRIX k_rg, k_az, d_rg, d_az, prod, row_prod, value, dv_rg, dv_az;
    k_rg.Create(POINT<int>(0, 0), POINT<int>(0, taps_rg - 1));
    d_rg.Create(POINT<int>(0, 0), POINT<int>(0, taps_rg - 1));
    k_az.Create(POINT<int>(0, 0), POINT<int>(taps_az - 1, 0));
    d_az.Create(POINT<int>(0, 0), POINT<int>(taps_az - 1, 0));
    std::vector<double> x_rg(taps_rg), x_az(taps_az);
    double e_rg = 0, e_az = 0;
    for (int j = 0; j < taps_rg; ++j) {
      x_rg[j] = b_rg * (j + 1 - width / 2 - p[0]);
      const double k = Sinc(x_rg[j]);
      k_rg.data[j] = COMPLEX<double>(k, 0.0);
      e_rg += k * k;
    }
    for (int i = 0; i < taps_az; ++i) {
      x_az[i] = b_az * (i + 1 - height / 2 - p[1]);
      const double k = Sinc(x_az[i]);
      k_az.data[i] = COMPLEX<double>(k, 0.0);
      e_az += k * k;
    }
    const double root_rg = std::sqrt(e_rg), root_az = std::sqrt(e_az);
    for (int j = 0; j < taps_rg; ++j) k_rg.data[j].re /= root_rg;
    for (int i = 0; i < taps_az; ++i) k_az.data[i].re /= root_az;
    prod.MatMult(surface, k_rg);
    value.MatMult(k_az, prod);
    const COMPLEX<double> z = value.data[0];
    const double magnitude = std::sqrt(z.re * z.re + z.im * z.im);
    objective[0] = magnitude * magnitude;
    double m_rg = 0, m_az = 0;
    for (int j = 0; j < taps_rg; ++j) {
      d_rg.data[j] = COMPLEX<double>(b_rg * SincSlope(x_rg[j]), 0.0);
      m_rg += d_rg.data[j].re * k_rg.data[j].re;
    }
    for (int i = 0; i < taps_az; ++i) {
      d_az.data[i] = COMPLEX<double>(b_az * SincSlope(x_az[i]), 0.0);
      m_az += d_az.data[i].re * k_az.data[i].re;
    }
    for (int j = 0; j < taps_rg; ++j)
      d_rg.data[j].re = m_rg / (e_rg * root_rg) * k_rg.data[j].re - d_rg.data[j].re / root_rg;
    for (int i = 0; i < taps_az; ++i)
      d_az.data[i].re = m_az / (e_az * root_az) * k_az.data[i].re - d_az.data[i].re / root_az;
    row_prod.MatMult(k_az, surface);
    dv_rg.MatMult(row_prod, d_rg);
    dv_az.MatMult(d_az, prod);
    const COMPLEX<double> z_rg = dv_rg.data[0], z_az = dv_az.data[0];
    objective[1] = 2 * (z_rg.re * z.re + z_rg.im * z.im);
    objective[2] = 2 * (z_az.re * z.re + z_az.im * z.im);
    return std::sqrt(e_rg * e_az);
  }
};

}  // namespace

// Band-limited peaks with a phase and noise on both surfaces, the search
// started at the nearest lag: shift, iterations and coherence bit for bit
// against the plain refinement run the same way; small surfaces and a
// large one (patches of 128 x 120, incoherent: 511 x 479 lags).
TEST(PatchCorrelator, RefinementGivesThePlainRefinementsBits) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> noise(-0.05, 0.05);
  const float b = 0.8f;
  struct CASE {
    int wp, hp;
    bool coherent;
  };
  for (const CASE k : {CASE{16, 12, true}, CASE{16, 12, false}, CASE{128, 120, false}}) {
    ENGINE<COMPLEX<short> > t(k.wp, k.hp, MEM_MGR::COMPLEX_INT_16, 48, 40, b);
    const bool coherent = k.coherent;
    for (const double peak_rg : {0.37, -2.8})
      for (const double peak_az : {-1.21, 0.5}) {
        CMATRIX& c = coherent ? t.e->finalSurfaceCoh : t.e->finalSurfaceInc;
        const int width = coherent ? t.e->cohRg : t.e->incRg, height = coherent ? t.e->cohAz : t.e->incAz;
        const double scale = coherent ? 1.0 : 0.5;
        for (int y = 0; y < c.Height(); ++y)
          for (int x = 0; x < c.Width(); ++x) {
            const double lag_rg = x + 1 - width / 2, lag_az = y + 1 - height / 2;
            const double a = PLAIN_REFINEMENT::Sinc(scale * b * (lag_rg - peak_rg)) *
                             PLAIN_REFINEMENT::Sinc(scale * b * (lag_az - peak_az));
            c.data[static_cast<size_t>(y) * c.Width() + x] =
                COMPLEX<double>(a * std::cos(0.4) + noise(random), a * std::sin(0.4) + noise(random));
          }
        const double start[2] = {std::round(peak_rg), std::round(peak_az)};
        t.e->shift[0] = start[0];
        t.e->shift[1] = start[1];
        const int n = t.e->RefineShift(coherent);
        // The landed loop, step for step.
        double p[2] = {start[0], start[1]}, o[3], dir[2] = {0, 0};
        double norm = PLAIN_REFINEMENT::Interpolate(c, width, height, scale, b, b, p, o);
        double best = o[0];
        float step = t.e->initialStep;
        int iterations = 0;
        bool converged = false;
        auto gradient = [&] {
          if (std::fabs(o[1]) >= 2.2250738585072014e-308 && std::fabs(o[2]) >= 2.2250738585072014e-308) {
            const double length = std::sqrt(o[1] * o[1] + o[2] * o[2]);
            dir[0] = o[1] / length;
            dir[1] = o[2] / length;
          } else {
            converged = true;
          }
        };
        gradient();
        while (!converged && iterations < 100) {
          ++iterations;
          const double q[2] = {p[0] + step * dir[0], p[1] + step * dir[1]};
          norm = PLAIN_REFINEMENT::Interpolate(c, width, height, scale, b, b, q, o);
          if (best >= o[0]) {
            step *= 0.5f;
          } else {
            best = o[0];
            p[0] = q[0];
            p[1] = q[1];
            gradient();
          }
          if (step <= t.e->minStep) converged = true;
        }
        ASSERT_TRUE(converged);
        EXPECT_GT(iterations, 20);
        EXPECT_EQ(n, iterations);
        EXPECT_EQ(t.e->trialShift[0], p[0]);
        EXPECT_EQ(t.e->trialShift[1], p[1]);
        EXPECT_EQ(t.e->coherence, std::sqrt(best) / norm);
        // Single evaluations with the kernels centred on the last rows
        // and columns, after the blocks of four: a term added out of order
        // there, where the search's kernels are small, shows in the slopes.
        for (const double back : {1.3, 2.6}) {
          const double q[2] = {width / 2 - back, height / 2 - 0.7 - back};
          t.e->trialShift[0] = q[0];
          t.e->trialShift[1] = q[1];
          const double fast_norm = t.e->InterpolateCorrelation(coherent);
          EXPECT_EQ(fast_norm, PLAIN_REFINEMENT::Interpolate(c, width, height, scale, b, b, q, o));
          for (int k = 0; k < 3; ++k) EXPECT_EQ(t.e->objective[k], o[k]) << "objective " << k << " at " << back;
        }
      }
  }
}

namespace {

// The correlation step as it was landed: both spectra, the fractional
// ramps and the cross spectrum through whole double matrices, each pass
// with TransformPass. Its surface, peak, gamma and PT for the engine's work
// matrices and powers.
struct LANDED_CORE {
  CMATRIX final;
  int peak[2] = {0, 0};
  float gamma = 0, pt = 0;

  LANDED_CORE(const CMATRIX& master_work, const CMATRIX& slave_work, int patch_height, bool coherent,
              const double* window_rg, const double* window_az, double master_power, double slave_power,
              double ramp_doppler, double prf, bool fractional, double d_rg, double d_az) {
    const int w = master_work.Width(), h = master_work.Height();
    FFT_PLAN fwd_rg(0, w), fwd_az(0, h), inv_rg(1, w), inv_az(1, h);
    COLUMN_BLOCKS columns(w, h);
    CMATRIX m_in, s_in, m_spec, cross;
    for (CMATRIX* m : {&m_in, &s_in, &m_spec, &cross}) m->Create(POINT<int>(0, 0), POINT<int>(w - 1, h - 1));
    std::memcpy(static_cast<void*>(m_in.data), master_work.data, sizeof(COMPLEX<double>) * w * h);
    std::memcpy(static_cast<void*>(s_in.data), slave_work.data, sizeof(COMPLEX<double>) * w * h);
    COMPLEX<double>** ms = m_spec.GetNumRecMatrix(0, 0);
    COMPLEX<double>** x = cross.GetNumRecMatrix(0, 0);
    TransformPass(m_in.GetNumRecMatrix(0, 0), ms, w, h, patch_height, h - patch_height, fwd_rg, fwd_az, columns);
    TransformPass(s_in.GetNumRecMatrix(0, 0), x, w, h, patch_height, h - patch_height, fwd_rg, fwd_az, columns);
    if (fractional) {
      std::vector<COMPLEX<double> > rg(w), az(h);
      for (int n = 0; n < w; ++n) {
        const double t = 2 * kPi * d_rg * (n < w / 2 ? n : n - w) / w;
        rg[n] = COMPLEX<double>(std::cos(t), std::sin(t));
      }
      for (int n = 0; n < h; ++n) {
        const double t = 2 * kPi * d_az * (n < h / 2 ? n : n - h) / h;
        az[n] = COMPLEX<double>(std::cos(t), std::sin(t));
      }
      for (int y = 0; y < h; ++y) {
        for (int q = 0; q < w; ++q) {
          const double a = x[y][q].re, b = x[y][q].im;
          x[y][q] = COMPLEX<double>(a * rg[q].re - b * rg[q].im, a * rg[q].im + b * rg[q].re);
        }
        for (int q = 0; q < w; ++q) {
          const double a = x[y][q].re, b = x[y][q].im;
          x[y][q] = COMPLEX<double>(a * az[y].re - b * az[y].im, a * az[y].im + b * az[y].re);
        }
      }
    }
    for (int y = 0; y < h; ++y)
      for (int q = 0; q < w; ++q) {
        const COMPLEX<double> m = ms[y][q], s = x[y][q];
        x[y][q] = COMPLEX<double>(m.re * s.re + m.im * s.im, m.im * s.re - m.re * s.im);
      }
    TransformPass(x, x, w, h, 0, 0, inv_rg, inv_az, columns);
    double maximum = 0, mean = 0;
    const double cells = static_cast<double>(w) * h;
    int row = 0, col = 0;
    for (int y = 0; y < h; ++y)
      for (int q = 0; q < w; ++q) {
        const double a = std::sqrt(x[y][q].re * x[y][q].re + x[y][q].im * x[y][q].im);
        mean += a / cells;
        if (a > maximum) {
          maximum = a;
          row = y;
          col = q;
        }
      }
    peak[0] = (col + w / 2) % w - w / 2;
    peak[1] = (row + h / 2) % h - h / 2;
    const double k = std::sqrt(master_power * slave_power) * 0.25 * cells * cells;
    const double g = maximum / k, mean_k = mean / k;
    gamma = static_cast<float>(g);
    pt = static_cast<float>(g / mean_k);
    final.Create(POINT<int>(0, 0), POINT<int>(w - 2, h - 2));
    const double step = coherent ? 2 * kPi * -ramp_doppler / prf : 0.0;
    for (int y = 0; y < h - 1; ++y) {
      const COMPLEX<double>* source = x[y < h / 2 - 1 ? y - (h / 2 - 1) + h : y - (h / 2 - 1)];
      const double c = std::cos(y * step), sn = std::sin(y * step);
      for (int q = 0; q < w - 1; ++q) {
        const COMPLEX<double>& v = source[q < w / 2 - 1 ? q - (w / 2 - 1) + w : q - (w / 2 - 1)];
        const double weight = window_az[y] * window_rg[q];
        double p = v.re / weight / k, r = v.im / weight / k;
        if (coherent) {
          const double pr = p * c - r * sn;
          r = r * c + p * sn;
          p = pr;
        }
        final.data[static_cast<size_t>(y) * (w - 1) + q] = COMPLEX<double>(p, r);
      }
    }
  }
};

}  // namespace

// Speckle patches with and without the fractional shift and a Doppler: the
// engine's surface, peak, gamma and PT bit for bit against the landed step,
// with the per-cell loops in their AVX2 form and in the form for any
// processor; an odd patch width leaves rows of 2 modulo 4 cells and runs of
// odd length.
TEST(PatchCorrelator, CorrelationGivesTheLandedStepsBits) {
  std::mt19937 random(11);
  std::normal_distribution<double> speckle(0.0, 300.0);
  struct CASE {
    int wp, hp;
    bool fractional, wide;
  };
  for (const CASE& c : {CASE{16, 12, false, true}, CASE{16, 12, true, true}, CASE{15, 13, true, true},
                        CASE{16, 12, true, false}, CASE{15, 13, false, false}}) {
    const int wp = c.wp, hp = c.hp;
    const bool fractional = c.fractional;
    meltravo_wide_rows = c.wide;
    coregArgsT args;
    args.patchRg = wp;
    args.patchAz = hp;
    args.BuildWindows();
    PATCH_CORRELATOR<COMPLEX<short> > e(wp, hp, args.windowRg2Data, args.windowAz2Data, args.windowRg4Data, 0.3f,
                                        1e-8f, 0.8f, 0.8f, 1000.0, 1000.0, args.windowAz4Data, nullptr, nullptr, 48,
                                        40, nullptr, nullptr, nullptr, fractional);
    for (const bool coherent : {true, false})
      for (int round = 0; round < 3; ++round) {
        double pm = 0, ps = 0;
        for (int k = 0; k < wp * hp; ++k) {
          const COMPLEX<double> m(speckle(random), speckle(random));
          // The slave: the master plus noise, a lag of one sample in range.
          const COMPLEX<double> s(0.7 * m.re + speckle(random) * 0.5, 0.7 * m.im + speckle(random) * 0.5);
          e.masterPatch.data[k] = m;
          e.slavePatchRot.data[(k + 1) % (wp * hp)] = e.slavePatchRaw.data[(k + 1) % (wp * hp)] = s;
          pm += m.re * m.re + m.im * m.im;
          ps += s.re * s.re + s.im * s.im;
        }
        e.masterPower = pm / (wp * hp);
        e.slavePower = ps / (wp * hp);
        e.masterDoppler = 120.0 * round;
        e.slaveDoppler = 80.0 - 30.0 * round;
        const float frac_az = fractional ? 0.31f - 0.2f * round : 0, frac_rg = fractional ? -0.43f + 0.3f * round : 0;
        float gamma = 0;
        const float pt = coherent ? e.CorrelateCoherent(&gamma, frac_az, frac_rg)
                                  : e.CorrelateIncoherent(&gamma, frac_az, frac_rg);
        const double scale = coherent ? 1.0 : 2.0;
        const LANDED_CORE landed(coherent ? e.masterWorkCoh : e.masterWorkInc,
                                 coherent ? e.slaveWorkCoh : e.slaveWorkInc, coherent ? hp : 2 * hp, coherent,
                                 coherent ? args.windowRg2Data : args.windowRg4Data,
                                 coherent ? args.windowAz2Data : args.windowAz4Data, e.masterPower, e.slavePower,
                                 (e.masterDoppler + e.slaveDoppler) / 2, 1000.0, fractional, scale * frac_rg,
                                 scale * frac_az);
        SCOPED_TRACE(std::to_string(wp) + " x " + std::to_string(hp) + (coherent ? " coherent" : " incoherent") +
                     (fractional ? ", fractional" : "") + (c.wide ? ", AVX2" : ", plain") + ", round " +
                     std::to_string(round));
        EXPECT_EQ(pt, landed.pt);
        EXPECT_EQ(gamma, landed.gamma);
        EXPECT_EQ(e.shift[0], landed.peak[0]);
        EXPECT_EQ(e.shift[1], landed.peak[1]);
        const CMATRIX& surface = coherent ? e.finalSurfaceCoh : e.finalSurfaceInc;
        ASSERT_EQ(surface.Width(), landed.final.Width());
        ASSERT_EQ(surface.Height(), landed.final.Height());
        int differing = 0;
        for (int k = 0; k < surface.Width() * surface.Height(); ++k)
          if (std::memcmp(&surface.data[k], &landed.final.data[k], sizeof(COMPLEX<double>)) != 0) ++differing;
        EXPECT_EQ(differing, 0);
      }
  }
  meltravo_wide_rows = true;
}

// An engine without the incoherent set: the coherent step and refinement
// as the full engine's, bit for bit; the incoherent ones refused.
TEST(PatchCorrelator, ACoherentOnlyEngineGivesTheSameBits) {
  std::mt19937 random(5);
  std::normal_distribution<double> speckle(0.0, 200.0);
  const int wp = 16, hp = 12;
  coregArgsT args;
  args.patchRg = wp;
  args.patchAz = hp;
  args.BuildWindows();
  std::unique_ptr<PATCH_CORRELATOR<COMPLEX<short> > > engines[2];
  for (int k = 0; k < 2; ++k)
    engines[k].reset(new PATCH_CORRELATOR<COMPLEX<short> >(
        wp, hp, args.windowRg2Data, args.windowAz2Data, args.windowRg4Data, 0.3f, 1e-8f, 0.8f, 0.8f, 1000.0,
        1000.0, args.windowAz4Data, nullptr, nullptr, 48, 40, nullptr, nullptr, nullptr, true, k == 0));
  for (int k = 0; k < wp * hp; ++k) {
    const COMPLEX<double> m(speckle(random), speckle(random));
    const COMPLEX<double> s(0.8 * m.re + 0.3 * speckle(random), 0.8 * m.im + 0.3 * speckle(random));
    for (auto& e : engines) {
      e->masterPatch.data[k] = m;
      e->slavePatchRot.data[(k + wp) % (wp * hp)] = e->slavePatchRaw.data[(k + wp) % (wp * hp)] = s;
    }
  }
  float pt[2], gamma[2];
  int iterations[2];
  for (int k = 0; k < 2; ++k) {
    engines[k]->masterPower = engines[k]->slavePower = 4e4;
    engines[k]->masterDoppler = 50;
    pt[k] = engines[k]->CorrelateCoherent(&gamma[k], 0.2f, -0.35f);
    iterations[k] = engines[k]->RefineShift(true);
  }
  EXPECT_EQ(pt[0], pt[1]);
  EXPECT_EQ(gamma[0], gamma[1]);
  EXPECT_GT(iterations[0], 0);
  EXPECT_EQ(iterations[0], iterations[1]);
  EXPECT_EQ(engines[0]->trialShift[0], engines[1]->trialShift[0]);
  EXPECT_EQ(engines[0]->trialShift[1], engines[1]->trialShift[1]);
  EXPECT_EQ(engines[0]->coherence, engines[1]->coherence);
  float g = 0;
  EXPECT_THROW(engines[1]->CorrelateIncoherent(&g, 0, 0), ERROR_ARGUMENT);
  EXPECT_THROW(engines[1]->RefineShift(false), ERROR_ARGUMENT);
}

// The work matrices and surfaces are allocated unset, as reused memory may
// hold them (here full of NaN): a correlation without signal leaves the
// surfaces 0, as the debug files show them, and a combined patch's
// coherent, then incoherent step gives the bits of an engine whose
// matrices hold zeros, the incoherent work matrices 0 outside the patches.
TEST(PatchCorrelator, MatricesHoldingNaNGiveTheBitsOfZeroedOnes) {
  const int wp = 12, hp = 10;
  std::mt19937 random(9);
  std::normal_distribution<double> speckle(0.0, 100.0);
  std::vector<CPX> m(wp * hp), s(wp * hp);
  for (int k = 0; k < wp * hp; ++k) {
    m[k] = CPX(speckle(random), speckle(random));
    s[(k + 1) % (wp * hp)] = 0.6 * m[k] + CPX(speckle(random), speckle(random));
  }
  ENGINE<COMPLEX<short> > t[2] = {{wp, hp, MEM_MGR::COMPLEX_INT_16}, {wp, hp, MEM_MGR::COMPLEX_INT_16}};
  for (int k = 0; k < 2; ++k) {
    PATCH_CORRELATOR<COMPLEX<short> >& e = *t[k].e;
    for (CMATRIX* a : {&e.masterWorkInc, &e.slaveWorkInc, &e.finalSurfaceCoh, &e.finalSurfaceInc,
                       &e.masterAmpCplx, &e.slaveAmpCplx})
      std::memset(static_cast<void*>(a->data), k == 0 ? 0 : 0xff, sizeof(COMPLEX<double>) * a->Width() * a->Height());
  }
  PATCH_CORRELATOR<COMPLEX<short> >& e = *t[1].e;
  float gamma = 0;
  t[1].SetPatches(std::vector<CPX>(wp * hp), s);
  ASSERT_EQ(e.CorrelateCoherent(&gamma, 0, 0), -1.0f);
  ASSERT_EQ(e.CorrelateIncoherent(&gamma, 0, 0), -1.0f);
  for (const CMATRIX* a : {&e.finalSurfaceCoh, &e.finalSurfaceInc}) {
    int other = 0;
    for (int k = 0; k < a->Width() * a->Height(); ++k) other += a->data[k].re != 0 || a->data[k].im != 0;
    EXPECT_EQ(other, 0);
  }

  float pt[2][2], g[2][2];
  for (int k = 0; k < 2; ++k) {
    ENGINE<COMPLEX<short> >& c = t[k];
    c.SetPatches(m, s);
    pt[k][0] = c.e->CorrelateCoherent(&g[k][0], 0, 0);
    pt[k][1] = c.e->CorrelateIncoherent(&g[k][1], 0, 0);
  }
  EXPECT_EQ(pt[0][0], pt[1][0]);
  EXPECT_EQ(g[0][0], g[1][0]);
  EXPECT_EQ(pt[0][1], pt[1][1]);
  EXPECT_EQ(g[0][1], g[1][1]);
  for (CMATRIX PATCH_CORRELATOR<COMPLEX<short> >::*a :
       {&PATCH_CORRELATOR<COMPLEX<short> >::finalSurfaceCoh, &PATCH_CORRELATOR<COMPLEX<short> >::finalSurfaceInc,
        &PATCH_CORRELATOR<COMPLEX<short> >::masterWorkInc, &PATCH_CORRELATOR<COMPLEX<short> >::slaveWorkInc}) {
    const CMATRIX& zeroed = (*t[0].e).*a;
    const CMATRIX& unset = e.*a;
    EXPECT_EQ(std::memcmp(zeroed.data, unset.data, sizeof(COMPLEX<double>) * zeroed.Width() * zeroed.Height()), 0);
  }
  int padding = 0;
  for (int y = 0; y < 4 * hp; ++y)
    for (int x = 0; x < 4 * wp; ++x)
      if (y >= 2 * hp || x >= 2 * wp) padding += At(e.masterWorkInc, x, y) != CPX() || At(e.slaveWorkInc, x, y) != CPX();
  EXPECT_EQ(padding, 0);
}
