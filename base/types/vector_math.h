// Three-component vector arithmetic of the geolocation code. Sums run from
// the last element to the first; results depend on that order in the last
// bits.
#pragma once

#include "base/types/array.h"
#include "base/types/value_types.h"

// r = a x b by storage position; r takes a's range. r may be a or b.
void CrossProduct(VECTOR<double>& r, const VECTOR<double>& a, const VECTOR<double>& b);
double DotProduct(const VECTOR<double>& a, const VECTOR<double>& b);
double Norm(const VECTOR<double>& v);
double Norm(const VECTOR_3D<double>& v);
