// The Sentinel-1 import over a product directory of which one file comes
// from the fuzzer: the common part of the targets fuzz_s1_<kind>.
//
// An input is two parts (fuzz_support.h): a line naming the product the
// other files come from and the import's switches, then the file's bytes:
//
//     "iw merge\n--8<--\n<?xml ...annotation...>"
//
// Products: iw (prefixed manifest), iw-plain (manifest without prefixes),
// ew, s1 (strip map), wv, iw-u16, iw-float, iw-deflate, iw-two-directories
// (measurement variants); an unknown name is iw. Switches: merge (merged
// bursts), whole (one raster of all bursts), rigorous (rigorous aborting).
// The base products are written once per process by the scene generator;
// each input's directory links their other files.
#pragma once

#include <string>

#include "safe_product.h"

namespace fuzz {

enum class S1_FILE { kManifest, kOverlay, kAnnotation, kCalibration, kMeasurement };

// The products by name, as the seed writer also makes them.
SAFE_PRODUCT S1Product(const std::string& name);
extern const char* const kS1ProductNames[];  // null-terminated

// The file of that kind of the product, relative to its directory.
std::string S1FilePath(const SAFE_PRODUCT& p, S1_FILE kind);

// Imports the product named by the input's first part with the file of
// that kind replaced by its second part (with kManifest, the second part is
// the manifest and a third one the overlay): the documents opened and
// read, the measurement converted, the masks and the scene pool keys
// written (with kMeasurement, the documents of the previous input's product
// serve again, and no pool is written). The import's refusals are caught;
// anything else is a finding.
void ImportS1(S1_FILE kind, const uint8_t* data, size_t size);

// libFuzzer's initialisation of these targets.
void InitialiseS1();

}  // namespace fuzz
