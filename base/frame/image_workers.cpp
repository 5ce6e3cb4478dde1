/*
 * Each worker handles only the lines of its own range, so several threads can share one image as
 * long as their ranges do not overlap. Both add the image's first y to the range's line number
 * before calling LineStart, and both take the line length from line_bytes. An empty range touches
 * no line.
 */
#include "base/frame/image_workers.h"

#include <cstring>

#include "base/frame/logging.h"

namespace {

unsigned long line_bytes(const MEM_MGR& image) {
  return static_cast<unsigned long>(image.GetWidth()) * static_cast<unsigned long>(image.GetPixelSize());
}

}  // namespace

// The fill and the copy cover exactly the bytes of a line, whatever the
// pixel size: a line of one-byte pixels is not written past its end, and a
// line of 8- or 16-byte pixels is written whole.
void initialize_mem_mgr_thread(INITIALIZE_MEM_MGR_ARG* arg) {
  global_log.Message(TRACE, "   - thread nr: %d  start: %d  length: %d", arg->thread_number,
                     static_cast<int>(arg->range.first), static_cast<int>(arg->range.size));
  MEM_MGR& image = *arg->image;
  unsigned long bytes = line_bytes(image);
  unsigned long first_line = image.GetFirst().y;
  unsigned char pattern[4];
  memcpy(pattern, &arg->value, 4);
  for (unsigned int i = 0; i < arg->range.size; ++i) {
    unsigned char* line = image.LineStart(first_line + arg->range.first + i);
    unsigned long words = bytes / 4;
    for (unsigned long w = 0; w < words; ++w) memcpy(line + 4 * w, pattern, 4);
    // The bytes after the last whole word continue the pattern, as 4 * words is a multiple of 4: a
    // line of 7 bytes gets one word, then pattern bytes 0, 1 and 2.
    for (unsigned long b = 4 * words; b < bytes; ++b) line[b] = pattern[b % 4];
  }
  global_log.Message(TRACE, "   - end of thread nr: %d", arg->thread_number);
}

void copy_mem_mgr_thread(COPY_MEM_MGR_ARG* arg) {
  global_log.Message(TRACE, "   - thread nr: %d  start: %d  length: %d", arg->thread_number,
                     static_cast<int>(arg->range.first), static_cast<int>(arg->range.size));
  MEM_MGR& source = *arg->source;
  MEM_MGR& destination = *arg->destination;
  unsigned long bytes = line_bytes(destination);
  // Checked before the first memcpy, so a refused copy has written no line. Longer source lines
  // are accepted, and only their first bytes, as many as a destination line has, are copied.
  if (line_bytes(source) < bytes) {
    global_log.Message(ALARM, "copy of image lines: source lines of %lu bytes, destination lines of %lu",
                       line_bytes(source), bytes);
    arg->error = 1;
    return;
  }
  for (unsigned int i = 0; i < arg->range.size; ++i) {
    unsigned long offset = arg->range.first + i;
    memcpy(destination.LineStart(destination.GetFirst().y + offset),
           source.LineStart(source.GetFirst().y + offset), bytes);
  }
  global_log.Message(TRACE, "   - end of thread nr: %d", arg->thread_number);
}
