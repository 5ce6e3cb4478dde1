#include "base/frame/processing_history.h"

#include <cmath>
#include <cstring>

#include "base/frame/logging.h"
#include "base/geometry/parameter_key.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"

namespace {

const char* const names_key = "software_names";
const char* const versions_key = "software_versions";
const char* const dates_key = "software_dates";
const char* const start_times_key = "software_start_times";
const char* const end_times_key = "software_end_times";
const char* const execution_times_key = "software_execution_times";
const char* const qa_warning_key = "QA_WARNING_FLAG";

const char* text_of(const STRING& s) { return s.data ? s.data : ""; }

// The key of a word under the prefix.
struct KEY {
  char text[104];
  KEY(const STRING& prefix, const char* word) { MakeParameterKey(text, text_of(prefix), word); }
};

template <class T>
void from_zero(VECTOR<T>& v) {
  v.range.first = 0;
}

}  // namespace

void PROCESSING_HISTORY::Resize(const RANGE<int>& range) {
  int old_size = execution_times.GetSize();
  VECTOR<STRING>* texts[5] = {&names, &versions, &dates, &start_times, &end_times};
  for (VECTOR<STRING>* v : texts)
    if (v->Resize(range) != 0) throw ERROR_NO_MEMORY();
  if (execution_times.Resize(range) != 0) throw ERROR_NO_MEMORY();
  for (int k = old_size; k < range.size; ++k) execution_times.data[k] = 0;
}

void PROCESSING_HISTORY::Read(PARAMETER_POOL& pool, const STRING& prefix) {
  pool.Read_STR_V(KEY(prefix, names_key).text, names);
  pool.Read_STR_V(KEY(prefix, versions_key).text, versions);
  pool.Read_STR_V(KEY(prefix, dates_key).text, dates);
  pool.Read_STR_V(KEY(prefix, start_times_key).text, start_times);
  pool.Read_STR_V(KEY(prefix, end_times_key).text, end_times);
  pool.Read_INT_32_V(KEY(prefix, execution_times_key).text, execution_times);
  from_zero(names);
  from_zero(versions);
  from_zero(dates);
  from_zero(start_times);
  from_zero(end_times);
  from_zero(execution_times);
  int n = names.GetSize();
  // Records are read by position: vectors of unequal length would pair
  // one program's name with another's times.
  if (versions.GetSize() != n || dates.GetSize() != n || start_times.GetSize() != n ||
      end_times.GetSize() != n || execution_times.GetSize() != n) {
    global_log << ALARM << "processing history of " << text_of(pool.path)
               << ": the history keys hold vectors of different lengths\n";
    throw CORRUPTED_PARAMETER_POOL();
  }
}

void PROCESSING_HISTORY::Write(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const STRING& prefix) {
  pool.Change_STR_V(KEY(prefix, names_key).text, names);
  pool.Change_STR_V(KEY(prefix, versions_key).text, versions);
  pool.Change_STR_V(KEY(prefix, dates_key).text, dates);
  pool.Change_INT_32_V(KEY(prefix, execution_times_key).text, execution_times);
  pool.Change_STR_V(KEY(prefix, start_times_key).text, start_times);
  pool.Change_STR_V(KEY(prefix, end_times_key).text, end_times);
  // Once a program of the pool warned, the flag stays set.
  bool warned = global_log.QaWarningSeen();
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
  execution_times.data[i] = static_cast<int>(std::trunc(info.execution));
}

void PROCESSING_HISTORY::Update(PARAMETER_POOL_READ_WRITE_CHANGE& pool, PROGRAM_INFO& info) {
  int i = -1;
  if (pool.KeyExists(names_key)) {
    Read(pool, STRING(""));
    i = Find(info.name);
  }
  if (i < 0) {
    i = GetCount();
    Resize(RANGE<int>(0, i + 1));
  }
  LOG_TIME now;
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
