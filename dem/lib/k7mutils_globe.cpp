// The GLOBE fill of a tile data base cell.
#include "dem/lib/k7mutils.h"

#include "dem/lib/commands.h"
#include "dem/lib/demtools.h"
#include "dem/lib/inline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Cuts the box out of the GLOBE file named by an environment variable, GLOBE0 when datatype
// contains "MSL", then makes the HEM and COV files from that cut. Returns 0, or -1 after a printed
// message; files already written by then stay.
int extract_globe_data(const char* datatype, int lsl, const char* unit, double spacing, double west, double north,
                       double east, double south, const char* demFile, const char* hemFile, const char* covFile) {
  const char* globe = getenv(std::strstr(datatype, "MSL") ? "GLOBE0" : "GLOBE");
  if (!globe || !fileExist(globe)) {
    printf(" WARNING: can't find file %s\n", globe ? globe : "");
    return -1;
  }
  // A unit starting with D or d has its spacing multiplied by 3600, so 0.01 becomes 36; other
  // units pass through.
  const double s = (unit[0] == 'D' || unit[0] == 'd') ? spacing * 3600.0 : spacing;
  InlineCommand cut;
  cut.text("gravumo ").file(globe).text(" -d ").word("VIZ_GEO").text(" SE %f %f ", s, s);
  cut.text("-lsl 0 -a %f %f %f %f ", west, north, east, south).file(demFile);
  if (cut.run("      %s\n", lsl > 2) != 0) {
    printf("    Extraction of GLOBE data failed\n");
    return -1;
  }
  // Both derive from the cut, so they start once it is complete; each is
  // waited for and its status checked.
  InlineCommand hem, cov;
  hem.text("tolkavar ").file(demFile).text(" -lsl 0 -b -h %f %f %f -o 0 ", 40.0, 0.0, 0.05).file(hemFile);
  cov.text("tolkavar ").file(demFile).text(" -lsl 0 -b -m 1 -32766 32767 -o 0 ").file(covFile);
  if (lsl > 2) printf("      %s & %s & wait\n", hem.shown().c_str(), cov.shown().c_str());
  const std::vector<CommandStatus> ends = runCommands({Command{hem.argv(), ""}, Command{cov.argv(), ""}});
  // Either command failing fails the whole call, even when the other output is complete.
  if (!ends[0].ok() || !ends[1].ok()) {
    printf("    Creation of GLOBE dummy HEM + COV failed\n");
    return -1;
  }
  return 0;
}
