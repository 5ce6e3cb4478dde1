// The run of drovaki, the Sentinel-1 import: one swath and polarisation of a
// SLC product in SAFE layout into complex burst rasters, valid-sample masks
// and the scene pool.
//
//     run_radar_program(argc, argv, controller, info, version_banner,
//                       [&] { RunDrovaki(controller, info, history); });
//
// Reads the control-file keys, builds the product, raster and mask paths,
// opens the log pool and the output pool, then the manifest, the map
// overlay, the calibration and the annotation, reads and checks them,
// converts the measurement TIFF, writes the masks and the scene keys, and
// the processing history into the log pool. The first inconsistency stops
// the run with its text. The output pool and then the log pool are
// committed at the end of the run, on a failure too, so that the keys set
// before it reach the files.
#pragma once

#include <memory>

#include "annotation/xml_access.h"
#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

// The four XML documents of a product, closed in the order annotation,
// calibration, overlay, manifest.
struct PRODUCT_DOCUMENTS {
  std::unique_ptr<XML_ACCESS> manifest;
  std::unique_ptr<XML_ACCESS> overlay;
  std::unique_ptr<XML_ACCESS> calibration;
  std::unique_ptr<XML_ACCESS> annotation;

  PRODUCT_DOCUMENTS() = default;
  PRODUCT_DOCUMENTS(const PRODUCT_DOCUMENTS&) = delete;
  PRODUCT_DOCUMENTS& operator=(const PRODUCT_DOCUMENTS&) = delete;
  ~PRODUCT_DOCUMENTS() { Close(); }
  void Close();
};

void RunDrovaki(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);

// The steps of the run that tests and benchmarks also take one by one, on
// dataRegistry.
// The text keys and the switches, in their order.
void ReadControlFile();
// productDirectory and productName, srfoutDirectory and SRFout_name,
// maskoutDirectory and maskout_name from the prefixes and paths.
void BuildPaths();
// Manifest (with the leap second test), overlay, calibration, annotation.
void OpenProductDocuments(PRODUCT_DOCUMENTS& documents);
// Everything the documents give, in the import's order, with the output
// names and directories; the measurement TIFF is not read.
void ReadProductAnnotation(PRODUCT_DOCUMENTS& documents);
