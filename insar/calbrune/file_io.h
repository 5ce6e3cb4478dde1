// Whole reads and writes at an offset of an open file, and a descriptor
// closed with its owner: the file access of the recognition and the block
// manager.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

// pread and pwrite of the whole count, through interrupted and partial
// calls; false when the file ends or fails first.
inline bool ReadAt(int fd, void* data, std::size_t bytes, long long offset) {
  unsigned char* p = static_cast<unsigned char*>(data);
  while (bytes > 0) {
    const ssize_t n = pread(fd, p, bytes, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    bytes -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

inline bool WriteAt(int fd, const void* data, std::size_t bytes, long long offset) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (bytes > 0) {
    const ssize_t n = pwrite(fd, p, bytes, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    bytes -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

class FILE_DESCRIPTOR {
public:
  explicit FILE_DESCRIPTOR(int fd) : fd_(fd) {}
  ~FILE_DESCRIPTOR() {
    if (fd_ >= 0) close(fd_);
  }
  FILE_DESCRIPTOR(const FILE_DESCRIPTOR&) = delete;
  FILE_DESCRIPTOR& operator=(const FILE_DESCRIPTOR&) = delete;
  int get() const { return fd_; }
  // close(2)'s result; the descriptor is gone either way.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

private:
  int fd_;
};
