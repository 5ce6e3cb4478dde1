/*
 * Fits linear combinations of basis functions by summing the normal matrix and right-hand side
 * over the samples, then inverting that matrix in place, so the matrix argument leaves as the
 * inverse. lfit_fast passes its sums to gaussj_fast, and both keep their work vectors in the
 * caller's GEOMETRY_ARRAYS. lfit packs the fitted parameters into the leading mfit rows and
 * columns, solves with gaussj, and lets covar_sort move the result back to the full parameter
 * positions.
 */
#include "insar/common/least_squares.h"

#include <cmath>
#include <utility>
#include <vector>

#include "base/frame/logging.h"
#include "base/interpolation/spline.h"
#include "base/types/errors.h"

// Each power comes from the one before by a single multiplication: ma = 3 and x = 2 give 1, 2, 4
// in afunc[1..3]. With ma below 1 nothing is written.
void poly_basis(double* afunc, int ma, double x) {
  if (ma < 1) return;
  afunc[1] = 1;
  for (int j = 2; j <= ma; ++j) afunc[j] = afunc[j - 1] * x;
}

// Gauss-Jordan elimination with full pivoting; the inverse grows in the space of a while b is
// reduced alongside. For a = {{0, 2}, {4, 0}} and b = {2, 8} the first pivot is the 4 in row 2,
// column 1; the rows are swapped, b ends as {2, 1}, and the final column swap turns a into {{0,
// 0.25}, {0.5, 0}}.
void gaussj_fast(double** a, int n, double* b, GEOMETRY_ARRAYS& g) {
  log_vector_change(g.indxc, "indxc", 1, n, g.thread_number);
  log_vector_change(g.indxr, "indxr", 1, n, g.thread_number);
  log_vector_change(g.ipiv, "ipiv", 1, n, g.thread_number);
  int* indxc = g.indxc.GetBase();
  int* indxr = g.indxr.GetBase();
  int* ipiv = g.ipiv.GetBase();
  // ipiv[j] becomes 1 once column j has supplied a pivot. The pivot row is moved to the same
  // index, so one flag excludes both row and column from later searches.
  for (int j = 1; j <= n; ++j) ipiv[j] = 0;
  for (int i = 1; i <= n; ++i) {
    double big = 0;
    int irow = 1, icol = 1;
    for (int j = 1; j <= n; ++j) {
      if (ipiv[j] == 1) continue;
      for (int k = 1; k <= n; ++k) {
        if (ipiv[k] == 0) {
          // With >= a zero can be selected too: if the free block is all zeros, irow and icol
          // still name a free position and the zero pivot test below throws.
          if (std::fabs(a[j][k]) >= big) {
            big = std::fabs(a[j][k]);
            irow = j;
            icol = k;
          }
        } else if (ipiv[k] > 1) {
          throw "gaussj_fast: Singular Matrix-1";
        }
      }
    }
    ++ipiv[icol];
    if (irow != icol) {
      for (int l = 1; l <= n; ++l) std::swap(a[irow][l], a[icol][l]);
      std::swap(b[irow], b[icol]);
    }
    // The swap is recorded because exchanging rows of a permutes the columns of its inverse; the
    // last loop needs these pairs.
    indxr[i] = irow;
    indxc[i] = icol;
    if (a[icol][icol] == 0) throw "gaussj_fast: Singular Matrix-2";
    const double pivinv = 1 / a[icol][icol];
    // Writing 1 before the scaling leaves 1 / pivot in this place, which is the inverse's element;
    // no separate identity matrix is needed.
    a[icol][icol] = 1;
    for (int l = 1; l <= n; ++l) a[icol][l] *= pivinv;
    b[icol] *= pivinv;
    for (int r = 1; r <= n; ++r) {
      if (r == icol) continue;
      // The factor is saved before its place is cleared, so that the subtraction leaves -d / pivot
      // there as part of the inverse.
      const double d = a[r][icol];
      a[r][icol] = 0;
      for (int l = 1; l <= n; ++l) a[r][l] -= a[icol][l] * d;
      b[r] -= b[icol] * d;
    }
  }
  // The recorded swaps are undone on the columns in reverse order, since each was made on top of
  // the earlier ones.
  for (int l = n; l >= 1; --l)
    if (indxr[l] != indxc[l])
      for (int k = 1; k <= n; ++k) std::swap(a[k][indxr[l]], a[k][indxc[l]]);
}

// The solution forms in beta and reaches a in the last step, so a singular matrix leaves a
// unchanged. With poly_basis, ma = 2 and the samples (0, 1) and (1, 3), covar sums to {{2, 1}, {1,
// 1}} and beta to {4, 3}, which gives a = {1, 2}.
void lfit_fast(const double* x, const double* y, int ndat, double* a, int ma, double** covar, BASIS_FUNCTION funcs,
               GEOMETRY_ARRAYS& g) {
  log_vector_change(g.betaM, "betaM", 1, ma, g.thread_number);
  log_vector_change(g.afuncV, "afuncV", 1, ma, g.thread_number);
  if (ma == 0) throw "lfit_fast: no parameters to be fitted";
  double* beta = g.betaM.GetBase();
  double* afunc = g.afuncV.GetBase();
  for (int j = 1; j <= ma; ++j) {
    for (int k = 1; k <= ma; ++k) covar[j][k] = 0;
    beta[j] = 0;
  }
  for (int i = 1; i <= ndat; ++i) {
    funcs(afunc, ma, x[i]);
    for (int l = 1; l <= ma; ++l) {
      // The normal matrix is symmetric, so the lower triangle is summed here and mirrored once
      // after the loop.
      for (int m = 1; m <= l; ++m) covar[l][m] += afunc[l] * afunc[m];
      beta[l] += y[i] * afunc[l];
    }
  }
  for (int j = 2; j <= ma; ++j)
    for (int k = 1; k < j; ++k) covar[k][j] = covar[j][k];
  gaussj_fast(covar, ma, beta, g);
  for (int j = 1; j <= ma; ++j) a[j] = beta[j];
}

// Going from the last parameter down, packed row and column k move to a place j >= k, so none
// still waiting is disturbed. With ia = {1, 0, 1} and mfit = 2, index 2 goes to 3, index 1 stays,
// and the zeros end up at 2.
void covar_sort(double** covar, int ma, const int* ia, int mfit) {
  // The part beyond mfit must be zero before the swaps, because they carry it into the places of
  // the held parameters.
  for (int i = mfit + 1; i <= ma; ++i)
    for (int j = 1; j <= i; ++j) covar[i][j] = covar[j][i] = 0;
  int k = mfit;
  for (int j = ma; j >= 1; --j) {
    if (ia[j] == 0) continue;
    for (int i = 1; i <= ma; ++i) std::swap(covar[i][k], covar[i][j]);
    for (int i = 1; i <= ma; ++i) std::swap(covar[k][i], covar[j][i]);
    --k;
  }
}

// a is input as well as output: entries whose ia is 0 must hold their fixed values on entry and
// keep them.
void lfit(const double* x, const double* y, const double* sig, int ndat, double* a, const int* ia, int ma,
          double** covar, double& chisq, BASIS_FUNCTION funcs) {
  int mfit = 0;
  for (int j = 1; j <= ma; ++j) mfit += ia[j] != 0;
  if (mfit == 0) {
    global_log << ALARM << "lfit: no parameters to be fitted\n";
    throw ERROR_ALGORITHM();
  }
  // One element more than ma, since the basis functions are stored from index 1.
  std::vector<double> afunc_store(static_cast<size_t>(ma) + 1);
  double* afunc = afunc_store.data();
  MATRIX<double> beta_matrix(POINT<int>(1, 1), POINT<int>(1, mfit));
  if (beta_matrix.data == nullptr) throw ERROR_NO_MEMORY();
  double** beta = beta_matrix.GetNumRecMatrix(1, 1);
  if (beta == nullptr) throw ERROR_NO_MEMORY();
  for (int j = 1; j <= mfit; ++j) {
    for (int k = 1; k <= mfit; ++k) covar[j][k] = 0;
    beta[j][1] = 0;
  }
  for (int i = 1; i <= ndat; ++i) {
    funcs(afunc, ma, x[i]);
    // The share of the held parameters is taken off the sample, leaving what the fitted ones must
    // explain: y = 7 with a held constant term of 5 leaves ym = 2.
    double ym = y[i];
    if (mfit < ma)
      for (int j = 1; j <= ma; ++j)
        if (!ia[j]) ym -= a[j] * afunc[j];
    const double sig2i = 1.0 / (sig[i] * sig[i]);
    // k and q count fitted parameters only, so the sums land in the packed mfit x mfit block
    // whatever gaps ia has.
    int k = 0;
    for (int l = 1; l <= ma; ++l) {
      if (!ia[l]) continue;
      ++k;
      const double wt = afunc[l] * sig2i;
      int q = 0;
      for (int m = 1; m <= l; ++m)
        if (ia[m]) covar[k][++q] += wt * afunc[m];
      beta[k][1] += ym * wt;
    }
  }
  for (int j = 2; j <= mfit; ++j)
    for (int k = 1; k < j; ++k) covar[k][j] = covar[j][k];
  gaussj(covar, mfit, beta, 1);
  // j steps through the packed solution only where ia is set, which puts each value back at its
  // own parameter index.
  for (int j = 1, l = 1; l <= ma; ++l)
    if (ia[l]) a[l] = beta[j++][1];
  // The residuals use the original y and all ma parameters, held ones included, so funcs is
  // evaluated a second time for each sample.
  chisq = 0;
  for (int i = 1; i <= ndat; ++i) {
    funcs(afunc, ma, x[i]);
    double sum = 0;
    for (int j = 1; j <= ma; ++j) sum += a[j] * afunc[j];
    const double d = (y[i] - sum) / sig[i];
    chisq += d * d;
  }
  covar_sort(covar, ma, ia, mfit);
}
