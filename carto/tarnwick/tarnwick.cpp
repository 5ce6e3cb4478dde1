// tarnwick: the text-menu editor of the map data base in $MDBPATH (a
// directory ending in "/"). Changes are written only by "Save Session".
#include <iostream>

#include "carto/dbase/ascii_io.h"
#include "carto/dbase/exceptions.h"
#include "carto/ui/kgt_edit.h"

int main() {
  MDBData mdb;
  try {
    mdb.load();
  } catch (const FileNotFoundException& e) {
    std::cerr << e;
    return 1;
  }
  Tarnwick editor(&mdb);
  editor.openDialog();
  std::cout << std::flush;
  return 0;
}
