// Fuzz target: a Sun raster file with footer read by the raster file
// library of the DEM programs: header and colour map (by descriptor and by
// stream), every pixel, the footer, its ASCII fields, its frame with the
// spacings as the programs take them and as a footer written again holds
// them, and a window of pixels. The library refuses a file through perr,
// which ends a program; here the end handler turns that into an exception,
// and what a program's exit would release (the descriptor, the stream, the
// colour map) is released by the target.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dem/lib/demtools.h"
#include "fuzz_dem_refusal.h"
#include "fuzz_support.h"

namespace {

volatile float sink;

void Touch(float** m, long cols, long rows) {
  float sum = 0;
  for (long r = 0; r < rows; ++r)
    for (long c = 0; c < cols; ++c) sum += m[r][c];
  sink = sum;
}

void ReadWhole(const std::string& path) {
  RFHEADER h;
  RFFOOTER foot;
  FINFO f;
  std::memset(&h, 0, sizeof h);
  std::memset(&foot, ' ', sizeof foot);
  const int fd = fuzz::NextDescriptor();
  try {
    float** m = readSrf(path.c_str(), &h, &foot, &f);
    Touch(m, h.xmax, h.ymax);
    freeMatrix(m);
    COORD c;
    STAT s;
    initCoord(&c);
    initStat(&s);
    footer2info(&foot, &c, &s);
    header2stat(&h, &s);
    // As a program that places its output by the frame checks it, takes
    // its spacings and, writing the frame again, asks whether a footer
    // holds them.
    if (h.type % 1000 >= 100 && f.footerlength > 0) {
      checkFooterFrame(&foot, path.c_str());
      // And as those that take arc seconds into degrees first.
      COORD d = c;
      norm2deg(&d.res_e, &d.res_n, d.unit);
      normResolAsRead(foot.unit[0], h.xmax, h.ymax, &d);
      normResol(c.unit[0], h.xmax, h.ymax, &c);
      sink = static_cast<float>(c.res_e + c.res_n + d.res_e + d.res_n);
      checkFooterSpacing(&foot, h.xmax, h.ymax, path.c_str());
    }
  } catch (const fuzz::REFUSED&) {
    fuzz::CloseLeft(fd);
  }
  freeFinfo(&f, f.colortab_size);
}

// The header and footer alone, then a window of at most 3 x 3 pixels in
// the middle of the image.
void ReadHeaderAndWindow(const std::string& path) {
  RFHEADER h;
  RFFOOTER foot;
  FINFO f;
  std::memset(&h, 0, sizeof h);
  const int fd = fuzz::NextDescriptor();
  try {
    readSrfHeaderFooter(path.c_str(), &h, &foot, &f);
    const int cols = h.xmax < 3 ? h.xmax : 3;
    const int rows = h.ymax < 3 ? h.ymax : 3;
    float** m = readSrfWindow(path.c_str(), &h, &f, (h.xmax - cols) / 2, (h.ymax - rows) / 2, cols, rows);
    Touch(m, cols, rows);
    freeMatrix(m);
  } catch (const fuzz::REFUSED&) {
    fuzz::CloseLeft(fd);
  }
  freeFinfo(&f, f.colortab_size);
}

void ReadHeaderFromStream(const std::string& path) {
  RFHEADER h;
  FINFO f;
  int pad = 0;
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (fp == nullptr) return;
  try {
    readSrfHeader(fp, &h, &f, &pad);
  } catch (const fuzz::REFUSED&) {
  }
  std::fclose(fp);
  freeFinfo(&f, f.colortab_size);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::CatchDemRefusals();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("input.srf", data, size);
  ReadWhole(path);
  ReadHeaderAndWindow(path);
  ReadHeaderFromStream(path);
  return 0;
}
