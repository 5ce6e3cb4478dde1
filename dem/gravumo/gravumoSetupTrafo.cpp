/*
 * Picks the shortest way between the source and the destination system and carries single points
 * along it. gravumoSetupTrafo completes the context begun by gravumoPrepareDbAccess and stores the
 * mode. trafoForward takes a source point to the destination by the full chain; trafoBackward goes
 * the other way and follows the mode. Coordinates are degrees or map units outside and radians
 * inside. Both write to the work points of the KGT, so one context must not serve two threads at a
 * time.
 */
#include <cstdio>
#include <cstring>
#include <iostream>

#include "dem/gravumo/gravumo.h"
#include "dem/lib/log_utils.h"

void gravumoSetupTrafo(ARGS* args, int full_chain, KGT* k, char* src_geocode, char* dest_geocode, char* src_units,
                       char* dest_units) {
  if (replaceGeographic(src_geocode, "VIZ GEO    ") && args->lsl > 0)
    puts("    NOTE: source geocode changed to 'VIZ TM  UT30'");
  k->src_spec.append(Entry("MapSet Name", src_geocode));
  k->src_params = k->db.getParameterSet(k->src_spec);
  if (!k->makeProjection(k->src_proj, k->src_params)) perrf("Transformation to source '%s' failed", src_geocode);
  if (args->lsl > 0) printf("    Transformation to source '%s' created\n", src_geocode);
  if (!k->makeDatumShift(k->src_datum, k->src_params)) perr("Creation of datum shift to source failed");
  if (args->lsl > 1) puts(" datum shift to source created");

  if (full_chain > 0) {
    args->trafo_mode = 3;
  } else {
    const char s = src_units[0], d = dest_units[0];
    // Both names are cut to 12 characters by now, so for names of that length the strstr below
    // means equality. Two systems in degrees need to agree in the first four characters only. UT30
    // against UT31 in map units fits no case and keeps the mode already in args.
    const bool sameFamily = std::strncmp(src_geocode, dest_geocode, 4) == 0;
    if (s == 'M' && d == 'M') {
      if (std::strstr(src_geocode, dest_geocode)) args->trafo_mode = 0;
    } else if (s == 'D' && d == 'D') {
      if (sameFamily) args->trafo_mode = 0;
    } else if (sameFamily && d == 'M') {
      // Going back from a map destination to degrees of the same family takes just the inverse
      // destination projection, without a datum shift.
      args->trafo_mode = 1;
    } else if (sameFamily && d == 'D') {
      args->trafo_mode = 2;
    }
  }
  if (args->lsl > 0) printf("                transformation mode %d\n", args->trafo_mode);
}

namespace {

constexpr double kDegToRad = GRAVUMO_PI / 180.0;

void trace(int lsl, double x, double y, double ox, double oy, double oh, const GeoCoo& g, const MapCoo& m,
           const CartCoo* c, int nc) {
  if (lsl > 1) printf(" x,y  %f %f 0.0  ->  %f %f %f\n", x, y, ox, oy, oh);
  if (lsl > 2) {
    std::cout << g << "\n" << m << "\n";
    for (int i = 0; i < nc; ++i) std::cout << static_cast<const Coordinates&>(c[i]) << "\n";
    printf(" Geo Values: %f %f %f\n", g.lambda(), g.phi(), g.height());
    printf(" Map Values: %f %f %f\n", m.easting(), m.northing(), m.height());
  }
}

}  // namespace

int trafoForward(char su, char du, int lsl, double x, double y, double* ox, double* oy, double* oh, KGT* k) {
  GeoCoo& g = k->geo_work[0];
  GeoCoo& r = k->geo_work[1];
  MapCoo& m = k->map_work[0];
  CartCoo* c = k->cart_work;
  // Every step must convert: a refused point leaves the work points as they
  // were, and must not pass on another point's coordinates.
  bool ok = true;
  if (su == 'M') {
    m.setValues(x, y, 0);
    ok = k->src_proj->mapToGeo(m, g);
  } else {
    g.setValues(x * kDegToRad, y * kDegToRad, 0);
  }
  // The chain leaves the source datum with aToB and enters the destination datum with bToA; the
  // first step refused stops it.
  ok = ok && k->src_proj->geoToLoc(g, c[0]) && k->src_datum->aToB(c[0], c[1]) && k->dst_datum->bToA(c[1], c[2]) &&
       k->dst_proj->locToGeo(c[2], r);
  // The results are stored at the very end, so a return of 0 leaves the caller's variables
  // unchanged.
  if (!ok) return 0;
  double rx = 180.0 * r.lambda() / GRAVUMO_PI, ry = 180.0 * r.phi() / GRAVUMO_PI, rh = r.height();
  if (du == 'M') {
    MapCoo& d = k->map_work[1];
    if (!k->dst_proj->geoToMap(r, d)) return 0;
    rx = d.easting();
    ry = d.northing();
    rh = d.height();
  }
  *ox = rx;
  *oy = ry;
  *oh = rh;
  trace(lsl, x, y, rx, ry, rh, r, m, c, 3);
  return 1;
}

// Here x and y are a destination point and the result is its source position. The height is
// negated to become the term that is added to a source height: where the chain yields 40 for a
// destination point of height 0, oh is -40, and a source value of 100 becomes 60.
int trafoBackward(char su, char du, int lsl, double x, double y, double* ox, double* oy, double* oh, int mode,
                  KGT* k) {
  GeoCoo& g = k->geo_work[0];
  GeoCoo& r = k->geo_work[1];
  MapCoo& m = k->map_work[0];
  MapCoo& d = k->map_work[1];
  CartCoo* c = k->cart_work;
  double rx, ry, rh;
  if (mode == 1) {
    m.setValues(x, y, 0);
    if (!k->dst_proj->mapToGeo(m, r)) return 0;
    rx = 180.0 * r.lambda() / GRAVUMO_PI;
    ry = 180.0 * r.phi() / GRAVUMO_PI;
    rh = -r.height();
  } else if (mode == 2) {
    r.setValues(x * kDegToRad, y * kDegToRad, 0);
    if (!k->src_proj->geoToMap(r, d)) return 0;
    rx = d.easting();
    ry = d.northing();
    rh = -d.height();
  } else {
    // Modes 0 and 3 both come here and run the mirror image of trafoForward, with the roles of the
    // two projections and datums exchanged.
    bool ok = true;
    if (du == 'M') {
      m.setValues(x, y, 0);
      ok = k->dst_proj->mapToGeo(m, g);
    } else {
      g.setValues(x * kDegToRad, y * kDegToRad, 0);
    }
    ok = ok && k->dst_proj->geoToLoc(g, c[0]) && k->dst_datum->aToB(c[0], c[1]) && k->src_datum->bToA(c[1], c[2]) &&
         k->src_proj->locToGeo(c[2], r);
    if (!ok) return 0;
    rx = 180.0 * r.lambda() / GRAVUMO_PI;
    ry = 180.0 * r.phi() / GRAVUMO_PI;
    rh = -r.height();
    if (su == 'M') {
      if (!k->src_proj->geoToMap(r, d)) return 0;
      rx = d.easting();
      ry = d.northing();
      rh = -d.height();
    }
  }
  *ox = rx;
  *oy = ry;
  *oh = rh;
  // Modes 1 and 2 compute no points in cart_work, so none are traced for them.
  trace(lsl, x, y, rx, ry, rh, r, d, c, mode == 3 || mode == 0 ? 3 : 0);
  return 1;
}
