// Whole transfers on a file descriptor: read, write, pread and pwrite
// repeated across short transfers and interruptions until every byte is
// through.
//
//     if (WriteFully(fd, header, 32) != 32) ...    // refused: errno tells why
//     if (ReadFullyAt(fd, row, bytes, offset) != bytes) ...  // error or end of file
//
// Each returns the bytes transferred: count, or fewer when the system
// refused more (errno as the failing call left it) or, for the reads, the
// file ended (errno unchanged). The positioned forms leave the file
// position alone.
#pragma once

#include <sys/types.h>

#include <cstddef>

size_t ReadFully(int fd, void* bytes, size_t count);
size_t WriteFully(int fd, const void* bytes, size_t count);
size_t ReadFullyAt(int fd, void* bytes, size_t count, off_t offset);
size_t WriteFullyAt(int fd, const void* bytes, size_t count, off_t offset);
