/*
 * Checks, logs and inverts an affine model of two time coordinates, replacing unusable numbers by
 * the unit model with warnings in the global log. Inverse fills a fresh object and hands it to
 * CheckInitialization, which may reset it in place. Either fallback comes back with valid false
 * and otherwise looks like an ordinary unit model.
 */
#include "insar/calbrune/affine_transformation.h"

#include <cmath>

namespace {

const char* const kDashes = "---------------------------------------------------------------------\n";

void DashLines() {
  global_log << WARNING << kDashes;
  global_log << WARNING << kDashes;
}

}  // namespace

void AFFINE_TRANSFORMATION::SetUnit() {
  coef_range_range = 1.0;
  coef_range_azimuth = 0.0;
  shift_range = 0.0;
  coef_azimuth_range = 0.0;
  coef_azimuth_azimuth = 1.0;
  shift_azimuth = 0.0;
  // The reference times go too: with t_r0 left at 5 and t_R0 at 0, unit factors would still move
  // every range time by -5.
  t_r0 = t_a0 = t_R0 = t_A0 = 0.0;
}

LOGGING& AFFINE_TRANSFORMATION::Print() const {
  global_log << INFO << "\t(t_R - " << t_R0 << ") = " << coef_range_range << " * (t_r - " << t_r0 << ") + "
             << coef_range_azimuth << " * (t_a - " << t_a0 << ") + " << shift_range << "\n";
  global_log << INFO << "\t(t_A - " << t_A0 << ") = " << coef_azimuth_range << " * (t_r - " << t_r0 << ") + "
             << coef_azimuth_azimuth << " * (t_a - " << t_a0 << ") + " << shift_azimuth << "\n";
  return global_log;
}

int AFFINE_TRANSFORMATION::CheckInitialization() {
  const double numbers[] = {coef_range_range, coef_range_azimuth, shift_range, coef_azimuth_range,
                            coef_azimuth_azimuth, shift_azimuth, t_r0, t_a0, t_R0, t_A0};
  bool finite = true;
  for (double x : numbers) finite = finite && std::isfinite(x);
  if (finite) return 1;
  global_log << WARNING << "\n";
  DashLines();
  global_log << WARNING << "WARNING: Initialization of AFFINE_TRANSFORMATION is not correct. Initialization values:\n";
  // Printed before SetUnit overwrites the members, so that the log keeps the rejected values.
  Print();
  SetUnit();
  global_log << WARNING << "WARNING: The AFFINE_TRANSFORMATION has been set by default to unit value.\n";
  Print();
  DashLines();
  global_log << WARNING << "\n";
  return 0;
}

AFFINE_TRANSFORMATION AFFINE_TRANSFORMATION::Inverse() const {
  AFFINE_TRANSFORMATION inverse;
  const double det = coef_range_range * coef_azimuth_azimuth - coef_range_azimuth * coef_azimuth_range;
  // A quiet compare: an unchecked NaN model must not trip the invalid trap.
  if (std::isgreater(det, 0.001)) {
    inverse.coef_range_range = coef_azimuth_azimuth / det;
    inverse.coef_range_azimuth = -coef_range_azimuth / det;
    inverse.coef_azimuth_range = -coef_azimuth_range / det;
    inverse.coef_azimuth_azimuth = coef_range_range / det;
    // Solving T = C t + s for t gives the shift -C^-1 s, so the inverse factors above must be set
    // first. With direct factors 2 and 1, no cross terms and shift_range 3, det is 2, the range
    // factor 0.5 and the shift -1.5.
    inverse.shift_range = -(inverse.coef_range_range * shift_range + inverse.coef_range_azimuth * shift_azimuth);
    inverse.shift_azimuth =
        -(inverse.coef_azimuth_range * shift_range + inverse.coef_azimuth_azimuth * shift_azimuth);
    inverse.t_r0 = t_R0;
    inverse.t_a0 = t_A0;
    inverse.t_R0 = t_r0;
    inverse.t_A0 = t_a0;
    // A large enough determinant does not ensure finite results, as an infinite shift or reference
    // time passes the test above.
    const int checked = inverse.CheckInitialization();
    inverse.valid = valid && checked == 1;
    return inverse;
  }
  global_log << WARNING << "\n";
  DashLines();
  global_log << WARNING
             << "WARNING: Initialization of INVERSE AFFINE_TRANSFORMATION is not correct. Determinant is too small: "
             << det << "\n";
  global_log << WARNING << "WARNING: The INVERSE AFFINE_TRANSFORMATION has been set by default to unit value.\n";
  DashLines();
  global_log << WARNING << "\n";
  // A NaN determinant ends here too; inverse still holds its defaults, the unit model.
  inverse.valid = false;
  return inverse;
}
