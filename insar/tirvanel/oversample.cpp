#include "insar/tirvanel/oversample.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/calbrune/common/fft_plan.h"
#include "insar/calbrune/common/transpose_tiles.h"

namespace tirvanel {

namespace {

typedef COMPLEX_MATRIX_OVERSAMPLE<float>::OVS_THREAD_ARG ARG;

// Samples rounded up to 8 (64 bytes), so that every line of a group's
// buffer keeps the alignment the plans were made for, and 8 more: lines a
// power of two apart would all fall into one set of the first-level cache,
// where a group's gather and scatter evict each other.
std::size_t Stride(int n) { return (static_cast<std::size_t>(n) + 7) / 8 * 8 + 8; }

// Columns are gathered and scattered a group at a time. A group reads and
// writes a run of whole cache lines of each row, a page of its own in a
// large block, which memory serves far better in runs of several lines
// than in one or two: up to kMaxGroup columns (8 lines, 512 bytes), as
// long as the groups' lines of all workers stay within kLinesBudget (a
// server's last-level cache: beyond it the lines themselves go out to
// memory and back), and fewer where the columns would leave workers
// without a group, down to kMinGroup (two lines). Groups start at
// multiples of their width from the first column, so that on rows that
// start a cache line every group's runs start one too, and no two groups
// share a line.
const int kMinGroup = 16;
const int kMaxGroup = 64;
const double kLinesBudget = 32.0 * 1048576;

}  // namespace

int GroupColumns(int cols, int n_in, int n_out, int workers) {
  workers = std::max(workers, 1);
  const double column = static_cast<double>(sizeof(COMPLEX<float>)) * static_cast<double>(Stride(n_in) + Stride(n_out));
  int group = kMaxGroup;
  while (group > kMinGroup && workers * group * column > kLinesBudget) group /= 2;
  while (group > kMinGroup && cols / workers < group) group /= 2;
  return group;
}

namespace {

// A worker's plans and the lines of a group, kept from job to job.
struct WORKER_STATE {
  std::unique_ptr<FFT_PLAN> forward, backward;
  COMPLEX<float>* lines_in = nullptr;  // lines_in_count x Stride(forward->n)
  COMPLEX<float>* lines_out = nullptr;  // lines_out_count x Stride(backward->n)
  int lines_in_count = 0, lines_out_count = 0;
  // The input length whose spectrum gap in backward->in is zero (-1: not
  // known): the backward plans keep their input (out of place, complex),
  // so the gap is cleared once for a pair of lengths, not for every line.
  int gap_cleared_for = -1;

  ~WORKER_STATE() {
    fftwf_free(lines_in);
    fftwf_free(lines_out);
  }
  // buffer made lines x Stride(n), count its lines.
  static void Lines(COMPLEX<float>*& buffer, int n, int lines, int& count) {
    fftwf_free(buffer);
    buffer = nullptr;
    count = 0;
    void* p = fftwf_malloc(sizeof(COMPLEX<float>) * static_cast<std::size_t>(lines) * Stride(n));
    if (p == nullptr) throw ERROR_NO_MEMORY();
    buffer = static_cast<COMPLEX<float>*>(p);
    count = lines;
  }
};

// PlaceSpectrum of q / n_in, in one sweep: the spectrum divided as it is
// placed, and only the bins between its halves cleared (the others are
// written), with the same operations as the divide, clear and place in a
// row.
// The sweeps of the divided bins: by a power of two the division is a
// multiplication by its exact inverse (both the one rounding of the same
// quotient, subnormal results included), several times as fast.
inline void DivideRun(const COMPLEX<float>* q, COMPLEX<float>* p, int n, float nf, bool power_of_two) {
  const float* a = reinterpret_cast<const float*>(q);
  float* b = reinterpret_cast<float*>(p);
  if (power_of_two) {
    const float inverse = 1.0f / nf;
    for (int k = 0; k < 2 * n; ++k) b[k] = a[k] * inverse;
  } else {
    for (int k = 0; k < 2 * n; ++k) b[k] = a[k] / nf;
  }
}

// clear_gap false: the bins between the halves are zero already (the
// bin n_out - h of an even n_in, which is one of them, is then set as the
// landed sum on a zero).
void PlaceScaledSpectrum(const COMPLEX<float>* q, int n_in, COMPLEX<float>* p, int n_out, bool clear_gap) {
  const float nf = static_cast<float>(n_in);
  const bool power_of_two = (n_in & (n_in - 1)) == 0;
  const int h = n_in / 2;
  const int shift = n_out - n_in;
  const int low = n_in % 2 == 0 ? h : h + 1;  // bins [0, low) from the start
  DivideRun(q, p, low, nf, power_of_two);
  if (n_in > h + 1) DivideRun(q + h + 1, p + shift + h + 1, n_in - h - 1, nf, power_of_two);
  if (shift > 0 && clear_gap)
    std::memset(static_cast<void*>(p + h + 1), 0, sizeof(COMPLEX<float>) * static_cast<std::size_t>(shift));
  if (n_in % 2 == 0) {
    const COMPLEX<float> half((q[h].re / nf) * 0.5f, (q[h].im / nf) * 0.5f);
    p[h] = half;
    const COMPLEX<float> below = shift > 0 ? COMPLEX<float>(0.0f, 0.0f) : p[n_out - h];
    p[n_out - h].re = static_cast<float>(static_cast<double>(below.re) + half.re);
    p[n_out - h].im = static_cast<float>(static_cast<double>(below.im) + half.im);
  }
}

// A group's columns of rows [0, n) out of the block into lines (stride
// elements apart) and back, g columns from column l0. Each row is a new
// page of a block much larger than the caches, which the hardware does not
// fetch ahead across: the rows kAhead further on are asked for while this
// one is copied.
const int kAhead = 16;

void GatherColumns(COMPLEX<float>* const* in, unsigned int l0, int n, int g, COMPLEX<float>* lines, std::size_t stride) {
  for (int k = 0; k < n; ++k) {
    if (k + kAhead < n) __builtin_prefetch(in[k + kAhead] + l0);
    const COMPLEX<float>* row = in[k] + l0;
    for (int c = 0; c < g; ++c) lines[c * stride + k] = row[c];
  }
}

void ScatterColumns(const COMPLEX<float>* lines, std::size_t stride, int k0, int n, int g, COMPLEX<float>* const* out,
                    unsigned int l0) {
  for (int k = k0; k < n; ++k) {
    if (k + kAhead < n) __builtin_prefetch(out[k + kAhead] + l0, 1);
    COMPLEX<float>* row = out[k] + l0;
    for (int c = 0; c < g; ++c) row[c] = lines[c * stride + k];
  }
}

// The same moves of a group's first w columns (w a multiple of 4) four
// rows by four columns at a time through registers (4 x 4 samples of 8
// bytes each way): a row's run in loads of four samples, a line's four
// samples in one store, where the plain loops move one sample at a time.
// The values are only moved.
__attribute__((target("avx2"))) inline void Transpose4(const COMPLEX<float>* const* from, COMPLEX<float>* to,
                                                       std::size_t to_stride) {
  COMPLEX<float>* const to_rows[4] = {to, to + to_stride, to + 2 * to_stride, to + 3 * to_stride};
  Transpose4x4RowsAvx2(from, to_rows);
}

// Like Transpose4, from four runs from_stride apart to four rows.
__attribute__((target("avx2"))) inline void Transpose4To(const COMPLEX<float>* from, std::size_t from_stride,
                                                         COMPLEX<float>* const* to) {
  const COMPLEX<float>* const from_rows[4] = {from, from + from_stride, from + 2 * from_stride,
                                              from + 3 * from_stride};
  Transpose4x4RowsAvx2(from_rows, to);
}

__attribute__((target("avx2"))) void GatherGroupAvx2(COMPLEX<float>* const* in, unsigned int l0, int n, int w,
                                                     COMPLEX<float>* lines, std::size_t stride) {
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    for (int a = 0; a < 4; ++a)
      if (k + a + kAhead < n)
        for (int c = 0; c < w; c += 8) __builtin_prefetch(in[k + a + kAhead] + l0 + c);
    for (int c = 0; c < w; c += 4) {
      const COMPLEX<float>* rows[4] = {in[k] + l0 + c, in[k + 1] + l0 + c, in[k + 2] + l0 + c, in[k + 3] + l0 + c};
      Transpose4(rows, lines + c * stride + k, stride);
    }
  }
  for (; k < n; ++k) {
    const COMPLEX<float>* row = in[k] + l0;
    for (int c = 0; c < w; ++c) lines[c * stride + k] = row[c];
  }
}

// Whether the runs of n rows from column l0 each start a cache line.
bool LinesAligned(const COMPLEX<float>* const* rows, int n, unsigned int l0) {
  std::uintptr_t bits = 0;
  for (int k = 0; k < n; ++k) bits |= reinterpret_cast<std::uintptr_t>(rows[k] + l0);
  return bits % 64 == 0;
}

// On rows whose runs start cache lines, four rows' runs are turned into
// a small tile first and each row's run is then written past the caches
// in one go (the runs are whole lines of the block that nobody reads
// before the engine is done: plain stores would first fetch every line
// they write from memory, and a row's lines written together are
// combined whole, where stores spread over four rows at once are not).
__attribute__((target("avx2"))) void ScatterGroupAvx2(const COMPLEX<float>* lines, std::size_t stride, int k0, int n,
                                                      int w, COMPLEX<float>* const* out, unsigned int l0) {
  alignas(64) COMPLEX<float> tile[4][kMaxGroup];
  int k = k0;
  for (; k + 4 <= n; k += 4) {
    if (LinesAligned(out + k, 4, l0)) {
      for (int c = 0; c < w; c += 4) {
        COMPLEX<float>* const rows[4] = {tile[0] + c, tile[1] + c, tile[2] + c, tile[3] + c};
        Transpose4To(lines + c * stride + k, stride, rows);
      }
      for (int a = 0; a < 4; ++a) {
        double* to = reinterpret_cast<double*>(out[k + a] + l0);
        const double* from = reinterpret_cast<const double*>(tile[a]);
        for (int c = 0; c < w; c += 4) _mm256_stream_pd(to + c, _mm256_load_pd(from + c));
      }
      continue;
    }
    for (int a = 0; a < 4; ++a)
      if (k + a + kAhead < n)
        for (int c = 0; c < w; c += 8) __builtin_prefetch(out[k + a + kAhead] + l0 + c, 1);
    for (int c = 0; c < w; c += 4) {
      COMPLEX<float>* const rows[4] = {out[k] + l0 + c, out[k + 1] + l0 + c, out[k + 2] + l0 + c,
                                       out[k + 3] + l0 + c};
      Transpose4To(lines + c * stride + k, stride, rows);
    }
  }
  for (; k < n; ++k) {
    COMPLEX<float>* row = out[k] + l0;
    for (int c = 0; c < w; ++c) row[c] = lines[c * stride + k];
  }
  // The streamed lines are in memory before the job is reported done.
  _mm_sfence();
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// At the alignment of fftwf_malloc's blocks, which the plans were made on.
bool Aligned(const COMPLEX<float>* p) { return reinterpret_cast<std::uintptr_t>(p) % 64 == 0; }

// A page is 4 kB or more: one sample in every 512 meets each page.
void FaultRowPages(ARG& job) {
  const int cols = job.fault_cols;
  for (unsigned int l = job.range.first; l < job.range.first + job.range.size; ++l) {
    COMPLEX<float>* row = job.out[l];
    for (int c = 0; c < cols; c += 512) row[c] = COMPLEX<float>(0.0f, 0.0f);
    row[cols - 1] = COMPLEX<float>(0.0f, 0.0f);
  }
}

void RunJob(ARG& job, WORKER_STATE& state) {
  if (job.fault_cols > 0) {
    FaultRowPages(job);
    return;
  }
  const bool azimuth = job.direction == 1;
  const int n_in = azimuth ? job.in_azimuth_size : job.in_range_size;
  const int n_out = azimuth ? job.out_azimuth_size : job.out_range_size;
  const float ratio = static_cast<float>(n_out) / static_cast<float>(n_in);
  if (n_in < 1 || n_out < n_in || std::fabs(ratio - job.factor) > 0.001f) {
    global_log.Message(ALARM, "Error: optimal block size calculation not supported yet");
    throw ERROR_PARAMETER();
  }
  // Along the columns a group's lines, along the rows one line each way.
  const int lines = azimuth ? job.group : 1;
  if (!state.forward || state.forward->n != n_in) {
    global_log.Message(DEBUG, "Re-set forward FFT");
    state.forward.reset(new FFT_PLAN(0, n_in));
    state.lines_in_count = 0;
  }
  if (!state.backward || state.backward->n != n_out) {
    global_log.Message(DEBUG, "Re-set backward FFT");
    state.backward.reset(new FFT_PLAN(1, n_out));
    state.lines_out_count = 0;
    state.gap_cleared_for = -1;
  }
  if (state.lines_in_count < lines) WORKER_STATE::Lines(state.lines_in, n_in, lines, state.lines_in_count);
  if (state.lines_out_count < lines) WORKER_STATE::Lines(state.lines_out, n_out, lines, state.lines_out_count);
  COMPLEX<float>* spectrum = state.forward->out;
  COMPLEX<float>* p = state.backward->in;
  const auto place = [&state, spectrum, n_in, p, n_out] {
    PlaceScaledSpectrum(spectrum, n_in, p, n_out, state.gap_cleared_for != n_in);
    state.gap_cleared_for = n_in;
  };
  const std::size_t si = Stride(n_in), so = Stride(n_out);
  if (!azimuth) {
    // Rows are transformed where they lie when they have the alignment the
    // plans were made for (the same plan on the same values gives the same
    // bits): two copies of every line saved. They are taken one at a time
    // from the call's count: a worker that starts late or is held up by
    // other work on the machine leaves its rows to the others instead of
    // every worker waiting for its share at the band's end.
    const unsigned int rows = static_cast<unsigned int>(job.in_azimuth_size);
    for (unsigned int l = job.next_row->fetch_add(1); l < rows; l = job.next_row->fetch_add(1)) {
      COMPLEX<float>* from = job.in[l];
      if (job.before_row != nullptr) job.before_row(job.before_context, from, static_cast<int>(l));
      COMPLEX<float>* to = job.out[l];
      if (!Aligned(from)) {
        std::memcpy(state.lines_in, from, sizeof(COMPLEX<float>) * static_cast<std::size_t>(n_in));
        from = state.lines_in;
      }
      const bool direct = Aligned(to);
      state.forward->Execute(from, spectrum);
      place();
      state.backward->Execute(p, direct ? to : state.lines_out);
      if (!direct) std::memcpy(to, state.lines_out, sizeof(COMPLEX<float>) * static_cast<std::size_t>(n_out));
    }
    return;
  }
  // Groups of columns taken one at a time from the call's count, as the
  // rows are along the rows.
  const int k0 = std::max(job.out_first, 0), k1 = std::min(job.out_end, n_out);
  const int cols = job.in_range_size, group = job.group;
  const unsigned int groups = static_cast<unsigned int>((cols + group - 1) / group);
  static const bool avx2 = HasAvx2();
  for (unsigned int i = job.next_row->fetch_add(1); i < groups; i = job.next_row->fetch_add(1)) {
    const unsigned int l0 = i * static_cast<unsigned int>(group);
    const int g = std::min(group, cols - static_cast<int>(l0));
    // The columns past the last multiple of four one at a time.
    const int w = avx2 ? g / 4 * 4 : 0;
    if (w > 0) GatherGroupAvx2(job.in, l0, n_in, w, state.lines_in, si);
    if (w < g) GatherColumns(job.in, l0 + w, n_in, g - w, state.lines_in + w * si, si);
    for (int c = 0; c < g; ++c) {
      state.forward->Execute(state.lines_in + c * si, spectrum);
      place();
      state.backward->Execute(p, state.lines_out + c * so);
    }
    if (w > 0) ScatterGroupAvx2(state.lines_out, so, k0, k1, w, job.out, l0);
    if (w < g) ScatterColumns(state.lines_out + w * so, so, k0, k1, g - w, job.out, l0 + w);
  }
}

void OversampleWorker(ARG* arg) {
  WORKER_STATE state;
  ServeJobs(arg, [&state](ARG& job) { RunJob(job, state); });
}

}  // namespace

void PlaceSpectrum(const COMPLEX<float>* q, int n_in, COMPLEX<float>* p, int n_out) {
  const int h = n_in / 2;
  const int shift = n_out - n_in;
  if (n_in % 2 == 0) {
    for (int k = 0; k < h; ++k) p[k] = q[k];
    for (int k = h + 1; k < n_in; ++k) p[shift + k] = q[k];
    const COMPLEX<float> half(q[h].re * 0.5f, q[h].im * 0.5f);
    p[h] = half;
    // With n_out = n_in both halves meet in bin h again.
    p[n_out - h].re = static_cast<float>(static_cast<double>(p[n_out - h].re) + half.re);
    p[n_out - h].im = static_cast<float>(static_cast<double>(p[n_out - h].im) + half.im);
  } else {
    for (int k = 0; k <= h; ++k) p[k] = q[k];
    for (int k = h + 1; k < n_in; ++k) p[shift + k] = q[k];
  }
}

COMPLEX_MATRIX_OVERSAMPLE<float>::COMPLEX_MATRIX_OVERSAMPLE(int workers) {
  workers_ = workers > 0 ? workers : static_cast<int>(get_parallel_count());
  if (workers_ < 1) workers_ = 1;
  ARG prototype;
  pool_.reset(new THREADS<ARG>(OversampleWorker, URANGE<unsigned int>(0, static_cast<unsigned int>(workers_)),
                               prototype, workers_, true));
  // A failed start leaves pool_ owning the workers already running, whose
  // destructor stops and joins them as the error leaves.
  pool_->StartPersistent();
}

COMPLEX_MATRIX_OVERSAMPLE<float>::~COMPLEX_MATRIX_OVERSAMPLE() {
  try {
    pool_->Stop();
  } catch (...) {
  }
}

void COMPLEX_MATRIX_OVERSAMPLE<float>::Oversample(COMPLEX<float>** in, int in_range_size, int in_azimuth_size,
                                                  COMPLEX<float>** out, int out_range_size, float factor,
                                                  int out_azimuth_size, int direction) {
  LogOversample(in_range_size, in_azimuth_size, out_range_size, out_azimuth_size, direction);
  OversampleQuietly(in, in_range_size, in_azimuth_size, out, out_range_size, factor, out_azimuth_size, direction);
}

namespace {

unsigned int SplitLines(int lines, int workers, ARRAY<URANGE<unsigned int> >& parts) {
  if (lines < 1) return 0;
  return URANGE<unsigned int>(0, static_cast<unsigned int>(lines)).Split(static_cast<unsigned int>(workers), parts);
}

}  // namespace

void COMPLEX_MATRIX_OVERSAMPLE<float>::LogOversample(int in_range_size, int in_azimuth_size, int out_range_size,
                                                     int out_azimuth_size, int direction) const {
  global_log.Message(INFO, "    - oversampling (%i, %i) -> (%i, %i)", in_range_size, in_azimuth_size, out_range_size,
                     out_azimuth_size);
  ARRAY<URANGE<unsigned int> > parts;
  const unsigned int count = SplitLines(direction == 1 ? in_range_size : in_azimuth_size, workers_, parts);
  global_log.Message(INFO, "      Number of active threads : %i / %i", static_cast<int>(count), workers_);
}

void COMPLEX_MATRIX_OVERSAMPLE<float>::OversampleQuietly(COMPLEX<float>** in, int in_range_size, int in_azimuth_size,
                                                         COMPLEX<float>** out, int out_range_size, float factor,
                                                         int out_azimuth_size, int direction) {
  OversampleQuietly(in, in_range_size, in_azimuth_size, out, out_range_size, factor, out_azimuth_size, direction, 0,
                    out_azimuth_size);
}

void COMPLEX_MATRIX_OVERSAMPLE<float>::OversampleQuietly(COMPLEX<float>** in, int in_range_size, int in_azimuth_size,
                                                         COMPLEX<float>** out, int out_range_size, float factor,
                                                         int out_azimuth_size, int direction, int out_first,
                                                         int out_end) {
  Deal(in, in_range_size, in_azimuth_size, out, out_range_size, factor, out_azimuth_size, direction, out_first,
       out_end, nullptr, nullptr);
}

void COMPLEX_MATRIX_OVERSAMPLE<float>::OversampleRowsQuietly(COMPLEX<float>** in, int in_range_size, int rows,
                                                             COMPLEX<float>** out, int out_range_size, float factor,
                                                             ROW_HOOK before, void* context) {
  Deal(in, in_range_size, rows, out, out_range_size, factor, rows, 0, 0, rows, before, context);
}

void COMPLEX_MATRIX_OVERSAMPLE<float>::Deal(COMPLEX<float>** in, int in_range_size, int in_azimuth_size,
                                            COMPLEX<float>** out, int out_range_size, float factor,
                                            int out_azimuth_size, int direction, int out_first, int out_end,
                                            ROW_HOOK before, void* context) {
  ARRAY<URANGE<unsigned int> > parts;
  const unsigned int count = SplitLines(direction == 1 ? in_range_size : in_azimuth_size, workers_, parts);
  for (unsigned int k = 0; k < count; ++k) {
    ARG& job = pool_->GetArgument(static_cast<int>(k));
    job.range = parts[k];
    job.in = in;
    job.in_range_size = in_range_size;
    job.in_azimuth_size = in_azimuth_size;
    job.out = out;
    job.out_range_size = out_range_size;
    job.out_azimuth_size = out_azimuth_size;
    job.factor = factor;
    job.direction = direction;
    job.out_first = out_first;
    job.out_end = out_end;
    job.before_row = before;
    job.before_context = context;
    job.fault_cols = 0;
    job.next_row = &next_row_;
    job.group = GroupColumns(in_range_size, in_azimuth_size, out_azimuth_size, workers_);
  }
  next_row_.store(0);
  pool_->RunJobs(0, static_cast<int>(count));
}

void COMPLEX_MATRIX_OVERSAMPLE<float>::FaultRows(COMPLEX<float>** out, int cols, int first, int end) {
  if (cols < 1 || end <= first || first < 0) return;
  ARRAY<URANGE<unsigned int> > parts;
  const unsigned int count = SplitLines(end - first, workers_, parts);
  for (unsigned int k = 0; k < count; ++k) {
    ARG& job = pool_->GetArgument(static_cast<int>(k));
    job.range = URANGE<unsigned int>(parts[k].first + static_cast<unsigned int>(first), parts[k].size);
    job.out = out;
    job.fault_cols = cols;
  }
  pool_->RunJobs(0, static_cast<int>(count));
}

}  // namespace tirvanel
