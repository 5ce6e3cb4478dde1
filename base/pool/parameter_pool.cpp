/*
 * Opens a pool file and scans it line by line for entries found by key. Opening resets the object
 * and then takes the best mode it can get, update before read-only, and throws when neither works.
 * A lookup goes from FindKey, which leaves the entry line in line, to ReadTypeId and NextToken,
 * which walk along it by scan_position; SeekValue chains these so that token ends up holding the
 * first piece of the value. The line buffer is shared with the writer's indentation, so building
 * output overwrites the line last read.
 */
#include "base/pool/parameter_pool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/pool/pool_text.h"
#include "base/types/path_utils.h"

using namespace pool_types;

// ---------------------------------------------------------------------------
// Opening and closing

PARAMETER_POOL::PARAMETER_POOL() : path(""), base_name(""), line_length(0), line_used(0) {
  key[0] = '\0';
  Init();
}

PARAMETER_POOL::PARAMETER_POOL(const char* pool_path) : PARAMETER_POOL() {
  global_log << DEBUG << "open pool: " << (pool_path != nullptr ? pool_path : "") << "\n";
  // The delegated constructor has finished by now, so if Open throws, the destructor still runs.
  Open(pool_path);
}

PARAMETER_POOL::PARAMETER_POOL(const char* pool_path, int pool_kind) : PARAMETER_POOL(pool_path) {
  // Set after the opening because Init resets kind to 0 on the way.
  kind = pool_kind;
}

PARAMETER_POOL::~PARAMETER_POOL() {
  try {
    Close();
  } catch (...) {
    // Only the empty path text could fail here; the file is closed already.
  }
}

PARAMETER_POOL& PARAMETER_POOL::operator=(const PARAMETER_POOL& other) {
  if (this == &other) {
    return *this;
  }
  if (file != nullptr || other.file != nullptr) {
    throw ERROR_NOT_IMPLEMENTED();
  }
  path = other.path;
  base_name = other.base_name;
  std::memcpy(key, other.key, sizeof key);
  indent = other.indent;
  writable = other.writable;
  trace_level = other.trace_level;
  not_found_level = other.not_found_level;
  kind = other.kind;
  return *this;
}

void PARAMETER_POOL::Init() {
  global_log << TRACE << "init pool" << "\n";
  file = nullptr;
  scan_position = 0;
  std::memset(line, ' ', sizeof line);
  line[0] = '\0';
  std::memset(token, ' ', sizeof token);
  token[0] = '\0';
  line_length = 0;
  line_used = 0;
  path = "xxx.dat";
  indent = 0;
  writable = true;
  kind = 0;
  trace_level = TRACE;
  not_found_level = ALARM;
}

void PARAMETER_POOL::Open(const char* pool_path) { OpenPool(pool_path, false); }

FILE* pool_text::OpenRegularFile(const char* file_path, bool update, bool& special) {
  special = false;
  struct stat info;
  // Looked at first, so that a device is not even opened; the descriptor is
  // looked at again, for a file put there meanwhile.
  if (::stat(file_path, &info) == 0 && !S_ISREG(info.st_mode)) {
    special = true;
    return nullptr;
  }
  // O_NONBLOCK keeps the open from waiting for a peer if a FIFO has taken the file's place, and
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  const int fd = ::open(file_path, (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    special = true;
    ::close(fd);
    return nullptr;
  }
  // Non-blocking mode was wanted for the open alone, so the stream gets an ordinary descriptor.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) {
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  FILE* stream = ::fdopen(fd, update ? "r+" : "r");
  if (stream == nullptr) {
    ::close(fd);
  }
  return stream;
}

void pool_text::RefuseOpen(const char* file_path, bool special) {
  if (special) {
    global_log << ALARM << "parameter pool " << file_path << " is not a regular file" << "\n";
  } else {
    global_log << ALARM << "can not open parameter file " << file_path << "\n";
  }
  throw CAN_NOT_OPEN_POOL();
}

void PARAMETER_POOL::OpenPool(const char* pool_path, bool create) {
  Init();
  const char* given = pool_path != nullptr ? pool_path : "";
  STRING candidate(given);
  if (candidate.IsDirectory()) {
    global_log << ALARM << "parameter file " << given << " is a directory!" << "\n";
    throw CAN_NOT_OPEN_POOL();
  }
  path = given;
  base_name = GetBaseName(path);

  if (create) {
    OpenForUpdateOrCreate(given);
    return;
  }
  // Mode r+ keeps the contents and fails on a missing file instead of creating it.
  file = std::fopen(given, "r+");
  if (file != nullptr) {
    return;
  }
  struct stat info;
  // A stat error other than ENOENT counts as existing, so the read-only attempt is still made;
  // errno is looked at only when stat has failed.
  bool exists = ::stat(given, &info) == 0 || errno != ENOENT;
  if (exists) {
    file = std::fopen(given, "r");
    if (file != nullptr) {
      writable = false;
      return;
    }
  }
  global_log << ALARM << "can not open parameter file " << given << "\n";
  throw CAN_NOT_OPEN_POOL();
}

void PARAMETER_POOL::OpenForUpdateOrCreate(const char* given) {
  bool special = false;
  file = pool_text::OpenRegularFile(given, true, special);
  // An empty path also ends in ENOENT, hence the separate test that keeps it from the creating
  // open.
  if (file == nullptr && !special && errno == ENOENT && given[0] != '\0') {
    // O_EXCL: a file that appeared meanwhile is opened, never truncated.
    int fd = ::open(given, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
      file = pool_text::OpenRegularFile(given, true, special);
    } else if (fd >= 0) {
      file = ::fdopen(fd, "w+");
      if (file == nullptr) {
        ::close(fd);
      }
    }
  }
  if (file != nullptr) {
    return;
  }
  if (!special) {
    struct stat info;
    if (::stat(given, &info) == 0 || errno != ENOENT) {
      file = pool_text::OpenRegularFile(given, false, special);
      if (file != nullptr) {
        writable = false;
        return;
      }
    }
  }
  pool_text::RefuseOpen(given, special);
}

void PARAMETER_POOL::Attach(FILE* stream, const char* stream_path) {
  Init();
  path = stream_path;
  base_name = GetBaseName(path);
  file = stream;
}

void PARAMETER_POOL::Close() {
  if (file != nullptr) {
    std::fflush(file);
    std::fclose(file);
    file = nullptr;
  }
  // base_name stays, so GetFileName(true) still answers after closing.
  path = "";
}

STRING PARAMETER_POOL::GetFileName(bool base_name_only) const {
  return base_name_only ? STRING(base_name) : STRING(path);
}

void PARAMETER_POOL::GetFileName(STRING& name, bool base_name_only) const {
  name = base_name_only ? base_name : path;
}

void PARAMETER_POOL::SetTraceLevel(const LOGGING_LEVEL_T& level) { trace_level = level; }
void PARAMETER_POOL::SetNotFoundLevel(const LOGGING_LEVEL_T& level) { not_found_level = level; }

// ---------------------------------------------------------------------------
// Lines, tokens and keys

bool PARAMETER_POOL::ReadLine() {
  // Takes at most 1024 characters, so a line of 1500 arrives as 1024 and then 476. CR ends a line
  // as well as LF: a CRLF ending gives the text with its CR first and a lone LF as the next line,
  // which IsEntryLine turns down. Without a file the line is empty and the result false.
  long count = 0;
  if (file != nullptr) {
    while (count < LINE_SIZE) {
      int c = getc_unlocked(file);
      if (c == EOF) {
        break;
      }
      line[count++] = static_cast<char>(c);
      if (c == '\n' || c == '\r') {
        break;
      }
    }
  }
  line[count] = '\0';
  line_length = count;
  scan_position = 0;
  return count > 0;
}

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool EndsText(char c) { return c == '\n' || c == '\0'; }

}  // namespace

// An entry has to start in the first column, which is how indented value lines are passed over in
// a key search.
bool PARAMETER_POOL::IsEntryLine() const {
  char c = line[0];
  return !(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '#' || c == '\0');
}

bool PARAMETER_POOL::IsCommentLine() const { return line[0] == '#'; }

// Scans from scan_position and moves it on. For "abc INT 5" with a line end, three calls give abc,
// INT and 5 and leave scan_position at 3, 7 and 9; a fourth returns false with an empty token.
bool PARAMETER_POOL::NextToken() {
  long position = scan_position;
  while (position < LINE_SIZE && IsSeparator(line[position])) {
    ++position;
  }
  if (position >= LINE_SIZE || EndsText(line[position])) {
    scan_position = position;
    token[0] = '\0';
    return false;
  }
  long length = 0;
  // token has room for 1023 characters and the terminator, so a longer run is split and its rest
  // becomes the next token.
  while (position < LINE_SIZE && length < LINE_SIZE - 1 && !IsSeparator(line[position]) &&
         !EndsText(line[position])) {
    token[length++] = line[position++];
  }
  token[length] = '\0';
  scan_position = position;
  return true;
}

bool PARAMETER_POOL::NextEntryKey(char* key_out) {
  bool found;
  do {
    found = ReadLine();
  } while (found && !IsEntryLine());
  long length = 0;
  if (found) {
    // Only the first 100 characters of a longer key are kept, which fits both key and FindKey's
    // buffer of KEY_SIZE + 1.
    while (length < KEY_SIZE && !IsSeparator(line[length]) && !EndsText(line[length])) {
      ++length;
    }
  }
  std::memcpy(key, line, static_cast<std::size_t>(length));
  key[length] = '\0';
  std::memcpy(key_out, key, static_cast<std::size_t>(length) + 1);
  return found;
}

bool PARAMETER_POOL::FindKey(const char* wanted) {
  if (file == nullptr) {
    global_log << ALARM << "No file pointer given for parameter pool" << "\n";
    throw ERROR_ALGORITHM();
  }
  std::rewind(file);
  char found_key[KEY_SIZE + 1];
  while (NextEntryKey(found_key)) {
    // On a match line holds the entry line and the file stands just behind it, where a value block
    // would follow.
    if (std::strcmp(found_key, wanted) == 0) {
      return true;
    }
  }
  return false;
}

bool PARAMETER_POOL::KeyExists(const char* wanted) { return FindKey(wanted); }

void PARAMETER_POOL::ReadTypeId(int& type_id) {
  // The first token is the key and is skipped; the second names the type. scan_position then
  // stands behind the type, where SeekValue goes on to the value.
  scan_position = 0;
  NextToken();
  if (!NextToken()) {
    pool_text::LogKey(ALARM, key, " << no type information found");
    throw ERROR_PARAMETER_POOL();
  }
  type_id = TypeId(token);
}

int PARAMETER_POOL::GetType(const char* wanted) {
  if (!FindKey(wanted)) {
    pool_text::LogKey(not_found_level, wanted, " << not found");
    throw PARAMETER_KEY_NOT_FOUND();
  }
  int type_id = 0;
  ReadTypeId(type_id);
  return type_id;
}

void PARAMETER_POOL::SeekValue(const char* wanted, int type_id) {
  if (!FindKey(wanted)) {
    pool_text::LogKey(not_found_level, wanted, " << not found");
    throw PARAMETER_KEY_NOT_FOUND();
  }
  int found_type = 0;
  ReadTypeId(found_type);
  if (found_type != type_id) {
    pool_text::LogKey(ALARM, wanted, (std::string(" << type ") + TypeName(type_id) + " expected").c_str());
    throw WRONG_PARAMETER_TYPE();
  }
  if (!NextToken()) {
    pool_text::LogKey(ALARM, wanted, " << no parameter value in file");
    throw INVALID_PARAMETER_VALUE();
  }
}

void PARAMETER_POOL::TraceRead(const char* wanted, int type_id) { TraceAccess(wanted, type_id, ACCESS_READ); }

void PARAMETER_POOL::TraceAccess(const char* wanted, int type_id, int access_kind) {
  static const char* const kinds[] = {"", "Read", "Write", "Change"};
  // Any other kind gives an empty name rather than an index outside the table.
  const char* kind_name = access_kind >= 1 && access_kind <= 3 ? kinds[access_kind] : "";
  global_log << trace_level << "PP." << kind_name << " " << base_name.data << " " << wanted << " "
             << TypeName(type_id) << "\n";
}

void PARAMETER_POOL::ShiftIndent(long step) {
  // Signed arithmetic lets a result below zero be seen: indent 2 and step -4 give -2, cut to 0,
  // while 1022 and 4 give 1026, cut to 1023.
  long width = static_cast<long>(indent) + step;
  if (width < 0) {
    width = 0;
  }
  if (width > LINE_SIZE - 1) {
    width = LINE_SIZE - 1;
  }
  indent = static_cast<unsigned long>(width);
  std::memset(line, ' ', indent);
  line[indent] = '\0';
  line_used = static_cast<long>(indent);
}

void PARAMETER_POOL::SetIndent(unsigned long width) {
  indent = width;
  // A step of 0 applies the limits and rebuilds the line for the new width.
  ShiftIndent(0);
}
