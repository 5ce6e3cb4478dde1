// ortelan: run arguments, usage and command line.
#include "ortelan.h"

#include "dem/lib/k7mutils.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/options.h"
#include "dem/lib/tool_args.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Copies a parameter into a field, refusing one that does not fit.
void copyField(char* field, size_t room, const char* value, const char* what) {
  const size_t n = std::strlen(value);
  // A field of 17 bytes takes 16 characters, as the terminator needs the last one. The copy below
  // relies on perrf not returning.
  if (n >= room) perrf("%s too long (at most %d characters): %s", what, static_cast<int>(room - 1), value);
  std::memcpy(field, value, n + 1);
}

// Each field passed here must hold kMaxProductName + 1 bytes, since its real size is not known at
// this point.
void copyName(char* field, const char* value, const char* what) {
  copyField(field, kMaxProductName + 1, value, what);
}

// The two forms of a destination geocode over 16 positions.
void geocodeForms(ARGS* a) {
  // Built in local arrays because the text being read is itself one of the two targets. Input is
  // cut or padded to 16 positions: "viz-geo" gives "VIZ-GEO" padded with underscores in arg and
  // "VIZ GEO" padded with blanks in code.
  char arg[17], code[17];
  size_t n = std::strlen(a->dest_geocode_arg);
  for (size_t i = 0; i < 16; ++i) {
    // The cast to unsigned char matters: iscntrl and toupper are undefined for negative values,
    // which a plain char above 127 may have.
    const unsigned char c = i < n ? static_cast<unsigned char>(a->dest_geocode_arg[i]) : ' ';
    const bool blank = c == ' ' || std::iscntrl(c);
    arg[i] = blank ? '_' : static_cast<char>(std::toupper(c));
    code[i] = blank || c == '-' || c == '_' ? ' ' : static_cast<char>(std::toupper(c));
  }
  arg[16] = code[16] = '\0';
  std::memcpy(a->dest_geocode_arg, arg, 17);
  std::memcpy(a->dest_geocode, code, 17);
}

// A unit is known by the code it contains, so that lower-case spellings
// ("metres") become their code; one with an upper-case code stays as
// written and must fit the field.
void setUnit(ARGS* a, const char* u) {
  const char* codes[] = {"DE", "de", "SE", "se", "ME", "me"};
  bool known = false;
  for (const char* c : codes) known = known || std::strstr(u, c);
  if (!known) perr("ERROR: Given destination units not supported");
  if (std::strstr(u, "me"))
    std::strcpy(a->dest_unit, "ME");
  else if (std::strstr(u, "de"))
    std::strcpy(a->dest_unit, "DE");
  else if (std::strstr(u, "se"))
    std::strcpy(a->dest_unit, "SE");
  else
    copyField(a->dest_unit, sizeof a->dest_unit, u, "destination unit");
}

void checkResolutions(const COORD* f) {
  // The limit also refuses zero and negative spacings; ortelanCalcImageSize divides by its
  // spacings.
  if (f->res_e < 1e-6 || f->res_n < 1e-6) perr("ERROR: Given resolutions too small");
}

// Checks the method by the code it contains and rewrites lower-case spellings in place, "bl"
// becoming "BI" like "bi". Text with only an upper-case code stays as typed.
void checkMethod(ARGS* a) {
  char* m = a->method;
  const char* codes[] = {"NN", "nn", "BI", "bi", "BL", "bl", "CC", "cc"};
  bool known = false;
  for (const char* c : codes) known = known || std::strstr(m, c);
  if (!known) perr("ERROR: Given resampling method not supported");
  if (std::strstr(m, "nn"))
    std::strcpy(m, "NN");
  else if (std::strstr(m, "bi") || std::strstr(m, "bl"))
    std::strcpy(m, "BI");
  else if (std::strstr(m, "cc"))
    std::strcpy(m, "CC");
}

void usage() {
  const char* lines[] = {
      "\n SYNTAX:  ortelan <k7m data bases> [-options] <output>\n",
      " Option -l defines source pixel spacing",
      " Option -t defines source data type",
      " Option -c names colayer COV along with DEM",
      " Option -cov names colayer COVMAP along with DEM",
      " Option -h names colayer HEM along with DEM",
      " Option -d specifies destination system parameters",
      " Option -a defines destination area in destination coordinates ulea ulno lrea lrno",
      " Option -o defines invalid value in output image",
      " Option -f forces float value output after resampling",
      " Option -x forces fast exit after input area test",
      " Option -tif to force output in geotiff",
      " Option -version prints versioning info",
      " Defaults: -l 1 -t DEM -d VIZ_GEO_________ SE 1 1 -m BI -lsl 1\n",
  };
  printUsage(lines, sizeof lines / sizeof lines[0]);
  exit(-1);
}

}  // namespace

// Has to run before ortelanParseInput, which counts on db_count, the program name and the
// allocated db_names. Each call allocates a new list that freeArgs must release.
void initArgs(ARGS* a) {
  a->float_out = 0;
  a->inval_given = 0;
  a->spacing_given = 0;
  a->hem_flag = 0;
  a->cov_flag = 0;
  a->covmap_flag = 0;
  a->lsl = 1;
  a->fast_exit = 0;
  a->qma = 0;
  a->tif = 0;
  std::strcpy(a->dest_geocode, "VIZ GEO         ");
  std::strcpy(a->dest_unit, "SE");
  a->inval = -32767.0;
  std::strcpy(a->src_geocode, "VIZ TM  UT30");
  std::strcpy(a->src_unit, "DE");
  std::strcpy(a->spacing, "1");
  std::strcpy(a->best_spacing, "1");
  std::strcpy(a->data_type, "DEM");
  // The same geocode as dest_geocode above, with underscores for blanks; the two defaults must be
  // changed together.
  std::strcpy(a->dest_geocode_arg, "VIZ_GEO_________");
  std::strcpy(a->method, "BI");
  a->output[0] = '\0';
  // These names matter even without -h or -c: ortelanExtractData builds its mosaic and result
  // names from them in every run.
  std::strcpy(a->hem_file, "hem.sras");
  std::strcpy(a->cov_file, "cov.sras");
  std::strcpy(a->covmap_file, "covmap.sras");
  a->ref_file[0] = '\0';
  a->output_tif[0] = a->hem_tif[0] = a->cov_tif[0] = a->covmap_tif[0] = '\0';
  a->covmap_legend[0] = '\0';
  a->db_count = 0;
  a->db_names = char_array(kMaxDataBases, kNameRoom);
  for (int i = 0; i < kMaxDataBases; ++i) a->db_names[i][0] = '\0';
  std::strcpy(a->prog_name, "ortelan");
  std::strcpy(a->revision, "$Revision: 2.20 $");
  std::strcpy(a->date, "$Date: 2007/11/23 15:53:19 $");
}

void freeArgs(ARGS* a) {
  // The count has to be the one used for the allocation in initArgs.
  freeNames(a->db_names, kMaxDataBases);
  a->db_names = nullptr;
}

// Reads the command line in three parts: data base names up to the first argument with a leading
// '-', then options, and the last argument as output. In "ortelan A B -h hem out" the data bases
// are A and B and the option loop starts at index 3. Checks that combine options come after the
// loop, because options may stand in any order. The frame is written only by -D, -a and -d, so its
// initial values must come from the caller.
void ortelanParseInput(int argc, char** argv, ARGS* a, COORD* frame) {
  if (argc < 2) usage();
  if (argc == 2) lonelyArgument(argv[1], a->prog_name, a->revision, a->date);
  const int last = argc - 1;
  int i = 1;
  // Stops before the last argument, so the output is not taken for a data base.
  for (; i < last && argv[i][0] != '-'; ++i) {
    if (a->db_count == kMaxDataBases) perrf("more than %d source data bases", kMaxDataBases);
    copyField(a->db_names[a->db_count++], kNameRoom, argv[i], "data base name");
  }
  // The number of parameters that follow option i, the output counted.
  auto need = [&](int count, const char* message) {
    if (i + count > last) perr(message);
  };
  for (; i < last; ++i) {
    const char* o = argv[i];
    if (o[0] != '-') perr("wrong usage (no - sign in front of option)");
    // The long options are tested before the switch on the second letter; otherwise -lsl, -tif,
    // -swap and -cov would be read as -l, -t, -s and -c.
    if (std::strstr(o, "-lsl")) {
      // The output may be its value, so one always follows.
      a->lsl = wholeOption("-lsl", argv[++i]);
    } else if (std::strstr(o, "-qma")) {
      a->qma = 1;
    } else if (std::strstr(o, "-tif")) {
      a->tif = 1;
    } else if (std::strstr(o, "-swap")) {
    } else if (std::strstr(o, "-version")) {
      printVersion(a->prog_name, a->revision, a->date);
    } else if (std::strstr(o, "-cov")) {
      need(1, " option -cov needs one parameter");
      a->covmap_flag = 1;
      copyName(a->covmap_file, argv[++i], "name of colayer COVMAP");
    } else {
      switch (o[1]) {
        case 'D': {
          need(1, " option -D needs one parameter");
          copyField(a->ref_file, kNameRoom, argv[++i], "reference file name");
          char geocode[17], unit[3];
          // Geocode, unit and frame all come from the reference file. Options are applied in
          // order, so a later -a or -d overrides what was read here.
          extractParas(a->ref_file, geocode, unit, frame);
          std::memcpy(a->dest_geocode_arg, geocode, 17);
          geocodeForms(a);
          setUnit(a, unit);
          checkResolutions(frame);
          break;
        }
        case 'a':
          need(4, " option -a needs 4 parameters");
          // The values are taken by advancing i, so a negative coordinate such as -12.5 is not
          // mistaken for an option.
          frame->ul_e = numberOption("-a", argv[++i]);
          frame->ul_n = numberOption("-a", argv[++i]);
          frame->lr_e = numberOption("-a", argv[++i]);
          frame->lr_n = numberOption("-a", argv[++i]);
          break;
        case 'c':
          need(1, " option -c needs one parameter");
          a->cov_flag = 1;
          copyName(a->cov_file, argv[++i], "name of colayer COV");
          break;
        case 'd': {
          need(4, " option -d needs 4 parameters");
          copyField(a->dest_geocode_arg, sizeof a->dest_geocode_arg, argv[++i], "destination geocode");
          const char* unit = argv[++i];
          frame->res_e = numberOption("-d", argv[++i]);
          frame->res_n = numberOption("-d", argv[++i]);
          geocodeForms(a);
          setUnit(a, unit);
          checkResolutions(frame);
          break;
        }
        case 'e':
          need(4, " option -e needs four parameters");
          // The parameters are stepped over without effect, as with -g, -n and -s, so that the
          // loop does not meet them as options.
          i += 4;
          break;
        case 'f': a->float_out = 1; break;
        case 'g':
          need(2, " option -g needs two parameters");
          i += 2;
          break;
        case 'h':
          need(1, " option -h needs one parameter");
          a->hem_flag = 1;
          copyName(a->hem_file, argv[++i], "name of colayer HEM");
          break;
        case 'l':
          need(1, " option -l needs one parameter");
          a->spacing_given = 1;
          copyField(a->spacing, sizeof a->spacing, argv[++i], "spacing code");
          break;
        case 'm':
          need(1, " option -m needs one parameter");
          copyField(a->method, sizeof a->method, argv[++i], "resampling method");
          checkMethod(a);
          break;
        case 'n':
          need(2, " option -n needs two int parameters");
          i += 2;
          break;
        case 'o':
          need(1, " option -o needs one parameter");
          a->inval_given = 1;
          a->inval = numberOption("-o", argv[++i]);
          break;
        case 's':
          need(2, " option -s needs two parameters");
          i += 2;
          break;
        case 't':
          need(1, " option -t needs one parameter");
          copyField(a->data_type, sizeof a->data_type, argv[++i], "data type");
          break;
        case 'x': a->fast_exit = 1; break;
        default: perr("unrecognised option");
      }
    }
  }
  copyName(a->output, argv[last], "output file name");
  // Fast exit raises the level to at least 2, so the messages tied to that level appear.
  if (a->fast_exit == 1 && a->lsl <= 1) a->lsl = 2;
  const bool dem = std::strstr(a->data_type, "DEM") != nullptr;
  // DEM is the default type, so a run without -t must name its HEM with -h.
  if (dem && a->hem_flag == 0) perr("colayer HEM required for data type DEM");
  if (a->hem_flag == 1 && !dem) perr("colayer HEM allowed with data type DEM only");
  if (a->cov_flag == 1 && !dem) perr("colayer COV allowed with data type DEM only");
  if (a->covmap_flag == 1 && !dem) perr("colayer COVMAP allowed with data type DEM only");
  // -qma implies GeoTIFF output, as if -tif had been given.
  if (a->qma == 1) a->tif = 1;
  // The mosaicking job holds the invalid value in 16 bits.
  const double invalid = std::trunc(a->inval);
  if (a->inval_given && dem && a->db_count > 1 && !(invalid >= -32768.0 && invalid <= 32767.0))
    perrf("invalid value %f does not fit the 16 bits of the mosaicking job", a->inval);
  // The mosaicking job names a single coverage tile, the COVMAP when both
  // are asked for, and the mosaicking step refuses the pair: refused here,
  // before any data base is unpacked.
  if (dem && a->db_count > 1 && a->cov_flag == 1 && a->covmap_flag == 1)
    perr("colayers COV and COVMAP together need a single source data base (the mosaicking makes one of them)");
}
