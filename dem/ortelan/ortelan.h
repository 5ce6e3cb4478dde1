// ortelan: extracts a DEM (or another layer) with its height error,
// coverage and coverage-map co-layers for a destination area and map system
// from one or more tile data bases. It computes frames, names and command
// lines; the raster work is done by the sibling tools it starts (corvinda,
// nivorel, gravumo, tolkavar, lissomar, hebrisk, plitvane) and by unzip.
//
//     ARGS args;  COORD frame;
//     initCoord(&frame);  initArgs(&args);
//     ortelanParseInput(argc, argv, &args, &frame);
//     ortelanCalcImageSize(args.dest_unit, &frame.ul_e, ..., &cols, &rows, &dateline);
//     ...
//     ortelanExtractData(args, d, &nres, path, ...);   // per data base
//
// Every failure ends the run through perr (exit status 255), the products
// made so far left in place; a step's failure is never passed off as a
// product. Nothing is written before the command line has been checked.
#pragma once

#include "dem/lib/demtools.h"

constexpr int kMaxDataBases = 16;
constexpr int kNameRoom = 256;
// Product names leave room for the longest name the run derives from them
// (a per-data-base result of a 16th data base with "u" appended, a pseudo
// mosaic with "_tmp").
constexpr int kMaxProductName = kNameRoom - 1 - 13;
// Room of the per-data-base name lists: a product name with its suffixes.
constexpr int kListRoom = kNameRoom + 16;

struct ARGS {
  int float_out;
  int inval_given;
  int spacing_given;
  int hem_flag;
  int cov_flag;
  int covmap_flag;
  int lsl;
  int fast_exit;
  int qma;
  int tif;
  char dest_geocode[17];
  char dest_unit[3];
  double inval;
  char src_geocode[13];
  char src_unit[3];
  char spacing[4];
  char best_spacing[4];
  char data_type[6];
  char dest_geocode_arg[17];
  char method[5];
  char output[kNameRoom];
  char hem_file[kNameRoom];
  char cov_file[kNameRoom];
  char covmap_file[kNameRoom];
  char ref_file[kNameRoom];
  char output_tif[kNameRoom];
  char hem_tif[kNameRoom];
  char cov_tif[kNameRoom];
  char covmap_tif[kNameRoom];
  char covmap_legend[kNameRoom];
  int db_count;
  char** db_names;  // kMaxDataBases texts of kNameRoom bytes
  char prog_name[64];
  char revision[64];
  char date[64];
};

// ---- command line (ortelanParseInput) -----------------------------------------

void initArgs(ARGS* args);
// Releases what initArgs allocated.
void freeArgs(ARGS* args);
// Fills both records from the command line, or ends the run: usage (255),
// version (0), or an error through perr. Numbers of options are checked
// (dem/lib/options.h): a text that is no number of its kind ends the run.
void ortelanParseInput(int argc, char** argv, ARGS* args, COORD* frame);
// Ends the run when two products (with their GeoTIFF copies and the coverage
// map legend) would be one file.
void ortelanCheckProductNames(const ARGS* args);

// ---- destination grid, spacing choice and tile frame ---------------------------

// Columns and rows of the grid over an area (west, north, east, south); odd
// counts are raised by one, moving east or south by one step. Geographic
// units ("DE", "SE") bring west and east into [-180, 180) and set dateline.
void ortelanCalcImageSize(char* unit, double* west, double* north, double* east, double* south,
                          double* spacing_x, double* spacing_y, int* columns, int* rows, int* dateline);
// The data base spacing code that best serves the destination spacings.
void ortelanFindBestSuitingPixelSpacing(char* unit, double spacing_x, double spacing_y, char* code);
// The frame of whole-degree tiles that a geographic area touches; the margin
// keeps an area that reaches less than it into the next tile to the east or
// south from taking that tile. Prints its one report line.
void ortelanCalcDbArea(double west, double north, double east, double south, double margin, int* db_west,
                       int* db_north, int* db_east, int* db_south, int* tiles_ea, int* tiles_no, int* tiles,
                       int dateline);
// The range of 0.01-degree sub-tiles of one tile that the area covers.
void ortelanCalcDbTilesSub(double west, double north, double east, double south, int tile_west, int tile_north,
                           int* first_ea, int* first_no, int* count_ea, int* count_no);

// ---- geographic area of a metric destination ------------------------------------

// The geographic box (degrees) around the corners and edge middles of a
// metric frame of the destination map set; dest_geocode is cut to 12
// characters in place (and "VIZ GEO" becomes "VIZ TM  UT30").
void ortelanCoordTrafo(double west, double north, double east, double south, char* src_geocode, char* src_unit,
                       double* geo_west, double* geo_north, double* geo_east, double* geo_south, char* dest_geocode,
                       char* dest_unit, int lsl);

// ---- one source data base -------------------------------------------------------

// Extracts, pastes and resamples the tiles of data base d onto the common
// grid; fills the lists at index *nres and raises it. Returns 666 when the
// data base delivered no tile file (always so with -x), else 2 to the power d.
int ortelanExtractData(ARGS args, int d, int* nres, char* path, int db_west, int db_north, int tiles_no,
                       int tiles_ea, double west, double north, double east, double south, char** db_labels,
                       char** dem_results, char** hem_results, char** cov_results, int obpp);

// ---- coverage map legend ----------------------------------------------------------

// Rewrites the legend covmap_legend into covmap_legend + "_new": each code
// followed by the names of the delivering data bases it holds.
void ortelanWriteCovmapLegend(ARGS* args, int* db_success);
// 1 when bit rank of code is set (code below 2 to the power top + 1).
int codeContainsDb(unsigned long code, double rank, double top);
