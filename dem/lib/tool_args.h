// The parts of a DEM file tool's command line that the tools share: the
// usage text, a lone argument, and the options recognised within any word.
#pragma once

#include <cstddef>

// Prints the usage lines, each followed by a line end.
void printUsage(const char* const* lines, size_t n);
// A lone argument: "-version" prints the version line and ends the program
// with 0, anything else stops through perr with "wrong usage - just type
// <name> to find out correct usage".
[[noreturn]] void lonelyArgument(const char* arg, const char* name, const char* revision, const char* date);
// The options recognised within a word: "-lsl" with the screen level in
// the next argument, "-big" and "-little" for the byte order, "-version"
// (the version line, ending the program). Returns 1 when argv[*i] was one
// of them (*i then on its last argument), else 0.
int commonOption(int argc, char** argv, int* i, int* lsl, int* bigEndian, const char* name, const char* revision,
                 const char* date);
