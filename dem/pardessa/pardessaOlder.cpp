// The older revision of the tile data base utilities.
#include "pardessaOlder.h"

#include "dem/lib/commands.h"
#include "dem/lib/demtools.h"
#include "dem/lib/inline.h"
#include "dem/lib/k7m_db.h"
#include "dem/lib/k7mutils.h"
#include "dem/lib/log_utils.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace k7m_older {

namespace {

// Builds tile names, finds archives and exports them, with names kept in buffers of K7M_NAME_SIZE
// bytes; a string must be shorter than that to leave room for the closing zero. One routine makes
// the path and key of a tile, and the export calls for them at each degree of the requested grid.
// From there a tile passes through the archive search, unzip and, if only the substitute spacing
// was found, a resampling, before its file name enters the caller's list. mosaick_data stands
// apart and passes its work on to mosaick_job.
bool fits(const std::string& s) { return s.size() < static_cast<size_t>(K7M_NAME_SIZE); }

// Returns 1 with both strings, or 0 with both empty when either is too long. The path ends in a
// slash because callers append the archive name directly: 11 and 47 with task alps end in
// N47/E011/ and give the key E011N47_alps.
int tileKey(int lon, int lat, int lsl, const char* dbpath, const char* task, char* path, char* key) {
  const std::string lo = lonDegText(lon), la = latDegText(lat);
  const std::string p = std::string(dbpath) + "/" + la + "/" + lo + "/";
  const std::string k = lo + la + "_" + task;
  if (!fits(p) || !fits(k)) {
    path[0] = key[0] = '\0';
    return 0;
  }
  std::memcpy(path, p.c_str(), p.size() + 1);
  std::memcpy(key, k.c_str(), k.size() + 1);
  if (lsl > 2) {
    printf("        ulea %d ulno %d  lo_deg %s la_deg %s\n", lon, lat, lo.c_str(), la.c_str());
    printf("        dbtile path %s\n", path);
    printf("        dbtile key %s\n", key);
  }
  return 1;
}

// An overlong name gives an empty string, not a cut one that could name another file.
void copyName(char* out, const std::string& s) {
  if (!fits(s)) {
    out[0] = '\0';
    return;
  }
  std::memcpy(out, s.c_str(), s.size() + 1);
}

// A datatype containing DEM gets .sras, others .ras: key_DEM_3.sras, but key_AUX_3.ras.
std::string layerName(const std::string& key, const char* datatype, const std::string& label) {
  return key + "_" + datatype + "_" + label + (std::strstr(datatype, "DEM") ? ".sras" : ".ras");
}

}  // namespace

// i counts columns eastward from west, j rows southward from north. Tiles bear the latitude of
// their south edge, so north 48 and row 0 give 47.
int prepareDbTileKey(int i, int j, int west, int north, int lsl, const char* dbpath, const char* task, char* path,
                     char* key) {
  return tileKey(west + i, north - j - 1, lsl, dbpath, task, path, key);
}

int prepareDbTileKeyNew(int i, int j, double west, double north, int lsl, const char* dbpath, const char* task,
                        char* path, char* key) {
  return tileKey(static_cast<int>(i + west), static_cast<int>(north) - j - 1, lsl, dbpath, task, path, key);
}

// Looks for an archive at the wanted spacing, then at coarser ones, going no further than 30. The
// outputs are written before each file test, so after a miss they hold the last name tried; on
// success codeOut tells which spacing was found.
int prepareDbZipFile(int serial, const char* code, const char* key, const char* datatype, char* name,
                     const char* tiledir, int lsl, char* codeOut, char* path) {
  std::string current = code;
  for (;;) {
    const bool named = prepareArcname(key, datatype, current.c_str(), name) == 1 && fits(tiledir + std::string(name));
    if (!named) return 0;
    copyName(path, tiledir + std::string(name));
    copyName(codeOut, current);
    if (lsl > 2) printf("        db_zip_file %s\n", path);
    if (fileExist(path)) return 1;
    if (lsl > 1 || (lsl > 0 && serial <= 2)) printf("      DBTile%4d) %s  not available\n", serial, name);
    const char* next = coarserSpacing(current.c_str());
    if (current == "30" || !next) return 0;
    current = next;
  }
}

int mosaick_data(int n, int lsl, int covFlag, int ampFlag, double west, double north, double east, double south,
                 double pixel, double inval, const char* demTile, const char* hemTile, const char* covTile,
                 const char* covmapTile, char** labels, char** demResults, char** hemResults, char** covResults,
                 char**) {
  // Truncated, so pixel 30 gives 11 (from 11.7) and 90 gives 3. The test keeps a zero pixel from
  // being a divisor.
  const int rolloff = pixel > 0 ? static_cast<int>(std::trunc(351.0 / pixel)) : 351;
  return mosaick_job(n, lsl, covFlag, ampFlag, west, north, east, south, pixel, inval, demTile, hemTile, covTile,
                     covmapTile, labels, demResults, hemResults, covResults, rolloff, 16);
}

// Returns the number of tiles whose files are ready, which is 0 when listOnly is set. files, and
// hemFiles with hemFlag, must have room for kExportMaxFiles names of K7M_NAME_SIZE bytes.
int extract_k7m_data_export(const char* dbname, const char* dbpath, int lsl, int listOnly, int west, int north,
                            int rows, int cols, int hemFlag, const char* datatype, const char* label, char** files,
                            char** hemFiles) {
  if (!isDirectory(dbpath)) perrf(" WARNING: can't find data base %s\n", dbname);
  char task[K7M_NAME_SIZE];
  if (std::strlen(dbname) >= sizeof task) perrf("data base name longer than %d characters", K7M_NAME_SIZE - 1);
  get_task_spec(dbname, task);
  if (lsl > 2) printf("        task_specifier %s from %s\n", task, dbname);
  int available = 0, extracted = 0;
  bool dots = false;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) {
      const int t = i + cols * j;
      char path[K7M_NAME_SIZE], key[K7M_NAME_SIZE], arc[K7M_NAME_SIZE];
      if (!prepareDbTileKey(i, j, west, north, lsl, dbpath, task, path, key)) continue;
      std::string found = label;
      bool have = false;
      for (;;) {
        if (!prepareArcname(key, datatype, found.c_str(), arc) || !fits(path + std::string(arc))) break;
        const std::string zip = path + std::string(arc);
        if (lsl > 2) printf("        db_zip_file %s\n", zip.c_str());
        if (fileExist(zip.c_str())) {
          have = true;
          break;
        }
        // Level 0 is silent, level 1 reports tiles 0 to 2, and from level 2 on every miss is
        // shown.
        if (!(lsl < 2 && (t > 2 || lsl < 1))) printf("      DBTile%4d) %s  not available\n", t, zip.c_str());
        // Only spacing 1 has a substitute, 3, so there are at most two tries.
        if (found != "1") break;
        found = "3";
      }
      if (lsl == 1 && t == 3 && !dots) {
        printf("      ...\n");
        dots = true;
      }
      if (!have) continue;
      const std::string zip = path + std::string(arc);
      ++available;
      if (lsl >= 2 || (lsl == 1 && t <= 2)) printf("      DBTile%4d) %s\n", t, zip.c_str());
      // The result bears the wanted label, the unpacked file the one found. When they agree, the
      // names are the same and no resampling is needed.
      const std::string out = layerName(key, datatype, label);
      const std::string hemOut = std::string(key) + "_HEM_" + label + ".ras";
      if (lsl > 2) printf("        db_files %s  nr %d\n", out.c_str(), extracted);
      if (hemFlag && lsl > 2) printf("        co_files %s  nr %d\n", hemOut.c_str(), extracted);
      const std::string cur = layerName(key, datatype, found);
      const std::string curHem = std::string(key) + "_HEM_" + found + ".ras";
      if (found != label && lsl > 2) {
        printf("        cur_db_file %s\n", cur.c_str());
        if (hemFlag) printf("        cur_co_file %s\n", curHem.c_str());
      }
      if (listOnly) continue;
      // A file of an earlier run under a name must not stay half written
      // by a failed unzip, nor pass for this archive's contents.
      std::vector<std::string> members{cur};
      if (hemFlag) members.push_back(curHem);
      for (const std::string& m : members) rmInline(m.c_str(), 0);
      if (!unzipOrEnd(zip, members, {}, "      %s\n", lsl > 2)) {
        printf(" WARNING: Unzip of file %s failed\n", zip.c_str());
        continue;
      }
      bool done = found == label;
      if (!done) {
        // The DEM and its HEM side by side; each is waited for, and the
        // cell counts only when both succeeded.
        std::vector<Command> group;
        InlineCommand dem, hem;
        dem.text("gravumo ").file(cur).text(" -lsl 0 -d ").word("VIZ_GEO").text(" SE %s %s ", label, label).file(out);
        group.push_back(Command{dem.argv(), ""});
        if (hemFlag) {
          hem.text("gravumo ").file(curHem).text(" -lsl 0 -d ").word("VIZ_GEO").text(" SE %s %s ", label, label);
          hem.file(hemOut);
          group.push_back(Command{hem.argv(), ""});
        }
        if (lsl > 2) printf("      %s%s%s & wait\n", dem.shown().c_str(), hemFlag ? " & " : "", hemFlag ? hem.shown().c_str() : "");
        bool ok = true;
        for (const CommandStatus& s : runCommands(group)) ok = ok && s.ok();
        if (ok) {
          done = true;
          // The unpacked files go only after every child succeeded; otherwise they stay and the
          // tile is not counted.
          rmInline(cur.c_str(), lsl);
          if (hemFlag) rmInline(curHem.c_str(), lsl);
        } else {
          printf(" WARNING: Resampling of file %s failed\n", cur.c_str());
        }
      }
      // Keeps the caller's lists within bounds: tiles past the limit are still unpacked, but
      // neither listed nor counted.
      if (done && extracted < kExportMaxFiles) {
        copyName(files[extracted], out);
        if (hemFlag) copyName(hemFiles[extracted], hemOut);
        ++extracted;
      }
    }
  if (listOnly)
    printf("      %d dbtiles available from data base %s\n", available, dbname);
  else
    printf("      %d available %s files extracted from data base %s\n", extracted, datatype, dbname);
  return extracted;
}

}  // namespace k7m_older
