// The modified Bessel function of the first kind and order 0, in single
// precision, for the Kaiser taper window.
#pragma once

// I0(x) by the polynomial approximations of Abramowitz and Stegun: 9.8.1
// for |x| < 3.75 (absolute error below 1.6e-7, I0 >= 1 there), 9.8.2 above
// (error below 1.9e-7 of the series near 0.4, the factor e^x / sqrt(x) in
// float). The result is within 1e-6 of I0, relative. Above |x| of about 88
// the factor overflows, as expf does.
float BesselI0(float x);

// The same approximations in double, the polynomials evaluated in long
// double: within 1.6e-7 (absolute, |x| < 3.75) and 1.9e-7 (relative,
// above) of I0, the error of the approximations themselves. For the
// spectral shift filter's Kaiser window.
double BesselI0(double x);
