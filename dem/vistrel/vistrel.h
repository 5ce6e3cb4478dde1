// vistrel: a coloured, sun-shaded picture of a DEM, height error map or
// coverage map, optionally modulated by an intensity image or lighting a
// true-colour image, framed by a map legend.
//
//     vistrel dem.ras -lsl 0 -l dummy -O SRTM dem_bgr.ras
//
// One pass from the top: the statistics read the files row by row, the
// picture is composed from a window of three input rows and written row by
// row beside its name, renamed when complete. Memory follows the width,
// not the height. One thread.
#pragma once

#include "dem/lib/demtools.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ARGS {
  int type;
  int cmap;
  int lnum;
  int snum;
  int grad;
  int grad_given;
  int inval_given;
  int out_inval;
  int out_bits;
  int keep_type;
  int lsl;
  int intens_given;
  int truecolor_given;
  int mask_given;
  int addmask;
  int range_given;
  int sea_given;
  int legend;
  int footer_read;
  int tfak;
  int tfak_given;
  int title_given, site_given, source_given, unit_given;
  int fill;
  double lolimit;
  double hilimit;
  double ice;
  double sea;
  double fak1;
  double fak2;
  double sele;
  double sazi;
  double in_inval;
  double oversize;
  int sigw;
  int fd_in;
  int fd_add;
  int fd_mask;
  // The paths of the three inputs as given, for the messages.
  const char* in_path;
  const char* add_path;
  const char* mask_path;
  FILE* lut_file;
  char site[20];
  char unit[7];
  char title[41];
  char source[18];
  char legend_file[256];
  char prog_name[64];
  char revision[64];
  char date[66];
  int big_endian;
};

// The 16 characters of the legend's author line unless the legend
// parameter file names another.
extern const char* const kDefaultAuthor;

void initArgs(ARGS* a);
// Reads the command line into a and opens the input, intensity, true-colour,
// mask and colour table files it names; the stops end through perr.
void vistrelParseInput(int argc, char** argv, ARGS* a);
// The program: 0 after a complete picture (the stops end it on the way).
int vistrel(int argc, char** argv);

// ---------------------------------------------------------------------------
// Relief shading

// Spacings in metres (25 at start), divided by the gradient scaling, and the
// sun coefficients of calcillval.
extern double orea, orno, ps, qs, psqs, flat;

// ps, qs, psqs and flat from the sun elevation and azimuth, and the
// spacings scaled for the gradient method and exaggeration.
void sunGeometry(const ARGS& a);
// The illumination (1 to 253, flat ground 150.5 x fak1) of column col of the
// middle row of window (three rows of cols values: above, current, below).
void calcillval(int col, int cols, double z, int grad, double inval, double* result, double fak1, double fak2,
                float* window);
// calcillval for every column of the middle row into out.
void illuminationRow(const float* window, int cols, int grad, double inval, double fak1, double fak2, float* out);

// ---------------------------------------------------------------------------
// Colour tables and pixel composition

struct COLOURS {
  unsigned char r[256], g[256], b[256];
  int xoffset = 0;
  double steps = 0, stepl = 0, stepi = 0;
};

// The table of a->cmap; the input's colour map (mapLen bytes) for table 0;
// lut_file for table 6 (closed here).
void buildColourTable(ARGS* a, const unsigned char* inputMap, int mapLen, COLOURS* c);
void calcdemval(double v, double sea, int cmap, int xoffset, double lolimit, double V, int* index);
void ihs_trafo(int mode, int reduce, double I, double R0, int* r, int* g, int* b);
// The 768-byte colour map of an 8-bit output: the table for type 0 and
// above 5, else the colour cube.
void outputColourMap(const ARGS& a, const COLOURS& c, unsigned char* map);
// The colour cube index of a colour (8-bit output of types 1 to 5).
int cubeIndex(int r, int g, int b);

// What the pixel rules need beside the settings.
struct COMPOSE {
  const COLOURS* colours;
  double V;
  double lmean = 0, wmean = 0;  // intensity means on land and water
  double addInval = 0;          // invalid value of the intensity image
  // For 8- and 16-bit rasters, by value + tableOffset: the table index,
  // 0x100 for a valid value, 0x200 for one at the sea level.
  std::vector<uint16_t> table;
  long tableOffset = 0;
};
// The value table of COMPOSE for the input depth, with colours and V set.
void prepareCompose(const ARGS& a, int depth, COMPOSE* p);

// The image part of one output row: from the window (three DEM rows), the
// intensity row (as 16-bit values), the true-colour row (three bytes per
// pixel, blue, green, red) and the mask row, into cols pixels of the 8-bit
// row or (by a.out_bits) the 24-bit row (blue, green, red).
void composeRow(const ARGS& a, const COMPOSE& p, const float* window, int cols, const int16_t* intensity,
                const unsigned char* truecolour, const unsigned char* mask, unsigned char* row8, unsigned char* row24,
                float* scratch);

// ---------------------------------------------------------------------------
// Statistics and automatic ranges

void calcdemstat(int fd, int cols, int rows, int depth, int lsl, double* max, double inval, double hilimit,
                 double lolimit, double* min, double* mean, double* std, double* amax, double* amin, int* sigw,
                 int swap);
void calcamplstat(int fd1, int cols, int rows, int depth1, int fd2, int cols2, double inval1, double ref2,
                  double hilimit, double lolimit, int depth2, int lsl, double* lmean, double* lstd, double* wmean,
                  double* wstd, int swap1, int swap2);
int roundvalue(int dir, int v, int sc);

// ---------------------------------------------------------------------------
// Legend texts, tics and drawing

// An 8-bit raster held whole (glyph strip or logo): rows of rowLen bytes.
struct BYTEIMAGE {
  int width = 0, height = 0, rowLen = 0;
  std::vector<unsigned char> pixels;
  unsigned char at(int col, int row, unsigned char outside) const {
    if (col < 0 || row < 0 || col >= width || row >= height) return outside;
    return pixels[static_cast<size_t>(row) * rowLen + col];
  }
};

struct LEGEND {
  int tfak = 0;
  int dh = 12, dw = 7;
  char datetime[25] = "";
  char lauthor[17] = "";
  double lscale = 1.0, loffset = 0;
  char lcoord[5][26] = {};
  char lsubtl[9][26] = {};
  std::string projection;  // 16 characters, from the map code
  bool msl = false;        // heights above mean sea level
  std::string digifile, logofile;
  char tystr[29] = "", txstr[29] = "";
  int yoff = 0, ydif = 0, xoff = 0, xdif = 0, ynum = 0, xnum = 0;
  char tbstr[16] = "";
  int xnr = 0;
  double coltop = 0, colbot = 0, rdiff = 0;
  double seapos = 0, seaval = 0, icepos = 0, iceval = 0;
  char tcstr[21] = "";
  double ticpos[9] = {};
  int ntics = 0;
  char tastr[46] = "";
  int headlineChars = 0;
  BYTEIMAGE glyphs, logo;
  float logofak = 1;
};

// The map frame of the input as the legend uses it.
struct FRAME {
  char code[17] = "";
  char unit = ' ';
  double ul_n = 0, ul_e = 0, lr_n = 0, lr_e = 0, res_n = 1, res_e = 1;
};

// The projection text of a map code (and whether heights are above mean sea
// level).
std::string projectionText(const char* code, bool* msl);
// Texts, dump file, legend parameter file, pixel size and the glyph and
// logo rasters; inputName for the dump file's directory, logoDir the
// resource directory (a blank when K7MUTILS is not set).
void prepareLegend(ARGS* a, const FRAME& f, int rows, const std::string& inputName, const std::string& logoDir,
                   LEGEND* l);
// Tic positions and labels, scale-bar text and colour bar, with the output
// height H; may reset the valid range to 0 .. 255 (a range below 1).
void prepareTics(ARGS* a, const FRAME& f, int cols, int rows, int H, int depth, LEGEND* l);

// A glyph strip (logo false) or a logo raster: 8-bit, read whole. A missing
// file is warned about and replaced (a blank strip of 90 glyphs, a white
// logo of 205 t x 40 t); a bad one stops the program.
void readByteImage(const std::string& path, bool logo, int tfak, int dw, int dh, BYTEIMAGE* img);

// The drawing: top band row y (0 .. 50 t - 1), the legend parts of image
// row r, bottom band row b (0 .. 50 t - 1), each into the two output rows
// of W pixels that keep their content from row to row.
struct CANVAS {
  unsigned char* row8;
  unsigned char* row24;
  int W, NC, NR, H;
};
void drawTopBand(const ARGS& a, const LEGEND& l, const CANVAS& c, int y);
void drawImageRow(const ARGS& a, const LEGEND& l, const COLOURS& colours, const CANVAS& c, int r);
void drawBottomBand(const ARGS& a, const LEGEND& l, const CANVAS& c, int b);
