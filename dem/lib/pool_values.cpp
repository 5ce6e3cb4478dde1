/*
 * Fetches keyed values from a parameter pool and hands them to the caller only after their type,
 * size and range have been checked. Each public method builds a Read, which calls PoolRead and
 * owns the result until the method returns. The Read goes first through found, which handles a key
 * that could not be read, then through a type test or one of the converters to double. Anything
 * unsuitable ends in refuse. Both failure paths raise the same failures_ count, and the caller's
 * target is assigned last.
 */
#include "dem/lib/pool_values.h"

#include "dem/lib/internal.h"
#include "dem/lib/log_utils.h"

#include <cmath>
#include <cstring>

#include "ppool/pool.h"

// One value read from the pool; released with the object.
struct PoolKeyReader::Read {
  ptype_t type = TY_NONE;
  pval_t value;
  pcom_t comment{nullptr, nullptr};
  // Set only when PoolRead returned 0; the destructor releases nothing otherwise.
  bool ok = false;

  // PoolRead takes pointers to pointers, so t, v and c are aimed at the members beforehand. Only
  // the members are used afterwards.
  Read(int pool, const char* key) {
    std::memset(&value, 0, sizeof value);
    ptype_t* t = &type;
    pval_t* v = &value;
    pcom_t* c = &comment;
    ok = PoolRead(pool, key, &t, &v, &c) == 0;
  }
  ~Read() {
    if (ok) {
      free_pool_value(&value, type);
      free_comment(&comment);
    }
  }
  // A copy would release the same pool memory a second time.
  Read(const Read&) = delete;
  Read& operator=(const Read&) = delete;
};

namespace {

// The number of a single numeric value; false for other types.
bool scalar(const PoolKeyReader::Read& r, double* v) {
  // A double represents every 32-bit integer exactly, so integers and floating values can share
  // one path.
  const pval_t& p = r.value;
  switch (r.type) {
    case TY_BOL: *v = p.bol.value; return true;
    case TY_BYT: *v = p.byt.value; return true;
    case TY_INT_8: *v = p.int_8.value; return true;
    case TY_INT_16: *v = p.int_16.value; return true;
    case TY_INT_32: *v = p.int_32.value; return true;
    case TY_UINT_8: *v = p.uint_8.value; return true;
    case TY_UINT_16: *v = p.uint_16.value; return true;
    case TY_UINT_32: *v = p.uint_32.value; return true;
    case TY_FLT_6: *v = p.flt_6.value; return true;
    case TY_FLT_15: *v = p.flt_15.value; return true;
    default: return false;
  }
}

// The numbers of a numeric list; false for other types.
bool vectorValues(const PoolKeyReader::Read& r, std::vector<double>* out) {
  const pval_t& p = r.value;
  out->clear();
  // Generic because the element type differs from list to list; a count of zero or less gives an
  // empty list, which still succeeds.
  auto take = [out](const auto* v, int n) {
    for (int i = 0; i < n; ++i) out->push_back(static_cast<double>(v[i]));
    return true;
  };
  switch (r.type) {
    case TY_BYT_V: return take(p.byt_v.vector, p.byt_v.n);
    case TY_INT_8_V: return take(p.int_8_v.vector, p.int_8_v.n);
    case TY_INT_16_V: return take(p.int_16_v.vector, p.int_16_v.n);
    case TY_INT_32_V: return take(p.int_32_v.vector, p.int_32_v.n);
    case TY_FLT_6_V: return take(p.flt_6_v.vector, p.flt_6_v.n);
    case TY_FLT_15_V: return take(p.flt_15_v.vector, p.flt_15_v.n);
    default: return false;
  }
}

bool wholeIn(double v, long lo, long hi) {
  return std::isfinite(v) && v == std::trunc(v) && v >= static_cast<double>(lo) && v <= static_cast<double>(hi);
}

}  // namespace

// pprderr words its report from the global pperrno, so this has to run before another pool call
// can change that number.
bool PoolKeyReader::found(const Read& r, const char* key, int line) {
  if (r.ok) return true;
  ++failures_;
  pprderr(source_, line, key);
  return false;
}

// For values that were read but do not fit, where pperrno explains nothing. The constant false
// lets callers report and return in one statement.
bool PoolKeyReader::refuse(const char* key, int line, const std::string& why) {
  ++failures_;
  const std::string t = strformat(" Read:%s:%s:%d: `%s'\n", key, source_, line, why.c_str());
  flog(t.c_str(), 0);
  elog(t.c_str());
  return false;
}

bool PoolKeyReader::text(const char* key, char* out, size_t room, int line) {
  Read r(pool_, key);
  if (!found(r, key, line)) return false;
  if (r.type != TY_STRING) return refuse(key, line, strformat("a text was expected, not type %d", r.type));
  const char* v = r.value.string.value ? r.value.string.value : "";
  const size_t n = std::strlen(v);
  // room counts the terminating zero: with room 64, 63 characters fit and 64 are refused.
  if (n >= room) return refuse(key, line, strformat("text of %zu characters, at most %zu fit", n, room - 1));
  std::memcpy(out, v, n + 1);
  return true;
}

bool PoolKeyReader::integer(const char* key, long* out, long lo, long hi, int line) {
  Read r(pool_, key);
  if (!found(r, key, line)) return false;
  double v = 0;
  if (!scalar(r, &v)) return refuse(key, line, strformat("a number was expected, not type %d", r.type));
  if (!wholeIn(v, lo, hi))
    return refuse(key, line, strformat("value %g is not a whole number from %ld to %ld", v, lo, hi));
  *out = static_cast<long>(v);
  return true;
}

bool PoolKeyReader::real(const char* key, double* out, int line) {
  Read r(pool_, key);
  if (!found(r, key, line)) return false;
  double v = 0;
  if (!scalar(r, &v)) return refuse(key, line, strformat("a number was expected, not type %d", r.type));
  if (!std::isfinite(v)) return refuse(key, line, "the value is not a finite number");
  *out = v;
  return true;
}

bool PoolKeyReader::textList(const char* key, std::vector<std::string>* out, size_t capacity, size_t room,
                             int line) {
  Read r(pool_, key);
  if (!found(r, key, line)) return false;
  if (r.type != TY_STR_V) return refuse(key, line, strformat("a list of texts was expected, not type %d", r.type));
  const ty_str_v& l = r.value.str_v;
  const size_t n = l.n > 0 ? static_cast<size_t>(l.n) : 0;
  if (n > capacity) return refuse(key, line, strformat("list of %zu entries, at most %zu are allowed", n, capacity));
  // Collected apart from *out, so that a refusal at a later entry discards the earlier ones. The
  // strings are copies, since r releases the pool's own on return.
  std::vector<std::string> texts;
  for (size_t i = 0; i < n; ++i) {
    const char* v = l.vector[i] ? l.vector[i] : "";
    const size_t len = std::strlen(v);
    if (len >= room)
      return refuse(key, line, strformat("entry %zu has %zu characters, at most %zu fit", i, len, room - 1));
    texts.emplace_back(v);
  }
  *out = std::move(texts);
  return true;
}

bool PoolKeyReader::integerList(const char* key, std::vector<long>* out, size_t capacity, long lo, long hi,
                                int line) {
  Read r(pool_, key);
  if (!found(r, key, line)) return false;
  std::vector<double> v;
  if (!vectorValues(r, &v)) return refuse(key, line, strformat("a list of numbers was expected, not type %d", r.type));
  if (v.size() > capacity)
    return refuse(key, line, strformat("list of %zu entries, at most %zu are allowed", v.size(), capacity));
  std::vector<long> values;
  for (size_t i = 0; i < v.size(); ++i) {
    // The reported index counts from 0.
    if (!wholeIn(v[i], lo, hi))
      return refuse(key, line, strformat("entry %zu, %g, is not a whole number from %ld to %ld", i, v[i], lo, hi));
    values.push_back(static_cast<long>(v[i]));
  }
  *out = std::move(values);
  return true;
}

bool PoolKeyReader::matrix(const char* key, int* rows, int* cols, std::vector<double>* values, int maxRows,
                           int maxCols, int line) {
  Read r(pool_, key);
  if (!found(r, key, line)) return false;
  int nr = 0, nc = 0;
  std::vector<double> v;
  auto take = [&](const auto& m) {
    nr = m.rows;
    nc = m.cols;
    // A negative size would turn into a huge count below; v stays empty and the size check after
    // the switch refuses it.
    if (nr < 0 || nc < 0) return;
    // Widened before multiplying, so the product is not formed in int. In a 3 x 4 matrix, i = 6 is
    // row 1, column 2, counted from 0.
    const size_t n = static_cast<size_t>(nr) * static_cast<size_t>(nc);
    for (size_t i = 0; i < n; ++i) v.push_back(static_cast<double>(m.matrix[i]));
  };
  switch (r.type) {
    case TY_FLT_15_M: take(r.value.flt_15_m); break;
    case TY_FLT_6_M: take(r.value.flt_6_m); break;
    case TY_INT_32_M: take(r.value.int_32_m); break;
    case TY_INT_16_M: take(r.value.int_16_m); break;
    default: return refuse(key, line, strformat("a matrix of numbers was expected, not type %d", r.type));
  }
  // Each side has its own limit: 3 x 4 is refused under 4 x 3, although both hold 12 values. A
  // side of 0 is accepted and gives no values.
  if (nr < 0 || nc < 0 || nr > maxRows || nc > maxCols)
    return refuse(key, line, strformat("matrix of %d x %d, at most %d x %d are allowed", nr, nc, maxRows, maxCols));
  *rows = nr;
  *cols = nc;
  *values = std::move(v);
  return true;
}
