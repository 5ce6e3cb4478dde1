// rucovell: the coverage overview image and its resources.
#include "rucovell.h"

#include "dem/lib/demtools.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/output_file.h"

#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <unistd.h>

// Draws a world map of data base tiles as one byte per pixel and writes it as a Sun raster with a
// colour table. The resource images are loaded first. An Overview then fills its whole canvas in
// drawBackground, so drawTile and drawTotals must come after it, and write comes last. Drawing
// goes through set, which clips at the canvas edge, and resource pixels are read through at, which
// gives 0 outside the image. Pixel values are indices into the table of overviewColours: a base
// value for land, sea or tile status, plus the 10 that light adds in a checkerboard.
unsigned char ResourceImage::at(long col, long row) const {
  if (col < 0 || row < 0 || col >= width || row >= height) return 0;
  return pixels[static_cast<size_t>(row) * width + col];
}

namespace {

// Builds the value from single bytes, so the result does not depend on the host's byte order. The
// casts come before the shifts because a byte of 128 or more shifted by 24 would overflow a signed
// int.
uint32_t bigWord(const unsigned char* b) {
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

// One resource raster; kind names it in the messages ("digit", "landmap").
ResourceImage loadResource(const std::string& path, const char* kind) {
  ResourceImage img;
  FILE* f = fopen(path.c_str(), "rb");
  // A missing resource only warns and yields a default image; a file that exists but is malformed
  // goes to perrf.
  if (!f) {
    printf("    Warning: input %s file %s not found\n", kind, path.c_str());
    return img;
  }
  unsigned char head[32];
  if (fread(head, 1, 32, f) != 32) {
    fclose(f);
    perrf("can't read header of %s file", kind);
  }
  uint32_t w[8];
  for (int i = 0; i < 8; ++i) w[i] = bigWord(head + 4 * i);
  // The magic number read back to front means the header was written in the other byte order, so
  // all eight words are swapped before any of them is used.
  if (w[0] == 0x956aa659u) {
    for (uint32_t& v : w) v = __builtin_bswap32(v);
  } else if (w[0] != 0x59a66a95u) {
    fclose(f);
    perrf("input %s file is not sun raster file format", kind);
  }
  if (w[3] != 8) {
    fclose(f);
    perrf("input %s file is not depth 8 bit", kind);
  }
  // Sizes beyond any resource of the layouts are refused before allocation.
  if (w[1] == 0 || w[2] == 0 || w[1] > 100000 || w[2] > 100000 || w[7] > 0x1000000u) {
    fclose(f);
    perrf("error reading %s file", kind);
  }
  // Rows are stored with an even number of bytes: a width of 5 occupies 6 in the file, and only
  // the first 5 are copied into the image.
  const size_t stored = w[1] + (w[1] % 2);
  // The last header word is the length of the colour map, which is skipped to reach the pixels.
  if (fseek(f, 32L + static_cast<long>(w[7]), SEEK_SET) != 0) {
    fclose(f);
    perrf("error reading %s file", kind);
  }
  try {
    img.pixels.assign(static_cast<size_t>(w[1]) * w[2], 0);
  } catch (const std::bad_alloc&) {
    fclose(f);
    perr("cannot allocate core");
  }
  std::vector<unsigned char> row(stored);
  for (uint32_t y = 0; y < w[2]; ++y) {
    if (fread(row.data(), 1, stored, f) != stored) {
      fclose(f);
      perrf("error reading %s file", kind);
    }
    std::memcpy(&img.pixels[static_cast<size_t>(y) * w[1]], row.data(), w[1]);
  }
  fclose(f);
  // The size is set only after every row has been read, because at() trusts it as the bounds of
  // pixels.
  img.width = static_cast<int>(w[1]);
  img.height = static_cast<int>(w[2]);
  return img;
}

}  // namespace

// The directory is joined without a separator, so it must end in a slash. The detailed files have
// to fit the larger glyphs and the 4 pixels per degree of the detailed layout.
OverviewResources loadOverviewResources(const std::string& resourceDir, bool detailed) {
  OverviewResources r;
  r.font = loadResource(resourceDir + "digit" + (detailed ? "2" : "1") + ".ras", "digit");
  r.land = loadResource(resourceDir + "landmap" + (detailed ? "4" : "1") + ".ras", "landmap");
  return r;
}

// The table is three planes of 256 bytes, red, green and blue in turn. It starts as a grey ramp;
// each status colour then replaces two entries, the base and the base plus 10, to match the two
// shades from light.
std::vector<unsigned char> overviewColours() {
  std::vector<unsigned char> lut(768);
  for (int i = 0; i < 256; ++i) lut[i] = lut[256 + i] = lut[512 + i] = static_cast<unsigned char>(i);
  const struct {
    int index, r, g, b;
  } colours[] = {{50, 0, 196, 0},   {60, 0, 207, 0},     {100, 0, 69, 196}, {110, 11, 80, 207},
                 {150, 245, 127, 0}, {160, 255, 137, 0}, {200, 196, 0, 0},  {210, 207, 0, 0}};
  for (const auto& c : colours) {
    lut[c.index] = static_cast<unsigned char>(c.r);
    lut[256 + c.index] = static_cast<unsigned char>(c.g);
    lut[512 + c.index] = static_cast<unsigned char>(c.b);
  }
  return lut;
}

// The canvas is 360 degrees wide plus a margin m on each side, and 180 degrees high plus ten
// margins: 360 + 2 * 20 = 400 by 180 + 10 * 20 = 380, or 4 * 360 + 2 * 40 = 1520 by 4 * 180 + 10 *
// 40 = 1120. pixels_ is sized from samp_ and line_, so both must be declared ahead of it in the
// class.
Overview::Overview(bool detailed, const OverviewResources& res)
    : res_(res),
      samp_(detailed ? 1520 : 400),
      line_(detailed ? 1120 : 380),
      p_(detailed ? 4 : 1),
      m_(detailed ? 40 : 20),
      tfak_(detailed ? 2 : 1),
      xd_(detailed ? 8 : 7),
      yd_(detailed ? 11 : 12),
      detailed_(detailed),
      pixels_(static_cast<size_t>(samp_) * line_, 255) {}

void Overview::set(long col, long row, int value) {
  if (col < 0 || row < 0 || col >= samp_ || row >= line_) return;
  pixels_[static_cast<size_t>(row) * samp_ + col] = static_cast<unsigned char>(value);
}

// Neighbouring one-degree cells differ by 10. In the detailed layout the shade changes every 4
// pixels, and the row - 1 lines the blocks up with the tiles of drawTile, so a tile has one shade
// throughout.
int Overview::light(long row, long col) const {
  if (!detailed_) return (row - 1 + col) % 2 == 0 ? 10 : 0;
  const long a = (row - 1) / 4, b = col / 4;
  return (a % 2 == 0) == (b % 2 == 0) ? 10 : 0;
}

// Glyphs lie side by side in the font image, each cw wide, and digitpos gives the index of a
// character's glyph. Only nonzero font pixels are drawn, in black, so the background shows through
// the rest.
void Overview::text(long x, long y, const std::string& s) {
  const long cw = static_cast<long>(xd_) * tfak_, ch = static_cast<long>(yd_) * tfak_;
  for (size_t j = 0; j < s.size(); ++j) {
    const long g = digitpos(s[j]);
    for (long i = 0; i < ch; ++i)
      for (long k = 0; k < cw; ++k)
        if (res_.font.at(g * cw + k, i) != 0) set(x + static_cast<long>(j) * cw + k, y + i, 0);
  }
}

void Overview::title(const std::string& name) {
  const long cw = static_cast<long>(xd_) * tfak_;
  // Title characters are twice as wide as normal ones, so the name is cut to what fits across the
  // canvas: 400 / 14 = 28 characters in the plain layout.
  const std::string s = name.substr(0, static_cast<size_t>(samp_ / (2 * cw)));
  const long left = (samp_ - static_cast<long>(s.size()) * 2 * cw) / 2;
  const long top = 3L * m_ - (2L * yd_ + 4) * tfak_;
  const long rows = (2L * yd_ - 1) * tfak_;
  for (size_t j = 0; j < s.size(); ++j) {
    const long g = digitpos(s[j]);
    // Source row (t + 1) / 2 doubles the height but uses the first font row once: t = 0, 1, 2, 3
    // read rows 0, 1, 1, 2.
    for (long t = 0; t < rows; ++t)
      for (long k = 0; k < cw; ++k)
        if (res_.font.at(g * cw + k, (t + 1) / 2) != 0) {
          const long x = left + static_cast<long>(j) * 2 * cw + 2 * k;
          set(x, top + t, 0);
          set(x + 1, top + t, 0);
        }
  }
}

void Overview::drawBackground(const std::string& dbName, const std::string& titleDate, int west, int north, int east,
                              int south) {
  const long m = m_, samp = samp_, line = line_, t = tfak_, xd = xd_, yd = yd_;
  for (long y = 0; y < line; ++y)
    for (long x = 0; x < samp; ++x) {
      int v = 255;
      if (4 * m < y && y < line - 6 * m && m < x && x < samp - m)
        v = (res_.land.at(x - m, y - 4 * m - 1) != 0 ? 130 : 220) + light(y, x);
      else if (((y == 4 * m - 1 || y == line - 6 * m + 1) && m - 2 < x && x < samp - m + 2) ||
               ((x == m - 1 || x == samp - m + 1) && 4 * m - 2 < y && y < line - 6 * m + 2))
        v = 70;
      set(x, y, v);
    }
  // Grid lines every 30 degrees reach 5 * t pixels beyond the map as ticks. Tiles drawn later
  // cover them.
  for (long k = 0; k <= 12; ++k)
    for (long y = 4 * m - 5 * t; y <= line - 6 * m + 5 * t - 1; ++y) set(m + 30 * p_ * k, y, 70);
  for (long k = 0; k <= 6; ++k)
    for (long x = m - 5 * t; x <= samp - m + 5 * t - 1; ++x) set(x, 4 * m + 30 * p_ * k, 70);
  title(dbName);
  text(samp - (24 * xd + 5) * t, 5 * t, titleDate);
  // The same longitude labels are placed once above and once below the map.
  for (const long y : {4 * m - (3 * yd / 2) * t, (yd / 2 + 2) * t + line - 6 * m}) {
    text(t * (3 * xd / 2), y, "180");
    text(samp / 4 + t * (xd / 2), y, "90");
    text(samp / 2 - t * (xd / 2), y, "0");
    text(3 * samp / 4 - t * (5 * xd / 2), y, "90");
    text(samp - t * (9 * xd / 2), y, "180");
  }
  const long equator = (line - 2 * m) / 2 - (yd / 2 - 2) * t;
  text(t * (xd / 2), equator, "0");
  text(samp - t * (3 * xd / 2), equator, "0");
  char area[128];
  snprintf(area, sizeof area, "Investigated area: ul-lr lon/lat %d %d - %d %d", west, north, east, south);
  text(2 * xd * t, (5 * yd / 2) * t + line - 6 * m, area);
  const char* legend[] = {"cell created", "cell updated", "cell archived", "cell reloaded", "cell deleted"};
  const int boxes[] = {50, 100, 150, 200, 0};
  for (int e = 0; e < 5; ++e) {
    // k counts half text lines below the map, so each entry takes one full line. The box values
    // are the status bases used by drawTile, with 0 for deleted.
    const long k = 9 + 2 * e;
    text(samp - 16 * xd * t, (k * yd / 2) * t + line - 6 * m, legend[e]);
    for (long y = line + 2 + (k * yd / 2) * t - 6 * m; y <= line - 3 + ((k + 2) * yd / 2) * t - 6 * m; ++y)
      for (long x = samp - 18 * xd * t; x <= samp - 17 * xd * t - 1; ++x) set(x, y, boxes[e]);
  }
}

void Overview::drawTile(int lon, int lat, char status, const std::string& code) {
  // A status outside C, U, A and R, including 0 for no marker, gets the base 0 of the deleted box.
  const int value = status == 'C' ? 50 : status == 'U' ? 100 : status == 'A' ? 150 : status == 'R' ? 200 : 0;
  const long m = m_;
  if (!detailed_) {
    // One pixel per tile, named by its south-west corner: lon 10, lat 50 falls on row 80 + 90 - 50
    // = 120 and column 20 + 180 + 10 = 210.
    const long row = 4 * m + 90 - lat, col = m + 180 + lon;
    set(col, row, value + light(row, col));
    return;
  }
  // Each tile is a block of 4 by 4 pixels; lon 10, lat 50 starts at row 160 + 160 - 3 = 317 and
  // column 40 + 760 = 800.
  const long row0 = 4 * m + 4L * (90 - lat) - 3, col0 = m + 4L * (lon + 180);
  for (long r = 0; r < 4; ++r)
    for (long c = 0; c < 4; ++c) {
      const long row = row0 + r, col = col0 + c;
      if (status != 'A') {
        set(col, row, value + light(row, col));
        continue;
      }
      // The code describes an archived tile's 16 subcells row by row from the top, so row 1,
      // column 2 reads character 6. '1' takes the created colour and '2' the archived one, other
      // characters leave the map visible, and a code that is too short counts as '2'.
      const char s = static_cast<size_t>(4 * r + c) < code.size() ? code[static_cast<size_t>(4 * r + c)] : '2';
      if (s == '1') set(col, row, 50 + light(row, col));
      if (s == '2') set(col, row, 150 + light(row, col));
    }
}

void Overview::drawTotals(int tiles, int kbytes, double skm) {
  const long t = tfak_, xd = xd_, yd = yd_, base = line_ - 6L * m_;
  char s[64];
  snprintf(s, sizeof s, "Found  cells: %d", tiles);
  text(2 * xd * t, 5 * yd * t + base, s);
  snprintf(s, sizeof s, "Total kbytes: %d", kbytes);
  text(2 * xd * t, (13 * yd / 2) * t + base, s);
  snprintf(s, sizeof s, "Covered  skm: %.1f", skm);
  text(2 * xd * t, 8 * yd * t + base, s);
}

// Returns false with a reason in failure, which must not be null. Once the output is open, each
// path ends in either discardOutputFile or commitOutputFile.
bool Overview::write(const std::string& path, bool footer, std::string* failure) const {
  unsigned char head[32];
  const uint32_t type = footer ? 100 : 1;
  const uint32_t words[8] = {0x59a66a95u, uint32_t(samp_), uint32_t(line_), 8, uint32_t(samp_) * uint32_t(line_), type, 1, 768};
  // The header words are stored most significant byte first, whatever the host's order.
  for (int i = 0; i < 8; ++i)
    for (int b = 0; b < 4; ++b) head[4 * i + b] = static_cast<unsigned char>(words[i] >> (24 - 8 * b));
  const int fd = createOutputFile(path.c_str());
  if (fd < 0) {
    *failure = "can't open output coverage file";
    return false;
  }
  const std::vector<unsigned char> lut = overviewColours();
  bool ok = ::write(fd, head, 32) == 32;
  if (!ok) *failure = "write of output coverage file header failed";
  // Each part is written only if the one before succeeded, so failure keeps the first reason. A
  // short write counts as a failure.
  if (ok && !(ok = ::write(fd, lut.data(), lut.size()) == static_cast<ssize_t>(lut.size())))
    *failure = "write of output LUT failed";
  if (ok && !(ok = ::write(fd, pixels_.data(), pixels_.size()) == static_cast<ssize_t>(pixels_.size())))
    *failure = "write of 8 bit coverage data failed";
  if (ok && footer) {
    // The GeoTIFF converter needs the frame: the image in degrees, its
    // upper-left corner m / p degrees west and 4m / p north of the map's.
    // A footer holds the first pixel's centre, half a pixel inside.
    RFFOOTER f;
    // Blanks go in first, so fields not set below hold spaces rather than stray memory.
    std::memset(&f, ' ', sizeof f);
    std::memcpy(f.geocode, "VIZ_GEO_____WG84", 16);
    std::memcpy(f.unit, "DE", 2);
    const double p = p_, m = m_;
    // The extra 1 / p is the row between the margin and the first tile row. In the plain layout
    // north is 90 + 80 + 1 - 0.5 = 170.5, so row 81, the tile at lat 89, has its centre at 89.5;
    // west is -180 - 20 + 0.5 = -199.5.
    const double north = 90 + 4 * m / p + 1 / p - 0.5 / p, west = -180 - m / p + 0.5 / p;
    setvalue(north, f.ul_n);
    setvalue(west, f.ul_e);
    // The full size is subtracted, so this corner lies one pixel spacing beyond the last pixel's
    // centre: 170.5 - 380 = -209.5.
    setvalue(north - line_ / p, f.lr_n);
    setvalue(west + samp_ / p, f.lr_e);
    setvalue(255, f.max);
    setvalue(0, f.min);
    setvalue(0, f.mean);
    setvalue(0, f.std);
    // Degree frames keep their spacings in arc seconds.
    setvalue(3600 / p, f.pixsize_n);
    setvalue(3600 / p, f.pixsize_e);
    setvalue(-1, f.inval);
    setvalue(0, f.inval_no);
    std::memset(f.database, 0, sizeof f.database);
    ok = ::write(fd, &f, sizeof f) == static_cast<ssize_t>(sizeof f);
    if (!ok) *failure = "write of 8 bit coverage data failed";
  }
  if (!ok) {
    discardOutputFile(fd);
    return false;
  }
  if (!commitOutputFile(fd)) {
    *failure = "write of 8 bit coverage data failed";
    return false;
  }
  return true;
}
