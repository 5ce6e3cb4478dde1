// The transform factory, the two-system transform, and the refusals and
// special points of the projections.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "carto/proj/projections.h"

namespace {

// Factor from degrees to radians, the unit of the angles passed to the constructors, SetValues
// calls and coordinates below: 45 * DEG is PI / 4. Angles in a record are texts such as "9:00:00E"
// instead.
constexpr double DEG = PI / 180.0;
const Ellipsoid WGS84(6378137.0, 6356752.314245179);
const Ellipsoid BESSEL(6377397.155, 6356078.962818189);

using Pairs = std::vector<std::pair<const char*, const char*>>;

// Appends the pairs in the given order without looking for duplicates. An empty list gives an
// empty record, which the tests use to provoke the failure for missing keys.
EntryList set(const Pairs& pairs) {
  EntryList l;
  for (const auto& p : pairs) l.append(Entry(p.first, p.second));
  return l;
}

// The list comes in by value, so the caller's record stays as it was and one base record can serve
// several variants.
EntryList with(EntryList l, const Pairs& more) {
  for (const auto& p : more) l.append(Entry(p.first, p.second));
  return l;
}

const Pairs WGS = {{"Semimajor Axis", "6378137"}, {"Semiminor Axis", "6356752.314245179"}};
// Easting and northing differ and neither is zero, so a dropped or swapped false origin shows up
// in the checked coordinates.
const Pairs FALSE_ORIGIN = {{"False Easting", "1000"}, {"False Northing", "2000"}};

// Builds a full record from the ellipsoid axes, the type name, the keys special to the projection
// and the false origin. A test therefore passes only the special keys, and leaving one out makes
// that key the sole reason for a refusal.
EntryList typed(const char* type, const Pairs& keys) {
  return with(with(with(set(WGS), {{"ProjectionType Name", type}}), keys), FALSE_ORIGIN);
}

// One row of the table of types. The expected class is held as a predicate because dynamic_cast
// needs its type at compile time, while the rows have to share one type.
struct TypeCase {
  const char* type;
  Pairs keys;
  std::function<bool(Transformation*)> isExpected;
};

// Returns a check that the object is a T or derived from T. A null pointer fails the check, since
// dynamic_cast of null gives null.
template <class T>
std::function<bool(Transformation*)> is() {
  return [](Transformation* t) { return dynamic_cast<T*>(t) != nullptr; };
}

TEST(TransformFactory, MakesEveryProjectionType) {
  // The spellings vary in case on purpose of the check: "transverse mercator" and "LAMBERT
  // CONFORMAL CONIC (SECANT)" must be found just like the names in mixed case.
  const std::vector<TypeCase> cases = {
      {"Mercator", {{"Lambda 0", "10:00:00E"}}, is<Mercator>()},
      {"transverse mercator",
       {{"Lambda 0", "9:00:00E"}, {"Phi 0", "0:00:00N"}, {"Scale Factor", "0.9996"}},
       is<TransverseMercator>()},
      {"Oblique Mercator",
       {{"Phi 0", "46:57:08.66N"}, {"Lambda 0", "7:26:22.50E"}, {"Scale Factor", "1"}},
       is<ObliqueMercator>()},
      {"Hotine Oblique Mercator",
       {{"Phi 0", "4:00:00N"}, {"Scale Factor", "0.99984"}, {"Alpha C", "53:18:56.9537E"}, {"Lambda C", "115:00:00E"}},
       is<HotineObliqueMercator>()},
      {"Cylindrical Equal Area", {{"Lambda 0", "20:00:00W"}, {"Phi S", "30:00:00N"}}, is<CylEqualArea>()},
      {"Equidistant Conic",
       {{"Phi 0", "50:00:00N"}, {"Lambda 0", "100:00:00E"}, {"Phi 1", "55:00:00N"}, {"Phi 2", "65:00:00N"}},
       is<EquidistantConic>()},
      {"LAMBERT CONFORMAL CONIC (SECANT)",
       {{"Phi 0", "46:30:00N"}, {"Lambda 0", "3:00:00E"}, {"Phi 1", "49:00:00N"}, {"Phi 2", "44:00:00N"}},
       is<LambertConformal>()},
      {"Lambert Conformal Conic (Tangent)",
       {{"Phi 0", "43:00:00N"}, {"Lambda 0", "10:00:00E"}, {"Phi 1", "45:00:00N"}, {"Scale Factor", "0.9998"}},
       is<LambertConformalConicTangent>()},
      {"Albers Equal Area Conic",
       {{"Phi 0", "23:00:00N"}, {"Lambda 0", "96:00:00W"}, {"Phi 1", "29:30:00N"}, {"Phi 2", "45:30:00N"}},
       is<AlbersEqualAreaConic>()},
      {"Polyconic", {{"Phi 0", "30:00:00N"}, {"Lambda 0", "96:00:00W"}}, is<Polyconic>()},
      {"Bonne", {{"Phi 1", "45:00:00N"}, {"Lambda 0", "5:00:00E"}}, is<Bonne>()},
      {"Oblique Stereographic",
       {{"Phi 1", "52:09:22.178N"}, {"Lambda 0", "5:23:15.5E"}, {"Scale Factor", "0.9999079"}},
       is<ObliqueStereographic>()},
      {"Polar Stereographic",
       {{"Phi 1", "90:00:00N"}, {"Lambda 0", "0:00:00E"}, {"Scale Factor", "0.994"}},
       is<PolarStereographic>()},
      {"Lambert Azimuthal Equal Area",
       {{"Phi 1", "52:00:00N"}, {"Lambda 0", "10:00:00E"}},
       is<LambertAzimuthalEqualArea>()},
  };
  for (const TypeCase& c : cases) {
    // A new factory for each row, so that no parameter record or ellipsoid of the row before can
    // make up for a key that is missing here.
    TransformFactory f;
    Transformation* t = nullptr;
    ASSERT_EQ(1, f.makeProjection(t, typed(c.type, c.keys))) << c.type;
    ASSERT_NE(nullptr, t);
    EXPECT_TRUE(c.isExpected(t)) << c.type;
    EXPECT_TRUE(VKDString(t->typeName()) == c.type) << c.type;
    // The factory's record may go; the projection keeps its own copy.
    f.makeEllipsoid(set({}));
    MapCoo m;
    GeoCoo g;
    // The inverse runs first because (1000, 2000) is the false origin in each row and needs no
    // longitude and latitude chosen per projection. Its result then feeds the forward call. Only
    // success is checked here; OriginsMapToTheFalseOrigin checks the values.
    EXPECT_EQ(1, t->mapToGeo(MapCoo(1000, 2000, 0), g)) << c.type << " " << t->lastError();
    EXPECT_EQ(1, t->geoToMap(g, m)) << c.type;
    // A projection that was made successfully belongs to the caller. Tests that keep passing the
    // same pointer need no delete as long as their last call fails, because the factory releases
    // the old object and clears the pointer.
    delete t;
  }
}

TEST(TransformFactory, TypeNamesAndEllipsoid) {
  TransformFactory f;
  // Starts with a live object instead of null, so the first refusal below has something to
  // release.
  Transformation* t = new Mercator(WGS84, MercatorParameters());
  const Pairs tm = {{"Lambda 0", "9:00:00E"}, {"Phi 0", "0:00:00N"}, {"Scale Factor", "0.9996"}};
  EXPECT_EQ(0, f.makeProjection(t, typed("Transverse Mercator ", tm))) << "trailing blank";
  EXPECT_EQ(nullptr, t) << "the old object is released and the pointer cleared";
  // The semimajor axis is missing while the keys of the projection are complete, so the refusal
  // comes from the ellipsoid alone.
  EXPECT_EQ(0, f.makeProjection(t, with(set({{"Semiminor Axis", "1"}, {"ProjectionType Name", "Mercator"}}),
                                        {{"Lambda 0", "0:00:00E"}, {"False Easting", "0"}, {"False Northing", "0"}})));
  EXPECT_EQ(0, f.makeProjection(t, set({})));
  EXPECT_EQ(0, f.makeProjection(t, typed("Mercator", {})));
  // The two axes are given the wrong way round. The larger value has to end up as A, whichever key
  // it came under.
  ASSERT_EQ(1, f.makeEllipsoid(set({{"Semimajor Axis", "6356752.314"}, {"semiminor axis", "6378137"}})));
  EXPECT_EQ(6378137.0, f.ellipsoid().A());

  // 5 is a marker value: a key that is absent must return 0 and leave the variable alone. A key
  // that is present returns 1 and overwrites it, and "dx" is found when "Dx" is asked for.
  double v = 5;
  EXPECT_EQ(0, f.set(set({}), "Dx", v));
  EXPECT_EQ(5.0, v);
  EXPECT_EQ(1, f.set(set({{"dx", "abc"}}), "Dx", v));
  EXPECT_EQ(0.0, v) << "a text without a number reads as 0";
  v = 5;
  // The hemisphere letter sets the sign, so 45 degrees south is read as -PI / 4. The key is again
  // found regardless of case.
  EXPECT_EQ(1, f.setRad(set({{"Phi 0", "45:00:00S"}}), "phi 0", v));
  EXPECT_DOUBLE_EQ(-PI / 4, v);
  // An angle text that is not an angle fails the record instead of passing
  // some default angle as a success.
  v = 5;
  EXPECT_EQ(0, f.setRad(set({{"Phi 0", "45.5"}}), "Phi 0", v));
  EXPECT_EQ(5.0, v);
  EXPECT_EQ(0, f.makeProjection(t, typed("Transverse Mercator",
                                         {{"Lambda 0", "9.0"}, {"Phi 0", "0:00:00N"}, {"Scale Factor", "0.9996"}})));
  EXPECT_EQ(nullptr, t);
}

TEST(TransformFactory, AlternativeParameterSets) {
  TransformFactory f;
  Transformation* t = nullptr;
  // Both Hotine sets present: set A wins.
  const Pairs hotineA = {{"Phi 0", "40:00:00N"}, {"Scale Factor", "1"},     {"Lambda 1", "100:00:00W"},
                         {"Phi 1", "35:00:00N"}, {"Lambda 2", "80:00:00W"}, {"Phi 2", "45:00:00N"}};
  // The record holds the keys of both Hotine forms: two points (Lambda 1, Phi 1, Lambda 2, Phi 2)
  // and a centre with azimuth (Alpha C, Lambda C). The factory has to settle on one of them, and
  // currentParameters() shows which record it built.
  ASSERT_EQ(1, f.makeProjection(t, with(typed("Hotine Oblique Mercator", hotineA),
                                        {{"Alpha C", "53:00:00E"}, {"Lambda C", "115:00:00E"}})));
  EXPECT_NE(nullptr, dynamic_cast<const HotineParametersA*>(f.currentParameters()));
  EXPECT_DOUBLE_EQ(35 * DEG, dynamic_cast<HotineObliqueMercator*>(t)->par.phi_1);

  // Polar stereographic from the latitude of true scale.
  ASSERT_EQ(1, f.makeProjection(
                   t, typed("Polar Stereographic",
                            {{"Phi 1", "90:00:00N"}, {"Lambda 0", "45:00:00W"}, {"Phi C", "1.2217304763960306"}})));
  // Phi C is written as a plain number in radians, 1.2217304763960306 being 70 degrees. It is not
  // an angle text like Phi 1; setRad would refuse a text without degrees, minutes and seconds.
  EXPECT_NE(nullptr, dynamic_cast<const StereographicParametersB*>(f.currentParameters()));
  // k0 of PROJ's +lat_ts=70: its scale at the pole (proj -S).
  EXPECT_NEAR(0.969858, dynamic_cast<PolarStereographic*>(t)->par.k_null, 1e-6);
  // Only one capture of stderr may be open at a time in GoogleTest, so each CaptureStderr needs
  // its GetCapturedStderr before the next one starts.
  testing::internal::CaptureStderr();
  // With neither a scale factor nor Phi C there is nothing to choose a parameter set by. The
  // pointer still holds the projection made before, so the null check that follows also shows that
  // this one was released.
  EXPECT_EQ(0, f.makeProjection(t, typed("Polar Stereographic", {{"Phi 1", "90:00:00N"}, {"Lambda 0", "0:00:00E"}})));
  EXPECT_EQ("No type at all ....\n", testing::internal::GetCapturedStderr());
  EXPECT_EQ(nullptr, t);
  // The oblique form exists with a scale factor only.
  EXPECT_EQ(0, f.makeProjection(t, typed("Oblique Stereographic",
                                         {{"Phi 1", "52:00:00N"}, {"Lambda 0", "5:00:00E"}, {"Phi C", "0.9"}})));
  EXPECT_EQ(nullptr, t);

  // The transverse cylindrical equal-area set is read, refused, and not
  // handed out as a success.
  testing::internal::CaptureStderr();
  // Phi 0 and H 0 in place of Phi S select the transverse parameter set.
  EXPECT_EQ(0, f.makeProjection(t, typed("Cylindrical Equal Area",
                                         {{"Lambda 0", "20:00:00W"}, {"Phi 0", "10:00:00N"}, {"H 0", "1"}})));
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStderr().find(
                "ERROR: CylEqualArea::CylEqualArea() with 'CylEqualAreaParametersT' not implemented \n"));
  EXPECT_EQ(nullptr, t);
  // The record that was read stays current although no projection came out of it, so
  // currentParameters() being set is no sign that makeProjection succeeded.
  EXPECT_NE(nullptr, dynamic_cast<const CylEqualAreaParametersT*>(f.currentParameters()));

  // Parameters that define no projection are refused with a reason.
  testing::internal::CaptureStderr();
  // With both parallels at 45 degrees the secant formula for the cone constant becomes 0 / 0. A
  // cone with a single parallel is made through the tangent type instead.
  EXPECT_EQ(0, f.makeProjection(t, typed("Lambert Conformal Conic (Secant)", {{"Phi 0", "45:00:00N"},
                                                                              {"Lambda 0", "3:00:00E"},
                                                                              {"Phi 1", "45:00:00N"},
                                                                              {"Phi 2", "45:00:00N"}})));
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStderr().find("ERROR: TransformFactory::makeProjection()"));
  EXPECT_EQ(nullptr, t);

  // A failed record leaves at most an empty record of its kind.
  EXPECT_EQ(0, f.makeConicParametersA(set({{"Phi 0", "1:00:00N"}})));
  ASSERT_NE(nullptr, dynamic_cast<const ConicParametersA*>(f.currentParameters()));
  EXPECT_EQ(0, f.currentParameters()->Status());
  // Here nothing is left at all, unlike the conic case above. Code that reads currentParameters()
  // after a failure must therefore be ready for null as well as for a record whose Status() is 0.
  EXPECT_EQ(0, f.makeMercatorParameters(set({})));
  EXPECT_EQ(nullptr, f.currentParameters());
}

// Builds keys such as "a 0" to "d 9"; the blank is part of the key. "c 9" is left out in both
// variants and "d 9" only in the incomplete one, which gives 39 or 38 coefficients, each 0.5.
EntryList swissSet(bool complete) {
  EntryList l;
  for (const char* s : {"a ", "b ", "c ", "d "})
    for (int i = 0; i < 10; ++i) {
      if (s[0] == 'c' && i == 9) continue;
      if (s[0] == 'd' && i == 9 && !complete) continue;
      std::string k = std::string(s) + std::to_string(i);
      l.append(Entry(k.c_str(), "0.5"));
    }
  return with(l, FALSE_ORIGIN);
}

TEST(TransformFactory, SwissSeriesEndAtC8) {
  TransformFactory f;
  // Success without "c 9" proves that the c series is read up to c_8 only. The second call then
  // lacks "d 9", which is required.
  EXPECT_EQ(1, f.makeSwissPolynomialParameters(swissSet(true)));
  // The record belongs to the factory and a later make call may replace it, so its fields are read
  // before the next one.
  const auto* p = dynamic_cast<const SwissParameters*>(f.currentParameters());
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0.5, p->c_8);
  EXPECT_EQ(1000.0, p->false_easting);
  EXPECT_EQ(0, f.makeSwissPolynomialParameters(swissSet(false)));
}

TEST(TransformFactory, DatumShifts) {
  TransformFactory f;
  DatumTransform* d = nullptr;
  // Dz is missing, and all three offsets are required.
  EXPECT_EQ(0, f.makeDatumShift(d, set({{"Dx", "1"}, {"Dy", "2"}})));
  ASSERT_EQ(1, f.makeDatumShift(d, set({{"Dx", "-87"}, {"Dy", "-98"}, {"Dz", "-121"}})));
  // Three offsets alone give the four-parameter form, and the scale factor that is not in the
  // record becomes 1.
  auto* d4 = dynamic_cast<DatumTransform4*>(d);
  ASSERT_NE(nullptr, d4);
  EXPECT_EQ(1.0, d4->scale_factor);
  // Two of the three rotations are not enough for the seven-parameter form: without Wz the result
  // is still a DatumTransform4. The call also releases the shift that d pointed to.
  ASSERT_EQ(1, f.makeDatumShift(d, set({{"Dx", "1"}, {"Dy", "2"}, {"Dz", "3"}, {"Wx", "1"}, {"Wy", "1"}})));
  EXPECT_NE(nullptr, dynamic_cast<DatumTransform4*>(d));
  ASSERT_EQ(1, f.makeDatumShift(d, set({{"Dx", "0"},
                                        {"Dy", "0"},
                                        {"Dz", "0"},
                                        {"Wx", "0"},
                                        {"Wy", "0"},
                                        {"Wz", "1"},
                                        {"DatumShift Scale Factor", "0.0000054"}})));
  auto* d7 = dynamic_cast<DatumTransform7*>(d);
  ASSERT_NE(nullptr, d7);
  // The record holds the difference of the scale from 1, so 0.0000054 becomes 1.0000054.
  EXPECT_DOUBLE_EQ(1.0000054, d7->scale_factor);
  // The rotations are in arc seconds: Wz = 1 is 4.84813681109536e-6 rad. With Wx and Wy zero, this
  // matrix element is just the sine of Wz.
  EXPECT_DOUBLE_EQ(std::sin(4.84813681109536e-6), d7->m.row1.b);
  // A scale of zero cannot be inverted: refused.
  testing::internal::CaptureStderr();
  // -1 is again the difference from 1, so the scale is 1 - 1 = 0.
  EXPECT_EQ(0, f.makeDatumShift(d, set({{"Dx", "0"}, {"Dy", "0"}, {"Dz", "0"}, {"DatumShift Scale Factor", "-1"}})));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(nullptr, d);
}

TEST(PrintConstants, LinesAndIndentation) {
  TransverseMercator tm(WGS84, TransverseMercatorParameters(9 * DEG, 0, 0.9996, 500000, 0));
  std::ostringstream os;
  // The second argument is the number of blanks put before each line. The angle is stored in
  // radians and printed in degrees.
  tm.printConstants(os, 4);
  EXPECT_EQ(
      "    Projection Type: Transverse Mercator\n    Lambda 0       : 9 [deg]\n    Phi 0          : 0 [deg]\n"
      "    k 0            : 0.9996\n    False Easting  : 500000 [m]\n    False Northing : 0 [m]\n",
      os.str());
  Mercator m(WGS84, MercatorParameters(10 * DEG, 1, 2));
  std::ostringstream ms;
  // The text is compared exactly, and the two classes differ: Mercator writes "10[deg]" without a
  // blank, while the transverse form writes "9 [deg]". Unifying them changes the output that this
  // test fixes.
  m.printConstants(ms, 0);
  EXPECT_EQ("Projection Type: Mercator\nLambda 0       : 10[deg]\nFalse Easting  : 1 [m]\nFalse Northing : 2 [m]\n",
            ms.str());
  std::ostringstream none;
  // The spherical form prints nothing and its typeName() is null, so a caller that handles
  // projections through the base class must check the name before using it as a string.
  MercatorSphere(1, MercatorParameters()).printConstants(none, 2);
  EXPECT_EQ("", none.str());
  EXPECT_EQ(nullptr, MercatorSphere(1, MercatorParameters()).typeName());
}

// ---- special points and refusals ------------------------------------------------

TEST(Projections, OriginsMapToTheFalseOrigin) {
  // The order of the arguments of SetValues differs between the classes. The conic, oblique
  // Mercator and polyconic records take the latitude of origin first; the Bonne, azimuthal and
  // stereographic records take the longitude first. All are doubles, so the compiler does not
  // notice a swap.
  ConicParametersA cp;
  cp.SetValues(40 * DEG, -96 * DEG, 30 * DEG, 50 * DEG, 1000, 2000);
  ConicParametersTangent ct;
  ct.SetValues(40 * DEG, -96 * DEG, 45 * DEG, 0.9998, 1000, 2000);
  ObliqueMercatorParameters om;
  om.SetValues(46 * DEG, 7 * DEG, 1, 1000, 2000);
  BonneParameters bp;
  bp.SetValues(-96 * DEG, 40 * DEG, 1000, 2000);
  LambertAzimuthalEqualAreaParameters lp;
  lp.SetValues(-96 * DEG, 40 * DEG, 1000, 2000);
  StereographicParametersA sp;
  sp.SetValues(-96 * DEG, 40 * DEG, 0.9999, 1000, 2000);
  PolyconicParameters pp;
  pp.SetValues(40 * DEG, -96 * DEG, 1000, 2000);
  // A projection with its origin in degrees. The loop can use the same expected values for each
  // row because all the parameter sets share the false origin (1000, 2000).
  struct Origin {
    std::shared_ptr<Transformation> t;
    double lon, lat;
  };
  const Origin origins[] = {
      {std::make_shared<TransverseMercator>(WGS84,
                                            TransverseMercatorParameters(-96 * DEG, 40 * DEG, 0.9996, 1000, 2000)),
       -96, 40},
      {std::make_shared<LambertConformal>(WGS84, cp), -96, 40},
      {std::make_shared<LambertConformalConicTangent>(WGS84, ct), -96, 40},
      {std::make_shared<AlbersEqualAreaConic>(WGS84, cp), -96, 40},
      {std::make_shared<EquidistantConic>(WGS84, cp), -96, 40},
      {std::make_shared<ObliqueMercator>(BESSEL, om), 7, 46},
      {std::make_shared<Bonne>(WGS84, bp), -96, 40},
      {std::make_shared<LambertAzimuthalEqualArea>(WGS84, lp), -96, 40},
      {std::make_shared<ObliqueStereographic>(WGS84, sp), -96, 40},
      {std::make_shared<Polyconic>(WGS84, pp), -96, 40},
  };
  for (const Origin& o : origins) {
    MapCoo m;
    ASSERT_EQ(1, o.t->geoToMap(GeoCoo(o.lon * DEG, o.lat * DEG, 0), m)) << o.t->typeName();
    EXPECT_NEAR(1000.0, m.easting(), 1e-8) << o.t->typeName();
    EXPECT_NEAR(2000.0, m.northing(), 1e-8) << o.t->typeName();
    // The tolerance of 1e-11 rad for the way back is about 0.06 mm on a radius of 6378137 m, while
    // the forward result must agree within 1e-8 m.
    GeoCoo g;
    ASSERT_EQ(1, o.t->mapToGeo(MapCoo(1000, 2000, 0), g)) << o.t->typeName();
    // Within the conformal latitude series (about 1e-12 rad).
    EXPECT_NEAR(o.lon * DEG, g.lambda(), 1e-11) << o.t->typeName();
    EXPECT_NEAR(o.lat * DEG, g.phi(), 1e-11) << o.t->typeName();
  }
}

TEST(Projections, MercatorFamily) {
  Mercator m(WGS84, MercatorParameters(0.1, 10, 20));
  // The values 5, 6, 7 are markers: a refused point must leave the output as it was. The latitude
  // 2.0 further down is refused too, as it lies beyond HALF_PI, about 1.57.
  MapCoo out(5, 6, 7);
  EXPECT_EQ(0, m.geoToMap(GeoCoo(0, HALF_PI, 0), out)) << "the pole has no Mercator northing";
  EXPECT_EQ(0, m.geoToMap(GeoCoo(0, -HALF_PI, 0), out));
  EXPECT_EQ(0, m.geoToMap(GeoCoo(0, 2.0, 0), out));
  EXPECT_EQ(5.0, out.easting());
  EXPECT_NE(std::string(""), m.lastError());
  // On the equator the easting is the false easting plus a times the longitude difference, so a
  // difference of 1.5 PI shows directly whether it was reduced. A success must also clear the
  // error text of the refusal before.
  ASSERT_EQ(1, m.geoToMap(GeoCoo(0.1 + 1.5 * PI, 0, 0), out));
  EXPECT_DOUBLE_EQ(10 + 6378137 * 1.5 * PI, out.easting()) << "no wrapping";
  EXPECT_STREQ("", m.lastError());

  // Unlike Mercator, this projection reduces the longitude difference. The two points are one full
  // turn apart, 1.5 PI and -0.5 PI from the central meridian, and must give the same easting.
  TransverseMercator tm(WGS84, TransverseMercatorParameters(0.1, 0, 0.9996, 500000, 0));
  MapCoo a, b;
  tm.geoToMap(GeoCoo(0.1 + 1.5 * PI, 0.2, 0), a);
  tm.geoToMap(GeoCoo(0.1 - 0.5 * PI, 0.2, 0), b);
  EXPECT_DOUBLE_EQ(b.easting(), a.easting()) << "3 pi / 2 is taken as -pi / 2";
  // On the central meridian: FN + k0 (M - M0), M from GeographicLib.
  tm.geoToMap(GeoCoo(0.1, PI / 4, 0), a);
  EXPECT_EQ(500000.0, a.easting());
  // M0 is 0 because the latitude of origin is the equator, so the expected northing is 0.9996 *
  // 4984944.378, about 4982950.4 m.
  EXPECT_NEAR(0.9996 * 4984944.378, a.northing(), 1e-3);
  EXPECT_EQ(0, TransverseMercator(WGS84, TransverseMercatorParameters(0, 0, 0, 0, 0)).isValid());
}

TEST(Projections, ObliqueForms) {
  ObliqueMercatorParameters om;
  om.SetValues(46 * DEG, 7 * DEG, 1, 0, 0);
  ObliqueMercator o(BESSEL, om);
  MapCoo a, b;
  // A longitude difference of 4 rad exceeds PI and has to act like 4 - TWO_PI, about -2.28.
  ASSERT_EQ(1, o.geoToMap(GeoCoo(7 * DEG + 4, 0.3, 0), a));
  ASSERT_EQ(1, o.geoToMap(GeoCoo(7 * DEG + 4 - TWO_PI, 0.3, 0), b));
  EXPECT_DOUBLE_EQ(b.easting(), a.easting());
  // A latitude beyond the pole is folded back here: 1.8 has the same sine as PI - 1.8, about 1.34.
  // Mercator refuses such a latitude, so the two must not be assumed to share a range check.
  ASSERT_EQ(1, o.geoToMap(GeoCoo(7 * DEG, 1.8, 0), a));
  ASSERT_EQ(1, o.geoToMap(GeoCoo(7 * DEG, PI - 1.8, 0), b));
  EXPECT_DOUBLE_EQ(b.northing(), a.northing());
  // The poles come back as poles.
  GeoCoo pole;
  for (double lat : {HALF_PI, -HALF_PI}) {
    ASSERT_EQ(1, o.geoToMap(GeoCoo(7 * DEG, lat, 0), a));
    ASSERT_EQ(1, o.mapToGeo(a, pole)) << o.lastError();
    // 1e-7 rad is about 0.6 m on the ground, far looser than the tolerance at the origins.
    EXPECT_NEAR(lat, pole.phi(), 1e-7) << lat;
  }

  HotineParametersB hb;
  hb.SetValues(0, 115 * DEG, 30 * DEG, 1, 0, 0);
  HotineObliqueMercator h(WGS84, hb);
  // For a centre on the equator D is exactly 1 in theory, because B = 1 / sqrt(1 - e^2) cancels
  // the other root. Rounding can push it just below 1, and the square root of D^2 - 1 would then
  // have a negative argument. With D = 1 follow F = 1 and G = (F - 1 / F) / 2 = 0.
  EXPECT_EQ(1.0, h.D) << "D below 1 is taken as 1";
  EXPECT_EQ(1.0, h.F);
  EXPECT_EQ(0.0, h.G);
  MapCoo m(1, 2, 3);
  EXPECT_EQ(0, h.geoToMap(GeoCoo(0, HALF_PI, 0), m));
  EXPECT_EQ(1.0, m.easting());

  // The swisstopo approximate formulas from WGS84 coordinates to the Swiss
  // grid (datum shift included), in units of arc seconds and metres, against
  // PROJ: cs2cs from WGS84 to somerc on Bessel with +towgs84=674.374,15.056,
  // 405.346. The formulas are stated good to about 1 m; measured 0.2 m.
  const double u = 1e-4, u2 = u * u, u3 = u2 * u;
  SwissParameters sw(26782.5, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                     // a (inverse, unused here)
                     169028.66, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                   // b
                     0, 211455.93 * u, -10938.51 * u2, -44.54 * u3, -0.36 * u3, 0, 0, 0, 0,  // c
                     0, 308807.95 * u, 3745.25 * u2, -194.56 * u3, 76.63 * u2, 119.79 * u3, 0, 0, 0, 0,  // d
                     600072.37, 200147.07);
  SwissObliqueMercator s(BESSEL, sw);
  // The point is the centre of the series, 26782.5 and 169028.66 arc seconds, that is 7:26:22.50E
  // and 46:57:08.66N. Both offsets are zero there, so only the constants 600072.37 and 200147.07
  // remain.
  ASSERT_EQ(1, s.geoToMap(GeoCoo(26782.5 / 3600 * DEG, 169028.66 / 3600 * DEG, 0), m));
  EXPECT_NEAR(600072.37, m.easting(), 1e-9);
  EXPECT_NEAR(200147.07, m.northing(), 1e-9);
  GeoCoo g;
  // The a and b series hold nothing but their constant terms, so the inverse is meaningful at this
  // one grid point only, where it has to return these constants converted from arc seconds to
  // radians.
  ASSERT_EQ(1, s.mapToGeo(MapCoo(600072.37, 200147.07, 0), g));
  EXPECT_NEAR(26782.5 / 3600 * DEG, g.lambda(), 1e-15);
  EXPECT_NEAR(169028.66 / 3600 * DEG, g.phi(), 1e-15);
  const double proj[][4] = {{8.5, 47.4, 680120.1818, 250450.2793},
                            {6.2, 46.2, 504391.7952, 117261.1008},
                            {9.8, 46.6, 780908.9426, 163693.0632}};
  // Each row holds longitude and latitude in degrees, then the expected easting and northing. The
  // tolerance of 0.5 m lies between the measured 0.2 m and the stated 1 m.
  for (const auto& r : proj) {
    ASSERT_EQ(1, s.geoToMap(GeoCoo(r[0] * DEG, r[1] * DEG, 0), m));
    EXPECT_NEAR(r[2], m.easting(), 0.5);
    EXPECT_NEAR(r[3], m.northing(), 0.5);
  }
}

TEST(Projections, ConesRefuseWhatTheyCannotMap) {
  ConicParametersA cp;
  // Parallels at 30 and -30 degrees give a cone constant of 0, by which the later formulas would
  // divide.
  cp.SetValues(40 * DEG, 0, 30 * DEG, -30 * DEG, 0, 0);
  EXPECT_EQ(0, LambertConformal(WGS84, cp).isValid()) << "symmetric parallels define no cone";
  EXPECT_EQ(0, AlbersEqualAreaConic(WGS84, cp).isValid());
  cp.SetValues(40 * DEG, 0, 30 * DEG, 50 * DEG, 0, 0);
  LambertConformal lcc(WGS84, cp);
  MapCoo m;
  EXPECT_EQ(0, lcc.geoToMap(GeoCoo(0, -HALF_PI, 0), m)) << "the far pole lies at infinity";
  // The near pole is the apex of the cone, where the meridians meet. The longitude 1.0 is lost
  // there, so only the latitude is checked on the way back.
  ASSERT_EQ(1, lcc.geoToMap(GeoCoo(1.0, HALF_PI, 0), m));
  GeoCoo g;
  ASSERT_EQ(1, lcc.mapToGeo(m, g)) << "the apex inverts to the pole";
  EXPECT_EQ(HALF_PI, g.phi());
  // theta beyond 90 degrees keeps its quadrant.
  ASSERT_EQ(1, lcc.geoToMap(GeoCoo(170 * DEG, 10 * DEG, 0), m));
  // For parallels at 30 and 50 degrees the cone constant is about 0.646, so 170 degrees of
  // longitude become a theta of about 110 degrees. A plain arc tangent of the quotient would
  // return it in the wrong quadrant.
  ASSERT_EQ(1, lcc.mapToGeo(m, g));
  EXPECT_NEAR(170 * DEG, g.lambda(), 1e-12);

  // Equal axes make the eccentricity zero. The same parallels that are valid on WGS84 above are
  // refused here for the equal-area forms, so the refusal is due to the ellipsoid.
  Ellipsoid sphere(6371000, 6371000);
  EXPECT_EQ(0, AlbersEqualAreaConic(sphere, cp).isValid()) << "the authalic formulas divide by e";
  LambertAzimuthalEqualAreaParameters lp;
  lp.SetValues(0, 40 * DEG, 0, 0);
  EXPECT_EQ(0, LambertAzimuthalEqualArea(sphere, lp).isValid());
  CylEqualAreaParametersN cn;
  cn.SetValues(0, 0, 0, 0);
  EXPECT_EQ(0, CylEqualArea(sphere, cn).isValid());
  EXPECT_EQ(1, LambertConformal(sphere, cp).isValid()) << "the conformal cone needs no eccentricity";
}

TEST(Projections, AzimuthalSpecialPoints) {
  LambertAzimuthalEqualAreaParameters lp;
  lp.SetValues(10 * DEG, 52 * DEG, 0, 0);
  LambertAzimuthalEqualArea laea(WGS84, lp);
  MapCoo m(1, 2, 3);
  EXPECT_EQ(0, laea.geoToMap(GeoCoo(-170 * DEG, -52 * DEG, 0), m)) << "the antipode";
  EXPECT_EQ(1.0, m.easting());
  GeoCoo g;
  // The whole ellipsoid maps into a circle of about twice its radius, some 12.7 million metres, so
  // 2e7 lies outside and corresponds to no point.
  EXPECT_EQ(0, laea.mapToGeo(MapCoo(2e7, 0, 0), g)) << "beyond the bounding circle";
  ASSERT_EQ(1, laea.geoToMap(GeoCoo(130 * DEG, 10 * DEG, 0), m));
  ASSERT_EQ(1, laea.mapToGeo(m, g));
  EXPECT_NEAR(130 * DEG, g.lambda(), 1e-12) << "longitude more than 90 degrees from the centre";
  EXPECT_NEAR(10 * DEG, g.phi(), 1e-12);

  StereographicParametersA sp;
  // A centre on the equator is not accepted by this class. An object built that way still exists
  // but answers 0 to both conversions, so isValid() or the return value has to be checked.
  sp.SetValues(0, 0, 1, 0, 0);
  ObliqueStereographic equatorial(WGS84, sp);
  EXPECT_EQ(0, equatorial.isValid());
  EXPECT_EQ(0, equatorial.geoToMap(GeoCoo(0.1, 0.1, 0), m));
  EXPECT_EQ(0, equatorial.mapToGeo(MapCoo(0, 0, 0), g));
  sp.SetValues(0, 40 * DEG, 1, 0, 0);
  ObliqueStereographic os(WGS84, sp);
  MapCoo p1, p2;
  // -PI and PI name the same meridian, so both spellings must land on the same point.
  ASSERT_EQ(1, os.geoToMap(GeoCoo(-PI, 60 * DEG, 0), p1));
  ASSERT_EQ(1, os.geoToMap(GeoCoo(PI, 60 * DEG, 0), p2));
  EXPECT_NEAR(p2.easting(), p1.easting(), 1e-6);
  // The far pole is an ordinary point for a centre at 40 degrees north. The point without an image
  // is the antipode at 40 degrees south, refused in the next call.
  ASSERT_EQ(1, os.geoToMap(GeoCoo(0, -HALF_PI, 0), p1));
  EXPECT_EQ(0, os.geoToMap(GeoCoo(PI, -40 * DEG, 0), p1)) << "the antipode";

  sp.SetValues(0, 90 * DEG, 0.994, 2e6, 2e6);
  PolarStereographic north(WGS84, sp);
  ASSERT_EQ(1, north.geoToMap(GeoCoo(0.3, HALF_PI, 0), m));
  EXPECT_NEAR(2e6, m.easting(), 1e-9);
  EXPECT_NEAR(2e6, m.northing(), 1e-9);
  // The meridian of origin runs downwards from the pole in the northern form, so its points have a
  // northing below the false northing.
  ASSERT_EQ(1, north.geoToMap(GeoCoo(0, 70 * DEG, 0), m));
  EXPECT_NEAR(2e6, m.easting(), 1e-9);
  EXPECT_LT(m.northing(), 2e6);
  EXPECT_EQ(0, north.geoToMap(GeoCoo(0, -HALF_PI, 0), m));
  ASSERT_EQ(1, north.mapToGeo(MapCoo(2e6, 2e6, 0), g));
  EXPECT_EQ(HALF_PI, g.phi());

  sp.SetValues(40 * DEG, -90 * DEG, 0.994, 0, 0);
  PolarStereographic south(WGS84, sp);
  ASSERT_EQ(1, south.geoToMap(GeoCoo(-100 * DEG, -75 * DEG, 0), m));
  ASSERT_EQ(1, south.mapToGeo(m, g));
  // The inverse may return the longitude a full turn away, 260 instead of -100 degrees.
  // remainder() reduces the difference to at most PI either way, so both count as equal.
  EXPECT_NEAR(0.0, std::remainder(g.lambda() + 100 * DEG, TWO_PI), 1e-12);
  EXPECT_NEAR(-75 * DEG, g.phi(), 1e-12);
}

TEST(Projections, PolyconicBonneAndCylindricalEqualArea) {
  PolyconicParameters pp;
  pp.SetValues(30 * DEG, -96 * DEG, 1000, 2000);
  Polyconic poly(WGS84, pp);
  MapCoo m;
  // The equator is a case of its own, since the general formula uses the cotangent of the
  // latitude. There x is a times the longitude difference: 6 degrees give about 667917 m. The
  // northing is the false one minus M_null, the meridian arc up to the latitude of origin.
  ASSERT_EQ(1, poly.geoToMap(GeoCoo(-90 * DEG, 0, 0), m));
  EXPECT_NEAR(1000 + 6378137 * 6 * DEG, m.easting(), 1e-6);
  EXPECT_DOUBLE_EQ(2000 - poly.M_null, m.northing());
  GeoCoo g;
  ASSERT_EQ(1, poly.mapToGeo(m, g));
  EXPECT_EQ(0.0, g.phi());
  EXPECT_NEAR(-90 * DEG, g.lambda(), 1e-15);
  ASSERT_EQ(1, poly.geoToMap(GeoCoo(-96 * DEG, 50 * DEG, 0), m));
  EXPECT_EQ(1000.0, m.easting());
  ASSERT_EQ(1, poly.mapToGeo(m, g));
  EXPECT_NEAR(50 * DEG, g.phi(), 1e-14);
  EXPECT_EQ(-96 * DEG, g.lambda());
  // A quarter meridian is about 1e7 m long, so a point 2e7 m north of the origin on the central
  // meridian lies beyond the pole.
  EXPECT_EQ(0, poly.mapToGeo(MapCoo(1000, 2000 + 2e7, 0), g)) << poly.lastError();
  // At and next to a pole the latitude is a double root: the iteration ends
  // where its steps stop shrinking, within 1e-5 degrees (measured 3.8e-6).
  for (double lat : {-90.0, -89.999999, 89.999999, 90.0})
    for (double lon : {-140.0, -95.0, -50.0}) {
      ASSERT_EQ(1, poly.geoToMap(GeoCoo(lon * DEG, lat * DEG, 0), m));
      ASSERT_EQ(1, poly.mapToGeo(m, g)) << lat << " " << lon << ": " << poly.lastError();
      EXPECT_NEAR(lat * DEG, g.phi(), 1e-5 * DEG) << lat << " " << lon;
    }
  // Ending in that rounding, the latitude may fall beyond the pole, and
  // x C / a beyond 1: neither is a refusal (measured 2.9e-6 degrees).
  for (double lat : {-90.0, -89.9999999, -89.99999, 89.99999, 89.9999999, 90.0})
    for (double lon = -168.0; lon <= -24.0; lon += 6.0) {
      // The grid spans 72 degrees either side of the central meridian at -96. Only the latitude is
      // compared, because next to a pole the longitude is poorly determined and at the pole it is
      // arbitrary.
      ASSERT_EQ(1, poly.geoToMap(GeoCoo(lon * DEG, lat * DEG, 0), m));
      ASSERT_EQ(1, poly.mapToGeo(m, g)) << lat << " " << lon << ": " << poly.lastError();
      EXPECT_NEAR(lat * DEG, g.phi(), 1e-5 * DEG) << lat << " " << lon;
    }

  BonneParameters bp;
  bp.SetValues(0, 0, 0, 0);
  EXPECT_EQ(0, Bonne(WGS84, bp).isValid()) << "a standard parallel at the equator";

  CylEqualAreaParametersN cn;
  cn.SetValues(-20 * DEG, 0, 10, 20);
  CylEqualArea cea(WGS84, cn);
  // With the standard parallel at the equator the scale constant is exactly 1.
  EXPECT_EQ(1.0, cea.k_null);
  ASSERT_EQ(1, cea.geoToMap(GeoCoo(0, 0, 0), m));
  EXPECT_EQ(20.0, m.northing());
  ASSERT_EQ(1, cea.mapToGeo(MapCoo(10, 20, 0), g));
  EXPECT_EQ(-20 * DEG, g.lambda());
  EXPECT_EQ(0.0, g.phi());
  // With this scale the pole lies about 6.36 million metres from the equator, so 8e6 would need an
  // arc sine of a value above 1.
  EXPECT_EQ(0, cea.mapToGeo(MapCoo(10, 8e6, 0), g)) << "beyond the pole";
  testing::internal::CaptureStderr();
  CylEqualArea oblique(WGS84, CylEqualAreaParametersO{});
  EXPECT_EQ("ERROR: CylEqualArea::CylEqualArea() with 'CylEqualAreaParametersO' not implemented \n",
            testing::internal::GetCapturedStderr());
  // The constructor only reports the problem on stderr and the object exists all the same, so each
  // conversion has to refuse by itself.
  EXPECT_EQ(0, oblique.geoToMap(GeoCoo(0, 0, 0), m));
}

// Programs may run with floating-point traps enabled: refusing a point or a
// parameter set must not divide by zero or take an invalid operation.
TEST(Projections, RefusalsRaiseNoFloatingPointTrap) {
  // From here to fedisableexcept a division by zero or an invalid operation ends the whole process
  // with SIGFPE. No assertion that returns early may stand in between, or the traps would stay on
  // for the tests that follow.
  feenableexcept(FE_DIVBYZERO | FE_INVALID);
  Ellipsoid wrong;
  // The axes are assigned directly so that a < b stays in place. The squared eccentricity would be
  // 1 - 4 = -3, and its root an invalid operation.
  wrong.a = 1;
  wrong.b = 2;
  const Ellipsoid sphere(6371000, 6371000);
  ConicParametersA cp;
  cp.SetValues(-35 * DEG, 140 * DEG, -30 * DEG, -40 * DEG, 0, 0);
  // This object lives on the stack and is used again after the loop. The list below holds it
  // through a shared_ptr with an empty deleter, as deleting it there would be an error.
  LambertConformal south(WGS84, cp);
  ConicParametersA same;
  same.SetValues(45 * DEG, 0, 45 * DEG, 45 * DEG, 0, 0);
  LambertAzimuthalEqualAreaParameters lp;
  lp.SetValues(10 * DEG, 52 * DEG, 0, 0);
  StereographicParametersA sp;
  sp.SetValues(0, 90 * DEG, 0.994, 0, 0);
  HotineParametersB hb;
  hb.SetValues(4 * DEG, 115 * DEG, 53 * DEG, 1, 0, 0);
  std::vector<std::shared_ptr<Transformation>> all = {
      std::make_shared<Mercator>(WGS84, MercatorParameters()),
      std::make_shared<Mercator>(wrong, MercatorParameters()),
      std::make_shared<LambertConformal>(WGS84, same),
      std::make_shared<AlbersEqualAreaConic>(sphere, same),
      std::make_shared<LambertAzimuthalEqualArea>(WGS84, lp),
      std::make_shared<PolarStereographic>(WGS84, sp),
      std::make_shared<HotineObliqueMercator>(WGS84, hb),
      std::shared_ptr<Transformation>(&south, [](Transformation*) {}),
  };
  // Counts the points that made it both ways. Without it the test would also pass if every point
  // were refused.
  int converted = 0;
  for (auto& t : all)
    for (double lat : {-HALF_PI, -1.0, 0.0, 1.0, HALF_PI})
      for (double lon : {-PI, -2.9, 0.0, 2.2}) {
        MapCoo m;
        GeoCoo g;
        // The inverse runs only after a successful forward call, since a refused point leaves m
        // without a result.
        if (t->geoToMap(GeoCoo(lon, lat, 0), m)) converted += t->mapToGeo(m, g);
      }
  // Exception flags stay set until they are cleared, and the traps have to be off again before the
  // assertions below, which may leave the test.
  feclearexcept(FE_ALL_EXCEPT);
  fedisableexcept(FE_DIVBYZERO | FE_INVALID);
  EXPECT_GT(converted, 0);
  MapCoo m;
  GeoCoo g;
  ASSERT_EQ(1, south.geoToMap(GeoCoo(0, -HALF_PI, 0), m)) << "the apex of a southern cone";
  ASSERT_EQ(1, south.mapToGeo(m, g));
  EXPECT_EQ(-HALF_PI, g.phi());
}

// ---- the two-system transform --------------------------------------------------

// System A: a Gauss-Krueger grid on Bessel with a seven-parameter shift to
// the global datum; system B: UTM zone 32 on WGS84, the global datum itself.
EntryList systemA() {
  // With all three rotations present this becomes the seven-parameter form. The rotations are in
  // arc seconds and the scale is the difference from 1, so 0.0000067 means 1.0000067.
  return set({{"MapSet Name", "GK3"},
              {"Semimajor Axis", "6377397.155"},
              {"Semiminor Axis", "6356078.962818189"},
              {"ProjectionType Name", "Transverse Mercator"},
              {"Lambda 0", "9:00:00E"},
              {"Phi 0", "0:00:00N"},
              {"Scale Factor", "1"},
              {"False Easting", "3500000"},
              {"False Northing", "0"},
              {"Dx", "598.1"},
              {"Dy", "73.7"},
              {"Dz", "418.2"},
              {"Wx", "0.202"},
              {"Wy", "0.045"},
              {"Wz", "-2.455"},
              {"DatumShift Scale Factor", "0.0000067"}});
}

EntryList systemB() {
  // Without rotations and scale this is the four-parameter form with scale 1. As the offsets are
  // zero too, local and global coordinates of this system are identical.
  return set({{"MapSet Name", "UTM32"},
              {"Semimajor Axis", "6378137"},
              {"Semiminor Axis", "6356752.314245179"},
              {"ProjectionType Name", "Transverse Mercator"},
              {"Lambda 0", "9:00:00E"},
              {"Phi 0", "0:00:00N"},
              {"Scale Factor", "0.9996"},
              {"False Easting", "500000"},
              {"False Northing", "0"},
              {"Dx", "0"},
              {"Dy", "0"},
              {"Dz", "0"}});
}

TEST(TwoSystemTransform, BeforeInitAndWithMissingParts) {
  TwoSystemTransform ts;
  // Before init the names are still valid strings, a warning or an empty text, and the conversions
  // return 0 without touching their outputs.
  EXPECT_STREQ("WARNING: PROJECTION INVALID", ts.projectionSystemA());
  EXPECT_STREQ("", ts.nameSystemA());
  MapCoo m(1, 2, 3);
  GeoCoo g(4, 5, 6);
  CartCoo c(7, 8, 9);
  EXPECT_EQ(0, ts.mapToGeo(m, g, BRANCH_A));
  EXPECT_EQ(0, ts.geoToLoc(g, c, BRANCH_B));
  EXPECT_EQ(0, ts.map1ToMap2(m, m, BRANCH_A));
  EXPECT_EQ(4.0, g.lambda());
  EXPECT_EQ(7.0, c.x());

  // The result of init is a set of bits for what is missing, not a success flag. Two empty records
  // set four bits, 0x02 to 0x10. A missing name only leads to a substitute text, as the next lines
  // show.
  EXPECT_EQ(0x1E, ts.init(set({}), set({})));
  EXPECT_STREQ("SYSTEM A: MapSet Name NOT AVAILABLE", ts.nameSystemA());
  EXPECT_STREQ("SYSTEM B: MapSet Name NOT AVAILABLE", ts.nameSystemB());

  EntryList noShift = systemA();
  noShift.removeEntry("Dx");
  // Without Dx system A has a projection but no datum shift, which is reported as 0x04. System A
  // still converts between map and geographic coordinates, while all that passes through the
  // global datum fails, including the way from B to A.
  EXPECT_EQ(0x04, ts.init(noShift, systemB()));
  EXPECT_STREQ("GK3", ts.nameSystemA());
  EXPECT_STREQ("Transverse Mercator", ts.projectionSystemA());
  EXPECT_EQ(1, ts.mapToGeo(MapCoo(3500000, 5300000, 0), g, BRANCH_A));
  EXPECT_EQ(0, ts.locToGlo(c, c, BRANCH_A));
  EXPECT_EQ(0, ts.map1ToMap2(MapCoo(3500000, 5300000, 0), m, BRANCH_A));
  EXPECT_EQ(0, ts.geo1ToGeo2(g, g, BRANCH_B));
  EXPECT_EQ(1.0, m.easting());
  std::ostringstream os;
  ts.printConstantsSystemB(os, 2);
  // Position 0 means that the output starts with this line, indented by 2 blanks.
  EXPECT_EQ(0u, os.str().find("  Projection Type: Transverse Mercator\n"));
}

TEST(TwoSystemTransform, MapToMapAgainstProj) {
  TwoSystemTransform ts;
  // Success is 0 here, since no part is missing, whereas the conversions return 1 on success.
  ASSERT_EQ(0, ts.init(systemA(), systemB()));
  // cct pipeline: inverse tmerc (Bessel) -> cart -> helmert (coordinate frame,
  // exact) -> inverse cart (WGS84) -> tmerc (UTM 32). Both grids use the
  // series within 0.6 degrees of the central meridian: 2 mm.
  const double rows[][6] = {{3500000, 5300000, 100, 500034.968717, 5298320.885547, 153.535503},
                            {3420000.5, 5450000.25, 250, 420066.338015, 5448260.235167, 301.186761},
                            {3580000, 5200000, 0, 580003.627734, 5198361.699968, 54.688029}};
  // Each row holds easting, northing and height in system A, then the expected values in system B.
  // The height changes too, because the shift and the other ellipsoid act on the full
  // three-dimensional position.
  for (const auto& r : rows) {
    MapCoo out;
    ASSERT_EQ(1, ts.map1ToMap2(MapCoo(r[0], r[1], r[2]), out, BRANCH_A));
    EXPECT_NEAR(r[3], out.easting(), 2e-3);
    EXPECT_NEAR(r[4], out.northing(), 2e-3);
    EXPECT_NEAR(r[5], out.height(), 1e-3);
    MapCoo back;
    // The branch names the system that the input belongs to, so BRANCH_B turns the same call into
    // the way back. The tolerance is tighter than against PROJ because the class is compared with
    // itself here.
    ASSERT_EQ(1, ts.map1ToMap2(out, back, BRANCH_B));
    EXPECT_NEAR(r[0], back.easting(), 1e-6);
    EXPECT_NEAR(r[1], back.northing(), 1e-6);
    EXPECT_NEAR(r[2], back.height(), 1e-6);

    // The shorter chains are tails of the long one.
    GeoCoo gB, gA;
    CartCoo lB, lA, glo;
    // The full chain runs map, geographic, local in the first system, then global, then local,
    // geographic, map in the second. A 1 in a name stands for the system given by the branch and a
    // 2 for the other one.
    ASSERT_EQ(1, ts.map1ToGeo2(MapCoo(r[0], r[1], r[2]), gB, BRANCH_A));
    ASSERT_EQ(1, ts.map1ToLoc2(MapCoo(r[0], r[1], r[2]), lB, BRANCH_A));
    ASSERT_EQ(1, ts.mapToGeo(MapCoo(r[0], r[1], r[2]), gA, BRANCH_A));
    ASSERT_EQ(1, ts.geo1ToMap2(gA, back, BRANCH_A));
    EXPECT_NEAR(out.easting(), back.easting(), 1e-9);
    ASSERT_EQ(1, ts.geoToLoc(gA, lA, BRANCH_A));
    // gA is overwritten and from here on holds the position in system B, which is why it is
    // compared with gB. The call for lA below does the same, with one object as input and output.
    ASSERT_EQ(1, ts.loc1ToGeo2(lA, gA, BRANCH_A));
    EXPECT_NEAR(gB.phi(), gA.phi(), 1e-15);
    ASSERT_EQ(1, ts.loc1ToLoc2(lA, lA, BRANCH_A));
    EXPECT_NEAR(lB.y(), lA.y(), 1e-9);
    // The global coordinates are the common middle of the chain: they are reached with the branch
    // of the start and left with the branch of the target.
    ASSERT_EQ(1, ts.mapToGlo(MapCoo(r[0], r[1], r[2]), glo, BRANCH_A));
    ASSERT_EQ(1, ts.gloToMap(glo, back, BRANCH_B));
    EXPECT_NEAR(out.northing(), back.northing(), 1e-9);
    ASSERT_EQ(1, ts.gloToLoc(glo, lA, BRANCH_B));
    EXPECT_NEAR(lB.z(), lA.z(), 1e-9);
  }
  // Every branch but A means B.
  for (BRANCH br : {BRANCH_GLOBAL, BRANCH_BOTH, BRANCH_UNDEFINED}) {
    GeoCoo g1, g2;
    ASSERT_EQ(1, ts.mapToGeo(MapCoo(500000, 5300000, 0), g1, br));
    ASSERT_EQ(1, ts.mapToGeo(MapCoo(500000, 5300000, 0), g2, BRANCH_B));
    // An easting of 500000 lies 3000 km west of the central meridian of system A, so taking the
    // wrong system would give another latitude.
    EXPECT_EQ(g2.phi(), g1.phi());
  }
}

TEST(TwoSystemTransform, ToAll) {
  TwoSystemTransform ts;
  ASSERT_EQ(0, ts.init(systemA(), systemB()));
  MapCoo mapA, mapB(500034.968717, 5298320.885547, 153.535503);
  GeoCoo geoA, geoB;
  CartCoo locA, glo, locB;
  // The last two arguments name the one coordinate that is input, here the map coordinate of B.
  // The other six are filled from it in both directions.
  ASSERT_EQ(1, ts.toAll(mapA, geoA, locA, glo, locB, geoB, mapB, BRANCH_B, MAP));
  EXPECT_EQ(500034.968717, mapB.easting()) << "the input keeps its value";
  EXPECT_NEAR(3500000, mapA.easting(), 2e-3);
  EXPECT_NEAR(5300000, mapA.northing(), 2e-3);
  EXPECT_NEAR(100, mapA.height(), 1e-3);
  EXPECT_EQ(glo.x(), locB.x()) << "B is the global datum";
  MapCoo direct;
  ts.map1ToMap2(mapB, direct, BRANCH_B);
  EXPECT_NEAR(direct.northing(), mapA.northing(), 1e-9);

  CartCoo g2 = glo;
  MapCoo a2, b2;
  GeoCoo ga2, gb2;
  CartCoo la2, lb2;
  // Started from the middle, both sides are computed outwards from the global coordinates, so the
  // branch does not limit the result to system A.
  ASSERT_EQ(1, ts.toAll(a2, ga2, la2, g2, lb2, gb2, b2, BRANCH_A, GLO));
  EXPECT_NEAR(mapA.easting(), a2.easting(), 1e-6);
  EXPECT_NEAR(mapB.easting(), b2.easting(), 1e-6);

  // Only B has a datum shift: B's side is filled, A's untouched, and the
  // incomplete result is not reported as a success.
  EntryList noShift = systemA();
  noShift.removeEntry("Dz");
  // init may be called again on the same object; the bits returned describe the new pair of
  // records.
  ASSERT_EQ(0x04, ts.init(noShift, systemB()));
  MapCoo ma(1, 1, 1), mb;
  GeoCoo gaa(1, 1, 1), gbb;
  CartCoo laa(1, 1, 1), lbb, gg = glo;
  EXPECT_EQ(0, ts.toAll(ma, gaa, laa, gg, lbb, gbb, mb, BRANCH_GLOBAL, GLO));
  EXPECT_NEAR(mapB.easting(), mb.easting(), 1e-6);
  EXPECT_EQ(1.0, ma.easting());
  EXPECT_EQ(1.0, laa.x());
  // From B into A without A's shift: the A side is zeroed and reported.
  EXPECT_EQ(0, ts.toAll(ma, gaa, laa, gg, lbb, gbb, mapB, BRANCH_B, MAP));
  EXPECT_EQ(0.0, ma.easting());

  // A refused point is reported, not carried on as a success.
  ASSERT_EQ(0, ts.init(systemA(), systemB()));
  MapCoo untouched(1, 2, 3);
  // A northing of 3e7 m is about three quarter meridians and so beyond the pole. The first step
  // already refuses it, and the whole chain has to stop there with the output unchanged.
  EXPECT_EQ(0, ts.map1ToMap2(MapCoo(3500000, 3e7, 0), untouched, BRANCH_A));
  EXPECT_EQ(1.0, untouched.easting());
}

}  // namespace
