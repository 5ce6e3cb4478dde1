// Raster file library of the DEM programs: Sun raster files with an ASCII
// footer carrying map frame and statistics, their reading and writing, the
// statistics and footer conversions, TIFF and LAN export headers, small
// matrix, text and path utilities, and map unit, spacing and longitude
// normalisation.
//
// Fatal errors end the program through perr() (log_utils.h) with a message
// that starts with the function's name; the functions return only on success.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

// ---------------------------------------------------------------------------
// Records

// The 32-byte file header, eight words in host order.
struct RFHEADER {
  int32_t magic;
  int32_t xmax;     // pixels per row, pad pixel included
  int32_t ymax;     // rows
  int32_t bpp;      // 8, 16, 24 or 32
  int32_t size;     // pixel data bytes as written
  int32_t type;     // file type (byte-order mark 1000 removed in memory)
  int32_t maptype;
  int32_t maplen;
};
static_assert(sizeof(RFHEADER) == 32, "RFHEADER must be the 32 header bytes");

constexpr int32_t SRF_MAGIC = 0x59a66a95;
constexpr int32_t SRF_MAGIC_SWAPPED = static_cast<int32_t>(0x956aa659u);
constexpr int SRF_FOOTER_LENGTH = 418;

// The 418 footer bytes, each field at its file offset.
struct RFFOOTER {
  char geocode[16];
  char unit[2];
  char ul_n[16];
  char ul_e[16];
  char lr_n[16];
  char lr_e[16];
  char max[16];
  char min[16];
  char mean[16];
  char std[16];
  char pixsize_n[16];
  char pixsize_e[16];
  char inval[16];
  char inval_no[16];
  char remainder[144];
  char database[64];
};
static_assert(sizeof(RFFOOTER) == SRF_FOOTER_LENGTH, "RFFOOTER must be the 418 footer bytes");

// What accompanies a header from reading to writing.
struct FINFO {
  int64_t filelength = 0;
  int64_t footerlength = 0;   // bytes after the pixel data, at most 418
  unsigned char* colortab = nullptr;
  int32_t colortab_size = 0;
  int32_t swap_on_read = 0;   // samples read must be byte-reversed
  int32_t swap_on_write = 0;  // samples are written big-endian (reversed on this host)
};

struct STAT {
  int64_t columns;
  int64_t rows;
  int64_t bits;
  double max;
  double min;
  double mean;
  double std;
  double npix;
  double ninval;
  double inval;
};

// Map frame. The callers know the corner and spacing values under two sets
// of names (ul_e or ulea, and so on); both name the same storage.
struct COORD {
  char geocode[17];
  char unit[3];
  char geocode2[20];
  union { double ul_e; double ulea; };
  union { double ul_n; double ulno; };
  union { double lr_e; double lrea; };
  union { double lr_n; double lrno; };
  union { double res_e; double rea; };
  union { double res_n; double rno; };
};

// ---------------------------------------------------------------------------
// Byte order

int isBigEndian();
void* SwapEndian(void* p, int n);
void swapHeader(RFHEADER* h);
short swapi2(short* p);
int swapi4(int* p);
float swapf4(float* p);
// Writes len bytes; with swap set, items of the kind (2; 4 or 5; 8 bytes)
// are reversed for the write and restored afterwards. Returns write's result.
int swapWrite(int fd, char* buf, int len, int kind, int swap);

// Pad flag of a header: 1 when xmax * bpp / 8 is odd.
int srfPadFlag(const RFHEADER* h);

// ---------------------------------------------------------------------------
// File information

void initFinfo(FINFO* f, int size);
void freeFinfo(FINFO* f, int size);
void copyFinfo(FINFO* src, FINFO* dst);

// ---------------------------------------------------------------------------
// Reading and writing

int readSrfHeader(int* fd, RFHEADER* h, FINFO* f, int* pad);
int readSrfHeader(FILE* fp, RFHEADER* h, FINFO* f, int* pad);
float** readSrfData(int* fd, RFHEADER* h, FINFO* f, int* pad);
// The cols x rows pixels from column col0 and row row0 of a file whose header
// (and file information) readSrfHeader or readSrfHeaderFooter filled, so that
// a program holds only the part it works on.
float** readSrfWindow(const char* path, RFHEADER* h, FINFO* f, int col0, int row0, int cols, int rows);
int readSrfFooter(int* fd, RFHEADER* h, RFFOOTER* foot, int pad);
float** readSrf(const char* path, RFHEADER* h, RFFOOTER* foot, FINFO* f);
int readSrfHeaderFooter(const char* path, RFHEADER* h, RFFOOTER* foot, FINFO* f);

int writeSrf(const char* path, RFHEADER* h, float** data, RFFOOTER* foot, FINFO* f);
int writeSrfData(int* fd, RFHEADER h, float* data, FINFO* f, int pad);

// Row access, for programs whose memory follows a band of rows rather than
// the image. readSrfRows reads count rows from row first into rows[0] ..
// rows[count - 1] (xmax values each), converted as readSrfData converts
// them, without moving the file position; 1, or 0 when the file ends or
// fails first.
int readSrfRows(int* fd, RFHEADER* h, FINFO* f, int pad, long first, long count, float** rows);
// writeSrf in three steps. openSrfOutput creates the file beside its
// target, adjusts h as writeSrf does (type word, pad pixel, length), writes
// header and colour map and returns the descriptor; writeSrfRows writes rows
// of xmax - pad values at the current position; closeSrfOutput writes the
// footer (types from 100) and renames the file over path. Failures end
// through perr with writeSrf's texts and leave nothing under path.
int openSrfOutput(const char* path, RFHEADER* h, FINFO* f, int* pad);
int writeSrfRows(int* fd, RFHEADER h, float** rows, long count, FINFO* f, int pad);
void closeSrfOutput(int fd, const char* path, RFHEADER* h, RFFOOTER* foot, FINFO* f);
void updateSrfHeader(const char* path, const char* word, const char* value);
int selectiveOverwrite(long old, const char* text);

// ---------------------------------------------------------------------------
// Records: initialisation and copies

void initSrfHeader(RFHEADER* h, int magic, int xmax, int ymax, int bpp, int size, int type,
                   int maptype, int maplen);
void copyHeader(RFHEADER* src, RFHEADER* dst);
void copyStat(STAT* src, STAT* dst);
void copyCoord(COORD* src, COORD* dst);
void copyFooter(RFFOOTER* src, RFFOOTER* dst);
void copyAllInfo(RFHEADER* h1, RFHEADER* h2, STAT* s1, STAT* s2, COORD* c1, COORD* c2,
                 RFFOOTER* f1, RFFOOTER* f2, FINFO* i1, FINFO* i2);
void initStat(STAT* s);
void initCoord(COORD* c);
void freeCoord(COORD* c);
void header2stat(RFHEADER* h, STAT* s);

// ---------------------------------------------------------------------------
// Statistics

void calcOutputStatistics(float** m, STAT* s, int print);
// The same gathered row by row, for programs that stream their output:
// addStatRow over every row (invalid against the value given), then
// finishStatSum fills s as calcOutputStatistics does (s->bits and
// s->inval as set by the caller). It keeps running means and squared
// deviations, not the plain sums of SampleStats (row_io.h), whose
// sqrt(sum_sq / n - mean^2) the cutting and mosaicking tools report: each
// keeps the numbers its programs have always written.
struct STATSUM {
  double npix = 0, ninval = 0, mean = 0, m2 = 0, max = 0, min = 0;
};
void initStatSum(STATSUM* a);
// The float interval [lo, hi] of the values within 1e-6 of inval, the
// invalid test of the DEM programs for float samples; the count of a row's
// values in it or NaN.
void invalidRange(double inval, float* lo, float* hi);
long countInvalid(const float* row, long n, double inval);
void addStatRow(STATSUM* a, const float* row, long n, double inval);
void finishStatSum(const STATSUM* a, STAT* s, int print);
void moment(float* data, long n, float* ave, float* adev, float* sdev, float* var, float* skew,
            float* curt, float inval);
void extremum(float* data, long n, float* min, float* max, float inval);
int minVec(long n, int* v);
float minVec(long n, float* v);
double minVec(long n, double* v);
int maxVec(long n, int* v);
float maxVec(long n, float* v);
double maxVec(long n, double* v);
int total(int n, char* v);
int total(int n, int* v);
float total(int n, float* v);
double total(int n, double* v);
void printStat(STAT* s);

// ---------------------------------------------------------------------------
// Footer conversion

// The 16-character footer number text and a terminator (17 bytes).
void setvalue(double v, char* out);
// The same text (or another footer number writer's) into a 16-character
// footer field, without the terminator.
void setFooterField(char* field, double v, void (*number)(double, char*) = setvalue);
// The same text with the lift added to a value's magnitude before its
// digits are cut, by sign (setvalue lifts both by 1e-9).
void footerNumberText(double v, char* out, double lift, double negativeLift);
// The numbers are written by setvalue unless another footer number writer
// is given.
void coord2footer(COORD* c, RFFOOTER* f, void (*number)(double, char*) = setvalue);
void stat2footer(STAT* s, RFFOOTER* f, void (*number)(double, char*) = setvalue);
void info2footer(COORD* c, STAT* s, RFFOOTER* f, void (*number)(double, char*) = setvalue);
void footer2coord(RFFOOTER* f, COORD* c);
void footer2stat(RFFOOTER* f, STAT* s);
void footer2info(RFFOOTER* f, COORD* c, STAT* s);
void actualizeFooter(RFHEADER* h, float** m, RFFOOTER* f);
// The number in a 16-character footer field, read by its leading part (0
// for a text without one).
double footerValue(const char* field);
// The number of a 16-character footer field when the field holds a decimal
// number and nothing else but blanks (and a NUL padding at its end): a sign,
// digits with an optional point and fraction, an optional exponent. A field
// of blanks (or NULs) only, never written, reads as 0. "nan", "inf",
// hexadecimal texts and a number too large for a double are none. False
// leaves *value unchanged.
bool footerNumber(const char* field, double* value);
// Ends the run through perr with "footer field ul_n of <path> holds no
// number: '<the 16 characters>'" at the first of the fields 3 to 14 that
// lies wholly within the length footer bytes read and holds no footerNumber,
// so that a damaged frame or statistic is not read as 0 or as its leading
// digits. The fields beyond the length are not looked at.
void checkFooterNumbers(const RFFOOTER* f, int64_t length, const char* path);
// The name of that field ("ul_n" ... "inval_no"), or nullptr when there is
// none, for a program that reports the fault its own way.
const char* badFooterNumber(const RFFOOTER* f, int64_t length);
// A 16-character footer field of blanks and NULs only, never written. Such
// a statistics field reads as 0 (footerNumber); a frame field is no frame.
bool footerFieldBlank(const char* field);
// For a program that uses the frame (upper-left corner and spacings): ends
// the run through perr with "footer field ul_n of <path> is blank: the file
// has no frame" at the first of ul_n, ul_e, pixsize_n and pixsize_e that is
// blank, or "footer field pixsize_e of <path> holds no positive pixel
// spacing: '<the 16 characters>'" at a spacing of 0 or below, so that no
// product is placed at 0 or scaled by 0. The numbers are footerNumber's
// (checkFooterNumbers first); the caller has written nothing yet.
void checkFooterFrame(const RFFOOTER* f, const char* path);
// The name of the first of those fields that is no frame, or nullptr, for a
// program that reports the fault its own way; *blank tells a blank field
// from a spacing of 0 or below.
const char* badFooterFrame(const RFFOOTER* f, bool* blank);

// For a program about to write a footer over a raster of cols x rows
// pixels, its frame fields formatted as they go out: the name of the first
// spacing field (pixsize_e, pixsize_n) that the footer cannot hold, or
// nullptr. A spacing is not held when its field reads 0 or below, or when
// the columns or rows at the spacing as the programs read it (arc seconds
// for "SE"; for "DE" degrees below 0.01, from 0.01 degrees or arc seconds
// by the frame's size; rounded to 0.01 arc second as normResol rounds
// them) end more than a pixel from the footer's corners; *pixels tells how
// far. RAW frames and footers without spacings are no frames here.
const char* unheldFooterSpacing(const RFFOOTER* f, long cols, long rows, double* pixels);
// Ends the run through perr with "footer field pixsize_e of <path> cannot
// hold the pixel spacing <meant> <unit>: ..." at such a field, so that no
// frame goes out whose spacing reads 0 or whose corners do not span the
// raster. meant_e and meant_n are the spacings the frame was made with, in
// the footer's unit, for the message (NAN: the fields' own numbers). The
// caller calls it before it writes anything.
void checkFooterSpacing(const RFFOOTER* f, long cols, long rows, const char* path, double meant_e = NAN,
                        double meant_n = NAN);
// The message of that refusal, or an empty text when the footer holds its
// spacings, for a library that ends its own way.
std::string footerSpacingRefusal(const RFFOOTER* f, long cols, long rows, const char* path, double meant_e = NAN,
                                 double meant_n = NAN);
// The same for a frame that coord2footer is to write with the number
// writer (its unit and spacings as they go out).
void checkFrameSpacing(const COORD* c, long cols, long rows, const char* path,
                       void (*number)(double, char*) = setvalue);

// ---------------------------------------------------------------------------
// TIFF and LAN export headers

// The coordinate system a GeoTIFF gives its frame.
struct TIFFSYSTEM {
  enum Kind { Geographic, Utm, TransverseMercator } kind = Geographic;
  int zone = 0;       // UTM, 1 to 60; the hemisphere follows the northing
  std::string name;   // the map set, for a user-defined system
  std::string datum;  // its datum's name
  double a = 0, b = 0;                                // ellipsoid semi-axes, metres
  double lon0 = 0, lat0 = 0, k0 = 1, fe = 0, fn = 0;  // natural origin in degrees, scale, false origin
  // The datum's shift to WGS 84: metres, position-vector rotations in arc
  // seconds and the scale in parts per million, as PROJ's towgs84.
  bool shift = false;
  double towgs84[7] = {0, 0, 0, 0, 0, 0, 0};
};
// The system of a frame by its unit and geocode: the angular units ('D',
// 'd', 'S', 's') are geographic (WGS 84); a geocode whose first 12
// characters end in "UT" and a zone of 1 to 60 is that UTM zone of WGS 84;
// any other is the map set of that name in the map data base ($MDBPATH),
// taken when it is a transverse Mercator one. False, with the reason, for
// a system that none of these gives.
bool tiffSystem(const char* unit, const char* geocode, TIFFSYSTEM* s, std::string* why);

// Writes the TIFF header, directory and value blocks for an image whose rows
// the caller writes next; mode -995 adds the GeoTIFF keys of the system.
// ul_e, ul_n are the first pixel's centre, as in a footer; the tie point is
// placed half a spacing west and north of it (RasterPixelIsArea). bigendian
// 1 gives a big-endian file. Returns the count of the last write. A
// geographic system is WGS 84 (EPSG 4326), a UTM zone EPSG 326nn or 327nn,
// a transverse Mercator map set a user-defined projected system with its
// parameters, ellipsoid and datum shift, cited by its name and its datum's.
int prepareTifHeader(RFHEADER h, int fd, long width, long height, long depth, int mode, int print,
                     const TIFFSYSTEM& system, double ul_e, double ul_n, double res_e, double res_n,
                     double inval, double min, double max, const char* unit, unsigned char* lut,
                     int rowbytes, int bigendian);
// The same for a frame geographic by its unit or else in the UTM zone
// given; a projected frame without a zone of 1 to 60 ends the run.
int prepareTifHeader(RFHEADER h, int fd, long width, long height, long depth, int mode, int print,
                     int zone, double ul_e, double ul_n, double res_e, double res_n, double inval,
                     double min, double max, const char* unit, unsigned char* lut, int rowbytes,
                     int bigendian);
// Writes the 128-byte LAN header; returns 0. ul_e, ul_n are the centre of
// the frame's first pixel, xmap, ymap that of pixel (coloff, rowoff).
int prepareLanHeader(RFFOOTER f, int fd, long cols, long rows, long depth, long coloff,
                     long rowoff, int print, double ul_e, double ul_n, double res_e, double res_n);

// ---------------------------------------------------------------------------
// Matrices

float** matrix(long cols, long rows, int size);
float** matrix(int cols, int rows, int size);
char** cmatrix(long cols, long rows, int size);
void freeMatrix(float** m);
void freeMatrix(char** m);
float** getSubset(float** in, int cols, int rows, int col0, int row0);
float** ptr2fltarr(char* buf, int cols, int rows, int depth);
float* init(float* unused, int n);
int* init(int* unused, int n);
char* init(char* unused, int n);
void* init(void** unused, int a, int b, int c);

// ---------------------------------------------------------------------------
// Values and texts

void setAscii(int kind, double angle, int value, char* out);
long digitpos(char c);
void setdot(int value, int index, unsigned char* grey, unsigned char* colour);
void prepareLut(RFHEADER h, int mode, unsigned char* lut);

// ---------------------------------------------------------------------------
// Time and printouts

char* ccsdsTime(char* out);  // 24 bytes
void getTime(long* start);
[[noreturn]] void printVersion(const char* name, const char* version, const char* date);
void printSrfHeader(RFHEADER h);
void printSrfFooter(RFFOOTER f);
void printSrfFileInfo(FINFO f);
void printData(float* v, int n);

// ---------------------------------------------------------------------------
// Paths and names; the output buffers are the caller's.

int fileExist(const char* path);
char* cropPath(char* out, const char* path);
char* findPath(char* out, const char* path);
// Replaces the extension of the last path component (or appends one).
char* substituteExtension(const char* path, char* out, const char* ext);
char* strConcat(const char* a, const char* b, char* out);
char* filext(char* a, const char* b);

// ---------------------------------------------------------------------------
// Map units, pixel spacings and longitudes

void normResolution(char unit, double* res_e, double* res_n);
void normResolutionOrg(char unit, double* res_e, double* res_n);
void renormResol(char unit, double* res_e, double* res_n);
void renormResolNew(char* unit, double* res_e, double* res_n);
void norm2deg(double* res_e, double* res_n, char* unit);
double resol2flt(const char* code);
void normResol(char unit, int cols, int rows, COORD* c);
void normResol(char unit, int cols, int rows, double ul_n, double* ul_e, double lr_n,
               double* lr_e, double* res_e, double* res_n);
// normResol for a frame that norm2deg took into degrees from a footer in
// footer_unit: its longitudes are normalised as any degree frame's, but
// spacings the footer gave in arc seconds keep the value read instead of
// the 0.01 arc second grid, so that the frame still spans the raster.
void normResolAsRead(char footer_unit, int cols, int rows, COORD* c);
void normArea(char unit, COORD* c);
void normLongitude180(double* lon);
void normLongitude(double* lon);
void normLongitudes(double* w, double* e);
void normLongitudes180(double* w, double* e);
void normLongitude360(double* lon);
void normLongitudes360(double* w, double* e);
int checkGreenwichCrossed(double west, double east);
int checkDateLineCrossed(double west, double east);
int checkDateLineCrossed(double* west, double* east);
void normLonGreDat(double* west, double* east, int* greenwich, int* dateline);
void findLongestGap(int n, int* counts, long* first, long* last);
