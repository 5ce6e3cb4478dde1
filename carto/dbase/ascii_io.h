// The text files of the map data base: token streams with a configurable
// delimiter set, and MDBData, which loads the five files of the data base
// directory ($MDBPATH, ending in "/") and saves them back.
//
//     MDBData mdb;
//     mdb.load();                  // messages on stderr for missing files
//     mdb.mapset_data->addRecord(r);
//     mdb.save();                  // each file replaced only when written whole
//
// A token is the begin delimiter, its characters and the end delimiter.
// Writing escapes backslashes and both delimiters with a backslash, so every
// text reads back unchanged; texts without backslashes are written as they
// always were. Relation::read/write and EntryList::read/write (entry.h) give
// the table and entry list forms.
#pragma once

#include <fstream>
#include <string>

#include "carto/dbase/entry.h"
#include "carto/dbase/vkdstring.h"

class DataItem {
 public:
  // Note the order: break before escape.
  DataItem(char beg_del = '{', char end_del = '}', char brk = '|', char esc = '\\')
      : beg_del(beg_del), end_del(end_del), esc(esc), brk(brk) {}
  void setBoundPair(char beg, char end) {
    beg_del = beg;
    end_del = end;
  }
  void setEscChar(char c) { esc = c; }
  void setBreak(char c) { brk = c; }

  char beg_del;
  char end_del;
  char esc;
  char brk;
};

class AsciiIfStream : public std::ifstream, public DataItem {
 public:
  AsciiIfStream() = default;
  explicit AsciiIfStream(const char* name) : std::ifstream(name) {}

  // The next token's text. An empty text means end of file, an empty token,
  // or a break ahead: a break stays unread until skipNextBreak().
  VKDString getNext();
  // Reads up to and including the next break: 1, or 0 at end of file.
  int skipNextBreak();
  // 1 when the named file can be opened for reading (opened on this stream
  // and closed again).
  int exists(const char* name);
};

class AsciiOfStream : public std::ofstream, public DataItem {
 public:
  AsciiOfStream() = default;
  explicit AsciiOfStream(const char* name) : std::ofstream(name) {}

  // Writes one token; no line end follows.
  void setNext(const VKDString& s);
  // The break character and a line end.
  void insertBreak();
};

class MDBData {
 public:
  MDBData();
  ~MDBData();
  MDBData(const MDBData&) = delete;
  MDBData& operator=(const MDBData&) = delete;

  // Appends the five files of $MDBPATH (set to "kgt/mdb/" when unset) to the
  // tables; a file that cannot be opened leaves its table empty, with a
  // message. Throws FileNotFoundException("MDBPATH") only when the variable
  // cannot be set.
  void load();
  // Rewrites the five files in the directory load() used. Each is written
  // beside its target and renamed over it, so a file that cannot be written
  // whole keeps its old content. The renames follow the writes of all five,
  // with the ending signals (TERM, INT, HUP, QUIT, PIPE, XFSZ, XCPU) held
  // back: a signal during the save removes the temporary files and ends the
  // process as it would have (one it ignores stays ignored), leaving the
  // files as they were or as the save wrote them. Before any load() nothing
  // is written.
  void save();

  // The directory recorded by load(); empty before.
  const std::string& directory() const { return mdb_path; }

  Relation* ell_data;
  Relation* proj_data;
  Relation* datumshift_data;
  Relation* mapset_data;
  EntryList* type_config;

  static const char* const ell_file;
  static const char* const proj_file;
  static const char* const datumshift_file;
  static const char* const mapset_file;
  static const char* const type_file;

 private:
  std::string mdb_path;
  bool loaded;
};
