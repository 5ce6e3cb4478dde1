#include "insar/volfrin/common/scratch_image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/errors.h"

std::string ScratchDirectory(const char* path) {
  const std::string text = path ? path : "";
  const size_t slash = text.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return text.substr(0, slash);
}

void MapScratchImage(MEM_MGR& image, const std::string& directory, unsigned long width,
                     unsigned long height, int pixel_type) {
  image.Clear();
  const unsigned long pixel = static_cast<unsigned long>(MEM_MGR::PixelSize(pixel_type));
  unsigned long bytes = 0;
  if (width == 0 || height == 0 || pixel == 0 || __builtin_mul_overflow(width, height, &bytes) ||
      __builtin_mul_overflow(bytes, pixel, &bytes) || static_cast<long>(bytes) < 0) {
    global_log.Message(ALARM, "scratch image of %lu x %lu pixels of type %d can not be made", width, height,
                       pixel_type);
    throw ERROR_NO_MEMORY();
  }
  std::string name = directory + "/.volfrin_scratch.XXXXXX";
  std::vector<char> path(name.begin(), name.end());
  path.push_back('\0');
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    const int error = errno;
    global_log.Message(ALARM, "can not create a scratch file in %s: %s", directory.c_str(), strerror(error));
    throw ERROR_CAN_NOT_CREATE_FILE();
  }
  // Gone from the directory at once: the mapping keeps the file alive.
  unlink(path.data());
  const int reserved = posix_fallocate(fd, 0, static_cast<off_t>(bytes));
  if (reserved != 0) {
    close(fd);
    global_log.Message(ALARM, "can not reserve %lu bytes of scratch space in %s: %s", bytes,
                       directory.c_str(), strerror(reserved));
    if (reserved == ENOSPC) throw ERROR_NO_DISK_SPACE();
    throw ERROR_CAN_NOT_WRITE_FILE();
  }
  try {
    image.MapOpenFile(0, 0, width - 1, height - 1, pixel_type, fd, 0, 0);
  } catch (...) {
    close(fd);
    throw;
  }
  // Whole large folios from the first fault on, each mapped by one entry:
  // the workers that fill a grid then take a fault per 2 MB rather than per
  // page, and no page-table lock per page. Only advice: a kernel or file
  // system without them maps pages.
  AdviseLargePages(image.GetData(), image.GetLength());
}

void AdviseLargePages(void* data, unsigned long bytes) {
  if (data == nullptr || bytes == 0) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(data) / page * page;
  madvise(reinterpret_cast<void*>(first), reinterpret_cast<uintptr_t>(data) + bytes - first, MADV_HUGEPAGE);
}

namespace {

// The machine's kilobytes of file pages mapped in large pages; 0 where
// the kernel does not tell.
long MachineFilePmdKilobytes() {
  FILE* info = std::fopen("/proc/meminfo", "r");
  if (info == nullptr) return 0;
  char line[256];
  long kilobytes = 0;
  while (std::fgets(line, sizeof line, info) != nullptr)
    if (std::sscanf(line, "FilePmdMapped: %ld kB", &kilobytes) == 1) break;
  std::fclose(info);
  return kilobytes;
}

}  // namespace

bool FileLargePagesMapped(const std::string& directory) {
  struct stat status;
  if (stat(directory.c_str(), &status) != 0) return false;
  // None on the machine, as where no file system maps any: no walk of
  // this process's page tables, which the table below takes.
  if (MachineFilePmdKilobytes() <= 0) return false;
  FILE* maps = std::fopen("/proc/self/smaps", "r");
  if (maps == nullptr) return false;
  char* line = nullptr;
  size_t capacity = 0;
  bool on = false, mapped = false;
  while (!mapped && getline(&line, &capacity, maps) > 0) {
    unsigned long from = 0, to = 0, offset = 0, inode = 0;
    unsigned int device_major = 0, device_minor = 0;
    char mode[8] = "";
    long kilobytes = 0;
    if (std::sscanf(line, "%lx-%lx %7s %lx %x:%x %lu", &from, &to, mode, &offset, &device_major, &device_minor,
                    &inode) == 7)
      on = inode != 0 && mode[1] == 'w' && mode[3] == 's' && device_major == major(status.st_dev) &&
           device_minor == minor(status.st_dev);
    else if (on && std::sscanf(line, "FilePmdMapped: %ld kB", &kilobytes) == 1)
      mapped = kilobytes > 0;
  }
  std::free(line);
  std::fclose(maps);
  return mapped;
}
