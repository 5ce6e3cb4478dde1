// One-based numeric arrays for the numeric routines: vectors v[nl..nh],
// matrices m[nrl..nrh][ncl..nch] and tensors t[i][j][k] over plain malloc
// blocks with one spare element in front. Every failure ends the program
// through numerics_error. Elements are not initialised.
#pragma once

// Writes the three-line fatal message to standard error and exits with 1.
[[noreturn]] void numerics_error(const char* message);
// The same routine under the name the interpolation and orbit code uses.
[[noreturn]] void nrutil_error(const char* message);

float* vector(long nl, long nh);
int* ivector(long nl, long nh);
unsigned char* cvector(long nl, long nh);
unsigned long* lvector(long nl, long nh);
double* dvector(long nl, long nh);

float** matrix(long nrl, long nrh, long ncl, long nch);
double** dmatrix(long nrl, long nrh, long ncl, long nch);
int** imatrix(long nrl, long nrh, long ncl, long nch);

// Row-pointer view b[newrl..][newcl..] of rows oldrl..oldrh and columns from
// oldcl of the float matrix a; owns only its row pointers.
float** submatrix(float** a, long oldrl, long oldrh, long oldcl, long oldch, long newrl, long newcl);
// Row-pointer view b[nrl..nrh][ncl..nch] of a contiguous row-major array.
float** convert_matrix(float* a, long nrl, long nrh, long ncl, long nch);

float*** f3tensor(long nrl, long nrh, long ncl, long nch, long ndl, long ndh);

void free_vector(float* v, long nl, long nh);
void free_ivector(int* v, long nl, long nh);
void free_cvector(unsigned char* v, long nl, long nh);
void free_lvector(unsigned long* v, long nl, long nh);
void free_dvector(double* v, long nl, long nh);
void free_matrix(float** m, long nrl, long nrh, long ncl, long nch);
void free_dmatrix(double** m, long nrl, long nrh, long ncl, long nch);
void free_imatrix(int** m, long nrl, long nrh, long ncl, long nch);
void free_submatrix(float** b, long nrl, long nrh, long ncl, long nch);
void free_convert_matrix(float** b, long nrl, long nrh, long ncl, long nch);
void free_f3tensor(float*** t, long nrl, long nrh, long ncl, long nch, long ndl, long ndh);
