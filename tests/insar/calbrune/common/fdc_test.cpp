// The Doppler centroid model: its values against the piecewise linear
// closed forms of a few annotations, the reader forms and their log lines,
// the copy, and the refusals of pools that give no usable model.
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "base/types/log_capture.h"
#include "base/types/matrix.h"
#include "insar/calbrune/common/fdc.h"
#include "support/test_support.h"

using ::testing::Contains;
using ::testing::Not;

namespace {

// One annotated polynomial: its azimuth time, reference range time and
// coefficients, lowest power first.
struct ANNOTATION {
  double az_time;
  double ref_time;
  std::vector<double> coefficients;
};

// A scene pool with the model's keys; the vectors and the matrix may be
// made longer or shorter than the annotations by the edit.
class SCENE_POOL {
public:
  explicit SCENE_POOL(std::vector<ANNOTATION> a) : annotations(std::move(a)) {}

  std::string Write() {
    const std::string path = dir.file("scene.pool");
    testsupport::writeFile(path, "");
    PARAMETER_POOL_READ_WRITE_CHANGE pool(path.c_str());
    pool.Change_FLT_15("prf", prf);
    pool.Change_FLT_15("range_sampling_frequency", 2.5e7);
    pool.Change_FLT_15("oversampling", 2.0);
    pool.Change_FLT_15("first_az_time", 500.25);
    pool.Change_FLT_15("first_rg_time", 0.0045);
    const int n = static_cast<int>(annotations.size());
    const int nc = n > 0 ? static_cast<int>(annotations[0].coefficients.size()) : 0;
    ARRAY<double> az(RANGE<int>(0, n)), ref(RANGE<int>(0, n));
    MATRIX<double> c(POINT<int>(0, 0), POINT<int>(nc - 1, n - 1));
    for (int j = 0; j < n; ++j) {
      az[j] = annotations[j].az_time;
      ref[j] = annotations[j].ref_time;
      for (int k = 0; k < nc; ++k) c.data[j * nc + k] = annotations[j].coefficients[k];
    }
    if (edit) edit(az, ref, c);
    pool.Change_FLT_15_V("fdc_poly_az_time", az);
    pool.Change_FLT_15_V("fdc_poly_rg_ref_time", ref);
    pool.Change_FLT_15_M("fdc_poly_coeff", c);
    pool.Commit();
    return path;
  }

  testsupport::TempDir dir;
  std::vector<ANNOTATION> annotations;
  double prf = 1700.0;
  std::function<void(ARRAY<double>&, ARRAY<double>&, MATRIX<double>&)> edit;
};

FDC Read(std::vector<ANNOTATION> annotations) {
  SCENE_POOL scene(std::move(annotations));
  const std::string path = scene.Write();
  FDC fdc;
  fdc.ReadFromParameterPool(path.c_str());
  return fdc;
}

const std::vector<ANNOTATION> kThree = {{10, 0.005, {100, 2000}}, {20, 0.006, {150, 1000}},
                                        {30, 0.008, {250, 3000}}};

int OpenFileCount() {
  int count = 0;
  DIR* d = opendir("/proc/self/fd");
  while (d && readdir(d)) ++count;
  if (d) closedir(d);
  return count;
}

}  // namespace

// Closed forms: coefficients and reference time on the straight line
// through the two annotations of a segment (extended beyond the ends),
// then the polynomial in t_rg - t_ref. Double rounding: 1e-12 Hz.
TEST(Fdc, ValuesBetweenAndBeyondTheAnnotations) {
  struct CASE {
    double t_az, t_rg, hz;
  } cases[] = {
      {15, 0.0065, 125 + 1500 * 0.001},  // means of 10 and 20 s
      {20, 0.007, 150 + 1000 * 0.001},   // on an annotation: both segments agree
      {5, 0.0055, 75 + 2500 * 0.001},    // the 10 .. 20 s segment extended
      {35, 0.0095, 300 + 4000 * 0.0005}, // the 20 .. 30 s segment extended
  };
  const FDC fdc = Read(kThree);
  EXPECT_EQ(fdc.azimuth_count, 3);
  EXPECT_EQ(fdc.coefficient_count, 2);
  for (const CASE& c : cases) EXPECT_NEAR(fdc.GetDopplerCentroid(c.t_az, c.t_rg), c.hz, 1e-9) << c.t_az;
  // The inner time evaluates the same with either neighbouring segment.
  EXPECT_NEAR(fdc.GetDopplerCentroid(20 - 1e-9, 0.007), 151, 1e-4);
  EXPECT_NEAR(fdc.GetDopplerCentroid(20 + 1e-9, 0.007), 151, 1e-4);
}

TEST(Fdc, OneOrTwoPolynomials) {
  // One polynomial: constant in azimuth; 10 + 2000 (0.001) + 1e6 (0.001)^2.
  const FDC one = Read({{7, 0.005, {10, 2000, 1e6}}});
  for (double t_az : {-100.0, 7.0, 1e4}) EXPECT_NEAR(one.GetDopplerCentroid(t_az, 0.006), 13, 1e-9);
  // Two constant polynomials at 0 and 10 s.
  const FDC two = Read({{0, 0.005, {100}}, {10, 0.005, {200}}});
  for (double t_rg : {0.0, 0.005, 1.0}) {
    EXPECT_NEAR(two.GetDopplerCentroid(5, t_rg), 150, 1e-9);
    EXPECT_NEAR(two.GetDopplerCentroid(20, t_rg), 300, 1e-9);
    EXPECT_NEAR(two.GetDopplerCentroid(-10, t_rg), 0, 1e-9);
  }
}

TEST(Fdc, PixelTimes) {
  SCENE_POOL scene(kThree);
  FDC fdc;
  fdc.ReadFromParameterPool(scene.Write().c_str(), FDC::WITH_START_TIMES);
  EXPECT_EQ(fdc.t_az_start, 500.25);
  EXPECT_EQ(fdc.t_rg_start, 0.0045);
  EXPECT_DOUBLE_EQ(fdc.LineTime(3400), 500.25 + 3400 / (1700.0 * 2));
  EXPECT_DOUBLE_EQ(fdc.SampleTime(5000), 0.0045 + 5000 / (2.5e7 * 2));
}

TEST(Fdc, ReaderFormsAndTheirLogLines) {
  SCENE_POOL scene(kThree);
  const std::string path = scene.Write();
  {
    LogCapture log;
    FDC fdc;
    fdc.ReadFromParameterPool(path.c_str());
    std::vector<std::string> lines = log.Lines();
    for (std::string line : {"PARAM : types : fDC: open pool: " + path, std::string("PARAM : types : fDC: prf = 1700.000000"),
                             std::string("PARAM : types : fDC: rsf = 25000000.000000"),
                             std::string("PARAM : types : fDC: oversampling = 2.000000"),
                             std::string("PARAM : types : fDC: t_az_start = Not initialized here"),
                             std::string("PARAM : types : fDC: t_rg_start = Not initialized here"),
                             std::string("PARAM : types : fDC: number of range polynomials over az: 3"),
                             std::string("PARAM : types : fDC: number of coeffs over range: 2"),
                             std::string("PARAM : types : fDC: support count: 2"),
                             std::string("PARAM : types : LOCAL_INTERPOLATION: polynom count; 2")})
      EXPECT_THAT(lines, Contains(line));
    EXPECT_EQ(fdc.t_az_start, 0.0);
  }
  {
    // The form with the zero flag: counts at INFO, no start time lines.
    LogCapture log;
    PARAMETER_POOL pool(path.c_str());
    FDC fdc;
    fdc.t_az_start = 3;
    fdc.ReadFromParameterPool(pool, true);
    std::vector<std::string> lines = log.Lines();
    EXPECT_THAT(lines, Contains("PARAM : types : fDC: Doppler Polynomial coefficients set to zero"));
    EXPECT_THAT(lines, Contains("INFO  : types : fDC: number of range polynomials over az: 3"));
    EXPECT_THAT(lines, Contains("INFO  : types : fDC: number of coeffs over range: 2"));
    EXPECT_THAT(lines, Not(Contains("PARAM : types : fDC: t_az_start = Not initialized here")));
    EXPECT_EQ(fdc.GetDopplerCentroid(15, 0.0065), 0.0);
    EXPECT_EQ(fdc.t_az_start, 3.0);  // the owner's
    FDC kept;
    kept.ReadFromParameterPool(pool, false);
    EXPECT_NEAR(kept.GetDopplerCentroid(15, 0.0065), 126.5, 1e-9);
  }
  {
    LogCapture log;
    FDC fdc;
    fdc.ReadFromParameterPool(path.c_str(), FDC::WITH_START_TIMES);
    std::vector<std::string> lines = log.Lines();
    EXPECT_THAT(lines, Contains("INFO  : types : fDC: open pool: " + path));
    EXPECT_THAT(lines, Contains("PARAM : types : fDC: t_az_start = 500.250000"));
    EXPECT_THAT(lines, Contains("PARAM : types : fDC: t_rg_start = 0.004500"));
    EXPECT_THAT(lines, Contains("INFO  : types : fDC: number of coeffs over range: 2"));
  }
}

// The first n reference times and coefficient rows are used, by position.
TEST(Fdc, LongerVectorsAndMatricesAreReadUpToThePolynomialCount) {
  SCENE_POOL scene(kThree);
  scene.edit = [](ARRAY<double>&, ARRAY<double>& ref, MATRIX<double>& c) {
    ref.Resize(RANGE<int>(0, 5));
    ref[3] = ref[4] = 1e9;
    MATRIX<double> longer(POINT<int>(0, 0), POINT<int>(1, 4));
    for (int k = 0; k < 10; ++k) longer.data[k] = k < 6 ? c.data[k] : -1e9;
    c = longer;
  };
  FDC fdc;
  fdc.ReadFromParameterPool(scene.Write().c_str());
  EXPECT_NEAR(fdc.GetDopplerCentroid(35, 0.0095), 302, 1e-9);
}

TEST(Fdc, ACopyEvaluatesAlikeAndBuildsItsOwnInterpolations) {
  const FDC fdc = Read(kThree);
  LogCapture log;
  FDC copy(fdc);
  std::vector<std::string> lines = log.Lines();
  EXPECT_THAT(lines, Contains("PARAM : types : FDC::Copy_Constructor::Start"));
  EXPECT_THAT(lines, Contains("PARAM : types : FDC::Copy_Constructor::End"));
  EXPECT_THAT(lines, Contains("PARAM : types : LOCAL_INTERPOLATION: polynom count; 2"));
  // The reader's own lines are not repeated.
  EXPECT_THAT(lines, Not(Contains("PARAM : types : fDC: support count: 2")));
  EXPECT_NE(copy.reference_points.data, fdc.reference_points.data);
  for (double t_az : {5.0, 15.0, 20.0, 35.0})
    EXPECT_EQ(copy.GetDopplerCentroid(t_az, 0.0071), fdc.GetDopplerCentroid(t_az, 0.0071));
  FDC empty;
  FDC empty_copy(empty);
  EXPECT_EQ(empty_copy.coefficient_count, 0);
  EXPECT_THROW(empty_copy.GetDopplerCentroid(0, 0), ERROR_ALGORITHM);
}

// Records that hold a model are assigned: the target builds its own
// interpolations on its own points, whatever it held before, and outlives
// its source.
TEST(Fdc, AssignmentRebuildsTheInterpolations) {
  struct RECORD {
    int id = 0;
    FDC fdc;
  };
  RECORD kept, held;
  held.fdc = Read({{0, 0.005, {100}}, {10, 0.005, {200}}});
  {
    RECORD source;
    source.id = 1;
    source.fdc = Read(kThree);
    source.fdc.t_az_start = 12.5;
    kept = source;  // into an empty model
    held = source;  // into one of two polynomials
    EXPECT_NE(kept.fdc.reference_points.data, source.fdc.reference_points.data);
    for (double t_az : {5.0, 15.0, 20.0, 35.0})
      EXPECT_EQ(held.fdc.GetDopplerCentroid(t_az, 0.0071), source.fdc.GetDopplerCentroid(t_az, 0.0071));
  }
  for (const RECORD* r : {&kept, &held}) {
    EXPECT_EQ(r->id, 1);
    EXPECT_EQ(r->fdc.t_az_start, 12.5);
    EXPECT_EQ(r->fdc.azimuth_count, 3);
    EXPECT_EQ(r->fdc.reference_interpolation.support_array, &r->fdc.reference_points);
    // The closed forms of the first test, after the source is gone.
    EXPECT_NEAR(r->fdc.GetDopplerCentroid(15, 0.0065), 125 + 1500 * 0.001, 1e-9);
    EXPECT_NEAR(r->fdc.GetDopplerCentroid(35, 0.0095), 300 + 4000 * 0.0005, 1e-9);
  }
  const FDC& same = kept.fdc;
  kept.fdc = same;
  EXPECT_NEAR(kept.fdc.GetDopplerCentroid(5, 0.0055), 75 + 2500 * 0.001, 1e-9);
  held.fdc = FDC();
  EXPECT_EQ(held.fdc.coefficient_count, 0);
  EXPECT_THROW(held.fdc.GetDopplerCentroid(0, 0), ERROR_ALGORITHM);
}

// Each refusal names its key; the model read before stays as it was, and
// the pool file is closed again.
TEST(Fdc, PoolsWithoutAUsableModelAreRefused) {
  typedef std::function<void(SCENE_POOL&)> EDIT;
  struct CASE {
    const char* name;
    EDIT edit;
    const char* line;  // empty: the pool's own error
  } cases[] = {
      {"no polynomial",
       [](SCENE_POOL& s) { s.annotations.clear(); },
       "fDC: fdc_poly_az_time holds no polynomial"},
      {"no coefficient",
       [](SCENE_POOL& s) {
         for (ANNOTATION& a : s.annotations) a.coefficients.clear();
       },
       "fDC: fdc_poly_coeff holds no coefficient"},
      {"short reference vector",
       [](SCENE_POOL& s) {
         s.edit = [](ARRAY<double>&, ARRAY<double>& ref, MATRIX<double>&) { ref.Resize(RANGE<int>(0, 2)); };
       },
       "fDC: fdc_poly_rg_ref_time holds fewer entries than fdc_poly_az_time"},
      {"short matrix",
       [](SCENE_POOL& s) {
         s.edit = [](ARRAY<double>&, ARRAY<double>&, MATRIX<double>& c) {
           MATRIX<double> shorter(POINT<int>(0, 0), POINT<int>(1, 1));
           for (int k = 0; k < 4; ++k) shorter.data[k] = c.data[k];
           c = shorter;
         };
       },
       "fDC: fdc_poly_coeff holds fewer rows than fdc_poly_az_time has entries"},
      {"times not ascending", [](SCENE_POOL& s) { s.annotations[2].az_time = 20; },
       "fDC: the azimuth times of fdc_poly_az_time do not ascend"},
      {"time not a number", [](SCENE_POOL& s) { s.annotations[0].az_time = NAN; },
       "fDC: fdc_poly_az_time holds a value that is no finite number"},
      {"coefficient not a number", [](SCENE_POOL& s) { s.annotations[2].coefficients[1] = NAN; },
       "fDC: fdc_poly_coeff holds a value that is no finite number"},
      {"prf 0", [](SCENE_POOL& s) { s.prf = 0; }, "fDC: prf must be a positive number: 0"},
      {"missing matrix",
       [](SCENE_POOL& s) {
         s.edit = [](ARRAY<double>&, ARRAY<double>&, MATRIX<double>&) {};
       },
       ""},
  };
  FDC fdc;
  {
    SCENE_POOL good({{0, 0.005, {100}}, {10, 0.005, {200}}});
    fdc.ReadFromParameterPool(good.Write().c_str());
  }
  fdc.t_az_start = 42;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    SCENE_POOL scene(kThree);
    c.edit(scene);
    std::string path = scene.Write();
    if (std::string(c.name) == "missing matrix") {
      // A pool without the matrix key.
      testsupport::writeFile(path, "");
      PARAMETER_POOL_READ_WRITE_CHANGE pool(path.c_str());
      pool.Change_FLT_15("prf", 1.0);
      pool.Change_FLT_15("range_sampling_frequency", 1.0);
      pool.Change_FLT_15("oversampling", 1.0);
      ARRAY<double> v(RANGE<int>(0, 1));
      v[0] = 0;
      pool.Change_FLT_15_V("fdc_poly_az_time", v);
      pool.Change_FLT_15_V("fdc_poly_rg_ref_time", v);
      pool.Commit();
    }
    const int open_files = OpenFileCount();
    LogCapture log;
    if (*c.line) {
      EXPECT_THROW(fdc.ReadFromParameterPool(path.c_str()), ERROR_DATA);
      EXPECT_THAT(log.Lines(), Contains(std::string("ALARM : types : ") + c.line));
    } else {
      EXPECT_THROW(fdc.ReadFromParameterPool(path.c_str()), PARAMETER_KEY_NOT_FOUND);
    }
    EXPECT_EQ(OpenFileCount(), open_files);
    EXPECT_EQ(fdc.azimuth_count, 2);
    EXPECT_EQ(fdc.prf, 1700.0);
    EXPECT_EQ(fdc.t_az_start, 42.0);
    EXPECT_NEAR(fdc.GetDopplerCentroid(5, 0.1), 150, 1e-9);
  }
}
