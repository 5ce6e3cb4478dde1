// Command lines of the sibling DEM tools and the file commands.
#include "dem/lib/inline.h"

#include "dem/lib/internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// Appends the formatted text to shown_ unchanged and cuts the same text at blanks, tabs and line
// ends for argv_. Each call begins a new argument, so a word cannot be continued from one call to
// the next. For example, text("-s %f %f ", 2.0, 0.5) shows "-s 2.000000 0.500000 " and adds three
// arguments.
InlineCommand& InlineCommand::text(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const std::string t = vstrformat(format, ap);
  va_end(ap);
  shown_ += t;
  size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n')) ++i;
    size_t j = i;
    while (j < t.size() && t[j] != ' ' && t[j] != '\t' && t[j] != '\n') ++j;
    // After trailing blanks i and j both stand at the end; without this test "-a " would add an
    // empty argument behind -a, and a separating text(" ") would add one too.
    if (j > i) argv_.push_back(t.substr(i, j - i));
    i = j;
  }
  return *this;
}

// Blanks inside w do not split it. Nothing separates it from its neighbours in shown_, so the
// builders put text(" ") behind it, which adds no argument.
InlineCommand& InlineCommand::word(const std::string& w) {
  shown_ += w;
  argv_.push_back(w);
  return *this;
}

InlineCommand& InlineCommand::file(const std::string& name) {
  shown_ += name;
  // Only the argument gets the prefix: "-old" is shown as "-old" but passed as "./-old". An empty
  // name stays an empty argument.
  argv_.push_back(!name.empty() && name[0] == '-' ? "./" + name : name);
  return *this;
}

// Arguments stand in call order, so this has to be called exactly between the words where the
// argument belongs.
InlineCommand& InlineCommand::hidden(const std::string& argument) {
  argv_.push_back(argument);
  return *this;
}

int InlineCommand::run(const char* echoFormat, bool echo) const {
  if (echo) {
    printf(echoFormat, shown_.c_str());
    // The command writes to the same standard output; a line still held in the buffer could
    // otherwise appear after the command's own output.
    fflush(stdout);
  }
  return runCommand(Command{argv_, ""}).result();
}

namespace {

// Tool builders echo above screen level 0.
int runTool(const InlineCommand& c, int screen) { return c.run("      %s\n", screen > 0); }

// The width pads short numbers in the echo only: 7.25 is shown with two blanks before
// 7.2500000000, and text() drops them from the argument. The closing blank separates the next
// option.
void frame(InlineCommand& c, double f0, double f1, double f2, double f3) {
  c.text("%14.10f %14.10f %14.10f %14.10f ", f0, f1, f2, f3);
}

}  // namespace

// Options are added only when their flag is set, and a value whose flag is 0 is not read; format
// may therefore be null while formatFlag is 0, but input and tail may not.
int lissomarInline(const char* input, const char* tail, int screen, int level, int area, int mapChoice,
                   int mapCoords, int subset, double f0, double f1, double f2, double f3, int invalInFlag,
                   float invalIn, int invalOutFlag, float invalOut, int, int stripFlag, int lutFlag, int lutValue,
                   int bandFlag, int band, int depthFlag, int depthValue, int formatFlag, const char* format,
                   int geoidFlag) {
  InlineCommand c;
  c.text("lissomar ").file(input).text(" -lsl %d ", level);
  if (area) c.text("-a ");
  if (subset) c.text("-s ");
  if (mapCoords) c.text(mapChoice ? "-p " : "-p -w ");
  // -a and -p share one set of frame values, written once after both options: with both flags set
  // the line reads "-a -p" and then four numbers.
  if (area || mapCoords) frame(c, f0, f1, f2, f3);
  // Values go through text() and not file(), so a negative one such as -9999.000000 keeps its
  // leading '-' without "./".
  if (invalInFlag) c.text("-i %f ", invalIn);
  if (invalOutFlag) c.text("-o %f ", invalOut);
  if (stripFlag) c.text("-l ");
  if (lutFlag) c.text("-u %d ", lutValue);
  if (bandFlag) c.text("-d %d ", band);
  if (depthFlag) c.text("-c %d ", depthValue);
  if (formatFlag) c.text("-f ").word(format).text(" ");
  if (geoidFlag) c.text("-g ");
  c.file(tail);
  return runTool(c, screen);
}

int tolkavarInline(const char* input, const char* tail, int screen, int level, int iFlag, float iValue, int oFlag,
                   float oValue, int sFlag, float factor, float offset, int qFlag, float q1, float q2, float q3,
                   int tFlag, float t1, float t2, int aFlag, int aOffset, int vFlag, float v1, float v2, int nFlag,
                   float n1, float n2, int xFlag, float xValue, int NFlag, const char* NName, int mFlag, int rFlag,
                   float i1, float i2, float i3, int hFlag, float h1, float h2, float h3, int wFlag, int pFlag,
                   double f0, double f1, double f2, double f3, int bFlag, int, int fFlag, int fileType) {
  InlineCommand c;
  c.text("tolkavar ").file(input).text(" -lsl %d ", level);
  if (iFlag) c.text("-i %f ", iValue);
  if (oFlag) c.text("-o %f ", oValue);
  if (sFlag) c.text("-s %f %f ", factor, offset);
  if (qFlag) c.text("-q %f %f %f ", q1, q2, q3);
  if (tFlag) c.text("-t %f %f ", t1, t2);
  // The cast is needed because "%f" takes a double from the variable arguments and an int there
  // would be undefined; an offset of 5 is written as 5.000000.
  if (aFlag) c.text("-a %f ", static_cast<double>(aOffset));
  if (vFlag) c.text("-v %f %f ", v1, v2);
  if (nFlag) c.text("-n %f %f ", n1, n2);
  if (xFlag) c.text("-x %f ", xValue);
  // NName goes through file(), so a leading '-' gets "./" as with the input and output names.
  if (NFlag) c.text("-N ").file(NName).text(" ");
  if (mFlag) c.text("-m ");
  if (rFlag) c.text("-r ");
  // Written once even when both flags are set, giving "-m -r" and then the three values.
  if (mFlag || rFlag) c.text("%f %f %f ", i1, i2, i3);
  if (hFlag) c.text("-h %f %f %f ", h1, h2, h3);
  if (wFlag) c.text("-w ");
  if (pFlag) c.text("-p ");
  // One frame serves -w and -p together, so it has to follow the later of the two.
  if (wFlag || pFlag) frame(c, f0, f1, f2, f3);
  if (bFlag) c.text("-b ");
  if (fFlag) c.text("-f %d ", fileType);
  c.file(tail);
  return runTool(c, screen);
}

int nivorelInline(const char* input1, const char* input2, const char* tail, int screen, int level, int hFlag,
                  float height, int gFlag, int iFlag, float invalIn, int oFlag, float invalOut, int fFlag) {
  InlineCommand c;
  c.text("nivorel ").file(input1).text(" ").file(input2).text(" -lsl %d ", level);
  if (hFlag) c.text("-h %f ", height);
  if (gFlag) c.text("-g ");
  if (iFlag) c.text("-i %f ", invalIn);
  if (oFlag) c.text("-o %f ", invalOut);
  if (fFlag) c.text("-f ");
  c.file(tail);
  return runTool(c, screen);
}

int gravumoInline(const char* input, const char* tail, int screen, int level, int dFlag, const char* geocode,
                  const char* unit, double spacingE, double spacingN, int aFlag, int mapChoice, int pFlag, double f0,
                  double f1, double f2, double f3, int mFlag, const char* method, int hFlag, float height, int eFlag,
                  int iFlag, float invalIn, int oFlag, float invalOut, int fFlag, int xFlag) {
  InlineCommand c;
  c.text("gravumo ").file(input).text(" -lsl %d ", level);
  // Adds five arguments: -d, the geocode, the unit and the two spacings. geocode and unit are read
  // only here and may be null when dFlag is 0.
  if (dFlag) c.text("-d ").word(geocode).text(" ").word(unit).text(" %14.10f %14.10f ", spacingE, spacingN);
  if (aFlag) c.text("-a ");
  if (pFlag) c.text(mapChoice ? "-p " : "-p -w ");
  if (aFlag || pFlag) frame(c, f0, f1, f2, f3);
  if (mFlag) c.text("-m ").word(method).text(" ");
  if (hFlag) c.text("-h %f ", height);
  if (eFlag) c.text("-e ");
  if (iFlag) c.text("-i %f ", invalIn);
  if (oFlag) c.text("-o %f ", invalOut);
  if (fFlag) c.text("-f ");
  if (xFlag) c.text("-x ");
  c.file(tail);
  return runTool(c, screen);
}

int gravumoInline(const char* input, const char* tail, int screen, int level, int dFlag, const char* geocode,
                  const char* unit, const char* spacingE, const char* spacingN, int aFlag, int mapChoice, int pFlag,
                  double f0, double f1, double f2, double f3, int mFlag, const char* method, int hFlag, float height,
                  int eFlag, int iFlag, float invalIn, int oFlag, float invalOut, int fFlag, int xFlag) {
  // Both texts are converted whatever dFlag says, so neither may be null. A text without a leading
  // number gives 0, and the ten decimals of the command line round the rest: "0.000277777778" is
  // passed as 0.0002777778.
  return gravumoInline(input, tail, screen, level, dFlag, geocode, unit, strtod(spacingE, nullptr),
                       strtod(spacingN, nullptr), aFlag, mapChoice, pFlag, f0, f1, f2, f3, mFlag, method, hFlag,
                       height, eFlag, iFlag, invalIn, oFlag, invalOut, fFlag, xFlag);
}

int corvindaInline(int count, char** inputs, const char* output, int screen, int level, int xFlag, int nFlag,
                   int fileType, int oFlag, float invalOut, int wFlag, double f0, double f1, double f2, double f3) {
  InlineCommand c;
  c.text("corvinda ");
  // Inputs come before the options, each as one argument; the blank added after each only
  // separates the names in the echo.
  for (int i = 0; i < count; ++i) c.file(inputs[i]).text(" ");
  c.text("-lsl %d ", level);
  if (xFlag) c.text("-x ");
  if (nFlag) c.text("-n ");
  // Unlike the other options here, the file type has no flag and is written on every call.
  c.text("-f %d ", fileType);
  if (oFlag) c.text("-o %f ", invalOut);
  if (wFlag) {
    c.text("-w ");
    frame(c, f0, f1, f2, f3);
  }
  c.file(output);
  return runTool(c, screen);
}

int mvInline(const char* from, const char* to, int level) {
  InlineCommand c;
  // "--" is left out of the echo, which reads "mv a b" while the arguments are mv, --, a and b.
  c.text("mv ").hidden("--").file(from).text(" ").file(to);
  return c.run("        %s\n", level > 2);
}

int rmInline(int count, char** names, int level) {
  InlineCommand c;
  c.text("rm -f ").hidden("--");
  // No shell expands the names, so a '*' in one is taken literally. With a count of 0 the command
  // still runs, without names.
  for (int i = 0; i < count; ++i) c.file(names[i]).text(" ");
  return c.run("        %s\n", level > 2);
}

int corvinda(ARGSMOS) {
  puts("Not implemented yet");
  fflush(stdout);
  return 1;
}
