// Pieces shared by the units of the image memory manager.
#pragma once

#include "base/frame/logging.h"
#include "base/types/errors.h"

namespace mem_mgr_detail {

// The bytes of the pixel data between two corners; false when the corners
// are reversed or the size does not fit an unsigned long.
bool ImageBytes(unsigned long first_column, unsigned long first_line, unsigned long last_column,
                unsigned long last_line, int pixel_size, unsigned long& bytes);

// The bytes of a new image of the pixel type between the corners, its pixel
// size in size. An unknown pixel type is logged and refused with
// ERROR_NOT_SUPPORTED_PIXEL_TYPE, corners that give no image that fits with
// the error E.
template <class E>
unsigned long CheckedImageBytes(unsigned long first_column, unsigned long first_line,
                                unsigned long last_column, unsigned long last_line,
                                int pixel_type, int& size);

// Pixel size of a pixel type (defined in mem_mgr.cpp).
int PixelSizeOf(int pixel_type);

template <class E>
unsigned long CheckedImageBytes(unsigned long first_column, unsigned long first_line,
                                unsigned long last_column, unsigned long last_line,
                                int pixel_type, int& size) {
  size = PixelSizeOf(pixel_type);
  if (size == 0) {
    global_log << ALARM << "MEM_MGR: unknown pixeltype\n";
    throw ERROR_NOT_SUPPORTED_PIXEL_TYPE();
  }
  unsigned long bytes;
  if (!ImageBytes(first_column, first_line, last_column, last_line, size, bytes)) {
    global_log << ALARM << "MEM_MGR: image corners (" << first_column << ", " << first_line
               << ") to (" << last_column << ", " << last_line << ") give no image that fits\n";
    throw E();
  }
  return bytes;
}

}  // namespace mem_mgr_detail
