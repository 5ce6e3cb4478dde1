// ortelan: the run, from the command line to the products.
#include "ortelan.h"

#include "dem/lib/inline.h"
#include "dem/lib/k7mutils.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/output_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The tolerance is absolute and serves spacings in seconds, degrees and metres alike. In degrees,
// 1 and 3 arc seconds differ by about 0.00056 and so stay distinct.
bool equal(double a, double b) { return std::fabs(a - b) <= 1e-6; }

// A product and the name it is made under first.
struct Product {
  bool wanted;
  // Points into the name arrays of ARGS, so the record must outlive the product.
  const char* name;
  // Equals name when nothing has to be resampled; otherwise it carries a suffix, so that
  // resampling reads one file and writes another.
  std::string working;
};

void move(const char* from, const char* to, int lsl) {
  if (mvInline(from, to, lsl) != 0) perrf("Moving of %s to %s failed", from, to);
}

// The tests run in order: the file is committed only after both bytes have been written.
void writeSingleLegend(const char* name) {
  const int fd = createOutputFile(name);
  char text[] = "1\n";
  if (fd < 0 || swapWrite(fd, text, 2, 1, 0) != 2 || !commitOutputFile(fd))
    perrf("can't write legend file %s", name);
}

}  // namespace

// The run narrows step by step: command line, destination grid, geographic extraction area, tile
// frame, one set of results per data base. These become one set of working files, by a move or by
// mosaicking, which are then resampled if needed and copied to GeoTIFF. nres, the number of
// results, chooses the path after extraction. Later steps rely on each earlier one having ended
// the run on failure.
int main(int argc, char** argv) {
  // Its messages carry no program name; the call still has an uncaught
  // exception end through perr, as in every DEM program.
  setPidName("");
  long start = static_cast<long>(time(nullptr));
  // The lists are filled from index 0 up to nres - 1, not by data base number. Each has
  // kMaxDataBases entries, the count that release() has to pass on when freeing them.
  char** dem_results = char_array(kMaxDataBases, kListRoom);
  char** hem_results = char_array(kMaxDataBases, kListRoom);
  char** cov_results = char_array(kMaxDataBases, kListRoom);
  char** db_labels = char_array(kMaxDataBases, kListRoom);
  COORD frame;
  initCoord(&frame);
  ARGS args;
  initArgs(&args);
  ortelanParseInput(argc, argv, &args, &frame);
  ortelanCheckProductNames(&args);
  ARGS& a = args;
  const bool dem = std::strstr(a.data_type, "DEM") != nullptr;
  int obpp = dem ? 2 : 1;
  // Float output overrides the size of both kinds of data.
  if (a.float_out == 1) obpp = 4;

  // Destination grid, spacing codes, extraction area.
  const bool trace = a.lsl == 666;
  if (trace) puts("Calling ortelanCalcImageSize");
  int cols = 0, rows = 0, dateline = 0;
  // The frame is passed by address because the call may move its east or south edge; all later
  // steps use the adjusted values.
  ortelanCalcImageSize(a.dest_unit, &frame.ul_e, &frame.ul_n, &frame.lr_e, &frame.lr_n, &frame.res_e, &frame.res_n,
                       &cols, &rows, &dateline);
  if (cols < 1 || rows < 1) perrf("destination area holds no pixel: %d x %d (option -a)", cols, rows);
  if (trace) puts("Calling ortelanFindBestSuitedPixelSpacing");
  // best_spacing is always computed, since the tile frame and the mosaic depend on it. The spacing
  // code used for the source pixels is only derived when the command line gave none.
  ortelanFindBestSuitingPixelSpacing(a.dest_unit, frame.res_e, frame.res_n, a.best_spacing);
  if (a.spacing_given == 0) {
    if (trace) puts("Calling ortelanFindBestSuitingPixelSpacing");
    ortelanFindBestSuitingPixelSpacing(a.dest_unit, frame.res_e, frame.res_n, a.spacing);
  }
  // r is in arc seconds. One pixel is r / 3600 degrees, so the r / 360 used below is ten pixels: 3
  // seconds give 0.00833 degrees.
  double r = resol2flt(a.spacing);
  const bool metric = a.dest_unit[0] == 'M';
  // A geographic destination is extracted over its own frame; a metric one replaces these four
  // values with its geographic box.
  double west = frame.ul_e, north = frame.ul_n, east = frame.lr_e, south = frame.lr_n;
  // The cast comes first, so the whole product is formed in double and cannot overflow an int.
  double size = static_cast<double>(obpp) * cols * rows;
  if (metric) {
    if (trace) puts("Calling ortelanCoordTrafo");
    ortelanCoordTrafo(frame.ul_e, frame.ul_n, frame.lr_e, frame.lr_n, a.src_geocode, a.src_unit, &west, &north, &east,
                      &south, a.dest_geocode, a.dest_unit, a.lsl);
    const char* areaLine = "     => ulea %f  ulno %f  lrea %f  lrno %f\n";
    if (a.lsl > 2) printf(areaLine, west, north, east, south);
    // Ten source pixels around the area.
    west -= r / 360;
    north += r / 360;
    east += r / 360;
    south -= r / 360;
    if (a.lsl > 2) printf(areaLine, west, north, east, south);
    int c2 = 0, r2 = 0;
    char se[] = "SE";
    if (trace) puts("Calling ortelanCalcImageSize");
    // This second call works on the source grid in seconds. It also sets dateline, which a metric
    // unit leaves unset in the first call, and the tile frame needs it. From here on size is that
    // of the extracted data, not of the output.
    ortelanCalcImageSize(se, &west, &north, &east, &south, &r, &r, &c2, &r2, &dateline);
    size = static_cast<double>(obpp) * c2 * r2;
    if (a.lsl > 1) {
      printf(areaLine, west, north, east, south);
      printf("        samp %d  line %d  obpp %d  size %f\n", c2, r2, obpp, size);
    }
  }
  // The tile rows of a frame far beyond a pole are no tiles of any data
  // base, only name lists too large for memory; a degree of slack keeps the
  // widenings of an area at a pole.
  if (!(north <= 91 && south >= -91))
    perrf("extraction area %f %f - %f %f reaches beyond the poles", west, north, east, south);

  if (a.lsl > 0) {
    printf("    Parameters: %d source DBs: ", a.db_count);
    for (int i = 0; i < a.db_count; ++i) printf("%s ", a.db_names[i]);
    printf("\n");
    printf("                spacing %s  data_type %s\n", a.spacing, a.data_type);
    printf("                destination geocode '%s'  units %s\n", a.dest_geocode, a.dest_unit);
    printf("                destination spacings x,y  %f  %f\n", frame.res_e, frame.res_n);
    printf("                output area ul x,y %f %f\n                            lr x,y %f %f\n", frame.ul_e,
           frame.ul_n, frame.lr_e, frame.lr_n);
    printf("                output file size will be: %d*%d*%d\n", cols, rows, obpp);
    if (a.hem_flag) puts("                colayer HEM will be processed (8 bit)");
    if (a.cov_flag) puts("                colayer COV will be processed (8 bit)");
    if (a.covmap_flag) puts("                colayer COVMAP will be processed (8 bit)");
    if (!a.fast_exit) {
      if (metric || !equal(r, frame.res_e) || !equal(r, frame.res_n))
        printf("                resampling method applied: %s\n", a.method);
      if (a.inval_given) printf("                non_default output invalid value %f\n", a.inval);
      if (a.float_out) puts("                float output forced");
    }
    // Sizes of large areas do not fit an int.
    if (a.lsl > 1) printf(" ncols %d  nrows %d  obpp %d  osize %lld\n", cols, rows, obpp, static_cast<long long>(size));
  }

  // The tile frame.
  puts("    Extraction of data from file system data bases ...");
  // b is in arc seconds too, so b / 7200 is half a pixel in degrees. The area is widened by it on
  // all sides, and the margin of 1/120 degree is 30 arc seconds.
  const double b = resol2flt(a.best_spacing);
  int dbWest, dbNorth, dbEast, dbSouth, tilesEa, tilesNo, tiles;
  ortelanCalcDbArea(west - b / 7200, north + b / 7200, east + b / 7200, south - b / 7200, 1.0 / 120, &dbWest,
                    &dbNorth, &dbEast, &dbSouth, &tilesEa, &tilesNo, &tiles, dateline);
  if (a.lsl > 0) {
    printf("      Output frame %.3f %.3f - %.3f %.3f -> dbframe %d %d - %d %d\n", west, north, east, south, dbWest,
           dbNorth, dbEast, dbSouth);
    printf("      A maximum of %d dbtiles (%d in ea * %d in no) to be extracted\n", tiles, tilesEa, tilesNo);
  }
  // Buffered text is flushed before the tools start, so that it appears ahead of their messages.
  fflush(stdout);

  // Extraction, one data base after the other.
  int nres = 0;
  // Indexed by position in the data base list, unlike the result lists. If the second of three
  // data bases delivers nothing, this holds 1, 0, 1 while nres is 2.
  int db_success[kMaxDataBases] = {0};
  const char* home = getenv("K7MHOME");
  for (int i = 0; i < a.db_count; ++i) {
    std::string path = a.db_names[i];
    // A relative name is taken below K7MHOME, or below the current directory when that is not set.
    // With K7MHOME=/data the name "alps" becomes /data/alps.
    if (path[0] != '/') {
      std::string h = home ? home : ".";
      if (h.empty() || h.back() != '/') h += '/';
      path = h + path;
    }
    printf("    DB %d)  %s\n", i, path.c_str());
    fflush(stdout);
    // args is passed by value, but the copy still shares the db_names texts. path is handed over
    // as a writable buffer.
    const int rc = ortelanExtractData(args, i, &nres, &path[0], dbWest, dbNorth, tilesNo, tilesEa, west, north, east,
                                      south, db_labels, dem_results, hem_results, cov_results, obpp);
    db_success[i] = rc != 666 ? 1 : 0;
  }
  // Must come after the last use of the lists and of args.db_names, which the legend step still
  // needs.
  auto release = [&] {
    for (char** list : {dem_results, hem_results, cov_results, db_labels}) freeNames(list, kMaxDataBases);
    freeArgs(&args);
  };
  // In this mode the loop above was the whole job, so the run ends well without any product and
  // before nres is tested.
  if (a.fast_exit) {
    release();
    return 0;
  }

  // Products and their working names.
  const bool resample = metric || (!(equal(r, frame.res_e) && equal(r, frame.res_n)) &&
                                   !(equal(r / 3600, frame.res_e) && equal(r / 3600, frame.res_n)));
  const char* suffix = resample ? "_geo" : "";
  Product out{true, a.output, std::string(a.output) + suffix};
  Product hem{a.hem_flag == 1, a.hem_file, std::string(a.hem_file) + suffix};
  Product cov{a.cov_flag == 1, a.cov_file, std::string(a.cov_file) + suffix};
  Product covmap{a.covmap_flag == 1, a.covmap_file, std::string(a.covmap_file) + suffix};
  // A single result needs no mosaic; renaming it is enough. The coverage map has no source file at
  // this point and is made further down.
  if (nres == 1) {
    move(dem_results[0], out.working.c_str(), a.lsl);
    if (hem.wanted) move(hem_results[0], hem.working.c_str(), a.lsl);
    if (cov.wanted) move(cov_results[0], cov.working.c_str(), a.lsl);
  }
  if (nres == 0) perrf("    Sorry, desired %s data not available\n", a.data_type);
  printf("    %s data from %d sources to be used\n", a.data_type, nres);
  fflush(stdout);

  // Mosaicking of the results of all data bases.
  if (nres > 1) {
    // Both ways use the extraction area, not the destination frame. For a DEM the co-layers are
    // mosaicked in the same call; other data have only their main layer joined.
    int rc;
    if (dem) {
      printf("    Mosaicking of %d result %s files\n", nres, a.data_type);
      fflush(stdout);
      rc = mosaick_data(nres, a.lsl, a.cov_flag, a.covmap_flag, west, north, east, south, b, a.dest_unit, a.inval,
                        out.working.c_str(), hem.working.c_str(), cov.working.c_str(), covmap.working.c_str(),
                        db_labels, dem_results, hem_results, cov_results, nullptr, obpp * 8);
    } else {
      rc = corvindaInline(nres, dem_results, out.working.c_str(), a.lsl, 0, 1, 1, 101, 1, 0, 1, west, north, east,
                          south);
    }
    if (rc != 0) perrf("    Mosaicking of %s data failed\n", a.data_type);
    // Reached only after a successful mosaic, so the partial results are not lost on failure.
    // Higher lsl levels keep them.
    if (a.lsl <= 1)
      for (int k = 0; k < nres; ++k) {
        rmInline(dem_results[k], a.lsl);
        rmInline(hem_results[k], a.lsl);
        rmInline(cov_results[k], a.lsl);
      }
  }

  // The coverage map of a single result.
  if (nres == 1 && covmap.wanted) {
    if (a.lsl > 2) puts("    Generating synthetical COVMAP");
    InlineCommand c;
    // The map is derived from the height error layer under its working name, so this has to come
    // before the resampling, which may remove that file.
    c.text("tolkavar ").file(hem.working).text(" -lsl 0 -s 0 1 ").file(covmap.working).text("\n");
    if (c.run("      %s\n", a.lsl > 1) != 0) perr("Generation of synthetical COVMAP failed");
    substituteExtension(a.covmap_file, a.covmap_legend, ".txt");
    writeSingleLegend(a.covmap_legend);
  }

  // Resampling into the destination system.
  if (resample) {
    puts("    Resampling to destination system ...");
    fflush(stdout);
    // The geocode is searched as given on the command line, because ortelanCoordTrafo may have cut
    // dest_geocode to 12 characters.
    const bool e = std::strstr(a.dest_geocode_arg, "MSL") || !dem;
    // COV and COVMAP always use NN, whatever method was chosen. Map codes are sets of bits, so
    // averaging 1 and 3 would give 2, a different set of data bases.
    struct Job {
      const Product& p;
      const char* method;
      int eFlag, oFlag;
      float inval;
      int fFlag;
    } jobs[] = {{out, a.method, e ? 1 : 0, a.inval_given, static_cast<float>(a.inval), a.float_out},
                {hem, a.method, 1, 1, 0, 0},
                {cov, "NN", 1, 1, 0, 0},
                {covmap, "NN", 1, 1, 0, 0}};
    for (const Job& j : jobs) {
      if (!j.p.wanted) continue;
      // Here the destination frame and spacings apply again, which also cuts off the extra pixels
      // added around the extraction area.
      if (gravumoInline(j.p.working.c_str(), j.p.name, a.lsl, 0, 1, a.dest_geocode_arg, a.dest_unit, frame.res_e,
                        frame.res_n, 1, 0, 0, frame.ul_e, frame.ul_n, frame.lr_e, frame.lr_n, 1, j.method, 0, 0,
                        j.eFlag, 0, 0, j.oFlag, j.inval, j.fFlag, 0) != 0)
        perr("Resampling to destination system failed");
    }
    // This must stay inside the resampling branch: without resampling the working name is the
    // product's own, and the removal would delete the product.
    if (a.lsl <= 1)
      for (const Product* p : {&out, &hem, &cov, &covmap}) rmInline(p->working.c_str(), a.lsl);
  }

  // GeoTIFF copies.
  if (a.tif == 1) {
    if (a.lsl > 1) puts("Preparing geotiff Output");
    struct Tif {
      const Product& p;
      char* name;
    } tifs[] = {{out, a.output_tif}, {hem, a.hem_tif}, {cov, a.cov_tif}, {covmap, a.covmap_tif}};
    // The copies are made from the final names, so they show the resampled data. The derived names
    // are stored in args.
    for (const Tif& t : tifs) {
      if (!t.p.wanted) continue;
      substituteExtension(t.p.name, t.name, ".tif");
      if (lissomarInline(t.p.name, t.name, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, "g",
                         0) != 0)
        perrf("GeoTIFF conversion of %s failed", t.p.name);
    }
  }

  // The coverage map legend with the data base names.
  if (covmap.wanted) {
    if (a.lsl > 2) puts("     Updating of legend");
    // Repeated here because the mosaic path has not set the legend name; the single-result path
    // has.
    substituteExtension(a.covmap_file, a.covmap_legend, ".txt");
    // The new legend is written under its own name and moved over the old
    // one; until then a failure or a signal removes it and the legend stays as
    // it was.
    const std::string fresh = std::string(a.covmap_legend) + "_new";
    if (!holdTemporaryFile(fresh.c_str())) perrf("can't open legend file %s for output", fresh.c_str());
    ortelanWriteCovmapLegend(&args, db_success);
    move(fresh.c_str(), a.covmap_legend, a.lsl);
    // Released only after the move, so the temporary file stays covered until it no longer exists
    // under this name.
    letGoTemporaryFile(fresh.c_str());
  }

  // Header types of the products (the host is little-endian).
  if (a.qma == 1) {
    // The headers are changed last and in place, as earlier steps still create or replace these
    // files.
    updateSrfHeader(a.output, "type", "100");
    if (hem.wanted) updateSrfHeader(a.hem_file, "type", "101");
    if (cov.wanted) updateSrfHeader(a.cov_file, "type", "-0");
  }

  if (a.lsl > 0) getTime(&start);
  release();
  return 0;
}
