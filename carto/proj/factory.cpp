/*
 * Turns the text attributes of one map system into an ellipsoid, a projection and a datum shift.
 * makeProjection reads the axes, looks the type name up in TYPES and runs the makers listed there
 * until one finds its attributes; build then casts the stored record to the class that the
 * projection needs. The ellipsoid and the current parameter record are state of the factory,
 * overwritten by the next call, while finished projections and shifts are handed to the caller.
 * Objects that report themselves invalid are deleted here, so a return of 1 comes with a usable
 * object.
 */
#include "carto/proj/factory.h"

#include <cstdlib>
#include <initializer_list>
#include <iostream>

#include "carto/dbase/checkers.h"
#include "carto/proj/azimuthal.h"
#include "carto/proj/conic.h"
#include "carto/proj/mercator.h"
#include "carto/proj/oblique.h"
#include "carto/proj/pseudoconic.h"

TransformFactory::TransformFactory() : parameters(nullptr) {}
TransformFactory::~TransformFactory() { delete parameters; }

// The factory owns the record, so the old one is freed here and p must come from new. Passing null
// just clears it, which is how some makers ensure that a failed read leaves no record from an
// earlier call. Pointers obtained from currentParameters() dangle after this.
void TransformFactory::replaceParameters(ProjectionParameters* p) {
  delete parameters;
  parameters = p;
}

int TransformFactory::set(EntryList el, const VKDString& attribute, double& value) {
  if (!el.moveToAttribute(attribute)) return 0;
  // atof yields 0 for text that does not start with a number, so a malformed value still counts as
  // found: "abc" stores 0.0 and returns 1. Only a missing attribute makes this fail.
  value = std::atof(el.getCurrentPtr()->value);
  return 1;
}

int TransformFactory::setRad(EntryList el, const VKDString& attribute, double& value) {
  if (!el.moveToAttribute(attribute)) return 0;
  // A text that is not an angle must not pass as some default angle.
  return string2rad(el.getCurrentPtr()->value, value);
}

// Targets ahead of the failing key have already been written when this returns 0. The makers
// therefore pass the addresses of locals and copy them into a record only after a full read.
int TransformFactory::readKeys(EntryList& el, std::initializer_list<Key> keys) {
  for (const Key& k : keys) {
    const int ok = k.angle ? setRad(el, k.name, *k.target) : set(el, k.name, *k.target);
    if (!ok) return 0;
  }
  return 1;
}

int TransformFactory::makeEllipsoid(EntryList el) {
  double a = 0.0, b = 0.0;
  // Both axes go into locals first, so a missing one leaves the previous ellipsoid as it was.
  if (!set(el, "Semimajor Axis", a) || !set(el, "Semiminor Axis", b)) return 0;
  ell.setAxis(a, b);
  return 1;
}

int TransformFactory::makeMercatorParameters(EntryList el) {
  // Clearing first means that a missing key leaves no record at all, and the new one is created
  // only once its values are complete.
  replaceParameters(nullptr);
  double l0 = 0, fe = 0, fn = 0;
  if (!readKeys(el, {{"Lambda 0", true, &l0}, {"False Easting", false, &fe}, {"False Northing", false, &fn}})) return 0;
  replaceParameters(new MercatorParameters(l0, fe, fn));
  return 1;
}

int TransformFactory::makeTransverseMercatorParameters(EntryList el) {
  replaceParameters(nullptr);
  double l0 = 0, p0 = 0, k0 = 0, fe = 0, fn = 0;
  if (!readKeys(el, {{"Lambda 0", true, &l0},
                     {"Phi 0", true, &p0},
                     {"Scale Factor", false, &k0},
                     {"False Easting", false, &fe},
                     {"False Northing", false, &fn}}))
    return 0;
  replaceParameters(new TransverseMercatorParameters(l0, p0, k0, fe, fn));
  return 1;
}

int TransformFactory::makeObliqueMercatorParameters(EntryList el) {
  // Here the empty record is handed to the factory before the read, so it is freed later even on
  // the early return. After a failure currentParameters() is thus not null but points to a record
  // whose values were never set; only the return value tells the two cases apart. Several makers
  // below work the same way.
  auto* p = new ObliqueMercatorParameters;
  replaceParameters(p);
  double p0 = 0, l0 = 0, k0 = 0, fe = 0, fn = 0;
  if (!readKeys(el, {{"Phi 0", true, &p0},
                     {"Lambda 0", true, &l0},
                     {"Scale Factor", false, &k0},
                     {"False Easting", false, &fe},
                     {"False Northing", false, &fn}}))
    return 0;
  p->SetValues(p0, l0, k0, fe, fn);
  return 1;
}

// Form A describes the central line by two points. A set without "Lambda 1" fails here, and
// makeProjection then goes on to form B.
int TransformFactory::makeHotineParametersA(EntryList el) {
  auto* p = new HotineParametersA;
  replaceParameters(p);
  double p0 = 0, k0 = 0, l1 = 0, p1 = 0, l2 = 0, p2 = 0, fe = 0, fn = 0;
  if (!readKeys(el, {{"Phi 0", true, &p0},
                     {"Scale Factor", false, &k0},
                     {"Lambda 1", true, &l1},
                     {"Phi 1", true, &p1},
                     {"Lambda 2", true, &l2},
                     {"Phi 2", true, &p2},
                     {"False Easting", false, &fe},
                     {"False Northing", false, &fn}}))
    return 0;
  // The keys are read in another order than SetValues takes them: the scale factor is read second
  // but passed sixth. With nothing but doubles in the call, the compiler cannot notice a swap.
  p->SetValues(p0, l1, p1, l2, p2, k0, fe, fn);
  return 1;
}

// Form B describes the central line by one longitude and an azimuth, both read as angles, in place
// of the two points of form A.
int TransformFactory::makeHotineParametersB(EntryList el) {
  auto* p = new HotineParametersB;
  replaceParameters(p);
  double p0 = 0, k0 = 0, ac = 0, lc = 0, fe = 0, fn = 0;
  if (!readKeys(el, {{"Phi 0", true, &p0},
                     {"Scale Factor", false, &k0},
                     {"Alpha C", true, &ac},
                     {"Lambda C", true, &lc},
                     {"False Easting", false, &fe},
                     {"False Northing", false, &fn}}))
    return 0;
  p->SetValues(p0, lc, ac, k0, fe, fn);
  return 1;
}

int TransformFactory::makeSwissPolynomialParameters(EntryList el) {
  replaceParameters(nullptr);
  // The layout is 10 a, 10 b, 9 c and 10 d coefficients in v[0] to v[38], then the false easting
  // in v[39] and the false northing in v[40]. The constructor call below depends on exactly this
  // order.
  double v[41];
  int i = 0;
  static const char* const series[4] = {"a ", "b ", "c ", "d "};
  for (int s = 0; s < 4; ++s) {
    // The c series ends at "c 8", one short of the others. With 10 for each series, i would reach
    // 40 and the last d coefficient would land in the slot of the false easting.
    const int count = s == 2 ? 9 : 10;
    for (int j = 0; j < count; ++j) {
      VKDString key(series[s]);
      // The digit is appended to the series prefix, so s = 2 and j = 8 look up "c 8", stored in
      // v[28]. This works for single digits only, which holds as j stays below 10.
      key += static_cast<char>('0' + j);
      if (!set(el, key, v[i++])) return 0;
    }
  }
  if (!set(el, "False Easting", v[39]) || !set(el, "False Northing", v[40])) return 0;
  replaceParameters(new SwissParameters(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12],
                                        v[13], v[14], v[15], v[16], v[17], v[18], v[19], v[20], v[21], v[22], v[23],
                                        v[24], v[25], v[26], v[27], v[28], v[29], v[30], v[31], v[32], v[33], v[34],
                                        v[35], v[36], v[37], v[38], v[39], v[40]));
  return 1;
}

// First of three forms for the cylindrical equal area type. "Phi S" is what tells it from the next
// form, which asks for "Phi 0" and "H 0" instead.
int TransformFactory::makeCylEqualAreaParametersN(EntryList el) {
  auto* p = new CylEqualAreaParametersN;
  replaceParameters(p);
  double l0 = 0, ps = 0, fe = 0, fn = 0;
  if (!readKeys(el, {{"Lambda 0", true, &l0},
                     {"Phi S", true, &ps},
                     {"False Easting", false, &fe},
                     {"False Northing", false, &fn}}))
    return 0;
  p->SetValues(l0, ps, fe, fn);
  return 1;
}

int TransformFactory::makeCylEqualAreaParametersT(EntryList el) {
  auto* p = new CylEqualAreaParametersT;
  replaceParameters(p);
  double l0 = 0, p0 = 0, h0 = 0, fe = 0, fn = 0;
  if (!readKeys(el, {{"Lambda 0", true, &l0},
                     {"Phi 0", true, &p0},
                     {"H 0", false, &h0},
                     {"False Easting", false, &fe},
                     {"False Northing", false, &fn}}))
    return 0;
  p->SetValues(l0, p0, h0, fe, fn);
  return 1;
}

// The form with two points has no "Lambda 0". It comes last in the type table, so it is reached
// only when both other forms lack a key.
int TransformFactory::makeCylEqualAreaParametersO(EntryList el) {
  auto* p = new CylEqualAreaParametersO;
  replaceParameters(p);
  double l1 = 0, p1 = 0, l2 = 0, p2 = 0, h0 = 0, fe = 0, fn = 0;
  if (!readKeys(el, {{"Lambda 1", true, &l1},
                     {"Phi 1", true, &p1},
                     {"Lambda 2", true, &l2},
                     {"Phi 2", true, &p2},
                     {"H 0", false, &h0},
                     {"False Easting", false, &fe},
                     {"False Northing", false, &fn}}))
    return 0;
  p->SetValues(l1, p1, l2, p2, h0, fe, fn);
  return 1;
}

// Three table entries share this maker: equidistant conic, Lambert conformal and Albers. A change
// to its keys or to its record affects them all.
int TransformFactory::makeConicParametersA(EntryList el) {
  auto* p = new ConicParametersA;
  replaceParameters(p);
  double p0 = 0, l0 = 0, p1 = 0, p2 = 0, fe = 0, fn = 0;
  if (!readKeys(el, {{"Phi 0", true, &p0},
                     {"Lambda 0", true, &l0},
                     {"Phi 1", true, &p1},
                     {"Phi 2", true, &p2},
                     {"False Easting", false, &fe},
                     {"False Northing", false, &fn}}))
    return 0;
  p->SetValues(p0, l0, p1, p2, fe, fn);
  return 1;
}

// One parallel and a scale factor take the place of the second parallel that makeConicParametersA
// reads.
int TransformFactory::makeConicParametersTangent(EntryList el) {
  auto* p = new ConicParametersTangent;
  replaceParameters(p);
  double p0 = 0, l0 = 0, p1 = 0, k0 = 0, fe = 0, fn = 0;
  if (!readKeys(el, {{"Phi 0", true, &p0},
                     {"Lambda 0", true, &l0},
                     {"Phi 1", true, &p1},
                     {"Scale Factor", false, &k0},
                     {"False Easting", false, &fe},
                     {"False Northing", false, &fn}}))
    return 0;
  p->SetValues(p0, l0, p1, k0, fe, fn);
  return 1;
}

int TransformFactory::makePolyconicParameters(EntryList el) {
  auto* p = new PolyconicParameters;
  replaceParameters(p);
  double p0 = 0, l0 = 0, fe = 0, fn = 0;
  if (!readKeys(el, {{"Phi 0", true, &p0},
                     {"Lambda 0", true, &l0},
                     {"False Easting", false, &fe},
                     {"False Northing", false, &fn}}))
    return 0;
  p->SetValues(p0, l0, fe, fn);
  return 1;
}

int TransformFactory::makeBonneParameters(EntryList el) {
  auto* p = new BonneParameters;
  replaceParameters(p);
  double p1 = 0, l0 = 0, fe = 0, fn = 0;
  if (!readKeys(el, {{"Phi 1", true, &p1},
                     {"Lambda 0", true, &l0},
                     {"False Easting", false, &fe},
                     {"False Northing", false, &fn}}))
    return 0;
  // SetValues takes the longitude before the latitude here, the reverse of the order in which the
  // keys are read.
  p->SetValues(l0, p1, fe, fn);
  return 1;
}

int TransformFactory::makeLambertAzimuthalEqualAreaParameters(EntryList el) {
  auto* p = new LambertAzimuthalEqualAreaParameters;
  replaceParameters(p);
  double p1 = 0, l0 = 0, fe = 0, fn = 0;
  if (!readKeys(el, {{"Phi 1", true, &p1},
                     {"Lambda 0", true, &l0},
                     {"False Easting", false, &fe},
                     {"False Northing", false, &fn}}))
    return 0;
  p->SetValues(l0, p1, fe, fn);
  return 1;
}

// Tries two records within one maker, unlike the Hotine types, whose two forms are separate table
// entries. Each record is built only after its keys were read in full, so a failure of both leaves
// the factory without one.
int TransformFactory::makeStereographicParameters(EntryList el) {
  replaceParameters(nullptr);
  double p1 = 0, l0 = 0, k0 = 0, fe = 0, fn = 0;
  // A set that holds both "Scale Factor" and "Phi C" gives record A, because this read comes
  // first.
  if (readKeys(el, {{"Phi 1", true, &p1},
                    {"Lambda 0", true, &l0},
                    {"Scale Factor", false, &k0},
                    {"False Easting", false, &fe},
                    {"False Northing", false, &fn}})) {
    auto* p = new StereographicParametersA;
    p->SetValues(l0, p1, k0, fe, fn);
    replaceParameters(p);
    return 1;
  }
  double pc = 0;
  // The shared keys are read again, so nothing depends on how far the first attempt came.
  if (readKeys(el, {{"Phi 1", true, &p1},
                    {"Lambda 0", true, &l0},
                    {"Phi C", false, &pc},
                    {"False Easting", false, &fe},
                    {"False Northing", false, &fn}})) {
    auto* p = new StereographicParametersB;
    p->SetValues(l0, p1, pc, fe, fn);
    replaceParameters(p);
    return 1;
  }
  std::cerr << "No type at all ....\n";
  return 0;
}

namespace {
// One entry of the type table: the type name, the records to try in order,
// and the projection built from the record that was made.
using Maker = int (TransformFactory::*)(EntryList);

template <class Proj, class Rec>
Transformation* buildIf(const Ellipsoid& ell, const ProjectionParameters* p) {
  // The cast gives null when p is null or holds another record class, which lets build try the
  // alternatives one after the other. The returned object is new and belongs to the caller.
  const Rec* r = dynamic_cast<const Rec*>(p);
  return r ? new Proj(ell, *r) : nullptr;
}

// Picks the projection class by the text of the type name and lets the dynamic type of the record
// choose the constructor. The result is null when the name is unknown or the record does not fit.
Transformation* build(const char* type, const Ellipsoid& ell, const ProjectionParameters* p) {
  const VKDString t(type);
  Transformation* made = nullptr;
  if (t == MERCATOR)
    made = buildIf<Mercator, MercatorParameters>(ell, p);
  else if (t == TRANSVERSE_MERCATOR)
    made = buildIf<TransverseMercator, TransverseMercatorParameters>(ell, p);
  else if (t == OBLIQUE_MERCATOR)
    made = buildIf<ObliqueMercator, ObliqueMercatorParameters>(ell, p);
  else if (t == HOTINE_OBLIQUE_MERCATOR) {
    // The record of whichever Hotine maker succeeded decides here: a form B record makes the first
    // cast fail and the second one succeed.
    made = buildIf<HotineObliqueMercator, HotineParametersA>(ell, p);
    if (!made) made = buildIf<HotineObliqueMercator, HotineParametersB>(ell, p);
  } else if (t == SWISS_POLYNOMIAL)
    made = buildIf<SwissObliqueMercator, SwissParameters>(ell, p);
  else if (t == CYLINDRICAL_EQUAL_AREA) {
    made = buildIf<CylEqualArea, CylEqualAreaParametersN>(ell, p);
    if (!made) made = buildIf<CylEqualArea, CylEqualAreaParametersT>(ell, p);
    if (!made) made = buildIf<CylEqualArea, CylEqualAreaParametersO>(ell, p);
  } else if (t == EQUIDISTANT_CONIC)
    made = buildIf<EquidistantConic, ConicParametersA>(ell, p);
  else if (t == LAMBERT_CONFORMAL)
    made = buildIf<LambertConformal, ConicParametersA>(ell, p);
  else if (t == LAMBERT_CONFORMAL_CONIC_TANGENT)
    made = buildIf<LambertConformalConicTangent, ConicParametersTangent>(ell, p);
  else if (t == ALBERS_EQUAL_AREA_CONIC)
    made = buildIf<AlbersEqualAreaConic, ConicParametersA>(ell, p);
  else if (t == POLYCONIC)
    made = buildIf<Polyconic, PolyconicParameters>(ell, p);
  else if (t == BONNE)
    made = buildIf<Bonne, BonneParameters>(ell, p);
  else if (t == OBLIQUE_STEREOGRAPHIC)
    made = buildIf<ObliqueStereographic, StereographicParametersA>(ell, p);
  else if (t == POLAR_STEREOGRAPHIC) {
    // Polar stereographic accepts both records of makeStereographicParameters. The oblique one
    // above takes record A only, so a set that yields record B ends there as a failure of
    // makeProjection.
    made = buildIf<PolarStereographic, StereographicParametersA>(ell, p);
    if (!made) made = buildIf<PolarStereographic, StereographicParametersB>(ell, p);
  } else if (t == LAMBERT_AZIMUTHAL_EQUAL_AREA)
    made = buildIf<LambertAzimuthalEqualArea, LambertAzimuthalEqualAreaParameters>(ell, p);
  return made;
}

struct TypeEntry {
  const char* name;
  // Entries with fewer than three makers leave the rest null through aggregate initialisation, and
  // makeProjection skips those. A type with a fourth form needs a larger array.
  Maker makers[3];
};

// A new type needs an entry here and a branch in build. With the entry alone, the record is made
// but build returns null and makeProjection fails. The order of the makers is the order of
// preference, since the first success ends the search.
const TypeEntry TYPES[] = {
    {MERCATOR, {&TransformFactory::makeMercatorParameters}},
    {TRANSVERSE_MERCATOR, {&TransformFactory::makeTransverseMercatorParameters}},
    {OBLIQUE_MERCATOR, {&TransformFactory::makeObliqueMercatorParameters}},
    {HOTINE_OBLIQUE_MERCATOR, {&TransformFactory::makeHotineParametersA, &TransformFactory::makeHotineParametersB}},
    {SWISS_POLYNOMIAL, {&TransformFactory::makeSwissPolynomialParameters}},
    {CYLINDRICAL_EQUAL_AREA,
     {&TransformFactory::makeCylEqualAreaParametersN, &TransformFactory::makeCylEqualAreaParametersT,
      &TransformFactory::makeCylEqualAreaParametersO}},
    {EQUIDISTANT_CONIC, {&TransformFactory::makeConicParametersA}},
    {LAMBERT_CONFORMAL, {&TransformFactory::makeConicParametersA}},
    {LAMBERT_CONFORMAL_CONIC_TANGENT, {&TransformFactory::makeConicParametersTangent}},
    {ALBERS_EQUAL_AREA_CONIC, {&TransformFactory::makeConicParametersA}},
    {POLYCONIC, {&TransformFactory::makePolyconicParameters}},
    {BONNE, {&TransformFactory::makeBonneParameters}},
    {OBLIQUE_STEREOGRAPHIC, {&TransformFactory::makeStereographicParameters}},
    {POLAR_STEREOGRAPHIC, {&TransformFactory::makeStereographicParameters}},
    {LAMBERT_AZIMUTHAL_EQUAL_AREA, {&TransformFactory::makeLambertAzimuthalEqualAreaParameters}},
};
}  // namespace

int TransformFactory::makeProjection(Transformation*& t, EntryList el) {
  // The old object is deleted before anything is read, so t must be null or own an object made
  // with new. An uninitialised pointer would be deleted as well.
  delete t;
  t = nullptr;
  // The ellipsoid comes first because build passes ell to the projection. It keeps the new axes
  // even if a later step fails.
  if (!makeEllipsoid(el)) return 0;
  if (!el.moveToAttribute("ProjectionType Name")) return 0;
  const VKDString type = el.getCurrentPtr()->value;
  for (const TypeEntry& entry : TYPES) {
    if (!(type == entry.name)) continue;
    for (Maker m : entry.makers) {
      // A maker that returns 0 just means that this form's keys are not all there, so the next
      // form gets its turn. For a cylindrical equal area set without "Phi S" the first maker fails
      // and the second looks for "Phi 0" and "H 0".
      if (!m || !(this->*m)(el)) continue;
      Transformation* made = build(entry.name, ell, parameters);
      // Once a record was read, a failure is final and the remaining forms are not tried.
      if (!made) return 0;
      if (!made->isValid()) {
        // A projection that cannot convert is not handed out as a success.
        std::cerr << "ERROR: TransformFactory::makeProjection(): " << entry.name << ": " << made->lastError() << "\n";
        // The deletion has to follow the message, which still asks the object for its error text.
        delete made;
        return 0;
      }
      t = made;
      return 1;
    }
    // The type is known but none of its forms was complete, so searching further entries is
    // pointless.
    return 0;
  }
  return 0;
}

int TransformFactory::makeDatumShift(DatumTransform*& d, EntryList el) {
  delete d;
  d = nullptr;
  double dx = 0, dy = 0, dz = 0;
  if (!set(el, "Dx", dx) || !set(el, "Dy", dy) || !set(el, "Dz", dz)) return 0;
  double wx = 0, wy = 0, wz = 0;
  // All three rotations are looked up, and only a full set selects the transform with rotation.
  // With one or two of them the present ones are ignored and the shift falls back to translation
  // and scale.
  const int hx = set(el, "Wx", wx), hy = set(el, "Wy", wy), hz = set(el, "Wz", wz);
  double ds = 0.0;
  // The attribute holds the deviation from 1, not the factor itself: 0.000002 gives a scale of
  // 1.000002, and a missing attribute gives exactly 1.
  const double scale = set(el, "DatumShift Scale Factor", ds) ? 1.0 + ds : 1.0;
  DatumTransform* made;
  if (hx && hy && hz) {
    // One arc second in radians, pi / 648000; the rotation attributes are taken as arc seconds, so
    // a value of 2 becomes about 9.7e-6.
    const double arcsec = 4.84813681109536e-6;
    made = new DatumTransform7(CartCoo(dx, dy, dz), scale, RotationMatrix(wx * arcsec, wy * arcsec, wz * arcsec));
  } else {
    made = new DatumTransform4(CartCoo(dx, dy, dz), scale);
  }
  // A deviation of -1 would give scale 0, for example, and is refused here.
  if (!made->isValid()) {
    std::cerr << "ERROR: TransformFactory::makeDatumShift(): the shift cannot be inverted\n";
    delete made;
    return 0;
  }
  d = made;
  return 1;
}
