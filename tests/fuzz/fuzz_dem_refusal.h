// The DEM tools refuse an input through perr, which ends a program; a fuzz
// target turns that end into an exception through the end handler, and
// closes the descriptors a program's exit would have closed.
//
//     extern "C" int LLVMFuzzerInitialize(int*, char***) { fuzz::CatchDemRefusals(); return 0; }
//     const int fd = fuzz::NextDescriptor();
//     try { ... } catch (const fuzz::REFUSED&) { fuzz::CloseLeft(fd); }
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include "dem/lib/log_utils.h"

namespace fuzz {

struct REFUSED {
  int code;
};

[[noreturn]] inline void ThrowRefused(int code) { throw REFUSED{code}; }

inline void CatchDemRefusals() { setEndHandler(ThrowRefused); }

// The lowest free descriptor: the one the next open takes.
inline int NextDescriptor() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd;
}

// Closes what a refused read left open of the count descriptors from first.
inline void CloseLeft(int first, int count = 1) {
  for (int fd = first; first >= 0 && fd < first + count; ++fd)
    if (::fcntl(fd, F_GETFD) != -1) ::close(fd);
}

}  // namespace fuzz
