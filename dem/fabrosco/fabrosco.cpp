// fabrosco: a synthetic raster, an inclined plane with elliptic hills,
// optionally geo-referenced with the DEM footer; written row by row.
#include "dem/lib/demtools.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/options.h"
#include "dem/lib/output_file.h"
#include "dem/lib/raster_utils.h"
#include "dem/fabrosco/fabroscoConfig.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Holds the pixel byte order, which starts as the host's own order and is changed by -little or
// -big, and the texts for -version.
struct ARGS {
  int bigendian;
  char name[64];
  char revision[64];
  char date[64];
};

void initArgs(ARGS* a) {
  a->bigendian = isBigEndian();
  snprintf(a->name, sizeof a->name, "fabrosco");
  snprintf(a->revision, sizeof a->revision, "$Revision: 1.4 $");
  snprintf(a->date, sizeof a->date, "$Date: 2006/08/21 15:02:15 $");
}

void usage() {
  const char* lines[] = {
      "\n SYNTAX:  fabrosco [-options] <output>\n",
      " Option -s is to define file size   col row bpp",
      " Option -i is for inclined planes   base addx addy",
      " Option -h is for hilltop creation  top xpos ypos maxr minr dir ",
      " Option -c is to read in configuration file with options",
      " Option -d is for destination system,units,ulcorner,spacings",
      "           e.g. VIZ_TM__UT32____ SE 10 50 1 1",
      " Option -o is to give output value of invalids",
      " Option -version prints versioning info",
      " Default parameters are -s 128 128 8 -i 0 0 0 -o -32767\n"};
  for (const char* l : lines) puts(l);
}

void checkDepth(int bpp) {
  if (bpp != 8 && bpp != 16 && bpp != 32) perr("invalid output depth");
}

// Command line: options, then the output name.
void parseInput(int argc, char** argv, ARGS* args, Settings* s) {
  const int last = argc - 2;  // index of the last option word
  // Ends the run unless n values fit between option i and the output name. For "fabrosco -s 256
  // 256 16 out", argc is 6 and last is 4, so 1 + 3 > 4 is false and the option is accepted.
  auto need = [&](int i, int n, const char* msg) {
    if (i + n > last) perr(msg);
  };
  // Each option moves i past its own values, so a negative value such as the -32767 of -o is not
  // tested as an option.
  for (int i = 1; i <= last; ++i) {
    const char* a = argv[i];
    if (a[0] != '-') perr("wrong usage (no - sign in front of option)");
    // The word options are tested before the switch, which looks at one letter only and has no
    // case for 'l' or 'b'.
    if (strstr(a, "-lsl")) {
      need(i, 1, " option -lsl needs one parameter");
      s->lsl = wholeOption("-lsl", argv[++i]);
    } else if (strstr(a, "-little")) {
      args->bigendian = 0;
    } else if (strstr(a, "-big")) {
      args->bigendian = 1;
    } else {
      switch (a[1]) {
        case 's':
          need(i, 3, " option -s needs 3 parameters");
          s->cols = wholeOption("-s", argv[i + 1]);
          s->rows = wholeOption("-s", argv[i + 2]);
          s->bpp = wholeOption("-s", argv[i + 3]);
          checkDepth(s->bpp);
          i += 3;
          break;
        case 'i':
          need(i, 3, " option -i needs three parameters");
          s->base = numberOption("-i", argv[i + 1]);
          s->addx = numberOption("-i", argv[i + 2]);
          s->addy = numberOption("-i", argv[i + 3]);
          i += 3;
          break;
        case 'h': {
          need(i, 6, " option -h needs six parameters");
          double h[6];
          for (int k = 0; k < 6; ++k) h[k] = numberOption("-h", argv[i + 1 + k]);
          addHill(s, h[0], h[1], h[2], h[3], h[4], h[5]);
          i += 6;
          break;
        }
        case 'c':
          need(i, 1, " option -c needs parameter cfg file name");
          // Only the name is kept here; main reads the file once the whole command line is parsed.
          s->cfg = argv[++i];
          break;
        case 'd': {
          need(i, 6, " option -d needs 6 parameters");
          double d[4];
          // The geocode and unit are words i + 1 and i + 2, so the numbers start at i + 3: west,
          // north, then the east and north spacings.
          for (int k = 0; k < 4; ++k) d[k] = numberOption("-d", argv[i + 3 + k]);
          setDestination(s, argv[i + 1], argv[i + 2], d[0], d[1], d[2], d[3]);
          i += 6;
          break;
        }
        case 'o':
          need(i, 1, " option -o needs one parameter");
          s->inval = numberOption("-o", argv[++i]);
          break;
        default:
          perr("unrecognised option");
      }
    }
  }
}

// Heights to stored values: half away from zero, held to the 16-bit range.
int16_t toShort(double v) {
  // NaN is the one value unequal to itself; it must be caught here because it would pass both
  // range tests and reach the cast.
  if (!(v == v)) return 0;
  const double r = v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
  // The limits are tested while the value is still a double, since casting one outside the 16-bit
  // range is undefined.
  if (r >= 32767) return 32767;
  if (r <= -32768) return -32768;
  return static_cast<int16_t>(r);
}

// Running sums over the stored samples, enough to derive mean and deviation after one pass.
// Invalid samples raise ninval and touch nothing else, so a raster of invalids leaves max and min
// at their starting values.
struct Stats {
  double max = -32767, min = 32767, sum = 0, sum2 = 0, n = 0, ninval = 0;
  void add(double v, bool invalid) {
    if (invalid) {
      ninval += 1;
      return;
    }
    if (v > max) max = v;
    if (v < min) min = v;
    sum += v;
    sum2 += v * v;
    n += 1;
  }
};

// Writes a row of samples of the given size, byte-swapped when asked; a
// failed write ends the run.
void writeRow(int fd, void* buf, size_t n, int item, bool swap, const char* msg, int row, int rows) {
  if (swapWrite(fd, static_cast<char*>(buf), static_cast<int>(n), item, swap ? 1 : 0) != static_cast<int>(n)) {
    printf("\n line %d  total %d\n", row, rows);
    perr(msg);
  }
}

// Formats v into a local buffer and copies 16 bytes to the footer field; the buffer's 17th byte
// stays out of it.
void put(char* field, double v) {
  char buf[17];
  setvalue(v, buf);
  memcpy(field, buf, 16);
}

// The footer's geocode, unit, corners and spacings.
RFFOOTER frameFooter(const Settings& s, double south, double east) {
  RFFOOTER f;
  memset(&f, 0, sizeof f);
  memcpy(f.geocode, s.geocode, 16);
  memcpy(f.unit, s.unit, 2);
  // The settings are const, so renormResol works on copies.
  double re = s.res_e, rn = s.res_n;
  renormResol(s.unit[0], &re, &rn);
  put(f.ul_n, s.north);
  put(f.ul_e, s.west);
  put(f.lr_n, south);
  put(f.lr_e, east);
  put(f.pixsize_n, rn);
  put(f.pixsize_e, re);
  return f;
}

// Adds the statistics to the frame. They are known only after the last row, which is why the
// footer follows the pixels.
void writeFooter(int fd, const Settings& s, double south, double east, const Stats& st,
                 double mean, double std) {
  RFFOOTER f = frameFooter(s, south, east);
  put(f.max, st.max);
  put(f.min, st.min);
  put(f.mean, mean);
  put(f.std, std);
  put(f.inval, s.inval);
  put(f.inval_no, st.ninval);
  memset(f.remainder, ' ', sizeof f.remainder);
  const ssize_t w = write(fd, &f, sizeof f);
  if (w != static_cast<ssize_t>(sizeof f)) {
    printf("    Write of %d footer bytes failed\n", static_cast<int>(sizeof f));
    perr("write of output file footer failed");
  }
}

}  // namespace

int main(int argc, char** argv) {
  setPidName("fabrosco");
  setPerrLead("\t\t");
  ARGS args;
  initArgs(&args);
  if (argc < 2) {
    usage();
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "-version") == 0) printVersion(args.name, args.revision, args.date);
  Settings s;
  parseInput(argc, argv, &args, &s);
  // Runs after the command line is parsed, so sizes, plane, destination and invalid value from the
  // file replace those given as options, while its hills are added to those of -h.
  if (s.cfg) readConfig(&s);
  const char* output = argv[argc - 1];

  // Needed again because readConfig stores a depth without testing it.
  checkDepth(s.bpp);
  // The plane is spread over columns - 1 and rows - 1 pixel steps.
  if (s.cols < 2 || s.rows < 2) perr("ERROR: Given file size needs at least 2 columns and 2 rows");

  // Types above 99 carry a footer: 100, or 200 for 32 bits. Without a destination the type is 1,
  // or 99 for 32 bits.
  const int type = s.dest ? (s.bpp == 32 ? 200 : 100) : (s.bpp == 32 ? 99 : 1);
  if (s.lsl > 0) {
    printf("    Parameters: filetype: %d  filesize in col,row,bpp: %d %d %d\n", type, s.cols, s.rows, s.bpp);
    printf("                plane: base  addx  addy: %5.2f %5.2f %5.2f\n", s.base, s.addx, s.addy);
    for (const Hill& h : s.hills)
      printf("                hill: top x y rx ry dir: %3.2f  %3.2f %3.2f  %3.2f %3.2f  %3.2f\n", h.top,
             h.xpos, h.ypos, h.maxr, h.minr, h.dir);
  }

  double south = 0, east = 0;
  if (s.dest) {
    // Makes the geocode a fixed field of 16 characters: the zero bytes behind a short code become
    // blanks, so "RAW" ends up followed by 13 blanks.
    for (int k = 0; k < 16; ++k) {
      unsigned char c = static_cast<unsigned char>(s.geocode[k]);
      if (c < ' ') c = ' ';
      s.geocode[k] = static_cast<char>(toupper(c));
    }
    s.geocode[16] = '\0';
    // Only all-upper or all-lower spellings match; "Se" is refused. found points into this table,
    // not into s.unit, so s.unit can be overwritten below.
    static const char* units[] = {"DE", "de", "SE", "se", "ME", "me"};
    const char* found = nullptr;
    for (const char* u : units)
      if (strstr(s.unit, u)) found = u;
    if (!found) perr("ERROR: Given destination units not supported");
    s.unit[0] = static_cast<char>(toupper(static_cast<unsigned char>(found[0])));
    s.unit[1] = static_cast<char>(toupper(static_cast<unsigned char>(found[1])));
    s.unit[2] = '\0';
    if (s.lsl > 0) {
      printf("                geo-reference '%s'  pixel units '%s'\n", s.geocode, s.unit);
      printf("                spacings lat,lon:  %f  %f\n", s.res_n, s.res_e);
    }
    // Comes after the report, which therefore still shows the separators. "VIZ_TM__UT32____"
    // becomes "VIZ TM  UT32    ".
    for (int k = 0; k < 16; ++k)
      if (s.geocode[k] == '-' || s.geocode[k] == '_') s.geocode[k] = ' ';
    // Arc seconds are turned into degrees before the extent is computed. Only the spacings are
    // divided, as west and north are already taken in degrees; a spacing of 1 becomes about
    // 0.000278.
    if (s.unit[0] == 'S') {
      memcpy(s.unit, "DE", 3);
      s.res_e /= 3600.0;
      s.res_n /= 3600.0;
    }
    // Tested after the conversion, so for arc seconds the limit is 0.0036. Zero and negative
    // spacings fail here too.
    if (s.res_e < 1e-6 || s.res_n < 1e-6) perr("ERROR: Given resolutions too small");
    // A RAW raster has no position: all four corner values are 0, south and east from their
    // initial values.
    if (strstr(s.geocode, "RAW")) {
      s.west = s.north = 0;
    } else {
      // The extent counts whole pixels, cols and not cols - 1: from west 10, 128 columns of 1/3600
      // degree reach 10.0356.
      east = s.west + s.cols * s.res_e;
      south = s.north - s.rows * s.res_n;
    }
    if (s.lsl > 0) {
      printf("                covered area  NW lat,lon: %f  %f\n", s.north, s.west);
      printf("                              SE lat,lon: %f  %f\n", south, east);
      printf("                invalid values in output: %f\n", s.inval);
    }
  }

  const size_t bytes = static_cast<size_t>(s.cols) * static_cast<size_t>(s.bpp / 8);
  // Rows of 8-bit samples are padded to an even length, so 127 columns take 128 bytes. The wider
  // depths are even already.
  const size_t rowLen = s.bpp == 8 ? bytes + bytes % 2 : bytes;
  std::vector<unsigned char> row8;
  std::vector<int16_t> row16;
  std::vector<float> row32;
  try {
    // The zero fill also sets the pad byte, which the pixel loop does not write.
    row8.assign(rowLen, 0);
    row16.resize(static_cast<size_t>(s.cols));
    row32.resize(static_cast<size_t>(s.cols));
  } catch (const std::bad_alloc&) {
    perr("cannot allocate core");
  }

  if (type > 99) {
    const RFFOOTER f = frameFooter(s, south, east);
    double re = s.res_e, rn = s.res_n;
    renormResol(s.unit[0], &re, &rn);
    checkFooterSpacing(&f, s.cols, s.rows, output, re, rn);
  }
  // The raster gets its final name only through commitOutputFile at the end, so header, rows and
  // footer must all be written before that call.
  const int fd = createOutputFile(output);
  if (fd < 0) perr("can't open file for output");
  // Pixels are swapped when the requested order differs from the host's, whichever way round that
  // is.
  const bool swap = args.bigendian != isBigEndian();
  const bool littlePixels = args.bigendian == 0;
  // The data length uses the padded rows. Adding 1000 to the type marks little-endian pixels, so a
  // 32-bit geo-referenced raster becomes 1200.
  RFHEADER h;
  initSrfHeader(&h, SRF_MAGIC, s.cols, s.rows, s.bpp, static_cast<int>(rowLen * static_cast<size_t>(s.rows)),
                type + (littlePixels ? 1000 : 0), 0, 0);
  // The header is big-endian whatever -little or -big says; those options govern the pixels alone.
  if (!isBigEndian()) swapHeader(&h);
  if (write(fd, &h, sizeof h) != static_cast<ssize_t>(sizeof h)) perr("write of output file header failed");

  int step = 1;
  setstep(s.rows, &step);
  if (s.lsl > 0) printf("   ");
  Stats st;
  for (int y = 0; y < s.rows; ++y) {
    if (s.lsl > 0 && y % step == 0) {
      printf(" %d", y + 1);
      fflush(stdout);
    }
    // Depends on the row only, so it is computed once per row. It runs from 0 in the first row to
    // the full addy in the last; the check for at least 2 rows keeps the divisor from being 0.
    const double ramp = static_cast<float>(y) / static_cast<float>(s.rows - 1) * s.addy;
    for (int x = 0; x < s.cols; ++x) {
      const double plane = s.base + s.addx * (static_cast<float>(x) / static_cast<float>(s.cols - 1));
      double hills = 0;
      for (const Hill& hl : s.hills) {
        // Turns the offset from the hilltop into the hill's own axes, u along maxr and v along
        // minr. Rows count downwards, so ypos - y makes up positive and dir turns
        // counter-clockwise from the column direction: at dir 90, u is (ypos - y) * a.
        const double u = (hl.cosd * (x - hl.xpos) + hl.sind * (hl.ypos - y)) * hl.a;
        const double v = (hl.cosd * (hl.ypos - y) - hl.sind * (x - hl.xpos)) * hl.b;
        hills += hl.top * std::exp(-u * u - v * v);
      }
      const double value = plane + ramp + hills;
      const int16_t v16 = toShort(value);
      const size_t xi = static_cast<size_t>(x);
      if (s.bpp == 8) {
        // Rounded first, then held to 0..255: a height of 300 is stored as 255 and -5 as 0.
        row8[xi] = static_cast<unsigned char>(v16 < 0 ? 0 : (v16 < 256 ? v16 : 255));
        // Statistics take the stored sample, not the computed height, so they describe the file's
        // contents. The default invalid value -32767 cannot match an 8-bit sample.
        st.add(row8[xi], row8[xi] == s.inval);
      } else if (s.bpp == 16) {
        row16[xi] = v16;
        st.add(v16, v16 == s.inval);
      } else {
        row32[xi] = static_cast<float>(value);
        // The tolerance absorbs the rounding to float: an invalid value of 0.1 is not exactly
        // equal to its stored sample.
        st.add(row32[xi], std::fabs(row32[xi] - s.inval) <= 1e-6);
      }
    }
    if (s.bpp == 8)
      writeRow(fd, row8.data(), rowLen, 1, false, "write 8 bit data failed", y, s.rows);
    else if (s.bpp == 16)
      writeRow(fd, row16.data(), rowLen, 2, swap, "write 16 bit data failed", y, s.rows);
    else
      writeRow(fd, row32.data(), rowLen, 4, swap, "write 32 bit data failed", y, s.rows);
  }
  double mean = 0, std = 0;
  // Without a valid sample there is nothing to divide by, and mean and deviation stay 0.
  if (st.n > 0.5) {
    mean = st.sum / st.n;
    // Mean of squares minus square of the mean: samples 2 and 4 give 20/2 - 36/4 = 1. Rounding can
    // push the difference slightly below 0 on a flat raster, and the max keeps the root from
    // becoming NaN.
    std = std::sqrt(std::max(0.0, st.sum2 / st.n - st.sum * st.sum / (st.n * st.n)));
  }
  if (s.lsl > 0) {
    printf(" %d\n", s.rows);
    printf("    Max %f  Min %f  Mean %f  Std %f\n", st.max, st.min, mean, std);
    printf("    Value of invalids %f  Number of invalids %f\n", s.inval, st.ninval);
  }
  if (type > 99) writeFooter(fd, s, south, east, st, mean, std);
  if (!commitOutputFile(fd)) perr("can't write output file");
  return 0;
}
