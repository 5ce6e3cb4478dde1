// Helpers of the burst and beam pool tools:
//
//     if (IsBurstMode(mode)) ...                        // SC, WS or TS
//     const double prf = CheckedRate(prf_read, "prf");  // refuses 0 and NaN
//     TIMING_OFFSET o = TimingOffset(first_az_time[b], scene_first_az_time, prf, "first_az_time");
//     global_log.Message(INFO, "... %s ...", LogText(beam_id));  // empty: out_of_range
//
// The refusals log an ALARM line naming the key and throw
// ERROR_INVALID_VALUE, before anything is divided by the value.
#pragma once

#include "annotation/qma_enumerations.h"
#include "base/types/text.h"

// ScanSAR (SC), wide ScanSAR (WS) or TopSAR (TS): the modes of beams and
// bursts.
bool IsBurstMode(const QMA::ImageMode& mode);

// The characters of a text for a log line, taken through the range-checked
// subscript: an empty text throws std::out_of_range ("subscript greater
// than string length"), which ends the run through the catch-all handler.
const char* LogText(const STRING& text);

// A rate (prf, range sampling frequency) that times are divided by or
// multiplied with: 0, an infinity or no number is refused.
double CheckedRate(double value, const char* key);
// A sample count whose span count - 1 is divided by: below 2 is refused.
int CheckedSampleCount(int count, const char* key);

// The position of time after start in pixels of the rate: the offset, its
// nearest whole number (halves to the even neighbour), the rest (the
// jitter) in pixels and in seconds.
struct TIMING_OFFSET {
  double offset = 0;
  int whole = 0;
  double jitter = 0;
  double jitter_seconds = 0;
};
// An offset that is no number or beyond the int range is refused naming the
// key of the time.
TIMING_OFFSET TimingOffset(double time, double start, double rate, const char* key);
