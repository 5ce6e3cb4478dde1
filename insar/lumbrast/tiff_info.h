// TIFF_INFO: the description of the exported image that its TIFF tags are
// made from, one strip per row (eight with JPEG).
//
//     TIFF_INFO info;
//     info.Set(width, height, 1, 8, "zip", true, false, false);  // palette image
//     info.red[i] = ...;   // 256 entries each, when the colour map is on
//     info.WriteTags(tif);
#pragma once

#include <cstdint>

#include <tiffio.h>

class TIFF_INFO {
public:
  int width = 0, height = 0;
  int samples_per_pixel = 0, bits_per_sample = 0;
  int compression = 1;  // NONE 1, ZIP 32946, LZW 5, JPG 7
  bool alpha = false, float_samples = false, colormap = false;
  bool signed_samples = false;  // SampleFormat 2 (the DEM's heights)
  std::uint16_t red[256] = {}, green[256] = {}, blue[256] = {};

  // Stores and checks the description: a compression other than NONE, ZIP,
  // LZW or JPG (any case), and a colour map with alpha on one sample, are
  // refused with ERROR_PARAMETER.
  void Set(int width, int height, int samples_per_pixel, int bits_per_sample, const char* compression,
           bool colormap, bool alpha, bool float_samples, bool signed_samples = false);

  // Sets the tags; a tag that libtiff refuses is an ERROR_PARAMETER.
  void WriteTags(TIFF* tif) const;

  // Bytes of one row as written.
  long RowBytes() const;
  // One strip per row; JPEG codes whole blocks of 8 rows, and libtiff 4
  // refuses strips of another height.
  int RowsPerStrip() const { return compression == COMPRESSION_JPEG ? 8 : 1; }
};
