/*
 * Describes one scene by its sampling, bandwidths, extent and spectral windows, and answers
 * whether samples, times and Doppler annotation times fit into it. The constructor copies the
 * parameters, derives the time lengths and then runs CheckInitialization, which replaces an
 * unusable description by unit values and leaves is_correctly_initialized false. The window
 * methods pass the stored window types and coefficients to SSF_WINDOWS. Time comparisons go
 * through truncated values, so differences in the dropped low bits do not decide whether a time
 * lies inside.
 */
#include "insar/calbrune/scene_ssf.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/frame/logging.h"
#include "insar/calbrune/ssf_windows.h"

namespace {

// Precision of the comparisons in this class. FLAT_EARTH passes 31 on its own when it tests its
// time span, so a change here alone would make the two judge times differently.
const int kBits = 31;

// The bits of the truncated double as an integer. In the IEEE 754 layout the sign is the top bit
// and the exponent lies above the mantissa, so for equal signs a larger integer means a larger
// magnitude.
std::uint64_t Pattern(double value, int bits) {
  const double t = truncateBits(FLOAT_8(value), bits);
  std::uint64_t p;
  std::memcpy(&p, &t, sizeof p);
  return p;
}

bool Gt(double a, double b) { return IsGreaterTruncated(a, b, kBits); }
bool Ge(double a, double b) { return IsGreaterOrEqualTruncated(a, b, kBits); }
bool Le(double a, double b) { return IsLessOrEqualTruncated(a, b, kBits); }

const char* const kDashes = "---------------------------------------------------------------------\n";

}  // namespace

// Infinity fails the FLT_MAX bound. Testing for NaN first keeps it out of the ordered comparison,
// which would raise the invalid floating-point exception.
bool isCorrectNumber(float value) { return !std::isnan(value) && std::fabs(value) <= FLT_MAX; }
// The bound is that of double, so 1e300 passes here, while as a float it would be infinite and
// fail.
bool isCorrectNumber(double value) { return !std::isnan(value) && std::fabs(value) <= DBL_MAX; }

// Signs are settled first; then patterns compare directly for positive numbers and reversed for
// negative ones. The pattern of -2 is larger than that of -1, so pa < pb is what makes -1 the
// greater. A zero with the sign bit set ranks below one without.
bool IsGreaterTruncated(double a, double b, int bits) {
  const std::uint64_t sign = std::uint64_t(1) << 63;
  const std::uint64_t pa = Pattern(a, bits), pb = Pattern(b, bits);
  const bool na = (pa & sign) != 0, nb = (pb & sign) != 0;
  if (!na && nb) return true;
  if (na && !nb) return false;
  if (!na) return pa > pb;
  return pa < pb;
}

// Equality of bits after truncation: numbers that differ only in what truncateBits drops are
// equal.
bool IsEqualTruncated(double a, double b, int bits) { return Pattern(a, bits) == Pattern(b, bits); }

SCENE_SSF::SCENE_SSF(const SCENE_PARAMETERS& r, bool spotlight_)
    : spotlight(spotlight_),
      range_sampling_frequency(r.range_sampling_frequency),
      azimuth_sampling_frequency(r.prf),
      range_bandwidth(r.range_bandwidth),
      azimuth_bandwidth(r.az_bandwidth),
      first_range_time(r.first_rg_time),
      first_azimuth_time(r.first_az_time),
      range_samples(r.n_samples),
      azimuth_samples(r.n_lines),
      input_range_window(r.input_range_window),
      output_range_window(r.output_range_window),
      input_azimuth_window(r.input_azimuth_window),
      output_azimuth_window(r.output_azimuth_window),
      fdc(r.fdc) {
  // Samples bound one interval fewer than their number: 1001 samples at 100 Hz last 10 s. The
  // guard avoids dividing by zero; a frequency that fails it also fails the check below, which
  // then sets the length to 1.
  if (isCorrectNumber(range_sampling_frequency) && Gt(range_sampling_frequency, 0.0))
    range_time_length = (range_samples - 1) / range_sampling_frequency;
  // The annotation times start out as the times of the first and last line, so the whole scene
  // lies between them.
  if (isCorrectNumber(azimuth_sampling_frequency) && Gt(azimuth_sampling_frequency, 0.0)) {
    early_azimuth_time = first_azimuth_time;
    azimuth_time_length = (azimuth_samples - 1) / azimuth_sampling_frequency;
    late_azimuth_time = early_azimuth_time + azimuth_time_length;
  }
  // Has to come last, since it prints the derived lengths and may overwrite them.
  is_correctly_initialized = CheckInitialization();
}

bool SCENE_SSF::CheckInitialization() {
  // Each bandwidth must lie strictly between 0 and its sampling frequency, which also makes the
  // frequencies positive. The finiteness tests come first, so the truncated comparisons do not see
  // a NaN or an infinity. At least 2 samples each way keep the time lengths from being zero.
  const bool valid =
      isCorrectNumber(range_sampling_frequency) && isCorrectNumber(azimuth_sampling_frequency) &&
      isCorrectNumber(range_bandwidth) && isCorrectNumber(azimuth_bandwidth) && Gt(range_bandwidth, 0.0) &&
      Gt(range_sampling_frequency, range_bandwidth) && Gt(azimuth_bandwidth, 0.0) &&
      Gt(azimuth_sampling_frequency, azimuth_bandwidth) && isCorrectNumber(first_range_time) &&
      isCorrectNumber(first_azimuth_time) && range_samples >= 2 && azimuth_samples >= 2 &&
      isCorrectNumber(input_range_window.coefficient) && isCorrectNumber(output_range_window.coefficient) &&
      isCorrectNumber(input_azimuth_window.coefficient) && isCorrectNumber(output_azimuth_window.coefficient);
  if (valid) return true;
  global_log << WARNING << "\n";
  global_log << WARNING << kDashes;
  global_log << WARNING << kDashes;
  global_log << WARNING << "WARNING: Initialization of SCENE_SSF is not correct. Initialization values:\n";
  // Printed before the values are replaced, so the log keeps what was rejected.
  Print();
  // Two samples at 1 Hz span a length of 1, so the defaults agree with each other and later
  // divisions by a frequency stay defined. They would not pass the check above, as bandwidth
  // equals sampling frequency; the result remains false.
  range_sampling_frequency = azimuth_sampling_frequency = 1.0;
  range_bandwidth = azimuth_bandwidth = 1.0;
  range_time_length = azimuth_time_length = 1.0;
  first_range_time = first_azimuth_time = 0.0;
  range_samples = azimuth_samples = 2;
  // Goes over pointers so that the members themselves are changed and not copies.
  for (SPECTRAL_WINDOW* w : {&input_range_window, &output_range_window, &input_azimuth_window, &output_azimuth_window}) {
    w->coefficient = 1.0;
    w->type = SSF_WINDOWS::FLAT_ESTIMATE;
  }
  global_log << WARNING << "WARNING: The SCENE_SSF has been set by default to unit value.\n";
  Print();
  global_log << WARNING << kDashes;
  global_log << WARNING << kDashes;
  global_log << WARNING << "\n";
  return false;
}

void SCENE_SSF::Print() const {
  using SSF_WINDOWS::WindowDescription;
  global_log << INFO << "\t- Acquisition mode                    : " << (spotlight ? "Spotlight" : "Stripmap") << "\n";
  global_log << INFO << "\t- Range sampling frequency            : " << range_sampling_frequency << "\n";
  global_log << INFO << "\t- Azimuth sampling frequency          : " << azimuth_sampling_frequency << "\n";
  global_log << INFO << "\t- Range processing bandwidth          : " << range_bandwidth << "\n";
  global_log << INFO << "\t- Azimuth processing bandwidth        : " << azimuth_bandwidth << "\n";
  global_log << INFO << "\t- First range time                    : " << first_range_time << "\n";
  global_log << INFO << "\t- First azimuth time                  : " << first_azimuth_time << "\n";
  global_log << INFO << "\t- Number of range samples             : " << range_samples << "\n";
  global_log << INFO << "\t- Number of azimuth samples           : " << azimuth_samples << "\n";
  global_log << INFO << "\t- Range time length                   : " << range_time_length << "\n";
  global_log << INFO << "\t- Azimuth time length                 : " << azimuth_time_length << "\n";
  global_log << INFO << "\t- Input range spectral window         : "
             << WindowDescription(input_range_window.type, input_range_window.coefficient).c_str() << "\n";
  global_log << INFO << "\t- Output range spectral window        : "
             << WindowDescription(output_range_window.type, output_range_window.coefficient).c_str() << "\n";
  global_log << INFO << "\t- Input azimuth spectral window       : "
             << WindowDescription(input_azimuth_window.type, input_azimuth_window.coefficient).c_str() << "\n";
  global_log << INFO << "\t- Output azimuth spectral window      : "
             << WindowDescription(output_azimuth_window.type, output_azimuth_window.coefficient).c_str() << "\n";
  global_log << INFO << "\t- Early azimuth time                  : " << early_azimuth_time << "\n";
  global_log << INFO << "\t- Late azimuth time                   : " << late_azimuth_time << "\n";
  // A fixed label: the Doppler coefficients themselves are not logged.
  global_log << INFO << "\t- Doppler centroid description        : FDC_object\n";
}

// The window's relative width is the share of the oversampled spectrum that the bandwidth fills:
// 80 MHz sampled at 100 MHz with oversampling 2 gives 0.4. oversampling must not be 0. The
// returned type tells the caller which window was generated.
int SCENE_SSF::CreateInputRangeWindow(float* w, int n, int oversampling) const {
  SSF_WINDOWS::GenerateWindow(input_range_window.type, w, n,
                              range_bandwidth / (static_cast<double>(oversampling) * range_sampling_frequency),
                              input_range_window.coefficient);
  global_log << INFO << "\t\tRange Spectral Window:  "
             << SSF_WINDOWS::WindowDescription(input_range_window.type, input_range_window.coefficient).c_str()
             << "\n";
  return input_range_window.type;
}

// As for range, with the azimuth bandwidth over the oversampled line rate (prf).
int SCENE_SSF::CreateInputAzimuthWindow(float* w, int n, int oversampling) const {
  SSF_WINDOWS::GenerateWindow(input_azimuth_window.type, w, n,
                              azimuth_bandwidth / (static_cast<double>(oversampling) * azimuth_sampling_frequency),
                              input_azimuth_window.coefficient);
  global_log << INFO << "\t\tAzimuth Spectral Window:"
             << SSF_WINDOWS::WindowDescription(input_azimuth_window.type, input_azimuth_window.coefficient).c_str()
             << "\n";
  return input_azimuth_window.type;
}

// Takes the relative width from the caller instead of deriving it from the scene's bandwidth; the
// scene supplies type and coefficient only. Nothing is logged here.
int SCENE_SSF::CreateOutputRangeWindow(float* w, int n, double relative_width) const {
  SSF_WINDOWS::GenerateWindow(output_range_window.type, w, n, relative_width, output_range_window.coefficient);
  return output_range_window.type;
}

int SCENE_SSF::CreateOutputAzimuthWindow(float* w, int n, double relative_width) const {
  SSF_WINDOWS::GenerateWindow(output_azimuth_window.type, w, n, relative_width, output_azimuth_window.coefficient);
  return output_azimuth_window.type;
}

// Indices count from 0, so the last one inside is the number of samples less 1.
bool SCENE_SSF::IsSampleIn(int range_sample, int azimuth_line) const {
  return range_sample >= 0 && range_sample < range_samples && azimuth_line >= 0 && azimuth_line < azimuth_samples;
}

// Both ends belong to the scene, the end being the time of the last sample and not one interval
// beyond it.
bool SCENE_SSF::IsTimeIn(double range_time, double azimuth_time) const {
  const double range_end = first_range_time + range_time_length;
  const double azimuth_end = first_azimuth_time + azimuth_time_length;
  return Le(first_range_time, range_time) && Le(range_time, range_end) && Le(first_azimuth_time, azimuth_time) &&
         Le(azimuth_time, azimuth_end);
}

double SCENE_SSF::CropMiddle(int first_line, int last_line) const {
  return ((first_line / azimuth_sampling_frequency + first_azimuth_time) +
          (last_line / azimuth_sampling_frequency + first_azimuth_time)) *
         0.5;
}

// The lower bound is the start of the scene, not of the crop, so a time before the crop's first
// line still counts as early.
bool SCENE_SSF::IsEarlyAzimuthForCrop(double time, int first_line, int last_line) const {
  return Le(first_azimuth_time, time) && Le(time, CropMiddle(first_line, last_line));
}

// Mirrors the early test, up to the end of the scene. A time exactly at the middle is both early
// and late.
bool SCENE_SSF::IsLateAzimuthForCrop(double time, int first_line, int last_line) const {
  return Le(CropMiddle(first_line, last_line), time) && Le(time, first_azimuth_time + azimuth_time_length);
}

bool SCENE_SSF::IsDopplerAnnotationCorrectForCrop(int first_line, int last_line) const {
  const double scene_end = first_azimuth_time + azimuth_time_length;
  // Outside spotlight only the early time is checked, and the crop has no influence.
  if (!spotlight) return Le(first_azimuth_time, early_azimuth_time) && Le(early_azimuth_time, scene_end);
  const double mid = CropMiddle(first_line, last_line);
  if (!Le(first_azimuth_time, early_azimuth_time)) return false;
  if (!Le(early_azimuth_time, mid)) return false;
  // The strict comparison excludes the one case the other tests would let through, both times on
  // the middle. What is accepted is start <= early <= middle <= late <= end with early < late.
  if (!Gt(late_azimuth_time, early_azimuth_time)) return false;
  if (!Le(mid, late_azimuth_time)) return false;
  return Le(late_azimuth_time, scene_end);
}

// The first tenth of the scene: from 5 to 6 s for one that starts at 5 s and lasts 10 s.
bool SCENE_SSF::IsEarlyAzimuth(double time) const {
  return Ge(time, first_azimuth_time) && Le(time - first_azimuth_time, 0.1 * azimuth_time_length);
}

// The last tenth: from 14 to 15 s in the same scene.
bool SCENE_SSF::IsLateAzimuth(double time) const {
  return Le(time, first_azimuth_time + azimuth_time_length) &&
         Ge(time - first_azimuth_time, 0.9 * azimuth_time_length);
}

// The whole-scene test is stricter for spotlight than the crop one: the annotation times must fall
// in the first and last tenth, not merely on either side of a middle. Other modes need just the
// early time inside the scene.
bool SCENE_SSF::IsDopplerAnnotationCorrect() const {
  const double scene_end = first_azimuth_time + azimuth_time_length;
  if (!spotlight) return Le(first_azimuth_time, early_azimuth_time) && Le(early_azimuth_time, scene_end);
  return Ge(early_azimuth_time, first_azimuth_time) &&
         Le(early_azimuth_time - first_azimuth_time, 0.1 * azimuth_time_length) && Le(late_azimuth_time, scene_end) &&
         Ge(late_azimuth_time - first_azimuth_time, 0.9 * azimuth_time_length);
}
