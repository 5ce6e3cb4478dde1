// skolvara: factors and method, output size, frame and invalid value.
#include "dem/skolvara/skolvara.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "dem/lib/strformat.h"
#include "dem/lib/output_file.h"

namespace {

// Whether a reduction method suits the depth (else the rough one runs).
bool reductionSuits(int method, int depth) {
  switch (method) {
    case 1: case 2: case 3: case 6: return true;
    case 4: case 10: case 11: case 12: return depth != 24;
    case 5: case 8: case 9: return depth != 24 && depth != 32;
    case 7: return depth == 32;
    default: return false;
  }
}

// The bytes the run holds for its rows, as skolvaraRun, Reducer and
// Enlarger size them (a double: the factors may make it huge).
double memoryNeed(const ARGSSCALE& a, const STAT& sin, const STAT& sout) {
  const double inCols = static_cast<double>(sin.columns), inLines = static_cast<double>(sin.rows);
  const double outCols = static_cast<double>(sout.columns), outLines = static_cast<double>(sout.rows);
  const double fx = a.factor_x, fy = a.factor_y;
  const bool colour = sin.bits == 24;
  // The rows read and their index, the row written and its packed bytes.
  double need = inCols * 4 + inLines * 8 + outCols * 8;
  if (a.enlarge) {
    const double windows = a.mask_given ? 2 : 1;
    // Five input rows per raster, the factor_y output rows (each once more
    // per colour byte), the kernel's positions of every output column and
    // line.
    need += windows * (5 * inCols * 4 + inLines * 8) + fy * outCols * 4 * (colour ? 4 : 1) +
            (outCols + outLines) * 16;
    if (colour) need += 15 * inCols * 4 + 3 * inLines * 8;
  } else {
    // factor_y input rows (each once more by colour byte), the median's
    // block and the histogram.
    need += fy * inCols * 4 * (colour ? 2 : 1) + (colour ? 3 * outCols * 4 : 0);
    if (a.method == 5) need += fx * fy * 8;
    if (a.method == 8 || a.method == 9) need += 97536.0 * 4;
  }
  return need;
}

}  // namespace

void skolvaraCheckParams(ARGSSCALE* a, COORD* c, STAT* sin, STAT* sout) {
  if (a->factor_x < 1) perrScale("invalid factor <1 for x");
  if (a->factor_y < 1) perrScale("invalid factor <1 for y");
  const int depth = static_cast<int>(sin->bits);
  const int given = a->method;
  if (a->enlarge) {
    const bool known = given >= 1 && given <= 3;
    if (!known) a->method = 2;
    if (a->lsl > 0) {
      printf("    Parameters: enhance by factors %d * %d  enhancement method %d\n", a->factor_x, a->factor_y, a->method);
      if (!known) printf("          Note: selected method %d not supported\n", given);
    }
    sout->columns = static_cast<int64_t>(a->factor_x) * sin->columns;
    sout->rows = static_cast<int64_t>(a->factor_y) * sin->rows;
    c->rea /= a->factor_x;
    c->rno /= a->factor_y;
    // Output pixel centres split each input pixel evenly.
    const double de = (a->factor_x - 1) * 0.5 * c->rea, dn = (a->factor_y - 1) * 0.5 * c->rno;
    c->ulno += dn;
    c->lrno += dn;
    c->ulea -= de;
    c->lrea -= de;
  } else {
    const bool known = given >= 1 && given <= 12;
    const bool suits = known && reductionSuits(given, depth);
    if (!suits) a->method = 2;
    if (a->lsl > 0) {
      printf("    Parameters: reduce by factors %d * %d  reduction method %d\n", a->factor_x, a->factor_y, a->method);
      if (!known)
        printf("          Note: selected method %d not supported\n", given);
      else if (!suits)
        printf("          Note: selected method %d not supported for given image depth %d\n", given, depth);
    }
    sout->columns = sin->columns / a->factor_x;
    sout->rows = sin->rows / a->factor_y;
    a->step_x = (a->factor_x - 1) / 5 + 1;
    a->step_y = (a->factor_y - 1) / 5 + 1;
    const double de = (a->factor_x - 1) * 0.5 * c->rea, dn = (a->factor_y - 1) * 0.5 * c->rno;
    c->ulno -= dn;
    c->lrno -= dn;
    c->ulea += de;
    c->lrea += de;
    c->rea *= a->factor_x;
    c->rno *= a->factor_y;
  }
  sout->inval = a->out_inval_given ? a->out_inval : sin->inval;
  if (a->lsl > 0)
    printf("                Invalid values in input: %8.1f,  in output: %8.1f\n", sin->inval, sout->inval);
  if (sout->columns % 2 != 0 && (depth == 8 || depth == 24 || a->even_columns == 1)) {
    sout->columns += 1;
    c->lrea += c->rea;
  }
  sout->bits = depth;
  if (a->lsl > 0)
    printf("                Output file size will be: %d * %d * %d\n", static_cast<int>(sout->columns),
           static_cast<int>(sout->rows), depth);

  // Refused before any allocation or write: an output a raster file cannot
  // hold, or the run could not make.
  const long long cols = sout->columns, rows = sout->rows;
  if (cols == 0 || rows == 0)
    perrScale(strformat("factors %d * %d leave no pixel of the %lld * %lld input", a->factor_x, a->factor_y,
                        static_cast<long long>(sin->columns), static_cast<long long>(sin->rows))
                  .c_str());
  // The header's width and height are 32-bit words, and so is a row's length
  // in bytes.
  if (cols > INT_MAX || rows > INT_MAX || cols * (depth / 8) > INT_MAX)
    perrScale(strformat("output of %lld * %lld pixels is more than a raster file holds", cols, rows).c_str());
  const double need = memoryNeed(*a, *sin, *sout), have = static_cast<double>(memoryLimitBytes());
  if (need > have)
    perrScale(strformat("output of %lld * %lld pixels needs %.1f GB of memory, more than the %.1f GB this run may have",
                        cols, rows, need / 1e9, have / 1e9)
                  .c_str());
}
