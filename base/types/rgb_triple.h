// RGB_TRIPLE: one colour pixel of three bytes, red, green, blue, stored as
// held (the pixel of Sun raster files of type 3, depth 24).
#pragma once

struct RGB_TRIPLE {
  unsigned char red = 0;
  unsigned char green = 0;
  unsigned char blue = 0;
};

static_assert(sizeof(RGB_TRIPLE) == 3, "RGB_TRIPLE is a three-byte pixel");
