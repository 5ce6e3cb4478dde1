// The identity of a radar program and of its run: description, version,
// build date, full version, start and end of the run. The version banner of
// each program fills it and turns it into the log header.
#pragma once

#include <cstddef>
#include <ctime>

#include "base/frame/logging.h"
#include "base/types/text.h"

class PROGRAM_INFO {
public:
  time_t start = 0;
  time_t end = 0;
  STRING name;          // the run name (program base name or -pid value)
  STRING description;   // one-line title of the program's task
  STRING version;       // e.g. "0.0.15"
  STRING title_prefix;  // written before the description in the header title
  STRING date;          // build date, yyyy-mm-ddThh:mm:ss
  STRING full_version;
  STRING start_text;    // local time, "%Y-%m-%dT%H:%M:%S"
  STRING end_text;      // equal to start_text until the end is recorded
  double execution = 0;  // seconds, set at the end

  PROGRAM_INFO() {}
  // A version of the form "$Revision: x $" is reduced to x; the date must
  // have the form "$Date: yyyy/mm/dd hh:mm:ss $". Starts the clock.
  PROGRAM_INFO(const STRING& name, const STRING& description, const STRING& version,
               const STRING& date, const STRING& full_version, const STRING& title_prefix);
  // Fills this object as the constructor above does (the clock starts anew).
  void Set(const STRING& name, const STRING& description, const STRING& version,
           const STRING& date, const STRING& full_version, const STRING& title_prefix);

  // The log header, and the process id files "current_process.pid" and
  // "parent_process.pid" in the working directory (ERROR_CAN_NOT_OPEN_FILE
  // when one cannot be written).
  LOG_HEADER* MakeLogHeader(const STRING& compiler_label, const STRING& pcf_name) const;
};

// "$Revision: 1.7 $" -> "1.7". ERROR_ARGUMENT for a text shorter than the
// keyword head.
STRING RevisionFromKeyword(const STRING& text);
// "$Date: 2020/01/29 15:03:09 $" -> "2020-01-29T15:03:09". ERROR_ARGUMENT
// for a text shorter than the keyword form.
STRING DateFromKeyword(const STRING& text);

// One version line, "%s %s  %s compiled by %s", into a buffer of size
// bytes (cut to fit): description, version and build day of info, or the
// name and the versions of the two keywords.
void FormatVersionLine(char* buffer, size_t size, const PROGRAM_INFO& info,
                       const STRING& compiled_by);
void FormatVersionLine(char* buffer, size_t size, const STRING& name,
                       const STRING& revision_keyword, const STRING& date_keyword,
                       const STRING& compiled_by);

// The label of the compiler of this build: compiler and version, the
// instruction set and "64bit", joined by "_" (e.g. "gcc12.2.0_x86-64_64bit").
const char* CompilerLabel();
