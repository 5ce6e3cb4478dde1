// tolkavar: changes the values of a raster file by one rule inside an
// optional window and writes them with the input's frame and new statistics.
#include "dem/lib/demtools.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/options.h"
#include "dem/lib/raster_utils.h"
#include "dem/tolkavar/tolkavarPairs.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Applies one value rule to the pixels of a raster inside a window and writes the result with
// fresh statistics. main first peeks at the depth, because several options take three times as
// many values for 24 bits, and lets tolkavar_parse_input collect the options in ARGS. After the
// raster is read, tolkavar_update_procedure settles the invalid values, the pixel window and the
// ramp gradients, all of which tolkavar_generic needs when it passes the pixels to modify. Header
// and footer are then built from the output statistics, so they have to follow the pixel loop.
constexpr int kTableSize = kValueTableSize;

// The values index mode_flag, and loops over the rules run from SCALE to NMODES - 1. A new rule
// belongs between them and needs its own case in modify, as it would otherwise be treated as
// scaling.
enum Mode { NONE, SCALE, RAMP, CUTOFF, QUAD, FLIP, NEWSET, TABLE, REPLACE, INTERVAL, RESET, HEM, NMODES };

// Carries the options from parsing to the pixel loop. The defaults scale by 1 and add 0, so a call
// without a rule leaves valid values as they are. The field offset serves -s, -q and -a alike,
// which works because these options exclude each other.
struct ARGS {
  int in_inval_given = 0, out_inval_given = 0;
  int mode_flag[NMODES] = {};
  int window_given = 0, map_coords = 0, force8 = 0;
  double in_inval = 0, out_inval = 0;
  double scale = 1, offset = 0;
  double ramp_dx = 0, ramp_dy = 0, ramp_gx = 0, ramp_gy = 0;
  double cut_scale = 1, cut_value = 0;
  double flip[6] = {0, 255, 0, 0, 255, 255};  // a, b, a2, a3, b2, b3
  double newval[3] = {0, 0, 0};
  int pairs = 0;
  int value_table[kTableSize];
  double replacement[3] = {0, 0, 0};
  // The value searched for with -n, but the new value to be set with -m.
  double match[3] = {0, 0, 0};
  // Component k has its upper bound at 2k and its lower one at 2k + 1, so the second component
  // uses entries 2 and 3.
  double bounds[6] = {1, 0, 1, 0, 1, 0};  // upper, lower per component
  double hem[3] = {40, 0, 0.05};
  double area[4] = {0, 0, 0, 0};  // left, top, right, bottom
  int window[4] = {0, 0, 0, 0};   // first column, last column, first row, last row
  int lsl = 1;
  int bigendian = 0;
  int qma = 0;
  int ftype_given = 0, ftype = 100;
  char name[64], revision[64], date[64];
};

void initArgs(ARGS* a) {
  *a = ARGS();
  // Output keeps the byte order of the machine unless -big or -little says otherwise.
  a->bigendian = isBigEndian();
  // Starts as the identity, so that a value which -N does not list is replaced by itself.
  for (int i = 0; i < kTableSize; ++i) a->value_table[i] = i;
  snprintf(a->name, sizeof a->name, "tolkavar");
  snprintf(a->revision, sizeof a->revision, "$Revision: 2.8 $");
  snprintf(a->date, sizeof a->date, "$Date: 2007/11/23 14:44:34 $");
}

void usage() {
  const char* lines[] = {
      "\n SYNTAX:  tolkavar <input> [-options] <output>\n",
      " Option -i defines values of invalid input pixels",
      " Option -o sets invalid value in output image",
      " Option -s sets height scaling factor and offset",
      " Option -q sets offset and delta values for a ramp",
      " Option -t sets height scaling factor and cut off value",
      " Option -a adds offset quadratically",
      " Option -v exchanges two given values",
      " Option -x replaces any value with a new value",
      " Option -n replaces two given values",
      " Option -m replaces values within given interval with new value",
      " Option -r resets values outside given interval with invalid value",
      " Option -h creates a dummy HEM dataset from given DEM dataset",
      " Option -w specifies modification area",
      " Option -p interprets area values as map coordinates instead of pixel coordinates for "
      "geo-referenced input files",
      " Option -b forces 8 bit output",
      " Option -f <ftype> supports setting of Sun Raster file type",
      " Option -version prints versioning info",
      " Default parameters are -s 1 0 -w whole image -lsl 1\n"};
  for (const char* l : lines) puts(l);
}

// The depth of a raster file from its header, 0 when it cannot be read; the
// reading proper and its messages come later.
int peekDepth(const char* path) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return 0;
  unsigned char w[16];
  // A file shorter than the first four header words counts as unreadable, like one that cannot be
  // opened.
  const bool ok = read(fd, w, sizeof w) == static_cast<ssize_t>(sizeof w);
  close(fd);
  if (!ok) return 0;
  // The bytes are put together by hand, so the result does not depend on the byte order of the
  // machine.
  const uint32_t be = static_cast<uint32_t>(w[0]) << 24 | w[1] << 16 | w[2] << 8 | w[3];
  if (be == 0x59a66a95u) return w[12] << 24 | w[13] << 16 | w[14] << 8 | w[15];
  // The magic number read backwards shows a header in reversed byte order. The depth, the fourth
  // word, is then reversed as well: bytes 24 0 0 0 mean 24.
  if (be == 0x956aa659u) return w[15] << 24 | w[14] << 16 | w[13] << 8 | w[12];
  return 0;
}

// Bounds in either order: the larger becomes the upper one.
void setBounds(double* bounds, int comp, double b1, double b2) {
  bounds[2 * comp] = std::max(b1, b2);
  bounds[2 * comp + 1] = std::min(b1, b2);
}

// The depth decides how many values -v, -x, -n, -m and -r take. A depth of 0 from an unreadable
// file is parsed like a single-component raster.
void tolkavar_parse_input(int argc, char** argv, ARGS* a, int depth) {
  // The last word is the output name, so options and their values must end at argc - 2.
  const int last = argc - 2;
  const bool triple = depth == 24;
  // Keeps an option from swallowing the output name: in "in -s 2 out", last is 3, and -s at
  // position 2 with two values would reach 4, so it is refused.
  auto need = [&](int i, int n, const char* msg) {
    if (i + n > last) perr(msg);
  };
  for (int i = 2; i <= last; ++i) {
    const char* o = argv[i];
    if (o[0] != '-') perr("wrong usage (no - sign in front of option)");
    const char letter[3] = {'-', o[1], '\0'};
    auto num = [&](int k) { return numberOption(letter, argv[k]); };
    // The two bounds of a component from arguments k1 and k2, read in order.
    auto bounds = [&](int comp, int k1, int k2) {
      // Read into a variable first, because C++ does not fix the order in which the arguments of a
      // call are evaluated. With two bad numbers the first is the one reported.
      const double b1 = num(k1);
      setBounds(a->bounds, comp, b1, num(k2));
    };
    // The long options are tested before the switch on the letter; otherwise -big would act as -b,
    // -qma as -q and -version as -v.
    if (strstr(o, "-lsl")) {
      need(i, 1, " option -lsl needs one parameter");
      a->lsl = wholeOption("-lsl", argv[++i]);
      continue;
    }
    if (strstr(o, "-big")) {
      a->bigendian = 1;
      continue;
    }
    if (strstr(o, "-little")) {
      a->bigendian = 0;
      continue;
    }
    if (strstr(o, "-qma")) {
      a->qma = 1;
      continue;
    }
    // Relies on printVersion not returning, since the word would otherwise go on to the case for
    // -v.
    if (strstr(o, "-version")) printVersion(a->name, a->revision, a->date);
    switch (o[1]) {
      case 'i':
        need(i, 1, " option -i needs one parameter");
        a->in_inval_given = 1;
        a->in_inval = num(++i);
        break;
      case 'o':
        need(i, 1, " option -o needs one parameter");
        a->out_inval_given = 1;
        a->out_inval = num(++i);
        break;
      case 's':
        need(i, 2, " option -s needs two parameters");
        a->mode_flag[SCALE] = 1;
        a->scale = num(i + 1);
        a->offset = num(i + 2);
        i += 2;
        break;
      case 'q':
        need(i, 3, " option -q needs three parameters");
        a->mode_flag[RAMP] = 1;
        a->offset = num(i + 1);
        a->ramp_dx = num(i + 2);
        a->ramp_dy = num(i + 3);
        i += 3;
        break;
      case 't':
        need(i, 2, " option -t needs two parameters");
        a->mode_flag[CUTOFF] = 1;
        a->cut_scale = num(i + 1);
        a->cut_value = num(i + 2);
        i += 2;
        break;
      case 'a':
        need(i, 1, " option -a needs one parameter");
        a->mode_flag[QUAD] = 1;
        a->offset = num(++i);
        break;
      case 'v':
        a->mode_flag[FLIP] = 1;
        if (triple) {
          need(i, 6, " option -v needs six parameters");
          // With -v 1 2 3 4 5 6 the first triple lands in entries 0, 2 and 3, the second in 1, 4
          // and 5. Entries 0 and 1 thus hold the pair in the single-component form too.
          a->flip[0] = num(i + 1);
          a->flip[2] = num(i + 2);
          a->flip[3] = num(i + 3);
          a->flip[1] = num(i + 4);
          a->flip[4] = num(i + 5);
          a->flip[5] = num(i + 6);
          i += 6;
        } else {
          need(i, 2, " option -v needs two parameters");
          a->flip[0] = num(i + 1);
          a->flip[1] = num(i + 2);
          i += 2;
        }
        break;
      case 'x':
        a->mode_flag[NEWSET] = 1;
        if (triple) {
          need(i, 3, " option -x needs three parameters");
          for (int k = 0; k < 3; ++k) a->newval[k] = num(i + 1 + k);
          i += 3;
        } else {
          need(i, 1, " option -x needs one parameter");
          a->newval[0] = num(++i);
        }
        break;
      case 'N':
        need(i, 1, " option -N needs one parameter");
        a->mode_flag[TABLE] = 1;
        // The pairs are entered into the identity table from initArgs; the returned count just
        // feeds the report.
        a->pairs = readValuePairs(argv[++i], a->value_table);
        break;
      case 'n':
        a->mode_flag[REPLACE] = 1;
        if (triple) {
          need(i, 6, " option -n needs six parameters");
          for (int k = 0; k < 3; ++k) {
            a->match[k] = num(i + 1 + k);
            a->replacement[k] = num(i + 4 + k);
          }
          i += 6;
        } else {
          need(i, 2, " option -n needs two parameters");
          a->match[0] = num(i + 1);
          a->replacement[0] = num(i + 2);
          i += 2;
        }
        break;
      case 'm':
        a->mode_flag[INTERVAL] = 1;
        if (triple) {
          need(i, 9, " option -m needs nine parameters");
          // The three new values come first, then one bound for each component, then the other: -m
          // 9 9 9 10 20 30 40 50 60 gives the first component the bounds 10 and 40.
          for (int k = 0; k < 3; ++k) {
            a->match[k] = num(i + 1 + k);
            bounds(k, i + 4 + k, i + 7 + k);
          }
          i += 9;
        } else {
          need(i, 3, " option -m needs three parameters");
          a->match[0] = num(i + 1);
          bounds(0, i + 2, i + 3);
          i += 3;
        }
        break;
      case 'r':
        a->mode_flag[RESET] = 1;
        if (triple) {
          need(i, 6, " option -r needs six parameters");
          // The bounds are grouped by triple, not by component, so the partner of a value stands
          // three places later.
          for (int k = 0; k < 3; ++k) bounds(k, i + 1 + k, i + 4 + k);
          i += 6;
        } else {
          need(i, 2, " option -r needs two parameters");
          bounds(0, i + 1, i + 2);
          i += 2;
        }
        break;
      case 'h':
        need(i, 3, " option -h needs 3 parameters");
        a->mode_flag[HEM] = 1;
        for (int k = 0; k < 3; ++k) a->hem[k] = num(i + 1 + k);
        i += 3;
        break;
      case 'w':
        need(i, 4, " option -w needs 4 parameters");
        a->window_given = 1;
        for (int k = 0; k < 4; ++k) a->area[k] = decimalOption("-w", argv[i + 1 + k]);
        i += 4;
        break;
      case 'p':
        a->map_coords = 1;
        // Whether the raster has a footer to place the window by is not known yet; main tests that
        // after reading.
        break;
      case 'b':
        a->force8 = 1;
        break;
      case 'f':
        need(i, 1, " option -f needs one parameter");
        a->ftype_given = 1;
        a->ftype = wholeOption("-f", argv[++i]);
        break;
      default:
        perr("unrecognised option");
    }
  }
  int modes = 0;
  // Counts flags, not words: the same rule given twice passes, and its later values hold. The
  // settings -i, -o, -w, -p, -b and -f do not count as rules.
  for (int m = SCALE; m < NMODES; ++m) modes += a->mode_flag[m];
  if (modes > 1) perr("options -s, -q, -t, -a, -v, -x, -N, -n, -m, -r,  and -h are exclusive");
}

// Window bounds from map or pixel coordinates; values beyond the int range
// (a zero spacing among them) keep to its ends.
int toIndex(double v) {
  // True for NaN alone, such as 0 / 0 from a zero spacing. It must be caught here, since NaN
  // passes both range tests below and its conversion to int is undefined.
  if (!(v == v)) return 0;
  if (v >= INT_MAX) return INT_MAX;
  if (v <= INT_MIN) return INT_MIN;
  // Cuts towards zero, so 4.9 gives 4 and -0.5 gives 0.
  return static_cast<int>(v);
}

// The parser has refused more than one rule, so the first flag found is the rule. NONE ends in the
// scaling branch of modify.
int mode(const ARGS* a) {
  for (int m = SCALE; m < NMODES; ++m)
    if (a->mode_flag[m]) return m;
  return NONE;
}

// Expects out to be a copy of in, as it takes size, depth and default invalid value from it. The
// report depends on lsl, but window, gradients and invalid values are set in either case.
void tolkavar_update_procedure(ARGS* a, COORD* c, STAT* in, STAT* out) {
  // A 24 bit raster keeps its depth even with -b.
  if (a->force8 && (out->bits == 16 || out->bits == 32)) out->bits = 8;
  // Without -o and -i, the invalid values recorded in the statistics stay in force.
  if (!a->out_inval_given) a->out_inval = out->inval;
  if (!a->in_inval_given) a->in_inval = in->inval;
  const int m = mode(a);
  const bool triple = out->bits == 24;
  auto t = [](double v) { return static_cast<int>(v); };
  if (a->lsl > 0) {
    printf("    Parameters: flip %d  newset %d  replace %d  interval %d  reset %d  hem %d\n", a->mode_flag[FLIP],
           a->mode_flag[NEWSET], a->mode_flag[REPLACE], a->mode_flag[INTERVAL], a->mode_flag[RESET],
           a->mode_flag[HEM]);
    printf("                scale %f  offset %f\n", a->scale, a->offset);
    switch (m) {
      case RAMP:
        printf("                center offset %f deltas x,y %f %f\n", a->offset, a->ramp_dx, a->ramp_dy);
        break;
      case CUTOFF:
        printf("                scale %f above cutoff %f\n", a->cut_scale, a->cut_value);
        break;
      case QUAD:
        printf("                offset to be added quadratically\n");
        break;
      case FLIP:
        if (triple)
          printf("                value triple %d %d %d to be exchanged with %d %d %d\n", t(a->flip[0]), t(a->flip[2]),
                 t(a->flip[3]), t(a->flip[1]), t(a->flip[4]), t(a->flip[5]));
        else
          printf("                value %f to be exchanged with %f\n", a->flip[0], a->flip[1]);
        break;
      case NEWSET:
        if (triple)
          printf("                newval triple %d %d %d\n", t(a->newval[0]), t(a->newval[1]), t(a->newval[2]));
        else
          printf("                newval %f\n", a->newval[0]);
        break;
      case TABLE:
        printf("                %d values to be replaced\n", a->pairs);
        break;
      case REPLACE:
        if (triple)
          printf("                value triple %d %d %d to be replaced by %d %d %d\n", t(a->match[0]), t(a->match[1]),
                 t(a->match[2]), t(a->replacement[0]), t(a->replacement[1]), t(a->replacement[2]));
        else
          printf("                value %f to be replaced by %f\n", a->match[0], a->replacement[0]);
        break;
      case INTERVAL:
        if (triple)
          printf("                values within triple %d %d %d - %d %d %d to be replaced by %d %d %d\n",
                 t(a->bounds[0]), t(a->bounds[2]), t(a->bounds[4]), t(a->bounds[1]), t(a->bounds[3]),
                 t(a->bounds[5]), t(a->match[0]), t(a->match[1]), t(a->match[2]));
        else
          printf("                values within %f - %f to be replaced by %f\n", a->bounds[0], a->bounds[1],
                 a->match[0]);
        break;
      case RESET:
        if (triple)
          printf("                values outside triple %d %d %d - %d %d %d to be reset to %d\n", t(a->bounds[0]),
                 t(a->bounds[2]), t(a->bounds[4]), t(a->bounds[1]), t(a->bounds[3]), t(a->bounds[5]),
                 t(a->out_inval));
        else
          printf("                values outside %f - %f to be reset to %f\n", a->bounds[0], a->bounds[1],
                 a->out_inval);
        break;
      case HEM:
        printf("                dummy HEM to be created with %f  %f  %f\n", a->hem[0], a->hem[1], a->hem[2]);
        break;
      default:
        break;
    }
  }
  int* w = a->window;
  if (!a->window_given) {
    w[0] = 0;
    w[1] = static_cast<int>(out->columns) - 1;
    w[2] = 0;
    w[3] = static_cast<int>(out->rows) - 1;
  } else if (!a->map_coords) {
    const double left = a->area[0], top = a->area[1], right = a->area[2], bottom = a->area[3];
    if (left > right || top > bottom) perr("ERROR: Given input area is inconsistent");
    // The option gives left, top, right, bottom, but the window is stored as columns and then
    // rows: -w 10 20 30 40 becomes 10, 30, 20, 40.
    w[0] = toIndex(left);
    w[1] = toIndex(right);
    w[2] = toIndex(top);
    w[3] = toIndex(bottom);
  } else {
    const double left = a->area[0], top = a->area[1], right = a->area[2], bottom = a->area[3];
    if (a->lsl > 0) printf("                area  %f %f  %f %f\n", left, top, right, bottom);
    // Northings fall from top to bottom, so the order test for the rows is the reverse of the one
    // for pixel coordinates.
    if (left > right || bottom > top) perr("ERROR: Given input area is inconsistent");
    // With a west corner of 10 and a spacing of 0.5, a left of 12 gives column 4 and a right of 13
    // gives column 6, which still belongs to the window. Rows count downwards from the north
    // corner.
    w[0] = toIndex((left - c->ulea) / c->rea);
    w[1] = toIndex((right - c->ulea) / c->rea);
    w[2] = toIndex((c->ulno - top) / c->rno);
    w[3] = toIndex((c->ulno - bottom) / c->rno);
  }
  // Worked out in double, because toIndex may return the ends of the int range and their
  // difference would overflow an int. An empty window gets gradients of 0 instead of a division by
  // zero.
  const double wc = static_cast<double>(w[1]) - w[0] + 1, wr = static_cast<double>(w[3]) - w[2] + 1;
  // The delta is spread over the window: 10 over 100 columns gives 0.1 per column.
  a->ramp_gx = wc > 0 ? a->ramp_dx / wc : 0;
  a->ramp_gy = wr > 0 ? a->ramp_dy / wr : 0;
  if (a->lsl > 0) {
    if (m == RAMP) printf("                               ---> gradients x,y %f %f\n", a->ramp_gx, a->ramp_gy);
    printf("                window ul/lr col/row %d %d  %d %d\n", w[0], w[2], w[1], w[3]);
    if (triple)
      printf("                Invalid values in input: %d %d %d,  in output: %d %d %d\n", t(a->in_inval),
             t(a->in_inval), t(a->in_inval), t(a->out_inval), t(a->out_inval), t(a->out_inval));
    else
      printf("                Invalid values in input: %8.1f,  in output: %8.1f\n", a->in_inval, a->out_inval);
    printf("                Output file size will be: %d * %d * %d\n", static_cast<int>(out->columns),
           static_cast<int>(out->rows), static_cast<int>(out->bits));
  }
  // Set last, so that the statistics carry the invalid values in use on to the report and the
  // footer.
  out->inval = a->out_inval;
  in->inval = a->in_inval;
}

// Gives the new value of one valid pixel; invalid pixels inside the window are replaced by
// tolkavar_generic and do not come here. Column and row matter for RAMP alone.
double modify(const ARGS* a, int m, double v, int col, int row) {
  switch (m) {
    case QUAD:
      // Offset and value add like the sides of a right angle: 3 with offset 4 gives 5. Zero and
      // negative values become the offset itself.
      if (v > 0) {
        const float v2 = static_cast<float>(v) * static_cast<float>(v);
        return std::sqrt(v2 + a->offset * a->offset);
      }
      return a->offset;
    case FLIP:
      // Asks for exact equality, whereas REPLACE accepts a difference below 1e-6.
      if (v == a->flip[0]) return a->flip[1];
      if (v == a->flip[1]) return a->flip[0];
      return v;
    case NEWSET:
      return a->newval[0];
    case REPLACE:
      return std::fabs(v - a->match[0]) < 1e-6 ? a->replacement[0] : v;
    case INTERVAL:
      // Both bounds belong to the interval, the lower one being entry 1.
      return (a->bounds[1] <= v && v <= a->bounds[0]) ? a->match[0] : v;
    case RESET:
      // The bounds themselves are kept: with 2 and 5, the values 2 and 5 stay while 1.9 and 5.1
      // become invalid.
      return (v < a->bounds[1] || v > a->bounds[0]) ? a->out_inval : v;
    case RAMP: {
      // The offset applies unchanged at the middle pixel. For columns 0 to 99 and a gradient of
      // 0.1, column 50 gets nothing extra, column 0 gets -5 and column 99 gets +4.9.
      const int hw = (a->window[1] - a->window[0] + 1) / 2;
      const int hh = (a->window[3] - a->window[2] + 1) / 2;
      return v + a->offset + (col - a->window[0] - hw) * a->ramp_gx + (row - a->window[2] - hh) * a->ramp_gy;
    }
    // With scale 0.5 and cut-off 100, 120 becomes 110.
    case CUTOFF:
      // The part of a value above the cut-off is scaled; lower values stay.
      return v >= a->cut_value ? (v - a->cut_value) * a->cut_scale + a->cut_value : v;
    case HEM: {
      // The default values 40, 0 and 0.05 turn a height of 600 into 30 and then into the root of
      // 1600 + 900, which is 50. Heights at or below hem[1] give the size of hem[0].
      const double e = std::max(0.0, v - a->hem[1]) * a->hem[2];
      return std::sqrt(a->hem[0] * a->hem[0] + e * e);
    }
    case TABLE:
      // Whole values within the table take their listed replacement.
      if (v >= 0 && v < kTableSize && v == std::floor(v)) return a->value_table[static_cast<int>(v)];
      return v;
    // Serves SCALE and also NONE, where the defaults 1 and 0 return the value itself.
    default:
      return v * a->scale + a->offset;
  }
}

// Float results beyond the float range are held to it.
float toFloat(double v) {
  // Converting a double beyond the float range is undefined in C++, hence the test before the
  // cast. NaN fails both comparisons and is passed on as NaN.
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(v);
}

// Works in two passes: the first applies the rule and counts changes, the second fixes the final
// values and gathers statistics from them. The matrices in and out must be separate, since each
// new value is compared with its input. The result is the number of changed pixels.
long tolkavar_generic(ARGS* a, float** in, float** out, STAT* sin, STAT* sout, int inDepth) {
  const int m = mode(a);
  const int* w = a->window;
  const long cols = static_cast<long>(sin->columns), rows = static_cast<long>(sin->rows);
  int step = 1;
  setstep(rows, &step);
  if (a->lsl > 0) printf("   ");
  long modified = 0;
  for (long r = 0; r < rows; ++r) {
    if (a->lsl > 0 && r % step == 0) {
      printf(" %ld", r + 1);
      fflush(stdout);
    }
    for (long c = 0; c < cols; ++c) {
      const double v = in[r][c];
      // The window limits are inclusive and are not cut to the raster, so parts of a window
      // outside it just match no pixel. Pixels outside the window are copied as they are, invalid
      // ones included.
      if (c < w[0] || c > w[1] || r < w[2] || r > w[3]) {
        out[r][c] = in[r][c];
        continue;
      }
      double res;
      // Comes before the rule, so that an invalid value is not scaled or shifted: with invalid 0
      // and an added offset of 5, a 0 becomes the output's invalid value and not 5.
      if (std::fabs(v - a->in_inval) <= 1e-6)
        res = a->out_inval;
      else
        res = modify(a, m, v, static_cast<int>(c), static_cast<int>(r));
      out[r][c] = toFloat(res);
      // Compared as floats and before the rounding of the second pass.
      if (out[r][c] != in[r][c]) ++modified;
    }
  }

  // Statistics of what will be written.
  const bool bytes = inDepth == 8;
  const double inval = bytes ? static_cast<float>(std::trunc(a->out_inval)) : a->out_inval;
  // Without a valid pixel these starting values remain as maximum and minimum, while mean and
  // deviation stay 0.
  double mx = -32767, mn = 32767, sum = 0, sum2 = 0, n = 0, ninval = 0;
  for (long r = 0; r < rows; ++r) {
    for (long c = 0; c < cols; ++c) {
      // A reference, so that the held and rounded value goes back into the matrix that main
      // writes.
      float& o = out[r][c];
      // Halves are rounded up and the range is held to a byte: 12.5 becomes 13, 300 becomes 255
      // and -3 becomes 0.
      if (bytes) o = o < 0 ? 0.0f : (o > 255 ? 255.0f : std::floor(o + 0.5f));
      const double v = o;
      if (std::fabs(v - inval) > 1e-6) {
        if (v > mx) mx = v;
        if (v < mn) mn = v;
        sum += v;
        sum2 += static_cast<float>(o * o);
        n += 1;
      } else {
        ninval += 1;
      }
    }
  }
  if (a->lsl > 0) printf(" %ld\n", rows);
  sout->max = mx;
  sout->min = mn;
  sout->mean = 0;
  sout->std = 0;
  // The count is kept as a double; the test means at least one valid pixel and guards the
  // divisions.
  if (n > 0.5) {
    sout->mean = sum / n;
    // Mean of the squares minus square of the mean: 2 and 4 give 10 - 9 = 1. Rounding can push the
    // difference for nearly equal values just below zero, where the root would be NaN.
    sout->std = std::sqrt(std::max(0.0, sum2 / n - sum * sum / (n * n)));
  }
  sout->npix = n;
  sout->ninval = ninval;
  if (a->lsl > 0) {
    printf("    Max %f  Min %f  Mean %f  Std %f\n", sout->max, sout->min, sout->mean, sout->std);
    printf("    Value of invalids %f  Number of invalids %f\n", sout->inval, sout->ninval);
    if (m == NEWSET || m == FLIP || m == RESET || m == INTERVAL || m == REPLACE || m == CUTOFF)
      printf("    Number of modified pixels %ld  from a total of %ld\n", modified, cols * rows);
  }
  return modified;
}

}  // namespace

// Options are parsed before the raster is read in full, so a wrong call fails early. A call
// without arguments prints the usage and returns -1.
int main(int argc, char** argv) {
  setPidName("tolkavar");
  setPerrLead("\t\t");
  static ARGS args;
  initArgs(&args);
  if (argc == 2) {
    if (strcmp(argv[1], "-version") == 0) printVersion(args.name, args.revision, args.date);
    perr("wrong usage - just type tolkavar to find out correct usage");
  }
  if (argc < 2) {
    usage();
    return -1;
  }
  STAT sin, sout;
  COORD coord;
  initStat(&sin);
  initStat(&sout);
  initCoord(&coord);
  memset(coord.geocode, 0, sizeof coord.geocode);
  memset(coord.unit, 0, sizeof coord.unit);
  memset(coord.geocode2, 0, sizeof coord.geocode2);

  tolkavar_parse_input(argc, argv, &args, peekDepth(argv[1]));

  RFHEADER h, oh;
  RFFOOTER foot, ofoot;
  static FINFO finfo;
  // The footer is copied to the output's even when the raster has none, so its bytes have to be
  // defined.
  memset(&foot, 0, sizeof foot);
  // Static, so that the matrices stay reachable when a failure ends the run.
  static float** in = nullptr;
  static float** out = nullptr;
  in = readSrf(argv[1], &h, &foot, &finfo);
  // Types from 1000 up carry a byte-order mark, which the remainder takes off: 1100 counts as 100,
  // a type with a footer.
  const bool hasFooter = h.type % 1000 >= 100 && finfo.footerlength > 0;
  if (hasFooter) {
    // The output carries the frame (a RAW geocode's as read, unless -p
    // places the window by it).
    const std::string head(foot.geocode, 18);
    const bool raw = head.find("RAW") != std::string::npos || head.find("raw") != std::string::npos;
    if (!raw || args.map_coords) checkFooterFrame(&foot, argv[1]);
    footer2info(&foot, &coord, &sin);
    // Brings the spacings to degrees; renormResolNew turns them back before the footer is written.
    norm2deg(&coord.rea, &coord.rno, coord.unit);
    if (args.map_coords) normResolAsRead(foot.unit[0], h.xmax, h.ymax, &coord);
  } else if (args.map_coords) {
    perr("option -p cannot be applied - as image has no footer");
  }
  // Follows footer2info, which fills the same statistics, so that the header has the last word on
  // what both of them set.
  header2stat(&h, &sin);
  copyHeader(&h, &oh);
  // Copied before tolkavar_update_procedure, which then changes depth and invalid value of the
  // output alone.
  copyStat(&sin, &sout);

  tolkavar_update_procedure(&args, &coord, &sin, &sout);

  // Swapping depends on the wanted order against the machine's own, not on the order of the input
  // file.
  finfo.swap_on_write = args.bigendian != isBigEndian() ? 1 : 0;
  out = matrix(static_cast<long>(sout.columns), static_cast<long>(sout.rows), 4);
  if (!out) perr("cannot allocate core");
  tolkavar_generic(&args, in, out, &sin, &sout, h.bpp);

  // The length is taken from the output's depth, which -b may have lowered: 100 columns by 50 rows
  // at 16 bits give 10000 bytes.
  initSrfHeader(&oh, SRF_MAGIC, static_cast<int>(sout.columns), static_cast<int>(sout.rows),
                static_cast<int>(sout.bits),
                static_cast<int>(sout.bits / 8 * sout.columns * sout.rows),
                args.ftype_given ? args.ftype : h.type, h.maptype, h.maplen);
  copyFooter(&foot, &ofoot);
  if (hasFooter) {
    renormResolNew(coord.unit, &coord.rea, &coord.rno);
    // Puts the new statistics into the copied footer, so it has to come after tolkavar_generic has
    // filled them.
    info2footer(&coord, &sout, &ofoot);
  }
  const char* output = argv[argc - 1];
  writeSrf(output, &oh, out, &ofoot, &finfo);
  // Must follow writeSrf, because it patches the type word in the finished file and reads the mark
  // from oh.
  if (args.qma) {
    // The type word keeps the byte-order mark that the writer gave it.
    updateSrfHeader(output, "type", oh.type >= 1000 ? "1100" : "100");
  }
  freeMatrix(in);
  freeMatrix(out);
  freeFinfo(&finfo, h.maplen);
  return 0;
}
