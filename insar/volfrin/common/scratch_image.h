// Grid images on scratch files: a MEM_MGR mapping of a file that is created
// in a given directory (beside the outputs the grid goes into), unlinked at
// once and reserved at its full size, so that the grids of a scene live in
// the page cache of that file system rather than in anonymous memory, and
// a full disk stops the run here rather than in a write to the mapping.
//
//     MEM_MGR mask;
//     MapScratchImage(mask, ScratchDirectory("out/phase.ras"), 1000, 800, MEM_MGR::U_INT_8);
//
// The image reads as zeros; its first column and line are 0. Nothing is
// left on disk once the image is released or the process ends.
#pragma once

#include <string>

#include "base/frame/mem_mgr.h"

// The directory of a path ("." for a name without one).
std::string ScratchDirectory(const char* path);

// Replaces the image by a width x height scratch mapping of the pixel type.
// Failures: ALARM, then ERROR_CAN_NOT_CREATE_FILE (no file can be made in
// the directory), ERROR_NO_DISK_SPACE (the space cannot be reserved) or the
// mapping errors of MEM_MGR; the image is then empty.
void MapScratchImage(MEM_MGR& image, const std::string& directory, unsigned long width,
                     unsigned long height, int pixel_type);

// Asks for large pages on the mapped bytes (from the page that holds data):
// the grids' and the output files' mappings. Ignored where the kernel or
// the file system has none.
void AdviseLargePages(void* data, unsigned long bytes);

// Whether the kernel maps file pages in large pages (2 MB) on the file
// system of the directory, as it does this process's shared writable
// mappings there (the grids beside the outputs): a write's fault then
// fills a whole large page. Other processes' and other file systems'
// large pages say nothing of it; false where the kernel does not tell.
bool FileLargePagesMapped(const std::string& directory);
