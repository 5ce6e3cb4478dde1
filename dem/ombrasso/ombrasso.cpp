// ombrasso: command line, the two inputs, their checks and the output frame.
#include "ombrasso.h"

#include "dem/lib/log_utils.h"
#include "dem/lib/options.h"
#include "dem/lib/output_file.h"
#include "dem/lib/raster_utils.h"
#include "dem/lib/tool_args.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

void usage() {
  const char* lines[] = {"\n SYNTAX:  ombrasso <input1> <input2> [-option] <output>\n",
                         " Option -d to process raw images of same u.l.corner",
                         " Option -u to create a unified output frame",
                         " Option -c to create a clipped output frame",
                         " Option -k to keep frame of first input image",
                         " Option -a to create absolute values of difference",
                         " Option -i to define values of invalid input pixels",
                         " Option -o to define value of invalid output pixels",
                         " Option -h to define output data offset value",
                         " Option -s to apply formula: s*(a*I1-b*I2)",
                         " Option -f to force 32 bit float output",
                         " Option -x to omitt creation of output data file",
                         " Option -version prints versioning info",
                         " Default parameters are -c -o -32767 -h 0\n"};
  for (const char* l : lines) puts(l);
}

// Collects the options in p; the byte order is kept in args, which holds its default, and copied
// to p at the end. It has to run before readInput, which depends on the mode and on inval_given.
void parse(int argc, char** argv, TOOL_ID* args, Params* p) {
  const int last = argc - 2;
  // n parameters must fit before the output name. For -s at index 3 they take the indices 4 to 6,
  // so last must be at least 6.
  auto need = [&](int i, int n, const char* msg) {
    if (i + n > last) perr(msg);
  };
  // The frame options are only noted here and settled after the loop. Between -c and -u the later
  // one wins, while -c does not cancel -d or -k.
  bool same = false, keep = false, unify = false;
  for (int i = 3; i <= last; ++i) {
    const char* o = argv[i];
    if (o[0] != '-') perr("wrong usage (no - sign in front of option)");
    if (strstr(o, "-lfn")) {
      need(i, 1, " option -lfn needs parameter log file name");
      p->log_file = argv[++i];
    } else if (strstr(o, "-lfl")) {
      need(i, 1, " option -lfl needs parameter level");
      p->lfl = wholeOption("-lfl", argv[++i]);
    } else if (strstr(o, "-lsl")) {
      need(i, 1, " option -lsl needs parameter level");
      p->lsl = wholeOption("-lsl", argv[++i]);
    } else if (strstr(o, "-little")) {
      args->bigendian = 0;
    } else if (strstr(o, "-big")) {
      args->bigendian = 1;
    } else if (strstr(o, "-version")) {
      printVersion(args->name, args->revision, args->date);
    } else {
      switch (o[1]) {
        case 'a': p->absolute = 1; break;
        case 'c': unify = false; break;
        case 'd': same = true; break;
        case 'f': p->float_out = 1; break;
        case 'h':
          need(i, 1, " option -h needs parameter offset");
          p->offset = numberOption("-h", argv[++i]);
          break;
        case 'i':
          need(i, 2, " option -i needs parameters inval 1 and 2");
          // Keeps readInput from replacing the two values with those in the footers.
          p->inval_given = 1;
          p->inval1 = numberOption("-i", argv[i + 1]);
          p->inval2 = numberOption("-i", argv[i + 2]);
          i += 2;
          break;
        case 'k': keep = true; break;
        case 'o':
          need(i, 1, " option -o needs parameter outinval");
          p->out_inval = numberOption("-o", argv[++i]);
          break;
        case 's':
          need(i, 3, " option -s needs three parameters");
          p->formula = 1;
          p->s = numberOption("-s", argv[i + 1]);
          p->a = numberOption("-s", argv[i + 2]);
          p->b = numberOption("-s", argv[i + 3]);
          // Skipping all three numbers at once keeps a negative factor from being read as an
          // option.
          i += 3;
          break;
        case 'u': unify = true; break;
        case 'x': p->no_output = 1; break;
        default: perr("unrecognised option");
      }
    }
  }
  // A fixed priority, independent of the order on the command line: -d beats -k, -k beats -u, and
  // clipping is left when none of them is given.
  p->mode = same ? SAME_CORNER : keep ? KEEP_FIRST : unify ? UNIFY : CLIP;
  p->bigendian = args->bigendian;
}

// Builds the word from single bytes, so the result does not depend on the byte order of this
// machine. The first byte is widened before the shift because 128 or more shifted by 24 does not
// fit an int.
uint32_t wordAt(const unsigned char* b, bool swapped) {
  return swapped ? static_cast<uint32_t>(b[3]) << 24 | b[2] << 16 | b[1] << 8 | b[0]
                 : static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

// The messages differ between the inputs, so main passes them in and one readInput serves both.
struct InputTexts {
  const char *header, *format, *depth, *footer;
};

// Needs in->fd open and in->name set. It takes the sizes from the header, computes where the pixel
// data end and reads the footer from there. *inval is changed only if the footer supplies a value
// and -i was not given.
void readInput(Input* in, const Params& p, double* inval, const InputTexts& t) {
  unsigned char h[32];
  if (pread(in->fd, h, 32, 0) != 32) perr(t.header);
  bool swapped = false;
  // The magic number tells in which byte order the header was written; if it fits neither way
  // round, the file is not a Sun raster.
  if (wordAt(h, false) != 0x59a66a95u) {
    if (wordAt(h, true) != 0x59a66a95u) perr(t.format);
    swapped = true;
  }
  in->width = static_cast<int>(wordAt(h + 4, swapped));
  in->height = static_cast<int>(wordAt(h + 8, swapped));
  in->depth = static_cast<int>(wordAt(h + 12, swapped));
  in->type = static_cast<int>(wordAt(h + 20, swapped));
  in->maplen = static_cast<int>(wordAt(h + 28, swapped));
  if (in->depth != 8 && in->depth != 16 && in->depth != 32) perrf(t.depth, in->depth);
  // A header word of 2^31 or more turns negative in the conversion to int and is refused here,
  // before the sizes enter the offset arithmetic.
  if (in->width < 0 || in->height < 0 || in->maplen < 0) perr(t.format);
  // Types from 1000 up mark little-endian pixels, independently of the header's own byte order.
  // Type 1100 on a little-endian machine needs no swap, type 100 does.
  in->swap = (in->type >= 1000) != (isBigEndian() == 0);
  // 64-bit arithmetic, as width times depth can exceed an int.
  const int64_t bytes = static_cast<int64_t>(in->width) * in->depth / 8;
  // Rows are padded to an even number of bytes, which matters only at depth 8: 101 pixels take 102
  // bytes.
  in->rowBytes = in->depth == 8 ? bytes + bytes % 2 : bytes;
  const off_t size = lseek(in->fd, 0, SEEK_END);
  const int64_t dataEnd = 32 + static_cast<int64_t>(in->maplen) + in->rowBytes * in->height;
  // Whatever follows the data is the footer, up to the size of the structure. The length is
  // negative when the file ends before its data should, and the test below then treats it like an
  // absent footer.
  in->footerLength = std::min<int64_t>(size - dataEnd, SRF_FOOTER_LENGTH);
  const int base = in->type % 1000;
  if (in->footerLength > 0 && base > 99) {
    // A footer shorter than the structure leaves its remaining fields zeroed.
    memset(&in->footer, 0, sizeof in->footer);
    if (pread(in->fd, &in->footer, static_cast<size_t>(in->footerLength), dataEnd) != in->footerLength)
      perr(t.footer);
    checkFooterNumbers(&in->footer, in->footerLength, in->name);
    // Only the same-corner mode does without the frame.
    if (p.mode != SAME_CORNER) checkFooterFrame(&in->footer, in->name);
    in->hasFooter = true;
    const RFFOOTER& f = in->footer;
    // A value given with -i has priority. If the footer is too short for this field, the value
    // already in Params stays.
    if (!p.inval_given && in->footerLength > 209) *inval = footerValue(f.inval);
    in->ul_n = footerValue(f.ul_n);
    in->ul_e = footerValue(f.ul_e);
    in->lr_n = footerValue(f.lr_n);
    in->lr_e = footerValue(f.lr_e);
    in->res_n = footerValue(f.pixsize_n);
    in->res_e = footerValue(f.pixsize_e);
    norm_resol(f.unit[0], in->width, in->height, in->ul_n, in->ul_e, in->lr_n, in->lr_e, &in->res_e, &in->res_n);
    memcpy(in->geocode, f.geocode, 12);
    // The footer field is copied without a terminator, yet checkMatch searches it with strstr.
    in->geocode[12] = '\0';
    in->unit[0] = f.unit[0];
    in->unit[1] = f.unit[1];
    in->unit[2] = '\0';
  } else if (p.mode != SAME_CORNER) {
    perr(t.footer);
  }
}

// Halves go up, so 2.5 gives 3 and -2.5 gives -2. The limits are applied before the cast because
// converting a double outside the range of int is undefined.
int roundPix(double x) {
  const double r = std::floor(x + 0.5);
  if (r >= INT_MAX) return INT_MAX;
  if (r <= INT_MIN) return INT_MIN;
  return static_cast<int>(r);
}

// One axis of the frame, in pixel units growing east (columns) or south
// (rows): s1, s2 the inputs' first edges, n1, n2 their counts.
int axis(FrameMode mode, double s1, int n1, double s2, int n2, double p, double* start, Span sp[2]) {
  const double e1 = s1 + n1 * p, e2 = s2 + n2 * p;
  int n = 0;
  switch (mode) {
    case SAME_CORNER:
      // Positions play no part here; both inputs start at pixel 0 and the smaller count decides.
      n = std::min(n1, n2);
      sp[0] = {0, 0, n};
      sp[1] = {0, 0, n};
      *start = s1;
      break;
    case KEEP_FIRST: {
      // The second input lies at its true offset, also east or south of the
      // first; outside it the output holds its invalid value.
      n = n1;
      *start = s1;
      sp[0] = {0, 0, n1};
      const int d = roundPix((s2 - s1) / p);
      // With d = 3, n1 = 5 and n2 = 4 the second span is output 3, input 0, count 2. With d = -2
      // it is output 0, input 2, count 2. Without overlap the count is 0.
      const int from = std::max(0, d), to = std::min(n, d + n2);
      sp[1] = {from, from - d, std::max(0, to - from)};
      break;
    }
    case CLIP:
      if (s2 <= s1) {
        *start = s1;
        const int i2 = roundPix((s1 - s2) / p);
        // Example with p = 10: s1 = 20 and n1 = 5 end at 70, s2 = 0 and n2 = 4 end at 40. Then i2
        // is 2 and n is (0 - 20 + 40) / 10 = 2. If the inputs do not touch, n falls to zero or
        // below, which main reports as no overlap.
        n = e2 >= e1 ? n1 : roundPix((s2 - s1 + n2 * p) / p);
        sp[0] = {0, 0, n};
        sp[1] = {0, i2, n};
      } else {
        *start = s2;
        const int i1 = roundPix((s2 - s1) / p);
        n = e1 >= e2 ? n2 : roundPix((s1 - s2 + n1 * p) / p);
        sp[0] = {0, i1, n};
        sp[1] = {0, 0, n};
      }
      break;
    case UNIFY: {
      // a is the input that starts first and b the other, so one formula covers both orders.
      const bool firstLeads = s1 <= s2;
      const double sa = firstLeads ? s1 : s2, sb = firstLeads ? s2 : s1;
      const double ea = firstLeads ? e1 : e2;
      const double eb = firstLeads ? e2 : e1;
      const int na = firstLeads ? n1 : n2, nb = firstLeads ? n2 : n1;
      *start = sa;
      // With p = 10, a from 0 to 50 and b from 30 to 70, the frame is 3 + 4 = 7 pixels. If b ends
      // inside a, the frame is just a. A gap between the two stays part of the frame, covered by
      // neither span.
      n = ea >= eb ? na : roundPix((sb - sa) / p + nb);
      sp[0] = {roundPix((s1 - sa) / p), 0, n1};
      sp[1] = {roundPix((s2 - sa) / p), 0, n2};
      break;
    }
  }
  // No span reaches past the frame or its input.
  const int counts[2] = {n1, n2};
  // Offsets and frame length are rounded separately and may disagree by a pixel, so each count is
  // cut to what both sides can hold, and to 0 when that is negative.
  for (int k = 0; k < 2; ++k) {
    Span& s = sp[k];
    s.count = std::max(0, std::min({s.count, n - s.out, counts[k] - s.in}));
  }
  return n;
}

// Called for the modes that place the inputs by their coordinates; same-corner mode skips it.
void checkMatch(const Input& a, const Input& b) {
  const int t1 = a.type % 1000, t2 = b.type % 1000;
  const int dt = std::abs(t1 - t2);
  if (t1 != t2 && dt != 100 && dt != 98) perr("different footer types are not supported");
  if (!strstr(a.unit, b.unit)) perr(" ERROR: different pixel units are not supported");
  if (a.unit[0] == 'D' || a.unit[0] == 'd') {
    // In degrees the first letter of the geocode is enough; otherwise the second code must occur
    // within the first.
    if (a.geocode[0] != b.geocode[0]) perr(" ERROR: different geocodes are not supported");
  } else if (!strstr(a.geocode, b.geocode)) {
    perr(" ERROR: different geocodes are not supported");
  }
  // A smaller difference is tolerated and then ignored, as main places both inputs with the
  // spacing of the first.
  if (std::fabs(a.res_e - b.res_e) >= 1e-4) perr("different resolutions in ea are not supported");
  if (std::fabs(a.res_n - b.res_n) >= 1e-4) perr("different resolutions in no are not supported");
  // axis divides by these spacings, so zero must stop here; the negated test catches NaN as well.
  if (!(a.res_e > 0) || !(a.res_n > 0)) perr("first input file footer holds no positive pixel spacings");
}

}  // namespace

std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char small[512];
  va_list again;
  // The first vsnprintf uses up ap, so a second pass needs its own copy taken beforehand.
  va_copy(again, ap);
  const int n = vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  std::string s;
  // n does not count the terminator: 511 characters still fit the buffer, 512 go to the second
  // pass. A negative n, an encoding error, gives an empty string.
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    s = small;
  } else if (n > 0) {
    // One byte more than the text, for the terminator vsnprintf writes, and cut off again
    // afterwards.
    s.resize(static_cast<size_t>(n) + 1);
    vsnprintf(&s[0], s.size(), fmt, again);
    s.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return s;
}

// Screen and log have separate levels and may get different texts. The log is opened for appending
// and closed on each call, so earlier lines are kept if the run stops later. If it cannot be
// opened, the text is dropped and the run goes on.
void report(const Params& p, const std::string& screen, const std::string& log) {
  if (p.lsl > 0) {
    fputs(screen.c_str(), stdout);
    fflush(stdout);
  }
  if (p.lfl > 0) {
    FILE* fp = fopen(p.log_file.c_str(), "a");
    if (fp) {
      fputs(log.c_str(), fp);
      fclose(fp);
    }
  }
}

void report(const Params& p, const std::string& text) { report(p, text, text); }

int main(int argc, char** argv) {
  setPidName("ombrasso");
  setPerrLead("\t");
  TOOL_ID args;
  initToolId(&args, "ombrasso", "$Revision: 1.2 $", "$Date: 2006/08/28 15:23:53 $");
  if (argc < 2) {
    usage();
    return -1;
  }
  if (argc == 2 && strstr(argv[1], "-version")) printVersion(args.name, args.revision, args.date);
  if (argc <= 3) perr("wrong usage - just type ombrasso to find out correct usage");

  Params p;
  Input in[2];
  in[0].name = argv[1];
  in[1].name = argv[2];
  in[0].fd = open(argv[1], O_RDONLY);
  if (in[0].fd < 0) perr("input file 1 not found");
  in[1].fd = open(argv[2], O_RDONLY);
  if (in[1].fd < 0) perr("input file 2 not found");
  parse(argc, argv, &args, &p);

  readInput(&in[0], p, &p.inval1,
            {"can't read header of first input file", "first input file is no sun raster file format",
             "image depth %d bits not supported\n", "first input file contains no footer of type > 99"});
  readInput(&in[1], p, &p.inval2,
            {"can't read header of second input file", "second input file is no sun raster file format",
             "image depth %d bits not supported \n", "second input file contains no footer of type > 99"});

  std::string line;
  for (int i = 0; i < argc; ++i) line += std::string(" ") + argv[i];
  line += "\n";
  // The blank line in front separates this run from earlier ones in the appended log.
  report(p, line, "\n" + line);
  // Picked by the numeric value of p.mode, so the order must follow that of FrameMode.
  const char* modeText[] = {"same==TRUE  ", "first==TRUE  ", "unify==TRUE  ", "unify==FALSE "};
  report(p, format("    Parameters: %s output invalids %f\n", modeText[p.mode], p.out_inval));
  report(p, format("                %f * (%f * I1 - %f *I2) + %f\n", p.s, p.a, p.b, p.offset));
  if (p.absolute) report(p, "                Absolute values of differences are calculated\n");
  report(p, format("                Invalid values for I1 %f, I2 %f\n", p.inval1, p.inval2));

  Frame fr;
  // Has to come before axis, since it makes sure the spacings are positive.
  if (p.mode != SAME_CORNER) checkMatch(in[0], in[1]);
  const double pe = in[0].res_e, pn = in[0].res_n;
  double start = 0;
  // Same-corner inputs may lack a footer and thus a spacing, so a pixel size of 1 stands in.
  fr.n = axis(p.mode, in[0].ul_e, in[0].width, in[1].ul_e, in[1].width, p.mode == SAME_CORNER ? 1 : pe, &start,
              fr.col);
  fr.ul_e = start;
  // Northings fall towards the south while axis counts upwards, so they go in negated and the
  // start is negated back. Corners at 50 and 49 become -50 and -49, which puts the second input to
  // the south.
  fr.m = axis(p.mode, -in[0].ul_n, in[0].height, -in[1].ul_n, in[1].height, p.mode == SAME_CORNER ? 1 : pn, &start,
              fr.row);
  fr.ul_n = -start;
  if (p.mode == SAME_CORNER) {
    if (in[0].width != in[1].width || in[0].height != in[1].height) {
      report(p, "    Note: input images are not of same size\n");
      report(p, "    - clipping to smaller image size is performed\n");
    }
  } else if (fr.n < 1 || fr.m < 1) {
    report(p, "    No overlap area available - no output created\n");
    // Leaves before the output file is created.
    return 1;
  }
  if (p.mode != SAME_CORNER) {
    // Arc-second spacings are in degrees after norm_resol as well.
    const char u = in[0].unit[0];
    const bool degrees = u == 'D' || u == 'd' || u == 'S' || u == 's';
    const double we = fr.n * pe, wn = fr.m * pn;
    // Outside degrees the corner is rounded to whole units: 101 pixels of 12.5 give 1262.5, which
    // becomes 1263.
    fr.lr_e = fr.ul_e + (degrees ? we : std::floor(we + 0.5));
    fr.lr_n = fr.ul_n - (degrees ? wn : std::floor(wn + 0.5));
  }
  // The width is made even, 101 becoming 102, and the east edge moves by one spacing to match. The
  // extra column lies outside both spans.
  fr.columns = fr.n + fr.n % 2;
  if (fr.n % 2) fr.lr_e += pe;
  const int depth = p.float_out ? 32 : 16;
  report(p, format(p.no_output ? "                Output file size would be: %d * %d * %d\n"
                               : "                Output file size will be: %d * %d * %d\n",
                   fr.columns, fr.m, depth));
  if (p.mode != SAME_CORNER) {
    report(p, format("                Covered area  NW lat,lon: %f  %f\n", fr.ul_n, fr.ul_e));
    report(p, format("                              SE lat,lon: %f  %f\n", fr.lr_n, fr.lr_e));
    report(p, format("                Pixel offsets col: %d  %d  row:  %d  %d\n", fr.col[0].in, fr.col[1].in,
                     fr.row[0].in, fr.row[1].in));
  }
  if (p.lsl > 2) {
    printf(" line0 %d line20 %d  col0 %d col20 %d  col1 %d col21 %d\n", fr.row[0].in, fr.row[1].in, fr.col[0].in,
           fr.col[1].in, fr.col[0].out, fr.col[1].out);
    printf(" li0 %d li20 %d  co0 %d co20 %d  li1 %d li21 %d\n", fr.row[0].out, fr.row[1].out, fr.col[0].count,
           fr.col[1].count, fr.row[0].count, fr.row[1].count);
    printf(" ulea %f ulno %f ulea2 %f ulno2 %f\n", in[0].ul_e, in[0].ul_n, in[1].ul_e, in[1].ul_n);
    printf(" lrea %f lrno %f lrea2 %f lrno2 %f\n", fr.lr_e, fr.lr_n, in[1].lr_e, in[1].lr_n);
    printf(" prw %d inw %d inw2 %d\n", fr.columns * depth / 8, fr.col[0].count * in[0].depth / 8,
           fr.col[1].count * in[1].depth / 8);
  }

  // A value of -1 tells that there is no file: the computation still runs, but nothing is
  // committed.
  int outFd = -1;
  if (!p.no_output && p.mode != SAME_CORNER) {
    // The footer's frame as it goes out at the end, refused now if the
    // footer cannot hold it: the first input's spacings with these corners.
    RFFOOTER f = in[0].footer;
    setFooterField(f.ul_n, fr.ul_n);
    setFooterField(f.ul_e, fr.ul_e);
    setFooterField(f.lr_n, fr.lr_n);
    setFooterField(f.lr_e, fr.lr_e);
    checkFooterSpacing(&f, fr.columns, fr.m, argv[argc - 1]);
  }
  if (!p.no_output) {
    outFd = createOutputFile(argv[argc - 1]);
    if (outFd < 0) perr("can't open file for output");
    int type = p.float_out ? 200 : 100;
    // Types below 100 announce a file without footer, which fits a mode that has no frame to
    // store.
    if (p.mode == SAME_CORNER) type = p.float_out ? 99 : 1;
    // The same marking that readInput tests with type >= 1000.
    if (!p.bigendian) type += 1000;
    RFHEADER h;
    initSrfHeader(&h, SRF_MAGIC, fr.columns, fr.m, depth, fr.m * (fr.columns * depth / 8), type, 0, 0);
    // The header is written big-endian on every machine; the -big and -little options affect the
    // pixel order through the type only.
    if (!isBigEndian()) swapHeader(&h);
    if (write(outFd, &h, 32) != 32) perr("write of output file header failed");
  }
  // The result becomes the exit status, unless the commit below fails and ends the run with an
  // error.
  const int code = computeDifference(p, in, fr, outFd);
  if (outFd >= 0 && !commitOutputFile(outFd)) perr("write failed");
  close(in[0].fd);
  close(in[1].fd);
  return code;
}
