// The ASCII footer of a DEM raster file (a Sun raster file of the DEM
// family), read by perrasko with a reader of its own: the first 306 bytes of
// the footer, whose fields have fixed widths.
//
//     RASTER_FOOTER footer;
//     ReadRasterFooter(footer, fd);
//     std::string geocode = footer.Text(RASTER_FOOTER::GEOCODE, 16);
//     double west = footer.Number(RASTER_FOOTER::EASTING_UL);
#pragma once

#include <string>

struct RASTER_FOOTER {
  enum { SIZE = 306 };
  // Field offsets; every number field is 16 characters wide.
  enum FIELD {
    GEOCODE = 0,        // 16 characters
    PIXEL_UNIT = 16,    // 2 characters: DE, SE, ME
    NORTHING_UL = 18,
    EASTING_UL = 34,
    NORTHING_LR = 50,
    EASTING_LR = 66,
    MAX_VALUE = 82,
    MIN_VALUE = 98,
    MEAN_VALUE = 114,
    STD_VALUE = 130,
    RESOLUTION_NORTHING = 146,
    RESOLUTION_EASTING = 162,
    INVALID_PIXELS = 178,
    INVALID_DATA = 194,
    REMAINDER = 210,    // 96 bytes, not read into any field
  };
  char bytes[SIZE] = {};

  // The characters of a field as a text (a terminator ends it early).
  std::string Text(int offset, int width) const;
  // A 16-character number field through strtod.
  double Number(int offset) const;
};

// Reads the footer of the open raster file behind its header, colour map
// and pixel rows (each row padded to an even number of bytes), the position
// formed in 64 bits; the file position is back at the start afterwards.
// Throws the text "can not read rasterfile header .." for a short header
// and "can not read rasterfile footer: <field> .." for the first field that
// cannot be read whole; the last 96 bytes may be missing.
void ReadRasterFooter(RASTER_FOOTER& footer, int fd);
