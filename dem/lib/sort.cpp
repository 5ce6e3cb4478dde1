/*
 * Sorts a range of doubles in place, the front growing by one settled element per pass, with an
 * optional index array exchanged in step.
 */
#include "dem/lib/sort.h"

#include <cstdio>

int ltcomp(double* p, double* q) { return *p < *q; }
int gtcomp(double* p, double* q) { return *p > *q; }
int lecomp(double* p, double* q) { return *p <= *q; }
int gecomp(double* p, double* q) { return *p >= *q; }

void swap(double* v, int i, int j) {
  const double t = v[i];
  v[i] = v[j];
  v[j] = t;
}

void swap(long* v, int i, int j) {
  const long t = v[i];
  v[i] = v[j];
  v[j] = t;
}

namespace {

// One step: the element that the comparator puts first comes to the front.
void pass(double* v, int first, int last, dcomp_t comp, long* index) {
  // The middle element is only the first candidate; the scan then replaces it whenever a later one
  // compares true. With ltcomp, 3 1 2 becomes 1 3 2, and the next pass gives 1 2 3.
  const int mid = (first + last) / 2;
  swap(v, first, mid);
  if (index) swap(index, first, mid);
  for (int i = first + 1; i <= last; ++i) {
    if (comp(&v[i], &v[first])) {
      swap(v, first, i);
      if (index) swap(index, first, i);
    }
  }
}

}  // namespace

void quickSort(double* v, int first, int last, dcomp_t comp, long* index) {
  // Elements before first are final, so the range shrinks from the left only.
  for (; first < last; ++first) pass(v, first, last, comp, index);
}

void quickSort(double* v, int first, int last, dcomp_t comp) { quickSort(v, first, last, comp, nullptr); }

void quickSort(double* v, int first, int last) {
  for (; first < last; ++first) {
    printf("left: %d, right: %d\n", first, last);
    pass(v, first, last, ltcomp, nullptr);
  }
}
