// The workers of resample on generated scenes (tests/insar/fixtures): the
// exact cases of the cubic kernel, the fractions that round to the next
// sample, the mask window, the Doppler steering of a chirp against its
// closed form, and results that do not depend on the number of workers.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "annotation/qma_enumerations.h"
#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/threads.h"
#include "base/pool/parameter_pool.h"
#include "insar/calbrune/common/fdc.h"
#include "insar/resample/half_float.h"
#include "insar/resample/mapping.h"
#include "insar/resample/resample_kernel.h"
#include "insar/resample/resample_thread.h"
#include "band_limited_field.h"
#include "resample_scene.h"
#include "support/test_support.h"

namespace {

const double kPi = 3.141592653589793;
typedef std::complex<double> CPX;

// Keys' six-point kernel, written out here beside the code's tables.
double Keys(double h) {
  const double a = std::fabs(h);
  if (a <= 1) return (4 * a * a * a - 7 * a * a + 3) / 3;
  if (a <= 2) return (-7 * a * a * a + 36 * a * a - 59 * a + 30) / 12;
  if (a <= 3) return (a * a * a - 8 * a * a + 21 * a - 18) / 12;
  return 0;
}

// A scene written by the fixture, mapped, and resampled on THREADS.
class SCENE_RUN {
public:
  SCENE_RUN() {
    global_log.Open(dir.file("log").c_str(), "test", NO_MESSAGE, WARNING);
    scene.width = scene.height = 48;
    scene.kernel = "cubic_convolution";
    scene.kernel_length = 6;
    scene.kernel_positions = 16;
  }
  ~SCENE_RUN() { global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE); }

  void Write() {
    WriteResampleScene(scene, dir.path());
    if (varied_doppler) {
      // Three polynomials of three coefficients, 0.012 s and 0.018 s apart:
      // over a scene of 53 lines the centroid moves by hundreds of Hz along
      // each line and each column.
      PARAMETER_POOL_READ_WRITE_CHANGE pool(dir.file("slave.pool").c_str());
      const double t0 = RESAMPLE_FIRST_AZ_TIME;
      ChangeDopplerModel(pool, {t0, t0 + 0.012, t0 + 0.03}, RESAMPLE_FIRST_RG_TIME + 1e-5,
                         {{375, 1e7, 2e11}, {900, -6e6, -1e11}, {150, 3e6, 4e11}});
      pool.Commit();
    }
    if (drifting_mapping) {
      // By default the range shift changes by 0.004 samples from line to
      // line and the azimuth shift by 0.006 lines from sample to sample:
      // the range table of a column changes every few lines, its window's
      // column now and then.
      PARAMETER_POOL_READ_WRITE_CHANGE pool(dir.file("insar.pool").c_str());
      ARRAY<double> rg(RANGE<int>(0, 6)), az(RANGE<int>(0, 6));
      const double range[] = {scene.shift_rg, drift_rg, scene.stretch_rg, 0, 0, 0};
      const double azimuth[] = {scene.shift_az, scene.stretch_az, drift_az, 0, 0, 0};
      for (int k = 0; k < 6; ++k) {
        rg[k] = range[k];
        az[k] = azimuth[k];
      }
      pool.Change_FLT_15_V("respl_poly_rg", rg);
      pool.Change_FLT_15_V("respl_poly_az", az);
      pool.Commit();
    }
    slave.MapSunRasterFile(dir.file("slave.ras").c_str(), 0);
    slave.GetNumRecMatrix(0, 0);
    PARAMETER_POOL pool(dir.file("slave.pool").c_str());
    fdc.ReadFromParameterPool(pool);
    fdc.t_az_start = RESAMPLE_FIRST_AZ_TIME;
    fdc.t_rg_start = RESAMPLE_FIRST_RG_TIME;
    mode.ReadFromParameterPool(pool, STRING(""));
    if (matrix_mapping)
      mapping.reset(new MAPPING_MATRIX(dir.file("rg_shift.ras").c_str(), dir.file("az_shift.ras").c_str(),
                                       scene.subsampling_rg, scene.subsampling_az));
    else
      mapping.reset(new MAPPING_POLYNOMIAL(dir.file("insar.pool").c_str()));
    KernelType type;
    type.SetByName(STRING(scene.kernel.c_str()));
    kernel.Init(type, scene.kernel_length, scene.kernel_positions, std::stof(scene.kernel_coefficient));
  }

  void AddMask(int x, int y) {
    mask_in.Allocate(0, 0, slave.GetWidth() - 1, slave.GetHeight() - 1, MEM_MGR::U_INT_8);
    std::memset(mask_in.GetData(), 1, mask_in.GetLength());
    mask_in.Row<unsigned char>(y)[x] = 0;
    has_mask = true;
  }

  // shared: the workers take the lines unit by unit, as the program's do.
  void Run(int workers = 3, bool ps_mode = false, bool shared = false) {
    const int w = static_cast<int>(slave.GetWidth()), h = static_cast<int>(slave.GetHeight());
    out.Allocate(0, 0, w - 1, h - 1, static_cast<int>(slave.GetPixelType()));
    std::memset(out.GetData(), 0, out.GetLength());
    mask_out.Allocate(0, 0, w - 1, h - 1, MEM_MGR::U_INT_8);
    std::memset(mask_out.GetData(), 0, mask_out.GetLength());
    RESAMPLE_THR_ARG arg;
    arg.Init(&slave, has_mask ? &mask_in : nullptr, w, h, &out, &mask_out, w, h, mapping.get(), &kernel, &fdc, &mode,
             ps_mode);
    RESAMPLE_LINES lines(URANGE<unsigned int>(0, h));
    if (shared) arg.shared_lines = &lines;
    THREADS<RESAMPLE_THR_ARG> pool(resample_thread, URANGE<unsigned int>(0, h), arg, workers);
    pool.Run();
  }

  COMPLEX<short> In(int x, int y) const { return slave.Row<COMPLEX<short> >(y)[x]; }
  COMPLEX<short> Out(int x, int y) const { return out.Row<COMPLEX<short> >(y)[x]; }
  int Mask(int x, int y) const { return mask_out.Row<unsigned char>(y)[x]; }
  CPX OutValue(int x, int y) const { return CPX(Out(x, y).re, Out(x, y).im); }

  testsupport::TempDir dir;
  RESAMPLE_SCENE scene;
  MEM_MGR slave, mask_in, out, mask_out;
  bool has_mask = false;
  FDC fdc;
  QMA::ImageMode mode;
  bool matrix_mapping = false;  // the shift matrices, else the polynomials
  bool varied_doppler = false;  // a centroid that changes along both axes, else the scene's
  bool drifting_mapping = false;  // polynomials whose shifts change along both axes, else the scene's
  double drift_rg = 0.004;        // samples of range shift per line, when drifting
  double drift_az = 0.006;        // lines of azimuth shift per sample, when drifting
  std::unique_ptr<MAPPING_BASE> mapping;
  RESAMPLE_KERNEL kernel;
};

bool Same(COMPLEX<short> a, COMPLEX<short> b) { return a.re == b.re && a.im == b.im; }

// Slave position (k + dx, i + dy) inside h < xs < W - h, h < ys < H - h
// with h = 3: the sample at the offset, mask 1; every other pixel 0 with
// mask 0. A fraction of at least 1 - 0.5 / 16 takes table 0 of the next
// sample, whose window leaves the slave one column and line earlier.
TEST(ResampleWorkers, CubicKernelIsExactOnWholeSamples) {
  struct CASE {
    double dx, dy;
    int ox, oy;         // the sample taken: (k + ox, i + oy)
    int last_k, last_i;  // the last pixel computed; the first are 3 - ox, 3 - oy + ...
    int first_k, first_i;
  } cases[] = {{0, 0, 0, 0, 44, 44, 4, 4},       // 3 < k < 45
               {1, 0, 1, 0, 43, 44, 3, 4},       // 3 <= k <= W - 5
               {0, -2, 0, -2, 44, 46, 4, 6},
               {0.999, 0.97, 1, 1, 43, 43, 3, 3}};  // 0.97 16 + 0.5 = 16.02: the next line
  for (const CASE& c : cases) {
    SCENE_RUN run;
    run.scene.shift_rg = c.dx;
    run.scene.shift_az = c.dy;
    run.Write();
    run.Run();
    for (int i = 0; i < 48; ++i)
      for (int k = 0; k < 48; ++k) {
        const bool inside = k >= c.first_k && k <= c.last_k && i >= c.first_i && i <= c.last_i;
        if (inside) {
          ASSERT_TRUE(Same(run.Out(k, i), run.In(k + c.ox, i + c.oy))) << c.dx << " " << c.dy << " " << k << " " << i;
          ASSERT_EQ(run.Mask(k, i), 1);
        } else {
          ASSERT_TRUE(Same(run.Out(k, i), COMPLEX<short>(0, 0))) << c.dx << " " << c.dy << " " << k << " " << i;
          ASSERT_EQ(run.Mask(k, i), 0);
        }
      }
  }
}

// With a Doppler centroid the window one sample further on keeps the
// phase of its own taps: the centre tap's sample turned by a (fy - 1), a
// = 2 pi f / prf, fy the fraction of the wanted line. Input and output
// rounding: 1 unit per part.
TEST(ResampleWorkers, NextSampleTableKeepsTheDopplerPhaseOfItsTaps) {
  SCENE_RUN run;
  run.scene.shift_rg = 0.999;
  run.scene.shift_az = 0.99;
  run.scene.doppler = 200;
  run.scene.imaging_mode = "SM";
  run.Write();
  run.Run();
  const CPX turn = std::polar(1.0, 2 * kPi * 200 / RESAMPLE_PRF * (0.99 - 1));
  for (int i = 3; i <= 43; ++i)
    for (int k = 3; k <= 43; ++k) {
      const CPX expected = CPX(run.In(k + 1, i + 1).re, run.In(k + 1, i + 1).im) * turn;
      ASSERT_NEAR(run.OutValue(k, i).real(), expected.real(), 1.0) << k << " " << i;
      ASSERT_NEAR(run.OutValue(k, i).imag(), expected.imag(), 1.0) << k << " " << i;
    }
}

// A 0 byte of the input mask clears the mask of every pixel whose 6 x 6
// window holds it; the value is computed all the same.
TEST(ResampleWorkers, MaskWindow) {
  SCENE_RUN run;
  run.Write();
  run.AddMask(20, 30);
  run.Run();
  for (int i = 4; i <= 44; ++i)
    for (int k = 4; k <= 44; ++k) {
      const bool covered = k >= 20 - 3 && k <= 20 + 2 && i >= 30 - 3 && i <= 30 + 2;
      ASSERT_EQ(run.Mask(k, i), covered ? 0 : 1) << k << " " << i;
      ASSERT_TRUE(Same(run.Out(k, i), run.In(k, i)));
    }
}

// A chirp whose frequency is the Doppler model, linear in azimuth time,
// seen at sub-sample positions of every fraction (stretch). Against
// A e^(i psi(ys)) of the fixture's closed form, with the rate term
// (non-stripmap slave); stripmap and PS mode drop it, which leaves the
// chirp times sum over the azimuth taps of w_m e^(-i b (fy^2 - d^2)), b =
// pi rate / r^2, with Keys' weights of the table used. Oversampling 2
// halves the line spacing: steering follows the line rate prf
// oversampling. Bound per part: the output rounding 0.5, plus the input
// rounding 0.5 sqrt 2 through weights of absolute sums up to 1.375 in each
// direction.
TEST(ResampleWorkers, SteeringFollowsTheDopplerModel) {
  const double bound = 0.5 + 0.5 * std::sqrt(2.0) * 1.375 * 1.375;
  struct CASE {
    const char* mode;
    bool ps_mode;
    double oversampling;
    bool rate_term;
  } cases[] = {{"TS", false, 1, true}, {"TS", false, 2, true}, {"SM", false, 1, false}, {"TS", true, 1, false}};
  for (const CASE& c : cases) {
    SCENE_RUN run;
    RESAMPLE_SCENE& s = run.scene;
    s.content = "chirp";
    s.amplitude = 10000;
    s.doppler = 300;
    s.doppler_rate = 40000;
    s.imaging_mode = c.mode;
    s.oversampling = c.oversampling;
    s.shift_rg = 0.3;
    s.shift_az = -0.4;
    s.stretch_rg = 0.021;
    s.stretch_az = 0.023;
    run.Write();
    run.Run(3, c.ps_mode);
    const double r = RESAMPLE_PRF * c.oversampling, b = kPi * s.doppler_rate / (r * r);
    double largest_drop = 0;
    int computed = 0;
    for (int i = 0; i < 48; ++i)
      for (int k = 0; k < 48; ++k) {
        if (run.Mask(k, i) == 0) continue;
        ++computed;
        const double ys = i + s.shift_az + s.stretch_az * i, t = ys / r;
        const CPX chirp = std::polar(s.amplitude, 2 * kPi * (s.doppler * t + 0.5 * s.doppler_rate * t * t));
        CPX expected = chirp;
        if (!c.rate_term) {
          int iy = static_cast<int>(ys), table = static_cast<int>((ys - iy) * 16 + 0.5);
          double fy = ys - iy;
          if (table == 16) {
            table = 0;
            fy -= 1;
          }
          CPX sum = 0;
          for (int d = -2; d <= 3; ++d) sum += Keys(d - table / 16.0) * std::polar(1.0, -b * (fy * fy - d * d));
          expected = chirp * sum;
        }
        largest_drop = std::fmax(largest_drop, std::abs(expected - chirp));
        ASSERT_NEAR(run.OutValue(k, i).real(), expected.real(), bound) << c.mode << " " << k << " " << i;
        ASSERT_NEAR(run.OutValue(k, i).imag(), expected.imag(), bound) << c.mode << " " << k << " " << i;
      }
    EXPECT_GT(computed, 30 * 30);
    // Without the rate term the result leaves the chirp far beyond the
    // bound: the cases tell the two apart.
    if (!c.rate_term) {
      EXPECT_GT(largest_drop, 10 * bound) << c.mode;
    }
  }
}

// The same scene on 1, 4 and 7 workers over their own ranges and on 4 and
// 15 taking the lines unit by unit, Kaiser kernel with the rate term and a
// mask: the same bytes.
TEST(ResampleWorkers, ResultsDoNotDependOnTheWorkers) {
  SCENE_RUN run;
  run.scene.kernel = "truncated_sinc_kaiser_weight";
  run.scene.kernel_length = 12;
  run.scene.kernel_positions = 64;
  run.scene.content = "chirp";
  run.scene.amplitude = 8000;
  run.scene.doppler = 450;
  run.scene.doppler_rate = 5000;
  run.scene.shift_rg = 0.4;
  run.scene.stretch_az = 0.01;
  run.Write();
  run.AddMask(24, 24);
  std::string first, first_mask;
  const struct {
    int workers;
    bool shared;
  } runs[] = {{1, false}, {4, false}, {7, false}, {4, true}, {15, true}};
  for (const auto& r : runs) {
    run.Run(r.workers, false, r.shared);
    const std::string bytes(static_cast<const char*>(run.out.GetData()), run.out.GetLength());
    const std::string mask(static_cast<const char*>(run.mask_out.GetData()), run.mask_out.GetLength());
    if (r.workers == 1) {
      first = bytes;
      first_mask = mask;
    } else {
      EXPECT_EQ(bytes, first) << r.workers << (r.shared ? " shared" : "");
      EXPECT_EQ(mask, first_mask) << r.workers << (r.shared ? " shared" : "");
    }
  }
}

// Worker 0 of 2 over 64 lines logs "%d %% done" at lines 0, 3, ..., 30 of
// its 32, trunc(100 i / 32); taking the lines unit by unit it logs the same
// texts in the same order, and no other worker logs any.
TEST(ResampleWorkers, ProgressOfTheFirstWorker) {
  std::vector<std::string> expected;
  for (int i = 0; i < 32; i += 3) expected.push_back("INFO  : test : " + std::to_string(100 * i / 32) + " % done");
  for (bool shared : {false, true}) {
    SCENE_RUN run;
    run.scene.width = 40;
    run.scene.height = 64;
    run.Write();
    global_log.Open(run.dir.file("progress").c_str(), "test", NO_MESSAGE, INFO);
    run.Run(2, false, shared);
    global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE);
    std::vector<std::string> progress;
    for (const std::string& line : testsupport::lines(testsupport::readFile(run.dir.file("progress"))))
      if (line.find("done") != std::string::npos) progress.push_back(line);
    EXPECT_EQ(progress, expected) << (shared ? "shared" : "own ranges");
  }
}

// The 16-bit rounding as it landed: clamped, then half away from zero by
// the value's sign.
short LandedShort(double value) {
  if (value > 32767.0) return 32767;
  if (value < -32768.0) return -32768;
  return static_cast<short>(value > 0 ? std::trunc(value + 0.5) : std::trunc(value - 0.5));
}

// The workers as they landed before their speed work, written out plainly
// (a Doppler model evaluation per centroid, two sums of alternate taps per
// row, the phase by recurrence): the faster workers must give the same
// bytes, their arithmetic being the same.
template <class PIXEL>
void LandedResample(SCENE_RUN& run, bool ps_mode, std::vector<PIXEL>& out, std::vector<unsigned char>& mask_out) {
  const RESAMPLE_KERNEL& kernel = run.kernel;
  const int L = kernel.length, M = kernel.raster, h = L / 2, e = h - 1;
  const int W = static_cast<int>(run.slave.GetWidth()), H = static_cast<int>(run.slave.GetHeight());
  const FDC& fdc = run.fdc;
  const bool rate_term = !(ps_mode || run.mode.isStripMap());
  const double line_rate = fdc.prf * fdc.oversampling, half_span = 100.0 / line_rate;
  const bool half = sizeof(PIXEL) == 4 && run.slave.GetPixelType() == MEM_MGR::COMPLEX_FLOAT_2;
  auto part = [&](int x, int y, int p) {
    const PIXEL& v = run.slave.Row<PIXEL>(y)[x];
    const auto raw = p == 0 ? v.re : v.im;
    return half ? static_cast<double>(HalfSampleTable()[static_cast<std::uint16_t>(raw)])
                : static_cast<double>(static_cast<short>(raw));
  };
  out.assign(static_cast<size_t>(W) * H, PIXEL());
  mask_out.assign(out.size(), 0);
  for (int i = 0; i < H; ++i)
    for (int k = 0; k < W; ++k) {
      double xs, ys;
      if (!run.mapping->Map(k, i, xs, ys) || !std::isfinite(xs) || !std::isfinite(ys)) continue;
      if (!(xs > h && xs < W - h && ys > h && ys < H - h)) continue;
      int ix = static_cast<int>(xs), iy = static_cast<int>(ys);
      double fy = ys - iy;
      int r = static_cast<int>((xs - ix) * M + 0.5), s = static_cast<int>(fy * M + 0.5);
      if (r == M) {
        r = 0;
        ++ix;
      }
      if (s == M) {
        s = 0;
        ++iy;
        fy -= 1;
      }
      const int column = ix - e, row = iy - e;
      if (static_cast<long>(column) + L > W || static_cast<long>(row) + L > H) continue;
      const double t_az = fdc.LineTime(iy), t_rg = fdc.SampleTime(ix);
      const double a = 2 * kPi * fdc.GetDopplerCentroid(t_az, t_rg) / line_rate;
      double b = 0;
      if (rate_term)
        b = kPi * (fdc.GetDopplerCentroid(t_az + half_span, t_rg) - fdc.GetDopplerCentroid(t_az - half_span, t_rg)) /
            (2 * half_span) / (line_rate * line_rate);
      const double* wr = kernel.Table(r);
      const double* ws = kernel.Table(s);
      const bool turned = a != 0 || b != 0;
      double z_re = 1, z_im = 0, step_re = 1, step_im = 0, turn_re = 1, turn_im = 0;
      if (turned) {
        const double d0 = -e;
        const double phi0 = a * (fy - d0) + b * (fy * fy - d0 * d0);
        const double step = -(a + b * (2 * d0 + 1)), turn = -2 * b;
        z_re = std::cos(phi0);
        z_im = std::sin(phi0);
        step_re = std::cos(step);
        step_im = std::sin(step);
        turn_re = std::cos(turn);
        turn_im = std::sin(turn);
      }
      unsigned char mask = 1;
      double acc_re = 0, acc_im = 0;
      for (int m = 0; m < L; ++m) {
        double even[2] = {0, 0}, odd[2] = {0, 0};
        for (int j = 0; j < L; ++j)
          for (int p = 0; p < 2; ++p) (j % 2 == 0 ? even : odd)[p] += wr[j] * part(column + j, row + m, p);
        const double v_re = (even[0] + odd[0]) * ws[m], v_im = (even[1] + odd[1]) * ws[m];
        if (run.has_mask)
          for (int j = 0; j < L; ++j)
            if (run.mask_in.Row<unsigned char>(row + m)[column + j] == 0) mask = 0;
        acc_re += v_re * z_re - v_im * z_im;
        acc_im += v_re * z_im + v_im * z_re;
        if (turned) {
          const double re = z_re * step_re - z_im * step_im;
          z_im = z_re * step_im + z_im * step_re;
          z_re = re;
          const double s_re = step_re * turn_re - step_im * turn_im;
          step_im = step_re * turn_im + step_im * turn_re;
          step_re = s_re;
        }
      }
      PIXEL& o = out[static_cast<size_t>(i) * W + k];
      if (half) {
        o.re = HalfFromDouble(acc_re);
        o.im = HalfFromDouble(acc_im);
      } else {
        o.re = LandedShort(acc_re);
        o.im = LandedShort(acc_im);
      }
      mask_out[static_cast<size_t>(i) * W + k] = mask;
    }
}

// Speckle under a stretched mapping with the Doppler centroid's rate term
// (TOPS), without it (PS mode, strip map), with a mask hole, for both pixel
// types, the cubic kernel and Kaiser sincs of even and odd length, by
// polynomials and by shift matrices, on the portable code and with AVX,
// each under the scene's constant centroid and under one that changes from
// line to line and from column to column, the polynomials also with shifts
// that drift along both axes. The wide scenes span several strips of a
// block of lines.
TEST(ResampleWorkers, SameBytesAsTheLandedWorkers) {
  struct CASE {
    const char *type, *kernel, *mode;
    int length, positions;
    bool ps_mode, mask, matrix, wide;
    int width;
  } cases[] = {{"c_int_16", "cubic_convolution", "TS", 6, 16, false, false, false, true, 61},
               {"c_int_16", "truncated_sinc_kaiser_weight", "TS", 16, 64, false, true, false, true, 61},
               {"c_int_16", "truncated_sinc_kaiser_weight", "TS", 16, 64, false, true, false, false, 61},
               {"c_int_16", "truncated_sinc_kaiser_weight", "TS", 7, 64, true, false, false, true, 61},
               {"c_int_16", "truncated_sinc_kaiser_weight", "TS", 7, 64, true, false, true, false, 61},
               {"c_int_16", "truncated_sinc_no_weight", "SM", 12, 16, false, true, false, true, 61},
               {"c_int_16", "truncated_sinc_kaiser_weight", "TS", 16, 64, false, false, true, true, 600},
               {"c_flt_2", "cubic_convolution", "TS", 6, 64, false, true, false, true, 61},
               {"c_flt_2", "cubic_convolution", "TS", 6, 64, false, true, true, false, 600},
               {"c_flt_2", "truncated_sinc_kaiser_weight", "SM", 16, 64, false, false, false, true, 61},
               {"c_flt_2", "truncated_sinc_kaiser_weight", "TS", 9, 16, false, false, false, true, 61}};
  for (const CASE& c : cases)
    for (int variant = 0; variant < 4; ++variant) {
      const bool varied = variant & 1, drifting = variant & 2;
      if (drifting && c.matrix) continue;
      SCENE_RUN run;
      run.varied_doppler = varied;
      run.drifting_mapping = drifting;
      run.matrix_mapping = c.matrix;
      run.scene.subsampling_rg = 5;
      run.scene.subsampling_az = 3;
      run.scene.width = c.width;
      run.scene.height = 53;
      run.scene.type = c.type;
      run.scene.kernel = c.kernel;
      run.scene.kernel_length = c.length;
      run.scene.kernel_positions = c.positions;
      run.scene.imaging_mode = c.mode;
      run.scene.amplitude = 2;
      run.scene.doppler = 375;
      run.scene.shift_rg = 0.37;
      run.scene.shift_az = -0.61;
      run.scene.stretch_rg = 0.013;
      run.scene.stretch_az = -0.021;
      run.Write();
      if (c.mask) run.AddMask(30, 26);
      const std::string what = std::string(c.type) + " " + c.kernel + " " + std::to_string(c.length) + " " + c.mode +
                               (c.matrix ? " matrix" : "") + (c.wide ? "" : " portable") + " " +
                               std::to_string(c.width) + (varied ? " varied Doppler" : "") +
                               (drifting ? " drifting" : "");
      std::vector<unsigned char> mask;
      std::string expected;
      if (std::string(c.type) == "c_int_16") {
        std::vector<COMPLEX<short> > out;
        LandedResample(run, c.ps_mode, out, mask);
        expected.assign(reinterpret_cast<const char*>(out.data()), out.size() * sizeof out[0]);
      } else {
        std::vector<COMPLEX<std::uint16_t> > out;
        LandedResample(run, c.ps_mode, out, mask);
        expected.assign(reinterpret_cast<const char*>(out.data()), out.size() * sizeof out[0]);
      }
      size_t valid = 0;
      for (unsigned char m : mask) valid += m;
      EXPECT_GT(valid, mask.size() / 4) << what;
      // Three workers over their own ranges, and the program's way at one
      // worker, at seven (which divide neither the 53 lines nor their
      // blocks) and at fifteen (more than the units of a narrow scene).
      const struct {
        int workers;
        bool shared;
      } runs[] = {{3, variant == 1}, {1, true}, {7, true}, {15, true}};
      for (const auto& r : runs) {
        resample_wide_sums = c.wide;
        run.Run(r.workers, c.ps_mode, r.shared);
        resample_wide_sums = true;
        const std::string how = what + ", " + std::to_string(r.workers) + (r.shared ? " workers sharing" : " workers");
        ASSERT_EQ(expected.size(), run.out.GetLength()) << how;
        EXPECT_TRUE(std::memcmp(expected.data(), run.out.GetData(), expected.size()) == 0) << how;
        EXPECT_TRUE(std::memcmp(mask.data(), run.mask_out.GetData(), mask.size()) == 0) << how;
      }
    }
}

// Windows of neighbouring lines that share a range table but lie far
// apart, so that they share no row sums: a mapping that takes line y to
// slave line 32 y + 8.3 (two windows of a column at a time share column
// and table, a column's sixteen lines need eight sets of sums of 48 rows
// each), and one that takes it 2 samples further in range per line (same
// table, another column on every line), over a mask hole. The same bytes
// as the landed workers.
TEST(ResampleWorkers, WindowsFarApartOnNeighbouringLines) {
  const struct CASE {
    const char* what;
    bool matrix;
    int width, height;
    double stretch_az, drift_rg;
    int valid;
  } cases[] = {{"32 rows apart", true, 40, 520, 31, 0, 15 * 20}, {"2 columns apart", false, 200, 48, 0, 2, 100 * 40}};
  for (const CASE& c : cases) {
    SCENE_RUN run;
    run.matrix_mapping = c.matrix;
    run.drifting_mapping = !c.matrix;
    run.drift_rg = c.drift_rg;
    run.drift_az = 0;
    run.scene.width = c.width;
    run.scene.height = c.height;
    run.scene.subsampling_rg = run.scene.subsampling_az = 1;
    run.scene.kernel = "truncated_sinc_kaiser_weight";
    run.scene.kernel_length = 16;
    run.scene.kernel_positions = 64;
    run.scene.doppler = 375;
    run.scene.shift_rg = 0.37;
    run.scene.shift_az = 8.3;
    run.scene.stretch_az = c.stretch_az;
    run.Write();
    run.AddMask(c.width / 2, 20);
    run.Run(1);
    std::vector<COMPLEX<short> > out;
    std::vector<unsigned char> mask;
    LandedResample(run, false, out, mask);
    ASSERT_EQ(out.size() * sizeof out[0], run.out.GetLength()) << c.what;
    EXPECT_TRUE(std::memcmp(out.data(), run.out.GetData(), run.out.GetLength()) == 0) << c.what;
    EXPECT_TRUE(std::memcmp(mask.data(), run.mask_out.GetData(), mask.size()) == 0) << c.what;
    size_t valid = 0;
    for (unsigned char m : mask) valid += m;
    EXPECT_GT(valid, static_cast<size_t>(c.valid)) << c.what;
  }
}

// Half floats through a zero mapping: every finite normal pattern comes
// back as it was.
TEST(ResampleWorkers, HalfFloatsComeBackWhole) {
  SCENE_RUN run;
  run.scene.type = "c_flt_2";
  run.Write();
  run.Run();
  for (int i = 4; i <= 44; ++i)
    for (int k = 4; k <= 44; ++k) {
      const auto in = run.slave.Row<COMPLEX<std::uint16_t> >(i)[k];
      const auto out = run.out.Row<COMPLEX<std::uint16_t> >(i)[k];
      // The speckle's parts are normal numbers near 1.
      ASSERT_EQ(in.re, out.re) << k << " " << i;
      ASSERT_EQ(in.im, out.im) << k << " " << i;
    }
}

TEST(ResampleWorkers, RefusesOtherPixelTypes) {
  SCENE_RUN run;
  run.Write();
  MEM_MGR half(0, 0, 47, 47, MEM_MGR::COMPLEX_FLOAT_2), floats(0, 0, 47, 47, MEM_MGR::COMPLEX_FLOAT_4);
  RESAMPLE_THR_ARG arg;
  arg.Init(&run.slave, nullptr, 48, 48, &half, nullptr, 48, 48, run.mapping.get(), &run.kernel, &run.fdc, &run.mode,
           false);
  EXPECT_THROW(resample_thread(&arg), ERROR_DATA);
  arg.slave = arg.output = &floats;
  try {
    resample_thread(&arg);
    ADD_FAILURE() << "no refusal";
  } catch (const char* text) {
    EXPECT_STREQ(text, "not supported pixel type");
  }
  const std::vector<std::string> log = testsupport::lines(testsupport::readFile(run.dir.file("log")));
  EXPECT_EQ(log, std::vector<std::string>({"ALARM : test : ERROR : Both input images must have the same type.",
                                           "ALARM : test : ERROR : Non supported pixel type has been provided."}));
}

}  // namespace
