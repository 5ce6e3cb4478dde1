// vistrel: the glyph and logo rasters and the drawing of the legend: bands,
// frames, tics, colour bar, texts, scale bar, north arrow and logo.
#include "dem/vistrel/vistrel.h"

#include "dem/lib/log_utils.h"
#include "dem/lib/row_io.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr unsigned char kBlack = 0, kWhite = 255;

// Pixels of the two output rows; columns outside the row are left alone.
struct Pen {
  const CANVAS& c;
  // Callers compute columns without looking at the canvas width, so this test is what keeps a
  // label or frame on a narrow canvas inside the row buffers. It compares as long, before the cast
  // to int.
  void dot(long col, int value) const {
    if (col >= 0 && col < c.W) setdot(value, static_cast<int>(col), c.row8, c.row24);
  }
  // Columns from first to last - 1.
  void span(long first, long last, int value) const {
    // The range is clamped before the loop, so a span lying partly outside costs no extra steps,
    // and an empty or reversed range draws nothing.
    for (long x = std::max(0L, first); x < std::min(static_cast<long>(c.W), last); ++x) dot(x, value);
  }
};

// Glyph row k of n characters of text from column x; wide draws every
// glyph column twice.
void text(const LEGEND& l, const Pen& pen, const char* s, size_t n, long x, int k, bool wide = false) {
  const int cw = l.tfak * l.dw;
  // The length is bounded by n, so s may be a slice of a longer packed string without its own
  // terminator. A shorter s is filled up with blanks.
  const size_t len = strnlen(s, n);
  for (size_t j = 0; j < n; ++j) {
    const long g = digitpos(j < len ? s[j] : ' ');
    // Only nonzero glyph pixels are drawn, in black; the others leave the row as it is. Text
    // therefore goes on top of whatever is there, and a caller that needs a clean background
    // whitens it first.
    for (int i = 0; i < cw; ++i) {
      // A strip narrower than its 90 glyphs is blank where it ends.
      if (l.glyphs.at(static_cast<int>(g * cw + i), k, 0) == 0) continue;
      if (wide) {
        // With cw = 7, column i = 0 of the second glyph (j = 1) lands on x + 14 and x + 15. The
        // doubling in height is up to the caller, which passes each k for two rows.
        pen.dot(x + 2 * (static_cast<long>(j) * cw + i), kBlack);
        pen.dot(x + 2 * (static_cast<long>(j) * cw + i) + 1, kBlack);
      } else {
        pen.dot(x + static_cast<long>(j) * cw + i, kBlack);
      }
    }
  }
}

// A text whose glyph rows run from row first; nothing outside them.
void textAt(const LEGEND& l, const Pen& pen, long row, long first, const char* s, size_t n, long x) {
  const long k = row - first;
  if (k >= 0 && k < static_cast<long>(l.tfak) * l.dh) text(l, pen, s, n, x, static_cast<int>(k));
}

// The x tic labels (four characters centred on each tic) on glyph row k.
void xLabels(const LEGEND& l, const Pen& pen, int k) {
  const int t = l.tfak;
  // The labels are packed four characters apiece with no separator. A label is 4 * t * dw wide, so
  // it starts half of that left of its tic: with t = 1, dw = 7 and xoff = 30 the first tic is at
  // column 80 and its label covers 66 to 93.
  for (int i = 0; i < l.xnum; ++i)
    text(l, pen, l.txstr + 4 * i, 4, 50L * t + l.xoff + static_cast<long>(i) * l.xdif - 2L * t * l.dw, k);
}

void xTicMarks(const LEGEND& l, const Pen& pen) {
  const int t = l.tfak;
  for (int i = 0; i < l.xnum; ++i) {
    const long x = 50L * t + l.xoff + static_cast<long>(i) * l.xdif;
    pen.span(x, x + t, kBlack);
  }
}

}  // namespace

// A file that can't be opened is not fatal: the caller gets a blank raster of the expected size
// and the legend is still drawn. A file that opens but is malformed goes to perr, and the code
// after each check takes it as passed, so it depends on perr not returning.
void readByteImage(const std::string& path, bool logo, int tfak, int dw, int dh, BYTEIMAGE* img) {
  const char* what = logo ? "logo" : "digit";
  auto stop = [&](const char* form) {
    char msg[96];
    snprintf(msg, sizeof msg, form, what);
    perr(msg);
  };
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    printf("    Warning: input %s file %s not found\n", what, path.c_str());
    if (logo) {
      // This is exactly the area drawBottomBand fills, 205 * t columns by 40 * t rows, which makes
      // the logo scale 1. White pixels count as transparent there, so nothing shows.
      img->width = img->rowLen = 205 * tfak;
      img->height = 40 * tfak;
      img->pixels.assign(static_cast<size_t>(img->rowLen) * img->height, kWhite);
    } else {
      img->width = img->rowLen = 90 * tfak * dw;
      img->height = tfak * dh;
      // Zero is the glyph background that text() skips, so without a digit file the legend has
      // lines and colours but no characters.
      img->pixels.assign(static_cast<size_t>(img->rowLen) * img->height, 0);
    }
    return;
  }
  RFHEADER h;
  if (!preadFull(fd, &h, 32, 0)) stop("can't read header of %s file");
  // A file of the other byte order shows up as a swapped magic number. The header must be turned
  // round before any other field is checked or used as a size.
  if (h.magic == SRF_MAGIC_SWAPPED) swapHeader(&h);
  if (h.magic != SRF_MAGIC) stop("input %s file is not sun raster file format");
  if (h.bpp != 8) stop("input %s file is not depth 8 bit");
  // Sizes from the file: a raster larger than any legend resource is not one.
  if (h.xmax < 0 || h.ymax < 0 || h.maplen < 0 || static_cast<int64_t>(h.xmax) * h.ymax > (int64_t{1} << 28))
    stop("error reading %s file");
  img->width = h.xmax;
  img->height = h.ymax;
  // Raster rows are stored with an even number of bytes, so rowLen is the distance between rows
  // and width the part that holds pixels: 205 columns take 206 bytes, 206 columns take 206.
  img->rowLen = h.xmax + h.xmax % 2;
  try {
    img->pixels.assign(static_cast<size_t>(img->rowLen) * static_cast<size_t>(img->height), 0);
  } catch (const std::bad_alloc&) {
    perr("cannot allocate core");
  }
  if (!preadFull(fd, img->pixels.data(), img->pixels.size(), 32 + static_cast<int64_t>(h.maplen)))
    stop("error reading %s file");
  close(fd);
}

// The row buffers are expected to keep the previous row's pixels: only rows up to 45 * t and row
// 47 * t are whitened here. The clearing at 47 * t ends the black line begun at 46 * t, and the
// frame edges are then drawn again on the same row, so the clearing has to come first.
void drawTopBand(const ARGS& a, const LEGEND& l, const CANVAS& c, int y) {
  const Pen pen{c};
  const int t = l.tfak;
  const long NC = c.NC;
  if (y <= 45 * t || y == 47 * t) pen.span(0, c.W, kWhite);
  // The title has double height. With t = 1 and dh = 12 it takes rows 5 to 27: row 5 shows glyph
  // row 0, rows 6 and 7 show glyph row 1, and row 27 ends with glyph row 11. Only the first glyph
  // row appears once.
  if (y >= 5 * t && y < 5 * t + t * (2 * l.dh - 1)) {
    // Centred over the image plus its two margins. For NC = 800, t = 1, dw = 7 and 30 characters
    // the title is 420 wide and starts at column 240. prepareTics has already cut headlineChars to
    // the width available.
    const long start = (NC + 100L * t - 2L * l.headlineChars * t * l.dw) / 2;
    text(l, pen, a.title, static_cast<size_t>(l.headlineChars), start, (y - 5 * t + 1) / 2, true);
  }
  if (y >= 5 * t && y < 5 * t + t * l.dh) text(l, pen, l.datetime, 24, c.W - static_cast<long>(t) * (24 * l.dw + 5), y - 5 * t);
  // The last glyph row is left out, unlike in the bottom band: with t = 1 and dh = 12 the labels
  // take rows 36 to 46 and stay off row 47.
  if (a.footer_read && l.xnum > 0 && y >= 36 * t && y < 36 * t + t * l.dh - 1) xLabels(l, pen, y - 36 * t);
  if (y >= 46 * t && y < 47 * t) pen.span(47L * t, NC + 53L * t, kBlack);
  if (y >= 46 * t) {
    pen.span(46L * t, 47L * t, kBlack);
    pen.span(NC + 53L * t, NC + 54L * t, kBlack);
    if (a.footer_read) xTicMarks(l, pen);
  }
  if (y >= 49 * t) pen.span(49L * t, NC + 51L * t, kBlack);
}

// Here r counts from the first image row, which is output row 50 * t. The margins and the legend
// column are whitened piece by piece before they are drawn on, because the buffers still hold the
// row above; the image columns are not touched.
void drawImageRow(const ARGS& a, const LEGEND& l, const COLOURS& colours, const CANVAS& c, int r) {
  const Pen pen{c};
  const int t = l.tfak, dh = l.dh, dw = l.dw;
  const long NC = c.NC, NR = c.NR, W = c.W;
  if (a.footer_read) {
    for (int k = 0; k < l.ynum; ++k) {
      const long yk = l.yoff + static_cast<long>(k) * l.ydif;
      if (r >= yk && r < yk + t) {
        pen.span(47L * t, 49L * t, kBlack);
        pen.span(NC + 51L * t, NC + 53L * t, kBlack);
      }
      // The marks are t rows high. The row after them wipes them out, otherwise they would run on
      // down the margin.
      if (r == yk + t) {
        pen.span(47L * t, 49L * t, kWhite);
        pen.span(NC + 51L * t, NC + 53L * t, kWhite);
      }
      // The cleared rows reach a little beyond the label on both sides. With t = 1 and dh = 12 the
      // glyphs take rows yk - 5 to yk + 6 and the clearing yk - 6 to yk + 8, so the last glyph row
      // doesn't smear into the rows below.
      if (r >= yk - static_cast<long>(t) * (dh / 2) && r <= yk + static_cast<long>(t) * (dh / 2 + 2)) {
        pen.span(10L * t - 1, 44L * t, kWhite);
        pen.span(NC + 56L * t - 1, NC + 88L * t, kWhite);
      }
      const long first = yk - static_cast<long>(t) * (dh / 2 - 1);
      textAt(l, pen, r, first, l.tystr + 4 * k, 4, static_cast<long>(t) * (50 - 5 * dw));
      textAt(l, pen, r, first, l.tystr + 4 * k, 4, NC + 56L * t);
    }
  }
  pen.span(W - 210L * t, W, kWhite);
  const long sub = W - static_cast<long>(t) * (25 * dw + 5);
  for (int k = 0; k < 2; ++k) textAt(l, pen, r, 14L * t * k, l.lsubtl[k], 25, sub);
  for (int k = 2; k < 9; ++k) textAt(l, pen, r, static_cast<long>(t) * (34 + 14 * (k - 2)), l.lsubtl[k], 25, sub);
  const long coltop = static_cast<long>(l.coltop), colbot = static_cast<long>(l.colbot);
  textAt(l, pen, r, coltop - 18L * t - static_cast<long>(t) * (dh / 2 - 1), a.unit, 6, W - static_cast<long>(t) * (8 * dw + 5));
  if (r >= coltop && r < colbot) {
    const float third = static_cast<float>(c.H / 3);
    // The top of the middle third of the canvas gets colour 255 and its bottom 0. With H = 900 and
    // t = 1, r = 250 gives (2 - 300 / 300) * 255 = 255 and r = 400 gives (2 - 1.5) * 255 + 0.5 =
    // 128. The clamp keeps rounding at the ends from indexing outside the colour tables.
    const int index = std::min(255, std::max(0, static_cast<int>((2 - (50.0f * t + r) / third) * 255 + 0.5f)));
    // This writes to the buffers without Pen, so the loop limits do the clipping. The 8 bit row
    // takes the colour index, the 24 bit row its colour in the order blue, green, red.
    for (long x = std::max(0L, W - 139L * t); x < std::min(W, W - 71L * t); ++x) {
      c.row8[x] = static_cast<unsigned char>(index);
      c.row24[3 * x] = colours.b[index];
      c.row24[3 * x + 1] = colours.g[index];
      c.row24[3 * x + 2] = colours.r[index];
    }
    pen.span(W - 140L * t, W - 139L * t, kBlack);
    pen.span(W - 71L * t, W - 70L * t, kBlack);
  }
  if ((r >= coltop - t && r < coltop) || (r >= colbot && r < colbot + t)) pen.span(W - 140L * t, W - 65L * t, kBlack);
  const long values = W - static_cast<long>(t) * (7 * dw + 5);
  const long half = static_cast<long>(t) * (dh / 2 - 1);
  for (int k = 0; k < l.ntics; ++k) {
    const long p = static_cast<long>(l.ticpos[k]);
    if (r >= p - t && r < p) pen.span(W - 70L * t, W - 65L * t, kBlack);
    textAt(l, pen, r, p - half, l.tastr + 5 * k, 5, values);
  }
  // tcstr holds four values of five characters in the order prepareTics wrote them: upper limit,
  // lower limit, ice, sea. The offsets 0, 5, 10 and 15 here must follow that order.
  textAt(l, pen, r, coltop - t - half, l.tcstr, 5, values);
  textAt(l, pen, r, colbot - half, l.tcstr + 5, 5, values);
  if (a.cmap == 2) {
    const long marks = W - static_cast<long>(t) * (7 * dw + 145);
    const long ice = static_cast<long>(l.icepos), sea = static_cast<long>(l.seapos);
    if (r >= ice - t && r < ice) pen.span(W - 145L * t, W - 140L * t, kBlack);
    textAt(l, pen, r, ice - half, l.tcstr + 10, 5, marks);
    if (r >= sea - t && r < sea) pen.span(W - 145L * t, W - 140L * t, kBlack);
    textAt(l, pen, r, sea - half, l.tcstr + 15, 5, marks);
  }
  textAt(l, pen, r, NR - 90L * t, l.lcoord[0], 25, sub);
  for (int k = 1; k <= 4; ++k) textAt(l, pen, r, NR - static_cast<long>(t) * (72 - 14 * (k - 1)), l.lcoord[k], 25, sub);
  textAt(l, pen, r, NR - 11L * t + 1, l.lauthor, 16, W - static_cast<long>(t) * (16 * dw + 5));
}

void drawBottomBand(const ARGS& a, const LEGEND& l, const CANVAS& c, int b) {
  const Pen pen{c};
  const int t = l.tfak, dh = l.dh, dw = l.dw;
  const long NC = c.NC;
  if (b == t || b >= 4 * t) pen.span(0, c.W, kWhite);
  // Drawn on row 0 only; for t > 1 the line gets its thickness from the buffers keeping it until
  // row t is whitened.
  if (b == 0) pen.span(49L * t, NC + 51L * t, kBlack);
  if (b >= 3 * t && b < 4 * t) pen.span(46L * t, NC + 54L * t, kBlack);
  if (b < 4 * t) {
    pen.span(46L * t, 47L * t, kBlack);
    if (a.footer_read) xTicMarks(l, pen);
    pen.span(NC + 53L * t, NC + 54L * t, kBlack);
  }
  if (a.footer_read && l.xnum > 0 && b >= 6 * t && b < 6 * t + t * dh) xLabels(l, pen, b - 6 * t);
  if (a.footer_read) {
    // Scale bar: a bar of one and a half tic intervals, its zero at the
    // middle of the first one, which is divided into tenths.
    const long x = l.xdif, S = 3 * x / 2, s0 = (NC + 100L * t - S) / 2;
    if ((b >= 25 * t && b < 26 * t) || (b >= 33 * t && b < 34 * t)) pen.span(s0, s0 + S, kBlack);
    if (b >= 25 * t && b < 34 * t) {
      pen.span(s0, s0 + t, kBlack);
      pen.span(s0 + S - t, s0 + S, kBlack);
    }
    // The upper and lower halves of the bar are filled in alternation, like a chessboard. With
    // xdif = 200 and s0 = 300 this half fills 320-340, 360-380 and 400-500, and the other one
    // 300-320, 340-360, 380-400 and 500-600.
    if (b >= 26 * t && b < 29 * t) {
      pen.span(s0 + x / 10, s0 + x / 5, kBlack);
      pen.span(s0 + 3 * x / 10, s0 + 4 * x / 10, kBlack);
      pen.span(s0 + x / 2, s0 + x, kBlack);
    }
    if (b >= 30 * t && b < 33 * t) {
      pen.span(s0, s0 + x / 10, kBlack);
      pen.span(s0 + x / 5, s0 + 3 * x / 10, kBlack);
      pen.span(s0 + 4 * x / 10, s0 + x / 2, kBlack);
      pen.span(s0 + x, s0 + 3 * x / 2, kBlack);
    }
    if (b >= 25 * t && b < 25 * t + t * dh) text(l, pen, l.tbstr, 4, s0 + S + static_cast<long>(t) * dw, b - 25 * t);
    if (b >= 35 * t && b < 35 * t + t * dh) {
      const int k = b - 35 * t, n = l.xnr;
      const long w = 4L * t * n;
      text(l, pen, "0", 1, s0 + x / 2 - 4L * t, k);
      // After the four characters of the unit word, tbstr holds the full value and then its half,
      // each xnr wide: "km  2010" with xnr = 2 gives 20 and 10. The half is written at both ends
      // of the first interval, as zero lies in its middle.
      const size_t len = strnlen(l.tbstr, sizeof l.tbstr);
      const char* full = len > 4 ? l.tbstr + 4 : "";
      const char* halfValue = len > static_cast<size_t>(4 + n) ? l.tbstr + 4 + n : "";
      text(l, pen, halfValue, static_cast<size_t>(n), s0 - w, k);
      text(l, pen, halfValue, static_cast<size_t>(n), s0 + x - w, k);
      text(l, pen, full, static_cast<size_t>(n), s0 + 3 * x / 2 - w, k);
    }
    // North arrow.
    const struct {
      int from, to;  // rows in units of t
      int c0, c1;    // columns beyond NC in units of t
    } arrow[] = {{10, 12, 34, 36}, {12, 45, 33, 37}, {14, 16, 32, 38}, {16, 18, 31, 39}, {21, 36, 27, 29}, {21, 36, 41, 43}};
    for (const auto& p : arrow)
      if (b >= p.from * t && b < p.to * t) pen.span(NC + static_cast<long>(p.c0) * t, NC + static_cast<long>(p.c1) * t, kBlack);
    // The diagonal moves one column right per row and joins the two upright strokes into a letter
    // N. With t = 1 it goes from NC + 26 on row 21 to NC + 40 on row 35.
    if (b >= 21 * t && b < 36 * t) pen.span(NC + b + 6L * t - 1, NC + b + 8L * t - 1, kBlack);
  }
  if (b >= 5 * t && b < 45 * t) {
    // Logo pixels other than 255; beyond the logo's rows or columns it is
    // transparent.
    const long x0 = NC + 100L * t;
    for (long j = 0; j < 205L * t; ++j) {
      // One factor, taken from the logo's width, serves both directions and so keeps its
      // proportions. A logo 410 wide at t = 1 has logofak = 2, and column j = 10 shows logo column
      // 20.
      const int px = static_cast<int>(j * l.logofak + 0.5f), py = static_cast<int>((b - 5 * t) * l.logofak + 0.5f);
      const unsigned char v = l.logo.at(px, py, kWhite);
      if (v != kWhite) pen.dot(x0 + j, v);
    }
  }
}
