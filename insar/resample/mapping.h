// The master-to-slave mappings of resample: for a master (output) position
// (x samples, y lines, from 0) the position of the same ground point in the
// slave. MappingFormatType names the form; MAPPING_MATRIX interpolates
// range and azimuth shift matrices (float Sun rasters, possibly
// subsampled), MAPPING_POLYNOMIAL evaluates two second-order polynomials
// read from a pool.
//
//     MappingFormatType form;
//     form.SetByName("Mapping polynomial");                 // id 2, "polynomial"
//     MAPPING_MATRIX matrix("rg_shift.ras", "az_shift.ras", 4, 2);
//     double xs, ys;
//     if (matrix.Map(10, 6, xs, ys)) ...   // shifts at column 2.5, row 3
//
// MapRange and MapAzimuth give x or y plus the shift, with a shift of 0
// where the matrices give none; Map tells such positions apart (false
// outside the matrices' domain or where a shift is no number), so that the
// workers leave them empty. A mapping never changes after it is built:
// any number of workers may evaluate it.
#pragma once

#include "base/frame/mem_mgr.h"
#include "base/pool/parameter_pool.h"
#include "base/types/array.h"
#include "insar/workflow/generated_enum.h"

// "matrix", "polynomial" (ids 1 and 2); pool key "mapping_format"; long
// texts "Mapping matrix" and "Mapping polynomial", looked up as KernelType's.
class MappingFormatType : public GENERATED_ENUM<MappingFormatType> {
public:
  enum { LAST_ID = 2 };
  using GENERATED_ENUM<MappingFormatType>::GENERATED_ENUM;
  static const GENERATED_ENUM_DEFINITION& Definition();
  static const MappingFormatType first_value, last_value, undefined_value;
};

class MAPPING_BASE {
public:
  virtual ~MAPPING_BASE() {}
  virtual double MapRange(double x, double y) const = 0;
  virtual double MapAzimuth(double x, double y) const = 0;
  // The last master sample and line the mapping covers.
  virtual int GetLastSample() const = 0;
  virtual int GetLastLine() const = 0;
  // The slave position of master (x, y); false where the mapping has none.
  virtual bool Map(double x, double y, double& xs, double& ys) const = 0;
  // Map for the count samples of line y from first on: xs[j], ys[j] and
  // mapped[j] for sample first + j, the same numbers as Map gives.
  virtual void MapLine(int y, int first, int count, double* xs, double* ys, bool* mapped) const;
};

class BASE_MATRIX_INTERPOLATION {
public:
  virtual ~BASE_MATRIX_INTERPOLATION() {}
  // Only the derived classes interpolate: ALARM and ERROR_NOT_IMPLEMENTED.
  virtual double GetValue(double row, double column) const;
};

// The value of a matrix at a real row and column: degree 1 the nearest
// element, degree 2 bilinear between the four around. Degrees 4 and 6 would
// take their weights from a table that nothing builds: Init refuses them,
// as every other degree (ALARM "interpolation degree N not handled",
// ERROR_UNHANDLED_CASE).
template <class T>
class MATRIX_INTERPOLATION : public BASE_MATRIX_INTERPOLATION {
public:
  T** rows = nullptr;              // borrowed row table, element [row][column]
  const double* weights = nullptr; // the table of degrees 4 and 6: none
  int width = 0;
  int height = 0;
  int degree = 0;
  int half_support = 0;

  // Of a row of degree 2: the matrix rows around it and the fraction.
  struct ROW {
    const T* q = nullptr;
    const T* r = nullptr;
    double b = 0;
    bool inside = false;
  };

  void Init(T** rows, int width, int height, int degree, int half_support);
  // Degree 1: inside for -0.5 <= column < width - 0.5 and the same for the
  // row; degree 2: inside for 0 <= column <= width - 1 and 0 <= row <=
  // height - 1, the last nodes read exactly. Outside the value is 0.
  double GetValue(double row, double column) const override;
  // The same, false outside or where an element used is no finite number
  // (read by its bits, so that no pattern traps).
  bool Value(double row, double column, double& value) const;
  // Value of degree 2 in two steps, for many columns of one row.
  ROW Row(double row) const;
  bool ValueInRow(const ROW& row, double column, double& value) const;
};

class MAPPING_MATRIX : public MAPPING_BASE {
public:
  int range_subsampling = 0;    // master samples per matrix column
  int azimuth_subsampling = 0;  // master lines per matrix row
  MEM_MGR range_shift;          // slave minus master, samples
  MEM_MGR azimuth_shift;        // slave minus master, lines
  float** range_rows = nullptr;
  float** azimuth_rows = nullptr;
  MATRIX_INTERPOLATION<float> range_interpolation;
  MATRIX_INTERPOLATION<float> azimuth_interpolation;

  MAPPING_MATRIX() {}
  MAPPING_MATRIX(const char* range_file, const char* azimuth_file, int range_subsampling,
                 int azimuth_subsampling);
  MAPPING_MATRIX(const MAPPING_MATRIX&) = delete;
  MAPPING_MATRIX& operator=(const MAPPING_MATRIX&) = delete;

  // Factors below 1 are refused (ALARM, ERROR_PARAMETER); then OpenFiles
  // and InitInterpolation.
  void Load(const char* range_file, const char* azimuth_file, int range_subsampling, int azimuth_subsampling);
  // Maps both files read-only as 4-byte floats whatever their headers say.
  // Files of different widths: ALARM "mapping files have diffent width: %d
  // != %d " and ERROR_DATA; then the same for the heights.
  void OpenFiles(const char* range_file, const char* azimuth_file);
  // Bilinear interpolators on both images, logged at INFO.
  void InitInterpolation();

  // x (y) plus the range (azimuth) shift at column x / range subsampling,
  // row y / azimuth subsampling.
  double MapRange(double x, double y) const override;
  double MapAzimuth(double x, double y) const override;
  int GetLastSample() const override;
  int GetLastLine() const override;
  bool Map(double x, double y, double& xs, double& ys) const override;
  void MapLine(int y, int first, int count, double* xs, double* ys, bool* mapped) const override;
};

// x + c0 + c1 y + c2 x + c3 x y + c4 y^2 + c5 x^2 in range, the same with
// d0 .. d5 in azimuth.
class MAPPING_POLYNOMIAL : public MAPPING_BASE {
public:
  VECTOR<double> range_coefficients;
  VECTOR<double> azimuth_coefficients;
  const double* c = nullptr;  // the first range coefficient
  const double* d = nullptr;  // the first azimuth coefficient
  int n_samples = 0;
  int n_lines = 0;

  MAPPING_POLYNOMIAL() {}
  explicit MAPPING_POLYNOMIAL(PARAMETER_POOL& pool);
  explicit MAPPING_POLYNOMIAL(const char* pool_path);
  MAPPING_POLYNOMIAL(const MAPPING_POLYNOMIAL&) = delete;
  MAPPING_POLYNOMIAL& operator=(const MAPPING_POLYNOMIAL&) = delete;

  // FLT_15_V "respl_poly_az" and "respl_poly_rg", INT_32 "n_samples" and
  // "n_lines". A vector of fewer than six values, or with a coefficient
  // that is no finite number or beyond 1e200 (where its products with
  // positions would overflow), is refused: ALARM naming the key,
  // ERROR_DATA. Of a longer vector the first six values count.
  void ReadCoefficients(PARAMETER_POOL& pool);

  double MapRange(double x, double y) const override;
  double MapAzimuth(double x, double y) const override;
  int GetLastSample() const override { return n_samples - 1; }
  int GetLastLine() const override { return n_lines - 1; }
  bool Map(double x, double y, double& xs, double& ys) const override;
};
