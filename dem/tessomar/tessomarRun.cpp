// tessomar: data base directory, log and lock journal, the cell loops and
// the closing steps.
#include "tessomar.h"

#include "dem/lib/commands.h"
#include "dem/lib/k7m_db.h"
#include "dem/lib/k7mutils.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/strformat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Cuts the input raster into one-degree cells, or hundredth-degree subtiles, and files them in the
// data base by running outside programs such as gravumo. tessomarRun prepares the directory, log
// and lock journal and then sends the cells through Loop::cell, which holds a cell's lock from the
// trial cut to the last copy. With subtile spacing the subtiles go first; closeSubtiles then
// merges them into a coarser raster and rewrites the shared arguments, so that the tile pass takes
// that raster as its input. Failures end the run through perr or perrf, except for the closing
// overview, which just warns.
bool exists(const std::string& p) { return fileExist(p.c_str()) != 0; }

// Same form as run->storage_date but read at the moment of the call, so the journal's closing line
// shows the end of the run and not its start.
std::string now() {
  char t[32];
  ccsdsTime(t);
  std::string s(t, 19);
  s[10] = ' ';
  return s;
}

// Exclusive locks of cells: one byte each of the journal, far beyond its
// text, so that runs on other cells go on side by side. The kernel
// releases them when the process ends, also when it fails.
class CellLocks {
public:
  // Opened without O_CREAT, so the journal has to exist: tessomarRun writes its first line before
  // it builds this object. A write lock also needs a descriptor that is open for writing.
  explicit CellLocks(const std::string& journal) : fd_(open(journal.c_str(), O_RDWR)) {
    if (fd_ < 0) perrf(" ERROR: can't open lock file %s\n", journal.c_str());
  }
  // Stops the run when another run holds the cell.
  void take(long long cell, const std::string& key) {
    // F_SETLK does not wait, so a held cell is reported at once. Other failures of the lock call
    // end with the same message.
    if (!set(cell, F_WRLCK))
      perrf(" ERROR: dbtile %s is being ingested by another run - not touched\n", key.c_str());
  }
  void release(long long cell) { set(cell, F_UNLCK); }

private:
  bool set(long long cell, short type) {
    struct flock l;
    std::memset(&l, 0, sizeof l);
    l.l_type = type;
    l.l_whence = SEEK_SET;
    // A locked range may lie past the end of a file and does not lengthen it. The offset 1LL << 40
    // keeps these bytes away from the journal's growing text.
    l.l_start = (1LL << 40) + cell;
    l.l_len = 1;
    int rc;
    do {
      rc = fcntl(fd_, F_SETLK, &l);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
  }
  // A process loses its fcntl locks on a file as soon as it closes any descriptor of that file, so
  // nothing in this process may open and close the journal while a cell is held.
  int fd_;
};

// The lock of a cell follows its name, so that one cell has one lock
// whichever side of 180 an input reaches it from.
long long tileCell(int lon, int lat) { return static_cast<long long>(lat + 90) * 360 + (dbCellLongitude(lon) + 180); }

// One object serves one pass over the frame. tessomarRun makes a second one for the tiles, so the
// counts of subtiles and tiles stay apart.
struct Loop {
  TESSOMAR_ARGS* a;
  TESSOMAR_RUN* run;
  CellLocks* locks;
  int created = 0, updated = 0;

  // One cell; subtile p, q of tile i, j when subtile.
  void cell(int nr, int i, int j, int p, int q, bool subtile) {
    // The input's own level; the levels above it up to 3 are the coarser ones.
    const int k = run->level;
    CellNames n;
    if (subtile)
      prepareDbSubtileNames(i, j, p, q, run->west, run->north, a, run->task, run->dbpath, &n);
    else
      prepareDbTileNames(i, j, run->west, run->north, a, run->task, run->dbpath, &n);
    // A cell is named by its south-west corner: with north 52, row 0 covers 51 to 52 and has
    // latitude 51.
    const int lon = run->west + i, lat = run->north - j - 1;
    // Subtile numbers start at 64800, just behind the last tile number, so a tile and a subtile do
    // not share a lock byte.
    const long long id = subtile ? 64800 + tileCell(lon, lat) * 10000 + q * 100 + p : tileCell(lon, lat);
    locks->take(id, n.key);
    const bool show = a->lsl > 1;

    // The cut of an earlier run must not pass for this one's.
    rmInline(n.newFile[k].c_str(), a->lsl);
    const std::vector<std::string> check = gravumoCommand(a->input_file, n.targetFrame[k], n.checkArea[k], n.newFile[k]);
    if (show) printf("     %s\n", commandText(check).c_str());
    const CommandStatus s = runCommand(Command{check, ""});
    // gravumo's error end (255) also serves an area outside its input; it
    // counts when it wrote the cut.
    const bool checked = s.ok() || (s.startError == 0 && s.signal == 0 && s.exitCode == 255 && exists(n.newFile[k]));
    if (!checked) {
      printf("     %s \n", commandText(check).c_str());
      perrf(" ERROR: Check of dbtile %d failed\n", nr);
    }
    double coverage = 0;
    checkDbTile(nr, n.newFile[k], &coverage, a);
    // Decided before the directory calls, so an ignored cell leaves no directories behind. This
    // early return has to release the lock itself.
    if (coverage < a->min_coverage) {
      rmInline(n.newFile[k].c_str(), a->lsl);
      if (a->lsl > 0)
        printf(subtile ? "   DBTile %4d) %s  coverage %12.8f  tbi\n" : "   DBTile%4d) %s  coverage %12.8f  to be ignored\n",
               nr, n.oldFile[k].c_str(), coverage);
      locks->release(id);
      return;
    }
    if (a->lsl > 0)
      printf(subtile ? "   DBTile %4d) %s  coverage %12.8f\n" : "   DBTile%4d) %s  coverage %12.8f\n", nr,
             n.oldFile[k].c_str(), coverage);
    std::string dir = run->dbpath + "/" + n.latText;
    handleLatDir(n.latText, dir, run->dblog, run->storage_date, a);
    dir += "/" + n.lonText;
    // The flag decides below between a new cell and an update. For a subtile it is replaced by the
    // result for the column directory, the innermost one.
    int update = handleLonDir(n.latText + "/" + n.lonText, 0, dir, run->dblog, run->storage_date, coverage, a, n.logName);
    if (subtile) {
      dir += "/" + n.rowText;
      handleLatDir(n.latText + "/" + n.lonText + "/" + n.rowText, dir, run->dblog, run->storage_date, a);
      dir += "/" + n.colText;
      update = handleLonDir(n.latText + "/" + n.lonText + "/" + n.rowText + "/" + n.colText, 1, dir, run->dblog,
                            run->storage_date, coverage, a, n.logName);
    }
    if (a->copy_to_db) removeHalfCopies(n, a);

    // Writes to the same name as the trial cut, now with the store area, so the final cut takes
    // the trial's place.
    const std::vector<std::string> store = gravumoCommand(a->input_file, n.targetFrame[k], n.storeArea[k], n.newFile[k]);
    const std::vector<std::string> storeHem =
        a->hem_colayer ? gravumoCommand(a->hem_file, n.targetFrame[k], n.storeArea[k], n.newHem[k]) : std::vector<std::string>{};
    if (tessomarRunPair(store, storeHem, show) != 0) {
      printf("     %s \n", commandText(store).c_str());
      perrf(" ERROR: Extraction of dbtile %d failed\n", nr);
    }
    // Archives of an earlier run left here must not be updated in place.
    for (int m = k; m <= 3; ++m) rmInline(n.zipFile[m].c_str(), a->lsl);
    // A new cell gets its status before its layers are made, an updated one after its log has been
    // put back.
    if (!update) {
      if (a->copy_to_db) createStatus(n.dir);
      ++created;
    } else {
      ++updated;
      std::string oldDate = run->storage_date;
      oldDate[10] = '_';
      // The date is handed over by address before renameDbTile uses it, so the log has to be
      // fetched first.
      getLogfile(n.logName, nr, n.dir, a, &oldDate);
      if (renameDbTile(nr, k, a, n, oldDate) != 0) perrf(" ERROR: Rename or update of zip files %d failed\n", nr);
    }
    if (prepareQuicklooks(a, subtile ? 1 : 0, nr, k, n) != 0) perrf(" ERROR: Scaling of files %d failed\n", nr);
    if (update) updateLogfile(n.logName, run->storage_date, coverage);
    // putLogfile and updateStatus follow only when the archives succeeded; a failure here ends the
    // run before them.
    if (zipImportFiles(nr, k, n, a) != 0) perrf(" ERROR: Handling of zip files %d failed\n", nr);
    if (a->copy_to_db) {
      putLogfile(n.logName, nr, n.dir, a);
      if (update) updateStatus(n.dir);
    }
    fflush(stdout);
    locks->release(id);
  }

  void tiles() {
    for (int j = 0; j < run->rows; ++j)
      for (int i = 0; i < run->cols; ++i) {
        // Cells count row by row from the north-west: with 4 columns, number 7 is the last cell of
        // the second row.
        const int nr = j * run->cols + i;
        if (nr < a->start_tile_nr) continue;
        cell(nr, i, j, 0, 0, false);
      }
  }

  // Subtiles are numbered through the frame: tile number times 10000 plus
  // 100 q plus p.
  void subtiles() {
    const COORD& f = run->frame;
    for (int j = 0; j < run->rows; ++j)
      for (int i = 0; i < run->cols; ++i) {
        const int lon = run->west + i, lat = run->north - j - 1;
        for (int q = 0; q < 100; ++q) {
          // q counts from the south edge. Subtiles that just touch the frame are left out: with a
          // south corner of 50.25, q = 24 ends at 50.25 and is skipped, q = 25 is taken.
          if (!(f.lrno < lat + (q + 1) / 100.0 && lat + q / 100.0 < f.ulno)) continue;
          for (int p = 0; p < 100; ++p) {
            if (!(lon + p / 100.0 < f.lrea && f.ulea < lon + (p + 1) / 100.0)) continue;
            // Tile 7 with q = 25 and p = 7 gives 72507. Even 64800 tiles reach just 647999999,
            // which fits an int.
            const int nr = (j * run->cols + i) * 10000 + q * 100 + p;
            if (nr < a->start_tile_nr) continue;
            cell(nr, i, j, p, q, true);
          }
        }
      }
  }
};

// Merges the subtiles' _03 files from the working directory, resamples the result and then changes
// a and run, so that the following tile pass treats it as an ordinary input of level 0.
void closeSubtiles(TESSOMAR_ARGS* a, TESSOMAR_RUN* run, const Loop& loop) {
  const bool show = a->lsl > 1, hem = a->hem_colayer != 0;
  const std::string task = run->task;
  // HEM files end in .ras, so this pattern does not pick them up.
  const std::vector<std::string> dems = matchEntries(".", "*" + task + "*_03.sras");
  const std::vector<std::string> hems = matchEntries(".", "*" + task + "_HEM_03.ras");
  const std::vector<std::string> tail{"-lsl", "0", "-big", "-x", "-n"};
  const std::vector<std::string> mos = joined(joined(joined({"corvinda"}, dems), tail), {a->input_file + "_coarse"});
  const std::vector<std::string> mosHem =
      hem ? joined(joined(joined({"corvinda"}, hems), tail), {a->hem_file + "_coarse"}) : std::vector<std::string>{};
  // An empty list ends the run before corvinda is started, as the tests are taken from left to
  // right.
  if (dems.empty() || (hem && hems.empty()) || tessomarRunPair(mos, mosHem, show) != 0) {
    printf("     %s \n", commandText(mos).c_str());
    perr(" ERROR: Pseudo mosaicking of subtiles failed\n");
  }
  const std::vector<std::string> frame{"-lsl", "0", "-big", "-d", "VIZ_GEO_____WG84", "SE", "1", "1"};
  const std::vector<std::string> res = joined(joined({"gravumo", a->input_file + "_coarse"}, frame), {a->input_file + "_1"});
  const std::vector<std::string> resHem =
      hem ? joined(joined({"gravumo", a->hem_file + "_coarse"}, frame), {a->hem_file + "_1dm"}) : std::vector<std::string>{};
  if (tessomarRunPair(res, resHem, show) != 0) {
    printf("     %s \n", commandText(res).c_str());
    perr("     ERROR: Resampling of coarse files failed\n");
  }
  if (hem) {
    // The HEM needs this extra step: tolkavar's -s multiplies by 0.1 and adds 0.1, so 5 becomes
    // 0.6.
    const std::vector<std::string> scale{"tolkavar", a->hem_file + "_1dm", "-lsl", "0", "-big", "-s", "0.1", "0.1",
                                         a->hem_file + "_1"};
    if (tessomarRunCommand(scale, show) != 0) {
      printf("     %s \n", commandText(scale).c_str());
      perr("     ERROR: Resampling of coarse files failed\n");
    }
  }
  // Has to happen before the names get their _1, because the interim names are built from the old
  // ones.
  if (!a->keep_interim) {
    for (const std::string& f : joined(dems, hems)) rmInline(f.c_str(), a->lsl);
    rmInline((a->input_file + "_coarse").c_str(), a->lsl);
    if (hem) {
      rmInline((a->hem_file + "_coarse").c_str(), a->lsl);
      rmInline((a->hem_file + "_1dm").c_str(), a->lsl);
    }
  }
  // From here on the name with _1 is the input, also in the journal's finished line.
  a->input_file += "_1";
  if (hem) a->hem_file += "_1";
  a->subtile_mode = 0;
  run->level = 0;
  if (a->lsl > 0) printf("    %d dbsubtiles created and %d dbsubtiles updated\n", loop.created, loop.updated);
}

}  // namespace

int tessomarRun(TESSOMAR_ARGS* a, TESSOMAR_RUN* run) {
  char name[256];
  cropPath(name, run->dbpath.c_str());
  run->dbname = name;
  run->dblog = run->dbpath + "/" + run->dbname + ".log";
  run->lockfile = run->dbpath + "/" + run->dbname + ".lock";
  if (!isDirectory(run->dbpath)) {
    if (mkdir(run->dbpath.c_str(), 0777) != 0)
      perrf(" ERROR: Creation of data base directory failed: %s\n", run->dbpath.c_str());
    if (a->lsl > 0) printf("      Data base directory created: %s\n", run->dbpath.c_str());
    FILE* f = fopen(run->dblog.c_str(), "w");
    // The result of fclose counts too, since buffered text may fail to reach the disk only then.
    if (!f || fprintf(f, " %s created  %s\n", run->storage_date.c_str(), run->dbname.c_str()) < 0 || fclose(f) != 0)
      perrf(" ERROR: Creation of data base log failed: %s\n", run->dblog.c_str());
  } else if (a->lsl > 0) {
    printf("     Data base directory exists: %s\n", run->dbpath.c_str());
  }
  const int w = run->west, n = run->north, e = run->east, s = run->south;
  // Written before the locks are built, which makes sure that the journal exists for CellLocks.
  if (!flog(run->lockfile.c_str(), strformat(" %s inupdate  %4d %3d %4d %3d  %s\n", run->storage_date.c_str(), w, n, e,
                                             s, a->input_file.c_str())
                                       .c_str()))
    perrf(" ERROR: can't write lock file %s\n", run->lockfile.c_str());
  char task[256];
  get_task_spec(a->database.c_str(), task);
  run->task = task;
  if (a->lsl > 1) printf("        task_specifier %s from %s\n", task, a->database.c_str());
  fflush(stdout);

  CellLocks locks(run->lockfile);
  if (a->subtile_mode) {
    Loop sub{a, run, &locks};
    sub.subtiles();
    closeSubtiles(a, run, sub);
  }
  Loop tiles{a, run, &locks};
  tiles.tiles();

  if (!flog(run->lockfile.c_str(),
            strformat(" %s finished  %4d %3d %4d %3d  %s\n", now().c_str(), w, n, e, s, a->input_file.c_str()).c_str()))
    perrf(" ERROR: can't write lock file %s\n", run->lockfile.c_str());
  if (!a->keep_interim) {
    for (const std::string& f : matchEntries(".", "*" + run->task + "*_30.sras")) rmInline(f.c_str(), a->lsl);
    for (const std::string& f : matchEntries(".", "*" + run->task + "_HEM_30.ras")) rmInline(f.c_str(), a->lsl);
  }
  if (a->lsl > 0) printf("    %d dbtiles created and %d dbtiles updated\n", tiles.created, tiles.updated);
  const std::vector<std::string> overview{"rucovell", run->dbpath, "-lfl", "3", "-c", "-q", "-w", std::to_string(w),
                                          std::to_string(n), std::to_string(e), std::to_string(s)};
  // The cells are already stored at this point, so a missing overview does not turn the run into a
  // failure.
  if (tessomarRunCommand(overview, a->lsl > 0) != 0) puts(" WARNING: Creation of data base overview failed");
  return 0;
}
