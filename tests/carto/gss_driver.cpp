// Runs the geodetic system selection of the interactive access on $MDBPATH
// and prints the three selections and the parameter set it gives.
#include <iostream>

#include "carto/ui/kgt_ui.h"

int main() {
  MDBInteractiveAccess access(60, 0);
  EntryList none;
  EntryList set = access.getParameterSet(none);
  for (const Entry& e : {access.gss.getMapSetSelection(), access.gss.getEllipsoidSelection(),
                         access.gss.getDatumShiftSelection()})
    std::cout << "selection " << e << "\n";
  set.print(std::cout);
  return 0;
}
