// vistrel: the run: inputs and footers, ranges, legend preparation, output
// geometry, header and colour map, the three-row window and the row loop.
#include "dem/vistrel/vistrel.h"

#include "dem/lib/log_utils.h"
#include "dem/lib/row_io.h"
#include "dem/lib/output_file.h"
#include "dem/lib/raster_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// 256 entries of three bytes. The same figure caps the map taken from the input and sizes the one
// written with 8 bit output.
constexpr int kMapBytes = 768;

// One input raster as the run reads it.
struct Image {
  RFHEADER h{};
  FINFO f;
  // Filler bytes at the end of an 8 bit row; rowBytes below already includes them.
  int pad = 0;
  int64_t size = 0, rowBytes = 0;
  std::string footer;  // the footer bytes as read, at most 418
  // The limits hold when the footer is too short to give its own, as footerValues then changes
  // nothing.
  double inval = 0, hlimit = 32767, llimit = -32767, smean = 0, sstd = 0;
  // Reads 16 characters at the offset, or gives 0 where the footer ends too soon. In a footer of
  // 60 bytes offset 34 is read, while offset 50 would need 66 bytes and yields 0. A caller cannot
  // tell that 0 from a stored one, so the size is tested first where it matters.
  double field(size_t offset) const { return offset + 16 <= footer.size() ? footerValue(footer.data() + offset) : 0; }
};

// The format must hold exactly one %d. As this is declared never to return, it relies on perr
// ending the run.
[[noreturn]] void stopf(const char* format, int value) {
  char text[128];
  snprintf(text, sizeof text, format, value);
  perr(text);
}

// Header, colour map (up to 768 bytes used) and footer of an open raster;
// a footer refusal names the input's path.
void readImage(int fd, Image* im, const char* headerText, const char* formatText, const char* path) {
  if (!preadFull(fd, &im->h, 32, 0)) perr(headerText);
  // A magic number in reversed order shows that the header came from the other byte order. The
  // swap must come before any other field is used.
  if (im->h.magic == SRF_MAGIC_SWAPPED) swapHeader(&im->h);
  if (im->h.magic != SRF_MAGIC) perr(formatText);
  // Negative sizes would make the offsets and buffer lengths worked out below meaningless.
  if (im->h.xmax < 0 || im->h.ymax < 0 || im->h.maplen < 0) perr(formatText);
  struct stat st;
  fstat(fd, &st);
  im->size = st.st_size;
  const bool host = isBigEndian() == 1;
  // Types up to 999 hold big-endian samples, those above 999 little-endian ones. On a
  // little-endian host type 100 is swapped and type 1100 is taken as it is.
  im->f.swap_on_read = (!host && im->h.type <= 999) || (host && im->h.type > 999) ? 1 : 0;
  // Rows of 8 and 24 bits are padded to an even byte count.
  const int64_t bytes = static_cast<int64_t>(im->h.xmax) * (im->h.bpp / 8);
  // An 8 bit row of 101 pixels gets pad 1 and rowBytes 102. A 24 bit row of 101 pixels has 303
  // bytes and rowBytes 304, but pad stays 0, as those rows are read whole by rowBytes.
  im->pad = im->h.bpp == 8 ? static_cast<int>(bytes % 2) : 0;
  im->rowBytes = im->h.bpp == 8 || im->h.bpp == 24 ? bytes + bytes % 2 : bytes;
  const int64_t dataEnd = 32 + static_cast<int64_t>(im->h.maplen) + im->rowBytes * im->h.ymax;
  // Whatever follows the pixel data counts as footer, cut at the footer length. A file that ends
  // early gives 0 and so no footer.
  const int64_t n = std::min<int64_t>(std::max<int64_t>(0, im->size - dataEnd), SRF_FOOTER_LENGTH);
  // The last three digits of the type decide: 1100 leaves 100 and has a footer, 1001 leaves 1 and
  // has none, even if bytes follow the pixels.
  if (n >= 1 && im->h.type % 1000 > 99) {
    im->footer.assign(static_cast<size_t>(n), '\0');
    im->footer.resize(preadSome(fd, &im->footer[0], static_cast<size_t>(n), dataEnd));
    // A frame, range or invalid value that is no number would be read as 0
    // or by its leading digits.
    RFFOOTER f;
    // Zeroed first because a short footer fills just the front of the structure.
    std::memset(&f, 0, sizeof f);
    std::memcpy(&f, im->footer.data(), std::min(im->footer.size(), sizeof f));
    checkFooterNumbers(&f, static_cast<int64_t>(im->footer.size()), path);
  }
}

// The additional image's and mask's footer values.
void footerValues(Image* im, bool limits) {
  if (im->footer.size() > 209) {
    // A footer of 209 bytes or fewer leaves the defaults of Image: invalid value 0 and limits of
    // plus and minus 32767.
    im->inval = im->field(178);
    if (limits) {
      im->hlimit = im->field(82);
      im->llimit = im->field(98);
      im->smean = im->field(114);
      im->sstd = im->field(130);
    }
  }
}

// Called once the ranges, the legend factor and the output size are settled, so the figures
// printed are those in use and W and H include the margins.
void report(const ARGS& a, const FRAME& f, double V, int W, int H) {
  if (a.cmap == 2)
    printf("    Parameters: output type %d  color map %d  a.lnum %d  a.snum %d\n", a.type, a.cmap, a.lnum, a.snum);
  else if (a.cmap == 4)
    printf("    Parameters: output type %d\n", a.type);
  else
    printf("    Parameters: output type %d  color map %d\n", a.type, a.cmap);
  switch (a.type) {
    case 0:
      if (a.cmap != 0) printf("                Colored DEM model:\n");
      break;
    case 1: printf("                Intensity integration model:\n"); break;
    case 2: printf("                Color shaded DEM model:\n"); break;
    case 3:
    case 4: printf("                Color shaded intensity integration model:\n"); break;
    case 5: printf("                IHS transformation model:\n"); break;
    default: break;
  }
  if (a.type > 1) printf("                elevation %5.2f  azimuth %6.2f  factors %4.2f %4.2f\n", a.sele, a.sazi, a.fak1, a.fak2);
  printf("                valid height range %8.2f - %8.2f,  factor %f\n", a.hilimit, a.lolimit, V);
  if (a.cmap == 2) printf("                land  color  range %8.2f - %8.2f\n", a.ice, a.sea);
  if (a.type > 1) {
    // Metre spacings read well with one decimal. A spacing in degrees such as 0.000278 would print
    // as 0.0, so other units get six decimals.
    if (f.unit == 'M' || f.unit == 'm')
      printf("                Gradient %d  raster %6.1f %6.1f  oversize factor %5.2f\n", a.grad, f.res_e, f.res_n, a.oversize);
    else
      printf("                Gradient %d  raster %f %f  oversize factor %5.2f\n", a.grad, f.res_e, f.res_n, a.oversize);
  }
  if (a.legend) printf("                Legend with pixel size %d\n", a.tfak);
  printf("                Values of invalids in input %f,  in output %d\n", a.in_inval, a.out_inval);
  printf("                Output file size will be: %d * %d * %d\n", W, H, a.out_bits);
}

// Writes all bytes or stops with the text.
void writeOrStop(int fd, const void* buf, size_t n, const char* text) {
  // A short write counts as failure. The length is passed as an int, so this suits small blocks
  // such as the header and the colour map.
  if (swapWrite(fd, static_cast<char*>(const_cast<void*>(buf)), static_cast<int>(n), 1, 0) != static_cast<int>(n))
    perr(text);
}

}  // namespace

// Settles everything that shapes the output before creating it: options, inputs, value ranges,
// legend factor, then geometry. The rows follow strictly from top to bottom, then the footer, and
// the commit comes last. Errors end the run through perr, so a return means success.
int vistrel(int argc, char** argv) {
  setPidName("vistrel");
  setPerrLead("\t\t");
  static ARGS a;
  initArgs(&a);
  const char* utils = getenv("K7MUTILS");
  const std::string logoDir = utils ? std::string(utils) + "/logos/" : std::string(" ");
  vistrelParseInput(argc, argv, &a);

  static Image in;
  readImage(a.fd_in, &in, "can't read header of input file", "input file is no sun raster file format", a.in_path);
  if (in.h.bpp != 8 && in.h.bpp != 16 && in.h.bpp != 32) stopf("image depth %d bits not supported \n", in.h.bpp);
  const int cols = in.h.xmax, rows = in.h.ymax;
  // A colour map longer than a table's 768 bytes is cut there.
  std::vector<unsigned char> inputMap;
  if (in.h.maplen > 0) {
    // The header's maplen is left alone, because the offsets to the pixel data must still skip the
    // whole map.
    inputMap.assign(static_cast<size_t>(std::min(in.h.maplen, kMapBytes)), 0);
    if (!preadFull(a.fd_in, inputMap.data(), inputMap.size(), 32)) perr("read of input LUT failed");
  }

  FRAME frame;
  LEGEND legend;
  if (!in.footer.empty()) {
    // The 16 blanks guarantee enough bytes to copy: a footer of 5 bytes gives those 5 and 11
    // blanks.
    std::memcpy(frame.code, (in.footer + std::string(16, ' ')).data(), 16);
    frame.unit = in.footer.size() > 16 ? in.footer[16] : ' ';
    legend.projection = projectionText(frame.code, &legend.msl);
    frame.ul_n = in.field(18);
    frame.ul_e = in.field(34);
    frame.lr_n = in.field(50);
    frame.lr_e = in.field(66);
    if (in.footer.size() > 209) {
      if (!a.inval_given) a.in_inval = in.field(178);
      frame.res_n = in.field(146);
      frame.res_e = in.field(162);
      // Spacings in arc seconds are taken as degrees, as the frame is.
      if (frame.unit == 'S' || frame.unit == 's') {
        // A spacing of 3 arc seconds becomes about 0.000833 degrees. The unit changes along with
        // it, so that the factor for orea and orno below is the one for degrees.
        frame.res_e /= 3600;
        frame.res_n /= 3600;
        frame.unit = 'D';
      }
      // The legend prints the frame; the shading does without a spacing.
      if (a.legend) {
        RFFOOTER f;
        std::memset(&f, ' ', sizeof f);
        std::memcpy(&f, in.footer.data(), std::min(in.footer.size(), sizeof f));
        checkFooterFrame(&f, a.in_path);
      }
      // Takes the spacings by address, so it runs after the change to degrees and before orea and
      // orno are derived from them.
      norm_resol(frame.unit, cols, rows, frame.ul_n, frame.ul_e, frame.lr_n, frame.lr_e, &frame.res_e, &frame.res_n);
      // Counts 25 units to the arc second, which makes 90000 to the degree: 0.000833 degrees come
      // to about 75.
      const double m = frame.unit == 'D' || frame.unit == 'd' ? 3600.0 * 25 : 1.0;
      orea = frame.res_e * m;
      orno = frame.res_n * m;
      if (!a.range_given) {
        // Footer limits count as given, so the statistics below will not replace them.
        a.range_given = 1;
        a.hilimit = in.field(82);
        a.lolimit = in.field(98);
        if (a.lsl > 0)
          printf("    Footer values: hilimit %6.1f  lolimit %6.1f  mean %5.1f  std %5.1f\n", a.hilimit, a.lolimit,
                 in.field(114), in.field(130));
      }
    }
    a.footer_read = 1;
  }

  static Image add, mask;
  if (a.intens_given) {
    readImage(a.fd_add, &add, "can't read header of intensity input file", "intensity input file is no sun raster file format",
              a.add_path);
    if (add.h.bpp != 8 && add.h.bpp != 16) stopf("intensity image depth %d bits not supported\n", add.h.bpp);
    footerValues(&add, true);
    if (add.footer.size() > 209 && a.lsl > 0)
      printf("    Footer values: hlimit %6.1f  llimit %6.1f  smean %5.1f  sstd %5.1f\n", add.hlimit, add.llimit, add.smean,
             add.sstd);
    // The row loop uses the same row and column numbers for both images, so their sizes must
    // agree.
    if (add.h.xmax != cols || add.h.ymax != rows) perr("intensity input file doesnt fit to DEM input file");
  } else if (a.truecolor_given) {
    readImage(a.fd_add, &add, "can't read header of true color input file", "true color input file is no sun raster file format",
              a.add_path);
    if (add.h.bpp != 24) stopf("true color image depth %d bits not supported\n", add.h.bpp);
    footerValues(&add, false);
    if (add.h.xmax != cols || add.h.ymax != rows) perr("true color input file doesnt fit to DEM input file");
  }
  if (a.mask_given) {
    readImage(a.fd_mask, &mask, "can't read header of water a.mask input file", "water mask input file is no sun raster file format",
              a.mask_path);
    if (mask.h.bpp != 8) stopf("water mask image depth %d bits not supported\n", mask.h.bpp);
    footerValues(&mask, false);
    if (mask.h.xmax != cols || mask.h.ymax != rows) perr("water a.mask input file doesnt fit to DEM input file");
  }

  // When both spacings are below 0.1, as when none is known, 25 stands in for them.
  if (orea < 0.1 && orno < 0.1) orea = orno = 25;
  // Without -g the factor grows with the coarser spacing: 25 gives 0.5 and is raised to 5, 1000
  // gives 20.
  if (!a.grad_given && a.type > 0) a.oversize = std::max(5.0, std::max(orea, orno) / 50);

  // Ranges, sea and ice levels.
  if (!a.range_given || (!a.sea_given && a.cmap == 2)) {
    double mx, mn, mean, sd, amax, amin;
    // calcdemstat gets a descriptor and no offset, so the file must stand at the first pixel, past
    // the header and the full colour map.
    lseek(a.fd_in, 32 + in.h.maplen, SEEK_SET);
    calcdemstat(a.fd_in, cols, rows, in.h.bpp, a.lsl, &mx, a.in_inval, a.hilimit, a.lolimit, &mn, &mean, &sd, &amax,
                &amin, &a.sigw, in.f.swap_on_read);
    if (!a.range_given) {
      a.hilimit = mx;
      a.lolimit = mn;
    }
    if (!a.sea_given) {
      // The extremes are rounded with a step taken from their own size: an amax of 2345 is passed
      // with a step of 234, an amin of 500 with a step of 10.
      const int ru = roundvalue(0, static_cast<int>(amax), static_cast<int>(amax / 10));
      const int rl = roundvalue(1, static_cast<int>(amin), static_cast<int>(amin / 50));
      // The rounded levels serve only while they stay in order and do not leave the limits behind;
      // otherwise the measured extreme, held to the limit, is used.
      a.ice = ru > a.lolimit && ru > rl ? ru : std::min(a.hilimit, amax);
      a.sea = a.hilimit > rl && ru > rl ? rl : std::max(a.lolimit, amin);
      // Where the projection text set msl, the sea level is not allowed below zero.
      if (legend.msl && a.sea < 0) a.sea = 0;
    }
  }
  // Applies to typed, default and derived levels alike: an ice level of 2000 over a hilimit of 850
  // becomes 850.
  a.ice = std::min(a.ice, a.hilimit);
  a.sea = std::max(a.sea, a.lolimit);
  // Grey steps per unit of height. Limits of 0 and 509 give 255 / 510 = 0.5. The added 1 keeps the
  // divisor from being zero when both limits are equal.
  const double V = 255 / (a.hilimit - a.lolimit + 1);
  COMPOSE compose;
  compose.V = V;
  if (a.intens_given) {
    compose.addInval = add.inval;
    double lstd = 0, wstd = 0;
    lseek(a.fd_add, 32 + add.h.maplen, SEEK_SET);
    if (a.mask_given) {
      lseek(a.fd_mask, 32 + mask.h.maplen, SEEK_SET);
      calcamplstat(a.fd_add, cols, rows, add.h.bpp, a.fd_mask, cols, add.inval, mask.inval, add.hlimit, add.llimit, 8,
                   a.lsl, &compose.lmean, &lstd, &compose.wmean, &wstd, add.f.swap_on_read, 0);
    } else {
      // Without a mask the DEM takes its place, with the sea level passed where the mask's invalid
      // value would go. It has to be set back to its first pixel, since the statistics above may
      // have read through it.
      lseek(a.fd_in, 32 + in.h.maplen, SEEK_SET);
      calcamplstat(a.fd_add, cols, rows, add.h.bpp, a.fd_in, cols, add.inval, a.sea, add.hlimit, add.llimit, in.h.bpp,
                   a.lsl, &compose.lmean, &lstd, &compose.wmean, &wstd, add.f.swap_on_read, in.f.swap_on_read);
    }
  } else if (a.truecolor_given) {
    compose.addInval = add.inval;
    // True colour input overrides the table chosen with -c. This must happen before the report and
    // before the colour table is built.
    a.cmap = 3;
  }

  // Has to come before the geometry, as the factor it leaves in legend.tfak sets the width of the
  // margins.
  if (a.legend) prepareLegend(&a, frame, rows, argv[1], logoDir, &legend);
  const int t = a.legend ? legend.tfak : 0;
  // From here on a.tfak is the factor in use, 0 without a legend even if -L was given.
  a.tfak = t;

  // Output geometry: the image, 50 t columns of margin on the left, 260 t on
  // the right (margin and legend column), 50 t rows above and below.
  const int W = (cols + 310 * t) + (cols + 310 * t) % 2;
  const int H = rows + 100 * t;
  const size_t rowLen = static_cast<size_t>(W) * static_cast<size_t>(a.out_bits / 8);
  std::vector<float> window, illumination;
  std::vector<int16_t> intensity;
  std::vector<unsigned char> truecolour, maskRow, row8, row24;
  std::vector<float> addValues, maskValues;
  // The sizes come from the input headers, so a raster too large for memory ends with a message
  // and not with an uncaught exception.
  try {
    window.assign(3 * static_cast<size_t>(cols), 0.0f);
    illumination.assign(static_cast<size_t>(cols), 0.0f);
    intensity.assign(static_cast<size_t>(cols), 0);
    addValues.assign(static_cast<size_t>(cols), 0.0f);
    maskValues.assign(static_cast<size_t>(cols), 0.0f);
    // Holds a padded file row as well as three bytes per column, and is large enough for the
    // latter even when no true colour image is read.
    truecolour.assign(static_cast<size_t>(std::max<int64_t>(add.rowBytes, 3 * static_cast<int64_t>(cols))), 0);
    maskRow.assign(static_cast<size_t>(cols), 2);
    row8.assign(static_cast<size_t>(W), 0);
    row24.assign(3 * static_cast<size_t>(W), 0);
  } catch (const std::bad_alloc&) {
    perr("cannot allocate core");
  }
  if (a.lsl > 0) report(a, frame, V, W, H);

  sunGeometry(a);
  COLOURS colours;
  buildColourTable(&a, inputMap.data(), static_cast<int>(inputMap.size()), &colours);
  // Just a pointer is kept, so colours has to live until the last row is composed.
  compose.colours = &colours;

  // The output: beside its name until it is complete.
  const char* output = argv[argc - 1];
  // Created after the inputs have been checked and the buffers allocated, so a refusal up to here
  // leaves no output behind.
  const int fd = createOutputFile(output);
  if (fd < 0) perr("can't open file for output");
  int type = 1;
  if (a.keep_type) {
    const int base = in.h.type % 1000;
    // Marks the kept type with the host's byte order, by the rule readImage applies: type 100
    // becomes 1100 on a little-endian host and stays 100 on a big-endian one. Base type 1 stays
    // plain 1.
    type = base == 1 ? 1 : isBigEndian() ? base : base + 1000;
  }
  RFHEADER oh;
  initSrfHeader(&oh, SRF_MAGIC, W, H, a.out_bits, static_cast<int>(static_cast<int64_t>(H) * static_cast<int64_t>(rowLen)),
                type, a.out_bits == 8 ? 1 : 0, a.out_bits == 8 ? kMapBytes : 0);
  // The header is stored big-endian. After this swap its fields no longer make sense to the host,
  // so the code below works with W and H instead.
  if (!isBigEndian()) swapHeader(&oh);
  writeOrStop(fd, &oh, 32, "write of output file header failed");
  if (a.out_bits == 8) {
    unsigned char map[kMapBytes];
    // The map directly follows the header, in the length the header announced; 24 bit output has
    // neither map nor map length.
    outputColourMap(a, colours, map);
    writeOrStop(fd, map, kMapBytes, "write of output LUT failed");
  }

  // Carries pointers into row8 and row24, so these vectors must not be resized from here on.
  CANVAS canvas{row8.data(), row24.data(), W, cols, rows, H};
  // Appends the current row at the file position. The line number serves just the error message,
  // so the calls themselves must come in output order.
  auto writeRow = [&](int line) {
    const unsigned char* buf = a.out_bits == 8 ? row8.data() : row24.data();
    if (swapWrite(fd, reinterpret_cast<char*>(const_cast<unsigned char*>(buf)), static_cast<int>(rowLen), 1, 0) !=
        static_cast<int>(rowLen)) {
      printf("\n line %d  total %d\n", line, H);
      perr(a.out_bits == 8 ? "write of 8 bit data failed" : "write of 24 bit data failed");
    }
  };
  if (a.legend) {
    prepareTics(&a, frame, cols, rows, H, in.h.bpp, &legend);
    for (int y = 0; y < 50 * t; ++y) {
      drawTopBand(a, legend, canvas, y);
      writeRow(y);
    }
  }

  // The row loop over a window of three input rows (the tics may have
  // reset the valid range).
  prepareCompose(a, in.h.bpp, &compose);
  int step = 1;
  setstep(rows, &step);
  if (a.lsl > 0) printf("   ");
  // Without -x this fill stays in place for the whole run; with it each row is overwritten before
  // use.
  std::fill(intensity.begin(), intensity.end(), static_cast<int16_t>(add.inval));
  auto readDem = [&](long k, float* dst) {
    if (!readSrfRows(&a.fd_in, &in.h, &in.f, in.pad, k, 1, &dst)) {
      char text[96];
      snprintf(text, sizeof text, "ERROR reading %d bit input data at row %ld from %d", in.h.bpp, k, rows);
      perr(text);
    }
  };
  // The three pointers stay fixed while the heights move through them: the row above, the current
  // row and the row below.
  float* const up = window.data();
  float* const mid = up + cols;
  float* const down = mid + cols;
  for (int r = 0; r < rows; ++r) {
    if (a.lsl > 0 && r % step == 0) {
      printf(" %d", r + 1);
      fflush(stdout);
    }
    if (r == 0) {
      readDem(0, mid);
      // The first row has no row above, so it stands in for it. A raster of one row is its own
      // neighbour below as well.
      std::copy(mid, mid + cols, up);
      readDem(std::min(1, rows - 1), down);
    } else {
      // Shifts two rows up in one pass: mid goes to up and down goes to mid. The ranges overlap,
      // which std::copy allows here because the target begins before the source.
      std::copy(mid, mid + 2 * cols, up);
      // On the last row the same row is read again: with 100 rows, r = 99 asks for row 99, not
      // 100.
      readDem(std::min(r + 1, rows - 1), down);
    }
    if (a.intens_given) {
      float* dst = addValues.data();
      if (!readSrfRows(&a.fd_add, &add.h, &add.f, add.pad, r, 1, &dst)) {
        char text[96];
        snprintf(text, sizeof text, "ERROR reading %d bit input data at row %d from %d", add.h.bpp, r, rows);
        perr(text);
      }
      for (int i = 0; i < cols; ++i) intensity[static_cast<size_t>(i)] = static_cast<int16_t>(addValues[static_cast<size_t>(i)]);
    } else if (a.truecolor_given) {
      // These rows are read by offset, so rowBytes with its filler byte must be the step from row
      // to row.
      const int64_t at = 32 + static_cast<int64_t>(add.h.maplen) + r * add.rowBytes;
      if (!preadFull(a.fd_add, truecolour.data(), static_cast<size_t>(add.rowBytes), at)) {
        char text[96];
        snprintf(text, sizeof text, "ERROR reading 24 bit input data at row %d from %d", r, rows);
        perr(text);
      }
    }
    if (a.mask_given) {
      float* dst = maskValues.data();
      if (!readSrfRows(&a.fd_mask, &mask.h, &mask.f, mask.pad, r, 1, &dst)) {
        char text[96];
        snprintf(text, sizeof text, "ERROR reading 8 bit input data at row %d from %d", r, rows);
        perr(text);
      }
      for (int i = 0; i < cols; ++i) {
        unsigned char m = static_cast<unsigned char>(maskValues[static_cast<size_t>(i)]);
        // A water mask's 100 and 200 are land.
        if (!a.addmask && (m == 100 || m == 200)) m = 2;
        maskRow[static_cast<size_t>(i)] = m;
      }
    }
    // The image starts right of the left margin: with t = 2 at pixel 100, which is byte 300 of the
    // 24 bit row.
    const size_t x0 = 50 * static_cast<size_t>(t);
    // A null mask pointer tells composeRow that no mask was given; the contents of maskRow would
    // not show it.
    composeRow(a, compose, window.data(), cols, intensity.data(), truecolour.data(), a.mask_given ? maskRow.data() : nullptr,
               row8.data() + x0, row24.data() + 3 * x0, illumination.data());
    // Drawn after the image part is composed and before the row is written, since the row buffers
    // are used again for the next row.
    if (a.legend) drawImageRow(a, legend, colours, canvas, r);
    writeRow(50 * t + r);
  }
  if (a.lsl > 0) {
    printf(" %d\n", rows);
    fflush(stdout);
  }
  if (a.legend)
    for (int b = 0; b < 50 * t; ++b) {
      // The band counts from 0 while the output line runs on behind the image; the last one is
      // rows + 100 t - 1, which is H - 1.
      drawBottomBand(a, legend, canvas, b);
      writeRow(rows + 50 * t + b);
    }

  // The input footer with the output's invalid value, for a type that has
  // one.
  if (type % 1000 > 99 && !in.footer.empty()) {
    std::string foot = in.footer;
    // 194 is 178 + 16, the end of the invalid value field. A shorter footer is written as it was
    // read.
    if (foot.size() >= 194) {
      char value[17];
      setvalue(a.out_inval, value);
      // Exactly 16 characters replace 16, so the footer keeps its length and the fields behind do
      // not move.
      foot.replace(178, 16, value, 16);
    }
    if (swapWrite(fd, &foot[0], static_cast<int>(foot.size()), 1, 0) != static_cast<int>(foot.size())) {
      char text[64];
      snprintf(text, sizeof text, "Write of %d footer bytes failed", static_cast<int>(foot.size()));
      perr(text);
    }
  }
  // Must follow the last write, as this is the step that puts the finished file under its name.
  if (!commitOutputFile(fd)) perr("write of output file failed");
  close(a.fd_in);
  // Tests the descriptors and not the flags, because the parser may have cleared a flag after
  // opening the file.
  if (a.fd_add >= 0) close(a.fd_add);
  if (a.fd_mask >= 0) close(a.fd_mask);
  return 0;
}
