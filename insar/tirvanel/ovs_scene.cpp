#include "insar/tirvanel/ovs_scene.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/frame/logging.h"
#include "base/frame/threads.h"
#include "base/pool/parameter_pool.h"
#include "base/types/errors.h"

namespace tirvanel {

namespace {

const double kTwoPi = 6.283185307179586;

struct MT_ARG_SPECTRAL_DISPLACEMENT : THREAD_ARGUMENT {
  COMPLEX<float>** rows = nullptr;
  int n_rows = 0;
  int n_cols = 0;
  int range_offset = 0;
  int azimuth_offset = 0;
  int direction = 0;
  bool quadratic = false;
  const OVS_SCENE* scene = nullptr;
  double* end_phase = nullptr;  // n_cols entries, shared; each worker writes its columns
  int row_first = 0, row_end = 0;  // the rows turned; the ramp is the whole block's
};

void DisplacementWorker(MT_ARG_SPECTRAL_DISPLACEMENT* arg) {
  const unsigned int first = arg->range.first, count = arg->range.size;
  global_log.Message(TRACE, "   - Thread %d, start = %u, end = %u", arg->thread_number, first, first + count - 1);
  const FDC& fdc = arg->scene->fdc;
  const int N = arg->n_rows;
  const double P = fdc.prf;
  const double t0 = fdc.LineTime(arg->azimuth_offset), t1 = fdc.LineTime(static_cast<double>(arg->azimuth_offset) + N);
  const double sign = arg->direction;
  // The ramps of the worker's columns first, then the block line by line:
  // each line's columns lie side by side, where one column at a time would
  // take a cache line per sample.
  std::vector<double> mean(count), rate(count);
  for (unsigned int j = first; j < first + count; ++j) {
    const int r = arg->range_offset + static_cast<int>(j);
    const double tr = fdc.SampleTime(r);
    const double f0 = fdc.GetDopplerCentroid(t0, tr), f1 = fdc.GetDopplerCentroid(t1, tr);
    const bool logged = r == -500 || r % 1000 == 0;
    double k = 0, fm = f0;
    if (arg->quadratic) {
      if (logged)
        global_log.Message(DEBUG, "    CreateQuadraticPhase : fdz (r=%5i, az=%5i--%5i) = %f -- %f Hz ", r,
                           arg->azimuth_offset, arg->azimuth_offset + N, f0, f1);
      k = kTwoPi * (f1 - f0) * P / N;
    } else {
      fm = (f0 + f1) / 2.0;
      if (logged)
        global_log.Message(DEBUG, "    CreateLinearPhase : fdz (r=%5i, az=%5i--%5i) = (%f + %f) / 2.0 = %f Hz ", r,
                           arg->azimuth_offset, arg->azimuth_offset + N, f0, f1, fm);
    }
    mean[j - first] = fm;
    rate[j - first] = k;
  }
  for (int i = arg->row_first; i < arg->row_end; ++i) {
    const double t = i / P;
    COMPLEX<float>* line = arg->rows[i] + first;
    for (unsigned int c = 0; c < count; ++c) {
      const double phi = kTwoPi * mean[c] * t + 0.5 * rate[c] * t * t;
      const float co = static_cast<float>(std::cos(sign * phi));
      const float sn = static_cast<float>(std::sin(sign * phi));
      COMPLEX<float>& v = line[c];
      const float re = v.re, im = v.im;
      v.re = re * co - im * sn;
      v.im = re * sn + im * co;
      if (i == N - 1) arg->end_phase[first + c] = phi;
    }
  }
  if (arg->row_end < N) {
    // The last line's phases, for the log, though that line is not turned.
    const double t = (N - 1) / P;
    for (unsigned int c = 0; c < count; ++c) arg->end_phase[first + c] = kTwoPi * mean[c] * t + 0.5 * rate[c] * t * t;
  }
}

}  // namespace

bool OVS_SCENE::QuadraticRamp() const {
  return imaging_mode.isSpotLight() || imaging_mode.isScanSAR() || imaging_mode == QMA::ImageMode::TS;
}

void OVS_SCENE::ReadFromParameterPool(const char* path) {
  {
    PARAMETER_POOL pool(path);
    pool.Read_INT_32("n_lines", n_lines);
    pool.Read_INT_32("n_samples", n_samples);
    pool.Read_FLT_15("range_bandwidth", range_bandwidth);
    pool.Read_FLT_15("az_bandwidth", az_bandwidth);
  }
  for (const auto& size : {std::make_pair("n_lines", n_lines), std::make_pair("n_samples", n_samples)})
    if (size.second < 1) {
      global_log.Message(ALARM, "%s = %d in %s: an image has at least one line and one sample", size.first,
                         size.second, path);
      throw ERROR_PARAMETER();
    }
  fdc.ReadFromParameterPool(path, FDC::WITH_START_TIMES);
  oversampling = fdc.oversampling;
  prf = fdc.prf;
  range_sampling_frequency = fdc.range_sampling_frequency;
  {
    PARAMETER_POOL pool(path);
    pool.Read_STR("imaging_mode", imaging_mode_text);
  }
  imaging_mode.SetByName(imaging_mode_text);
  const double top = fdc.LineTime(0), bottom = fdc.LineTime(n_lines - 1);
  const double left = fdc.SampleTime(0), right = fdc.SampleTime(n_samples - 1);
  global_log.Message(DEBUG, "  - upper left fdc(%d,%d)=%f", 0, 0, fdc.GetDopplerCentroid(top, left));
  global_log.Message(DEBUG, "  - upper right fdc(%d,%d)=%f", n_samples - 1, 0, fdc.GetDopplerCentroid(top, right));
  global_log.Message(DEBUG, "  - lower left fdc(%d,%d)=%f", 0, n_lines - 1, fdc.GetDopplerCentroid(bottom, left));
  global_log.Message(DEBUG, "  - lower right fdc(%d,%d)=%f", n_samples - 1, n_lines - 1,
                     fdc.GetDopplerCentroid(bottom, right));
}

void SpectralDisplacement(const OVS_SCENE& scene, COMPLEX<float>** rows, int n_rows, int n_cols, int range_offset,
                          int azimuth_offset, int direction) {
  SpectralDisplacement(scene, rows, n_rows, n_cols, range_offset, azimuth_offset, direction, 0, n_rows);
}

void SpectralDisplacement(const OVS_SCENE& scene, COMPLEX<float>** rows, int n_rows, int n_cols, int range_offset,
                          int azimuth_offset, int direction, int row_first, int row_end) {
  const bool quadratic = scene.QuadraticRamp();
  global_log.Message(DEBUG, "  - Spectral displacement: offset range = %5i, offset azimuth = %5i", range_offset,
                     azimuth_offset);
  global_log.Message(DEBUG, "                           size   range = %5i, size   azimuth = %5i", n_cols, n_rows);
  global_log.Message(DEBUG, "                           phase compensation : %s", quadratic ? "quadratic" : "linear");
  if (n_rows < 1 || n_cols < 1) return;
  std::vector<double> end_phase(static_cast<std::size_t>(n_cols), 0.0);
  MT_ARG_SPECTRAL_DISPLACEMENT prototype;
  prototype.rows = rows;
  prototype.n_rows = n_rows;
  prototype.n_cols = n_cols;
  prototype.range_offset = range_offset;
  prototype.azimuth_offset = azimuth_offset;
  prototype.direction = direction;
  prototype.quadratic = quadratic;
  prototype.scene = &scene;
  prototype.end_phase = end_phase.data();
  prototype.row_first = std::max(row_first, 0);
  prototype.row_end = std::min(row_end, n_rows);
  {
    THREADS<MT_ARG_SPECTRAL_DISPLACEMENT> pool(DisplacementWorker, URANGE<unsigned int>(0, n_cols), prototype);
    pool.Run();
  }
  double low = 0, high = 0;
  int low_at = 0, high_at = 0;
  const double rsf = scene.range_sampling_frequency;
  for (int k = 1; k < n_cols; ++k) {
    const double shift = (end_phase[k] - end_phase[k - 1]) * rsf / kTwoPi;
    if (k == 1 || shift < low) {
      low = shift;
      low_at = k;
    }
    if (k == 1 || shift > high) {
      high = shift;
      high_at = k;
    }
  }
  const double margin = (rsf - scene.range_bandwidth) * 0.5;
  global_log.Message(DEBUG, "    Phase at first = %e, Phase at last = %e ", end_phase[0], end_phase[n_cols - 1]);
  global_log.Message(DEBUG, "    Range Spectral Displacement (at end of block)");
  global_log.Message(DEBUG, "     a. minimum shift : %f MHz ( at range=%5d) ", low / 1e6, low_at);
  global_log.Message(DEBUG, "                        %f percent of marging", margin != 0 ? low / margin * 100 : 0.0);
  global_log.Message(DEBUG, "     b. maximum shift : %f MHz ( at range=%5d) ", high / 1e6, high_at);
  global_log.Message(DEBUG, "                        %f percent of marging", margin != 0 ? high / margin * 100 : 0.0);
}

}  // namespace tirvanel
