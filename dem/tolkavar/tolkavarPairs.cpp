/*
 * Reads a counted list of number pairs in one pass and writes each straight into the caller's
 * table, so a repeated from value keeps its last pair.
 */
#include "dem/tolkavar/tolkavarPairs.h"

#include "dem/lib/log_utils.h"

#include <cstdio>

int readValuePairs(const char* path, int* table) {
  FILE* fp = fopen(path, "r");
  if (!fp) perr("input value pairs list file not found");
  int n = 0;
  if (fscanf(fp, "%d", &n) != 1 || n < 0) {
    fclose(fp);
    perr("input value pairs list file cannot be read");
  }
  for (int i = 0; i < n; ++i) {
    int from = 0, to = 0;
    if (fscanf(fp, "%d %d", &from, &to) != 2) {
      fclose(fp);
      perr("input value pairs list file cannot be read");
    }
    if (from < 0 || from >= kValueTableSize) {
      fclose(fp);
      perrf("input value pair %d: value %d outside 0 to %d", i, from, kValueTableSize - 1);
    }
    table[from] = to;
    // With n = 10 this echoes pairs 0 to 2 and 7 to 9; up to n = 6 it echoes them all.
    if (i < 3 || i > n - 4) printf(" %d) %d -> %d\n", i, from, to);
  }
  fclose(fp);
  return n;
}
