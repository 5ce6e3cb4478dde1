/*
 * Turns field texts of a parameter file into typed values and decides whether a typed value may be
 * written so that it reads back. The integer checks share one path: a digit check, then a
 * conversion and a range test, with the result stored only on success. check_value_item is the way
 * in for values; it picks a test by type code and applies it to single components or, through
 * all_of, to whole arrays. It can alter the value it is given, because a quoted string is swapped
 * for a newly allocated text without its frame.
 */
#include "ppool/typechk.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ppool/pooldef.h"
#include "ppool/util.h"
#include "ppool/valarrays.h"

static bool_t digits_from(const char* s, int start, int len) {
  // No digit is left when the text is a lone sign, so "+" with start 1 and len 1 is refused here.
  if (start >= len) return pp_false;
  for (int i = start; i < len; ++i)
    if (!isdigit(static_cast<unsigned char>(s[i]))) return pp_false;
  return pp_true;
}

bool_t strisnat(const char* s, int len) {
  if (!s || len <= 0) return pp_false;
  return digits_from(s, s[0] == '+' ? 1 : 0, len);
}

bool_t strisint(const char* s, int len) {
  if (!s || len <= 0) return pp_false;
  return digits_from(s, (s[0] == '+' || s[0] == '-') ? 1 : 0, len);
}

// Integer text within [lo, hi]; the range test is made on the full value.
static bool_t int_in_range(const char* s, bool natural, long lo, long hi, long* out) {
  if (!s) return pp_false;
  int len = static_cast<int>(strlen(s));
  // The digit check comes first because strtol would accept leading blanks and stop silently at
  // the first odd character; after it the whole text is known to be a number and end needs no
  // look.
  if (!(natural ? strisnat(s, len) : strisint(s, len))) return pp_false;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  long v = strtol(s, &end, 10);
  // Both tests are needed: ERANGE catches what does not fit a long, the comparison what does not
  // fit the target. For a byte, "256" converts well and fails on hi = 255.
  if (errno == ERANGE || v < lo || v > hi) return pp_false;
  *out = v;
  return pp_true;
}

// The result tells whether the text was recognised and *val carries the truth value, so "FALSE"
// returns pp_true. The match is exact and case-sensitive; for other texts *val stays untouched.
bool_t check_bool(const char* s, bool_t* val) {
  if (!s) return pp_false;
  if (strcmp(s, "TRUE") == 0) {
    *val = pp_true;
    return pp_true;
  }
  if (strcmp(s, "FALSE") == 0) {
    *val = pp_false;
    return pp_true;
  }
  return pp_false;
}

// Number of quote characters framing a quoted text at each end (3 or 1), 0
// when the text is not quoted at both ends or too short for its frame.
static int quote_frame(const char* s, size_t len) {
  if (len < 2 || s[0] != '"' || s[len - 1] != '"') return 0;
  // add_quoted in ppool/writegen.cpp puts a backslash before each inner quote, so three quotes in
  // a row point to the long frame. Such a frame takes at least six characters, which then hold an
  // empty text.
  if (strstr(s, "\"\"\"")) return len >= 6 ? 3 : 0;
  return 1;
}

static char* strip_frame(const char* s, size_t len, int q) {
  // Relies on quote_frame having set q: len is then at least 2 * q and the unsigned subtraction
  // cannot wrap. A text """ab""" has len 8 and q 3, which leaves n = 2.
  size_t n = len - 2 * static_cast<size_t>(q);
  if (n > static_cast<size_t>(PP_BUFSIZE - 1)) return nullptr;
  // The extra byte for the terminator also keeps the size above zero, since pp_malloc returns null
  // for 0 and an empty text would otherwise fail.
  char* t = static_cast<char*>(pp_malloc(static_cast<int>(n) + 1));
  if (!t) return nullptr;
  memcpy(t, s + q, n);
  t[n] = '\0';
  return t;
}

// Unlike check_string_value, a text without quotes is refused. Escapes stay in the result, as only
// the frame is cut off; the caller owns the new text.
bool_t check_string(const char* s, char** val) {
  if (!s) return pp_false;
  size_t len = strlen(s);
  int q = quote_frame(s, len);
  if (q == 0) return pp_false;
  char* t = strip_frame(s, len, q);
  if (!t) return pp_false;
  *val = t;
  return pp_true;
}

bool_t check_byt(const char* s, unsigned char* val) {
  long v;
  if (!int_in_range(s, true, 0, 255, &v)) return pp_false;
  *val = static_cast<unsigned char>(v);
  return pp_true;
}

bool_t check_int1(const char* s, signed char* val) {
  long v;
  if (!int_in_range(s, false, -128, 127, &v)) return pp_false;
  *val = static_cast<signed char>(v);
  return pp_true;
}

bool_t check_int2(const char* s, short* val) {
  long v;
  if (!int_in_range(s, false, -32768, 32767, &v)) return pp_false;
  *val = static_cast<short>(v);
  return pp_true;
}

bool_t check_int4(const char* s, int* val) {
  long v;
  if (!int_in_range(s, false, INT_MIN, INT_MAX, &v)) return pp_false;
  *val = static_cast<int>(v);
  return pp_true;
}

bool_t check_flt6(const char* s, float* val) {
  if (!s) return pp_false;
  *val = static_cast<float>(atof(s));
  return pp_true;
}

bool_t check_flt15(const char* s, double* val) {
  if (!s) return pp_false;
  *val = atof(s);
  return pp_true;
}

bool_t check_idx(const char* s, int* val) {
  long v;
  if (!int_in_range(s, true, 0, INT_MAX, &v)) return pp_false;
  *val = static_cast<int>(v);
  return pp_true;
}

bool_t check_start_idx(const char* s, int* val) { return check_int4(s, val); }

bool_t check_astring(const char* s) {
  if (!s) return pp_false;
  size_t len = strlen(s);
  if (len == 0) return pp_true;
  bool open = s[0] == '"';
  // The length test makes a single quote character open but not closed, so it is refused, while ""
  // and texts without quotes at either end pass.
  bool close = len >= 2 && s[len - 1] == '"';
  return open == close ? pp_true : pp_false;
}

// ---------------------------------------------------------------------------
// Value checks

// "%.5E" rounds FLT_MAX down, so every finite 4-byte value reads back.
static bool finite4(float x) { return std::fabs(x) <= FLT_MAX; }

// "%.14E" rounds the doubles above 1.79769313486231E+308 (DBL_MAX among
// them) up to 1.79769313486232E+308, which reads back as infinity.
static bool finite8(double x) {
  const double a = std::fabs(x);
  if (a <= 1.79769313486231e308) return true;
  // Written as a negated comparison so that NaN, for which <= is false, is refused together with
  // infinity.
  if (!(a <= DBL_MAX)) return false;
  char text[32];
  // Only values in the narrow band up to DBL_MAX reach this trial. 1.797693134862312E+308 is
  // written as 1.79769313486231E+308 and passes; the format must stay the one the writer uses.
  snprintf(text, sizeof text, "%.14E", a);
  return std::isfinite(strtod(text, nullptr));
}

// The index of a single indexed value or of an indexed matrix element is a
// natural number in the file; a negative one would make the file unreadable.
static bool natural(int idx) { return idx >= 0; }

// Every element of the count passes ok.
template <class T, class F>
static bool all_of(const T* a, long long n, F ok) {
  // A count of 0 or below passes without looking at the array, so an empty vector may carry a null
  // pointer.
  if (n > 0 && !a) return false;
  for (long long i = 0; i < n; ++i)
    if (!ok(a[i])) return false;
  return true;
}

static bool texts_ok(char* const* a, long long n) {
  return all_of(a, n, [](const char* s) { return check_astring(s) == pp_true; });
}

static bool check_string_value(pval_t* value, char** unquoted) {
  const char* s = value->string.value;
  if (!s) return false;
  size_t len = strlen(s);
  if (len == 0) return true;
  bool open = s[0] == '"';
  bool close = len >= 2 && s[len - 1] == '"';
  if (!open && !close) return true;
  if (open != close) return false;
  int q = quote_frame(s, len);
  if (q == 0) return false;
  char* t = strip_frame(s, len, q);
  if (!t) return false;
  // The previous text is not released here; the record now points to the new one, and *unquoted
  // holds the same pointer for the caller to free.
  value->string.value = t;
  *unquoted = t;
  return true;
}

bool_t check_value_item(ptype_t type, pval_t* v, char** unquoted) {
  // Cleared before any return, so the caller can test it after a refusal as well.
  if (unquoted) *unquoted = nullptr;
  if (!v) return pp_false;
  auto f4 = [](float x) { return finite4(x); };
  auto f8 = [](double x) { return finite8(x); };
  long long n = pp_value_count(v, type);
  // A negative count cannot be written to a file.
  if (pp_is_vector(type) && v->byt_v.n < 0) return pp_false;
  // Each dimension is tested by itself, since -2 rows by -3 columns would multiply to a plausible
  // 6. The byt_m view serves all matrix types because their records begin with the same fields.
  if (pp_is_matrix(type) && (v->byt_m.rows < 0 || v->byt_m.cols < 0)) return pp_false;
  bool ok;
  switch (type) {
    case TY_BOL: ok = v->bol.value == 0 || v->bol.value == 1; break;
    case TY_STRING: {
      char* dummy = nullptr;
      ok = check_string_value(v, unquoted ? unquoted : &dummy);
      break;
    }
    case TY_BYT: case TY_INT_8: case TY_INT_16: case TY_INT_32:
    case TY_INT_32_INT_32: ok = true; break;
    case TY_IDX_INT_32: ok = natural(v->idx_int_32.idx); break;
    case TY_FLT_6: ok = finite4(v->flt_6.value); break;
    case TY_FLT_15: ok = finite8(v->flt_15.value); break;
    case TY_IDX_FLT_6: ok = natural(v->idx_flt_6.idx) && finite4(v->idx_flt_6.value); break;
    case TY_IDX_FLT_15: ok = natural(v->idx_flt_15.idx) && finite8(v->idx_flt_15.value); break;
    case TY_CPL_6: ok = finite4(v->cpl_6.re) && finite4(v->cpl_6.im); break;
    case TY_CPL_15: ok = finite8(v->cpl_15.re) && finite8(v->cpl_15.im); break;
    case TY_FLT_6_FLT_6: ok = finite4(v->flt_6_flt_6.f1) && finite4(v->flt_6_flt_6.f2); break;
    case TY_FLT_15_FLT_15: ok = finite8(v->flt_15_flt_15.f1) && finite8(v->flt_15_flt_15.f2); break;
    case TY_STR_STR: ok = check_astring(v->str_str.str1) && check_astring(v->str_str.str2); break;
    // Every number an integer element can hold can be written, so these arrays need only exist
    // when the count is positive.
    case TY_BYT_V: ok = n <= 0 || v->byt_v.vector; break;
    case TY_INT_8_V: ok = n <= 0 || v->int_8_v.vector; break;
    case TY_INT_16_V: ok = n <= 0 || v->int_16_v.vector; break;
    case TY_INT_32_V: ok = n <= 0 || v->int_32_v.vector; break;
    case TY_INT_32_INT_32_V: ok = n <= 0 || (v->int_32_int_32_v.i1_vector && v->int_32_int_32_v.i2_vector); break;
    case TY_IDX_INT_32_V: ok = n <= 0 || (v->idx_int_32_v.idx_vector && v->idx_int_32_v.int_vector); break;
    case TY_FLT_6_V: ok = all_of(v->flt_6_v.vector, n, f4); break;
    case TY_FLT_15_V: ok = all_of(v->flt_15_v.vector, n, f8); break;
    case TY_CPL_6_V: ok = all_of(v->cpl_6_v.re_vector, n, f4) && all_of(v->cpl_6_v.im_vector, n, f4); break;
    case TY_CPL_15_V: ok = all_of(v->cpl_15_v.re_vector, n, f8) && all_of(v->cpl_15_v.im_vector, n, f8); break;
    case TY_FLT_6_FLT_6_V:
      ok = all_of(v->flt_6_flt_6_v.f1_vector, n, f4) && all_of(v->flt_6_flt_6_v.f2_vector, n, f4);
      break;
    case TY_FLT_15_FLT_15_V:
      ok = all_of(v->flt_15_flt_15_v.d1_vector, n, f8) && all_of(v->flt_15_flt_15_v.d2_vector, n, f8);
      break;
    case TY_IDX_FLT_6_V: ok = (n <= 0 || v->idx_flt_6_v.idx_vector) && all_of(v->idx_flt_6_v.float_vector, n, f4); break;
    case TY_IDX_FLT_15_V:
      ok = (n <= 0 || v->idx_flt_15_v.idx_vector) && all_of(v->idx_flt_15_v.double_vector, n, f8);
      break;
    case TY_STR_V: ok = texts_ok(v->str_v.vector, n); break;
    case TY_STR_STR_V: ok = texts_ok(v->str_str_v.str1, n) && texts_ok(v->str_str_v.str2, n); break;
    case TY_BYT_M: ok = n <= 0 || v->byt_m.matrix; break;
    case TY_INT_8_M: ok = n <= 0 || v->int_8_m.matrix; break;
    case TY_INT_16_M: ok = n <= 0 || v->int_16_m.matrix; break;
    case TY_INT_32_M: ok = n <= 0 || v->int_32_m.matrix; break;
    case TY_INT_32_INT_32_M: ok = n <= 0 || v->int_32_int_32_m.matrix; break;
    case TY_IDX_INT_32_M:
      ok = all_of(v->idx_int_32_m.matrix, n, [](const ty_idx_int_32& e) { return natural(e.idx); });
      break;
    case TY_FLT_6_M: ok = all_of(v->flt_6_m.matrix, n, f4); break;
    case TY_FLT_15_M: ok = all_of(v->flt_15_m.matrix, n, f8); break;
    case TY_CPL_6_M: ok = all_of(v->cpl_6_m.matrix, n, [](const ty_cpl6& e) { return finite4(e.re) && finite4(e.im); }); break;
    case TY_CPL_15_M:
      ok = all_of(v->cpl_15_m.matrix, n, [](const ty_cpl15& e) { return finite8(e.re) && finite8(e.im); });
      break;
    case TY_FLT_6_FLT_6_M:
      ok = all_of(v->flt_6_flt_6_m.matrix, n, [](const ty_flt_6_flt_6& e) { return finite4(e.f1) && finite4(e.f2); });
      break;
    case TY_FLT_15_FLT_15_M:
      ok = all_of(v->flt_15_flt_15_m.matrix, n,
                  [](const ty_flt_15_flt_15& e) { return finite8(e.f1) && finite8(e.f2); });
      break;
    case TY_IDX_FLT_6_M:
      ok = all_of(v->idx_flt_6_m.matrix, n, [](const ty_idx_flt_6& e) { return natural(e.idx) && finite4(e.value); });
      break;
    case TY_IDX_FLT_15_M:
      ok = all_of(v->idx_flt_15_m.matrix, n,
                  [](const ty_idx_flt_15& e) { return natural(e.idx) && finite8(e.value); });
      break;
    // A type code without a case above cannot be stored.
    default: ok = false; break;
  }
  return ok ? pp_true : pp_false;
}
