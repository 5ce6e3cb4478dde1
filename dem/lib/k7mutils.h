// Naming in the DEM tile data base: tile and sub-tile directories and keys,
// layer archive names, the archive search along the spacing ladder, and the
// task specifier of a data base name.
#pragma once

#include <string>
#include <vector>

struct CommandStatus;

// Room of the callers' name buffers, terminator included.
constexpr int K7M_NAME_SIZE = 256;

// count new text buffers of size bytes each; the caller owns all of them.
char** char_array(int count, int size);
// Releases the count buffers of a char_array and the array.
void freeNames(char** names, int count);

// Tile directory and key of the tile with west edge lon and south edge lat;
// a spacing class beginning with '0' names the sub-tile (col, row) instead.
// Returns 1, or 0 with both outputs empty when a name would not fit
// K7M_NAME_SIZE.
int prepareDbTileKey(int lon, int lat, int col, int row, int lsl, const char* dbpath,
                     const char* taskspec, const char* spacing, char* dir, char* key);

// The next coarser rung of the spacing ladder 001, 003, 01, 03, 1, 3, 10,
// 30, or nullptr after 30 and for a code not on it.
const char* coarserSpacing(const char* code);

// Archive name: key, '_', group ("DEM" or "AUX"), '_', spacing code, ".z".
// Returns 1, or 0 with an empty name when it would not fit.
int prepareArcname(const char* key, const char* datatype, const char* code, char* name);

// Finds the archive of a tile at the requested spacing code or a coarser
// one. Returns 1 with the code found, the archive name and its path, or 0.
int prepareDbZipFile(int serial, const char* code, const char* key, const char* datatype,
                     char* name, const char* tiledir, int lsl, char* codeOut, char* path);
int prepareDbZipFileOrg(int serial, const char* code, const char* key, const char* datatype,
                        char* name, const char* tiledir, int lsl, char* codeOut, char* path);

// The task specifier of a data base name (SRTM in k7m_SRTM_EUAF).
char* get_task_spec(const char* dbname, char* out);

// ---------------------------------------------------------------------------
// Unpacking an archive

// How an unzip of an archive that exists ended.
enum class UnzipEnd {
  kUnpacked,
  // A named member is not in it (exit status 11), or it is gone since it was
  // found: what is missing is simply missing.
  kNothingMatched,
  // Anything else (an archive unzip cannot read, a damaged member, an
  // interrupted or failed write, a warning, a signal, no unzip): what it
  // unpacked may be part of a file.
  kFailed,
};

// Runs "unzip -o -q <archive> [<member>...]" (every member when none are
// named) in the working directory, *status telling how it ended. The files
// the run may make there that are not there yet (the names in made first,
// then the named members, or with none named the archive's members as
// "unzip -Z1" lists them; names below the working directory only) are held
// while it runs, so that a signal removes them (output_file.h), and are
// removed unless it unpacked.
UnzipEnd unzipArchive(const std::string& archive, const std::vector<std::string>& members,
                      const std::vector<std::string>& made, CommandStatus* status);
// unzipArchive with its command line shown through echoFormat (one "%s")
// when echo; a failure ends the program through perr with "Unzip of file
// <archive> failed: <how it ended>". 1 when it unpacked, 0 when nothing
// matched.
int unzipOrEnd(const std::string& archive, const std::vector<std::string>& members,
               const std::vector<std::string>& made, const char* echoFormat, bool echo);

// ---------------------------------------------------------------------------
// Tile extraction

// The layer files of one tile from its archive into the working directory:
// counts the tile as available, names its data-type file (key, '_', data
// type, '_', code, ".sras" for DEM types, else ".ras") and, when asked for,
// its HEM and COV files at index *extracted of the lists, and, unless
// fastExit, unpacks the archive with unzip. A layer file of an earlier run
// is removed first, so only what this archive holds counts. What the unzip
// run makes is removed when it fails, and by a signal while it runs. An
// unzip that matched no member, or found the archive gone, leaves the tile
// missing (a warning above level 2); any other failure (a damaged archive,
// an interrupted or failed write, a warning, a signal) ends the program
// through perr with "Unzip of file <path> failed: <how it ended>". The flags
// tell which files exist; *extracted advances when the data-type file does.
void extractFromDatabase(int* available, int* extracted, int serial, const char* arcname, const char* key,
                         const char* code, char** demFiles, char** hemFiles, char** covFiles, const char* arcpath,
                         char* demFlags, char* hemFlags, char* covFlags, const char* datatype, int lsl, int covFlag,
                         int hemFlag, int fastExit);

class Transformation;

// Map coordinates of a metric frame (unit letter 'M') to longitude and
// latitude in degrees through the projection's mapToGeo; other letters pass
// the values unchanged. Returns 1, or 0 when the projection refused the
// point (outputs untouched).
int trafo_mapgeo(int lsl, char unit, Transformation* trafo, double easting, double northing, double* lon,
                 double* lat);
// The geographic box of a frame from its four corners and the middles of
// its four edges. Returns 1, or 0 when a point could not be converted
// (outputs untouched).
int check_dbarea(double ulE, double ulN, double lrE, double lrN, int lsl, double* west, double* north,
                 double* east, double* south, char unit, Transformation* trafo, double, double);

struct COORD;
// Geocode (16 characters), unit (2) and the frame of a raster file's footer;
// ends the program through perr when the file is no raster with footer.
void extractParas(const char* path, char* geocode, char* unit, COORD* frame);
// Checks a result raster: -1 when it is no raster with footer (the reason
// printed), else the footer's count of invalid pixels (0 below 0.5).
int check_pmos_dem(const char* path);

// ---------------------------------------------------------------------------
// Mosaicking job

// Writes the mosaicking job "ortelan.pp" in the working directory for the n
// per-data-base results and starts hebrisk and plitvane on it. Returns 0
// when both succeeded, else the status of the one that failed (plitvane is
// not started after a failed hebrisk). The job file stays open and locked
// until the process ends. A job file that cannot be opened (held by another
// process) ends the program with exit status 255 and "PoolOpen RW failed -
// ortelan error termination" on the standard output; a failed write and an
// invalid value beyond 16 bits end it through perr.
// unit and further are not read.
int mosaick_data(int n, int lsl, int covFlag, int covmapFlag, double west, double north, double east, double south,
                 double spacing, const char* unit, double inval, const char* demName, const char* hemName,
                 const char* covName, const char* covmapName, char** labels, char** demResults, char** hemResults,
                 char** covResults, char** further, int bits);
// The same job with the border roll-off given (mosaick_data writes 51).
int mosaick_job(int n, int lsl, int covFlag, int covmapFlag, double west, double north, double east, double south,
                double spacing, double inval, const char* demName, const char* hemName, const char* covName,
                const char* covmapName, char** labels, char** demResults, char** hemResults, char** covResults,
                int rolloff, int bits);

// ---------------------------------------------------------------------------
// GLOBE fill

// Fills a cell from the GLOBE DEM named by $GLOBE ($GLOBE0 for a data type
// holding "MSL"): gravumo cuts the area at the spacing into demFile, then
// tolkavar makes a synthetic height error map and a coverage from it, the
// two side by side, each waited for. Returns 0; -1 with " WARNING: can't
// find file %s\n" when the GLOBE file is missing, and -1 with a message
// when a step failed.
int extract_globe_data(const char* datatype, int lsl, const char* unit, double spacing, double west, double north,
                       double east, double south, const char* demFile, const char* hemFile, const char* covFile);
