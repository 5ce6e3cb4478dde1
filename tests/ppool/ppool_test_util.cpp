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

}  // namespace pptest
