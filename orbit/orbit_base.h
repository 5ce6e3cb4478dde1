// ORBIT_BASE: the interface through which every program sees a satellite
// orbit. An orbit is a set of samples of N components (the value keys; the
// coordinates x, y, z in metres for a satellite), one interpolator per
// component and a reference time from which every sample time counts. It
// gives each component's value, first and second time derivative at a time,
// and its samples one by one.
//
//     ORBIT_BASE* orbit = nullptr;
//     CreateOrbitObject(6, 3, &orbit);          // MET pool orbit, localpolynom
//     orbit->SetPolyFitOrder(4);
//     orbit->SetSupportPointCount(7);
//     orbit->SetKeys("orbit_time", "x y z", nullptr);
//     orbit->read(pool);                        // samples, reference, interpolators
//     VECTOR_3D<double> s, v, a;
//     orbit->GetPosition(12.5, s);              // 12.5 s after the reference
//     orbit->GetVelocity(12.5, v);
//     orbit->GetAcceleration(12.5, a);
//     delete orbit;
//
// Times given as numbers are seconds from the orbit's own reference time. A
// time text of another kind than the orbit's (MET, UTC, or none for seconds
// orbits) is refused with the plain text "time operation not permitted", a
// reference getter of another kind with "not allowed time conversion";
// neither is an ERROR_EXCEPTION. An operation a class does not fill does
// nothing and leaves its output as it was.
//
// Outputs belong to the caller and are never resized: a VECTOR receives
// component k at index k and must hold the indices 0 .. GetDimension() - 1,
// a VECTOR_3D receives components 0, 1, 2. A VECTOR that does not hold
// them, a VECTOR_3D on fewer than three components, a sample index outside
// the samples and an orbit whose interpolators were not built for its
// components are refused with an ALARM line and ERROR_ARGUMENT before any
// output is written. An orbit without components writes nothing.
//
// Evaluation and sample access only read the orbit: any number of threads
// may use one orbit at once, as long as none sets its keys, reads or assigns
// it meanwhile.
#pragma once

#include <iosfwd>

#include "base/time/mission_elapsed_time.h"
#include "base/time/universal_time.h"
#include "base/types/array.h"
#include "base/types/text.h"
#include "base/types/value_types.h"

class PARAMETER_POOL;

// The three element types of one output kind: F(NAME, TIME, OUT).
#define IQOV_ORBIT_ELEMENT_TYPES(F, NAME, TIME, OUT) \
  F(NAME, TIME, OUT<float>) F(NAME, TIME, OUT<double>) F(NAME, TIME, OUT<long double>)

// The 30 evaluation forms of one quantity, in the order of the interface:
// time texts first, then numeric times with VECTOR and with VECTOR_3D
// outputs, each time type with the three element types.
#define IQOV_ORBIT_EVALUATION_FORMS(F, NAME)                               \
  IQOV_ORBIT_ELEMENT_TYPES(F, NAME, UNIVERSAL_TIME, VECTOR)                \
  IQOV_ORBIT_ELEMENT_TYPES(F, NAME, MISSION_ELAPSED_TIME, VECTOR)          \
  IQOV_ORBIT_ELEMENT_TYPES(F, NAME, UNIVERSAL_TIME, VECTOR_3D)             \
  IQOV_ORBIT_ELEMENT_TYPES(F, NAME, MISSION_ELAPSED_TIME, VECTOR_3D)       \
  IQOV_ORBIT_ELEMENT_TYPES(F, NAME, float, VECTOR)                         \
  IQOV_ORBIT_ELEMENT_TYPES(F, NAME, double, VECTOR)                        \
  IQOV_ORBIT_ELEMENT_TYPES(F, NAME, long double, VECTOR)                   \
  IQOV_ORBIT_ELEMENT_TYPES(F, NAME, float, VECTOR_3D)                      \
  IQOV_ORBIT_ELEMENT_TYPES(F, NAME, double, VECTOR_3D)                     \
  IQOV_ORBIT_ELEMENT_TYPES(F, NAME, long double, VECTOR_3D)

// The three quantities with the index of their interpolator operation:
// Q(NAME, INDEX), 0 the value, 1 the first, 2 the second derivative.
#define IQOV_ORBIT_QUANTITIES(Q) Q(GetPosition, 0) Q(GetVelocity, 1) Q(GetAcceleration, 2)

// The six outputs of one sample-access group, in interface order:
// F(NAME, int, OUT), int the type of the sample index.
#define IQOV_ORBIT_SAMPLE_OUTPUTS(F, NAME) \
  IQOV_ORBIT_ELEMENT_TYPES(F, NAME, int, VECTOR) IQOV_ORBIT_ELEMENT_TYPES(F, NAME, int, VECTOR_3D)

#define IQOV_ORBIT_BASE_EVALUATION(NAME, TIME, OUT) \
  virtual void NAME(const TIME&, OUT&) const {}
#define IQOV_ORBIT_BASE_SAMPLE(NAME, INDEX, OUT) \
  virtual void NAME(INDEX, OUT&) const {}
#define IQOV_ORBIT_BASE_QUANTITY(NAME, INDEX) IQOV_ORBIT_EVALUATION_FORMS(IQOV_ORBIT_BASE_EVALUATION, NAME)

class ORBIT_BASE {
public:
  STRING param_key;             // time entry: pool key or MDB record item
  ARRAY<STRING> value_keys;     // one per component, first index 0
  ARRAY<STRING> velocity_keys;  // Hermite kinds: one per component
  int poly_fit_order;           // handed to every interpolator at its build
  int support_point_count;      // window size of the local kinds

  ORBIT_BASE();
  ORBIT_BASE(const ORBIT_BASE&) = delete;
  virtual ~ORBIT_BASE();

  // Builds one interpolator per component from the samples with the current
  // fit order and support point count.
  virtual void CreateInterpolators() {}
  virtual int GetDimension() const;
  virtual int GetVelocityDimension() const;
  virtual int GetSampleCount() const { return 0; }
  virtual bool IsPoolOrbit() const { return false; }
  virtual bool IsMdbOrbit() const { return false; }

  // The parameter key as given; the value keys (and, when given and not
  // empty, the velocity keys) are the runs of characters other than
  // ": /,(){}" in their texts. A null text counts as empty.
  virtual void SetKeys(const char* param_key, const char* value_keys, const char* velocity_keys);

  // Copies keys, fit order and support point count; the classes below copy
  // samples and reference time too and build their own interpolators. The
  // target changes only when the whole copy could be made.
  virtual ORBIT_BASE& operator=(const ORBIT_BASE& aorbit);

  virtual UNIVERSAL_TIME GetReferenceUtc() const { return UNIVERSAL_TIME(); }
  virtual MISSION_ELAPSED_TIME GetReferenceMet() const { return MISSION_ELAPSED_TIME(); }
  virtual double GetReferenceSeconds() const { return 0.0; }

  // Readers; the pool orbits and MDB orbits fill them.
  virtual void ReadPoolFile(const char*) {}
  virtual void read(PARAMETER_POOL&) {}
  virtual void ReadFromMdb(STRING, int, int, int, int, int, int, const STRING&) {}

  virtual void SetPolyFitOrder(int order) { poly_fit_order = order; }
  virtual void SetSupportPointCount(int count) { support_point_count = count; }
  virtual void SetReferenceTime(const UNIVERSAL_TIME&) {}
  virtual void SetReferenceTime(const MISSION_ELAPSED_TIME&) {}

  IQOV_ORBIT_QUANTITIES(IQOV_ORBIT_BASE_QUANTITY)

  // The absolute time of sample i in the orbit's own time kind.
  virtual void GetSampleTime(int, UNIVERSAL_TIME&) const {}
  virtual void GetSampleTime(int, MISSION_ELAPSED_TIME&) const {}
  virtual void GetSampleTime(int, double&) const {}
  // Seconds from the reference time of sample i.
  virtual void GetSampleOffset(int, float&) const {}
  virtual void GetSampleOffset(int, double&) const {}
  virtual void GetSampleOffset(int, long double&) const {}
  // The stored values, and the interpolators' derivatives at the sample.
  IQOV_ORBIT_SAMPLE_OUTPUTS(IQOV_ORBIT_BASE_SAMPLE, GetSampleValues)
  IQOV_ORBIT_SAMPLE_OUTPUTS(IQOV_ORBIT_BASE_SAMPLE, GetSampleVelocity)
  IQOV_ORBIT_SAMPLE_OUTPUTS(IQOV_ORBIT_BASE_SAMPLE, GetSampleAcceleration)

  // Writes count interpolated values of one component from t_start to
  // t_stop to path and the samples within that window to path + ".pkt".
  virtual void SavePolynomial(const char*, int, int, double, double) {}
  // Logs the title (the orbits: the table of their samples) at the level.
  virtual void LogSampleTable(int level, const char* title);

  // Keys, fit order and support point count of the source, copied into
  // this object (every copy checked); nothing is logged. The readers and
  // assignments fill a new orbit so before it takes the place of the old.
  void CopyBaseFrom(const ORBIT_BASE& source);

protected:
  // The DEBUG line of the interface's assignment.
  static void LogBaseAssignment();
  void SwapBase(ORBIT_BASE& other) noexcept;
};

#undef IQOV_ORBIT_BASE_EVALUATION
#undef IQOV_ORBIT_BASE_SAMPLE
#undef IQOV_ORBIT_BASE_QUANTITY

// Writes one tab character; the column separator of the sample writer.
std::ostream& WriteTab(std::ostream& out);
