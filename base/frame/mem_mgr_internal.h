// Pieces shared by the units of the image memory manager.
#pragma once

namespace mem_mgr_detail {

// The bytes of the pixel data between two corners; false when the corners
// are reversed or the size does not fit an unsigned long.
bool ImageBytes(unsigned long first_column, unsigned long first_line, unsigned long last_column,
                unsigned long last_line, int pixel_size, unsigned long& bytes);

}  // namespace mem_mgr_detail
