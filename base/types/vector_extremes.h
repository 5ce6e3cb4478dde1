// The smallest and largest element of a vector from its first index to its
// last; the first element found wins ties. The vector is not empty.
//
//     VECTOR<int> early;             // filled by the caller
//     const int start = GetMax(early);
#pragma once

#include "base/types/array.h"

template <class T>
T GetMin(const VECTOR<T>& v) {
  T m = v[v.GetFirst()];
  for (int i = v.GetFirst() + 1; i <= v.GetLast(); ++i)
    if (v[i] < m) m = v[i];
  return m;
}

template <class T>
T GetMax(const VECTOR<T>& v) {
  T m = v[v.GetFirst()];
  for (int i = v.GetFirst() + 1; i <= v.GetLast(); ++i)
    if (m < v[i]) m = v[i];
  return m;
}
