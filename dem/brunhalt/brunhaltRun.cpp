// brunhalt: the run, streaming the DEM through a five-row window.
#include "dem/brunhalt/brunhalt.h"

#include "dem/lib/log_utils.h"
#include "dem/lib/raster_utils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Turns an elevation raster with a footer into a derived raster such as illumination, slope or
// aspect, holding five input rows and one output row at a time. The options are parsed first, then
// the header, footer and size of the input are checked, and settings left open are filled in from
// the pixel spacing and the product type. BrunhaltPass computes each output row from the rows
// around it, and that row goes into the running statistics and then to the output. The output
// footer is filled after the last row, because it carries the finished statistics.
constexpr long kWindow = 5;

void report(const ARGS& a, double se, double sn) {
  printf("    Parameters: type %d  keep %d  shorts %d  floats %d valid height range %f - %f\n", a.product_type,
         a.keep_type, a.short_output, a.float_output, a.height_max, a.height_min);
  switch (a.product_type) {
    case 1: printf("                Illumination model:  elevation %5.2f  azimuth %6.2f\n", a.elevation, a.azimuth); break;
    case 2: printf("                Slope model:  Flat area test %d m\n", a.flat_limit); break;
    case 3: printf("                Aspect model:  Flat area test %d m\n", a.flat_limit); break;
    case 4: case 5: case 6: case 7: printf("                ... model:  Flat area test %d m\n", a.flat_limit); break;
    case 8: printf("                Monotony model + n*2pi steps\n"); break;
    default: break;
  }
  // Gradient and azimuth settings are printed for types up to 7 only; the monotony model, type 8,
  // goes without them.
  if (a.product_type <= 7) {
    printf("                Gradient %d  raster size %4.1f %4.1f  oversize factor %5.2f\n", a.gradient_method, se, sn,
           a.oversize);
    printf("                Azimuth range %5.2f to %5.2f (inner=%d)\n", a.azimuth_upper, a.azimuth_lower,
           a.azimuth_inner);
  }
  printf("                Invalid values in input: %8.1f,  in output: %8.1f\n", a.in_inval, a.out_inval);
}

}  // namespace

int brunhalt(int argc, char** argv) {
  setPidName("brunhalt");
  setPerrHead("perr: ");
  setPerrLead("\t\t");
  STAT sin, sout;
  initStat(&sin);
  initStat(&sout);
  COORD cin, cout;
  std::memset(&cin, 0, sizeof cin);
  std::memset(&cout, 0, sizeof cout);
  initCoord(&cin);
  initCoord(&cout);
  static ARGS a;
  initArgs(&a);
  brunhaltParseInput(argc, argv, &a);

  RFHEADER h, oh;
  RFFOOTER foot, ofoot;
  std::memset(&foot, 0, sizeof foot);
  static FINFO fi, ofi;
  int pad = 0;
  int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) perr("readSrf(4): Input file not found");
  readSrfHeader(&fd, &h, &fi, &pad);
  // The remainder drops the thousands, so a type of 1100 counts as 100 and has its footer read.
  if (h.type % 1000 >= 100 && readSrfFooter(&fd, &h, &foot, pad) == 0) perr("readSrf(4): Failed to read srf footer\n");
  // The pad byte counts for 8-bit rows only: 1201 columns with a pad of 1 take 1202 bytes, and
  // 2402 bytes at 16 bits. Widening to 64 bits before multiplying keeps the size test from
  // overflowing int.
  const int64_t rowBytes = h.bpp == 8 ? static_cast<int64_t>(h.xmax) + pad : static_cast<int64_t>(h.xmax) * (h.bpp / 8);
  if (32 + static_cast<int64_t>(h.maplen) + rowBytes * h.ymax > fi.filelength)
    perr("readSrfData(4): input file too short for its pixel data");
  header2stat(&h, &sin);
  footer2stat(&foot, &sin);
  if (!a.in_inval_given) a.in_inval = sin.inval;
  initFinfo(&ofi, h.maplen);
  if (h.type % 1000 <= 99 || fi.footerlength <= 0) perr("brunhalt: input file contains no footer of type > 99");
  // The fields beyond a short footer are NULs, read as 0.
  checkFooterNumbers(&foot, sizeof foot, argv[1]);
  checkFooterFrame(&foot, argv[1]);
  footer2info(&foot, &cin, &sin);
  normResol(cin.unit[0], h.xmax, h.ymax, &cin);
  copyAllInfo(&h, &oh, &sin, &sout, &cin, &cout, &foot, &ofoot, &fi, &ofi);

  // Derivative spacings in metres: 25 m per arc second. Spacings in arc
  // seconds ("SE") are converted as degrees are, not taken for metres.
  double se = cin.rea, sn = cin.rno;
  if (cin.unit[0] == 'D' || cin.unit[0] == 'd') {
    // 3600 * 25 makes 90000 m per degree, so 3 arc seconds, about 0.000833 degrees, become 75 m,
    // just as 3 does in the arc second branch.
    se *= 3600 * 25;
    sn *= 3600 * 25;
  } else if (cin.unit[0] == 'S' || cin.unit[0] == 's') {
    se *= 25;
    sn *= 25;
  }
  // Both spacings must be tiny before the 25 m default steps in; one larger value leaves the pair
  // as it is.
  if (se < 0.1 && sn < 0.1) se = sn = 25;

  // Needs the spacing in metres: 75 m gives 1.5, which is raised to 2, while 150 m gives 3.
  if (a.product_type == 1 && !a.gradient_given) a.oversize = std::max(2.0, std::max(se, sn) / 50);
  if (a.product_type == 2 && !a.out_inval_given) a.out_inval = 100;
  int depth = 8;
  if (a.short_output) depth = 16;
  // Tested after the 16-bit case, so 32 bits win when both are asked for.
  if (a.float_output) depth = 32;
  // 361 lies just past a full circle, so an angle of 0 to 360 degrees cannot equal it; it does not
  // fit in 8 bits, hence the test for the wider outputs.
  if ((a.short_output || a.float_output) && a.product_type == 3 && !a.out_inval_given) a.out_inval = 361;

  const LIGHT l = illumination(a, se, sn);
  const long cols = h.xmax, lines = h.ymax;
  if (a.lsl > 0) {
    report(a, se, sn);
    const long shown = h.bpp == 8 && cols % 2 != 0 ? cols + 1 : cols;
    printf("                Output file size will be: %d * %d * %d\n", static_cast<int>(shown),
           static_cast<int>(lines), depth);
  }
  int step = 1;
  setstep(lines, &step);

  initSrfHeader(&oh, SRF_MAGIC, static_cast<int>(cols), static_cast<int>(lines), depth,
                static_cast<int>(static_cast<int64_t>(depth / 8) * cols * lines), a.keep_type ? h.type : 1, 0, 0);
  ofi.swap_on_write = a.big_endian != isBigEndian() ? 1 : 0;
  ofi.footerlength = fi.footerlength;
  int opad = 0;
  const char* output = argv[argc - 1];
  if (fi.footerlength > 0 && oh.type % 1000 > 99) {
    // The frame that goes out at the end, refused now if the footer cannot
    // hold it.
    COORD frame = cout;
    // Converts a copy, because cout must stay unconverted until the footer is filled after the
    // last row.
    renormResol(frame.unit[0], &frame.rea, &frame.rno);
    checkFrameSpacing(&frame, cols, lines, output);
  }
  int ofd = openSrfOutput(output, &oh, &ofi, &opad);

  // The window: rows j - 2 .. j + 2 in a ring of five buffers.
  std::vector<std::vector<float>> ring(kWindow, std::vector<float>(static_cast<size_t>(cols)));
  std::vector<float> outRow(static_cast<size_t>(cols));
  float* outPtr = outRow.data();
  auto load = [&](long k) {
    // Five consecutive rows have five different remainders, so the rows of one window never share
    // a buffer.
    float* dst = ring[static_cast<size_t>(k % kWindow)].data();
    if (!readSrfRows(&fd, &h, &fi, pad, k, 1, &dst)) perr("readSrfData(4): can't read pixel data of input file");
  };
  // Only rows 0 and 1 are loaded ahead, since the loop fetches row j + 2 itself; the minimum
  // covers an input of a single row.
  for (long k = 0; k < std::min(2L, lines); ++k) load(k);
  STATSUM acc;
  initStatSum(&acc);
  sout.inval = a.out_inval;
  sout.bits = depth;
  COUNTS counts;
  BrunhaltPass pass(a, l, cols);
  if (a.lsl > 0) printf("   ");
  for (long j = 0; j < lines; ++j) {
    if (a.lsl > 0 && j % step == 0) {
      printf(" %ld", j + 1);
      fflush(stdout);
    }
    // Overwrites row j - 3, which has just left the window: at j = 3, row 5 takes the buffer of
    // row 0 while rows 1 to 4 stay.
    if (j + 2 < lines) load(j + 2);
    float* rows[kWindow];
    for (long k = 0; k < kWindow; ++k) {
      const long r = j - 2 + k;
      // Rows beyond the raster are passed as null: at j = 0 the first two entries are null and
      // rows[2] is row 0.
      rows[k] = r >= 0 && r < lines ? ring[static_cast<size_t>(r % kWindow)].data() : nullptr;
    }
    pass.line(rows, j, outPtr, &counts);
    addStatRow(&acc, outPtr, cols, sout.inval);
    writeSrfRows(&ofd, oh, &outPtr, 1, &ofi, opad);
  }
  if (a.lsl > 0) printf("\n");
  finishStatSum(&acc, &sout, a.lsl);

  if (fi.footerlength > 0) {
    // Has to come before info2footer, which takes the spacings from cout.
    if (oh.type % 1000 > 99) renormResol(cout.unit[0], &cout.rea, &cout.rno);
    info2footer(&cout, &sout, &ofoot);
  }
  closeSrfOutput(ofd, output, &oh, &ofoot, &ofi);
  close(fd);
  if (a.lsl > 0 && a.product_type == 8) {
    printf("    Detected non monoton pixels: %f\n", counts.nonMonotone);
    printf("    Detected phase step  pixels: %f\n", counts.phaseSteps);
  }
  if (a.lsl > 0 && a.product_type == 9) reportStatistics(counts, cols, lines);
  freeFinfo(&fi, h.maplen);
  freeFinfo(&ofi, h.maplen);
  return 0;
}
