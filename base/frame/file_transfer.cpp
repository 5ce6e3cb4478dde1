/*
 * One loop, Repeat, stands behind all four functions. Each passes it a lambda that makes a single
 * system call for the bytes still missing. The running count moves the buffer pointer on and, in
 * the positioned forms, the file offset with it.
 */
#include "base/frame/file_transfer.h"

#include <unistd.h>

#include <cerrno>

namespace {

// Calls transfer(bytes, count, done) until count bytes are through; a
// result of 0 (end of file, or a device that takes nothing) ends it too.
template <class BYTE, class TRANSFER>
size_t Repeat(BYTE* bytes, size_t count, TRANSFER transfer) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = transfer(bytes + done, count - done, done);
    // An interrupted call has transferred nothing, so the same piece is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace

size_t ReadFully(int fd, void* bytes, size_t count) {
  return Repeat(static_cast<unsigned char*>(bytes), count,
                [fd](unsigned char* at, size_t n, size_t) { return read(fd, at, n); });
}

size_t WriteFully(int fd, const void* bytes, size_t count) {
  return Repeat(static_cast<const unsigned char*>(bytes), count,
                [fd](const unsigned char* at, size_t n, size_t) { return write(fd, at, n); });
}

size_t ReadFullyAt(int fd, void* bytes, size_t count, off_t offset) {
  return Repeat(static_cast<unsigned char*>(bytes), count, [fd, offset](unsigned char* at, size_t n, size_t done) {
    // The kernel does not advance a position here: after 60 of 100 bytes the next call asks for 40
    // at offset + 60.
    return pread(fd, at, n, offset + static_cast<off_t>(done));
  });
}

size_t WriteFullyAt(int fd, const void* bytes, size_t count, off_t offset) {
  return Repeat(static_cast<const unsigned char*>(bytes), count,
                [fd, offset](const unsigned char* at, size_t n, size_t done) {
                  return pwrite(fd, at, n, offset + static_cast<off_t>(done));
                });
}
