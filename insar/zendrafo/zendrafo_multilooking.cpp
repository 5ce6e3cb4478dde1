// ZENDRAFO::MultilookAndSubsample and its workers: the eleven products from
// the mosaics, block of output lines by block of output lines.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/calbrune/common/sin_cos_table.h"
#include "insar/zendrafo/zendrafo.h"
#include "insar/zendrafo/zendrafo_buffers.h"
#include "insar/zendrafo/zendrafo_raster.h"

namespace {

const double kPi = 3.141592653589793;

// Output lines per block: 2000 / subsample_azimuth, whatever the antialias,
// so that a block spans about 2000 scene lines.
const int kBlockSceneLines = 2000;

// floor(a / b) for b > 0.
inline int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// cos t and sin t from the shared table: |t| in table steps to the nearest
// integer, halves up, the sine negated for t < 0. A phase too large for an
// index (or no number) takes entry 0.
inline void CosSin(double t, float& c, float& s) {
  const double k = t >= 0 ? sin_cos_scale * t + 0.5 : 0.5 - sin_cos_scale * t;
  const long long index = k < 9.0e15 ? static_cast<long long>(k) : 0;
  const int i = static_cast<int>(index & (SIN_COS_TABLE_SIZE - 1));
  c = cos_table[i];
  s = t >= 0 ? sin_table[i] : -sin_table[i];
}

inline unsigned char PhaseByte(float phase) {
  const int v = static_cast<int>((static_cast<double>(phase) + kPi) * 256.0 / (2.0 * kPi));
  return static_cast<unsigned char>(v & 255);
}

// Truncated to an integer and limited to 0 .. 255.
inline unsigned char LimitedByte(double value) {
  if (!(value > 0.0)) return 0;
  if (value > 255.0) return 255;
  return static_cast<unsigned char>(value);
}

// amplitude x scale x half (half 1 or 0.5) as a byte, in single precision
// as ever; a product beyond the byte range (the scale may be any finite
// float) saturates before the float product could overflow and trap.
inline unsigned char ScaledByte(float amplitude, float scale, float half) {
  const double product = static_cast<double>(amplitude) * scale * half;
  if (product > 255.0) return 255;
  if (!(product > 0.0)) return 0;
  return LimitedByte(amplitude * scale * half);
}

// The terms one mosaic sample adds to each window that holds it: the
// products in single precision, the sums of two in double.
struct TERMS {
  double x, y, xd, yd, w;
  float pm, ps;
  int valid;
};

// The terms of every sample of one block line.
void LineTerms(const ZENDRAFO::MULTILOOKING_THREAD_ARG& a, int block_line, TERMS* terms) {
  const int mosaic_line = a.block_first_line + block_line;
  const double q = mosaic_line / (static_cast<double>(a.azimuth_step) * (a.scene_lines - 1.0));
  const COMPLEX<float>* I = a.interferogram_rows[block_line];
  const float* Am = a.master_amplitude_rows[block_line];
  const float* As = a.slave_amplitude_rows[block_line];
  const unsigned char* m = a.mask_rows[block_line];
  const float* Z = a.simulated_phase_rows[FloorDiv(mosaic_line, a.azimuth_step) - a.simulated_first_line];
  for (int s = 0; s < a.n_samples; ++s) {
    const double Wf = (1 - q) * a.flat_phase_first_line[s] + q * a.flat_phase_last_line[s];
    const float U = I[s].re, V = I[s].im;
    float cw, sw, cz, sz;
    CosSin(Wf, cw, sw);
    CosSin(Z[s / a.range_step], cz, sz);
    TERMS& t = terms[s];
    t.x = static_cast<double>(U * cw) + static_cast<double>(V * sw);
    t.y = static_cast<double>(V * cw) - static_cast<double>(U * sw);
    t.xd = static_cast<double>(U * cz) + static_cast<double>(V * sz);
    t.yd = static_cast<double>(V * cz) - static_cast<double>(U * sz);
    t.pm = Am[s] * Am[s];
    t.ps = As[s] * As[s];
    t.valid = m[s] != 0;
    t.w = Wf;
  }
}

// The sums over one window, in double precision.
struct SUMS {
  double x = 0, y = 0, xd = 0, yd = 0, pm = 0, ps = 0, w = 0;
  int valid = 0;
};

// The products of one output pixel from its window sums.
void Products(const ZENDRAFO::MULTILOOKING_THREAD_ARG& a, SUMS sum, int r, int c) {
  const float F = static_cast<float>(a.looks_range * a.looks_azimuth);
  const float G = 0.5f * F < 1.0f ? 1.0f : 0.5f * F;
  const double divisor = sum.valid >= G ? sum.valid : F;
  const double x = sum.x / divisor, y = sum.y / divisor, xd = sum.xd / divisor, yd = sum.yd / divisor;
  const double Pm = sum.pm / divisor, Ps = sum.ps / divisor;
  a.mask_out_rows[r][c] = sum.valid >= G ? 1 : 0;

  const double power = std::sqrt((Pm < 0.001 ? 1e10 : Pm) * (Ps < 0.001 ? 1e10 : Ps));
  const float phase = static_cast<float>(std::atan2(y, x));
  const float coherence = static_cast<float>(std::sqrt(x * x + y * y) / power);
  const float dphase = static_cast<float>(std::atan2(yd, xd));
  const float dcoherence = static_cast<float>(std::sqrt(xd * xd + yd * yd) / power);
  a.phase_rows[r][c] = phase;
  a.phase_byte_rows[r][c] = PhaseByte(phase);
  a.coherence_rows[r][c] = coherence;
  // The float coherence times 255 in double precision, then truncated.
  a.coherence_byte_rows[r][c] = LimitedByte(coherence * 255.0);
  a.dphase_rows[r][c] = dphase;
  a.dphase_byte_rows[r][c] = PhaseByte(dphase);
  a.dcoherence_rows[r][c] = dcoherence;
  a.dcoherence_byte_rows[r][c] = LimitedByte(dcoherence * 255.0);
  a.model_phase_rows[r][c] = -static_cast<float>(sum.w / F);

  const float scale = a.amplitude_scaling;
  const float master = static_cast<float>(std::sqrt(Pm)), slave = static_cast<float>(std::sqrt(Ps));
  RGB_TRIPLE& colour = a.colour_rows[r][c];
  colour.red = ScaledByte(master, scale, 1.0f);
  colour.green = ScaledByte(slave, scale, 1.0f);
  colour.blue = ScaledByte(master + slave, scale, 0.5f);
}

// The output lines of the worker's part. Each window line's terms are made
// once for all the windows of the output line; every window adds them in
// its own order: its lines, and in each its samples from the first (the
// edge samples repeated).
void Multilook(ZENDRAFO::MULTILOOKING_THREAD_ARG& a, std::vector<TERMS>& terms, std::vector<SUMS>& sums) {
  const int wa = a.subsample_azimuth + 2 * a.margin_azimuth;  // window lines
  const int wr = a.subsample_range + 2 * a.margin_range;      // window samples
  terms.resize(static_cast<size_t>(a.n_samples));
  sums.resize(static_cast<size_t>(a.output_width));
  const unsigned int first = a.range.first, end = a.range.first + a.range.size;
  for (unsigned int r = first; r < end; ++r) {
    std::fill(sums.begin(), sums.end(), SUMS());
    for (int l = 0; l < wa; ++l) {
      LineTerms(a, static_cast<int>(r) * a.subsample_azimuth + l, terms.data());
      for (int c = 0; c < a.output_width; ++c) {
        SUMS& sum = sums[c];
        for (int k = 0; k < wr; ++k) {
          int s = c * a.subsample_range - a.margin_range + k;
          s = s < 0 ? 0 : s >= a.n_samples ? a.n_samples - 1 : s;
          const TERMS& t = terms[s];
          sum.x += t.x;
          sum.y += t.y;
          sum.xd += t.xd;
          sum.yd += t.yd;
          sum.pm += t.pm;
          sum.ps += t.ps;
          sum.w += t.w;
          sum.valid += t.valid;
        }
      }
    }
    for (int c = 0; c < a.output_width; ++c) Products(a, sums[c], static_cast<int>(r), c);
  }
}

// -2pi times the polynomial (lowest power first) at x, by Horner's rule.
double FlatPhase(const ARRAY<double>& coefficients, double x) {
  double sum = 0;
  for (int k = coefficients.GetSize() - 1; k >= 0; --k) sum = sum * x + coefficients[coefficients.GetFirst() + k];
  return -2 * kPi * sum;
}

}  // namespace

void multilooking_thread(ZENDRAFO::MULTILOOKING_THREAD_ARG* arg) {
  std::vector<TERMS> terms;  // one block line
  std::vector<SUMS> sums;    // one output line
  ServeJobs(arg, [&](ZENDRAFO::MULTILOOKING_THREAD_ARG& a) { Multilook(a, terms, sums); });
}

void ZENDRAFO::MultilookAndSubsample() {
  int fd = open(simulated_phase_file.data, O_RDONLY);
  if (fd < 0) {
    global_log.Message(ALARM, "Error: cannot open simu phase file %s", simulated_phase_file.data);
    throw ERROR_I_O();
  }
  handles[SIMULATED_PHASE] = new (std::nothrow) int(fd);
  if (handles[SIMULATED_PHASE] == nullptr) {
    close(fd);
    throw ERROR_NO_MEMORY();
  }

  // The factors on the mosaic grid, as set up.
  THREADS<MULTILOOKING_THREAD_ARG>& workers = *multilooking_workers;
  const int range_step = workers.GetArgument(0).range_step, azimuth_step = workers.GetArgument(0).azimuth_step;
  const int la = workers.GetArgument(0).looks_azimuth, sa = workers.GetArgument(0).subsample_azimuth, ma = workers.GetArgument(0).margin_azimuth;
  // With fewer looks than subsampling the window (sa + 2 ma lines) may
  // exceed the looks by one.
  const int window_lines = std::max(la, sa + 2 * ma);
  const int n = kBlockSceneLines / subsample_azimuth;
  // The buffers hold the largest block that has output lines.
  const int n_held = std::max(1, std::min(n, output_height));
  const int R = (n_held - 1) * sa + window_lines;
  const int Rz = (R - 1) / azimuth_step + 2;  // scene lines of the simulated phase over R lines

  COMPLEX<float>** interferogram_rows = ZeroedRows(interferogram_block, R, n_samples);
  float** master_amplitude_rows = ZeroedRows(master_amplitude_block, R, n_samples);
  float** slave_amplitude_rows = ZeroedRows(slave_amplitude_block, R, n_samples);
  unsigned char** mask_rows = ZeroedRows(mask_block, R, n_samples);
  float** simulated_phase_rows = ZeroedRows(simulated_phase_block, Rz, scene_samples);
  const int w = output_width;
  float** phase_rows = ZeroedRows(phase_buffer, n_held, w);
  unsigned char** phase_byte_rows = ZeroedRows(phase_byte_buffer, n_held, w);
  float** coherence_rows = ZeroedRows(coherence_buffer, n_held, w);
  unsigned char** coherence_byte_rows = ZeroedRows(coherence_byte_buffer, n_held, w);
  unsigned char** mask_out_rows = ZeroedRows(mask_buffer, n_held, w);
  float** dphase_rows = ZeroedRows(dphase_buffer, n_held, w);
  unsigned char** dphase_byte_rows = ZeroedRows(dphase_byte_buffer, n_held, w);
  float** dcoherence_rows = ZeroedRows(dcoherence_buffer, n_held, w);
  unsigned char** dcoherence_byte_rows = ZeroedRows(dcoherence_byte_buffer, n_held, w);
  float** model_phase_rows = ZeroedRows(model_phase_buffer, n_held, w);
  RGB_TRIPLE** colour_rows = ZeroedRows(colour_buffer, n_held, w);

  // The flat-earth phase of the first and last scene line at every mosaic
  // sample, taken at its scene position.
  ARRAY<double> flat_first(RANGE<int>(0, n_samples)), flat_last(RANGE<int>(0, n_samples));
  if (flat_first.GetSize() != n_samples || flat_last.GetSize() != n_samples) throw ERROR_NO_MEMORY();
  for (int i = 0; i < n_samples; ++i) {
    const double x = static_cast<double>(i) / range_step;
    flat_first[i] = FlatPhase(flat_phase_early, x);
    flat_last[i] = FlatPhase(flat_phase_late, x);
  }

  IO_THREAD_ARG io_prototype = IoPrototype();
  THREADS<IO_THREAD_ARG> io(io_thread, URANGE<unsigned int>(0, 16), io_prototype, 16, true);
  io.StartPersistent();
  if (io.GetCount() != 16) {
    global_log.Message(ALARM, "Error in initialization of IO threads");
    throw ERROR_I_O();
  }
  for (int k = 0; k < 16; ++k) {
    io.GetArgument(k).kind = k;
    io.GetArgument(k).write = k >= 5;
    io.GetArgument(k).file_width = k < 4 ? n_samples : k == 4 ? scene_samples : output_width;
    io.GetArgument(k).file_height = k < 4 ? n_lines : k == 4 ? scene_lines : output_height;
  }

  for (int k = 0; k < workers.GetCount(); ++k) {
    MULTILOOKING_THREAD_ARG& job = workers.GetArgument(k);
    job.interferogram_rows = interferogram_rows;
    job.master_amplitude_rows = master_amplitude_rows;
    job.slave_amplitude_rows = slave_amplitude_rows;
    job.mask_rows = mask_rows;
    job.simulated_phase_rows = simulated_phase_rows;
    job.flat_phase_first_line = flat_first.GetBase();
    job.flat_phase_last_line = flat_last.GetBase();
    job.phase_rows = phase_rows;
    job.phase_byte_rows = phase_byte_rows;
    job.coherence_rows = coherence_rows;
    job.coherence_byte_rows = coherence_byte_rows;
    job.mask_out_rows = mask_out_rows;
    job.dphase_rows = dphase_rows;
    job.dphase_byte_rows = dphase_byte_rows;
    job.dcoherence_rows = dcoherence_rows;
    job.dcoherence_byte_rows = dcoherence_byte_rows;
    job.model_phase_rows = model_phase_rows;
    job.colour_rows = colour_rows;
  }

  const int blocks = output_height / n + 1;
  for (int k = 0; k < blocks; ++k) {
    global_log.Message(INFO, "    block %3i / %i", k, blocks);
    const int a = k * n;
    // The last block holds the rest of the output lines, or none.
    const int lines = std::min(n, output_height - a);
    if (lines <= 0) continue;
    const int f = a * sa - ma;
    const int rows = (lines - 1) * sa + window_lines;
    const int z_first = FloorDiv(f, azimuth_step);
    const int z_rows = FloorDiv(f + rows - 1, azimuth_step) - z_first + 1;
    for (int r = 0; r < 5; ++r) {
      io.GetArgument(r).block_column = 0;
      io.GetArgument(r).block_line = r == 4 ? z_first : f;
      io.GetArgument(r).block_width = r == 4 ? scene_samples : n_samples;
      io.GetArgument(r).block_height = r == 4 ? z_rows : rows;
    }
    io.RunJobs(0, 5);

    global_log.Message(TRACE, "    Multilook block");
    ARRAY<URANGE<unsigned int> > parts;
    const int active = static_cast<int>(URANGE<unsigned int>(0, static_cast<unsigned int>(lines))
                                            .Split(static_cast<unsigned int>(workers.GetCount()), parts));
    for (int p = 0; p < active; ++p) {
      workers.GetArgument(p).range = parts[p];
      workers.GetArgument(p).block_first_line = f;
      workers.GetArgument(p).simulated_first_line = z_first;
    }
    workers.RunJobs(0, active);

    for (int r = 5; r < 16; ++r) {
      io.GetArgument(r).block_column = 0;
      io.GetArgument(r).block_line = a;
      io.GetArgument(r).block_width = output_width;
      io.GetArgument(r).block_height = lines;
    }
    io.RunJobs(5, 11);
  }
  io.Stop();
  CloseRasterFile(handles[SIMULATED_PHASE]);
}
