// The later revision of the raster file library that skolvara links. Beside
// the library of dem/lib it reads unsigned 16-bit rasters (type 101), 24-bit
// rasters held as packed pixels, footers without the data base field
// (types 101 and 199), and writes all four depths row block by row block;
// its stops go through pErr (standard output, exit status 1) instead of the
// program's perr. Where it behaves as dem/lib it calls dem/lib.
//
//     int pad;
//     int fd = srfrev::openSrf("in.ras", &h, &foot, &fi, &pad);
//     srfrev::readSrfRows(&fd, &h, &fi, pad, row, 1, &buffer);
//     int out = srfrev::openSrfOutput("out.ras", &oh, &fi, &opad);
//     srfrev::writeSrfRows(&out, oh, &row, 1, &fi, opad);
//     srfrev::closeSrfOutput(out, "out.ras", &oh, &ofoot, &fi);
//
// An output appears under its name only when it is complete: a stop on the
// way leaves the older file in place.
//
// Pixels in a float matrix: depth 8 the byte, depth 16 the signed value (or
// the unsigned one for type 101), depth 32 the float, depth 24 no number but
// the bit pattern b0 | b1 << 8 | b2 << 16 of the pixel's three file bytes
// (b0 first in the file) in the slot, as packPixel gives it.
#pragma once

#include "dem/lib/demtools.h"
#include "dem/lib/kalvo_string.h"

#include <cstdint>
#include <cstdio>
#include <utility>

namespace srfrev {

// The map frame with the raster's size.
struct COORD : ::COORD {
  int64_t ncols = 0;
  int64_t nrows = 0;
};

[[noreturn]] void pErr(const char* text);

// Packed 24-bit pixels in float slots.
float packPixel(unsigned char b0, unsigned char b1, unsigned char b2);
uint32_t pixelBits(float slot);

// ---------------------------------------------------------------------------
// Reading

int readSrfHeader(int* fd, RFHEADER* h, FINFO* f, int* pad);
int readSrfHeader(FILE* fp, RFHEADER* h, FINFO* f, int* pad, int keep);
int readSrfHeader(FILE* fp, RFHEADER* h, FINFO* f, int* pad);
float** readSrfData(int* fd, RFHEADER* h, FINFO* f, int* pad);
int readSrfFooter(int* fd, RFHEADER* h, RFFOOTER* foot, int pad);
float** readSrf(const char* path, RFHEADER* h, RFFOOTER* foot, FINFO* f);
// readSrf without the pixels: the open descriptor, header and footer read,
// positioned at nothing in particular; the pixels then by readSrfRows.
int openSrf(const char* path, RFHEADER* h, RFFOOTER* foot, FINFO* f, int* pad);
// count rows from row first into rows[0] .. rows[count - 1] (xmax values
// each); stops through pErr when the file ends first.
void readSrfRows(int* fd, RFHEADER* h, FINFO* f, int pad, long first, long count, float** rows);

// ---------------------------------------------------------------------------
// Writing

int writeSrf(const char* path, RFHEADER* h, float** data, RFFOOTER* foot, FINFO* f);
int writeSrfData(int* fd, RFHEADER h, float* data, FINFO* f, int pad);
// writeSrf in three steps, as dem/lib's openSrfOutput, writeSrfRows and
// closeSrfOutput: rows of xmax - pad values.
int openSrfOutput(const char* path, RFHEADER* h, FINFO* f, int* pad);
int writeSrfRows(int* fd, RFHEADER h, float** rows, long count, FINFO* f, int pad);
void closeSrfOutput(int fd, const char* path, RFHEADER* h, RFFOOTER* foot, FINFO* f);

// ---------------------------------------------------------------------------
// Footer numbers and statistics

// The 16-character footer number text and a terminator (17 bytes).
void setValue(double v, char* out);
// info2footer of dem/lib with the numbers of setValue; the extremes of an
// unsigned 16-bit raster (type 101 or 91) are kept to 0 .. 65535.
void info2footer(::COORD* c, STAT* s, RFFOOTER* f, int type);
// Lowest and highest of the values that differ from inval; both inval when
// none does.
void extremum(float* v, long n, float* min, float* max, float inval);
// Moments of the values that differ from inval, sums in double: with none,
// mean is inval and the rest 0; var and sdev are 0 for a single value.
void moment(float* v, long n, float* mean, float* adev, float* sdev, float* var, float inval, float* skew,
            float* curt, long* ninval);
// Maximum, minimum, mean and standard deviation of all width x height
// values into the footer, "%16.7f" each (setValue's text when that would
// not fit the field).
void actualizeFooter(RFHEADER* h, float** m, RFFOOTER* f);

// ---------------------------------------------------------------------------
// Zero-filled matrices (columns, rows); null after an allocation message.

float** matrix(unsigned long cols, unsigned long rows, int unused);
float** matrix(unsigned int cols, unsigned int rows, int unused);
int** imatrix(unsigned long cols, unsigned long rows, int unused);
double** dmatrix(unsigned long cols, unsigned long rows, int unused);
long double** ldmatrix(unsigned long cols, unsigned long rows, int unused);
char** cmatrix(unsigned long cols, unsigned long rows, int unused);
unsigned char** ucmatrix(unsigned long cols, unsigned long rows, int unused);
void freeMatrix(float** m);
void freeMatrix(int** m);
void freeMatrix(double** m);
void freeMatrix(long double** m);
void freeMatrix(char** m);
void freeMatrix(unsigned char** m);

// ---------------------------------------------------------------------------
// Layer images: [line][column][byte], dep bytes per pixel, zero-filled.

unsigned char*** uc3matrix(unsigned long xsize, unsigned long ysize, unsigned long dep);
void freeMatrix(unsigned char*** m);
unsigned char*** getBGRlayers(float* data, RFHEADER* h);
float** putBGRlayers(unsigned char*** layers, RFHEADER* h);
void markPixel(unsigned char*** l, unsigned long const* line, unsigned long const* col, unsigned char* b0,
               unsigned char* b1, unsigned char* b2);
// A filled disc of the given diameter; pixels outside the lines x columns
// image are left alone.
void markCircle(unsigned char*** l, unsigned long const* line, unsigned long const* col, int* lines, int* cols,
                unsigned short* diameter, unsigned char* b0, unsigned char* b1, unsigned char* b2);

// ---------------------------------------------------------------------------
// Byte order: the value whose bytes are those of *p reversed.

unsigned short swapui2(unsigned short* p);
short swapi2(short* p);
unsigned int swapui4(unsigned int* p);
int swapi4(int* p);
float swapf4(float* p);
double swapf8(double* p);

// ---------------------------------------------------------------------------
// Frame units and spacings

// For every unit but metres: the longitudes normalised, arc-second spacings
// ('S') turned into degrees, the unit text "DE".
void normResol(char* unit, int cols, int rows, double ul_n, double* ul_e, double lr_n, double* lr_e,
               double* res_e, double* res_n);
void normResol(char* unit, int cols, int rows, ::COORD* c);
void normResolution(char* unit, double* res_e, double* res_n);
// Degree spacings below 0.500001 back into arc seconds, unit text "SE".
void renormResolNew(char* unit, double* res_e, double* res_n);

// ---------------------------------------------------------------------------
// Other

void copyFinfo(FINFO* src, FINFO* dst);
void printCoord(COORD* c);
int64_t fsize(const char* path);
int64_t getFileSize(const char* path);
// The blank-separated words of text (each at most 255 characters), their
// count in *n; the caller frees each word and the array. The text is split in
// place. Texts from 20000 characters on and longer words are cut.
char** str2arg(char* text, int* n);
char* strlocase(char* text);
char* strupcase(char* text);
void setStep(long n, int* step);
void shiftValue(char* text);
char* normWdir(char* buf);
char* normPath(char* path);
char* ccsdsTime(char* buf);
template <class... Texts>
char* stringInit(Texts&&... t) {
  return string_init(std::forward<Texts>(t)...);
}
template <class... Texts>
char* stringAppend(Texts&&... t) {
  return string_append(std::forward<Texts>(t)...);
}

}  // namespace srfrev
