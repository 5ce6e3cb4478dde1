/*
 * Turns the command line into the ARGS record that the other functions work from. initArgs has to
 * run first, because gravumoParseInput overwrites just the fields whose options are present and
 * takes the version texts from the record. The parser walks the words between the input and the
 * output name; each option consumes its own values, and a bad word ends in perr.
 * gravumoCheckParams then prints the settings and turns spacings given in seconds into degrees.
 */
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dem/gravumo/gravumo.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/options.h"

void initArgs(ARGS* a) {
  // Fields not set below start as 0, among them the flags that tell a value the user typed from a
  // default.
  std::memset(a, 0, sizeof *a);
  a->apply_ellipsoid = 1;
  a->lsl = 1;
  a->map_coords = 1;
  // Padding to 16 characters gives the default the same shape as a -d value, so that
  // replaceGeographic can match the trailing blanks.
  std::snprintf(a->dest_geocode, sizeof a->dest_geocode, "%-16s", "VIZ GEO");
  std::snprintf(a->dest_units, sizeof a->dest_units, "SE");
  a->dest_res_x = a->dest_res_y = 1.0;
  std::snprintf(a->method, sizeof a->method, "BI");
  a->in_inval = -32767;
  a->out_inval = -32767;
  // gravumoSetupTrafo leaves this value alone when no shorter path fits, so it has to start as the
  // full chain.
  a->trafo_mode = 3;
  a->write_big_endian = isBigEndian();
  a->program_name = "gravumo";
  a->revision_text = "$Revision: 2.16 $";
  a->date_text = "$Date: 2007/11/19 09:37:15 $";
}

void usage() {
  const char* lines[] = {"\n SYNTAX:  gravumo <input> [-options] <output>\n",
                         " Option -d is for destination system,units,spacings",
                         " Option -w is for window selection sul lul slr llr",
                         " Option -p is to indicate pixel coordinate (of the source map) input",
                         " Option -a is for output area selection ulea ulno lrea lrno",
                         " Option -m is to define resampling method NN,BI,CC",
                         " Option -h is to add given constant height to output",
                         " Option -e is to ignore height difference of ellipsoids",
                         " Option -i is to give value of invalids",
                         " Option -o is to give output value of invalids",
                         " Option -f is to force float values as output",
                         " Option -x is to force fast exit after input area test",
                         " Option -version prints versioning info",
                         " Defaults: -d VIZ_TM__UT30WG84 SE 1 1 -m BI -h 0\n"};
  for (const char* l : lines) std::puts(l);
}

namespace {

// The text of a value that must fit a field of width characters; longer
// values end the run with the option's message.
void copyField(char* field, size_t width, const char* value, const char* message) {
  // A value of exactly width characters passes, so the field must have room for width + 1 bytes.
  if (std::strlen(value) > width) perr(message);
  // Clearing the whole field ends the text with a zero and leaves zeros behind a short value,
  // which the -d case turns into blanks.
  std::memset(field, 0, width + 1);
  std::memcpy(field, value, std::strlen(value));
}

}  // namespace

void gravumoParseInput(int argc, char** argv, ARGS* a) {
  if (argc == 2) {
    if (std::strcmp(argv[1], "-version") == 0) printVersion(a->program_name, a->revision_text, a->date_text);
    perr("wrong usage - just type gravumo to find out correct usage");
  }
  const int out = argc - 1;  // the output name counts as a value word
  // Keeps the last of n values inside argv: with argc 8, a -d at index 3 reaches index 7 and
  // passes, at index 4 it is refused.
  auto need = [&](int i, int n, const char* msg) {
    if (i + n > out) perr(msg);
  };
  for (int i = 2; i < out; ++i) {
    const char* o = argv[i];
    if (o[0] != '-') perr("wrong usage (no - sign in front of option)");
    // The word options are tested before the switch, which looks at the second character alone and
    // would refuse -lsl, -big and -little as unrecognised.
    if (std::strstr(o, "-lsl")) {
      a->lsl = wholeOption("-lsl", argv[++i]);
      continue;
    }
    if (std::strstr(o, "-big")) {
      a->write_big_endian = 1;
      continue;
    }
    if (std::strstr(o, "-little")) {
      a->write_big_endian = 0;
      continue;
    }
    if (std::strstr(o, "-version")) printVersion(a->program_name, a->revision_text, a->date_text);
    switch (o[1]) {
      case 'd': {
        need(i, 4, " option -d needs 4 parameters");
        a->dest_given = 1;
        copyField(a->dest_geocode, 16, argv[i + 1], "ERROR: Given destination system too long");
        // Brings the name to blank-separated upper case: viz_tm__ut30wg84 becomes VIZ TM
        // UT30WG84, and a short name is filled with blanks. The unsigned reference keeps the
        // arguments of iscntrl and toupper in their valid range.
        for (int c = 0; c < 16; ++c) {
          unsigned char& ch = reinterpret_cast<unsigned char&>(a->dest_geocode[c]);
          if (ch == 0) ch = ' ';
          if (ch == '-' || ch == '_' || std::iscntrl(ch)) ch = ' ';
          ch = static_cast<unsigned char>(std::toupper(ch));
        }
        a->dest_geocode[16] = '\0';
        const char* unitsMsg = "ERROR: Given destination units not supported";
        copyField(a->dest_units, 2, argv[i + 2], unitsMsg);
        const char* u = a->dest_units;
        // The field holds at most two characters, so each strstr is a test for equality, and a
        // mixed spelling such as Me is refused. Upper case matters because gravumoSetupTrafo and
        // the transformations compare the first letter with M and D.
        if (std::strstr(u, "me"))
          std::strcpy(a->dest_units, "ME");
        else if (std::strstr(u, "de"))
          std::strcpy(a->dest_units, "DE");
        else if (std::strstr(u, "se"))
          std::strcpy(a->dest_units, "SE");
        else if (!std::strstr(u, "ME") && !std::strstr(u, "DE") && !std::strstr(u, "SE"))
          perr(unitsMsg);
        a->dest_res_x = numberOption("-d", argv[i + 3]);
        a->dest_res_y = numberOption("-d", argv[i + 4]);
        // The negated comparisons also refuse a spacing that is not a number. Zero and negative
        // ones must not pass either, since the spacings later divide the frame size.
        if (!(a->dest_res_x >= 1e-6) || !(a->dest_res_y >= 1e-6)) perr("ERROR: Given resolutions too small");
        i += 4;
        break;
      }
      case 'm': {
        need(i, 1, " option -m needs one parameter");
        const char* msg = "ERROR: Given resampling method not supported";
        copyField(a->method, 2, argv[++i], msg);
        const char* m = a->method;
        // BL in capitals is kept as typed; that works because interpolated looks at the first
        // letter only.
        if (std::strstr(m, "nn"))
          std::strcpy(a->method, "NN");
        else if (std::strstr(m, "bi") || std::strstr(m, "bl"))
          std::strcpy(a->method, "BI");
        else if (std::strstr(m, "cc"))
          std::strcpy(a->method, "CC");
        else if (!std::strstr(m, "NN") && !std::strstr(m, "BI") && !std::strstr(m, "BL") && !std::strstr(m, "CC"))
          perr(msg);
        break;
      }
      case 'a':
      case 'w': {
        need(i, 4, o[1] == 'a' ? " option -a needs 4 parameters" : " option -w needs 4 parameters");
        (o[1] == 'a' ? a->area_given : a->window_given) = 1;
        // Both options fill the same four corners, which is why they are refused together after
        // the loop. Skipping the values keeps a negative coordinate from being read as an option.
        for (int c = 0; c < 4; ++c) a->corners[c] = numberOption(o[1] == 'a' ? "-a" : "-w", argv[i + 1 + c]);
        i += 4;
        break;
      }
      case 'h':
        need(i, 1, " option -h needs one parameter");
        a->height_offset = numberOption("-h", argv[++i]);
        break;
      case 'i':
        need(i, 1, " option -i needs one parameter");
        a->in_inval_given = 1;
        a->in_inval = numberOption("-i", argv[++i]);
        break;
      case 'o':
        need(i, 1, " option -o needs one parameter");
        a->out_inval_given = 1;
        a->out_inval = numberOption("-o", argv[++i]);
        break;
      case 'e': a->apply_ellipsoid = 0; break;
      case 'f': a->force_float = 1; break;
      // Matters for -w alone, whose corners are then column and row numbers.
      case 'p': a->map_coords = 0; break;
      case 'x': a->fast_exit = 1; break;
      default: perr("unrecognised option");
    }
  }
  if (a->area_given && a->window_given) perr("options -w and -a are exclusive");
}

void gravumoCheckParams(ARGS* a) {
  printf("    Parameters: destination geocode %s  units %s\n", a->dest_geocode, a->dest_units);
  printf("                spacings x,y %f %f  method %s\n", a->dest_res_x, a->dest_res_y, a->method);
  printf("                height offset %f  ellipsoid heights %d  float output %d\n", a->height_offset,
         a->apply_ellipsoid, a->force_float);
  // An arc second is 1/3600 degree, so the default spacing of 1 becomes about 0.000278. Changing
  // the unit together with the spacings keeps a second call from dividing again.
  if (std::strstr(a->dest_units, "SE")) {
    a->dest_res_x /= 3600.0;
    a->dest_res_y /= 3600.0;
    std::strcpy(a->dest_units, "DE");
  }
}
