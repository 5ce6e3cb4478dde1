// pardessa: command line.
#include "pardessa.h"

#include "dem/lib/demtools.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/options.h"

#include <cstdio>
#include <cstring>

// Turns the pardessa command line into a PARDESSA_ARGS record. initArgs resets the record and sets
// the tool identity, and must run before pardessaParseInput, which reads a->id and only raises
// flags, never clearing one. The parser takes the data base name from the first argument, then
// walks the options, and last checks the combination: an area and exactly one action. Nothing is
// executed here; the choices are only recorded.
void initArgs(PARDESSA_ARGS* a) {
  *a = PARDESSA_ARGS();
  initToolId(&a->id, "pardessa", "$Revision: 1.3 $", "$Date: 2006/07/10 08:22:48 $");
}

namespace {

void usage() {
  static const char* const lines[] = {"\n SYNTAX:  pardessa <k7m data base> [-options]\n",
                                      " Option -w  specifies area to be investigated",
                                      " Option -a  is to provoke execution of selected action",
                                      " Option -u  is to undo last ingestion/update",
                                      " Option -p  is to purge zip archive save versions",
                                      " Option -r  is to reset status files from U,A,R to C",
                                      " Option -d  is to remove zip archives of dbtiles",
                                      " Option -e  is to erase complete dbtiles",
                                      " Option -s  <file name> is to save data of dbtiles",
                                      " Option -c  <k7mdbname> is to copy data to dbname",
                                      " Option -version prints versioning info",
                                      " Defaults: -lsl 1\n"};
  printUsage(lines, sizeof lines / sizeof lines[0]);
}

// Room of the names the program builds from a data base name.
constexpr size_t kMaxName = 255;

}  // namespace

void pardessaParseInput(int argc, char** argv, PARDESSA_ARGS* a) {
  startCommandLine(argc, argv, usage, -1, a->id.name, a->id.revision, a->id.date);
  a->database = argv[1];
  for (int i = 2; i < argc; ++i) {
    const char* o = argv[i];
    if (o[0] != '-') perr("wrong usage (no - sign in front of option)");
    // Tested ahead of the switch, which sees only the letter after the dash and has no case for
    // 'l'.
    if (std::strstr(o, "-lsl")) {
      if (i + 1 > argc - 1) perr(" option -lsl needs one parameter");
      a->lsl = wholeOption("-lsl", argv[++i]);
      continue;
    }
    if (std::strstr(o, "-version")) printVersion(a->id.name, a->id.revision, a->id.date);
    // One letter decides, so -purge works like -p. Repeating an option sets the same flag to 1
    // again.
    switch (o[1]) {
      case 'a': a->action = 1; break;
      case 'u': a->undo = 1; break;
      case 'p': a->purge = 1; break;
      case 'r': a->reset = 1; break;
      case 'd': a->del = 1; break;
      case 'e': a->erase = 1; break;
      case 's':
        if (i + 1 > argc - 1) perr(" option -s needs one parameter");
        a->save = 1;
        a->save_file = argv[++i];
        break;
      case 'c':
        if (i + 1 > argc - 1) perr(" option -c needs one parameter");
        a->copy = 1;
        a->copy_target = argv[++i];
        break;
      case 'w':
        // With -w at i = 2, argc must be at least 7. The four values are consumed here by ++i, so
        // a negative longitude such as -10 is not mistaken for an option.
        if (i + 4 > argc - 1) perr(" option -w needs four parameters");
        a->area_given = 1;
        a->west = wholeOption("-w", argv[++i]);
        a->north = wholeOption("-w", argv[++i]);
        a->east = wholeOption("-w", argv[++i]);
        a->south = wholeOption("-w", argv[++i]);
        break;
      default: perr("unrecognised option");
    }
  }
  if (!a->area_given) perr("Option -w required in any case");
  // The flags are 0 or 1, so the sum counts different actions: -p -p gives 1 and passes, -p -e
  // gives 2 and is refused. -a is not among them, as it accompanies an action.
  const int actions = a->undo + a->purge + a->reset + a->del + a->erase + a->save + a->copy;
  if (actions == 0) perr("Select among options -u, -p, -r, -d, -e, -s or -c");
  if (actions > 1) perr("Options -u, -p, -r, -d, -e, -s, -c are exclusive");
  // Paths of cells and their files are built from these names.
  if (a->database.size() > kMaxName) perrf("data base name longer than %d characters", static_cast<int>(kMaxName));
  // The limit is inclusive: 255 characters pass, 256 are refused.
  if (a->copy_target.size() > kMaxName) perrf("copy target name longer than %d characters", static_cast<int>(kMaxName));
}
