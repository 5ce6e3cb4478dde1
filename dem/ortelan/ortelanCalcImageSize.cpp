// ortelan: columns and rows of a grid over an area.
#include "ortelan.h"

#include "dem/lib/log_utils.h"

#include <climits>
#include <cmath>

// Turns an area and a spacing into an even number of columns and rows. Counts are rounded to the
// nearest whole number; an odd one is raised by one and the east or south edge moves out by one
// step with it. Units other than 'M' also pass through the date-line and longitude helpers.
void ortelanCalcImageSize(char* unit, double* west, double* north, double* east, double* south,
                          double* spacing_x, double* spacing_y, int* columns, int* rows, int* dateline) {
  double W = *west, E = *east;
  const char u = unit[0];
  if (u != 'M') *dateline = checkDateLineCrossed(&W, &E);
  double X, stepX, stepY;
  if (u == 'S') {
    // The modulo keeps the width positive across the date line: 179 to -179 gives 2 degrees.
    X = std::fmod(E - W + 360.0, 360.0);
    stepX = *spacing_x / 3600.0;
    stepY = *spacing_y / 3600.0;
  } else if (u == 'D') {
    X = std::fmod(E - W + 360.0, 360.0);
    stepX = *spacing_x;
    stepY = *spacing_y;
  } else {
    X = E - W;
    stepX = *spacing_x;
    stepY = *spacing_y;
  }
  const double c = X / stepX + 0.5, r = (*north - *south) / stepY + 0.5;
  // Counts beyond an int (or no numbers) are no grid to work on.
  if (!(std::fabs(c) < INT_MAX - 1) || !(std::fabs(r) < INT_MAX - 1))
    perrf("destination grid of %g x %g pixels too large", c, r);
  *columns = static_cast<int>(c);
  *rows = static_cast<int>(r);
  if (*columns % 2 != 0) {
    ++*columns;
    E += stepX;
  }
  if (*rows % 2 != 0) {
    ++*rows;
    *south -= stepY;
  }
  if (u != 'M') normLongitudes(&E, &W);
  *east = E;
  *west = W;
}
