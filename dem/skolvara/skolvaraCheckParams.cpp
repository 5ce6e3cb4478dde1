// skolvara: factors and method, output size, frame and invalid value.
#include "dem/skolvara/skolvara.h"

#include <cstdio>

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
}
