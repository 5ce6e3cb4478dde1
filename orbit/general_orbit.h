// GENERAL_ORBIT: the handle through which a program owns one orbit. From a
// scene pool it learns the orbit class ("orbit_representation",
// "orbit_interpolation"), makes it through the factory, gives it its keys and
// fit settings, lets it read its samples from the same pool or from an MDB
// orbit file, and relates the user's reference time ("orbit_reference_time")
// to the orbit's.
//
//     GENERAL_ORBIT<double, VECTOR_3D<double> > master;
//     master.ReadFromParameterPool(scene_pool);
//     VECTOR_3D<double> s;
//     master.orbit->GetPosition(t + master.reference_offset, s);  // t: user time
//     double range;
//     double t0 = master.CalcSlaveTime(target, range, t_guess);    // zero Doppler
//
// A failed ReadFromParameterPool or assignment leaves the general orbit as it
// was. Once read, any number of threads may evaluate its orbit and call
// CalcSlaveTime at once; nothing changes the general orbit meanwhile.
#pragma once

#include <string>
#include <type_traits>

#include "base/types/array.h"
#include "base/types/text.h"
#include "base/types/value_types.h"
#include "orbit/orbit_base.h"

class PARAMETER_POOL;

template <class T, class VEC>
class GENERAL_ORBIT {
public:
  ORBIT_BASE* orbit;        // owned; null until an orbit is made
  double reference_offset;  // user reference time minus the orbit's, s
  int orbit_type_id;        // representation id of the orbit's class, 0 none
  int interpolation_id;
  int poly_fit_order;       // handed to every orbit made; kept across reads
  int support_point_count;

  GENERAL_ORBIT();
  GENERAL_ORBIT(const GENERAL_ORBIT& other);
  virtual ~GENERAL_ORBIT();

  // Passes the texts to the orbit's SetKeys; without an orbit: ALARM and
  // ERROR_ARGUMENT.
  virtual void SetKeys(const char* param_key, const char* value_keys, const char* velocity_keys);
  // Takes the settings and a copy of the other's orbit in a new object of its
  // class; a source without orbit gives the settings only. Assigning a
  // general orbit to itself changes nothing.
  virtual GENERAL_ORBIT& operator=(const GENERAL_ORBIT& agen_orbit);

  // The interpolation id of the first word of the text (words separated by
  // "_,;:-()"), a second word taken as the fit order, a third as the support
  // point count ("localpolyfit_4_7"). No word, or a first word of no table
  // row: ALARM and ERROR_ARGUMENT.
  int ParseInterpolation(const STRING& interpolation);
  // Replaces the orbit by an empty one of the named class (exact names) with
  // the fit settings. An unknown representation: ALARM, ERROR_ARGUMENT and no
  // orbit.
  void CreateOrbit(const STRING& representation, const STRING& interpolation);
  // The whole reading: class, keys, samples from this pool or from the MDB
  // orbit file its keys name, and the reference time. Counts of
  // "orbit_interpolation" the orbit cannot be built or move with
  // (InterpolationCountsFault): ALARM "GENERAL_ORBIT: bad value for key
  // orbit_interpolation in pool <file>: <text> (<fault>)" and
  // ERROR_PARAMETER.
  void ReadFromParameterPool(PARAMETER_POOL& pool);
  // reference_offset from a UTC text (with ':' and '-'), a MET text (':'
  // only) or a number of seconds (neither): that time minus the orbit's
  // reference. A number must be the whole text but for blanks (else ALARM
  // and ERROR_PARAMETER); a kind that is not the orbit's ends with its "not
  // allowed time conversion". Without an orbit: ALARM and ERROR_ARGUMENT. On
  // failure the offset stays.
  void SetReferenceTime(const char* text);

  // The zero-Doppler time of the point after t_start, on the user's time
  // scale, by Newton steps on (S - P) . V (at most 100, to 1e-9 m^2/s or a
  // step of 1e-9 s); the range |S - P| of the last evaluation. Not
  // converging: one WARNING line and the last time. A step whose
  // denominator V . V + (S - P) . A is zero or not finite: ALARM and
  // ERROR_ALGORITHM.
  template <class V = VEC, typename std::enable_if<std::is_same<V, VECTOR_3D<double> >::value, int>::type = 0>
  double CalcSlaveTime(const VECTOR_3D<double>& point, double& range, double t_start) const;
  // The same on the first three stored elements of point; the range only
  // when its pointer is given; position, velocity and acceleration of the
  // last evaluation into the given vectors, which are made three elements
  // from index 0 when they are not. No warning on non-convergence.
  template <class V = VEC, typename std::enable_if<std::is_same<V, VECTOR<double> >::value, int>::type = 0>
  double CalcSlaveTime(const VECTOR<double>& point, double* range, VECTOR<double>* position,
                       VECTOR<double>* velocity, VECTOR<double>* acceleration, double t_start) const;

private:
  void RequireOrbit(const char* operation) const;
  void ReadInto(PARAMETER_POOL& pool);
  void Swap(GENERAL_ORBIT& other) noexcept;
};

// Why an orbit of the interpolation id with these counts (as
// ParseInterpolation reads them) could not be built or would not move, as
// "fit order 0, polyfit needs one of at least 1": a local kind's windows
// hold at least 2 points (one point is a constant, and a Hermite window of
// one reaches no time between its vectors), a fitted kind's order is at
// least 1 (order 0 is a constant), Everett's is even and not negative.
// Empty when it can; the other kinds take any counts.
std::string InterpolationCountsFault(int interpolation_id, int poly_fit_order, int support_point_count);

// The mission, tape source and channel numbers of their names in the MDB
// orbit keys; a name of no row gives 0.
int mdb_mission_id(const char* name);
int mdb_tape_source_id(const char* name);
int mdb_channel_id(const char* name);

extern template class GENERAL_ORBIT<double, VECTOR_3D<double> >;
extern template class GENERAL_ORBIT<double, VECTOR<double> >;
