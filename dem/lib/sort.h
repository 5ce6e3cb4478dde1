// Comparators, element exchange and the simple selection-style quick sorts
// used by the planar geometry.
#pragma once

typedef int (*dcomp_t)(double*, double*);

int ltcomp(double* p, double* q);
int gtcomp(double* p, double* q);
int lecomp(double* p, double* q);
int gecomp(double* p, double* q);

void swap(double* v, int i, int j);
void swap(long* v, int i, int j);

// Sorts v[first..last] by the comparator and moves index along.
void quickSort(double* v, int first, int last, dcomp_t comp, long* index);
void quickSort(double* v, int first, int last, dcomp_t comp);
// Ascending, with a trace line per step.
void quickSort(double* v, int first, int last);
