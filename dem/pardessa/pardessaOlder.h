// The older revision of the tile data base utilities that pardessa links
// beside the current ones in dem/lib (k7mutils.h); nothing in pardessa
// calls them. Where they differ: tile keys of tiles only, without
// longitude folding; the archive search reports every candidate; the
// mosaicking job takes its border roll-off from the pixel size and writes
// 16 bits; and the export extraction of a data base's tiles.
//
// The routines the two revisions share are dem/lib's own: char_array,
// prepareArcname, check_pmos_dem, extract_globe_data, get_task_spec,
// trafo_mapgeo, check_dbarea, extractParas.
#pragma once

namespace k7m_older {

// Tile directory "<db>/<lat>/<lon>/" and key "<lon><lat>_<task>" of column
// i and row j from west and north: lon = west + i, lat = north - j - 1.
// Returns 1, or 0 with both outputs empty when a name would not fit
// K7M_NAME_SIZE.
int prepareDbTileKey(int i, int j, int west, int north, int lsl, const char* dbpath, const char* task, char* path,
                     char* key);
// The same with the corner as doubles: lon = trunc(i + west), lat =
// trunc(north) - j - 1.
int prepareDbTileKeyNew(int i, int j, double west, double north, int lsl, const char* dbpath, const char* task,
                        char* path, char* key);
// The archive of a tile at the label asked for or a coarser one; 1 with the
// label, name and path found, else 0. Reports every candidate tried.
int prepareDbZipFile(int serial, const char* code, const char* key, const char* datatype, char* name,
                     const char* tiledir, int lsl, char* codeOut, char* path);
// The mosaicking job with roll-off trunc(351 / pixel) and 16 bits; starts
// hebrisk and plitvane on it (mosaick_job of dem/lib).
int mosaick_data(int n, int lsl, int covFlag, int ampFlag, double west, double north, double east, double south,
                 double pixel, double inval, const char* demTile, const char* hemTile, const char* covTile,
                 const char* covmapTile, char** labels, char** demResults, char** hemResults, char** covResults,
                 char** further);

// Room of the name lists of extract_k7m_data_export: names (each of
// K7M_NAME_SIZE bytes) beyond it are not written.
constexpr int kExportMaxFiles = 9999;

// Unpacks the layer file of the data type at the label asked for (and with
// hemFlag the HEM file) of rows x columns tiles from west, north into the
// working directory, resampling from a coarser label where needed; with
// listOnly only counts the tiles available. Returns the count extracted.
// Files of an earlier run under the names unpacked are removed first. An
// unzip that matched no member leaves the tile out with a warning; any
// other failure (a damaged archive, an interrupted or failed write, a
// signal) ends the program through perr with "Unzip of file <archive>
// failed: <how it ended>", with nothing of that unzip run left.
int extract_k7m_data_export(const char* dbname, const char* dbpath, int lsl, int listOnly, int west, int north,
                            int rows, int cols, int hemFlag, const char* datatype, const char* label, char** files,
                            char** hemFiles);

}  // namespace k7m_older
