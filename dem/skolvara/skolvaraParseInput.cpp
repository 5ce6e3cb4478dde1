// skolvara: settings, usage and command line.
#include "dem/skolvara/skolvara.h"

#include "dem/lib/log_utils.h"
#include "dem/lib/options.h"
#include "dem/lib/tool_args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Callers have no return after a failed check, so they count on perr not coming back.
void perrScale(const char* text) {
  setPidName("skolvara");
  setPerrLead("\t\t");
  perr(text);
}

// The zero fill leaves each "given" flag, crop and the sampling steps at 0; skolvaraCheckParams
// sets the steps later, and only for a reduction.
void initArgs(ARGSSCALE* a) {
  std::memset(a, 0, sizeof *a);
  a->enlarge = 0;
  a->even_columns = 1;
  a->cpus = 1;
  a->factor_x = 2;
  a->factor_y = 2;
  a->method = 2;
  a->lsl = 1;
  // Starting from the machine's own byte order means the run swaps on writing only if an option
  // changes this.
  a->big_endian = isBigEndian();
  snprintf(a->prog_name, sizeof a->prog_name, "skolvara");
  snprintf(a->revision, sizeof a->revision, "$Revision: 3.8 $");
  snprintf(a->date, sizeof a->date, "$Date: 2011/04/15 12:49:46 $");
}

namespace {

void usage() {
  const char* lines[] = {"\n SYNTAX:  skolvara <input> [-option] <output>\n",
                         " Option -m enlarges image by int factors x and y and method",
                         "           1=NN,2=BI,3=CC",
                         " Option -r reduces images by int factors x and y and method",
                         "           1=middle,2=rough,3=exact,4=intensity,5=median",
                         "           6=line preserving,7=phase scaling,8=majority",
                         "           9=minority,10=minimun,11=maximum,12=std dev",
                         " Option -x is to give name of mask image",
                         " Option -i to define values of invalid input pixels",
                         " Option -o to define values of invalid output pixels",
                         " Option -c forces crop of odd pixels",
                         " Option -j allows odd nr of samples in 16,32 bit output",
                         " Option -cpu uses specified no. of cpus for reduction method 2 (rough)",
                         " Option -version prints versioning info",
                         " Defaults are -r 2 2 2 -i 0 -o 0 -lsl 1\n"};
  printUsage(lines, sizeof lines / sizeof lines[0]);
}

}  // namespace

// argv[1] is the input and the last argument the output; the options between them are read left to
// right, so a repeated one overrides the earlier.
void skolvaraParseInput(int argc, char** argv, ARGSSCALE* a) {
  if (argc < 2) {
    usage();
    exit(255);
  }
  if (argc == 2) lonelyArgument(argv[1], a->prog_name, a->revision, a->date);
  // Option values may run up to the output name, which then counts as one
  // of them.
  const int last = argc - 2;
  // Checks that n values after option i still lie within argv. For "in -r 2 out" argc is 5 and 2 +
  // 3 > 4, so it is refused before argv is read past its end.
  auto need = [&](int i, int n, const char* text) {
    if (i + n > argc - 1) perrScale(text);
  };
  for (int i = 2; i <= last; ++i) {
    const char* o = argv[i];
    if (o[0] != '-') perrScale("wrong usage (no - sign in front of option)");
    // strstr matches anywhere in the word. -cpu is taken before the switch, where its first letter
    // would select crop.
    const bool common = std::strstr(o, "-lsl") || std::strstr(o, "-big") || std::strstr(o, "-little");
    if (std::strstr(o, "-cpu") && !common) {
      need(i, 1, " option -cpu needs one parameter");
      a->cpus = wholeOption("-cpu", argv[++i]);
    } else if (!commonOption(argc, argv, &i, &a->lsl, &a->big_endian, a->prog_name, a->revision, a->date)) {
      // Only the letter after the sign is looked at here, so a longer word starting with -m acts
      // as -m.
      switch (o[1]) {
        case 'c': a->crop = 1; break;
        case 'j': a->even_columns = 0; break;
        // The flag tells an explicit 0 from the default 0; without it the run could not know
        // whether to replace the footer's value.
        case 'i':
          a->in_inval_given = 1;
          need(i, 1, " option -i needs one parameter");
          a->in_inval = numberOption("-i", argv[++i]);
          break;
        // Without this flag skolvaraCheckParams gives the output the input's invalid value.
        case 'o':
          a->out_inval_given = 1;
          need(i, 1, " option -o needs one parameter");
          a->out_inval = numberOption("-o", argv[++i]);
          break;
        // Both options fill the same fields, so the later one decides direction, factors and
        // method together. Ranges are left to skolvaraCheckParams, which refuses factors below 1
        // and replaces an unsupported method by 2.
        case 'm':
        case 'r':
          a->enlarge = o[1] == 'm' ? 1 : 0;
          need(i, 3, o[1] == 'm' ? " option -m needs three parameters" : " option -r needs three parameters");
          a->factor_x = wholeOption(o[1] == 'm' ? "-m" : "-r", argv[i + 1]);
          a->factor_y = wholeOption(o[1] == 'm' ? "-m" : "-r", argv[i + 2]);
          a->method = wholeOption(o[1] == 'm' ? "-m" : "-r", argv[i + 3]);
          i += 3;
          break;
        case 'x':
          a->mask_given = 1;
          need(i, 1, " option -x needs one parameter");
          // A name as long as the buffer is refused too, since strcpy also needs room for the
          // closing NUL.
          if (std::strlen(argv[i + 1]) >= sizeof a->mask_name)
            perrScale("name of mask image longer than 51 characters");
          std::strcpy(a->mask_name, argv[++i]);
          break;
        default: perrScale("unrecognised option");
      }
    }
  }
}
