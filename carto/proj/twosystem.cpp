/*
 * Builds a projection and a datum shift for each of two systems and chains them into conversions
 * between map, geographic, local and global coordinates. A conversion first points t1 and d1 (and
 * t2 and d2 for the other system) at the objects its branch names, then runs its steps in order,
 * and the first refusal ends the chain with 0. Intermediate results land in members that the
 * conversions share, so one object serves one thread at a time. Until init() has run, the pointers
 * are null and every conversion answers 0.
 */
#include "carto/proj/twosystem.h"

TwoSystemTransform::TwoSystemTransform()
    : ta(nullptr), tb(nullptr), t1(nullptr), t2(nullptr), da(nullptr), db(nullptr), d1(nullptr), d2(nullptr) {}

// t1, t2, d1 and d2 are only aliases of these four objects; deleting them as well would free the
// same memory twice.
TwoSystemTransform::~TwoSystemTransform() {
  delete ta;
  delete tb;
  delete da;
  delete db;
}

unsigned short TwoSystemTransform::init(EntryList a, EntryList b) {
  nameA =
      a.moveToAttribute("MapSet Name") ? a.getCurrentPtr()->value : VKDString("SYSTEM A: MapSet Name NOT AVAILABLE");
  nameB =
      b.moveToAttribute("MapSet Name") ? b.getCurrentPtr()->value : VKDString("SYSTEM B: MapSet Name NOT AVAILABLE");
  // Frees the objects of an earlier init(). The aliases are cleared with them, as they would
  // otherwise point at deleted objects.
  delete ta;
  delete tb;
  delete da;
  delete db;
  ta = tb = t1 = t2 = nullptr;
  da = db = d1 = d2 = nullptr;
  unsigned short bits = 0;
  // The four parts are attempted independently, so one failure does not hide another: projection A
  // and datum shift B failing together give 0x02 | 0x10 = 0x12.
  if (!tf.makeProjection(ta, a)) bits |= 0x02;
  if (!tf.makeDatumShift(da, a)) bits |= 0x04;
  if (!tf.makeProjection(tb, b)) bits |= 0x08;
  if (!tf.makeDatumShift(db, b)) bits |= 0x10;
  return bits;
}

const char* TwoSystemTransform::projectionSystemA() const {
  // The warning stands for a null pointer only; a projection that exists but has isValid() 0 is
  // still asked for its type name.
  return ta ? ta->typeName() : "WARNING: PROJECTION INVALID";
}
const char* TwoSystemTransform::projectionSystemB() const {
  return tb ? tb->typeName() : "WARNING: PROJECTION INVALID";
}
void TwoSystemTransform::printConstantsSystemA(std::ostream& os, int offset) {
  if (ta) ta->printConstants(os, offset);
}
void TwoSystemTransform::printConstantsSystemB(std::ostream& os, int offset) {
  if (tb) tb->printConstants(os, offset);
}

// t2 and d2 keep what an earlier conversion left in them, so only t1 and d1 may be used after this
// call.
void TwoSystemTransform::select(BRANCH br) {
  t1 = br == BRANCH_A ? ta : tb;
  d1 = br == BRANCH_A ? da : db;
}

// ---- within one system -------------------------------------------------------

int TwoSystemTransform::mapToGeo(const MapCoo& in, GeoCoo& out, BRANCH br) {
  select(br);
  return t1 ? t1->mapToGeo(in, out) : 0;
}

int TwoSystemTransform::mapToLoc(const MapCoo& in, CartCoo& out, BRANCH br) {
  select(br);
  // The geographic step lands in gc1 and only the last step writes to out, so a refusal midway
  // leaves the caller's output alone.
  return t1 && t1->mapToGeo(in, gc1) && t1->geoToLoc(gc1, out);
}

int TwoSystemTransform::mapToGlo(const MapCoo& in, CartCoo& out, BRANCH br) {
  select(br);
  return t1 && d1 && t1->mapToGeo(in, gc1) && t1->geoToLoc(gc1, loc1) && d1->aToB(loc1, out);
}

int TwoSystemTransform::geoToMap(const GeoCoo& in, MapCoo& out, BRANCH br) {
  select(br);
  return t1 ? t1->geoToMap(in, out) : 0;
}

int TwoSystemTransform::geoToLoc(const GeoCoo& in, CartCoo& out, BRANCH br) {
  select(br);
  return t1 ? t1->geoToLoc(in, out) : 0;
}

int TwoSystemTransform::geoToGlo(const GeoCoo& in, CartCoo& out, BRANCH br) {
  select(br);
  return t1 && d1 && t1->geoToLoc(in, loc1) && d1->aToB(loc1, out);
}

int TwoSystemTransform::locToMap(const CartCoo& in, MapCoo& out, BRANCH br) {
  select(br);
  return t1 && t1->locToGeo(in, gc1) && t1->geoToMap(gc1, out);
}

int TwoSystemTransform::locToGeo(const CartCoo& in, GeoCoo& out, BRANCH br) {
  select(br);
  return t1 ? t1->locToGeo(in, out) : 0;
}

// Needs only the datum shift, so it also works for a system whose projection could not be made.
int TwoSystemTransform::locToGlo(const CartCoo& in, CartCoo& out, BRANCH br) {
  select(br);
  return d1 ? d1->aToB(in, out) : 0;
}

int TwoSystemTransform::gloToMap(const CartCoo& in, MapCoo& out, BRANCH br) {
  select(br);
  // Runs the chain of mapToGlo() backwards; the datum shift is undone first because t1 works on
  // its own system's local coordinates.
  return t1 && d1 && d1->bToA(in, loc1) && t1->locToGeo(loc1, gc1) && t1->geoToMap(gc1, out);
}

int TwoSystemTransform::gloToGeo(const CartCoo& in, GeoCoo& out, BRANCH br) {
  select(br);
  return t1 && d1 && d1->bToA(in, loc1) && t1->locToGeo(loc1, out);
}

int TwoSystemTransform::gloToLoc(const CartCoo& in, CartCoo& out, BRANCH br) {
  select(br);
  return d1 ? d1->bToA(in, out) : 0;
}

// ---- from one system into the other ------------------------------------------

int TwoSystemTransform::selectPair(BRANCH br) {
  const bool aFirst = br == BRANCH_A;
  t1 = aFirst ? ta : tb;
  d1 = aFirst ? da : db;
  t2 = aFirst ? tb : ta;
  d2 = aFirst ? db : da;
  // All four objects are required, even for loc1ToLoc2(), whose chain uses the datum shifts alone.
  // Testing here lets fromLoc1() use d1, d2 and t2 unchecked.
  return t1 && d1 && t2 && d2;
}

// Needs a successful selectPair() first. Callers pass a pointer for the form they want and null
// for the others; any want other than LOC or GEO writes through m. The last step writes to the
// caller's object, the earlier ones to glo, loc2 and gc2.
int TwoSystemTransform::fromLoc1(const CartCoo& l1, COO_TYPE want, MapCoo* m, GeoCoo* g, CartCoo* c) {
  if (!d1->aToB(l1, glo)) return 0;
  if (want == LOC) return d2->bToA(glo, *c);
  if (!d2->bToA(glo, loc2)) return 0;
  if (want == GEO) return t2->locToGeo(loc2, *g);
  return t2->locToGeo(loc2, gc2) && t2->geoToMap(gc2, *m);
}

int TwoSystemTransform::map1ToMap2(const MapCoo& in, MapCoo& out, BRANCH br) {
  return selectPair(br) && t1->mapToGeo(in, gc1) && t1->geoToLoc(gc1, loc1) &&
         fromLoc1(loc1, MAP, &out, nullptr, nullptr);
}
int TwoSystemTransform::map1ToGeo2(const MapCoo& in, GeoCoo& out, BRANCH br) {
  return selectPair(br) && t1->mapToGeo(in, gc1) && t1->geoToLoc(gc1, loc1) &&
         fromLoc1(loc1, GEO, nullptr, &out, nullptr);
}
int TwoSystemTransform::map1ToLoc2(const MapCoo& in, CartCoo& out, BRANCH br) {
  return selectPair(br) && t1->mapToGeo(in, gc1) && t1->geoToLoc(gc1, loc1) &&
         fromLoc1(loc1, LOC, nullptr, nullptr, &out);
}
int TwoSystemTransform::geo1ToMap2(const GeoCoo& in, MapCoo& out, BRANCH br) {
  return selectPair(br) && t1->geoToLoc(in, loc1) && fromLoc1(loc1, MAP, &out, nullptr, nullptr);
}
int TwoSystemTransform::geo1ToGeo2(const GeoCoo& in, GeoCoo& out, BRANCH br) {
  return selectPair(br) && t1->geoToLoc(in, loc1) && fromLoc1(loc1, GEO, nullptr, &out, nullptr);
}
int TwoSystemTransform::geo1ToLoc2(const GeoCoo& in, CartCoo& out, BRANCH br) {
  return selectPair(br) && t1->geoToLoc(in, loc1) && fromLoc1(loc1, LOC, nullptr, nullptr, &out);
}
int TwoSystemTransform::loc1ToMap2(const CartCoo& in, MapCoo& out, BRANCH br) {
  return selectPair(br) && fromLoc1(in, MAP, &out, nullptr, nullptr);
}
int TwoSystemTransform::loc1ToGeo2(const CartCoo& in, GeoCoo& out, BRANCH br) {
  return selectPair(br) && fromLoc1(in, GEO, nullptr, &out, nullptr);
}
int TwoSystemTransform::loc1ToLoc2(const CartCoo& in, CartCoo& out, BRANCH br) {
  return selectPair(br) && fromLoc1(in, LOC, nullptr, nullptr, &out);
}

// ---- all coordinates ---------------------------------------------------------

int TwoSystemTransform::toAllGlobal(MapCoo& mapA, GeoCoo& geoA, CartCoo& locA, CartCoo& global, CartCoo& locB,
                                    GeoCoo& geoB, MapCoo& mapB) {
  // Each side with a datum shift is filled as far as it goes; the answer is 1
  // only when both sides were filled completely.
  auto side = [&global](Transformation* t, DatumTransform* d, CartCoo& loc, GeoCoo& geo, MapCoo& map) {
    if (!d) return false;
    if (!d->bToA(global, loc)) return false;
    return t && t->locToGeo(loc, geo) && t->geoToMap(geo, map);
  };
  // Both sides run into variables before the &&, so a failure in A does not keep B from being
  // filled.
  const bool a = side(ta, da, locA, geoA, mapA);
  const bool b = side(tb, db, locB, geoB, mapB);
  return a && b;
}

int TwoSystemTransform::toAll(MapCoo& mapA, GeoCoo& geoA, CartCoo& locA, CartCoo& global, CartCoo& locB, GeoCoo& geoB,
                              MapCoo& mapB, BRANCH br, COO_TYPE type) {
  t1 = t2 = nullptr;
  d1 = d2 = nullptr;
  if (br == BRANCH_GLOBAL) return toAllGlobal(mapA, geoA, locA, global, locB, geoB, mapB);
  if (br != BRANCH_A && br != BRANCH_B) return 0;

  const bool aFirst = br == BRANCH_A;
  t1 = aFirst ? ta : tb;
  d1 = aFirst ? da : db;
  t2 = aFirst ? tb : ta;
  d2 = aFirst ? db : da;
  // The references let one body serve both directions: with BRANCH_B, srcMap is mapB and dstMap is
  // mapA.
  MapCoo& srcMap = aFirst ? mapA : mapB;
  GeoCoo& srcGeo = aFirst ? geoA : geoB;
  CartCoo& srcLoc = aFirst ? locA : locB;
  MapCoo& dstMap = aFirst ? mapB : mapA;
  GeoCoo& dstGeo = aFirst ? geoB : geoA;
  CartCoo& dstLoc = aFirst ? locB : locA;
  if (!t1) return 0;

  bool ok = true;
  switch (type) {
    case MAP:
      ok = t1->mapToGeo(srcMap, srcGeo) && t1->geoToLoc(srcGeo, srcLoc);
      break;
    case GEO:
      ok = t1->geoToMap(srcGeo, srcMap) && t1->geoToLoc(srcGeo, srcLoc);
      break;
    case LOC:
      ok = t1->locToGeo(srcLoc, srcGeo) && t1->geoToMap(srcGeo, srcMap);
      break;
    // GLO arrives here with ok still true; its source side is computed from global further down.
    default:
      break;
  }
  // ALL and UNDEFINED start from the source loc as passed in.
  if (type == UNDEFINED || type == ALL) ok = true;

  const CartCoo zero;
  const GeoCoo zeroGeo;
  const MapCoo zeroMap;
  // Without the source's datum shift the two sides cannot be linked. What was given survives: for
  // GLO, global stays and the source forms are reset; otherwise the source forms stay and global
  // is reset.
  if (!d1) {
    if (type == GLO) {
      srcMap = zeroMap;
      srcGeo = zeroGeo;
      srcLoc = zero;
    } else {
      global = zero;
    }
    dstLoc = zero;
    dstGeo = zeroGeo;
    dstMap = zeroMap;
    return 0;
  }
  // GLO derives the source side back from global, the other types derive global from the source
  // loc. If a step fails, ok is false and the destination is not computed.
  if (type == GLO)
    ok = d1->bToA(global, srcLoc) && t1->locToGeo(srcLoc, srcGeo) && t1->geoToMap(srcGeo, srcMap);
  else if (ok)
    ok = d1->aToB(srcLoc, global);

  // Destination forms reached before a refusal stay filled. Without a projection t2 only dstLoc
  // can be computed, so the other two are reset.
  if (ok && d2 && d2->bToA(global, dstLoc)) {
    if (t2 && t2->locToGeo(dstLoc, dstGeo) && t2->geoToMap(dstGeo, dstMap)) return 1;
    if (!t2) {
      dstGeo = zeroGeo;
      dstMap = zeroMap;
    }
    return 0;
  }
  // Only a missing datum shift resets the destination here; if the shift exists but a step
  // refused, the destination keeps what the caller passed in.
  if (!d2) {
    dstLoc = zero;
    dstGeo = zeroGeo;
    dstMap = zeroMap;
  }
  return 0;
}
