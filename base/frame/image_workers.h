// The two image workers of the frame, for THREADS: fill every pixel of a
// line range with a value, and copy a line range from one image to another.
// Line numbers of the range count from the image's first line.
#pragma once

#include <cstdint>

#include "base/frame/mem_mgr.h"
#include "base/frame/threads.h"

struct INITIALIZE_MEM_MGR_ARG : THREAD_ARGUMENT {
  MEM_MGR* image = nullptr;
  // A 32-bit pattern, repeated over the bytes of each line: one pixel of a
  // 4-byte pixel type, each part of a complex of two 32-bit floats.
  std::uint32_t value = 0;
};

struct COPY_MEM_MGR_ARG : THREAD_ARGUMENT {
  MEM_MGR* source = nullptr;
  MEM_MGR* destination = nullptr;
};

void initialize_mem_mgr_thread(INITIALIZE_MEM_MGR_ARG* arg);
// Reports failure through the error flag when the source line is shorter
// than the destination line.
void copy_mem_mgr_thread(COPY_MEM_MGR_ARG* arg);
