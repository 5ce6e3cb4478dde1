// Fuzz target: a DEM parameter file opened by PoolOpen, read-only and on
// demand; every key that PoolKeys lists is read with PoolRead, and the pool
// information taken, everything handed out released again.
#include <string>

#include "fuzz_support.h"
#include "ppool/pool.h"

namespace {

void ReadEveryKey(int id) {
  keylist_t* keys = nullptr;
  if (PoolKeys(id, ".*", &keys) == 0 && keys != nullptr) {
    for (int k = 0; k < keys->nkeys; ++k) {
      ptype_t* type = nullptr;
      pval_t* value = nullptr;
      pcom_t* comment = nullptr;
      if (PoolRead(id, keys->key[k], &type, &value, &comment) == 0 && type != nullptr) {
        free_pool_value(value, *type);
      }
      free_comment(comment);
      pp_free(value);
      pp_free(comment);
      pp_free(type);
    }
  }
  dispose_klist(keys);
  pp_free(keys);
  pinfo_t* info = nullptr;
  PoolInfo(id, &info);
  free_pool_info(&info);
}

void OpenAndRead(const std::string& path, omode_t mode) {
  parserr_t* errors = nullptr;
  const int id = PoolOpen(path.c_str(), mode, PPFMT_AUTO, &errors);
  get_parserr_len(errors);
  free_parserr(&errors);
  if (id < 0) return;
  ReadEveryKey(id);
  PoolClose(id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("input.pp", data, size);
  OpenAndRead(path, OMOD_RO);
  OpenAndRead(path, OMOD_RO | OMOD_DEMAND);
  return 0;
}
