#include "dem/lib/raster_utils.h"

#include "dem/lib/demtools.h"
#include "dem/lib/internal.h"

#include <climits>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

void setstep(long n, int* step) {
  static const struct { long upTo; int step; } bands[] = {
      {10, 1},     {21, 2},     {54, 5},      {109, 10},    {219, 20},    {549, 50},
      {1099, 100}, {2199, 200}, {5499, 500},  {10999, 1000}, {21999, 2000}};
  for (const auto& b : bands) {
    if (n <= b.upTo) {
      *step = b.step;
      return;
    }
  }
  *step = 5000;
}

namespace {

bool whole(double q) { return std::fabs(q - std::round(q)) < 1e-9; }

}  // namespace

void norm_resol(char unit, int cols, int lines, double ul_n, double ul_e, double lr_n, double lr_e,
                double* res_e, double* res_n) {
  // Arc-second spacings ("SE") are in degrees afterwards too, like those of
  // "DE" frames, since the corners of both are in degrees.
  if (unit == 'S' || unit == 's') {
    *res_e /= 3600.0;
    *res_n /= 3600.0;
    return;
  }
  if (unit != 'D' && unit != 'd') return;
  decideSpacing(res_e, (lr_e - ul_e) * 3599.0 / cols);
  decideSpacing(res_n, (ul_n - lr_n) * 3599.0 / lines);
}

void norm_area(char unit, double res_e, double res_n, double* west, double* north, double* east,
               double* south) {
  COORD c;
  c.ul_e = *west;
  c.ul_n = *north;
  c.lr_e = *east;
  c.lr_n = *south;
  c.res_e = res_e;
  c.res_n = res_n;
  normArea(unit, &c);
  *west = c.ul_e;
  *north = c.ul_n;
  *east = c.lr_e;
  *south = c.lr_n;
  if (unit == 'M' || unit == 'm') {
    // Metric areas hold whole pixels: south and east move inward.
    const double qn = (*north - *south) / res_n;
    if (!whole(qn)) *south = *north - std::trunc(qn) * res_n;
    const double qe = (*east - *west) / res_e;
    if (!whole(qe)) *east = *west + std::trunc(qe) * res_e;
  }
}

int get_file_size(const char* path) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return 0;
  const off_t end = lseek(fd, 0, SEEK_END);
  close(fd);
  if (end < 0) return 0;
  // Sizes beyond the 32-bit range are reported as the largest one.
  return end > INT_MAX ? INT_MAX : static_cast<int>(end);
}

void shiftvalue(char* text) {
  size_t n = 0;
  while (text[n] == ' ') ++n;
  if (n) std::memmove(text, text + n, std::strlen(text + n) + 1);
}
