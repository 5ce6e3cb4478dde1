// hebrisk: command line, selection of the inputs and the run.
#include "hebrisk.h"

#include "dem/lib/demtools.h"
#include "dem/lib/kalvo_string.h"
#include "dem/lib/log_text.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/step_options.h"
#include "dem/lib/tool_args.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace {

// The terminating zero counts towards room: with 256, a name of 255 characters passes and one of
// 256 ends the run. The fixed directory buffer of makeOutputDirectory has this same size.
const char* nameArgument(StepOptions& o, const char* option, size_t room) {
  const char* t = o.text(option);
  if (std::strlen(t) >= room) perrf("option %s: name longer than %zu characters", option, room - 1);
  return t;
}

// pp and man are kept apart from the values so that parse can test, after the last option, that
// exactly one of the two modes was chosen.
struct CommandLine {
  std::string ppfile = "none";
  bool pp = false, man = false;
};

// -man takes four values in a fixed order: roll-off, value window side, input map, output map. It
// also sets nr to 0, so a later -interval has no effect, while a later -nr above 0 is refused by
// selectInputs.
CommandLine parse(int argc, char** argv, const TOOL_ID& args, Hebrisk* h) {
  CommandLine c;
  StepOptions o(argc, argv);
  while (o.next()) {
    if (o.is("-pp")) {
      c.ppfile = nameArgument(o, "-pp", kHebroNameRoom);
      c.pp = true;
    } else if (o.is("-man")) {
      // Window areas and sums stay inside 32 bits.
      h->border_rolloff = o.integer("-man");
      // The largest window area is then 32767 * 32767 = 1073676289, below 2^31. An even roll-off
      // is raised by one to an odd side, so 32766 gives 32767 as well.
      if (h->border_rolloff > 32767) perrf("option -man: roll-off %ld is above 32767", h->border_rolloff);
      h->size = o.integer("-man");
      // A full window of the value 255 sums to 2047 * 2047 * 255 = 1068503295, which still fits a
      // signed 32-bit integer.
      if (h->size < 1 || h->size > 2047) perrf("option -man: value window side %d is not from 1 to 2047", h->size);
      h->geo_hem_names = {nameArgument(o, "-man", kHebroNameRoom)};
      h->mos_hemu_names = {nameArgument(o, "-man", kHebroNameRoom)};
      // One-element lists let this mode share the loop in main with the parameter file mode; the
      // identifier "dummy" lacks "_MOS", so the input is not skipped there.
      h->mos_hemc_names = {"hyper_dummy"};
      h->source_ids = {"dummy"};
      h->nr_of_input_files = 1;
      h->nr = 0;
      // Without "ERS" in it, this text lets main keep the window side given on the command line.
      snprintf(h->task_specifier, sizeof h->task_specifier, "dummy");
      snprintf(h->task_id, sizeof h->task_id, "man");
      snprintf(h->block_id, sizeof h->block_id, "file");
      c.man = true;
    } else if (o.logOption()) {
      // -resultfile, -pid, -lfn, -lfl or -lsl
    } else if (o.is("-big") || o.is("-little")) {
      // Accepted for the callers' sake: the maps are written in host order.
    } else if (o.is("-version")) {
      printVersion(args.name, args.revision, args.date);
    } else if (o.is("-nr")) {
      h->nr = o.integer("-nr");
    } else if (o.is("-interval")) {
      h->nrmin = o.integer("-interval");
      h->nrmax = o.integer("-interval");
      // Bounds may come in either order: 7 3 means 3 to 7. A negative bound ends up in nrmin,
      // which selectInputs reads as no interval.
      if (h->nrmin > h->nrmax) std::swap(h->nrmin, h->nrmax);
    } else {
      perr("unrecognised option");
    }
  }
  if (!c.pp && !c.man) perr("option -pp <file name> or option -man required");
  if (c.pp && c.man) perr("option -pp and option -man are exclusive");
  return c;
}

// The selected inputs first..last; ends the program on a number too big.
void selectInputs(const Hebrisk& h, int* first, int* last) {
  const int top = h.nr_of_input_files - 1;
  std::string line;
  // A single number wins over an interval, and without either all inputs are taken. With no inputs
  // top is -1, so the range 0 to -1 is empty.
  if (h.nr >= 0) {
    if (h.nr > top) {
      line = textf(" ERROR: given number is too big: %d > %d \n", h.nr, top);
      flog(line.c_str(), 0);
      perr(line.c_str());
    }
    *first = *last = h.nr;
    line = textf(" >>> processing of single HEM file %d ...\n", h.nr);
  } else if (h.nrmin >= 0) {
    // Testing the upper bound is enough, since parse has put the two in order.
    if (h.nrmax > top) {
      line = textf(" ERROR: given numbers too big: %d > %d \n", h.nrmax, top);
      flog(line.c_str(), 0);
      perr(line.c_str());
    }
    *first = h.nrmin;
    *last = h.nrmax;
    line = textf(" >>> processing of HEM files %d to %d...\n", h.nrmin, h.nrmax);
  } else {
    *first = 0;
    *last = top;
    line = textf(" >>> processing of HEM files ...  (total %d)\n", h.nr_of_input_files);
  }
  logShow(0, line);
}

// Creates the directory of the first output when it does not exist yet.
void makeOutputDirectory(const Hebrisk& h) {
  if (h.mos_hemu_names.empty()) return;
  char dir[kHebroNameRoom];
  find_path(dir, h.mos_hemu_names[0].c_str());
  const size_t n = std::strlen(dir);
  if (n == 0) return;
  // Drops the last character, as from "maps/" to "maps"; a lone "/" stays, so the path never
  // becomes empty.
  if (n > 1) dir[n - 1] = '\0';
  // mkdir makes one level only, so a missing parent fails here. EEXIST is accepted because another
  // process may create the directory after the test.
  if (!fileExist(dir) && mkdir(dir, 0777) != 0 && errno != EEXIST)
    logFail(textf(" WARNING: can't create output directory %s: %s\n", dir, strerror(errno)));
}

}  // namespace

int main(int argc, char** argv) {
  TOOL_ID args;
  initToolId(&args, "hebrisk", "$Revision: 2.3 $", "$Date: 2007/11/23 15:51:03 $");
  setPidName("hebrisk");
  setLogFile("log.mos");
  if (argc < 2) perr("Correct usage: hebrisk -pp <ppool file> -lsl 1 -lfl 3 -lfn <logfile>\n");
  if (argc == 2 && std::strcmp(argv[1], "-version") == 0) printVersion(args.name, args.revision, args.date);

  Hebrisk h;
  const CommandLine c = parse(argc, argv, args, &h);
  if (lsl > 0)
    for (int i = 0; i < argc; ++i) printf(" %s", argv[i]);
  printf("\n");
  fflush(stdout);
  floghead(c.ppfile.c_str(), "none", "a");

  // With -man the lists are already filled by parse, so no parameter file is read.
  if (c.pp && hebro_ppin(c.ppfile.c_str(), &h) == -1) {
    flog(" ERROR: Missing essential ppool key\n", 0);
    perr(" ERROR: Missing essential ppool key\n");
  }
  flog(" >>> existence+consistency checks of input files\n", 0);
  slog(" >>> existence+consistency checks of input files\n", 0);
  if (hebro_check(&h) == -1) {
    flog(" ERROR: Problem with input file\n", 0);
    perr(" ERROR: Problem with input file\n");
  }

  // Must come before borderWindows, which copies the side: 5 gives a value window of 25 pixels,
  // whatever side was set before.
  if (std::strstr(h.task_specifier, "ERS")) h.size = 5;
  // The default roll-off 351 gives sides 351, 71 (351 / 5 = 70, made odd) and 15 (351 / 25 = 14,
  // made odd). One set serves all inputs.
  const BorderWindows w = borderWindows(h.border_rolloff, h.size);
  logShow(0, textf(" Border rolloff filter sizes in pixels: %d %d %d\n", w.sizeb, w.sizem, w.sizes));

  int first = 0, last = -1;
  selectInputs(h, &first, &last);
  pstarttime();
  const char* kalvo = getenv("KALVO");
  const std::string tools = kalvo ? std::string(kalvo) + "/bin/" : std::string(" ");
  const std::string toolLine = textf("   Path for auxillary tools used: %s\n", tools.c_str());
  flog(toolLine.c_str(), 0);
  slog(toolLine.c_str(), 1);
  makeOutputDirectory(h);

  for (int i = first; i <= last; ++i) {
    const size_t k = static_cast<size_t>(i);
    // Such a source gets no output map, even when picked by -nr, and the run still ends with
    // result 0.
    if (h.source_ids[k].find("_MOS") != std::string::npos) continue;
    logShow(0, textf(" File %3d) %s\n", i, h.geo_hem_names[k].c_str()));
    // The return value needs no test, as a failure ends the program inside the call.
    hebro_border(h, i, w);
  }
  pstoptime();
  presult(0, h.task_id, h.block_id, " ");
}
