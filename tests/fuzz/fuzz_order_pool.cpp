// Fuzz target: a processing order pool read as sendoval reads it: the
// order's record read and checked, logged, its paths resolved against the
// order file's directory, its inputs linked (into a directory of the work
// directory, emptied after each input), and the order written back into
// the order pool and into a PPool, both committed.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "fuzz_support.h"
#include "insar/sendoval/order_info.h"
#include "support/fp_traps.h"

namespace {

// The pool kinds sendoval opens its pools with.
const int kOrderPoolKind = 5;
const int kPpoolKind = 1;

// The summary takes each text through the checked subscript, so that an
// empty one ends the run with std::out_of_range: a refusal too.
template <class F>
void Try(F f) {
  try {
    fuzz::Try(f);
  } catch (const std::out_of_range&) {
  }
}

void Empty(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) ::unlink((directory + "/" + name).c_str());
}

// Runs f in the directory and comes back, also when f throws: libFuzzer
// writes its findings relative to the directory it started in.
template <class F>
void In(const std::string& directory, F f) {
  const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (back < 0 || ::chdir(directory.c_str()) != 0) std::abort();
  try {
    f();
  } catch (...) {
    if (::fchdir(back) != 0) std::abort();
    ::close(back);
    throw;
  }
  if (::fchdir(back) != 0) std::abort();
  ::close(back);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietRadarLog();
  // The inputs and outputs the seeds name, relative to the order file.
  for (const char* file : {"slc/.keep", "stack/.keep", "dem/insar/.keep", "dem/atmo/.keep", "orders/out/.keep"}) {
    fuzz::WriteFile(file, std::string());
  }
  fuzz::WriteFile("orders/calibration.txt", "table\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("orders/order.pool", data, size);
  const std::string links = fuzz::PathOf("links");
  fuzz::WriteFile("links/.keep", std::string());
  const std::string ppool_path = fuzz::PathOf("ppool.pool");
  std::remove(ppool_path.c_str());
  FpTraps traps;
  Try([&] {
    PARAMETER_POOL_READ_WRITE_CHANGE order_pool(path.c_str(), kOrderPoolKind);
    ORDER_INFO order;
    order.ReadFromParameterPool(order_pool, STRING(""));
    order.LogOrderType(INFO);
    order.LogSummary(INFO);
    In(links, [&] {
      order.ResolvePaths(STRING(fuzz::WorkDir().c_str()), STRING(path.c_str()));
      order.CreateLinks();
    });
    PARAMETER_POOL_READ_WRITE_CHANGE ppool(ppool_path.c_str(), kPpoolKind);
    order.WriteDirectoriesToParameterPool(order_pool, STRING(""));
    order.WriteToParameterPool(ppool, STRING("HVK"));
    ppool.Commit();
    order_pool.Commit();
  });
  Empty(links);
  return 0;
}
