// MDB: a keyed record file data base of plain text files. The root directory
// holds the record type definitions ("format.dat", a parameter pool); each
// data file lies in a directory named from the identifiers of an orbit data
// take. One object handles one data file at a time.
#pragma once

#include <cstdint>

#include "base/time/mdb_record.h"
#include "base/types/text.h"

struct MDB_PATH_INFO {
  STRING root_path;
  std::int32_t mission_id = 0;
  std::int32_t tape_id_number = 0;
  std::int32_t tape_source_id = 0;
  std::int32_t major_data_take_id = 0;
  std::int32_t minor_data_take_id = 0;
  std::int32_t channel_id = 0;
  STRING file;  // name within the directory, and the key of its record type
};

// root/mission/qrmx_<source><tape>/dt_<major>.<minor>/channel; an id of no
// table row gives an empty component. Logs the result at DEBUG.
STRING mdb_directory_name(const MDB_PATH_INFO& info);
// At least three decimal digits, leading zeros; a minus sign is dropped.
STRING format_zero_padded(std::int32_t n);
// The name of an id in the mission, channel and tape source tables; null
// for an id of no row.
const char* mdb_mission_name(int id);
const char* mdb_channel_name(int id);
const char* mdb_tape_source_name(int id);

// Which record MDB::GotoRecord makes current, relative to the hit (the
// first record whose value reaches the search value).
enum MDB_STOP {
  mdb_stop_invalid = 0,
  mdb_stop_before = 1,
  mdb_stop_exact = 2,
  mdb_stop_nearest = 3,
  mdb_stop_after = 4
};
extern const char* const mdb_stop_names[5];

class MDB {
public:
  static const unsigned kPathSet = 0x2;
  static const unsigned kFileSet = 0x4;
  static const unsigned kOpen = 0x10;
  static const unsigned kWrite = 0x200;
  static const unsigned kRecordData = 0x800;
  static const unsigned kRecordType = 0x1000;

  MDB_PATH_INFO path_info;
  LINE_STREAM stream;
  MDB_RECORD record;
  unsigned flags = 0;

  MDB();
  MDB(const STRING& root_path, int mission_id, int tape_id_number, int tape_source_id,
      int major_data_take_id, int minor_data_take_id, int channel_id);
  MDB(const STRING& root_path, int mission_id, int tape_id_number, int tape_source_id,
      int major_data_take_id, int minor_data_take_id, int channel_id, const STRING& file);
  virtual ~MDB();
  MDB(const MDB&) = delete;
  MDB& operator=(const MDB&) = delete;

  // Clears every state bit; closes nothing.
  virtual void Clear();
  // Reads the record type of the file from "format.dat": a string vector of
  // "name:type" elements, the first one the key. Without path or file
  // nothing is read.
  virtual void ReadFormat();
  virtual MDB_RECORD GetRecordType();
  virtual MDB_RECORD GetCurrentRecord();
  virtual MDB_PATH_INFO GetPathInfo();
  virtual void SetFile(const STRING& file);
  virtual void SetPath(const STRING& root_path, int mission_id, int tape_id_number,
                       int tape_source_id, int major_data_take_id, int minor_data_take_id,
                       int channel_id);
  // Closes a file that is open, then sets path and file.
  virtual void SetPathAndFile(const STRING& root_path, int mission_id, int tape_id_number,
                              int tape_source_id, int major_data_take_id, int minor_data_take_id,
                              int channel_id, const STRING& file);
  // mode: standard open-mode bits; with the output bit (16) the data base is
  // opened for writing (its directory and file created when missing, records
  // appended after the existing ones, a last line without its line end ended
  // first), else read-only (8 by the orbit
  // reader), the file having to exist.
  virtual void Open(int mode);
  virtual void Close();
  virtual void CreateDirectory();
  virtual void Rewind();
  virtual void GotoRecord(const RECORD_ITEM& search, int mode);
  virtual void Write(const MDB_RECORD& rec);
  virtual bool Read();
  virtual bool Read(int n);

  // The item of the current record; reads and searches overwrite it in place.
  RECORD_ITEM& operator[](const char* key);

private:
  // The data file's path, after checking that every component taken from
  // the caller is a proper name.
  STRING CheckedDirectory();
  void EndLastLine();
};
