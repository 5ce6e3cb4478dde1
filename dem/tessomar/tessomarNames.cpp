// tessomar: cell names, tree directories and the coverage test.
#include "tessomar.h"

#include "dem/lib/k7m_db.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/strformat.h"

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The type is matched as a substring. DEM, HEM, COV and WAM layers share the "_DEM_" archive of a
// cell, and other types go to "_AUX_", so a DEM and its HEM are packed together.
std::string group(const char* type) {
  const bool dem = std::strstr(type, "DEM") || std::strstr(type, "HEM") || std::strstr(type, "COV") ||
                   std::strstr(type, "WAM");
  return dem ? "_DEM_" : "_AUX_";
}

// The order is west, north, east, south, in degrees. Ten decimals keep the half-pixel shifts: at a
// spacing of 0.03 arc seconds that shift is only about 0.0000042 degrees. The blanks at both ends
// are harmless because gravumoCommand splits the text with words().
std::string area(double w, double n, double e, double s) { return strformat(" %.10f %.10f %.10f %.10f ", w, n, e, s); }

// Needs n->key set beforehand. All names but dbZipFile are bare, so the work happens in the
// current directory. A layer passes through three names: the fresh cut is "_new", renameDbTile
// moves it to "_frame" when an archive exists and writes "_new" again, and prepareQuicklooks turns
// "_new" into the plain name that is zipped. HEM names are filled even without a co-layer, as
// zipImportFiles removes them regardless.
void layerNames(CellNames* n, const TESSOMAR_ARGS* a, int k, const char* label, const std::string& dbdir) {
  n->oldFile[k] = n->key + "_" + a->data_type + "_" + label + (std::strstr(a->data_type, "DEM") ? ".sras" : ".ras");
  n->frameFile[k] = n->oldFile[k] + "_frame";
  n->newFile[k] = n->oldFile[k] + "_new";
  n->oldHem[k] = n->key + "_HEM_" + label + ".ras";
  n->frameHem[k] = n->oldHem[k] + "_frame";
  n->newHem[k] = n->oldHem[k] + "_new";
  n->zipFile[k] = n->key + group(a->data_type) + label + ".z";
  n->dbZipFile[k] = dbdir + "/" + n->zipFile[k];
}

void printNames(const CellNames& n, const char* const* labels, bool tile) {
  printf("        dbtile key %s\n        logfile %s\n", n.key.c_str(), n.logName.c_str());
  for (int k = 0; k < 4; ++k) {
    if (tile) {
      printf("        dbtile check area %s %s\n", labels[k], n.checkArea[k].c_str());
      printf("        dbtile store area %s %s\n", labels[k], n.storeArea[k].c_str());
    } else {
      printf("        dbtile check area %s\n", n.checkArea[k].c_str());
      printf("        dbtile store area %s\n", n.storeArea[k].c_str());
    }
    printf("        zipFile %s\n        dbZipFile %s\n", n.zipFile[k].c_str(), n.dbZipFile[k].c_str());
    printf("        new dbfile %s\n        old dbfile %s\n", n.newFile[k].c_str(), n.oldFile[k].c_str());
    printf("    new hem dbfile %s\n    old hem dbfile %s\n", n.newHem[k].c_str(), n.oldHem[k].c_str());
  }
}

bool exists(const std::string& p) { return fileExist(p.c_str()) != 0; }

void appendLog(const std::string& file, const std::string& text) {
  if (!flog(file.c_str(), text.c_str())) perrf(" ERROR: Write of log file failed: %s\n", file.c_str());
}

}  // namespace

void prepareDbTileNames(int i, int j, int west, int north, const TESSOMAR_ARGS* a, const std::string& task,
                        const std::string& dbpath, CellNames* n) {
  // lon on the input's scale for the areas, which may run past 180 E; the
  // name is the data base's.
  const int lon = west + i, lat = north - j - 1;
  n->lonText = lonDegText(dbCellLongitude(lon));
  n->latText = latDegText(lat);
  n->key = n->lonText + n->latText + "_" + task;
  n->logName = n->key + ".log";
  n->dir = dbpath + "/" + n->latText + "/" + n->lonText;
  for (int k = 0; k < 4; ++k) {
    // h is half a pixel in degrees (arc seconds / 3600 / 2), about 0.000139 for a spacing of 1.
    // The check area is exactly one degree wide, moved half a pixel east and south. The store area
    // reaches a further 1/120 degree, or 30 arc seconds, in those two directions, which is one
    // pixel of the coarsest level, so neighbouring cells overlap.
    const double s = kTileSpacings[k], h = s / 7200;
    n->targetFrame[k] = std::string(" VIZ_GEO_____WG84 SE ") + kTileLabels[k] + " " + kTileLabels[k];
    n->checkArea[k] = area(lon + h, lat + 1 - h, lon + 1 + h, lat - h);
    n->storeArea[k] = area(lon + h, lat + 1 - h, lon + 1 + 1.0 / 120 + h, lat - 1.0 / 120 - h);
    layerNames(n, a, k, kTileLabels[k], n->dir);
  }
  if (a->lsl > 3) {
    printf("        llea %d llno %d  lo_deg %s latDeg %s\n", lon, lat, n->lonText.c_str(), n->latText.c_str());
    printNames(*n, kTileLabels, true);
  }
}

void prepareDbSubtileNames(int i, int j, int p, int q, int west, int north, const TESSOMAR_ARGS* a,
                           const std::string& task, const std::string& dbpath, CellNames* n) {
  const int lon = west + i, lat = north - j - 1;
  // p counts hundredths of a degree eastward from the west edge, q northward from the south edge,
  // unlike j, which runs southward. With lon 11, lat 47, p 25 and q 3 the subtile's south-west
  // corner is 11.25, 47.03.
  const double x0 = lon + p / 100.0, y0 = lat + q / 100.0;
  n->lonText = lonDegText(dbCellLongitude(lon));
  n->latText = latDegText(lat);
  n->colText = strformat("%02d", p);
  n->rowText = strformat("%02d", q);
  n->key = n->lonText + n->latText + "_" + n->colText + "_" + n->rowText + "_" + task;
  n->logName = n->key + ".log";
  // The directories nest row before column, whereas the key puts column before row.
  n->dir = dbpath + "/" + n->latText + "/" + n->lonText + "/" + n->rowText + "/" + n->colText;
  for (int k = 0; k < 4; ++k) {
    // Same scheme as for the tiles, scaled down: the cell is 0.01 degree wide and the overlap of
    // 1/12000 degree is 0.3 arc seconds.
    const double s = kSubtileSpacings[k], h = s / 7200;
    n->targetFrame[k] = strformat(" VIZ_GEO_____WG84 SE %4.2f %4.2f", s, s);
    n->checkArea[k] = area(x0 + h, y0 + 0.01 - h, x0 + 0.01 + h, y0 - h);
    n->storeArea[k] = area(x0 + h, y0 + 0.01 - h, x0 + 0.01 + 1.0 / 12000 + h, y0 - 1.0 / 12000 - h);
    layerNames(n, a, k, kSubtileLabels[k], n->dir);
  }
  if (a->lsl > 3) {
    printf("  TEST: llea %d llno %d  dllea %.10f dllno %.10f\n", lon, lat, x0, y0);
    printf("        lo_deg %s la_deg %s  lo_sub %s la_sub %s\n", n->lonText.c_str(), n->latText.c_str(),
           n->colText.c_str(), n->rowText.c_str());
    printNames(*n, kSubtileLabels, false);
  }
}

// mkdir makes a single level, so the parent must exist and this has to run before handleLonDir for
// a cell below it. Nothing is made or logged when the directory is already there or the run does
// not copy to the data base.
void handleLatDir(const std::string& label, const std::string& dir, const std::string& dblog,
                  const std::string& date, const TESSOMAR_ARGS* a) {
  if (exists(dir) || !a->copy_to_db) return;
  if (mkdir(dir.c_str(), 0777) != 0) perrf(" ERROR: Creation of output directory failed: %s\n", dir.c_str());
  if (a->lsl > 0) printf("     Subdirectory created: %s\n", label.c_str());
  appendLog(dblog, " " + date + " created  " + label + " \n");
}

// Returns 1 when dir already holds the cell log, which is what marks a cell as stored; a directory
// without it still counts as new. Only the level equal to subtile_mode gets a cell log and an
// "updated" entry, other levels just their directory.
int handleLonDir(const std::string& label, int level, const std::string& dir, const std::string& dblog,
                 const std::string& date, double coverage, const TESSOMAR_ARGS* a, const std::string& logName) {
  const int exist = exists(dir) ? 1 : 0;
  const int update = exist && exists(dir + "/" + logName) ? 1 : 0;
  if (a->lsl > 1) printf("     update %d  exist %d  hr %d  hrflag %d\n", update, exist, level, a->subtile_mode);
  char input[256];
  cropPath(input, a->input_file.c_str());
  if (!update && a->copy_to_db) {
    if (!exist) {
      if (mkdir(dir.c_str(), 0777) != 0) perrf(" ERROR: Creation of output directory failed: %s\n", dir.c_str());
      if (a->lsl > 0) printf("     Subdirectory created: %s\n", label.c_str());
      appendLog(dblog, " " + date + " created  " + label + "  " + input + "\n");
    }
    if (level == a->subtile_mode) {
      // Written to the working directory, not to dir: zipImportFiles packs it from there and
      // putLogfile stores it.
      FILE* f = fopen(logName.c_str(), "w");
      // fclose is tested too, since a full disk may show only when the buffer is flushed.
      if (!f || fprintf(f, " %s created  with coverage %12.8f\n", date.c_str(), coverage) < 0 || fclose(f) != 0)
        perrf(" ERROR: Creation of log file failed: %s\n", logName.c_str());
    }
  }
  if (update && level == a->subtile_mode && a->copy_to_db)
    appendLog(dblog, " " + date + " updated  " + label + "  " + input + "\n");
  return update;
}

// Sets coverage to the percentage of valid pixels, taken from the footer's count of invalids
// without reading the pixels. The return value is 0 throughout; failures go to perrf, and the code
// after each such call relies on it not returning.
int checkDbTile(int nr, const std::string& file, double* coverage, const TESSOMAR_ARGS* a) {
  if (a->lsl > 2) printf("    File %3d) %s\n", nr, file.c_str());
  const int fd = open(file.c_str(), O_RDONLY);
  if (fd < 0) perrf("   ERROR: File not found: %s\n", file.c_str());
  RFHEADER h;
  if (read(fd, &h, 32) != 32) {
    close(fd);
    perrf("   ERROR: can't read header of file: %s\n", file.c_str());
  }
  // The header words are big-endian on disk.
  if (!isBigEndian()) swapHeader(&h);
  // Still swapped after the conversion to host order means the file was written in the other byte
  // order, so the words are turned once more.
  if (h.magic == SRF_MAGIC_SWAPPED) swapHeader(&h);
  if (h.magic != SRF_MAGIC) {
    close(fd);
    perrf("   ERROR: file is not sun raster file format: %s\n", file.c_str());
  }
  if (h.bpp != 8 && h.bpp != 16 && h.bpp != 32) {
    close(fd);
    perrf("   ERROR: depth %d bits of file not supported: %s\n", h.bpp, file.c_str());
  }
  struct stat st;
  fstat(fd, &st);
  // Rows of 8-bit pixels are padded to an even length: a width of 1201 takes 1202 bytes. The cast
  // comes before the products, so large rasters do not overflow int.
  const long long data = static_cast<long long>(h.xmax + (h.bpp == 8 ? h.xmax % 2 : 0)) * h.ymax * h.bpp / 8;
  const long long start = 32LL + h.maplen + data;
  if (h.xmax <= 0 || h.ymax <= 0 || h.maplen < 0 || st.st_size < start) {
    close(fd);
    perrf("   ERROR: File is too small: %s\n", file.c_str());
  }
  // Only the last three digits count, so 1101 is treated as 101; below 100 the file is taken to
  // have no footer.
  const int type = h.type % 1000;
  char foot[SRF_FOOTER_LENGTH + 1];
  std::memset(foot, ' ', sizeof foot);
  foot[SRF_FOOTER_LENGTH] = '\0';
  // A footer may be shorter than the full length if at least 210 bytes are present; the rest stays
  // blank from the memset.
  const long long flen = std::min<long long>(st.st_size - start, SRF_FOOTER_LENGTH);
  const bool got = flen >= 210 && pread(fd, foot, static_cast<size_t>(flen), start) == flen;
  close(fd);
  if (!got || type < 100) perrf("   ERROR: File contains no footer: %s\n", file.c_str());
  const std::string country(foot, 4), unit(foot + 16, 2);
  RFFOOTER f;
  std::memcpy(&f, foot, sizeof f);
  const double invalid = footerValue(f.inval_no);
  // Multiplied as double, out of reach of int overflow. For 100 x 100 pixels with 2500 invalid the
  // coverage is 75.
  const double pixels = static_cast<double>(h.xmax) * h.ymax;
  *coverage = (pixels - invalid) / pixels * 100;
  if (a->lsl > 2) {
    printf("     RPs: country code %s pixel units %s  cell_coverage %f\n", country.c_str(), unit.c_str(), *coverage);
    printf("        ul x,y %f %f  lr x,y  %f %f\n", footerValue(f.ul_e), footerValue(f.ul_n), footerValue(f.lr_e),
           footerValue(f.lr_n));
    printf("        max %f min %f  mean %f std %f\n", footerValue(f.max), footerValue(f.min), footerValue(f.mean),
           footerValue(f.std));
    printf("        res x,y %.7f %.7f  value+nr of invalids  %.1f %.1f\n", footerValue(f.pixsize_e),
           footerValue(f.pixsize_n), footerValue(f.inval), invalid);
  }
  if (country.find("VIZ") == std::string::npos) perrf("   ERROR: File is not WGS84: %s\n", file.c_str());
  // Degrees either way: gravumo writes spacings below one arc second as "SE".
  if (unit.find("DE") == std::string::npos && unit.find("SE") == std::string::npos)
    perrf("   ERROR: File is not in geogr. coords: %s\n", file.c_str());
  return 0;
}
