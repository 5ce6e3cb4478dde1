/*
 * Loads a scene's Doppler polynomials from a pool, validates them and evaluates them at a time
 * pair. The public readers lead into Read, which fills a local model, builds its interpolations
 * and hands it over through Take; assignment follows the same path from a copy. Interpolations
 * refer to point arrays by address, so copying rebuilds them and swapping moves storage instead of
 * elements. Evaluation interpolates the reference time and each coefficient in azimuth, then sums
 * the polynomial in range.
 */
#include "insar/calbrune/common/fdc.h"

#include <cmath>
#include <utility>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "base/types/matrix.h"

namespace {

// Logs and throws, never returning, so the checks in Read can rely on their condition afterwards.
// The format must hold exactly one %s, which receives the key.
[[noreturn]] void Refuse(const char* format, const char* key) {
  global_log.Message(ALARM, format, key);
  throw ERROR_DATA();
}

void CheckPositive(const char* key, double value) {
  // NaN and infinity are caught by isfinite, zero and negative values by the comparison.
  if (!(std::isfinite(value) && value > 0.0)) {
    global_log.Message(ALARM, "fDC: %s must be a positive number: %g", key, value);
    throw ERROR_DATA();
  }
}

void CheckFinite(const char* key, const double* values, int count) {
  for (int k = 0; k < count; ++k)
    if (!std::isfinite(values[k])) Refuse("fDC: %s holds a value that is no finite number", key);
}

// A failed resize leaves as a string literal, not as the ERROR_DATA that the value checks throw.
template <class T>
void Sized(ARRAY<T>& array, int size) {
  if (array.Resize(RANGE<int>(0, size)) != 0) throw "ARRAY : can not copy array";
}

// The storage of two arrays exchanged: element addresses stay valid, so the
// views and polynomials built on them keep their points.
template <class T>
void SwapStorage(ARRAY<T>& a, ARRAY<T>& b) {
  std::swap(a.data, b.data);
  std::swap(a.range, b.range);
  std::swap(a.raw, b.raw);
}

// Swaps support_array as a plain pointer, so afterwards each side still names the array the other
// was built on. That is right only if the array's own address moves along with the swap; Take
// handles the case where it does not.
void SwapInterpolation(FDC::AZIMUTH_INTERPOLATION& a, FDC::AZIMUTH_INTERPOLATION& b) {
  std::swap(a.support_point_count, b.support_point_count);
  std::swap(a.order, b.order);
  std::swap(a.support_array, b.support_array);
  SwapStorage(a.polynoms, b.polynoms);
}

}  // namespace

// The interpolations are not copied with the other members, because they would refer to the points
// of the source. They are rebuilt here once the points are in place; an empty source has none to
// build.
FDC::FDC(const FDC& other)
    : t_az_start(other.t_az_start), t_rg_start(other.t_rg_start), prf(other.prf),
      range_sampling_frequency(other.range_sampling_frequency), oversampling(other.oversampling),
      azimuth_count(other.azimuth_count), coefficient_count(other.coefficient_count) {
  global_log << PARAMETER << "FDC::Copy_Constructor::Start\n";
  reference_points = other.reference_points;
  Sized(coefficient_points, coefficient_count);
  for (int k = 0; k < coefficient_count; ++k) coefficient_points.data[k] = other.coefficient_points.data[k];
  if (azimuth_count > 0) BuildInterpolations();
  global_log << PARAMETER << "FDC::Copy_Constructor::End\n";
}

FDC& FDC::operator=(const FDC& other) {
  if (this != &other) {
    // After Take the temporary holds the old contents of this model and releases them at the end
    // of the block.
    FDC copy(other);
    Take(copy);
  }
  return *this;
}

FDC::~FDC() {}

void FDC::ReadFromParameterPool(PARAMETER_POOL& pool) { Read(pool, SHARED, false); }

void FDC::ReadFromParameterPool(PARAMETER_POOL& pool, bool zero_coefficients) {
  Read(pool, COUNTS_AT_INFO, zero_coefficients);
}

void FDC::ReadFromParameterPool(const char* path) {
  global_log.Message(PARAMETER, "fDC: open pool: %s", path);
  PARAMETER_POOL pool(path);
  Read(pool, SHARED, false);
}

void FDC::ReadFromParameterPool(const char* path, WITH_START_TIMES_T) {
  global_log.Message(INFO, "fDC: open pool: %s", path);
  PARAMETER_POOL pool(path);
  Read(pool, START_TIMES, false);
}

// Works on a local model throughout; the only write to this object is the Take at the end, so an
// exception at any earlier step changes nothing. The scalars are logged before they are checked,
// which leaves a rejected value visible in the log.
void FDC::Read(PARAMETER_POOL& pool, FORM form, bool zero_coefficients) {
  FDC model;
  pool.Read_FLT_15("prf", model.prf);
  pool.Read_FLT_15("range_sampling_frequency", model.range_sampling_frequency);
  pool.Read_FLT_15("oversampling", model.oversampling);
  if (form == START_TIMES) {
    pool.Read_FLT_15("first_az_time", model.t_az_start);
    pool.Read_FLT_15("first_rg_time", model.t_rg_start);
  }
  global_log.Message(PARAMETER, "fDC: prf = %f", model.prf);
  global_log.Message(PARAMETER, "fDC: rsf = %f", model.range_sampling_frequency);
  global_log.Message(PARAMETER, "fDC: oversampling = %f", model.oversampling);
  if (form == SHARED) {
    global_log.Message(PARAMETER, "fDC: t_az_start = Not initialized here");
    global_log.Message(PARAMETER, "fDC: t_rg_start = Not initialized here");
  } else if (form == START_TIMES) {
    global_log.Message(PARAMETER, "fDC: t_az_start = %f", model.t_az_start);
    global_log.Message(PARAMETER, "fDC: t_rg_start = %f", model.t_rg_start);
  }
  // Every program divides by them to turn lines and samples into times.
  CheckPositive("prf", model.prf);
  CheckPositive("range_sampling_frequency", model.range_sampling_frequency);
  CheckPositive("oversampling", model.oversampling);
  if (form == START_TIMES) {
    CheckFinite("first_az_time", &model.t_az_start, 1);
    CheckFinite("first_rg_time", &model.t_rg_start, 1);
  }

  ARRAY<double> az_times, ref_times;
  MATRIX<double> coefficients;
  pool.Read_FLT_15_V("fdc_poly_az_time", az_times);
  pool.Read_FLT_15_V("fdc_poly_rg_ref_time", ref_times);
  pool.Read_FLT_15_M("fdc_poly_coeff", coefficients);
  // The number of azimuth times decides how many polynomials the model has; the reference vector
  // and the matrix may be longer, and their surplus is ignored.
  const int n = az_times.GetSize();
  const int nc = coefficients.Width();
  if (zero_coefficients) {
    // The product is formed in long so that a large matrix does not overflow int. Zeroing comes
    // before the finite check, so with this option coefficients in the pool that are not finite do
    // not cause a refusal.
    const long count = static_cast<long>(nc) * coefficients.Height();
    for (long k = 0; k < count; ++k) coefficients.data[k] = 0.0;
    global_log.Message(PARAMETER, "fDC: Doppler Polynomial coefficients set to zero");
  }
  const LOGGING_LEVEL_T count_level = form == SHARED ? PARAMETER : INFO;
  global_log.Message(count_level, "fDC: number of range polynomials over az: %d", n);
  global_log.Message(count_level, "fDC: number of coeffs over range: %d", nc);

  // The evaluation needs a polynomial and a coefficient; the interpolations
  // need ascending, distinct times.
  if (n < 1) Refuse("fDC: %s holds no polynomial", "fdc_poly_az_time");
  if (nc < 1) Refuse("fDC: %s holds no coefficient", "fdc_poly_coeff");
  if (ref_times.GetSize() < n)
    Refuse("fDC: %s holds fewer entries than fdc_poly_az_time", "fdc_poly_rg_ref_time");
  if (coefficients.Height() < n)
    Refuse("fDC: %s holds fewer rows than fdc_poly_az_time has entries", "fdc_poly_coeff");
  CheckFinite("fdc_poly_az_time", az_times.data, n);
  CheckFinite("fdc_poly_rg_ref_time", ref_times.data, n);
  // The matrix is stored row by row, so its first n * nc elements are exactly the n rows in use.
  CheckFinite("fdc_poly_coeff", coefficients.data, n * nc);
  // Equal neighbours are refused too: times 10, 10 would make a segment of zero length, over which
  // no straight line can be interpolated.
  for (int j = 1; j < n; ++j)
    if (!(az_times.data[j] > az_times.data[j - 1]))
      Refuse("fDC: the azimuth times of %s do not ascend", "fdc_poly_az_time");

  model.azimuth_count = n;
  model.coefficient_count = nc;
  Sized(model.reference_points, n);
  for (int j = 0; j < n; ++j) model.reference_points.data[j] = POINT<double>(az_times.data[j], ref_times.data[j]);
  Sized(model.coefficient_points, nc);
  // Regroups the matrix from one row per polynomial to one point array per coefficient, since each
  // coefficient is interpolated along azimuth on its own. With nc = 3, coefficient k = 1 of
  // polynomial j = 2 comes from element 2 * 3 + 1 = 7.
  for (int k = 0; k < nc; ++k) {
    ARRAY<POINT<double> >& points = model.coefficient_points.data[k];
    Sized(points, n);
    for (int j = 0; j < n; ++j)
      points.data[j] = POINT<double>(az_times.data[j], coefficients.data[static_cast<long>(j) * nc + k]);
  }
  global_log.Message(PARAMETER, "fDC: support count: %d", n < 2 ? n : 2);
  model.BuildInterpolations();

  // The owner's start times stay unless this form reads them.
  if (form != START_TIMES) {
    // Take exchanges every field, the start times included. Without these copies the owner's
    // values would be replaced by the zeros of the fresh model.
    model.t_az_start = t_az_start;
    model.t_rg_start = t_rg_start;
  }
  Take(model);
}

// Expects the counts and points to be final and at least one azimuth time. Two support points give
// straight segments between neighbouring times; a single polynomial leaves one support point and
// hence a constant. The last argument of Create is the index of the last point, not a count.
void FDC::BuildInterpolations() {
  const int s = azimuth_count < 2 ? azimuth_count : 2;
  reference_interpolation.SetSupportPointCount(s);
  reference_interpolation.Create(reference_points, 0, azimuth_count - 1);
  Sized(coefficient_interpolations, coefficient_count);
  for (int k = 0; k < coefficient_count; ++k) {
    AZIMUTH_INTERPOLATION& interpolation = coefficient_interpolations.data[k];
    interpolation.SetSupportPointCount(s);
    interpolation.Create(coefficient_points.data[k], 0, azimuth_count - 1);
  }
}

// Exchanges storage without copying points, so the earlier contents end up in other and are freed
// with it.
void FDC::Take(FDC& other) {
  std::swap(t_az_start, other.t_az_start);
  std::swap(t_rg_start, other.t_rg_start);
  std::swap(prf, other.prf);
  std::swap(range_sampling_frequency, other.range_sampling_frequency);
  std::swap(oversampling, other.oversampling);
  std::swap(azimuth_count, other.azimuth_count);
  std::swap(coefficient_count, other.coefficient_count);
  SwapStorage(reference_points, other.reference_points);
  SwapInterpolation(reference_interpolation, other.reference_interpolation);
  SwapStorage(coefficient_points, other.coefficient_points);
  // The coefficient interpolations need no correction after this swap: each names an element of
  // coefficient_points, and those elements keep their addresses when the storage changes hands.
  // reference_points is a direct member whose address stays with its object, so its pointers must
  // be set again.
  SwapStorage(coefficient_interpolations, other.coefficient_interpolations);
  // The interpolations name the point arrays they were built on.
  reference_interpolation.support_array = &reference_points;
  other.reference_interpolation.support_array = &other.reference_points;
}

double FDC::GetDopplerCentroid(double t_az, double t_rg) const {
  // Read refuses empty input, so a count of zero marks a model that was never filled. The check
  // also protects the access to the highest coefficient below.
  if (coefficient_count < 1) {
    global_log.Message(ALARM, "fDC: the Doppler centroid model has not been read");
    throw ERROR_ALGORITHM();
  }
  const double d = t_rg - reference_interpolation.GetY(t_az);
  const AZIMUTH_INTERPOLATION* c = coefficient_interpolations.data;
  // Starts at the highest power and works down. With coefficients 100, 20, 3 and d = 2 the value
  // goes 3, then 3 * 2 + 20 = 26, then 26 * 2 + 100 = 152. With one coefficient the loop does not
  // run and range time has no influence.
  double value = c[coefficient_count - 1].GetY(t_az);
  for (int k = coefficient_count - 2; k >= 0; --k) value = value * d + c[k].GetY(t_az);
  return value;
}
