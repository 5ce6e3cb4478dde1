#include "dem/lib/output_file.h"

#include "dem/lib/internal.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Pending {
  int fd;
  std::string tmp;
  std::string target;
};

// Never destroyed, so that the removal at exit finds it intact.
std::vector<Pending>& pending() {
  static auto* list = new std::vector<Pending>;
  return *list;
}

void removeAllPending() {
  for (const Pending& p : pending()) {
    if (p.fd >= 0) close(p.fd);
    unlink(p.tmp.c_str());
  }
  pending().clear();
}

// Takes the entry of fd out of the list; false when it has none.
bool take(int fd, Pending* out) {
  auto& list = pending();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->fd == fd) {
      *out = *it;
      list.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace

int createOutputFile(const char* path) {
  static const bool registered = (atexit(removeAllPending) == 0);
  (void)registered;
  const std::string target = resolvedPath(path);
  std::string tmp;
  const int fd = createBeside(target, &tmp);
  if (fd < 0) return -1;
  pending().push_back({fd, tmp, target});
  return fd;
}

int commitOutputFile(int fd) {
  Pending p;
  if (!take(fd, &p)) return 0;
  const bool closed = close(fd) == 0;
  if (closed && rename(p.tmp.c_str(), p.target.c_str()) == 0) return 1;
  unlink(p.tmp.c_str());
  return 0;
}

void discardOutputFile(int fd) {
  Pending p;
  if (!take(fd, &p)) return;
  close(fd);
  unlink(p.tmp.c_str());
}
