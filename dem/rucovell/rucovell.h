// rucovell: what DEM tile data bases hold within an area of whole degrees:
// tiles per hemisphere quarter, their frame, the covered square kilometres
// from the cell logs and the disk use, on the screen and in a contents log
// of the data base's overview directory; on request a world overview image
// coloured by tile status (-c, -C) and a shaded browse mosaic of the tiles'
// thumbnails (-q), optionally as GeoTIFF (-tif).
//
//     RUCOVELL_ARGS a;
//     rucovellParseInput(argc, argv, &a);   // ends the run on bad input
//     return rucovellRun(a);
//
// Children (du, corvinda, parvetto, lissomar, cp, mv, rm) run as argument
// vectors and are waited for; the image viewer is a hook, started in the
// background only when $IQOV_IMAGE_VIEWER names a program.
#pragma once

#include "dem/lib/tool_args.h"

#include <string>
#include <vector>

struct RUCOVELL_ARGS {
  TOOL_ID id;
  int lsl = 1, lfl = 0;
  int west = -180, north = 90, east = 180, south = -90;
  int area_given = 0;
  int coverage_map = 0, detailed_map = 0, browse_dem = 0, tif_output = 0;
  int display_browse = 1;
  std::vector<std::string> databases;
  std::vector<std::string> words;  // the command line, program name first
};

constexpr int kRucovellMaxDataBases = 112;
constexpr size_t kRucovellMaxName = 255;
constexpr int kRucovellMaxTiles = 9999;
// Thumbnails are shaded from a tile's coarsest level: 30 arc seconds, in
// degrees.
constexpr double kThumbnailSpacing = 1.0 / 120;

void initArgs(RUCOVELL_ARGS* a);
void rucovellParseInput(int argc, char** argv, RUCOVELL_ARGS* a);
int rucovellRun(const RUCOVELL_ARGS& a);

// ---------------------------------------------------------------------------
// Overview image and browse mosaic

// The 8-bit resource rasters of $K7MUTILS/logos: rows of width bytes.
struct ResourceImage {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  // 0 outside the raster: a strip or map smaller than its layout draws
  // blank, or sea.
  unsigned char at(long col, long row) const;
};

struct OverviewResources {
  ResourceImage font, land;
};

// Loads the glyph strip and the land map of the size (-C: detailed), with a
// warning and blank or sea for a missing file; ends the run on a bad one.
OverviewResources loadOverviewResources(const std::string& resourceDir, bool detailed);

// The world overview of one data base.
class Overview {
public:
  Overview(bool detailed, const OverviewResources& res);
  int width() const { return samp_; }
  int height() const { return line_; }
  // Background, grid, title, date, axis labels, area text and legend.
  void drawBackground(const std::string& dbName, const std::string& titleDate, int west, int north, int east,
                      int south);
  // A tile by the first marker present (C, U, A, R); code is its subcell
  // code (16 characters).
  void drawTile(int lon, int lat, char status, const std::string& code);
  void drawTotals(int tiles, int kbytes, double skm);
  // The raster with its colour table, with footer a degree frame for the
  // GeoTIFF conversion; false when it could not be written.
  bool write(const std::string& path, bool footer, std::string* failure) const;
  unsigned char pixel(int col, int row) const { return pixels_[static_cast<size_t>(row) * samp_ + col]; }

private:
  void set(long col, long row, int value);
  int light(long row, long col) const;
  void text(long x, long y, const std::string& s);
  void title(const std::string& s);

  const OverviewResources& res_;
  int samp_, line_, p_, m_, tfak_, xd_, yd_;
  bool detailed_;
  std::vector<unsigned char> pixels_;
};

// The colour table: 256 red, 256 green, 256 blue.
std::vector<unsigned char> overviewColours();
