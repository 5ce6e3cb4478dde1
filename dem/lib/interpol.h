// Resampling kernels for float rasters with an invalid value: nearest
// neighbour, bilinear and cubic convolution, as a sample layer (one
// neighbourhood at a time) and as whole-raster enlargement by integer
// factors. Mode 1 is class mode: samples of another class than the
// reference pixel are not interpolated across.
#pragma once

void calcReferenceRaster(int cols, int lines, int fx, int fy, double* dx, double* dy, long* ix,
                         long* iy);
void calcValuesBi(float** in, float** classes, int cols, int lines, int xi, int yi, double* v,
                  int mode, double inval, long* ix, long* iy);
void calcWeightsBi(double dx, double dy, double* w);
void calcValuesCc(float** in, float** classes, int cols, int lines, int xi, int yi, double* v,
                  int mode, double inval, long* ix, long* iy, int* flags);
// Cubic convolution (a = -0.5) of the samples not flagged, their weights
// renormalised; where the flags leave weights summing below 0.5, the
// bilinear value of the valid samples of the inner 2 x 2.
double calcCc(double dx, double dy, double* v, int* flags);
void interpolNN(float** in, float** out, int cols, int lines, int fx, int fy, double inval,
                int verbose, int step);
void interpolBi(float** in, float** out, float** classes, int cols, int lines, int fx, int fy,
                int mode, double inval, int verbose, int step);
void interpolCc(float** in, float** out, float** classes, int cols, int lines, int fx, int fy,
                int mode, double inval, int verbose, int step);
