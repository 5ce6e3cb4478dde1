/*
 * Lets a file be written under a temporary name and moved over its target by Commit, so the target
 * keeps its old content until then. The constructor creates the temporary, and the destructor
 * removes it unless Commit succeeded.
 */
#include "insar/common/pending_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/errors.h"

PENDING_OUTPUT::PENDING_OUTPUT(const std::string& target) : target_(target) {
  // A link is replaced by writing beside the file it names, which keeps the
  // link.
  char resolved[PATH_MAX];
  // realpath fails for a target that does not exist yet; the path then stays as given.
  if (realpath(target.c_str(), resolved) != nullptr) target_ = resolved;
  const size_t slash = target_.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  // The temporary shares the target's directory because rename can not cross file systems:
  // out/a.dat gives out/.a.dat.XXXXXX.
  std::string pattern = directory + "." + name + ".XXXXXX";
  // mkstemp replaces the X characters in place, so it needs a writable, terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemp(buffer.data());
  if (fd < 0) {
    // errno is saved first, as logging may change it.
    const int error = errno;
    global_log.Message(ALARM, "unable to open file: %s", target.c_str());
    global_log.Message(ALARM, "reason: %s", std::strerror(error));
    throw ERROR_CAN_NOT_CREATE_FILE();
  }
  temporary_ = buffer.data();
  // umask can be read only by setting it, so the old mask is put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  // mkstemp creates the file for its owner alone; this gives it the usual rights, for example 0644
  // under a mask of 022.
  fchmod(fd, 0666 & ~mask);
  close(fd);
}

PENDING_OUTPUT::~PENDING_OUTPUT() {
  if (!committed_) unlink(temporary_.c_str());
}

void PENDING_OUTPUT::Commit() {
  if (committed_) return;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    global_log.Message(ALARM, "can not rename %s to %s: %s", temporary_.c_str(), target_.c_str(),
                       std::strerror(error));
    throw ERROR_CAN_NOT_WRITE_FILE();
  }
  // Set only after the rename worked: a failed Commit leaves the temporary to the destructor, and
  // a repeated one does nothing.
  committed_ = true;
}
