/*
 * Keeps one record per program in parallel vectors, where position i of each vector describes the
 * same program, and moves the records between memory and a parameter pool. Update runs the full
 * cycle: it reads the stored records, finds or appends the place of the run, stamps the end time
 * and sets the keys again. AddEntry does the find-or-append step in memory alone. Both rely on
 * Resize to keep the vectors equally long, which Read also demands of stored data.
 */
#include "base/frame/processing_history.h"

#include <cmath>
#include <cstring>

#include "base/frame/logging.h"
#include "base/geometry/parameter_key.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"

namespace {

const char* const execution_times_key = "software_execution_times";
const char* const qa_warning_key = "QA_WARNING_FLAG";

// The text keys, in the order in which they are read.
struct TEXT_KEY {
  const char* word;
  // A pointer to member, so that one loop serves the five text vectors through this->*vector; the
  // execution times hold ints and are handled apart.
  VECTOR<STRING> PROCESSING_HISTORY::*vector;
};
// Write splits this table by position (rows 0 to 2, then 3 and 4) and Update tests row 0 for an
// existing history, so moving a row affects both.
const TEXT_KEY text_keys[5] = {
    {"software_names", &PROCESSING_HISTORY::names},
    {"software_versions", &PROCESSING_HISTORY::versions},
    {"software_dates", &PROCESSING_HISTORY::dates},
    {"software_start_times", &PROCESSING_HISTORY::start_times},
    {"software_end_times", &PROCESSING_HISTORY::end_times},
};

const char* text_of(const STRING& s) { return s.data ? s.data : ""; }

// The key of a word under the prefix.
struct KEY {
  // The buffer is part of the object: the pointer from KEY(prefix, word).text holds only until the
  // end of the calling statement.
  char text[104];
  KEY(const STRING& prefix, const char* word) { MakeParameterKey(text, text_of(prefix), word); }
};

}  // namespace

void PROCESSING_HISTORY::Resize(const RANGE<int>& range) {
  // Taken before the resize, as only times past the old end are set to 0: going from 3 to 5
  // records clears positions 3 and 4.
  int old_size = execution_times.GetSize();
  for (const TEXT_KEY& k : text_keys)
    if ((this->*k.vector).Resize(range) != 0) throw ERROR_NO_MEMORY();
  if (execution_times.Resize(range) != 0) throw ERROR_NO_MEMORY();
  for (int i = old_size; i < range.size; ++i) execution_times.data[i] = 0;
}

void PROCESSING_HISTORY::Read(PARAMETER_POOL& pool, const STRING& prefix) {
  for (const TEXT_KEY& k : text_keys) pool.Read_STR_V(KEY(prefix, k.word).text, this->*k.vector);
  pool.Read_INT_32_V(KEY(prefix, execution_times_key).text, execution_times);
  int n = names.GetSize();
  bool equal = execution_times.GetSize() == n;
  for (const TEXT_KEY& k : text_keys) {
    (this->*k.vector).range.first = 0;
    equal = equal && (this->*k.vector).GetSize() == n;
  }
  execution_times.range.first = 0;
  // Records are read by position: vectors of unequal length would pair
  // one program's name with another's times.
  if (!equal) {
    global_log << ALARM << "processing history of " << text_of(pool.path)
               << ": the history keys hold vectors of different lengths\n";
    throw CORRUPTED_PARAMETER_POOL();
  }
}

void PROCESSING_HISTORY::Write(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const STRING& prefix) {
  // Names, versions, dates, then the execution times, then start and end.
  for (int i = 0; i < 3; ++i)
    pool.Change_STR_V(KEY(prefix, text_keys[i].word).text, this->*text_keys[i].vector);
  pool.Change_INT_32_V(KEY(prefix, execution_times_key).text, execution_times);
  for (int i = 3; i < 5; ++i)
    pool.Change_STR_V(KEY(prefix, text_keys[i].word).text, this->*text_keys[i].vector);
  // Once a program of the pool warned, the flag stays set.
  bool warned = global_log.QaWarningSeen();
  // A missing key is created even without a warning, as false. An existing one is written only to
  // set it, so a quiet run leaves an earlier true alone.
  if (!pool.KeyExists(qa_warning_key) || warned) pool.Change_BOL(qa_warning_key, warned);
}

int PROCESSING_HISTORY::Find(const STRING& name) const {
  for (int i = 0; i < names.GetSize(); ++i)
    if (strcmp(text_of(names.data[i]), text_of(name)) == 0) return i;
  return -1;
}

void PROCESSING_HISTORY::Fill(int i, const PROGRAM_INFO& info) {
  names.data[i] = info.name;
  versions.data[i] = info.version;
  dates.data[i] = info.date;
  start_times.data[i] = info.start_text;
  end_times.data[i] = info.end_text;
  // The record holds whole seconds, cut toward zero: 12.9 is stored as 12.
  execution_times.data[i] = static_cast<int>(std::trunc(info.execution));
}

void PROCESSING_HISTORY::Update(PARAMETER_POOL_READ_WRITE_CHANGE& pool, PROGRAM_INFO& info) {
  int i = -1;
  // The names key alone decides whether a history is read. Without it, records already in this
  // object stay and the new one goes behind them.
  if (pool.KeyExists(text_keys[0].word)) {
    Read(pool, STRING(""));
    i = Find(info.name);
  }
  if (i < 0) {
    i = GetCount();
    Resize(RANGE<int>(0, i + 1));
  }
  LOG_TIME now;
  // The end must be known before Fill, which copies end_text and execution into the record.
  info.end = now.GetTime();
  info.end_text = now.AsIsoText();
  info.execution = difftime(info.end, info.start);
  Fill(i, info);
  Write(pool, STRING(""));
}

void PROCESSING_HISTORY::AddEntry(const PROGRAM_INFO& info, bool replace) {
  int i = Find(info.name);
  if (i < 0) {
    i = GetCount();
    Resize(RANGE<int>(0, i + 1));
  } else if (!replace) {
    return;
  }
  Fill(i, info);
}

// The index is not checked against GetCount. The description and the numeric start and end are not
// part of a record, so they are not restored.
PROGRAM_INFO PROCESSING_HISTORY::GetEntry(int index) const {
  PROGRAM_INFO info;
  info.name = names.data[index];
  info.version = versions.data[index];
  info.date = dates.data[index];
  info.start_text = start_times.data[index];
  info.end_text = end_times.data[index];
  info.execution = execution_times.data[index];
  return info;
}
