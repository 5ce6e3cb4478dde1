// Whole reads and writes at an offset of an open file, and a descriptor
// closed with its owner: the file access of the recognition and the block
// manager.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

#include "base/frame/file_transfer.h"

// pread and pwrite of the whole count, through interrupted and partial
// calls; false when the file ends or fails first.
inline bool ReadAt(int fd, void* data, std::size_t bytes, long long offset) {
  return ReadFullyAt(fd, data, bytes, static_cast<off_t>(offset)) == bytes;
}

inline bool WriteAt(int fd, const void* data, std::size_t bytes, long long offset) {
  return WriteFullyAt(fd, data, bytes, static_cast<off_t>(offset)) == bytes;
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
