// Allocation counting for the benchmarks: malloc and its siblings replaced
// for the whole process, forwarding to glibc, counting while counting is
// set. Included by one source file of a benchmark program.
//
//     allocations = 0;
//     counting = true;
//     ... the work ...
//     counting = false;   // allocations holds the count
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>

// Not under AddressSanitizer, which replaces them itself.
#if !defined(__SANITIZE_ADDRESS__)
namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
inline void Count() {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* malloc(size_t size) {
  Count();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  Count();
  return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
  Count();
  return __libc_realloc(pointer, size);
}
void* memalign(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** pointer, size_t alignment, size_t size) {
  Count();
  void* block = __libc_memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *pointer = block;
  return 0;
}
}
const bool kCountsAllocations = true;
#else
namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace
const bool kCountsAllocations = false;
#endif
