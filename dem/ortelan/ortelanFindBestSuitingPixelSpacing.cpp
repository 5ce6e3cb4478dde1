// ortelan: the data base spacing code for a destination spacing.
#include "ortelan.h"

#include <cstring>

// Picks the coarsest data base code whose threshold both spacings exceed, comparing degrees as arc
// seconds and units other than 'S' and 'D' as metres. The ladder must stay ordered from coarse to
// fine because the first match wins: 2 arc seconds fails 2.3, passes 0.78 and gives "1".
void ortelanFindBestSuitingPixelSpacing(char* unit, double spacing_x, double spacing_y, char* code) {
  struct Rung {
    const char* code;
    double seconds, metres;
  };
  static const Rung rungs[] = {{"30", 23.3, 700},  {"10", 7.8, 233},   {"3", 2.3, 70},       {"1", 0.78, 23.3},
                               {"03", 0.23, 7},    {"01", 0.078, 2.33}, {"003", 0.023, 0.7}};
  const char u = unit[0];
  const bool geographic = u == 'S' || u == 'D';
  const double f = u == 'D' ? 3600.0 : 1.0;
  const double x = spacing_x * f, y = spacing_y * f;
  for (const Rung& r : rungs) {
    const double t = geographic ? r.seconds : r.metres;
    if (x > t && y > t) {
      std::strcpy(code, r.code);
      return;
    }
  }
  std::strcpy(code, "001");
}
