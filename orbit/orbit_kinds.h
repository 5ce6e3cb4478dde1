// The orbit family by name: the ten interpolation kinds with their
// interpolator and support point templates, and the nine representations
// (sample precision, time kind, source) with their ids. The lists drive the
// explicit instantiations, the creators and the factory table, so that each
// class is named in one place.
#pragma once

template <class T>
class POINT;
template <class T>
class DPOINT;
template <class T>
class POLYNOM;
template <class T>
class POLYNOM_FIT;
template <class T>
class SPLINE;
template <class T>
class CHEBY_POLY;
template <class T>
class HERMITE_POLY;
template <class T>
class EVERETT;
template <class T, class I, class P>
class LOCAL_INTERPOLATION;
class UNIVERSAL_TIME;
class MISSION_ELAPSED_TIME;

template <class T>
using LOCAL_POLYNOM = LOCAL_INTERPOLATION<T, POLYNOM<T>, POINT<T> >;
template <class T>
using LOCAL_POLYNOM_FIT = LOCAL_INTERPOLATION<T, POLYNOM_FIT<T>, POINT<T> >;
template <class T>
using LOCAL_CHEBY_POLY = LOCAL_INTERPOLATION<T, CHEBY_POLY<T>, POINT<T> >;
template <class T>
using LOCAL_HERMITE_POLY = LOCAL_INTERPOLATION<T, HERMITE_POLY<T>, DPOINT<T> >;

// X(id, name, I, P, ...): I and P are templates over the sample type; the
// trailing arguments are passed through. The kinds that MDB orbits exist for
// are all but chebyshev, localchebyshev, hermite and localhermite, whose rows
// of an MDB representation make the double pool orbit of its time kind.
#define IQOV_ORBIT_INTERPOLATIONS_0_TO_4(X, ...)                 \
  X(0, polynom, POLYNOM, POINT, __VA_ARGS__)                     \
  X(1, polyfit, POLYNOM_FIT, POINT, __VA_ARGS__)                 \
  X(2, spline, SPLINE, POINT, __VA_ARGS__)                       \
  X(3, localpolynom, LOCAL_POLYNOM, POINT, __VA_ARGS__)          \
  X(4, localpolyfit, LOCAL_POLYNOM_FIT, POINT, __VA_ARGS__)
#define IQOV_ORBIT_INTERPOLATIONS_5_TO_8(X, ...)                 \
  X(5, chebyshev, CHEBY_POLY, POINT, __VA_ARGS__)                \
  X(6, localchebyshev, LOCAL_CHEBY_POLY, POINT, __VA_ARGS__)     \
  X(7, hermite, HERMITE_POLY, DPOINT, __VA_ARGS__)               \
  X(8, localhermite, LOCAL_HERMITE_POLY, DPOINT, __VA_ARGS__)
#define IQOV_ORBIT_INTERPOLATION_9(X, ...) X(9, everett, EVERETT, POINT, __VA_ARGS__)

// All ten in the order of their ids, and the six of the MDB orbits.
#define IQOV_ORBIT_INTERPOLATIONS(X, ...)             \
  IQOV_ORBIT_INTERPOLATIONS_0_TO_4(X, __VA_ARGS__)    \
  IQOV_ORBIT_INTERPOLATIONS_5_TO_8(X, __VA_ARGS__)    \
  IQOV_ORBIT_INTERPOLATION_9(X, __VA_ARGS__)
#define IQOV_MDB_ORBIT_INTERPOLATIONS(X, ...)         \
  IQOV_ORBIT_INTERPOLATIONS_0_TO_4(X, __VA_ARGS__)    \
  IQOV_ORBIT_INTERPOLATION_9(X, __VA_ARGS__)

// R(id, representation, T, S)
#define IQOV_POOL_REPRESENTATIONS(R)                         \
  R(1, orbit_pool_float_double, float, double)               \
  R(2, orbit_pool_float_utc, float, UNIVERSAL_TIME)          \
  R(3, orbit_pool_float_met, float, MISSION_ELAPSED_TIME)    \
  R(4, orbit_pool_double_double, double, double)             \
  R(5, orbit_pool_double_utc, double, UNIVERSAL_TIME)        \
  R(6, orbit_pool_double_met, double, MISSION_ELAPSED_TIME)

// R(id, representation, pool representation of the same time kind, S)
#define IQOV_MDB_REPRESENTATIONS(R)                                              \
  R(7, orbit_mdb_double_double, orbit_pool_double_double, double)                \
  R(8, orbit_mdb_double_utc, orbit_pool_double_utc, UNIVERSAL_TIME)              \
  R(9, orbit_mdb_double_met, orbit_pool_double_met, MISSION_ELAPSED_TIME)
