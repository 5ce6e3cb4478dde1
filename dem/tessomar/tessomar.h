// tessomar: fills the DEM tile data base. It cuts a geographic raster (a
// DEM, with its height error map as co-layer, or another layer type) into
// 1 degree tiles, or 0.01 degree subtiles for inputs finer than one arc
// second, merges each cell with what is stored, derives the coarser levels
// and the thumbnail, packs every level into the cell's archive with a dated
// save version of the archive it replaces, sets the markers and logs, and
// starts rucovell to redraw the overview.
//
//     TESSOMAR_ARGS a;
//     tessomarParseInput(argc, argv, &a);   // ends the run on bad input
//     TESSOMAR_RUN run;
//     tessomarCheckInput(&a, &run);          // frame of cells, mode, level
//     return tessomarRun(&a, &run);
//
// Children (gravumo, brunhalt, corvinda, tolkavar, rucovell, zip, unzip, cp,
// mv, rm, touch) run as argument vectors and are waited for, a DEM and its
// HEM as two processes side by side; '*' patterns are expanded here. A run
// holds an exclusive lock on each cell while it works on it.
#pragma once

#include "dem/lib/demtools.h"
#include "dem/lib/tool_args.h"

#include <array>
#include <string>
#include <vector>

struct TESSOMAR_ARGS {
  TOOL_ID id;
  int lsl = 1;
  char data_type[8] = "DEM";
  int copy_to_db = 1;
  int hem_colayer = 0;
  int start_tile_nr = 0;
  int overwrite_valid = 0;
  int substitute = 0;
  int keep_interim = 0;
  int subtile_mode = 0;
  std::string input_file;
  std::string hem_file;
  double min_coverage = 0.00001;
  std::string database;  // the last argument
};

// Names are refused beyond this length, never cut.
constexpr size_t kTessomarMaxName = 255;

// The four resolution levels of a cell.
extern const char* const kTileLabels[4];     // "1", "3", "10", "30"
extern const char* const kSubtileLabels[4];  // "001", "003", "01", "03"
extern const double kTileSpacings[4];        // arc seconds
extern const double kSubtileSpacings[4];

// The state of a run after its input checks.
struct TESSOMAR_RUN {
  std::string dbpath, dbname, dblog, lockfile, task;
  std::string storage_date;  // YYYY-MM-DD hh:mm:ss
  std::string ccsds;         // the full start time text
  COORD frame;               // the input's, in degrees
  int level = 0;             // index of the input's level
  int west = 0, north = 0, east = 0, south = 0, cols = 0, rows = 0;
  int created = 0, updated = 0;
};

// The names of one cell for each level (the data base layout:
// keys, layer files, archives).
struct CellNames {
  std::string lonText, latText, colText, rowText;
  std::string key, logName, dir;  // dir: the cell directory
  std::array<std::string, 4> checkArea, storeArea, targetFrame, oldFile, frameFile, newFile, oldHem, frameHem,
      newHem, zipFile, dbZipFile;
};

void initArgs(TESSOMAR_ARGS* a);
void tessomarParseInput(int argc, char** argv, TESSOMAR_ARGS* a);
// Input checks, mode and level, frame of cells and the parameter report.
void tessomarCheckInput(TESSOMAR_ARGS* a, TESSOMAR_RUN* run);
int tessomarRun(TESSOMAR_ARGS* a, TESSOMAR_RUN* run);

// Cell names, directories and the coverage test.
void prepareDbTileNames(int i, int j, int west, int north, const TESSOMAR_ARGS* a, const std::string& task,
                        const std::string& dbpath, CellNames* n);
void prepareDbSubtileNames(int i, int j, int p, int q, int west, int north, const TESSOMAR_ARGS* a,
                           const std::string& task, const std::string& dbpath, CellNames* n);
void handleLatDir(const std::string& label, const std::string& dir, const std::string& dblog,
                  const std::string& date, const TESSOMAR_ARGS* a);
int handleLonDir(const std::string& label, int level, const std::string& dir, const std::string& dblog,
                 const std::string& date, double coverage, const TESSOMAR_ARGS* a, const std::string& logName);
int checkDbTile(int nr, const std::string& file, double* coverage, const TESSOMAR_ARGS* a);

// Cell layers, archives, save versions, markers and cell logs.
// Removes the half copies into the cell directory that a run killed during
// a copy left behind; the cell must be locked.
void removeHalfCopies(const CellNames& n, const TESSOMAR_ARGS* a);
int renameDbTile(int nr, int k, const TESSOMAR_ARGS* a, const CellNames& n, const std::string& oldDate);
int prepareQuicklooks(const TESSOMAR_ARGS* a, int subtile, int nr, int k, const CellNames& n);
int zipImportFiles(int nr, int k, const CellNames& n, const TESSOMAR_ARGS* a);
void createStatus(const std::string& dir);
void updateStatus(const std::string& dir);
void getLogfile(const std::string& logName, int nr, const std::string& dir, const TESSOMAR_ARGS* a,
                std::string* oldDate);
void updateLogfile(const std::string& logName, const std::string& date, double coverage);
void putLogfile(const std::string& logName, int nr, const std::string& dir, const TESSOMAR_ARGS* a);

// A child run: its argv shown with "%s" in format when show is set; 0 when
// it ended with status 0.
int tessomarRunCommand(const std::vector<std::string>& argv, bool show, const char* format = "     %s\n");
// Two children side by side (the second may be empty); 0 when both ended
// with status 0.
int tessomarRunPair(const std::vector<std::string>& first, const std::vector<std::string>& second, bool show);
// The blank-separated words of a text.
std::vector<std::string> words(const std::string& text);
// "gravumo <in> -lsl 0 -big -d <frame words> [-a <area words>] <out>"; an
// input name beginning with '-' passed as "./name".
std::vector<std::string> gravumoCommand(const std::string& in, const std::string& frame, const std::string& area,
                                        const std::string& out);
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b);
