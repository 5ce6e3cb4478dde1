// Map units, pixel spacings, areas and longitudes.
#include "dem/lib/demtools.h"

#include "dem/lib/internal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool isDegrees(char u) { return u == 'D' || u == 'd'; }
bool isSeconds(char u) { return u == 'S' || u == 's'; }
bool isMetres(char u) { return u == 'M' || u == 'm'; }

// Each spacing is judged on its own by the seconds test: a value taken for arc seconds is divided
// by 3600, so 3.0 becomes 0.000833, and a smaller one is passed through roundToGrid as degrees.
void normResolutionWith(char unit, double* res_e, double* res_n, bool (*seconds)(double)) {
  if (!isDegrees(unit)) return;
  for (double* r : {res_e, res_n}) {
    if (seconds(*r))
      *r /= 3600.0;
    else
      *r = roundToGrid(*r, 36000.0);
  }
}

}  // namespace

void normResolution(char unit, double* res_e, double* res_n) {
  normResolutionWith(unit, res_e, res_n, [](double r) { return r >= 0.01; });
}

// The limit is higher than in normResolution: 0.05 counts as degrees here but as arc seconds
// there.
void normResolutionOrg(char unit, double* res_e, double* res_n) {
  normResolutionWith(unit, res_e, res_n, [](double r) { return r > 0.1; });
}

void renormResol(char unit, double* res_e, double* res_n) {
  if (!isDegrees(unit)) return;
  // The limit lies just below 1/3600, so one arc second stays in degrees and 0.000138889 becomes
  // 0.5. One small spacing is enough to scale both, which keeps the pair in one unit.
  if (*res_e < 0.0002777777777 || *res_n < 0.0002777777777) {
    *res_e *= 3600.0;
    *res_n *= 3600.0;
  }
}

void renormResolNew(char* unit, double* res_e, double* res_n) {
  if (!isDegrees(unit[0])) return;
  // This limit lies just above 1/3600, so a spacing of exactly one arc second becomes 1.0 here,
  // while renormResol leaves it.
  if (*res_e < 0.00027778777777777777 || *res_n < 0.00027778777777777777) {
    *res_e *= 3600.0;
    *res_n *= 3600.0;
    std::memcpy(unit, "SE", 3);
  }
}

void norm2deg(double* res_e, double* res_n, char* unit) {
  if (!isSeconds(unit[0])) return;
  *res_e /= 3600.0;
  *res_n /= 3600.0;
  std::memcpy(unit, "DE", 3);
}

double resol2flt(const char* code) {
  double v = strtod(code, nullptr);
  // Leading zeros of a code without a point shift the decimals: "30" gives 30, "05" gives 0.5 and
  // "005" gives 0.05.
  if (code[0] == '0' && code[1] == '0')
    v /= 100.0;
  else if (code[0] == '0')
    v /= 10.0;
  return v;
}

void normResol(char unit, int cols, int rows, double ul_n, double* ul_e, double lr_n,
               double* lr_e, double* res_e, double* res_n) {
  if (!isDegrees(unit)) return;
  int greenwich = 0, dateline = 0;
  // Must come before the width is taken, since it puts both longitudes on one scale: 350 and 10
  // become -10 and 10, 20 degrees wide.
  normLonGreDat(ul_e, lr_e, &greenwich, &dateline);
  const double w = *lr_e - *ul_e;
  const double limitE = std::fabs(w) > 1e-6 ? w * 3599.0 / cols : 1295640.0 / cols;
  decideSpacing(res_e, limitE);
  decideSpacing(res_n, (ul_n - lr_n) * 3599.0 / rows);
  // An area across the date line stays on the 0 to 360 scale, because -180 to 180 would put its
  // east edge below its west edge.
  if (dateline != 1) normLongitudes180(ul_e, lr_e);
}

void normResol(char unit, int cols, int rows, COORD* c) {
  normResol(unit, cols, rows, c->ul_n, &c->ul_e, c->lr_n, &c->lr_e, &c->res_e, &c->res_n);
}

void normResolAsRead(char footer_unit, int cols, int rows, COORD* c) {
  const double e = c->res_e, n = c->res_n;
  normResol(c->unit[0], cols, rows, c);
  // Arc seconds lost no digits that the degree grid would give back.
  if (!isSeconds(footer_unit)) return;
  // For a footer in arc seconds just the longitudes keep the effect of normResol.
  c->res_e = e;
  c->res_n = n;
}

void normArea(char unit, COORD* c) {
  const double se = c->res_e, sn = c->res_n;
  if (isMetres(unit)) {
    // The area grows by one pixel and is then widened to whole kilometres: 5432100 with a spacing
    // of 25 gives 5433000 as northern edge.
    c->ul_n = static_cast<double>((static_cast<long>(c->ul_n + sn) / 1000 + 1) * 1000);
    c->lr_n = static_cast<double>((static_cast<long>(c->lr_n - sn) / 1000) * 1000);
    c->ul_e = static_cast<double>((static_cast<long>(c->ul_e - se) / 1000) * 1000);
    c->lr_e = static_cast<double>((static_cast<long>(c->lr_e + se) / 1000 + 1) * 1000);
  } else {
    // The same in steps of 1/120 degree: 47.5 with a spacing of 0.001 gives 5700 + 1 steps, or
    // 47.508333.
    c->ul_n = static_cast<double>(static_cast<long>((c->ul_n + sn) * 120) + 1) / 120.0;
    c->lr_n = static_cast<double>(static_cast<long>((c->lr_n - sn) * 120)) / 120.0;
    c->ul_e = static_cast<double>(static_cast<long>((c->ul_e - se) * 120)) / 120.0;
    c->lr_e = static_cast<double>(static_cast<long>((c->lr_e + se) * 120) + 1) / 120.0;
  }
}

void normLongitude180(double* lon) {
  // Shifts by one turn at most, so the input must lie in -540 to below 540. 180 itself becomes
  // -180.
  if (*lon < -180.0) *lon += 360.0;
  if (*lon >= 180.0) *lon -= 360.0;
}

void normLongitude(double* lon) { normLongitude180(lon); }

void normLongitudes(double* w, double* e) {
  normLongitude180(w);
  normLongitude180(e);
}

void normLongitudes180(double* w, double* e) { normLongitudes(w, e); }

void normLongitude360(double* lon) { *lon = std::fmod(*lon + 360.0, 360.0); }

void normLongitudes360(double* w, double* e) {
  normLongitude360(w);
  normLongitude360(e);
}

int checkGreenwichCrossed(double west, double east) {
  normLongitudes180(&west, &east);
  return (west <= 0 && east >= 0) ? 1 : 0;
}

int checkDateLineCrossed(double* west, double* east) {
  *west = std::fmod(*west + 360.0, 360.0);
  *east = std::fmod(*east + 360.0, 360.0);
  if (*west <= 180.0 && *east >= 180.0) return 1;
  // Equal longitudes count as a full circle, as 0 and 360 do after wrapping.
  return std::fabs(*west - *east) < 1e-6 ? 1 : 0;
}

int checkDateLineCrossed(double west, double east) { return checkDateLineCrossed(&west, &east); }

void normLonGreDat(double* west, double* east, int* greenwich, int* dateline) {
  *greenwich = checkGreenwichCrossed(*west, *east);
  *dateline = checkDateLineCrossed(*west, *east);
  if (*greenwich)
    normLongitudes180(west, east);
  else
    normLongitudes360(west, east);
  // Opens a full circle again: -180 and 180 both wrap to 180, and the west edge then returns to
  // -180.
  if (std::fabs(*west - *east) < 1e-6) *west -= 360.0;
}

void findLongestGap(int, int* counts, long* first, long* last) {
  long bestFirst = *first, bestLast = -1, bestLen = 0;
  bool open = false;
  long runFirst = *first, runLen = 0;
  for (long j = 0; j < 360; ++j) {
    // Entry 359 always ends a run, so that a gap reaching the end of the table is still closed
    // inside the loop.
    if (counts[j] <= 0 && j != 359) {
      if (!open) {
        open = true;
        runFirst = j;
        runLen = 1;
      } else {
        ++runLen;
      }
      continue;
    }
    if (!open) continue;
    open = false;
    // Of equally long runs the later one wins. Without a run, first keeps its value and last
    // becomes -1.
    if (runLen >= bestLen) {
      bestFirst = runFirst;
      // Zeros from 350 to 359 are counted as a run up to 358, which is extended to 359 here.
      bestLast = j == 359 ? (counts[359] == 0 ? 359 : 358) : j - 1;
      bestLen = bestLast - bestFirst + 1;
    }
  }
  *first = bestFirst;
  *last = bestLast;
}
