/*
 * Pulls single values out of two XML documents by path and puts them into the global dataRegistry,
 * which must exist before the context or the footprint is read. The context is read in steps that
 * build on each other: the index of the processing object comes first, then the tagging style,
 * which picks one of two path tables, and then all further reads use that index and table. The
 * auxiliary names also need the manifest as plain text, because a search through the XML has no
 * quiet end when the role is absent. Failures leave as thrown string literals or as whatever
 * readXE throws, while values that are merely empty are logged.
 */
#include "insar/drovaki/manifest.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "base/frame/logging.h"
#include "insar/drovaki/data_registry.h"
#include "insar/drovaki/text_routines.h"
#include "insar/drovaki/xml_path.h"

namespace {

// Last index tried, inclusive, by both the metadata object search and the resource search; indices
// start at 1.
const unsigned kSearchLimit = 999999;

// The manifest paths of one tagging style; the first "[]" is the
// processing metadata object, the second a resource of it.
struct STYLE_PATHS {
  // Used for the log line alone; no path is built from it.
  const char* style;
  const char* facility;
  const char* software;
  const char* version;
  const char* stop;
  // This path and name take two indices, {p, j}; the paths above take p alone.
  const char* role;
  const char* name;
};

const STYLE_PATHS kPlainStyle = {
    "processing",
    "/xfdu:XFDU/metadataSection/metadataObject[]/metadataWrap/xmlData/safe:processing/safe:resource/processing/"
    "facility/@name",
    "/xfdu:XFDU/metadataSection/metadataObject[]/metadataWrap/xmlData/safe:processing/safe:resource/processing/"
    "facility/software/@name",
    "/xfdu:XFDU/metadataSection/metadataObject[]/metadataWrap/xmlData/safe:processing/safe:resource/processing/"
    "facility/software/@version",
    "/xfdu:XFDU/metadataSection/metadataObject[]/metadataWrap/xmlData/safe:processing/safe:resource/processing/@stop",
    "/xfdu:XFDU/metadataSection/metadataObject[]/metadataWrap/xmlData/safe:processing/safe:resource/processing/"
    "resource[]/@role",
    "/xfdu:XFDU/metadataSection/metadataObject[]/metadataWrap/xmlData/safe:processing/safe:resource/processing/"
    "resource[]/@name",
};

// Same seven fields in the same order as the plain table. The initializers are positional and all
// strings, so a swapped pair would still compile.
const STYLE_PATHS kPrefixedStyle = {
    "safe:processing",
    "/xfdu:XFDU/metadataSection/metadataObject[]/metadataWrap/xmlData/safe:processing/safe:resource/"
    "safe:processing/safe:facility/@name",
    "/xfdu:XFDU/metadataSection/metadataObject[]/metadataWrap/xmlData/safe:processing/safe:resource/"
    "safe:processing/safe:facility/safe:software/@name",
    "/xfdu:XFDU/metadataSection/metadataObject[]/metadataWrap/xmlData/safe:processing/safe:resource/"
    "safe:processing/safe:facility/safe:software/@version",
    "/xfdu:XFDU/metadataSection/metadataObject[]/metadataWrap/xmlData/safe:processing/safe:resource/"
    "safe:processing/@stop",
    "/xfdu:XFDU/metadataSection/metadataObject[]/metadataWrap/xmlData/safe:processing/safe:resource/"
    "safe:processing/safe:resource[]/@role",
    "/xfdu:XFDU/metadataSection/metadataObject[]/metadataWrap/xmlData/safe:processing/safe:resource/"
    "safe:processing/safe:resource[]/@name",
};

// Looks at the first character only, so a text of blanks does not count as empty.
bool IsEmpty(const STRING& text) { return text.data[0] == '\0'; }

// The name of the first resource of the processing object p with the role.
void ReadAuxiliaryName(XML_ACCESS& manifest, const STYLE_PATHS& paths, unsigned p, const char* role,
                       STRING& name) {
  // Ends in one of three ways: a matching role, an exception from readXE, or the limit. The caller
  // therefore checks first that the role occurs in the text.
  for (unsigned j = 1; j <= kSearchLimit; ++j) {
    STRING found;
    readXE(manifest, paths.role, &found, {p, j}, 0);
    if (std::strcmp(found.data, role) != 0) continue;
    // The same {p, j} as the role just matched, so the name belongs to that very resource.
    readXE(manifest, paths.name, &name, {p, j}, 2);
    if (IsEmpty(name)) global_log << WARNING << "manifest tag for " << role << " exists but empty \"name\"\n";
    // The first match wins even if its name is empty; later resources with the same role are not
    // looked at.
    return;
  }
  // Reached only when the limit runs out without a match; name then keeps what the caller put
  // there.
  global_log << WARNING
             << "could not find /xfdu:XFDU/metadataSection/metadataObject[]/metadataWrap/xmlData/safe:processing/"
                "safe:resource/(safe:)processing/(safe:)resource[]/@role=\""
             << role << "\" element\n";
}

}  // namespace

void CheckLeapSecond(XML_ACCESS& manifest) {
  const XML_STRING tag("s1:leapSecondInformation");
  // Matches the tag as written, prefix included, anywhere in the document; one element is enough.
  if (manifest.document->getElementsByTagName(tag.xml)->getLength() > 0) {
    throw "Leap second occurred in the data take (unsupported).";
  }
}

// Fields are stored as they are read, so an exception part way leaves the earlier ones already
// replaced.
void ReadProcessingContext(XML_ACCESS& manifest, const STRING& manifest_path) {
  DATA_REGISTRY& registry = *dataRegistry;
  global_log << DEBUG
             << "Now going to find the /xfdu:XFDU/metadataSection/metadataObject[]/@ID=processing entry... this can "
                "crash if the manifest.safe file is corrupt\n";
  // 0 means not found, which works because indices start at 1. If the third object has the ID
  // "processing", p becomes 3 and the loop condition ends the search.
  unsigned p = 0;
  for (unsigned i = 1; i <= kSearchLimit && p == 0; ++i) {
    STRING id;
    readXE(manifest, "/xfdu:XFDU/metadataSection/metadataObject[]/@ID", &id, {i}, 0);
    if (std::strcmp(id.data, "processing") == 0) p = i;
  }
  if (p == 0) throw "could not find the \"(safe:)processing\" metadata object";

  global_log << INFO << "*** potential warning ahead that may be safely ignored unless program really crashes ***\n";
  const STYLE_PATHS* paths = &kPlainStyle;
  // The facility path serves as the probe: if reading it throws, the plain style is ruled out.
  try {
    STRING probe;
    readXE(manifest, kPlainStyle.facility, &probe, {p}, 2);
  } catch (...) {
    paths = &kPrefixedStyle;
  }
  // Runs for either style. For the prefixed one it is the first real test, and it turns a failed
  // read into one clear message.
  try {
    STRING probe;
    readXE(manifest, paths->facility, &probe, {p}, 2);
  } catch (...) {
    throw "manifest.safe is neither <facility> style nor <safe:facility> style";
  }
  global_log << INFO << "detected tagging style of manifest.safe: <" << paths->style << ">\n";

  readXE(manifest, paths->facility, &registry.facilityName, {p}, 2);
  if (IsEmpty(registry.facilityName)) global_log << WARNING << "unknown processing_facility\n";
  readXE(manifest, paths->software, &registry.softwareName, {p}, 2);
  if (IsEmpty(registry.softwareName)) global_log << WARNING << "unknown processing_system\n";
  STRING version;
  readXE(manifest, paths->version, &version, {p}, 2);
  registry.softwareVersion = STRING2FLOAT_8(version);
  global_log << INFO << "IPF: " << registry.softwareVersion << "\n";
  // Cleared first, so that the emptiness test below cannot be met by an older time.
  registry.processingStop.Clear();
  readXE(manifest, paths->stop, &registry.processingStop, {p}, 2);
  if (registry.processingStop.IsEmpty()) global_log << WARNING << "invalid processing_time\n";

  // The roles are looked for in the text first: the resource search below
  // only ends at the first resource index that does not exist.
  bool aux_res = false, aux_poe = false;
  // If the file cannot be opened, the loop does not run, both flags stay false and both names end
  // up empty.
  std::ifstream text(manifest_path.data);
  for (std::string word; text >> word;) {
    if (word.find("role=\"AUX_RES") != std::string::npos) aux_res = true;
    if (word.find("role=\"AUX_POE") != std::string::npos) aux_poe = true;
  }
  // Reset before the searches, so that a role absent from this manifest does not keep an earlier
  // name.
  registry.auxResName = "";
  registry.auxPoeName = "";
  if (aux_res) ReadAuxiliaryName(manifest, *paths, p, "AUX_RES", registry.auxResName);
  if (aux_poe) ReadAuxiliaryName(manifest, *paths, p, "AUX_POE", registry.auxPoeName);
}

void ReadFootprintCentre(XML_ACCESS& overlay) {
  DATA_REGISTRY& registry = *dataRegistry;
  STRING coordinates;
  readXE(overlay, "/kml/Document/Folder/GroundOverlay/gx:LatLonQuad/coordinates", &coordinates, {}, 2);
  ARRAY<STRING> corners = SplitList(coordinates);
  // Exactly four, since the mean below multiplies by a fixed 0.25.
  if (corners.GetSize() != 4) {
    global_log << WARNING << "gx:LatLonQuad has " << corners.GetSize() << "corners\n";
    throw "bad gx:LatLonQuad in map_overlay.kml footprint";
  }
  double longitude = 0, latitude = 0;
  for (int i = 0; i < corners.GetSize(); ++i) {
    ARRAY<STRING> pair;
    corners[i].Split(",", pair);
    // Longitude comes first, then latitude; a third component such as a height makes the pair bad.
    if (pair.GetSize() != 2) throw "bad lon,lat pair in map_overlay.kml footprint";
    const double corner_longitude = STRING2FLOAT_8(pair[0]);
    const double corner_latitude = STRING2FLOAT_8(pair[1]);
    // A corner off the globe would overflow the sums or their floats in a
    // trap; one that is no number is no corner either (quiet comparisons).
    if (!std::islessequal(std::fabs(corner_longitude), 360.0) || !std::islessequal(std::fabs(corner_latitude), 90.0)) {
      throw "bad lon,lat pair in map_overlay.kml footprint";
    }
    longitude += corner_longitude;
    latitude += corner_latitude;
  }
  // Stored only after all four corners have passed, so a bad one leaves the old centre in place.
  // Longitudes 10, 12, 12.5 and 10.5 sum to 45 and give 11.25.
  registry.centreLongitude = static_cast<float>(longitude * 0.25);
  registry.centreLatitude = static_cast<float>(latitude * 0.25);
}
