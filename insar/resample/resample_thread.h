// The workers of resample. main fills one argument record and runs
// resample_thread on THREADS over the output lines; each worker resamples
// the consecutive block of lines it is given, or, with shared lines, the
// units it takes from the run's:
//
//     RESAMPLE_THR_ARG arg;
//     arg.Init(&slave, &mask_in, W, H, &out, &mask_out, N, M, mapping, &kernel, &fdc, &mode, ps_mode);
//     RESAMPLE_LINES lines(URANGE<unsigned int>(0, M));
//     arg.shared_lines = &lines;   // optional
//     THREADS<RESAMPLE_THR_ARG> pool(resample_thread, URANGE<unsigned int>(0, M), arg);
//     pool.Run();   // "error in thread execution" when a worker failed
//
// For output pixel (k, i) the mapping gives the slave position (xs, ys);
// the pixel is computed when h < xs < W - h and h < ys < H - h (h = L / 2
// of the kernel length L) and its L x L tap window lies inside the slave.
// From ix = trunc(xs), fx = xs - ix (and the same in azimuth) the range
// weights are table trunc(fx M + 0.5) of the kernel's M tables; a fraction
// that rounds to M takes table 0 one sample further on. Each of the L tap
// rows is interpolated in range, weighted in azimuth and turned by the
// phase of the slave's Doppler centroid over the tap's distance from ys,
// a (fy - d) + b (fy^2 - d^2): a = 2 pi f / r, b = K / r^2, f the Doppler
// centroid at the integer position of the window, K = pi times its rate
// along azimuth (0 for a stripmap slave or in PS mode), r = prf
// oversampling the slave's line rate. Sums run in double precision.
//
// Every other pixel is left as the output was created: 0, mask 0; so are
// pixels the mapping has no position for. The mask of a computed pixel is
// 1 unless a byte of the input mask under its window is 0. Type 8 results
// are rounded half away from zero and clamped to the 16-bit range, type 9
// results written by HalfFromDouble. A slave half float that is no finite
// number is read as NaN and gives NaN where the window touches it.
//
// A worker writes only the output lines it works on; slave, masks,
// mapping, kernel, Doppler model and mode are only read, and nothing is
// allocated per pixel. A worker takes a block of sixteen lines by 256
// output samples at a time, over slave rows converted to doubles once for
// it, column by column: the windows of a column on neighbouring lines that
// share slave column and range table share their tap rows' range sums, and
// four windows' Doppler phases run side by side. Its scratch follows the
// kernel length (about 450 KB for 16 taps), not the scene. The output bytes
// do not depend on that order, on who takes which lines, nor on whether
// the processor has AVX.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

#include "annotation/qma_enumerations.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/threads.h"
#include "base/types/complex.h"
#include "insar/calbrune/common/fdc.h"
#include "insar/resample/mapping.h"
#include "insar/resample/resample_kernel.h"

// The output lines of one run, handed to its workers a unit at a time (a
// block of lines by a strip of samples) when their arguments point to it:
// a worker that starts late, or meets dearer lines, takes fewer. The bytes
// written do not depend on who takes which.
struct RESAMPLE_LINES {
  explicit RESAMPLE_LINES(const URANGE<unsigned int>& all) : lines(all) {}
  URANGE<unsigned int> lines;
  std::atomic<unsigned long> next{0};  // the next unit to take
};

// The frame's failure flag, output lines (range) and worker index come
// first, from THREAD_ARGUMENT. Everything else is borrowed from main's
// frame, which outlives the workers.
struct RESAMPLE_THR_ARG : THREAD_ARGUMENT {
  MEM_MGR* slave = nullptr;        // pixel type 8 or 9
  MEM_MGR* mask_in = nullptr;      // one byte per slave sample, 0 invalid; null: all valid
  int slave_width = 0;
  int slave_height = 0;
  MEM_MGR* output = nullptr;       // the slave's pixel type, output width x height
  MEM_MGR* mask_out = nullptr;     // one byte per output pixel; null: none written
  int output_width = 0;
  int output_height = 0;
  const MAPPING_BASE* mapping = nullptr;
  const RESAMPLE_KERNEL* kernel = nullptr;
  const FDC* fdc = nullptr;        // start times set
  const QMA::ImageMode* imaging_mode = nullptr;
  bool ps_mode = false;
  // Set after Init: the run's lines, taken unit by unit instead of range.
  RESAMPLE_LINES* shared_lines = nullptr;

  void Init(MEM_MGR* slave, MEM_MGR* mask_in, int slave_width, int slave_height, MEM_MGR* output,
            MEM_MGR* mask_out, int output_width, int output_height, const MAPPING_BASE* mapping,
            const RESAMPLE_KERNEL* kernel, const FDC* fdc, const QMA::ImageMode* imaging_mode, bool ps_mode);

  // The bodies of the pixel types 8 and 9 on the row tables of slave and
  // output.
  void ResampleComplexShort(COMPLEX<short>** in, COMPLEX<short>** out);
  void ResampleComplexHalf(COMPLEX<std::uint16_t>** in, COMPLEX<std::uint16_t>** out);
};

// The entry of a worker: TRACE line of its lines, then the body of the
// pixel type. Slave and output of different types: ALARM "ERROR : Both
// input images must have the same type." and ERROR_DATA; any type but 8
// and 9: ALARM "ERROR : Non supported pixel type has been provided." and
// the text "not supported pixel type".
void resample_thread(RESAMPLE_THR_ARG* arg);

// Type 8 parts: 32767 above, -32768 below, else rounded half away from
// zero.
inline short ShortFromDouble(double value) {
  if (value > 32767.0) return 32767;
  if (value < -32768.0) return -32768;
  // Within the range the conversion truncates as trunc does; the half
  // takes the value's sign without a branch, which speckle would mispredict
  // every other time (a zero of either sign gives 0 both ways).
  return static_cast<short>(static_cast<int>(value + std::copysign(0.5, value)));
}

// The workers take registers of two taps where the processor has AVX;
// false keeps them on the portable code (for tests).
extern bool resample_wide_sums;
