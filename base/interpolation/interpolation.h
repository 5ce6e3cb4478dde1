// INTERPOLATION: the one interface behind every interpolator and polynomial
// fit. A user sets the order and the window size, builds the interpolator
// from an array of support points and then asks for the value and the first
// two derivatives at any abscissa.
//
// Evaluations only read the built interpolator: any number of threads may
// evaluate one object at once, as long as none of them rebuilds it.
#pragma once

#include "base/frame/logging.h"
#include "base/types/array.h"
#include "base/types/errors.h"
#include "base/types/value_types.h"

namespace interpolation_detail {

// Writes text at level ALARM and throws the error of the class E.
template <class E>
[[noreturn]] void Refuse(const char* text) {
  global_log << ALARM << text;
  throw E();
}

// A numerical routine that cannot go on (singular system, no convergence):
// the message at level ALARM, then ERROR_ALGORITHM for main's error end.
[[noreturn]] void NumericFailure(const char* text);

// Evaluation of an interpolator that holds no build.
[[noreturn]] void NotCreated(const char* kind);

}  // namespace interpolation_detail

template <class T, class P>
class INTERPOLATION {
public:
  INTERPOLATION() {}
  INTERPOLATION(const INTERPOLATION&) {}
  INTERPOLATION& operator=(const INTERPOLATION&) { return *this; }
  virtual ~INTERPOLATION() {}

  // The reporting build; first and last play no part, the whole array is
  // used. Some kinds log extra lines in this form.
  virtual void Create(ARRAY<P>& support, int first, int last) {
    (void)first;
    (void)last;
    Create(support);
  }
  // The quiet build from all points of the array.
  virtual void Create(ARRAY<P>& support) { (void)support; }
  virtual void SetOrder(int order) { (void)order; }
  virtual void SetSupportPointCount(int count) { (void)count; }

  virtual T GetY(T x) const {
    (void)x;
    interpolation_detail::Refuse<ERROR_ALGORITHM>("INTERPOLATION::GetY() shell not be called\n");
  }
  virtual T GetDerivedY(T x) const {
    (void)x;
    interpolation_detail::Refuse<ERROR_ALGORITHM>("INTERPOLATION::GetDerivedY() shell not be called\n");
  }
  virtual T GetDerived2Y(T x) const {
    (void)x;
    interpolation_detail::Refuse<ERROR_ALGORITHM>("INTERPOLATION::GetDerived2Y() shell not be called\n");
  }
  // The coefficient array of the polynomial that serves x, owned by the
  // interpolator and valid until its next Create.
  virtual T* GetCoeffs(T x) {
    (void)x;
    interpolation_detail::Refuse<ERROR_ALGORITHM>("INTERPOLATION::GetCoeffs() shall not be called\n");
  }
};
