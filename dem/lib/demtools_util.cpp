// Matrices, footer number texts, colour table, times, printouts and paths.
#include "dem/lib/demtools.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Matrices

namespace {

// A DEM matrix is written whole soon after it is made. Blocks of several
// megabytes are placed on 2 MB boundaries and marked for huge pages, so that
// first touching them costs one fault per 2 MB instead of one per 4 KB (the
// faults of a 3601 x 3601 float matrix otherwise take longer than reading
// its file). Released with free like any other block.
void* allocateBlock(size_t bytes) {
  constexpr size_t kHuge = size_t(2) << 20;
  // Below 4 MB plain malloc is used: 1000 x 1000 floats take 4000000 bytes and stay under the
  // limit, 1201 x 1201 floats do not.
  if (bytes < 2 * kHuge) return malloc(bytes);
  void* p = nullptr;
  if (posix_memalign(&p, kHuge, bytes) != 0) return nullptr;
  madvise(p, bytes, MADV_HUGEPAGE);  // a hint: without huge pages it changes nothing
  return p;
}

// Builds a table of row pointers over one contiguous block, so m[row][col] works and m[0] can be
// filled or copied as a whole. The values are not initialised. Every failure prints a message,
// frees what was already taken and returns null.
template <class T>
T** makeMatrix(long cols, long rows) {
  if (cols < 0 || rows < 0) {
    printf("Allocation error 1 in matrix(3) !\n");
    return nullptr;
  }
  // With zero rows there is still one slot, because m[0] is set in any case and releaseMatrix
  // reads it.
  T** m = static_cast<T**>(malloc(sizeof(T*) * static_cast<size_t>(rows > 0 ? rows : 1)));
  if (!m) {
    printf("Allocation error 1 in matrix(3) !\n");
    return nullptr;
  }
  const size_t c = static_cast<size_t>(cols), r = static_cast<size_t>(rows);
  // Dividing instead of multiplying finds a size that would wrap around size_t before it is
  // computed. Zero columns are excluded first, as they would divide by zero.
  if (c != 0 && r > SIZE_MAX / sizeof(T) / c) {
    free(m);
    printf("Allocation error 2 in matrix(3)\n");
    return nullptr;
  }
  const size_t n = c * r;
  T* block = static_cast<T*>(allocateBlock(sizeof(T) * (n > 0 ? n : 1)));
  if (!block) {
    free(m);
    printf("Allocation error 2 in matrix(3)\n");
    return nullptr;
  }
  m[0] = block;
  for (size_t i = 1; i < r; ++i) m[i] = block + i * c;
  return m;
}

template <class T>
void releaseMatrix(T** m) {
  if (!m) return;
  // m[0] must still be the start of the value block, so callers may not exchange the first row
  // pointer.
  free(m[0]);
  free(m);
}

}  // namespace

// The last argument is ignored, since the element size follows from the return type.
float** matrix(long cols, long rows, int) { return makeMatrix<float>(cols, rows); }
float** matrix(int cols, int rows, int size) { return matrix(static_cast<long>(cols), static_cast<long>(rows), size); }
char** cmatrix(long cols, long rows, int) { return makeMatrix<char>(cols, rows); }
void freeMatrix(float** m) { releaseMatrix(m); }
void freeMatrix(char** m) { releaseMatrix(m); }

// Copies a window into a new matrix that the caller releases with freeMatrix. The window must lie
// wholly inside the input, as its position is not checked against the input's size.
float** getSubset(float** in, int cols, int rows, int col0, int row0) {
  float** out = matrix(static_cast<long>(cols), static_cast<long>(rows), 4);
  if (!out) return nullptr;
  for (int i = 0; i < rows; ++i)
    std::memcpy(out[i], in[row0 + i] + col0, sizeof(float) * static_cast<size_t>(cols));
  return out;
}

// Turns packed samples, row after row without padding, into a new float matrix owned by the
// caller. The samples are taken in the byte order of the machine.
float** ptr2fltarr(char* buf, int cols, int rows, int depth) {
  float** m = matrix(static_cast<long>(cols), static_cast<long>(rows), 4);
  if (!m) return nullptr;
  const size_t n = static_cast<size_t>(cols) * static_cast<size_t>(rows);
  float* d = m[0];
  if (depth == 8) {
    // Samples of 8 bits are signed, so the byte 0xff becomes -1.
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<signed char>(buf[i]);
  } else if (depth == 16) {
    for (size_t i = 0; i < n; ++i) {
      int16_t v;
      // Copying the two bytes avoids an unaligned read, because buf may start at an odd address.
      std::memcpy(&v, buf + 2 * i, 2);
      d[i] = v;
    }
  } else if (depth == 32) {
    std::memcpy(d, buf, n * 4);
  } else if (depth == 24) {
    printf("bpp 24 not implemented for reading yet !\n");
  }
  return m;
}

namespace {

// A new block of n elements holding 0, 1, 2, ...
template <class T>
T* sequence(int n) {
  T* p = static_cast<T*>(malloc(sizeof(T) * static_cast<size_t>(n > 0 ? n : 1)));
  // For one-byte elements the mask makes the numbers start again at 0 after 255. For other types
  // ~0 changes nothing.
  if (p)
    for (int i = 0; i < n; ++i) p[i] = static_cast<T>(i & (sizeof(T) == 1 ? 0xff : ~0));
  return p;
}

}  // namespace

// In these three the pointer argument just selects the overload and is not read. The caller frees
// the returned block.
float* init(float*, int n) { return sequence<float>(n); }
int* init(int*, int n) { return sequence<int>(n); }
char* init(char*, int n) { return sequence<char>(n); }

void* init(void**, int, int, int) { return malloc(4); }

// ---------------------------------------------------------------------------
// Values and texts

void footerNumberText(double v, char* out, double lift, double negativeLift) {
  // The text is 16 characters and a terminator: the point sits at index 8, seven decimals follow
  // it, and the integer part with its sign is right-aligned before it. Starting from the zero text
  // lets NaN and tiny values return at once.
  std::memcpy(out, "       0.0000000", 17);
  if (std::isnan(v)) return;
  // Eight places stand before the point. A negative number needs one of them for its sign, hence
  // the smaller limit below.
  if (v > 99999999.0) {
    std::memcpy(out, "99999999.0000000", 17);
    return;
  }
  if (v < -9999999.0) {
    std::memcpy(out, "-9999999.0000000", 17);
    return;
  }
  // Half a unit of the last decimal: values this close to zero keep the plain zero text and get no
  // minus sign.
  if (v >= -5e-8 && v <= 5e-8) return;
  const bool negative = v < 0;
  // The digits below are cut off, not rounded. The lift carries a product such as 2999999.9999
  // over the whole number it stands for, which would otherwise print one unit too low.
  const double a = std::fabs(v) + (negative ? negativeLift : lift);
  long ip = static_cast<long>(std::trunc(a));
  long frac = static_cast<long>(std::trunc((a - static_cast<double>(ip)) * 1e7));
  // Rounding in the product could give 10000000, which has one digit more than there are places.
  if (frac > 9999999) frac = 9999999;
  for (int pos = 15; pos >= 9; --pos) {
    out[pos] = static_cast<char>('0' + frac % 10);
    frac /= 10;
  }
  // Digits are written from the right, at least one even for 0, and the sign goes directly before
  // them: -12.5 gives five blanks and then -12.5000000.
  int pos = 7;
  do {
    out[pos--] = static_cast<char>('0' + ip % 10);
    ip /= 10;
  } while (ip > 0 && pos >= 0);
  if (negative && pos >= 0) out[pos] = '-';
}

// Both signs are rounded alike, so that -x and x show the same digits.
void setvalue(double v, char* out) { footerNumberText(v, out, 1e-9, 1e-9); }

void setFooterField(char* field, double v, void (*number)(double, char*)) {
  // The number is built in a local buffer because it ends with a terminator. Just 16 bytes go into
  // the field, so the byte after it is not overwritten.
  char text[17];
  number(v, text);
  std::memcpy(field, text, 16);
}

// Kinds 2 and 3 write the size of the angle, without its sign, as degrees, minutes and seconds:
// 7.5 gives 073000 for kind 2 and 0073000 for kind 3. Other kinds ignore the angle and pad value
// to four digits, so 42 gives 0042.
void setAscii(int kind, double angle, int value, char* out) {
  if (kind == 2 || kind == 3) {
    const double a = std::fabs(angle);
    long deg = static_cast<long>(std::trunc(a));
    long secs = static_cast<long>(std::trunc((a - static_cast<double>(deg)) * 3600 + 0.5));
    // Rounding can fill up a whole degree: 46.99999 gives 3600 seconds, which must become 47
    // degrees and 0 seconds.
    if (secs >= 3600) {
      deg += secs / 3600;
      secs %= 3600;
    }
    const long mins = secs / 60;
    secs %= 60;
    if (kind == 3)
      sprintf(out, "%03ld%02ld%02ld", deg, mins, secs);
    else
      sprintf(out, "%02ld%02ld%02ld", deg, mins, secs);
    return;
  }
  if (value >= 1000)
    sprintf(out, "%4d", value);
  else if (value >= 100)
    sprintf(out, "0%3d", value);
  else if (value >= 10)
    sprintf(out, "00%2d", value);
  else
    sprintf(out, "000%1d", value);
}

long digitpos(char c) {
  static const char table[] =
      " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz@#$%^&*()-+=[]{};':`,./<>?";
  // The terminator gets the index after the last character of the table.
  if (c == '\0') return static_cast<long>(sizeof table) - 1;
  const char* p = std::strchr(table, c);
  // An unknown character gets 0, the same as a blank; '0' gives 1 and 'A' gives 11.
  return p ? static_cast<long>(p - table) : 0;
}

void setdot(int value, int index, unsigned char* grey, unsigned char* colour) {
  // Keeps the low eight bits, so 300 becomes 44. The colour image holds three bytes per pixel side
  // by side, and equal values make the pixel grey.
  const unsigned char v = static_cast<unsigned char>(value);
  grey[index] = v;
  colour[3 * index] = v;
  colour[3 * index + 1] = v;
  colour[3 * index + 2] = v;
}

void prepareLut(RFHEADER, int mode, unsigned char* lut) {
  // The table is three planes of 256 bytes, red, green and blue, so lut needs 768 bytes. It starts
  // as a grey ramp, and the mode then replaces single entries with colours.
  for (int i = 0; i < 256; ++i) lut[i] = lut[256 + i] = lut[512 + i] = static_cast<unsigned char>(i);
  auto set = [lut](int e, int r, int g, int b) {
    lut[e] = static_cast<unsigned char>(r);
    lut[256 + e] = static_cast<unsigned char>(g);
    lut[512 + e] = static_cast<unsigned char>(b);
  };
  if (mode == 1) {
    set(100, 0, 0, 0);
    set(101, 196, 0, 0);
    set(102, 0, 196, 0);
    set(103, 0, 0, 196);
    set(104, 255, 127, 0);
    set(105, 0, 196, 196);
    set(106, 196, 114, 196);
    set(107, 196, 0, 196);
    set(108, 196, 196, 0);
    set(109, 202, 44, 0);
    set(110, 40, 202, 40);
    set(111, 40, 114, 214);
  } else {
    set(1, 40, 114, 214);
    set(100, 202, 44, 0);
    set(200, 40, 214, 114);
  }
}

// ---------------------------------------------------------------------------
// Time and printouts

char* ccsdsTime(char* out) {
  const time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  // The text takes 23 characters and a terminator, so out needs 24 bytes. It shows local time with
  // fixed zero milliseconds. strftime returns 0 if the text does not fit, and the fixed date is
  // used then.
  if (strftime(out, 24, "%Y-%m-%dT%H:%M:%S.000", &t) == 0) std::memcpy(out, "2000-01-01T00:00:00.000", 24);
  return out;
}

void getTime(long* start) {
  const int secs = static_cast<int>(time(nullptr) - *start);
  // Adding 30 rounds to the nearest minute: 89 seconds print as 1 and 90 as 2.
  printf("Processing time: %d seconds (~ %d min)\n", secs, (secs + 30) / 60);
}

namespace {

// The first '$'-separated token of a text, leading '$' skipped.
std::string firstToken(const char* s) {
  while (*s == '$') ++s;
  const char* e = std::strchr(s, '$');
  return e ? std::string(s, static_cast<size_t>(e - s)) : std::string(s);
}

}  // namespace

// Does not return: the process ends with status 0. A version given as "$1.2$" prints as 1.2.
void printVersion(const char* name, const char* version, const char* date) {
  printf("%s %s %s\n", name, firstToken(version).c_str(), firstToken(date).c_str());
  fflush(stdout);
  exit(0);
}

void printSrfHeader(RFHEADER h) {
  printf("\nMagic number:             %d\n", h.magic);
  printf("Number of columns:        %d\n", h.xmax);
  printf("Number of lines:          %d\n", h.ymax);
  printf("Number of bits per pixel: %d\n", h.bpp);
  printf("Image size:               %d\n", h.size);
  printf("SRF type:                 %d\n", h.type);
  printf("Map type:                 %d\n", h.maptype);
  printf("Map length:               %d\n\n", h.maplen);
}

void printSrfFooter(RFFOOTER f) {
  // The precision in the text formats stops printf at the end of the field, so a field filled
  // completely needs no terminator.
  printf("\nGeocode:                      %16.16s\n", f.geocode);
  printf("Unit:                         %2.2s\n", f.unit);
  printf("Upper Left Northing:          %16.7f\n", footerValue(f.ul_n));
  printf("Upper Left Easting:           %16.7f\n", footerValue(f.ul_e));
  printf("Lower Right Northing:         %16.7f\n", footerValue(f.lr_n));
  printf("Lower Right Easting:          %16.7f\n", footerValue(f.lr_e));
  printf("Max Value:                    %16.7f\n", footerValue(f.max));
  printf("Min Value:                    %16.7f\n", footerValue(f.min));
  printf("Mean Value:                   %16.7f\n", footerValue(f.mean));
  printf("Std Value:                    %16.7f\n", footerValue(f.std));
  printf("pixsize northing:             %16.7f\n", footerValue(f.pixsize_n));
  printf("pixsize easting:              %16.7f\n", footerValue(f.pixsize_e));
  printf("inval:                        %16.7f\n", footerValue(f.inval));
  printf("inval_no:                     %16.7f\n", footerValue(f.inval_no));
  printf("remainder:                    %.144s\n", f.remainder);
  printf("database:                     %.64s\n\n", f.database);
}

void printSrfFileInfo(FINFO f) {
  printf("\nfilelength:                   %ld\n", static_cast<long>(f.filelength));
  printf("footerlength:                 %ld\n", static_cast<long>(f.footerlength));
  // Without a table the length is 0. A negative length must not reach printf, which would take the
  // precision as absent and read up to a terminator.
  const int n = f.colortab ? f.colortab_size : 0;
  printf("colortab:                     %.*s\n\n", n > 0 ? n : 0,
         f.colortab ? reinterpret_cast<const char*>(f.colortab) : "");
}

void printData(float* v, int n) {
  printf("Ausgabe von printData:\n");
  for (int i = 0; i < n; ++i) printf("%16.7f   ", v[i]);
  printf("\n");
}

// ---------------------------------------------------------------------------
// Paths and names (the source may be the output buffer itself)

int fileExist(const char* path) {
  // Tests whether the path can be opened for reading, so an existing file without read permission
  // gives 0.
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

char* cropPath(char* out, const char* path) {
  const char* s = std::strrchr(path, '/');
  // The result is built in a string of its own before out is written, which is what allows path
  // and out to be the same buffer. "a/b/c.dem" gives "c.dem".
  const std::string r = s ? std::string(s + 1) : std::string(path);
  std::memcpy(out, r.c_str(), r.size() + 1);
  return out;
}

char* findPath(char* out, const char* path) {
  const char* s = std::strrchr(path, '/');
  // The slash is kept, so this result followed by that of cropPath gives the whole path again.
  // Without a slash it is empty.
  const std::string r = s ? std::string(path, static_cast<size_t>(s - path + 1)) : std::string();
  std::memcpy(out, r.c_str(), r.size() + 1);
  return out;
}

char* substituteExtension(const char* path, char* out, const char* ext) {
  std::string r(path);
  const size_t slash = r.rfind('/');
  const size_t dot = r.rfind('.');
  // A dot counts just after the last slash: "dir.v1/tile" has no extension to remove. The new
  // extension must bring its own dot.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) r.erase(dot);
  r += ext;
  std::memcpy(out, r.c_str(), r.size() + 1);
  return out;
}

char* strConcat(const char* a, const char* b, char* out) {
  const std::string r = std::string(a) + b;
  std::memcpy(out, r.c_str(), r.size() + 1);
  return out;
}

char* filext(char* a, const char*) { return a; }
