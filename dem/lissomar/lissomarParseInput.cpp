// lissomar: settings, usage text and option parsing. The run parses its
// command line in main with parseOptions; lissomarParseInput is the older
// parser, kept beside it.
#include "lissomar.h"

#include "dem/lib/log_utils.h"
#include "dem/lib/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Fills ARGS from the command line, defaults first and then the fields of each option given.
// initArgs has to come before parseOptions, which looks at the default output type to decide how
// -f is read and hands the name and revision texts to printVersion. Values are stored without
// being checked against each other or the input, and the file names stay in argv. The older entry
// point adds checks on the argument count and then shares the same loop.
void initArgs(ARGS* a) {
  *a = ARGS();
  a->write_big_endian = isBigEndian();
  snprintf(a->name, sizeof a->name, "lissomar");
  snprintf(a->revision, sizeof a->revision, "$Revision: 1.10 $");
  snprintf(a->date, sizeof a->date, "$Date: 2007/11/23 14:59:23 $");
}

void usage(const char* formats) {
  const char* lines[] = {"\n SYNTAX:  lissomar <input> [-options] <output>\n",
                         " Option -w is for window selection sul lul slr llr",
                         " Option -a is for area selection   sc  lc  ssiz lsiz",
                         " Option -s is for subset selection sul lul ssiz lsiz",
                         " Option -p is to indicate map coordinate input",
                         " Option -i is to define values of invalid input pixels",
                         " Option -o to define values of invalid output pixels",
                         " Option -l is to strip existing look up table",
                         " Option -u is to add/update lookup table (0=identity,1=special)",
                         " Option -d is to transfer 24 bit band to 8 bit output",
                         " Option -c is to give non-default output depth",
                         " Option -f is to give non-default output file format",
                         formats,
                         " Option -g is to give geoid undulation for DTED annotation",
                         " Option -version prints versioning info",
                         " Defaults: copy complete input file\n"};
  for (const char* l : lines) puts(l);
}

// Steps by one, two or five arguments and stops before argv[argc - 1], so the output name is not
// read as an option. After the long names, the second character alone picks the option: -window
// acts as -w.
void parseOptions(int argc, char** argv, ARGS* a, FormatLetters letters) {
  const int last = argc - 1;
  int i = 2;
  while (i < last) {
    const char* o = argv[i];
    if (o[0] != '-') perr("wrong usage (no - sign in front of option)");
    // The long names are tested before the switch, where -lsl and -little would otherwise pass as
    // -l and strip the colour map.
    if (strstr(o, "-lsl")) {
      a->lsl = wholeOption("-lsl", argv[i + 1]);
      i += 2;
      continue;
    }
    if (strstr(o, "-little")) {
      a->write_big_endian = 0;
      ++i;
      continue;
    }
    if (strstr(o, "-big")) {
      a->write_big_endian = 1;
      ++i;
      continue;
    }
    if (strstr(o, "-version")) printVersion(a->name, a->revision, a->date);
    const char* next = argv[i + 1];  // the output name when the option stands last
    switch (o[1]) {
      case 'w':
      case 'a':
      case 's': {
        if (last - i < 4) {
          const std::string msg = std::string(" option -") + o[1] + " needs 4 parameters";
          perr(msg.c_str());
        }
        const char name[] = {'-', o[1], '\0'};
        // Decimal only: a hexadecimal pixel number is no one's intent.
        double* v[4] = {&a->sel_v1, &a->sel_v2, &a->sel_v3, &a->sel_v4};
        // -w, -a and -s share these four values; the flag set after the loop tells how they are to
        // be read.
        for (int k = 0; k < 4; ++k) {
          *v[k] = decimalOption(name, argv[i + 1 + k]);
          a->sel_text[k] = argv[i + 1 + k];
        }
        (o[1] == 'w' ? a->window_sel : o[1] == 'a' ? a->area_sel : a->subset_sel) = 1;
        i += 5;
        continue;
      }
      case 'p':
        a->map_coords = 1;
        ++i;
        continue;
      case 'l':
        a->strip_lut = 1;
        ++i;
        continue;
      case 'i':
        // The flag tells a given 0 from the default 0.
        a->in_inval_given = 1;
        a->in_inval = numberOption("-i", next);
        break;
      case 'o':
        a->out_inval_given = 1;
        a->out_inval = numberOption("-o", next);
        break;
      case 'u':
        a->lut_add = 1;
        a->lut_mode = wholeOption("-u", next);
        break;
      case 'c':
        a->depth_given = 1;
        a->out_depth = wholeOption("-c", next);
        break;
      case 'd':
        a->band_given = 1;
        a->band = wholeOption("-d", next);
        // A band outside 1 to 3 becomes 1 instead of ending the run; the row loop indexes a
        // pixel's three bytes with band - 1.
        if (a->band < 1 || a->band > 3) a->band = 1;
        break;
      case 'g':
        a->geoid_given = 1;
        a->geoid_undulation = wholeOption("-g", next);
        break;
      case 'f':
        // Letters are looked at while the type still has its default; after an earlier -f has set
        // it, a further value goes to wholeOption as it stands.
        if (a->out_type != kOutDerive) {
          a->out_type = wholeOption("-f", next);
          break;
        }
        // The first letter decides, so -f geotiff and -f g are the same.
        switch (next[0]) {
          case 'd': a->out_type = kOutDted; break;
          case 'g': a->out_type = kOutGeoTiff; break;
          case 'a':
            if (letters == FormatLetters::Older) perr("Export to ASCII currently not implemented");
            a->out_type = kOutAscii;
            break;
          case 't':
            if (letters == FormatLetters::Older) perr("Export to TIFF currently not implemented");
            a->out_type = kOutTiff;
            break;
          case 'l':
            if (letters == FormatLetters::Older) perr("Export to ERDAS LAN format currently not implemented");
            // No output kind is tied to this letter: where the older parser does not refuse it,
            // the text goes to wholeOption like a number.
            a->out_type = wholeOption("-f", next);
            break;
          default: a->out_type = wholeOption("-f", next);
        }
        break;
      default: perr("unrecognised option");
    }
    // Reached by the options that take one value; the others have moved i themselves.
    i += 2;
  }
}


void lissomarParseInput(int argc, char** argv, ARGS* a) {
  if (argc < 2) {
    usage("           (0,1,99,100,200,101,199,l,d,a,t,g)");
    exit(-1);
  }
  // A lone argument is accepted just for -version, as a run needs both an input and an output
  // name.
  if (argc == 2) {
    if (strstr(argv[1], "-version")) printVersion(a->name, a->revision, a->date);
    perr("wrong usage - please type lissomar to find out correct usage");
  }
  parseOptions(argc, argv, a, FormatLetters::Older);
}
