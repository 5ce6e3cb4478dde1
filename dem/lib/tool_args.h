// The parts of a DEM file tool's command line that the tools share: the
// usage text, a lone argument, and the options recognised within any word.
#pragma once

#include <cstddef>

// The name and version texts of a tool and the byte order of the machine.
struct TOOL_ID {
  int bigendian;
  char name[64];
  char revision[64];
  char date[64];
};
void initToolId(TOOL_ID* a, const char* name, const char* revision, const char* date);

// Prints the usage lines, each followed by a line end.
void printUsage(const char* const* lines, size_t n);
// A lone argument: "-version" prints the version line and ends the program
// with 0, anything else stops through perr with "wrong usage - just type
// <name> to find out correct usage".
[[noreturn]] void lonelyArgument(const char* arg, const char* name, const char* revision, const char* date);
// The start of a command line "<input> [-option] <output>": without
// arguments the usage and the end of the program with code, the input alone
// to lonelyArgument.
void startCommandLine(int argc, char** argv, void (*usage)(), int code, const char* name, const char* revision,
                      const char* date);
// The options recognised within a word: "-lsl" with the screen level in
// the next argument, "-big" and "-little" for the byte order, "-version"
// (the version line, ending the program). Returns 1 when argv[*i] was one
// of them (*i then on its last argument), else 0.
int commonOption(int argc, char** argv, int* i, int* lsl, int* bigEndian, const char* name, const char* revision,
                 const char* date);
