// The SAFE manifest and the preview ground overlay of a Sentinel-1 product:
// the leap second test, the processing context (facility, software and its
// version, processing stop time, auxiliary orbit files) from either tagging
// style of the manifest, and the footprint centre.
//
//     CheckLeapSecond(manifest);                       // right after opening it
//     ReadProcessingContext(manifest, manifest_path);  // into dataRegistry
//     ReadFootprintCentre(overlay);
#pragma once

#include "annotation/xml_access.h"
#include "base/types/text.h"

// Fails with "Leap second occurred in the data take (unsupported)." when
// any element is named s1:leapSecondInformation.
void CheckLeapSecond(XML_ACCESS& manifest);

// Finds the metadata object "processing" and the tagging style
// ("processing" or "safe:processing", the only read failure that is
// swallowed), then facilityName, softwareName, softwareVersion,
// processingStop, and auxResName and auxPoeName for the roles AUX_RES and
// AUX_POE that the file's text names. Empty names and times warn and go on.
void ReadProcessingContext(XML_ACCESS& manifest, const STRING& manifest_path);

// centreLongitude and centreLatitude: the means of the four lon,lat corners
// of gx:LatLonQuad. A corner beyond 360 degrees of longitude or 90 of
// latitude, or one that is no number, is a bad pair.
void ReadFootprintCentre(XML_ACCESS& overlay);
