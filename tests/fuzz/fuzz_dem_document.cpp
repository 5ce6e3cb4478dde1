// Fuzz target: a DEM document of the radar programs, its descriptor pool
// and two sub-files (the input's parts, written as dem/dem.pool,
// dem/dem_0.ras and dem/dem_1.ras): the descriptor read, the document made
// mapped and in file mode, and from each (and from a copy of the mapped
// one) the posts at the corners and the centre of every sub-file read by
// index, nearest and interpolated (at longitudes and latitudes on the
// globe). The readers refuse by throwing their errors.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/types/errors.h"
#include "fuzz_support.h"
#include "insar/common/dem_document.h"

namespace {

// Sub-files whose posts are read, at most.
const int kMaxSubfiles = 4;

template <class F>
void Try(F f) {
  try {
    f();
  } catch (const ERROR_EXCEPTION&) {
  }
}

void Lookups(DEM_DOCUMENT& doc, const DEM_DESCRIPTOR& d) {
  const int n = std::min<int>(kMaxSubfiles, static_cast<int>(d.upper_left.size()));
  for (int k = 0; k < n; ++k) {
    const POINT<int> ul = d.upper_left[static_cast<size_t>(k)], lr = d.lower_right[static_cast<size_t>(k)];
    // The centre in doubles: corners at the ends of the int range.
    const double ci = (static_cast<double>(ul.x) + lr.x) / 2, cj = (static_cast<double>(ul.y) + lr.y) / 2;
    const POINT<int> posts[] = {ul, lr, POINT<int>(ul.x, lr.y), POINT<int>(lr.x, ul.y),
                                POINT<int>(static_cast<int>(ci), static_cast<int>(cj))};
    for (const POINT<int>& p : posts) {
      Try([&] { doc.GetElevationAtIndex(p.x, p.y); });
      // Lookups by coordinates on the globe, as callers make them.
      const double lon = std::remainder(p.x * d.lon_res, 360.0);
      const double lat = std::max(-90.0, std::min(90.0, p.y * d.lat_res));
      Try([&] { doc.GetElevation(true, lon, lat); });
      const double inside_lon = std::remainder(lon + d.lon_res / 3, 360.0);
      const double inside_lat = std::min(90.0, lat + d.lat_res / 3);
      Try([&] { doc.GetElevationInterpolated(inside_lon, inside_lat); });
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietRadarLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = fuzz::SplitParts(data, size, 3);
  const std::string pool = fuzz::WriteFile("dem/dem.pool", parts[0]);
  fuzz::WriteFile("dem/dem_0.ras", parts[1]);
  fuzz::WriteFile("dem/dem_1.ras", parts[2]);
  DEM_DESCRIPTOR d;
  try {
    d.Read(pool.c_str());
  } catch (const ERROR_EXCEPTION&) {
    return 0;
  }
  for (bool map : {true, false}) {
    Try([&] {
      SRF_DOCUMENT doc(d, map);
      Lookups(doc, d);
      if (doc.Mapping()) {
        SRF_DOCUMENT copy(doc);
        Lookups(copy, d);
      }
    });
  }
  return 0;
}
