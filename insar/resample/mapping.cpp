/*
 * Computes slave positions by adding a shift to the master position, taken either from two
 * matrices or from two polynomials. For matrices, Load maps the files, fetches their row tables
 * and hands these to the two interpolators, so the later steps depend on the earlier ones. Map
 * then evaluates single positions, while MapLine does the same sums for a whole line with the row
 * and cell lookups shared. For polynomials, ReadCoefficients checks the values before it sets the
 * pointers used in evaluation. The evaluating methods are const and keep their working state in
 * local variables.
 */
#include "insar/resample/mapping.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/frame/logging.h"
#include "base/types/errors.h"

namespace {

// Indexed by id, so the position of each entry matters: 1 is matrix and 2 is polynomial, the same
// ids that mapping_rows gives to the long texts.
const char* const mapping_names[] = {"-", "matrix", "polynomial", "-"};
const ENUM_DESCRIPTION mapping_rows[] = {{"Mapping matrix", 1}, {"Mapping polynomial", 2}};

// Beyond it a coefficient times a position squared (below 2^62) could
// overflow.
const double kLargestCoefficient = 1e200;

// A float by its bits: exponent all ones is infinity or NaN. No float
// comparison, so that a signalling NaN of a file raises nothing.
bool Finite(float value) {
  // The mask keeps the eight exponent bits. 1.0f is 0x3f800000 and passes, while infinity,
  // 0x7f800000, masks to the full pattern and fails. memcpy reads the bits without breaking the
  // aliasing rules.
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits & 0x7f800000u) != 0x7f800000u;
}

[[noreturn]] void UnhandledDegree(int degree) {
  global_log.Message(ALARM, "interpolation degree %d not handled", degree);
  throw ERROR_UNHANDLED_CASE();
}

int Clamped(long value) { return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value); }

}  // namespace

IQOV_GENERATED_ENUM_DEFINITION(MappingFormatType, mapping_names, mapping_rows, "mapping_format", false)

double BASE_MATRIX_INTERPOLATION::GetValue(double, double) const {
  global_log.Message(ALARM,
                     "BASE_MATRIX_INTERPOLATION::GetValue() shall never been called, but GetValue() of derived "
                     "classes only !");
  throw ERROR_NOT_IMPLEMENTED();
}

// The degree is checked before anything is stored, so a refused call leaves the object unchanged.
// The row table is not copied and must outlive the use of the interpolator.
template <class T>
void MATRIX_INTERPOLATION<T>::Init(T** rows_, int width_, int height_, int degree_, int half_support_) {
  if (degree_ != 1 && degree_ != 2) UnhandledDegree(degree_);
  rows = rows_;
  weights = nullptr;
  width = width_;
  height = height_;
  degree = degree_;
  half_support = half_support_;
}

template <class T>
bool MATRIX_INTERPOLATION<T>::Value(double row, double column, double& value) const {
  if (degree == 1) {
    // Written as a negated conjunction so that a NaN position, for which every comparison is
    // false, is rejected before it is cast to an index.
    if (!(column >= -0.5 && column < width - 0.5 && row >= -0.5 && row < height - 0.5)) return false;
    // Adding 0.5 and truncating picks the nearest element: column 2.4 gives 2 and column 2.5 gives
    // 3. The lower limit of -0.5 keeps the sum from going negative.
    const T& element = rows[static_cast<int>(row + 0.5)][static_cast<int>(column + 0.5)];
    if (!Finite(element)) return false;
    value = element;
    return true;
  }
  // An interpolator that was never initialized has degree 0 and ends here too.
  if (degree != 2) UnhandledDegree(degree);
  return ValueInRow(Row(row), column, value);
}

// Finds the two matrix rows around a position once, so that many columns can share them. Outside
// the matrix, and for NaN, q and r stay null and inside is false, which callers must test before
// using the pointers. With height 5, row 4.0 gives index 4 and fraction 0, and r falls back to row
// 4 itself.
template <class T>
typename MATRIX_INTERPOLATION<T>::ROW MATRIX_INTERPOLATION<T>::Row(double row) const {
  ROW result;
  result.inside = row >= 0 && row <= height - 1;
  if (!result.inside) return result;
  const int iv = static_cast<int>(row);
  result.b = row - iv;
  result.q = rows[iv];
  result.r = rows[iv + 1 < height ? iv + 1 : iv];
  return result;
}

template <class T>
bool MATRIX_INTERPOLATION<T>::ValueInRow(const ROW& row, double column, double& value) const {
  if (!(column >= 0 && column <= width - 1 && row.inside)) return false;
  const int iu = static_cast<int>(column);
  const double a = column - iu, b = row.b;
  // On the last column (line) the fraction is 0: the neighbour beyond it
  // would get weight 0, so the node itself stands in and is read exactly.
  const int ju = iu + 1 < width ? iu + 1 : iu;
  const T* q = row.q;
  const T* r = row.r;
  // All four nodes must be finite even where a weight is 0, since 0 times NaN or infinity is NaN.
  // A position exactly on column 2 therefore still fails if its neighbour in column 3 is invalid.
  if (!(Finite(q[iu]) && Finite(q[ju]) && Finite(r[iu]) && Finite(r[ju]))) return false;
  // Interpolates along both rows by a, then between them by b. For q = 1, 3 and r = 5, 7 with a =
  // 0.5 and b = 0.25, the rows give 2 and 6, and the result is 0.75 * 2 + 0.25 * 6 = 3.
  // CELL::Value in MapLine repeats this expression and must change with it.
  value = (1 - b) * (q[ju] * a + q[iu] * (1 - a)) + b * (r[ju] * a + r[iu] * (1 - a));
  return true;
}

template <class T>
double MATRIX_INTERPOLATION<T>::GetValue(double row, double column) const {
  double value;
  return Value(row, column, value) ? value : 0.0;
}

// The member templates are defined in this source file, so another element type needs its own
// instantiation here to link elsewhere.
template class MATRIX_INTERPOLATION<float>;

MAPPING_MATRIX::MAPPING_MATRIX(const char* range_file, const char* azimuth_file, int range_subsampling_,
                               int azimuth_subsampling_) {
  Load(range_file, azimuth_file, range_subsampling_, azimuth_subsampling_);
}

void MAPPING_MATRIX::Load(const char* range_file, const char* azimuth_file, int range_subsampling_,
                          int azimuth_subsampling_) {
  // Both factors become divisors in the mapping methods, so they are checked before any member is
  // set or file opened.
  if (range_subsampling_ < 1 || azimuth_subsampling_ < 1) {
    global_log.Message(ALARM, "shift matrices subsampling %d in range, %d in azimuth: each must be at least 1",
                       range_subsampling_, azimuth_subsampling_);
    throw ERROR_PARAMETER();
  }
  range_subsampling = range_subsampling_;
  azimuth_subsampling = azimuth_subsampling_;
  OpenFiles(range_file, azimuth_file);
  InitInterpolation();
}

void MAPPING_MATRIX::OpenFiles(const char* range_file, const char* azimuth_file) {
  global_log.Message(TRACE, "- open range mapping file: %s", range_file);
  range_shift.MapSunRasterFile<MEM_MGR::FLOAT_4>(range_file, 0);
  global_log.Message(TRACE, "- open azimuth mapping file: %s", azimuth_file);
  azimuth_shift.MapSunRasterFile<MEM_MGR::FLOAT_4>(azimuth_file, 0);
  // Equal sizes are a precondition of later code: GetLastSample and GetLastLine ask only the range
  // image, and MapLine uses one column index for both matrices.
  if (range_shift.GetWidth() != azimuth_shift.GetWidth()) {
    global_log.Message(ALARM, "mapping files have diffent width: %d != %d ", static_cast<int>(range_shift.GetWidth()),
                       static_cast<int>(azimuth_shift.GetWidth()));
    throw ERROR_DATA();
  }
  if (range_shift.GetHeight() != azimuth_shift.GetHeight()) {
    global_log.Message(ALARM, "mapping files have diffent height: %d != %d ",
                       static_cast<int>(range_shift.GetHeight()), static_cast<int>(azimuth_shift.GetHeight()));
    throw ERROR_DATA();
  }
  // These tables belong to the two image objects. After the files are opened again,
  // InitInterpolation has to follow, because the interpolators hold their own copies of the
  // pointers and sizes.
  range_rows = reinterpret_cast<float**>(range_shift.GetNumRecMatrix(0, 0));
  azimuth_rows = reinterpret_cast<float**>(azimuth_shift.GetNumRecMatrix(0, 0));
}

void MAPPING_MATRIX::InitInterpolation() {
  struct {
    MATRIX_INTERPOLATION<float>& interpolation;
    float** rows;
    const MEM_MGR& image;
  } interpolations[] = {{range_interpolation, range_rows, range_shift},
                        {azimuth_interpolation, azimuth_rows, azimuth_shift}};
  for (auto& i : interpolations) {
    i.interpolation.Init(i.rows, static_cast<int>(i.image.GetWidth()), static_cast<int>(i.image.GetHeight()), 2, 1);
    global_log.Message(INFO, "MATRIX_INTERPOLATION: Overview of initialized parameters:");
    global_log.Message(INFO, "--------------------------------------------------");
    global_log.Message(INFO, "rg_size: ........... %d", i.interpolation.width);
    global_log.Message(INFO, "az_size: ........... %d", i.interpolation.height);
    global_log.Message(INFO, "degree: ............ %d", i.interpolation.degree);
  }
}

// GetValue takes the row first, hence y before x. With a range subsampling of 4, sample 9 reads
// the matrix at column 2.25.
double MAPPING_MATRIX::MapRange(double x, double y) const {
  return x + range_interpolation.GetValue(y / azimuth_subsampling, x / range_subsampling);
}

double MAPPING_MATRIX::MapAzimuth(double x, double y) const {
  return y + azimuth_interpolation.GetValue(y / azimuth_subsampling, x / range_subsampling);
}

// The product is formed in long and then clamped, as it may exceed an int. A subsampling of 4 and
// a width of 100 give 4 * 100 - 1 = 399.
int MAPPING_MATRIX::GetLastSample() const {
  return Clamped(static_cast<long>(range_subsampling) * range_shift.GetWidth() - 1);
}

int MAPPING_MATRIX::GetLastLine() const {
  return Clamped(static_cast<long>(azimuth_subsampling) * range_shift.GetHeight() - 1);
}

// Both shifts must exist; otherwise xs and ys are left untouched.
bool MAPPING_MATRIX::Map(double x, double y, double& xs, double& ys) const {
  const double u = x / range_subsampling, v = y / azimuth_subsampling;
  double range, azimuth;
  if (!range_interpolation.Value(v, u, range) || !azimuth_interpolation.Value(v, u, azimuth)) return false;
  xs = x + range;
  ys = y + azimuth;
  return true;
}

void MAPPING_MATRIX::MapLine(int y, int first, int count, double* xs, double* ys, bool* mapped) const {
  // The row and cell shortcuts below hold for bilinear interpolation alone; other degrees go
  // sample by sample through Map.
  if (range_interpolation.degree != 2 || azimuth_interpolation.degree != 2) {
    MAPPING_BASE::MapLine(y, first, count, xs, ys, mapped);
    return;
  }
  const double line = y, v = line / azimuth_subsampling;
  const MATRIX_INTERPOLATION<float>::ROW range_row = range_interpolation.Row(v);
  const MATRIX_INTERPOLATION<float>::ROW azimuth_row = azimuth_interpolation.Row(v);
  // The four nodes around a matrix cell, read and checked once for the
  // samples of the line within it; ValueInRow's sums.
  struct CELL {
    // No valid column is -1, so the first mapped sample always loads its cell.
    int column = -1;
    bool finite = false;
    double q0 = 0, q1 = 0, r0 = 0, r1 = 0;
    void Take(const MATRIX_INTERPOLATION<float>& m, const MATRIX_INTERPOLATION<float>::ROW& row, int iu) {
      const int ju = iu + 1 < m.width ? iu + 1 : iu;
      // The column is recorded even for a cell with an invalid node, so the remaining samples in
      // it are rejected without reading the nodes again. The node values are then stale, and
      // finite must be tested before Value is called.
      column = iu;
      finite = Finite(row.q[iu]) && Finite(row.q[ju]) && Finite(row.r[iu]) && Finite(row.r[ju]);
      if (!finite) return;
      q0 = row.q[iu];
      q1 = row.q[ju];
      r0 = row.r[iu];
      r1 = row.r[ju];
    }
    double Value(double a, double b) const { return (1 - b) * (q1 * a + q0 * (1 - a)) + b * (r1 * a + r0 * (1 - a)); }
  } range_cell, azimuth_cell;
  for (int j = 0; j < count; ++j) {
    const double x = first + j, u = x / range_subsampling;
    // Tests the rows first, because Take dereferences their pointers. Where the result is false,
    // xs[j] and ys[j] are not written.
    mapped[j] = range_row.inside && azimuth_row.inside && u >= 0 && u <= range_interpolation.width - 1 &&
                u <= azimuth_interpolation.width - 1;
    if (!mapped[j]) continue;
    const int iu = static_cast<int>(u);
    const double a = u - iu;
    // Both cells are always loaded together, so testing one column is enough. With a subsampling
    // of 4, samples 8 to 11 share column 2 with fractions 0, 0.25, 0.5 and 0.75, and the nodes are
    // read once for the four.
    if (iu != range_cell.column) {
      range_cell.Take(range_interpolation, range_row, iu);
      azimuth_cell.Take(azimuth_interpolation, azimuth_row, iu);
    }
    mapped[j] = range_cell.finite && azimuth_cell.finite;
    if (!mapped[j]) continue;
    xs[j] = x + range_cell.Value(a, range_row.b);
    ys[j] = line + azimuth_cell.Value(a, azimuth_row.b);
  }
}

void MAPPING_BASE::MapLine(int y, int first, int count, double* xs, double* ys, bool* mapped) const {
  for (int j = 0; j < count; ++j) mapped[j] = Map(first + j, y, xs[j], ys[j]);
}

MAPPING_POLYNOMIAL::MAPPING_POLYNOMIAL(PARAMETER_POOL& pool) { ReadCoefficients(pool); }

MAPPING_POLYNOMIAL::MAPPING_POLYNOMIAL(const char* pool_path) {
  PARAMETER_POOL pool(pool_path);
  ReadCoefficients(pool);
}

void MAPPING_POLYNOMIAL::ReadCoefficients(PARAMETER_POOL& pool) {
  pool.Read_FLT_15_V("respl_poly_az", azimuth_coefficients);
  pool.Read_FLT_15_V("respl_poly_rg", range_coefficients);
  pool.Read_INT_32("n_samples", n_samples);
  pool.Read_INT_32("n_lines", n_lines);
  struct {
    const char* key;
    const VECTOR<double>& values;
  } vectors[] = {{"respl_poly_az", azimuth_coefficients}, {"respl_poly_rg", range_coefficients}};
  for (const auto& v : vectors) {
    // The size test comes first because the loop below reads six elements without further checks.
    if (v.values.GetSize() < 6) {
      global_log.Message(ALARM, "%s holds %d values: a mapping polynomial has 6 coefficients", v.key,
                         v.values.GetSize());
      throw ERROR_DATA();
    }
    for (int k = 0; k < 6; ++k)
      if (!(std::isfinite(v.values.data[k]) && std::fabs(v.values.data[k]) <= kLargestCoefficient)) {
        global_log.Message(ALARM, "%s: coefficient %d is %g, beyond the mapping's numbers", v.key, k,
                           v.values.data[k]);
        throw ERROR_DATA();
      }
  }
  // Set last, so a refused pool never reaches the evaluation through these pointers. They point
  // into this object's own vectors and would go stale if the vectors were refilled without this
  // step.
  c = range_coefficients.data;
  d = azimuth_coefficients.data;
}

// The coefficients describe the shift, so all zeros give the identity. Note the order: c[1]
// belongs to y and c[2] to x. With c[0] = 10, c[2] = 0.01 and the rest 0, x = 200 maps to 200 + 10
// + 2 = 212.
double MAPPING_POLYNOMIAL::MapRange(double x, double y) const {
  return x + c[0] + c[1] * y + c[2] * x + c[3] * x * y + c[4] * y * y + c[5] * x * x;
}

double MAPPING_POLYNOMIAL::MapAzimuth(double x, double y) const {
  return y + d[0] + d[1] * y + d[2] * x + d[3] * x * y + d[4] * y * y + d[5] * x * x;
}

// Unlike the matrix form, this writes xs and ys even when it returns false, and it does not
// compare the position with n_samples or n_lines: the polynomial is evaluated beyond them as well.
bool MAPPING_POLYNOMIAL::Map(double x, double y, double& xs, double& ys) const {
  xs = MapRange(x, y);
  ys = MapAzimuth(x, y);
  return std::isfinite(xs) && std::isfinite(ys);
}
