/*
 * Parses the text form of a pool into items, either all at once into the hash table of a
 * descriptor or one by one for a scan. A Reader holds the current line and a cursor, and
 * next_entry takes each key line through type matching, dimensions and values, with small tables
 * of Field telling which checker fills which member. Syntax errors are collected with their line
 * numbers while reading goes on, so one pass can report several. A scan keeps its Reader in a
 * single static pointer: init_scan_file must come first, then scan_file until it gives false, then
 * end_scan_file.
 */
#include "ppool/readgen.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ppool/typechk.h"
#include "ppool/util.h"
#include "ppool/valarrays.h"

// Indexed directly by error code, so the order must match the PE_ codes and a new code needs a
// text here. The texts are padded to one width.
const char* const parse_error_text[9] = {"missing {          ", "missing }          ", "few fields         ",
                                         "too many fields    ", "value-type mismatch", "missing argument   ",
                                         "invalid index      ", "repeated key       ", "max string exceeded"};

// The buffer must hold PP_BUFSIZE bytes. Returns the length without the newline, so 0 is an empty
// line and -1 means the end or no stream. A line longer than PP_BUFSIZE - 1 arrives in pieces,
// each of which the caller sees, and counts, as a line of its own.
int pp_fscanf(FILE* stream, char* buffer) {
  memset(buffer, 0, PP_BUFSIZE);
  if (!stream || !fgets(buffer, PP_BUFSIZE, stream)) return -1;
  size_t n = strlen(buffer);
  if (n > 0 && buffer[n - 1] == '\n') buffer[--n] = '\0';
  return static_cast<int>(n);
}

// Works in place, since the result is never longer than the input. A backslash is dropped and the
// character after it kept as it is, so a\"b becomes a"b and two backslashes become one. A lone
// backslash at the very end stays.
void strip_backslash(char* s) {
  if (!s) return;
  char* out = s;
  for (const char* p = s; *p; ++p) {
    if (*p == '\\' && p[1] != '\0') ++p;
    *out++ = *p;
  }
  *out = '\0';
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Whether the quote at i is escaped: an odd number of backslashes before it.
bool escaped(const std::string& s, size_t i, size_t from) {
  // The count stops at from, so that backslashes before the opening quote have no say. With two
  // backslashes before the quote the count is 2: they escape each other and the quote closes the
  // text.
  size_t n = 0;
  while (i > from && s[i - 1] == '\\') {
    --i;
    ++n;
  }
  return n % 2 == 1;
}

// First unescaped quote at or after i, npos when none.
size_t closing_quote(const std::string& s, size_t i, size_t from) {
  for (; i < s.size(); ++i)
    if (s[i] == '"' && !escaped(s, i, from)) return i;
  return std::string::npos;
}

// First unescaped group of three quotes at or after i.
size_t closing_triple(const std::string& s, size_t i, size_t from) {
  // The bound i + 2 keeps the look at the next two characters inside the line; a line shorter than
  // three characters gives npos.
  for (; i + 2 < s.size(); ++i)
    if (s[i] == '"' && !escaped(s, i, from) && s[i + 1] == '"' && s[i + 2] == '"') return i;
  return std::string::npos;
}

// Start of the line comment (a blank followed by '#') at or after from,
// skipping quoted strings that begin a field; npos when there is none or a
// string runs to the end of the line.
size_t find_line_comment(const std::string& s, size_t from) {
  size_t i = from;
  while (i < s.size()) {
    char c = s[i];
    // Only a space makes the '#' a comment, and the position returned is that of the space, so the
    // stored comment begins with it. In key INT_32 5 #x the result is the space after the 5, while
    // 5#x holds no comment.
    if (c == ' ' && i + 1 < s.size() && s[i + 1] == '#') return i;
    // A quote in the middle of a field, as in ab"c, does not open a string. Skipping real strings
    // keeps a '#' inside quotes from being cut off as a comment.
    if (c == '"' && (i == from || is_blank(s[i - 1]))) {
      size_t close;
      if (s.compare(i, 3, "\"\"\"") == 0) {
        close = closing_triple(s, i + 3, i + 3);
        if (close == std::string::npos) return std::string::npos;
        i = close + 3;
      } else {
        close = closing_quote(s, i + 1, i + 1);
        if (close == std::string::npos) return std::string::npos;
        i = close + 1;
      }
      continue;
    }
    ++i;
  }
  return std::string::npos;
}

// The kind selects the checker, and with it the accepted text and the C type written. F_IDX and
// F_INT4 both write an int but go through different checks.
enum FieldKind { F_BOOL, F_BYT, F_INT1, F_INT2, F_INT4, F_FLT6, F_FLT15, F_IDX, F_STR };

struct Field {
  FieldKind kind;
  // Untyped, so it must point at exactly the type that check_field casts to for this kind. It
  // points into the item being filled and is not owned.
  void* dst;
};

bool check_field(const Field& f, const char* s) {
  switch (f.kind) {
    case F_BOOL: return check_bool(s, static_cast<bool_t*>(f.dst));
    case F_BYT: return check_byt(s, static_cast<unsigned char*>(f.dst));
    case F_INT1: return check_int1(s, static_cast<signed char*>(f.dst));
    case F_INT2: return check_int2(s, static_cast<short*>(f.dst));
    case F_INT4: return check_int4(s, static_cast<int*>(f.dst));
    case F_FLT6: return check_flt6(s, static_cast<float*>(f.dst));
    case F_FLT15: return check_flt15(s, static_cast<double*>(f.dst));
    case F_IDX: return check_idx(s, static_cast<int*>(f.dst));
    case F_STR: {
      char* t = nullptr;
      if (!check_string(s, &t)) return false;
      strip_backslash(t);
      char** d = static_cast<char**>(f.dst);
      // The old text is released before the new one takes its place, so the target must be null or
      // an owned string. That is why values and arrays are zeroed before any field is read.
      pp_free(*d);
      *d = t;
      return true;
    }
  }
  return false;
}

// The fields of a single value.
int single_fields(ptype_t t, pval_t* v, Field f[2]) {
  // The order of f is the order of the fields in the file, real part before imaginary and index
  // before value. Types that are not single values give 0.
  switch (t) {
    case TY_BOL: f[0] = {F_BOOL, &v->bol.value}; return 1;
    case TY_STRING: f[0] = {F_STR, &v->string.value}; return 1;
    case TY_BYT: f[0] = {F_BYT, &v->byt.value}; return 1;
    case TY_INT_8: f[0] = {F_INT1, &v->int_8.value}; return 1;
    case TY_INT_16: f[0] = {F_INT2, &v->int_16.value}; return 1;
    case TY_INT_32: f[0] = {F_INT4, &v->int_32.value}; return 1;
    case TY_FLT_6: f[0] = {F_FLT6, &v->flt_6.value}; return 1;
    case TY_FLT_15: f[0] = {F_FLT15, &v->flt_15.value}; return 1;
    case TY_CPL_6: f[0] = {F_FLT6, &v->cpl_6.re}; f[1] = {F_FLT6, &v->cpl_6.im}; return 2;
    case TY_CPL_15: f[0] = {F_FLT15, &v->cpl_15.re}; f[1] = {F_FLT15, &v->cpl_15.im}; return 2;
    case TY_INT_32_INT_32: f[0] = {F_INT4, &v->int_32_int_32.i1}; f[1] = {F_INT4, &v->int_32_int_32.i2}; return 2;
    case TY_FLT_6_FLT_6: f[0] = {F_FLT6, &v->flt_6_flt_6.f1}; f[1] = {F_FLT6, &v->flt_6_flt_6.f2}; return 2;
    case TY_FLT_15_FLT_15: f[0] = {F_FLT15, &v->flt_15_flt_15.f1}; f[1] = {F_FLT15, &v->flt_15_flt_15.f2}; return 2;
    case TY_IDX_INT_32: f[0] = {F_IDX, &v->idx_int_32.idx}; f[1] = {F_INT4, &v->idx_int_32.value}; return 2;
    case TY_IDX_FLT_6: f[0] = {F_IDX, &v->idx_flt_6.idx}; f[1] = {F_FLT6, &v->idx_flt_6.value}; return 2;
    case TY_IDX_FLT_15: f[0] = {F_IDX, &v->idx_flt_15.idx}; f[1] = {F_FLT15, &v->idx_flt_15.value}; return 2;
    case TY_STR_STR: f[0] = {F_STR, &v->str_str.str1}; f[1] = {F_STR, &v->str_str.str2}; return 2;
    default: return 0;
  }
}

// The fields of element i of a vector (the index of an indexed vector
// element is any integer).
int vector_fields(ptype_t t, pval_t* v, long long i, Field f[2]) {
  // Two-part vector types keep two parallel arrays, so both fields of element i use the same index
  // in different arrays. Matrices differ: they hold one array of pairs.
  switch (t) {
    case TY_BYT_V: f[0] = {F_BYT, &v->byt_v.vector[i]}; return 1;
    case TY_INT_8_V: f[0] = {F_INT1, &v->int_8_v.vector[i]}; return 1;
    case TY_INT_16_V: f[0] = {F_INT2, &v->int_16_v.vector[i]}; return 1;
    case TY_INT_32_V: f[0] = {F_INT4, &v->int_32_v.vector[i]}; return 1;
    case TY_FLT_6_V: f[0] = {F_FLT6, &v->flt_6_v.vector[i]}; return 1;
    case TY_FLT_15_V: f[0] = {F_FLT15, &v->flt_15_v.vector[i]}; return 1;
    case TY_STR_V: f[0] = {F_STR, &v->str_v.vector[i]}; return 1;
    case TY_CPL_6_V: f[0] = {F_FLT6, &v->cpl_6_v.re_vector[i]}; f[1] = {F_FLT6, &v->cpl_6_v.im_vector[i]}; return 2;
    case TY_CPL_15_V: f[0] = {F_FLT15, &v->cpl_15_v.re_vector[i]}; f[1] = {F_FLT15, &v->cpl_15_v.im_vector[i]}; return 2;
    case TY_INT_32_INT_32_V:
      f[0] = {F_INT4, &v->int_32_int_32_v.i1_vector[i]};
      f[1] = {F_INT4, &v->int_32_int_32_v.i2_vector[i]};
      return 2;
    case TY_FLT_6_FLT_6_V:
      f[0] = {F_FLT6, &v->flt_6_flt_6_v.f1_vector[i]};
      f[1] = {F_FLT6, &v->flt_6_flt_6_v.f2_vector[i]};
      return 2;
    case TY_FLT_15_FLT_15_V:
      f[0] = {F_FLT15, &v->flt_15_flt_15_v.d1_vector[i]};
      f[1] = {F_FLT15, &v->flt_15_flt_15_v.d2_vector[i]};
      return 2;
    case TY_IDX_INT_32_V:
      f[0] = {F_INT4, &v->idx_int_32_v.idx_vector[i]};
      f[1] = {F_INT4, &v->idx_int_32_v.int_vector[i]};
      return 2;
    case TY_IDX_FLT_6_V:
      f[0] = {F_INT4, &v->idx_flt_6_v.idx_vector[i]};
      f[1] = {F_FLT6, &v->idx_flt_6_v.float_vector[i]};
      return 2;
    case TY_IDX_FLT_15_V:
      f[0] = {F_INT4, &v->idx_flt_15_v.idx_vector[i]};
      f[1] = {F_FLT15, &v->idx_flt_15_v.double_vector[i]};
      return 2;
    case TY_STR_STR_V: f[0] = {F_STR, &v->str_str_v.str1[i]}; f[1] = {F_STR, &v->str_str_v.str2[i]}; return 2;
    default: return 0;
  }
}

// The fields of element k of a matrix (the index of an indexed matrix
// element is a natural number).
int matrix_fields(ptype_t t, pval_t* v, long long k, Field f[2]) {
  // Here k is the flat row-major index worked out by read_elements, and both fields of a pair lie
  // in the same array element.
  switch (t) {
    case TY_BYT_M: f[0] = {F_BYT, &v->byt_m.matrix[k]}; return 1;
    case TY_INT_8_M: f[0] = {F_INT1, &v->int_8_m.matrix[k]}; return 1;
    case TY_INT_16_M: f[0] = {F_INT2, &v->int_16_m.matrix[k]}; return 1;
    case TY_INT_32_M: f[0] = {F_INT4, &v->int_32_m.matrix[k]}; return 1;
    case TY_FLT_6_M: f[0] = {F_FLT6, &v->flt_6_m.matrix[k]}; return 1;
    case TY_FLT_15_M: f[0] = {F_FLT15, &v->flt_15_m.matrix[k]}; return 1;
    case TY_CPL_6_M: f[0] = {F_FLT6, &v->cpl_6_m.matrix[k].re}; f[1] = {F_FLT6, &v->cpl_6_m.matrix[k].im}; return 2;
    case TY_CPL_15_M: f[0] = {F_FLT15, &v->cpl_15_m.matrix[k].re}; f[1] = {F_FLT15, &v->cpl_15_m.matrix[k].im}; return 2;
    case TY_INT_32_INT_32_M:
      f[0] = {F_INT4, &v->int_32_int_32_m.matrix[k].i1};
      f[1] = {F_INT4, &v->int_32_int_32_m.matrix[k].i2};
      return 2;
    case TY_FLT_6_FLT_6_M:
      f[0] = {F_FLT6, &v->flt_6_flt_6_m.matrix[k].f1};
      f[1] = {F_FLT6, &v->flt_6_flt_6_m.matrix[k].f2};
      return 2;
    case TY_FLT_15_FLT_15_M:
      f[0] = {F_FLT15, &v->flt_15_flt_15_m.matrix[k].f1};
      f[1] = {F_FLT15, &v->flt_15_flt_15_m.matrix[k].f2};
      return 2;
    case TY_IDX_INT_32_M:
      f[0] = {F_IDX, &v->idx_int_32_m.matrix[k].idx};
      f[1] = {F_INT4, &v->idx_int_32_m.matrix[k].value};
      return 2;
    case TY_IDX_FLT_6_M:
      f[0] = {F_IDX, &v->idx_flt_6_m.matrix[k].idx};
      f[1] = {F_FLT6, &v->idx_flt_6_m.matrix[k].value};
      return 2;
    case TY_IDX_FLT_15_M:
      f[0] = {F_IDX, &v->idx_flt_15_m.matrix[k].idx};
      f[1] = {F_FLT15, &v->idx_flt_15_m.matrix[k].value};
      return 2;
    default: return 0;
  }
}

// Type names in the order in which a type field is matched by prefix.
const struct {
  const char* name;
  ptype_t type;
} type_match_order[] = {
    {"INT_32_INT_32_V", TY_INT_32_INT_32_V}, {"FLT_6_FLT_6_V", TY_FLT_6_FLT_6_V},
    {"FLT_15_FLT_15_V", TY_FLT_15_FLT_15_V}, {"IDX_INT_32_V", TY_IDX_INT_32_V},
    {"IDX_FLT_6_V", TY_IDX_FLT_6_V},         {"IDX_FLT_15_V", TY_IDX_FLT_15_V},
    {"STR_STR_V", TY_STR_STR_V},             {"BYT_V", TY_BYT_V},
    {"INT_8_V", TY_INT_8_V},                 {"INT_16_V", TY_INT_16_V},
    {"INT_32_V", TY_INT_32_V},               {"FLT_6_V", TY_FLT_6_V},
    {"FLT_15_V", TY_FLT_15_V},               {"CPL_6_V", TY_CPL_6_V},
    {"CPL_15_V", TY_CPL_15_V},               {"STR_V", TY_STR_V},
    {"BYT_M", TY_BYT_M},                     {"INT_8_M", TY_INT_8_M},
    {"INT_16_M", TY_INT_16_M},               {"INT_32_M", TY_INT_32_M},
    {"FLT_6_M", TY_FLT_6_M},                 {"FLT_15_M", TY_FLT_15_M},
    {"CPL_6_M", TY_CPL_6_M},                 {"CPL_15_M", TY_CPL_15_M},
    {"INT_32_INT_32_M", TY_INT_32_INT_32_M}, {"FLT_6_FLT_6_M", TY_FLT_6_FLT_6_M},
    {"FLT_15_FLT_15_M", TY_FLT_15_FLT_15_M}, {"IDX_INT_32_M", TY_IDX_INT_32_M},
    {"IDX_FLT_6_M", TY_IDX_FLT_6_M},         {"IDX_FLT_15_M", TY_IDX_FLT_15_M},
    {"BOL", TY_BOL},                         {"INT_32_INT_32", TY_INT_32_INT_32},
    {"FLT_6_FLT_6", TY_FLT_6_FLT_6},         {"FLT_15_FLT_15", TY_FLT_15_FLT_15},
    {"IDX_INT_32", TY_IDX_INT_32},           {"IDX_FLT_6", TY_IDX_FLT_6},
    {"STR_STR", TY_STR_STR},                 {"STR", TY_STRING},
    {"BYT", TY_BYT},                         {"INT_8", TY_INT_8},
    {"INT_16", TY_INT_16},                   {"INT_32", TY_INT_32},
    {"FLT_6", TY_FLT_6},                     {"FLT_15", TY_FLT_15},
    {"CPL_6", TY_CPL_6},                     {"CPL_15", TY_CPL_15},
    {"IDX_FLT_15", TY_IDX_FLT_15},
};

// The first name that is a prefix of the field wins, so a longer name must stand before any name
// it begins with. Were STR listed ahead of STR_STR_V, a STR_STR_V field would be taken for a plain
// string. Text behind the matched name is ignored; an unknown name gives TY_NONE.
ptype_t match_type(const std::string& field) {
  for (const auto& m : type_match_order)
    if (field.compare(0, strlen(m.name), m.name) == 0) return m.type;
  return TY_NONE;
}

// Reads entries from a stream: lines, fields and quoted texts, with the
// header and block comment states that carry from line to line.
class Reader {
public:
  // The stream is borrowed: the Reader never closes it, so it must stay open for as long as
  // entries are read.
  Reader(FILE* fd, bool collect_header) : fd_(fd), collect_header_(collect_header) {}

  // The next entry that parsed (with or without errors), or none at the end.
  pool_item_t* next_entry();

  // The header found, when the file has one.
  bool has_header() const { return header_found_; }
  const std::string& header() const { return header_; }
  // Records the number of the line read last, which for a value spread over several lines is where
  // reading stood, not the key line.
  void error(int code) { errors_.push_back({code, line_no_}); }
  const std::vector<std::pair<int, int>>& errors() const { return errors_; }
  int line_no() const { return line_no_; }

private:
  bool read_line();
  bool next_token(std::string& tok);
  int read_field(std::string& field);
  // Undoes one token only, and only while its line is still the current one, since tok_start_ is
  // an offset into line_. The flag also lets next_entry drop the rest of that line if nobody reads
  // the token again.
  void push_back() {
    pos_ = tok_start_;
    pushed_ = true;
  }
  int parse_line(pool_item_t* item);
  int read_single(pool_item_t* item);
  int read_dimensions(pool_item_t* item);
  int read_elements(pool_item_t* item);
  // Bytes of a regular file not yet read, the rest of the line included;
  // -1 when unknown.
  long long bytes_left() const;
  int read_string_field(const Field& f, bool element, bool* missing);
  bool multiline(size_t open, std::string& text);
  bool brace(char which, int err, int* result, bool* eof);

  FILE* fd_;
  bool collect_header_;
  std::string line_;
  size_t pos_ = 0;
  // End of the usable part of line_. It falls below line_.size() once a line comment has been cut
  // off, which hides the comment from the token readers.
  size_t end_ = 0;
  size_t tok_start_ = 0;
  bool pushed_ = false;
  bool eof_ = false;
  int line_no_ = 0;
  // True until the first empty line or the first line that does not begin with '#'.
  bool header_phase_ = true;
  bool header_found_ = false;
  std::string header_;
  // Pairs of error code and line number, in the order found.
  std::vector<std::pair<int, int>> errors_;
  // Points into the item being parsed and is set anew by parse_line; it must not be used once that
  // item has been handed out or destroyed.
  pcom_t* comment_ = nullptr;
};

bool Reader::read_line() {
  char buf[PP_BUFSIZE];
  int n = pp_fscanf(fd_, buf);
  if (n < 0) {
    eof_ = true;
    return false;
  }
  ++line_no_;
  line_.assign(buf, static_cast<size_t>(n));
  pos_ = 0;
  end_ = line_.size();
  tok_start_ = 0;
  return true;
}

// Stays within the current line and gives false at end_. read_field is the one that moves on to
// further lines, so key, type, dimensions and plain single values have to share one line.
bool Reader::next_token(std::string& tok) {
  while (pos_ < end_ && is_blank(line_[pos_])) ++pos_;
  if (pos_ >= end_) return false;
  tok_start_ = pos_;
  while (pos_ < end_ && !is_blank(line_[pos_])) ++pos_;
  tok.assign(line_, tok_start_, pos_ - tok_start_);
  return true;
}

// The next numeric field, reading on over lines; a field beginning with '#'
// discards the rest of its line. 0, or -1 at the end of the file.
int Reader::read_field(std::string& field) {
  pushed_ = false;
  for (;;) {
    if (next_token(field)) {
      if (field[0] != '#') return 0;
      pos_ = end_;
      continue;
    }
    if (!read_line()) return -1;
  }
}

// Checks that the next field begins with the brace; when not, records the
// error and pushes the field back. eof is set when there is no field.
bool Reader::brace(char which, int err, int* result, bool* eof) {
  std::string f;
  *eof = false;
  if (read_field(f) != 0) {
    *eof = true;
    error(PE_MISSING_ARGUMENT);
    return false;
  }
  // Only the first character is compared, and the whole token is consumed with it. On a mismatch
  // the token is pushed back, so a missing opening brace costs an error but not the first value.
  if (f[0] == which) {
    *result = 0;
    return true;
  }
  error(err);
  push_back();
  *result = -1;
  return false;
}

// Collects a multi-line text whose three opening quotes stand at open in the
// current line, up to and including the closing three quotes; the cursor
// then stands behind them. Empty lines inside the text are kept. False at
// the end of the file.
bool Reader::multiline(size_t open, std::string& text) {
  // The search starts behind the opening quotes, so they cannot count as the closing ones. Six
  // quotes in a row at open 0 give close 3 and a text of 6 characters, an empty string with its
  // quotes.
  size_t close = closing_triple(line_, open + 3, open + 3);
  if (close != std::string::npos) {
    text.assign(line_, open, close + 3 - open);
    pos_ = close + 3;
    return true;
  }
  // Takes the whole line and not just up to end_, because a '#' inside the open text belongs to
  // the text.
  text.assign(line_, open, std::string::npos);
  for (;;) {
    if (!read_line()) return false;
    size_t c = closing_triple(line_, 0, 0);
    std::string part = c == std::string::npos ? line_ : line_.substr(0, c + 3);
    // The 1 stands for the newline put between lines. A line that does not fit is left out with an
    // error, but reading goes on to the closing quotes, so that the rest of the text is not parsed
    // as entries.
    if (text.size() + 1 + part.size() > static_cast<size_t>(PP_BUFSIZE - 1)) {
      error(PE_MAX_STRING);
    } else {
      text += '\n';
      text += part;
    }
    if (c != std::string::npos) {
      pos_ = c + 3;
      end_ = line_.size();
      return true;
    }
  }
}

// Reads one quoted text into the field. For a vector element the text may
// begin on the next line. Returns 0 for an accepted text, -1 otherwise;
// *missing tells that no field was there (error 5 recorded), or that the
// field was a closing brace (error 2 recorded, pushed back).
int Reader::read_string_field(const Field& f, bool element, bool* missing) {
  *missing = false;
  while (pos_ < end_ && is_blank(line_[pos_])) ++pos_;
  if (pos_ >= end_) {
    // Just one further line is tried for an element, and an empty one counts as a missing field. A
    // single value may not begin on another line at all.
    if (!element || !read_line() || line_.empty()) {
      error(PE_MISSING_ARGUMENT);
      *missing = true;
      return -1;
    }
    while (pos_ < end_ && is_blank(line_[pos_])) ++pos_;
    if (pos_ >= end_) {
      error(PE_MISSING_ARGUMENT);
      *missing = true;
      return -1;
    }
  }
  tok_start_ = pos_;
  // An unquoted closing brace means the vector holds fewer texts than declared. A quoted "}"
  // begins with a quote and is read as a normal text.
  if (element && line_[pos_] == '}') {
    error(PE_FEW_FIELDS);
    pos_ = tok_start_;
    pushed_ = true;
    *missing = true;
    return -1;
  }
  std::string text;
  bool multi = line_.compare(pos_, 3, "\"\"\"") == 0;
  if (multi) {
    if (!multiline(pos_, text)) {
      error(PE_MISSING_ARGUMENT);
      *missing = true;
      return -1;
    }
    // A single value's line comment follows the closing quotes.
    if (!element && comment_) {
      // parse_line could not see this comment while the text was still open at the end of the key
      // line, so it is looked for again from behind the closing quotes. Moving end_ to it keeps
      // the second text of a pair from running into the comment.
      size_t c = find_line_comment(line_, pos_);
      if (c != std::string::npos) {
        pp_free(comment_->line_comment);
        comment_->line_comment = pp_strdup(line_.c_str() + c);
        end_ = c;
      }
    }
  } else if (line_[pos_] == '"') {
    // A token that ends with an unescaped quote is the whole field, quotes
    // inside it included; otherwise the text runs on to the next one.
    size_t tok_end = pos_;
    while (tok_end < end_ && !is_blank(line_[tok_end])) ++tok_end;
    size_t stop;
    // The length test keeps a lone quote from serving as both opening and closing quote. "a"b" is
    // one token ending in a quote and is taken whole; "a b" starts with the token "a, so the
    // closing quote is searched for instead.
    if (tok_end - pos_ >= 2 && line_[tok_end - 1] == '"' && !escaped(line_, tok_end - 1, pos_ + 1)) {
      stop = tok_end;
    } else {
      size_t close = closing_quote(line_, pos_ + 1, pos_ + 1);
      stop = close == std::string::npos ? end_ : close + 1;
    }
    if (stop > end_) stop = end_;
    text.assign(line_, pos_, stop - pos_);
    pos_ = stop;
  } else {
    while (pos_ < end_ && !is_blank(line_[pos_])) ++pos_;
    text.assign(line_, tok_start_, pos_ - tok_start_);
  }
  if (!check_field(f, text.c_str())) {
    error(PE_TYPE_MISMATCH);
    return -1;
  }
  return 0;
}

// The first failing field ends the entry with -1. Only a text in triple quotes may go past the key
// line, and a second text is then read from the line on which the first one closed.
int Reader::read_single(pool_item_t* item) {
  Field f[2];
  int n = single_fields(item->type, &item->value, f);
  for (int i = 0; i < n; ++i) {
    if (f[i].kind == F_STR) {
      bool missing;
      if (read_string_field(f[i], false, &missing) != 0) return -1;
      continue;
    }
    std::string tok;
    if (!next_token(tok)) {
      error(PE_MISSING_ARGUMENT);
      return -1;
    }
    if (!check_field(f[i], tok.c_str())) {
      error(PE_TYPE_MISMATCH);
      return -1;
    }
  }
  return 0;
}

int Reader::read_dimensions(pool_item_t* item) {
  pval_t* v = &item->value;
  int* dims[4];
  int nd;
  // The bounds of all vector types are written through byt_v and those of all matrix types through
  // byt_m. This needs the bound members to lie at the same place in every vector struct, and
  // likewise in every matrix struct.
  if (pp_is_vector(item->type)) {
    dims[0] = &v->byt_v.start_idx;
    dims[1] = &v->byt_v.n;
    nd = 2;
  } else {
    dims[0] = &v->byt_m.start_row_idx;
    dims[1] = &v->byt_m.rows;
    dims[2] = &v->byt_m.start_col_idx;
    dims[3] = &v->byt_m.cols;
    nd = 4;
  }
  for (int i = 0; i < nd; ++i) {
    std::string tok;
    if (!next_token(tok)) {
      error(PE_MISSING_ARGUMENT);
      return -1;
    }
    // Even positions are start indices, odd ones are counts. For a matrix, 1 2 1 3 means rows from
    // 1, 2 rows, columns from 1, 3 columns.
    bool ok = (i % 2 == 0) ? check_start_idx(tok.c_str(), dims[i]) : check_idx(tok.c_str(), dims[i]);
    if (!ok) {
      error(PE_INVALID_INDEX);
      return -1;
    }
  }
  return 0;
}

long long Reader::bytes_left() const {
  struct stat st;
  // ftello gives the position behind the line last handed out, not how far stdio has buffered, so
  // the unread part of the current line is added back. With 100 bytes in the file, position 60 and
  // 5 characters left on the line the answer is 45.
  const long long at = static_cast<long long>(ftello(fd_));
  if (at < 0 || fstat(fileno(fd_), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size) - at + static_cast<long long>(end_ - pos_);
}

int Reader::read_elements(pool_item_t* item) {
  ptype_t t = item->type;
  pval_t* v = &item->value;
  bool matrix = pp_is_matrix(t);
  long long count = pp_value_count(v, t);
  // Every value and every matrix row (its brace) takes a byte of the file
  // at least: a declared size beyond what is left of it cannot be there,
  // and is neither allocated nor walked.
  const long long left = bytes_left();
  // Rows are checked besides the count because with 0 columns the product is 0 while the loop
  // below would still walk every row.
  const long long declared_rows = matrix ? v->byt_m.rows : 1;
  if (left >= 0 && (count > left || declared_rows > left)) {
    error(PE_INVALID_INDEX);
    return -1;
  }
  pp_array_ref refs[2];
  int na = pp_value_arrays(v, t, refs);
  for (int a = 0; a < na; ++a) {
    // Arrays that are not PLAIN hold string pointers, so their element size is that of a pointer.
    size_t elem = refs[a].kind == pp_array_ref::PLAIN ? refs[a].elem : sizeof(char*);
    void* p = nullptr;
    if (count > 0) {
      p = pp_alloc_array(count, elem);
      if (!p) {
        error(PE_INVALID_INDEX);
        return -1;
      }
      // Elements that are never reached stay zero or null, and check_field can release the old
      // string of an element before storing the new one.
      memset(p, 0, static_cast<size_t>(count) * elem);
    }
    *refs[a].ptr = p;
  }
  // Holds the outcome of the last brace or accepted field, not of the whole value: an accepted one
  // sets it back to 0. With n = 2, { 1 } records too few fields yet returns 0, so the entry is
  // kept with its second element zero. { 1 2 3 } meets 3 where the closing brace should be and
  // returns -1, so the entry is dropped.
  int result = 0;
  bool eof = false;
  brace('{', PE_MISSING_OPEN, &result, &eof);
  // Nothing of the value was there, so the entry fails. At the later ends of file the result
  // reached so far is returned instead, which can keep a partly read value.
  if (eof) return -1;
  long long rows = matrix ? v->byt_m.rows : 1;
  long long cols = matrix ? v->byt_m.cols : count;
  for (long long r = 0; r < rows; ++r) {
    if (matrix) {
      brace('{', PE_MISSING_OPEN, &result, &eof);
      if (eof) return result;
    }
    for (long long c = 0; c < cols; ++c) {
      Field f[2];
      // Row-major: with 3 columns, row 1 and column 2 give element 5.
      long long k = r * cols + c;
      int nf = matrix ? matrix_fields(t, v, k, f) : vector_fields(t, v, k, f);
      for (int i = 0; i < nf; ++i) {
        if (f[i].kind == F_STR) {
          bool missing;
          int rc = read_string_field(f[i], true, &missing);
          if (missing) return result;
          if (rc == 0) result = 0;
          continue;
        }
        std::string tok;
        if (read_field(tok) != 0) {
          error(PE_MISSING_ARGUMENT);
          return result;
        }
        if (tok[0] == '}') {
          error(PE_FEW_FIELDS);
          push_back();
          return result;
        }
        if (check_field(f[i], tok.c_str()))
          result = 0;
        else
          error(PE_TYPE_MISMATCH);
      }
    }
    if (matrix) {
      brace('}', PE_MISSING_CLOSE, &result, &eof);
      if (eof) return result;
    }
  }
  brace('}', PE_MISSING_CLOSE, &result, &eof);
  return result;
}

// Parses a key line into item; 0 or -1.
int Reader::parse_line(pool_item_t* item) {
  comment_ = &item->comment;
  std::string key, type;
  if (!next_token(key)) return -1;
  size_t after_key = pos_;
  // Searched from behind the key, so a '#' within the key does no harm. The comment is cut before
  // the type is read, so no later field on this line can take it in.
  size_t c = find_line_comment(line_, after_key);
  if (c != std::string::npos) {
    pp_free(item->comment.line_comment);
    item->comment.line_comment = pp_strdup(line_.c_str() + c);
    end_ = c;
  }
  // A line with a key but no type fails without recording an error.
  if (!next_token(type)) return -1;
  pp_free(item->key);
  item->key = pp_strdup(key.c_str());
  if (!item->key) return -1;
  item->type = match_type(type);
  if (item->type == TY_NONE) {
    error(PE_TYPE_MISMATCH);
    return -1;
  }
  if (!pp_is_vector(item->type) && !pp_is_matrix(item->type)) return read_single(item);
  if (read_dimensions(item) != 0) return -1;
  return read_elements(item);
}

pool_item_t* new_item() {
  pool_item_t* it = static_cast<pool_item_t*>(pp_malloc(sizeof(pool_item_t)));
  if (!it) return nullptr;
  initialize_pool_item(it);
  // The value must be zero before parsing: a half-read entry is released through
  // destroy_pool_item, and check_field frees the old string pointer before it stores a new one.
  memset(&it->value, 0, sizeof it->value);
  return it;
}

// Each entry starts on a fresh line, so whatever the last one left on its line is not read. The
// item is made early when a block comment comes first, and the caller owns the item returned.
pool_item_t* Reader::next_entry() {
  pool_item_t* item = nullptr;
  bool block_open = false;
  std::string block;
  while (!eof_) {
    if (pushed_) {
      // The rest of the line on which the previous entry stopped is dropped.
      pushed_ = false;
      pos_ = end_ = line_.size();
      continue;
    }
    if (!read_line()) break;
    if (header_phase_) {
      // Leading '#' lines become the header only if an empty line ends them. The lines "# a", "#
      // b" and an empty one give a header of two lines; an empty first line means there is none.
      if (line_.empty()) {
        header_phase_ = false;
        if (!header_.empty()) header_found_ = true;
        continue;
      }
      if (line_[0] == '#') {
        if (header_.size() + (header_.empty() ? 0 : 1) + line_.size() > static_cast<size_t>(PP_BUFSIZE - 1)) {
          error(PE_MAX_STRING);
        } else {
          if (!header_.empty()) header_ += '\n';
          header_ += line_;
        }
        continue;
      }
      header_phase_ = false;
      header_.clear();
    }
    // Empty lines do not end a block comment: '#' lines on both sides of one are joined into the
    // same block.
    if (line_.empty()) continue;
    if (line_[0] == '#') {
      if (!block_open) {
        block_open = true;
        block.clear();
        if (!item) item = new_item();
      }
      if (block.size() + line_.size() + 1 > static_cast<size_t>(PP_BUFSIZE - 1)) {
        error(PE_MAX_STRING);
      } else {
        block += line_;
        block += '\n';
      }
      continue;
    }
    if (!item) item = new_item();
    if (!item) {
      pperrno = PPERR_NOMEM;
      return nullptr;
    }
    if (block_open) {
      block_open = false;
      if (!item->comment.block_comment) item->comment.block_comment = pp_strdup(block.c_str());
    }
    if (parse_line(item) == 0) return item;
    destroy_pool_item(item);
    item = nullptr;
  }
  // Reached at the end of the file, where an item made for a block comment with no key line after
  // it is released.
  destroy_pool_item(item);
  return nullptr;
}

// Turns the collected errors into the caller's array, ended by the end
// entry; -1 when it cannot be made.
int hand_out_errors(const Reader& r, parserr_t** errors) {
  if (!errors) return -1;
  const auto& e = r.errors();
  parserr_t* list = static_cast<parserr_t*>(pp_alloc_array(static_cast<long long>(e.size()) + 1, sizeof(parserr_t)));
  if (!list) return -1;
  for (size_t i = 0; i < e.size(); ++i) {
    list[i].err_code = e[i].first;
    list[i].line_number = e[i].second;
    list[i].err_text = pp_strdup(parse_error_text[e[i].first]);
  }
  // The end entry has code 0, which is also the index of a real text. Line number 0 and the null
  // text tell it apart, since recorded errors have lines from 1 up.
  list[e.size()] = {0, 0, nullptr};
  *errors = list;
  return 0;
}

// One scan at a time for the whole process: starting another replaces the reader of the first.
std::unique_ptr<Reader> scan_reader;

}  // namespace

// Entries that parsed go into the table even when others had errors, so after -1 with PPERR_PARSE
// the pool can be partly filled. An item belongs to the table once insert_item accepts it. A null
// stream counts as nothing to read and gives 0.
int read_file(FILE* fd, pool_descr_t* descr, parserr_t** errors, pkey_t* key) {
  if (!fd) {
    dtrace("empty stream for fdopen");
    return 0;
  }
  if (!descr) return -1;
  try {
    Reader r(fd, true);
    // An empty key means no filter. With a filter every entry is still parsed, so errors in other
    // entries are reported too.
    const char* filter = (key && *key) ? *key : nullptr;
    while (pool_item_t* item = r.next_entry()) {
      if (filter && strcmp(item->key, filter) != 0) {
        destroy_pool_item(item);
        continue;
      }
      // The first entry of a key stays in the table and later ones are dropped with an error.
      if (check_key_is_present(descr, item->key)) {
        r.error(PE_REPEATED_KEY);
        destroy_pool_item(item);
        continue;
      }
      if (!insert_item(descr, hash(item->key, descr->prime), item)) {
        destroy_pool_item(item);
        pperrno = PPERR_NOMEM;
        return -1;
      }
    }
    if (r.has_header()) {
      char* h = pp_strdup(r.header().c_str());
      if (h) {
        pp_free(descr->header_comment);
        descr->header_comment = h;
      }
    } else if (!filter) {
      pp_free(descr->header_comment);
      descr->header_comment = nullptr;
    }
    if (r.errors().empty()) return 0;
    pperrno = PPERR_PARSE;
    hand_out_errors(r, errors);
    return -1;
  } catch (...) {
    pperrno = PPERR_NOMEM;
    return -1;
  }
}

// The result tells whether a first item was found. On false *stream may still be set, for a file
// without entries for instance, and end_scan_file is then needed to close it.
bool_t init_scan_file(pool_descr_t* descr, pool_item_t** item, FILE** stream) {
  if (stream) *stream = nullptr;
  if (!descr || !descr->path || !item || !stream) return pp_false;
  FILE* f = fopen(descr->path, "r");
  if (!f) {
    dtrace("empty stream for freopen");
    return pp_false;
  }
  *stream = f;
  try {
    scan_reader.reset(new Reader(f, false));
  } catch (...) {
    return pp_false;
  }
  return scan_file(f, descr, item);
}

// The stream is only tested for null; reading goes on from the one given to init_scan_file,
// wherever that scan stands. The caller owns each item. Syntax errors are not handed out here, and
// entries that fail are passed over.
bool_t scan_file(FILE* fd, pool_descr_t*, pool_item_t** item) {
  if (!fd || !item) {
    dtrace("empty stream for scan");
    return pp_false;
  }
  if (!scan_reader) return pp_false;
  try {
    *item = scan_reader->next_entry();
  } catch (...) {
    *item = nullptr;
  }
  return *item ? pp_true : pp_false;
}

void end_scan_file(FILE* stream) {
  // The reader goes first because it holds the stream without owning it. After this scan_file
  // gives false until a new scan is started.
  scan_reader.reset();
  if (stream) fclose(stream);
}
