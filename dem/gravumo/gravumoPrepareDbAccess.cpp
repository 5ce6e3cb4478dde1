/*
 * Builds, copies and frees the KGT context that holds both projections and datum shifts. A context
 * goes through initKgt first, since freeKgt and cloneKgt delete whatever its pointers hold.
 * gravumoPrepareDbAccess sets the database mode and makes the destination half; gravumoSetupTrafo
 * adds the source half later.
 */
#include <cstdio>
#include <cstring>

#include "dem/gravumo/gravumo.h"
#include "dem/lib/log_utils.h"

void initKgt(KGT* k) {
  k->src_proj = nullptr;
  k->dst_proj = nullptr;
  k->src_datum = nullptr;
  k->dst_datum = nullptr;
}

void freeKgt(KGT* k) {
  delete k->src_proj;
  delete k->dst_proj;
  delete k->src_datum;
  delete k->dst_datum;
  // The null pointers make a second freeKgt harmless.
  initKgt(k);
}

void cloneKgt(KGT* dst, const KGT* src) {
  freeKgt(dst);
  dst->src_params = src->src_params;
  dst->dst_params = src->dst_params;
  // The sets made these objects once already: making them again cannot fail.
  dst->makeProjection(dst->src_proj, dst->src_params);
  // The copy gets objects of its own, built from the copied parameters, so that threads with
  // separate contexts do not share them.
  dst->makeDatumShift(dst->src_datum, dst->src_params);
  dst->factory.makeProjection(dst->dst_proj, dst->dst_params);
  dst->factory.makeDatumShift(dst->dst_datum, dst->dst_params);
}

bool replaceGeographic(char* geocode, const char* pattern) {
  // The cut comes before the test, so the caller's text loses everything after 12 characters even
  // when the answer is false: VIZ TM  UT30WG84 goes on as VIZ TM  UT30.
  geocode[12] = '\0';
  if (!std::strstr(geocode, pattern)) return false;
  std::strcpy(geocode, "VIZ TM  UT30");
  return true;
}

void gravumoPrepareDbAccess(int lsl, char* dest_geocode, KGT* k) {
  if (lsl > 0) puts("    Preparing kgt+ database access 'MDB DIRECT' ...");
  k->db.setMode(Entry("MDB DIRECT", ""));
  if (replaceGeographic(dest_geocode, "VIZ GEO     ") && lsl > 0)
    puts("    NOTE: destination geocode changed to 'VIZ TM  UT30'");
  k->dst_spec.append(Entry("MapSet Name", dest_geocode));
  k->dst_params = k->db.getParameterSet(k->dst_spec);
  if (!k->factory.makeProjection(k->dst_proj, k->dst_params))
    perrf("Transformation to destination '%s' failed", dest_geocode);
  if (lsl > 0) printf("    Transformation to destination '%s' created\n", dest_geocode);
  if (!k->factory.makeDatumShift(k->dst_datum, k->dst_params)) perr("Creation of datum shift to destination failed");
  if (lsl > 1) puts(" datum shift to destination created");
}

