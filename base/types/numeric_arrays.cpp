/*
 * Builds arrays whose lowest index is chosen by the caller, by shifting the pointer that malloc
 * returned. Each allocation routine works out a count, gets the block from AllocateElements and
 * returns the shifted address; the matching free routine reverses the shift, so it needs the same
 * lower bounds. Matrices and tensors keep their elements in one contiguous block, reached through
 * separate blocks of row pointers. A negative or too large count reaches AllocateElements as a
 * failure and ends the program in numerics_error, so callers get no null to test.
 */
#include "base/types/numeric_arrays.h"

#include <cstdio>
#include <cstdlib>

namespace {

// malloc of count elements; a negative or overflowing count is a failure.
template <class T>
T* AllocateElements(long count, const char* failure) {
  // The limit is divided rather than the count multiplied, so the test itself cannot wrap around.
  // numerics_error does not return, so the malloc below sees only counts that passed.
  if (count < 0 || static_cast<unsigned long>(count) > static_cast<unsigned long>(-1) / sizeof(T)) {
    numerics_error(failure);
  }
  T* block = static_cast<T*>(std::malloc(static_cast<std::size_t>(count) * sizeof(T)));
  if (block == nullptr) {
    numerics_error(failure);
  }
  return block;
}

template <class T>
T* MakeVector(long nl, long nh, const char* failure) {
  // One element more than the range holds: for 1..5 this allocates 6, the shift is 0, and
  // v[1]..v[5] are block[1]..block[5]. For 0..4 the returned pointer is block + 1, so v[0] is
  // again block[1].
  T* block = AllocateElements<T>(nh - nl + 2, failure);
  return block + 1 - nl;
}

template <class T>
void FreeVector(T* v, long nl) {
  std::free(v + nl - 1);
}

// Product plus one, or -1 when it is negative or does not fit.
long CountPlusOne(long a, long b) {
  long product;
  // The builtin reports a product beyond long, and the __LONG_MAX__ test keeps the + 1 from
  // overflowing. 3 and 4 give 13; the -1 makes AllocateElements fail.
  if (a < 0 || b < 0 || __builtin_mul_overflow(a, b, &product) || product == __LONG_MAX__) {
    return -1;
  }
  return product + 1;
}

// Pointer blocks keep at least the slot of the lowest index, so that an
// empty dimension still has the entry that the release reads.
long PointerCount(long count) { return count < 0 ? -1 : (count == 0 ? 2 : count + 1); }

template <class T>
T** MakeMatrix(long nrl, long nrh, long ncl, long nch) {
  long nrow = nrh - nrl + 1;
  long ncol = nch - ncl + 1;
  T** rows = AllocateElements<T*>(PointerCount(nrow), "allocation failure 1 in matrix()");
  T** m = rows + 1 - nrl;
  T* block = AllocateElements<T>(CountPlusOne(nrow, ncol), "allocation failure 2 in matrix()");
  // Only the first row is tied to the block; the others follow ncol elements apart. For 1..3 by
  // 1..4 the block has 13 elements, m[1][1] is block[1] and m[3][4] is block[12].
  m[nrl] = block + 1 - ncl;
  for (long i = nrl + 1; i <= nrh; ++i) {
    m[i] = m[i - 1] + ncol;
  }
  return m;
}

template <class T>
void FreeMatrix(T** m, long nrl, long ncl) {
  // The elements go first, because their address is read from the row pointers that the next line
  // frees.
  std::free(m[nrl] + ncl - 1);
  std::free(m + nrl - 1);
}

}  // namespace

void numerics_error(const char* message) {
  std::fprintf(stderr, "Numerical Recipes run-time error...\n");
  std::fprintf(stderr, "%s\n", message);
  std::fprintf(stderr, "...now exiting to system...\n");
  std::exit(1);
}

void nrutil_error(const char* message) { numerics_error(message); }

float* vector(long nl, long nh) { return MakeVector<float>(nl, nh, "allocation failure in vector()"); }
int* ivector(long nl, long nh) { return MakeVector<int>(nl, nh, "allocation failure in ivector()"); }
unsigned char* cvector(long nl, long nh) {
  return MakeVector<unsigned char>(nl, nh, "allocation failure in cvector()");
}
unsigned long* lvector(long nl, long nh) {
  return MakeVector<unsigned long>(nl, nh, "allocation failure in lvector()");
}
double* dvector(long nl, long nh) { return MakeVector<double>(nl, nh, "allocation failure in dvector()"); }

float** matrix(long nrl, long nrh, long ncl, long nch) { return MakeMatrix<float>(nrl, nrh, ncl, nch); }
double** dmatrix(long nrl, long nrh, long ncl, long nch) { return MakeMatrix<double>(nrl, nrh, ncl, nch); }
int** imatrix(long nrl, long nrh, long ncl, long nch) { return MakeMatrix<int>(nrl, nrh, ncl, nch); }

float** submatrix(float** a, long oldrl, long oldrh, long oldcl, long /*oldch*/, long newrl, long newcl) {
  float** rows = AllocateElements<float*>(PointerCount(oldrh - oldrl + 1), "allocation failure in submatrix()");
  float** b = rows + 1 - newrl;
  for (long r = oldrl; r <= oldrh; ++r) {
    // Shifts each row so that column newcl lands on oldcl. With oldrl 2, oldcl 5 and both new
    // bounds 1, b[1][1] is a[2][5]. The elements stay in a, which must outlive the view.
    b[newrl + (r - oldrl)] = a[r] + oldcl - newcl;
  }
  return b;
}

float** convert_matrix(float* a, long nrl, long nrh, long ncl, long nch) {
  long nrow = nrh - nrl + 1;
  long ncol = nch - ncl + 1;
  float** rows = AllocateElements<float*>(PointerCount(nrow), "allocation failure in convert_matrix()");
  float** b = rows + 1 - nrl;
  // The caller's array has no spare element in front, so the shift lacks the + 1 used in matrix():
  // b[nrl][ncl] is a[0].
  b[nrl] = a - ncl;
  for (long i = nrl + 1; i <= nrh; ++i) {
    b[i] = b[i - 1] + ncol;
  }
  return b;
}

float*** f3tensor(long nrl, long nrh, long ncl, long nch, long ndl, long ndh) {
  long nrow = nrh - nrl + 1;
  long ncol = nch - ncl + 1;
  long ndep = ndh - ndl + 1;
  float*** planes = AllocateElements<float**>(PointerCount(nrow), "allocation failure 1 in f3tensor()");
  float*** t = planes + 1 - nrl;
  long row_pointers = CountPlusOne(nrow, ncol);
  float** rows = AllocateElements<float*>(row_pointers == 1 ? 2 : row_pointers, "allocation failure 2 in f3tensor()");
  t[nrl] = rows + 1 - ncl;
  // CountPlusOne added one to the number of row pointers, so it is taken off again before
  // multiplying by the depth. A 2 by 3 by 4 tensor has 7 row pointers and 6 * 4 + 1 = 25 elements.
  long plane_elements = row_pointers < 0 ? -1 : CountPlusOne(row_pointers - 1, ndep);
  float* block = AllocateElements<float>(plane_elements, "allocation failure 3 in f3tensor()");
  t[nrl][ncl] = block + 1 - ndl;
  for (long j = ncl + 1; j <= nch; ++j) {
    t[nrl][j] = t[nrl][j - 1] + ndep;
  }
  for (long i = nrl + 1; i <= nrh; ++i) {
    t[i] = t[i - 1] + ncol;
    // Each plane starts ncol * ndep elements after the previous one, 12 in the 2 by 3 by 4 case,
    // which keeps the whole tensor contiguous.
    t[i][ncl] = t[i - 1][ncl] + ncol * ndep;
    for (long j = ncl + 1; j <= nch; ++j) {
      t[i][j] = t[i][j - 1] + ndep;
    }
  }
  return t;
}

void free_vector(float* v, long nl, long) { FreeVector(v, nl); }
void free_ivector(int* v, long nl, long) { FreeVector(v, nl); }
void free_cvector(unsigned char* v, long nl, long) { FreeVector(v, nl); }
void free_lvector(unsigned long* v, long nl, long) { FreeVector(v, nl); }
void free_dvector(double* v, long nl, long) { FreeVector(v, nl); }
void free_matrix(float** m, long nrl, long, long ncl, long) { FreeMatrix(m, nrl, ncl); }
void free_dmatrix(double** m, long nrl, long, long ncl, long) { FreeMatrix(m, nrl, ncl); }
void free_imatrix(int** m, long nrl, long, long ncl, long) { FreeMatrix(m, nrl, ncl); }
void free_submatrix(float** b, long nrl, long, long, long) { std::free(b + nrl - 1); }
void free_convert_matrix(float** b, long nrl, long, long, long) { std::free(b + nrl - 1); }

void free_f3tensor(float*** t, long nrl, long, long ncl, long, long ndl, long) {
  // Innermost block first: each address is read through the pointer blocks that are freed after
  // it.
  std::free(t[nrl][ncl] + ndl - 1);
  std::free(t[nrl] + ncl - 1);
  std::free(t + nrl - 1);
}
