// Fuzz target: a legend parameter file of vistrel's option -l, read with the
// legend's texts (no dump file), the title and unit given on the command line
// or not. The glyph and logo rasters it may name are read as the legend
// reads them; those it does not name are missing and replaced. The readers
// refuse through perr, which ends a program; here the end handler turns
// that into an exception, and the descriptor a refused raster read left
// open is closed.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "dem/vistrel/vistrel.h"
#include "fuzz_dem_refusal.h"
#include "fuzz_support.h"

namespace {

void Legend(const std::string& path, bool given) {
  ARGS a;
  initArgs(&a);
  a.legend = 1;
  std::snprintf(a.legend_file, sizeof a.legend_file, "%s", path.c_str());
  if (given) {
    a.title_given = a.unit_given = 1;
    std::strcpy(a.title, "Given title");
    std::strcpy(a.unit, "Metres");
  }
  FRAME f;
  LEGEND l;
  const int fd = fuzz::NextDescriptor();
  try {
    prepareLegend(&a, f, 300, fuzz::PathOf("dem/in.ras"), fuzz::PathOf("none") + "/", &l);
  } catch (const fuzz::REFUSED&) {
    fuzz::CloseLeft(fd);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::CatchDemRefusals();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("legend.pp", data, size);
  Legend(path, false);
  Legend(path, true);
  return 0;
}
