// The container instances that hold parameter pool values and the other
// instances the base library provides, built once here.
#include "base/types/array.h"
#include "base/types/complex.h"
#include "base/types/matrix.h"
#include "base/types/sub_array.h"
#include "base/types/text.h"
#include "base/types/value_types.h"

// An explicit instantiation generates all the ordinary members of the class, used or not, so an
// element type must support every operation those members apply to it. A program may hold only one
// such definition for each type, so a line added here must not be repeated in another unit.
template class ARRAY<bool>;
template class ARRAY<char>;
template class ARRAY<unsigned char>;
template class ARRAY<short>;
template class ARRAY<int>;
// long and long long are distinct types even where they have the same size, so this line does not
// provide ARRAY<long>.
template class ARRAY<long long>;
template class ARRAY<float>;
template class ARRAY<double>;
template class ARRAY<long double>;
template class ARRAY<STRING>;
template class ARRAY<COMPLEX<float> >;
template class ARRAY<COMPLEX<double> >;
template class ARRAY<URANGE<unsigned int> >;
template class ARRAY<RANGE<int> >;
template class ARRAY<RANGE<float> >;
template class ARRAY<RANGE<double> >;
template class ARRAY<INDEX<int, int> >;
template class ARRAY<INDEX<int, float> >;
template class ARRAY<INDEX<int, double> >;
template class ARRAY<POINT<int> >;
template class ARRAY<POINT<long long> >;
template class ARRAY<POINT<float> >;
template class ARRAY<POINT<double> >;
template class ARRAY<POINT<long double> >;
template class ARRAY<DPOINT<float> >;
template class ARRAY<DPOINT<double> >;
template class ARRAY<TUPLE<STRING> >;
template class ARRAY<VECTOR_2D<double> >;
// Arrays of arrays: each element is itself an ARRAY, whose own instance is listed separately
// above.
template class ARRAY<ARRAY<float> >;
template class ARRAY<ARRAY<double> >;
template class ARRAY<ARRAY<POINT<float> > >;
template class ARRAY<ARRAY<POINT<double> > >;
template class ARRAY<ARRAY<DPOINT<float> > >;
template class ARRAY<ARRAY<DPOINT<double> > >;

template class VECTOR<int>;
template class VECTOR<float>;
template class VECTOR<double>;
template class VECTOR<long double>;
template class VECTOR<STRING>;

// unsigned char and char are separate types to the compiler, so each needs its own line.
template class MATRIX<unsigned char>;
template class MATRIX<char>;
template class MATRIX<short>;
template class MATRIX<int>;
template class MATRIX<float>;
template class MATRIX<double>;
template class MATRIX<long double>;
template class MATRIX<COMPLEX<float> >;
template class MATRIX<COMPLEX<double> >;
template class MATRIX<STRING>;

template class TUPLE<int>;
template class TUPLE<long long>;
template class TUPLE<unsigned long>;
template class TUPLE<float>;
template class TUPLE<double>;
template class TUPLE<long double>;
template class TUPLE<STRING>;
template class POINT<int>;
template class POINT<long long>;
template class POINT<unsigned long>;
template class POINT<float>;
template class POINT<double>;
template class POINT<long double>;
template class DPOINT<float>;
template class DPOINT<double>;
template class INDEX<int, int>;
template class INDEX<int, float>;
template class INDEX<int, double>;
template class INDEX<float, float>;
template class INDEX<double, double>;
template class RANGE<int>;
template class RANGE<float>;
template class RANGE<double>;
template class URANGE<unsigned int>;

template class COMPLEX<short>;
template class COMPLEX<float>;
template class COMPLEX<double>;
template class COMPLEX<long double>;
template class COMPLEX<FLOAT_2>;


// Instantiating a derived class does not explicitly instantiate the members it inherits. SUB_ARRAY
// derives from ARRAY of the same element type, so these four rely on the ARRAY lines above for
// POINT and DPOINT of float and double. A new SUB_ARRAY line should have its ARRAY counterpart
// there.
template class SUB_ARRAY<POINT<double> >;
template class SUB_ARRAY<POINT<float> >;
template class SUB_ARRAY<DPOINT<double> >;
template class SUB_ARRAY<DPOINT<float> >;
