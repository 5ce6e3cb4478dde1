// Fuzz target: the acquisition dump file beside a DEM (kalvo1_dmp, and
// kalvo2_dmp for a slave scene) as vistrel's legend reads it, with the site
// and source given on the command line or not. No legend parameter file;
// the glyph and logo rasters are missing, so they are replaced.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "dem/vistrel/vistrel.h"
#include "fuzz_dem_refusal.h"
#include "fuzz_support.h"

namespace {

void Legend(bool site, const char* source) {
  ARGS a;
  initArgs(&a);
  a.legend = 1;
  a.footer_read = 1;
  std::strcpy(a.legend_file, "dummy");
  if (site) {
    a.site_given = 1;
    std::strcpy(a.site, "Given site");
  }
  if (source != nullptr) {
    a.source_given = 1;
    std::snprintf(a.source, sizeof a.source, "%s", source);
  }
  FRAME f;
  LEGEND l;
  try {
    prepareLegend(&a, f, 300, fuzz::PathOf("in.ras"), fuzz::PathOf("none") + "/", &l);
  } catch (const fuzz::REFUSED&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::CatchDemRefusals();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("kalvo1_dmp", data, size);
  fuzz::WriteFile("kalvo2_dmp", data, size);
  Legend(false, nullptr);
  Legend(true, "Master");
  Legend(false, "Slave");
  Legend(false, "SRTM k7m");
  return 0;
}
