// rucovell: per data base the tile scan, the report and the images.
#include "rucovell.h"

#include "dem/lib/commands.h"
#include "dem/lib/demtools.h"
#include "dem/lib/k7m_db.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/strformat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// Screen and contents log, each by its level.
class Report {
public:
  Report(int lsl, int lfl) : lsl_(lsl), lfl_(lfl) {}
  // Called for each data base, so later log text goes to that data base's file.
  void setLog(const std::string& path) { log_ = path; }
  // The text on the screen above screen level, in the log above file level.
  void both(int level, const std::string& text) {
    if (lsl_ > level) fputs(text.c_str(), stdout);
    toLog(level, text);
  }
  // Text is dropped while no log path is set. Level 0 needs a file level of at least 1.
  void toLog(int level, const std::string& text) {
    if (lfl_ > level && !log_.empty()) flog(log_.c_str(), text.c_str());
  }

private:
  int lsl_, lfl_;
  std::string log_;
};

// The paths of one found tile, kept from the scan for the detailed list and the browse mosaic.
struct Tile {
  std::string name, thumbnail, log;
};

// Callers treat a result other than 0 as failure; show echoes the command first.
int run(const std::vector<std::string>& argv, bool show) {
  if (show) printf("    %s\n", commandText(argv).c_str());
  return runCommand(Command{argv, ""}).result();
}

// The status is the name of a marker file in the tile's directory. If several exist, the first in
// the order C, U, A, R wins; 0 means none.
char tileStatus(const std::string& dir) {
  for (const char* m : {"C", "U", "A", "R"})
    if (isFile(dir + "/" + m)) return m[0];
  return 0;
}

// Adds the covered area the log's lines record for a tile at lat and
// returns its subcell code.
std::string scanLog(const std::string& log, int lat, double* skm) {
  const size_t n = log.size();
  // lat is the tile's southern edge, so the cosine is taken at its middle. At lat 50 this is
  // cos(50.5 degrees) * 11664, about 7419, and a logged coverage of 50 percent adds half of that.
  const double shrink = std::cos(std::fabs(lat + 0.5) * 3.141592654 / 180) * 108 * 108;
  std::string code(16, '2');
  // "coverage " and its number of 12 characters, wholly within the bytes read.
  for (size_t p = 0; p + 21 <= n; ++p) {
    // Only four letters of the word are compared. Every match adds to the sum, and text that is
    // not a number adds 0.
    if (log[p] != 'c' || log[p + 1] != 'o' || log[p + 2] != 'v' || log[p + 7] != 'e') continue;
    const std::string number = log.substr(p + 9, 12);
    *skm += std::atof(number.c_str()) / 100.0 * shrink;
  }
  // The code is the 16 characters from the seventh after the match. The last match wins, and
  // without one all subcells stay '2'. Comparing p + 23 with n also avoids an unsigned underflow
  // for a log shorter than that.
  for (size_t p = 0; p + 23 <= n; ++p)
    if (log[p] == 't' && log[p + 1] == 'i' && log[p + 4] == 's' && log[p + 5] == ':') code = log.substr(p + 7, 16);
  return code;
}

// The text serves both the screen and the head of each log. proto is used only for its size, and
// only when a coverage map is wanted.
std::string startLines(const RUCOVELL_ARGS& a, const Overview* proto) {
  std::string s = strformat("    Parameters: area to be investigated ul-lr lon/lat %d %d - %d %d\n", a.west, a.north,
                            a.east, a.south);
  if (a.coverage_map) {
    s += a.detailed_map ? "                detailed coverage overview to be prepared\n"
                        : "                coverage overview to be prepared\n";
    s += strformat("                output size (c/r/bpp) %d*%d*8+LUT\n", proto->width(), proto->height());
  }
  if (a.browse_dem) s += "                illuminated B/W browse DEM image to be prepared\n";
  return s;
}

// Without the environment variable, or with an empty one, nothing is shown. A viewer that fails to
// start is only a warning.
void startViewer(const std::string& path) {
  const char* viewer = getenv("IQOV_IMAGE_VIEWER");
  if (!viewer || !*viewer) return;
  // Shown in the background and never waited for.
  CommandStatus failure;
  if (startCommand(Command{{viewer, path}, ""}, &failure) < 0)
    printf(" WARNING: image viewer %s not started: %s\n", viewer, failure.describe().c_str());
}

// Does nothing unless TIFF output was asked for. ras must still be in the working directory, so
// this comes before deliver, which removes it after moving the .tif.
void convert(const RUCOVELL_ARGS& a, const std::string& ras, const std::string& tif) {
  if (a.tif_output && run({"lissomar", ras, "-f", "g", tif}, a.lsl > 1) != 0) perr("conversion to TIFF format failed");
}

// Moves the .tif made from name.ras into the overview directory, or copies
// the .ras there.
void deliver(const RUCOVELL_ARGS& a, const std::string& ras, const std::string& tif, const std::string& dir,
             bool browse) {
  const bool show = a.lsl > 1;
  if (a.tif_output) {
    if (run({"mv", "--", tif, dir + "/" + tif}, show) != 0) perrf("move of %s failed", tif.c_str());
    rmInline(ras.c_str(), a.lsl);
    if (browse && a.display_browse) startViewer(dir + "/" + tif);
  } else if (run({"cp", "--", ras, dir + "/" + ras}, show) != 0) {
    perrf("copy of %s failed", ras.c_str());
  }
}

}  // namespace

// Handles the data bases one after another: scan the tiles, report, then make the images. Counts,
// covered area and canvas start afresh for each; only overall runs across them.
int rucovellRun(const RUCOVELL_ARGS& a) {
  const char* utils = getenv("K7MUTILS");
  const std::string resources = utils ? std::string(utils) + "/logos/" : " ";
  char ccsds[32];
  ccsdsTime(ccsds);
  // The first ten characters become part of the log and image names, so runs that share them use
  // the same names.
  const std::string fileDate(ccsds, 10);
  const time_t now = time(nullptr);
  char ct[64];
  if (!ctime_r(&now, ct)) std::strcpy(ct, "");
  // ctime_r ends its 24 characters with a newline, which the cut removes. drawBackground reserves
  // room for exactly 24.
  const std::string titleDate = std::string(ct).substr(0, 24);

  OverviewResources res;
  // This instance only supplies the output size for the start lines, so it can be built before the
  // resources are loaded.
  const Overview proto(a.detailed_map != 0, res);
  const std::string start = startLines(a, &proto);
  if (a.lsl > 0) {
    fputs(start.c_str(), stdout);
    puts(a.databases.size() == 1 ? "\n    Investigating data base ..." : "\n    Investigating data bases ...");
  }
  if (a.coverage_map) res = loadOverviewResources(resources, a.detailed_map != 0);

  Report report(a.lsl, a.lfl);
  int overall = 0;
  for (size_t d = 0; d < a.databases.size(); ++d) {
    const std::string path = dataBasePath(a.databases[d]);
    const std::string name = cropName(path);
    if (!isDirectory(path)) perrf(" ERROR: can't find data base %s\n", path.c_str());
    const std::string covDir = path + "/" + name + "_coverage";
    if (!isDirectory(covDir) && mkdir(covDir.c_str(), 0777) != 0)
      perrf(" ERROR: Creation of output directory failed: %s\n", covDir.c_str());
    // Set before the log head is written, since the report would otherwise still point at the
    // previous data base's log.
    report.setLog(covDir + "/contents_" + fileDate + ".log");
    if (a.lfl > 0) {
      std::string head = "\n";
      head += " K7M DATA BASE CONTENTS CHECK                       " + titleDate + "\n";
      head += " ---------------------------------------------------------------------------\n";
      for (const std::string& w : a.words) head += " " + w;
      head += "\n" + start + "\n";
      report.toLog(0, head);
    }
    const std::string task = firstLastTaskSpec(name);

    int count = 0, kbytes = 0, quarter[4] = {0, 0, 0, 0};  // NW, NE, SW, SE
    int fw = 0, fn = 0, fe = 0, fs = 0;
    double skm = 0;
    std::vector<Tile> tiles;
    // Adds one directory's size to both the data base's total and the overall one.
    auto space = [&](const std::string& dir) {
      int kb = 0;
      if (!get_storage_space(dir.c_str(), &kb)) perrf("storage space query du -sk %s failed", dir.c_str());
      kbytes += kb;
      overall += kb;
    };
    // Without a given area the whole data base is measured once. With one, each tile directory
    // found is measured in the loop below instead, so the total covers only the area.
    if (!a.area_given) space(path);

    Overview overview(a.detailed_map != 0, res);
    const std::string ras = std::string(a.detailed_map ? "cov2_" : "cov1_") + name + "_" + fileDate + ".ras";
    const std::string tif = ras.substr(0, ras.size() - 4) + ".tif";
    // The background fills every pixel, so it has to be drawn before the first tile.
    if (a.coverage_map) overview.drawBackground(name, titleDate, a.west, a.north, a.east, a.south);

    // Tiles are named by their southern edge, so an area from 50 down to 48 visits 49 and 48.
    for (int lat = a.north - 1; lat >= a.south; --lat) {
      const std::string la = latDegText(lat);
      // A missing latitude directory skips the whole row, and an area whose west is not below its
      // east finds nothing.
      if (!(a.west < a.east) || !isDirectory(path + "/" + la)) continue;
      // An area past 180 E or west of 180 W meets the data base's cells by
      // their names (the column at 180 is W180), each column once.
      for (int lon = a.west; lon < a.east && lon - a.west < 360; ++lon) {
        const int cell = dbCellLongitude(lon);
        const std::string lo = lonDegText(cell);
        const std::string dir = path + "/" + la + "/" + lo;
        if (!isDirectory(dir)) continue;
        const std::string tileName = lo + la;
        const Tile t{tileName, dir + "/" + tileName + "_" + task + "_DEM.ras", dir + "/" + tileName + "_" + task + ".log"};
        // The list is capped, but count goes on, so the totals stay complete and the report can
        // warn about the tiles left out.
        if (static_cast<int>(tiles.size()) < kRucovellMaxTiles) tiles.push_back(t);
        if (count == 0) {
          // The extent uses the running lon rather than the cell's name, so it stays in one piece
          // past 180: tiles at 179 and 180 give 179 to 181.
          fw = lon, fn = lat + 1, fe = lon + 1, fs = lat;
        } else {
          fw = std::min(fw, lon), fn = std::max(fn, lat + 1), fe = std::max(fe, lon + 1), fs = std::min(fs, lat);
        }
        // The hemisphere comes from the cell's own longitude. Cell 0 counts as east and lat 0 as
        // north, so lat -1 with cell 0 goes to SE.
        ++quarter[lat < 0 ? (cell < 0 ? 2 : 3) : (cell < 0 ? 0 : 1)];
        ++count;
        std::string log, code(16, '2');
        // 0 means the log was read. A log that can't be opened (-1) leaves the tile counted with
        // the default code and no covered area, while a read error (-2) goes to perr.
        const int rc = readCellLog(t.log, &log);
        if (rc == -2) perr("can't read input log file");
        if (rc == 0) code = scanLog(log, lat, &skm);
        if (a.area_given) space(dir);
        if (a.coverage_map) overview.drawTile(cell, lat, tileStatus(dir), code);
      }
    }

    report.both(0, strformat("    %-20.20s %5d dbtiles found with a total of%10d kbytes\n", name.c_str(), count, kbytes));
    if (count > 0) {
      report.both(0, strformat("                               Hemisphere NW%5d  NE%5d  SW%5d  SE%5d\n", quarter[0],
                               quarter[1], quarter[2], quarter[3]));
      report.both(0, strformat("                               Valid data area: %d %d - %d %d  skm %.1f\n", fw, fn, fe,
                               fs, skm));
    }
    if (count > 0) {
      std::string list = "    List of found tiles:";
      // Names are set eight to a line.
      for (size_t i = 0; i < tiles.size(); ++i) list += (i % 8 == 0 ? "\n            " : "") + (" " + tiles[i].name);
      report.both(1, list + "\n");
      report.both(2, "    Detailed list of found tiles:\n");
      std::string details;
      for (size_t i = 0; i < tiles.size(); ++i) {
        details += (i == 0 ? " " : "\n ") + tiles[i].name;
        std::string log;
        // The logs are read a second time for the list. Here a log that fails to open or read is
        // noted beside its tile.
        const int rc = readCellLog(tiles[i].log, &log);
        if (rc == 0) details += "\n" + log;
        if (rc == -1) details += "  open failed for " + tiles[i].log + "\n";
        if (rc == -2) details += "  read failed for " + tiles[i].log + "\n";
      }
      report.both(2, details);
      if (count > kRucovellMaxTiles)
        report.both(1, strformat(" WARNING: First %d tiles listed only\n", kRucovellMaxTiles));
    }
    if (d + 1 < a.databases.size()) report.both(0, "\n");

    if (a.coverage_map) {
      // The totals are complete only after the scan, so they are drawn last, just before writing.
      overview.drawTotals(count, kbytes, skm);
      std::string failure;
      // The footer is written only when a TIFF conversion follows, as that step needs the frame.
      if (!overview.write(ras, a.tif_output != 0, &failure)) perr(failure.c_str());
      printf("cov_prefix: %s, cov_file: %s\n", ras.c_str(), tif.c_str());
      convert(a, ras, tif);
      deliver(a, ras, tif, covDir, false);
    }

    if (a.browse_dem && count > 0) {
      const std::string ql = "ql_" + name + "_" + lonDegText(a.west) + latDegText(a.north) + "_" +
                             lonDegText(a.east) + latDegText(a.south) + ".ras";
      printf("    Preparing %s from %d dbtiles ...\n", ql.c_str(), static_cast<int>(tiles.size()));
      if (a.lsl == 0) printf("    Valid data area: %d %d - %d %d  skm %.1f\n", fw, fn, fe, fs, skm);
      std::vector<std::string> argv{"corvinda"};
      // Only the tiles in the capped list go into the mosaic.
      for (const Tile& t : tiles) argv.push_back(t.thumbnail);
      for (const char* w : {"-lsl", "0", "-o", "231", "-n", "-x", "-w"}) argv.push_back(w);
      // The area as the data base stores its tiles: the first pixel's
      // centre half a thumbnail pixel east and south of the whole degree.
      const double h = kThumbnailSpacing / 2;
      for (double v : {a.west + h, a.north - h, a.east + h, a.south - h}) argv.push_back(strformat("%.10f", v));
      argv.push_back(ql);
      if (run(argv, a.lsl > 1) != 0) {
        printf(" nr of dbtiles: %d\n", static_cast<int>(tiles.size()));
        printf(" string: %s\n\n", commandText(argv).c_str());
        perr("pseudo mosaicking of thumbnails failed");
      }
      // The conversion needs the footer's frame, which the type reset for
      // plain image viewers hides: it comes first.
      const std::string qlTif = ql.substr(0, ql.size() - 4) + ".tif";
      convert(a, ql, qlTif);
      run({"parvetto", "-s", ql}, a.lsl > 1);
      deliver(a, ql, qlTif, covDir, true);
    }
    // Pushes out this data base's text before the next scan, even when the output is a pipe or a
    // file.
    fflush(stdout);
  }

  const bool several = a.databases.size() > 1;
  const std::string rule = "     -----------------------------------------------------------------------";
  const std::string total =
      strformat("    %2d data bases investigated - overall total storage space%10d kbytes\n",
                static_cast<int>(a.databases.size()), overall);
  if (a.lsl > 0) {
    if (several) printf("%s\n%s", rule.c_str(), total.c_str());
    printf("\n");
  }
  // The log path is still that of the last data base, so the overall total and the closing rule go
  // into that log.
  if (several) report.toLog(0, rule + "\n" + total);
  report.toLog(0, " ===========================================================================\n\n");
  return 0;
}
