// The per-thread correlator: sample extraction, the FFT correlation with its
// peak and SNR, and the sub-sample evaluator, on small images in memory.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/frame/mem_mgr.h"
#include "base/types/log_capture.h"
#include "insar/calbrune/common/fft_plan.h"
#include "log_lines.h"
#include "insar/calbrune/common/prime_factors.h"
#include "insar/nuvesta/nuvesta_thread.h"
#include "insar/nuvesta/window_correlator.h"
#include "pair_texture.h"
#include "support/wisdom_text.h"

namespace {

const double kPi = 3.141592653589793;

// Images, masks, lag weights, plans and one correlator, as a worker thread
// holds them.
template <class T>
class RIG {
public:
  RIG(int width, int height, int pixel_type, int win_rg, int win_az, double bw_rg = 0.8,
      double bw_az = 0.8)
      : pixel_type_(pixel_type) {
    for (MEM_MGR* image : {&master, &slave})
      image->Allocate(0, 0, width - 1, height - 1, pixel_type == 6 ? MEM_MGR::FLOAT_4 : pixel_type);
    for (MEM_MGR* mask : {&master_mask, &slave_mask}) {
      mask->Allocate(0, 0, width - 1, height - 1, MEM_MGR::U_INT_8);
      std::memset(mask->GetData(), 1, mask->GetLength());
    }
    std::memset(master.GetData(), 0, master.GetLength());
    std::memset(slave.GetData(), 0, slave.GetLength());
    record.ccf_size_rg = 2 * win_rg - 1;
    record.ccf_size_az = 2 * win_az - 1;
    BuildLagWeights(record);
    const int fft_rg = static_cast<int>(OptimiseFftSize(record.ccf_size_rg, 1, 7, 13));
    const int fft_az = static_cast<int>(OptimiseFftSize(record.ccf_size_az, 1, 7, 13));
    plans_[0].reset(new FFT_PLAN(0, fft_rg));
    plans_[1].reset(new FFT_PLAN(0, fft_az));
    plans_[2].reset(new FFT_PLAN(1, fft_rg));
    plans_[3].reset(new FFT_PLAN(1, fft_az));
    c.reset(new WINDOW_CORRELATOR<T>(
        win_rg, win_az, record.ccf_size_rg, record.ccf_size_az, fft_rg, bw_rg, bw_az, 0.3, 1e-8,
        fft_az, record.window_2d_rows, pixel_type, reinterpret_cast<T**>(master.GetRows()),
        reinterpret_cast<T**>(slave.GetRows()), reinterpret_cast<unsigned char**>(master_mask.GetRows()),
        reinterpret_cast<unsigned char**>(slave_mask.GetRows()), width, height, plans_[0].get(),
        plans_[1].get(), plans_[2].get(), plans_[3].get()));
    // As the workers take them.
    EXPECT_TRUE(c->UseLagWeightFactors(record.window_rg_data, record.window_az_data));
  }

  template <class P>
  void Set(MEM_MGR& image, int x, int y, const P& value) {
    std::memcpy(static_cast<unsigned char*>(image.GetRows()[y]) + image.GetPixelSize() * x, &value,
                sizeof(P));
  }
  // Both images from the texture, the slave moved by (dx, dy) whole samples.
  void Texture(int dx, int dy) {
    PAIR_TEXTURE texture(5, 0.38);
    for (int y = 0; y < master.GetHeight(); ++y)
      for (int x = 0; x < master.GetWidth(); ++x) {
        float m = static_cast<float>(10 + texture.Value(x, y));
        float s = static_cast<float>(10 + texture.Value(x - dx, y - dy));
        Set(master, x, y, m);
        Set(slave, x, y, s);
      }
  }
  double MasterValue(int row, int column) { return c->master_spectrum_rows[row][column].re; }

  MEM_MGR master, slave, master_mask, slave_mask;
  NUVESTA_THR_ARG record;
  std::unique_ptr<WINDOW_CORRELATOR<T> > c;

private:
  int pixel_type_;
  std::unique_ptr<FFT_PLAN> plans_[4];
};

}  // namespace

TEST(WindowCorrelator, IdenticalWindowsPeakAtLagZeroWithOne) {
  RIG<float> rig(100, 100, MEM_MGR::FLOAT_4, 16, 16);
  rig.Texture(0, 0);
  EXPECT_EQ(rig.c->ExtractSamples(40, 40), 256);
  double snr = rig.c->Correlate();
  EXPECT_GE(snr, 1.0);
  EXPECT_EQ(rig.c->current_shift[0], 0.0);
  EXPECT_EQ(rig.c->current_shift[1], 0.0);
  // The lag weight of lag 0 is 1; single-precision transforms of 63
  // samples per side err by about 1e-6 of the peak.
  EXPECT_NEAR(rig.c->ccf_rows[15][15], 1.0, 1e-5);
}

TEST(WindowCorrelator, ASlaveMovedByThreeColumnsPeaksAtRangeLagThree) {
  RIG<float> rig(100, 100, MEM_MGR::FLOAT_4, 16, 16);
  rig.Texture(3, 0);  // slave[l][c + 3] = master[l][c]
  rig.c->ExtractSamples(50, 50);
  rig.c->Correlate();
  EXPECT_EQ(rig.c->current_shift[0], 3.0);
  EXPECT_EQ(rig.c->current_shift[1], 0.0);

  RIG<float> rect(100, 100, MEM_MGR::FLOAT_4, 24, 12);
  rect.Texture(-2, 4);
  EXPECT_EQ(rect.c->ccf.Width(), 47);
  EXPECT_EQ(rect.c->ccf.Height(), 23);
  rect.c->ExtractSamples(50, 50);
  rect.c->Correlate();
  EXPECT_EQ(rect.c->current_shift[0], -2.0);
  EXPECT_EQ(rect.c->current_shift[1], 4.0);
}

// Every lag of the surface, its peak and its SNR against the sum over the
// overlap computed directly, for a rectangular window reaching out of the
// image with a masked sample in each image.
TEST(WindowCorrelator, TheWholeSurfaceAgainstADirectSum) {
  const int win_rg = 12, win_az = 9, n = win_rg * win_az;
  RIG<float> rig(60, 60, MEM_MGR::FLOAT_4, win_rg, win_az);
  rig.Texture(2, -1);
  rig.Set(rig.master_mask, 5, 28, static_cast<unsigned char>(0));
  rig.Set(rig.slave_mask, 6, 31, static_cast<unsigned char>(0));
  // Columns -3 .. 8 and lines 26 .. 34 around (3, 30).
  const int x0 = -3, y0 = 26;
  std::vector<double> m(n, 0.0), s(n, 0.0);
  std::vector<bool> usable(n, false);
  double sum_m = 0, sum_s = 0;
  int count = 0;
  for (int v = 0; v < win_az; ++v)
    for (int u = 0; u < win_rg; ++u) {
      const int x = x0 + u, y = y0 + v;
      if (x < 0 || (x == 5 && y == 28) || (x == 6 && y == 31)) continue;
      usable[v * win_rg + u] = true;
      m[v * win_rg + u] = static_cast<float*>(rig.master.GetRows()[y])[x];
      s[v * win_rg + u] = static_cast<float*>(rig.slave.GetRows()[y])[x];
      sum_m += m[v * win_rg + u];
      sum_s += s[v * win_rg + u];
      ++count;
    }
  double var_m = 0, var_s = 0;
  for (int k = 0; k < n; ++k) {
    if (!usable[k]) continue;
    m[k] -= sum_m / count;
    s[k] -= sum_s / count;
    var_m += m[k] * m[k] / n;
    var_s += s[k] * s[k] / n;
  }
  ASSERT_EQ(rig.c->ExtractSamples(3, 30), count);
  EXPECT_NEAR(rig.c->master_variance, var_m, 1e-12 * var_m);
  EXPECT_NEAR(rig.c->slave_variance, var_s, 1e-12 * var_s);
  const double snr = rig.c->Correlate();

  double peak = 0, total = 0;
  int peak_rg = 0, peak_az = 0;
  for (int lag_az = -(win_az - 1); lag_az <= win_az - 1; ++lag_az)
    for (int lag_rg = -(win_rg - 1); lag_rg <= win_rg - 1; ++lag_rg) {
      double sum = 0;
      for (int v = 0; v < win_az; ++v)
        for (int u = 0; u < win_rg; ++u)
          if (u + lag_rg >= 0 && u + lag_rg < win_rg && v + lag_az >= 0 && v + lag_az < win_az)
            sum += m[v * win_rg + u] * s[(v + lag_az) * win_rg + u + lag_rg];
      const double expected = sum / (n * std::sqrt(var_m * var_s));
      const int j = lag_az + win_az - 1, i = lag_rg + win_rg - 1;
      // Single-precision transforms of 24 x 18 samples: measured 7e-8 of
      // the peak of 1.
      EXPECT_NEAR(rig.c->ccf_rows[j][i] * rig.record.window_2d_rows[j][i], expected, 1e-6)
          << "lag " << lag_rg << ", " << lag_az;
      total += std::fabs(expected);
      if (std::fabs(expected) > peak) {
        peak = std::fabs(expected);
        peak_rg = lag_rg;
        peak_az = lag_az;
      }
    }
  EXPECT_EQ(peak_rg, 2);
  EXPECT_EQ(peak_az, -1);
  EXPECT_EQ(rig.c->current_shift[0], peak_rg);
  EXPECT_EQ(rig.c->current_shift[1], peak_az);
  EXPECT_NEAR(snr, peak / (total / ((2 * win_rg - 1) * (2 * win_az - 1))), 1e-4 * snr);
}

namespace {

// Measured plans may differ by one least-significant bit between runs: the
// plans of the lengths below (39, 48, 75, 80) come from this fixed wisdom.
const char kWisdom[] =
    "(fftw-3.3.10 fftwf_wisdom #x9e7d4dee #xdb14fed1 #x34bf76a4 #xeb6e8fdf\n"
    "  (fftwf_codelet_t2fv_4_avx 0 #x11bdd #x11bdd #x0 #x40687bbb #xedc77049 #x88509e23 #xfb87dcf6)\n"
    "  (fftwf_codelet_n1bv_13_sse2 0 #x11bdd #x11bdd #x0 #xae855c28 #x6d2732ff #x73c3e55d #xa9eaad6a)\n"
    "  (fftwf_codelet_t2bv_4_avx 0 #x11bdd #x11bdd #x0 #xdf0cdce4 #x66cb836c #x3d49a5ef #x37f111bf)\n"
    "  (fftwf_codelet_n1bv_15_sse2 0 #x11bdd #x11bdd #x0 #x68ed51a3 #x71784f18 #x1d42c15e #xa49a10c7)\n"
    "  (fftwf_codelet_n2bv_12_avx 0 #x11bdd #x11bdd #x0 #xdc60dab6 #xcb6adbfa #x6144492f #xfef5d29f)\n"
    "  (fftwf_codelet_n2fv_12_avx 0 #x11bdd #x11bdd #x0 #x7403c955 #xa8b18459 #x668fd4f2 #xec9f1486)\n"
    "  (fftwf_codelet_t1buv_3_sse2 0 #x11bdd #x11bdd #x0 #x7369de08 #x2ceb1ac8 #xf20674b1 #x0e3d9fed)\n"
    "  (fftwf_codelet_n1fv_13_sse2 0 #x11bdd #x11bdd #x0 #x6f331b32 #x0059ffe1 #xd6d538a3 #x7d08490b)\n"
    "  (fftwf_codelet_n1fv_15_sse2 0 #x11bdd #x11bdd #x0 #x5d910936 #x73c9599e #xf32a0036 #x50625a7c)\n"
    "  (fftwf_codelet_t2fv_20_avx 0 #x11bdd #x11bdd #x0 #xb5945728 #x34cbc646 #xbada9167 #xfbd5e37d)\n"
    "  (fftwf_codelet_t1fuv_5_sse2 0 #x11bdd #x11bdd #x0 #xe1438ede #x40237563 #xb68f1e37 #x7152ef55)\n"
    "  (fftwf_codelet_n2bv_4_avx 0 #x11bdd #x11bdd #x0 #xd12bcb71 #xeee99e20 #x5f1399e4 #x5ab100a4)\n"
    "  (fftwf_codelet_n2fv_4_avx 0 #x11bdd #x11bdd #x0 #xcd0efdf6 #x8f79ae45 #xe039b2b7 #xbdd2e3b0)\n"
    "  (fftwf_codelet_t1buv_5_sse2 0 #x11bdd #x11bdd #x0 #xbcc386ee #xf55bc23c #x852f5b9e #x9d7e753a)\n"
    "  (fftwf_codelet_t2bv_20_avx 0 #x11bdd #x11bdd #x0 #x22959717 #xc82f1461 #x9af321fb #xd19f81ae)\n"
    "  (fftwf_codelet_t1fuv_3_sse2 0 #x11bdd #x11bdd #x0 #xfa791d08 #x01e3f1b5 #x4287ed37 #x3e730d84)\n"
    ")\n";

// The correlation as the landed program ran it, written out: double work
// areas of fft_size_az x fft_size_rg, every column and row through a plan
// holder's own buffers, each transform's output stored in double.
struct LANDED_SURFACE {
  std::vector<double> ccf;
  double shift[2], snr;
};

template <class T>
LANDED_SURFACE LandedCorrelate(const WINDOW_CORRELATOR<T>& c) {
  const int nr = c.fft_size_rg, na = c.fft_size_az;
  std::vector<COMPLEX<double> > m(static_cast<size_t>(nr) * na), s(m.size()), x(m.size());
  for (int j = 0; j < na; ++j)
    for (int i = 0; i < nr; ++i) {
      m[j * nr + i] = c.master_spectrum_rows[j][i];
      s[j * nr + i] = c.slave_spectrum_rows[j][i];
    }
  FFT_PLAN fwd_rg(0, nr), fwd_az(0, na), bwd_rg(1, nr), bwd_az(1, na);
  auto columns = [&](std::vector<COMPLEX<double> >& a, FFT_PLAN& plan, int first, int count) {
    for (int i = first; i < first + count; ++i) {
      for (int j = 0; j < na; ++j) plan.in[j] = COMPLEX<float>(static_cast<float>(a[j * nr + i].re),
                                                               static_cast<float>(a[j * nr + i].im));
      plan.Execute();
      for (int j = 0; j < na; ++j) a[j * nr + i] = COMPLEX<double>(plan.out[j].re, plan.out[j].im);
    }
  };
  columns(m, fwd_az, 0, c.win_size_rg);
  columns(s, fwd_az, c.win_size_rg - 1, c.win_size_rg);
  std::vector<COMPLEX<float> > mr(nr);
  for (int j = 0; j < na; ++j) {
    for (int i = 0; i < nr; ++i)
      fwd_rg.in[i] = COMPLEX<float>(static_cast<float>(m[j * nr + i].re), static_cast<float>(m[j * nr + i].im));
    fwd_rg.Execute();
    for (int i = 0; i < nr; ++i) mr[i] = fwd_rg.out[i];
    for (int i = 0; i < nr; ++i)
      fwd_rg.in[i] = COMPLEX<float>(static_cast<float>(s[j * nr + i].re), static_cast<float>(s[j * nr + i].im));
    fwd_rg.Execute();
    for (int i = 0; i < nr; ++i) {
      const double m_re = mr[i].re, m_im = mr[i].im, s_re = fwd_rg.out[i].re, s_im = fwd_rg.out[i].im;
      bwd_rg.in[i] = COMPLEX<float>(static_cast<float>(s_re * m_re + s_im * m_im),
                                    static_cast<float>(s_im * m_re - s_re * m_im));
    }
    bwd_rg.Execute();
    for (int i = 0; i < nr; ++i) x[j * nr + i] = COMPLEX<double>(bwd_rg.out[i].re, bwd_rg.out[i].im);
  }
  columns(x, bwd_az, 0, c.ccf_size_rg);
  const double scale = static_cast<double>(c.n_fft_samples) * c.n_win_samples *
                       std::sqrt(c.master_variance * c.slave_variance);
  LANDED_SURFACE r;
  double peak = 0, sum = 0;
  int peak_i = c.win_size_rg - 1, peak_j = c.win_size_az - 1;
  for (int j = 0; j < c.ccf_size_az; ++j)
    for (int i = 0; i < c.ccf_size_rg; ++i) {
      const double v = x[j * nr + i].re / scale;
      r.ccf.push_back(v);
      sum += std::fabs(v);
      if (std::fabs(v) > peak) {
        peak = std::fabs(v);
        peak_i = i;
        peak_j = j;
      }
    }
  const double mean = sum / c.n_ccf_samples;
  r.snr = mean > 0 ? peak / mean : 0;
  r.shift[0] = peak_i - (c.win_size_rg - 1);
  r.shift[1] = peak_j - (c.win_size_az - 1);
  for (int j = 0; j < c.ccf_size_az; ++j)
    for (int i = 0; i < c.ccf_size_rg; ++i) r.ccf[j * c.ccf_size_rg + i] /= c.lag_weights[j][i];
  return r;
}

}  // namespace

// Windows of a textured pair with mask holes, inside and across the image
// edges, one after the other on the same correlator (what one window leaves
// must not reach the next): surface and peak bit for bit as the landed
// double work areas gave them, the SNR to the rounding of its sum (four
// interleaved sums instead of one: at most n_ccf_samples ulp). The row
// kernels for any processor give the same bits as the AVX2 ones. The
// window sizes leave columns after the blocks of eight (37), rows after the
// steps of four (37) and transform lengths after the steps of four (75);
// the surface of 64 x 96 (127 x 191, transforms of 128 x 192) is too large
// to keep its column transforms whole and is laid out block by block; a
// window of 3 x 2 leaves a surface narrower than one block of eight
// and shorter than one step of four (5 x 3).
TEST(WindowCorrelator, SameBitsAsTheLandedCorrelation) {
  ASSERT_TRUE(testsupport::ImportWisdomText(kWisdom));
  struct CASE {
    int win_rg, win_az;
    double dx, dy;
  };
  for (const CASE& k : {CASE{24, 20, 1.3, -0.6}, CASE{37, 40, -4.7, 2.2}, CASE{40, 37, 2.6, -1.9},
                        CASE{64, 96, 3.4, -2.1}, CASE{3, 2, 0.6, -0.4}}) {
    RIG<float> rig(100, 90, MEM_MGR::FLOAT_4, k.win_rg, k.win_az);
    PAIR_TEXTURE texture(5, 0.38);
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 100; ++x) {
        rig.Set(rig.master, x, y, static_cast<float>(10 + texture.Value(x, y)));
        rig.Set(rig.slave, x, y, static_cast<float>(10 + texture.Value(x - k.dx, y - k.dy)));
        if ((x * 7 + y * 3) % 29 == 0) rig.Set(rig.master_mask, x, y, static_cast<unsigned char>(0));
        if ((x * 5 + y * 11) % 31 == 0) rig.Set(rig.slave_mask, x, y, static_cast<unsigned char>(0));
      }
    WINDOW_CORRELATOR<float>& c = *rig.c;
    const int centres[][2] = {{50, 45}, {5, 8}, {96, 30}, {60, 88}, {30, 40}};
    for (const auto& centre : centres) {
      const std::string where = std::to_string(k.win_rg) + " x " + std::to_string(k.win_az) + " at " +
                                std::to_string(centre[0]) + ", " + std::to_string(centre[1]);
      ASSERT_GT(c.ExtractSamples(centre[0], centre[1]), 0) << where;
      const LANDED_SURFACE landed = LandedCorrelate(c);
      nuvesta_wide_rows = false;
      const double plain_snr = c.Correlate();
      const std::vector<double> plain(c.ccf.data, c.ccf.data + c.n_ccf_samples);
      nuvesta_wide_rows = true;
      const double snr = c.Correlate();
      ASSERT_GT(snr, 0.0) << where;
      EXPECT_EQ(std::memcmp(&snr, &plain_snr, sizeof snr), 0) << where;
      EXPECT_EQ(std::memcmp(c.ccf.data, plain.data(), sizeof(double) * plain.size()), 0) << where;
      EXPECT_NEAR(snr, landed.snr, c.n_ccf_samples * 2.3e-16 * landed.snr) << where;
      EXPECT_EQ(c.current_shift[0], landed.shift[0]) << where;
      EXPECT_EQ(c.current_shift[1], landed.shift[1]) << where;
      int differing = 0;
      for (int j = 0; j < c.ccf_size_az; ++j)
        differing += std::memcmp(c.ccf_rows[j], &landed.ccf[static_cast<size_t>(j) * c.ccf_size_rg],
                                 sizeof(double) * c.ccf_size_rg) != 0;
      EXPECT_EQ(differing, 0) << where;
    }
  }
}

// Weights that are not the product of the factors given are read from the
// table, in the AVX2 form too: one weight changed, inside or on any edge of
// the table (31 x 23), must reach the surface.
TEST(WindowCorrelator, LagWeightsOtherThanTheProductOfTheFactorsComeFromTheTable) {
  const int changed[][2] = {{9, 14}, {0, 0}, {0, 30}, {22, 0}, {22, 30}, {22, 17}, {5, 30}};
  for (const auto& at : changed) {
    const std::string where = std::to_string(at[0]) + ", " + std::to_string(at[1]);
    RIG<float> rig(60, 60, MEM_MGR::FLOAT_4, 16, 12);
    rig.Texture(2, -1);
    WINDOW_CORRELATOR<float>& c = *rig.c;
    ASSERT_EQ(c.ccf_size_az, 23);
    ASSERT_EQ(c.ccf_size_rg, 31);
    rig.record.window_2d_rows[at[0]][at[1]] *= 0.75;
    EXPECT_FALSE(c.UseLagWeightFactors(rig.record.window_rg_data, rig.record.window_az_data)) << where;
    ASSERT_GT(c.ExtractSamples(30, 30), 0);
    const LANDED_SURFACE landed = LandedCorrelate(c);
    ASSERT_GT(c.Correlate(), 0.0);
    EXPECT_EQ(std::memcmp(c.ccf.data, landed.ccf.data(), sizeof(double) * landed.ccf.size()), 0) << where;
  }
}

TEST(WindowCorrelator, AWindowOutsideHasNoSamplesAndNoSignal) {
  RIG<float> rig(64, 64, MEM_MGR::FLOAT_4, 8, 8);
  rig.Texture(0, 0);
  rig.c->ccf_rows[0][0] = 123;
  rig.c->current_shift[0] = 5;
  rig.c->current_shift[1] = 6;
  for (int centre : {-100, 80, 2000000000}) {
    EXPECT_EQ(rig.c->ExtractSamples(centre, 30), 0);
    EXPECT_EQ(rig.c->master_variance, 0.0);
    EXPECT_EQ(rig.c->slave_variance, 0.0);
    EXPECT_EQ(rig.c->Correlate(), -1.0);
  }
  EXPECT_EQ(rig.c->ccf_rows[0][0], 123);
  EXPECT_EQ(rig.c->current_shift[0], 5);
  EXPECT_EQ(rig.c->current_shift[1], 6);
}

// Means of the usable samples are removed from them only: the part of the
// window outside the image, and masked samples, stay 0.
TEST(WindowCorrelator, OutsideAndMaskedPositionsStayZero) {
  RIG<float> rig(64, 64, MEM_MGR::FLOAT_4, 16, 16);
  rig.Texture(0, 0);
  rig.Set(rig.master_mask, 3, 32, static_cast<unsigned char>(255));  // usable too
  rig.Set(rig.slave_mask, 4, 32, static_cast<unsigned char>(0));
  // Columns -8 .. 7: the first 8 lie outside the image.
  EXPECT_EQ(rig.c->ExtractSamples(0, 32), 8 * 16 - 1);
  double sum = 0;
  for (int k = 0; k < 16; ++k)
    for (int j = 0; j < 16; ++j) {
      double v = rig.MasterValue(k, j);
      if (j < 8) {
        EXPECT_EQ(v, 0.0);
      }
      sum += v;
    }
  // Line 32 is window line 8; column 4 is window column 12.
  EXPECT_EQ(rig.MasterValue(8, 12), 0.0);
  EXPECT_EQ(rig.c->slave_window_rows[8][12].re, 0.0);
  EXPECT_NE(rig.MasterValue(8, 11), 0.0);
  // The usable samples are mean-free (values near 10, 127 of them).
  EXPECT_NEAR(sum, 0.0, 1e-9);
}

TEST(WindowCorrelator, PixelValuesOfTheThreeTypes) {
  LogCapture log;
  {
    RIG<float> rig(4, 4, MEM_MGR::FLOAT_4, 2, 2);
    const float values[4] = {-3.5f, 1.0f, 2.0f, 0.5f};  // mean 0: no absolute value
    for (int i = 0; i < 4; ++i) rig.Set(rig.master, i % 2, i / 2, values[i]);
    EXPECT_EQ(rig.c->ExtractSamples(1, 1), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.MasterValue(i / 2, i % 2), values[i]);
    // A signalling NaN enters as 0, counted, and raises no trap.
    std::uint32_t snan = 0x7f800001u;
    rig.Set(rig.master, 0, 0, snan);
    EXPECT_EQ(rig.c->ExtractSamples(1, 1), 4);
    EXPECT_EQ(rig.MasterValue(0, 0), -(0.0 + 1.0 + 2.0 + 0.5) / 4);
  }
  {
    RIG<COMPLEX<short> > rig(4, 4, MEM_MGR::COMPLEX_INT_16, 2, 2);
    rig.Set(rig.master, 0, 0, COMPLEX<short>(3, -4));
    rig.Set(rig.master, 1, 0, COMPLEX<short>(-5, 12));
    EXPECT_EQ(rig.c->ExtractSamples(1, 1), 4);
    const double mean = (5.0 + 13.0) / 4;
    EXPECT_DOUBLE_EQ(rig.MasterValue(0, 0), 5.0 - mean);
    EXPECT_DOUBLE_EQ(rig.MasterValue(0, 1), 13.0 - mean);
    EXPECT_DOUBLE_EQ(rig.MasterValue(1, 0), -mean);
  }
  {
    RIG<COMPLEX<FLOAT_2> > rig(4, 4, MEM_MGR::COMPLEX_FLOAT_2, 2, 2);
    auto half = [](std::uint16_t re, std::uint16_t im) {
      return COMPLEX<FLOAT_2>(FLOAT_2::FromBits(re), FLOAT_2::FromBits(im));
    };
    rig.Set(rig.master, 0, 0, half(0x3C00, 0x0000));  // 1
    rig.Set(rig.master, 1, 0, half(0x8000, 0x0000));  // -2^-15: amplitude 2^-15
    rig.Set(rig.master, 0, 1, half(0x0001, 0x0000));  // 2^-15 (1 + 1/1024)
    rig.Set(rig.master, 1, 1, half(0x7C00, 0x3C00));  // infinity: 0
    EXPECT_EQ(rig.c->ExtractSamples(1, 1), 4);
    const double a = std::ldexp(1.0, -15), b = std::ldexp(1.0 + 1.0 / 1024, -15);
    const double mean = (1 + a + b) / 4;
    EXPECT_DOUBLE_EQ(rig.MasterValue(0, 0), 1 - mean);
    EXPECT_DOUBLE_EQ(rig.MasterValue(0, 1), a - mean);
    EXPECT_DOUBLE_EQ(rig.MasterValue(1, 0), b - mean);
    EXPECT_DOUBLE_EQ(rig.MasterValue(1, 1), -mean);
    rig.Set(rig.master, 1, 1, half(0x3C00, 0x7E00));  // NaN imaginary part: 0
    EXPECT_EQ(rig.c->ExtractSamples(1, 1), 4);
    EXPECT_DOUBLE_EQ(rig.MasterValue(1, 1), -mean);
  }
  int invalid = 0;
  for (const std::string& line : log.Lines())
    if (line == "ALARM : types : ERROR: invalid number") ++invalid;
  EXPECT_EQ(invalid, 3);
}

// With even sizes one line or column more lies before the centre.
// Complex 16-bit pixels of every magnitude up to the type's limits, with
// mask holes, in windows inside, across each edge and at the corners: the
// extraction with its amplitudes in the AVX2 form lays the same values and
// finds the same count and variances as the form for any processor.
TEST(WindowCorrelator, ExtractionOfComplexShortsInBothForms) {
  const int width = 45, height = 40;
  RIG<COMPLEX<short> > rig(width, height, MEM_MGR::COMPLEX_INT_16, 13, 11);
  std::mt19937 random(3);
  std::uniform_int_distribution<int> part(-32768, 32767);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      rig.Set(rig.master, x, y, COMPLEX<short>(static_cast<short>(part(random)), static_cast<short>(part(random))));
      rig.Set(rig.slave, x, y, COMPLEX<short>(static_cast<short>(part(random) / 64), static_cast<short>(x - y)));
      if ((x * 5 + y * 3) % 17 == 0) rig.Set(rig.slave_mask, x, y, static_cast<unsigned char>(0));
    }
  rig.Set(rig.master, 2, 3, COMPLEX<short>(-32768, -32768));
  WINDOW_CORRELATOR<COMPLEX<short> >& c = *rig.c;
  const int centres[][2] = {{20, 20}, {2, 20}, {43, 15}, {20, 1}, {30, 39}, {0, 0}, {44, 39}, {6, 5}};
  for (const auto& centre : centres) {
    std::vector<COMPLEX<double> > plain;
    int plain_count = 0;
    double plain_variance[2] = {0, 0};
    for (const bool wide : {false, true}) {
      nuvesta_wide_rows = wide;
      const int count = c.ExtractSamples(centre[0], centre[1]);
      std::vector<COMPLEX<double> > laid;
      for (int r = 0; r < c.fft_size_az; ++r)
        for (int k = 0; k < c.fft_size_rg; ++k) {
          laid.push_back(c.master_spectrum_rows[r][k]);
          laid.push_back(c.slave_spectrum_rows[r][k]);
        }
      if (!wide) {
        plain = laid;
        plain_count = count;
        plain_variance[0] = c.master_variance;
        plain_variance[1] = c.slave_variance;
        continue;
      }
      EXPECT_EQ(count, plain_count) << centre[0] << ", " << centre[1];
      EXPECT_EQ(c.master_variance, plain_variance[0]) << centre[0] << ", " << centre[1];
      EXPECT_EQ(c.slave_variance, plain_variance[1]) << centre[0] << ", " << centre[1];
      EXPECT_EQ(std::memcmp(laid.data(), plain.data(), sizeof(COMPLEX<double>) * laid.size()), 0)
          << centre[0] << ", " << centre[1];
    }
  }
  nuvesta_wide_rows = true;
}

TEST(WindowCorrelator, WindowExtentAroundItsCentre) {
  for (int size : {32, 33}) {
    RIG<float> rig(200, 200, MEM_MGR::FLOAT_4, size, size);
    std::memset(rig.master_mask.GetData(), 0, rig.master_mask.GetLength());
    for (int y = 0; y < 200; ++y)
      for (int x : {83, 84, 115, 116}) rig.Set(rig.master_mask, x, y, static_cast<unsigned char>(1));
    // 32: columns and lines 84 .. 115; 33: 84 .. 116.
    EXPECT_EQ(rig.c->ExtractSamples(100, 100), size == 32 ? 2 * 32 : 3 * 33) << size;
  }
}

TEST(WindowCorrelator, WindowsLieAtZeroAndSizeMinusOneInCleanWorkAreas) {
  RIG<float> rig(100, 100, MEM_MGR::FLOAT_4, 32, 32);
  rig.Texture(0, 0);
  // What an earlier window's transforms left is cleared.
  rig.c->ExtractSamples(40, 60);
  rig.c->Correlate();
  rig.c->ExtractSamples(50, 50);
  COMPLEX<double>** m = rig.c->master_spectrum_rows;
  COMPLEX<double>** s = rig.c->slave_spectrum_rows;
  int outside = 0, inside = 0;
  for (int j = 0; j < rig.c->fft_size_az; ++j)
    for (int i = 0; i < rig.c->fft_size_rg; ++i) {
      bool in_slave = j >= 31 && j <= 62 && i >= 31 && i <= 62;
      bool in_master = j <= 31 && i <= 31;
      if (!in_slave && s[j][i].re != 0) ++outside;
      if (!in_master && m[j][i].re != 0) ++outside;
      if (in_slave && s[j][i].re != 0) ++inside;
      if (s[j][i].im != 0 || m[j][i].im != 0) ++outside;
    }
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(inside, 32 * 32);
}

TEST(WindowCorrelator, AnUnsupportedPixelTypeFailsOnItsFirstSample) {
  LogCapture log;
  RIG<float> rig(16, 16, 6, 4, 4);
  try {
    rig.c->ExtractSamples(8, 8);
    FAIL() << "no throw";
  } catch (const char* text) {
    EXPECT_STREQ(text, "not supported pixel type");
  }
  EXPECT_TRUE(HasLine(log.Lines(), "ALARM : types : ERROR : unsupported pixel type"));
}

namespace {

// A surface of the correlator's size from a function of the two lags.
template <class F>
void FillSurface(WINDOW_CORRELATOR<float>& c, F f) {
  for (int j = 0; j < c.ccf_size_az; ++j)
    for (int i = 0; i < c.ccf_size_rg; ++i)
      c.ccf_rows[j][i] = f(i - (c.win_size_rg - 1), j - (c.win_size_az - 1));
}

double Sinc(double t) { return t == 0 ? 1.0 : std::sin(kPi * t) / (kPi * t); }

double Bump(int lag_rg, int lag_az) {
  return std::exp(-0.1 * (lag_rg - 1) * (lag_rg - 1) - 0.07 * (lag_az + 0.5) * (lag_az + 0.5));
}

}  // namespace

TEST(EvaluateSubPixel, BandwidthOneOnAnIntegerLagGivesTheSurfaceValue) {
  RIG<float> rig(32, 32, MEM_MGR::FLOAT_4, 8, 6, 1.0, 1.0);
  FillSurface(*rig.c, Bump);
  rig.c->trial_shift[0] = 2;
  rig.c->trial_shift[1] = -1;
  ASSERT_TRUE(rig.c->EvaluateSubPixel());
  // The other taps are sin(pi n) / (pi n), of order 1e-17.
  EXPECT_NEAR(rig.c->result[0], Bump(2, -1), 1e-14);
  EXPECT_NEAR(rig.c->kernel_norm, 1.0, 1e-14);
}

TEST(EvaluateSubPixel, HalfBandwidthWidensTheKernels) {
  RIG<float> rig(32, 32, MEM_MGR::FLOAT_4, 8, 6, 0.5, 0.5);
  FillSurface(*rig.c, Bump);
  rig.c->trial_shift[0] = 0;
  rig.c->trial_shift[1] = 0;
  ASSERT_TRUE(rig.c->EvaluateSubPixel());
  double qs = 0, qw = 0;
  for (int lag = -7; lag <= 7; ++lag) qs += Sinc(0.5 * lag) * Sinc(0.5 * lag);
  for (int lag = -5; lag <= 5; ++lag) qw += Sinc(0.5 * lag) * Sinc(0.5 * lag);
  EXPECT_GT(Sinc(0.5), 0.6366);  // the taps at lags +-1: 2 / pi
  EXPECT_NEAR(rig.c->kernel_norm, std::sqrt(qs * qw), 1e-14);
  double v = 0;
  for (int la = -5; la <= 5; ++la)
    for (int lr = -7; lr <= 7; ++lr) v += Sinc(0.5 * la) * Bump(lr, la) * Sinc(0.5 * lr);
  EXPECT_NEAR(rig.c->result[0], v / std::sqrt(qs * qw), 1e-13);
}

// Value and slopes at a point off the lag grid, by the kernels written out:
// unit sinc kernels for the value, and for each slope the kernel slope over
// the raw length plus the correction sum(u ds) / Q^1.5 times the kernel.
TEST(EvaluateSubPixel, ValueAndSlopesAsTheKernelsDefineThem) {
  const double bw_rg = 0.8, bw_az = 0.6, p_rg = 0.37, p_az = -1.21;
  RIG<float> rig(32, 32, MEM_MGR::FLOAT_4, 8, 6, bw_rg, bw_az);
  FillSurface(*rig.c, Bump);
  rig.c->trial_shift[0] = p_rg;
  rig.c->trial_shift[1] = p_az;
  ASSERT_TRUE(rig.c->EvaluateSubPixel());
  struct KERNEL {
    std::vector<double> unit, slope;  // u, then D = -ds / N + k u
    double norm;
  };
  auto kernel = [](int win, double p, double bw) {
    KERNEL k;
    double q = 0;
    std::vector<double> raw, ds;
    for (int lag = -(win - 1); lag <= win - 1; ++lag) {
      const double x = (lag - p) * bw, theta = kPi * x;
      raw.push_back(Sinc(x));
      ds.push_back(bw * (theta * std::cos(theta) - std::sin(theta)) / (x * theta));
      q += raw.back() * raw.back();
    }
    k.norm = std::sqrt(q);
    double correction = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
      k.unit.push_back(raw[i] / k.norm);
      correction += k.unit[i] * ds[i];
    }
    correction /= std::pow(q, 1.5);
    for (size_t i = 0; i < raw.size(); ++i) k.slope.push_back(-ds[i] / k.norm + correction * k.unit[i]);
    return k;
  };
  const KERNEL rg = kernel(8, p_rg, bw_rg), az = kernel(6, p_az, bw_az);
  double value = 0, slope_rg = 0, slope_az = 0;
  for (int j = 0; j < 11; ++j)
    for (int i = 0; i < 15; ++i) {
      const double f = Bump(i - 7, j - 5);
      value += az.unit[j] * f * rg.unit[i];
      slope_rg += az.unit[j] * f * rg.slope[i];
      slope_az += az.slope[j] * f * rg.unit[i];
    }
  // Double-precision sums of 165 terms of order 1: 1e-15.
  EXPECT_NEAR(rig.c->result[0], value, 1e-13);
  EXPECT_NEAR(rig.c->result[1], slope_rg, 1e-13);
  EXPECT_NEAR(rig.c->result[2], slope_az, 1e-13);
  EXPECT_NEAR(rig.c->kernel_norm, rg.norm * az.norm, 1e-13);
  // Neither slope vanishes here, so both terms are tried.
  EXPECT_GT(std::fabs(slope_rg), 1e-3);
  EXPECT_GT(std::fabs(slope_az), 1e-3);
}

TEST(EvaluateSubPixel, SymmetricSurfaceHasNoSlopeAtLagZero) {
  RIG<float> rig(32, 32, MEM_MGR::FLOAT_4, 8, 6, 0.8, 0.8);
  FillSurface(*rig.c, [](int lr, int la) { return std::exp(-0.1 * lr * lr) * (1 + 0.05 * la); });
  rig.c->trial_shift[0] = 0;
  rig.c->trial_shift[1] = 0.3;
  ASSERT_TRUE(rig.c->EvaluateSubPixel());
  EXPECT_NEAR(rig.c->result[1], 0.0, 1e-15);
  EXPECT_GT(std::fabs(rig.c->result[2]), 1e-3);
}

// Bandwidth 0 in azimuth: every tap 1, the slope along it exactly 0 and the
// value the length-normalised sum along azimuth.
TEST(EvaluateSubPixel, ZeroBandwidthSumsAlongThatDirection) {
  RIG<float> rig(32, 32, MEM_MGR::FLOAT_4, 8, 6, 0.8, 0.0);
  FillSurface(*rig.c, Bump);
  rig.c->trial_shift[0] = 0.25;
  rig.c->trial_shift[1] = 1.7;
  ASSERT_TRUE(rig.c->EvaluateSubPixel());
  EXPECT_EQ(rig.c->result[2], 0.0);
  double qs = 0, v = 0;
  for (int lr = -7; lr <= 7; ++lr) qs += Sinc(0.8 * (lr - 0.25)) * Sinc(0.8 * (lr - 0.25));
  for (int la = -5; la <= 5; ++la)
    for (int lr = -7; lr <= 7; ++lr) v += Bump(lr, la) * Sinc(0.8 * (lr - 0.25));
  EXPECT_NEAR(rig.c->result[0], v / std::sqrt(qs) / std::sqrt(11.0), 1e-13);
  EXPECT_NEAR(rig.c->kernel_norm, std::sqrt(qs) * std::sqrt(11.0), 1e-13);
}

// Taps too far apart for their squares to stay above 0: no division by a
// kernel length of 0, and the last result kept.
TEST(EvaluateSubPixel, AKernelOfLengthZeroIsReported) {
  RIG<float> rig(32, 32, MEM_MGR::FLOAT_4, 8, 6, 1e170, 0.8);
  FillSurface(*rig.c, Bump);
  rig.c->result[0] = 7;
  rig.c->kernel_norm = 3;
  rig.c->trial_shift[0] = 0.5;
  rig.c->trial_shift[1] = 0.5;
  EXPECT_FALSE(rig.c->EvaluateSubPixel());
  EXPECT_EQ(rig.c->result[0], 7);
  EXPECT_EQ(rig.c->kernel_norm, 3);
  // On an integer lag the centre tap is 1; slopes of huge arguments stay
  // finite.
  rig.c->trial_shift[0] = 1;
  ASSERT_TRUE(rig.c->EvaluateSubPixel());
  EXPECT_TRUE(std::isfinite(rig.c->result[1]));
}

namespace {

// The evaluator and search as first written: sinc kernels by sin and cos
// calls of their own and the products by MATRIX::MatMult. The fast
// evaluator must give the same bits, so the searched shifts stay the
// program's to the last digit.
struct PLAIN_EVALUATOR {
  static double Sinc(double t) { return t == 0.0 ? 1.0 : std::sin(t * kPi) / (t * kPi); }
  static double SincSlope(double t) {
    if (t == 0.0) return 0.0;
    const double theta = t * kPi;
    if (std::fabs(t) > 1e150) return (std::cos(theta) - std::sin(theta) / theta) / t;
    const double denominator = t * theta;
    if (denominator == 0.0) return 0.0;
    return (theta * std::cos(theta) - std::sin(theta)) / denominator;
  }
  // products, if given: the surface times the range kernel (H values),
  // then the azimuth kernel times the surface (W values).
  template <class T>
  static bool Evaluate(const WINDOW_CORRELATOR<T>& c, const MATRIX<double>& ccf, const double p[2],
                       double result[3], double& norm, std::vector<double>* products = nullptr) {
    const int w = c.ccf_size_rg, h = c.ccf_size_az;
    MATRIX<double> u, v, du, dv, sr, as, value, rs, azs;
    u.Create(POINT<int>(0, 0), POINT<int>(0, w - 1));
    du.Create(POINT<int>(0, 0), POINT<int>(0, w - 1));
    v.Create(POINT<int>(0, 0), POINT<int>(h - 1, 0));
    dv.Create(POINT<int>(0, 0), POINT<int>(h - 1, 0));
    std::vector<double> x(w), y(h);
    for (int i = 0; i < w; ++i) x[i] = ((i + 1 - c.win_size_rg) - p[0]) * c.rel_bandwidth_rg;
    for (int j = 0; j < h; ++j) y[j] = ((j + 1 - c.win_size_az) - p[1]) * c.rel_bandwidth_az;
    double qs = 0, qw = 0;
    for (int i = 0; i < w; ++i) u.data[i] = Sinc(x[i]);
    for (int j = 0; j < h; ++j) v.data[j] = Sinc(y[j]);
    for (int i = 0; i < w; ++i) qs += u.data[i] * u.data[i];
    for (int j = 0; j < h; ++j) qw += v.data[j] * v.data[j];
    if (!(qs > 0.0) || !(qw > 0.0)) return false;
    const double ns = std::sqrt(qs), nw = std::sqrt(qw);
    for (int i = 0; i < w; ++i) u.data[i] *= 1.0 / ns;
    for (int j = 0; j < h; ++j) v.data[j] *= 1.0 / nw;
    sr.MatMult(ccf, u);
    as.MatMult(v, ccf);
    if (products != nullptr) {
      products->assign(sr.data, sr.data + h);
      products->insert(products->end(), as.data, as.data + w);
    }
    value.MatMult(v, sr);
    for (int i = 0; i < w; ++i) du.data[i] = c.rel_bandwidth_rg * SincSlope(x[i]);
    for (int j = 0; j < h; ++j) dv.data[j] = c.rel_bandwidth_az * SincSlope(y[j]);
    double k_rg = 0, k_az = 0;
    for (int i = 0; i < w; ++i) k_rg += u.data[i] * du.data[i];
    for (int j = 0; j < h; ++j) k_az += v.data[j] * dv.data[j];
    k_rg /= std::pow(qs, 1.5);
    k_az /= std::pow(qw, 1.5);
    for (int i = 0; i < w; ++i) {
      u.data[i] *= k_rg;
      du.data[i] = du.data[i] * (-1.0 / ns) + u.data[i];
    }
    for (int j = 0; j < h; ++j) {
      v.data[j] *= k_az;
      dv.data[j] = dv.data[j] * (-1.0 / nw) + v.data[j];
    }
    rs.MatMult(as, du);
    azs.MatMult(dv, sr);
    result[0] = value.data[0];
    result[1] = rs.data[0];
    result[2] = azs.data[0];
    norm = nw * ns;
    return true;
  }
};

}  // namespace

// Windows of a textured pair moved by a fraction of a sample, at two
// window sizes and bandwidths: every evaluation the search makes, and the
// search's end, bit for bit against the plain evaluator.
TEST(EvaluateSubPixel, SameBitsAsThePlainEvaluatorOverWholeSearches) {
  struct CASE {
    int side, win_rg, win_az;
    double bw_rg, bw_az, dx, dy;
  };
  // The last surface, 191 x 199 doubles, is large enough for the sweep
  // that reads it once for both products, and leaves columns and rows
  // after its blocks of 4 and 8.
  const CASE cases[] = {{120, 16, 16, 0.8, 0.8, 0.3, -1.4},
                        {120, 32, 16, 0.6, 1.0, -2.45, 0.7},
                        {120, 13, 21, 1.0, 0.5, 0.0, 0.5},
                        {220, 96, 100, 0.8, 0.7, 0.6, -1.3}};
  for (const CASE& k : cases) {
    RIG<float> rig(k.side, k.side, MEM_MGR::FLOAT_4, k.win_rg, k.win_az, k.bw_rg, k.bw_az);
    PAIR_TEXTURE texture(5, 0.38);
    for (int y = 0; y < k.side; ++y)
      for (int x = 0; x < k.side; ++x) {
        rig.Set(rig.master, x, y, static_cast<float>(10 + texture.Value(x, y)));
        rig.Set(rig.slave, x, y, static_cast<float>(10 + texture.Value(x - k.dx, y - k.dy)));
      }
    WINDOW_CORRELATOR<float>& c = *rig.c;
    int evaluations = 0;
    for (int centre = k.side / 4; centre <= 3 * k.side / 4; centre += k.side / 6) {
      ASSERT_GT(c.ExtractSamples(centre, k.side - centre), 0);
      ASSERT_GT(c.Correlate(), 0.0);
      MATRIX<double> surface;
      surface.Create(POINT<int>(0, 0), POINT<int>(c.ccf_size_rg - 1, c.ccf_size_az - 1));
      std::memcpy(surface.data, c.ccf.data, sizeof(double) * c.n_ccf_samples);
      // The search's own path, each point re-evaluated the plain way.
      const double start[2] = {c.current_shift[0], c.current_shift[1]};
      double best = 0;
      ASSERT_TRUE(SearchSubPixel(c, best));
      double p[2] = {start[0], start[1]}, r[3], norm, plain_best = 0, step = 0.3, dir[2] = {0, 0};
      bool done = false;
      for (int trial = -1; trial < 100 && !done; ++trial) {
        const double q[2] = {trial < 0 ? p[0] : p[0] + step * dir[0], trial < 0 ? p[1] : p[1] + step * dir[1]};
        ASSERT_TRUE(PLAIN_EVALUATOR::Evaluate(c, surface, q, r, norm));
        ++evaluations;
        if (trial >= 0 && plain_best >= r[0]) {
          step *= 0.5;
        } else {
          plain_best = r[0];
          p[0] = q[0];
          p[1] = q[1];
          if (std::fabs(r[1]) < 2.2250738585072014e-308 && std::fabs(r[2]) < 2.2250738585072014e-308) break;
          const double length = std::hypot(r[1], r[2]);
          dir[0] = r[1] / length;
          dir[1] = r[2] / length;
        }
        done = step <= 1e-8;
      }
      EXPECT_EQ(best, plain_best) << centre;
      EXPECT_EQ(c.trial_shift[0], p[0]) << centre;
      EXPECT_EQ(c.trial_shift[1], p[1]) << centre;
      EXPECT_EQ(c.kernel_norm, norm) << centre;
      // The two products themselves, bit for bit: a term added out of
      // order in a leftover row or column, where the kernels are small,
      // seldom reaches the search's results.
      const double q[2] = {start[0] + 0.31, start[1] - 0.47};
      c.trial_shift[0] = q[0];
      c.trial_shift[1] = q[1];
      ASSERT_TRUE(c.EvaluatePrepared());
      std::vector<double> products;
      ASSERT_TRUE(PLAIN_EVALUATOR::Evaluate(c, surface, q, r, norm, &products));
      EXPECT_EQ(std::memcmp(c.surface_range.data, products.data(), sizeof(double) * c.ccf_size_az), 0) << centre;
      EXPECT_EQ(std::memcmp(c.azimuth_surface.data, products.data() + c.ccf_size_az,
                            sizeof(double) * c.ccf_size_rg), 0) << centre;
    }
    EXPECT_GT(evaluations, 4 * 20);
  }
}

// Grids of windows over a textured pair moved by a fraction of a sample,
// with mask holes, run by the workers as the program runs them: on one
// worker with the row kernels in the form for any processor, and on 1, 4
// (which divides neither the 13 window rows nor the 169 windows, nor the
// 5 and 25 of the second grid) and 15 workers in the AVX2 form. The six
// outputs agree byte for byte. The second grid's surfaces (191 x 191) are
// swept once for both products in the AVX2 form; the third's rows (39
// samples) leave a remainder after the AVX2 steps of eight and four.
TEST(NuvestaThread, TheOutputsAreTheSameBytesOnAnyWorkerCount) {
  struct GRID {
    int width, height, w, rows, first, spacing, settled;
  };
  for (const GRID& g : {GRID{150, 140, 24, 13, 12, 10, 100}, GRID{300, 290, 96, 5, 48, 50, 15},
                        GRID{130, 120, 20, 11, 10, 10, 100}}) {
    SCOPED_TRACE("windows of " + std::to_string(g.w));
    const int width = g.width, height = g.height, w = g.w;
    RIG<float> rig(width, height, MEM_MGR::FLOAT_4, w, w);
    PAIR_TEXTURE texture(5, 0.38);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        rig.Set(rig.master, x, y, static_cast<float>(10 + texture.Value(x, y)));
        rig.Set(rig.slave, x, y, static_cast<float>(10 + texture.Value(x - 1.35, y + 0.6)));
        if ((x * 7 + y * 3) % 23 == 0) rig.Set(rig.master_mask, x, y, static_cast<unsigned char>(0));
      }
    NUVESTA_THR_ARG& record = rig.record;
    const unsigned int rows = static_cast<unsigned int>(g.rows);
    record.first_rg_sample = record.first_az_sample = g.first;
    record.win_spacing_rg = record.win_spacing_az = g.spacing;
    record.n_win_rg = g.rows;
    record.win_size_rg = record.win_size_az = w;
    record.fft_size_rg = rig.c->fft_size_rg;
    record.fft_size_az = rig.c->fft_size_az;
    record.rel_bandwidth_rg = record.rel_bandwidth_az = 0.8;
    record.master = &rig.master;
    record.slave = &rig.slave;
    record.master_mask = &rig.master_mask;
    record.slave_mask = &rig.slave_mask;
    unsigned n_threads = 1;
    record.n_threads = &n_threads;
    MEM_MGR outputs[6];
    MEM_MGR** fields[6] = {&record.valid_samples, &record.cc_status, &record.rg_shift,
                           &record.az_shift,      &record.cc_coef,   &record.snr};
    for (int k = 0; k < 6; ++k) {
      outputs[k].Allocate(0, 0, record.n_win_rg - 1, rows - 1, k == 1 ? MEM_MGR::U_INT_8 : MEM_MGR::FLOAT_4);
      *fields[k] = &outputs[k];
    }
    const auto run = [&](int workers, bool wide) {
      for (MEM_MGR& o : outputs) std::memset(o.GetData(), 0xa5, o.GetLength());
      nuvesta_wide_rows = wide;
      std::atomic<unsigned long> next_window(0);
      record.next_window = &next_window;
      record.n_windows = static_cast<unsigned long>(record.n_win_rg) * rows;
      THREADS<NUVESTA_THR_ARG> pool(nuvesta_thread, URANGE<unsigned int>(0, rows), record, workers);
      n_threads = static_cast<unsigned>(pool.GetCount());
      pool.Run();
      nuvesta_wide_rows = true;
      std::vector<std::vector<unsigned char> > bytes;
      for (MEM_MGR& o : outputs) {
        const unsigned char* data = static_cast<const unsigned char*>(o.GetData());
        bytes.emplace_back(data, data + o.GetLength());
      }
      return bytes;
    };
    const std::vector<std::vector<unsigned char> > plain = run(1, false);
    int settled = 0;
    for (unsigned long k = 0; k < plain[1].size(); ++k) settled += plain[1][k] == NUVESTA_OK;
    EXPECT_GT(settled, g.settled);  // the searches ran, not only refusals
    for (int workers : {1, 4, 15}) {
      const std::vector<std::vector<unsigned char> > wide = run(workers, true);
      for (int k = 0; k < 6; ++k)
        EXPECT_TRUE(wide[k] == plain[k]) << "output " << k << ", " << workers << " workers";
    }
  }
}
