/*
 * Supplies the names, aliases, constant ids and pool keys from which ENUM_CLASS builds and
 * searches its tables. A name's position in its array is its id, and aliases and methods refer to
 * these numbers, so reordering names means renumbering both. The antenna look direction also has
 * its own way of writing to geocoding pools.
 */
#include "base/enumerations/sar_enumerations.h"

#include <cmath>

#include "base/geometry/parameter_key.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/pool_type.h"

namespace SAR {

using BASIC::TYPES::ENUM_ALIAS;

namespace {

const char* const kQuicklookNames[] = {"-", "lowRes", "mediumRes", "-"};
const ENUM_ALIAS kQuicklookAliases[] = {{"lres", 1}, {"mres", 2}};

const char* const kPolarizationNames[] = {"-", "V", "H", "-"};

const char* const kOrbitNames[] = {"-", "A", "D", "U", "-"};
// Lookups ignore case, so the upper-case rows never decide a match; they serve GetAliasName, where
// count 1 of id 1 is "ascending" and count 2 is "ASCENDING".
const ENUM_ALIAS kOrbitAliases[] = {{"ascending", 1},  {"descending", 2}, {"undefined", 3},
                                    {"ASCENDING", 1},  {"DESCENDING", 2}, {"UNDEFINED", 3}};

const char* const kLookNames[] = {"-", "L", "R", "U", "-"};
// The first alias of an id is the text written to geocoding pools, so "left", "right" and
// "undefined" must stay ahead of the other forms.
const ENUM_ALIAS kLookAliases[] = {{"left", 1},          {"right", 2},          {"undefined", 3},
                                   {"elevationLeft", 1}, {"elevationRight", 2}, {"elevationUndefined", 3},
                                   {"LEFT", 1},          {"RIGHT", 2},          {"UNDEFINED", 3}};

const char* const kImageTypeNames[] = {"-", "PORTRAIT", "LANDSCAPE", "-"};

const char* const kImagingNames[] = {"-", "StripMap", "ScanSAR", "SpotLight", "TopSAR", "-"};
const ENUM_ALIAS kImagingAliases[] = {{"SM", 1}, {"SC", 2}, {"SL", 3}};

const char* const kChirpSlopeNames[] = {"-", "UpChirp", "DownChirp", "NotApplicable", "-"};
const ENUM_ALIAS kChirpSlopeAliases[] = {{"up", 1}, {"down", 2}};

const char* const kChirpTypeNames[] = {"-", "ideal", "model", "replica", "-"};
const ENUM_ALIAS kChirpTypeAliases[] = {{"nominalChirp", 1}, {"nominal", 1}, {"idealChirp", 1}, {"modelChirp", 2}};

const char* const kFormatNames[] = {"-", "PLAIN", "QMA_ISP", "-"};

const char* const kProjectionNames[] = {"-", "slant range", "ground range", "map", "undefined", "-"};
// FindEnumAlias does not strip separators; these spellings let "groundrange" reach id 2 although
// the name has a space.
const ENUM_ALIAS kProjectionAliases[] = {{"SLANTRANGE", 1}, {"GROUNDRANGE", 2}, {"MAP", 3}, {"UNDEFINED", 4}};

const char* const kMapProjectionNames[] = {"-", "UTM", "UPS", "AUTO", "-"};

// Takes the length from the array type, so alias_count follows when rows are added.
template <int COUNT>
constexpr int Count(const ENUM_ALIAS (&)[COUNT]) {
  return COUNT;
}

}  // namespace

const ENUM_TEXTS QuicklookResolutionClass::texts = {kQuicklookNames, kQuicklookAliases, Count(kQuicklookAliases),
                                                  1, 2, "quicklook_resolution_class"};
const ENUM_TEXTS PolarizationType::texts = {kPolarizationNames, nullptr, 0, 1, 2, "polarization_type"};
// With last_id 2, lastValue is D, and a loop from firstValue to lastValue leaves out U; U can
// still be set through its aliases.
const ENUM_TEXTS OrbitDirection::texts = {kOrbitNames, kOrbitAliases, Count(kOrbitAliases), 1, 2, "orbit_direction"};
const ENUM_TEXTS AntennaLookDirection::texts = {kLookNames, kLookAliases, Count(kLookAliases),
                                              1, 2, "antenna_look_direction"};
const ENUM_TEXTS ImageType::texts = {kImageTypeNames, nullptr, 0, 1, 2, "image_type"};
const ENUM_TEXTS ImagingConfiguration::texts = {kImagingNames, kImagingAliases, Count(kImagingAliases),
                                              1, 4, "imaging_configuration"};
const ENUM_TEXTS ChirpSlope::texts = {kChirpSlopeNames, kChirpSlopeAliases, Count(kChirpSlopeAliases),
                                    1, 2, "chirp_slope"};
const ENUM_TEXTS ChirpType::texts = {kChirpTypeNames, kChirpTypeAliases, Count(kChirpTypeAliases), 1, 3, "chirp_type"};
const ENUM_TEXTS ProductFormatId::texts = {kFormatNames, nullptr, 0, 1, 2, "product_format_id"};
const ENUM_TEXTS Projection::texts = {kProjectionNames, kProjectionAliases, Count(kProjectionAliases),
                                    1, 3, "projection"};
const ENUM_TEXTS MapProjection::texts = {kMapProjectionNames, nullptr, 0, 1, 2, "map_projection"};

// Sets A for 7.5, D for -7.5, and U for 0.0 or -0.0.
void OrbitDirection::SetBySign(double x) {
  // Quiet comparisons: a NaN is U, never a floating-point trap.
  *this = OrbitDirection(std::isgreater(x, 0.0) ? 1 : (std::isless(x, 0.0) ? 2 : 3));
}

// Only 1 gives L; every other code, 0 included, gives R and never U.
void AntennaLookDirection::SetByCode(short code) { *this = AntennaLookDirection(code == 1 ? 1 : 2); }

bool AntennaLookDirection::IsLeft() const { return id == 1; }

void AntennaLookDirection::WriteToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool,
                                                const STRING& prefix) const {
  BASIC::TYPES::PoolType geocoding;
  geocoding.SetByName(STRING("GEOCODING"), true);
  // The pool kind decides both key and text: L goes to a geocoding pool as "left" under
  // sensor_look_direction, to other pools as "L" under antenna_look_direction.
  if (pool.kind != geocoding.id) {
    WriteNameToPool(pool, prefix, texts.key);
    return;
  }
  char key[104];
  MakeParameterKey(key, prefix.data, "sensor_look_direction");
  pool.Change_STR(key, GetAliasName(1), EMPTY_COMMENT_LIST);
}

}  // namespace SAR
