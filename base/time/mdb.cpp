/*
 * Reads, searches and appends records in a data file whose directory is put together from root
 * path, mission, tape, data take and channel. Once both path and file are set, ReadFormat loads
 * the layout of a record from format.dat under the root, and Open then checks the path and opens
 * the file. Read and GotoRecord fill the one record member, which operator[] and GetCurrentRecord
 * hand out. The bits in flags say which of these steps have been done, and methods throw when one
 * they need is missing. Rewind and GotoRecord also refuse a file opened for writing.
 */
#include "base/time/mdb.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/pool_errors.h"
#include "base/types/errors.h"

namespace {

// A table of these ends at a null name; an id of 0 can't mark the end because it is a regular id.
struct NAME_ROW {
  const char* name;
  int id;
};

const NAME_ROW kMissions[] = {{"unknown", 0}, {"R1", 1}, {"R2", 2}, {"R3", 3}, {"RALT1", 4}, {nullptr, 0}};
const NAME_ROW kChannels[] = {{"unknown", 0}, {"pri", 1}, {"sec", 2}, {nullptr, 0}};
const NAME_ROW kTapeSources[] = {{"", 0},     {"SIMR", 1}, {"SIMV", 2}, {"JPLR", 3},
                                 {"KZQR", 4}, {"KZQV", 5}, {"FLIR", 6}, {nullptr, 0}};

// Null means that no row has the id. CheckedDirectory turns that into an error, while
// mdb_directory_name puts an empty text in its place.
const char* Lookup(const NAME_ROW* table, int id) {
  for (; table->name != nullptr; ++table) {
    if (table->id == id) return table->name;
  }
  return nullptr;
}

// Appending a null pointer to a std::string is undefined, and mdb_directory_name can be called
// with ids nobody has checked.
const char* OrEmpty(const char* text) { return text ? text : ""; }

// Brings the three fields to one scale, so that spans split differently compare as equal: 1 day
// and 86400000 milliseconds both give 86400.
long double SecondsOf(const DURATION& d) {
  return d.days * 86400.0L + d.milliseconds / 1000.0L + d.microseconds / 1000000.0L;
}

// The compared item of a record: the key when its name matches, else the
// first further item of the name.
RECORD_ITEM& Compared(MDB_RECORD& record, const RECORD_ITEM& search) {
  // The result refers into the record, so the next read changes what it shows. GotoRecord copies
  // the item where it needs the old value.
  return record[search.name.data];
}

bool Reaches(const RECORD_ITEM& item, const RECORD_ITEM& search) {
  // The type of the item in the file decides which member is compared, so the search item must
  // hold its value in that same member.
  switch (item.type) {
    case record_item_int: return item.value.integer >= search.value.integer;
    case record_item_double: return item.value.real >= search.value.real;
    case record_item_met:
      return std::strcmp(item.met, search.met) == 0 || met_is_earlier(search.met, item.met);
    case record_item_utc: return item.utc >= search.utc;
    case record_item_duration: return SecondsOf(item.duration) >= SecondsOf(search.duration);
    default: throw "MDB: RECORD_ITEM: unknown type";
  }
}

// Equality is exact for doubles as well: mdb_stop_exact finds a real value if the number read is
// the very same one.
bool Equals(const RECORD_ITEM& item, const RECORD_ITEM& search) {
  switch (item.type) {
    case record_item_int: return item.value.integer == search.value.integer;
    case record_item_double: return item.value.real == search.value.real;
    case record_item_met: return std::strcmp(item.met, search.met) == 0;
    case record_item_utc: return item.utc == search.utc;
    case record_item_duration: return SecondsOf(item.duration) == SecondsOf(search.duration);
    default: throw "MDB: RECORD_ITEM: unknown type";
  }
}

// A name of one path component: not empty, no '/', not "." or "..".
bool IsComponent(const char* name) {
  return name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

bool HasParentComponent(const char* path) {
  const std::string p(path);
  size_t start = 0;
  // Compares whole components, so "/a/../b" is caught and "/a..b" is not. The <= lets the loop
  // look at the empty piece behind a trailing slash; after the last piece, start is size + 1 and
  // the loop ends.
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    if (p.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

// Leaves the file name and the flags to the caller.
void StorePath(MDB_PATH_INFO& info, const STRING& root_path, int mission_id, int tape_id_number,
               int tape_source_id, int major_data_take_id, int minor_data_take_id, int channel_id) {
  info.root_path = root_path;
  info.mission_id = mission_id;
  info.tape_id_number = tape_id_number;
  info.tape_source_id = tape_source_id;
  info.major_data_take_id = major_data_take_id;
  info.minor_data_take_id = minor_data_take_id;
  info.channel_id = channel_id;
}

const char kNearestFar[] = "MDB::GotoRecord( mdb_stop_nearest ) : the value you searched for can be far away .. ";

}  // namespace

const char* const mdb_stop_names[5] = {"invalid", "stop_before", "stop_exact", "stop_nearest",
                                       "stop_after"};

const char* mdb_mission_name(int id) { return Lookup(kMissions, id); }
const char* mdb_channel_name(int id) { return Lookup(kChannels, id); }
const char* mdb_tape_source_name(int id) { return Lookup(kTapeSources, id); }

STRING format_zero_padded(std::int32_t n) {
  char printed[32];
  // Pads to three digits: 7 is printed with two leading blanks, which become 007, while 1234 keeps
  // its four digits. Characters other than blanks and digits are dropped, a minus sign among them.
  std::snprintf(printed, sizeof(printed), "%3d", n);
  char digits[32];
  size_t k = 0;
  for (const char* c = printed; *c != '\0'; ++c) {
    if (*c == ' ') {
      digits[k++] = '0';
    } else if (*c >= '0' && *c <= '9') {
      digits[k++] = *c;
    }
  }
  digits[k] = '\0';
  return STRING(digits);
}

STRING mdb_directory_name(const MDB_PATH_INFO& info) {
  // With root /data, mission 1, source 1, tape 12, data take 3 and 4 and channel 1 the result is
  // /data/R1/qrmx_SIMR012/dt_003.004/pri.
  std::string dir = info.root_path.data;
  dir += "/";
  dir += OrEmpty(mdb_mission_name(info.mission_id));
  dir += "/qrmx_";
  dir += OrEmpty(mdb_tape_source_name(info.tape_source_id));
  dir += format_zero_padded(info.tape_id_number).data;
  dir += "/dt_";
  dir += format_zero_padded(info.major_data_take_id).data;
  dir += ".";
  dir += format_zero_padded(info.minor_data_take_id).data;
  dir += "/";
  dir += OrEmpty(mdb_channel_name(info.channel_id));
  global_log.Message(DEBUG, "mdb file: %s", dir.c_str());
  return STRING(dir.c_str());
}

MDB::MDB() {}

MDB::MDB(const STRING& root_path, int mission_id, int tape_id_number, int tape_source_id,
         int major_data_take_id, int minor_data_take_id, int channel_id) {
  SetPath(root_path, mission_id, tape_id_number, tape_source_id, major_data_take_id,
          minor_data_take_id, channel_id);
}

MDB::MDB(const STRING& root_path, int mission_id, int tape_id_number, int tape_source_id,
         int major_data_take_id, int minor_data_take_id, int channel_id, const STRING& file) {
  SetPathAndFile(root_path, mission_id, tape_id_number, tape_source_id, major_data_take_id,
                 minor_data_take_id, channel_id, file);
}

MDB::~MDB() { MDB::Close(); }

void MDB::Clear() {
  // Clearing an open data base closes its file, so that it can be opened again.
  if (stream.is_open()) MDB::Close();
  // Path and record keep their contents, but without their bits they count as not set.
  flags = 0;
}

void MDB::ReadFormat() {
  // The bits go first, so an exception further down leaves the record type unset.
  flags &= ~(kRecordType | kRecordData);
  // Returns quietly while path or file is missing, which lets SetPath and SetFile be called in
  // either order.
  if (!(flags & kPathSet) || !(flags & kFileSet) || path_info.root_path.data[0] == '\0' ||
      path_info.file.data[0] == '\0') {
    return;
  }
  const std::string format_file = std::string(path_info.root_path.data) + "/format.dat";
  PARAMETER_POOL pool(format_file.c_str());
  global_log.Message(INFO, "mdb compiled with: TYPE_IS_STRING_VECTOR");
  // The data file's name serves as the key under which the pool holds its record definition.
  if (std::strlen(path_info.file.data) > 100) throw PARAMETER_KEY_TOO_LONG();
  ARRAY<STRING> definition;
  pool.Read_STR_V(path_info.file.data, definition);

  MDB_RECORD type;
  for (int i = definition.GetFirst(); i <= definition.GetLast(); ++i) {
    ARRAY<STRING> tokens;
    definition[i].Split(":", tokens);
    ARRAY<STRING> parts;
    for (int t = tokens.GetFirst(); t <= tokens.GetLast(); ++t) {
      // Empty tokens are dropped, so "name::int" reads like "name:int". Parts after the second are
      // ignored.
      if (tokens[t].data[0] != '\0') parts.append(tokens[t]);
    }
    if (parts.GetSize() < 2) throw "MDB: unknown type in record type definition";
    STRING name = parts[parts.GetFirst()];
    STRING type_name = parts[parts.GetFirst() + 1];
    name.RemoveChars(" \t");
    type_name.RemoveChars(" \t");
    // The place in this list plus one is stored as the type, so the order must agree with the
    // record_item_ constants that Reaches and Equals switch on. A duration can't be declared in a
    // format.
    static const char* const kTypes[] = {"int", "double", "met", "utc"};
    int type_id = 0;
    for (int k = 0; k < 4; ++k) {
      if (std::strcmp(type_name.data, kTypes[k]) == 0) type_id = k + 1;
    }
    if (type_id == 0 || name.data[0] == '\0') throw "MDB: unknown type in record type definition";
    RECORD_ITEM item;
    item.name = name;
    item.type = type_id;
    // Keeps the length of the longest item name in the record type.
    const std::int64_t width = static_cast<std::int64_t>(std::strlen(name.data));
    if (width > type.name_width) type.name_width = width;
    // The first definition line describes the key, and the others describe the further items in
    // their order.
    if (i == definition.GetFirst()) {
      type.key = item;
    } else {
      type.items.append(item);
    }
  }
  if (definition.GetSize() == 0) throw "MDB: unknown type in record type definition";
  // Taken over once the whole definition has passed, so a bad line leaves the earlier record
  // contents in place.
  record = type;
  flags |= kRecordType;
}

MDB_RECORD MDB::GetRecordType() {
  if (!(flags & kRecordType)) throw "MDB::GetRecordType(): record type is not set";
  // The layout and the current values share this one member, so after a read the copy carries data
  // as well.
  return record;
}

MDB_RECORD MDB::GetCurrentRecord() {
  if (!(flags & kRecordData)) throw "MDB::GetCurrentRecord(): no record data available";
  return record;
}

MDB_PATH_INFO MDB::GetPathInfo() {
  if (!(flags & kPathSet)) throw "MDB::GetPathInfo(): no path was set before";
  return path_info;
}

void MDB::SetFile(const STRING& file) {
  flags &= ~(kFileSet | kRecordType | kRecordData);
  path_info.file = file;
  flags |= kFileSet;
  ReadFormat();
}

void MDB::SetPath(const STRING& root_path, int mission_id, int tape_id_number, int tape_source_id,
                  int major_data_take_id, int minor_data_take_id, int channel_id) {
  flags &= ~(kPathSet | kRecordType | kRecordData);
  StorePath(path_info, root_path, mission_id, tape_id_number, tape_source_id, major_data_take_id,
            minor_data_take_id, channel_id);
  flags |= kPathSet;
  ReadFormat();
}

void MDB::SetPathAndFile(const STRING& root_path, int mission_id, int tape_id_number,
                         int tape_source_id, int major_data_take_id, int minor_data_take_id,
                         int channel_id, const STRING& file) {
  // The open bit is cleared below, so a file still open has to be closed here first.
  if (stream.is_open()) Close();
  flags &= ~(kPathSet | kFileSet | kOpen | kRecordType | kRecordData);
  StorePath(path_info, root_path, mission_id, tape_id_number, tape_source_id, major_data_take_id,
            minor_data_take_id, channel_id);
  path_info.file = file;
  flags |= kPathSet | kFileSet;
  ReadFormat();
}

STRING MDB::CheckedDirectory() {
  const char* reason = nullptr;
  if (path_info.root_path.data[0] == '\0') {
    reason = "empty root path";
  } else if (HasParentComponent(path_info.root_path.data)) {
    // The checks run in order and the first that fails gives the reason. They come before the
    // directory name is built, where an unknown id would just leave a gap.
    reason = "'..' in the root path";
  } else if (mdb_mission_name(path_info.mission_id) == nullptr) {
    reason = "unknown mission id";
  } else if (mdb_tape_source_name(path_info.tape_source_id) == nullptr) {
    reason = "unknown tape source id";
  } else if (mdb_channel_name(path_info.channel_id) == nullptr) {
    reason = "unknown channel id";
  } else if (!IsComponent(path_info.file.data)) {
    reason = "data file name is not a plain file name";
  }
  if (reason != nullptr) {
    global_log.Message(EXCEPTION, "MDB: invalid data file path (%s): root '%s', file '%s'", reason,
                       path_info.root_path.data, path_info.file.data);
    throw "MDB: invalid data file path";
  }
  return mdb_directory_name(path_info);
}

void MDB::Open(int mode) {
  if (!(flags & kPathSet)) throw "MDB::Open(): no path selected";
  if (!(flags & kFileSet)) throw "MDB::Open(): no file selected";
  // Has to come before kWrite is set, because Close clears that bit and CreateDirectory insists on
  // it.
  Close();
  std::ios::openmode open_mode = std::ios::in;
  // A mode without the out bit opens for reading. Writing also opens for input, since EndLastLine
  // reads the last character of the file.
  if (mode & std::ios::out) {
    flags |= kWrite;
    CreateDirectory();
    // Records written go after those already in the file.
    open_mode = std::ios::in | std::ios::out | std::ios::app;
  }
  const std::string name = std::string(CheckedDirectory().data) + "/" + path_info.file.data;
  stream.clear();
  stream.open(name, open_mode);
  if (!stream.is_open()) throw "can not open mdb-file";
  stream.clear();
  stream.seekg(0);
  flags |= kOpen;
}

void MDB::Close() {
  // The kRecordData bit stays, so GetCurrentRecord still answers after closing, while operator[]
  // throws because no file is open.
  flags &= ~(kOpen | kWrite);
  if (stream.is_open()) {
    stream.flush();
    stream.close();
  }
}

void MDB::CreateDirectory() {
  if (!(flags & kWrite)) throw "MDB is opened read only: can not create directory";
  const STRING dir = CheckedDirectory();
  // Makes just the last directory of the path; those above it must exist. One that is already
  // there is fine.
  if (mkdir(dir.data, 0755) != 0 && errno != EEXIST) throw "MDB: can not create directory";
}

void MDB::Rewind() {
  if (!(flags & kOpen)) throw "MDB::Rewind(): no file open";
  if (flags & kWrite) throw "MDB is opened for writing: can not rewind";
  // Reading to the end leaves the stream in a failed state, which would make the seek fail.
  stream.clear();
  stream.seekg(0);
}

void MDB::GotoRecord(const RECORD_ITEM& search, int mode) {
  if (!(flags & kOpen)) throw "MDB::GotoRecord(): no file open";
  if (!(flags & kRecordType)) throw "MDB::GotoRecord(): no valid record type";
  if (flags & kWrite) throw "MDB is opened for writing: can not search";
  if (mode == mdb_stop_invalid) throw ERROR_UNHANDLED_CASE();
  stream.clear();
  stream.seekg(0);
  // A record takes one line for its key and one for each further item.
  const std::int64_t lines = static_cast<std::int64_t>(record.items.GetSize()) + 1;
  bool hit = false;
  bool any = false;
  // Searches from the start of the file and stops at the first record whose item is equal to or
  // beyond the value, so the result has its meaning in a file that ascends in that item.
  while (record.Read(stream)) {
    any = true;
    if (Reaches(Compared(record, search), search)) {
      hit = true;
      break;
    }
  }
  if (!hit) {
    // The value lies beyond the whole file. An empty file has no nearest record and ends in the
    // exception below.
    if (mode == mdb_stop_nearest && any) {
      global_log.Message(WARNING, "%swe reached the end of the data file therefore I give you the last record (its really the nearest!) ",
                         kNearestFar);
      flags |= kRecordData;
      return;
    }
    throw "search_value not found";
  }
  // With records 10, 20 and 30 and a search for 15 the hit is 20: before gives 10, exact throws,
  // after gives 30, and nearest gives 10 because both neighbours are 5 away.
  switch (mode) {
    case mdb_stop_before:
      // The stream stands behind the hit, so the record wanted starts two records back. With 3
      // further items a record has 4 lines and the call passes 7.
      if (!stream.SeekLinesBack(2 * lines - 1) || !record.Read(stream)) {
        throw "MDB::GotoRecord( mdb_stop_before ) : you want me to give you the record before the first one";
      }
      break;
    case mdb_stop_exact:
      if (!Equals(Compared(record, search), search)) {
        throw "MDB::GotoRecord( mdb_stop_exact ) : search_value not found";
      }
      break;
    case mdb_stop_after:
      if (!record.Read(stream)) {
        throw "MDB::GotoRecord( mdb_stop_after ) : you want me to give you the record after the last one";
      }
      break;
    case mdb_stop_nearest: {
      // A copy is needed because reading the previous record overwrites the hit.
      RECORD_ITEM hit_item;
      hit_item = Compared(record, search);
      if (!stream.SeekLinesBack(2 * lines - 1)) {
        global_log.Message(WARNING, "%swe are at the beginning of the data file therefore I give you the first record (its really the nearest!)",
                           kNearestFar);
        break;  // the hit stays current, the position at its end
      }
      record.Read(stream);
      const double to_hit = (search - hit_item).ToDouble();
      const double to_previous = (search - Compared(record, search)).ToDouble();
      // Equally near: the earlier record. The position already lies at the
      // end of the previous record, as after any read.
      if (std::fabs(to_previous) > std::fabs(to_hit)) record.Read(stream);
      break;
    }
    default:
      break;
  }
  // Reached when a record was delivered; the exceptions above leave the bit as it was.
  flags |= kRecordData;
}

void MDB::Write(const MDB_RECORD& rec) {
  if (!(flags & kOpen)) throw "MDB::Write(): no file open";
  if (!(flags & kRecordType)) throw "MDB::Write(): no valid record type";
  if (!(flags & kWrite)) throw "MDB is opened read only: can not write data record";
  // An end of file or error left from an earlier read would make the writes below fail.
  stream.clear();
  EndLastLine();
  rec.Write(stream);
  // Flushed ahead of the test, so that an error in handing over buffered data is noticed as well.
  stream.flush();
  if (stream.fail()) throw "can not write MDB_RECORD into mdb-file";
}

// Records are appended; a last line without its line end (a file edited by
// hand or cut short) would otherwise run into the first line written.
void MDB::EndLastLine() {
  stream.seekg(0, std::ios::end);
  // An empty file has no last line to end, and a position of -1 from a failed call is passed over
  // too.
  if (stream.tellg() > 0) {
    stream.seekg(-1, std::ios::end);
    const int last = stream.get();
    // A file stream needs a change of position between reading and writing, so this seek must stay
    // between get and put.
    stream.seekp(0, std::ios::end);
    if (last != '\n') stream.put('\n');
  }
}

bool MDB::Read() {
  if (!(flags & kOpen)) throw "MDB::Read(): no file open";
  if (!(flags & kRecordType)) throw "MDB::Read(): no valid record type";
  // A failed read returns false and leaves kRecordData as it was, so after an earlier success the
  // bit is still set.
  if (!record.Read(stream)) return false;
  flags |= kRecordData;
  return true;
}

bool MDB::Read(int n) {
  if (!(flags & kOpen)) throw "MDB::Read(): no file open";
  if (!(flags & kRecordType)) throw "MDB::Read(): no valid record type";
  // Follows the same rules as Read without a count, with ReadRelative choosing the record from n.
  if (!record.ReadRelative(stream, n)) return false;
  flags |= kRecordData;
  return true;
}

RECORD_ITEM& MDB::operator[](const char* key) {
  if (!(flags & kOpen)) throw "MDB[\"key\"](): no file open";
  if (!(flags & kRecordType)) throw "MDB[\"key\"](): no valid record type";
  if (!(flags & kRecordData)) throw "MDB[\"key\"](): no valid data available";
  // Gives a reference into the current record. Copy the item if it must outlast the next read.
  return record[key];
}
