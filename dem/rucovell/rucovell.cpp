// rucovell: contents of DEM tile data bases.
#include "rucovell.h"

#include "dem/lib/log_utils.h"

#include <cstdio>

int main(int argc, char** argv) {
  setPidName("rucovell");
  setPerrLead("\t");
  RUCOVELL_ARGS a;
  initArgs(&a);
  rucovellParseInput(argc, argv, &a);
  const int rc = rucovellRun(a);
  fflush(stdout);
  return rc;
}
