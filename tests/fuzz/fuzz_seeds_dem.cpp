// The seeds of the DEM readers' fuzz targets, from the DEM and scene
// fixtures; fuzz_seeds calls DemReaderSeeds with its corpus directory.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dem_documents.h"
#include "dted_fixture.h"
#include "fuzz_support.h"
#include "logos.h"
#include "mosaic_fixture.h"
#include "srf_fixture.h"

// Makes the seeds for the readers of elevation models, point lists and the small text and
// parameter files around them. DemReaderSeeds stores the corpus directory in corpus and then runs
// one group after another; Seed reads that variable, so no group may run earlier. Most inputs are
// built in memory as strings by the demfix helpers, while DEM documents and legend files are
// written to scratch paths and read back. Failures are left to the caller as exceptions.
void DemReaderSeeds(const std::string& out_dir);

namespace {

std::string corpus;

using fuzz::ReadWhole;

void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
  fuzz::WriteSeed(corpus, target, name, bytes);
}

// The descriptor pool and its (at most two) sub-files as the parts of one
// input.
void DemDocumentSeed(const std::string& name, const DemDocumentSpec& doc) {
  const std::string dir = fuzz::PathOf("demdoc-" + name);
  ::mkdir(dir.c_str(), 0755);
  WriteDemDocument(doc, dir + "/dem.pool");
  std::vector<std::string> parts = {ReadWhole(dir + "/dem.pool")};
  // The sub-files are expected beside the pool as dem_0.ras and dem_1.ras, numbered in the order
  // of doc.tiles, and the parts keep that order.
  for (size_t k = 0; k < doc.tiles.size() && k < 2; ++k)
    parts.push_back(ReadWhole(dir + "/dem_" + std::to_string(k) + ".ras"));
  Seed("dem_document", name, fuzz::JoinParts(parts));
}

void DemDocumentSeeds() {
  DemDocumentSpec mapped;
  mapped.tiles = {{0, 3, 3, 0}};
  DemDocumentSeed("int16-mapped", mapped);
  DemDocumentSpec across;
  // Tiles are given as west, north, east, south. The first runs from 178 over the 180 degree line
  // to -178, so it is 4 degrees wide although its east edge is the smaller number. Each of the two
  // voids below lies in one of the tiles.
  across.tiles = {{178, 2, -178, -1}, {-2, 5, 1, 3}};
  across.annotation = "PIXEL_EDGE";
  across.special_coding = true;
  across.voids = {{179, 0}, {0, 4}};
  DemDocumentSeed("two-tiles-across-180-voids", across);
  DemDocumentSpec columns;
  columns.tiles = {{0, 2, 2, 0}};
  columns.value_type = 5;
  columns.line_wise = false;
  columns.y_origin_north = false;
  columns.record_header = 4;
  DemDocumentSeed("float-columns-south-records", columns);
  DemDocumentSpec raw;
  raw.tiles = {{-1, 1, 1, -1}};
  raw.value_type = 3;
  raw.header = false;
  raw.first_offset = 8;
  raw.lon_res = 1800;
  raw.lat_res = 900;
  DemDocumentSeed("int32-raw-offset", raw);
}

void DtedSeeds() {
  demfix::DtedCell uhl;
  Seed("dted", "uhl", demfix::dtedCell(uhl));
  demfix::DtedCell hdr;
  hdr.lead = "HDR";
  hdr.cols = 2;
  hdr.rows = 4;
  // Column 0 of row 1 is the void value; elsewhere column 1 of row 3, for instance, gives -47.
  // DTED keeps heights as sign and magnitude, so the negative ones test that conversion.
  hdr.value = [](int col, int row) { return row == 1 && col == 0 ? -32767 : -50 * col + row; };
  Seed("dted", "hdr-void", demfix::dtedCell(hdr));
  demfix::DtedCell dsi;
  dsi.lead = "DSI";
  // A corner south of the equator and west of Greenwich, where the hemisphere letters are S and W.
  dsi.lon = -1;
  dsi.lat = -1;
  dsi.lonInterval = 600;
  dsi.level = "DTED1";
  Seed("dted", "dsi-south-west", demfix::dtedCell(dsi));
  // A raster with footer is the program's other input kind.
  demfix::Raster r = demfix::geoRaster(3, 2, 16, 11.0, 48.0, 1.0 / 120, -32767);
  demfix::fill(r, [](int c, int row) { return 10.0 * c - row; });
  Seed("dted", "raster", demfix::encode(r));
}

void PointListSeeds() {
  Seed("point_list", "geographic",
       demfix::erpList("VIZ GEO     WG84", "DE", {{9.0, 48.0, 100.5, ""}, {9.25, 48.5, -3, "a comment"}}));
  Seed("point_list", "metric",
       demfix::erpList("VIZ TM  UT32WG84", "ME", {{500000, 5300000, 1, "ok"}, {512345.5, 5312345.25, 2e3, ""}}));
  // In arc seconds this is the first point of the geographic list: 9 * 3600 = 32400 and 48 * 3600
  // = 172800.
  std::string crlf = demfix::erpList("VIZ GEO     WG84", "SE", {{32400, 172800, 7, "x"}});
  // The insertion moves the newline from at to at + 1, so the search goes on at at + 2. Starting
  // at at + 1 would find the same newline again and never end.
  for (size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) crlf.insert(at, "\r");
  Seed("point_list", "carriage-returns", crlf);
}

// The layouts of tolkavar's tests: no writer of the project makes these
// two small texts.
void ValuePairSeeds() {
  // The first line is the number of pairs that follow, 4 here and 8 in the next text; keep it in
  // step when adding lines.
  Seed("value_pairs", "pairs", "4\n1 10\n2 20\n5 50\n9998 7\n");
  Seed("value_pairs", "many", "8\n0 -1\n1 -2\n2 -3\n3 -4\n4 -5\n5 -6\n6 -7\n7 -8\n");
}

// fabrosco's options, as its tests write them.
void FabroscoConfigSeeds() {
  // Underscores stand for the blanks of a name such as "VIZ GEO     WG84" in the point lists,
  // since blanks separate an option's values.
  Seed("fabrosco_config", "all-options",
       "# synthetic tile\n-s 20 10 16\n-i 7 0 0\n-h 100 10 5 3 3 0\n-h 50 15 5 2 2 0\n"
       "-d VIZ_GEO_____WG84 DE 11 48 0.01 0.02\n-o -9999\n");
  Seed("fabrosco_config", "metric", "-s 4 4 8\n-d VIZ_TM__UT32WG84 ME 500000 5300000 25 25\n");
}

void VistrelSeeds() {
  Seed("vistrel_dump", "acquisition",
       demfix::dumpFile({{"c_site_name", "Monte Rosa"},
                         {"r_sat_id", "E2"},
                         {"r_orbit_no", "12345"},
                         {"r_frame_id", "2511"},
                         {"r_aqui_date", "20070815"},
                         {"r_sla_sclo", "     11.53"},
                         {"r_sla_scla", "     47.21"},
                         {"i_eff_baseline", "    123.45"},
                         {"i_height_interval", "     75.12"}}));
  Seed("vistrel_dump", "srtm", demfix::dumpFile({{"r_sat_id", "X3"}, {"r_orbit_no", "00042"}}));
  demfix::ParameterFile k;
  k.text("legend_title", "A title from the file");
  k.text("legend_author", "An author of a long name");
  k.text("legend_unit", "Metres");
  k.real("legend_scale", 0.5);
  k.real("legend_offset", -10);
  k.integer8("legend_text_size", 2);
  k.texts("legend_text", {"first line", "second line of more than 25 characters", ""});
  k.text("digi_file_name", "digits.ras");
  k.text("logo_file_name", "logo.ras");
  const std::string path = fuzz::PathOf("legend.pp");
  k.write(path);
  Seed("vistrel_legend", "keys", ReadWhole(path));
  // Uses two keys of the first file with other types: legend_text_size as a 16-bit instead of an
  // 8-bit integer, legend_scale as two integers instead of one real. The reader thus meets known
  // names with values of another kind.
  demfix::ParameterFile sizes;
  sizes.integer16("legend_text_size", 4);
  sizes.integers("legend_scale", {1, 2});
  sizes.write(path);
  Seed("vistrel_legend", "other-types", ReadWhole(path));
}

}  // namespace

void DemReaderSeeds(const std::string& out_dir) {
  corpus = out_dir;
  DemDocumentSeeds();
  DtedSeeds();
  PointListSeeds();
  ValuePairSeeds();
  FabroscoConfigSeeds();
  VistrelSeeds();
}
