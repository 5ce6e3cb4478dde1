// ortelan: the products of a run are distinct files.
#include "ortelan.h"

#include "dem/lib/log_utils.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The file a name will be, for names that may not exist yet.
std::string fileOf(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(name, ec), ec);
  return ec ? name : p.string();
}

}  // namespace

void ortelanCheckProductNames(const ARGS* a) {
  std::vector<std::string> names = {a->output};
  if (a->hem_flag) names.push_back(a->hem_file);
  if (a->cov_flag) names.push_back(a->cov_file);
  if (a->covmap_flag) names.push_back(a->covmap_file);
  const size_t products = names.size();
  char buf[kNameRoom + 8];
  if (a->tif)
    for (size_t k = 0; k < products; ++k) names.push_back(substituteExtension(names[k].c_str(), buf, ".tif"));
  if (a->covmap_flag) names.push_back(substituteExtension(a->covmap_file, buf, ".txt"));
  for (size_t k = 0; k < names.size(); ++k)
    for (size_t j = 0; j < k; ++j)
      if (fileOf(names[j]) == fileOf(names[k]))
        perrf("products %s and %s would be one file", names[j].c_str(), names[k].c_str());
}

