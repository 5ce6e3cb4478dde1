// RELEASER: the lines of a mapped image that a stage no longer needs,
// handed back while its workers still run.
//
//     RELEASER release(image);
//     release.NotNeededBelow(first_line_still_needed);  // as the workers go on
//
// A line released too early is only mapped in again, and handed back by the
// next release. The pixels stay in the file (MEM_MGR::ReleaseLines); only
// the calling thread may release.
#pragma once

#include "base/frame/mem_mgr.h"

// The calling thread would otherwise wait at the end, and the unmapping
// there is one thread's work while all others wait for it.
class RELEASER {
public:
  explicit RELEASER(const MEM_MGR& image) : image_(image) {}
  // Lines 0 .. end - 1 (from the first) are no longer needed.
  void NotNeededBelow(long end) {
    const long lines = image_.GetHeight();
    if (end > lines) end = lines;
    // Whole blocks of lines at a time: each release interrupts every
    // worker to flush its address translations.
    if (end - released_ < kBlock && !(end == lines && end > released_)) return;
    // From the first line each time: a worker held up behind an earlier
    // release maps its lines in again, with a large folio 2 MB of them,
    // and nothing else would hand those back before the end of the run.
    // Lines released before cost only the walk over their empty tables.
    image_.ReleaseLines(image_.GetFirst().y, static_cast<unsigned long>(end));
    released_ = end;
  }

private:
  static const long kBlock = 128;
  const MEM_MGR& image_;
  long released_ = 0;
};
