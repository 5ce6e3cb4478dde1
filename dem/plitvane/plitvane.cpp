// plitvane: command line, tile selection, the pseudo parallel run over
// copies of the program, and the run of the tiles in this process.
#include "plitvane.h"

#include "dem/lib/commands.h"
#include "dem/lib/log_text.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/step_options.h"
#include "dem/lib/tool_args.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// Turns the command line and the parameter file into a range of tiles and mosaics them, either in
// this process or through copies of the program. Without a selection and with more than one tile,
// pseudoParallel starts one copy per tile and ends the process itself, so the input checks and the
// tile loop in main run only in the copies or in a run that does its own tiles. The coverage
// legend and the removal of the updated height error maps come last and belong to the parent or to
// a run without -child, because the copies still read those maps.
struct CommandLine {
  std::string ppfile, pcffile = "none";
  int nr = -1, nrmin = -1, nrmax = -1;
  int posj = 0, posi = 0, sizx = -1, sizy = 0;
  bool selected = false;  // -nr or -interval given
  const char* byteOrder = nullptr;  // "-big" or "-little" as given
  // One tile of a pseudo parallel run: the parent removes the updated height
  // error maps and writes the legend once all its children succeeded.
  bool child = false;
};

// Options are taken in the order given, so a later one overrides an earlier one. The byte order
// goes to args for this process and is also kept as text, so that it can be handed on to the
// copies.
CommandLine parse(int argc, char** argv, TOOL_ID* args) {
  CommandLine c;
  StepOptions o(argc, argv);
  bool pp = false;
  while (o.next()) {
    if (o.is("-pp")) {
      c.ppfile = o.text("-pp");
      pp = true;
    } else if (o.is("-pcf")) {
      c.pcffile = o.text("-pcf");
    } else if (o.logOption()) {
      // -resultfile, -pid, -lfn, -lfl or -lsl
    } else if (o.is("-little")) {
      args->bigendian = 0;
      c.byteOrder = "-little";
    } else if (o.is("-big")) {
      args->bigendian = 1;
      c.byteOrder = "-big";
    } else if (o.is("-version")) {
      printVersion(args->name, args->revision, args->date);
    } else if (o.is("-p")) {
      c.posj = o.integer("-p");
      c.posi = o.integer("-p");
      c.sizx = o.integer("-p");
      c.sizy = o.integer("-p");
    } else if (o.is("-nr")) {
      c.nr = o.integer("-nr");
      c.selected = true;
    } else if (o.is("-interval")) {
      c.nrmin = o.integer("-interval");
      c.nrmax = o.integer("-interval");
      // Sorted here, so -interval 7 3 means tiles 3 to 7 and selectTiles need only test the upper
      // end.
      if (c.nrmin > c.nrmax) std::swap(c.nrmin, c.nrmax);
      c.selected = true;
    } else if (o.is("-child")) {
      c.child = true;
    } else {
      perr("unrecognised option");
    }
  }
  if (!pp) perr("option -pp <file name> required");
  return c;
}

// Callers go straight on after their checks without a return, so this must never come back; that
// holds as long as perr ends the process.
[[noreturn]] void logAndEnd(const std::string& text) {
  flog(text.c_str(), 0);
  perr(text.c_str());
}

// The first and last tile to process.
void selectTiles(const CommandLine& c, int T, int* first, int* last) {
  // Tiles count from 0, so with 6 tiles -nr 5 is the last one accepted. A negative nr or nrmin
  // means not given, and -nr wins over -interval.
  if (c.nr >= 0) {
    if (c.nr > T - 1) logAndEnd(textf(" ERROR: given number is too big: %d > %d \n", c.nr, T - 1));
    *first = *last = c.nr;
    logShow(0, textf(" >>> processing of single tile %d ...\n", c.nr));
  } else if (c.nrmin >= 0) {
    if (c.nrmax > T - 1) logAndEnd(textf(" ERROR: given numbers too big: %d > %d \n", c.nrmax, T - 1));
    *first = c.nrmin;
    *last = c.nrmax;
    logShow(0, textf(" >>> processing of tiles %d to %d...\n", c.nrmin, c.nrmax));
  } else {
    *first = 0;
    *last = T - 1;
    logShow(0, textf(" >>> processing of tiles ...  (total %d)\n", T));
  }
}

// Removes the updated height error maps: they were made for this run only.
void removeUpdatedMaps(const MosaicParams& p) {
  for (int i = 0; i < p.nr_of_input_files; ++i) {
    const char* name = p.mos_hemu_names[static_cast<size_t>(i)].c_str();
    // An input without an updated map is normal, since mos_check falls back to another file. A
    // failed removal is only logged and does not fail the run.
    if (fileExist(name) && rmInline(name, 0) != 0)
      logFail(textf(" WARNING: can't remove updated HEM file %d: %s\n", i, name));
  }
}

// The file of this program: the copies are this very program, wherever it
// was started from and whatever PATH holds.
std::string ownProgram() {
  char buf[4096];
  // readlink writes no terminating null, hence the string is built from the returned length. If it
  // fails, the link itself is used as the path.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("/proc/self/exe");
}

// Every tile in a copy of this program, in groups of K at once; the run
// fails when any copy fails.
[[noreturn]] void pseudoParallel(const CommandLine& c, const MosaicParams& p) {
  const int T = p.nr_of_mosaic_tiles;
  // With 3 at once, 5, 6 and 9 tiles run as 3+2, 3+3 and 3+3+3 instead of 4+1, 4+2 and 4+4+1: no
  // more groups, but fewer copies at a time.
  const int K = (T == 5 || T == 6 || T == 9) ? 3 : 4;
  bool failed = false;
  for (int g = 0; g * K < T; ++g) {
    const int first = g * K, last = std::min(g * K + K - 1, T - 1);
    logShow(0, textf("     pseudo parallel approach on up to %d CPUs for tiles %d - %d\n", K, first, last));
    std::vector<Command> group;
    std::string text;
    for (int k = first; k <= last; ++k) {
      Command cmd;
      // -nr marks the tile as selected, which keeps the copy from starting copies of its own.
      // -child keeps it from writing the legend and from removing maps that the other copies still
      // need.
      cmd.argv = {"plitvane", "-pp", c.ppfile, "-nr", std::to_string(k), "-child"};
      if (c.byteOrder) cmd.argv.push_back(c.byteOrder);
      cmd.executable = ownProgram();
      text += (text.empty() ? "" : " & ") + commandText(cmd.argv);
      group.push_back(cmd);
    }
    logShow(0, textf("    %s\n", text.c_str()));
    const std::vector<CommandStatus> st = runCommands(group);
    // Status k belongs to tile first + k. A failure is only noted here, and the remaining groups
    // still run.
    for (size_t k = 0; k < st.size(); ++k) {
      if (st[k].ok()) continue;
      logFail(textf(" ERROR: Pseudo parallel processing of tile %d failed: %s\n", first + static_cast<int>(k),
                    st[k].describe().c_str()));
      failed = true;
    }
  }
  // After a failure the updated maps stay on disk, so a further run can still use them.
  if (!failed) {
    if (p.coveragemap_flag == 1) {
      // The copies counted their masks in their own memory, so the parent counts them again from
      // the coverage map tiles they wrote.
      MaskHistogram h(kCoverageMapMasks, 0);
      for (int t = 0; t < T; ++t)
        if (!countCoverageMap(p.covmaptile_names[static_cast<size_t>(t)], &h))
          logAndEnd(textf(" ERROR: can't read coverage map tile %d: %s\n", t,
                          p.covmaptile_names[static_cast<size_t>(t)].c_str()));
      writeCoverageLegend(p, h);
    }
    removeUpdatedMaps(p);
  }
  presult(failed ? 1 : 0, p.task_id, p.block_id, " ");
}

}  // namespace

int main(int argc, char** argv) {
  TOOL_ID args;
  initToolId(&args, "plitvane", "$Revision: 2.13 $", "$Date: 2007/11/23 14:55:58 $");
  setPidName("plitvane");
  // The default log name has to be set before parse, where -lfn may replace it.
  setLogFile("log.mos");
  if (argc == 2 && std::strcmp(argv[1], "-version") == 0) printVersion(args.name, args.revision, args.date);
  if (argc < 2) perr("Correct usage: plitvane -pp <ppool file> -lsl 1 -lfl 3 -lfn <logfile>\n");
  const CommandLine c = parse(argc, argv, &args);
  if (lsl > 0)
    for (int i = 0; i < argc; ++i) printf(" %s", argv[i]);
  printf("\n");
  fflush(stdout);
  floghead(c.ppfile.c_str(), c.pcffile.c_str(), "a");
  if (c.sizx >= 0)
    logShow(1, textf("    Parameters: posj %d  posi %d  sizx %d  sizy %d\n", c.posj, c.posi, c.sizx, c.sizy));

  MosaicParams p;
  if (mos_ppin(c.ppfile.c_str(), &p) == -1) logAndEnd(" ERROR: Missing essential ppool key\n");
  // Written as a negated comparison so that a NaN is refused too.
  if (!(p.mos_rea > 0) || !(p.mos_rno > 0))
    logAndEnd(textf(" ERROR: pixel spacings %f %f must be above 0\n", p.mos_rea, p.mos_rno));
  const int T = p.nr_of_mosaic_tiles;
  int first = 0, last = 0;
  selectTiles(c, T, &first, &last);
  // The end is exclusive, hence last + 1. Clearing comes before the copies start and before the
  // input checks, so a run that fails there leaves no old tiles that could pass for new ones, and
  // a copy clears only its own tile.
  mos_clear_tiles(p, first, last + 1);
  if (!c.selected && T > 1) pseudoParallel(c, p);

  logShow(0, " >>> existence+consistency checks of input files\n");
  CheckedInputs checked;
  const int rc = mos_check(&p, &checked);
  if (rc == -1) logAndEnd(" ERROR: Missing input file\n");
  if (rc == -2) logAndEnd(" ERROR: Consistency checks for input files failed\n");
  // With 18 inputs, for example, bits exist for 0 to 14 and the note reports 3 further inputs.
  if (p.coveragemap_flag == 1 && p.nr_of_input_files > kCoverageMapInputs)
    logShow(0, textf(" NOTE: the coverage map holds inputs 0 to %d; the bits of the %d further inputs are left out\n",
                     kCoverageMapInputs - 1, p.nr_of_input_files - kCoverageMapInputs));
  pstarttime();

  TileRun run;
  // Only pointers are kept, so p and checked must outlive the run. mos_check has to come first, as
  // it settles the file names in p and fills checked.
  run.p = &p;
  run.checked = &checked;
  run.rel = InputRelations(p.mode, p.orbit_numbers, p.source_ids);
  run.bigendian = args.bigendian;
  run.histogram.assign(kCoverageMapMasks, 0);
  run.outliers.assign(static_cast<size_t>(p.nr_of_input_files), 0);
  for (int t = first; t <= last; ++t) mosaicTile(&run, t, t == first);
  // A run started by hand with -nr or -interval is no child: it writes the legend from its own
  // tiles only and removes the updated maps.
  if (!c.child) {
    if (p.coveragemap_flag == 1) writeCoverageLegend(p, run.histogram);
    removeUpdatedMaps(p);
  }
  pstoptime();
  presult(0, p.task_id, p.block_id, " ");
}
