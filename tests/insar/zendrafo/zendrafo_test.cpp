// ZENDRAFO driven directly on burst layouts from the fixtures: the set-up's
// refusals and derived tables, the output raster set, the mosaics against a
// sum written out over the burst files, the products against window sums
// over the mosaic files, antialias, and failures that end the run.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/types/log_capture.h"
#include "burst_layout.h"
#include "insar/calbrune/common/sin_cos_table.h"
#include "insar/zendrafo/zendrafo.h"
#include "insar/zendrafo/zendrafo_raster.h"
#include "sun_raster_file.h"
#include "support/fp_traps.h"
#include "support/test_support.h"
#include "zendrafo_rig.h"

namespace {

using testsupport::TempDir;
const double kPi = 3.141592653589793;

template <class T>
std::vector<T> Pixels(const std::string& path) {
  SUN_RASTER r = ReadSunRaster(path);
  std::vector<T> v(r.pixels.size() / sizeof(T));
  std::memcpy(static_cast<void*>(v.data()), r.pixels.data(), v.size() * sizeof(T));
  return v;
}

double Wrapped(double a) { return std::remainder(a, 2 * kPi); }

// The log lines of the runs are not the tests' output.
class QUIET_LOG : public ::testing::Environment {
public:
  void SetUp() override {
    global_log.SetScreenLevel(NO_MESSAGE);
    global_log.SetFileLevel(NO_MESSAGE);
  }
};
::testing::Environment* const quiet_log = ::testing::AddGlobalTestEnvironment(new QUIET_LOG);

// The layout written into a fresh directory, with its rig.
struct SCENE {
  TempDir dir;
  BURST_LAYOUT layout;
  LAYOUT_FILES files;
  ZENDRAFO_RIG rig;
  explicit SCENE(const BURST_LAYOUT& l)
      : layout(l), files(WriteBurstLayout(l, dir.path())), rig(l, files, dir.path()) {}
  void Run() {
    FpTraps traps;
    std::unique_ptr<ZENDRAFO> z = rig.Make();
    z->Run();
    z->StopWorkers();
  }
};

// The mosaics written out from the burst files, for bursts of factor 1
// without antialias: every burst in turn, its samples outside the margins
// with valid masks averaged into (or written over) the mosaic.
struct MOSAICS {
  std::vector<int> count;
  std::vector<double> master, slave;
  std::vector<std::complex<double> > interferogram;
};

MOSAICS ExpectedMosaics(const ZENDRAFO_RIG& rig) {
  const BURST_LAYOUT& l = rig.layout;
  const size_t size = static_cast<size_t>(l.width) * l.height;
  MOSAICS e{std::vector<int>(size), std::vector<double>(size), std::vector<double>(size),
            std::vector<std::complex<double> >(size)};
  const bool insar = !rig.master_amplitude_mode;
  for (size_t b = 0; b < l.bursts.size(); ++b) {
    const LAYOUT_BURST& burst = l.bursts[b];
    const std::vector<COMPLEX<short> > m = Pixels<COMPLEX<short> >(rig.files.master[b]);
    const std::vector<COMPLEX<short> > s = Pixels<COMPLEX<short> >(rig.files.slave[b]);
    const std::vector<unsigned char> mm = Pixels<unsigned char>(rig.files.master_mask[b]);
    const std::vector<unsigned char> sm = Pixels<unsigned char>(rig.files.slave_mask[b]);
    for (int i = burst.margin_early_azimuth; i < burst.size_azimuth - burst.margin_late_azimuth; ++i)
      for (int j = burst.margin_near_range; j < burst.size_range - burst.margin_far_range; ++j) {
        const size_t k = static_cast<size_t>(i) * burst.size_range + j;
        if (mm[k] != 1 || (insar && sm[k] != 1)) continue;
        const size_t o = static_cast<size_t>(burst.offset_azimuth + i) * l.width + burst.offset_range + j;
        const std::complex<double> mv(m[k].re, m[k].im), sv = insar ? std::complex<double>(s[k].re, s[k].im) : 0.0;
        if (rig.average) {
          const double n = e.count[o];
          e.count[o] += 1;
          e.master[o] = std::sqrt((e.master[o] * e.master[o] * n + std::norm(mv)) / (n + 1));
          e.slave[o] = std::sqrt((e.slave[o] * e.slave[o] * n + std::norm(sv)) / (n + 1));
          e.interferogram[o] = (e.interferogram[o] * n + mv * std::conj(sv)) / (n + 1);
        } else {
          e.count[o] = 1;
          e.master[o] = std::abs(mv);
          e.slave[o] = std::abs(sv);
          e.interferogram[o] = mv * std::conj(sv);
        }
      }
  }
  return e;
}

void ExpectMosaics(const ZENDRAFO_RIG& rig, const MOSAICS& e) {
  const std::vector<unsigned char> count = Pixels<unsigned char>(rig.Output("mask"));
  const std::vector<float> master = Pixels<float>(rig.Output("master"));
  ASSERT_EQ(count.size(), e.count.size());
  ASSERT_EQ(master.size(), e.count.size());
  const bool insar = !rig.master_amplitude_mode;
  std::vector<float> slave;
  std::vector<COMPLEX<float> > interferogram;
  if (insar) {
    slave = Pixels<float>(rig.Output("slave"));
    interferogram = Pixels<COMPLEX<float> >(rig.Output("raw_interferogram"));
  }
  int wrong = 0;
  for (size_t o = 0; o < e.count.size() && wrong < 10; ++o) {
    // Single precision, stored after each of at most a few steps: within
    // 1e-6 of the amplitudes and of the product of the two.
    bool ok = count[o] == e.count[o] && std::fabs(master[o] - e.master[o]) <= 1e-6 * e.master[o] + 1e-3;
    if (insar) {
      ok = ok && std::fabs(slave[o] - e.slave[o]) <= 1e-6 * e.slave[o] + 1e-3;
      const double scale = 1e-6 * e.master[o] * e.slave[o] + 1e-3;
      ok = ok && std::abs(std::complex<double>(interferogram[o].re, interferogram[o].im) - e.interferogram[o]) <= scale;
    }
    if (!ok) {
      ++wrong;
      ADD_FAILURE() << "sample " << o % rig.layout.width << ", line " << o / rig.layout.width << ": count "
                    << int(count[o]) << " want " << e.count[o] << ", master " << master[o] << " want "
                    << e.master[o];
    }
  }
}

// Two bursts of a beam overlapping by 10 lines, of different gains and
// phases, with a hole in one slave mask inside the overlap.
BURST_LAYOUT OverlapLayout() {
  BURST_LAYOUT l = GridLayout(1, 2, 40, 30, 0, 10);
  l.bursts[1].gain = 0.6;
  l.bursts[1].phase = 0.9;
  l.slave_gain = 0.8;
  l.z_range = 0.02;
  l.bursts[0].slave_holes.push_back(MASK_HOLE{5, 22, 9, 25});
  return l;
}

TEST(ZendrafoMosaics, AverageOverlapsHoldCountTwoAndTheMeans) {
  SCENE scene(OverlapLayout());
  scene.Run();
  ExpectMosaics(scene.rig, ExpectedMosaics(scene.rig));
  // The overlap, lines 20 .. 29: count 2 except where the slave mask of
  // the first burst is 0, which leaves the second alone.
  const std::vector<unsigned char> count = Pixels<unsigned char>(scene.rig.Output("mask"));
  EXPECT_EQ(count[25 * 40 + 20], 2);
  EXPECT_EQ(count[23 * 40 + 7], 1);
  EXPECT_EQ(count[10 * 40 + 7], 1);
}

TEST(ZendrafoMosaics, OverlayAndMargins) {
  BURST_LAYOUT l = OverlapLayout();
  // Cut at mid overlap in azimuth (4 and 6 lines), and a near margin.
  l.bursts[0].margin_late_azimuth = 4;
  l.bursts[1].margin_early_azimuth = 6;
  l.bursts[1].margin_near_range = 3;
  SCENE scene(l);
  scene.rig.average = false;
  scene.Run();
  ExpectMosaics(scene.rig, ExpectedMosaics(scene.rig));
  const std::vector<unsigned char> count = Pixels<unsigned char>(scene.rig.Output("mask"));
  for (unsigned char c : count) EXPECT_LE(c, 1);
  // Line 27 belongs to the second burst but for its near margin, which no
  // burst writes there; line 25 to the first.
  const std::vector<float> master = Pixels<float>(scene.rig.Output("master"));
  EXPECT_NEAR(master[27 * 40 + 20], std::abs(LayoutMaster(l, 1, 20, 27)), 1.0);
  EXPECT_EQ(master[27 * 40 + 1], 0.0f);
  EXPECT_EQ(count[27 * 40 + 1], 0);
  EXPECT_NEAR(master[25 * 40 + 20], std::abs(LayoutMaster(l, 0, 20, 25)), 1.0);
}

TEST(ZendrafoMosaics, MasterAmplitudeModeMakesTwoMosaics) {
  SCENE scene(OverlapLayout());
  scene.rig.master_amplitude_mode = true;
  ZENDRAFO_RIG::TABLES t = scene.rig.Tables();
  // The slave files are never opened.
  for (int b = 0; b < 2; ++b) t.slave[b] = t.slave_mask[b] = STRING(scene.dir.file("none.ras").c_str());
  {
    FpTraps traps;
    std::unique_ptr<ZENDRAFO> z = scene.rig.Make(t);
    z->Run();
  }
  ExpectMosaics(scene.rig, ExpectedMosaics(scene.rig));
  for (const std::string& name : ZendrafoOutputs())
    EXPECT_EQ(testsupport::fileExists(scene.rig.Output(name)), name == "mask" || name == "master") << name;
  SUN_RASTER master = ReadSunRaster(scene.rig.Output("master"));
  EXPECT_EQ(master.type, 99u);
  EXPECT_EQ(master.width, 40u);
  EXPECT_EQ(master.height, 50u);
}

TEST(ZendrafoMosaics, RangeFactorOfAQuarter) {
  // Two beams of bursts sampled 1.25 times coarser than the mosaic: 160
  // burst samples cover 200 mosaic samples, the beams overlapping by 40.
  BURST_LAYOUT l;
  l.width = 360;
  l.height = 24;
  for (int beam = 0; beam < 2; ++beam) {
    LAYOUT_BURST b;
    b.offset_range = 160 * beam;
    b.size_range = 160;
    b.size_azimuth = 24;
    b.range_factor = 1.25f;
    l.bursts.push_back(b);
  }
  l.band = 0.15;
  SCENE scene(l);
  scene.Run();
  const std::vector<float> master = Pixels<float>(scene.rig.Output("master"));
  const std::vector<unsigned char> count = Pixels<unsigned char>(scene.rig.Output("mask"));
  // Away from the burst edges, where the transform's periodic extension
  // rings, the oversampled amplitude is the scene's.
  double sum = 0, error = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 20; x < 340; ++x) {
      if (x >= 140 && x < 220) continue;
      const double want = LayoutAmplitude(l, x, y);
      error += std::pow(master[y * 360 + x] - want, 2);
      sum += want * want;
    }
  EXPECT_LT(std::sqrt(error / sum), 0.01);
  EXPECT_EQ(count[5 * 360 + 100], 1);
  EXPECT_EQ(count[5 * 360 + 180], 2);
  EXPECT_EQ(count[5 * 360 + 300], 1);
}

// The products written out: window sums in double precision over the
// mosaic files with exact sines and cosines, outside every block.
struct PRODUCTS {
  std::vector<float> phase, coherence, dphase, dcoherence, model;
  std::vector<unsigned char> mask;
  std::vector<RGB_TRIPLE> colour;
};

PRODUCTS ExpectedProducts(const ZENDRAFO_RIG& rig, int W, int H) {
  const std::vector<unsigned char> count = Pixels<unsigned char>(rig.Output("mask"));
  const std::vector<float> A = Pixels<float>(rig.Output("master")), B = Pixels<float>(rig.Output("slave"));
  const std::vector<COMPLEX<float> > I = Pixels<COMPLEX<float> >(rig.Output("raw_interferogram"));
  const std::vector<float> Z = Pixels<float>(rig.files.simulated_phase);
  const int lr = rig.looks_range, la = rig.looks_azimuth, sr = rig.subsample_range, sa = rig.subsample_azimuth;
  const int mr = (lr - sr) / 2, ma = (la - sa) / 2;
  const int ow = W / sr / 2 * 2, oh = H / sa / 2 * 2;
  auto poly = [](const std::vector<double>& c, double x) {
    double v = 0;
    for (size_t k = c.size(); k-- > 0;) v = v * x + c[k];
    return -2 * kPi * v;
  };
  PRODUCTS p;
  for (int r = 0; r < oh; ++r)
    for (int c = 0; c < ow; ++c) {
      std::complex<double> flat, diff;
      double Pm = 0, Ps = 0, sum_w = 0;
      int valid = 0;
      for (int line = r * sa - ma; line < r * sa - ma + sa + 2 * ma; ++line) {
        const double q = static_cast<double>(line) / (H - 1);
        for (int k = c * sr - mr; k < (c + 1) * sr + mr; ++k) {
          const int s = std::max(0, std::min(W - 1, k));
          const double Wf = (1 - q) * poly(rig.layout.flat_early, s) + q * poly(rig.layout.flat_late, s);
          sum_w += Wf;
          if (line < 0 || line >= H) continue;
          const size_t o = static_cast<size_t>(line) * W + s;
          const std::complex<double> v(I[o].re, I[o].im);
          flat += v * std::polar(1.0, -Wf);
          diff += v * std::polar(1.0, -static_cast<double>(Z[o]));
          Pm += static_cast<double>(A[o]) * A[o];
          Ps += static_cast<double>(B[o]) * B[o];
          valid += count[o] != 0;
        }
      }
      const double F = lr * la, G = std::max(1.0, 0.5 * F);
      const double d = valid >= G ? valid : F;
      flat /= d;
      diff /= d;
      Pm /= d;
      Ps /= d;
      const double power = std::sqrt((Pm < 0.001 ? 1e10 : Pm) * (Ps < 0.001 ? 1e10 : Ps));
      p.phase.push_back(static_cast<float>(std::arg(flat)));
      p.coherence.push_back(static_cast<float>(std::abs(flat) / power));
      p.dphase.push_back(static_cast<float>(std::arg(diff)));
      p.dcoherence.push_back(static_cast<float>(std::abs(diff) / power));
      p.model.push_back(static_cast<float>(-sum_w / F));
      p.mask.push_back(valid >= G ? 1 : 0);
      const double scale = rig.amplitude_scaling;
      RGB_TRIPLE colour;
      colour.red = static_cast<unsigned char>(std::min(255.0, std::sqrt(Pm) * scale));
      colour.green = static_cast<unsigned char>(std::min(255.0, std::sqrt(Ps) * scale));
      colour.blue = static_cast<unsigned char>(std::min(255.0, (std::sqrt(Pm) + std::sqrt(Ps)) * scale * 0.5));
      p.colour.push_back(colour);
    }
  return p;
}

unsigned char PhaseByte(float phase) {
  return static_cast<unsigned char>(static_cast<int>((static_cast<double>(phase) + kPi) * 256.0 / (2 * kPi)) & 255);
}

TEST(ZendrafoProducts, WindowSumsAcrossBlocks) {
  // 2100 lines at azimuth subsampling 3: 700 output lines in blocks of 666,
  // the looks wider than the subsampling (margins 1 and 0); a flat-earth
  // phase, a simulated phase and a slave of other gain and phase.
  BURST_LAYOUT l = GridLayout(1, 2, 24, 1060, 0, 20);
  l.bursts[1].gain = 0.7;
  l.slave_gain = 0.9;
  l.z0 = 0.5;
  l.z_range = 0.05;
  l.z_azimuth = 0.004;
  l.flat_early = {0.02, 0.003};
  l.flat_late = {-0.01, 0.004};
  l.bursts[0].master_holes.push_back(MASK_HOLE{0, 300, 23, 340});
  SCENE scene(l);
  ZENDRAFO_RIG& rig = scene.rig;
  rig.looks_range = 2;
  rig.subsample_range = 2;
  rig.looks_azimuth = 5;
  rig.subsample_azimuth = 3;
  LogCapture log;
  scene.Run();
  EXPECT_TRUE(HasLine(log.Lines(), "    block   1 / 2"));
  const PRODUCTS e = ExpectedProducts(rig, l.width, l.height);
  const std::vector<float> phase = Pixels<float>(rig.Output("phase_float"));
  const std::vector<float> coherence = Pixels<float>(rig.Output("coherence_float"));
  const std::vector<float> dphase = Pixels<float>(rig.Output("dphase_float"));
  const std::vector<float> dcoherence = Pixels<float>(rig.Output("dcoherence_float"));
  const std::vector<float> model = Pixels<float>(rig.Output("model_phase"));
  const std::vector<unsigned char> mask = Pixels<unsigned char>(rig.Output("insar_mask"));
  const std::vector<unsigned char> phase_byte = Pixels<unsigned char>(rig.Output("phase_byte"));
  const std::vector<unsigned char> coherence_byte = Pixels<unsigned char>(rig.Output("coherence_byte"));
  const std::vector<unsigned char> dphase_byte = Pixels<unsigned char>(rig.Output("dphase_byte"));
  const std::vector<RGB_TRIPLE> colour = Pixels<RGB_TRIPLE>(rig.Output("multitemporal"));
  ASSERT_EQ(phase.size(), 12u * 700u);
  ASSERT_EQ(e.phase.size(), phase.size());
  int wrong = 0, masked = 0;
  for (size_t k = 0; k < phase.size() && wrong < 10; ++k) {
    // The table angles are within pi / 8192 of the exact ones: so are the
    // phases of the sums, and the coherences within that relative error.
    const double angle = kPi / 8192 + 1e-6;
    bool ok = std::fabs(Wrapped(phase[k] - e.phase[k])) <= angle &&
              std::fabs(Wrapped(dphase[k] - e.dphase[k])) <= angle &&
              std::fabs(coherence[k] - e.coherence[k]) <= angle &&
              std::fabs(dcoherence[k] - e.dcoherence[k]) <= angle &&
              std::fabs(model[k] - e.model[k]) <= 1e-6 * std::fabs(e.model[k]) + 1e-6 && mask[k] == e.mask[k] &&
              phase_byte[k] == PhaseByte(phase[k]) && dphase_byte[k] == PhaseByte(dphase[k]) &&
              coherence_byte[k] == static_cast<unsigned char>(coherence[k] * 255.0) &&
              std::abs(colour[k].red - e.colour[k].red) <= 1 && std::abs(colour[k].green - e.colour[k].green) <= 1 &&
              std::abs(colour[k].blue - e.colour[k].blue) <= 1;
    masked += mask[k] == 0;
    if (!ok) {
      ++wrong;
      ADD_FAILURE() << "pixel " << k % 12 << ", line " << k / 12 << ": phase " << phase[k] << " want " << e.phase[k]
                    << ", coherence " << coherence[k] << " want " << e.coherence[k] << ", model " << model[k]
                    << " want " << e.model[k] << ", mask " << int(mask[k]) << " want " << int(e.mask[k]);
    }
  }
  // The hole of 41 lines leaves whole windows without valid samples.
  EXPECT_GE(masked, 12 * 12);
}

TEST(ZendrafoProducts, EqualAndDifferentialPairs) {
  // master = slave, no flat-earth or simulated phase: phase 0, byte 128,
  // coherence byte 254 or 255.
  {
    SCENE scene(GridLayout(1, 2, 32, 24, 0, 6));
    scene.rig.looks_range = scene.rig.looks_azimuth = scene.rig.subsample_range = scene.rig.subsample_azimuth = 2;
    scene.Run();
    const std::vector<float> phase = Pixels<float>(scene.rig.Output("phase_float"));
    const std::vector<unsigned char> phase_byte = Pixels<unsigned char>(scene.rig.Output("phase_byte"));
    const std::vector<unsigned char> coherence = Pixels<unsigned char>(scene.rig.Output("coherence_byte"));
    ASSERT_EQ(phase.size(), 16u * 20u);
    for (size_t k = 0; k < phase.size(); ++k) {
      EXPECT_EQ(phase[k], 0.0f) << k;
      EXPECT_EQ(phase_byte[k], 128) << k;
      EXPECT_GE(coherence[k], 254) << k;
    }
  }
  // slave = master e^(-iZ): differential phase 0 within the table step.
  BURST_LAYOUT l = GridLayout(1, 2, 32, 24, 0, 6);
  l.z0 = -2.0;
  l.z_range = 0.07;
  l.z_azimuth = -0.05;
  l.peak = 30000;
  SCENE scene(l);
  scene.rig.looks_range = scene.rig.looks_azimuth = scene.rig.subsample_range = scene.rig.subsample_azimuth = 2;
  scene.Run();
  const std::vector<float> dphase = Pixels<float>(scene.rig.Output("dphase_float"));
  const std::vector<unsigned char> dcoherence = Pixels<unsigned char>(scene.rig.Output("dcoherence_byte"));
  for (size_t k = 0; k < dphase.size(); ++k) {
    EXPECT_LE(std::fabs(dphase[k]), 2 * kPi / 8192) << k;
    EXPECT_GE(dcoherence[k], 254) << k;
  }
}

TEST(ZendrafoProducts, AntialiasCoversTheWholeMosaic) {
  // Both axes antialiased: mosaics of 80 x 112 for a scene of 40 x 56,
  // products of 20 x 28 at looks and subsampling 2. Output pixel (r, c)
  // covers scene samples 2c, 2c + 1 and lines 2r, 2r + 1 whatever the
  // doubling: its phase is the simulated phase less the flat-earth phase
  // there, and a hole in the last burst's mask shows where it lies.
  BURST_LAYOUT l = GridLayout(1, 2, 40, 32, 0, 8);
  for (LAYOUT_BURST& b : l.bursts) {
    b.doppler = 0.05;
    b.doppler_slope = 1e-3;
    b.doppler_rate = 1e-4;
  }
  l.z0 = 0.3;
  l.z_range = 0.03;
  l.z_azimuth = -0.02;
  l.flat_early = l.flat_late = {0.01, 0.002};
  l.bursts[1].master_holes.push_back(MASK_HOLE{30, 20, 39, 31});  // scene x 30 .. 39, y 44 .. 55
  SCENE scene(l);
  ZENDRAFO_RIG& rig = scene.rig;
  rig.range_antialias = rig.azimuth_antialias = true;
  rig.looks_range = rig.looks_azimuth = rig.subsample_range = rig.subsample_azimuth = 2;
  LogCapture log;
  scene.Run();
  const std::vector<std::string> lines = log.Lines();
  EXPECT_TRUE(HasLine(lines, "ATTENTION: InSAR processing with azimuth antialias"));
  EXPECT_TRUE(HasLine(lines, "Slave De-ramping performed with overall (master) parameters"));
  SUN_RASTER mosaic = ReadSunRaster(rig.Output("raw_interferogram"));
  EXPECT_EQ(mosaic.width, 80u);
  EXPECT_EQ(mosaic.height, 112u);
  SUN_RASTER phase = ReadSunRaster(rig.Output("phase_float"));
  EXPECT_EQ(phase.width, 20u);
  EXPECT_EQ(phase.height, 28u);
  const std::vector<float> phases = Pixels<float>(rig.Output("phase_float"));
  const std::vector<float> dphases = Pixels<float>(rig.Output("dphase_float"));
  const std::vector<float> model = Pixels<float>(rig.Output("model_phase"));
  const std::vector<unsigned char> mask = Pixels<unsigned char>(rig.Output("insar_mask"));
  for (int r = 0; r < 28; ++r)
    for (int c = 0; c < 20; ++c) {
      const size_t k = static_cast<size_t>(r) * 20 + c;
      // The hole covers outputs c >= 15, r >= 22; the oversampled mask is
      // invalid a scene sample further, which half empties c = 14, 15 and
      // r = 21, 22.
      const bool hole = c >= 14 && r >= 21;
      if (c >= 16 && r >= 23) {
        EXPECT_EQ(mask[k], 0) << c << ", " << r;
      }
      if (!hole) {
        EXPECT_EQ(mask[k], 1) << c << ", " << r;
      }
      // The window's mosaic samples 4c .. 4c + 3 lie at scene positions
      // 2c .. 2c + 1.5, their mean at 2c + 0.75; the flat-earth phase is
      // linear, its mean exact.
      const double flat = -2 * kPi * (0.01 + 0.002 * (2 * c + 0.75));
      EXPECT_NEAR(model[k], -flat, 1e-5) << c << ", " << r;
      // The outermost pixels hold the ringing of the transforms at the
      // burst edges.
      if (hole || c == 0 || c == 19 || r == 0 || r == 27) continue;
      // The simulated phase varies by 0.05 rad over a window, and the
      // differential phase takes it at the scene sample at or before.
      const double z = LayoutSimulatedPhase(l, 2 * c + 0.5, 2 * r + 0.5);
      EXPECT_LE(std::fabs(Wrapped(phases[k] - (z - flat))), 0.03) << c << ", " << r;
      EXPECT_LE(std::fabs(dphases[k]), 0.03) << c << ", " << r;
    }
  // The far and late edges of every footprint are never written.
  const std::vector<unsigned char> count = Pixels<unsigned char>(rig.Output("mask"));
  EXPECT_EQ(count[30 * 80 + 79], 0);
  EXPECT_EQ(count[30 * 80 + 78], 1);
  EXPECT_EQ(count[63 * 80 + 40], 1);  // burst 0's last line, burst 1's
  EXPECT_EQ(count[62 * 80 + 40], 2);
}

TEST(ZendrafoProducts, OutputFilesAndSizes) {
  SCENE scene(GridLayout(1, 1, 20, 12, 0, 0));
  scene.rig.range_antialias = true;
  scene.Run();
  for (const std::string& name : ZendrafoOutputs()) {
    SUN_RASTER r = ReadSunRaster(scene.rig.Output(name));
    const bool mosaic = name == "raw_interferogram" || name == "master" || name == "slave" || name == "mask";
    EXPECT_EQ(r.width, mosaic ? 40u : 20u) << name;
    EXPECT_EQ(r.height, 12u) << name;
    EXPECT_EQ(r.map_length, name == "phase_byte" || name == "dphase_byte" ? 768u : 0u) << name;
  }
  // The output size from the mosaic as given: 1001 samples give 500 at
  // subsampling 2 and 332 (333 rounded down to even) at 3.
  BURST_LAYOUT wide;
  wide.width = 1001;
  wide.height = 9;
  SCENE empty(wide);
  for (int sub : {2, 3}) {
    empty.rig.subsample_range = sub;
    std::unique_ptr<ZENDRAFO> z = empty.rig.Make();
    EXPECT_EQ(z->GetOutputWidth(), sub == 2 ? 500 : 332);
    EXPECT_EQ(z->GetOutputHeight(), sub == 2 ? 8 : 8);
  }
}

TEST(ZendrafoProducts, ResultDoesNotDependOnTheWorkers) {
  BURST_LAYOUT l = OverlapLayout();
  l.flat_early = {0.1, 0.01};
  l.flat_late = {0.2, 0.02};
  std::vector<std::string> results;
  for (int count : {1, 3}) {
    WORKER_COUNT workers(count);
    SCENE scene(l);
    scene.rig.looks_range = scene.rig.looks_azimuth = 3;
    scene.Run();
    std::string all;
    for (const std::string& name : ZendrafoOutputs()) all += testsupport::readFile(scene.rig.Output(name));
    results.push_back(all);
  }
  EXPECT_TRUE(results[0] == results[1]);
}

// The products as the window-by-window form gives them, bit for bit: every
// window sample's terms made afresh from the mosaic files (products in
// single precision, the table's sines and cosines), added in the window's
// order (its lines, in each its samples from the first, the edge samples
// repeated) in double precision; mosaic lines outside the files hold zeros.
struct LANDED {
  std::vector<float> phase, coherence, dphase, dcoherence, model;
  std::vector<unsigned char> mask;
  std::vector<RGB_TRIPLE> colour;
};

LANDED LandedProducts(const ZENDRAFO_RIG& rig, const BURST_LAYOUT& l) {
  const int rs = rig.range_antialias ? 2 : 1, as = rig.azimuth_antialias ? 2 : 1;
  const int W = l.width * rs, H = l.height * as;
  const std::vector<unsigned char> count = Pixels<unsigned char>(rig.Output("mask"));
  const std::vector<float> A = Pixels<float>(rig.Output("master")), B = Pixels<float>(rig.Output("slave"));
  const std::vector<COMPLEX<float> > I = Pixels<COMPLEX<float> >(rig.Output("raw_interferogram"));
  const std::vector<float> Z = Pixels<float>(rig.files.simulated_phase);
  const int lr = rig.looks_range * rs, la = rig.looks_azimuth * as;
  const int sr = rig.subsample_range * rs, sa = rig.subsample_azimuth * as;
  const int mr = (lr - sr) / 2, ma = (la - sa) / 2;
  const int ow = l.width / rig.subsample_range / 2 * 2, oh = l.height / rig.subsample_azimuth / 2 * 2;
  auto poly = [](const std::vector<double>& c, double x) {
    double v = 0;
    for (size_t k = c.size(); k-- > 0;) v = v * x + c[k];
    return -2 * kPi * v;
  };
  auto cos_sin = [](double t, float& c, float& s) {
    const double k = t >= 0 ? sin_cos_scale * t + 0.5 : 0.5 - sin_cos_scale * t;
    const int i = static_cast<int>(static_cast<long long>(k) & (SIN_COS_TABLE_SIZE - 1));
    c = cos_table[i];
    s = t >= 0 ? sin_table[i] : -sin_table[i];
  };
  auto limited = [](double v) -> unsigned char { return !(v > 0.0) ? 0 : v > 255.0 ? 255 : static_cast<unsigned char>(v); };
  auto scaled = [&](float amplitude, float scale, float half) -> unsigned char {
    const double product = static_cast<double>(amplitude) * scale * half;
    return product > 255.0 ? 255 : !(product > 0.0) ? 0 : limited(amplitude * scale * half);
  };
  InitSinCosTable();  // the run gave its use up
  LANDED p;
  for (int r = 0; r < oh; ++r)
    for (int c = 0; c < ow; ++c) {
      double x = 0, y = 0, xd = 0, yd = 0, pm = 0, ps = 0, w = 0;
      int valid = 0;
      for (int line = r * sa - ma; line < r * sa - ma + sa + 2 * ma; ++line) {
        const double q = line / (static_cast<double>(as) * (l.height - 1.0));
        const bool inside = line >= 0 && line < H;
        const int zline = line >= 0 ? line / as : -((-line + as - 1) / as);
        for (int k = c * sr - mr; k < (c + 1) * sr + mr; ++k) {
          const int s = std::max(0, std::min(W - 1, k));
          const double Wf = (1 - q) * poly(l.flat_early, static_cast<double>(s) / rs) +
                            q * poly(l.flat_late, static_cast<double>(s) / rs);
          const size_t o = static_cast<size_t>(inside ? line : 0) * W + s;
          const float U = inside ? I[o].re : 0.0f, V = inside ? I[o].im : 0.0f;
          const float Am = inside ? A[o] : 0.0f, As = inside ? B[o] : 0.0f;
          const bool z_inside = zline >= 0 && zline < l.height;
          const float z = z_inside ? Z[static_cast<size_t>(zline) * l.width + s / rs] : 0.0f;
          float cw, sw, cz, sz;
          cos_sin(Wf, cw, sw);
          cos_sin(z, cz, sz);
          x += static_cast<double>(U * cw) + static_cast<double>(V * sw);
          y += static_cast<double>(V * cw) - static_cast<double>(U * sw);
          xd += static_cast<double>(U * cz) + static_cast<double>(V * sz);
          yd += static_cast<double>(V * cz) - static_cast<double>(U * sz);
          pm += Am * Am;
          ps += As * As;
          w += Wf;
          valid += inside && count[o] != 0;
        }
      }
      const float F = static_cast<float>(lr * la);
      const float G = 0.5f * F < 1.0f ? 1.0f : 0.5f * F;
      const double d = valid >= G ? valid : F;
      x /= d, y /= d, xd /= d, yd /= d, pm /= d, ps /= d;
      const double power = std::sqrt((pm < 0.001 ? 1e10 : pm) * (ps < 0.001 ? 1e10 : ps));
      p.phase.push_back(static_cast<float>(std::atan2(y, x)));
      p.coherence.push_back(static_cast<float>(std::sqrt(x * x + y * y) / power));
      p.dphase.push_back(static_cast<float>(std::atan2(yd, xd)));
      p.dcoherence.push_back(static_cast<float>(std::sqrt(xd * xd + yd * yd) / power));
      p.model.push_back(-static_cast<float>(w / F));
      p.mask.push_back(valid >= G ? 1 : 0);
      const float scale = rig.amplitude_scaling;
      const float master = static_cast<float>(std::sqrt(pm)), slave = static_cast<float>(std::sqrt(ps));
      RGB_TRIPLE colour;
      colour.red = scaled(master, scale, 1.0f);
      colour.green = scaled(slave, scale, 1.0f);
      colour.blue = scaled(master + slave, scale, 0.5f);
      p.colour.push_back(colour);
    }
  FreeSinCosTable();
  return p;
}

TEST(ZendrafoProducts, SameBitsAsTheWindowByWindowSums) {
  // Windows wider than the subsampling on both sides and narrower (negative
  // margins), contiguous and strided along range, more windows along a line
  // than are summed at a time, several blocks, range antialias, and windows
  // of more lines than a worker holds the terms of.
  struct CASE {
    const char* name;
    int width, height, bursts, overlap;
    int looks_range, looks_azimuth, subsample_range, subsample_azimuth;
    bool range_antialias;
  } cases[] = {
      {"looks 13 x 3, no subsampling", 610, 40, 2, 4, 13, 3, 1, 1, false},
      {"looks 4 x 20, subsampled 2 x 10, three blocks", 530, 1090, 2, 20, 4, 20, 2, 10, false},
      {"fewer looks than subsampling", 301, 50, 2, 6, 1, 1, 3, 3, false},
      {"range antialias", 140, 30, 2, 4, 3, 2, 2, 2, true},
      {"window lines beyond a worker's budget", 2000, 220, 2, 20, 8, 200, 4, 100, false},
  };
  for (const CASE& c : cases) {
    BURST_LAYOUT l = GridLayout(1, c.bursts, c.width, c.height, 0, c.overlap);
    l.bursts[1].gain = 0.6;
    l.slave_gain = 0.8;
    l.z0 = 0.4;
    l.z_range = 0.03;
    l.z_azimuth = 0.01;
    // Sums of floats' products in double are exact here whatever their
    // order; the flat phase's are not, and where they cancel what is left is
    // their rounding, order by order. So the flat phase crosses zero at the
    // centre of a window of every output line (the middle one), both at the
    // first scene line and at the last.
    const int rs = c.range_antialias ? 2 : 1, sr = c.subsample_range * rs;
    const double x0 = ((c.width / c.subsample_range / 2 * 2) / 2 * sr + (sr - 1) / 2.0) / rs;
    l.flat_early = {-0.004 * x0, 0.004};
    l.flat_late = {-0.003 * x0, 0.003};
    l.bursts[0].master_holes.push_back(MASK_HOLE{0, 5, c.width / 3, 12});
    WORKER_COUNT workers(3);
    SCENE scene(l);
    ZENDRAFO_RIG& rig = scene.rig;
    rig.looks_range = c.looks_range;
    rig.looks_azimuth = c.looks_azimuth;
    rig.subsample_range = c.subsample_range;
    rig.subsample_azimuth = c.subsample_azimuth;
    rig.range_antialias = c.range_antialias;
    rig.amplitude_scaling = 0.02f;
    scene.Run();
    const LANDED e = LandedProducts(rig, l);
    auto same = [&](const char* output, const void* want, size_t bytes) {
      const std::string got = testsupport::readFile(rig.Output(output));
      ASSERT_GE(got.size(), bytes) << c.name << ": " << output;
      EXPECT_EQ(std::memcmp(got.data() + got.size() - bytes, want, bytes), 0) << c.name << ": " << output;
    };
    ASSERT_FALSE(e.phase.empty()) << c.name;
    same("phase_float", e.phase.data(), e.phase.size() * sizeof(float));
    same("coherence_float", e.coherence.data(), e.coherence.size() * sizeof(float));
    same("dphase_float", e.dphase.data(), e.dphase.size() * sizeof(float));
    same("dcoherence_float", e.dcoherence.data(), e.dcoherence.size() * sizeof(float));
    same("model_phase", e.model.data(), e.model.size() * sizeof(float));
    same("insar_mask", e.mask.data(), e.mask.size());
    same("multitemporal", e.colour.data(), e.colour.size() * sizeof(RGB_TRIPLE));
  }
}

TEST(ZendrafoProducts, TwoObjectsShareTheSineTable) {
  // The sine and cosine table is the process's: the first object's stop
  // must not take it from the second, whose multilooking still needs it.
  BURST_LAYOUT l = OverlapLayout();
  l.flat_early = {0.1, 0.01};
  l.flat_late = {0.2, 0.02};
  SCENE first(l), second(l);
  std::unique_ptr<ZENDRAFO> a = first.rig.Make();
  std::unique_ptr<ZENDRAFO> b = second.rig.Make();
  a->Run();
  a->StopWorkers();
  a.reset();
  EXPECT_NE(sin_table, nullptr);
  // A third user, this test: neither b's stop nor its destructor after the
  // stop takes the table from it, and its own release is the last.
  InitSinCosTable();
  b->Run();
  b->StopWorkers();
  b.reset();
  EXPECT_NE(sin_table, nullptr);
  FreeSinCosTable();
  EXPECT_EQ(sin_table, nullptr);
  for (const std::string& name : ZendrafoOutputs())
    EXPECT_TRUE(testsupport::readFile(first.rig.Output(name)) == testsupport::readFile(second.rig.Output(name)))
        << name;
}

TEST(ZendrafoSetUp, DerivedTables) {
  BURST_LAYOUT l;
  l.width = 100;
  l.height = 60;
  for (float factor : {1.0004f, 1.002f}) {
    LAYOUT_BURST b;
    b.offset_range = 10;
    b.offset_azimuth = 5;
    b.size_range = 40;
    b.size_azimuth = 20;
    b.range_factor = factor;
    b.margin_near_range = 3;
    b.margin_early_azimuth = 2;
    b.margin_late_azimuth = 4;
    l.bursts.push_back(b);
  }
  TempDir dir;
  LAYOUT_FILES files;
  files.master = files.master_mask = files.slave = files.slave_mask = {"a", "b"};
  files.doppler_mean = files.doppler_rate = files.doppler_reference_line = {std::vector<double>(40), std::vector<double>(40)};
  ZENDRAFO_RIG rig(l, files, dir.path());
  {
    std::unique_ptr<ZENDRAFO> z = rig.Make();
    const ZENDRAFO::BURSTS& t = z->GetBursts();
    EXPECT_FALSE(t.range_oversample[0]);  // 1.0004 counts as 1
    EXPECT_EQ(t.oversampled_size_range[0], 40);
    EXPECT_TRUE(t.range_oversample[1]);
    EXPECT_EQ(t.oversampled_size_range[1], 41);  // ceil(40.08)
  }
  rig.range_antialias = rig.azimuth_antialias = true;
  std::unique_ptr<ZENDRAFO> z = rig.Make();
  const ZENDRAFO::BURSTS& t = z->GetBursts();
  EXPECT_EQ(z->GetMosaicWidth(), 200);
  EXPECT_EQ(z->GetMosaicHeight(), 120);
  EXPECT_EQ(z->GetOutputWidth(), 100);
  EXPECT_EQ(z->GetOutputHeight(), 60);
  EXPECT_TRUE(t.range_oversample[0]);
  EXPECT_FLOAT_EQ(t.range_factor[0], 2.0008f);
  EXPECT_EQ(t.offset_range[0], 20);
  EXPECT_EQ(t.oversampled_size_range[0], 80);
  EXPECT_EQ(t.margin_near_range[0], 6);
  EXPECT_EQ(t.margin_far_range[0], 1);  // 0 becomes 1
  EXPECT_EQ(t.offset_azimuth[0], 10);
  EXPECT_EQ(t.oversampled_size_azimuth[0], 40);
  EXPECT_FLOAT_EQ(t.azimuth_factor[0], 2.0f);
  EXPECT_EQ(t.margin_early_azimuth[0], 4);
  EXPECT_EQ(t.margin_late_azimuth[0], 8);
}

TEST(ZendrafoSetUp, Refusals) {
  struct CASE {
    const char* text;
    const char* error;
    std::function<void(ZENDRAFO_RIG&, ZENDRAFO_RIG::TABLES&)> change;
  } cases[] = {
      {"Error: sizes of input arrays are inconsistent", "data error",
       [](ZENDRAFO_RIG&, ZENDRAFO_RIG::TABLES& t) { t.slave_mask.Resize(RANGE<int>(0, 1)); }},
      {"Error: sizes of input arrays are inconsistent", "data error",
       [](ZENDRAFO_RIG&, ZENDRAFO_RIG::TABLES& t) { t.margin_late_azimuth.Resize(RANGE<int>(0, 1)); }},
      {"Error: sizes of input arrays for azimuth antilias are inconsistent", "data error",
       [](ZENDRAFO_RIG& r, ZENDRAFO_RIG::TABLES& t) {
         r.azimuth_antialias = true;
         t.doppler_rate[1].Resize(RANGE<int>(0, 39));
       }},
      {"Error: burst 1 does not lie within the mosaic (40 x 50) or has negative margins", "data error",
       [](ZENDRAFO_RIG&, ZENDRAFO_RIG::TABLES& t) { t.offset_azimuth[1] = 21; }},
      {"Error: burst 0 does not lie within the mosaic (40 x 50) or has negative margins", "data error",
       [](ZENDRAFO_RIG&, ZENDRAFO_RIG::TABLES& t) { t.margin_near_range[0] = -1; }},
      {"Error: looks and subsampling factors must be at least 1", "parameter error",
       [](ZENDRAFO_RIG& r, ZENDRAFO_RIG::TABLES&) { r.looks_azimuth = 0; }},
      {"Error: looks and subsampling factors must be at least 1", "parameter error",
       [](ZENDRAFO_RIG& r, ZENDRAFO_RIG::TABLES&) { r.subsample_range = 0; }},
      {"Error: azimuth subsampling factor above 2000 not supported", "parameter error",
       [](ZENDRAFO_RIG& r, ZENDRAFO_RIG::TABLES&) { r.subsample_azimuth = 2001; }},
      {"Error: interferometric processing needs at least 2 lines", "parameter error",
       [](ZENDRAFO_RIG&, ZENDRAFO_RIG::TABLES& t) { t.height = 1; }},
      {"Error: range oversampling factor 0.900000 of burst 1 not supported", "parameter error",
       [](ZENDRAFO_RIG&, ZENDRAFO_RIG::TABLES& t) { t.range_factor[1] = 0.9f; }},
      {"Error: invalid mosaic size 0 x 50", "parameter error",
       [](ZENDRAFO_RIG&, ZENDRAFO_RIG::TABLES& t) { t.width = 0; }},
  };
  SCENE scene(OverlapLayout());
  for (const CASE& c : cases) {
    ZENDRAFO_RIG rig = scene.rig;
    ZENDRAFO_RIG::TABLES t = rig.Tables();
    c.change(rig, t);
    LogCapture log;
    try {
      rig.Make(t);
      ADD_FAILURE() << c.text;
    } catch (const ERROR_EXCEPTION& e) {
      EXPECT_STREQ(e.GetText(), c.error) << c.text;
    }
    EXPECT_TRUE(HasLine(log.Lines(), c.text)) << c.text;
    EXPECT_FALSE(testsupport::fileExists(rig.Output("mask"))) << c.text;
  }
  // A master amplitude run may have a single line.
  ZENDRAFO_RIG rig = scene.rig;
  rig.master_amplitude_mode = true;
  ZENDRAFO_RIG::TABLES t = rig.Tables();
  t.height = 1;
  t.size_azimuth[0] = t.size_azimuth[1] = 1;
  t.offset_azimuth[1] = 0;
  EXPECT_NO_THROW(rig.Make(t));
}

TEST(ZendrafoIo, KindsDirectionsAndMargins) {
  TempDir dir;
  const std::string path = dir.file("io.ras");
  int* file = CreateFloatRasterFile(STRING(path.c_str()), 6, 4, nullptr);
  MATRIX<float> buffer(POINT<int>(0, 0), POINT<int>(5, 3));
  for (int k = 0; k < 24; ++k) buffer.data[k] = static_cast<float>(k + 1);
  ZENDRAFO::IO_THREAD_ARG prototype;
  prototype.file_width = 6;
  prototype.file_height = 4;
  prototype.block_width = 6;
  prototype.block_height = 4;
  prototype.master_amplitude = prototype.simulated_phase = prototype.phase = &buffer;
  for (int k = 0; k < 16; ++k) {
    prototype.handles[k] = file;
    prototype.names[k] = STRING(path.c_str());
  }
  THREADS<ZENDRAFO::IO_THREAD_ARG> io(io_thread, URANGE<unsigned int>(0, 1), prototype, 1, true);
  io.StartPersistent();
  struct CASE {
    int kind, write;
    const char* text;
  } refused[] = {{4, 1, "Error: writing "}, {7, 0, "Error: reading "}, {15, 0, "Error: reading "}};
  for (const CASE& c : refused) {
    io.GetArgument(0).kind = c.kind;
    io.GetArgument(0).write = c.write;
    LogCapture log;
    EXPECT_THROW(io.RunJobs(0, 1), ERROR_I_O) << c.kind;
    EXPECT_TRUE(HasLine(log.Lines(), c.text + path + " not allowed.")) << c.kind;
  }
  // Margins as wide as the block: nothing written, still flushed.
  io.GetArgument(0).kind = 5;
  io.GetArgument(0).write = 1;
  io.GetArgument(0).margin_near = 2;
  io.GetArgument(0).margin_far = 4;
  EXPECT_NO_THROW(io.RunJobs(0, 1));
  EXPECT_EQ(Pixels<float>(path), std::vector<float>(24, 0.0f));
  // Lines 1 and 2, columns 1 .. 3 of the block, at the same place.
  io.GetArgument(0).margin_near = io.GetArgument(0).margin_early = io.GetArgument(0).margin_late = 1;
  io.GetArgument(0).margin_far = 2;
  EXPECT_NO_THROW(io.RunJobs(0, 1));
  std::vector<float> want(24, 0.0f);
  for (int line = 1; line <= 2; ++line)
    for (int column = 1; column <= 3; ++column) want[line * 6 + column] = static_cast<float>(line * 6 + column + 1);
  EXPECT_EQ(Pixels<float>(path), want);
  // A read of kind 1 starting above the file: zeros for the lines outside.
  io.GetArgument(0).kind = 1;
  io.GetArgument(0).write = 0;
  io.GetArgument(0).block_line = -2;
  EXPECT_NO_THROW(io.RunJobs(0, 1));
  EXPECT_EQ(buffer.data[0], 0.0f);
  EXPECT_EQ(buffer.data[5], 0.0f);
  EXPECT_EQ(buffer.data[2 * 6 + 0], 0.0f);
  EXPECT_EQ(buffer.data[3 * 6 + 1], 8.0f);  // file line 1, column 1
  // The refused jobs count as failures of the worker.
  EXPECT_THROW(io.Stop(), const char*);
  CloseRasterFile(file);
}

TEST(ZendrafoFailures, EndTheRunWithTheirError) {
  struct CASE {
    const char* text;
    const char* error;
    std::function<void(SCENE&, ZENDRAFO_RIG::TABLES&)> change;
  } cases[] = {
      // An IO worker's read of a simulated phase one line short.
      {"Error : input number of rows does not match file header : ", "I/O error",
       [](SCENE& s, ZENDRAFO_RIG::TABLES&) {
         std::vector<float> phase(40 * 49, 0.0f);
         s.rig.simulated_phase = s.dir.file("short_phase.ras");
         WriteSunRaster(s.rig.simulated_phase, 40, 49, SUN_RASTER_FLOAT, 4, phase.data());
       }},
      {"Error: cannot open simu phase file ", "I/O error",
       [](SCENE& s, ZENDRAFO_RIG::TABLES&) { s.rig.simulated_phase = s.dir.file("no_phase.ras"); }},
      // A slave burst of another size, and a mask of floats.
      {"Error: burst image ", "data error",
       [](SCENE& s, ZENDRAFO_RIG::TABLES&) {
         std::vector<COMPLEX<short> > small(40 * 29);
         WriteSunRaster(s.files.slave[1], 40, 29, SUN_RASTER_COMPLEX_SHORT, 4, small.data());
       }},
      {"Error: burst mask ", "data error",
       [](SCENE& s, ZENDRAFO_RIG::TABLES&) {
         std::vector<float> floats(40 * 30);
         WriteSunRaster(s.files.master_mask[0], 40, 30, SUN_RASTER_FLOAT, 4, floats.data());
       }},
      // A slave burst file that is not there: the mapping's error.
      {"MEM_MGR: can not open: ", "can not open file",
       [](SCENE& s, ZENDRAFO_RIG::TABLES& t) { t.slave[1] = STRING(s.dir.file("no_burst.ras").c_str()); }},
      {"Error: pointer not correctly initialized: ", "I/O error",
       [](SCENE& s, ZENDRAFO_RIG::TABLES&) { s.rig.dir = s.dir.file("missing"); }},
  };
  for (const CASE& c : cases) {
    SCENE scene(OverlapLayout());
    ZENDRAFO_RIG::TABLES t = scene.rig.Tables();
    c.change(scene, t);
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    {
      FpTraps traps;
      std::unique_ptr<ZENDRAFO> z = scene.rig.Make(t);
      try {
        z->Run();
        ADD_FAILURE() << c.text;
      } catch (const ERROR_EXCEPTION& e) {
        EXPECT_STREQ(e.GetText(), c.error) << c.text;
      }
      // The persistent workers did not fail: their stop reports nothing.
      EXPECT_NO_THROW(z->StopWorkers()) << c.text;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << c.text;
    const std::vector<std::string> lines = log.Lines();
    bool found = false;
    for (const std::string& line : lines) found = found || line.find(c.text) != std::string::npos;
    EXPECT_TRUE(found) << c.text;
  }
}

}  // namespace
