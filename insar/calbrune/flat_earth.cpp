/*
 * Builds the fringe frequencies of a pair from two phase polynomials and evaluates them at
 * positions of another scene. Initialize must run first: it stores the phases, differentiates each
 * along range, and takes their difference over the time between them as the azimuth frequency. The
 * evaluations map a position through the affine transformation, interpolate the frequencies there
 * and convert them back to the source scene's axes. They change no member, and validity is
 * recorded in the valid flag, which they do not test.
 */
#include "insar/calbrune/flat_earth.h"

#include <sstream>

#include "base/frame/logging.h"
#include "insar/calbrune/scene_ssf.h"

namespace {

// Turns radians into cycles, so a phase slope in radians per second becomes a frequency in Hz.
const double kTwoPi = 6.28318530717958647692;
const char* const kDashes = "---------------------------------------------------------------------\n";

// True for an empty vector, so a caller for whom no coefficients is an error has to test that
// itself, as FromPhase does.
bool AllFinite(const std::vector<double>& v) {
  for (double c : v)
    if (!isCorrectNumber(c)) return false;
  return true;
}

// Either all fields describe the given polynomial or all hold the SetInvalid values; a
// half-accepted record does not remain.
void FromPhase(PHASE_POLYNOM& p, double azimuth_time, double range_time, const std::vector<double>& c) {
  if (isCorrectNumber(azimuth_time) && isCorrectNumber(range_time) && !c.empty()) {
    p.azimuth_time = azimuth_time;
    p.range_time = range_time;
    p.count = static_cast<int>(c.size());
    p.coefficients = c;
    p.valid = AllFinite(c);
    if (p.valid) return;
  }
  p.SetInvalid();
}

// The derivative over 2 pi: the range fringe frequency.
void FromDerivative(PHASE_POLYNOM& f, const PHASE_POLYNOM& phase) {
  std::vector<double> d;
  // A constant phase has derivative 0, stored as one explicit coefficient because evaluation and
  // printing expect at least coefficient 0.
  if (phase.count < 2) {
    d.push_back(0.0);
  } else {
    // Term k of the derivative is (k + 1) c[k + 1]: phase coefficients 1, 2, 3 give 2 and 6, each
    // over 2 pi. The reference time x0 is unchanged.
    for (int k = 0; k + 1 < phase.count; ++k) d.push_back((k + 1) * phase.coefficients[k + 1] / kTwoPi);
  }
  f.azimuth_time = phase.azimuth_time;
  f.range_time = phase.range_time;
  f.count = static_cast<int>(d.size());
  f.coefficients = d;
  // Tested again although the phase was finite, as the multiplication by k + 1 can overflow.
  f.valid = isCorrectNumber(f.azimuth_time) && isCorrectNumber(f.range_time) && AllFinite(d);
  if (!f.valid) f.SetInvalid();
}

}  // namespace

void PHASE_POLYNOM::SetInvalid() {
  valid = false;
  azimuth_time = 0;
  range_time = 0;
  count = 1;
  coefficients.assign(1, 1.0);
}

// With coefficients 1, 2, 3 and x - x0 = 2, v runs through 3, 8, 17. Relies on count being the
// size of coefficients.
double PHASE_POLYNOM::Evaluate(double x) const {
  const double d = x - range_time;
  double v = 0.0;
  for (int k = count - 1; k >= 0; --k) v = v * d + coefficients[k];
  return v;
}

std::string PolynomialToText(const PHASE_POLYNOM& p) {
  std::ostringstream text;
  text << "Pol : ";
  for (int i = p.count - 1; i >= 1; --i)
    text << " + " << p.coefficients[i] << " * (X-" << p.range_time << ")^" << i << " ";
  text << " + " << p.coefficients[0];
  return text.str();
}

void FLAT_EARTH::Initialize(double early_azimuth_time, double early_range_time, const std::vector<double>& early,
                            double late_azimuth_time, double late_range_time, const std::vector<double>& late) {
  FromPhase(early_phase, early_azimuth_time, early_range_time, early);
  FromPhase(late_phase, late_azimuth_time, late_range_time, late);
  FromDerivative(early_range_frequency, early_phase);
  FromDerivative(late_range_frequency, late_phase);
  // The azimuth frequency subtracts coefficient by coefficient, which has a meaning only for equal
  // counts and the same x0.
  if (late_phase.count != early_phase.count) throw 1;
  if (!(late_phase.range_time == early_phase.range_time)) throw 2;

  const double te = early_phase.azimuth_time, tl = late_phase.azimuth_time;
  std::vector<double> a(static_cast<size_t>(early_phase.count));
  // Equal times would divide by zero (a trap in the programs): the record
  // is then invalid, as its infinite coefficients would make it.
  const double denominator = (tl - te) * kTwoPi;
  const bool divisible = denominator != 0.0 && isCorrectNumber(denominator);
  // Phases are taken as linear in azimuth time, so the slope is a plain difference. Constants 4 pi
  // apart over 2 s give 4 pi / (2 x 2 pi) = 1 Hz.
  for (int k = 0; k < early_phase.count; ++k)
    a[k] = divisible ? (late_phase.coefficients[k] - early_phase.coefficients[k]) / denominator : 0.0;
  // The midpoint is a label: Evaluate uses range_time alone.
  azimuth_frequency.azimuth_time = (te + tl) / 2;
  azimuth_frequency.range_time = early_phase.range_time;
  azimuth_frequency.count = early_phase.count;
  azimuth_frequency.coefficients = a;
  azimuth_frequency.valid = isCorrectNumber(azimuth_frequency.azimuth_time) &&
                            isCorrectNumber(azimuth_frequency.range_time) && azimuth_frequency.count > 0 &&
                            divisible && AllFinite(a);
  if (!azimuth_frequency.valid) azimuth_frequency.SetInvalid();

  early_time = te;
  late_time = tl;
  time_span = tl - te;

  // The span must be greater than 0 after truncation too, so late before early, or a vanishing
  // span, fails here.
  valid = early_phase.valid && late_phase.valid && early_range_frequency.valid && late_range_frequency.valid &&
          azimuth_frequency.valid && isCorrectNumber(early_time) && isCorrectNumber(late_time) &&
          isCorrectNumber(time_span) && IsGreaterTruncated(time_span, 0.0, 31);
  if (valid) return;
  global_log << WARNING << "\n";
  global_log << WARNING << kDashes;
  global_log << WARNING << kDashes;
  global_log << WARNING << "WARNING: Initialization of FLAT_EARTH is not correct. Values introduced:\n";
  // Printed before the defaults are set, so the log shows the rejected times first and the
  // replacing ones after.
  Print();
  // The unit span keeps the division in Frequencies defined. The polynomials stay as they are and
  // valid stays false.
  early_time = 0;
  late_time = 1;
  time_span = 1;
  global_log << WARNING << "WARNING: The FLAT_EARTH has been set by default to:\n";
  Print();
  global_log << WARNING << kDashes;
  global_log << WARNING << kDashes;
  global_log << WARNING << "\n";
}

// A straight line through p1 at early_time and p2 at late_time. With 10 and 20 Hz at times 0 and
// 4, y = 1 gives (10 x 1 + 40) / 4 = 12.5 Hz. Times outside the span are extrapolated.
void FLAT_EARTH::Frequencies(double x, double y, double& fr, double& pa) const {
  const double p1 = early_range_frequency.Evaluate(x);
  const double p2 = late_range_frequency.Evaluate(x);
  pa = azimuth_frequency.Evaluate(x);
  fr = ((p2 - p1) * y + (p1 * late_time - p2 * early_time)) / time_span;
}

// The chain rule over MapTimes: a step in source range time moves x by coef_range_range and y by
// coef_azimuth_range, so these weight the two frequencies.
double FLAT_EARTH::GetRangeFrequency(const AFFINE_TRANSFORMATION& t, double range_time, double azimuth_time) const {
  double x, y, fr, pa;
  MapTimes(t, range_time, azimuth_time, x, y);
  Frequencies(x, y, fr, pa);
  return fr * t.coef_range_range + pa * t.coef_azimuth_range;
}

// The same rule for a step in source azimuth time, hence the other pair of coefficients.
double FLAT_EARTH::GetAzimuthFrequency(const AFFINE_TRANSFORMATION& t, double range_time, double azimuth_time) const {
  double x, y, fr, pa;
  MapTimes(t, range_time, azimuth_time, x, y);
  Frequencies(x, y, fr, pa);
  return fr * t.coef_range_azimuth + pa * t.coef_azimuth_azimuth;
}

// Uses no member of the model, so it does not depend on Initialize.
double FLAT_EARTH::OtherSceneDoppler(const SCENE_SSF& other, const AFFINE_TRANSFORMATION& t, double range_time,
                                     double azimuth_time) const {
  double x, y;
  MapTimes(t, range_time, azimuth_time, x, y);
  return other.GetDopplerCentroid(x, y) * t.coef_azimuth_azimuth;
}

void FLAT_EARTH::Print() const {
  global_log << INFO << "\tTiming :       Early azimuth : " << early_time << "; Late azimuth : " << late_time << "\n";
  global_log << INFO << "\tPhase :        Early azimuth :" << PolynomialToText(early_phase).c_str() << "\n";
  global_log << INFO << "\t               Late  azimuth :" << PolynomialToText(late_phase).c_str() << "\n";
  global_log << INFO << "\tRange freq   : Early azimuth :" << PolynomialToText(early_range_frequency).c_str() << "\n";
  global_log << INFO << "\t               Late  azimuth :" << PolynomialToText(late_range_frequency).c_str() << "\n";
  global_log << INFO << "\tAzimuth freq : Early azimuth :" << PolynomialToText(azimuth_frequency).c_str() << "\n";
}
