// tessomar: ingestion into the DEM tile data base.
#include "tessomar.h"

#include "dem/lib/log_utils.h"

#include <cstdio>

int main(int argc, char** argv) {
  setPidName("tessomar");
  setPerrLead("\t\t");
  TESSOMAR_ARGS a;
  initArgs(&a);
  tessomarParseInput(argc, argv, &a);
  TESSOMAR_RUN run;
  tessomarCheckInput(&a, &run);
  const int rc = tessomarRun(&a, &run);
  fflush(stdout);
  return rc;
}
