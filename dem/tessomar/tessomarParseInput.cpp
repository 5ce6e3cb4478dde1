// tessomar: command line, input checks, mode, level, frame of cells and the
// parameter report.
#include "tessomar.h"

#include "dem/lib/k7m_db.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the command line and the header and footer of the input raster into the settings that
// steer the cell loops. tessomarParseInput fills the argument structure, then tessomarCheckInput
// reads the raster's frame and derives the data base path, the level, the whole-degree frame and
// the storage date from it. The four tables run in step: the index of a spacing is the level, and
// the same index picks its label. Input that does not fit ends the run through perr or perrf, so
// neither function returns a status.
const char* const kTileLabels[4] = {"1", "3", "10", "30"};
const char* const kSubtileLabels[4] = {"001", "003", "01", "03"};
const double kTileSpacings[4] = {1, 3, 10, 30};
const double kSubtileSpacings[4] = {0.01, 0.03, 0.1, 0.3};

// Has to run before tessomarParseInput, which passes the name, revision and date in a->id on to
// startCommandLine.
void initArgs(TESSOMAR_ARGS* a) {
  *a = TESSOMAR_ARGS();
  initToolId(&a->id, "tessomar", "$Revision: 1.8 $", "$Date: 2007/11/23 14:54:04 $");
}

namespace {

void usage() {
  static const char* const lines[] = {"\n SYNTAX:  tessomar <input> [-options] <k7m data base>\n",
                                      " Option -t <source data type>:",
                                      "           defines source data type to be applied, ",
                                      "           DEM, HEM, COV, WAM, COHE, AMPL or AMPL1",
                                      " Option -c <HEM filename>:",
                                      "           provides name of colayer HEM along with DEM",
                                      " Option -n <dbtile nr>",
                                      "           starts processing from given dbtile nr",
                                      " Option -b <threshold>",
                                      "           defines required min coverage percentage",
                                      " Option -o",
                                      "           omits any copy actions to k7m data base",
                                      " Option -v",
                                      "           causes overwriting of valid data within existing dbtile layers",
                                      " Option -s",
                                      "           causes substitution of existing dbtile layers",
                                      " Option -k",
                                      "           is to keep interim files for test purpose",
                                      " Option -version prints versioning info",
                                      " Defaults: -t DEM -lsl 1\n"};
  // The number of lines is taken from the array itself, so a line can be added above without
  // touching a count.
  printUsage(lines, sizeof lines / sizeof lines[0]);
}

// A name of exactly kTessomarMaxName characters still passes. The message shows the first 40
// characters, which keeps it short however long the name is.
void checkName(const char* what, const std::string& name) {
  if (name.size() > kTessomarMaxName)
    perrf("%s longer than %d characters: %.40s...", what, static_cast<int>(kTessomarMaxName), name.c_str());
}

// The frame of a raster in degrees, spacings normalised.
void readFrame(const std::string& path, COORD* c, int* width, int* height) {
  RFHEADER h;
  RFFOOTER f;
  FINFO fi;
  // Filled with blanks beforehand, so that fields which the read leaves untouched hold blanks
  // instead of indeterminate bytes.
  std::memset(&f, ' ', sizeof f);
  readSrfHeaderFooter(path.c_str(), &h, &f, &fi);
  // A raster without a footer fails on its geocode below.
  if (h.type % 1000 >= 100) checkFooterFrame(&f, path.c_str());
  initCoord(c);
  footer2coord(&f, c);
  normResol(c->unit[0], h.xmax, h.ymax, c);
  // The spacings have to be in degrees from here on: the east corner below is worked out with
  // them, and tessomarCheckInput multiplies them by 3600 to get arc seconds.
  norm2deg(&c->rea, &c->rno, c->unit);
  if (c->unit[0] == 'D' || c->unit[0] == 'd') {
    // One continuous frame: an east corner written normalised, as the raster
    // library writes a frame that reaches 180 E, lies a turn west of west +
    // width and is taken as west + width (an east corner that is neither is
    // left, and the frame refused below); a frame written wholly beyond
    // 180 E (or before 180 W) moves by a turn, so that its west lies in
    // [-180, 180).
    const double east = c->ulea + h.xmax * c->rea;
    // A frame from 179 to 180 whose east corner is written as -180 passes the test, as -180 + 360
    // equals 179 + 1, and its east becomes 180. The match may be off by one pixel.
    if (c->lrea <= c->ulea && std::fabs(c->lrea + 360 - east) <= c->rea + 1e-6) c->lrea = east;
    // A frame from 181 to 182 moves to -179 to -178, and a west of exactly 180 becomes -180. Just
    // one turn is added, which is enough for a west from -540 up to just below 540.
    const double turn = c->ulea >= 180 ? -360 : c->ulea < -180 ? 360 : 0;
    c->ulea += turn;
    c->lrea += turn;
  }
  *width = h.xmax;
  *height = h.ymax;
}

// The tolerance is absolute, in the unit of the operands: 1e-6 degrees are 0.0036 arc seconds,
// while spacings given in arc seconds must agree to 1e-6 arc seconds.
bool near(double a, double b) { return std::fabs(a - b) <= 1e-6; }

// The result is the level from 0 to 3, or -1 when the spacing is not in the table.
int fitIndex(double v, const double* table) {
  for (int i = 0; i < 4; ++i)
    if (near(v, table[i])) return i;
  return -1;
}

}  // namespace

// The first word is the input, the last one the data base, and the options stand between.
// Exclusive options are compared after the loop, so their order on the line does not matter.
void tessomarParseInput(int argc, char** argv, TESSOMAR_ARGS* a) {
  startCommandLine(argc, argv, usage, -1, a->id.name, a->id.revision, a->id.date);
  a->input_file = argv[1];
  a->database = argv[argc - 1];
  // As i stays below argc - 1, argv[i + 1] exists for an option that needs a value.
  for (int i = 2; i < argc - 1; ++i) {
    const char* o = argv[i];
    if (o[0] != '-') perr("wrong usage (no - sign in front of option)");
    // Tested ahead of the switch, which has no case for the letter l and would refuse the word.
    if (std::strstr(o, "-lsl")) {
      a->lsl = wholeOption("-lsl", argv[++i]);
      continue;
    }
    // An option with a value takes the next word, the last one included.
    switch (o[1]) {
      // Just the letter after the sign decides, so -type works like -t. The length is tested first
      // so that a long word is refused instead of being cut by snprintf.
      case 't':
        if (std::strlen(argv[i + 1]) > 7) perr("data type longer than 7 characters");
        std::snprintf(a->data_type, sizeof a->data_type, "%s", argv[++i]);
        break;
      case 'c':
        a->hem_colayer = 1;
        a->hem_file = argv[++i];
        break;
      case 'n': a->start_tile_nr = wholeOption("-n", argv[++i]); break;
      case 'b': a->min_coverage = numberOption("-b", argv[++i]); break;
      case 'o': a->copy_to_db = 0; break;
      case 'v': a->overwrite_valid = 1; break;
      case 's': a->substitute = 1; break;
      case 'k': a->keep_interim = 1; break;
      default: perr("unrecognised option");
    }
  }
  if (a->overwrite_valid && a->substitute) perr("options -v and -s are exclusive");
  if (!a->copy_to_db && a->overwrite_valid + a->start_tile_nr + a->substitute > 0)
    perr("options -o and -n, -v, -s are exclusive");
  checkName("input file name", a->input_file);
  checkName("HEM file name", a->hem_file);
  checkName("data base name", a->database);
}

// Needs the arguments from tessomarParseInput and must come before tessomarRun, which reads the
// fields of run set here. It also changes a: subtile_mode is switched on when the spacing is a
// subtile one.
void tessomarCheckInput(TESSOMAR_ARGS* a, TESSOMAR_RUN* run) {
  int w = 0, h = 0;
  readFrame(a->input_file, &run->frame, &w, &h);
  if (a->hem_colayer) {
    if (!std::strstr(a->data_type, "DEM")) perr("colayer HEM allowed with data type DEM only");
    COORD c;
    int hw = 0, hh = 0;
    readFrame(a->hem_file, &c, &hw, &hh);
    const COORD& d = run->frame;
    // Equal corners and, below, equal spacings make the two grids coincide, so one target frame
    // and area can cut the same cell from both files.
    if (!near(c.ulea, d.ulea) || !near(c.ulno, d.ulno) || !near(c.lrea, d.lrea) || !near(c.lrno, d.lrno))
      perr("input HEM file area doesn't fit DEM file area");
    if (!near(c.rea, d.rea) || !near(c.rno, d.rno)) perr("input HEM file pixel spacings do not fit DEM file pixel spacings");
    if (std::strncmp(c.geocode2, d.geocode2, 16) != 0) perr("input HEM file geocode doesnt fit DEM file geocode");
    // The HEM's unit may be the longer text, as it has to contain the DEM's unit.
    if (!std::strstr(c.unit, d.unit)) perr("input HEM file pixel units do not fit DEM file pixel units");
  }
  // A relative name lies under $K7MHOME, or under the working directory.
  run->dbpath = a->database[0] == '/' ? a->database
                                      : (getenv("K7MHOME") ? dataBasePath(a->database) : "./" + a->database);
  // Tested again because the prefix can push a name that passed in tessomarParseInput over the
  // limit.
  checkName("data base path", run->dbpath);
  // The whole path is searched, so a parent directory with OPER in its name is refused too.
  if (run->dbpath.find("OPER") != std::string::npos) perr(" ERROR: Input to operational k7m data base not allowed\n");
  const COORD& f = run->frame;
  if (!std::strstr(f.geocode2, "VIZ "))
    perrf(" ERROR: geocode '%.16s' <> 'VIZ ...'\n", f.geocode2);
  if (!std::strstr(f.unit, "DE")) perrf(" ERROR: source units '%s' <> 'DE'\n", f.unit);

  const double se = f.rea * 3600, sn = f.rno * 3600;
  // 10 arc seconds give level 2, and 0.1 arc seconds give level 2 with subtile mode. The two
  // directions may match different entries here; the comparison after the chain refuses that.
  if (fitIndex(se, kTileSpacings) >= 0 && fitIndex(sn, kTileSpacings) >= 0) {
    run->level = fitIndex(se, kTileSpacings);
  } else if (fitIndex(se, kSubtileSpacings) >= 0 && fitIndex(sn, kSubtileSpacings) >= 0) {
    a->subtile_mode = 1;
    run->level = fitIndex(se, kSubtileSpacings);
  } else {
    perr(" ERROR: source pixel spacing doesnt fit to one of:\n        0.01. 0.03, 0.1, 0.3, 1, 3, 10 or 30 arcsec \n");
  }
  // The closest table entries are 0.02 arc seconds apart, about 5.6e-6 degrees, which is still
  // more than the tolerance of near.
  if (!near(f.rea, f.rno)) perr(" ERROR: source pixel spacings in easting and northing differ\n");

  // East and south are pulled in by 30 arc seconds (1/120 degree), so that a small overlap opens
  // no further cell: an east corner of 12.00833 gives 12, one of 12.1 gives 13. West and north are
  // not pulled in, and eps absorbs rounding, so that 9.9999999 counts as 10.
  const double d = 1.0 / 120, eps = 1e-6;
  run->west = static_cast<int>(std::floor(f.ulea + eps));
  run->north = static_cast<int>(std::ceil(f.ulno - eps));
  run->east = static_cast<int>(std::ceil(f.lrea - d - eps));
  run->south = static_cast<int>(std::floor(f.lrno + d + eps));
  run->cols = run->east - run->west;
  run->rows = run->north - run->south;
  // A frame without a cell (corners crossed, or an input within the 30 arc
  // seconds pulled in) would end as a success that stored nothing.
  if (run->cols < 1 || run->rows < 1)
    perrf(" ERROR: source frame %.6f %.6f - %.6f %.6f holds no dbtile\n", f.ulea, f.ulno, f.lrea, f.lrno);

  char t[32];
  ccsdsTime(t);
  run->ccsds = t;
  run->storage_date = run->ccsds.substr(0, 19);
  // Position 10 separates date and time in the CCSDS form. Log and journal lines carry a blank
  // there, and Loop::cell puts an underscore in the same place.
  run->storage_date[10] = ' ';

  if (a->lsl > 0) {
    const char* label = a->subtile_mode ? kSubtileLabels[run->level] : kTileLabels[run->level];
    printf("   Parameters: Destination DB: %s\n", run->dbpath.c_str());
    if (a->overwrite_valid) puts("               valid data base values to be overwritten");
    if (a->substitute) puts("               existing dbtile layers to be substituted");
    printf(a->hem_colayer ? "               pixel spacing: %s arcsec  dataType: %s with colayer HEM\n\n"
                          : "               pixel spacing: %s arcsec  dataType: %s\n\n",
           label, a->data_type);
    printf("     Input frame %.1f %.1f - %.3f %.3f -> dbframe %d %d - %d %d\n", f.ulea, f.ulno, f.lrea, f.lrno,
           run->west, run->north, run->east, run->south);
    printf("     A maximum of %d dbtiles (%d in ea * %d in no) to be created/updated\n", run->cols * run->rows,
           run->cols, run->rows);
    // One tile holds 100 by 100 subtiles, so 2 by 3 tiles give at most 60000. Subtiles outside the
    // frame, before the start number or below the required coverage reduce that.
    if (a->subtile_mode)
      printf("       This is a maximum of %d subtiles (%d in ea * %d in no)\n", run->cols * run->rows * 10000,
             run->cols * 100, run->rows * 100);
    if (a->start_tile_nr > 0) printf("               processing starts with cell %d\n", a->start_tile_nr);
    printf("     Min required coverage percentage per cell/subcell: %.8f\n", a->min_coverage);
    printf("     Storage datetime: %s\n", run->ccsds.c_str());
    fflush(stdout);
  }
}
