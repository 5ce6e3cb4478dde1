// The processing history of a parameter pool: one record per program that
// wrote into the pool (run name, version, build date, start and end of its
// last run, run time in seconds), kept in six parallel vector keys, and the
// flag "QA_WARNING_FLAG" for a quality warning logged by any of them.
//
// main calls Update once, after its last step, on the output pool:
//
//     history.Update(output_pool, info);
//     output_pool.Commit();
#pragma once

#include "base/frame/program_info.h"
#include "base/types/array.h"
#include "base/types/text.h"
#include "base/types/value_types.h"

class PARAMETER_POOL;
class PARAMETER_POOL_READ_WRITE_CHANGE;

class PROCESSING_HISTORY {
public:
  VECTOR<STRING> names;            // "software_names"
  VECTOR<STRING> versions;         // "software_versions"
  VECTOR<STRING> dates;            // "software_dates"
  VECTOR<STRING> start_times;      // "software_start_times"
  VECTOR<STRING> end_times;        // "software_end_times"
  VECTOR<int> execution_times;     // "software_execution_times"

  PROCESSING_HISTORY() {}

  // Records the run of info in the pool: replaces the record of the same
  // run name in place, or appends one. Completes info with its end, end
  // text and execution time. The keys become pending changes of the pool.
  void Update(PARAMETER_POOL_READ_WRITE_CHANGE& pool, PROGRAM_INFO& info);
  // Reads the six keys (prefix joined with each key word); every vector is
  // then indexed from 0. Vectors of different lengths are refused with
  // CORRUPTED_PARAMETER_POOL.
  void Read(PARAMETER_POOL& pool, const STRING& prefix);
  // Sets the six keys and the quality-warning flag as pending changes.
  void Write(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const STRING& prefix);
  // All six vectors to the range, entries kept by position; new texts are
  // empty, new times 0. ERROR_NO_MEMORY when memory runs out.
  void Resize(const RANGE<int>& range);
  // Appends a record for info, or refills the existing one of its name
  // when replace is set.
  void AddEntry(const PROGRAM_INFO& info, bool replace);
  void AddOrReplace(const PROGRAM_INFO& info, bool replace) { AddEntry(info, replace); }
  PROGRAM_INFO GetEntry(int index) const;
  int GetCount() const { return names.GetSize(); }

private:
  int Find(const STRING& name) const;
  void Fill(int index, const PROGRAM_INFO& info);
};
