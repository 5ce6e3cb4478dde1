// pardessa: the maintenance program of the DEM tile data base. It selects
// the tile cells of an area of whole degrees and, with -a, performs one
// action on each: undo the last ingestion, purge save versions, reset the
// markers to C, delete the cells' files, erase the cells, list them for a
// tape archive or copy them into another data base. Without -a it shows
// what the action would concern and changes nothing but the creation of
// the coverage directory.
//
//     PARDESSA_ARGS a;
//     pardessaParseInput(argc, argv, &a);   // ends the run on bad input
//     return pardessaRun(a);
//
// Children (rm, cp, mv, touch, ls, unzip, mkdir) run as argument vectors and
// are waited for; '*' patterns are expanded by the program.
#pragma once

#include "dem/lib/tool_args.h"

#include <string>
#include <vector>

struct PARDESSA_ARGS {
  TOOL_ID id;
  int lsl = 1;
  int action = 0;
  int undo = 0, purge = 0, reset = 0, del = 0, erase = 0, save = 0, copy = 0;
  std::string save_file;
  std::string copy_target;
  int area_given = 0;
  int west = 0, north = 0, east = 0, south = 0;
  std::string database;  // argument 1
};

// Cells are listed and treated up to this count; the count goes on.
constexpr int kPardessaMaxCells = 9999;

struct PARDESSA_CELL {
  std::string name;     // E011N47
  std::string path;     // N47/E011
  std::string lat;      // N47
  std::string logName;  // E011N47_alps.log
};

void initArgs(PARDESSA_ARGS* a);
void pardessaParseInput(int argc, char** argv, PARDESSA_ARGS* a);
int pardessaRun(const PARDESSA_ARGS& a);

// A child's end as the wait status a shell call returns (exit status times
// 256, or the signal); 0 is success. Shown as "    %s\n" when show is set.
int runShown(const std::vector<std::string>& argv, bool show, const std::string& shownText = "");
