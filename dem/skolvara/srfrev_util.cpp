// Footer numbers, statistics, matrices, layer images, byte order, units and
// small text utilities of the revised raster file library.
#include "dem/skolvara/srfrev.h"

#include "dem/lib/raster_utils.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace srfrev {

// ---------------------------------------------------------------------------
// Footer numbers and statistics

// Negative values are lifted by 5e-10 in their fraction only: the same as
// a lift of their magnitude, the digits being cut afterwards.
void setValue(double v, char* out) { footerNumberText(v, out, 1e-9, 5e-10); }

void info2footer(::COORD* c, STAT* s, RFFOOTER* f, int type) {
  // Saved before the call because it may cut the values in s: a maximum of 60000 in a type 101
  // raster would otherwise end up as 32767 in both s and the footer.
  const double mx = s->max, mn = s->min;
  ::info2footer(c, s, f, setValue);
  const int t = type % 1000;
  if (s->bits == 16 && (t == 101 || t == 91)) {
    // stat2footer keeps 16-bit extremes to the signed range.
    s->max = std::min(65535.0, std::max(0.0, mx));
    s->min = std::min(65535.0, std::max(0.0, mn));
    char buf[17];
    setValue(s->max, buf);
    // The field takes 16 characters without a terminator; the 17th byte that setValue writes stays
    // in buf.
    std::memcpy(f->max, buf, 16);
    setValue(s->min, buf);
    std::memcpy(f->min, buf, 16);
  }
}

void extremum(float* v, long n, float* min, float* max, float inval) {
  ::extremum(v, n, min, max, inval);
  if (n <= 0) *min = *max = inval;
}

void moment(float* v, long n, float* mean, float* adev, float* sdev, float* var, float inval, float* skew,
            float* curt, long* ninval) {
  ::moment(v, n, mean, adev, sdev, var, skew, curt, inval);
  long bad = 0;
  // Compared with ==, so a NaN as inval matches nothing and the count stays 0.
  for (long i = 0; i < n; ++i) bad += v[i] == inval;
  *ninval = bad;
  // Also true for n of 0 or less, where bad is 0: an empty set has the mean inval as well.
  if (bad == std::max(0L, n)) *mean = inval;
}

void actualizeFooter(RFHEADER* h, float** m, RFFOOTER* f) {
  ::actualizeFooter(h, m, f);
  // Without a valid value the mean is the invalid value.
  const float inval = static_cast<float>(footerValue(f->inval));
  // Widened before the multiplication: 50000 x 50000 values are 2.5e9, more than an int holds.
  const long n = static_cast<long>(std::max(0, h->xmax)) * std::max(0, h->ymax);
  float mean, adev, sdev, var, skew, curt;
  long ninval = 0;
  // Reads all n values from m[0] on, so the rows must lie in one block.
  moment(m[0], n, &mean, &adev, &sdev, &var, inval, &skew, &curt, &ninval);
  if (ninval == n) {
    char buf[64];
    // The 16 is only a minimum width. -9999 is padded to 16 characters, but -100000000.0000000 has
    // 18 and would lose its end in the field, so setValue's text takes its place.
    if (snprintf(buf, sizeof buf, "%16.7f", inval) != 16) setValue(inval, buf);
    std::memcpy(f->mean, buf, 16);
  }
}

// ---------------------------------------------------------------------------
// Matrices

namespace {

template <class T>
T** zeroMatrix(unsigned long cols, unsigned long rows) {
  // At least one row pointer is allocated, so m[0] exists even for a matrix without rows.
  T** m = static_cast<T**>(calloc(rows > 0 ? rows : 1, sizeof(T*)));
  if (!m) {
    printf("Allocation error 1 in matrix(3) !\n");
    return nullptr;
  }
  // Tested by division because the product itself could wrap and give a block far too small. The
  // check for no columns comes first and keeps the division from dividing by zero.
  const bool fits = cols == 0 || rows <= SIZE_MAX / sizeof(T) / cols;
  T* block = !fits ? nullptr : static_cast<T*>(cols > 0 && rows > 0 ? calloc(cols, rows * sizeof(T)) : calloc(1, sizeof(T)));
  if (!block) {
    free(block);
    free(m);
    printf("Allocation error 2 in matrix(3)\n");
    return nullptr;
  }
  // The rows follow one another without gaps: with 3 columns, m[2] is block + 6. Code that takes
  // m[0] for a flat array, such as writeSrf and actualizeFooter, depends on this.
  for (unsigned long i = 0; i < rows; ++i) m[i] = block + i * cols;
  // freeZeroMatrix releases the block through m[0], so it has to be set here too.
  if (rows == 0) m[0] = block;
  return m;
}

template <class T>
void freeZeroMatrix(T** m) {
  // m[0] must still point at the start of the block; a caller that reorders the row pointers has
  // to restore it first.
  if (!m) return;
  free(m[0]);
  free(m);
}

}  // namespace

float** matrix(unsigned long cols, unsigned long rows, int) { return zeroMatrix<float>(cols, rows); }
// The casts select the unsigned long overload; without them this function would call itself
// without end. Two plain int arguments fit both overloads equally well and do not compile, so
// callers cast, as readSrfData does.
float** matrix(unsigned int cols, unsigned int rows, int u) { return matrix(static_cast<unsigned long>(cols), static_cast<unsigned long>(rows), u); }
int** imatrix(unsigned long cols, unsigned long rows, int) { return zeroMatrix<int>(cols, rows); }
double** dmatrix(unsigned long cols, unsigned long rows, int) { return zeroMatrix<double>(cols, rows); }
long double** ldmatrix(unsigned long cols, unsigned long rows, int) { return zeroMatrix<long double>(cols, rows); }
char** cmatrix(unsigned long cols, unsigned long rows, int) { return zeroMatrix<char>(cols, rows); }
unsigned char** ucmatrix(unsigned long cols, unsigned long rows, int) { return zeroMatrix<unsigned char>(cols, rows); }
void freeMatrix(float** m) { freeZeroMatrix(m); }
void freeMatrix(int** m) { freeZeroMatrix(m); }
void freeMatrix(double** m) { freeZeroMatrix(m); }
void freeMatrix(long double** m) { freeZeroMatrix(m); }
void freeMatrix(char** m) { freeZeroMatrix(m); }
void freeMatrix(unsigned char** m) { freeZeroMatrix(m); }

// ---------------------------------------------------------------------------
// Layer images

unsigned char*** uc3matrix(unsigned long xsize, unsigned long ysize, unsigned long dep) {
  // Unlike zeroMatrix, an empty size gives null here. Sorting out the zeros also makes the
  // divisions by dep and ysize below possible.
  const char* warning = ysize == 0   ? "Warning in uc3matrix(): ysize has to be greater than zero! -> no allocation!"
                        : xsize == 0 ? "Warning in uc3matrix(): xsize has to be greater than zero! -> no allocation!"
                        : dep == 0   ? "Warning in uc3matrix(): dep has to be greater than zero! -> no allocation!"
                                     : nullptr;
  if (warning) {
    printf("%s\n", warning);
    return nullptr;
  }
  if (xsize > SIZE_MAX / dep / ysize) return nullptr;
  auto* lines = static_cast<unsigned char***>(calloc(ysize, sizeof(unsigned char**)));
  auto* pixels = static_cast<unsigned char**>(calloc(ysize * xsize, sizeof(unsigned char*)));
  auto* block = static_cast<unsigned char*>(calloc(ysize * xsize, dep));
  if (!lines || !pixels || !block) {
    free(lines);
    free(pixels);
    free(block);
    printf("Allocation error in uc3matrix() !\n");
    return nullptr;
  }
  for (unsigned long i = 0; i < ysize; ++i) {
    lines[i] = pixels + i * xsize;
    for (unsigned long j = 0; j < xsize; ++j) lines[i][j] = block + (i * xsize + j) * dep;
  }
  return lines;
}

void freeMatrix(unsigned char*** m) {
  if (!m) return;
  // Released from the inside out, since each address is read through the level freed after it.
  free(m[0][0]);
  free(m[0]);
  free(m);
}

// Splits a flat block of packed pixels into separate bytes, with index 0 the first byte in the
// file. data must hold exactly h->xmax values per row, so a header widened by openSrfOutput does
// not fit here. Null also comes back for an image without lines or columns. The caller frees the
// result with freeMatrix.
unsigned char*** getBGRlayers(float* data, RFHEADER* h) {
  const unsigned long w = static_cast<unsigned long>(std::max(0, h->xmax));
  const unsigned long ht = static_cast<unsigned long>(std::max(0, h->ymax));
  unsigned char*** l = uc3matrix(w, ht, 3);
  if (!l) return nullptr;
  for (unsigned long i = 0; i < ht; ++i)
    for (unsigned long j = 0; j < w; ++j) {
      const uint32_t p = pixelBits(data[i * w + j]);
      l[i][j][0] = static_cast<unsigned char>(p & 0xff);
      l[i][j][1] = static_cast<unsigned char>((p >> 8) & 0xff);
      l[i][j][2] = static_cast<unsigned char>((p >> 16) & 0xff);
    }
  return l;
}

// The way back from getBGRlayers: each slot gets the three bytes as a bit pattern, ready for
// writeSrf at depth 24. The layers are only read and stay the caller's to free, as does the new
// matrix.
float** putBGRlayers(unsigned char*** layers, RFHEADER* h) {
  const unsigned long w = static_cast<unsigned long>(std::max(0, h->xmax));
  const unsigned long ht = static_cast<unsigned long>(std::max(0, h->ymax));
  float** m = matrix(w, ht, 4);
  if (!m) return nullptr;
  for (unsigned long i = 0; i < ht; ++i)
    for (unsigned long j = 0; j < w; ++j) m[i][j] = packPixel(layers[i][j][0], layers[i][j][1], layers[i][j][2]);
  return m;
}

// Takes the position as it comes, so it must lie inside the image; markCircle tests each position
// before it calls this.
void markPixel(unsigned char*** l, unsigned long const* line, unsigned long const* col, unsigned char* b0,
               unsigned char* b1, unsigned char* b2) {
  l[*line][*col][0] = *b0;
  l[*line][*col][1] = *b1;
  l[*line][*col][2] = *b2;
}

void markCircle(unsigned char*** l, unsigned long const* line, unsigned long const* col, int* lines, int* cols,
                unsigned short* diameter, unsigned char* b0, unsigned char* b1, unsigned char* b2) {
  const int r = static_cast<int>(*diameter * 0.5 + 0.5);
  for (int i = -r - 2; i <= r + 2; ++i)
    for (int j = -r - 2; j <= r + 2; ++j) {
      // Counted without sign: positions above or left of the image wrap to
      // large values and fall outside.
      const unsigned long y = *line + static_cast<unsigned long>(static_cast<long>(i));
      const unsigned long x = *col + static_cast<unsigned long>(static_cast<long>(j));
      // A negative size is raised to 0 before the cast; otherwise it would become a huge limit and
      // let every position through.
      if (y >= static_cast<unsigned long>(std::max(0, *lines)) || x >= static_cast<unsigned long>(std::max(0, *cols)))
        continue;
      if (std::sqrt(static_cast<float>(i * i + j * j)) < static_cast<float>(r - 1)) markPixel(l, &y, &x, b0, b1, b2);
    }
}

// ---------------------------------------------------------------------------
// Byte order

namespace {

// Works on a byte copy, so *p is left unchanged and no type is read through a pointer to another.
// 0x1234 comes back as 0x3412.
template <class T>
T reversed(const T* p) {
  unsigned char b[sizeof(T)];
  std::memcpy(b, p, sizeof(T));
  std::reverse(b, b + sizeof(T));
  T r;
  std::memcpy(&r, b, sizeof(T));
  return r;
}

}  // namespace

unsigned short swapui2(unsigned short* p) { return reversed(p); }
short swapi2(short* p) { return reversed(p); }
unsigned int swapui4(unsigned int* p) { return reversed(p); }
int swapi4(int* p) { return reversed(p); }
float swapf4(float* p) { return reversed(p); }
double swapf8(double* p) { return reversed(p); }

// ---------------------------------------------------------------------------
// Frame units and spacings

void normResol(char* unit, int, int, double, double* ul_e, double, double* lr_e, double* res_e, double* res_n) {
  // Metre frames are left as they are, including the unit text.
  if (unit[0] == 'M' || unit[0] == 'm') return;
  int greenwich = 0, dateline = 0;
  normLonGreDat(ul_e, lr_e, &greenwich, &dateline);
  if (unit[0] == 'S' || unit[0] == 's') {
    *res_e /= 3600.0;
    *res_n /= 3600.0;
  }
  // When normLonGreDat reports the date line, the longitudes stay as that call left them.
  if (dateline != 1) normLongitudes(ul_e, lr_e);
  // Written last, because the test for 'S' above reads the old text. Afterwards a second call
  // finds "DE" and does not divide the spacings again. The copy includes the terminator, so unit
  // needs room for 3 bytes.
  std::memcpy(unit, "DE", 3);
}

// Changes the longitudes and spacings of the frame in place. The unit text is the caller's buffer;
// c->unit changes only if that is what was passed.
void normResol(char* unit, int cols, int rows, ::COORD* c) {
  normResol(unit, cols, rows, c->ulno, &c->ulea, c->lrno, &c->lrea, &c->rea, &c->rno);
}

void normResolution(char* unit, double* res_e, double* res_n) {
  // Units other than arc seconds keep their text here, whereas normResol turns everything but
  // metres into "DE".
  if (unit[0] != 'S' && unit[0] != 's') return;
  *res_e /= 3600.0;
  *res_n /= 3600.0;
  std::memcpy(unit, "DE", 3);
}

namespace {

// The modulus is 0.0002777, a little less than one arc second: spacings
// that are whole multiples of it are taken for whole seconds. A spacing
// below a second by less than the margin is no multiple: it would become 0.
double toSeconds(double s) {
  // 3 seconds are 0.00083333 degrees: the quotient is 3.0008 and the remainder about 2.3e-7, so
  // the result is exactly 3. For 1.5 seconds the remainder is about 1.4e-4 and the plain product
  // 1.5 is returned. The remainder grows by about 7.8e-8 per second, so beyond 12 whole seconds
  // the product is used as well.
  const double whole = std::round(s / 0.0002777);
  if (whole >= 1 && std::fabs(std::fmod(s, 0.0002777)) < 1e-6) return whole;
  return s * 3600.0;
}

}  // namespace

void renormResolNew(char* unit, double* res_e, double* res_n) {
  if (unit[0] != 'D' && unit[0] != 'd') return;
  // One small spacing is enough, and then both are converted because they share one unit text: 0.6
  // and 0.4 degrees become 2160 and 1440 seconds.
  if (!(*res_n < 0.500001 || *res_e < 0.500001)) return;
  *res_n = toSeconds(*res_n);
  *res_e = toSeconds(*res_e);
  std::memcpy(unit, "SE", 3);
}

// ---------------------------------------------------------------------------
// Other

void copyFinfo(FINFO* src, FINFO* dst) {
  dst->filelength = src->filelength;
  dst->footerlength = src->footerlength;
  dst->swap_on_read = src->swap_on_read;
  dst->swap_on_write = src->swap_on_write;
  // The bytes are copied, not the pointer, so each FINFO keeps its own table. dst must already
  // have one; its size is not changed, and a longer source table is cut to it.
  if (src->colortab_size > 0 && src->colortab && dst->colortab)
    std::memcpy(dst->colortab, src->colortab, static_cast<size_t>(std::min(src->colortab_size, dst->colortab_size)));
}

void printCoord(COORD* c) {
  printf("Coord:\n");
  printf("Projection: %s\n", c->geocode);
  printf("Unit: %s\n", c->unit);
  printf("Geocode: %s\n", c->geocode2);
  printf("ulea: %f\n", c->ulea);
  printf("lrea: %f\n", c->lrea);
  printf("ulno: %f\n", c->ulno);
  printf("lrno: %f\n", c->lrno);
  printf("rea: %f\n", c->rea);
  printf("rno: %f\n", c->rno);
  printf("ncols: %d\n", static_cast<int>(c->ncols));
  printf("nrows: %d\n", static_cast<int>(c->nrows));
}

// Returns 0 for a file that cannot be opened or measured, so callers cannot tell a missing file
// from an empty one.
int64_t fsize(const char* path) {
  FILE* fp = fopen(path, "rb");
  if (!fp) return 0;
  int64_t n = 0;
  if (fseeko(fp, 0, SEEK_END) == 0) n = ftello(fp);
  fclose(fp);
  return n < 0 ? 0 : n;
}

int64_t getFileSize(const char* path) { return fsize(path); }

char** str2arg(char* text, int* n) {
  constexpr size_t kText = 20000, kWord = 256;
  char copy[kText];
  // The copy has to be made before the counting pass, because strtok overwrites the blanks in text
  // with terminators. The words are then taken from this copy.
  std::strncpy(copy, text, kText - 1);
  copy[kText - 1] = '\0';
  // The counting pass splits the caller's text in place.
  int count = 0;
  // strtok keeps its place in hidden shared state, so a caller that is in the middle of its own
  // strtok loop loses its position here. Only blanks separate words; tabs and line ends stay
  // inside them.
  for (char* t = std::strtok(text, " "); t; t = std::strtok(nullptr, " ")) ++count;
  char** words = static_cast<char**>(calloc(static_cast<size_t>(count > 0 ? count : 1), sizeof(char*)));
  int k = 0;
  // The count comes from the whole text and the copy may be cut, so fewer words than counted can
  // turn up; *n therefore gets k, not count.
  for (char* t = std::strtok(copy, " "); t && k < count; t = std::strtok(nullptr, " ")) {
    words[k] = static_cast<char*>(calloc(kWord, 1));
    // At most 255 characters go into 256 zeroed bytes, so the last byte stays 0 and ends the word
    // even when it is cut.
    std::strncpy(words[k], t, kWord - 1);
    ++k;
  }
  *n = k;
  return words;
}

char* strlocase(char* text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // characters above 127 have where char is signed. The text is changed in place and returned for
  // chaining.
  for (char* p = text; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return text;
}

char* strupcase(char* text) {
  for (char* p = text; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return text;
}

void setStep(long n, int* step) { setstep(n, step); }
void shiftValue(char* text) { shiftvalue(text); }
char* normWdir(char* buf) { return norm_wdir(buf); }
char* normPath(char* path) { return norm_path(path); }
char* ccsdsTime(char* buf) { return ccsds_time(buf); }

}  // namespace srfrev
