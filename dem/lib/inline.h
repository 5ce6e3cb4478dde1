// Starting the sibling DEM file tools (lissomar, tolkavar, nivorel, gravumo,
// corvinda) and the file commands mv and rm: each builder writes the tool's
// command line in its fixed order, echoes it and runs it in the foreground,
// without a shell, through runCommand (commands.h).
//
//     int rc = gravumoInline(in, out, lsl, 0, 1, "VIZ_GEO", "SE", 1, 1, 1, 0, 0,
//                            west, north, east, south, 1, "NN", 0, 0, 0, 0, 0, 0, 0, 0, 0);
//     if (rc != 0) perr("Resampling to destination system failed");
//
// What callers may count on:
// - The echo is the command line as text ("gravumo in -lsl 0 -d ..."); the
//   program gets the same words as arguments: the numbers of the text as a
//   shell would split them, each name (file, geocode, method) as one
//   argument whatever it holds. A file name beginning with '-' is passed as
//   "./name", so that no tool takes it for an option; mv and rm get "--"
//   before their names.
// - The result is the tool's exit status: 0 on success, 128 plus the signal
//   that ended it, 127 when it could not be started (commands.h).
// - The tools are looked up on PATH; they inherit the working directory,
//   the environment and the standard streams.
//
// Tool builders echo with "      %s\n" when the screen level is above 0, the
// file commands with "        %s\n" when their level is above 2. Numbers are
// written with "%f", frame values with "%14.10f".
#pragma once

#include <string>
#include <vector>

#include "dem/lib/argsmos.h"
#include "dem/lib/commands.h"

// A command line as text and as the argument vector it runs.
class InlineCommand {
public:
  // Fixed text: shown as formatted; its blank-separated words are arguments.
  InlineCommand& text(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A word that is not a file (geocode, unit, method): shown as given, one
  // argument.
  InlineCommand& word(const std::string& w);
  // A file name: shown as given, one argument, "./" put before a leading '-'.
  InlineCommand& file(const std::string& name);
  // An argument that is not shown ("--" before the names of mv and rm).
  InlineCommand& hidden(const std::string& argument);

  const std::string& shown() const { return shown_; }
  const std::vector<std::string>& argv() const { return argv_; }
  // Prints the text with the format (one "%s") when echo is true, then runs
  // the command and returns its status.
  int run(const char* echoFormat, bool echo) const;

private:
  std::string shown_;
  std::vector<std::string> argv_;
};

int lissomarInline(const char* input, const char* tail, int screen, int level, int area, int mapChoice,
                   int mapCoords, int subset, double f0, double f1, double f2, double f3, int invalInFlag,
                   float invalIn, int invalOutFlag, float invalOut, int unused, int stripFlag, int lutFlag,
                   int lutValue, int bandFlag, int band, int depthFlag, int depthValue, int formatFlag,
                   const char* format, int geoidFlag);

// The -m and -r intervals share the three values i1, i2, i3.
int tolkavarInline(const char* input, const char* tail, int screen, int level, int iFlag, float iValue, int oFlag,
                   float oValue, int sFlag, float factor, float offset, int qFlag, float q1, float q2, float q3,
                   int tFlag, float t1, float t2, int aFlag, int aOffset, int vFlag, float v1, float v2, int nFlag,
                   float n1, float n2, int xFlag, float xValue, int NFlag, const char* NName, int mFlag, int rFlag,
                   float i1, float i2, float i3, int hFlag, float h1, float h2, float h3, int wFlag, int pFlag,
                   double f0, double f1, double f2, double f3, int bFlag, int unused, int fFlag, int fileType);

int nivorelInline(const char* input1, const char* input2, const char* tail, int screen, int level, int hFlag,
                  float height, int gFlag, int iFlag, float invalIn, int oFlag, float invalOut, int fFlag);

int gravumoInline(const char* input, const char* tail, int screen, int level, int dFlag, const char* geocode,
                  const char* unit, double spacingE, double spacingN, int aFlag, int mapChoice, int pFlag, double f0,
                  double f1, double f2, double f3, int mFlag, const char* method, int hFlag, float height, int eFlag,
                  int iFlag, float invalIn, int oFlag, float invalOut, int fFlag, int xFlag);
// The same with the two spacings as decimal texts.
int gravumoInline(const char* input, const char* tail, int screen, int level, int dFlag, const char* geocode,
                  const char* unit, const char* spacingE, const char* spacingN, int aFlag, int mapChoice, int pFlag,
                  double f0, double f1, double f2, double f3, int mFlag, const char* method, int hFlag, float height,
                  int eFlag, int iFlag, float invalIn, int oFlag, float invalOut, int fFlag, int xFlag);

// The frame values follow -w as the callers pass them (west, north, east,
// south); the output stands last.
int corvindaInline(int count, char** inputs, const char* output, int screen, int level, int xFlag, int nFlag,
                   int fileType, int oFlag, float invalOut, int wFlag, double f0, double f1, double f2, double f3);

// "mv <from> <to>" and "rm -f <names>"; their results as above (rm gives 0
// for names that do not exist).
int mvInline(const char* from, const char* to, int level);
int rmInline(int count, char** names, int level);

// The mosaicking of corvinda within a program: not there. Prints "Not
// implemented yet" and returns 1.
int corvinda(ARGSMOS args);
