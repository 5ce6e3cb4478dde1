// The TIFF files lumbrast writes, read back through libtiff (with the
// GeoTIFF tags registered) for the whole-program tests.
#pragma once

#include <xtiffio.h>

#include <cstdint>
#include <string>
#include <vector>

// ReadTiff copies a file's tags and decoded strips into a plain TiffRead, whose values stay usable
// after the file is closed. A failed open returns the defaults with opened false. Tags read
// without a default leave their field unchanged or their vector empty when absent.
struct TiffRead {
  bool opened = false;
  uint32_t width = 0, height = 0;
  uint16_t samples = 0, bits = 0, photometric = 0, sample_format = 1, compression = 0;
  uint32_t rows_per_strip = 0;
  uint16_t extra_samples = 0;
  std::vector<uint16_t> red, green, blue;  // the ColorMap, 256 entries each
  std::vector<double> matrix;              // ModelTransformation, 16 values
  bool geo_keys = false;                   // a GeoKeyDirectory
  std::vector<std::string> strips;         // decoded rows
};

inline TiffRead ReadTiff(const std::string& path) {
  TiffRead r;
  // The handler is process-wide, so libtiff warnings stay off after the return.
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = XTIFFOpen(path.c_str(), "r");
  if (!tif) return r;
  r.opened = true;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &r.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &r.height);
  // The Defaulted calls supply the TIFF default for an absent tag, here 1 rather than the struct's
  // 0.
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &r.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &r.bits);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &r.photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &r.sample_format);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &r.compression);
  TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &r.rows_per_strip);
  uint16_t count = 0;
  uint16_t* extra = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &extra) && count == 1) r.extra_samples = extra[0];
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) {
    // libtiff owns these arrays, so they are copied before the close; 256 entries suit an 8-bit
    // palette (2^8).
    r.red.assign(red, red + 256);
    r.green.assign(green, green + 256);
    r.blue.assign(blue, blue + 256);
  }
  uint16_t n = 0;
  double* m = nullptr;
  if (TIFFGetField(tif, TIFFTAG_GEOTRANSMATRIX, &n, &m)) r.matrix.assign(m, m + n);
  uint16_t keys_count = 0;
  uint16_t* keys = nullptr;
  r.geo_keys = TIFFGetField(tif, TIFFTAG_GEOKEYDIRECTORY, &keys_count, &keys) != 0;
  const tmsize_t size = TIFFStripSize(tif);
  for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
    std::string row(static_cast<size_t>(size), '\0');
    const tmsize_t got = TIFFReadEncodedStrip(tif, s, &row[0], size);
    // The last strip may be shorter: 10 rows at 4 per strip give 4, 4 and 2. A failed decode (-1)
    // becomes an empty string, keeping strip indices aligned.
    row.resize(got < 0 ? 0 : static_cast<size_t>(got));
    r.strips.push_back(row);
  }
  XTIFFClose(tif);
  return r;
}
