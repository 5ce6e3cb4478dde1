// The two workers of nomabrel, each run by THREADS over a share of lines:
//
//     THREADS<CAL_AMPL_THREAD_ARG> calibration(cal_ampl_thread, URANGE<unsigned int>(0, height), cal);
//     calibration.Run();
//     THREADS<QL_AMPL_THREAD_ARG> quicklook(ql_ampl_thread, URANGE<unsigned int>(0, ql_height), ql);
//     quicklook.Run();
//
// With a LINE_QUEUE in the prototype the workers take their lines from it a
// few at a time instead of from their shares, so that a worker on a busy
// core does not hold up the others:
//
//     LINE_QUEUE lines(height, CalibrationChunk(width));
//     cal.queue = &lines;  // then the pool as above, one queue per Run
//
// cal_ampl_thread calibrates the lines of its share with the corrections
// CAL_PARAMS switched on and stores dB, amplitude or power; ql_ampl_thread
// averages the calibrated image over windows of looks onto the quicklook
// grid, as float, scaled bytes and a validity mask. Both store the floats
// of the per-sample libm forms (sin, cos, pow, log10), computing them by
// series where the error bounds of cal_series.h show the float the same. Each
// writes only the rows of its share, so the result does not depend on the
// split. The pixel arithmetic runs with the floating-point traps held: a
// sample that overflows or is no number gives its IEEE result (a negative
// power's amplitude is no number) instead of ending the run.
#pragma once

#include <atomic>

#include "base/frame/mem_mgr.h"
#include "base/frame/threads.h"
#include "base/types/complex.h"
#include "insar/nomabrel/cal_params.h"

// Lines 0 .. lines - 1 handed out chunk lines at a time to whichever worker
// asks first; any thread may take.
struct LINE_QUEUE {
  LINE_QUEUE(unsigned int lines, unsigned int chunk) : lines(lines), chunk(chunk > 0 ? chunk : 1) {}
  // The next chunk [first, first + count); false when every line is taken.
  bool Take(unsigned int& first, unsigned int& count) {
    const unsigned int at = next.fetch_add(chunk, std::memory_order_relaxed);
    if (at >= lines) return false;
    first = at;
    count = lines - at < chunk ? lines - at : chunk;
    return true;
  }
  // The lines handed out so far.
  unsigned int Taken() const {
    const unsigned int at = next.load(std::memory_order_relaxed);
    return at < lines ? at : lines;
  }
  const unsigned int lines, chunk;
  std::atomic<unsigned int> next{0};
};

// The chunk of a calibration queue: lines of about 8192 samples together.
unsigned int CalibrationChunk(int width);

struct CAL_AMPL_THREAD_ARG : THREAD_ARGUMENT {
  const MEM_MGR* input = nullptr;  // the mapped image: pixel type 8, 9 or 5
  float* const* output = nullptr;  // calibrated rows, [line][column]
  int unit = 1;                    // 1 dB, 2 amplitude, 3 power
  int width = 0;
  int height = 0;  // of the whole image
  const CAL_PARAMS* params = nullptr;
  LINE_QUEUE* queue = nullptr;  // shared by the workers; none: each its share
};

struct QL_AMPL_THREAD_ARG : THREAD_ARGUMENT {
  int unit = 1;
  int range_step = 1, azimuth_step = 1;    // if_sub_range, if_sub_azimuth
  int range_looks = 1, azimuth_looks = 1;  // if_looks_range, if_looks_azimuth
  const float* const* calibrated = nullptr;
  const unsigned char* const* mask = nullptr;  // nonzero valid; none: all valid
  int width = 0, height = 0;
  float* const* quicklook = nullptr;
  unsigned char* const* bytes = nullptr;
  unsigned char* const* quicklook_mask = nullptr;  // written when given
  int quicklook_width = 0, quicklook_height = 0;
  float byte_max = 0, byte_min = 0;
  LINE_QUEUE* queue = nullptr;  // of quicklook lines, as above
};

void cal_ampl_thread(CAL_AMPL_THREAD_ARG* arg);
void ql_ampl_thread(QL_AMPL_THREAD_ARG* arg);

// re^2 + im^2 of a sample of two 16-bit floats (FLOAT_2 parts: 0x8000 is
// -2^-15), in double.
double HalfPairPower(const COMPLEX<FLOAT_2>& sample);

// The antenna gain (dB) at look angle psi from the spline's coefficients:
// 0 outside its knots or with fewer than two; else the cubic of the last
// segment whose first knot is at or below psi.
double AntennaGain(const SPLINE<double>& spline, double psi);
// The same, trying first the segment of an earlier call (from 1; set to
// the one found): neighbouring samples' look angles mostly share one.
double AntennaGain(const SPLINE<double>& spline, double psi, int& segment);

// The dB value of a power, never below that of the smallest normal float
// (about -379.3 dB for 0); a power that is no number stays one.
double PowerToDb(double power);
