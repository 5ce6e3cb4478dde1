/*
 * Wraps the pool calls that the tests repeat: build a file, open it, write or read a key, release
 * what a read gave. writePool reports failure through fatal assertions, while the other helpers
 * return the library's result or a sentinel. openRO copies the parse errors into pairs of code and
 * line before freeing their array, so the caller gets them even when the open fails.
 */
#include "ppool_test_util.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

namespace pptest {

pval_t zero() {
  pval_t v;
  memset(&v, 0, sizeof v);
  return v;
}

pcom_t nocomment() { return pcom_t{nullptr, nullptr}; }

void writePool(const std::string& path, const std::vector<Item>& items, const char* header) {
  // Removes any file already at the path, so a test that reuses one name in a loop starts from an
  // empty pool.
  unlink(path.c_str());
  parserr_t* errs = nullptr;
  int id = PoolOpen(path.c_str(), OMOD_CREATE | OMOD_RW, PPFMT_1, &errs);
  ASSERT_GE(id, 0) << "pperrno " << pperrno;
  for (const Item& it : items)
    ASSERT_EQ(PoolWrite(id, it.key.c_str(), it.type, it.value, it.comment, WMOD_OVWRT_M), 0)
        << it.key << " pperrno " << pperrno;
  header_t h{const_cast<char*>(header)};
  ASSERT_EQ(PoolUpdate(id, PPFMT_1, UMOD_CLONE, header ? &h : nullptr, nullptr), 0) << "pperrno " << pperrno;
  ASSERT_EQ(PoolClose(id), 0);
}

int openRO(const std::string& path, std::vector<std::pair<int, int>>* out) {
  parserr_t* errs = nullptr;
  int id = PoolOpen(path.c_str(), OMOD_RO, PPFMT_1, &errs);
  if (out) {
    out->clear();
    for (int i = 0; i < get_parserr_len(errs); ++i) out->push_back({errs[i].err_code, errs[i].line_number});
  }
  free_parserr(&errs);
  return id;
}

int openPool(const std::string& path, omode_t mode) {
  parserr_t* errs = nullptr;
  int id = PoolOpen(path.c_str(), mode, PPFMT_1, &errs);
  free_parserr(&errs);
  return id;
}

int writeInt(int id, const char* key, int value, wmode_t mode) {
  pval_t v = zero();
  v.int_32.value = value;
  return PoolWrite(id, key, TY_INT_32, v, nocomment(), mode);
}

// The type selects which arrays the value owns, so its block has to be freed after the value.
void releaseRead(ptype_t* type, pval_t* value, pcom_t* comment) {
  if (type) free_pool_value(value, *type);
  free_comment(comment);
  pp_free(value);
  pp_free(comment);
  pp_free(type);
}

int readInt(int id, const char* key) {
  ptype_t t;
  // Non-null pointers make the read fill these locals, which leaves just the comment's texts to
  // release. The type is not compared, so the key must hold an INT_32.
  ptype_t* tp = &t;
  pval_t v;
  pval_t* vp = &v;
  pcom_t c;
  pcom_t* cp = &c;
  if (PoolRead(id, key, &tp, &vp, &cp) != 0) return -999;
  free_comment(&c);
  return v.int_32.value;
}

}  // namespace pptest
