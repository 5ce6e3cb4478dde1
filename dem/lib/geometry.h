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
