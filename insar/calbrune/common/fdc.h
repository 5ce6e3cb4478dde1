// FDC: the Doppler centroid model of one scene, as its parameter pool
// gives it: polynomials in range time, each annotated at one azimuth time
// with its own reference range time, joined linearly along azimuth (library
// calbrune_common, for every program that evaluates a scene's Doppler).
//
//     FDC fdc;
//     fdc.ReadFromParameterPool("master.pool");     // opens and closes the pool
//     fdc.t_az_start = first_az_time;               // the owner's start times
//     fdc.t_rg_start = first_rg_time;
//     double hz = fdc.GetDopplerCentroid(fdc.LineTime(line), fdc.SampleTime(sample));
//
// Pool entries: FLT_15 "prf", "range_sampling_frequency", "oversampling";
// FLT_15_V "fdc_poly_az_time" (n ascending azimuth times) and
// "fdc_poly_rg_ref_time"; FLT_15_M "fdc_poly_coeff", one row per polynomial,
// column k the coefficient of (t_rg - reference)^k. The first n entries of
// the reference vector and the first n rows of the matrix are used, by
// position.
//
// A reader refuses (ALARM naming the key, ERROR_DATA) a prf, range sampling
// frequency or oversampling that is not a positive number, vectors or
// matrices shorter than "fdc_poly_az_time", no polynomial or no coefficient,
// azimuth times that do not ascend strictly, and values that are no finite
// numbers; a missing key or an entry of another type throws the pool's
// error. A failed read leaves the model as it was: the new model is built
// aside and taken over whole.
//
// Evaluation only reads the model and allocates nothing: any number of
// threads may evaluate one model at once, while none of them reads into it.
// Between two annotation times coefficients and reference time follow the
// straight line through their values; before the first and after the last
// the end segments are extended (one polynomial: constant in azimuth).
#pragma once

#include "base/interpolation/local_interpolation.h"
#include "base/interpolation/polynom.h"
#include "base/pool/parameter_pool.h"
#include "base/types/array.h"
#include "base/types/value_types.h"

class FDC {
public:
  typedef LOCAL_INTERPOLATION<double, POLYNOM<double>, POINT<double> > AZIMUTH_INTERPOLATION;

  // Marks the reader form that also takes the scene's start times from the
  // pool ("first_az_time", "first_rg_time").
  struct WITH_START_TIMES_T {};
  static constexpr WITH_START_TIMES_T WITH_START_TIMES{};

  double t_az_start = 0;                // s, azimuth time of the first line; set by the owner
  double t_rg_start = 0;                // s, range time of the first sample; set by the owner
  double prf = 0;                       // Hz
  double range_sampling_frequency = 0;  // Hz
  double oversampling = 0;
  int azimuth_count = 0;                // polynomials along azimuth
  int coefficient_count = 0;            // coefficients per polynomial
  ARRAY<POINT<double> > reference_points;               // (azimuth time, reference range time)
  AZIMUTH_INTERPOLATION reference_interpolation;
  ARRAY<ARRAY<POINT<double> > > coefficient_points;      // [k]: (azimuth time, coefficient k)
  ARRAY<AZIMUTH_INTERPOLATION> coefficient_interpolations;

  // Empty: no polynomial, times and frequencies 0.
  FDC() {}
  // Copies the numbers and points and builds its own interpolations on
  // them (PARAM "FDC::Copy_Constructor::Start" and "...::End").
  FDC(const FDC& other);
  // The same into a model that may hold one already: the copy is built
  // aside and taken over whole, so a failed copy leaves this model as it
  // was, and the interpolations always stand on this model's own points.
  FDC& operator=(const FDC& other);
  ~FDC();

  // The reader of an open pool (PARAM lines "fDC: prf = %f", "fDC: rsf =
  // %f", "fDC: oversampling = %f", the two start times "Not initialized
  // here", the polynomial and coefficient counts and the support count).
  void ReadFromParameterPool(PARAMETER_POOL& pool);
  // The same on the pool file at path (PARAM "fDC: open pool: %s"), opened
  // for the call and closed on return, also when the read fails.
  void ReadFromParameterPool(const char* path);
  // With zero_coefficients every coefficient is 0 after reading (PARAM
  // "fDC: Doppler Polynomial coefficients set to zero"); the counts are
  // logged at INFO, the start times not at all.
  void ReadFromParameterPool(PARAMETER_POOL& pool, bool zero_coefficients);
  // The form that reads the start times from the pool too (INFO "fDC: open
  // pool: %s", PARAM "fDC: t_az_start = %f" and "fDC: t_rg_start = %f", the
  // counts at INFO); the pool is closed on return.
  void ReadFromParameterPool(const char* path, WITH_START_TIMES_T);

  // The Doppler centroid in Hz at azimuth time t_az and range time t_rg
  // (seconds): sum over k of c_k(t_az) (t_rg - t_ref(t_az))^k by Horner's
  // rule. Needs a read model (ERROR_ALGORITHM for an empty one).
  double GetDopplerCentroid(double t_az, double t_rg) const;

  // Times of line l and sample p of the scene: t_az_start + l / (prf
  // oversampling) and t_rg_start + p / (range_sampling_frequency
  // oversampling).
  double LineTime(double line) const { return t_az_start + line / (prf * oversampling); }
  double SampleTime(double sample) const {
    return t_rg_start + sample / (range_sampling_frequency * oversampling);
  }

private:
  // SHARED: the counts at PARAM, the start times "Not initialized here";
  // COUNTS_AT_INFO: the counts at INFO, nothing on the start times;
  // START_TIMES: the start times read and logged, the counts at INFO.
  enum FORM { SHARED, COUNTS_AT_INFO, START_TIMES };
  void Read(PARAMETER_POOL& pool, FORM form, bool zero_coefficients);
  // Builds the interpolations on the points (support count min(n, 2)).
  void BuildInterpolations();
  // Takes over the whole model of other, which receives this one's.
  void Take(FDC& other);
};
