#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dem/gravumo/gravumo.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/output_file.h"

namespace {

// A line ends at any control character; bytes of 128 and more end the
// header line too.
bool endsLine(unsigned char c) { return c < 32 || c == 127; }

// The whole file, however long.
std::string readWhole(const char* path) {
  FILE* fp = std::fopen(path, "rb");
  if (!fp) perr("input list file not found");
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) text.append(buf, n);
  const bool failed = std::ferror(fp) != 0;
  std::fclose(fp);
  if (failed) perr("can't read input ERP file");
  return text;
}

// The number at the start of a blank-separated word; false when the word
// does not begin with one.
bool wordNumber(const std::string& line, size_t at, double* v) {
  const char* s = line.c_str() + at;
  char* end = nullptr;
  errno = 0;
  *v = std::strtod(s, &end);
  return end != s;
}

// Start of the word after the one at `at` (blanks separate words), or npos.
size_t nextWord(const std::string& line, size_t at) {
  size_t p = line.find(' ', at);
  if (p == std::string::npos) return p;
  p = line.find_first_not_of(' ', p);
  return p;
}

// A point whose numbers can be no position: a latitude beyond the poles, a
// longitude beyond one turn either way (PROJ's cs2cs refuses beyond 10
// radians, about 573 degrees; no list holds more than a turn), a number that
// is not finite. Refused with the line of the file that holds it.
void checkPoint(const ERPPOINT& p, bool metres, long line) {
  const auto refuse = [line](const char* field, double v, const char* what) {
    perrf("%s %.9g on line %ld of the point list %s", field, v, line, what);
  };
  if (metres) {
    if (!std::isfinite(p.x)) refuse("easting", p.x, "is no finite number");
    if (!std::isfinite(p.y)) refuse("northing", p.y, "is no finite number");
  } else {
    if (!(std::fabs(p.x) <= 360)) refuse("longitude", p.x, "is outside -360 to 360");
    if (!(std::fabs(p.y) <= 90)) refuse("latitude", p.y, "is outside -90 to 90");
  }
  if (!std::isfinite(p.z)) refuse("height", p.z, "is no finite number");
}

void echo(int index, const ERPPOINT& p, bool more) {
  printf("    Point%5d) x,y,z %f %f %f %s\n", index, p.x, p.y, p.z, p.comment);
  if (more) printf("    ...\n");
}

}  // namespace

void gravumoReadAscii(char* path, ARGS* args, int* n, ERPPOINT* points) {
  const std::string text = readWhole(path);
  const size_t p = text.find("ERP");
  if (p == std::string::npos) perr("input is not of type srfile or ERP");
  if (p + 23 > text.size()) perr("input is not of type srfile or ERP");
  for (int i = 0; i < 16; ++i) {
    unsigned char c = static_cast<unsigned char>(text[p + 4 + i]);
    if (c == '-' || c == '_' || std::iscntrl(c)) c = ' ';
    args->src_geocode[i] = static_cast<char>(std::toupper(c));
  }
  args->src_geocode[16] = '\0';
  // Lower-case units are the upper-case ones, as for the destination.
  args->src_units[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[p + 21])));
  args->src_units[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[p + 22])));
  args->src_units[2] = '\0';
  if (args->lsl > 0) printf("    Source geocode '%s'  units '%s'\n", args->src_geocode, args->src_units);

  size_t pos = p;
  while (pos < text.size() && !endsLine(static_cast<unsigned char>(text[pos])) &&
         static_cast<unsigned char>(text[pos]) < 128)
    ++pos;
  int count = 0;
  // The file's line of the position counted, from 1.
  long lineNumber = 1;
  size_t counted = 0;
  const bool metres = args->src_units[0] == 'M';
  while (pos < text.size()) {
    size_t end = pos;
    while (end < text.size() && !endsLine(static_cast<unsigned char>(text[end]))) ++end;
    const size_t start = pos;
    pos = end + 1;
    for (; counted < start; ++counted)
      if (text[counted] == '\n') ++lineNumber;
    // Lines without three numbers (empty lines, texts, the line feed after
    // a carriage return) are no points.
    const std::string line = text.substr(start, std::min<size_t>(end - start, 255));
    const size_t wx = line.find_first_not_of(' ');
    if (wx == std::string::npos) continue;
    const size_t wy = nextWord(line, wx);
    const size_t wz = wy == std::string::npos ? wy : nextWord(line, wy);
    ERPPOINT pt{};
    if (wz == std::string::npos || !wordNumber(line, wx, &pt.x) || !wordNumber(line, wy, &pt.y) ||
        !wordNumber(line, wz, &pt.z))
      continue;
    const size_t after = line.find(' ', wz);
    if (after != std::string::npos) std::snprintf(pt.comment, sizeof pt.comment, "%s", line.c_str() + after);
    if (args->lsl > 1) {
      printf(" Line: #%s# (Length %zu) len %zu  off %zu  len-off %zu\n", line.c_str(), line.size(), text.size(), start,
             text.size() - start);
      printf(" slen %zu x %f\n", wx, pt.x);
      printf(" slen %zu y %f\n", wy, pt.y);
      printf(" slen %zu z %f\n", wz, pt.z);
      printf(" slen %zu comment %s\n", after == std::string::npos ? line.size() : after, pt.comment);
    }
    if (count == GRAVUMO_MAX_POINTS) {
      puts(" WARNING: Input file contains more than 10000 points");
      puts("          Only the first 10000 points are processed");
      break;
    }
    checkPoint(pt, metres, lineNumber);
    points[count] = pt;
    if (args->lsl > 0 && count == 0) echo(0, pt, true);
    ++count;
  }
  if (count == 0) perr("No suitable coordinates found");
  if (args->lsl > 0) echo(count - 1, points[count - 1], false);
  *n = count;
}

namespace {

void appendf(std::string& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& s, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char buf[512];
  const int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n > 0) s.append(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

bool writeAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t w = ::write(fd, s.data() + done, s.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

void gravumoAscii(char* in, char* out, ARGS* args, KGT* k) {
  static std::vector<ERPPOINT> points(GRAVUMO_MAX_POINTS);
  int n = 0;
  gravumoReadAscii(in, args, &n, points.data());
  for (int i = 0; i < n; ++i)
    printf("%15.12f   %15.12f   %15.12f   %s\n", points[i].x, points[i].y, points[i].z, points[i].comment);
  if (args->lsl > 0) printf("    gravumo resamples ... interpolates %d values\n", n);

  char dst[20], src[20];
  std::snprintf(dst, sizeof dst, "%s", args->dest_geocode);
  std::snprintf(src, sizeof src, "%s", args->src_geocode);
  gravumoPrepareDbAccess(args->lsl, dst, k);
  gravumoSetupTrafo(args, 0, k, src, dst, args->src_units, args->dest_units);

  // Written beside its target and renamed only when complete.
  const int fd = createOutputFile(out);
  if (fd < 0) perr("can't open file for output");
  std::string text =
      " Elevation Raster Point file           produced by Norvale/KZQ\n"
      " Format header: ccccppppzzzzdddd uu\n"
      " Format lines: float float float optional_comment\n\n"
      " Call: gravumo <input ASCII list file> <options> <output>\n\n";
  puts("gravumoAscii: wrote out file info");
  char code[17];
  for (int i = 0; i < 16; ++i) {
    const unsigned char c = static_cast<unsigned char>(args->dest_geocode[i]);
    code[i] = c < 33 ? '_' : static_cast<char>(c);
  }
  code[16] = '\0';
  appendf(text, " ERP %s %s\n", code, args->dest_units);
  for (int i = 0; i < n; ++i) {
    ERPPOINT& p = points[i];
    double ox, oy, oh;
    if (!trafoForward(args->src_units[0], args->dest_units[0], args->lsl, p.x, p.y, &ox, &oy, &oh, k))
      perrf("transformation of point %d (%f %f) failed", i, p.x, p.y);
    const double height = args->apply_ellipsoid ? p.z + oh : p.z;
    ERPPOINT shown{ox, oy, height, {}};
    std::memcpy(shown.comment, p.comment, sizeof p.comment);
    // The first point and the last, as the reader echoes them (one point is
    // both).
    if (args->lsl > 0 && i == 0) echo(i, shown, true);
    if (args->lsl > 0 && i == n - 1) echo(i, shown, false);
    appendf(text, " %5d %.7f %.7f %.2f %s\n", i, ox, oy, height, p.comment);
  }
  if (!writeAll(fd, text)) {
    discardOutputFile(fd);
    perr("write of output list file failed");
  }
  if (!commitOutputFile(fd)) perr("write of output list file failed");
}
