// Aligned element storage of the containers: one block with a 32-byte
// header (element count, three reserved words) followed by the elements, so
// that element 0 lies on a 32-byte boundary.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>

namespace mem_allocation {

constexpr std::size_t kArrayHeaderBytes = 32;
constexpr std::size_t kArrayAlignment = 32;

// A block of header + bytes from posix_memalign, header filled with the
// count; the address of the first element, or null when none was obtained.
void* AllocateArrayBlock(std::size_t count, std::size_t element_size);
// Returns a block obtained from AllocateArrayBlock (by its element address).
void ReleaseArrayBlock(void* elements);
// The element count recorded in the block's header.
std::uint64_t ArrayBlockCount(const void* elements);

}  // namespace mem_allocation

// Storage for count default-initialised elements in the aligned scheme, or
// null when the block cannot be obtained. When an element constructor
// throws, the elements built so far are destroyed (last first), the block is
// released and the exception passes on.
template <class T>
T* GetArrayMemory(std::size_t count) {
  static_assert(alignof(T) <= mem_allocation::kArrayAlignment, "element alignment above 32 bytes");
  void* block = mem_allocation::AllocateArrayBlock(count, sizeof(T));
  if (block == nullptr) {
    return nullptr;
  }
  std::uintptr_t ptr_data = reinterpret_cast<std::uintptr_t>(block);
  assert((ptr_data % 32 ) == 0);
  (void)ptr_data;
  T* data = static_cast<T*>(block);
  std::size_t built = 0;
  try {
    // Default-initialised: class elements are constructed, numbers are
    // left as the block holds them.
    for (; built < count; ++built) {
      new (data + built) T;
    }
  } catch (...) {
    while (built > 0) {
      --built;
      data[built].~T();
    }
    mem_allocation::ReleaseArrayBlock(block);
    throw;
  }
  return data;
}

// Destroys the elements of a block from GetArrayMemory, from the last to the
// first (the count comes from the header), and releases the block.
template <class T>
void ReleaseArrayMemory(T* data) {
  if (data == nullptr) {
    return;
  }
  std::uint64_t count = mem_allocation::ArrayBlockCount(data);
  while (count > 0) {
    --count;
    data[count].~T();
  }
  mem_allocation::ReleaseArrayBlock(data);
}
