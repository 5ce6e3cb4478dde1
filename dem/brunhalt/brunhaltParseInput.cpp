// brunhalt: settings, usage and command line.
#include "dem/brunhalt/brunhalt.h"

#include "dem/lib/log_utils.h"
#include "dem/lib/options.h"
#include "dem/lib/tool_args.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Must run before brunhaltParseInput, which writes only the fields whose options are given and
// reads the name and revision texts set here. The memset leaves each flag and both invalid values
// at 0, so ARGS has to stay plain data.
void initArgs(ARGS* a) {
  std::memset(a, 0, sizeof *a);
  a->lsl = 1;
  a->azimuth_inner = 1;
  a->product_type = 1;
  a->flat_limit = 1;
  a->gradient_method = 3;
  a->height_min = -32767;
  a->height_max = 32767;
  // At 30 degrees the light vector has length 2, so the offset is 150 - 255 / 2 = 22.5 and a level
  // pixel gets 255 * 0.5 + 22.5 = 150.
  a->elevation = 30;
  a->azimuth = 315;
  a->oversize = 1;
  a->azimuth_upper = 360;
  a->azimuth_lower = 1;
  a->big_endian = isBigEndian();
  snprintf(a->prog_name, sizeof a->prog_name, "brunhalt");
  snprintf(a->revision, sizeof a->revision, "$Revision: 1.10 $");
  snprintf(a->date, sizeof a->date, "$Date: 2007/11/20 08:03:57 $");
}

namespace {

void usage() {
  const char* lines[] = {" \n SYNTAX: brunhalt <input> [-option] <output>\n",
                         " Option -t is to define type of processing",
                         "           1=illumination, 2=slope, 3=aspect",
                         "           4=, 5=, 6=, 7=, 8=monotony, 9=statistics",
                         " Option -i is to define values of invalid input pixels",
                         " Option -o is to define values of invalid output pixels",
                         " Option -h is to define valid height range",
                         " Option -g is to define gradient method + oversize value",
                         " Option -e is to define illumination direction",
                         " Option -a is to define azimuth range to be processed only",
                         " Option -c is to give critical height diff for flat area",
                         " Option -k is to keep input file type (incl. footer)",
                         " Option -s is to force short value output",
                         " Option -f is to force float value output",
                         " Option -version prints versioning info",
                         " Defaults: -t 1 -h 32767 -32767 -g 3 1.0 -e 30.0 315.0 -a 360 1 1 -c 1\n"};
  printUsage(lines, sizeof lines / sizeof lines[0]);
}

}  // namespace

void brunhaltParseInput(int argc, char** argv, ARGS* a) {
  if (argc < 2) {
    usage();
    exit(0);
  }
  if (argc == 2) lonelyArgument(argv[1], a->prog_name, a->revision, a->date);
  // Option values may run up to the output name, which then counts as one
  // of them.
  auto need = [&](int i, int n, const char* text) {
    if (i + n > argc - 1) perr(text);
  };
  // The first and last arguments are the input and output names and are not read as options. Each
  // case moves i onto its last value, so the loop's increment lands on the next option.
  for (int i = 2; i <= argc - 2; ++i) {
    const char* o = argv[i];
    if (o[0] != '-') perr("wrong usage (no - sign in front of option)");
    if (commonOption(argc, argv, &i, &a->lsl, &a->big_endian, a->prog_name, a->revision, a->date)) continue;
    switch (o[1]) {
      case 'a':
        // Besides the range, this flag takes the pixel pass off its whole-row path; without it
        // types 0 to 2 test a fixed aspect of 180.
        a->azimuth_given = 1;
        need(i, 3, " option -a needs three parameters");
        a->azimuth_upper = numberOption("-a", argv[i + 1]);
        a->azimuth_lower = numberOption("-a", argv[i + 2]);
        // Below 1 the range is turned inside out: "-a 300 60 0" keeps aspects above 300 or up to
        // 60, the sector around north.
        if (wholeOption("-a", argv[i + 3]) < 1) a->azimuth_inner = 0;
        i += 3;
        break;
      case 'c':
        need(i, 1, " option -c needs one int parameter");
        a->flat_limit = wholeOption("-c", argv[++i]);
        break;
      case 'e':
        need(i, 2, " option -e needs two parameters");
        a->elevation = numberOption("-e", argv[i + 1]);
        a->azimuth = numberOption("-e", argv[i + 2]);
        i += 2;
        break;
      // Float output wins when -s is given too. With neither, aspects are scaled by 0.7083 to fit
      // 8 bits, 360 becoming 255.
      case 'f': a->float_output = 1; break;
      case 'g': {
        a->gradient_given = 1;
        need(i, 2, " option -g needs two parameters");
        // Whole methods beyond those of an int are "any other method" too.
        const double method = std::trunc(numberOption("-g", argv[i + 1]));
        // The bound is tested before the cast, since converting a double beyond the int range is
        // undefined. 2.9 gives method 2; methods other than 1 and 2 use the Sobel gradients.
        a->gradient_method = std::fabs(method) < 1e9 ? static_cast<int>(method) : 3;
        a->oversize = numberOption("-g", argv[i + 2]);
        // The gradient spacings are divided by the oversize, so zero and negative values are
        // raised to keep that division valid.
        if (a->oversize < 0.001) a->oversize = 0.001;
        i += 2;
        break;
      }
      case 'h':
        need(i, 2, " option -h needs two parameters");
        // The maximum comes first; both bounds count as valid heights.
        a->height_max = numberOption("-h", argv[i + 1]);
        a->height_min = numberOption("-h", argv[i + 2]);
        i += 2;
        break;
      case 'i':
        a->in_inval_given = 1;
        need(i, 1, " option -i needs ont parameter");
        a->in_inval = numberOption("-i", argv[++i]);
        break;
      case 'k': a->keep_type = 1; break;
      case 'o':
        a->out_inval_given = 1;
        need(i, 1, " option -o needs one parameter");
        a->out_inval = numberOption("-o", argv[++i]);
        break;
      case 's': a->short_output = 1; break;
      case 't':
        need(i, 1, " option -t needs one int parameter");
        // Type 0, absent from the usage text, passes heights within the aspect range; types
        // without a pass fill the output with the invalid value.
        a->product_type = wholeOption("-t", argv[++i]);
        break;
      default: perr("unrecognised option");
    }
  }
}
