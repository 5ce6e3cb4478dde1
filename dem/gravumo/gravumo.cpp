// gravumo: DEM transformation between map systems of the map data base.
#include "dem/gravumo/gravumo.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "dem/lib/log_utils.h"

int main(int argc, char** argv) {
  setPidName("gravumo");
  setPerrLead("\t\t");
  static KGT kgt;  // static: the objects live until the process ends
  long start = static_cast<long>(time(nullptr));
  ARGS args;
  initArgs(&args);
  initKgt(&kgt);
  if (argc < 2) {
    usage();
    return -1;
  }
  gravumoParseInput(argc, argv, &args);

  FILE* fp = fopen(argv[1], "rb");
  if (!fp) perr("Input file not found !");
  uint32_t head[8];
  const size_t got = fread(head, 1, sizeof head, fp);
  fclose(fp);
  if (got < sizeof head) perr("can't read header of input file");
  if (head[0] == 0x59a66a95u || head[0] == 0x956aa659u)
    gravumoSrf(argv[1], argv[argc - 1], &args, &kgt);
  else
    gravumoAscii(argv[1], argv[argc - 1], &args, &kgt);
  if (args.lsl > 0) getTime(&start);
  return 0;
}
