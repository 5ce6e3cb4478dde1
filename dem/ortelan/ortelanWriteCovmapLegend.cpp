// ortelan: the legend of the coverage map with the names of the data bases.
#include "ortelan.h"

#include "dem/lib/log_utils.h"

#include <cmath>
#include <cstdio>
#include <string>

// Copies the legend of the coverage map to a file named with _new, putting behind each code the
// names of the data bases it contains. A code is a sum of powers of two, and the test strips the
// higher powers first: 5 loses 4, and the 1 left is below 2, so rank 1 is absent.
int codeContainsDb(unsigned long code, double rank, double top) {
  double v = static_cast<double>(code);
  for (double a = top; a > rank; a -= 1.0)
    if (v >= std::pow(2.0, a)) v -= std::pow(2.0, a);
  return v >= std::pow(2.0, rank) ? 1 : 0;
}

void ortelanWriteCovmapLegend(ARGS* args, int* db_success) {
  FILE* in = fopen(args->covmap_legend, "r");
  if (!in) perrf("can't open legend file %s", args->covmap_legend);
  const std::string outName = std::string(args->covmap_legend) + "_new";
  FILE* out = fopen(outName.c_str(), "w");
  if (!out) {
    fclose(in);
    perrf("can't open legend file %s for output", outName.c_str());
  }
  long code;
  while (fscanf(in, "%ld", &code) == 1) {
    fprintf(out, "%ld   ", code);
    double rank = 0;
    for (int j = 0; j < args->db_count; ++j) {
      // A failed data base takes up no rank: with the second of three failed, the third has rank
      // 1.
      if (db_success[j] <= 0) continue;
      if (codeContainsDb(static_cast<unsigned long>(code), rank, 16) == 1) fprintf(out, "%s ", args->db_names[j]);
      rank += 1;
    }
    fprintf(out, "\n");
  }
  fclose(in);
  if (ferror(out) != 0 || fclose(out) != 0) perrf("write of legend file %s failed", outName.c_str());
}
