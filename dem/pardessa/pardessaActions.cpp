// pardessa: data base, scan, preview and the seven actions.
#include "pardessa.h"

#include "dem/lib/commands.h"
#include "dem/lib/k7m_db.h"
#include "dem/lib/k7mutils.h"
#include "dem/lib/log_utils.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

// Turns the parsed options into work on the cell directories of one data base. pardessaRun
// resolves the data base, scans the area for cells and adds up their space, then either shows a
// preview or hands the same cell list to the chosen action. The actions go cell by cell through
// runShown, which waits for a child and folds its end into one number; a failed child is reported
// and the run goes on. Undo reads the cell log to find the earlier state and brings back the
// archives saved under its date.
int runShown(const std::vector<std::string>& argv, bool show, const std::string& shownText) {
  if (show) printf("    %s\n", shownText.empty() ? commandText(argv).c_str() : shownText.c_str());
  const CommandStatus s = runCommand(Command{argv, ""});
  if (s.ok()) return 0;
  // A program that could not be started counts as exit status 127, as in a shell, which gives
  // 32512.
  if (s.startError != 0) return 127 << 8;
  // The bare signal number: 9 means ended by signal 9, while exit status 1 comes back as 256.
  if (s.signal != 0) return s.signal;
  return s.exitCode << 8;
}

namespace {

// task is the part that log and archive names carry after the cell name, as alps in
// E011N47_alps.log.
struct Db {
  std::string path, name, task;
};

Db resolve(const std::string& arg) {
  Db d;
  d.path = dataBasePath(arg);
  d.name = cropName(d.path);
  d.task = firstLastTaskSpec(d.name);
  return d;
}

// Eight names to a line. The last newline is for an unfinished row only, so 16 names end without
// an empty line and 17 still get theirs.
void printNames(const std::vector<PARDESSA_CELL>& cells) {
  for (size_t i = 0; i < cells.size(); ++i) {
    printf(" %s ", cells[i].name.c_str());
    if (i % 8 == 7) printf("\n");
  }
  if (cells.size() % 8 != 0) printf("\n");
}

// The files of a pattern, or the pattern itself when none matches, as a
// shell passes it.
std::vector<std::string> expand(const std::string& dir, const std::string& pattern, bool filesOnly = false) {
  std::vector<std::string> v = matchEntries(dir, pattern, filesOnly);
  // cp then gets an operand it cannot find and fails with a message, instead of being started with
  // no source at all.
  if (v.empty()) v.push_back(dir + "/" + pattern);
  return v;
}

// Preview and purge both take their list from here, so what is shown is what would be removed. The
// test is made on the bare file name.
std::vector<std::string> saveVersions(const std::string& cell, const std::string& key) {
  std::vector<std::string> v;
  for (const std::string& f : matchEntries(cell, "*", true))
    if (isSaveVersion(cropName(f), key)) v.push_back(f);
  return v;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// mkdir makes one level and fails on a directory that exists, so callers test first and create
// parents before children.
void makeDirShown(const std::string& dir, bool show, const char* failure) {
  if (show) printf("    mkdir %s\n", dir.c_str());
  if (mkdir(dir.c_str(), 0777) != 0) perrf(failure, dir.c_str());
}

void copy(const PARDESSA_ARGS& a, const Db& src, const std::vector<PARDESSA_CELL>& cells) {
  const Db dst = resolve(a.copy_target);
  if (!isDirectory(dst.path))
    makeDirShown(dst.path, a.lsl > 1, " ERROR: Creation of output directory failed: %s\n");
  printf(" copy dbtiles...\n");
  for (const PARDESSA_CELL& c : cells) {
    const std::string cell = src.path + "/" + c.path;
    const std::string latDir = dst.path + "/" + c.lat;
    const std::string target = dst.path + "/" + c.path;
    if (!isDirectory(latDir)) makeDirShown(latDir, a.lsl > 1, " ERROR: Creation of output latitude directory failed: %s\n");
    std::vector<std::string> argv;
    std::string shown;
    // The target decides the form. With cp -pr an existing N47/E011 would receive the cell as
    // N47/E011/E011, so its entries are copied into it; a missing target is created by cp from the
    // whole cell.
    if (isDirectory(target)) {
      argv = concat({"cp", "-p", "--"}, expand(cell, "*"));
      argv.push_back(target);
      shown = "cp -p " + commandText({cell}) + "/* " + commandText({target});
    } else {
      argv = {"cp", "-pr", "--", cell, target};
      shown = "cp -pr " + commandText({cell, target});
    }
    if (a.lsl == 1) printf("    copy %s\n", c.path.c_str());
    const int code = runShown(argv, a.lsl > 1, shown);
    if (code != 0) printf(" ERROR: Copy of %s failed - code %d\n", cell.c_str(), code);
  }
  printf("    Note: cp of *log, *lock file and cp -r of *_coverage omitted\n");
  printf(" Action 'copy' done for %d dbtiles of data base %s -> %s\n\n", static_cast<int>(cells.size()),
         src.name.c_str(), dst.name.c_str());
}

// Writes the include list and prints the tar command without starting it. The lines read
// name/N47/E011, relative to the directory that holds the data base, so tar has to be run from
// there.
void save(const PARDESSA_ARGS& a, const Db& db, const std::vector<PARDESSA_CELL>& cells, int kbytes) {
  printf(" preparing save include list...\n");
  const int code = runShown({"rm", "-f", "--", a.save_file}, a.lsl > 1);
  if (code != 0) printf(" ERROR: Clean of %s failed - code %d\n", a.save_file.c_str(), code);
  for (const PARDESSA_CELL& c : cells) flog(a.save_file.c_str(), (db.name + "/" + c.path + "\n").c_str());
  printf("    Note: include of *log, *lock and *_coverage omitted\n");
  printf(" Action 'save' prepared for %d dbtiles with %d kbytes of data base %s\n\n", static_cast<int>(cells.size()),
         kbytes, db.name.c_str());
  printf(" Command: tar -cvf /dev/rmt/1u -I %s\n", a.save_file.c_str());
}

// The latitude directory stays, even when its last cell goes. kbytes comes from the scan, before
// the removal.
void erase(const PARDESSA_ARGS& a, const Db& db, const std::vector<PARDESSA_CELL>& cells, int kbytes) {
  printf(" erasing dbtiles...\n");
  for (const PARDESSA_CELL& c : cells) {
    const std::string cell = db.path + "/" + c.path;
    if (a.lsl == 1) printf("    rm -r %s\n", c.path.c_str());
    const int code = runShown({"rm", "-r", "--", cell}, a.lsl > 1);
    if (code != 0) printf(" ERROR: Erase of %s failed - code %d\n", cell.c_str(), code);
  }
  printf(" Action 'erase' done for %d dbtiles with %d kbytes of data base %s\n", static_cast<int>(cells.size()),
         kbytes, db.name.c_str());
}

void del(const PARDESSA_ARGS& a, const Db& db, const std::vector<PARDESSA_CELL>& cells, int kbytes) {
  printf(" deleting dbtiles...\n");
  for (const PARDESSA_CELL& c : cells) {
    const std::string cell = db.path + "/" + c.path;
    if (a.lsl == 1) printf("    rm -f %s/*\n", cell.c_str());
    // The files only: rm without -r would fail on the subtile directories.
    const std::vector<std::string> files = matchEntries(cell, "*", true);
    // A cell without plain files starts no rm, yet counts in the closing line. Its directory
    // stays, so a later scan finds it again.
    if (files.empty()) continue;
    const int code = runShown(concat({"rm", "-f", "--"}, files), a.lsl > 1, "rm -f " + commandText({cell}) + "/*");
    if (code != 0) printf(" ERROR: Delete of %s failed - code %d\n", cell.c_str(), code);
  }
  printf(" Action 'delete' done for %d dbtiles with %d kbytes of data base %s\n", static_cast<int>(cells.size()),
         kbytes, db.name.c_str());
}

void reset(const PARDESSA_ARGS& a, const Db& db, const std::vector<PARDESSA_CELL>& cells) {
  printf(" reseting dbtile status files...\n");
  for (const PARDESSA_CELL& c : cells) {
    const std::string cell = db.path + "/" + c.path;
    // A cell that already has a readable C is passed over, whatever other markers lie beside it.
    if (FILE* f = fopen((cell + "/C").c_str(), "r")) {
      fclose(f);
      continue;
    }
    // No newline here: the touch text below continues this line.
    if (a.lsl == 1) printf("    rm -f %s/U A R ", c.path.c_str());
    int code = runShown({"rm", "-f", "--", cell + "/U", cell + "/A", cell + "/R"}, a.lsl > 1);
    if (code != 0) printf(" ERROR: Reset of %s failed - code %d\n", cell.c_str(), code);
    if (a.lsl == 1) printf("    touch %s/C\n", c.path.c_str());
    code = runShown({"touch", "--", cell + "/C"}, a.lsl > 1);
    if (code != 0) printf(" ERROR: Reset of %s failed - code %d\n", cell.c_str(), code);
  }
  printf(" Action 'reset' done for %d dbtiles of data base %s\n", static_cast<int>(cells.size()), db.name.c_str());
}

void purge(const PARDESSA_ARGS& a, const Db& db, const std::vector<PARDESSA_CELL>& cells) {
  printf(" purgeing dbtiles...\n");
  for (const PARDESSA_CELL& c : cells) {
    const std::string cell = db.path + "/" + c.path;
    if (a.lsl == 1) printf("    rm -f %s/%s_*_YYYY-MM-DD_hh:mm:ss.z\n", cell.c_str(), (c.name + "_" + db.task).c_str());
    // Only the dated copies of this cell's archives: a pattern on the date
    // alone would also take live archives whose task holds a year.
    const std::vector<std::string> versions = saveVersions(cell, c.name + "_" + db.task);
    if (versions.empty()) continue;
    const int code = runShown(concat({"rm", "-f", "--"}, versions), a.lsl > 1);
    if (code != 0) printf(" ERROR: Purge of %s failed - code %d\n", cell.c_str(), code);
  }
  printf(" Action 'purge' done for %d dbtiles of data base %s\n", static_cast<int>(cells.size()), db.name.c_str());
}

// Prints the cell log; false when it could not be read.
bool printLog(const std::string& path, std::string* text) {
  const int rc = readCellLog(path, text);
  if (rc == -1) printf("  open failed for %s\n", path.c_str());
  if (rc == -2) printf("  read failed for %s\n", path.c_str());
  if (rc != 0) return false;
  fwrite(text->data(), 1, text->size(), stdout);
  return true;
}

// Steps back one ingestion. An unreadable log leaves the cell alone, a log without an update means
// the first ingestion is undone by removing the cell, and otherwise the last but one entry is
// rebuilt. The old log and icon are unpacked before the first change to the cell, so a failure
// there leaves it as it was.
void undoCell(const PARDESSA_ARGS& a, const Db& db, const PARDESSA_CELL& c) {
  const std::string cell = db.path + "/" + c.path;
  printf(" %s\n", c.name.c_str());
  std::string log;
  if (!printLog(cell + "/" + c.logName, &log)) return;
  if (log.find("updated") == std::string::npos) {
    printf(" erasing...\n");
    const int code = runShown({"rm", "-r", "--", cell}, a.lsl > 0);
    if (code != 0) printf(" ERROR: Erase of %s failed - code %d\n", cell.c_str(), code);
    return;
  }
  std::string curDate, oldDate, curStatus, oldStatus;
  const size_t n = log.size();
  // A dated entry needs its date (19 characters), a blank and the first
  // letter of its kind within the bytes read.
  for (size_t p = 0; p + 21 <= n; ++p) {
    // Offsets within YYYY-MM-DD hh:mm:ss, a blank and a word: dashes at 4 and 7, the word at 20.
    // Entries whose word starts with a small a are passed over.
    if (log[p + 4] != '-' || log[p + 7] != '-' || log[p + 20] == 'a') continue;
    // The former entry moves to old before the new one is taken, so after entries 1, 2 and 3 old
    // holds 2 and cur holds 3.
    oldDate = curDate;
    oldStatus = curStatus;
    // The first letter stands for the status: updated becomes U. The unsigned char cast is needed
    // because toupper is undefined for most negative values.
    curStatus = std::string(1, static_cast<char>(toupper(static_cast<unsigned char>(log[p + 20]))));
    curDate = log.substr(p, 19);
    curDate[10] = '_';
  }
  // One entry only: its own date and status are the ones to rebuild.
  if (oldDate.empty()) {
    oldDate = curDate;
    oldStatus = curStatus;
  }
  printf(" undoing last update... rebuilding status %s from %s\n", oldStatus.c_str(), oldDate.c_str());
  if (a.lsl > 2) printf("    old_date %s  cur_date %s\n", oldDate.c_str(), curDate.c_str());
  const std::string key = c.name + "_" + db.task;
  // The old log and icon come from the save version of the 30 DEM archive. The moves below rename
  // that file, so it must be read before them.
  const std::string oldZip = cell + "/" + key + "_DEM_30_" + oldDate + ".z";
  const std::string icon = key + "_DEM.ras", logfile = key + ".log";
  if (a.lsl > 2) printf("    db_zip_file %s\n    icon %s\n    logfile %s\n", oldZip.c_str(), icon.c_str(), logfile.c_str());
  // -o: a copy left in the working directory must not stop unzip at a
  // question.
  const std::vector<std::string> unzip{"unzip", "-o", "-q", oldZip, logfile, icon};
  if (a.lsl > 2) printf("    %s\n", commandText(unzip).c_str());
  // What a failed or interrupted unzip made of the two is not left behind.
  CommandStatus status;
  if (unzipArchive(oldZip, {logfile, icon}, {}, &status) != UnzipEnd::kUnpacked) {
    printf(" %s remains unchanged - as unzip of old logfile+icon failed\n", c.name.c_str());
    printf("    %s\n", commandText(unzip).c_str());
    return;
  }
  const bool show = a.lsl > 2;
  for (const std::string& f : {logfile, icon}) {
    if (runShown({"cp", "-p", "--", f, cell}, show) != 0) printf(" ERROR: Copy of %s failed\n", f.c_str());
    if (runShown({"rm", "--", f}, show) != 0) printf(" ERROR: Remove of %s failed\n", f.c_str());
  }
  // Four labels times two groups make eight moves. Each puts a dated copy over the current
  // archive, whose contents are then gone; a failed move is reported and the rest go on.
  for (const char* label : {"30", "10", "3", "1"})
    for (const char* group : {"_DEM_", "_AUX_"}) {
      const std::string archive = cell + "/" + key + group + label + ".z";
      const std::string old = cell + "/" + key + group + label + "_" + oldDate + ".z";
      if (show) printf("    archive %s\n    old archive %s\n", archive.c_str(), old.c_str());
      if (runShown({"mv", "--", old, archive}, show) != 0) printf(" ERROR: Move of %s failed\n", old.c_str());
    }
  if (show) printf("    old_status %s  cur_status %s\n", oldStatus.c_str(), curStatus.c_str());
  if (runShown({"rm", "-f", "--", cell + "/A", cell + "/U"}, show) != 0) printf(" ERROR: Remove of status file failed\n");
  // An old entry starting with c restores C, any other restores U. A and U were removed just
  // before, so a marker of the undone state does not stand beside it.
  const std::string marker = cell + "/" + (oldStatus == "C" ? "C" : "U");
  if (runShown({"touch", "--", marker}, show) != 0) printf(" ERROR: Creation of status file failed\n");
}

}  // namespace

// Returns 0 also when no cell was found or single cells failed; such failures appear in the output
// only, while conditions that rule out the whole run go to perrf.
int pardessaRun(const PARDESSA_ARGS& a) {
  if (a.lsl > 0) {
    printf("    Parameters: Source DB %s\n", a.database.c_str());
    printf("                Area to be investigated ul-lr lon/lat %d %d - %d %d\n", a.west, a.north, a.east, a.south);
    printf("                Action %d undo %d pu %d reset %d del %d erase %d save %d cp %d\n", a.action, a.undo,
           a.purge, a.reset, a.del, a.erase, a.save, a.copy);
  }
  const Db db = resolve(a.database);
  if (!isDirectory(db.path)) perrf(" ERROR: can't find data base %s\n", db.path.c_str());
  const std::string coverage = db.path + "/" + db.name + "_coverage";
  if (!isDirectory(coverage)) makeDirShown(coverage, a.lsl > 1, " ERROR: Creation of output directory failed: %s\n");
  if (a.copy) {
    const Db dst = resolve(a.copy_target);
    // The target's task must occur within the source's: alps05 may go to alps, but not the
    // reverse. The copied files keep their names.
    if (db.task.find(dst.task) == std::string::npos)
      perrf(" ERROR: cp from %s to %s not supported\n", db.task.c_str(), dst.task.c_str());
  }

  std::vector<PARDESSA_CELL> cells;
  int count = 0, kbytes = 0;
  // Cells are named by their south and west edges, so north 48 and south 46 visit 47 and 46; the
  // column at the east edge is left out likewise.
  for (int lat = a.north - 1; lat >= a.south; --lat) {
    const std::string la = latDegText(lat);
    if (!isDirectory(db.path + "/" + la)) continue;
    // An area past 180 E or west of 180 W meets the cells by the data
    // base's names (the column at 180 is W180), each column once.
    for (int lon = a.west; lon < a.east && lon - a.west < 360; ++lon) {
      const std::string lo = lonDegText(dbCellLongitude(lon));
      const std::string dir = db.path + "/" + la + "/" + lo;
      if (!isDirectory(dir)) continue;
      // Past the limit count still grows but kbytes does not, so the space shown covers the listed
      // cells.
      if (static_cast<int>(cells.size()) < kPardessaMaxCells) {
        cells.push_back({lo + la, la + "/" + lo, la, lo + la + "_" + db.task + ".log"});
        int kb = 0;
        if (!get_storage_space(dir.c_str(), &kb)) perrf(" ERROR: du -sk %s failed", dir.c_str());
        kbytes += kb;
      }
      ++count;
    }
  }
  printf("\n    %s %5d dbtiles found  with %d kbytes\n", db.name.c_str(), count, kbytes);
  if (count == 0) return 0;

  if (!a.action) {
    if (a.undo) {
      for (const PARDESSA_CELL& c : cells) {
        printf(" %s\n", c.name.c_str());
        std::string log;
        printLog(db.path + "/" + c.path + "/" + c.logName, &log);
      }
    } else if (a.purge) {
      for (const PARDESSA_CELL& c : cells) {
        printf(" %s\n", c.name.c_str());
        const std::vector<std::string> versions = saveVersions(db.path + "/" + c.path, c.name + "_" + db.task);
        // ls without operands would list the working directory, hence the test for an empty list.
        if (!versions.empty()) runShown(concat({"ls", "--"}, versions), a.lsl > 1, " " + commandText(concat({"ls"}, versions)));
      }
    } else {
      printNames(cells);
    }
    if (count > kPardessaMaxCells) printf(" WARNING: First %d tiles listed only\n", kPardessaMaxCells);
    printf("                selected action not performed\n");
    return 0;
  }

  printNames(cells);
  if (count > kPardessaMaxCells) printf(" WARNING: First %d tiles are listed/processed only\n", kPardessaMaxCells);
  if (a.copy) copy(a, db, cells);
  if (a.save) save(a, db, cells, kbytes);
  if (a.erase) erase(a, db, cells, kbytes);
  if (a.del) del(a, db, cells, kbytes);
  if (a.reset) reset(a, db, cells);
  if (a.purge) purge(a, db, cells);
  if (a.undo) {
    printf("\n");
    for (const PARDESSA_CELL& c : cells) undoCell(a, db, c);
    printf(" Action 'undo' done for %d dbtiles of data base %s\n", static_cast<int>(cells.size()), db.name.c_str());
  }
  return 0;
}
