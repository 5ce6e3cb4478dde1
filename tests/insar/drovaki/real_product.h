// The real Sentinel-1B IW product beside the repository
// (../shared/data/sentinel1/, read only) for the tests of the import and of
// the tools after it, and xmllint's readings of its XML files:
//
//     testsupport::TempDir work;
//     if (!LinkRealProduct(work.file("P.SAFE"))) GTEST_SKIP();
//     XPathText(annotation, "/product/swathTiming/linesPerBurst");
//
// LinkRealProduct links the manifest and the IW1 and IW2 VH annotation,
// calibration and measurement files into a product directory and writes the
// map overlay from the manifest's footprint (the reduced product has none).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "beam_pools.h"
#include "drovaki_test_support.h"

const char* const kRealProduct = "S1B_IW_SLC__1SDV_20210401T052622_20210401T052650_026269_032297_EFA4.SAFE";
const char* const kRealIw1 = "s1b-iw1-slc-vh-20210401t052624-20210401t052649-026269-032297-001";
const char* const kRealIw2 = "s1b-iw2-slc-vh-20210401t052622-20210401t052650-026269-032297-002";
const char* const kXmllint = "/usr/bin/xmllint";

inline std::string RealProductPath() {
  return testsupport::sourceDir() + "/../shared/data/sentinel1/" + kRealProduct + "/";
}

// The texts xmllint gives for an XPath expression, one per line.
inline std::vector<std::string> XPath(const std::string& file, const std::string& expression) {
  testsupport::RunResult r = testsupport::run({kXmllint, "--xpath", expression, file});
  EXPECT_EQ(r.exitCode, 0) << expression << r.err;
  return TextLines(r.out);
}
inline std::string XPathText(const std::string& file, const std::string& expression) {
  std::vector<std::string> lines = XPath(file, "string(" + expression + ")");
  return lines.empty() ? "" : lines[0];
}
inline double XPathNumber(const std::string& file, const std::string& expression) {
  return std::strtod(XPathText(file, expression).c_str(), nullptr);
}
inline std::vector<double> Numbers(const std::vector<std::string>& texts) {
  std::vector<double> values;
  for (const std::string& t : texts) values.push_back(std::strtod(t.c_str(), nullptr));
  return values;
}
// The numbers of a blank-separated text.
inline std::vector<double> Split(const std::string& text) {
  std::vector<double> values;
  std::istringstream in(text);
  for (std::string item; in >> item;) values.push_back(std::strtod(item.c_str(), nullptr));
  return values;
}

// Microseconds since 1970 of an ISO text with six fraction digits.
inline long long Microseconds(const std::string& iso) { return scenegen::IsoMicroseconds(iso); }

// False when the product or xmllint is absent.
inline bool LinkRealProduct(const std::string& directory) {
  if (!testsupport::fileExists(RealProductPath() + "manifest.safe") || !testsupport::fileExists(kXmllint)) {
    return false;
  }
  const std::string p = directory + "/";
  for (const char* d : {"", "annotation", "annotation/calibration", "measurement", "preview"}) {
    mkdir((p + d).c_str(), 0777);
  }
  std::vector<std::string> files = {"manifest.safe"};
  for (const char* swath : {kRealIw1, kRealIw2}) {
    files.push_back(std::string("annotation/") + swath + ".xml");
    files.push_back(std::string("annotation/calibration/calibration-") + swath + ".xml");
    files.push_back(std::string("measurement/") + swath + ".tiff");
  }
  for (const std::string& f : files) {
    EXPECT_EQ(symlink((RealProductPath() + f).c_str(), (p + f).c_str()), 0) << f;
  }
  // The overlay's corners are the footprint's lat,lon pairs as lon,lat.
  const std::string footprint =
      XPathText(p + "manifest.safe", "//*[local-name()='footPrint']/*[local-name()='coordinates']");
  std::string coordinates;
  std::istringstream in(footprint);
  for (std::string pair; in >> pair;) {
    const std::size_t comma = pair.find(',');
    coordinates += (coordinates.empty() ? "" : " ") + pair.substr(comma + 1) + "," + pair.substr(0, comma);
  }
  testsupport::writeFile(p + "preview/map-overlay.kml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n"
                         "  <Document><Folder><GroundOverlay><gx:LatLonQuad>\n"
                         "    <coordinates>" + coordinates + "</coordinates>\n"
                         "  </gx:LatLonQuad></GroundOverlay></Folder></Document>\n</kml>\n");
  return true;
}
