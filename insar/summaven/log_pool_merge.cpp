#include "insar/summaven/log_pool_merge.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"

namespace {

const char* const names_key = "software_names";

// The frame's parameter text. Its first character is taken through the
// range-checked subscript, so an empty value ends the run.
const char* First(STRING& value) { return &value[0]; }

STRING Parameter(CONTROLLER_IFC& controller, const char* name) {
  char value[CONTROLLER_IFC::VALUE_SIZE];
  controller.GetParameter(name, value);
  return STRING(value);
}

bool Exists(const char* path) {
  struct stat info;
  return stat(path, &info) == 0;
}

}  // namespace

void MergeHistories(PROCESSING_HISTORY& base, const PROCESSING_HISTORY& added,
                    const STRING& prefix, const PROGRAM_INFO& own) {
  // What AddOrReplace (replacing) of one record after the other gives, with
  // the vectors sized once: the position of each name's first record is
  // kept in a map instead of searched for, and growing by one record would
  // copy every vector each time.
  std::vector<PROGRAM_INFO> records;
  std::unordered_map<std::string, std::size_t> position;
  for (int i = 0; i < base.GetCount(); ++i) {
    records.push_back(base.GetEntry(i));
    position.emplace(records.back().name.data, records.size() - 1);
  }
  auto add_or_replace = [&](const PROGRAM_INFO& entry) {
    auto found = position.find(entry.name.data);
    if (found != position.end()) {
      records[found->second] = entry;
    } else {
      records.push_back(entry);
      position.emplace(entry.name.data, records.size() - 1);
    }
  };
  for (int i = 0; i < added.GetCount(); ++i) {
    PROGRAM_INFO entry = added.GetEntry(i);
    if (prefix.size > 1) entry.name = prefix + entry.name;
    add_or_replace(entry);
  }
  add_or_replace(own);

  base.Resize(RANGE<int>(0, static_cast<int>(records.size())));
  for (std::size_t k = 0; k < records.size(); ++k) {
    const int i = static_cast<int>(k);
    const PROGRAM_INFO& r = records[k];
    base.names.data[i] = r.name;
    base.versions.data[i] = r.version;
    base.dates.data[i] = r.date;
    base.start_times.data[i] = r.start_text;
    base.end_times.data[i] = r.end_text;
    base.execution_times.data[i] = static_cast<int>(std::trunc(r.execution));
  }
}

void MergeLogPools(CONTROLLER_IFC& controller, const PROGRAM_INFO& info) {
  global_log << INFO << " * Read parameters from controller" << "\n";
  STRING base_path = Parameter(controller, "BASE_LOG_POOL");
  STRING add_path = Parameter(controller, "ADD_LOG_POOL");
  STRING add_prefix = Parameter(controller, "ADD_PREFIX");
  const bool prefix_on = std::strcmp(add_prefix.data, "yes") == 0;
  STRING prefix;
  if (prefix_on) prefix = Parameter(controller, "PREFIX");

  global_log.Message(INFO, "   - BASE_LOG_POOL        :%s", First(base_path));
  global_log.Message(INFO, "   - ADD_LOG_POOL         :%s", First(add_path));
  global_log.Message(INFO, "   - ADD_PREFIX           :%s", prefix_on ? "yes" : "no");
  if (prefix_on) global_log.Message(INFO, "   - PREFIX               :%s", First(prefix));

  global_log << INFO << " * Initialize pools and programs" << "\n";
  PARAMETER_POOL_READ_WRITE_CHANGE base_pool(base_path.data);
  PROCESSING_HISTORY base;
  if (base_pool.KeyExists(names_key)) base.Read(base_pool, STRING(""));

  // An added pool that does not exist has nothing to merge; it is not
  // created.
  PROCESSING_HISTORY added;
  if (Exists(add_path.data)) {
    PARAMETER_POOL add_pool(add_path.data);
    if (add_pool.KeyExists(names_key)) added.Read(add_pool, STRING(""));
  }

  global_log << INFO << " * Perform update" << "\n";
  // The own record: the run's start as start and end, no execution time.
  PROGRAM_INFO own = info;
  own.end_text = own.start_text;
  own.execution = 0;
  MergeHistories(base, added, prefix, own);
  base.Write(base_pool, STRING(""));
  base_pool.Commit();
}
