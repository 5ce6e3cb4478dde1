/*
 * Handles the command line parts common to several tools; the caller keeps the argument position,
 * which commonOption advances past a value it consumes.
 */
#include "dem/lib/tool_args.h"

#include "dem/lib/demtools.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

void printUsage(const char* const* lines, size_t n) {
  for (size_t k = 0; k < n; ++k) printf("%s\n", lines[k]);
  fflush(stdout);
}

void lonelyArgument(const char* arg, const char* name, const char* revision, const char* date) {
  if (std::strcmp(arg, "-version") == 0) printVersion(name, revision, date);
  // Reached for other words only, since printVersion ends the program.
  perr(("wrong usage - just type " + std::string(name) + " to find out correct usage").c_str());
}

int commonOption(int argc, char** argv, int* i, int* lsl, int* bigEndian, const char* name, const char* revision,
                 const char* date) {
  const char* o = argv[*i];
  // Matching is by substring and the first hit wins, so the order of these tests counts.
  if (std::strstr(o, "-lsl")) {
    // The value may be the output name, as for every option.
    if (*i + 1 > argc - 1) perr(" option -lsl needs one parameter");
    *lsl = wholeOption("-lsl", argv[++*i]);
    return 1;
  }
  if (std::strstr(o, "-big")) {
    *bigEndian = 1;
    return 1;
  }
  if (std::strstr(o, "-little")) {
    *bigEndian = 0;
    return 1;
  }
  if (std::strstr(o, "-version")) printVersion(name, revision, date);
  return 0;
}
