// The read-only views of parvetto: file information, value listing and land
// coverage by latitude band.
#include "parvetto.h"

#include "dem/lib/log_utils.h"
#include "dem/lib/raster_utils.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// A footer field as text of its width; a line end or zero byte ends it.
std::string field(const char* buf, size_t off, size_t width) {
  std::string s;
  // Neighbouring fields follow one another without a separator, so the width is what ends a full
  // one. Trailing blanks are kept.
  for (size_t i = 0; i < width; ++i) {
    const char c = buf[off + i];
    if (c == '\n' || c == '\0') break;
    s.push_back(c);
  }
  return s;
}

// format must hold exactly one %s; show2 needs two, for fields of equal width.
void show(const char* format, const char* buf, size_t off, size_t width) {
  printf(format, field(buf, off, width).c_str());
}

void show2(const char* format, const char* buf, size_t off1, size_t off2, size_t width) {
  printf(format, field(buf, off1, width).c_str(), field(buf, off2, width).c_str());
}

void borderLine(int size, int depth) {
  const std::string a(depth == 8 || depth == 16 ? 11 : 18, ' ');
  const std::string b(depth == 8 || depth == 16 ? 5 : 9, ' ');
  std::string line = " " + a + "|";
  // Each half of the square past its first group: whole A runs, then a B
  // run for the sizes between.
  const int groups = (size - 3) / 4;       // A runs after the first group
  const bool withB = (size - 3) % 4 == 2;  // sizes 5, 9, 13, 17
  if (size >= 5) {
    // Size 3 has no halves. Size 5 gets a B run in each half, size 7 an A run, and size 9 an A and
    // a B run (groups = 6 / 4 = 1, remainder 2).
    for (int half = 0; half < 2; ++half) {
      std::string g;
      for (int k = 0; k < groups; ++k) g += (g.empty() ? "" : " ") + a;
      if (withB) g += (g.empty() ? "" : " ") + b;
      line += g + "|";
    }
  }
  puts(line.c_str());
}

}  // namespace

void showFileInfo(const SrfFile& f, int show_all, int raw_type) {
  const RFHEADER& h = f.h;
  int64_t data = static_cast<int64_t>(h.xmax) * h.ymax * h.bpp / 8;
  const int64_t size = f.fileSize;
  if ((h.bpp == 8 || h.bpp == 24) && h.xmax % 2 != 0) {
    puts("    WARNING: odd number of columns");
    // Counts the padded rows instead. An 8-bit image of 101 columns and 10 rows takes 1020 bytes,
    // not 1010, so without a colour map a file below 1052 bytes is reported.
    data = f.rowBytes * h.ymax;
    if (size < 32 + h.maplen + data) puts("    ERROR: odd number of bytes per line");
  }
  // Everything behind the pixels counts as footer. The value is negative when the file is too
  // short.
  const int64_t footerLen = size - 32 - h.maplen - data;
  printf("%s:  colrowbpp %dx%dx%d, type %d, maplen %d, footerlen %ld\n", f.name, h.xmax, h.ymax, h.bpp,
         raw_type ? f.rawType : h.type % 1000, h.maplen, static_cast<long>(footerLen));
  // Read as unsigned, so that sizes above 2 GiB do not appear negative. Only a word smaller than
  // the data leads to the warning.
  const uint32_t lengthWord = static_cast<uint32_t>(h.size);
  if (data > static_cast<int64_t>(lengthWord)) {
    puts("    WARNING: raw data size header entry is inconsistent");
    if (h.bpp == 8 || h.bpp == 24)
      printf("             given data size %u != %u ((col+1)*row*bpp/8)\n", lengthWord, static_cast<unsigned>(data));
    else
      printf("             given data size %u != %u (col*row*bpp/8)\n", lengthWord, static_cast<unsigned>(data));
  }
  if (size < 32 + h.maplen + data) {
    puts("    ERROR: input file is too small");
    printf("           file size should be at least %d\n", static_cast<int>(32 + h.maplen + data));
  }
  // Also ends the display for a file that is too short, before a negative length could reach the
  // read below.
  if (footerLen <= 0 || h.type % 1000 < 100) return;

  // Zeroed and one byte longer than the longest footer, so fields beyond a short footer print as
  // empty text. The raw bytes are used instead of RFFOOTER because the layout from offset 82 on
  // depends on the type.
  char buf[SRF_FOOTER_LENGTH + 1];
  memset(buf, 0, sizeof buf);
  const size_t n = static_cast<size_t>(std::min<int64_t>(footerLen, SRF_FOOTER_LENGTH));
  if (!readAt(f, buf, n, 32 + h.maplen + data)) perrf("can't read footer of file %s", f.name);
  printf("Geo_Reference:\tprojection  : %s  coord units : %s\n", field(buf, 0, 16).c_str(), field(buf, 16, 2).c_str());
  show2("\t\ttop-left n/e: %s  %s\n", buf, 18, 34, 16);
  show2("\t\tbottom-right: %s  %s\n", buf, 50, 66, 16);
  const int type = h.type % 1000;
  struct Field {
    const char* format;
    size_t offset, width;
  };
  // Offsets and widths of the text fields of types 102 (chip) and 103 (map). Each field begins
  // where the one before it ends, e.g. 82 + 32 = 114, so changing a width moves all that follow.
  // The last ones end at 339 and 391, within the buffer.
  static const Field chip[] = {{"\t\tdata base   : %s\n", 82, 32},  {"\t\tidentifiers : %s\n", 114, 20},
                               {"\t\tcenter la/lo: %s\n", 134, 40}, {"\t\tgcp anno    : %s\n", 174, 40},
                               {"\t\tgcp usage   : %s\n", 214, 30}, {"\t\tchip anno   : %s\n", 244, 49},
                               {"\t\tchip anno   : %s\n", 293, 46}};
  static const Field map[] = {{"\t\tdata base   : %s\n", 82, 67},  {"\t\tu.l.c. la/lo: %s\n", 149, 32},
                              {"\t\tu.r.c. la/lo: %s\n", 181, 32}, {"\t\tl.l.c. la/lo: %s\n", 213, 32},
                              {"\t\tl.r.c. la/lo: %s\n", 245, 32}, {"\t\tmap anno    : %s\n", 277, 58},
                              {"\t\tmap anno    : %s\n", 335, 56}};
  if (type == 102 || type == 103) {
    for (const Field& fd : type == 102 ? chip : map) show(fd.format, buf, fd.offset, fd.width);
    return;
  }
  // Geocode, unit and four corner values take 16 + 2 + 4 * 16 = 82 bytes; a footer of just that
  // length has no statistics to show.
  if (n > 82) {
    show2("\t\tmax, min    : %s  %s\n", buf, 82, 98, 16);
    show2("\t\tmean, std   : %s  %s\n", buf, 114, 130, 16);
    show2("\t\tresno, resea: %s  %s\n", buf, 146, 162, 16);
    show2("\t\tinv val + nr: %s  %s\n", buf, 178, 194, 16);
  }
  // The shorter layout reads up to 282 + 8 = 290 bytes, hence more than 289. The full layout with
  // all corners is used only at the complete footer length.
  if (show_all && n > 289) {
    show2("\t\ttop-left n/e: %s  %s\n", buf, 210, 226, 16);
    if (n == SRF_FOOTER_LENGTH) {
      show2("\t\ttop-right   : %s  %s\n", buf, 242, 258, 16);
      show2("\t\tbottom-left : %s  %s\n", buf, 274, 290, 16);
      show2("\t\tbottom-right: %s  %s\n", buf, 306, 322, 16);
      show("\t\tresno, resea: %s\n", buf, 338, 16);
      show("\t\tdata base   : %s\n", buf, 354, 32);
    } else {
      show2("\t\tbottom-right: %s  %s\n", buf, 242, 258, 16);
      show("\t\tresno, resea: %s\n", buf, 274, 8);
      show("\t\tdata base   : %s\n", buf, 282, 8);
    }
  }
}

void showFileValues(const SrfFile& f, int size, int col, int row, double inval) {
  const int width = f.h.xmax, height = f.h.ymax, depth = f.h.bpp;
  const int half = size / 2;
  if (f.h.type % 1000 < 100) {
    printf("%s:   %dx%d values around col %d and row %d\n", f.name, size, size, col, row);
  } else {
    RFFOOTER foot;
    readFooterInfo(f, &foot);
    double ul_n = footerValue(foot.ul_n), ul_e = footerValue(foot.ul_e);
    double lr_n = footerValue(foot.lr_n), lr_e = footerValue(foot.lr_e);
    double res_n = footerValue(foot.pixsize_n), res_e = footerValue(foot.pixsize_e);
    norm_resol(foot.unit[0], width, height, ul_n, ul_e, lr_n, lr_e, &res_e, &res_n);
    // Columns and rows count from 0 at the upper left, so column 0 and row 0 give the corner
    // itself. The position shown is the one asked for, before any correction.
    printf("%s: %dx%d values around c,r %d %d  e,n %f %f\n", f.name, size, size, col, row, ul_e + col * res_e,
           ul_n - row * res_n);
  }
  int c0 = col - half, r0 = row - half;
  if (c0 < 0 || r0 < 0 || c0 + size > width || r0 + size > height) {
    puts("    ... sorry, window (partly) outside file");
    if (c0 < 0) col = half;
    if (r0 < 0) row = half;
    // Moves the centre so that the square ends at the last column: width 100, size 5 and col 99
    // give col 97 and columns 95 to 99.
    if (c0 > width - size) col = width - half - 1;
    if (r0 > height - size) row = height - half - 1;
    c0 = col - half;
    r0 = row - half;
    printf("%s: Position corrected to col %d and row %d\n", f.name, col, row);
    if (c0 < 0 || r0 < 0) {
      // No position holds the whole square.
      puts("    ... sorry, window larger than file");
      return;
    }
  }
  const bool swap = f.finfo.swap_on_read != 0;
  const size_t bytes = static_cast<size_t>(size) * static_cast<size_t>(depth / 8);
  std::vector<unsigned char> buf(bytes);
  // Kept as doubles, so a square with nothing but invalid pixels gives 0 / 0, printed as not a
  // number, where integers would be undefined.
  double sum = 0, n = 0;
  borderLine(size, depth);
  for (int i = 0; i < size; ++i) {
    // Dashes mark the second, the middle and the last but one row; for size 9 these are rows 1, 4
    // and 7, counted from 0.
    const bool mark = i == 1 || i == size / 2 || i == size - 2;
    // Rows are rowBytes apart, padding included. Leaving the padding out would shift the listing
    // by one more byte with each row of an odd 8-bit image.
    const int64_t pos = 32 + f.h.maplen + static_cast<int64_t>(r0 + i) * f.rowBytes +
                        static_cast<int64_t>(c0) * depth / 8;
    if (!readAt(f, buf.data(), bytes, pos)) perrf("can't read row %d of file %s", r0 + i + 1, f.name);
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) {
      puts("    ... sorry, depth not supported");
      continue;
    }
    printf(mark ? " -" : "  ");
    for (int k = 0; k < size; ++k) {
      if (depth == 24) {
        printf("  %3d %3d %3d", buf[3 * static_cast<size_t>(k)], buf[3 * static_cast<size_t>(k) + 1],
               buf[3 * static_cast<size_t>(k) + 2]);
        continue;
      }
      const double v = sampleAt(buf.data(), k, depth, swap);
      if (depth == 32)
        printf(v < 1e-6 ? " %.6f" : "  %.6f", v);
      else
        printf("%6d", static_cast<int>(v));
      // Invalid pixels are listed but not averaged: 5, 0 and 7 with invalid value 0 give a mean of
      // 6. The tolerance absorbs rounding in float pixels.
      if (std::fabs(v - inval) > 1e-6) {
        sum += v;
        n += 1;
      }
    }
    printf(mark ? "-\n" : "\n");
  }
  borderLine(size, depth);
  // 24-bit values are not summed: their mean is not a number.
  printf(" Mean: %f\n", depth == 24 ? std::nan("") : sum / n);
}

// Sums pixel areas weighted by the cosine of the latitude, in one pass row by row, so that only a
// single row is held in memory. The northings of the footer are taken as latitudes in degrees.
void calcCoverage(const SrfFile& f, double north, double south) {
  const int width = f.h.xmax, height = f.h.ymax, depth = f.h.bpp;
  if (depth != 8 && depth != 16 && depth != 32) {
    printf("    ... sorry, depth not supported\n");
    exit(1);
  }
  RFFOOTER foot;
  readFooterInfo(f, &foot);
  const double ul_n = footerValue(foot.ul_n), ul_e = footerValue(foot.ul_e);
  const double lr_n = footerValue(foot.lr_n), lr_e = footerValue(foot.lr_e);
  double res_n = footerValue(foot.pixsize_n), res_e = footerValue(foot.pixsize_e);
  norm_resol(foot.unit[0], width, height, ul_n, ul_e, lr_n, lr_e, &res_e, &res_n);
  int step = 1;
  setstep(height, &step);
  const bool swap = f.finfo.swap_on_read != 0;
  std::vector<unsigned char> row;
  try {
    row.resize(static_cast<size_t>(f.rowBytes));
  } catch (const std::bad_alloc&) {
    perr("parvetto: cannot allocate core");
  }
  double area = 0, land = 0, inside = 0;
  for (int r = 0; r < height; ++r) {
    const double lat = ul_n - r * res_n;
    // Meridians converge towards the poles: at latitude 60 the factor is 0.5, so a pixel counts
    // half as much as one on the equator. The weight is the same along a row and is computed once
    // for it.
    const double cosfac = std::cos(std::fabs(lat) * 3.141592654 / 180.0);
    if (r % step == 0) printf(" line %4d   latitude %f  cosfac %f\n", r + 1, lat, cosfac);
    if (!readAt(f, row.data(), row.size(), 32 + f.h.maplen + static_cast<int64_t>(r) * f.rowBytes))
      perrf("can't read row %d of file %s", r + 1, f.name);
    const double pixel = res_n * res_e * cosfac;
    // Both limits belong to the band. The whole row is judged by the latitude of its upper edge.
    const bool within = south <= lat && lat <= north;
    for (int c = 0; c < width; ++c) {
      area += pixel;
      // A value above 0 is land; 0 and negative values add to the total area alone.
      if (sampleAt(row.data(), c, depth, swap) > 0) {
        land += pixel;
        if (within) inside += pixel;
      }
    }
  }
  // Shares of an empty landmass are 0 rather than not a number.
  auto share = [](double part, double whole) { return whole > 0 ? 100.0 * part / whole : 0.0; };
  printf(" line %4d\n", height);
  printf(" %16.7f total area\n", area);
  printf(" %16.7f total landmass\n", land);
  printf(" %16.7f landmass within latitude %f to %f\n", inside, north, south);
  // The first percentage refers to the whole area, the one in brackets to the land. With area 200,
  // land 80 and 60 of it inside, the lines give 40 (100), 30 (75) and 10 (25).
  printf("    ===> total   land coverage in percent: %6.2f (%6.2f of landmass)\n", share(land, area),
         share(land, land));
  printf("    ===> inside  land coverage in percent: %6.2f (%6.2f of landmass)\n", share(inside, area),
         share(inside, land));
  printf("    ===> outside land coverage in percent: %6.2f (%6.2f of landmass)\n\n", share(land - inside, area),
         share(land - inside, land));
}
