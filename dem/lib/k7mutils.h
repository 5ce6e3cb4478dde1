// Naming in the DEM tile data base: tile and sub-tile directories and keys,
// layer archive names, the archive search along the spacing ladder, and the
// task specifier of a data base name.
#pragma once

// Room of the callers' name buffers, terminator included.
constexpr int K7M_NAME_SIZE = 256;

// count new text buffers of size bytes each; the caller owns all of them.
char** char_array(int count, int size);

// Tile directory and key of the tile with west edge lon and south edge lat;
// a spacing class beginning with '0' names the sub-tile (col, row) instead.
// Returns 1, or 0 with both outputs empty when a name would not fit
// K7M_NAME_SIZE.
int prepareDbTileKey(int lon, int lat, int col, int row, int lsl, const char* dbpath,
                     const char* taskspec, const char* spacing, char* dir, char* key);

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
