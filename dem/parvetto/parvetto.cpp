// parvetto: shows header and footer of raster files, lists values, computes
// file and land coverage statistics, and maintains footers and file types in
// place (header words and footer only, never the pixels).
#include "parvetto.h"

#include "dem/lib/log_utils.h"
#include "dem/lib/options.h"
#include "dem/lib/tool_args.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes one option with its values and applies it to the named raster files one after the other.
// main has parseValues fill a single Run, which processFile then receives read-only, so answers
// typed at the terminal hold for the whole list of files. processFile opens a file through
// openSrf, whose layout data (row length, end of pixels, type word) the other functions depend on,
// then branches on the option letter, shows the result and closes. The editing functions prepare a
// footer record in memory and write it at the end of the pixel data, so pixels are not touched.
struct Run {
  // Sign and letter of the option. It stays empty when the first argument is a file name;
  // processFile then just shows the file information.
  char option[3] = "";
  int first_file = 1;
  double inval = 0;
  // The terminal dialogue does not ask for this, so "S" holds there. footerType looks at the first
  // character alone.
  std::string sign_text = "S";
  char geocode[17] = "                ";
  char unit[3] = "";
  // Corners are in metres or degrees, but sizes and shifts in metres or arc seconds, which is why
  // the code below divides by 3600 for degree footers.
  double ul_n = 0, ul_e = 0, size_n = 0, size_e = 0;
  double shift_n = 0, shift_e = 0;
  double north = 60, south = -56;
  int list_size = 11, list_col = 6, list_row = 6;
  const char* footer_source = nullptr;
  int show_all = 0, raw_type = 0;
};

void usage() {
  const char* lines[] = {" \n SYNTAX: parvetto [option] <filename(s)>\n",
                         " Option -s (in first  place only)  resets client",
                         "           defined srfile types > 99 to 1",
                         " Option +s or +d restore stripped client defined",
                         "           srfile type 1 to 101,199 or 100,200 resp.",
                         "    (file size remains unchanged for -s, +s, +d)\n",
                         " Option -i calculates and displays file statistics",
                         " Option -l lists values around given position",
                         " Option -f creates or updates footer of srfile",
                         " Option -u updates statistics of existing footer",
                         " Option -c corrects coordinates of existing footer",
                         " Option -a is to display complete footer infos",
                         " Option -e is to add given footer to srfiles",
                         " Option -version prints versioning info\n",
                         " Only one option is expected at a parvetto job",
                         " Filename may also include wildcards  * or ?\n"};
  for (const char* l : lines) puts(l);
}

// The geocode in its stored form: 16 characters, upper case, with '-', '_'
// and control characters as blanks.
void normGeocode(const char* in, char* out) {
  // out needs 17 bytes. Longer input is cut at 16 and shorter input padded, so the result has full
  // width: "VIZ-TM--UT32WG84" becomes "VIZ TM  UT32WG84".
  size_t k = 0;
  for (; k < 16 && in[k]; ++k) {
    unsigned char c = static_cast<unsigned char>(in[k]);
    if (c == '-' || c == '_' || c < ' ' || c == 127) c = ' ';
    out[k] = static_cast<char>(toupper(c));
  }
  for (; k < 16; ++k) out[k] = ' ';
  out[16] = '\0';
}

// A lower-case first letter is enough to choose: "m" gives "ME" and "deg" gives "DE". Anything
// else is cut to two characters and kept, so "ME" passes unchanged. out needs 3 bytes, as the
// copies include the zero byte.
void normUnit(const char* in, char* out) {
  if (in[0] == 'm') {
    memcpy(out, "ME", 3);
  } else if (in[0] == 'd') {
    memcpy(out, "DE", 3);
  } else {
    snprintf(out, 3, "%s", in);
  }
}

// An answer at the terminal, read with the scanf conversion of its kind.
template <class T>
T ask(const char* conversion) {
  // The conversion must fit T, since scanf writes through the pointer unchecked. Numeric
  // conversions skip leading white space, so several answers may stand on one line.
  T v{};
  if (scanf(conversion, &v) != 1) perr("no readable answer at the terminal");
  return v;
}

double askNumber() { return ask<double>("%lf"); }
int askInt() { return ask<int>("%d"); }

std::string askWord() {
  char buf[256];
  // The width 255 leaves room for the zero byte. %s stops at white space, so blanks inside a
  // geocode have to be typed as '-' or '_', which normGeocode turns back into blanks.
  if (scanf("%255s", buf) != 1) perr("no readable answer at the terminal");
  return buf;
}

void prompt(const char* text) {
  printf("%s", text);
  // The prompt ends without a newline, so it could stay in the buffer while scanf already waits.
  fflush(stdout);
}

void askPair(const char* text, double* a, double* b) {
  prompt(text);
  *a = askNumber();
  *b = askNumber();
}

// The option's values stand on the command line when there are more than
// n + 1 arguments and none of the n is a readable file.
bool valuesGiven(int argc, char** argv, int n) {
  // At least one file name must follow the n values. With -i (n = 2), "-i 0 S a.srf" has argc 5
  // and 4 > 3, so values are possible; "-i a.srf b.srf" has argc 4 and goes to the terminal. Three
  // file names also pass this count, and are told apart by the loop below.
  if (argc - 1 <= n + 1) return false;
  for (int i = 2; i < 2 + n; ++i)
    if (fileExist(argv[i])) return false;
  return true;
}

void checkListSize(int size) {
  // An odd size gives the square a centre pixel with size / 2 neighbours on either side, which
  // showFileValues relies on.
  if (size % 2 == 0 || size < 3 || size > 19) {
    printf(" ERROR: illegal size - use 3,5,7,9,11,13,15,17 or 19\n");
    exit(-1);
  }
}

// Leaves first_file at the first argument that is a file name. Values come from the command line
// if valuesGiven finds them there, otherwise from the terminal; options without values return
// early with first_file 2.
void parseValues(int argc, char** argv, Run* r) {
  const char o = r->option[0], c = r->option[1];
  r->first_file = 2;
  if (o == '+') return;
  int n = 0;
  switch (c) {
    case 'i': case 'c': case 'g': n = 2; break;
    case 'l': case 'u': n = 4; break;
    case 'f': n = 8; break;
    // The value of -e is itself a readable file, which valuesGiven would take for a file to
    // process, so it is picked up directly.
    case 'e':
      if (argc < 3) perr("parvetto: option -e needs one parameter");
      r->footer_source = argv[2];
      r->first_file = 3;
      return;
    default:
      return;
  }
  if (valuesGiven(argc, argv, n)) {
    char** v = argv + 2;
    const char option[3] = {'-', c, '\0'};
    auto number = [&](int k) { return numberOption(option, v[k]); };
    auto whole = [&](int k) { return wholeOption(option, v[k]); };
    switch (c) {
      case 'i':
        r->inval = number(0);
        r->sign_text = v[1];
        break;
      case 'c':
        r->shift_n = number(0);
        r->shift_e = number(1);
        break;
      case 'g':
        // The command line gives south first, then north, and they are taken as they stand. The
        // terminal pair further down is sorted instead, so its order does not matter.
        r->south = number(0);
        r->north = number(1);
        break;
      case 'l':
        r->list_size = whole(0);
        r->list_col = whole(1);
        r->list_row = whole(2);
        r->inval = number(3);
        checkListSize(r->list_size);
        break;
      case 'u':
        r->size_n = number(0);
        r->size_e = number(1);
        r->inval = number(2);
        r->sign_text = v[3];
        break;
      case 'f':
        normGeocode(v[0], r->geocode);
        normUnit(v[1], r->unit);
        r->ul_n = number(2);
        r->ul_e = number(3);
        r->size_n = number(4);
        r->size_e = number(5);
        r->inval = number(6);
        r->sign_text = v[7];
        break;
    }
    // For -l, n is 4: the values are argv[2] to argv[5] and the first file is argv[6].
    r->first_file = 2 + n;
    return;
  }
  // From here on the values are asked for, and first_file keeps the 2 set at the top.
  puts(c == 'f' ? "    Please  e.g. VIZ-TM--UT32WG84" : "    Please");
  switch (c) {
    case 'i':
      prompt("    give value of invalid pixels: ");
      r->inval = askNumber();
      break;
    case 'g': {
      double a = 0, b = 0;
      askPair("    give northern and southern latitudes: ", &a, &b);
      r->north = std::max(a, b);
      r->south = std::min(a, b);
      break;
    }
    case 'l':
      prompt("    give area square size (odd): ");
      r->list_size = askInt();
      prompt("    give image position col row: ");
      r->list_col = askInt();
      r->list_row = askInt();
      checkListSize(r->list_size);
      prompt("    give value of invalid pixels: ");
      r->inval = askNumber();
      break;
    case 'f':
      prompt("    give geocode ccccppppzzzzdddd: ");
      normGeocode(askWord().c_str(), r->geocode);
      prompt("    give pixel units   (ME or DE): ");
      normUnit(askWord().c_str(), r->unit);
      // A RAW geocode means no map frame, so corner and pixel size are not asked and stay 0.
      // normGeocode has already made the text upper case, so "raw" is recognised too.
      if (!strstr(r->geocode, "RAW")) {
        askPair("    give u.l.corner in y and x in ME or DE: ", &r->ul_n, &r->ul_e);
        askPair("    give pixel size in y and x in ME or SE: ", &r->size_n, &r->size_e);
      }
      prompt("    give value of  invalid pixels: ");
      r->inval = askNumber();
      break;
    case 'u':
      askPair("    give pixel size in  y and x in ME or SE: ", &r->size_n, &r->size_e);
      prompt("    give value of invalid pixels: ");
      r->inval = askNumber();
      break;
    case 'c':
      askPair("    give shifts in  y and x in ME or SE: ", &r->shift_n, &r->shift_e);
      break;
  }
  printf("\n");
}

// pwrite may accept fewer bytes than offered, so the loop goes on from where it stopped. After
// false, a first part of the data may already be in the file. The explicit position leaves the
// descriptor's own offset alone.
bool writeAt(const SrfFile& f, const void* buf, size_t n, int64_t pos) {
  const char* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    const ssize_t w = pwrite(f.fd, p + done, n - done, static_cast<off_t>(pos + static_cast<int64_t>(done)));
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

// A new footer can lengthen the file, and showFileInfo derives the footer length from fileSize. If
// fstat fails, the former size stays.
void refreshSize(SrfFile* f) {
  struct stat st;
  if (fstat(f->fd, &st) == 0) f->fileSize = st.st_size;
}

// Rewrites the type word in the header's own byte order, keeping the
// byte-order mark of the pixels.
void writeType(SrfFile* f, int base) {
  // A stored 1001 set to base 100 becomes 1100, so the mark of little-endian pixels survives.
  const uint32_t word = static_cast<uint32_t>(base + (f->rawType >= 1000 ? 1000 : 0));
  unsigned char b[4];
  for (int i = 0; i < 4; ++i) {
    // 1100 is 0x044C: written as 00 00 04 4C, or as 4C 04 00 00 in a swapped header. openSrf
    // assembles the word with the same shifts.
    const int shift = f->swappedHeader ? 8 * i : 24 - 8 * i;
    b[i] = static_cast<unsigned char>((word >> shift) & 0xff);
  }
  if (!writeAt(*f, b, 4, 20)) perrf("can't write the type word of file %s", f->name);
  // The record in memory follows the file, because showFileInfo prints from it afterwards.
  f->h.type = base;
  f->rawType = static_cast<int>(word);
}

void rawSizeCheck(const SrfFile& f) {
  // The product is formed in 64 bits and then cut to the 32 bits of the header word, so files
  // beyond 4 GiB compare alike: 50000 x 50000 at 16 bits is 5000000000 bytes, compared as
  // 705032704. A mismatch only warns.
  const uint32_t calc = static_cast<uint32_t>(static_cast<int64_t>(f.h.xmax) * f.h.ymax * f.h.bpp / 8);
  const uint32_t given = static_cast<uint32_t>(f.h.size);
  if (calc != given) {
    puts("    WARNING: raw data size header entry is inconsistent");
    printf("             given %u != %u calculated (col*row*bpp/8)\n", given, calc);
  }
}

// Invalid value, pixel sizes in the footer's convention, blank remainder.
void addFooterInfo(RFFOOTER* foot, double inval, double size_n, double size_e) {
  putField(foot->inval, inval);
  // Works on the local copies and depends on the unit, so foot->unit must be set before this
  // function is called. Note the order: east before north.
  normResolution(foot->unit[0], &size_e, &size_n);
  putField(foot->pixsize_n, size_n);
  putField(foot->pixsize_e, size_e);
  memset(foot->remainder, ' ', sizeof foot->remainder);
  foot->database[0] = '\0';
}

// The spacings of an edited footer, whose corners stay as they are: a
// spacing field that reads 0 holds no spacing.
void checkSpacingsRead(const RFFOOTER& foot, double size_n, double size_e, const char* name) {
  // Judges the text in the footer, not the number passed in, since a very small spacing can be
  // lost in 16 characters. updateStatistics calls this before it writes, so a refusal leaves the
  // file as it was.
  const struct {
    const char* field;
    const char* text;
    double size;
  } spacings[] = {{"pixsize_n", foot.pixsize_n, size_n}, {"pixsize_e", foot.pixsize_e, size_e}};
  for (const auto& k : spacings) {
    if (footerValue(k.text) > 0) continue;
    // The field fills its 16 characters without a zero byte, hence the explicit length.
    const std::string shown(k.text, 16);
    perrf("footer field %s of %s cannot hold the pixel spacing %.10g: it would read '%s'", k.field, name, k.size,
          shown.c_str());
  }
}

void writeFooterInfo(SrfFile* f, const RFFOOTER* foot) {
  // The full record is written whatever length the former footer had, so a file with a shorter one
  // grows.
  if (!writeAt(*f, foot, sizeof *foot, f->dataEnd)) {
    printf("    Write of %d footer bytes failed\n", static_cast<int>(sizeof *foot));
    perrf("can't write the footer of file %s", f->name);
  }
  refreshSize(f);
}

// Depth 32 gives 200 or 199, other depths 100 or 101. Only a capital S in first place selects 200
// or 100; an empty text counts as not S.
int footerType(int depth, const std::string& sign) {
  const bool s = !sign.empty() && sign[0] == 'S';
  if (depth == 32) return s ? 200 : 199;
  return s ? 100 : 101;
}

// Types 102 and 103 are left out: showFileInfo reads descriptive text at the offsets where these
// four types keep their statistics.
bool footerKind(int type) { return type == 100 || type == 101 || type == 199 || type == 200; }

// Unlike perr, this lets the run go on: the caller returns, the file information is still shown,
// and the next file follows.
void refuseType(const char* types) {
  printf("\n    ERROR: File type is not %s\n", types);
  puts("           Other types are not supported !!!");
}

// Both writes come last, after the spacing check and the statistics, so a run ended by either of
// those has changed nothing in the file.
void createFooter(SrfFile* f, const Run& r) {
  rawSizeCheck(*f);
  RFFOOTER foot;
  memset(&foot, 0, sizeof foot);
  memcpy(foot.geocode, r.geocode, 16);
  memcpy(foot.unit, r.unit, 2);
  putField(foot.ul_n, r.ul_n);
  putField(foot.ul_e, r.ul_e);
  double lr_n = 0, lr_e = 0;
  if (!strstr(r.geocode, "RAW")) {
    // The lower right corner is the outer edge of the last pixel, a full ymax rows below the upper
    // one. In degrees, 1200 rows of 3 seconds from 48 give 48 - 1200 * 3 / 3600 = 47.
    const double k = r.unit[0] == 'D' ? 1.0 / 3600.0 : 1.0;
    lr_n = r.ul_n - f->h.ymax * r.size_n * k;
    lr_e = r.ul_e + f->h.xmax * r.size_e * k;
  }
  putField(foot.lr_n, lr_n);
  putField(foot.lr_e, lr_e);
  addFooterInfo(&foot, r.inval, r.size_n, r.size_e);
  // The message gives the spacings meant, in the footer's convention.
  double meant_e = r.size_e, meant_n = r.size_n;
  normResolution(foot.unit[0], &meant_e, &meant_n);
  checkFooterSpacing(&foot, f->h.xmax, f->h.ymax, f->name, meant_e, meant_n);
  printf("    Calculating statistics for %s ...\n", f->name);
  calcStatistics(*f, &foot, r.inval, r.sign_text.c_str());
  // A type of at least 100 is what makes readFooterInfo look for a footer at all.
  writeType(f, footerType(f->h.bpp, r.sign_text));
  writeFooterInfo(f, &foot);
}

// The old footer is read first, because its geocode, unit and corners are kept and addFooterInfo
// needs the unit. The type word is not rewritten, whatever the sign text.
void updateStatistics(SrfFile* f, const Run& r) {
  if (!footerKind(f->h.type)) {
    refuseType("100,101,199 or 200");
    return;
  }
  rawSizeCheck(*f);
  RFFOOTER foot;
  readFooterInfo(*f, &foot);
  addFooterInfo(&foot, r.inval, r.size_n, r.size_e);
  checkSpacingsRead(foot, r.size_n, r.size_e, f->name);
  printf("    calculating statistics for %s ...\n", f->name);
  calcStatistics(*f, &foot, r.inval, r.sign_text.c_str());
  writeFooterInfo(f, &foot);
}

void correctCoordinates(SrfFile* f, const Run& r) {
  if (!footerKind(f->h.type)) {
    refuseType("100,101,199 or 200");
    return;
  }
  rawSizeCheck(*f);
  RFFOOTER foot;
  readFooterInfo(*f, &foot);
  // A corner never written is no corner to shift: it would become one.
  const std::pair<const char*, const char*> corners[] = {
      {"ul_n", foot.ul_n}, {"ul_e", foot.ul_e}, {"lr_n", foot.lr_n}, {"lr_e", foot.lr_e}};
  for (const auto& c : corners)
    if (footerFieldBlank(c.second)) perrf("footer field %s of %s is blank: the file has no frame", c.first, f->name);
  // Shifts for a degree footer are in arc seconds: 36 adds 0.01 degree. Both corners move by the
  // same amount, so the extent is kept and the statistics need no new pass.
  const double k = foot.unit[0] == 'D' ? 1.0 / 3600.0 : 1.0;
  putField(foot.ul_n, footerValue(foot.ul_n) + r.shift_n * k);
  putField(foot.lr_n, footerValue(foot.lr_n) + r.shift_n * k);
  putField(foot.ul_e, footerValue(foot.ul_e) + r.shift_e * k);
  putField(foot.lr_e, footerValue(foot.lr_e) + r.shift_e * k);
  addFooterInfo(&foot, footerValue(foot.inval), footerValue(foot.pixsize_n), footerValue(foot.pixsize_e));
  writeFooterInfo(f, &foot);
}

// The footer of another file; its position and the statistics come from
// this file's own header, so that no pixel byte is overwritten.
void addExternalFooter(SrfFile* f, const Run& r) {
  // Type 1 stands for a file without a footer; one reset by -s qualifies as well.
  if (f->h.type != 1) {
    refuseType("1");
    return;
  }
  rawSizeCheck(*f);
  printf("    Transfer external footer from file %s  to file %s\n", r.footer_source, f->name);
  SrfFile src;
  if (!openSrf(&src, r.footer_source, false)) perr("parvetto: input file with footer not found");
  RFFOOTER foot;
  // The count also catches a source whose type promises a footer but which ends with its pixels.
  if (src.h.type <= 99 || readFooterInfo(src, &foot) < 1) {
    closeSrf(&src);
    perr("parvetto: given input file does not contain a footer");
  }
  // The corners taken over describe a frame of just this many columns and rows. The result is kept
  // in a variable so that src gets closed on both paths.
  const bool sameSize = src.h.xmax == f->h.xmax && src.h.ymax == f->h.ymax;
  if (!sameSize) {
    printf("\n    ERROR: Footer of %dx%d pixels does not fit the file of %dx%d\n", src.h.xmax, src.h.ymax,
           f->h.xmax, f->h.ymax);
    puts("           Other sizes are not supported !!!");
  }
  closeSrf(&src);
  if (!sameSize) return;
  printf("    calculating statistics for %s ...\n", f->name);
  // -e takes no invalid value or sign text, so 0 and "S" are fixed. The statistics replace those
  // of the source file, while its geocode, corners and spacings are carried over.
  calcStatistics(*f, &foot, 0.0, "S");
  writeType(f, footerType(f->h.bpp, "S"));
  writeFooterInfo(f, &foot);
}

void fileStatistics(const SrfFile& f, const Run& r) {
  printf("    calculating file statistics for %s ...\n", f.name);
  if (f.h.bpp == 32 && f.h.type != 99 && f.h.type != 199 && f.h.type != 200) {
    puts("\n    WARNING: File type is not 99,199 or 200 == Float values");
    puts("             Complex values are not supported !!!");
  }
  // calcStatistics needs a footer to fill; this one is dropped, so the printed report is all that
  // remains.
  RFFOOTER scratch;
  memset(&scratch, 0, sizeof scratch);
  calcStatistics(f, &scratch, r.inval, r.sign_text.c_str());
}

void coverage(const SrfFile& f, const Run& r) {
  printf("    calculating coverage statistics for %s ...\n", f.name);
  // perr ends the whole run here, so files later in the list are not processed.
  if (f.h.type <= 99) perr("parvetto: given input file doesnt contain a footer");
  if (f.h.bpp != 8 && f.h.bpp != 16 && f.h.bpp != 32)
    perr("parvetto: given input file is not of depth 8,16 or 32 bpp\n");
  calcCoverage(f, r.north, r.south);
}

bool changesFile(const Run& r) {
  const char o = r.option[0], c = r.option[1];
  if (o == '+') return true;
  // strchr also finds the terminating zero, so an empty letter would count as a change; main has
  // already refused a lone '-'.
  return o == '-' && strchr("sfuce", c) != nullptr;
}

void processFile(const char* name, const Run& r) {
  SrfFile f;
  const bool writable = changesFile(r);
  if (!openSrf(&f, name, writable)) {
    // A file that cannot be opened is passed over silently in the read-only modes, and the loop in
    // main continues in either case.
    if (writable) printf("%s:   no permission to change file\n", name);
    return;
  }
  const char o = r.option[0], c = r.option[1];
  if (o == '+') {
    // Only type 1 is converted, so repeating the option on the same file changes nothing further.
    if (f.h.type == 1) writeType(&f, c == 's' ? (f.h.bpp == 32 ? 199 : 101) : (f.h.bpp == 32 ? 200 : 100));
  } else if (o == '-') {
    switch (c) {
      case 's':
        if (f.h.type > 2) writeType(&f, 1);
        break;
      case 'f': createFooter(&f, r); break;
      case 'u': updateStatistics(&f, r); break;
      case 'c': correctCoordinates(&f, r); break;
      case 'e': addExternalFooter(&f, r); break;
      case 'i': fileStatistics(f, r); break;
      case 'g': coverage(f, r); break;
      case 'l': showFileValues(f, r.list_size, r.list_col, r.list_row, r.inval); break;
      default: break;
    }
  }
  // Shown after the change, from the type and size that writeType and refreshSize have updated. -l
  // prints a heading of its own instead.
  if (!(o == '-' && c == 'l')) showFileInfo(f, r.show_all, r.raw_type);
  closeSrf(&f);
}

}  // namespace

void putField(char* field, double v) {
  // Goes through a 17-byte buffer because the footer field has no room for a terminating zero; a
  // direct write could run into the next field.
  char buf[17];
  setvalue(v, buf);
  memcpy(field, buf, 16);
}

// Repeats pread until n bytes are there; end of file returns 0 and so gives false. Reads at
// explicit positions do not depend on one another's order.
bool readAt(const SrfFile& f, void* buf, size_t n, int64_t pos) {
  char* p = static_cast<char*>(buf);
  size_t done = 0;
  while (done < n) {
    const ssize_t got = pread(f.fd, p + done, n - done, static_cast<off_t>(pos + static_cast<int64_t>(done)));
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

bool openSrf(SrfFile* f, const char* name, bool writable) {
  f->name = name;
  f->fd = open(name, writable ? O_RDWR : O_RDONLY);
  if (f->fd < 0) return false;
  readSrfHeader(&f->fd, &f->h, &f->finfo, &f->pad);
  // The first 24 bytes are read once more because h carries the type without its byte-order mark,
  // and the stored word is needed as it is.
  unsigned char raw[24];
  if (!readAt(*f, raw, sizeof raw, 0)) perr("readSrfHeader(3): can't read header of input file");
  // A first byte of 0x95 tells that the header words are stored least significant byte first.
  f->swappedHeader = raw[0] == 0x95;
  uint32_t type = 0;
  for (int i = 0; i < 4; ++i) {
    const int shift = f->swappedHeader ? 8 * i : 24 - 8 * i;
    type |= static_cast<uint32_t>(raw[20 + i]) << shift;
  }
  f->rawType = static_cast<int>(type);
  // Pixel bytes are reversed when their order (the 1000 mark: little-endian)
  // is not the host's.
  f->finfo.swap_on_read = (f->rawType >= 1000) == (isBigEndian() == 1) ? 1 : 0;
  // Rows of 8 and 24 bits are padded to an even length: 101 columns take 102 bytes at 8 bits and
  // 304 at 24 bits, while 16 bits need 202 and no padding.
  const int64_t bytes = static_cast<int64_t>(f->h.xmax) * f->h.bpp / 8;
  f->rowBytes = bytes + ((f->h.bpp == 8 || f->h.bpp == 24) ? bytes % 2 : 0);
  // The fixed header of 32 bytes, the colour map and the padded rows precede the footer.
  f->dataEnd = 32 + static_cast<int64_t>(f->h.maplen) + f->rowBytes * f->h.ymax;
  f->fileSize = f->finfo.filelength;
  return true;
}

void closeSrf(SrfFile* f) {
  freeFinfo(&f->finfo, f->h.maplen);
  // The result of close is checked because an error of an earlier write may surface only here.
  if (f->fd >= 0 && close(f->fd) != 0) perrf("can't close file %s", f->name);
  f->fd = -1;
}

int readFooterInfo(const SrfFile& f, RFFOOTER* foot) {
  memset(foot, 0, sizeof *foot);
  // A shorter footer is read as far as it goes and the rest stays zero. Callers that ignore the
  // count therefore still get a defined record, zeroed throughout when the type is below 100 or
  // nothing follows the pixels.
  const int64_t n = std::min<int64_t>(f.fileSize - f.dataEnd, SRF_FOOTER_LENGTH);
  if (n < 1 || f.h.type < 100) return 0;
  if (!readAt(f, foot, static_cast<size_t>(n), f.dataEnd)) perrf("can't read footer of file %s", f.name);
  // The code compares the unit with a capital 'D' only, so a footer with "de" would otherwise be
  // treated as metres.
  if (foot->unit[0] == 'm') foot->unit[0] = 'M';
  if (foot->unit[0] == 'd') foot->unit[0] = 'D';
  if (foot->unit[1] == 'e' || foot->unit[1] == ' ') foot->unit[1] = 'E';
  return static_cast<int>(n);
}

int main(int argc, char** argv) {
  setPidName("parvetto");
  setPerrLead("\t\t");
  TOOL_ID args;
  initToolId(&args, "parvetto", "$Revision: 1.8 $", "$Date: 2007/11/23 15:46:08 $");
  if (argc < 2) {
    usage();
    return 0;
  }
  // Handled before the options, because 'v' is not among the letters accepted below.
  if (strcmp(argv[1], "-version") == 0) printVersion(args.name, args.revision, args.date);
  Run r;
  const char* a = argv[1];
  if (a[0] == '-' || a[0] == '+') {
    r.option[0] = a[0];
    r.option[1] = a[1];
    if (a[0] == '+' && a[1] != 's' && a[1] != 'd') perr("unknown option after +");
    // The zero byte is tested separately, as strchr would find it at the end of the list and let a
    // lone '-' through.
    if (a[0] == '-' && (a[1] == '\0' || !strchr("arsilfuceg", a[1]))) perr("unknown option after -");
    r.show_all = a[0] == '-' && a[1] == 'a';
    r.raw_type = a[0] == '-' && a[1] == 'r';
    parseValues(argc, argv, &r);
  }
  for (int i = r.first_file; i < argc; ++i) processFile(argv[i], r);
  return 0;
}
