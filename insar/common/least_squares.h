// Linear least-squares fits of a combination of basis functions, and the
// Gauss-Jordan solver of the fast fit, on arrays counted from 1:
//
//     double a[5], x[12], y[12];          // a[1..4], x[1..11], y[1..11]
//     lfit_fast(x, y, 11, a, 4, covar_rows, poly_basis, geometry_arrays);
//
//     int ia[5] = {0, 1, 1, 1, 1};        // all four fitted
//     double chisq;
//     lfit(x, y, sig, 11, a, ia, 4, covar_rows, chisq, poly_basis);
//
// The fits solve the normal equations, so their coefficients carry the
// rounding of the normal matrix: about the square of its condition number
// times 1e-16 relative (tests: power bases over centred abscissae).
//
// The fast variant uses unit weights, fits every parameter and takes its
// work arrays (afuncV, betaM, indxc, indxr, ipiv) from the calling thread's
// GEOMETRY_ARRAYS, allocating only when their lengths change; it throws the
// texts "gaussj_fast: Singular Matrix-1", "gaussj_fast: Singular Matrix-2"
// and "lfit_fast: no parameters to be fitted". The general variant weighs by
// 1 / sig^2, holds parameters whose ia is 0, returns chi-square and the
// covariance, allocates its own storage and solves with gaussj: no fitted
// parameter ("lfit: no parameters to be fitted") and a singular system are
// logged at ALARM and throw ERROR_ALGORITHM.
#pragma once

#include "insar/volfrin/common/bistatic.h"

// Fills afunc[1 .. ma] with the basis functions at x.
typedef void (*BASIS_FUNCTION)(double* afunc, int ma, double x);

// afunc[1] = 1, afunc[j] = x^(j - 1).
void poly_basis(double* afunc, int ma, double x);

// a[1..n][1..n] becomes the inverse, b[1..n] the solution of a x = b.
void gaussj_fast(double** a, int n, double* b, GEOMETRY_ARRAYS& g);

void lfit_fast(const double* x, const double* y, int ndat, double* a, int ma, double** covar, BASIS_FUNCTION funcs,
               GEOMETRY_ARRAYS& g);

void lfit(const double* x, const double* y, const double* sig, int ndat, double* a, const int* ia, int ma,
          double** covar, double& chisq, BASIS_FUNCTION funcs);

// Spreads the mfit x mfit covariance of the fitted parameters over the
// ma x ma matrix; rows and columns of held parameters become 0.
void covar_sort(double** covar, int ma, const int* ia, int mfit);
