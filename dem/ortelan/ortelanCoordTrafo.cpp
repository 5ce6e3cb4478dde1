// ortelan: the geographic area of a metric destination frame.
#include "ortelan.h"

#include "carto/dbase/db_acc.h"
#include "carto/proj/projections.h"
#include "dem/lib/k7mutils.h"
#include "dem/lib/log_utils.h"

#include <cstdio>
#include <cstring>

// Computes the geographic area that a destination frame covers. Each geocode selects a parameter
// set from the data base, and the factories build the projections and the datum shift from these
// sets. The destination projection then goes to check_dbarea, which fills the four geo_ results.
// The source projection and the datum shift are built too, and a failure of either is reported,
// but the final step does not use them.
void ortelanCoordTrafo(double west, double north, double east, double south, char* src_geocode, char* src_unit,
                       double* geo_west, double* geo_north, double* geo_east, double* geo_south, char* dest_geocode,
                       char* dest_unit, int lsl) {
  TransformFactory destFactory, srcFactory;
  DBAccessInterface db(60, 0);
  if (lsl > 0) puts("    Preparing kgt+ database access 'MDB DIRECT' ...");
  db.setMode(Entry("MDB DIRECT", ""));

  // Writes into the caller's buffer, which needs at least 13 bytes; the renaming below is visible
  // to the caller too.
  dest_geocode[12] = '\0';
  if (std::strstr(dest_geocode, "VIZ GEO     ")) {
    std::strcpy(dest_geocode, "VIZ TM  UT30");
    if (lsl > 0) puts("    ATTENTION: destination geocode changed to 'VIZ TM  UT30'");
  }

  Transformation* dest = nullptr;
  Transformation* src = nullptr;
  DatumTransform* shift = nullptr;
  // Owned here until the end of the run or of this call.
  struct Release {
    // References, because the pointers are still null when release is set up and get their objects
    // later. The destructor reads them at the end, and deleting one that is still null does
    // nothing.
    Transformation*& d;
    Transformation*& s;
    DatumTransform*& sh;
    ~Release() {
      delete d;
      delete s;
      delete sh;
    }
  } release{dest, src, shift};

  EntryList destSelection;
  destSelection.append(Entry("MapSet Name", dest_geocode));
  EntryList destSet = db.getParameterSet(destSelection);
  if (!destFactory.makeProjection(dest, destSet)) perrf("Transformation to destination '%s' failed", dest_geocode);
  if (lsl > 0) printf("    Transformation to destination '%s' created\n", dest_geocode);
  if (!destFactory.makeDatumShift(shift, destSet)) perr("Creation of datum shift to destination failed");
  if (lsl > 1) puts("    Datum shift to destination created");

  EntryList srcSelection;
  srcSelection.append(Entry("MapSet Name", src_geocode));
  EntryList srcSet = db.getParameterSet(srcSelection);
  if (!srcFactory.makeProjection(src, srcSet)) perrf("Transformation to source '%s' failed", src_geocode);
  if (lsl > 0) printf("    Transformation to source '%s' created\n", src_geocode);

  if (lsl > 1)
    printf("    Evaluate required area within data base %s %s -> %s %s\n", dest_geocode, dest_unit, src_geocode,
           src_unit);
  puts("ortelanCoordTrafo before check_dbArea");
  fflush(stdout);
  if (!check_dbarea(west, north, east, south, lsl, geo_west, geo_north, geo_east, geo_south, dest_unit[0], dest, 0,
                    0))
    perrf("Transformation of the destination frame to geographic coordinates failed: %s", dest->lastError());
}
