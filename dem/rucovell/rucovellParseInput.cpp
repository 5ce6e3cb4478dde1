// rucovell: command line.
#include "rucovell.h"

#include "dem/lib/demtools.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the command line into a RUCOVELL_ARGS. initArgs has to run first, because the parser sets
// only what the words on the line ask for and leaves the other fields at their defaults. Words
// without a leading dash are data base names and may stand between the options.
void initArgs(RUCOVELL_ARGS* a) {
  *a = RUCOVELL_ARGS();
  initToolId(&a->id, "rucovell", "$Revision: 1.6 $", "$Date: 2007/11/23 15:51:54 $");
}

namespace {

void usage() {
  static const char* const lines[] = {" \n SYNTAX: rucovell <input> [-options]\n",
                                      " Input data base name(s) may include wildcards  * or ?",
                                      " Options -c, -C  force creation of data base coverage",
                                      " Option -q  forces creation of B/W browse DEM file",
                                      " Option -w  specifies an area to be investigated",
                                      " Option -version prints versioning info",
                                      " Defaults: -w -180 90 180 -90 -lsl 1 -lfl 0\n"};
  printUsage(lines, sizeof lines / sizeof lines[0]);
}

}  // namespace

void rucovellParseInput(int argc, char** argv, RUCOVELL_ARGS* a) {
  if (argc < 2) {
    usage();
    exit(0);
  }
  // The whole command line, program name included, is kept for the head of the contents log.
  for (int i = 0; i < argc; ++i) a->words.push_back(argv[i]);
  for (int i = 1; i < argc; ++i) {
    const char* o = argv[i];
    if (o[0] != '-') {
      if (static_cast<int>(a->databases.size()) >= kRucovellMaxDataBases)
        perrf("more than %d data base names", kRucovellMaxDataBases);
      if (std::strlen(o) > kRucovellMaxName)
        perrf("data base name longer than %d characters: %.40s...", static_cast<int>(kRucovellMaxName), o);
      a->databases.push_back(o);
    } else if (std::strstr(o, "-lsl")) {
      // The count is checked before the parameter is read. The ++i then steps over it, so a
      // parameter is not taken for a name or an option, even a negative one such as -180.
      if (i + 1 > argc - 1) perr(" option -lsl needs one parameter");
      a->lsl = wholeOption("-lsl", argv[++i]);
    } else if (std::strstr(o, "-lfl")) {
      if (i + 1 > argc - 1) perr(" option -lfl needs one parameter");
      a->lfl = wholeOption("-lfl", argv[++i]);
    } else if (std::strstr(o, "-tif")) {
      a->tif_output = 1;
    } else if (std::strstr(o, "-version")) {
      printVersion(a->id.name, a->id.revision, a->id.date);
    } else if (o[1] == 'c') {
      // From here on the second character alone decides, so any longer word beginning with -c acts
      // the same.
      a->coverage_map = 1;
    } else if (o[1] == 'C') {
      a->coverage_map = 1;
      a->detailed_map = 1;
    } else if (o[1] == 'q') {
      a->browse_dem = 1;
    } else if (o[1] == 'w') {
      if (i + 4 > argc - 1) perr(" option -w needs four parameters");
      // The order is upper left, then lower right: west, north, east, south.
      a->west = wholeOption("-w", argv[++i]);
      a->north = wholeOption("-w", argv[++i]);
      a->east = wholeOption("-w", argv[++i]);
      a->south = wholeOption("-w", argv[++i]);
      a->area_given = 1;
    } else {
      perr("unrecognised option");
    }
  }
  if (a->databases.empty()) perr(" ERROR: Input data base name required");
  // The browse image is cropped to the area and carries it in its file name.
  if (a->browse_dem && !a->area_given) perr("Option -q requires area definiton with option -w");
}
