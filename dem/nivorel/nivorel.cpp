// nivorel: converts the heights of a geographic DEM between mean sea level
// and the ellipsoid with a grid of geoid undulations.
#include "dem/lib/demtools.h"
#include "dem/lib/interpol.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/options.h"
#include "dem/lib/raster_utils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The initial values are the behaviour without options: the undulation is added, no offset, depth
// as in the DEM. in_inval and out_inval count only when their _given flag is set, because 0 is
// itself a possible invalid value.
struct ARGS {
  int in_inval_given = 0, out_inval_given = 0;
  int float_out = 0;
  int add_geoid = 1;
  double in_inval = 0, out_inval = 0;
  double height_offset = 0;
  int lsl = 1;
  int bigendian = 0;
  char name[64], revision[64], date[64];
};

void initArgs(ARGS* a) {
  *a = ARGS();
  // Starting from the byte order of this machine means the output is written unswapped unless -big
  // or -little asks for the other order.
  a->bigendian = isBigEndian();
  snprintf(a->name, sizeof a->name, "nivorel");
  snprintf(a->revision, sizeof a->revision, "$Revision: 2.4 $");
  snprintf(a->date, sizeof a->date, "$Date: 2007/05/08 14:17:59 $");
}

void usage() {
  const char* lines[] = {"\n SYNTAX:  nivorel <input1> <input2> [-options] <output>",
                         "                     DEM     GEOID",
                         " Option -g is to subtract geoid undulation",
                         " Option -h is to add given constant height to output",
                         " Option -i is to give value of invalids",
                         " Option -o is to give output value of invalids",
                         " Option -f is to force float values as output",
                         " Option -version prints versioning info",
                         " Defaults: add geoid undulation -h 0 \n"};
  for (const char* l : lines) puts(l);
}

// Options stand between the two inputs and the output name, so they occupy the indices 3 to argc -
// 2. With argc 4 the loop has nothing to do.
void nivorelParseInput(int argc, char** argv, ARGS* a) {
  const int last = argc - 2;
  // A parameter must lie before the output name. For "nivorel dem geo -h out" argc is 5 and last
  // is 3, so the parameter of -h would be index 4 and is refused instead of swallowing "out".
  auto need = [&](int i, const char* msg) {
    if (i + 1 > last) perr(msg);
  };
  for (int i = 3; i <= last; ++i) {
    const char* o = argv[i];
    if (o[0] != '-') perr("nivorelParseInput: wrong usage (no - sign in front of option)");
    // The long names are matched first, since the switch looks at one letter only and has no case
    // for l, b or v.
    if (strstr(o, "-lsl")) {
      need(i, " option -lsl needs one parameter");
      a->lsl = wholeOption("-lsl", argv[++i]);
    } else if (strstr(o, "-big")) {
      a->bigendian = 1;
    } else if (strstr(o, "-little")) {
      a->bigendian = 0;
    } else if (strstr(o, "-version")) {
      printVersion(a->name, a->revision, a->date);
    } else {
      switch (o[1]) {
        case 'f': a->float_out = 1; break;
        case 'g': a->add_geoid = 0; break;
        case 'h':
          need(i, " option -h needs one parameter");
          // Stepping i past the parameter lets a negative offset such as -5 through without its
          // being taken for an option.
          a->height_offset = numberOption("-h", argv[++i]);
          break;
        case 'i':
          need(i, " option -i needs one parameter");
          a->in_inval_given = 1;
          a->in_inval = numberOption("-i", argv[++i]);
          break;
        case 'o':
          need(i, " option -o needs one parameter");
          a->out_inval_given = 1;
          a->out_inval = wholeOption("-o", argv[++i]);
          break;
        default: perr("unrecognised option");
      }
    }
  }
}

struct Grid {
  float** v;
  int width, height;
  double inval;
  bool global;  // spans 360 degrees of longitude: columns wrap around
};

// A plain cast truncates towards zero: -0.3 would give 0, while calc_value needs -1 there to see
// that the left neighbour lies outside.
int floorIndex(double x) { return static_cast<int>(std::floor(x)); }

// The undulation at grid position (x, y) in cells, each value standing for
// the centre of its cell; false when there is none (outside the grid or an
// invalid cell). The four values around the position are weighted; at the
// edges of a grid that does not span the globe the edge values are
// repeated, and an invalid neighbour takes the value of the cell holding the
// position.
bool calc_value(const Grid& g, double x, double y, double* u) {
  // Written as a negation so that a NaN position, for which every comparison is false, is refused
  // too.
  if (!(x >= 0 && x < g.width && y >= 0 && y < g.height)) return false;
  const int r = floorIndex(y), k = floorIndex(x);
  const double f = g.v[r][k];
  if (std::fabs(f - g.inval) <= 1e-6) return false;
  // Centres lie at half cells, so the shift makes whole numbers fall on centres. For x = 2.3, xc
  // is 1.8, giving columns 1 and 2 with tx = 0.8, that is, close to the centre of column 2 at 2.5.
  const double xc = x - 0.5, yc = y - 0.5;
  int k0 = floorIndex(xc), k1 = k0 + 1;
  int r0 = floorIndex(yc), r1 = r0 + 1;
  // The fractions must be taken before the indices are wrapped or clamped below; afterwards the
  // difference to k0 or r0 would no longer lie between 0 and 1.
  const double tx = xc - k0, ty = yc - r0;
  if (g.global) {
    // West of the first centre k0 is -1 and becomes the last column; east of the last centre k1
    // equals the width and becomes column 0.
    k0 = (k0 + g.width) % g.width;
    k1 = k1 % g.width;
  } else {
    // For x = 0.2, k0 is -1 and k1 is 0; clamping makes both 0, so the edge value is used whatever
    // the weight.
    k0 = std::max(k0, 0);
    k1 = std::min(k1, g.width - 1);
  }
  // Rows are clamped even in a global grid, as nothing wraps over the poles.
  r0 = std::max(r0, 0);
  r1 = std::min(r1, g.height - 1);
  double q[4] = {g.v[r0][k0], g.v[r0][k1], g.v[r1][k0], g.v[r1][k1]};
  // f was found valid above, so no invalid marker can enter the weighted sum.
  for (double& s : q)
    if (std::fabs(s - g.inval) <= 1e-6) s = f;
  double w[4];
  calcWeightsBi(tx, ty, w);
  *u = w[0] * q[0] + w[1] * q[1] + w[2] * q[2] + w[3] * q[3];
  return true;
}

// footer2info comes first because the two calls after it work on the coordinates in c.
void readFrame(RFFOOTER* foot, RFHEADER* h, COORD* c, STAT* s) {
  footer2info(foot, c, s);
  norm2deg(&c->rea, &c->rno, c->unit);
  normResolAsRead(foot->unit[0], h->xmax, h->ymax, c);
}

void clearCoord(COORD* c) {
  // Clearing has to precede initCoord, or it would wipe out what that call sets.
  memset(c, 0, sizeof *c);
  initCoord(c);
}

}  // namespace

int main(int argc, char** argv) {
  setPidName("nivorel");
  setPerrLead("\t\t");
  long start = static_cast<long>(time(nullptr));
  ARGS args;
  initArgs(&args);
  if (argc == 2) {
    if (strcmp(argv[1], "-version") == 0) printVersion(args.name, args.revision, args.date);
    perr("wrong usage - just type nivorel to find out correct usage");
  }
  if (argc < 2) {
    usage();
    return -1;
  }
  if (argc == 3) perr("wrong usage - just type nivorel to find out correct usage");
  COORD cdem, cgeo, cout;
  STAT sdem, sgeo, sout;
  clearCoord(&cdem);
  clearCoord(&cgeo);
  clearCoord(&cout);
  initStat(&sdem);
  initStat(&sgeo);
  initStat(&sout);
  nivorelParseInput(argc, argv, &args);

  RFHEADER hdem, hgeo, hout;
  RFFOOTER fdem, fgeo, fout;
  static FINFO idem, igeo, iout;
  memset(&fdem, 0, sizeof fdem);
  memset(&fgeo, 0, sizeof fgeo);
  // Static, so that the matrices stay reachable when a failure ends the run.
  static float** dem = nullptr;
  static float** geo = nullptr;
  static float** out = nullptr;
  dem = readSrf(argv[1], &hdem, &fdem, &idem);
  header2stat(&hdem, &sdem);
  // The output keeps the DEM's map length in its header, so the same length is used here, in
  // initSrfHeader and when freeing.
  initFinfo(&iout, hdem.maplen);
  // The remainder drops the thousands of the type, so 1100 is judged like 100.
  if (hdem.type % 1000 < 100 || idem.footerlength <= 0)
    perr("nivorel: first input file contains no footer of type > 99");
  checkFooterFrame(&fdem, argv[1]);
  readFrame(&fdem, &hdem, &cdem, &sdem);
  copyAllInfo(&hdem, &hout, &sdem, &sout, &cdem, &cout, &fdem, &fout, &idem, &iout);

  geo = readSrf(argv[2], &hgeo, &fgeo, &igeo);
  header2stat(&hgeo, &sgeo);
  if (hgeo.type % 1000 < 100 || igeo.footerlength <= 0) perr("nivorel: geoid file contains no footer of type > 99");
  checkFooterFrame(&fgeo, argv[2]);
  readFrame(&fgeo, &hgeo, &cgeo, &sgeo);

  // Has to follow copyAllInfo, which fills sout from the DEM and would otherwise undo the option.
  if (args.out_inval_given) sout.inval = args.out_inval;
  const double demInval = args.in_inval_given ? args.in_inval : sdem.inval;
  if (args.lsl > 0) {
    printf("    Parameters: addgeo %d  outoff %f  floats %d\n", args.add_geoid, args.height_offset, args.float_out);
    printf("                invalid values in input: %.1f,  in output: %.1f\n", demInval, sout.inval);
  }

  const int t1 = hdem.type % 1000, t2 = hgeo.type % 1000;
  // Besides equal types, pairs such as 100 and 200 or 101 and 199 may be mixed; these are the same
  // pairs that -f produces from the DEM's type.
  if (t1 != t2 && std::abs(t1 - t2) != 100 && std::abs(t1 - t2) != 98)
    perr("nivorel: different footer types are not supported");
  const bool degrees = strstr(cdem.unit, "DE") != nullptr;
  const std::string g1(cdem.geocode), g2(cgeo.geocode);
  // In degrees the first four characters of the geocode decide, otherwise twelve.
  const size_t glen = degrees ? 4 : 12;
  if (g1.substr(0, glen).find(g2.substr(0, glen)) == std::string::npos)
    perrf("ERROR: different geocodes not supported: '%s' <> '%s'", g1.c_str(), g2.c_str());
  const std::string u1 = std::string(cdem.unit).substr(0, 2);
  if (u1.find(cgeo.unit) == std::string::npos)
    perrf("ERROR: different pixel units not supported: '%s' <> '%s'", cdem.unit, cgeo.unit);

  // The slack absorbs rounding in the spacing: 1440 columns of 0.25 give 360 and count as global.
  const Grid grid{geo, hgeo.xmax, hgeo.ymax, sgeo.inval, hgeo.xmax * cgeo.rea > 360.0 - 1e-6};
  // Both frames are brought to one longitude convention for the coverage test and turned back
  // after it, since the messages and the loop work with the other one.
  normLongitudes360(&cdem.ulea, &cdem.lrea);
  normLongitudes360(&cgeo.ulea, &cgeo.lrea);
  const bool lonOut = (cdem.ulea < cgeo.ulea || cdem.lrea > cgeo.lrea) && !grid.global;
  // A global grid is excused from the longitude test only; its latitudes must still enclose the
  // DEM.
  if (lonOut || cgeo.ulno < cdem.ulno || cdem.lrno < cgeo.lrno)
    perr("nivorel: ERROR: 1st input file not completely covered by 2nd input file");
  normLongitudes180(&cdem.ulea, &cdem.lrea);
  normLongitudes180(&cgeo.ulea, &cgeo.lrea);

  const int width = hdem.xmax, height = hdem.ymax;
  if (args.lsl > 0) {
    printf("                Output file size will be: %d * %d * %d\n", width, height, hdem.bpp);
    printf("                Covered area  NW lat,lon: %f  %f\n", cdem.ulno, cdem.ulea);
    printf("                              SE lat,lon: %f  %f\n", cdem.lrno, cdem.lrea);
    printf("    Resampling ... interpolating %d * %d values\n", width, height);
    printf("   ");
  }
  out = matrix(static_cast<long>(width), static_cast<long>(height), 4);
  if (!out) perr("cannot allocate core");
  int step = 1;
  setstep(height, &step);
  // Ellipsoidal height is height above mean sea level plus undulation, so -g converts the other
  // way.
  const double sign = args.add_geoid ? 1.0 : -1.0;
  for (int i = 0; i < height; ++i) {
    if (args.lsl > 0 && i % step == 0) {
      printf(" %d", i + 1);
      fflush(stdout);
    }
    const double lat = cdem.ulno - i * cdem.rno;
    // Rows are counted southwards from the geoid's upper edge: with ulno 50, spacing 0.25 and
    // latitude 49.5, y is 2.
    const double y = (cgeo.ulno - lat) / cgeo.rno;
    for (int j = 0; j < width; ++j) {
      const double v = dem[i][j];
      double u = 0;
      // Tested before any arithmetic, so that neither undulation nor offset is added to an invalid
      // marker.
      if (std::fabs(v - demInval) <= 1e-6) {
        out[i][j] = static_cast<float>(sout.inval);
        continue;
      }
      double dlon = j * cdem.rea + cdem.ulea - cgeo.ulea;
      double x;
      if (grid.global) {
        // fmod keeps the sign of its first argument: -10 degrees at 0.25 gives -40, which becomes
        // column 1400 of 1440. A tiny negative x can round up to the full width when the width is
        // added, hence the last test.
        x = std::fmod(dlon / cgeo.rea, static_cast<double>(grid.width));
        if (x < 0) x += grid.width;
        if (x >= grid.width) x = 0;
      } else {
        // Across the date line the grid's west edge may hold the larger
        // longitude; a tiny negative distance is the west edge itself.
        dlon = std::fmod(dlon, 360.0);
        // With the grid's west edge at 170 and a DEM column at -175, dlon is -345 and becomes 15.
        if (dlon < -1e-9) dlon += 360.0;
        x = std::max(0.0, dlon) / cgeo.rea;
      }
      // A height without undulation cannot be converted: it becomes invalid.
      if (!calc_value(grid, x, y, &u)) {
        out[i][j] = static_cast<float>(sout.inval);
        continue;
      }
      // The offset is added with the same sign in both directions: height 100, undulation 45 and
      // offset 2 give 147, or 57 with -g.
      out[i][j] = static_cast<float>(v + sign * u + args.height_offset);
    }
  }
  if (args.lsl > 0) printf(" %d\n", height);

  if (args.float_out) {
    // Set ahead of the statistics and the header, both of which take the depth from hout.
    hout.bpp = 32;
    hout.type = t1 == 101 ? 199 : 200;
  }
  sout.bits = hout.bpp;
  sout.columns = width;
  sout.rows = height;
  calcOutputStatistics(out, &sout, args.lsl > 0 ? 1 : 0);
  // The type goes in without its thousands; the byte order is handed over separately through
  // iout.swap_on_write.
  initSrfHeader(&hout, SRF_MAGIC, width, height, hout.bpp, width * height * (hout.bpp / 8), hout.type % 1000,
                hdem.maptype, hdem.maplen);
  copyCoord(&cdem, &cout);
  // The spacings go back to the footer's unit before info2footer stores them.
  renormResolNew(cout.unit, &cout.rea, &cout.rno);
  info2footer(&cout, &sout, &fout);
  iout.swap_on_write = args.bigendian != isBigEndian() ? 1 : 0;
  writeSrf(argv[argc - 1], &hout, out, &fout, &iout);
  freeMatrix(dem);
  freeMatrix(geo);
  freeMatrix(out);
  freeFinfo(&idem, hdem.maplen);
  freeFinfo(&igeo, hgeo.maplen);
  freeFinfo(&iout, hdem.maplen);
  if (args.lsl > 0) getTime(&start);
  return 0;
}
