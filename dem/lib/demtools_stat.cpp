// Raster statistics, record copies and the conversions between the footer
// text fields and the statistics and map frame records.
#include "dem/lib/demtools.h"

#include "dem/lib/internal.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/options.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void copyText(char* dst, size_t dstSize, const char* src, size_t srcMax) {
  size_t n = strnlen(src, srcMax);
  if (n >= dstSize) n = dstSize - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// The "%16.7f" form when it fits the field, else the clamped footer form.
void putFixed(char* field, double v) {
  char buf[64];
  int n = snprintf(buf, sizeof buf, "%16.7f", v);
  if (n == 16) {
    std::memcpy(field, buf, 16);
  } else {
    setFooterField(field, v);
  }
}

bool depthRange(int64_t bits, double* lo, double* hi) {
  switch (bits) {
    case 8: *lo = 0; *hi = 255; return true;
    case 16: *lo = -32768; *hi = 32767; return true;
    case 32: *lo = -1e38; *hi = 1e38; return true;
    default: return false;
  }
}

}  // namespace

double footerValue(const char* field) {
  char buf[17];
  std::memcpy(buf, field, 16);
  buf[16] = '\0';
  return strtod(buf, nullptr);
}

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\0'; }

}  // namespace

bool footerNumber(const char* field, double* value) {
  char buf[17];
  std::memcpy(buf, field, 16);
  buf[16] = '\0';
  // A NUL ends the text for strtod; only padding may follow it.
  const char* nul = static_cast<const char*>(std::memchr(buf, '\0', 16));
  if (nul) {
    for (const char* q = nul; q < buf + 16; ++q)
      if (!blank(*q)) return false;
  }
  const char* p = buf;
  while (*p && blank(*p)) ++p;
  // A field never written (blanks or NULs only) reads as 0, as it always
  // has; a sign or point alone is no number.
  if (*p == '\0') {
    *value = 0;
    return true;
  }
  const char* start = p;
  p = decimalEnd(p);
  if (!p) return false;
  for (; *p; ++p)
    if (!blank(*p)) return false;
  // Nothing but a decimal number and blanks: strtod reads exactly it.
  const double v = strtod(start, nullptr);
  if (!std::isfinite(v)) return false;
  *value = v;
  return true;
}

namespace {

// The number fields 3 to 14 in footer order.
struct NumberField {
  const char* name;
  size_t offset;
};
const NumberField kNumberFields[] = {
    {"ul_n", offsetof(RFFOOTER, ul_n)},   {"ul_e", offsetof(RFFOOTER, ul_e)},
    {"lr_n", offsetof(RFFOOTER, lr_n)},   {"lr_e", offsetof(RFFOOTER, lr_e)},
    {"max", offsetof(RFFOOTER, max)},     {"min", offsetof(RFFOOTER, min)},
    {"mean", offsetof(RFFOOTER, mean)},   {"std", offsetof(RFFOOTER, std)},
    {"pixsize_n", offsetof(RFFOOTER, pixsize_n)}, {"pixsize_e", offsetof(RFFOOTER, pixsize_e)},
    {"inval", offsetof(RFFOOTER, inval)}, {"inval_no", offsetof(RFFOOTER, inval_no)}};

const NumberField* firstBadNumber(const RFFOOTER* f, int64_t length) {
  const char* base = reinterpret_cast<const char*>(f);
  for (const NumberField& k : kNumberFields) {
    if (static_cast<int64_t>(k.offset) + 16 > length) break;
    double v = 0;
    if (!footerNumber(base + k.offset, &v)) return &k;
  }
  return nullptr;
}

}  // namespace

const char* badFooterNumber(const RFFOOTER* f, int64_t length) {
  const NumberField* k = firstBadNumber(f, length);
  return k ? k->name : nullptr;
}

void checkFooterNumbers(const RFFOOTER* f, int64_t length, const char* path) {
  const NumberField* k = firstBadNumber(f, length);
  if (!k) return;
  const char* text = reinterpret_cast<const char*>(f) + k->offset;
  char shown[17];
  for (int i = 0; i < 16; ++i) shown[i] = text[i] == '\0' ? ' ' : text[i];
  shown[16] = '\0';
  perrf("footer field %s of %s holds no number: '%s'", k->name, path, shown);
}

bool footerFieldBlank(const char* field) {
  for (int i = 0; i < 16; ++i)
    if (!blank(field[i])) return false;
  return true;
}

const char* badFooterFrame(const RFFOOTER* f, bool* blank) {
  const struct {
    const char* name;
    const char* field;
    bool spacing;
  } fields[] = {{"ul_n", f->ul_n, false}, {"ul_e", f->ul_e, false}, {"pixsize_n", f->pixsize_n, true},
                {"pixsize_e", f->pixsize_e, true}};
  for (const auto& k : fields) {
    *blank = footerFieldBlank(k.field);
    if (*blank) return k.name;
    double v = 0;
    // A text that is no number at all is checkFooterNumbers' to report;
    // here it counts by its leading part.
    if (!footerNumber(k.field, &v)) v = footerValue(k.field);
    if (k.spacing && !(v > 0)) return k.name;
  }
  return nullptr;
}

void checkFooterFrame(const RFFOOTER* f, const char* path) {
  bool blank = false;
  const char* name = badFooterFrame(f, &blank);
  if (!name) return;
  if (blank) perrf("footer field %s of %s is blank: the file has no frame", name, path);
  const char* field = std::strcmp(name, "pixsize_n") == 0 ? f->pixsize_n : f->pixsize_e;
  char shown[17];
  for (int i = 0; i < 16; ++i) shown[i] = field[i] == '\0' ? ' ' : field[i];
  shown[16] = '\0';
  perrf("footer field %s of %s holds no positive pixel spacing: '%s'", name, path, shown);
}

namespace {

bool angularUnit(char u) { return u == 'D' || u == 'd' || u == 'S' || u == 's'; }

bool rawFrame(const RFFOOTER* f) {
  const char* g = f->geocode;
  for (size_t i = 0; i + 3 <= 18; ++i)
    if ((g[i] == 'R' && g[i + 1] == 'A' && g[i + 2] == 'W') || (g[i] == 'r' && g[i + 1] == 'a' && g[i + 2] == 'w'))
      return true;
  return false;
}

// One axis of a frame as a reader takes it from the footer: the spacing in
// the corners' unit and the corners' distance.
struct HeldAxis {
  const char* name;
  double spacing;  // the field's number
  double span;     // corner to corner
  long pixels;
};

// The corners' fields hold seven decimals each.
constexpr double kCornerDigits = 2.5e-7;

// How far, in pixels beyond the one allowed, the pixels at a spacing miss
// the span: 0 when they end within a pixel of it.
double missBy(double spacing, double span, long pixels) {
  const double miss = std::fabs(std::fabs(span) - pixels * spacing);
  return miss > spacing + kCornerDigits ? miss / spacing : 0;
}

// The spacing as the programs read it: arc seconds for "SE"; for "DE"
// degrees below 0.01, as every reader takes them, and from 0.01 arc seconds
// or degrees, whichever the frame's size tells (as normResol decides, here
// without its margin at the edge); rounded to the grid of normResol; the
// number itself for metres.
double heldSpacing(char unit, double spacing, double span, long pixels) {
  if (unit == 'S' || unit == 's') return spacing / 3600.0;
  if (unit != 'D' && unit != 'd') return spacing;
  const double degrees = roundToGrid(spacing, 360000.0);
  if (spacing < 0.01) return degrees;
  const double seconds = spacing / 3600.0;
  const double byDegrees = std::fabs(std::fabs(span) - pixels * degrees);
  const double bySeconds = std::fabs(std::fabs(span) - pixels * seconds);
  return bySeconds / seconds < byDegrees / degrees ? seconds : degrees;
}

}  // namespace

const char* unheldFooterSpacing(const RFFOOTER* f, long cols, long rows, double* pixels) {
  *pixels = 0;
  if (rawFrame(f) || cols <= 0 || rows <= 0) return nullptr;
  if (footerFieldBlank(f->pixsize_e) && footerFieldBlank(f->pixsize_n)) return nullptr;
  const char u = f->unit[0];
  double spanE = footerValue(f->lr_e) - footerValue(f->ul_e);
  // The eastings are in [-180, 180): a frame across the date line, or
  // once round the earth, ends at a smaller one.
  if (angularUnit(u) && spanE <= 0) spanE += 360.0;
  const double spanN = footerValue(f->ul_n) - footerValue(f->lr_n);
  const HeldAxis axes[] = {{"pixsize_e", footerValue(f->pixsize_e), spanE, cols},
                           {"pixsize_n", footerValue(f->pixsize_n), spanN, rows}};
  for (const HeldAxis& a : axes) {
    if (!(a.spacing > 0)) return a.name;
    // Rows and columns at the spacing read end within a pixel of the
    // corners, as they do for every rounding of the fields.
    const double miss = missBy(heldSpacing(u, a.spacing, a.span, a.pixels), a.span, a.pixels);
    if (miss > 0) {
      *pixels = miss;
      return a.name;
    }
  }
  return nullptr;
}

std::string footerSpacingRefusal(const RFFOOTER* f, long cols, long rows, const char* path, double meant_e,
                                 double meant_n) {
  double pixels = 0;
  const char* name = unheldFooterSpacing(f, cols, rows, &pixels);
  if (!name) return std::string();
  const bool east = std::strcmp(name, "pixsize_e") == 0;
  const char* field = east ? f->pixsize_e : f->pixsize_n;
  double meant = east ? meant_e : meant_n;
  if (std::isnan(meant)) meant = footerValue(field);
  char shown[17];
  for (int i = 0; i < 16; ++i) shown[i] = field[i] == '\0' ? ' ' : field[i];
  shown[16] = '\0';
  const char unit[3] = {f->unit[0] ? f->unit[0] : ' ', f->unit[0] && f->unit[1] ? f->unit[1] : ' ', '\0'};
  if (pixels == 0)
    return strformat("footer field %s of %s cannot hold the pixel spacing %.10g %s: it would read '%s'", name, path,
                     meant, unit, shown);
  return strformat(
      "footer field %s of %s cannot hold the pixel spacing %.10g %s: read as '%s' it puts the %ld %s %.2f pixels off "
      "the frame's corners",
      name, path, meant, unit, shown, east ? cols : rows, east ? "columns" : "rows", pixels);
}

void checkFooterSpacing(const RFFOOTER* f, long cols, long rows, const char* path, double meant_e, double meant_n) {
  const std::string refusal = footerSpacingRefusal(f, cols, rows, path, meant_e, meant_n);
  if (!refusal.empty()) perr(refusal.c_str());
}

void checkFrameSpacing(const COORD* c, long cols, long rows, const char* path, void (*number)(double, char*)) {
  COORD frame = *c;
  RFFOOTER f;
  std::memset(&f, ' ', sizeof f);
  coord2footer(&frame, &f, number);
  checkFooterSpacing(&f, cols, rows, path, c->res_e, c->res_n);
}

// ---------------------------------------------------------------------------
// Initialisation and copies

void initSrfHeader(RFHEADER* h, int magic, int xmax, int ymax, int bpp, int size, int type,
                   int maptype, int maplen) {
  h->magic = magic;
  h->xmax = xmax;
  h->ymax = ymax;
  h->bpp = bpp;
  h->size = size;
  h->type = type;
  h->maptype = maptype;
  h->maplen = maplen;
}

void copyHeader(RFHEADER* src, RFHEADER* dst) { *dst = *src; }
void copyStat(STAT* src, STAT* dst) { *dst = *src; }

void copyCoord(COORD* src, COORD* dst) {
  copyText(dst->geocode, sizeof dst->geocode, src->geocode, sizeof src->geocode);
  copyText(dst->unit, sizeof dst->unit, src->unit, sizeof src->unit);
  copyText(dst->geocode2, sizeof dst->geocode2, src->geocode2, sizeof src->geocode2);
  dst->ul_e = src->ul_e;
  dst->ul_n = src->ul_n;
  dst->lr_e = src->lr_e;
  dst->lr_n = src->lr_n;
  dst->res_e = src->res_e;
  dst->res_n = src->res_n;
}

void copyFooter(RFFOOTER* src, RFFOOTER* dst) { std::memcpy(dst, src, sizeof(RFFOOTER)); }

void copyAllInfo(RFHEADER* h1, RFHEADER* h2, STAT* s1, STAT* s2, COORD* c1, COORD* c2,
                 RFFOOTER* f1, RFFOOTER* f2, FINFO* i1, FINFO* i2) {
  copyHeader(h1, h2);
  copyStat(s1, s2);
  copyCoord(c1, c2);
  copyFooter(f1, f2);
  copyFinfo(i1, i2);
}

void initStat(STAT* s) {
  s->columns = 0;
  s->rows = 0;
  s->max = -32767;
  s->min = 32767;
  s->mean = 0;
  s->std = 0;
  s->npix = 0;
  s->ninval = 0;
  s->inval = -32767;
}

void initCoord(COORD* c) {
  c->ul_e = 0;
  c->ul_n = 0;
  c->lr_e = 0;
  c->lr_n = 0;
  c->res_e = 1;
  c->res_n = 1;
}

void freeCoord(COORD*) {}

void header2stat(RFHEADER* h, STAT* s) {
  s->columns = h->xmax;
  s->rows = h->ymax;
  s->bits = h->bpp;
}

// ---------------------------------------------------------------------------
// Statistics

void initStatSum(STATSUM* a) { *a = STATSUM(); }

void invalidRange(double inval, float* lo, float* hi) {
  *lo = static_cast<float>(inval - 1e-6);
  *hi = static_cast<float>(inval + 1e-6);
  if (*lo < inval - 1e-6) *lo = std::nextafter(*lo, INFINITY);
  if (*hi > inval + 1e-6) *hi = std::nextafter(*hi, -INFINITY);
}

// The row passes are also made for AVX2, taken where the processor has it
// (without FMA, so the sums are those of the default build).
__attribute__((target_clones("avx2", "default"))) long countInvalid(const float* row, long n, double inval) {
  float lo, hi;
  invalidRange(inval, &lo, &hi);
  long bad = 0;
  for (long c = 0; c < n; ++c) {
    const float v = row[c];
    bad += (v != v) | ((v >= lo) & (v <= hi)) ? 1 : 0;
  }
  return bad;
}

__attribute__((target_clones("avx2", "default"))) void addStatRow(STATSUM* a, const float* row, long n, double inval) {
  // Each row's sums are taken about its first valid value, so that a
  // constant image gives exactly 0 and cancellation stays small, and are
  // merged into the running mean and squared deviations (Chan et al.) with
  // one division per row rather than per pixel. Four lanes of sums keep
  // the adder busy; rows without invalid pixels need no masks.
  if (n <= 0) return;
  double s1[4] = {}, s2[4] = {}, cnt[4] = {};
  double shift, mx, mn;
  const long bad = countInvalid(row, n, inval);
  a->ninval += static_cast<double>(bad);
  if (bad == n) return;
  if (bad == 0) {
    shift = row[0];
    // Extremes as integers that order as the floats do (no NaN here), so
    // that the loop vectorises; -0 orders below +0 there, where the
    // sequential form keeps the first zero met, so a row whose extreme is
    // zero takes that form.
    auto key = [](float v) {
      int32_t b;
      std::memcpy(&b, &v, sizeof b);
      return b ^ ((b >> 31) & 0x7fffffff);
    };
    auto value = [](int32_t k) {
      const int32_t b = k ^ ((k >> 31) & 0x7fffffff);
      float v;
      std::memcpy(&v, &b, sizeof v);
      return v;
    };
    int32_t kmx = key(row[0]), kmn = kmx;
    for (long c = 0; c < n; ++c) {
      const int32_t k = key(row[c]);
      kmx = std::max(kmx, k);
      kmn = std::min(kmn, k);
    }
    float fmx = value(kmx), fmn = value(kmn);
    if (fmx == 0 || fmn == 0) {
      fmx = fmn = row[0];
      for (long c = 0; c < n; ++c) {
        fmx = std::max(fmx, row[c]);
        fmn = std::min(fmn, row[c]);
      }
    }
    mx = fmx;
    mn = fmn;
    double t1[4] = {}, t2[4] = {};
    long c = 0;
    for (; c + 4 <= n; c += 4)
      for (int k = 0; k < 4; ++k) {
        const double d = static_cast<double>(row[c + k]) - shift;
        t1[k] += d;
        t2[k] += d * d;
      }
    for (; c < n; ++c) {
      const double d = static_cast<double>(row[c]) - shift;
      t1[0] += d;
      t2[0] += d * d;
    }
    for (int k = 0; k < 4; ++k) {
      s1[k] = t1[k];
      s2[k] = t2[k];
    }
    cnt[0] = static_cast<double>(n);
  } else {
    long c = 0;
    while (!(row[c] == row[c] && std::fabs(row[c] - inval) > 1e-6)) ++c;
    shift = mx = mn = row[c];
    auto add = [&](int k, double v) {
      const bool ok = (v == v) & (std::fabs(v - inval) > 1e-6);
      const double d = ok ? v - shift : 0.0;
      s1[k] += d;
      s2[k] += d * d;
      cnt[k] += ok ? 1.0 : 0.0;
      mx = ok & (v > mx) ? v : mx;
      mn = ok & (v < mn) ? v : mn;
    };
    for (; c + 4 <= n; c += 4)
      for (int k = 0; k < 4; ++k) add(k, row[c + k]);
    for (; c < n; ++c) add(0, row[c]);
  }
  const double sum1 = (s1[0] + s1[1]) + (s1[2] + s1[3]);
  const double sum2 = (s2[0] + s2[1]) + (s2[2] + s2[3]);
  const double count = (cnt[0] + cnt[1]) + (cnt[2] + cnt[3]);
  if (count == 0) return;
  const double mean = shift + sum1 / count;
  const double m2 = std::max(0.0, sum2 - sum1 * sum1 / count);
  if (a->npix == 0) {
    a->max = mx;
    a->min = mn;
  } else {
    a->max = std::max(a->max, mx);
    a->min = std::min(a->min, mn);
  }
  const double total = a->npix + count, delta = mean - a->mean;
  a->m2 += m2 + delta * delta * a->npix * count / total;
  a->mean += delta * count / total;
  a->npix = total;
}

void finishStatSum(const STATSUM* a, STAT* s, int print) {
  double mn = a->min, mx = a->max;
  if (s->bits != 32) {
    mn = std::floor(mn + 0.5);
    mx = std::floor(mx + 0.5);
  }
  s->npix = a->npix;
  s->ninval = a->ninval;
  if (a->npix > 0) {
    s->max = mx;
    s->min = mn;
    s->mean = a->mean;
    s->std = std::sqrt(std::max(0.0, a->m2 / a->npix));
  } else {
    s->std = 0;
    s->min = 0;
    s->max = 0;
    s->mean = s->inval;
  }
  if (print > 0) {
    printf("    Max %f  Min %f  Mean %f  Std %f\n", s->max, s->min, s->mean, s->std);
    printf("    Value of invalids %f  Number of invalids %f\n", s->inval, s->ninval);
  }
}

void calcOutputStatistics(float** m, STAT* s, int print) {
  STATSUM a;
  initStatSum(&a);
  for (int64_t r = 0; r < s->rows; ++r) addStatRow(&a, m[r], static_cast<long>(s->columns), s->inval);
  finishStatSum(&a, s, print);
}

void moment(float* data, long n, float* ave, float* adev, float* sdev, float* var, float* skew,
            float* curt, float inval) {
  double sum = 0;
  long nv = 0;
  for (long i = 0; i < n; ++i) {
    if (data[i] == inval) continue;
    sum += data[i];
    ++nv;
  }
  if (nv == 0) {
    // Nothing valid: defined zeros rather than not-a-numbers.
    *ave = *adev = *sdev = *var = *skew = *curt = 0;
    return;
  }
  const double mean = sum / nv;
  double ad = 0, v = 0, sk = 0, ku = 0;
  for (long i = 0; i < n; ++i) {
    if (data[i] == inval) continue;
    const double s = data[i] - mean;
    const double s2 = s * s;
    ad += std::fabs(s);
    v += s2;
    sk += s2 * s;
    ku += s2 * s2;
  }
  ad /= nv;
  v = nv > 1 ? v / (nv - 1) : 0;
  const double sd = std::sqrt(v);
  if (v > 0) {
    sk /= nv * v * sd;
    ku = ku / (nv * v * v) - 3;
  } else {
    sk = 0;
    ku = 0;
  }
  *ave = static_cast<float>(mean);
  *adev = static_cast<float>(ad);
  *sdev = static_cast<float>(sd);
  *var = static_cast<float>(v);
  *skew = static_cast<float>(sk);
  *curt = static_cast<float>(ku);
}

void extremum(float* data, long n, float* min, float* max, float inval) {
  bool found = false;
  float lo = n > 0 ? data[0] : 0, hi = lo;
  for (long i = 0; i < n; ++i) {
    const float v = data[i];
    if (v == inval) continue;
    if (!found) {
      lo = hi = v;
      found = true;
    } else {
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
  }
  *min = lo;
  *max = hi;
}

namespace {

template <class T>
T vecMin(long n, const T* v) {
  if (n < 1) return static_cast<T>(32767);
  return *std::min_element(v, v + n);
}

template <class T>
T vecMax(long n, const T* v) {
  if (n < 1) return static_cast<T>(-32767);
  return *std::max_element(v, v + n);
}

}  // namespace

int minVec(long n, int* v) { return vecMin(n, v); }
float minVec(long n, float* v) { return vecMin(n, v); }
double minVec(long n, double* v) { return vecMin(n, v); }
int maxVec(long n, int* v) { return vecMax(n, v); }
float maxVec(long n, float* v) { return vecMax(n, v); }
double maxVec(long n, double* v) { return vecMax(n, v); }

int total(int n, char* v) {
  int s = 0;
  for (int i = 0; i < n; ++i) s += static_cast<signed char>(v[i]);
  return s;
}

int total(int n, int* v) {
  int s = 0;
  for (int i = 0; i < n; ++i) s += v[i];
  return s;
}

float total(int n, float* v) {
  float s = 0;
  for (int i = 0; i < n; ++i) s += v[i];
  return s;
}

double total(int n, double* v) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += v[i];
  return s;
}

void printStat(STAT* s) {
  printf("Statistics:\n");
  printf("Number of columns: %ld\n", static_cast<long>(s->columns));
  printf("Number of rows: %ld\n", static_cast<long>(s->rows));
  printf("Bits per pixel: %ld\n", static_cast<long>(s->bits));
  printf("Maximum: %f\n", s->max);
  printf("Minimum: %f\n", s->min);
  printf("Mean: %f\n", s->mean);
  printf("Standard Deviation: %f\n", s->std);
  printf("Number of Pixels: %f\n", s->npix);
  printf("Number of Invalid Pixels: %f\n", s->ninval);
  printf("Invalid Value: %f\n\n", s->inval);
}

// ---------------------------------------------------------------------------
// Footer conversion
//
// A footer's upper-left values are the centre of the first pixel (row 0,
// column 0): pixel (col, row) lies at ul_e + col * res_e, ul_n - row * res_n.
// Every stored raster and tile follows this; export headers place their
// outer corner half a spacing west and north of it.

void coord2footer(COORD* c, RFFOOTER* f, void (*number)(double, char*)) {
  if (c->unit[0] != 'M') normLongitudes180(&c->ul_e, &c->lr_e);
  const size_t n = strnlen(c->geocode, sizeof c->geocode);
  std::memset(f->geocode, 0, sizeof f->geocode);
  std::memcpy(f->geocode, c->geocode, std::min(n, sizeof f->geocode));
  f->unit[0] = c->unit[0];
  f->unit[1] = c->unit[0] ? c->unit[1] : '\0';
  setFooterField(f->ul_e, c->ul_e, number);
  setFooterField(f->ul_n, c->ul_n, number);
  setFooterField(f->lr_n, c->lr_n, number);
  setFooterField(f->lr_e, c->lr_e, number);
  setFooterField(f->pixsize_e, c->res_e, number);
  setFooterField(f->pixsize_n, c->res_n, number);
}

void stat2footer(STAT* s, RFFOOTER* f, void (*number)(double, char*)) {
  double lo = 0, hi = 0;
  if (depthRange(s->bits, &lo, &hi)) {
    // Both extremes are brought into the depth's range from either side.
    s->max = std::min(hi, std::max(lo, s->max));
    s->min = std::min(hi, std::max(lo, s->min));
    if (s->bits == 8) {
      s->max = std::trunc(s->max + 0.5);
      s->min = std::trunc(s->min + 0.5);
    }
  }
  setFooterField(f->max, s->max, number);
  setFooterField(f->min, s->min, number);
  setFooterField(f->mean, s->mean, number);
  setFooterField(f->std, s->std, number);
  setFooterField(f->inval, s->inval, number);
  setFooterField(f->inval_no, s->ninval, number);
}

void info2footer(COORD* c, STAT* s, RFFOOTER* f, void (*number)(double, char*)) {
  coord2footer(c, f, number);
  stat2footer(s, f, number);
}

void footer2coord(RFFOOTER* f, COORD* c) {
  std::memcpy(c->geocode, f->geocode, 16);
  c->geocode[16] = '\0';
  std::memcpy(c->geocode2, f->geocode, 16);
  c->geocode2[16] = '\0';
  c->unit[0] = f->unit[0];
  c->unit[1] = f->unit[1];
  c->unit[2] = '\0';
  c->ul_e = footerValue(f->ul_e);
  c->ul_n = footerValue(f->ul_n);
  c->lr_n = footerValue(f->lr_n);
  c->lr_e = footerValue(f->lr_e);
  c->res_e = footerValue(f->pixsize_e);
  c->res_n = footerValue(f->pixsize_n);
}

void footer2stat(RFFOOTER* f, STAT* s) {
  s->max = footerValue(f->max);
  s->min = footerValue(f->min);
  s->mean = footerValue(f->mean);
  s->std = footerValue(f->std);
  s->ninval = footerValue(f->inval_no);
  s->inval = footerValue(f->inval);
}

void footer2info(RFFOOTER* f, COORD* c, STAT* s) {
  footer2coord(f, c);
  footer2stat(f, s);
}

void actualizeFooter(RFHEADER* h, float** m, RFFOOTER* f) {
  const float inval = static_cast<float>(footerValue(f->inval));
  const long n = static_cast<long>(h->xmax) * h->ymax;
  float ave, adev, sdev, var, skew, curt, mn, mx;
  moment(m[0], n, &ave, &adev, &sdev, &var, &skew, &curt, inval);
  extremum(m[0], n, &mn, &mx, inval);
  putFixed(f->max, mx);
  putFixed(f->min, mn);
  putFixed(f->mean, ave);
  putFixed(f->std, sdev);
}
