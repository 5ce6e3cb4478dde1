// The member definitions of ORBIT, POOL_ORBIT and MDB_ORBIT, for the
// instantiation units (instances_*.cpp) alone: every other unit sees the
// declarations of orbit.h and the one instance of each class.
#pragma once

#include <cmath>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "base/frame/log_table.h"
#include "base/frame/logging.h"
#include "base/interpolation/cheby_poly.h"
#include "base/interpolation/everett.h"
#include "base/interpolation/hermite.h"
#include "base/interpolation/local_interpolation.h"
#include "base/interpolation/polynom.h"
#include "base/interpolation/polynom_fit.h"
#include "base/interpolation/spline.h"
#include "base/pool/parameter_pool.h"
#include "base/time/time_scanner.h"
#include "base/types/errors.h"
#include "orbit/mdb_orbit.h"
#include "orbit/orbit.h"
#include "orbit/orbit_factory.h"
#include "orbit/orbit_readers.h"
#include "orbit/orbit_refusals.h"

namespace orbit_detail {

// Value (0), first (1) or second (2) derivative. The elements of an
// interpolator array are of exactly the class I, so the call is bound
// statically and may be inlined.
template <int Q, class I, class T>
inline T Ask(const I& interpolator, T x) {
  if constexpr (Q == 0) {
    return interpolator.I::GetY(x);
  } else if constexpr (Q == 1) {
    return interpolator.I::GetDerivedY(x);
  } else {
    return interpolator.I::GetDerived2Y(x);
  }
}

// Deletes the orbit of the slot and stores a new empty one of class C.
template <class C>
void Replace(ORBIT_BASE** orbit) {
  // Deleting a null pointer does nothing, so an empty slot is fine, but an uninitialised one is
  // not. The slot is nulled before the new object is built, so that a throwing constructor does
  // not leave it pointing at the deleted orbit.
  delete *orbit;
  *orbit = nullptr;
  C* made = new C();
  *orbit = made;
}

}  // namespace orbit_detail

// The reference is value-initialised, so an orbit that counts plain seconds starts at 0 and not at
// an indeterminate double.
template <class T, class S, class I, class P>
ORBIT<T, S, I, P>::ORBIT() : reference_time() {}

template <class T, class S, class I, class P>
ORBIT<T, S, I, P>::~ORBIT() {}

// Rebuilds one interpolator per component from the samples and the current fit settings. Changing
// the samples, the fit order or the support point count has no effect on evaluation until this has
// run again. The sample array must start at index 0 and hold at least as many components as the
// dimension; with a dimension of 0 the interpolator array is simply emptied.
template <class T, class S, class I, class P>
void ORBIT<T, S, I, P>::CreateInterpolators() {
  const int n = GetDimension();
  if (n > 0 && (samples.GetFirst() != 0 || samples.GetSize() < n)) {
    // An array that does not start at 0 is reported as holding 0 components, since none of them
    // can be reached by the index used below.
    orbit_detail::RefuseSamples(n, samples.GetFirst() == 0 ? samples.GetSize() : 0);
  }
  if (interpolators.Resize(RANGE<int>(0, n < 0 ? 0 : n)) != 0) {
    throw ERROR_NO_MEMORY();
  }
  for (int k = 0; k < n; ++k) {
    I& interpolator = interpolators[k];
    // Order and support point count are set before Create, which gets only the samples and has to
    // find both settings in the interpolator.
    interpolator.SetOrder(poly_fit_order);
    interpolator.SetSupportPointCount(support_point_count);
    interpolator.Create(samples[k]);
  }
}

// Component 0 stands for the whole orbit: its length is the sample count. The readers give every
// component the same length, and Sample still checks each component on its own.
template <class T, class S, class I, class P>
int ORBIT<T, S, I, P>::GetSampleCount() const {
  if (samples.range.first != 0 || samples.range.size < 1) return 0;
  return samples.data[0].range.size;
}

template <class T, class S, class I, class P>
ORBIT_BASE& ORBIT<T, S, I, P>::operator=(const ORBIT_BASE& aorbit) {
  global_log << DEBUG << "virtual ORBIT_BASE& ORBIT<T,S,I,P>::operator=( const ORBIT_BASE& aorbit )\n";
  AssignFrom(aorbit);
  return *this;
}

// Copies another orbit of exactly the same dynamic class. All work that can fail happens on a
// local copy, and the final swap cannot throw, so a failed assignment leaves the target as it was.
template <class T, class S, class I, class P>
void ORBIT<T, S, I, P>::AssignFrom(const ORBIT_BASE& source) {
  LogBaseAssignment();
  if (&source == static_cast<const ORBIT_BASE*>(this)) return;
  // The dynamic types are compared, so a pool orbit and an MDB orbit refuse each other even when
  // they share the same ORBIT base. The static_cast below depends on this check.
  if (typeid(source) != typeid(*this)) {
    orbit_detail::RefuseOtherClass(typeid(source).name(), typeid(*this).name());
  }
  const ORBIT& other = static_cast<const ORBIT&>(source);
  // The whole copy with its own interpolators first; the target takes it
  // over only when every part could be made.
  ORBIT copy;
  copy.CopyBaseFrom(other);
  copy.samples = other.samples;
  if constexpr (std::is_same<S, MISSION_ELAPSED_TIME>::value) {
    std::memcpy(copy.reference_time.text, other.reference_time.text, 21);
    copy.reference_time.text[21] = '\0';
  } else {
    copy.reference_time = other.reference_time;
  }
  // Called on the target, so with a fit order of -1 the orders come from the target's present
  // interpolators. It reads the dimension and fit order that CopyBaseFrom brought over, and must
  // come before CreateInterpolators.
  CarryEverettOrders(copy);
  copy.ORBIT::CreateInterpolators();
  SwapOrbit(copy);
}

// The commit step of assignment and of both readers. It exchanges the complete state, so the old
// samples and interpolators end up in the temporary and are released with it. A new data member of
// ORBIT has to be swapped here too, or it would be lost on every read.
template <class T, class S, class I, class P>
void ORBIT<T, S, I, P>::SwapOrbit(ORBIT& other) noexcept {
  SwapBase(other);
  samples.Swap(other.samples);
  interpolators.Swap(other.interpolators);
  std::swap(reference_time, other.reference_time);
}

// Hands the order of each existing Everett interpolator to the one of the same component in the
// fresh orbit, but only when the fit order is -1. With any other fit order, or another
// interpolator class, nothing happens.
template <class T, class S, class I, class P>
void ORBIT<T, S, I, P>::CarryEverettOrders(ORBIT& fresh) const {
  if constexpr (std::is_same<I, EVERETT<T> >::value) {
    if (fresh.poly_fit_order != -1) return;
    const int n = fresh.GetDimension();
    const int kept = interpolators.range.first == 0 ? interpolators.range.size : 0;
    if (fresh.interpolators.Resize(RANGE<int>(0, n < 0 ? 0 : n)) != 0) throw ERROR_NO_MEMORY();
    // Only components present on both sides are carried. With 3 old interpolators and a new
    // dimension of 6, components 0 to 2 take over their orders and 3 to 5 keep what their
    // construction gave them.
    for (int k = 0; k < n && k < kept; ++k) fresh.interpolators.data[k].SetOrder(interpolators.data[k].order);
  } else {
    (void)fresh;
  }
}

// This getter and the next two answer only for the time kind the orbit keeps; nothing is
// converted. The kind is chosen at compile time, but a wrong request still compiles and fails when
// it is called.
template <class T, class S, class I, class P>
UNIVERSAL_TIME ORBIT<T, S, I, P>::GetReferenceUtc() const {
  if constexpr (std::is_same<S, UNIVERSAL_TIME>::value) {
    return reference_time;
  } else {
    // The thrown object is a string literal, so a handler must catch const char* and not one of
    // the error classes.
    throw "not allowed time conversion";
  }
}

template <class T, class S, class I, class P>
MISSION_ELAPSED_TIME ORBIT<T, S, I, P>::GetReferenceMet() const {
  if constexpr (std::is_same<S, MISSION_ELAPSED_TIME>::value) {
    MISSION_ELAPSED_TIME copy;
    std::memcpy(copy.text, reference_time.text, 21);
    copy.text[21] = '\0';
    return copy;
  } else {
    throw "not allowed time conversion";
  }
}

template <class T, class S, class I, class P>
double ORBIT<T, S, I, P>::GetReferenceSeconds() const {
  if constexpr (std::is_same<S, double>::value) {
    return reference_time;
  } else {
    throw "not allowed time conversion";
  }
}

// Only the reference changes. The stored offsets and the interpolators stay as they are, so on an
// orbit that already holds samples this moves every sample time by the same amount.
template <class T, class S, class I, class P>
void ORBIT<T, S, I, P>::SetReferenceTime(const S& time) {
  if constexpr (std::is_same<S, MISSION_ELAPSED_TIME>::value) {
    // The text array holds 22 bytes: a shorter text ends at its terminator,
    // a longer one is cut after 21 characters.
    std::memcpy(reference_time.text, time.text, 21);
    reference_time.text[21] = '\0';
  } else {
    reference_time = time;
  }
}

// The offset of a time text from the reference, or the refusal of a kind
// the orbit does not keep (before anything else happens).
template <class T, class S, class I, class P>
template <class TIME>
double ORBIT<T, S, I, P>::OffsetOf(const TIME& t) const {
  // The branch is settled at compile time by the pair of requested and kept time kinds. The
  // refusing branches return no value, so the refuse functions must not return.
  if constexpr (std::is_same<TIME, MISSION_ELAPSED_TIME>::value) {
    if constexpr (std::is_same<S, MISSION_ELAPSED_TIME>::value) {
      return MetDifferenceSeconds(t, reference_time);
    } else if constexpr (std::is_same<S, UNIVERSAL_TIME>::value) {
      refuse_time_operation_1();
    } else {
      refuse_time_operation_2();
    }
  } else {
    if constexpr (std::is_same<S, UNIVERSAL_TIME>::value) {
      return UtcDifferenceSeconds(t, reference_time);
    } else if constexpr (std::is_same<S, MISSION_ELAPSED_TIME>::value) {
      refuse_time_operation_3();
    } else {
      refuse_time_operation_4();
    }
  }
}

template <class T, class S, class I, class P>
template <int Q, class TIME, class U>
void ORBIT<T, S, I, P>::Evaluate(const TIME& t, VECTOR<U>& out) const {
  // A plain number is taken as an offset from the reference, even on an orbit whose own time kind
  // is seconds. With a reference of 1000 and a sample at 1010, the caller passes 10, not 1010.
  // Time objects go through OffsetOf first.
  if constexpr (std::is_floating_point<TIME>::value) {
    EvaluateAt<Q>(static_cast<T>(t), out);
  } else {
    // The offset takes the output's element type first: a float output
    // evaluates at the float nearest to it, also on a double orbit.
    EvaluateAt<Q>(static_cast<T>(static_cast<U>(OffsetOf(t))), out);
  }
}

template <class T, class S, class I, class P>
template <int Q, class TIME, class U>
void ORBIT<T, S, I, P>::Evaluate(const TIME& t, VECTOR_3D<U>& out) const {
  if constexpr (std::is_floating_point<TIME>::value) {
    EvaluateAt<Q>(static_cast<T>(t), out);
  } else {
    // The offset takes the output's element type first: a float output
    // evaluates at the float nearest to it, also on a double orbit.
    EvaluateAt<Q>(static_cast<T>(static_cast<U>(OffsetOf(t))), out);
  }
}

// Makes sure that interpolators 0 to components - 1 exist before they are reached through the raw
// data pointer. More than needed is accepted, so the three-component forms also work on a larger
// orbit. An orbit that has keys but was never read or built stops here.
template <class T, class S, class I, class P>
void ORBIT<T, S, I, P>::CheckInterpolators(int components) const {
  if (interpolators.range.first != 0 || interpolators.range.size < components || interpolators.data == nullptr) {
    orbit_detail::RefuseInterpolators(components, interpolators.range.first == 0 ? interpolators.range.size : 0);
  }
}

template <class T, class S, class I, class P>
template <int Q, class U>
void ORBIT<T, S, I, P>::EvaluateAt(T x, VECTOR<U>& out) const {
  const int n = value_keys.range.size;
  // Without value keys the call succeeds and leaves the output untouched.
  if (n <= 0) return;
  CheckInterpolators(n);
  // The output's index range must cover 0 to n - 1. For n = 3, a vector starting at -1 with 4
  // elements passes, since -1 + 4 = 3; one starting at 1 is refused whatever its length. Elements
  // outside 0 to n - 1 are not written.
  if (out.data == nullptr || out.range.first > 0 || out.range.first + out.range.size < n) {
    orbit_detail::RefuseOutput(n);
  }
  // Shifts the pointer so that base[k] is the element with index k. For a range starting at -2 it
  // points to data + 2, which the check above keeps inside the array.
  U* base = out.data - out.range.first;
  const I* interpolator = interpolators.data;
  for (int k = 0; k < n; ++k) {
    base[k] = static_cast<U>(orbit_detail::Ask<Q>(interpolator[k], x));
  }
}

// Fills x, y and z from components 0, 1 and 2. Fewer than three components are refused, and
// further ones are ignored.
template <class T, class S, class I, class P>
template <int Q, class U>
void ORBIT<T, S, I, P>::EvaluateAt(T x, VECTOR_3D<U>& out) const {
  if (value_keys.range.size < 3) orbit_detail::RefuseThreeComponents(value_keys.range.size);
  CheckInterpolators(3);
  const I* interpolator = interpolators.data;
  out.x = static_cast<U>(orbit_detail::Ask<Q>(interpolator[0], x));
  out.y = static_cast<U>(orbit_detail::Ask<Q>(interpolator[1], x));
  out.z = static_cast<U>(orbit_detail::Ask<Q>(interpolator[2], x));
}

#define IQOV_ORBIT_EVALUATION_DEFINITION(NAME, TIME, OUT)                \
  template <class T, class S, class I, class P>                         \
  void ORBIT<T, S, I, P>::NAME(const TIME& t, OUT& out) const {         \
    Evaluate<IQOV_ORBIT_QUANTITY_INDEX_##NAME>(t, out);                 \
  }
// The index is found by pasting the method name to this prefix, so GetVelocity expands to
// Evaluate<1>. A quantity added to the list needs a define of its own here and a branch in Ask.
#define IQOV_ORBIT_QUANTITY_INDEX_GetPosition 0
#define IQOV_ORBIT_QUANTITY_INDEX_GetVelocity 1
#define IQOV_ORBIT_QUANTITY_INDEX_GetAcceleration 2
#define IQOV_ORBIT_QUANTITY_DEFINITIONS(NAME, INDEX) \
  IQOV_ORBIT_EVALUATION_FORMS(IQOV_ORBIT_EVALUATION_DEFINITION, NAME)
IQOV_ORBIT_QUANTITIES(IQOV_ORBIT_QUANTITY_DEFINITIONS)
#undef IQOV_ORBIT_QUANTITY_DEFINITIONS
#undef IQOV_ORBIT_QUANTITY_INDEX_GetPosition
#undef IQOV_ORBIT_QUANTITY_INDEX_GetVelocity
#undef IQOV_ORBIT_QUANTITY_INDEX_GetAcceleration
#undef IQOV_ORBIT_EVALUATION_DEFINITION

template <class T, class S, class I, class P>
const P& ORBIT<T, S, I, P>::Sample(int component, int i) const {
  // Bounds-checked access to one stored point, used by all the sample getters. Components count
  // from 0, but the sample index follows the array's own range: for an array starting at 1 with 5
  // points, i runs from 1 to 5 and point 1 is data[0].
  if (component < 0 || samples.range.first != 0 || component >= samples.range.size) {
    orbit_detail::RefuseComponent(component, samples.range.first == 0 ? samples.range.size : 0);
  }
  const ARRAY<P>& points = samples.data[component];
  if (i < points.range.first || i - points.range.first >= points.range.size) {
    orbit_detail::RefuseSampleIndex(i, component, points.range.first, points.range.first + points.range.size - 1);
  }
  return points.data[i - points.range.first];
}

template <class T, class S, class I, class P>
void ORBIT<T, S, I, P>::GetSampleTime(int i, S& time) const {
  // Component 0 supplies the time for all components, because the readers store the same x in each
  // of them.
  const double offset = static_cast<double>(Sample(0, i).x);
  if constexpr (std::is_same<S, double>::value) {
    time = reference_time + offset;
  } else if constexpr (std::is_same<S, UNIVERSAL_TIME>::value) {
    time = reference_time;
    time += offset;
  } else {
    std::memcpy(time.text, reference_time.text, 21);
    time.text[21] = '\0';
    // Whole milliseconds, and the microseconds of the rest to the nearest
    // (halves to even); both signs of the range are refused alike.
    const double ms = offset * 1000.0;
    // The limits are those of a 64-bit signed integer, so the cast below is defined. The test is
    // written as a negated "in range" so that a NaN offset, for which both comparisons are false,
    // is refused as well.
    if (!(ms < 9.223372036854775808e18 && ms >= -9.223372036854775808e18)) {
      orbit_detail::RefuseMetOffset(offset);
    }
    // Rounding down keeps the rest from being negative, also before the reference. An offset of
    // -0.00125 s is -1.25 ms, split into -2 ms and +750 microseconds. A rest that rounds up to
    // 1000 microseconds still gives the right sum.
    const double whole = std::floor(ms);
    const double micro = std::nearbyint((ms - whole) * 1000.0);
    DURATION d;
    if (whole != 0) d.AddMilliSeconds(static_cast<std::int64_t>(whole));
    if (micro != 0) d.AddMicroSeconds(static_cast<std::int64_t>(micro));
    const MISSION_ELAPSED_TIME sum = time + d;
    std::memcpy(time.text, sum.text, 22);
  }
}

template <class T, class S, class I, class P>
void ORBIT<T, S, I, P>::GetSampleOffset(int i, T& offset) const {
  offset = Sample(0, i).x;
}

template <class T, class S, class I, class P>
void ORBIT<T, S, I, P>::GetSampleValues(int i, VECTOR<T>& v) const {
  const int n = value_keys.range.size;
  if (n <= 0) return;
  // This pass only checks: every component must have sample i before the output is looked at or
  // written, so a short component cannot leave a half-filled vector.
  for (int k = 0; k < n; ++k) Sample(k, i);
  if (v.data == nullptr || v.range.first > 0 || v.range.first + v.range.size < n) orbit_detail::RefuseOutput(n);
  T* base = v.data - v.range.first;
  for (int k = 0; k < n; ++k) base[k] = Sample(k, i).y;
}

template <class T, class S, class I, class P>
void ORBIT<T, S, I, P>::GetSampleValues(int i, VECTOR_3D<T>& v) const {
  if (value_keys.range.size < 3) orbit_detail::RefuseThreeComponents(value_keys.range.size);
  // All three values are fetched before the first is stored, so a refused index leaves v
  // unchanged.
  const T x = Sample(0, i).y;
  const T y = Sample(1, i).y;
  const T z = Sample(2, i).y;
  v.x = x;
  v.y = y;
  v.z = z;
}

// The velocity is the interpolator's first derivative at the sample's time, not a stored value.
// This also holds for points that carry a dy, and the interpolators must have been built.
template <class T, class S, class I, class P>
void ORBIT<T, S, I, P>::GetSampleVelocity(int i, VECTOR<T>& v) const {
  EvaluateAt<1>(Sample(0, i).x, v);
}

template <class T, class S, class I, class P>
void ORBIT<T, S, I, P>::GetSampleVelocity(int i, VECTOR_3D<T>& v) const {
  EvaluateAt<1>(Sample(0, i).x, v);
}

// As for the velocity, but with the second derivative of the interpolators at the sample's time.
template <class T, class S, class I, class P>
void ORBIT<T, S, I, P>::GetSampleAcceleration(int i, VECTOR<T>& v) const {
  EvaluateAt<2>(Sample(0, i).x, v);
}

template <class T, class S, class I, class P>
void ORBIT<T, S, I, P>::GetSampleAcceleration(int i, VECTOR_3D<T>& v) const {
  EvaluateAt<2>(Sample(0, i).x, v);
}

// Writes two text files for one component: the interpolated curve under the given path and the
// stored samples under the same path with ".pkt" added. Both times are offsets from the reference.
// Component and interpolators are checked before the files are opened, because opening empties
// whatever was there.
template <class T, class S, class I, class P>
void ORBIT<T, S, I, P>::SavePolynomial(const char* path, int component, int count, double t_start,
                                       double t_stop) {
  const int n = GetDimension();
  if (component < 0 || component >= n) orbit_detail::RefuseComponent(component, n);
  CheckInterpolators(component + 1);
  if (samples.range.first != 0 || samples.range.size <= component) {
    orbit_detail::RefuseComponent(component, samples.range.first == 0 ? samples.range.size : 0);
  }
  STRING curve_name(path);
  STRING point_name(curve_name);
  point_name += STRING(".pkt");
  const std::ios::openmode mode = std::ios::in | std::ios::out | std::ios::trunc;
  std::fstream curve(curve_name.data, mode);
  std::fstream points(point_name.data, mode);
  if (!curve.is_open()) orbit_detail::RefuseCreate(curve_name.data);
  if (!points.is_open()) orbit_detail::RefuseCreate(point_name.data);
  curve << std::scientific << std::setprecision(15);
  points << std::scientific << std::setprecision(15);

  for (int i = 0; i < GetSampleCount(); ++i) {
    T offset = 0;
    GetSampleOffset(i, offset);
    const double t = static_cast<double>(offset);
    // Both ends of the interval count, so a sample lying exactly at t_start or t_stop is written.
    if (t_start <= t && t <= t_stop) {
      points << t << WriteTab << static_cast<double>(Sample(component, i).y) << "\n" << std::flush;
      if (!points) orbit_detail::RefuseWrite(point_name.data);
    }
  }
  // Each time is the previous one plus the step, as the curve is walked.
  const double step = count > 1 ? (t_stop - t_start) / (count - 1) : 0.0;
  // For count = 5 from 0 to 10 the step is 2.5 and the rows are at 0, 2.5, 5, 7.5 and 10. A count
  // of 1 gives the single row at t_start without dividing by zero, and a count of 0 or less gives
  // no rows. As the steps add up, rounding may put the last row slightly off t_stop.
  double t = t_start;
  const I& interpolator = interpolators[component];
  for (int k = 0; k < count; ++k) {
    if (k > 0) t += step;
    const double value = static_cast<double>(orbit_detail::Ask<0>(interpolator, static_cast<T>(t)));
    curve << t << WriteTab << value << "\n" << std::flush;
    if (!curve) orbit_detail::RefuseWrite(curve_name.data);
  }
  points.close();
  curve.close();
  // Closing writes out what is still buffered and can fail itself, so the streams are tested once
  // more afterwards. Both are closed before either failure is reported.
  if (points.fail()) orbit_detail::RefuseWrite(point_name.data);
  if (curve.fail()) orbit_detail::RefuseWrite(curve_name.data);
}

template <class T, class S, class I, class P>
void ORBIT<T, S, I, P>::LogSampleTable(int level, const char* title) {
  // Every component the orbit writes needs its element; three columns are
  // shown, and components a short orbit lacks stay 0.
  const int n = GetDimension();
  // At least three elements are made, because the rows read s[0] to s[2]. An orbit with 2
  // components shows zeros in the z columns; one with 6 has all six evaluated and the first three
  // shown.
  const RANGE<int> range(0, n > 3 ? n : 3);
  VECTOR<T> stored(range);
  VECTOR<T> interpolated(range);
  if (stored.data == nullptr || interpolated.data == nullptr) throw ERROR_NO_MEMORY();
  for (int k = 0; k < range.size; ++k) {
    stored.data[k] = 0;
    interpolated.data[k] = 0;
  }
  T t = 0;
  global_log << static_cast<LOGGING_LEVEL_T>(level) << title << "\n";
  LOG_TABLE table;
  table.AddSeparator();
  table.AddRow("|t [s]|x [m]|y [m]|z [m]|ix [m]|iy [m]|iz [m]|dx [m]|dy [m]|dz [m]|");
  table.AddSeparator();
  for (int i = 0; i < GetSampleCount(); ++i) {
    GetSampleValues(i, stored);
    GetSampleOffset(i, t);
    // The offset t has a floating type, so it goes to the interpolators as it is. The differences
    // below are stored minus interpolated value and show how closely the fit meets its own
    // samples.
    GetPosition(t, interpolated);
    const T* s = stored.data;
    const T* p = interpolated.data;
    const T dx = s[0] - p[0];
    const T dy = s[1] - p[1];
    const T dz = s[2] - p[2];
    table.AddRow("| %f | %e | %e | %e | %e | %e | %e | %e | %e | %e |", static_cast<double>(t),
                 static_cast<double>(s[0]), static_cast<double>(s[1]), static_cast<double>(s[2]),
                 static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2]),
                 static_cast<double>(dx), static_cast<double>(dy), static_cast<double>(dz));
  }
  table.AddSeparator();
  table.Print(level);
}

template <class T, class S, class I, class P>
POOL_ORBIT<T, S, I, P>::POOL_ORBIT() {}

template <class T, class S, class I, class P>
POOL_ORBIT<T, S, I, P>::~POOL_ORBIT() {}

template <class T, class S, class I, class P>
ORBIT_BASE& POOL_ORBIT<T, S, I, P>::operator=(const ORBIT_BASE& apool_orbit) {
  global_log << DEBUG << "virtual POOL_ORBIT<T,S,I,P>& operator=( const ORBIT_BASE& apool_orbit )\n";
  return ORBIT<T, S, I, P>::operator=(apool_orbit);
}

namespace orbit_detail {

// The value vectors of a sample type: FLT_15_V for double, FLT_6_V for
// float orbits.
inline void ReadValues(PARAMETER_POOL& pool, const char* key, ARRAY<double>& values) {
  pool.Read_FLT_15_V(key, values);
}
inline void ReadValues(PARAMETER_POOL& pool, const char* key, ARRAY<float>& values) {
  pool.Read_FLT_6_V(key, values);
}

// Seconds from the reference to the time, in each time kind.
inline double Offset(const double& time, const double& reference) { return time - reference; }
// These overloads let the reader templates subtract times without knowing their kind. The argument
// order matters: a time after the reference gives a positive offset.
inline double Offset(const UNIVERSAL_TIME& time, const UNIVERSAL_TIME& reference) {
  return UtcDifferenceSeconds(time, reference);
}
inline double Offset(const MISSION_ELAPSED_TIME& time, const MISSION_ELAPSED_TIME& reference) {
  return MetDifferenceSeconds(time, reference);
}

}  // namespace orbit_detail

// The point argument carries no data; it only gives the reader the point type.
template <class T, class S, class I, class P>
void POOL_ORBIT<T, S, I, P>::read(PARAMETER_POOL& pool) {
  ReadFromParameterPool(pool, P());
}

template <class T, class S, class I, class P>
void POOL_ORBIT<T, S, I, P>::ReadPoolFile(const char* pool_file) {
  global_log << DEBUG << "Deprecated function! Please use read() instead!\n";
  ReadPoolFile(pool_file, P());
}

template <class T, class S, class I, class P>
void POOL_ORBIT<T, S, I, P>::ReadPoolFile(const char* pool_file, P point) {
  const STRING name(pool_file);
  PARAMETER_POOL pool(name.data);
  global_log << DEBUG << "Deprecated function! Please use read() instead!\n";
  ReadFromParameterPool(pool, point);
}

// Reads the times, then one value vector per component, and for DPOINT orbits one velocity vector
// as well. The first time becomes the reference. Everything is assembled in a separate orbit that
// is swapped in at the end, so a missing or short vector leaves the present samples in place.
template <class T, class S, class I, class P>
void POOL_ORBIT<T, S, I, P>::ReadFromParameterPool(PARAMETER_POOL& pool, P point) {
  (void)point;
  char key[PARAMETER_POOL::KEY_SIZE + 1];
  ARRAY<S> times;
  orbit_detail::ReadTimes(pool, CopyParameterKey(key, this->param_key.data), times);
  // ReadTimes refuses an empty list, so count is at least 1 and times[0] exists.
  const int count = times.GetSize();
  // The new samples and interpolators are built apart and taken over whole.
  ORBIT<T, S, I, P> fresh;
  fresh.CopyBaseFrom(*this);
  fresh.SetReferenceTime(times[0]);
  const int n = this->GetDimension();
  // The point type decides whether velocities are needed: DPOINT is used by hermite and
  // localhermite. Those orbits need as many velocity keys as value keys; for the other kinds the
  // velocity keys are ignored.
  constexpr bool hermite = std::is_same<P, DPOINT<T> >::value;
  if (hermite && n != this->GetVelocityDimension()) {
    throw "POOL_ORBIT::ReadFromParameterPool::Number of coordinates in position and velocity disagree.";
  }
  ARRAY<ARRAY<T> > values;
  ARRAY<ARRAY<T> > velocities;
  orbit_detail::Size(values, n);
  orbit_detail::Size(velocities, hermite ? n : 0);
  for (int k = 0; k < n; ++k) {
    for (int pass = 0; pass < (hermite ? 2 : 1); ++pass) {
      const STRING& name = pass == 0 ? this->value_keys[k] : this->velocity_keys[k];
      ARRAY<T>& vector = pass == 0 ? values[k] : velocities[k];
      orbit_detail::ReadValues(pool, CopyParameterKey(key, name.data), vector);
      // Extra values are tolerated, missing ones are not: with 100 times, a vector of 102 values
      // contributes its first 100 and one of 99 is refused. The buffer still holds the name of
      // this vector for the message.
      if (vector.GetSize() < count) orbit_detail::RefuseShortVector(key, vector.GetSize(), count);
    }
  }
  orbit_detail::Size(fresh.samples, n);
  for (int k = 0; k < n; ++k) orbit_detail::Size(fresh.samples[k], count);
  for (int j = 0; j < count; ++j) {
    // The difference is taken in double and only then narrowed. On a float orbit the times
    // 1000000000.5 and 1000000000 give exactly 0.5, while floats of that size are 64 apart and
    // would lose it.
    const T x = static_cast<T>(orbit_detail::Offset(times[j], fresh.reference_time));
    for (int k = 0; k < n; ++k) {
      P& point_j = fresh.samples[k].data[j];
      point_j.x = x;
      point_j.y = values[k].data[j];
      if constexpr (hermite) point_j.dy = velocities[k].data[j];
    }
  }
  this->CarryEverettOrders(fresh);
  fresh.CreateInterpolators();
  this->SwapOrbit(fresh);
}

template <class T, class S, class I, class P>
MDB_ORBIT<T, S, I, P>::MDB_ORBIT() {
  MDB::Clear();
}

template <class T, class S, class I, class P>
MDB_ORBIT<T, S, I, P>::~MDB_ORBIT() {}

template <class T, class S, class I, class P>
ORBIT_BASE& MDB_ORBIT<T, S, I, P>::operator=(const ORBIT_BASE& amdb_orbit) {
  global_log << DEBUG << "virtual MDB_ORBIT<T,S,I,P>& operator=( const ORBIT_BASE& amdb_orbit )\n";
  return ORBIT<T, S, I, P>::operator=(amdb_orbit);
}

// Reads the file twice: one pass counts the records so that the arrays can be sized, the second
// fills them. As in the pool reader, the result is built apart and swapped in only when complete.
template <class T, class S, class I, class P>
void MDB_ORBIT<T, S, I, P>::ReadFromMdb(STRING root_path, int mission, int tape_id_number, int tape_source,
                                        int major_data_take_id, int minor_data_take_id, int channel,
                                        const STRING& mdb_orbit_data_file) {
  global_log << INFO << "mdb_orbit compiled without: TYPE_IS_STRING_VECTOR\n";
  // The file is closed however the reading ends.
  struct CLOSER {
    MDB& records;
    ~CLOSER() { records.Close(); }
  } closer{*this};
  // The closer already exists here, so Close also runs when setting the path or opening the file
  // throws.
  SetPathAndFile(root_path, mission, tape_id_number, tape_source, major_data_take_id, minor_data_take_id, channel,
                 mdb_orbit_data_file);
  Open(8);
  int count = 0;
  while (MDB::Read()) ++count;
  const char* time_key = this->param_key.data;
  if (count == 0) orbit_detail::RefuseNoRecords(time_key, mdb_orbit_data_file.data);
  // The counting pass has consumed all records, so the second pass must start from the beginning
  // again.
  Rewind();
  ORBIT<T, S, I, P> fresh;
  fresh.CopyBaseFrom(*this);
  const int n = this->GetDimension();
  orbit_detail::Size(fresh.samples, n);
  for (int k = 0; k < n; ++k) orbit_detail::Size(fresh.samples[k], count);
  for (int i = 0; i < count; ++i) {
    // Fewer records than counted is an error. Records added since the count are not read, because
    // the loop stops at count.
    if (!MDB::Read()) {
      global_log << ALARM << "ORBIT: mdb file was changed between open() and read()\n";
      throw ERROR_DATA();
    }
    S time;
    orbit_detail::TimeOfItem((*this)[time_key], time_key, time);
    // The reference must be set before the first offset is taken; the first record therefore lies
    // at offset 0.
    if (i == 0) fresh.SetReferenceTime(time);
    const double x = orbit_detail::Offset(time, fresh.reference_time);
    for (int k = 0; k < n; ++k) {
      // The reference binds because MDB orbits are instantiated only for double and for the
      // interpolation kinds that use POINT.
      POINT<double>& point = fresh.samples[k].data[i];
      point.x = x;
      point.y = static_cast<double>((*this)[this->value_keys[k].data]);
    }
  }
  this->CarryEverettOrders(fresh);
  fresh.CreateInterpolators();
  this->SwapOrbit(fresh);
}

// The classes and creators of one representation.
#define IQOV_POOL_ORBIT_INSTANCE(ID, NAME, I, P, REPRESENTATION, T, S) \
  template class ORBIT<T, S, I<T>, P<T> >;                            \
  template class POOL_ORBIT<T, S, I<T>, P<T> >;                       \
  void create_##REPRESENTATION##_##NAME(ORBIT_BASE** orbit) {          \
    orbit_detail::Replace<POOL_ORBIT<T, S, I<T>, P<T> > >(orbit);      \
  }
#define IQOV_POOL_ORBIT_INSTANCES(REPRESENTATION, T, S) \
  IQOV_ORBIT_INTERPOLATIONS(IQOV_POOL_ORBIT_INSTANCE, REPRESENTATION, T, S)

// Only MDB_ORBIT is instantiated here. Its ORBIT base for the same types comes from the pool
// macro, and a program may hold just one explicit instantiation of a class.
#define IQOV_MDB_ORBIT_INSTANCE(ID, NAME, I, P, REPRESENTATION, S)          \
  template class MDB_ORBIT<double, S, I<double>, P<double> >;              \
  void create_##REPRESENTATION##_##NAME(ORBIT_BASE** orbit) {               \
    orbit_detail::Replace<MDB_ORBIT<double, S, I<double>, P<double> > >(orbit); \
  }
// Covers the six MDB kinds; the other four rows of the factory table use creators defined by the
// pool macro.
#define IQOV_MDB_ORBIT_INSTANCES(REPRESENTATION, S) \
  IQOV_MDB_ORBIT_INTERPOLATIONS(IQOV_MDB_ORBIT_INSTANCE, REPRESENTATION, S)
