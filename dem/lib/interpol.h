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

// Enlargement of a band of input rows, for callers that stream the raster:
// kernel 1 nearest neighbour, 2 bilinear, any other cubic convolution, each
// as the whole-raster function above computes it. Input rows row0 to
// row0 + nrows - 1 become out[0] to out[nrows * fy - 1]; in and classes are
// indexed by input row and need hold only the rows from row0 - 2 to
// row0 + nrows + 1 that lie in the raster; dx, dy, ix and iy are the tables
// of calcReferenceRaster for the whole raster.
void interpolRows(int kernel, float** in, float** out, float** classes, int cols, int lines, int fx,
                  int fy, int mode, double inval, const double* dx, const double* dy, long* ix, long* iy,
                  int row0, int nrows, int verbose, int step);
