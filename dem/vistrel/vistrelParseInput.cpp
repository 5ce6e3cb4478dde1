// vistrel: settings, usage and command line.
#include "dem/vistrel/vistrel.h"

#include "dem/lib/log_utils.h"
#include "dem/lib/options.h"
#include "dem/lib/tool_args.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

// Exactly 16 characters: the legend draws no more.
const char* const kDefaultAuthor = "Produced by iqov";

// Runs before vistrelParseInput, which overwrites just the fields the command line names. The
// memset puts the given flags at 0, so later steps can tell a default from a value the user typed.
void initArgs(ARGS* a) {
  std::memset(a, 0, sizeof *a);
  a->type = 2;
  a->cmap = 2;
  a->lnum = 23;
  a->snum = 6;
  a->grad = 3;
  a->out_inval = 231;
  a->out_bits = 24;
  a->lsl = 1;
  // These limits stay in force until -h, the input footer or the height statistics replace them.
  a->lolimit = -32767.0;
  a->hilimit = 32767.0;
  a->ice = 2000.0;
  a->sea = 0.0;
  a->fak1 = 1.0;
  a->fak2 = 0.0;
  a->sele = 30.0;
  a->sazi = 315.0;
  a->oversize = 5.0;
  // The memset would leave 0, which is standard input. With -1 for not open, vistrel can close the
  // optional inputs by testing for >= 0.
  a->fd_in = a->fd_add = a->fd_mask = -1;
  a->in_path = a->add_path = a->mask_path = "";
  snprintf(a->prog_name, sizeof a->prog_name, "vistrel");
  snprintf(a->revision, sizeof a->revision, "$Revision: 1.4 $");
  snprintf(a->date, sizeof a->date, "$Date: 2007/11/05 15:00:27 $");
  a->big_endian = isBigEndian();
}

namespace {

// Handed to startCommandLine as a callback. The last line spells out the defaults as plain text,
// so a change in initArgs has to be repeated there.
void usage() {
  const char* lines[] = {" \n SYNTAX: vistrel <input> [-option] <output>\n",
                         " Option -t is to define type of processing",
                         "           0=color, 1=intens, 2=shade, 3=1+2, 4+1+2sea, 5=IHS",
                         " Option -c is to define type of color table to be applied",
                         "           0=copy,1=temp,2=atlas,3=rainbow,4=fringe,5=class",
                         " Option -n is to define nr of atlas land/sea colors to be used",
                         " Option -h is to define valid height range",
                         " Option -s is to define height range from ice- to sea-level",
                         " Option -g is to define gradient method and oversize value",
                         " Option -e is to define illumination direction and factors",
                         " Option -i is to define values of invalid input pixels",
                         " Option -o is to give value of invalids in output image",
                         " Option -x is to give name of additional intensity image",
                         " Option -y is to give name of additional true color image",
                         " Option -m is to give name of additional water mask image",
                         " Option -a is to give name of additional mask image",
                         " Option -f is to fill invalids with additional image values",
                         " Option -b is to force 8 bit output with LUT",
                         " Option -k is to keep input file type (incl. footer)",
                         " Option -l is to provoke creation of (dummy) map legend",
                         " Option -version prints versioning info",
                         " Options -H,-S,-O,-U for non-default headline, site, source, units",
                         " Defaults: -t 2 -c 2 -n 23 6 -g 3 5.0 -e 30.0 315.0 1.0 0.0 -o 231 -lsl 1\n"};
  printUsage(lines, sizeof lines / sizeof lines[0]);
}

// A text option's value into its field: cut, underscores as blanks.
void setText(char* field, size_t room, const char* text) {
  // One byte is kept for the terminator: a field of 8 takes 7 characters and drops the rest. A
  // room of 0 would wrap round to a huge size, so the field must have at least one byte.
  const size_t n = std::min(std::strlen(text), room - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
  // Lets a text of several words travel as one argument: North_Sea becomes North Sea. The change
  // is made in the copy, so argv keeps its underscores.
  std::replace(field, field + n, '_', ' ');
}

// The descriptor handed back stays open for the whole run; vistrel closes it after the output is
// committed.
int openOrStop(const char* path, const char* message) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) perr(message);
  return fd;
}

}  // namespace

// Expects the input name first, the output name last and the options between them. The loop just
// records values and flags, because options come in free order; combinations are judged after it.
// The output name is not stored: vistrel takes it from the last argument itself.
void vistrelParseInput(int argc, char** argv, ARGS* a) {
  startCommandLine(argc, argv, usage, 0, a->prog_name, a->revision, a->date);
  a->in_path = argv[1];
  a->fd_in = openOrStop(argv[1], "input file not found");
  // A parameter may be the output name: it is present when it is an
  // argument at all.
  auto need = [&](int i, int n, const char* text) {
    // With argc 6 and an option at index 4, one parameter reaches index 5 and passes, while two
    // would need index 6 and stop the run.
    if (i + n > argc - 1) perr(text);
  };
  // The last argument is left out as the output name. Each case must leave i on the last parameter
  // it used, since the loop then steps on to the next option.
  for (int i = 2; i <= argc - 2; ++i) {
    const char* o = argv[i];
    if (o[0] != '-') perr("wrong usage (no - sign in front of option)");
    // Tried before the switch, which looks at one letter only: a longer name such as -lsl would
    // land in the case for -l there.
    if (commonOption(argc, argv, &i, &a->lsl, &a->big_endian, a->prog_name, a->revision, a->date)) continue;
    switch (o[1]) {
      case 't':
        need(i, 1, " option -t needs one parameter");
        a->type = wholeOption("-t", argv[++i]);
        break;
      case 'c': {
        need(i, 1, " option -c needs one parameter");
        const char* v = argv[++i];
        // A number names a built-in table; anything else a table file.
        if (std::isdigit(static_cast<unsigned char>(v[0]))) {
          // The first character alone decides, so a table file whose name starts with a digit
          // needs a path in front, such as ./9.lut.
          a->cmap = wholeOption("-c", v);
          // 6 is the internal mark for a table read from a file, set below together with lut_file.
          // Typed as a number it would have no file behind it.
          if (a->cmap > 5) perr(" change cmap 6 -> cmap <LUT file name>");
        } else {
          a->lut_file = fopen(v, "r");
          if (!a->lut_file) perr("input LUT file not found");
          a->cmap = 6;
        }
        break;
      }
      case 'n':
        need(i, 2, " option -n needs two int parameters");
        // Counts outside the range are pulled in, not refused: -n 40 9 gives 23 and 6, -n 0 0
        // gives 1 and 0. At least one land colour remains, while the sea colours may be none.
        a->lnum = std::min(23, std::max(1, wholeOption("-n", argv[i + 1])));
        a->snum = std::min(6, std::max(0, wholeOption("-n", argv[i + 2])));
        i += 2;
        break;
      case 'h': {
        need(i, 2, " option -h needs two parameters");
        // Keeps the footer limits and the height statistics in vistrel from replacing the typed
        // range.
        a->range_given = 1;
        const double hi = numberOption("-h", argv[i + 1]), lo = numberOption("-h", argv[i + 2]);
        i += 2;
        a->hilimit = hi;
        a->lolimit = lo;
        // The two heights may come in either order. For -h 10.7 500 the limits become 500 and 10,
        // the smaller one cut to a whole number; -h 500 10.7 keeps 10.7.
        if (lo > hi) {
          a->hilimit = lo;
          a->lolimit = std::trunc(hi);
        }
        break;
      }
      case 's': {
        need(i, 2, " option -s needs two parameters");
        // With this flag vistrel does not derive the ice and sea levels from the statistics; it
        // still clips them to the valid range.
        a->sea_given = 1;
        a->sigw = 1;
        const double ice = numberOption("-s", argv[i + 1]), sea = numberOption("-s", argv[i + 2]);
        i += 2;
        a->ice = ice;
        a->sea = sea;
        if (sea > ice) {
          a->ice = sea;
          a->sea = std::trunc(ice);
        }
        break;
      }
      case 'g':
        need(i, 2, " option -g needs two parameters");
        // Stops vistrel from working out the oversize factor from the raster spacing.
        a->grad_given = 1;
        a->grad = wholeOption("-g", argv[i + 1]);
        // The floor keeps the factor above zero even when 0 is typed.
        a->oversize = std::max(0.001, numberOption("-g", argv[i + 2]));
        i += 2;
        break;
      case 'e':
        need(i, 4, " option -e needs four parameters");
        a->sele = numberOption("-e", argv[i + 1]);
        a->sazi = numberOption("-e", argv[i + 2]);
        a->fak1 = numberOption("-e", argv[i + 3]);
        a->fak2 = numberOption("-e", argv[i + 4]);
        i += 4;
        break;
      case 'i':
        need(i, 1, " option -i needs one parameter");
        // A typed value wins over the footer's invalid value and over the preset for table 4.
        a->inval_given = 1;
        a->in_inval = numberOption("-i", argv[++i]);
        break;
      case 'o':
        need(i, 1, " option -o needs one int parameter");
        a->out_inval = wholeOption("-o", argv[++i]);
        break;
      case 'x':
        need(i, 1, " option -x needs one parameter");
        // Shares add_path and fd_add with -y, so the two cannot serve together; the flags tell
        // which kind of image was opened.
        a->intens_given = 1;
        a->add_path = argv[++i];
        a->fd_add = openOrStop(argv[i], "input intensity file not found");
        break;
      case 'y':
        need(i, 1, " option -y needs one parameter");
        a->truecolor_given = 1;
        a->add_path = argv[++i];
        a->fd_add = openOrStop(argv[i], "input true color file not found");
        break;
      case 'm':
        need(i, 1, " option -m needs one parameter");
        a->mask_given = 1;
        a->mask_path = argv[++i];
        a->fd_mask = openOrStop(argv[i], "input water mask file not found");
        break;
      case 'a':
        need(i, 1, " option -a needs one parameter");
        a->mask_given = 1;
        // Uses the same path, descriptor and flag as -m. This mark is the difference: with it
        // vistrel keeps mask values 100 and 200 instead of turning them into 2.
        a->addmask = 1;
        a->mask_path = argv[++i];
        a->fd_mask = openOrStop(argv[i], "input mask file not found");
        break;
      case 'f': a->fill = 1; break;
      case 'b': a->out_bits = 8; break;
      case 'k': a->keep_type = 1; break;
      case 'l':
        need(i, 1, " option -l needs one parameter");
        a->legend = 1;
        // Tested before the strcpy, which knows no bound. A name exactly as long as the field is
        // refused too, because the terminator needs a byte.
        if (std::strlen(argv[i + 1]) >= sizeof a->legend_file) perr("legend file name longer than 255 characters");
        std::strcpy(a->legend_file, argv[++i]);
        break;
      case 'L': {
        need(i, 1, " option -L needs one int parameter");
        a->tfak_given = 1;
        a->tfak = wholeOption("-L", argv[++i]);
        const int t = a->tfak;
        if (t != 1 && t != 2 && t != 4 && t != 6 && t != 8) perr(" value following option -L is illegal");
        break;
      }
      case 'H':
        a->title_given = 1;
        // Needs no call of need: the loop holds i at argc - 2 or less, so a next argument exists.
        setText(a->title, sizeof a->title, argv[++i]);
        break;
      case 'S':
        a->site_given = 1;
        setText(a->site, sizeof a->site, argv[++i]);
        break;
      case 'O':
        a->source_given = 1;
        setText(a->source, sizeof a->source, argv[++i]);
        break;
      case 'U':
        a->unit_given = 1;
        setText(a->unit, sizeof a->unit, argv[++i]);
        break;
      default: perr("unrecognised option");
    }
  }
  // Types 0 and 2 work without an additional image. Clearing the flags keeps vistrel from reading
  // one, though its file was already opened and must exist.
  if (a->type == 0 || a->type == 2) a->intens_given = a->truecolor_given = a->fill = 0;
  if (a->type == 5) a->mask_given = 0;
  // Comes after the clearing above, so the flags tested here are the ones that will take effect.
  if ((a->type == 1 || a->type == 3 || a->type == 4) && !a->intens_given) {
    char text[64];
    snprintf(text, sizeof text, "option -x necessary for processing type %d", a->type);
    perr(text);
  }
  if (a->type == 5 && !a->truecolor_given) perr("option -y necessary for processing type 5");
  if (a->intens_given && a->truecolor_given) perr("cannot have options -x and -y at the same time");
  // Table 4 presets -4 without setting inval_given, so a full footer's own invalid value can still
  // replace it.
  if (!a->inval_given && a->cmap == 4) a->in_inval = -4;
}
