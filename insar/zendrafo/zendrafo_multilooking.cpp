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

// The terms one mosaic sample adds to each window that holds it, for the
// samples of one block line, array by array: the products in single
// precision, the sums of two in double.
struct LINE_TERMS {
  int line = -1;  // the block line held, -1 none
  // Sample s at (s mod stride) plane + s / stride: the samples a window
  // sample adds to consecutive windows lie side by side.
  int samples = 0, stride = 1, plane = 0;
  std::vector<double> x, y, xd, yd, w;
  std::vector<float> pm, ps;
  std::vector<int> valid;
  void Size(int n, int range_subsampling) {
    samples = n;
    stride = std::max(range_subsampling, 1);
    plane = (n + stride - 1) / stride;
    const size_t size = static_cast<size_t>(stride) * plane;
    for (std::vector<double>* v : {&x, &y, &xd, &yd, &w}) v->resize(size);
    pm.resize(size);
    ps.resize(size);
    valid.resize(size);
    line = -1;
  }
  size_t Index(int s) const { return static_cast<size_t>(s % stride) * plane + s / stride; }
};

// The terms of every sample of one block line.
void LineTerms(const ZENDRAFO::MULTILOOKING_THREAD_ARG& a, int block_line, LINE_TERMS& t) {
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
    const size_t i = t.stride == 1 ? static_cast<size_t>(s) : t.Index(s);
    t.x[i] = static_cast<double>(U * cw) + static_cast<double>(V * sw);
    t.y[i] = static_cast<double>(V * cw) - static_cast<double>(U * sw);
    t.xd[i] = static_cast<double>(U * cz) + static_cast<double>(V * sz);
    t.yd[i] = static_cast<double>(V * cz) - static_cast<double>(U * sz);
    t.pm[i] = Am[s] * Am[s];
    t.ps[i] = As[s] * As[s];
    t.valid[i] = m[s] != 0;
    t.w[i] = Wf;
  }
  t.line = block_line;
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

// The window sums of one output line, array by array.
struct LINE_SUMS {
  std::vector<double> x, y, xd, yd, pm, ps, w;
  std::vector<int> valid;
  void Clear(int n) {
    for (std::vector<double>* v : {&x, &y, &xd, &yd, &pm, &ps, &w}) v->assign(static_cast<size_t>(n), 0.0);
    valid.assign(static_cast<size_t>(n), 0);
  }
  void Zero(int c) {
    x[c] = y[c] = xd[c] = yd[c] = pm[c] = ps[c] = w[c] = 0.0;
    valid[c] = 0;
  }
  SUMS At(int c) const {
    SUMS s;
    s.x = x[c];
    s.y = y[c];
    s.xd = xd[c];
    s.yd = yd[c];
    s.pm = pm[c];
    s.ps = ps[c];
    s.w = w[c];
    s.valid = valid[c];
    return s;
  }
};

// Windows summed at a time along a line; the bytes of one sample's terms,
// and a worker's budget for the terms of a window's lines.
const int kColumnChunk = 256;
const double kTermBytes = 5 * sizeof(double) + 2 * sizeof(float) + sizeof(int);
const double kRingBytes = 16.0 * 1024 * 1024;

// d[i] += s[i], i < count: one quantity of window sample k added to
// consecutive windows.
template <class D, class S>
void AddRun(D* __restrict d, const S* __restrict s, int count) {
  for (int i = 0; i < count; ++i) d[i] += s[i];
}

// Window sample k of the windows c0 .. c1 - 1 of one line: sample
// c sr - mr + k added to window c.
void AddTerm(const LINE_TERMS& t, int k, int c0, int c1, int sr, int mr, int n, LINE_SUMS& sum) {
  if (c1 <= c0) return;
  const int offset = k - mr;
  const bool inside = c0 * sr + offset >= 0 && (c1 - 1) * sr + offset <= n - 1;
  if (inside) {
    const int count = c1 - c0;
    const size_t s0 = t.Index(c0 * sr + offset);
    AddRun(sum.x.data() + c0, t.x.data() + s0, count);
    AddRun(sum.y.data() + c0, t.y.data() + s0, count);
    AddRun(sum.xd.data() + c0, t.xd.data() + s0, count);
    AddRun(sum.yd.data() + c0, t.yd.data() + s0, count);
    AddRun(sum.pm.data() + c0, t.pm.data() + s0, count);
    AddRun(sum.ps.data() + c0, t.ps.data() + s0, count);
    AddRun(sum.w.data() + c0, t.w.data() + s0, count);
    AddRun(sum.valid.data() + c0, t.valid.data() + s0, count);
    return;
  }
  for (int c = c0; c < c1; ++c) {
    int s = c * sr + offset;
    s = s < 0 ? 0 : s >= n ? n - 1 : s;
    const size_t i = t.Index(s);
    sum.x[c] += t.x[i];
    sum.y[c] += t.y[i];
    sum.xd[c] += t.xd[i];
    sum.yd[c] += t.yd[i];
    sum.pm[c] += t.pm[i];
    sum.ps[c] += t.ps[i];
    sum.w[c] += t.w[i];
    sum.valid[c] += t.valid[i];
  }
}

// The three parts of a line's windows: those reaching before the first
// sample, those within the line, those reaching past its end.
void AddSample(const LINE_TERMS& t, int k, int c0, int c1, int c_low, int c_high, int sr, int mr, int n,
               LINE_SUMS& sums) {
  const int inner0 = std::min(std::max(c0, c_low), c1), inner1 = std::max(std::min(c1, c_high), inner0);
  AddTerm(t, k, c0, inner0, sr, mr, n, sums);
  AddTerm(t, k, inner0, inner1, sr, mr, n, sums);
  AddTerm(t, k, inner1, c1, sr, mr, n, sums);
}

// The output lines of the worker's part. Every window adds its samples'
// terms in its own order: its lines, and in each its samples from the first
// (the edge samples repeated), one window sample at a time across many
// windows of the line. Where a window's lines fit the worker's budget, their
// terms are made once for the consecutive output lines that share them (a
// ring) and the windows summed a few hundred at a time, so that their sums
// stay in the cache; otherwise line by line over the whole output line.
void Multilook(ZENDRAFO::MULTILOOKING_THREAD_ARG& a, std::vector<LINE_TERMS>& ring, LINE_SUMS& sums) {
  const int wa = a.subsample_azimuth + 2 * a.margin_azimuth;  // window lines
  const int wr = a.subsample_range + 2 * a.margin_range;      // window samples
  const int sr = a.subsample_range, mr = a.margin_range, n = a.n_samples, W = a.output_width;
  const bool held = static_cast<double>(wa) * n * kTermBytes <= kRingBytes;
  const size_t lines_held = held ? static_cast<size_t>(std::max(wa, 1)) : 1;
  if (ring.size() != lines_held || ring[0].samples != n || ring[0].stride != std::max(sr, 1)) {
    ring.assign(lines_held, LINE_TERMS());
    for (LINE_TERMS& t : ring) t.Size(n, sr);
  }
  for (LINE_TERMS& t : ring) t.line = -1;  // a new block
  // The windows whose samples all lie within the line.
  const int c_low = std::min(W, (mr + sr - 1) / sr);
  int c_high = W;
  while (c_high > c_low && (c_high - 1) * sr - mr + wr - 1 > n - 1) --c_high;
  sums.Clear(W);
  std::vector<LINE_TERMS*> window(static_cast<size_t>(std::max(wa, 0)));
  const unsigned int first = a.range.first, end = a.range.first + a.range.size;
  for (unsigned int r = first; r < end; ++r) {
    if (!held) {
      for (int c = 0; c < W; ++c) sums.Zero(c);
      for (int l = 0; l < wa; ++l) {
        LineTerms(a, static_cast<int>(r) * a.subsample_azimuth + l, ring[0]);
        for (int k = 0; k < wr; ++k) AddSample(ring[0], k, 0, W, c_low, c_high, sr, mr, n, sums);
      }
      for (int c = 0; c < W; ++c) Products(a, sums.At(c), static_cast<int>(r), c);
      continue;
    }
    for (int l = 0; l < wa; ++l) {
      const int line = static_cast<int>(r) * a.subsample_azimuth + l;
      LINE_TERMS& t = ring[static_cast<size_t>(line % wa)];
      if (t.line != line) LineTerms(a, line, t);
      window[static_cast<size_t>(l)] = &t;
    }
    for (int c0 = 0; c0 < W; c0 += kColumnChunk) {
      const int c1 = std::min(W, c0 + kColumnChunk);
      for (int c = c0; c < c1; ++c) sums.Zero(c);
      for (int l = 0; l < wa; ++l)
        for (int k = 0; k < wr; ++k) AddSample(*window[static_cast<size_t>(l)], k, c0, c1, c_low, c_high, sr, mr, n, sums);
      for (int c = c0; c < c1; ++c) Products(a, sums.At(c), static_cast<int>(r), c);
    }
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
  std::vector<LINE_TERMS> ring;  // a window's block lines
  LINE_SUMS sums;                // one output line
  ServeJobs(arg, [&](ZENDRAFO::MULTILOOKING_THREAD_ARG& a) { Multilook(a, ring, sums); });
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

  COMPLEX<float>** interferogram_rows = SizedRows(interferogram_block, R, n_samples);
  float** master_amplitude_rows = SizedRows(master_amplitude_block, R, n_samples);
  float** slave_amplitude_rows = SizedRows(slave_amplitude_block, R, n_samples);
  unsigned char** mask_rows = SizedRows(mask_block, R, n_samples);
  float** simulated_phase_rows = SizedRows(simulated_phase_block, Rz, scene_samples);
  const int w = output_width;
  float** phase_rows = SizedRows(phase_buffer, n_held, w);
  unsigned char** phase_byte_rows = SizedRows(phase_byte_buffer, n_held, w);
  float** coherence_rows = SizedRows(coherence_buffer, n_held, w);
  unsigned char** coherence_byte_rows = SizedRows(coherence_byte_buffer, n_held, w);
  unsigned char** mask_out_rows = SizedRows(mask_buffer, n_held, w);
  float** dphase_rows = SizedRows(dphase_buffer, n_held, w);
  unsigned char** dphase_byte_rows = SizedRows(dphase_byte_buffer, n_held, w);
  float** dcoherence_rows = SizedRows(dcoherence_buffer, n_held, w);
  unsigned char** dcoherence_byte_rows = SizedRows(dcoherence_byte_buffer, n_held, w);
  float** model_phase_rows = SizedRows(model_phase_buffer, n_held, w);
  RGB_TRIPLE** colour_rows = SizedRows(colour_buffer, n_held, w);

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
