// gravumo: transforms and resamples DEMs (Sun raster files with footer) and
// elevation point lists between map systems of the map data base ($MDBPATH).
//
//     ARGS args;  KGT kgt;
//     initArgs(&args);  initKgt(&kgt);
//     gravumoParseInput(argc, argv, &args);
//     gravumoSrf(in, out, &args, &kgt);      // or gravumoAscii for a list
//
// Fatal conditions end the program through perr (exit status 255); an output
// file appears under its name only when it is complete. A frame's upper-left
// values are the centre of its first pixel.
#pragma once

#include "carto/dbase/db_acc.h"
#include "carto/proj/projections.h"
#include "dem/lib/demtools.h"

struct ARGS {
  int area_given;
  int apply_ellipsoid;
  int force_float;
  int in_inval_given;
  int lsl;
  int out_inval_given;
  int map_coords;
  int window_given;
  int fast_exit;
  int dest_given;
  char dest_geocode[17];
  char dest_units[3];
  double dest_res_x, dest_res_y;
  double corners[4];
  char method[3];
  double height_offset;
  double in_inval;
  double out_inval;
  int trafo_mode;
  char src_geocode[17];
  char src_units[3];
  int subset_owned;
  int write_big_endian;
  const char* program_name;
  const char* revision_text;
  const char* date_text;
};

// The transformation context: the projections and datum shifts of the
// source and destination map sets, their parameter sets and the work points
// of the chains. Its base factory makes the source objects. One context
// serves one thread; cloneKgt gives a worker one of its own.
struct KGT : TransformFactory {
  TransformFactory factory;  // makes the destination objects
  Transformation* src_proj;
  Transformation* dst_proj;
  DatumTransform* src_datum;
  DatumTransform* dst_datum;
  DBAccessInterface db{60, 0};
  CartCoo cart_work[3];
  MapCoo map_work[3];
  GeoCoo geo_work[2];
  EntryList src_spec, dst_spec;
  EntryList src_params, dst_params;
};

// π of the conversions between degrees and radians. Taken to all digits: a
// ten-digit π moves latitudes by 0.6 mm at 48 degrees, enough to put points
// near a pixel border into the neighbouring pixel.
constexpr double GRAVUMO_PI = 3.141592653589793;

// ---- command line and run (gravumo, gravumoParseInput) -------------------------------

void initArgs(ARGS* a);
void usage();
void gravumoParseInput(int argc, char** argv, ARGS* a);
// The parameter report; turns destination arc seconds into degrees.
void gravumoCheckParams(ARGS* a);

// ---- context and point transformation (gravumoPrepareDbAccess, gravumoSetupTrafo) ---------

void initKgt(KGT* k);
void freeKgt(KGT* k);
// A worker's context with objects of its own made from the parameter sets
// of a set-up context; no data base access.
void cloneKgt(KGT* dst, const KGT* src);
// Cuts a geocode to 12 characters; one that contains the pattern becomes
// "VIZ TM  UT30", a map set of the same datum (only its ellipsoid and datum
// shift serve coordinates in degrees). True when replaced.
bool replaceGeographic(char* geocode, const char* pattern);
// Opens "MDB DIRECT" and makes the destination objects; the geocode is cut
// to 12 characters (and "VIZ GEO" becomes "VIZ TM  UT30") in place.
void gravumoPrepareDbAccess(int lsl, char* dest_geocode, KGT* k);
// Makes the source objects and sets args->trafo_mode.
void gravumoSetupTrafo(ARGS* args, int full_chain, KGT* k, char* src_geocode, char* dest_geocode, char* src_units,
                       char* dest_units);
// A source point into the destination system ('M' metres, else degrees),
// with the height of the source ellipsoid over the destination one. 0 when a
// projection refused the point (outputs then untouched).
int trafoForward(char su, char du, int lsl, double x, double y, double* ox, double* oy, double* oh, KGT* k);
// A destination point back into the source system, with the height
// correction from the source to the destination ellipsoid; 0 when refused.
int trafoBackward(char su, char du, int lsl, double x, double y, double* ox, double* oy, double* oh, int mode,
                  KGT* k);

// ---- area mapping and source pixels (gravumoSrfCheckCoordinates) ----------------------------

// The box of eight boundary points of one frame transformed into the other;
// a point the projections refuse ends the run naming it.
void checkForward(COORD* src, COORD* dst, int lsl, double* h, KGT* k);
void checkBackward(COORD* src, COORD* dst, int lsl, double* h, int mode, KGT* k);
void checkForwardOrg(COORD* src, COORD* dst, int lsl, double* h, KGT* k);
void checkBackwardOrg(COORD* src, COORD* dst, int lsl, double* h, int mode, KGT* k);
void actualizeCoord(double* min_x, double* max_y, double* max_x, double* min_y, double x, double y);
void actualizeCoord(double* max, double* min, double v);
void gravumoSrfCheckCoordinates(COORD* in, COORD* win, COORD* out);
// Continuous source pixel coordinates (pixel k covers [k, k+1)) of a
// destination point; 0 when the point cannot be transformed. With height,
// also the height correction of trafoBackward at the point.
int calcSourcePixelCoordinateInput(COORD src, COORD dst, int lsl, double x, double y, double* px, double* py,
                                   int mode, KGT* k, double* height = nullptr);
// The same, on frames by reference, for the pixel loops.
int sourcePixel(const COORD& src, const COORD& dst, double x, double y, double* px, double* py, int mode, KGT* k,
                double* height = nullptr);
int calcSourcePixelCoordinateInputCorners(COORD src, COORD dst, int lsl, double x, double y, double* px, double* py,
                                          int mode, KGT* k);
int calcSourcePixelCoordinateOutput(COORD src, COORD dst, int lsl, double x, double y, double* px, double* py,
                                    int mode, KGT* k);
void calcCoveredPixels(double* p, double* q, double a, double b, int* col0, int* col1, int* row0, int* row1);
// The longitude nearest the frame's centre among lon + 360 k.
double lonIntoFrame(double lon, const COORD& frame);

// ---- raster path (gravumoSrf) ------------------------------------------------------------

void gravumoSrf(char* in, char* out, ARGS* args, KGT* k);

// ---- point lists (gravumoAscii) ------------------------------------------------------------

constexpr int GRAVUMO_MAX_POINTS = 10000;

struct ERPPOINT {
  double x, y, z;
  char comment[17];
};

// The points of a list (at most GRAVUMO_MAX_POINTS), with its source system
// in args; the store belongs to the caller.
void gravumoReadAscii(char* path, ARGS* args, int* n, ERPPOINT* points);
void gravumoAscii(char* in, char* out, ARGS* args, KGT* k);
