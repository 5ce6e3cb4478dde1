/*
 * Reads the footer of a DEM raster and enters its datum, projection, corners and resolutions into
 * a map parameter pool, while the run itself goes into the history of a log pool. The geocode
 * words and the pixel unit decide the treatment: corners in degrees under a TM geocode are
 * projected to UTM, others are stored as read. A geocode that cannot be used is refused before the
 * pools are opened, bad corners before a commit. Locks, history update and commits come last, in
 * that order.
 */
#include "insar/perrasko/perrasko_steps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/frame/logging.h"
#include "base/frame/parameter_text.h"
#include "base/frame/signal_hold.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/time/utm_projection.h"
#include "base/types/array.h"
#include "base/types/number_text.h"
#include "base/types/text.h"
#include "insar/perrasko/raster_footer.h"

namespace {

const double kPi = 3.141592653589793;
// The pool's datum is WGS84; the projection series take the minor axis as
// 6356752.3, as the chain's other UTM conversions do.
const double kSemiMajor = 6378137.0;
const double kSemiMinorPool = 6356752.315;
const double kSemiMinorProjection = 6356752.3;

// Closes the descriptor at the end of its scope, also when reading the footer throws; a failed
// open leaves a negative number, which is not closed. Do not copy an object of this type: both
// copies would close the same descriptor.
struct FILE_DESCRIPTOR {
  int fd;
  ~FILE_DESCRIPTOR() {
    if (fd >= 0) close(fd);
  }
};

// The zone of a word such as UT32: its decimal digits, the rest blanks.
long ZoneOf(const STRING& word) {
  // UT32 becomes two blanks and 32, which strtol reads as 32. A word without digits gives 0, and
  // 3A2 gives 3, as reading stops at the blank. The result is never negative, because a minus sign
  // is blanked too.
  std::string digits = word.data;
  for (char& c : digits) {
    // The cast matters where char is signed: isdigit is undefined for negative values other than
    // EOF, and bytes above 127 would be such.
    if (!std::isdigit(static_cast<unsigned char>(c))) c = ' ';
  }
  return std::strtol(digits.c_str(), nullptr, 10);
}

}  // namespace

void PerraskoSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  const std::string dem = GetParameterText(controller, "dem");
  const std::string map_pool_path = GetParameterText(controller, "map_pool");
  const std::string log_pool_path = GetParameterText(controller, "log_pp");
  const double dem_offset = QuietStrtod(GetParameterText(controller, "dem_offset").c_str(), nullptr);
  global_log.Message(INFO, "input DEM: %s", dem.c_str());
  global_log.Message(INFO, "map pool : %s", map_pool_path.c_str());
  global_log.Message(INFO, "DEM offset [m] %lf", dem_offset);

  RASTER_FOOTER footer;
  {
    FILE_DESCRIPTOR file{open(dem.c_str(), O_RDONLY)};
    if (file.fd < 0) throw "can not open sun raster file for reading footer..";
    ReadRasterFooter(footer, file.fd);
  }
  const std::string geocode = footer.Text(RASTER_FOOTER::GEOCODE, 16);
  const std::string unit = footer.Text(RASTER_FOOTER::PIXEL_UNIT, 2);
  ARRAY<STRING> words;
  STRING(geocode.c_str()).Split(" ", words);
  if (words.GetSize() < 2) {
    global_log.Message(ALARM, "footer geocode >%s< holds no country code and projection", geocode.c_str());
    throw "the DEM footer names no projection";
  }
  const std::string projection = words[1].data;
  // Only a geocode of exactly three words, such as XX TM UT32, supplies a zone. With two words, or
  // more than three, zone stays 0 and is not written to the pool.
  const bool three_words = words.GetSize() == 3;
  const bool geographic = projection == "GEO";
  // Only TM corners in degrees need projecting. A TM footer in another unit is taken as lying on
  // the grid already, so its zone does not have to be within 1 to 60.
  const bool to_utm = unit == "DE" && projection == "TM";
  const long zone_word = three_words ? ZoneOf(words[2]) : 0;
  if (to_utm && !(three_words && zone_word >= 1 && zone_word <= 60)) {
    global_log.Message(ALARM, "footer geocode >%s< in degrees names no UTM zone 1 to 60", geocode.c_str());
    throw "the DEM footer names no UTM zone";
  }
  // A zone beyond 32 bits is no INT_32 entry, and its cut may look valid.
  if (zone_word > INT_MAX) {
    global_log.Message(ALARM, "footer geocode >%s< names a zone beyond 32 bits", geocode.c_str());
    throw "the DEM footer names no UTM zone";
  }
  const int zone = static_cast<int>(zone_word);

  PARAMETER_POOL_READ_WRITE_CHANGE map_pool(map_pool_path.c_str());
  std::unique_ptr<PARAMETER_POOL_READ_WRITE_CHANGE> separate_log;
  // When both parameters are the same text, the map pool object serves as log pool too, and the
  // history goes out in the same commit as the map entries.
  if (log_pool_path != map_pool_path) {
    separate_log.reset(new PARAMETER_POOL_READ_WRITE_CHANGE(log_pool_path.c_str()));
  }
  PARAMETER_POOL_READ_WRITE_CHANGE& log_pool = separate_log ? *separate_log : map_pool;

  map_pool.Change_FLT_15("semi_major_axis", kSemiMajor);
  map_pool.Change_FLT_15("semi_minor_axis", kSemiMinorPool);
  for (const char* key : {"helmert_alpha", "helmert_betha", "helmert_gamma", "helmert_scale", "helmert_dx",
                          "helmert_dy", "helmert_dz"}) {
    map_pool.Change_FLT_15(key, 0.0);
  }
  // These two offsets must stay equal to those given to the UTM projection below, or the projected
  // corners would not match the offsets stored beside them.
  map_pool.Change_FLT_15("false_easting", 500000.0);
  map_pool.Change_FLT_15("false_northing", 0.0);
  map_pool.Change_FLT_15("dem_correction", dem_offset);
  map_pool.Change_STR("dem_file", STRING(dem.c_str()));
  if (three_words) {
    global_log.Message(INFO, "detected zone: ............ %d ", zone);
    map_pool.Change_INT_32("utm_zone", zone);
    map_pool.Change_INT_32("zone", zone);
  }
  global_log.Message(INFO, "detected country code: .... %s ", words[0].data);
  global_log.Message(INFO, "detected projection: ...... %s ", projection.c_str());
  map_pool.Change_STR("country_code", words[0]);
  global_log.Message(INFO, "PixelUnit: ............ %s ", unit.c_str());

  double left = footer.Number(RASTER_FOOTER::EASTING_UL);
  double upper = footer.Number(RASTER_FOOTER::NORTHING_UL);
  double right = footer.Number(RASTER_FOOTER::EASTING_LR);
  double lower = footer.Number(RASTER_FOOTER::NORTHING_LR);
  // A corner field of "1e999" or "nan" would project to no number.
  if (!std::isfinite(left) || !std::isfinite(upper) || !std::isfinite(right) || !std::isfinite(lower)) {
    global_log.Message(ALARM, "footer corners %f %f %f %f are no finite numbers", left, upper, right, lower);
    throw "the DEM footer's corners are no numbers";
  }
  if (to_utm) {
    UTM_PROJECTION utm;
    utm.a = kSemiMajor;
    utm.b = kSemiMinorProjection;
    utm.ComputeDerived();
    utm.k0 = 0.9996;
    utm.lon0 = UTM_PROJECTION::ZoneCentralMeridian(zone);
    utm.false_easting = 500000.0;
    utm.false_northing = 0.0;
    const double degree = kPi / 180.0;
    // The results replace the degrees they come from. The radian products are evaluated before the
    // call, so overwriting left and upper does not disturb the input.
    utm.GeoToGrid(left, upper, left * degree, upper * degree);
    utm.GeoToGrid(right, lower, right * degree, lower * degree);
  }
  global_log.Message(INFO, "EastingUpperLeft: .... %lf", left);
  global_log.Message(INFO, "NorthingUpperLeft: .... %lf", upper);
  global_log.Message(INFO, "EastingLowerRight: .... %lf", right);
  global_log.Message(INFO, "NorthingLowerRight: .... %lf", lower);

  double step_lon = footer.Number(RASTER_FOOTER::RESOLUTION_EASTING);
  double step_lat = footer.Number(RASTER_FOOTER::RESOLUTION_NORTHING);
  if (geographic) {
    // Geographic footers give their spacings in arc seconds, unless their
    // unit says degrees.
    if (unit != "DE") {
      // A spacing of 3 arc seconds becomes 3 / 3600, about 0.000833 degrees.
      step_lon /= 3600.0;
      step_lat /= 3600.0;
    }
    // For a two-word geographic footer these are the only zone entries; with three words they
    // replace the number entered above, and the block below writes the same -1 again.
    map_pool.Change_INT_32("utm_zone", -1);
    map_pool.Change_INT_32("zone", -1);
  }
  map_pool.Change_FLT_15("left_easting", left);
  map_pool.Change_FLT_15("upper_northing", upper);
  map_pool.Change_FLT_15("right_easting", right);
  map_pool.Change_FLT_15("lower_northing", lower);
  if (three_words) {
    map_pool.Change_INT_32("utm_zone", geographic ? -1 : zone);
    map_pool.Change_INT_32("zone", geographic ? -1 : zone);
  }
  // TM is renamed to UTM only when a third word was there to give the zone; a two-word TM footer
  // keeps TM, and any other projection goes in as read.
  map_pool.Change_STR("grid_format", STRING(three_words && projection == "TM" ? "UTM" : projection.c_str()));
  map_pool.Change_FLT_15("dem_resolution_lon", step_lon);
  map_pool.Change_FLT_15("dem_resolution_lat", step_lat);

  // The locks first, where a signal still ends the run: the history is
  // then read from the log pool as the last commit left it.
  PARAMETER_POOL_LOCKS locks({separate_log.get(), &map_pool});
  history.Update(log_pool, info);
  // Both pools or neither: a signal meanwhile waits.
  SIGNAL_HOLD hold;
  // The log pool goes first, so an exception from its commit leaves the map pool uncommitted. With
  // a shared pool the one commit of map_pool carries the history as well. The hold lasts to the
  // end of the function and so spans both commits.
  if (separate_log) separate_log->Commit();
  map_pool.Commit();
}
