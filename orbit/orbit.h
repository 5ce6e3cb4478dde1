// ORBIT<T,S,I,P>: the orbit model behind ORBIT_BASE. T is the sample and
// interpolation precision (float or double), S the time kind of the
// reference (MISSION_ELAPSED_TIME, UNIVERSAL_TIME or double seconds), I the
// interpolator of each component and P its support point (DPOINT for the
// Hermite kinds, which carry the velocity). POOL_ORBIT reads its samples
// from a parameter pool.
//
// Every class of the family is instantiated once in the library (the
// instances_*.cpp units); this header only declares them. Programs hold
// orbits as ORBIT_BASE and make them with the factory (orbit_factory.h).
//
// Precision follows T, not the caller's types: a float orbit rounds a wider
// time to float in one step and widens its float result exactly; a double
// orbit takes float and long double times to double. A time text of the
// orbit's own kind becomes its offset from the reference in double, then the
// output's element type, then T.
//
// The support points stay where the interpolators were built on them: every
// operation that replaces samples builds a new set with its own
// interpolators first and then takes it over whole, so that a failure
// leaves the orbit as it was.
#pragma once

#include "orbit/orbit_base.h"
#include "orbit/orbit_kinds.h"

#define IQOV_ORBIT_EVALUATION_DECLARATION(NAME, TIME, OUT) void NAME(const TIME& t, OUT& out) const override;
#define IQOV_ORBIT_QUANTITY_DECLARATIONS(NAME, INDEX) \
  IQOV_ORBIT_EVALUATION_FORMS(IQOV_ORBIT_EVALUATION_DECLARATION, NAME)

template <class T, class S, class I, class P>
class ORBIT : public ORBIT_BASE {
public:
  ARRAY<ARRAY<P> > samples;  // per component, first index 0; x seconds from the reference
  ARRAY<I> interpolators;    // per component, built on samples
  S reference_time;          // offset 0 of every x

  ORBIT();
  ~ORBIT() override;
  ORBIT(const ORBIT&) = delete;
  // Through the interface's assignment, for the caller who holds both
  // orbits by their class.
  ORBIT& operator=(const ORBIT& other) {
    static_cast<ORBIT_BASE&>(*this) = other;
    return *this;
  }

  // Builds the interpolators of components 0 .. GetDimension() - 1 in
  // place; samples of fewer components are refused (ERROR_ARGUMENT).
  void CreateInterpolators() override;
  int GetSampleCount() const override;
  // Copies an orbit of the same class; another class is refused
  // (ERROR_ARGUMENT). Assigning an orbit to itself changes nothing.
  ORBIT_BASE& operator=(const ORBIT_BASE& aorbit) override;

  UNIVERSAL_TIME GetReferenceUtc() const override;
  MISSION_ELAPSED_TIME GetReferenceMet() const override;
  double GetReferenceSeconds() const override;

  using ORBIT_BASE::SetReferenceTime;
  // Overrides the interface's setter of the time kind S; for seconds orbits
  // it is an operation of their own, which the interface does not offer.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
  virtual void SetReferenceTime(const S& time);
#ifdef __clang__
#pragma clang diagnostic pop
#endif

  IQOV_ORBIT_QUANTITIES(IQOV_ORBIT_QUANTITY_DECLARATIONS)

  using ORBIT_BASE::GetSampleTime;
  using ORBIT_BASE::GetSampleOffset;
  using ORBIT_BASE::GetSampleValues;
  using ORBIT_BASE::GetSampleVelocity;
  using ORBIT_BASE::GetSampleAcceleration;
  // The reference time plus the offset of sample i (MET and UTC to the
  // microsecond, leap seconds counted).
  void GetSampleTime(int i, S& time) const override;
  // Only the forms of the sample type T are filled.
  void GetSampleOffset(int i, T& offset) const override;
  void GetSampleValues(int i, VECTOR<T>& v) const override;
  void GetSampleValues(int i, VECTOR_3D<T>& v) const override;
  void GetSampleVelocity(int i, VECTOR<T>& v) const override;
  void GetSampleVelocity(int i, VECTOR_3D<T>& v) const override;
  void GetSampleAcceleration(int i, VECTOR<T>& v) const override;
  void GetSampleAcceleration(int i, VECTOR_3D<T>& v) const override;

  // Curve of count values from t_start to t_stop (one value at t_start for
  // count 1), and the samples within [t_start, t_stop], as "%.15e\t%.15e"
  // lines. A file that cannot be created: ALARM and
  // ERROR_CAN_NOT_CREATE_FILE; one that cannot be written: ALARM and
  // ERROR_I_O. A component outside the orbit: ERROR_ARGUMENT.
  void SavePolynomial(const char* path, int component, int count, double t_start, double t_stop) override;
  // The title line and a table of every sample: offset, stored x y z, the
  // interpolated ones and the differences (components 0 to 2).
  void LogSampleTable(int level, const char* title) override;

protected:
  // Makes this orbit a copy of the source (of the same class) without
  // logging the class's own line; logs the interface's line.
  void AssignFrom(const ORBIT_BASE& source);
  // Exchanges keys, fit settings, samples, interpolators and reference.
  void SwapOrbit(ORBIT& other) noexcept;
  // Given the fit order -1 an Everett interpolator keeps the order it has.
  // Interpolators built apart to replace this orbit's take, when the fresh
  // orbit's fit order is -1, the orders of those they replace, component by
  // component; one without a predecessor keeps -1 and is refused.
  void CarryEverettOrders(ORBIT& fresh) const;

private:
  template <int Q, class TIME, class U>
  void Evaluate(const TIME& t, VECTOR<U>& out) const;
  template <int Q, class TIME, class U>
  void Evaluate(const TIME& t, VECTOR_3D<U>& out) const;
  template <class TIME>
  double OffsetOf(const TIME& t) const;
  template <int Q, class U>
  void EvaluateAt(T x, VECTOR<U>& out) const;
  template <int Q, class U>
  void EvaluateAt(T x, VECTOR_3D<U>& out) const;
  // The component arrays of sample i, checked.
  const P& Sample(int component, int i) const;
  void CheckInterpolators(int components) const;
};

template <class T, class S, class I, class P>
class POOL_ORBIT : public ORBIT<T, S, I, P> {
public:
  POOL_ORBIT();
  ~POOL_ORBIT() override;
  POOL_ORBIT& operator=(const POOL_ORBIT& other) {
    static_cast<ORBIT_BASE&>(*this) = other;
    return *this;
  }

  bool IsPoolOrbit() const override { return true; }
  ORBIT_BASE& operator=(const ORBIT_BASE& apool_orbit) override;

  // Reads the samples from the open pool, which stays the caller's: the time
  // vector under the parameter key (STR_V of UTC or MET texts, FLT_15_V of
  // seconds), one value vector per value key (FLT_15_V, FLT_6_V for float
  // orbits) and for the Hermite kinds one velocity vector per velocity key.
  // Vectors are used from their first element on. The reference time is the
  // first sample time, every x the seconds from it. MET texts are read
  // tolerantly (MET_SCANNER::ScanLenient); a UTC text the scanner refuses is
  // ERROR_DATA. An empty time vector, a MET text without a field, or a value
  // or velocity vector shorter than the time vector: ALARM naming the key and
  // ERROR_DATA. Hermite kinds with unequal key counts: the text
  // "POOL_ORBIT::ReadFromParameterPool::Number of coordinates in position
  // and velocity disagree.". Pool errors pass through. On any failure the
  // orbit stays as it was.
  void read(PARAMETER_POOL& pool) override;
  // The older forms on a pool file (opened and closed here; a missing file
  // is CAN_NOT_OPEN_POOL); each logs "Deprecated function! Please use read()
  // instead!" at DEBUG, the one-argument form twice. The point plays no part.
  void ReadPoolFile(const char* pool_file) override;
  void ReadPoolFile(const char* pool_file, P point);
  void ReadFromParameterPool(PARAMETER_POOL& pool, P point);
};

#undef IQOV_ORBIT_EVALUATION_DECLARATION
#undef IQOV_ORBIT_QUANTITY_DECLARATIONS

#define IQOV_ORBIT_EXTERN(ID, NAME, I, P, T, S) \
  extern template class ORBIT<T, S, I<T>, P<T> >; \
  extern template class POOL_ORBIT<T, S, I<T>, P<T> >;
#define IQOV_ORBIT_EXTERN_REPRESENTATION(ID, REPRESENTATION, T, S) IQOV_ORBIT_INTERPOLATIONS(IQOV_ORBIT_EXTERN, T, S)
IQOV_POOL_REPRESENTATIONS(IQOV_ORBIT_EXTERN_REPRESENTATION)
#undef IQOV_ORBIT_EXTERN_REPRESENTATION
#undef IQOV_ORBIT_EXTERN
