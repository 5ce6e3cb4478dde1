// The pool shell tool: one entry of a parameter pool read, added or set from
// the command line of a shell script.
//
//     mirrovan $LOG scene.pool READ  range_pixel_spacing FLT_15
//     mirrovan $LOG scene.pool WRITE new_flag BOL TRUE
//
// ($LOG: log file, process name, console level, file level.) The answer is
// the exit status (MIRROVAN_* below, seen by the shell modulo 256) and, for
// READ, the value line on standard output. A refused or failed call leaves
// the pool file as it was; an update is written before the tool answers 0.
#pragma once

#include "base/types/array.h"
#include "base/types/text.h"

enum {
  MIRROVAN_DONE = 0,
  MIRROVAN_USAGE = -1,         // 255: fewer than eight words
  MIRROVAN_EXCEPTION = -2,     // 254: anything thrown, a failed update included
  MIRROVAN_KEY = -3,           // 253: READ of a missing key, WRITE of a present one
  MIRROVAN_TYPE = -4,          // 252: the entry is of another type
  MIRROVAN_UNSUPPORTED = -5,   // 251: not one of the 18 types
};

// READ: the value line of the key's entry.
int ReadPoolValue(const STRING& pool_path, const STRING& key, int type_id);
// WRITE: adds the entry; the key must be new.
int WritePoolValue(const STRING& pool_path, const STRING& key, int type_id,
                   const ARRAY<STRING>& content);
// CHANGE: sets the entry, adding it when missing.
int ChangePoolValue(const STRING& pool_path, const STRING& key, int type_id,
                    const ARRAY<STRING>& content);
void PrintUsage();

// The whole program; returns main's result.
int RunPoolShell(int argc, char** argv);
