// Helpers of the parameter file library tests: building values, writing a
// pool into a file and reading files back.
#pragma once

#include <string>
#include <vector>

#include "ppool/pool.h"

namespace pptest {

// A value record with every byte zero.
pval_t zero();
pcom_t nocomment();

// Opens path (created), writes the items, updates the file and closes it.
struct Item {
  std::string key;
  ptype_t type;
  pval_t value;
  pcom_t comment;
};
void writePool(const std::string& path, const std::vector<Item>& items, const char* header);

// Opens path read-only; the pool id or -1, with the parse errors in errs.
int openRO(const std::string& path, std::vector<std::pair<int, int>>* errs = nullptr);
// Opens path with the mode; the pool id or -1.
int openPool(const std::string& path, omode_t mode);
int writeInt(int id, const char* key, int value, wmode_t mode = WMOD_OVWRT_M);
// Releases the three blocks a read handed out, with what they own.
void releaseRead(ptype_t* type, pval_t* value, pcom_t* comment);
// The INT_32 value of a key, or -999 when it cannot be read.
int readInt(int id, const char* key);

}  // namespace pptest
