#include "base/types/mem_allocation/mem_alloc_implementation.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace mem_allocation {

void* AllocateArrayBlock(std::size_t count, std::size_t element_size) {
  if (element_size != 0 &&
      count > (std::numeric_limits<std::size_t>::max() - kArrayHeaderBytes) / element_size) {
    return nullptr;
  }
  // A byte past the header for an empty block: its element pointer then
  // lies inside the allocation, where leak checkers look for references
  // (one past the end, it made every empty static array a "leak").
  const std::size_t payload = count * element_size == 0 ? 1 : count * element_size;
  void* block = nullptr;
  if (posix_memalign(&block, kArrayAlignment, kArrayHeaderBytes + payload) != 0) {
    return nullptr;
  }
  std::uint64_t header[4] = {static_cast<std::uint64_t>(count), 0, 0, 0};
  std::memcpy(block, header, sizeof header);
  return static_cast<char*>(block) + kArrayHeaderBytes;
}

void ReleaseArrayBlock(void* elements) {
  if (elements != nullptr) {
    std::free(static_cast<char*>(elements) - kArrayHeaderBytes);
  }
}

std::uint64_t ArrayBlockCount(const void* elements) {
  std::uint64_t count;
  std::memcpy(&count, static_cast<const char*>(elements) - kArrayHeaderBytes, sizeof count);
  return count;
}

}  // namespace mem_allocation
