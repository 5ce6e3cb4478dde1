// Planar geometry of points, lines and quadrangles (y grows downward; a
// quadrangle's vertices run upper-left, upper-right, lower-right,
// lower-left), for weighting source pixels by shared area.
#pragma once

double calcx(double v, double a1, double b1, double a2, double b2);
int pointIsInLine(double v, double a, double b);
int pointIsInPolygon(double x, double y, double* xs, double* ys, long n);
int polygonIsInPolygon(double* xa, double* ya, double* xb, double* yb, long na, long nb);
double calcAreaTriangle(double* xs, double* ys);
double calcAreaTriangle2(double* xs, double* ys);
double calcAreaQuadrangle(double* xs, double* ys);
double calcAreaQuadrangle2(double* xs, double* ys);
int calcLineIntersection(double* xs0, double* ys0, double* xs1, double* ys1, double* sx, double* sy,
                         double* ignored, int trace);
void calcPolarCoordinates(double x, double y, double* r, double* phi);
// Indices 0..n-1 sorted by polar angle around (cx, cy); the caller frees
// the array with free().
long* sortCoordinates(long n, double* xs, double* ys, double cx, double cy, int ascending);
double calcAreaPolygon(double* xs, double* ys, long n, int trace);
double calcAreaPolygonIntersection(double* xa, double* ya, double* xb, double* yb, long na, long nb,
                                   int trace);

// The areas that the unit squares [c, c + 1] x [r, r + 1] of the columns
// col0..col1 and rows row0..row1 share with a polygon of up to 8 vertices
// in cyclic order, row by row into areas ((row1 - row0 + 1) x (col1 - col0 +
// 1) values), by clipping the polygon to each column's strip and then to
// each square: exact to rounding, where calcAreaPolygonIntersection (the
// same area for two quadrangles, square by square) is some forty times
// slower.
void calcSquareCoverage(const double* xs, const double* ys, long n, int col0, int col1, int row0, int row1,
                        double* areas);
