/*
 * Reads, adds or sets one pool entry from command-line words and answers with an exit status.
 * RunPoolShell sets up the log, parses action, key and type, and calls the function for the
 * action; write and change share WriteOrChange. Key presence, entry type and type support are
 * tested in that order before a value is touched. A refusal is logged and returned as a status,
 * while exceptions end in RunPoolShell's handler. A numeric type id becomes a C++ type through
 * switches generated from MIRROVAN_TYPES.
 */
#include "insar/mirrovan/pool_shell.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/pool/pool_types.h"
#include "insar/mirrovan/action_type.h"
#include "insar/mirrovan/pool_value_text.h"

// X(id, type name) of the supported types.
#define MIRROVAN_TYPES(X)                                                                  \
  X(1, BOL) X(2, BYT) X(3, INT_8) X(4, INT_16) X(5, INT_32) X(6, INT_64) X(7, FLT_6)      \
  X(8, FLT_15) X(9, STR) X(20, BOL_V) X(21, BYT_V) X(22, INT_8_V) X(23, INT_16_V)         \
  X(24, INT_32_V) X(25, INT_64_V) X(26, FLT_6_V) X(27, FLT_15_V) X(30, STR_V)

namespace {

const char* Text(const STRING& s) { return s.data != nullptr ? s.data : ""; }

// A key of more than 100 characters throws PARAMETER_KEY_TOO_LONG.
void CheckKey(const STRING& key) {
  // The copy is made only for the length check it brings; the buffer is then dropped.
  char buffer[PARAMETER_POOL::KEY_SIZE + 1];
  CopyParameterKey(buffer, Text(key));
}

// The words into a value of the type and into the pending entry.
void SetEntry(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const char* key, int type_id,
              const ARRAY<STRING>& content, bool change) {
  // The id is a run-time number but the pool templates need a constant, so the macro makes one
  // case per listed type. A new type needs an entry in MIRROVAN_TYPES and support in FromWords and
  // Print.
  switch (type_id) {
#define MIRROVAN_SET(ID, NAME)                                        \
  case ID: {                                                          \
    pool_types::POOL_VALUE<ID>::type value;                           \
    pool_value_text::FromWords(content, value);                       \
    if (change)                                                       \
      pool.Change<ID>(key, value, EMPTY_COMMENT_LIST);                \
    else                                                              \
      pool.Write<ID>(key, value, EMPTY_COMMENT_LIST);                 \
    break;                                                            \
  }
    MIRROVAN_TYPES(MIRROVAN_SET)
#undef MIRROVAN_SET
    default:
      throw ERROR_UNHANDLED_CASE();
  }
}

// The type name is pasted into the reader's name: id 7 calls Read_FLT_6 and prints what it read.
// The caller has already checked that the entry is of this type.
void PrintEntry(PARAMETER_POOL& pool, const char* key, int type_id) {
  switch (type_id) {
#define MIRROVAN_PRINT(ID, NAME)              \
  case ID: {                                  \
    pool_types::POOL_VALUE<ID>::type value{}; \
    pool.Read_##NAME(key, value);             \
    pool_value_text::Print(value);            \
    break;                                    \
  }
    MIRROVAN_TYPES(MIRROVAN_PRINT)
#undef MIRROVAN_PRINT
    default:
      throw ERROR_UNHANDLED_CASE();
  }
}

// A failure of stat for other reasons, such as a directory that may not be searched, also counts
// as absent.
bool Exists(const char* path) {
  struct stat info;
  return stat(path, &info) == 0;
}

// CheckKey comes before the pool is opened, so a key that is too long throws first. A missing key
// falls through to be added in both modes; the early returns come before SetEntry, so no entry is
// pending then.
int WriteOrChange(const STRING& pool_path, const STRING& key, int type_id,
                  const ARRAY<STRING>& content, bool change) {
  CheckKey(key);
  const char* name = change ? "mirrovanChange" : "mirrovanWrite";
  PARAMETER_POOL_READ_WRITE_CHANGE pool(Text(pool_path));
  if (!pool.KeyExists(Text(key))) {
    if (change) {
      global_log << TRACE << name << " : parameter " << Text(key) << " does not exist!\n";
      global_log << TRACE << name << " : parameter " << Text(key) << " will be added \n";
    }
  } else if (!change) {
    global_log << ALARM << name << " : parameter " << Text(key) << " already exists!\n";
    return MIRROVAN_KEY;
  } else if (pool.GetType(Text(key)) != type_id) {
    // CHANGE may replace the value of an existing entry but not its type.
    global_log << ALARM << name << " : parameter type of " << Text(key) << " incorrect.\n";
    return MIRROVAN_TYPE;
  }
  if (!pool_value_text::IsSupported(type_id)) {
    global_log << ALARM << name << " : Non supported type.\n";
    return MIRROVAN_UNSUPPORTED;
  }
  SetEntry(pool, Text(key), type_id, content, change);
  // Written here, so that a failed update is answered as an exception.
  pool.Commit();
  return MIRROVAN_DONE;
}

}  // namespace

int ReadPoolValue(const STRING& pool_path, const STRING& key, int type_id) {
  CheckKey(key);
  // A pool that is not there holds no key, and reading leaves no file.
  if (!Exists(Text(pool_path))) {
    global_log << ALARM << "mirrovanRead : parameter " << Text(key) << " does not exist! \n";
    return MIRROVAN_KEY;
  }
  PARAMETER_POOL pool(Text(pool_path));
  if (!pool.KeyExists(Text(key))) {
    global_log << ALARM << "mirrovanRead : parameter " << Text(key) << " does not exist! \n";
    return MIRROVAN_KEY;
  }
  // The order of tests matches WriteOrChange: a type mismatch is answered before an unsupported
  // type.
  if (pool.GetType(Text(key)) != type_id) {
    global_log << ALARM << "mirrovanRead : parameter type of " << Text(key) << " incorrect.\n";
    return MIRROVAN_TYPE;
  }
  if (!pool_value_text::IsSupported(type_id)) {
    global_log << ALARM << "mirrovanRead : Non supported type.\n";
    return MIRROVAN_UNSUPPORTED;
  }
  PrintEntry(pool, Text(key), type_id);
  return MIRROVAN_DONE;
}

int WritePoolValue(const STRING& pool_path, const STRING& key, int type_id,
                   const ARRAY<STRING>& content) {
  return WriteOrChange(pool_path, key, type_id, content, false);
}

int ChangePoolValue(const STRING& pool_path, const STRING& key, int type_id,
                    const ARRAY<STRING>& content) {
  return WriteOrChange(pool_path, key, type_id, content, true);
}

void PrintUsage() {
  std::printf("use inside a csh:\n");
  std::printf("    mirrovan $LOG pool_filename action parameter_name parameter_type content\n");
  std::printf("where : \n");
  std::printf("    * action         in {READ, WRITE, CHANGE} \n");
  std::printf(
      "    * parameter_type in {BOL, BYT, INT_8, INT_16, INT_32, INT_64, FLT_6, FLT_15, STR, "
      " BOL_V, BYT_V, INT_8_V, INT_16_V, INT_32_V, INT_64_V, FLT_6_V, FLT_15_V, STR_V} \n");
  std::fflush(stdout);
}

int RunPoolShell(int argc, char** argv) {
  // The eight words are four for the log, then pool path, action, key and type, so argv[8] exists
  // from here on.
  if (argc - 1 < 8) {
    PrintUsage();
    return MIRROVAN_USAGE;
  }
  try {
    global_log.SetLogFile(argv[1]);
    global_log.SetProcessName(argv[2]);
    global_log.SetScreenLevel(argv[3]);
    global_log.SetFileLevel(argv[4]);

    const STRING pool_path(argv[5]);
    const STRING action_text(argv[6]);
    const STRING key(argv[7]);
    ActionType action;
    action.SetByName(action_text);

    int type_id = pool_types::TypeId(argv[8]);
    if (type_id == pool_types::UNKNOWN) {
      // This is only reported: the run goes on and the action below decides the exit status.
      global_log << ALARM << "Error : Unrecognised data type " << argv[8] << "\n";
    }
    if (action.id == ActionType::READ) return ReadPoolValue(pool_path, key, type_id);

    // Words from argv[9] on are the content: argc 11 gives two, argc 9 an empty list. The size
    // check catches an array that did not get its full size.
    ARRAY<STRING> content(RANGE<int>(0, argc - 9));
    if (content.GetSize() != argc - 9) throw ERROR_NO_MEMORY();
    for (int i = 9; i < argc; ++i) content[i - 9] = argv[i];
    if (action.id == ActionType::WRITE) return WritePoolValue(pool_path, key, type_id, content);
    if (action.id == ActionType::CHANGE) return ChangePoolValue(pool_path, key, type_id, content);
    // Reached with an action id outside 1 to 3; the handler below turns it into
    // MIRROVAN_EXCEPTION.
    throw ERROR_PARAMETER();
  } catch (...) {
    global_log << ALARM << "Exception in mirrovan\n";
    return MIRROVAN_EXCEPTION;
  }
}
