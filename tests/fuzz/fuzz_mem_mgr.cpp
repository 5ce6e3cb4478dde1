// Fuzz target: a Sun raster file mapped by the frame's MEM_MGR, read only,
// as the header's pixel type and as two forced pixel types; every pixel and
// every colour table entry is read.
#include <string>

#include "base/frame/mem_mgr.h"
#include "base/types/errors.h"
#include "fuzz_support.h"
#include "support/fp_traps.h"

namespace {

volatile unsigned sink;

void TouchAll(const MEM_MGR& image) {
  unsigned sum = 0;
  const long width = image.GetWidth();
  const unsigned long first = image.GetFirst().y;
  const size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(image.GetPixelSize());
  for (long line = 0; line < image.GetHeight(); ++line) {
    const unsigned char* row = image.LineStart(first + static_cast<unsigned long>(line));
    for (size_t k = 0; k < row_bytes; ++k) sum += row[k];
  }
  const COLOR_TABLE& colors = image.GetColorTable();
  for (unsigned k = 0; k < colors.entries; ++k) sum += colors.red[k] + colors.green[k] + colors.blue[k];
  sink = sum;
}

template <class MAP>
void MapAndRead(MAP map) {
  try {
    MEM_MGR image;
    map(image);
    TouchAll(image);
  } catch (const ERROR_EXCEPTION&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietRadarLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("input.ras", data, size);
  FpTraps traps;
  MapAndRead([&](MEM_MGR& image) { image.MapSunRasterFile(path.c_str(), 0); });
  MapAndRead([&](MEM_MGR& image) { image.MapSunRasterFile<MEM_MGR::FLOAT_4>(path.c_str()); });
  MapAndRead([&](MEM_MGR& image) { image.MapSunRasterFile<MEM_MGR::COMPLEX_FLOAT_8>(path.c_str()); });
  return 0;
}
