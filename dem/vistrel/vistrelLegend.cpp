// vistrel: the legend's texts, the acquisition dump file, the legend
// parameter file, the pixel size, the coordinate tics, the scale-bar text
// and the colour-bar tics.
#include "dem/vistrel/vistrel.h"

#include "dem/lib/log_utils.h"
#include "dem/lib/strformat.h"
#include "ppool/pool.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Only this many bytes from the start of a dump file are searched; a key further on is not found
// and its field stays blank.
constexpr size_t kDumpBytes = 3200;

// Exactly n characters: cut, or padded with blanks.
std::string fit(const std::string& s, size_t n) { return (s + std::string(n, ' ')).substr(0, n); }

// Copies 25 characters and the terminator, so line must have room for 26 bytes. Every line written
// this way is full length, which lets parameterFile later overwrite just its start.
void putLine(char* line, const std::string& text) { std::memcpy(line, fit(text, 25).c_str(), 26); }

bool degrees(char unit) { return unit == 'D' || unit == 'd'; }
bool metres(char unit) { return unit == 'M' || unit == 'm'; }

// The acquisition details of a dump file: each field its width of bytes,
// blank until found.
struct Dump {
  // These widths have to match the byte ranges readDump passes to take(), which writes into the
  // strings in place and never lengthens them.
  std::string site = std::string(19, ' ');
  char sat[2] = {' ', ' '};
  std::string orbit = std::string(5, ' '), frame = std::string(4, ' ');
  std::string year = std::string(4, ' '), month = std::string(2, ' '), day = std::string(2, ' ');
  std::string lon = std::string(5, ' '), lat = std::string(5, ' ');
  std::string baseline = std::string(6, ' '), height = std::string(6, ' ');
};

// Bytes first .. last of the value at offset v, as far as the buffer holds
// them.
void take(const std::string& buf, size_t v, size_t first, size_t last, std::string* out) {
  // The caller must supply out with at least last - first + 1 characters. With first = 5 and last
  // = 9, value bytes 5 to 9 go to out[0] to out[4]; bytes past the end of the buffer leave the
  // blanks standing.
  for (size_t i = first; i <= last; ++i)
    if (v + i < buf.size()) (*out)[i - first] = buf[v + i];
}

// False means only that the file could not be opened. A file without any of the keys still returns
// true with blank fields, and if a key occurs twice the later one wins.
bool readDump(const std::string& path, bool siteGiven, Dump* d) {
  FILE* fp = fopen(path.c_str(), "rb");
  if (!fp) return false;
  std::string buf(kDumpBytes, '\0');
  buf.resize(fread(&buf[0], 1, kDumpBytes, fp));
  fclose(fp);
  // The keys padded once: the scan tries each of them at every offset.
  auto key = [](const char* name) { return fit(name, 20); };
  // Padding to 20 characters makes a key match only where blanks follow it, so a longer name that
  // merely begins with the same letters is not taken for it.
  const std::string site = key("c_site_name"), sat = key("r_sat_id"), orbit = key("r_orbit_no"),
                    frame = key("r_frame_id"), date = key("r_aqui_date"), lon = key("r_sla_sclo"),
                    lat = key("r_sla_scla"), baseline = key("i_eff_baseline"), height = key("i_height_interval");
  // The file is searched byte by byte rather than by lines. The condition covers the key alone; a
  // value may run past the end, so each read below checks the buffer size itself. A key at offset
  // 100 has its value at 121.
  for (size_t o = 0; o + 20 <= buf.size(); ++o) {
    const size_t v = o + 21;  // after the key and its separator
    auto is = [&](const std::string& padded) { return buf.compare(o, 20, padded) == 0; };
    if (is(site) && !siteGiven) {
      std::string s;
      for (size_t i = 0; i <= 18 && v + i < buf.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(buf[v + i]);
        // The site name ends at the first byte that is not printable ASCII, such as a line end,
        // and is then filled up with blanks to 19 characters.
        if (c < 32 || c > 126) break;
        s += static_cast<char>(c);
      }
      d->site = fit(s, 19);
    } else if (is(sat)) {
      std::string s(2, ' ');
      take(buf, v, 0, 1, &s);
      d->sat[0] = s[0];
      d->sat[1] = s[1];
    } else if (is(orbit)) {
      take(buf, v, 0, 4, &d->orbit);
    } else if (is(frame)) {
      take(buf, v, 0, 3, &d->frame);
    } else if (is(date)) {
      // The date is stored as year, month and day without separators: 19950421 gives 1995, 04 and
      // 21.
      take(buf, v, 0, 3, &d->year);
      take(buf, v, 4, 5, &d->month);
      take(buf, v, 6, 7, &d->day);
    } else if (is(lon)) {
      take(buf, v, 5, 9, &d->lon);
    } else if (is(lat)) {
      take(buf, v, 5, 9, &d->lat);
    } else if (is(baseline)) {
      take(buf, v, 4, 9, &d->baseline);
    } else if (is(height)) {
      take(buf, v, 4, 9, &d->height);
    }
  }
  return true;
}

// An empty result means an unknown satellite letter; subtitles() then keeps the source text it was
// given.
std::string satelliteSource(char letter, char digit) {
  switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'E': return digit == '1' ? " ERS-1" : " ERS-2";
    case 'N': return digit == '1' ? " ENVISAT-1" : " ENVISAT-2";
    case 'R': return digit == '1' ? " RADARSAT-1" : digit == '2' ? " RADARSAT-2" : " RADARSAT-3";
    case 'T': return " QUENTARIS";
    case 'X': return digit == '1' ? " D1/VIRNO" : digit == '2' ? " D2/VIRNO" : " SRTM/VIRNO";
    default: return "";
  }
}

// Each result is 17 characters long, which together with "Source: " fills the 25 of a subtitle
// line.
std::string satelliteData(char letter) {
  switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'E': return " ERS-1/ERS-2 data";
    case 'N': return "ENVISAT ASAR data";
    case 'R': return " RADARSAT1/2 data";
    case 'T': return "   QUENTARIS data";
    case 'X': return " SRTM/VIRNO  data";
    default: return std::string(17, ' ');
  }
}

// Fills the nine subtitle lines from the arguments and from a dump file lying next to the input.
// Without a slash in inputName the dump is looked for in the current directory.
void subtitles(const ARGS& a, const std::string& inputName, LEGEND* l) {
  const std::string source = a.source;
  const bool slave = a.source_given && (source.find("Slave") != std::string::npos || source.find("ERS-2") != std::string::npos);
  const size_t slash = inputName.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : inputName.substr(0, slash + 1);
  Dump d;
  if (a.site_given) d.site = fit(a.site, 19);
  // All lines are blanked first, because the branches below write only some of them and the rest
  // are still drawn.
  for (auto& line : l->lsubtl) putLine(line, "");
  if (!readDump(dir + (slave ? "kalvo2_dmp" : "kalvo1_dmp"), a.site_given, &d)) {
    putLine(l->lsubtl[0], a.site_given ? "Site: " + fit(a.site, 19) : "");
    putLine(l->lsubtl[2], "Source: " + fit(a.source_given ? source : "", 17));
    return;
  }
  std::string text;
  // A source that only says which image of the pair it is gets replaced by the satellite's name
  // from the dump: "Slave" with satellite E2 becomes " ERS-2". Any other source text is kept as
  // given.
  if (a.source_given && (source.find("Master") != std::string::npos || source.find("Slave") != std::string::npos)) {
    const std::string s = satelliteSource(d.sat[0], d.sat[1]);
    text = fit(s.empty() ? source : s, 17);
  } else if (a.source_given) {
    text = fit(source, 17);
  } else {
    text = satelliteData(d.sat[0]);
  }
  putLine(l->lsubtl[0], "Site: " + d.site);
  putLine(l->lsubtl[2], "Source: " + text);
  const bool x = std::toupper(static_cast<unsigned char>(d.sat[0])) == 'X';
  // The acquisition lines are left out for a source text naming SRTM or k7m, unless the dump's
  // satellite letter is X, whose own text may contain SRTM.
  if ((text.find("SRTM") == std::string::npos && text.find("k7m") == std::string::npos) || x) {
    putLine(l->lsubtl[3], "Acquis.  Date: " + d.day + "-" + d.month + "-" + d.year);
    putLine(l->lsubtl[4], (x ? "Data take id:  " : "Orbit / Frame: ") + d.orbit + " " + d.frame);
    // Without a baseline its label and unit are dropped, but blanks of the same width stand in for
    // them, so the height keeps its columns.
    const bool noBaseline = d.baseline.find_first_not_of(' ') == std::string::npos;
    putLine(l->lsubtl[5], noBaseline ? std::string(9, ' ') + d.baseline + "    " + d.height
                                     : "Baseline:" + d.baseline + " m /" + d.height);
    putLine(l->lsubtl[6], "Scene Center: " + d.lon + "," + d.lat);
  }
}

// Reads the legend parameter file's keys into the legend and settings.
void parameterFile(ARGS* a, LEGEND* l) {
  parserr_t* errors = nullptr;
  const int id = PoolOpen(a->legend_file, OMOD_RO, PPFMT_1, &errors);
  // Saved at once, so that the library call that frees the parse errors can't change the code
  // reported below.
  const int code = pperrno;
  // The parse errors are not reported; a refused file must not keep them.
  free_parserr(&errors);
  if (id < 0) {
    char text[64];
    snprintf(text, sizeof text, "PoolOpen failed for input - errorcode %d\n", code);
    perr(text);
  }
  // Runs use only when the key was read without error, so an absent key leaves the default set
  // earlier. pperrno is cleared first because a value left by an earlier key would make a good
  // read look failed.
  auto read = [&](const char* key, auto use) {
    ptype_t* type = nullptr;
    pval_t* value = nullptr;
    pcom_t* comment = nullptr;
    pperrno = 0;
    if (PoolRead(id, key, &type, &value, &comment) == 0 && pperrno == 0) use(*type, *value);
    // The contents of the value are released with the help of its type, so this must come before
    // the containers are freed, and the type goes last.
    if (type) free_pool_value(value, *type);
    free_comment(comment);
    pp_free(value);
    pp_free(comment);
    pp_free(type);
  };
  auto text = [](ptype_t t, const pval_t& v) -> std::string {
    return t == TY_STRING && v.string.value ? v.string.value : std::string();
  };
  // Any other type leaves *out as it was, so a value of the wrong kind keeps the default.
  auto number = [](ptype_t t, const pval_t& v, double* out) {
    if (t == TY_FLT_6) *out = v.flt_6.value;
    else if (t == TY_FLT_15) *out = v.flt_15.value;
    else if (t == TY_INT_32) *out = v.int_32.value;
    else return false;
    return true;
  };
  if (!a->title_given)
    read("legend_title", [&](ptype_t t, const pval_t& v) {
      if (t == TY_STRING) snprintf(a->title, sizeof a->title, "%s", text(t, v).c_str());
    });
  read("legend_author", [&](ptype_t t, const pval_t& v) {
    if (t == TY_STRING) std::memcpy(l->lauthor, fit(text(t, v), 16).c_str(), 17);
  });
  if (!a->unit_given)
    read("legend_unit", [&](ptype_t t, const pval_t& v) {
      if (t == TY_STRING) snprintf(a->unit, sizeof a->unit, "%s", text(t, v).c_str());
    });
  l->lscale = 1.0;
  read("legend_scale", [&](ptype_t t, const pval_t& v) { number(t, v, &l->lscale); });
  read("legend_offset", [&](ptype_t t, const pval_t& v) { number(t, v, &l->loffset); });
  read("legend_text_size", [&](ptype_t t, const pval_t& v) {
    // The integer's first byte, as a signed value; sizes the legend cannot
    // draw (below 1 or above 8) are left out.
    int size = 0;
    if (t == TY_INT_8) size = v.int_8.value;
    else if (t == TY_INT_16) size = static_cast<signed char>(v.int_16.value & 0xff);
    else if (t == TY_INT_32) size = static_cast<signed char>(v.int_32.value & 0xff);
    else if (t == TY_BYT) size = static_cast<signed char>(v.byt.value);
    else return;
    // An integer of 300 has the low byte 44 and is ignored; 258 has the low byte 2 and is
    // accepted.
    if (size >= 1 && size <= 8) l->tfak = size;
  });
  read("legend_text", [&](ptype_t t, const pval_t& v) {
    if (t != TY_STR_V) return;
    // Each text replaces the start of its subtitle line, cut to the line.
    for (int k = 0; k < v.str_v.n && k < 9; ++k) {
      const char* s = v.str_v.vector[k];
      if (!s) continue;
      const size_t n = std::min<size_t>(std::strlen(s), 25);
      // No terminator is copied, so the tail of the old line remains: "AB" over "Site: Oslo" gives
      // "ABte: Oslo". Blanks in the text are needed to wipe out what was there.
      std::memcpy(l->lsubtl[k], s, n);
    }
  });
  read("logo_file_name", [&](ptype_t t, const pval_t& v) {
    // The name replaces the whole default path; logoDir is not put in front of it.
    if (t == TY_STRING) l->logofile = text(t, v);
  });
  read("digi_file_name", [&](ptype_t t, const pval_t& v) {
    if (t == TY_STRING) l->digifile = text(t, v);
  });
  PoolClose(id);
}

}  // namespace

// The code is read by fixed positions, which the padding to 16 characters guarantees to exist.
// "VIZ TM    33MSL" has its zone at 10 and MSL at 12, and gives "UTM33 WGS84 NN  " with *msl true.
// An unknown code is returned padded, with *msl still set.
std::string projectionText(const char* code, bool* msl) {
  const std::string c = fit(code, 16);
  *msl = c.compare(12, 3, "MSL") == 0;
  if (c.compare(0, 3, "VIZ") == 0 && c.compare(4, 3, "GEO") == 0) return *msl ? "GEO/WGS84 NN    " : "GEO / WGS84     ";
  if (c.compare(0, 3, "VIZ") == 0 && c.compare(4, 2, "TM") == 0)
    return "UTM" + c.substr(10, 2) + (*msl ? " WGS84 NN  " : " WGS84     ");
  return c;
}

// Defaults are filled in first, then parameterFile() may override them, and only then are the
// glyph size and the rasters settled, since they depend on the final values. It has to run before
// prepareTics(), which uses tfak, dw, lscale, loffset and the title from here.
void prepareLegend(ARGS* a, const FRAME& f, int rows, const std::string& inputName, const std::string& logoDir,
                   LEGEND* l) {
  for (auto& line : l->lcoord) putLine(line, "");
  if (a->footer_read) {
    const bool m = metres(f.unit);
    const char* pair = m ? "%10.1f%10.1f" : "%10.5f%10.5f";
    const char* suffix = m ? " m" : " d";
    putLine(l->lcoord[0], "Projection: " + l->projection.substr(0, 12) + " ");
    putLine(l->lcoord[1], "      Easting  Northing  ");
    putLine(l->lcoord[2], "Res" + fit(strformat(pair, f.res_e, f.res_n), 20) + suffix);
    putLine(l->lcoord[3], "NW " + fit(strformat(pair, f.ul_e, f.ul_n), 20) + suffix);
    putLine(l->lcoord[4], "SE " + fit(strformat(pair, f.lr_e, f.lr_n), 20) + suffix);
  }
  if (!a->title_given) {
    const char* titles[] = {"Colored Digital Elevation Model",         "Colored Phase with integrated Amplitude",
                            "Color Shaded Digital Elevation Model",    "Color Shaded DEM with integr. Amplitude",
                            "Color Shaded DEM with integr. Amplitude", "True Color Image with DEM Illumination"};
    const char* t = a->type >= 0 && a->type <= 5 ? titles[a->type] : "Color Shaded Digital Elevation Model";
    snprintf(a->title, sizeof a->title, "%s", t);
  }
  if (!a->unit_given) snprintf(a->unit, sizeof a->unit, "%s", a->cmap == 2 || (a->type == 0 && a->cmap == 3) ? "Meters" : "      ");
  std::memcpy(l->lauthor, fit(kDefaultAuthor, 16).c_str(), 17);
  subtitles(*a, inputName, l);
  const time_t now = time(nullptr);
  char when[64];
  ctime_r(&now, when);
  // ctime_r ends its text with a line feed after 24 characters; copying just those keeps it out of
  // the legend.
  std::memcpy(l->datetime, when, 24);
  l->datetime[24] = '\0';
  l->tfak = a->tfak;
  // The automatic size grows with the image: 500 rows give 1, 1001 rows give 2, and 1900 rows give
  // 3, which the next step lowers to 2. Odd sizes above 2 always go down by one, and the result is
  // held to 1 to 8.
  if (!a->tfak_given && l->tfak < 1) l->tfak = rows <= 400 ? 1 : (rows + 199) / 600;
  if (l->tfak > 2 && l->tfak % 2 != 0) l->tfak -= 1;
  l->tfak = std::min(8, std::max(1, l->tfak));
  l->logofile = logoDir + strformat("norvalelogo%1d.ras", l->tfak);
  l->digifile = logoDir + strformat("digit%1d.ras", l->tfak);
  l->loffset = a->lolimit;
  if (!std::strstr(a->legend_file, "dummy")) parameterFile(a, l);
  // The parameter file may have changed the size, so it is handed back for the arguments and the
  // legend to agree.
  a->tfak = l->tfak;
  if (a->lsl > 2) {
    printf("\n Legend parameters:");
    printf(" datetime:  #%s#\n", l->datetime);
    std::string coord, sub;
    for (const auto& line : l->lcoord) coord += line;
    for (const auto& line : l->lsubtl) sub += line;
    printf(" lcoord:    #%s#\n\n", coord.c_str());
    printf(" ltitle:    #%s#\n", a->title);
    printf(" lauthor:   #%s#\n", l->lauthor);
    printf(" lunit:     #%s#\n", a->unit);
    printf(" lscale:    #%f#\n", l->lscale);
    printf(" loffset:   #%f#\n", l->loffset);
    printf(" tfak:      #%d#\n", l->tfak);
    printf(" lsubtl:    #%s#\n", sub.c_str());
    printf(" digifile:  #%s#\n", l->digifile.c_str());
    printf(" logofile:  #%s#\n\n", l->logofile.c_str());
  }
  // The glyph cell depends on the size class: 7 by 12 at size 1, otherwise 8 by 11 units of tfak
  // pixels. A digit raster must be laid out in cells of this size for text() to find its columns.
  l->dh = l->tfak == 1 ? 12 : 11;
  l->dw = l->tfak == 1 ? 7 : 8;
  readByteImage(l->digifile, false, l->tfak, l->dw, l->dh, &l->glyphs);
  readByteImage(l->logofile, true, l->tfak, l->dw, l->dh, &l->logo);
  l->logofak = static_cast<float>(l->logo.width) / static_cast<float>(205 * l->tfak);
}

namespace {

// The tic interval in hundredths of the unit for an extent of e hundredths:
// about a third of it, rounded to one significant digit.
int ticInterval(int e) {
  // The remainder rounds up from seven tenths of a step. An extent of 10 units is e = 1000, so a =
  // 334, and (334 + 30) / 100 * 100 gives 300, a tic every 3 units. For e of 25 and more the
  // result is at least 10, so callers can divide by it.
  const int a = (e + 2) / 3;
  if (a <= 100) return (a + 3) / 10 * 10;
  if (a <= 1000) return (a + 30) / 100 * 100;
  if (a <= 10000) return (a + 300) / 1000 * 1000;
  if (a <= 100000) return (a + 3000) / 10000 * 10000;
  return (a + 30000) / 100000 * 100000;
}

// A tic label of four characters, cut when the number needs more.
void appendLabel(char* labels, const char* fmt, double v) {
  // The format decides the argument type: one with a d needs an int, the others a double. The
  // label is added at the terminator of labels, which must therefore be an empty string before the
  // first call and have room for five more bytes.
  const std::string text = std::strchr(fmt, 'd') ? strformat(fmt, static_cast<int>(v)) : strformat(fmt, v);
  std::memcpy(labels + std::strlen(labels), fit(text, 4).c_str(), 5);
}

}  // namespace

// Turns the frame's coordinates into tic positions and labels, then derives the scale-bar text
// from the x interval and the colour-bar tics from the value limits. It may also change the limits
// in a, so code that uses them afterwards sees the corrected pair.
void prepareTics(ARGS* a, const FRAME& f, int cols, int rows, int H, int depth, LEGEND* l) {
  const int t = l->tfak;
  const bool test = a->lsl > 2;
  int n = static_cast<int>(std::strlen(a->title));
  // Title characters are drawn at double width. With cols = 300, t = 1 and dw = 7 there is room
  // for 400 / 14 = 28 of them.
  if (cols + 100 * t < 2 * n * t * l->dw) n = (cols + 100 * t) / (2 * t * l->dw);
  l->headlineChars = n;
  const double all = degrees(f.unit) ? 179.9 : 9999499.9;
  const double yext = f.ul_n - f.lr_n;
  if (test) printf(" all %f  yval %f\n", all, yext);
  l->ynum = 0;
  l->tystr[0] = '\0';
  // An extent that is zero, negative or beyond the limit gets no tics; ynum stays 0 and the
  // drawing loops do nothing.
  if (yext > 1e-6 && yext < all) {
    // From 3050 on the labels count in thousands, so that they fit in four characters. An extent
    // of 12000 becomes e = 1200, dval = 400 and a tic every 4 thousand.
    const int ufak = yext >= 3050 ? 1000 : 1;
    const int e = static_cast<int>(yext / ufak * 100 + 0.5);
    if (test) printf(" yval %f  dval %d  ufak %d\n", yext, e, ufak);
    if (e >= 25) {
      const int dval = ticInterval(e);
      if (test) printf(" dval %d\n", dval);
      const double north = f.ul_n;
      if (dval <= 200) {
        const double step = dval / 100.0;
        // The integer division drops north to a multiple of the interval. For north = 48.3, an
        // extent of 1.5 degrees and res_n = 0.01, dval is 50, fv becomes 48.0, yoff 30 and ydif
        // 50: tics on rows 30, 80 and 130.
        double fv = dval * (static_cast<long>(north * 100 / ufak) / dval) / 100.0;
        l->yoff = static_cast<int>(0.5 + (north - fv * ufak) / f.res_n);
        l->ydif = static_cast<int>(ufak * step / f.res_n + 0.5);
        // A first tic closer than 4 * t to the edge is given up and the series starts one interval
        // further in, with the value moved along with the position.
        if (l->yoff < 4 * t) {
          l->yoff += l->ydif;
          fv -= step;
        }
        // At most seven tics are tried, and those within 4 * t of either edge are skipped. The
        // drawing finds label k at yoff + k * ydif, so labels must be appended in this order.
        for (int k = 0; k <= 6; ++k) {
          const int row = l->yoff + k * l->ydif;
          if (!(row > 4 * t && row < rows - 4 * t)) continue;
          double v = std::fabs(fv - k * step);
          if (v > 99.999) v -= 100;
          appendLabel(l->tystr, "%4.1f", v);
          ++l->ynum;
        }
        if (test) printf(" yval %f  val %d  rval %f  yoff %d  ydif %d\n", north, dval, fv, l->yoff, l->ydif);
      } else {
        const int d = dval / 100;
        long fv = d * static_cast<long>(north / ufak / d);
        l->yoff = static_cast<int>(0.5 + (north - static_cast<double>(fv) * ufak) / f.res_n);
        l->ydif = static_cast<int>(d * ufak / f.res_n + 0.5);
        if (l->yoff < 4 * t) {
          l->yoff += l->ydif;
          fv -= d;
        }
        const long g = ufak == 1000 ? fv : fv % 1000;
        for (int k = 0; k <= 6; ++k) {
          const int row = l->yoff + k * l->ydif;
          if (!(row > 4 * t && row < rows - 4 * t)) continue;
          appendLabel(l->tystr, "%4d", std::labs(g - static_cast<long>(k) * d));
          ++l->ynum;
        }
        if (test) printf(" dval %d  val %d %d yoff %d  ydif %d\n", dval, static_cast<int>(fv), d, l->yoff, l->ydif);
      }
    }
  }
  if (test) printf(" Tics: ynum %d  yoff %d  ydif %d   tystr %s\n", l->ynum, l->yoff, l->ydif, l->tystr);

  const double xext = f.lr_e - f.ul_e;
  l->xnum = 0;
  l->txstr[0] = '\0';
  int D = 0;
  bool hundredths = true;
  int ufakX = 1;
  if (test) printf(" xval %f\n", xext);
  if (xext > 1e-6 && xext < 2 * all) {
    ufakX = xext >= 3050 ? 1000 : 1;
    const int ufak = ufakX;
    const int e = static_cast<int>(xext / ufak * 100 + 0.5);
    if (test) printf(" xval %f  dval %d  ufak %d\n", xext, e, ufak);
    if (e >= 25) {
      const int dval = ticInterval(e);
      if (test) printf(" dval %d\n", dval);
      const double east = f.ul_e;
      if (dval <= 200) {
        const double step = dval / 100.0;
        long fh = dval * (static_cast<long>(east * 100 / ufak) / dval);
        // The first tic has to lie right of the left edge, but truncation of a positive value
        // lands left of it, hence one interval more: 11.2 with dval = 50 gives 11.0 and then 11.5.
        // A negative value truncates towards zero, so -11.2 gives -11.0, already on the right
        // side.
        if (east >= 0.1) fh += dval;
        double fv = fh / 100.0;
        l->xdif = static_cast<int>(ufak * step / f.res_e + 0.5);
        l->xoff = static_cast<int>((fv * ufak - east) / f.res_e + 0.5);
        if (l->xoff < 4 * t) {
          l->xoff += l->xdif;
          fv += step;
        }
        for (int k = 0; k <= 6; ++k) {
          const int col = l->xoff + k * l->xdif;
          if (!(col > 4 * t && col < cols - 4 * t)) continue;
          double v = std::fabs(k * step + fv);
          if (v > 99.999) v -= 100;
          appendLabel(l->txstr, "%4.1f", v);
          ++l->xnum;
        }
        D = dval;
        if (test) printf(" xval %f  val %d  rval %f  xoff %d  xdif %d\n", east, dval, fv, l->xoff, l->xdif);
      } else {
        const int d = dval / 100;
        long fv = d * static_cast<long>(east / ufak / d);
        if (east >= 0.1) fv += d;
        l->xoff = static_cast<int>((static_cast<double>(fv) * ufak - east) / f.res_e + 0.5);
        l->xdif = static_cast<int>(d * ufak / f.res_e + 0.5);
        if (l->xoff < 4 * t) {
          l->xoff += l->xdif;
          fv += d;
        }
        const long g = ufak == 1000 ? fv : fv % 1000;
        for (int k = 0; k <= 6; ++k) {
          const int col = l->xoff + k * l->xdif;
          if (!(col > 4 * t && col < cols - 4 * t)) continue;
          appendLabel(l->txstr, "%4d", std::labs(g + static_cast<long>(k) * d));
          ++l->xnum;
        }
        // Degrees keep the interval in hundredths, the others in units.
        hundredths = degrees(f.unit);
        D = hundredths ? d * 100 : d;
        if (test) printf(" dval %d  val %d %d xoff %d  xdif %d\n", dval, static_cast<int>(fv), d, l->xoff, l->xdif);
      }
    }
  }
  if (test) printf(" Tics: xnum %d  xoff %d  xdif %d   txstr %s\n", l->xnum, l->xoff, l->xdif, l->txstr);

  // The scale bar: the unit word, the interval D and its half. Intervals in
  // hundredths (degrees, and metric ones of 2 units and less) are written
  // as fractions.
  const std::string word = degrees(f.unit) ? "deg " : ufakX == 1000 ? "km  " : "m   ";
  std::string values;
  // xnr is the width of each of the two numbers, and drawBottomBand() uses it to cut them apart,
  // so it must agree with the format. D = 50 gives "0.500.25" with xnr = 4, D = 300 gives "3.01.5"
  // with xnr = 3.
  if (hundredths) {
    if (D > 999) {
      values = strformat("%2d%2d", D / 100, D / 200);
      l->xnr = 2;
    } else if (D > 99) {
      values = strformat("%3.1f%3.1f", D / 100.0, D / 200.0);
      l->xnr = 3;
    } else {
      values = strformat("%4.2f%4.2f", D / 100.0, D / 200.0);
      l->xnr = 4;
    }
  } else {
    const char* fmt = D > 999 ? "%4d%4d" : D > 99 ? "%3d%3d" : D < 10 ? "%1d%1d" : "%2d%2d";
    l->xnr = D > 999 ? 4 : D > 99 ? 3 : D < 10 ? 1 : 2;
    values = strformat(fmt, D, D / 2);
  }
  snprintf(l->tbstr, sizeof l->tbstr, "%s", (word + values).c_str());
  if (test) printf(" dval %d  xnr %d  tbstr %s\n", D, l->xnr, l->tbstr);

  // The colour bar.
  l->coltop = (H + 1) / 3 - 50 * t;
  l->colbot = (2 * H + 1) / 3 - 50 * t;
  l->rdiff = a->hilimit - a->lolimit;
  // A range below 1 is replaced by 0 to 255, which also keeps the divisions by rdiff from meeting
  // zero or a negative range.
  if (l->rdiff < 1) {
    a->lolimit = 0;
    a->hilimit = 255;
    l->rdiff = 255;
  }
  const double h = l->colbot - l->coltop;
  // The lower limit lies at colbot and the upper one at coltop. With limits 0 and 1000, colbot =
  // 550 and h = 300, a sea value of 250 lies at 550 - 75 = 475.
  l->seapos = l->colbot - (a->sea - a->lolimit) / l->rdiff * h;
  l->seaval = l->loffset + (a->sea - a->lolimit) * l->lscale;
  l->icepos = l->colbot - (a->ice - a->lolimit) / l->rdiff * h;
  l->iceval = l->loffset + (a->ice - a->lolimit) * l->lscale;
  std::string tc;
  for (double v : {l->lscale * a->hilimit, l->lscale * a->lolimit, l->iceval, l->seaval})
    tc += fit(strformat("%5d", static_cast<int>(v)), 5);
  snprintf(l->tcstr, sizeof l->tcstr, "%s", tc.c_str());
  if (test) {
    printf(" coltop %f  hilimit %f  rdiff %f\n", l->coltop, a->hilimit, l->rdiff);
    printf(" colbot %f  lolimit %f\n", l->colbot, a->lolimit);
    printf(" seapos %f  seaval %f\n", l->seapos, l->seaval);
    printf(" icepos %f  iceval %f   tcstr %s\n", l->icepos, l->iceval, l->tcstr);
  }

  // Its tics.
  l->ntics = 0;
  std::string ta;
  if (depth == 8 && std::fabs(a->hilimit - 255) < 1e-6 && std::fabs(a->lolimit) < 1e-6) {
    // The full 8 bit range gets fixed tics: 223, 191 and so on down to 31, seven in all.
    for (int v = 223; v > 0; v -= 32) {
      l->ticpos[l->ntics++] = l->colbot - v / l->lscale / l->rdiff * h;
      ta += fit(strformat("%5d", v), 5);
    }
  } else {
    const int u = std::max(1, std::min(10, static_cast<int>(a->hilimit - a->lolimit)));
    const int T = static_cast<int>(l->lscale * l->rdiff);
    const int x0 = T / u;
    if (test) printf(" tics %d   xdiff %d  roundscale %d\n", u - 1, x0, T / 10);
    const int xd = roundvalue(1, x0, static_cast<int>(l->lscale * l->rdiff / 10));
    const int top = static_cast<int>(l->lscale * a->hilimit);
    if (xd != 0) {
      int v, count;
      // The loop subtracts xd before it places a tic, so v starts one step above the first one.
      // With xd = 100, top = 1050 starts at 1000 and the first tic is 900, clear of the label at
      // the upper end; top = 1080 starts at 1100 and the first tic is 1000.
      if (top % xd < 2 * xd / 3) {
        v = xd * (top / xd);
        count = T / xd - 1;
      } else {
        v = xd * (top / xd) + xd;
        count = T / xd;
      }
      count = std::min(9, std::max(0, count));
      if (test) printf(" tics %d  xdiff %d  xoffval %d\n", count, xd, v);
      for (int k = 0; k < count; ++k) {
        v -= xd;
        // v is in displayed units, so it is divided by lscale to get back to the data value before
        // it is placed between the limits.
        l->ticpos[k] = l->colbot - (v / l->lscale - a->lolimit) / l->rdiff * h;
        if (test) printf(" k %d  rv1 %f  ticval %f  ticpos[k] %f\n", k, static_cast<double>(v), v / l->lscale, l->ticpos[k]);
        ta += fit(strformat("%5d", v), 5);
      }
      l->ntics = count;
    }
  }
  snprintf(l->tastr, sizeof l->tastr, "%s", ta.c_str());
  if (test) printf(" tastr %s\n\n", l->tastr);
}
