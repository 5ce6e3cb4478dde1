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

void initArgs(ARGSMOS* a) {
  *a = ARGSMOS();
  a->big_endian = isBigEndian();
  snprintf(a->name, sizeof a->name, "corvinda");
  snprintf(a->revision, sizeof a->revision, "$Revision: 2.14 $");
  snprintf(a->date, sizeof a->date, "$Date: 2007/11/23 15:00:33 $");
}

namespace {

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

bool metric(const char* unit) { return unit[0] == 'M' || unit[0] == 'm'; }
bool degrees(const char* unit) { return unit[0] == 'D' || unit[0] == 'd'; }

// The inputs read so far, the reference they are checked against and
// whether any of them failed its checks.
class Inputs {
public:
  explicit Inputs(ARGSMOS* a) : a_(a) {}

  void add(const char* name) {
    if (static_cast<int>(list.size()) >= kMaxInputs) perrf("more than %d input files", kMaxInputs);
    if (strlen(name) > kMaxNameLength)
      perrf("input file name longer than %d characters: %.40s...", static_cast<int>(kMaxNameLength), name);
    const int fd = open(name, O_RDONLY);
    if (fd < 0) {
      fprintf(stderr, " ERROR: input file not found: %s\n", name);
      failed = true;
      return;
    }
    unsigned char head[32];
    const ssize_t got = pread(fd, head, 32, 0);
    RFHEADER h;
    std::memcpy(&h, head, 32);
    if (got == 32 && (h.magic == SRF_MAGIC || h.magic == SRF_MAGIC_SWAPPED)) {
      a_->not_raster = 0;
      if (h.magic == SRF_MAGIC_SWAPPED) swapHeader(&h);
      raster(name, fd, h);
    } else if (got < 32 && got >= 0 && !looksLikeDted(fd)) {
      fprintf(stderr, " ERROR: can't read first 32 bytes of input file %s\n", name);
    } else {
      a_->not_raster = 1;
      dted(name, fd);
    }
    close(fd);
  }

  std::vector<MosInput> list;
  std::vector<Frame> frames;
  bool failed = false;
  bool haveReference = false;
  char geocode[13] = "";
  char unit[3] = "";
  double rea = 0, rno = 0;
  int maptype = 0;
  std::vector<unsigned char> lut;
  double firstInval = -32767;

private:
  // A file shorter than a raster header may still be read as DTED: it then
  // fails there with the DTED message.
  static bool looksLikeDted(int fd) {
    char t[3];
    return pread(fd, t, 3, 0) == 3 &&
           (std::memcmp(t, "HDR", 3) == 0 || std::memcmp(t, "UHL", 3) == 0 || std::memcmp(t, "DSI", 3) == 0);
  }

  void record(MosInput in, const Frame& f, int depth) {
    if (list.empty()) firstInval = in.inval;
    list.push_back(std::move(in));
    frames.push_back(f);
    if (depth > a_->depth) a_->depth = depth;
  }

  void raster(const char* name, int fd, const RFHEADER& h) {
    if (h.bpp != 8 && h.bpp != 16 && h.bpp != 32) {
      fprintf(stderr, " ERROR: input depth %d bits not supported for: %s\n", h.bpp, name);
      return;
    }
    // Sizes no file can hold; the widest still takes its pad pixel in an int.
    if (h.xmax < 0 || h.ymax < 0 || h.maplen < 0 || h.xmax == INT_MAX) {
      fprintf(stderr, " ERROR: input file is too small: %s\n", name);
      return;
    }
    if (h.maplen > kMaxLutBytes) {
      fprintf(stderr, " ERROR: colour map of %d bytes not supported for: %s\n", h.maplen, name);
      return;
    }
    MosInput in;
    in.name = name;
    in.kind = " srf ";
    in.swap = (h.type < 1000) == (isBigEndian() == 0);
    in.bytes = h.bpp / 8;
    in.offset = h.maplen;
    in.width = h.xmax;
    in.Y = h.ymax;
    const int pad = (h.bpp == 8 && h.xmax % 2 != 0) ? 1 : 0;
    in.X = h.xmax + pad;
    const int64_t end = 32 + static_cast<int64_t>(h.maplen) + static_cast<int64_t>(in.X) * in.Y * in.bytes;
    const off_t size = lseek(fd, 0, SEEK_END);
    if (size < end) {
      fprintf(stderr, " ERROR: input file is too small: %s\n", name);
      return;
    }
    // A trailer shorter than the footer's number fields is no footer.
    const int64_t trailer = size - end;
    const int64_t fieldsEnd = offsetof(RFFOOTER, remainder);
    RFFOOTER foot;
    std::memset(&foot, ' ', sizeof foot);
    const size_t footLen = static_cast<size_t>(std::min<int64_t>(trailer, SRF_FOOTER_LENGTH));
    if (h.type % 1000 < 100 || trailer < fieldsEnd || pread(fd, &foot, footLen, end) != static_cast<ssize_t>(footLen)) {
      fprintf(stderr, " ERROR: input file contains no footer: %s\n", name);
      return;
    }
    // A frame or invalid value that is no number would be read as 0 or by
    // its leading digits: the run fails, as for a misfitting input.
    if (const char* field = badFooterNumber(&foot, static_cast<int64_t>(footLen))) {
      fprintf(stderr, " ERROR: footer field %s of input file holds no number: %s\n", field, name);
      failed = true;
      return;
    }
    std::vector<unsigned char> map;
    if (!haveReference && h.maptype > 0 && h.maplen > 0) {
      map.resize(static_cast<size_t>(h.maplen));
      if (pread(fd, map.data(), map.size(), 32) != static_cast<ssize_t>(map.size())) {
        fprintf(stderr, " ERROR: input file is too small: %s\n", name);
        return;
      }
    }

    COORD c;
    initCoord(&c);
    std::memcpy(c.geocode, foot.geocode, 16);
    c.geocode[16] = '\0';
    c.unit[0] = foot.unit[0];
    c.unit[1] = foot.unit[1];
    c.unit[2] = '\0';
    c.ulea = footerValue(foot.ul_e);
    c.ulno = footerValue(foot.ul_n);
    c.lrea = footerValue(foot.lr_e);
    c.lrno = footerValue(foot.lr_n);
    c.rno = footerValue(foot.pixsize_n);
    c.rea = footerValue(foot.pixsize_e);
    in.inval = footerValue(foot.inval);
    normResolution(c.unit[0], &c.rea, &c.rno);
    norm2deg(&c.rea, &c.rno, c.unit);
    normResol(c.unit[0], in.width, in.Y, &c);

    if (!haveReference) {
      haveReference = true;
      std::memcpy(geocode, c.geocode, 12);
      geocode[12] = '\0';
      std::memcpy(unit, c.unit, 3);
      rea = c.rea;
      rno = c.rno;
      if (!map.empty()) {
        maptype = h.maptype;
        lut = map;
      }
    } else {
      check(name, c);
    }
    record(std::move(in), Frame{c.ulea, c.ulno, c.lrea, c.lrno}, h.bpp);
  }

  void check(const char* name, const COORD& c) {
    const std::string code(c.geocode, 12);
    bool fits;
    if (strstr(unit, "DE"))
      fits = code.substr(0, 4).find(std::string(geocode, 4)) != std::string::npos;
    else
      fits = code.find(geocode) != std::string::npos;
    if (!fits) {
      fprintf(stderr, " ERROR: geocode doesnt fit for input image: %s\n igeocode:%s: versus geocode:%s:\n", name,
              code.c_str(), geocode);
      failed = true;
    }
    if (!strstr(c.unit, unit)) {
      fprintf(stderr, " ERROR: output pixel units do not fit for input image: %s\n fin.unit:%s: versus unit:%s:\n",
              name, c.unit, unit);
      failed = true;
    }
    if (std::fabs(c.rea - rea) > 1e-6 || std::fabs(c.rno - rno) > 1e-6) {
      fprintf(stderr, " ERROR: different resolutions not supported for image: %s  ea/no %f vs %f  %f vs %f\n", name,
              c.rea, rea, c.rno, rno);
      failed = true;
    }
  }

  // Degrees, minutes and seconds of a DSI field; the hemisphere letter
  // follows the digits.
  double dms(const char* dsi, int pos, int degDigits) {
    auto num = [&](int at, int n) {
      char t[8] = {};
      std::memcpy(t, dsi + at - 1, static_cast<size_t>(n));
      if (a_->dted_trace && a_->lsl > 0) printf(" istr at %3d %s\n", at, t);
      return atof(t);
    };
    const double v = num(pos, degDigits) + num(pos + degDigits, 2) / 60.0 + num(pos + degDigits + 2, 2) / 3600.0;
    const char hemi = dsi[pos - 1 + degDigits + 4];
    return hemi == 'S' || hemi == 'W' ? -v : v;
  }

  void dted(const char* name, int fd) {
    char buf[808];
    if (pread(fd, buf, sizeof buf, 0) != static_cast<ssize_t>(sizeof buf)) perr("can't read 808 DTED header record bytes ");
    const bool trace = a_->dted_trace && a_->lsl > 0;
    if (trace) printf(" buffer: ###%.3s###\n", buf);
    int start;
    if (std::memcmp(buf, "HDR", 3) == 0)
      start = 160;
    else if (std::memcmp(buf, "UHL", 3) == 0)
      start = 80;
    else if (std::memcmp(buf, "DSI", 3) == 0)
      start = 0;
    else {
      fprintf(stderr, " ERROR: input file format unknown: %s\n", name);
      failed = true;
      return;
    }
    const char* dsi = buf + start;
    const int nr = static_cast<int>(list.size());
    double north = dms(dsi, 220, 2), west = dms(dsi, 227, 3);
    double south = dms(dsi, 250, 2), east = dms(dsi, 257, 3);
    if (trace) {
      printf(" buffer[226,234,256,264] %c %c %c %c\n", dsi[225], dsi[233], dsi[255], dsi[263]);
      printf(" nr %d  mosCoordIn[1][nr] %f\n", nr, north);
      printf(" nr %d  mosCoordIn[0][nr] %f\n", nr, west);
      printf(" nr %d  mosCoordIn[3][nr] %f\n", nr, south);
      printf(" nr %d  mosCoordIn[2][nr] %f\n", nr, east);
    }
    auto field = [&](int at, int n) {
      char t[8] = {};
      std::memcpy(t, dsi + at - 1, static_cast<size_t>(n));
      if (trace) printf(" istr at %3d %s\n", at, t);
      return std::string(t);
    };
    const double latInterval = atof(field(274, 4).c_str()), lonInterval = atof(field(278, 4).c_str());
    const int rows = atoi(field(282, 4).c_str()), cols = atoi(field(286, 4).c_str());
    const std::string level = field(60, 5);
    if (north < south) north += 2;
    if (east < west) east += 2;
    if (trace) printf(" nr %d  area NW/SE la/lo %f %f  %f %f\n", nr, north, west, south, east);
    if (north - south < 1e-6 || east - west < 1e-6) {
      fprintf(stderr, " ERROR: given file area inconsistent for image: %s\n", name);
      fprintf(stderr, " nr %d  area NW/SE la/lo %f %f  %f %f\n", nr, north, west, south, east);
      fprintf(stderr, " lat %f < %f  or lon %f < %f\n", north, south, east, west);
      failed = true;
      return;
    }
    if (trace) printf(" mosxmax[nr] mosymax[nr] %d %d\n", cols, rows);
    // The cell must hold all its column records.
    const int64_t offset = start + 648 + 2700;
    const int64_t need = offset + static_cast<int64_t>(cols) * (2 * static_cast<int64_t>(rows) + 12);
    if (cols <= 0 || rows <= 0 || lseek(fd, 0, SEEK_END) < need) {
      fprintf(stderr, " ERROR: DTED file too small for its %d records of %d values: %s\n", cols, rows, name);
      return;
    }
    COORD c;
    initCoord(&c);
    c.ulea = west;
    c.ulno = north;
    c.lrea = east;
    c.lrno = south;
    c.rea = lonInterval / 36000.0;
    c.rno = latInterval / 36000.0;
    normResol('D', cols, rows, &c);
    if (!haveReference) {
      if (trace) printf(" rno rea %13.10f %13.10f\n", c.rno, c.rea);
      if (c.rea < 1e-6 || c.rno < 1e-6) {
        fprintf(stderr, " ERROR: given pixel spacing not supported for image: %s\n", name);
        failed = true;
      }
      haveReference = true;
      std::memcpy(geocode, "VIZ GEO     ", 13);
      std::memcpy(unit, "DE", 3);
      rea = c.rea;
      rno = c.rno;
    } else {
      if (trace) printf(" co.rno co.rea %13.10f %13.10f\n", c.rno, c.rea);
      if (std::fabs(c.rea - rea) > 1e-6 || std::fabs(c.rno - rno) > 1e-6) {
        fprintf(stderr, " ERROR: different resolutions not supported for image: %s\n", name);
        failed = true;
      }
    }
    MosInput in;
    in.name = name;
    in.kind = level;
    in.dted = true;
    in.inval = -32767;
    in.X = in.width = cols;
    in.Y = rows;
    in.bytes = 2;
    in.offset = offset;
    // An area frame: the south-east posts get their pixel.
    record(std::move(in), Frame{c.ulea, c.ulno, c.lrea + c.rea, c.lrno - c.rno}, 16);
  }

  ARGSMOS* a_;
};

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
  double width = *east - *west;
  if (width < 0) width += 360;
  normLongitude360(west);
  *east = *west + width;
  const double centre = (*west + *east) / 2, target = (inWest + inEast) / 2;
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
  const int last = argc - 1;
  // Inputs are read as the pass meets them; the screen level counts for
  // their reports even where -lsl follows them.
  for (int i = 1; i + 1 < last; ++i)
    if (argv[i][0] == '-' && strstr(argv[i], "-lsl")) a.lsl = wholeOption("-lsl", argv[i + 1]);
  for (int i = 1; i < last; ++i) {
    const char* o = argv[i];
    if (o[0] != '-') {
      in.add(o);
      continue;
    }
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
          if (i + 4 >= last) perr(" option -w needs 4 parameters");
          a.area_given = 1;
          a.round_boundaries = 0;
          for (int k = 0; k < 4; ++k) a.area[k] = numberOption("-w", argv[i + 1 + k]);
          i += 4;
          break;
        case 'x': a.fast = 1; break;
        default: perr("unrecognised option");
      }
    }
  }
  if (in.failed) perr("Problem with input file(s) - please check it");
  if (in.list.empty()) perr("List of successfully checked input files is empty");

  const int n = static_cast<int>(in.list.size());
  const bool geographic = !metric(in.unit);
  const bool degreeForm = degrees(in.unit);
  std::vector<Frame> clipped = in.frames;
  if (a.lsl > 0) printf(" List of successfully checked input files: (total %d)\n", n);
  for (int k = 0; k < n; ++k) {
    Frame& f = in.frames[static_cast<size_t>(k)];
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
    if (geographic) placeArea(&w, &e, out.ulea, out.lrea);
    out.ulea = w;
    out.ulno = a.area[1];
    out.lrea = e;
    out.lrno = a.area[3];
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
  const double colsD = std::trunc(std::fabs(out.lrea - out.ulea) / dE + 0.5);
  const double rowsD = std::trunc((out.ulno - out.lrno) / dN + 0.5);
  if (!(colsD >= 1 && rowsD >= 1 && colsD < 2147483647.0 && rowsD < 2147483647.0))
    perr("meaningless output frame - please check input files");
  int cols = static_cast<int>(colsD), rows = static_cast<int>(rowsD);
  if (a.round_boundaries) {
    if (a.lsl > 0)
      printf(degreeForm ? " Normed frame %11.6f %11.6f %11.6f %11.6f  (c/r) %d*%d\n"
                        : " Normed frame %10.2f %10.2f %10.2f %10.2f  (c/r) %d*%d\n",
             out.ulea, out.ulno, out.lrea, out.lrno, cols, rows);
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
    widths.push_back(mi.width);
    heights.push_back(mi.Y);
  }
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
  const int fd = createOutputFile(argv[last]);
  if (fd < 0) perr("can't open file for output");
  SampleStats s;
  if (a.fast)
    pasteFast(m, fd, &s);
  else
    pasteLines(m, fd, &s);
  finishMosaicStats(m, &s);
  if (a.lsl > 0) {
    printf("    Max %f  Min %f  Mean %f  Std %f\n", s.max, s.min, s.mean, s.std);
    printf("    Value of invalids %f  Number of invalids %f\n", m.inval, s.n_invalid);
  }
  if (geographic) normLongitudes180(&out.ulea, &out.lrea);
  if (m.type > 99) writeMosaicFooter(fd, out, s, m.inval);
  if (!commitOutputFile(fd)) perr("write of output file failed");
  return 0;
}
