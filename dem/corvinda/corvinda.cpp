// corvinda: command line, raster and DTED input readers, the checks against
// the first input, the output frame and the run.
#include "corvinda.h"

#include "dem/lib/log_utils.h"
#include "dem/lib/options.h"
#include "dem/lib/output_file.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Pastes several rasters of equal pixel spacing into one output raster. The command line is walked
// once in order, with options stored and inputs read and checked as they are met, and the last
// argument names the output. From the frames of the accepted inputs, or from a given area, main
// derives the output frame and its size in pixels, then the window and position of each input in
// it. Inputs, windows, positions and clipped frames share one index. The pasting step writes the
// pixels and gathers the statistics, which must be finished before the footer is written and the
// output is committed.
void usage() {
  const char* lines[] = {" \n SYNTAX: corvinda <input(s)> [options] <output>\n",
                         " Input filename(s) may include wildcards  * or ?",
                         " Option -w is for output area selection ulea ulno lrea lrno",
                         " Option -f is to define output raster file type 0,1,100,101,200",
                         " Option -o is to define values of invalid output pixels",
                         " Option -n is to avoid rounding of resulting boundaries",
                         " Option -version prints versioning info",
                         " Defaults: -f 100 -o -32767 -a.lsl 1\n"};
  for (const char* l : lines) puts(l);
}

// The first letter alone decides, in either case. A unit in arc seconds is therefore neither
// metric nor degrees.
bool metric(const char* unit) { return unit[0] == 'M' || unit[0] == 'm'; }
bool degrees(const char* unit) { return unit[0] == 'D' || unit[0] == 'd'; }

void reportFrame(const char* label, const double f[4], double inval, bool degreeForm) {
  if (degreeForm)
    printf("%s%11.6f%11.6f %11.6f%11.6f  Inv %f\n", label, f[0], f[1], f[2], f[3], inval);
  else
    printf("%s%10.2f %10.2f  %10.2f %10.2f  Inv %f\n", label, f[0], f[1], f[2], f[3], inval);
}

// The -w area in the longitude representation of the inputs: the copy of it
// shifted by whole turns that lies nearest the inputs' frame. An east edge
// west of the west edge crosses the date line.
void placeArea(double* west, double* east, double inWest, double inEast) {
  // An area from 170 to -170 has a width of -340, which becomes 20. The width is taken before west
  // is normalised, so that east can be rebuilt from it.
  double width = *east - *west;
  if (width < 0) width += 360;
  normLongitude360(west);
  *east = *west + width;
  const double centre = (*west + *east) / 2, target = (inWest + inEast) / 2;
  // Tries one turn either way. A centre of 180 with inputs centred on -175 is 355 away as it
  // stands, 5 away after -360 and 715 away after +360, so -360 is chosen. The strict comparison
  // leaves the area in place on a tie.
  double best = 0;
  for (double k : {-360.0, 360.0})
    if (std::fabs(centre + k - target) < std::fabs(centre + best - target)) best = k;
  *west += best;
  *east += best;
}

}  // namespace

int main(int argc, char** argv) {
  setPidName("corvinda");
  setPerrLead("\t\t");
  ARGSMOS a;
  initArgs(&a);
  if (argc < 2) {
    usage();
    return 0;
  }
  if (argc == 2) {
    if (strstr(argv[1], "-version")) printVersion(a.name, a.revision, a.date);
    perr("wrong usage - just type corvinda to find out correct usage");
  }

  Inputs in(&a);
  // The last argument is the output name, so the loops stop short of it and no option may take it
  // as its value.
  const int last = argc - 1;
  // Inputs are read as the pass meets them; the screen level counts for
  // their reports even where -lsl follows them.
  for (int i = 1; i + 1 < last; ++i)
    if (argv[i][0] == '-' && strstr(argv[i], "-lsl")) a.lsl = wholeOption("-lsl", argv[i + 1]);
  for (int i = 1; i < last; ++i) {
    const char* o = argv[i];
    if (o[0] != '-') {
      // The order of the calls matters: where inputs overlap, the later one wins.
      in.add(o);
      continue;
    }
    // The long names are looked for first, anywhere in the argument. After them only the letter
    // behind the dash decides, so -out is read as -o.
    if (strstr(o, "-lsl")) {
      if (i + 1 >= last) perr(" option -lsl needs one parameter");
      a.lsl = wholeOption("-lsl", argv[++i]);
    } else if (strstr(o, "-big")) {
      a.big_endian = 1;
    } else if (strstr(o, "-little")) {
      a.big_endian = 0;
    } else if (strstr(o, "-version")) {
      printVersion(a.name, a.revision, a.date);
    } else {
      switch (o[1]) {
        case 'f':
          if (i + 1 >= last) perr(" option -f needs one parameter");
          a.type = wholeOption("-f", argv[++i]);
          if (a.type != 0 && a.type != 1 && a.type != 100 && a.type != 101 && a.type != 200) {
            printf(" type %d reset to type 100\n", a.type);
            a.type = 100;
          }
          break;
        case 'n': a.round_boundaries = 0; break;
        case 'o':
          if (i + 1 >= last) perr(" option -o needs one parameter");
          a.inval_given = 1;
          a.out_inval = numberOption("-o", argv[++i]);
          break;
        case 'w':
          // The four values sit at i + 1 to i + 4, and the last of them must still come before the
          // output name.
          if (i + 4 >= last) perr(" option -w needs 4 parameters");
          a.area_given = 1;
          // The area is taken as given, so the rounding of the frame and the growth to even sizes
          // are both switched off.
          a.round_boundaries = 0;
          for (int k = 0; k < 4; ++k) a.area[k] = numberOption("-w", argv[i + 1 + k]);
          i += 4;
          break;
        case 'x': a.fast = 1; break;
        default: perr("unrecognised option");
      }
    }
  }
  // Tested after the whole command line, so one run can report several bad inputs.
  if (in.failed) perr("Problem with input file(s) - please check it");
  if (in.list.empty()) perr("List of successfully checked input files is empty");

  const int n = static_cast<int>(in.list.size());
  // Any unit that is not metric is treated as longitude and latitude, while degreeForm only picks
  // the number format for degrees.
  const bool geographic = !metric(in.unit);
  const bool degreeForm = degrees(in.unit);
  // A second set of frames, because clipping to the output changes clipped while in.frames keeps
  // the full extent of each input.
  std::vector<Frame> clipped = in.frames;
  if (a.lsl > 0) printf(" List of successfully checked input files: (total %d)\n", n);
  for (int k = 0; k < n; ++k) {
    Frame& f = in.frames[static_cast<size_t>(k)];
    // f is a reference, so the normalised longitudes land in in.frames and are then copied to
    // clipped. Frames across the date line are left alone here.
    if (geographic && !checkDateLineCrossed(&f[kWest], &f[kEast])) normLongitudes180(&f[kWest], &f[kEast]);
    clipped[static_cast<size_t>(k)] = f;
    if (a.lsl > 0) {
      const MosInput& m = in.list[static_cast<size_t>(k)];
      printf("%3d) Type: %s Name: %s\n", k + 1, m.kind.c_str(), m.name.c_str());
      reportFrame("       Frame: ", f.data(), m.inval, degreeForm);
    }
  }
  for (const MosInput& m : in.list)
    if (m.bytes * 8 != a.depth) a.same_depths = 0;
  if (a.fast && !a.same_depths) {
    puts(" NOTE: Fast processing reset - because of different input depths");
    a.fast = 0;
  }

  // The output frame.
  COORD out;
  initCoord(&out);
  std::memcpy(out.geocode, in.geocode, 13);
  std::memcpy(out.unit, in.unit, 3);
  out.rea = in.rea;
  out.rno = in.rno;
  if (geographic) {
    corvindaCalcImageBorders(n, in.frames, clipped, &out.ulea, &out.ulno, &out.lrea, &out.lrno);
  } else {
    // Metric frames have no longitudes to bring into one representation.
    corvindaFrameAround(clipped, &out.ulea, &out.ulno, &out.lrea, &out.lrno);
  }
  if (a.area_given) {
    // The area is the output frame; the inputs are clipped to it.
    double w = a.area[0], e = a.area[2];
    // Needs the frame around the inputs, still held in out at this point, to choose the turn; the
    // lines below then overwrite it.
    if (geographic) placeArea(&w, &e, out.ulea, out.lrea);
    out.ulea = w;
    out.ulno = a.area[1];
    out.lrea = e;
    out.lrno = a.area[3];
    // Written as negated comparisons so that a NaN edge is refused as well.
    if (!(out.lrea > out.ulea) || !(out.ulno > out.lrno)) perr("output area -w holds no pixel");
  }
  const double dE = out.rea, dN = out.rno;
  if (a.round_boundaries) {
    if (a.lsl > 0) {
      if (degreeForm)
        printf(" Initial Frame %11.6f%11.6f %11.6f%11.6f\n", out.ulea, out.ulno, out.lrea, out.lrno);
      else
        printf(" Initial Frame %10.2f %10.2f  %10.2f %10.2f\n", out.ulea, out.ulno, out.lrea, out.lrno);
    }
    normArea(out.unit[0], &out);
  }
  // Adding 0.5 before truncating rounds to the nearest count, so a quotient of 1199.9998 gives
  // 1200 columns and not 1199.
  const double colsD = std::trunc(std::fabs(out.lrea - out.ulea) / dE + 0.5);
  const double rowsD = std::trunc((out.ulno - out.lrno) / dN + 0.5);
  // Comes before the conversion to int, which is undefined for values out of range. A zero spacing
  // yields infinity or NaN, and both fail this test.
  if (!(colsD >= 1 && rowsD >= 1 && colsD < 2147483647.0 && rowsD < 2147483647.0))
    perr("meaningless output frame - please check input files");
  int cols = static_cast<int>(colsD), rows = static_cast<int>(rowsD);
  if (a.round_boundaries) {
    if (a.lsl > 0)
      printf(degreeForm ? " Normed frame %11.6f %11.6f %11.6f %11.6f  (c/r) %d*%d\n"
                        : " Normed frame %10.2f %10.2f %10.2f %10.2f  (c/r) %d*%d\n",
             out.ulea, out.ulno, out.lrea, out.lrno, cols, rows);
    // Each added column moves the east edge by one spacing, so frame and size still agree: 1201
    // columns become 1202. Rows are added at the south edge, which keeps the north-west corner
    // fixed.
    if (cols % 2 != 0) {
      ++cols;
      out.lrea += dE;
    }
    if (rows % 2 != 0) {
      ++rows;
      out.lrno -= dN;
    }
  }

  Mosaic m;
  m.cols = cols;
  m.rows = rows;
  m.depth = a.depth;
  m.type = a.type;
  // Without -o, the output takes over the invalid value held in firstInval.
  m.inval = a.inval_given ? a.out_inval : in.firstInval;
  m.big_endian = a.big_endian != 0;
  m.lsl = a.lsl;
  m.maptype = in.maptype;
  m.lut = in.lut;
  m.inputs = in.list;
  m.windows.resize(static_cast<size_t>(n));
  m.positions.resize(static_cast<size_t>(n));
  std::vector<int> widths, heights;
  for (const MosInput& mi : m.inputs) {
    // The width without the pad pixel, so that padding does not count as image data.
    widths.push_back(mi.width);
    heights.push_back(mi.Y);
  }
  // Runs after the frame has its final size, because windows and positions are computed from its
  // edges.
  for (int k = 0; k < n; ++k) {
    corvindaCalcPixelPositions(k, in.frames, clipped, m.windows, m.positions, out.ulea, out.ulno, out.lrea,
                               out.lrno, dE, dN, widths, heights);
    if (a.lsl > 1) {
      const Frame& kf = clipped[static_cast<size_t>(k)];
      const Window& w = m.windows[static_cast<size_t>(k)];
      const Window& p = m.positions[static_cast<size_t>(k)];
      const MosInput& mi = m.inputs[static_cast<size_t>(k)];
      if (degreeForm) {
        printf("%3d)        Input Frame:%11.6f%11.6f %11.6f%11.6f\n", k + 1, kf[0], kf[1], kf[2], kf[3]);
        printf("     Corr. Output Frame:%11.6f%11.6f %11.6f%11.6f\n", kf[0], kf[1], kf[2], kf[3]);
      } else {
        printf("%3d) Corr.  Input Frame:%10.2f%10.2f %10.2f%10.2f\n", k + 1, kf[0], kf[1], kf[2], kf[3]);
        printf("     Corr. Output Frame: %10.2f %10.2f  %10.2f %10.2f\n", kf[0], kf[1], kf[2], kf[3]);
      }
      printf("     Input Window Pixels:                        %5d    %5d     %5d    %5d    size %dx%dx%d\n", w[0],
             w[1], w[2], w[3], mi.X, mi.Y, mi.bytes * 8);
      printf("         Output Pixel Position (ul/lr c/r)       %5d    %5d     %5d    %5d\n", p[0], p[1], p[2], p[3]);
    }
  }

  if (a.lsl > 0) {
    const double f[4] = {out.ulea, out.ulno, out.lrea, out.lrno};
    reportFrame(degreeForm ? " Output frame" : " Output frame ", f, m.inval, degreeForm);
    if (m.maptype > 0 && !m.lut.empty())
      printf(" Output file type %d  size (c/r/bpp) %d*%d*%d + LUT type %d maplen %d\n", m.type, cols, rows, m.depth,
             m.maptype, static_cast<int>(m.lut.size()));
    else
      printf(" Output file type %d  size (c/r/bpp) %d*%d*%d\n", m.type, cols, rows, m.depth);
    if (a.fast) puts(" Fast - and memory intensive - processing required");
    printf(" Creating output file >>> %s <<<\n", argv[last]);
    fflush(stdout);
  }
  if (m.type > 99) {
    // The frame of the footer that goes out at the end, refused now if the
    // footer cannot hold it.
    COORD frame = out;
    // Converts a copy; out keeps the spacings that the footer call receives later.
    renormResolNew(frame.unit, &frame.rea, &frame.rno);
    checkFrameSpacing(&frame, cols, rows, argv[last]);
  }
  // The output is created only after the inputs, the frame and its size have passed their checks.
  const int fd = createOutputFile(argv[last]);
  if (fd < 0) perr("can't open file for output");
  SampleStats s;
  if (a.fast)
    pasteFast(m, fd, &s);
  else
    pasteLines(m, fd, &s);
  // Must run before the report and the footer, as both read the mean and the deviation from s.
  finishMosaicStats(m, &s);
  if (a.lsl > 0) {
    printf("    Max %f  Min %f  Mean %f  Std %f\n", s.max, s.min, s.mean, s.std);
    printf("    Value of invalids %f  Number of invalids %f\n", m.inval, s.n_invalid);
  }
  // Waits until the pasting is done, since the positions were computed from the longitudes as they
  // stood before.
  if (geographic) normLongitudes180(&out.ulea, &out.lrea);
  if (m.type > 99) writeMosaicFooter(fd, out, s, m.inval);
  // Comes last, after the pixels and any footer, so a return value of 0 means that the commit
  // succeeded.
  if (!commitOutputFile(fd)) perr("write of output file failed");
  return 0;
}
