// The instances of the interpolation family that the system uses, built
// once here.
#include "base/interpolation/cheby_poly.h"
#include "base/interpolation/everett.h"
#include "base/interpolation/hermite.h"
#include "base/interpolation/local_interpolation.h"
#include "base/interpolation/polynom.h"
#include "base/interpolation/polynom_fit.h"
#include "base/interpolation/spline.h"
#include "base/interpolation/svdfit.h"

template class INTERPOLATION<float, POINT<float> >;
template class INTERPOLATION<double, POINT<double> >;
// Base class of POLYNOM_FIT<long double> below.
template class INTERPOLATION<long double, POINT<long double> >;
template class INTERPOLATION<float, DPOINT<float> >;
template class INTERPOLATION<double, DPOINT<double> >;

template class EVERETT<float>;
template class EVERETT<double>;
template class POLYNOM<float>;
template class POLYNOM<double>;
template class SPLINE<float>;
template class SPLINE<double>;
// The float specialisation of Accumulate in hermite.h is declared before this point, so this
// instance keeps it and combines each point's share in double.
template class HERMITE_POLY<float>;
template class HERMITE_POLY<double>;
template class CHEBY_POLY<float>;
template class CHEBY_POLY<double>;
template class POLYNOM_FIT<float>;
template class POLYNOM_FIT<double>;
template class POLYNOM_FIT<long double>;

template class SVDFIT<float, POLYNOM_FUNCTION<float> >;
template class SVDFIT<float, CHEBY_POLY_FUNCTION<float> >;
template class SVDFIT<double, POLYNOM_FUNCTION<double> >;
template class SVDFIT<double, CHEBY_POLY_FUNCTION<double> >;
// Type of the fitter member inside POLYNOM_FIT<long double>.
template class SVDFIT<long double, POLYNOM_FUNCTION<long double> >;

// The third argument must be the point type that the window interpolator's Create takes. POLYNOM
// ignores the order handed to it: a window of 5 points gives degree 4.
template class LOCAL_INTERPOLATION<float, POLYNOM<float>, POINT<float> >;
template class LOCAL_INTERPOLATION<double, POLYNOM<double>, POINT<double> >;
// Here the order counts: LOCAL_INTERPOLATION starts with 0 and hands that on in place of the fit's
// default 4, so without SetOrder each window is fitted by a constant.
template class LOCAL_INTERPOLATION<float, POLYNOM_FIT<float>, POINT<float> >;
template class LOCAL_INTERPOLATION<double, POLYNOM_FIT<double>, POINT<double> >;
template class LOCAL_INTERPOLATION<float, CHEBY_POLY<float>, POINT<float> >;
template class LOCAL_INTERPOLATION<double, CHEBY_POLY<double>, POINT<double> >;
// HERMITE_POLY does not override GetCoeffs, so calling it on these ends in ERROR_ALGORITHM.
template class LOCAL_INTERPOLATION<float, HERMITE_POLY<float>, DPOINT<float> >;
template class LOCAL_INTERPOLATION<double, HERMITE_POLY<double>, DPOINT<double> >;

template void gaussj<float>(float**, int, float**, int);
template void gaussj<double>(double**, int, double**, int);
template void gaussj<float>(MATRIX<float>&, MATRIX<float>&);
template void gaussj<double>(MATRIX<double>&, MATRIX<double>&);
