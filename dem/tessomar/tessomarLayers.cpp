// tessomar: cell layers, archives, save versions, status markers and cell
// logs.
#include "tessomar.h"

#include "dem/lib/commands.h"
#include "dem/lib/k7m_db.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/output_file.h"

#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool exists(const std::string& p) { return fileExist(p.c_str()) != 0; }

bool isDem(const TESSOMAR_ARGS* a) { return std::strstr(a->data_type, "DEM") != nullptr; }

std::vector<std::string> merge(const std::string& first, const std::string& second, const std::string& out) {
  return {"corvinda", first, second, "-lsl", "0", "-big", "-x", "-n", out};
}

// The temporary name of a copy into the data base: hidden beside its target,
// so that no listing of the cell ('*', as pardessa's copies and deletes take
// it) passes a half copy on as a file of the data base.
std::string partName(const std::string& target) {
  const size_t slash = target.rfind('/');
  const size_t at = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, at) + "." + target.substr(at) + ".part";
}

// Copies src into the data base under a temporary name beside the target
// and renames it into place, so that a run that dies during the copy leaves
// the file as it was. A signal removes the half copy, once cp has ended
// (commands.h); one that allows no handler leaves it to removeHalfCopies of
// the next run.
int copyWhole(const std::string& src, const std::string& target, bool show) {
  const std::string part = partName(target);
  if (!holdTemporaryFile(part.c_str())) return -1;
  const bool ok =
      tessomarRunCommand({"cp", "--", src, part}, show) == 0 && std::rename(part.c_str(), target.c_str()) == 0;
  if (!ok) unlink(part.c_str());
  letGoTemporaryFile(part.c_str());
  return ok ? 0 : -1;
}

// A save version counts only when it is a whole archive: one cut short by a
// run that died before copies were made whole is made again.
bool wholeArchive(const std::string& path, bool show) {
  return exists(path) && tessomarRunCommand({"unzip", "-tqq", path}, show) == 0;
}

}  // namespace

void removeHalfCopies(const CellNames& n, const TESSOMAR_ARGS* a) {
  // By prefix and suffix: the key may hold characters a pattern would take.
  const std::string head = n.dir + "/." + n.key, tail = ".part";
  for (const std::string& f : matchEntries(n.dir, ".*", true))
    if (f.size() >= head.size() + tail.size() && f.compare(0, head.size(), head) == 0 &&
        f.compare(f.size() - tail.size(), tail.size(), tail) == 0)
      rmInline(f.c_str(), a->lsl);
}

int tessomarRunCommand(const std::vector<std::string>& argv, bool show, const char* format) {
  if (show) printf(format, commandText(argv).c_str());
  return runCommand(Command{argv, ""}).ok() ? 0 : -1;
}

int tessomarRunPair(const std::vector<std::string>& first, const std::vector<std::string>& second, bool show) {
  std::vector<Command> group{Command{first, ""}};
  if (!second.empty()) group.push_back(Command{second, ""});
  if (show)
    for (const Command& c : group) printf("     %s\n", commandText(c.argv).c_str());
  bool ok = true;
  for (const CommandStatus& s : runCommands(group)) ok = ok && s.ok();
  return ok ? 0 : -1;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> gravumoCommand(const std::string& in, const std::string& frame, const std::string& area,
                                        const std::string& out) {
  std::vector<std::string> v{"gravumo", in[0] == '-' ? "./" + in : in, "-lsl", "0", "-big", "-d"};
  v = joined(v, words(frame));
  if (!area.empty()) v = joined(joined(v, {"-a"}), words(area));
  v.push_back(out);
  return v;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> w;
  size_t p = 0;
  while ((p = text.find_first_not_of(' ', p)) != std::string::npos) {
    const size_t e = text.find(' ', p);
    w.push_back(text.substr(p, e == std::string::npos ? std::string::npos : e - p));
    p = e;
  }
  return w;
}

void getLogfile(const std::string& logName, int nr, const std::string& dir, const TESSOMAR_ARGS* a,
                std::string* oldDate) {
  if (tessomarRunCommand({"cp", "--", dir + "/" + logName, "."}, a->lsl > 2) != 0)
    perrf(" ERROR: Copy of log file %d failed\n", nr);
  std::string log;
  if (readCellLog(logName, &log) != 0) perr("can't read input log file");
  const size_t n = log.size();
  for (size_t p = 0; p + 19 <= n; ++p)
    if (log[p + 4] == '-' && log[p + 7] == '-') {
      *oldDate = log.substr(p, 19);
      (*oldDate)[10] = '_';
    }
  if (a->lsl > 0) printf("     extracted oldDate %s\n", oldDate->c_str());
}

void updateLogfile(const std::string& logName, const std::string& date, double coverage) {
  char line[128];
  snprintf(line, sizeof line, " %s updated  with coverage %12.8f\n", date.c_str(), coverage);
  if (!flog(logName.c_str(), line)) perrf(" ERROR: Update of log file failed: %s\n", logName.c_str());
}

void putLogfile(const std::string& logName, int nr, const std::string& dir, const TESSOMAR_ARGS* a) {
  if (copyWhole(logName, dir + "/" + logName, a->lsl > 2) != 0) perrf(" ERROR: Copy of log file %d failed\n", nr);
  if (!a->keep_interim) rmInline(logName.c_str(), a->lsl);
}

void createStatus(const std::string& dir) {
  if (tessomarRunCommand({"touch", "--", dir + "/C"}, false) != 0)
    perrf(" ERROR: Creation of status file failed: %s/C\n", dir.c_str());
}

void updateStatus(const std::string& dir) {
  if (tessomarRunCommand({"rm", "-f", "--", dir + "/C", dir + "/A", dir + "/R", dir + "/D"}, false) != 0)
    perr(" ERROR: Remove of status file failed\n");
  if (tessomarRunCommand({"touch", "--", dir + "/U"}, false) != 0)
    perrf(" ERROR: Creation of status file failed: %s/U\n", dir.c_str());
}

int renameDbTile(int nr, int k, const TESSOMAR_ARGS* a, const CellNames& n, const std::string& oldDate) {
  puts("renameDbTile");
  const bool show = a->lsl > 2, hem = a->hem_colayer != 0;
  for (int m = k; m <= 3; ++m) {
    if (!exists(n.dbZipFile[m])) {
      if (m == k) {
        printf("   DBTile%4d) %s  not available\n", nr, n.dbZipFile[m].c_str());
        printf("     prepare new dbfile: %s\n", n.newFile[k].c_str());
      }
      continue;
    }
    if (tessomarRunCommand({"cp", "--", n.dbZipFile[m], n.zipFile[m]}, show) != 0)
      perrf(" ERROR: Copy of db zip file %d failed\n", nr);
    if (a->copy_to_db) {
      const std::string base = n.dbZipFile[m].substr(0, n.dbZipFile[m].size() - 2);
      const std::string save = base + "_" + oldDate + ".z";
      // A save version of this date is the archive before the first run
      // that updated from it: a rerun must not replace it.
      if (!wholeArchive(save, show) && copyWhole(n.dbZipFile[m], save, show) != 0)
        perrf(" ERROR: Copy of db zip file %d failed\n", nr);
    }
    if (m > k) continue;
    bool haveOld = false, haveOldHem = false;
    if (!a->substitute) {
      // A layer not yet in the archive is cut afresh.
      haveOld = tessomarRunCommand({"unzip", "-o", "-q", n.zipFile[k], n.oldFile[k]}, show) == 0;
      if (hem) haveOldHem = tessomarRunCommand({"unzip", "-o", "-q", n.zipFile[k], n.oldHem[k]}, show) == 0;
    }
    bool renamed = tessomarRunCommand({"mv", "--", n.newFile[k], n.frameFile[k]}, show) == 0;
    if (hem) renamed = tessomarRunCommand({"mv", "--", n.newHem[k], n.frameHem[k]}, show) == 0 && renamed;
    std::vector<std::string> layer, hemLayer;
    if (renamed && haveOld) {
      printf("     update old dbfile: %s\n", n.oldFile[k].c_str());
      layer = a->overwrite_valid ? merge(n.oldFile[k], n.frameFile[k], n.newFile[k])
                                 : merge(n.frameFile[k], n.oldFile[k], n.newFile[k]);
    } else {
      printf("     prepare new dbfile: %s\n", n.newFile[k].c_str());
      layer = gravumoCommand(a->input_file, n.targetFrame[k], n.storeArea[k], n.newFile[k]);
    }
    if (hem) {
      if (renamed && haveOldHem)
        hemLayer = a->overwrite_valid ? merge(n.oldHem[k], n.frameHem[k], n.newHem[k])
                                      : merge(n.frameHem[k], n.oldHem[k], n.newHem[k]);
      else
        hemLayer = gravumoCommand(a->hem_file, n.targetFrame[k], n.storeArea[k], n.newHem[k]);
    }
    if (tessomarRunPair(layer, hemLayer, a->lsl > 1) != 0) perrf(" ERROR: Preparation of dbtile %d failed\n", nr);
    if (!a->keep_interim) {
      rmInline(n.frameFile[k].c_str(), a->lsl);
      if (hem) rmInline(n.frameHem[k].c_str(), a->lsl);
    }
  }
  return 0;
}

int prepareQuicklooks(const TESSOMAR_ARGS* a, int subtile, int nr, int k, const CellNames& n) {
  const bool show = a->lsl > 2, hem = a->hem_colayer != 0;
  if (tessomarRunCommand({"mv", "--", n.newFile[k], n.oldFile[k]}, show) != 0)
    perrf(" ERROR: Rename of db file %d failed\n", nr);
  if (hem && tessomarRunCommand({"mv", "--", n.newHem[k], n.oldHem[k]}, show) != 0)
    perrf(" ERROR: Rename of hem db file %d failed\n", nr);
  int result = 0;
  for (int m = k + 1; m <= 3; ++m) {
    const std::string s = subtile ? std::string(kSubtileLabels[m]) : kTileLabels[m];
    const std::string frame = subtile ? (m == 1 ? " VIZ_GEO_____WG84 SE 0.03 0.03" : m == 2 ? " VIZ_GEO_____WG84 SE 0.1 0.1"
                                                                                            : " VIZ_GEO_____WG84 SE 0.3 0.3")
                                      : " VIZ_GEO_____WG84 SE " + s + " " + s;
    const std::vector<std::string> layer = gravumoCommand(n.oldFile[m - 1], frame, "", n.oldFile[m]);
    const std::vector<std::string> hemLayer = hem ? gravumoCommand(n.oldHem[m - 1], frame, "", n.oldHem[m]) : std::vector<std::string>{};
    if (tessomarRunPair(layer, hemLayer, show) != 0) {
      printf(" ERROR: Resampling of dbtiles %d %d failed\n", m, nr);
      printf("     %s\n", commandText(layer).c_str());
      result = -1;
    }
  }
  if (isDem(a)) {
    const std::vector<std::string> shade{"brunhalt", n.oldFile[3], "-lsl", "0", "-big", "-k", "-g", "3", "20.0",
                                         n.key + "_DEM.ras"};
    if (tessomarRunCommand(shade, show) != 0) {
      printf(" ERROR: Illumination of DEM dbtile %d failed\n     %s\n", nr, commandText(shade).c_str());
      return -1;
    }
    const std::vector<std::string> copy{"cp", "--", n.key + "_DEM.ras", n.dir};
    if (a->copy_to_db && copyWhole(n.key + "_DEM.ras", n.dir + "/" + n.key + "_DEM.ras", show) != 0) {
      printf(" ERROR: Copy of DEM thumbnail %d failed\n     %s\n", nr, commandText(copy).c_str());
      return -1;
    }
  }
  return result;
}

int zipImportFiles(int nr, int k, const CellNames& n, const TESSOMAR_ARGS* a) {
  const bool show = a->lsl > 2;
  for (int m = k; m <= 3; ++m) {
    // The cell log and the thumbnail only when at hand: without copy into
    // the data base no cell log is written. The layers must be there: zip
    // skips a missing name and would end well with an archive lacking it.
    std::vector<std::string> zip{"zip", "-q", n.zipFile[m]};
    for (const std::string& f : {n.logName, isDem(a) ? n.key + "_DEM.ras" : std::string()})
      if (!f.empty() && exists(f)) zip.push_back(f);
    zip.push_back(n.oldFile[m]);
    if (a->hem_colayer) zip.push_back(n.oldHem[m]);
    const bool layers = exists(n.oldFile[m]) && (!a->hem_colayer || exists(n.oldHem[m]));
    if (!layers || tessomarRunCommand(zip, show) != 0) {
      printf(" ERROR: Zip of DEM dbtile file failed\n     %s\n", commandText(zip).c_str());
      return -1;
    }
    const std::vector<std::string> copy{"cp", "--", n.zipFile[m], n.dbZipFile[m]};
    if (a->copy_to_db && copyWhole(n.zipFile[m], n.dbZipFile[m], show) != 0) {
      printf(" ERROR: Copy of zip DEM dbtile file %d %d failed\n     %s\n", m, nr, commandText(copy).c_str());
      return -1;
    }
    if (m <= 2 && !a->keep_interim) {
      rmInline(n.oldFile[m].c_str(), a->lsl);
      rmInline(n.oldHem[m].c_str(), a->lsl);
    }
  }
  if (!a->keep_interim) {
    rmInline((n.key + "_DEM.ras").c_str(), a->lsl);
    for (const std::string& z : matchEntries(".", n.key + "*.z")) rmInline(z.c_str(), a->lsl);
  }
  return 0;
}
