// COMPLEX_MATRIX_OVERSAMPLE<float>: oversamples the lines of a complex
// block by FFT zero-padding, along the columns (direction 1, azimuth) or
// along the rows (direction 0, range), on worker threads that live as long
// as the engine.
//
//     tirvanel::COMPLEX_MATRIX_OVERSAMPLE<float> azimuth;       // PARALLEL workers
//     azimuth.Oversample(in, cols, rows_in, out, cols, 2.0f, rows_out, 1);
//
// A line of N_in samples is transformed forward, its spectrum divided by
// N_in and placed into N_out bins, the upper half at the top (the Nyquist
// bin of an even N_in split in halves), and transformed back: at a factor
// of 2 the even output samples are the input samples, up to float
// rounding. Each worker keeps its plans (from the process-wide cache) and
// lines from job to job; a count of one worker is one worker thread.
//
// A job whose lengths do not meet its factor within 0.001, or N_out below
// N_in, is refused (ALARM "Error: optimal block size calculation not
// supported yet", ERROR_PARAMETER) and that error reaches the caller of
// Oversample once every worker of the call is done; the engine serves
// later calls. A thread that cannot be started ends the workers already
// running before the constructor throws "can not create thread".
#pragma once

#include <atomic>
#include <memory>

#include "base/frame/threads.h"
#include "base/types/complex.h"

namespace tirvanel {

template <class T>
class COMPLEX_MATRIX_OVERSAMPLE;

template <>
class COMPLEX_MATRIX_OVERSAMPLE<float> {
public:
  // Called with its context, a row and its index in the call.
  typedef void (*ROW_HOOK)(void* context, COMPLEX<float>* row, int index);

  struct OVS_THREAD_ARG : THREAD_ARGUMENT {
    COMPLEX<float>** in = nullptr;
    int in_range_size = 0;
    int in_azimuth_size = 0;
    COMPLEX<float>** out = nullptr;
    int out_range_size = 0;
    int out_azimuth_size = 0;
    float factor = 1.0f;
    int direction = 0;
    int out_first = 0, out_end = 0;  // along the columns: the output rows written
    ROW_HOOK before_row = nullptr;   // along the rows: called on each input row first
    void* before_context = nullptr;
    int fault_cols = 0;  // FaultRows: the rows' length, nothing transformed
    // The call's rows (along the rows) or groups of columns (along the
    // columns) taken one at a time from this count, shared by its jobs.
    std::atomic<unsigned int>* next_row = nullptr;
    int group = 0;  // along the columns: the columns of a group
  };

  // workers 0: PARALLEL, else the online processors.
  explicit COMPLEX_MATRIX_OVERSAMPLE(int workers = 0);
  // Ends and joins the workers; never throws.
  ~COMPLEX_MATRIX_OVERSAMPLE();
  COMPLEX_MATRIX_OVERSAMPLE(const COMPLEX_MATRIX_OVERSAMPLE&) = delete;
  COMPLEX_MATRIX_OVERSAMPLE& operator=(const COMPLEX_MATRIX_OVERSAMPLE&) = delete;

  // in: in_azimuth_size rows of in_range_size samples; out already sized.
  // Along the columns (direction 1) out may hold in as its top rows (the
  // same row pointers): a group of columns is read whole before it is
  // written.
  void Oversample(COMPLEX<float>** in, int in_range_size, int in_azimuth_size, COMPLEX<float>** out,
                  int out_range_size, float factor, int out_azimuth_size, int direction);

  // Oversample in two steps, for a caller that runs a block a band of
  // lines at a time: LogOversample logs the call's two lines for the whole
  // block once, OversampleQuietly then oversamples each band without them.
  void LogOversample(int in_range_size, int in_azimuth_size, int out_range_size, int out_azimuth_size,
                     int direction) const;
  void OversampleQuietly(COMPLEX<float>** in, int in_range_size, int in_azimuth_size, COMPLEX<float>** out,
                         int out_range_size, float factor, int out_azimuth_size, int direction);
  // Along the columns, only output rows [out_first, out_end) written: the
  // others are neither computed into the block nor its pages touched.
  void OversampleQuietly(COMPLEX<float>** in, int in_range_size, int in_azimuth_size, COMPLEX<float>** out,
                         int out_range_size, float factor, int out_azimuth_size, int direction, int out_first,
                         int out_end);

  // Along the rows (direction 0), each input row given to before(context,
  // row, index) on the worker that transforms it, just before: a caller's
  // own pass over the rows done while they are in the worker's cache.
  void OversampleRowsQuietly(COMPLEX<float>** in, int in_range_size, int rows, COMPLEX<float>** out,
                             int out_range_size, float factor, ROW_HOOK before, void* context);

  // Rows [first, end) of out, of cols samples each, given their pages: a
  // contiguous share of rows a worker, one write a page. The column passes
  // write every row at once from all workers, whose first writes to a
  // fresh large page would each have it cleared before one of them keeps
  // it; a caller whose output rows are new memory faults them here first.
  // The samples written are zeros (the pass then writes every sample).
  void FaultRows(COMPLEX<float>** out, int cols, int first, int end);

  int GetWorkerCount() const { return workers_; }

private:
  // The jobs of one call dealt to the workers and run.
  void Deal(COMPLEX<float>** in, int in_range_size, int in_azimuth_size, COMPLEX<float>** out, int out_range_size,
            float factor, int out_azimuth_size, int direction, int out_first, int out_end, ROW_HOOK before,
            void* context);

  int workers_;
  std::unique_ptr<THREADS<OVS_THREAD_ARG> > pool_;
  std::atomic<unsigned int> next_row_{0};
};

// The columns of a group along the columns, for cols columns of n_in
// samples oversampled to n_out on workers: 16, 32 or 64 (a worker keeps
// two lines of this many, n_in and n_out samples, from call to call).
int GroupColumns(int cols, int n_in, int n_out, int workers);

// The spectrum placement of one line: q (n_in bins, already divided by
// n_in) into p (n_out >= n_in bins, zeroed by the caller).
void PlaceSpectrum(const COMPLEX<float>* q, int n_in, COMPLEX<float>* p, int n_out);

}  // namespace tirvanel
