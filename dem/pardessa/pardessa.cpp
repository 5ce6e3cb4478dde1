// pardessa: maintenance of the DEM tile data base.
#include "pardessa.h"

#include "dem/lib/log_utils.h"

#include <cstdio>

int main(int argc, char** argv) {
  setPidName("pardessa");
  setPerrLead("\t\t");
  PARDESSA_ARGS a;
  initArgs(&a);
  pardessaParseInput(argc, argv, &a);
  const int rc = pardessaRun(a);
  fflush(stdout);
  return rc;
}
