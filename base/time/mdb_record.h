// Records of the MDB record files: typed items, records of a key item and
// further items with their text form, and the file stream that moves by
// whole lines.
#pragma once

#include <cstdint>
#include <fstream>
#include <iosfwd>

#include "base/time/duration.h"
#include "base/time/universal_time.h"
#include "base/types/array.h"
#include "base/types/text.h"

// Item types; 5 only arises from differences and is never read or written.
enum RECORD_ITEM_TYPE {
  record_item_none = 0,
  record_item_int = 1,
  record_item_double = 2,
  record_item_met = 3,
  record_item_utc = 4,
  record_item_duration = 5
};

class RECORD_ITEM {
public:
  STRING name;
  std::int32_t type;
  char met[22];  // the 21-character MET text
  UNIVERSAL_TIME utc;
  DURATION duration;
  union {
    std::int32_t integer;
    double real;
  } value;

  // Named "?", type 0, every value empty or zero.
  RECORD_ITEM();
  // Typed copy: name, type and the member of that type only; an item of
  // type 0 (or of no known type) throws ERROR_UNHANDLED_CASE.
  RECORD_ITEM(const RECORD_ITEM& other);
  // Member-wise assignment, whatever the type.
  RECORD_ITEM& operator=(const RECORD_ITEM& other) = default;
  ~RECORD_ITEM() {}

  // Three whitespace-separated tokens: name, separator (not checked), value;
  // the value's text gives the type. False when a token is missing (a
  // failure after the name leaves the new name in place). A value that is
  // not wholly a number or a time of its type throws ERROR_DATA.
  bool ReadFromStream(std::istream& in);
  // The value as its file text.
  void WriteValue(std::ostream& out) const;
  // Sets type and value from a value text as read from a file.
  void SetFromText(const char* text);

  // Difference by the type of this item, named "?"; times give durations.
  RECORD_ITEM operator-(const RECORD_ITEM& other) const;
  // int, double and duration items as a number; MET and UTC throw texts.
  double ToDouble() const;
  // The orbit reader takes item values as plain numbers.
  operator double() const { return ToDouble(); }
};

// Whether the MET text a lies before b, reading signs and fields at their
// fixed positions; a non-digit throws ERROR_ARGUMENT.
bool met_is_earlier(const char* a, const char* b);

// std::fstream with a read-back block, for moves by whole lines.
class LINE_STREAM : public std::fstream {
public:
  char* block;
  std::int64_t block_size;
  std::int64_t block_count;
  std::streampos block_start;

  LINE_STREAM();
  ~LINE_STREAM() override;
  LINE_STREAM(const LINE_STREAM&) = delete;
  LINE_STREAM& operator=(const LINE_STREAM&) = delete;

  // From the end of a line's text, k lines back lands at the start of the
  // line k lines above; k = 0 lands at the start of the current line. False
  // when the file starts first.
  bool SeekLinesBack(std::int64_t k);
  // To just after the k-th line end that follows the byte before the
  // current position; false at the end of the file.
  bool SeekLinesForward(std::int64_t k);

private:
  std::streamoff CurrentOffset();
};

class MDB_RECORD {
public:
  std::int64_t name_width;  // padding of item names on writing; -1 none
  ARRAY<RECORD_ITEM> items;
  RECORD_ITEM key;

  MDB_RECORD();
  MDB_RECORD(const MDB_RECORD& other);
  MDB_RECORD& operator=(const MDB_RECORD& other);

  // Key, then every further item; false at the first token not read.
  bool Read(std::istream& in);
  // The record at displacement n from the one just read: 0 the next, -1 the
  // same again, -2 the one before. False when the move fails.
  bool ReadRelative(LINE_STREAM& stream, int n);
  // The key line and one line per further item.
  void Write(std::ostream& out) const;

  // The key when its name matches, else the first item of the name; none
  // throws "MDB: RECORD_ITEM: can not find key_name in record".
  RECORD_ITEM& operator[](const char* name);
  const RECORD_ITEM& operator[](const char* name) const;
};
