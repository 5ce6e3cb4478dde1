// lissomar: command line, input checks, output type and depth, window
// arithmetic, reports and the run from start to exit.
#include "lissomar.h"

#include "dem/lib/log_utils.h"
#include "dem/lib/output_file.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A command line's number as the report prints it, held to the range of an
// int (the window arithmetic refuses values beyond it).
long toCount(double v) {
  // The negated comparison is also true for a NaN, which therefore becomes INT_MIN instead of
  // reaching the cast, where it would be undefined.
  if (!(v > INT_MIN)) return INT_MIN;
  if (v >= INT_MAX) return INT_MAX;
  return static_cast<long>(v);
}
long truncCount(double v) { return toCount(std::trunc(v)); }

// The footer read from the input: texts, frame and spacings in degrees.
void takeFooter(Cut* c, const ARGS& a) {
  const RFFOOTER& f = c->footer;
  for (int k = 0; k < 16; ++k) {
    const char ch = f.geocode[k];
    // Blanks and NULs become underscores, so the sixteen characters form one unbroken word that
    // string functions can search to its end.
    c->geocode_text[k] = ch == ' ' || ch == '\0' ? '_' : ch;
  }
  c->geocode_text[16] = '\0';
  c->unit[0] = f.unit[0];
  c->unit[1] = f.unit[1];
  c->unit[2] = '\0';
  // The digits right behind the last 'T' give the zone: a text ending in "T32" yields 32. Without
  // a 'T', or with something other than a number behind it, the zone is 0.
  const char* t = strrchr(c->geocode_text, 'T');
  c->utm_zone = t ? atoi(t + 1) : 0;
  // An invalid value from the command line takes precedence over the footer's.
  c->in_inval = a.in_inval_given ? a.in_inval : footerValue(f.inval);
  c->ul_e = footerValue(f.ul_e);
  c->ul_n = footerValue(f.ul_n);
  c->spacing_e = footerValue(f.pixsize_e);
  c->spacing_n = footerValue(f.pixsize_n);
  c->in_max = footerValue(f.max);
  c->in_min = footerValue(f.min);
  normResolution(c->unit[0], &c->spacing_e, &c->spacing_n);
  norm2deg(&c->spacing_e, &c->spacing_n, c->unit);
  // c->unit was handed to norm2deg, so it is copied back to keep the footer's unit in agreement
  // with the converted spacings.
  std::memcpy(c->footer.unit, c->unit, 2);
}

void readInput(Cut* c, const ARGS& a, const char* path) {
  RFHEADER& h = c->h;
  if (pread(c->fd, &h, 32, 0) != 32) perr("can't read header of input file");
  // A reversed magic number means that the header words are in the other byte order; they are put
  // right before any other field is looked at.
  if (h.magic == SRF_MAGIC_SWAPPED)
    swapHeader(&h);
  else if (h.magic != SRF_MAGIC)
    perr("input file is no sun raster file format");
  if (h.bpp != 8 && h.bpp != 16 && h.bpp != 24 && h.bpp != 32)
    perrf("image depth %d bits not supported \n", h.bpp);
  if (h.xmax < 0 || h.ymax < 0 || h.maplen < 0) perr("input file is no sun raster file format");
  // This bound has to hold before the map is read into c->lut further down.
  if (h.maplen > kLutBytes)
    perrf("colour map of %d bytes not supported (at most %d bytes)", h.maplen, kLutBytes);
  // Types below 1000 mark big-endian pixels, types from 1000 little-endian ones. On a
  // little-endian host type 200 therefore sets the swap and type 1200 does not. This must be
  // worked out before the next statement takes the 1000 away.
  c->swap_on_read = (h.type < 1000) == (isBigEndian() == 0);
  if (h.type >= 1000) h.type -= 1000;
  c->base_type = h.type % 1000;
  c->data_start = 32 + static_cast<int64_t>(h.maplen);
  if (h.maplen > 0 && pread(c->fd, c->lut, static_cast<size_t>(h.maplen), 32) != h.maplen)
    perr("input file is too small");

  // Rows of 8 and 24 bits are padded to an even byte count; the footer
  // follows the padded rows.
  const int64_t rowBytes = static_cast<int64_t>(h.xmax) * h.bpp / 8;
  // Five columns of 24 bits take 15 bytes and are stored as 16. Rows of 16 and 32 bits are even
  // already.
  c->in_row_bytes = rowBytes + ((rowBytes % 2 != 0 && (h.bpp == 8 || h.bpp == 24)) ? 1 : 0);
  const int64_t dataEnd = c->data_start + c->in_row_bytes * h.ymax;
  const off_t size = lseek(c->fd, 0, SEEK_END);
  // The rows must be present in full, while what lies behind them is optional and is measured as
  // the trailer.
  if (size < 0 || size < dataEnd) perr("input file is too small");
  const int64_t trailer = size - dataEnd;
  c->footer_len = static_cast<int>(std::min<int64_t>(trailer, SRF_FOOTER_LENGTH));

  // A trailer shorter than the footer's number fields is no footer.
  const int64_t fieldsEnd = offsetof(RFFOOTER, remainder);
  // Types below 100 carry no footer, so bytes behind their rows are ignored.
  if (c->base_type >= 100 && trailer >= fieldsEnd) {
    // A footer may be shorter than the structure; the blanks stand in for the part that the read
    // does not fill.
    std::memset(&c->footer, ' ', sizeof c->footer);
    if (pread(c->fd, &c->footer, static_cast<size_t>(c->footer_len), dataEnd) != c->footer_len)
      perr("input file is too small");
    // The number fields are checked while still text, before takeFooter converts them.
    checkFooterNumbers(&c->footer, c->footer_len, path);
    c->has_footer = true;
    takeFooter(c, a);
  } else {
    // A length of 0 keeps the rest of the program from counting footer bytes.
    c->footer_len = 0;
    c->in_inval = a.in_inval_given ? a.in_inval : 0;
    if (a.map_coords) perr("option -p cannot be applied - as image has no footer");
    // A GeoTIFF without a frame would carry invented geo keys.
    if (a.out_type > 99 || a.out_type == kOutDted || a.out_type == kOutGeoTiff)
      perr("option -f cannot be applied - as image has no footer");
  }
}

void chooseDepthAndLut(Cut* c, const ARGS& a) {
  const int depth = c->h.bpp;
  c->out_maptype = c->h.maptype;
  c->out_maplen = c->h.maplen;
  if (a.depth_given) {
    // On a 24-bit input any depth asks for the colour cube.
    if (depth != 24 && a.out_depth != 8 && a.out_depth != 16 && a.out_depth != 24 && a.out_depth != 32)
      perrf("output depth %ld bits not supported (8, 16, 24 or 32)", a.out_depth);
    if (depth == 24) {
      // The requested number does not matter here: a 24-bit input always ends up as 8-bit indices
      // into the cube's colour map.
      c->cube = true;
      buildColourCube(c->level, c->lut);
      c->out_maptype = 1;
      c->out_maplen = kLutBytes;
      c->out_depth = 8;
    } else {
      c->out_depth = static_cast<int>(a.out_depth);
    }
  } else if (a.band_given) {
    // Reached only when no depth was given, so a depth option overrides a band option.
    // reportParameters follows the same precedence.
    if (depth != 24) perr("input file must be 24 bit for conversion");
    c->band = a.band;
    c->out_depth = 8;
  } else {
    c->out_depth = depth;
  }
  if (a.strip_lut) {
    c->out_maptype = 0;
    c->out_maplen = 0;
  }
  // Runs after the stripping, so when both options are given the added map wins and the output has
  // one. The header is passed as a copy, which leaves c->h as it was read.
  if (a.lut_add) {
    RFHEADER lh = c->h;
    prepareLut(lh, a.lut_mode, c->lut);
    c->out_maptype = 1;
    c->out_maplen = kLutBytes;
  }
}

void chooseType(Cut* c, const ARGS& a) {
  const int b = c->base_type;
  int t = a.out_type;
  // The derived type follows the output depth. An input of type 200 written with 16 bits becomes
  // 100, and type 100 written with 32 bits becomes 200. At other depths the input's type is kept.
  if (t == kOutDerive) {
    t = b;
    if (c->out_depth == 8 || c->out_depth == 16) {
      if (b == 200) t = 100;
      if (b == 199) t = 101;
      if (b == 99) t = 1;
    } else if (c->out_depth == 32) {
      if (b == 100) t = 200;
      if (b == 101) t = 199;
      if (b == 1) t = 99;
    }
  } else if (t == 1) {
    if (b > 101 || b == 99) perr("conversion of file types 199,200 to 1 not supported");
  } else if (t == 99) {
    // Only inputs of base type 199 and above pass, or 99 excepted, none below: type 1 is refused
    // along with 100 and 101.
    if (b <= 198) perr("conversion of file types 100,101 to 99 not supported");
  } else if (t > 99) {
    // Types may change only to their neighbour: 200 from 199 or 101 from 100 pass, while an
    // explicit 200 from 100 is refused even when the depth changes too.
    if (std::abs(t - b) > 1) perr("conversion of file types not supported");
  }
  if ((t == kOutDted || t == kOutAscii) && c->h.bpp == 24) perr("conversion of 24 bit files not supported");
  // The unit comes from the footer, so readInput must have run before this.
  if (t == kOutDted && c->unit[0] == 'M') perr("conversion of carthographic files to DTED format not supported");
  c->out_type = t;
}

// The selection as messages name it: "window 0 0 1e30 10".
std::string selectionName(const ARGS& a, bool wholeImage) {
  std::string s = a.window_sel || wholeImage ? "window" : a.area_sel ? "area" : "subset";
  if (wholeImage) {
    char buf[64];
    // These are the corners that main fills in for a run without a selection; an image of 100 by
    // 50 pixels is named "window 0 0 99 49".
    snprintf(buf, sizeof buf, " 0 0 %.0f %.0f", a.sel_v3, a.sel_v4);
    return s + buf;
  }
  for (const std::string& t : a.sel_text) s += " " + t;
  return s;
}

void window(Cut* c, const ARGS& a, bool wholeImage) {
  const double se = c->spacing_e, sn = c->spacing_n;
  const bool map = a.map_coords && !wholeImage;
  const std::string name = selectionName(a, wholeImage);
  double col = 0, row = 0, cols = 0, rows = 0;
  bool reversed = false;
  if (a.window_sel || wholeImage) {
    const double sul = a.sel_v1, lul = a.sel_v2, slr = a.sel_v3, llr = a.sel_v4;
    if (map) {
      // In map units the corners are outer edges, so no pixel is added to the size. With the frame
      // at easting 10 and a spacing of 0.5, a window from 11 to 13 starts at column 2 and is 4
      // columns wide.
      col = std::round((sul - c->ul_e) / se);
      row = std::round((c->ul_n - lul) / sn);
      cols = std::round((slr - sul) / se);
      rows = std::round((lul - llr) / sn);
      reversed = slr < sul || llr > lul;  // northings fall downward
    } else {
      col = std::trunc(sul);
      row = std::trunc(lul);
      // Pixel corners are both inclusive, hence the 1: from 0 to 9 makes 10 columns.
      cols = std::trunc(slr - sul + 1);
      rows = std::trunc(llr - lul + 1);
      reversed = slr < sul || llr < lul;
    }
  } else if (a.area_sel || a.subset_sel) {
    const bool area = a.area_sel != 0;
    cols = std::trunc(a.sel_v3);
    rows = std::trunc(a.sel_v4);
    // An area is placed by its centre pixel, a subset by its upper left one. An even size has its
    // extra pixel after the centre: position 10 with 4 columns covers 9 to 12.
    const double hc = area ? std::trunc((cols - 1) / 2) : 0, hr = area ? std::trunc((rows - 1) / 2) : 0;
    if (map) {
      col = std::round((a.sel_v1 - c->ul_e) / se - hc);
      row = std::round((c->ul_n - a.sel_v2) / sn - hr);
    } else {
      col = std::trunc(a.sel_v1) - hc;
      row = std::trunc(a.sel_v2) - hr;
    }
  }
  // Offsets, sizes and the far edges stay within the int range, so that no
  // clamped value makes a raster other than the one asked for.
  for (double v : {col, row, cols, rows, col + cols, row + rows})
    if (!(v >= INT_MIN && v <= INT_MAX)) perrf("%s reaches beyond the int range of pixel numbers", name.c_str());
  // The order is judged on the corners as given, not on the rounded sizes. A narrow map window
  // that rounds to 0 columns is therefore not called reversed; main refuses it as an empty file.
  if (reversed) perrf("%s is reversed: its lower right corner lies before its upper left one", name.c_str());
  // The values are whole and lie within the int range by now, so these casts lose nothing.
  c->first_col = static_cast<long>(col);
  c->first_row = static_cast<long>(row);
  c->cols = static_cast<long>(cols);
  c->rows = static_cast<long>(rows);
  // The frame of the pixels written: a map-unit selection between pixel
  // centres is cut at the nearest ones, and the footer says so.
  c->out_ul_e = c->ul_e + c->first_col * se;
  // Row numbers grow downward while northings fall, so rows are subtracted. A negative first row
  // puts the corner north of the input's frame.
  c->out_ul_n = c->ul_n - c->first_row * sn;
  c->out_lr_e = c->ul_e + (c->first_col + c->cols) * se;
  c->out_lr_n = c->ul_n - (c->first_row + c->rows) * sn;
}

void rowGeometry(Cut* c) {
  // DTED samples are always 16 bits wide; the depth has to be set before the row size is taken
  // from it.
  if (c->out_type == kOutDted) c->out_depth = 16;
  const long bytes = c->cols * c->out_depth / 8;
  if (c->out_type == kOutDted) {
    // For DTED the width is that of one column of samples, two bytes for each row.
    c->prwidth = c->rows * 2;
  } else {
    // TIFF rows carry no padding byte; raster rows of 8 and 24 bits do.
    const bool pad = !c->tiff() && bytes % 2 != 0 && (c->out_depth == 8 || c->out_depth == 24);
    c->prwidth = bytes + (pad ? 1 : 0);
  }
  const long width = c->h.xmax;
  // A window may reach outside the image. With a width of 100, first column -3 and 10 columns,
  // reading starts at column 0, the pixels go to buffer column 3, and 7 are read.
  c->read_col = std::max(c->first_col, 0L);
  c->buf_col = std::max(-c->first_col, 0L);
  const long end = std::min(c->first_col + c->cols, width);
  // A window entirely beside the image would give a negative count; it is held at 0.
  c->read_px = std::max(0L, end - c->read_col);
}

void reportParameters(const Cut& c, const ARGS& a, bool wholeImage) {
  if (c.lsl <= 0) return;
  if (c.out_type == kOutDted)
    puts("    Parameters: filetype dted");
  else if (c.out_type == kOutAscii)
    puts("    Parameters: filetype ascii");
  else if (c.out_type == kOutGeoTiff)
    puts("    Parameters: filetype geotiff");
  else
    printf("    Parameters: filetype %d\n", c.out_type);
  printf("                Invalid values in input: %8.1f,  in output: %8.1f\n", c.in_inval, c.out_inval);
  const bool window = a.window_sel || wholeImage;
  // Values such as 1e30 are clamped before the conversion to int, because the report is printed
  // before window() can refuse them.
  auto i = [](double v) { return static_cast<int>(truncCount(v)); };
  if (a.map_coords) {
    if (window) {
      printf("                window  u.l. x,y  %f %f\n", a.sel_v1, a.sel_v2);
      printf("                        l.r. x,y  %f %f\n", a.sel_v3, a.sel_v4);
    }
    if (a.area_sel) {
      printf("                area    posx posy %f %f\n", a.sel_v1, a.sel_v2);
      printf("                        sizx sizy %d %d\n", i(a.sel_v3), i(a.sel_v4));
    }
    if (a.subset_sel) {
      printf("                subset  u.l. x,y  %f %f\n", a.sel_v1, a.sel_v2);
      printf("                        sizx sizy %d %d\n", i(a.sel_v3), i(a.sel_v4));
    }
  } else {
    puts("                coordinates handled as pixel units");
    if (window)
      printf("                window  u.l. x,y  %d %d  l.r. x,y  %d %d\n", i(a.sel_v1), i(a.sel_v2), i(a.sel_v3),
             i(a.sel_v4));
    if (a.area_sel)
      printf("                area    posx posy %d %d  sizx sizy %d %d\n", i(a.sel_v1), i(a.sel_v2), i(a.sel_v3),
             i(a.sel_v4));
    if (a.subset_sel)
      printf("                subset  u.l. x,y  %d %d  sizx sizy %d %d\n", i(a.sel_v1), i(a.sel_v2), i(a.sel_v3),
             i(a.sel_v4));
  }
  if (a.strip_lut) puts("                LUT to be stripped");
  if (a.lut_add) puts(a.lut_mode != 0 ? "                Special LUT to be added" : "                Identity LUT to be added");
  if (a.depth_given) {
    if (c.h.bpp == 24)
      puts("                Conversion of 24 bit to 8 bit + LUT");
    else
      printf("                Conversion of %d bit to %d bit\n", c.h.bpp, c.out_depth);
  }
  if (a.band_given && !a.depth_given) printf("                Conversion of 24 bit band %d to 8 bit\n", c.band);
}

// The output's own header: raster words and colour map, or the TIFF header.
void writeHeader(Cut* c, int fd) {
  if (c->tiff()) {
    // The TIFF header takes the map settings chosen for the output, so they are set in a copy
    // while c->h keeps those of the input.
    RFHEADER th = c->h;
    th.maptype = c->out_maptype;
    th.maplen = c->out_maplen;
    prepareTifHeader(th, fd, c->cols, c->rows, c->out_depth, c->out_type, c->lsl, c->tiff_system, c->out_ul_e,
                     c->out_ul_n, c->spacing_e, c->spacing_n, c->out_inval, c->in_min, c->in_max, c->unit, c->lut,
                     static_cast<int>(c->prwidth), c->bigEndianPixels() ? 1 : 0);
    return;
  }
  if (c->out_type == kOutAscii) {
    writeAsciiHeader(*c, fd);
    return;
  }
  if (c->out_type <= 0) return;  // DTED records come after the rows; 0 is headerless
  // The pixel order is recorded in the type, in the way readInput decodes it: type 200 with
  // little-endian pixels is written as 1200.
  const bool littlePixels = !c->bigEndianPixels();
  RFHEADER oh;
  initSrfHeader(&oh, SRF_MAGIC, static_cast<int>(c->cols), static_cast<int>(c->rows), c->out_depth,
                static_cast<int>(c->prwidth * c->rows), c->out_type % 1000 + (littlePixels ? 1000 : 0),
                c->out_maptype, c->out_maplen);
  // The swap of the header words depends on the host alone, not on the order chosen for the
  // pixels.
  if (swapWrite(fd, reinterpret_cast<char*>(&oh), 32, 5, isBigEndian() ? 0 : 1) != 32)
    perr("lissomar: write of srfile header failed");
  // The colour map consists of single bytes and needs no swap.
  if (c->out_maplen > 0 && swapWrite(fd, reinterpret_cast<char*>(c->lut), c->out_maplen, 1, 0) != c->out_maplen)
    perr("lissomar: transfer of LUT failed");
}

// Outputs that carry the input's frame: map-unit selections (-p alone
// leaves the whole image in pixel units), the rewritten footer (a RAW
// geocode's corners go out as 0 instead), GeoTIFF, the ASCII coordinates
// and DTED.
bool usesFrame(const Cut& c, const ARGS& a, bool wholeImage) {
  if (a.map_coords && !wholeImage) return true;
  if (c.out_type == kOutGeoTiff || c.out_type == kOutAscii || c.out_type == kOutDted) return true;
  return c.out_type > 99 && !rawGeocode(c.footer);
}

// The fewest bytes the output takes: headers are counted where they are
// fixed, an ASCII line as its shortest, "0.0000000 0.0000000 0.00".
uint64_t outputBytes(const Cut& c) {
  // The conversion to unsigned needs counts that are not negative; main refuses negative ones
  // before it asks for the size.
  const uint64_t cols = static_cast<uint64_t>(c.cols), rows = static_cast<uint64_t>(c.rows);
  // The shortest line has 24 characters and a line end, which makes 25 bytes per pixel.
  if (c.out_type == kOutAscii) return mulSat(mulSat(cols, rows), 25);
  // Each column is a record of its samples plus 12 bytes. A raster of 10 columns and 5 rows takes
  // 3428 + 10 * 22 = 3648 bytes.
  if (c.out_type == kOutDted) return addSat(80 + 648 + 2700, mulSat(cols, addSat(12, mulSat(rows, 2))));
  uint64_t n = mulSat(static_cast<uint64_t>(c.prwidth), rows);
  // A TIFF header is not counted, so the result stays a lower bound there.
  if (c.out_type > 0 && !c.tiff()) n = addSat(n, 32 + static_cast<uint64_t>(c.out_maplen));
  if (c.has_footer && c.out_type > 99) n = addSat(n, static_cast<uint64_t>(c.footer_len));
  return n;
}

// A raster that memory or the output's file system cannot take is refused
// before anything is written. Half the memory leaves room for the rest of
// the process and the system; the free space is what the target's file
// system gives this user now (an older output stays until the rename).
void checkOutputSize(const Cut& c, const std::string& name, const char* path) {
  const uint64_t need = rowMemory(c), limit = memoryLimitBytes();
  if (need > limit / 2)
    perrf("%s needs %llu bytes of memory, more than half of the %llu bytes it may take", name.c_str(),
          static_cast<unsigned long long>(need), static_cast<unsigned long long>(limit));
  const uint64_t avail = freeBytesForOutput(path);
  const uint64_t bytes = outputBytes(c);
  if (bytes > avail)
    perrf("%s makes an output of %llu bytes, more than the %llu bytes free on its file system", name.c_str(),
          static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(avail));
}

std::string startTime() {
  const time_t now = time(nullptr);
  char buf[64];
  if (!ctime_r(&now, buf)) return std::string(24, ' ');
  // ctime_r ends its text with a line feed; the first 24 characters leave it out. The failure case
  // returns blanks of the same length.
  return std::string(buf, strnlen(buf, 24));
}

}  // namespace

int main(int argc, char** argv) {
  setPidName("lissomar");
  setPerrLead("\t\t");
  ARGS a;
  initArgs(&a);
  Cut c;
  c.start_time = startTime();
  if (argc < 2) {
    usage("           (0,d,g,t)");
    return -1;
  }
  if (argc == 2) {
    // printVersion ends the program, so any other lone argument falls through to the usage error.
    if (strstr(argv[1], "-version")) printVersion(a.name, a.revision, a.date);
    perr("wrong usage - just type lissomar to find out correct usage");
  }
  c.fd = open(argv[1], O_RDONLY);
  if (c.fd < 0) perr("input file not found");
  // With three arguments there are only the program, the input and the output, so no options exist
  // to be parsed.
  if (argc > 3) parseOptions(argc, argv, &a, FormatLetters::Run);

  // The order matters: the depth depends on the header just read, and the type depends on the
  // depth as well as on the footer's unit.
  readInput(&c, a, argv[1]);
  chooseDepthAndLut(&c, a);
  chooseType(&c, a);
  if (a.window_sel && a.area_sel) perr("cannot have -w and -a options at same time");
  if (a.window_sel && a.subset_sel) perr("cannot have -w and -s options at same time");
  const bool wholeImage = !a.window_sel && !a.area_sel && !a.subset_sel;
  if (wholeImage) {
    // The whole image is treated as a pixel window with inclusive corners, so 100 columns are
    // given as 0 to 99 and window() turns them back into 100.
    a.sel_v1 = 0;
    a.sel_v2 = 0;
    a.sel_v3 = c.h.xmax - 1;
    a.sel_v4 = c.h.ymax - 1;
  }
  // The frame is checked only where the output relies on it, so an input with unusable corners can
  // still be cut in pixel units. It has to come before window() computes with the frame.
  if (c.has_footer && usesFrame(c, a, wholeImage)) checkFooterFrame(&c.footer, argv[1]);
  c.out_inval = a.out_inval_given ? a.out_inval : c.in_inval;
  c.lsl = a.lsl;
  c.geoid_given = a.geoid_given;
  c.geoid_undulation = a.geoid_undulation;

  // Reported before the window is worked out, so the user sees the parameters even when the
  // selection is then refused.
  reportParameters(c, a, wholeImage);
  window(&c, a, wholeImage);
  rowGeometry(&c);
  if (c.lsl > 0)
    printf("                Output file size will be: %d * %d * %d\n", static_cast<int>(c.cols),
           static_cast<int>(c.rows), c.out_depth);
  if (c.cols == 0 || c.rows == 0) perr("meaningless file size - please check input values");
  if (c.lsl > 0) {
    if (c.has_footer) {
      printf("                Covered area  NW lat,lon: %f  %f\n", c.out_ul_n, c.out_ul_e);
      printf("                              SE lat,lon: %f  %f\n", c.out_lr_n, c.out_lr_e);
    }
    printf("                Pixel offsets col: %d  row: %d\n", static_cast<int>(c.first_col),
           static_cast<int>(c.first_row));
  }
  // Negative sizes must stop here, before checkOutputSize and the grid allocation convert them to
  // unsigned types.
  if (c.cols < 0 || c.rows < 0) perr("cannot allocate core");
  checkOutputSize(c, selectionName(a, wholeImage), argv[argc - 1]);
  DtedGrid grid;
  try {
    // Only DTED keeps all samples in memory, because its records are written after the rows have
    // been processed. For other types the grid stays empty.
    if (c.out_type == kOutDted) grid.assign(static_cast<size_t>(c.cols) * static_cast<size_t>(c.rows), 0);
  } catch (const std::bad_alloc&) {
    perr("cannot allocate core");
  }

  // Comes before the output is created, so a refusal leaves no new file behind.
  checkOutputFrame(&c, argv[argc - 1]);
  const int fd = createOutputFile(argv[argc - 1]);
  if (fd < 0) perr("can't open file for output");
  // On a little-endian host big-endian output needs the swap and little-endian output does not.
  c.swap_on_write = a.write_big_endian != isBigEndian();
  writeHeader(&c, fd);
  if (c.lsl >= 3)
    printf(" ftype %d  bpp %d  obpp %d  prwidth %d  inwidth %d\n samp %d line %d osamp %d oline %d doff %d yoff %d\n",
           c.out_type, c.h.bpp, c.out_depth, static_cast<int>(c.prwidth),
           static_cast<int>(c.read_px * c.h.bpp / 8), c.h.xmax, c.h.ymax, static_cast<int>(c.cols),
           static_cast<int>(c.rows), static_cast<int>(c.buf_col), static_cast<int>(c.read_col));

  SampleStats s;
  processRows(c, fd, &s, &grid);
  // The mean and deviation must be settled before writeDted, the report and writeFooter receive
  // the statistics.
  s.finish();
  if (c.out_type == kOutDted) writeDted(c, s, grid, fd);
  if (c.lsl > 0) {
    printf("    Max %f  Min %f  Mean %f  Std %f\n", s.max, s.min, s.mean, s.std);
    printf("    Value of invalids %f  Number of invalids %f\n", c.out_inval, s.n_invalid);
  }
  // The footer goes out last, directly behind the rows, which is where readInput looks for it.
  if (c.has_footer && c.out_type > 99) writeFooter(&c, s, fd);
  // The output is committed only once the rows, the DTED records and the footer have all been
  // written.
  if (!commitOutputFile(fd)) perr("write of output file failed");
  close(c.fd);

  // An all-invalid output is still a complete file: it is kept.
  const double samples = static_cast<double>(c.cols) * static_cast<double>(c.rows) * c.samplesPerPixel();
  // Invalids are counted by sample, so the total to compare with includes the samples per pixel.
  if (c.lsl > 0 && s.n_invalid == samples) {
    puts("    WARNING: No valid data in created lissomar output file");
    fflush(stdout);
    return -1;
  }
  return 0;
}
