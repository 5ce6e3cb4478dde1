// ortelan: the extraction of one source data base: tiles and sub-tiles
// unpacked, pasted into pseudo mosaics, corrected for the geoid and
// resampled onto the common geographic grid of the run.
#include "ortelan.h"

#include "dem/lib/commands.h"
#include "dem/lib/inline.h"
#include "dem/lib/k7mutils.h"
#include "dem/lib/log_utils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Name lists of count entries of K7M_NAME_SIZE bytes, released with the list.
class Names {
public:
  // At least one entry is allocated, so a list for zero tiles still has a valid array. Entries
  // start as empty strings.
  explicit Names(int count) : count_(count > 0 ? count : 1), a_(char_array(count_, K7M_NAME_SIZE)) {
    for (int i = 0; i < count_; ++i) a_[i][0] = '\0';
  }
  ~Names() { freeNames(a_, count_); }
  // A copy would release the same array a second time.
  Names(const Names&) = delete;
  Names& operator=(const Names&) = delete;
  char** get() { return a_; }
  char* operator[](int i) { return a_[i]; }

private:
  // Must stay declared before a_, whose initialiser reads it: members are initialised in
  // declaration order.
  int count_;
  char** a_;
};

// The layer files of the tiles (or of one tile's sub-tiles) and which exist.
struct Layers {
  // hemFlags and covFlags start as copies of demFlags, so demFlags has to stay the first of the
  // three in the declaration.
  explicit Layers(int count)
      : dem(count), hem(count), cov(count), demFlags(count > 0 ? count : 1, 0), hemFlags(demFlags),
        covFlags(demFlags) {}
  Names dem, hem, cov;
  std::vector<char> demFlags, hemFlags, covFlags;
  // extracted is both the number of filled slots and the index of the next free one; names, flags
  // and keys share that index.
  int available = 0, extracted = 0;
  std::vector<std::string> keys;  // of each extracted tile

  void extract(int serial, const char* arcname, const char* key, const char* code, const char* arcpath,
               const ARGS& a) {
    // The key is stored only when the count grew, which keeps keys[i] in step with dem[i]. A tile
    // that was found but not extracted leaves no entry.
    const int before = extracted;
    extractFromDatabase(&available, &extracted, serial, arcname, key, code, dem.get(), hem.get(), cov.get(),
                        arcpath, demFlags.data(), hemFlags.data(), covFlags.data(), a.data_type, a.lsl,
                        a.cov_flag, a.hem_flag, a.fast_exit);
    if (extracted > before) keys.push_back(key);
  }
  // The existing files among the first extracted entries of a list.
  static std::vector<char*> present(Names& names, const std::vector<char>& flags, int n) {
    // The pointers lead into the Names object, so the vector must not outlive it.
    std::vector<char*> v;
    for (int i = 0; i < n; ++i)
      if (flags[static_cast<size_t>(i)]) v.push_back(names[i]);
    return v;
  }
};

// Gives the constant for a synthetic HEM when a data base delivers no HEM tiles. The task name has
// to match exactly: "SRTM" gives 8, a name outside the table gives 99.
double hemDummy(const char* task) {
  static const struct {
    const char* task;
    double value;
  } table[] = {{"SRTM", 8}, {"BESTOF", 6}, {"ERS", 12}, {"DTED2", 10}, {"DTED1", 20}, {"REF", 180}, {"GLOBE", 180}};
  for (const auto& t : table)
    if (std::strcmp(task, t.task) == 0) return t.value;
  return 99;
}

// The frame of a pasted raster (its footer's corners), which the co-layers
// are pasted onto so that they share its grid.
struct Frame {
  double west, north, east, south;
};
// Only the corners are kept; the geocode and unit that extractParas also delivers are dropped.
Frame frameOf(const char* path) {
  char geocode[17], unit[3];
  COORD c;
  initCoord(&c);
  extractParas(path, geocode, unit, &c);
  return {c.ul_e, c.ul_n, c.lr_e, c.lr_n};
}

// Joins rasters through corvindaInline; callers take a result other than 0 as failure. A co-layer
// is filled with 0 and has its oFlag set in every case, while the data layer uses the run's
// invalid value and sets the flag only if -o was given. With f null the frame switch is 0 and the
// output is not tied to a given frame.
int paste(std::vector<char*> inputs, const char* output, const ARGS& a, int fileType, bool colayer, const Frame* f) {
  const float inval = colayer ? 0.0f : static_cast<float>(a.inval);
  const int oFlag = colayer ? 1 : a.inval_given;
  return corvindaInline(static_cast<int>(inputs.size()), inputs.data(), output, a.lsl, 0, 1, 1, fileType, oFlag,
                        inval, f ? 1 : 0, f ? f->west : 0, f ? f->north : 0, f ? f->east : 0, f ? f->south : 0);
}

// Pastes the extracted sub-tiles of one tile into that tile's file (named
// for it when the tile had none); removes the sub-tile files.
void pasteSubTiles(Layers& sub, Layers& tiles, int tileIndex, const char* key, const char* code, const ARGS& a,
                   int obpp) {
  const int i = tileIndex;
  // The caller noted tileIndex before it tried the tile itself. If that still equals the count,
  // nothing was extracted for the tile and slot i is free.
  if (i == tiles.extracted) {
    // No tile file of this tile: the sub-tile mosaic becomes it.
    const std::string ext = std::strstr(a.data_type, "DEM") ? ".sras" : ".ras";
    snprintf(tiles.dem[i], K7M_NAME_SIZE, "%s_%s_%s%s", key, a.data_type, code, ext.c_str());
    snprintf(tiles.hem[i], K7M_NAME_SIZE, "%s_HEM_%s.ras", key, code);
    snprintf(tiles.cov[i], K7M_NAME_SIZE, "%s_COV_%s.ras", key, code);
    // The names are set but no such files exist yet; the flags are raised below once a paste has
    // succeeded.
    tiles.hemFlags[static_cast<size_t>(i)] = tiles.covFlags[static_cast<size_t>(i)] = 0;
    // Key and count advance together, because the clean-up in ortelanExtractData looks up keys[i]
    // for each counted slot.
    tiles.keys.push_back(key);
    ++tiles.extracted;
  }
  const int n = sub.extracted;
  std::vector<char*> dems = Layers::present(sub.dem, sub.demFlags, n);
  if (paste(dems, tiles.dem[i], a, obpp == 4 ? 200 : 100, false, nullptr) != 0)
    perrf("Pasting of hires tiles into %s failed", tiles.dem[i]);
  tiles.demFlags[static_cast<size_t>(i)] = 1;
  // Read after the paste, since the frame comes from the file just written.
  const Frame f = frameOf(tiles.dem[i]);
  // The members are references, so raising targetFlag in the loop changes the flag of the tile
  // itself and not a copy.
  struct Colayer {
    int flag;
    Names& names;
    std::vector<char>& flags;
    char* target;
    char& targetFlag;
  } colayers[] = {{a.hem_flag, sub.hem, sub.hemFlags, tiles.hem[i], tiles.hemFlags[static_cast<size_t>(i)]},
                  {a.cov_flag, sub.cov, sub.covFlags, tiles.cov[i], tiles.covFlags[static_cast<size_t>(i)]}};
  for (Colayer& c : colayers) {
    std::vector<char*> files = Layers::present(c.names, c.flags, n);
    // A layer that was not asked for, or has no sub-tile files, leaves the tile's flag as it was.
    if (c.flag != 1 || files.empty()) continue;
    if (paste(files, c.target, a, 101, true, &f) != 0) perrf("Pasting of hires tiles into %s failed", c.target);
    c.targetFlag = 1;
  }
  // Runs after all pastes, which still read these files. HEM and COV files are removed only where
  // their flag says that they exist.
  for (int k = 0; k < n; ++k) {
    const std::string& key = sub.keys[static_cast<size_t>(k)];
    rmInline((key + ".log").c_str(), a.lsl);
    rmInline((key + "_DEM.ras").c_str(), a.lsl);
    rmInline(sub.dem[k], a.lsl);
    if (sub.hemFlags[static_cast<size_t>(k)]) rmInline(sub.hem[k], a.lsl);
    if (sub.covFlags[static_cast<size_t>(k)]) rmInline(sub.cov[k], a.lsl);
  }
}

bool anyOf(const std::vector<char>& flags, int n) {
  for (int i = 0; i < n; ++i)
    if (flags[static_cast<size_t>(i)]) return true;
  return false;
}

}  // namespace

// Handles source data base number d in stages: collect the tiles, paste them into one mosaic per
// layer, subtract the geoid if asked, then resample onto the grid given by west to south and
// best_spacing. Names and label go to slot *nres of the result lists, whose entries need kListRoom
// bytes. The return value is the bit of the data base, so d = 3 gives 8, or 666 when no tile was
// extracted.
int ortelanExtractData(ARGS args, int d, int* nres, char* path, int db_west, int db_north, int tiles_no,
                       int tiles_ea, double west, double north, double east, double south, char** db_labels,
                       char** dem_results, char** hem_results, char** cov_results, int obpp) {
  const ARGS& a = args;
  const int tiles = tiles_no * tiles_ea;
  Layers t(tiles);
  Names keys(tiles);
  // The number d in the names keeps the mosaics of several data bases of one run apart.
  const std::string pmos = std::string(a.output) + "_mosDb_" + std::to_string(d);
  const std::string hemPmos = std::string(a.hem_file) + "_mosDb_" + std::to_string(d);
  const std::string covPmos = std::string(a.cov_file) + "_mosDb_" + std::to_string(d);
  char* demResult = dem_results[*nres];
  char* hemResult = hem_results[*nres];
  char* covResult = cov_results[*nres];
  snprintf(demResult, kListRoom, "%s_mosUser_%d", a.output, d);
  snprintf(hemResult, kListRoom, "%s_mosUser_%d", a.hem_file, d);
  snprintf(covResult, kListRoom, "%s_mosUser_%d", a.cov_file, d);

  const int probe = ::open(path, O_RDONLY);
  if (probe < 0) perrf(" WARNING: can't find data base %s\n", path);
  close(probe);

  const char* dbName = a.db_names[d];
  char task[K7M_NAME_SIZE];
  get_task_spec(dbName, task);
  // The region is the text after the last underscore, so a name ending in "_EUAF" gives "EUAF";
  // without an underscore it is empty. It is used below to choose the label.
  const char* lastUnderscore = std::strrchr(dbName, '_');
  const std::string region = lastUnderscore ? lastUnderscore + 1 : "";
  if (a.lsl > 2) printf("        task_specifier %s from %s\n", task, dbName);
  const double dummy = hemDummy(task);
  if (a.lsl > 2) printf("        hem dummy value %f\n", dummy);

  // Codes with a leading 0, such as "03" or "003", also search the 0.01-degree sub-tiles; "30",
  // "10", "3" and "1" use whole tiles only.
  const bool fine = a.spacing[0] == '0';
  bool lastSubExtracted = false;
  int subAvailable = 0, subExtracted = 0;
  for (int r = 0; r < tiles_no; ++r) {
    for (int c = 0; c < tiles_ea; ++c) {
      // Tiles run west to east within rows from north to south. With db_west 10, db_north 50 and 3
      // columns, r = 1 and c = 2 give L = 12, T = 49 and k = 5. T is the north edge, so the key is
      // built from T - 1, the south edge.
      const int L = db_west + c, T = db_north - r, k = r * tiles_ea + c;
      char dir[K7M_NAME_SIZE], name[K7M_NAME_SIZE], code[K7M_NAME_SIZE], arcpath[K7M_NAME_SIZE];
      if (!prepareDbTileKey(L, T - 1, 0, 0, a.lsl, path, task, "1", dir, keys[k]))
        perrf("tile names of data base %s do not fit %d characters", path, K7M_NAME_SIZE - 1);
      // Must be taken before the extraction: it is the slot this tile gets, and pasteSubTiles
      // compares it with the count to see whether the tile has a file.
      const int tileIndex = t.extracted;
      const int found = prepareDbZipFile(k, a.spacing, keys[k], a.data_type, name, dir, a.lsl, code, arcpath);
      if (a.lsl == 1 && k == 3) puts("      ...");
      if (found) t.extract(k, name, keys[k], code, arcpath, a);
      if (!fine) continue;

      // Sub-tiles of this tile.
      if (a.lsl > 2) puts("Searching for hires tiles...");
      int firstEa, firstNo, countEa, countNo;
      ortelanCalcDbTilesSub(west, north, east, south, L, T, &firstEa, &firstNo, &countEa, &countNo);
      // Made anew for each tile, so slots and keys start from zero. The count may be 0 when the
      // area misses the tile; the loops then do nothing.
      Layers sub(countEa * countNo);
      std::string subCode;
      for (int i = 0; i < countNo; ++i) {
        for (int j = 0; j < countEa; ++j) {
          const int q = j + i * countEa;
          char sdir[K7M_NAME_SIZE], skey[K7M_NAME_SIZE], sname[K7M_NAME_SIZE], scode[K7M_NAME_SIZE],
              spath[K7M_NAME_SIZE];
          // Sub-tile rows count up from the south edge, so going down from the north means
          // subtracting i.
          if (!prepareDbTileKey(L, T - 1, firstEa + j, firstNo - i, a.lsl, path, task, "01", sdir, skey))
            perrf("tile names of data base %s do not fit %d characters", path, K7M_NAME_SIZE - 1);
          if (prepareDbZipFile(q, a.spacing, skey, a.data_type, sname, sdir, a.lsl, scode, spath)) {
            if (a.lsl > 2) printf("%s available\n", spath);
            sub.extract(q, sname, skey, scode, spath, a);
            // The code of the last sub-tile found goes into the file names if the tile has no file
            // of its own.
            subCode = scode;
          } else if (a.lsl > 2) {
            printf("%s%s not available, resampling from lower resolution ...\n", sdir, skey);
          }
        }
      }
      subAvailable = sub.available;
      subExtracted = sub.extracted;
      lastSubExtracted = sub.extracted > 0;
      // Sub-tiles are pasted into this tile's own file, never into another
      // tile's: a tile without one gets it from them.
      if (sub.extracted > 0) pasteSubTiles(sub, t, tileIndex, keys[k], subCode.c_str(), a, obpp);
    }
  }

  if (a.fast_exit) {
    printf("      %d dbtiles available from data base %s\n", t.available, dbName);
  } else {
    const int avail = lastSubExtracted ? subAvailable : t.available;
    const int got = lastSubExtracted ? subExtracted : t.extracted;
    printf("      %d dbtiles available from data base %s\n", avail, dbName);
    printf("      %d available %s files extracted from data base %s\n", got, a.data_type, dbName);
  }
  fflush(stdout);

  std::string label = task;
  static const char* const srtmMos[] = {"AM", "AMS", "ASE", "ASW", "AUS", "EUAF"};
  // ERS takes the _MOS suffix whatever its region, SRTM only for the regions listed: SRTM with
  // EUAF becomes "SRTM_MOS", with another region it stays "SRTM".
  bool mos = label == "ERS";
  if (label == "SRTM")
    for (const char* s : srtmMos) mos = mos || region == s;
  if (mos) label += "_MOS";
  snprintf(db_labels[*nres], kListRoom, "%s", label.c_str());

  // Leaves *nres unchanged, so the names and label already written to this slot do not count as a
  // result.
  if (t.extracted == 0) return 666;

  // Pseudo mosaics of the tile files.
  puts("    Pseudo mosaicking of extracted files ...");
  fflush(stdout);
  // The geoid step reads one file and writes another, so the mosaic first goes to a _tmp name and
  // the corrected one gets the final name.
  const bool msl = std::strstr(a.dest_geocode_arg, "MSL") && std::strstr(a.data_type, "DEM");
  const std::string target = msl ? pmos + "_tmp" : pmos;
  const int n = t.extracted;
  bool failed = paste(Layers::present(t.dem, t.demFlags, n), target.c_str(), a, 100, false, nullptr) != 0;
  // One tile with the layer is enough to build its mosaic; with none, a synthetic layer is made
  // from the resampled data further down.
  const bool hemTiles = a.hem_flag == 1 && anyOf(t.hemFlags, n);
  const bool covTiles = a.cov_flag == 1 && anyOf(t.covFlags, n);
  if (!failed && (hemTiles || covTiles)) {
    // The co-layers take the grid of the data-type mosaic.
    const Frame f = frameOf(target.c_str());
    if (hemTiles) failed = paste(Layers::present(t.hem, t.hemFlags, n), hemPmos.c_str(), a, 101, true, &f) != 0;
    if (!failed && covTiles)
      failed = paste(Layers::present(t.cov, t.covFlags, n), covPmos.c_str(), a, 101, true, &f) != 0;
  }
  puts("End of mosaicking dbtiles");
  fflush(stdout);
  if (failed) perr("Pseudo mosaicking of dbtiles failed");

  if (msl) {
    puts("    Subtraction of geoid undulation ...");
    // With GEOID unset, getenv returns null; the literal text stands in so that no null pointer
    // reaches the command.
    const char* geoid = getenv("GEOID");
    InlineCommand g;
    g.text(" nivorel ").file(pmos + "_tmp").text(" ").file(geoid ? geoid : "???").text(" -lsl 0 -g ").file(pmos);
    if (g.run("      %s\n", a.lsl > 0) != 0) perr("Subtraction of geoid undulation failed");
    // The result of this removal is not checked: the corrected mosaic is already written and a
    // leftover file does not stop the run.
    InlineCommand rm;
    rm.text(" rm -f ").hidden("--").file(pmos + "_tmp").text(" ");
    rm.run("        %s\n", a.lsl > 2);
  }

  // The tile files can go only now that the mosaics are pasted; the steps below read the mosaics
  // alone.
  for (int i = 0; i < n; ++i) {
    const std::string& key = t.keys[static_cast<size_t>(i)];
    rmInline((key + ".log").c_str(), a.lsl);
    rmInline((key + "_DEM.ras").c_str(), a.lsl);
    rmInline(t.dem[i], a.lsl);
    if (hemTiles) rmInline(t.hem[i], a.lsl);
    if (covTiles) rmInline(t.cov[i], a.lsl);
  }

  // Results of an earlier run under these names must not pass for this one's.
  rmInline(demResult, a.lsl);
  if (a.hem_flag == 1) rmInline(hemResult, a.lsl);
  if (a.cov_flag == 1) rmInline(covResult, a.lsl);

  // The common grid.
  const double b = resol2flt(a.best_spacing);
  // Every layer gets the same corners and the same spacing b, so the results of different data
  // bases fall on one grid. inval0 is set for the HEM, whose mosaic was filled with 0; fl passes
  // on the float output asked for with -f.
  auto toGrid = [&](const std::string& in, const char* out, const char* method, bool inval0, bool fl) {
    return gravumoInline(in.c_str(), out, a.lsl, 0, 1, "VIZ_GEO", "SE", b, b, 1, 0, 0, west, north, east, south, 1,
                         method, 0, 0, 0, 0, 0, inval0 ? 1 : 0, 0, fl ? 1 : 0, 0);
  };
  // The data layer comes first because the synthetic HEM and COV are derived from demResult. Once
  // rc is not 0, the co-layers are skipped.
  int rc = toGrid(pmos, demResult, a.method, false, a.float_out == 1);
  if (rc == 0 && a.hem_flag == 1) {
    if (hemTiles) {
      rc = toGrid(hemPmos, hemResult, a.method, true, false);
    } else if (tolkavarInline(demResult, hemResult, a.lsl, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 1, static_cast<float>(dummy), 0, 0.02f, 0,
                              0, 0, 0, 0, 0, 1, 0, 1, 101) != 0) {
      perrf("Creation of synthetic HEM %s failed", hemResult);
    }
  }
  if (rc == 0 && a.cov_flag == 1) {
    if (covTiles) {
      // The same call as toGrid with both switches off.
      rc = gravumoInline(covPmos.c_str(), covResult, a.lsl, 0, 1, "VIZ_GEO", "SE", b, b, 1, 0, 0, west, north, east,
                         south, 1, a.method, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    } else if (tolkavarInline(demResult, covResult, a.lsl, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, nullptr, 1, 0, 1, -32766, 32767, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                              0, 0, 0) != 0) {
      perrf("Creation of synthetic COV %s failed", covResult);
    }
  }
  if (rc != 0) {
    // A failed resampling only warns: the slot is still counted below and the bit of the data base
    // returned.
    printf(" WARNING: Resampling of file %s failed\n", pmos.c_str());
  } else if (a.lsl <= 1) {
    // With lsl 2 or more the mosaics stay on disk, and they also stay after a failed resampling.
    rmInline(pmos.c_str(), a.lsl);
    if (a.hem_flag == 1) rmInline(hemPmos.c_str(), a.lsl);
    if (a.cov_flag == 1) rmInline(covPmos.c_str(), a.lsl);
  }
  fflush(stdout);

  // The slot is claimed first; done keeps its old index for the check.
  const int done = (*nres)++;
  check_pmos_dem(dem_results[done]);
  return 1 << d;
}
