/*
 * Turns whitespace-separated text into typed items and back, and moves through a file by whole
 * lines so that records can be reread or skipped. A record is a key item plus a list of further
 * items; the list must have its size before reading, as it tells how many name, separator and
 * value triples to take. The text of a value alone decides its type. Relative reads seek with the
 * line stream, counting one line per item, and then parse from there, so they depend on the layout
 * the record writer produces.
 */
#include "base/time/mdb_record.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

#include "base/frame/logging.h"
#include "base/time/mission_elapsed_time.h"
#include "base/time/time_scanner.h"
#include "base/types/errors.h"

namespace {

const size_t kTokenLimit = 135;

// A token counts as read when the stream has not failed; one that ends at
// the end of the file (a last line without its line end) is read too.
bool ReadToken(std::istream& in, std::string& token) {
  if (!(in >> token)) return false;
  // A token of 135 characters passes, one of 136 throws.
  if (token.size() > kTokenLimit) {
    global_log.Message(EXCEPTION, "MDB: RECORD_ITEM: token longer than %zu characters: %.40s...",
                       kTokenLimit, token.c_str());
    throw ERROR_DATA();
  }
  return true;
}

// Being noreturn, it lets the number branches store their value right after the check.
[[noreturn]] void RefuseValue(const char* kind, const char* text) {
  global_log.Message(EXCEPTION, "MDB: RECORD_ITEM: invalid %s value >> %s <<", kind, text);
  throw ERROR_DATA();
}

MISSION_ELAPSED_TIME MetOf(const char* text) {
  MISSION_ELAPSED_TIME t;
  std::memcpy(t.text, text, 21);
  t.text[21] = '\0';
  return t;
}

}  // namespace

RECORD_ITEM::RECORD_ITEM() : name("?"), type(record_item_none), met{} { value.real = 0; }

RECORD_ITEM::RECORD_ITEM(const RECORD_ITEM& other)
    : name(other.name), type(other.type), met{} {
  value.real = 0;
  switch (type) {
    case record_item_int: value.integer = other.value.integer; break;
    case record_item_double: value.real = other.value.real; break;
    case record_item_met: std::memcpy(met, other.met, sizeof(met)); met[21] = '\0'; break;
    case record_item_utc: utc = other.utc; break;
    case record_item_duration: duration = other.duration; break;
    default: throw ERROR_UNHANDLED_CASE();
  }
}

// The type is assigned last in every branch, so a text refused by a number check leaves the item
// as it was. Without a colon, only a point makes a double: "5." is one, while "1e5" goes to the
// integer branch and is refused at the 'e'.
void RECORD_ITEM::SetFromText(const char* text) {
  const bool colon = std::strchr(text, ':') != nullptr;
  const bool dash = std::strchr(text, '-') != nullptr;
  // A signed text is a MET (a negative one holds a '-' like a UTC date).
  if (colon && dash && text[0] != '-' && text[0] != '+') {
    UNIVERSAL_TIME t;
    t.Set(text);
    utc = t;
    type = record_item_utc;
  } else if (colon) {
    MISSION_ELAPSED_TIME t;
    t.Set(text);
    std::memcpy(met, t.text, sizeof(met));
    type = record_item_met;
  } else if (std::strchr(text, '.') != nullptr) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(v)) RefuseValue("double", text);
    value.real = v;
    type = record_item_double;
  } else {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // The parse is done in 64 bits so that the range can be tested: 2147483647 is taken,
    // 2147483648 refused. An empty text fails because end has not moved.
    if (end == text || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
      RefuseValue("int", text);
    }
    value.integer = static_cast<std::int32_t>(v);
    type = record_item_int;
  }
}

// Line ends count as plain white space here. An item line without its value therefore takes its
// value from the first token of the next line.
bool RECORD_ITEM::ReadFromStream(std::istream& in) {
  std::string token;
  if (!ReadToken(in, token)) return false;
  name = token.c_str();
  if (!ReadToken(in, token)) return false;
  if (!ReadToken(in, token)) return false;
  SetFromText(token.c_str());
  return true;
}

void RECORD_ITEM::WriteValue(std::ostream& out) const {
  switch (type) {
    case record_item_int:
      out << value.integer;
      break;
    case record_item_double: {
      char buffer[64];
      // Positive numbers get a blank where negative ones have their minus sign; zero gets none.
      // Seventeen significant digits restore the same double, and the point in the text makes it
      // read back as a double.
      std::snprintf(buffer, sizeof(buffer), value.real > 0 ? " %.16e" : "%.16e", value.real);
      out << buffer;
      break;
    }
    case record_item_met:
      out << met;
      break;
    case record_item_utc:
      out << utc.GetText();
      break;
    default:
      throw "MDB: RECORD_ITEM: unknown type";
  }
}

// Both items must have the same type: only this item's type is looked at, and the matching member
// of the other is used.
RECORD_ITEM RECORD_ITEM::operator-(const RECORD_ITEM& other) const {
  RECORD_ITEM result;
  switch (type) {
    case record_item_int:
      result.type = record_item_int;
      // Unsigned subtraction wraps where a signed one would be undefined on overflow: -2147483648
      // less 1 gives 2147483647.
      result.value.integer = static_cast<std::int32_t>(static_cast<std::uint32_t>(value.integer) -
                                                       static_cast<std::uint32_t>(other.value.integer));
      break;
    case record_item_double:
      result.type = record_item_double;
      result.value.real = value.real - other.value.real;
      break;
    case record_item_met:
      result.type = record_item_duration;
      result.duration = MetOf(met) - MetOf(other.met);
      break;
    case record_item_utc:
      result.type = record_item_duration;
      result.duration = utc - other.utc;
      break;
    case record_item_duration: {
      result.type = record_item_duration;
      DURATION d;
      // Each part is widened to 64 bits before subtracting, and days become milliseconds. For 2
      // days less 1 day and 500 ms, 86400000 is added first, then -500.
      d.AddMilliSeconds((static_cast<std::int64_t>(duration.days) - other.duration.days) * 86400000);
      d.AddMilliSeconds(static_cast<std::int64_t>(duration.milliseconds) - other.duration.milliseconds);
      d.AddMicroSeconds(static_cast<std::int64_t>(duration.microseconds) - other.duration.microseconds);
      result.duration = d;
      break;
    }
    default:
      throw "MDB: RECORD_ITEM: unknown type";
  }
  return result;
}

double RECORD_ITEM::ToDouble() const {
  switch (type) {
    case record_item_int: return value.integer;
    case record_item_double: return value.real;
    case record_item_duration: return duration.Seconds();
    case record_item_met: throw "can not cast from MET to double";
    case record_item_utc: throw "can not cast from UTC to double";
    default: throw "MDB: RECORD_ITEM: unknown type";
  }
}

// Fields are compared from the leftmost on, and the first difference decides; later ones are not
// read. Between two negative texts the larger number is the earlier, so a leading field of 0002
// lies before 0001. Equal texts give false.
bool met_is_earlier(const char* a, const char* b) {
  const bool a_negative = a[0] == '-';
  const bool b_negative = b[0] == '-';
  if (a_negative != b_negative) return a_negative;
  static const int kFields[][2] = {{1, 4}, {6, 2}, {9, 2}, {12, 2}, {15, 3}, {18, 3}};
  for (const auto& field : kFields) {
    const int x = digits_to_int(a + field[0], field[1]);
    const int y = digits_to_int(b + field[0], field[1]);
    if (x != y) return a_negative ? x > y : x < y;
  }
  return false;
}

LINE_STREAM::LINE_STREAM()
    : block(new char[512]), block_size(512), block_count(0), block_start(0) {}

LINE_STREAM::~LINE_STREAM() { delete[] block; }

// End-of-file and failure bits must be cleared first, or tellg would give -1. A stream with no
// open file still gives a negative offset, which both moves turn into false.
std::streamoff LINE_STREAM::CurrentOffset() {
  // A read that ended at the end of the file leaves the position there.
  clear();
  std::streamoff p = tellg();
  if (p < 0) {
    clear();
    seekg(0, std::ios::end);
    p = tellg();
  }
  return p;
}

// A failed move leaves the position where it was.
bool LINE_STREAM::SeekLinesBack(std::int64_t k) {
  std::streamoff p = CurrentOffset();
  if (p < 0) return false;
  const std::streamoff origin = p;
  std::int64_t found = 0;
  while (p > 0) {
    const std::streamoff m = p < block_size ? p : block_size;
    seekg(p - m);
    read(block, m);
    if (gcount() != m) break;
    block_start = p - m;
    block_count = m;
    for (std::streamoff i = m - 1; i >= 0; --i) {
      if (block[i] != '\n') continue;
      if (found == k) {
        seekg(static_cast<std::streamoff>(block_start) + i + 1);
        return true;
      }
      ++found;
    }
    p = block_start;
  }
  clear();
  // The first line has no line end before it, so reaching offset 0 with exactly k found counts as
  // a hit.
  if (p == 0 && found == k) {
    seekg(0);
    return true;
  }
  seekg(origin);
  return false;
}

bool LINE_STREAM::SeekLinesForward(std::int64_t k) {
  std::streamoff p = CurrentOffset();
  if (p < 0) return false;
  seekg(0, std::ios::end);
  const std::streamoff size = tellg();
  // Starting one byte early lets a position already at the start of a line count the line end just
  // before it: in "ab\ncd", offset 3 with k = 1 stays at 3. At offset 0 no byte precedes, so
  // counting starts with the first line's own end.
  std::streamoff at = p == 0 ? 0 : p - 1;
  std::int64_t found = 0;
  while (at < size) {
    const std::streamoff m = size - at < block_size ? size - at : block_size;
    seekg(at);
    read(block, m);
    if (gcount() != m) break;
    block_start = at;
    block_count = m;
    for (std::streamoff i = 0; i < m; ++i) {
      if (block[i] == '\n' && ++found == k) {
        seekg(at + i + 1);
        return true;
      }
    }
    at += m;
  }
  clear();
  seekg(p);
  return false;
}

MDB_RECORD::MDB_RECORD() : name_width(0) {}

MDB_RECORD::MDB_RECORD(const MDB_RECORD& other)
    : name_width(other.name_width), items(other.items), key(other.key) {}

MDB_RECORD& MDB_RECORD::operator=(const MDB_RECORD& other) {
  if (&other == this) return *this;
  // Copying the key first makes a key of type 0 throw before this record is changed. The copy also
  // carries only the member of its type, the others being empty.
  const RECORD_ITEM key_copy(other.key);
  name_width = other.name_width;
  items = other.items;
  key = key_copy;
  return *this;
}

// Names and types are taken from the file, not compared with those held before. On false, the
// items already read keep their new contents, so the record can be a mix of old and new.
bool MDB_RECORD::Read(std::istream& in) {
  if (!key.ReadFromStream(in)) return false;
  for (int i = items.GetFirst(); i <= items.GetLast(); ++i) {
    if (!items[i].ReadFromStream(in)) return false;
  }
  return true;
}

// After a read the position lies at the end of the record's last value. A
// record of L lines: n x L lines from there, and one more forward to reach
// the start of a line (one fewer back, to the start of the current line).
bool MDB_RECORD::ReadRelative(LINE_STREAM& stream, int n) {
  const std::int64_t lines = static_cast<std::int64_t>(items.GetSize()) + 1;
  const std::int64_t d = n * lines;
  // With 3 lines per record, n = -1 goes back 2 lines to the key line just read, n = 0 goes
  // forward past 1 line end, and n = 1 past 4.
  const bool moved = d < 0 ? stream.SeekLinesBack(-d - 1) : stream.SeekLinesForward(d + 1);
  // Past the last record the move can still succeed; only a record read
  // whole counts.
  return moved && Read(stream);
}

// The blanks around the colon are needed, as reading splits only at white space. A failed stream
// ends the writing without an exception, so the caller has to test the stream.
void MDB_RECORD::Write(std::ostream& out) const {
  out << key.name.data << " : ";
  key.WriteValue(out);
  out << "\n";
  if (!out.good()) return;
  for (int i = items.GetFirst(); i <= items.GetLast(); ++i) {
    const RECORD_ITEM& item = items[i];
    out << "  " << item.name.data;
    const std::int64_t length = static_cast<std::int64_t>(std::strlen(item.name.data));
    // A width of 6 gives the name "abc" three blanks; a name as long as the width or longer gets
    // none and is not cut.
    for (std::int64_t pad = length; pad < name_width; ++pad) out << ' ';
    out << " : ";
    item.WriteValue(out);
    out << "\n";
    if (!out.good()) return;
  }
}

RECORD_ITEM& MDB_RECORD::operator[](const char* name) {
  if (std::strcmp(key.name.data, name) == 0) return key;
  for (int i = items.GetFirst(); i <= items.GetLast(); ++i) {
    if (std::strcmp(items[i].name.data, name) == 0) return items[i];
  }
  throw "MDB: RECORD_ITEM: can not find key_name in record";
}

const RECORD_ITEM& MDB_RECORD::operator[](const char* name) const {
  // The cast is sound because the lookup changes nothing and the result is const again.
  return const_cast<MDB_RECORD&>(*this)[name];
}
