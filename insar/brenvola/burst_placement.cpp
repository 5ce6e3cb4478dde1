/*
 * Converts a burst's times and sampling into whole grid positions, and compares its two files with
 * the size its pool states. Each computed position is tested as a double before it is cast,
 * because casting nan or an out-of-range value to int is undefined. PlaceBurst throws
 * ERROR_ALGORITHM for a burst that doesn't match the scene's sampling and ERROR_PARAMETER for one
 * outside the grid; CheckBurstFiles throws ERROR_DATA.
 */
#include "insar/brenvola/burst_placement.h"

#include <cmath>

#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/types/errors.h"
#include "base/types/number_text.h"

namespace {

// Positions beyond an int, or no number (a time or frequency of nan, a
// frequency of 0), can not be placed; they fail the test they belong to.
bool Placeable(double v) { return std::isfinite(v) && std::fabs(v) < 2147483647.0; }

// The format must hold exactly two %s, beam id first. Since this never returns, callers continue
// without an else.
[[noreturn]] void Unsupported(const char* format, const std::string& beam_id, const std::string& burst_file) {
  global_log.Message(ALARM, format, beam_id.c_str(), burst_file.c_str());
  global_log.Message(ALARM, "The current implementation does not support this case.");
  throw ERROR_ALGORITHM();
}

}  // namespace

BURST_SPOT PlaceBurst(const SCENE_GRID& scene, const BURST_TIMING& burst, const std::string& beam_id,
                      const std::string& burst_file, int index_in_beam, int beam_index) {
  BURST_SPOT spot;
  const double x = WithoutTraps([&] { return (burst.first_rg_time - scene.first_rg_time) * scene.range_sampling_frequency; });
  if (!Placeable(x)) Unsupported("The first_rg_time of burst %s / %s does not belong to the scene raster", beam_id, burst_file);
  // Adding 0.5 and truncating rounds to the nearest column: 1200.00003 gives 1200 and passes,
  // 1200.4 gives 1200 and is refused. An offset of -3 becomes -2 and is refused as well, so bursts
  // starting left of the scene end here.
  spot.x0 = static_cast<int>(x + 0.5);
  if (std::fabs(x - spot.x0) >= 1e-4)
    Unsupported("The first_rg_time of burst %s / %s does not belong to the scene raster", beam_id, burst_file);

  const double ratio = WithoutTraps([&] { return scene.range_sampling_frequency / burst.range_sampling_frequency; });
  // For example, 1200 samples at a ratio of 4/3 give 1600 and pass, while 1000 give 1333.33 and
  // fail.
  const double y = WithoutTraps([&] { return burst.n_samples * ratio; });
  if (!Placeable(y) || std::fabs(y - static_cast<int>(y + 0.5)) >= 1e-4)
    Unsupported("The size of burst %s / %s is not compatible with the required oversampling", beam_id, burst_file);
  // The zero-filled spectrum makes lines longer, never shorter.
  if (ratio < 1.0 && std::fabs(static_cast<float>(ratio) - 1.0f) >= 0.001f)
    Unsupported("The range sampling frequency of burst %s / %s is above the scene's", beam_id, burst_file);

  const double z = WithoutTraps([&] { return (burst.first_az_time - scene.first_az_time) * scene.prf + 0.5; });
  const bool line_placeable = Placeable(z);
  spot.y0 = line_placeable ? static_cast<int>(z) : 0;
  spot.factor = static_cast<float>(ratio);

  // Where long has 64 bits, the sums below can't overflow. Ends are exclusive: x0 = 900 with 100
  // samples just fits a width of 1000.
  const long x0 = spot.x0, y0 = spot.y0;
  if (!line_placeable || burst.n_samples < 1 || burst.n_lines < 1 || x0 < 0 || x0 + burst.n_samples > scene.width ||
      y0 < 0 || y0 + burst.n_lines > scene.height) {
    global_log.Message(ALARM, "Burst %d-th in %d-th beam is not located within the scene", index_in_beam, beam_index);
    throw ERROR_PARAMETER();
  }
  return spot;
}

void CheckBurstFiles(const std::string& raster_path, const std::string& mask_path, const BURST_TIMING& burst,
                     const std::string& beam_id, const std::string& burst_file, const std::string& mask_file) {
  // Holds references, so an entry is valid only while the function's arguments are.
  struct FILE_CHECK {
    const std::string& path;
    const std::string& name;
    unsigned int type;
    const char* what;
  };
  const FILE_CHECK checks[2] = {{raster_path, burst_file, MEM_MGR::COMPLEX_INT_16, "burst of COMPLEX<short> samples"},
                                {mask_path, mask_file, MEM_MGR::U_INT_8, "mask of bytes"}};
  for (const FILE_CHECK& c : checks) {
    MEM_MGR image;
    image.MapSunRasterFile(c.path.c_str(), 0);
    if (image.GetPixelType() != c.type) {
      global_log.Message(ALARM, "The file %s / %s is no %s (pixel type %u, not %u)", beam_id.c_str(), c.name.c_str(),
                         c.what, image.GetPixelType(), c.type);
      throw ERROR_DATA();
    }
    // Larger files are accepted; the pool's size, not the file's, says how much belongs to the
    // burst.
    if (image.GetWidth() < burst.n_samples || image.GetHeight() < burst.n_lines) {
      global_log.Message(ALARM, "The file %s / %s holds %ld x %ld samples, fewer than its burst's %d x %d",
                         beam_id.c_str(), c.name.c_str(), image.GetWidth(), image.GetHeight(), burst.n_samples,
                         burst.n_lines);
      throw ERROR_DATA();
    }
  }
}
