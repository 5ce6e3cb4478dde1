/*
 * Copies a file by writing a temporary one next to the target and renaming it into place.
 * CopyToTemporaryBeside opens the source, creates the temporary, sets its mode, copies the bytes,
 * syncs and closes; CopyFileReplacing adds the rename. TEMPORARY_FILE owns the unfinished file
 * meanwhile, so an early return deletes it, and only Release lets it stay.
 */
#include "base/types/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Closes the descriptor and removes the file unless released; keeps errno.
class TEMPORARY_FILE {
public:
  std::string path;
  int fd = -1;
  ~TEMPORARY_FILE() {
    const int saved = errno;
    if (fd >= 0) ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
    errno = saved;
  }
  std::string Release() {
    std::string kept;
    kept.swap(path);
    return kept;
  }
};

bool WriteAll(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

mode_t NewFileMode(const struct stat& source) {
  // The umask can only be read by setting it, so the old one is put back at once. Source mode 0666
  // under umask 022 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return source.st_mode & 07777 & ~mask;
}

}  // namespace

std::string ReplacedPath(const char* path) {
  char resolved[PATH_MAX];
  struct stat s;
  if (::lstat(path, &s) == 0 && S_ISLNK(s.st_mode) && ::realpath(path, resolved) != nullptr) return resolved;
  return path;
}

std::string CopyToTemporaryBeside(const char* from, const char* to) {
  const int in = ::open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return std::string();
  struct stat source;
  if (::fstat(in, &source) != 0 || S_ISDIR(source.st_mode)) {
    const int saved = S_ISDIR(source.st_mode) ? EISDIR : errno;
    ::close(in);
    errno = saved;
    return std::string();
  }
  TEMPORARY_FILE copy;
  // Same directory as the file to be replaced, because rename works only within one file system.
  // mkstemp writes the chosen name over the X's.
  std::string pattern = ReplacedPath(to) + ".XXXXXX";
  copy.fd = ::mkstemp(&pattern[0]);
  if (copy.fd < 0) {
    const int saved = errno;
    ::close(in);
    errno = saved;
    return std::string();
  }
  copy.path = pattern;
  struct stat target;
  const bool replacing = ::stat(to, &target) == 0;
  bool ok = ::fchmod(copy.fd, replacing ? target.st_mode & 07777 : NewFileMode(source)) == 0;
  std::vector<char> buffer(1 << 16);
  while (ok) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = WriteAll(copy.fd, buffer.data(), n);
  }
  const int saved = errno;
  ::close(in);
  errno = saved;
  // Whole on disk before it can replace anything.
  if (!ok || ::fsync(copy.fd) != 0) return std::string();
  const int fd = copy.fd;
  // Cleared before the close so that the destructor does not close the number again; the path
  // stays set, so a failing close still removes the file.
  copy.fd = -1;
  if (::close(fd) != 0) return std::string();
  return copy.Release();
}

bool CopyFileReplacing(const char* from, const char* to) {
  TEMPORARY_FILE copy;
  copy.path = CopyToTemporaryBeside(from, to);
  if (copy.path.empty()) return false;
  if (std::rename(copy.path.c_str(), ReplacedPath(to).c_str()) != 0) return false;
  copy.Release();
  return true;
}

bool IsSameFile(const char* a, const char* b) {
  struct stat sa, sb;
  // stat follows links, so a link and its target count as one file; a missing path gives false.
  return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
