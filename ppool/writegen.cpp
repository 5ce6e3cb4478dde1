/*
 * Forms the text of a pool's file and writes it. write_file opens the target, sets the key column
 * width, collects and sorts the items, and passes them to write_header_and_items, which writes the
 * header and then calls write_pool_item for each. An item is built in a string by key_line_start
 * and value_text and checked for line length before any of it reaches the stream. The expressible
 * tests refuse keys and comments that the format cannot hold. The key column width is file-wide
 * state, so it must be set before items are written.
 */
#include "ppool/writegen.h"

#include <cstdarg>
#include <cstring>

#include "ppool/util.h"
#include "ppool/valarrays.h"

// The type code is the index, so the order has to match ptype_t. The last five names can be looked
// up, but value_text has no form for them.
const char* const ptypevals[53] = {
    "",
    "BOL", "STR", "BYT", "INT_8", "INT_16", "INT_32", "FLT_6", "FLT_15", "CPL_6", "CPL_15",
    "INT_32_INT_32", "FLT_6_FLT_6", "FLT_15_FLT_15", "IDX_INT_32", "IDX_FLT_6", "IDX_FLT_15", "STR_STR",
    "BYT_V", "INT_8_V", "INT_16_V", "INT_32_V", "FLT_6_V", "FLT_15_V", "CPL_6_V", "CPL_15_V", "STR_V",
    "INT_32_INT_32_V", "FLT_6_FLT_6_V", "FLT_15_FLT_15_V", "IDX_INT_32_V", "IDX_FLT_6_V", "IDX_FLT_15_V",
    "STR_STR_V",
    "BYT_M", "INT_8_M", "INT_16_M", "INT_32_M", "FLT_6_M", "FLT_15_M", "CPL_6_M", "CPL_15_M",
    "INT_32_INT_32_M", "FLT_6_FLT_6_M", "FLT_15_FLT_15_M", "IDX_INT_32_M", "IDX_FLT_6_M", "IDX_FLT_15_M",
    "UINT_8", "UINT_16", "UINT_32", "FLT_128", "CPL_128"};

// Length of the longest key, used by key_line_start to align the types. Until it is set it is 0,
// and each key is then followed by a single blank.
static int current_max_key_len = 0;

void set_current_max_key_len(pool_descr_t* descr) { current_max_key_len = get_longer_key_len(descr); }
int get_current_max_key_len() { return current_max_key_len; }

const char* ptype2str(ptype_t type) {
  if (type < 1 || type > 52) return nullptr;
  return ptypevals[type];
}

int write_buffer(FILE* fd, const char* text) {
  if (!text) return 0;
  size_t n = strlen(text);
  if (fwrite(text, 1, n, fd) != n) {
    dtrace("Not able to write");
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// What the format can express

// Each line of text begins with '#' and none is empty; a final newline is
// allowed when trailing_newline_ok.
static bool comment_lines_ok(const char* text, bool trailing_newline_ok) {
  if (!text || !*text) return false;
  size_t len = strlen(text);
  if (text[len - 1] == '\n') {
    if (!trailing_newline_ok) return false;
    // The final newline is left out of the checks below, so "#a" plus newline is seen as one line
    // of length 2 and not as a line followed by an empty one.
    --len;
  }
  size_t start = 0;
  // start may equal len: for "#a" with two newlines, len becomes 3 and start is 3 after the first
  // line, and this extra round finds the empty line and refuses it.
  while (start <= len) {
    const char* nl = static_cast<const char*>(memchr(text + start, '\n', len - start));
    size_t end = nl ? static_cast<size_t>(nl - text) : len;
    if (end == start || text[start] != '#' || end - start > static_cast<size_t>(PP_MAX_LINE)) return false;
    if (!nl) break;
    start = end + 1;
  }
  return len <= static_cast<size_t>(PP_BUFSIZE - 1);
}

bool pp_key_expressible(const char* key) {
  // A leading '#' would make the item look like a comment line, and a blank or line end inside the
  // key would break it off early.
  if (!key || !*key || key[0] == '#') return false;
  for (const char* p = key; *p; ++p)
    if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') return false;
  return true;
}

// An empty header is written as its two line ends alone and reads back as
// no header.
bool pp_header_expressible(const char* header) { return !header || !*header || comment_lines_ok(header, false); }

bool pp_comment_expressible(const pcom_t* c) {
  if (!c) return true;
  if (c->block_comment && !comment_lines_ok(c->block_comment, true)) return false;
  if (c->line_comment) {
    const char* l = c->line_comment;
    // Evaluated left to right, so l[1] is read only after l[0] proved to be a blank; an empty text
    // ends at the first test. " # unit" passes, "# unit" does not.
    if (l[0] != ' ' || l[1] != '#' || strchr(l, '\n') || strchr(l, '\r')) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Text of one item

namespace {

void appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Each call must produce at most 127 characters, as longer output is cut. The longest uses here,
// four ints or two %.14E numbers with their tabs, stay below 60.
void appendf(std::string& out, const char* fmt, ...) {
  char buf[128];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n > 0) out.append(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

// The quoted form of a text: backslashes doubled, quotes escaped, framed by
// one quote at each end, or three when the text holds a newline.
bool add_quoted(std::string& out, const char* text) {
  if (!text) return false;
  // A newline is written as it is, not escaped, which is why such a text needs the longer frame.
  // The text a"b becomes "a\"b".
  bool multi = strchr(text, '\n') != nullptr;
  std::string q = multi ? "\"\"\"" : "\"";
  size_t start = out.size();
  out += q;
  for (const char* p = text; *p; ++p) {
    if (*p == '\\')
      out += "\\\\";
    else if (*p == '"')
      out += "\\\"";
    else
      out += *p;
  }
  out += q;
  // The reader holds a whole quoted text in one buffer.
  return out.size() - start <= static_cast<size_t>(PP_BUFSIZE - 1);
}

// The comment starts with its own blank, as pp_comment_expressible demands, so none is added
// between it and a closing quote.
void add_line_comment(std::string& out, const pcom_t* c) {
  if (c && c->line_comment) out += c->line_comment;
}


// The fields of element i of a vector, two-field elements separated by a tab.
bool vector_element(std::string& out, ptype_t t, const pval_t* v, long long i) {
  // Expects i below the count and arrays that are present, which value_text checks beforehand.
  // Floats get 6 significant digits and doubles 15; finite8 in ppool/typechk.cpp tries the same
  // %.14E, so a change of digits here has to be made there too.
  switch (t) {
    case TY_BYT_V: appendf(out, "%d", static_cast<int>(v->byt_v.vector[i])); return true;
    case TY_INT_8_V: appendf(out, "%d", static_cast<int>(v->int_8_v.vector[i])); return true;
    case TY_INT_16_V: appendf(out, "%d", static_cast<int>(v->int_16_v.vector[i])); return true;
    case TY_INT_32_V: appendf(out, "%d", v->int_32_v.vector[i]); return true;
    case TY_FLT_6_V: appendf(out, "%.5E", static_cast<double>(v->flt_6_v.vector[i])); return true;
    case TY_FLT_15_V: appendf(out, "%.14E", v->flt_15_v.vector[i]); return true;
    case TY_CPL_6_V:
      appendf(out, "%.5E\t%.5E", static_cast<double>(v->cpl_6_v.re_vector[i]), static_cast<double>(v->cpl_6_v.im_vector[i]));
      return true;
    case TY_CPL_15_V: appendf(out, "%.14E\t%.14E", v->cpl_15_v.re_vector[i], v->cpl_15_v.im_vector[i]); return true;
    case TY_INT_32_INT_32_V:
      appendf(out, "%d\t%d", v->int_32_int_32_v.i1_vector[i], v->int_32_int_32_v.i2_vector[i]);
      return true;
    case TY_FLT_6_FLT_6_V:
      appendf(out, "%.5E\t%.5E", static_cast<double>(v->flt_6_flt_6_v.f1_vector[i]),
              static_cast<double>(v->flt_6_flt_6_v.f2_vector[i]));
      return true;
    case TY_FLT_15_FLT_15_V:
      appendf(out, "%.14E\t%.14E", v->flt_15_flt_15_v.d1_vector[i], v->flt_15_flt_15_v.d2_vector[i]);
      return true;
    case TY_IDX_INT_32_V: appendf(out, "%d\t%d", v->idx_int_32_v.idx_vector[i], v->idx_int_32_v.int_vector[i]); return true;
    case TY_IDX_FLT_6_V:
      appendf(out, "%d\t%.5E", v->idx_flt_6_v.idx_vector[i], static_cast<double>(v->idx_flt_6_v.float_vector[i]));
      return true;
    case TY_IDX_FLT_15_V:
      appendf(out, "%d\t%.14E", v->idx_flt_15_v.idx_vector[i], v->idx_flt_15_v.double_vector[i]);
      return true;
    case TY_STR_V: return add_quoted(out, v->str_v.vector[i]);
    case TY_STR_STR_V:
      if (!add_quoted(out, v->str_str_v.str1[i])) return false;
      out += "   ";
      return add_quoted(out, v->str_str_v.str2[i]);
    default: return false;
  }
}

bool matrix_element(std::string& out, ptype_t t, const pval_t* v, long long k) {
  switch (t) {
    case TY_BYT_M: appendf(out, "%d", static_cast<int>(v->byt_m.matrix[k])); return true;
    case TY_INT_8_M: appendf(out, "%d", static_cast<int>(v->int_8_m.matrix[k])); return true;
    case TY_INT_16_M: appendf(out, "%d", static_cast<int>(v->int_16_m.matrix[k])); return true;
    case TY_INT_32_M: appendf(out, "%d", v->int_32_m.matrix[k]); return true;
    case TY_FLT_6_M: appendf(out, "%.5E", static_cast<double>(v->flt_6_m.matrix[k])); return true;
    case TY_FLT_15_M: appendf(out, "%.14E", v->flt_15_m.matrix[k]); return true;
    case TY_CPL_6_M: {
      const ty_cpl6& e = v->cpl_6_m.matrix[k];
      appendf(out, "%.5E\t%.5E", static_cast<double>(e.re), static_cast<double>(e.im));
      return true;
    }
    case TY_CPL_15_M: {
      const ty_cpl15& e = v->cpl_15_m.matrix[k];
      appendf(out, "%.14E\t%.14E", e.re, e.im);
      return true;
    }
    case TY_INT_32_INT_32_M: {
      const ty_int_32_int_32& e = v->int_32_int_32_m.matrix[k];
      appendf(out, "%d\t%d", e.i1, e.i2);
      return true;
    }
    case TY_FLT_6_FLT_6_M: {
      const ty_flt_6_flt_6& e = v->flt_6_flt_6_m.matrix[k];
      appendf(out, "%.5E\t%.5E", static_cast<double>(e.f1), static_cast<double>(e.f2));
      return true;
    }
    case TY_FLT_15_FLT_15_M: {
      const ty_flt_15_flt_15& e = v->flt_15_flt_15_m.matrix[k];
      appendf(out, "%.14E\t%.14E", e.f1, e.f2);
      return true;
    }
    case TY_IDX_INT_32_M: {
      const ty_idx_int_32& e = v->idx_int_32_m.matrix[k];
      appendf(out, "%d\t%d", e.idx, e.value);
      return true;
    }
    case TY_IDX_FLT_6_M: {
      const ty_idx_flt_6& e = v->idx_flt_6_m.matrix[k];
      appendf(out, "%d\t%.5E", e.idx, static_cast<double>(e.value));
      return true;
    }
    case TY_IDX_FLT_15_M: {
      const ty_idx_flt_15& e = v->idx_flt_15_m.matrix[k];
      appendf(out, "%d\t%.14E", e.idx, e.value);
      return true;
    }
    default: return false;
  }
}

// The fields of a single value, each number followed by two tabs.
bool single_value(std::string& out, ptype_t t, const pval_t* v) {
  switch (t) {
    case TY_BOL: out += v->bol.value != 0 ? "TRUE\t\t" : "FALSE\t\t"; return true;
    case TY_STRING: return add_quoted(out, v->string.value);
    case TY_BYT: appendf(out, "%d\t\t", static_cast<int>(v->byt.value)); return true;
    case TY_INT_8: appendf(out, "%d\t\t", static_cast<int>(v->int_8.value)); return true;
    case TY_INT_16: appendf(out, "%d\t\t", static_cast<int>(v->int_16.value)); return true;
    case TY_INT_32: appendf(out, "%d\t\t", v->int_32.value); return true;
    case TY_FLT_6: appendf(out, "%.5E\t\t", static_cast<double>(v->flt_6.value)); return true;
    case TY_FLT_15: appendf(out, "%.14E\t\t", v->flt_15.value); return true;
    case TY_CPL_6:
      appendf(out, "%.5E\t\t%.5E\t\t", static_cast<double>(v->cpl_6.re), static_cast<double>(v->cpl_6.im));
      return true;
    case TY_FLT_6_FLT_6:
      appendf(out, "%.5E\t\t%.5E\t\t", static_cast<double>(v->flt_6_flt_6.f1), static_cast<double>(v->flt_6_flt_6.f2));
      return true;
    case TY_CPL_15: appendf(out, "%.14E\t\t%.14E\t\t", v->cpl_15.re, v->cpl_15.im); return true;
    case TY_FLT_15_FLT_15: appendf(out, "%.14E\t\t%.14E\t\t", v->flt_15_flt_15.f1, v->flt_15_flt_15.f2); return true;
    case TY_INT_32_INT_32: appendf(out, "%d\t\t%d\t\t", v->int_32_int_32.i1, v->int_32_int_32.i2); return true;
    case TY_IDX_INT_32: appendf(out, "%d\t\t%d\t\t", v->idx_int_32.idx, v->idx_int_32.value); return true;
    case TY_IDX_FLT_6: appendf(out, "%d\t\t%.5E\t\t", v->idx_flt_6.idx, static_cast<double>(v->idx_flt_6.value)); return true;
    case TY_IDX_FLT_15: appendf(out, "%d\t\t%.14E\t\t", v->idx_flt_15.idx, v->idx_flt_15.value); return true;
    case TY_STR_STR:
      if (!add_quoted(out, v->str_str.str1)) return false;
      out += "   ";
      return add_quoted(out, v->str_str.str2);
    default: return false;
  }
}

// The value part of an item: fields, line comment and the line ends.
bool value_text(std::string& out, ptype_t t, const pval_t* v, const pcom_t* c) {
  if (t < TY_BOL || t > TY_IDX_FLT_15_M || !v) return false;
  if (pp_is_vector(t)) {
    // byt_v stands for every vector record here, since they begin with the same start index and
    // count.
    int n = v->byt_v.n;
    if (n < 0) return false;
    // Start index 1 with the ints 5 and 7 gives a line with 1, 2 and the line comment, then an
    // opening brace, 5 and 7 on lines of their own and the closing brace. An empty vector has the
    // two braces alone.
    appendf(out, "%d\t\t%d\t\t", v->byt_v.start_idx, n);
    add_line_comment(out, c);
    out += "\n\t\t{";
    pp_array_ref refs[2];
    // The array pointers are tested once before the loop, because vector_element indexes them
    // without a look. The cast only fits the signature; this function changes nothing through
    // refs.
    int na = pp_value_arrays(const_cast<pval_t*>(v), t, refs);
    for (int a = 0; a < na; ++a)
      if (n > 0 && !*refs[a].ptr) return false;
    for (long long i = 0; i < n; ++i) {
      out += "\n\t\t\t";
      if (!vector_element(out, t, v, i)) return false;
    }
    out += "\n\t\t}\n\n";
    return true;
  }
  if (pp_is_matrix(t)) {
    const ty_byt_m& m = v->byt_m;  // the common leading fields of every matrix record
    if (m.rows < 0 || m.cols < 0) return false;
    appendf(out, "%d\t\t%d\t\t%d\t\t%d\t\t", m.start_row_idx, m.rows, m.start_col_idx, m.cols);
    add_line_comment(out, c);
    out += "\n\t\t{";
    // A matrix with 0 rows or 0 columns needs no array.
    if (pp_value_count(v, t) > 0 && !m.matrix) return false;
    for (long long i = 0; i < m.rows; ++i) {
      out += "\n\t\t\t{";
      for (long long j = 0; j < m.cols; ++j) {
        out += "\n\t\t\t\t";
        // Elements lie row after row in one flat array: with 3 columns, row 1 and column 2 give
        // element 5. i is a long long, so the product is formed in that width.
        if (!matrix_element(out, t, v, i * m.cols + j)) return false;
      }
      out += "\n\t\t\t}";
    }
    out += "\n\t\t}\n\n";
    return true;
  }
  if (!single_value(out, t, v)) return false;
  add_line_comment(out, c);
  out += "\n\n";
  return true;
}

// No physical line of the text is longer than the reader takes.
bool lines_fit(const std::string& s) {
  // Covers every line of the text passed in, those inside multi-line quoted texts included. A
  // final newline leaves start at the size and ends the loop.
  size_t start = 0;
  while (start < s.size()) {
    size_t nl = s.find('\n', start);
    size_t end = nl == std::string::npos ? s.size() : nl;
    if (end - start > static_cast<size_t>(PP_MAX_LINE)) return false;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return true;
}

bool put(FILE* fd, const std::string& s) { return fwrite(s.data(), 1, s.size(), fd) == s.size(); }

// The key and its blanks up to the key column, the type name, blanks up to
// 15 characters and a tab.
void key_line_start(std::string& out, const char* key, ptype_t type) {
  int width = current_max_key_len + 2;
  // The cap keeps one very long key from pushing all types to the right. With a longest key of 10
  // the width is 12 and a 4-character key gets 8 blanks; a key of 67 characters or more gets one.
  if (width > 67) width = 67;
  out += key;
  int klen = static_cast<int>(strlen(key));
  out.append(klen >= width ? 1 : static_cast<size_t>(width - klen), ' ');
  const char* name = ptypevals[type];
  out += name;
  int tlen = static_cast<int>(strlen(name));
  // INT_8 gets 10 blanks, FLT_15_FLT_15_V with its 15 characters none; the tab follows in both
  // cases.
  if (tlen < 15) out.append(static_cast<size_t>(15 - tlen), ' ');
  out += '\t';
}

}  // namespace

int write_block_comment_value(FILE* fd, pcom_t* comment) {
  if (!comment || !comment->block_comment) return 0;
  std::string s = comment->block_comment;
  // Gives a comment without a final newline its line end, and leaves an empty line after one that
  // has it.
  s += '\n';
  if (!put(fd, s)) {
    dtrace("Not able to write initial part of field");
    return -1;
  }
  return 0;
}

int write_pool_value(FILE* fd, ptype_t type, pval_t* value, pcom_t* comment) {
  std::string s;
  if (!value_text(s, type, value, comment) || !lines_fit(s)) return -1;
  if (!put(fd, s)) {
    dtrace("FAILURE in writing fields");
    return -1;
  }
  return 0;
}

int write_pool_item(FILE* fd, pool_item_t* item) {
  if (!item) {
    dtrace("Null pool item");
    return -1;
  }
  if (!fd || !pp_key_expressible(item->key) || !pp_comment_expressible(&item->comment)) return -1;
  // Must come before key_line_start, which uses the type as an index into ptypevals without a
  // check.
  if (item->type < TY_BOL || item->type > TY_IDX_FLT_15_M) return -1;
  // The whole item is formed first, so an item the format cannot hold
  // leaves nothing of itself in the file.
  std::string s;
  if (item->comment.block_comment) {
    s += item->comment.block_comment;
    s += '\n';
  }
  key_line_start(s, item->key, item->type);
  if (!value_text(s, item->type, &item->value, &item->comment) || !lines_fit(s)) return -1;
  if (!put(fd, s)) {
    dtrace("Not able to write initial part of field");
    return -1;
  }
  return 0;
}

int write_header_and_items(FILE* fd, const char* header, dbl_list_t* items) {
  if (!pp_header_expressible(header)) return -1;
  if (header) {
    std::string h = header;
    // One newline ends the header's last line, as a header may not end in one itself, and the
    // second leaves an empty line after it.
    h += "\n\n";
    if (!put(fd, h)) {
      dtrace("Error writing header comment");
      return -1;
    }
  } else if (items && items->first) {
    const pool_item_t* first = static_cast<const pool_item_t*>(items->first->data);
    // Without a header, an empty line keeps the first item's block comment away from the top of
    // the file, where a header would stand.
    if (first && first->comment.block_comment && !put(fd, "\n")) return -1;
  }
  for (dbl_list_hnd_t* h = items ? items->first : nullptr; h; h = h->next)
    if (write_pool_item(fd, static_cast<pool_item_t*>(h->data)) != 0) return -1;
  return 0;
}

int write_file(const char* path, pool_descr_t* descr) {
  if (!descr || !path) return -1;
  // Refused before the file is touched.
  if (!pp_header_expressible(descr->header_comment)) return -1;
  // "w+" empties an existing file, so refusals that need no open file have to come earlier.
  FILE* f = fopen(path, "w+");
  if (!f) {
    dtrace("Error opening file");
    dtrace(path);
    return -1;
  }
  // key_line_start reads this width, so it has to be set for this pool before the first item is
  // formed.
  set_current_max_key_len(descr);
  dbl_list_t* items = DBL_List_create();
  int rc = -1;
  // Each step runs only if the one before it succeeded. Otherwise rc stays -1, and the list and
  // the stream are still released below.
  if (items && collect_items(descr, items) == 0 && OrderListAlphabetically(items) == 0)
    rc = write_header_and_items(f, descr->header_comment, items);
  DBL_List_destroy(items);
  // Buffered output may be written only now, so a failing close can mean lost data and turns
  // success into -1.
  if (fclose(f) != 0) rc = -1;
  return rc;
}
