/*
 * Builds small Sentinel-1 products, puts the input's bytes in place of one of a product's files
 * and runs the import on the result. ImportS1 splits the input into a line of product name and
 * switches and the replacing contents; InputDirectory supplies a directory whose other files are
 * links to the product that Base wrote. The documents are read into the global registry, from
 * which the measurement is then converted and the masks written. Products and directories stay for
 * later inputs, and for measurement inputs the registry does too. InitialiseS1 has to run first,
 * as it makes the output directory.
 */
#include "fuzz_s1_product.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include <xercesc/util/PlatformUtils.hpp>

#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "fuzz_support.h"
#include "insar/drovaki/annotation_values.h"
#include "insar/drovaki/data_registry.h"
#include "insar/drovaki/drovaki_run.h"
#include "insar/drovaki/manifest.h"
#include "insar/drovaki/measurement.h"
#include "insar/drovaki/scene_pool.h"
#include "support/fp_traps.h"

namespace fuzz {

// The null ends the loop in ImportS1. A name added here without a branch in S1Product gives the
// default product, as "iw" does.
const char* const kS1ProductNames[] = {"iw",     "iw-plain", "ew",         "s1",
                                       "wv",     "iw-u16",   "iw-float",   "iw-deflate",
                                       "iw-two-directories", nullptr};

SAFE_PRODUCT S1Product(const std::string& name) {
  // Small enough for thousands of imports a second, with the burst overlaps
  // and valid-sample edges of the larger products.
  SAFE_PRODUCT p;
  // Bursts of 10 lines start 9 lines apart, so two neighbours overlap by one line.
  p.bursts = 2;
  p.lines_per_burst = 10;
  p.burst_spacing_lines = 9;
  p.samples = 16;
  p.dc_estimates = 3;
  p.fm_records = 3;
  p.orbit_vectors = 10;
  p.grid_points = 4;
  if (name == "iw-plain") {
    p.prefixed_style = false;
    p.processing_object = 1;
  } else if (name == "ew") {
    p.mode = "EW";
    p.swath = "EW1";
    p.polarisation = "HH";
  } else if (name == "s1") {
    p.mode = "S1";
    p.swath = "S1";
    p.bursts = 1;
  } else if (name == "wv") {
    p.mode = "WV";
    p.swath = "WV1";
    p.bursts = 1;
  } else if (name == "iw-u16") {
    p.sample_format = 1;
  } else if (name == "iw-float") {
    p.sample_format = 3;
  } else if (name == "iw-deflate") {
    p.deflate = true;
  } else if (name == "iw-two-directories") {
    p.tiff_directories = 2;
  }
  return p;
}

std::string S1FilePath(const SAFE_PRODUCT& p, S1_FILE kind) {
  const std::string name = SafeProductName(p);
  switch (kind) {
    case S1_FILE::kManifest:
      return "manifest.safe";
    case S1_FILE::kOverlay:
      return "preview/map-overlay.kml";
    case S1_FILE::kAnnotation:
      return "annotation/" + name + ".xml";
    case S1_FILE::kCalibration:
      return "annotation/calibration/calibration-" + name + ".xml";
    case S1_FILE::kMeasurement:
      return "measurement/" + name + ".tiff";
  }
  return "";
}

namespace {

const S1_FILE kAllFiles[] = {S1_FILE::kManifest, S1_FILE::kOverlay, S1_FILE::kAnnotation, S1_FILE::kCalibration,
                             S1_FILE::kMeasurement};

struct BASE {
  SAFE_PRODUCT product;
  std::string directory;  // the written product
};

// The written products by name, made on first use.
const BASE& Base(const std::string& name) {
  // Map nodes do not move on insertion, so references handed out earlier stay valid when further
  // products are added.
  static std::map<std::string, BASE> bases;
  auto found = bases.find(name);
  if (found != bases.end()) return found->second;
  BASE b;
  b.product = S1Product(name);
  b.directory = PathOf("base-" + name + ".SAFE");
  if (!WriteSafeProduct(b.directory, b.product)) {
    std::fprintf(stderr, "fuzz_s1: can not write the product %s\n", b.directory.c_str());
    std::abort();
  }
  return bases[name] = b;
}

// The input directory of a product whose file of that kind the input
// replaces: the other files linked, made on first use.
std::string InputDirectory(const std::string& name, S1_FILE kind) {
  const BASE& b = Base(name);
  const std::string relative = "in-" + name + ".SAFE";
  const std::string directory = PathOf(relative);
  struct stat st;
  // An existing directory is taken as complete. Its name holds the product but not the kind, so
  // one work directory serves one kind.
  if (::stat(directory.c_str(), &st) == 0) return directory;
  for (S1_FILE other : kAllFiles) {
    // A manifest input brings its own overlay, so that is not linked either: ImportS1 writes both,
    // and a write through a link would aim at the shared base product.
    if (other == kind || (kind == S1_FILE::kManifest && other == S1_FILE::kOverlay)) continue;
    const std::string file = S1FilePath(b.product, other);
    const std::string link = WriteFile(relative + "/" + file, std::string());
    // symlink refuses a name that exists, so the empty file just written there has to go first.
    if (::remove(link.c_str()) != 0 || ::symlink((b.directory + "/" + file).c_str(), link.c_str()) != 0) {
      std::fprintf(stderr, "fuzz_s1: can not link %s\n", link.c_str());
      std::abort();
    }
  }
  return directory;
}

// The registry as the import's run leaves it before the documents.
void Configure(const std::string& directory, const SAFE_PRODUCT& p, const std::string& switches) {
  DestroyDataRegistry();
  DATA_REGISTRY& r = *CreateDataRegistry(nullptr);
  // OpenDocuments appends file names directly, so the slash has to be part of the value.
  r.productDirectory = (directory + "/").c_str();
  r.productName = SafeProductName(p).c_str();
  r.dcMethod_use = "dcMethod";
  const std::string output = PathOf("out") + "/";
  r.srfoutDirectory = output.c_str();
  r.maskoutDirectory = output.c_str();
  r.SRFout_name = "b";
  r.maskout_name = "m";
  r.suffix_separator = "_";
  r.ps_logging_format = "default";
  r.ps_logging_precision = "6";
  std::istringstream words(switches);
  for (std::string word; words >> word;) {
    if (word == "merge") r.merge_bursts = true;
    if (word == "whole") r.separate_bursts = false;
    if (word == "rigorous") r.rigorous_aborting = true;
  }
}

std::unique_ptr<XML_ACCESS> Open(const STRING& path) {
  return std::unique_ptr<XML_ACCESS>(new XML_ACCESS(path.data, false));
}

// The documents as OpenProductDocuments opens them, but none detached: a
// detached document lives to the end of the process.
void OpenDocuments(PRODUCT_DOCUMENTS& d) {
  const DATA_REGISTRY& r = *dataRegistry;
  d.manifest = Open(r.productDirectory + "manifest.safe");
  CheckLeapSecond(*d.manifest);
  d.overlay = Open(r.productDirectory + "preview/map-overlay.kml");
  d.calibration = Open(r.productDirectory + "annotation/calibration/calibration-" + r.productName + ".xml");
  d.annotation = Open(r.productDirectory + "annotation/" + r.productName + ".xml");
}

// The names of the files to remove are held by the registry, so this has to run before
// DestroyDataRegistry.
void RemoveOutputs() {
  if (dataRegistry == nullptr) return;
  for (int i = 0; i < dataRegistry->imageFileNames.GetSize(); ++i) std::remove(dataRegistry->imageFileNames[i].data);
  for (int i = 0; i < dataRegistry->maskFileNames.GetSize(); ++i) std::remove(dataRegistry->maskFileNames[i].data);
}

}  // namespace

void InitialiseS1() {
  QuietRadarLog();
  // Kept initialised, so that each input does not set the library up anew.
  XERCES_CPP_NAMESPACE::XMLPlatformUtils::Initialize();
  ::mkdir(PathOf("out").c_str(), 0755);
}

void ImportS1(S1_FILE kind, const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = SplitParts(data, size, kind == S1_FILE::kManifest ? 3 : 2);
  std::istringstream words(parts[0]);
  std::string name, switches;
  // From "iw-u16 merge rigorous", name becomes "iw-u16" and switches " merge rigorous", leading
  // space included.
  words >> name;
  std::getline(words, switches);
  bool known = false;
  for (const char* const* n = kS1ProductNames; *n != nullptr; ++n) known = known || name == *n;
  // An empty first part ends here too. From now on name is one of the list and can go into
  // directory names.
  if (!known) name = "iw";
  const std::string directory = InputDirectory(name, kind);
  const SAFE_PRODUCT& p = Base(name).product;
  // Takes the work directory off again for WriteFile: with "/w" as that directory, "/w/in-iw.SAFE"
  // becomes "in-iw.SAFE/".
  const std::string relative = directory.substr(WorkDir().size() + 1) + "/";
  WriteFile(relative + S1FilePath(p, kind), parts[1]);
  if (kind == S1_FILE::kManifest) WriteFile(relative + S1FilePath(p, S1_FILE::kOverlay), parts[2]);

  // The measurement's conversion takes from the registry only what the XML
  // documents gave, and sets anew what it derives: the registry of the
  // last product and switches serves the next measurement of the same.
  static std::string read_for;
  const std::string product = name + " " + switches;
  const bool measurement = kind == S1_FILE::kMeasurement;
  FpTraps traps;
  try {
    if (!measurement || read_for != product || dataRegistry == nullptr) {
      // Cleared before the registry is rebuilt and set only after the whole read. If a document is
      // refused it stays empty, which never equals product (that holds at least a space), so the
      // next measurement reads the documents again instead of using a half-filled registry.
      read_for.clear();
      Configure(directory, p, switches);
      PRODUCT_DOCUMENTS documents;
      OpenDocuments(documents);
      ReadProductAnnotation(documents);
      if (measurement) read_for = product;
    }
    ConvertMeasurement();
    WriteMasks();
    if (!measurement) {
      const std::string pool = PathOf("scene.pool");
      std::remove(pool.c_str());
      PARAMETER_POOL_READ_WRITE_CHANGE out(pool.c_str());
      WriteScenePool(out);
    }
  } catch (const ERROR_EXCEPTION&) {
  } catch (const char*) {
  }
  // Outside the try block, so that outputs of an import refused halfway are removed too.
  RemoveOutputs();
  if (!measurement) DestroyDataRegistry();
}

}  // namespace fuzz
