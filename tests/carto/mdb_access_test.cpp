// Parameter sets from the map data base: the join, the access modes, custom
// files, the nearest-zone choice, and the default data base of carto/mdb/
// against PROJ (cs2cs) and GeographicLib (GeoConvert).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "carto/dbase/db_acc.h"
#include "carto/proj/projections.h"
#include "carto_test_util.h"
#include "support/test_support.h"

using namespace testsupport;
using namespace cartotest;

namespace {

// The final slash belongs to the value: the file names are appended to the directory name as it
// stands.
std::string defaultMdb() { return sourceDir() + "/carto/mdb/"; }

EntryList oneEntry(const char* attribute, const char* value) {
  EntryList l;
  l.append(Entry(attribute, value));
  return l;
}

// attribute=value pairs of a set, in order.
std::string pairs(const EntryList& set) {
  // Reading moves the list's position, so the walk runs on a copy and the const set stays as it
  // was.
  EntryList l(set);
  std::string s;
  l.reset();
  while (l.hasMore()) {
    const Entry* e = l.getNextPtr();
    s += str(e->attribute) + "=" + str(e->value) + ";";
  }
  return s;
}

// A small data base: map set "GK3" with its ellipsoid, projection constants
// and shift, "ORPHAN" naming a missing ellipsoid, and "BARE" naming nothing.
std::string smallMdb(const TempDir& d) {
  const std::string dir = d.file("mdb") + "/";
  mkdir(dir.c_str(), 0755);
  writeFile(dir + "ell.dat", "[Ellipsoid Name]|\n{Ellipsoid Name}{Bessel}\n{Semimajor Axis}{6377397.155}\n|\n");
  writeFile(dir + "projc.dat",
            "[ProjectionConstants Code]|\n{ProjectionConstants Code}{GK}\n{False Easting}{3500000}\n|\n");
  writeFile(dir + "shift.dat", "[DatumShift Code]|\n{DatumShift Code}{D1}\n{Dx}{598.1}\n|\n");
  // GK3 also carries a Region Name. No joined set below contains it or the MapSet Name, so the
  // expected strings show that the map set's own entries are left out of a result.
  writeFile(dir + "mapset.dat",
            "[MapSet Name]|\n"
            "{MapSet Name}{GK3}\n{Ellipsoid Name}{Bessel}\n{ProjectionConstants Code}{GK}\n{DatumShift Code}{D1}\n"
            "{Region Name}{Europe}\n|\n"
            "{MapSet Name}{ORPHAN}\n{Ellipsoid Name}{Nowhere}\n{ProjectionConstants Code}{GK}\n"
            "{DatumShift Code}{D1}\n|\n"
            "{MapSet Name}{BARE}\n|\n");
  writeFile(dir + "type.config", "{Dx}{Double}\n");
  return dir;
}

// One interface object serves the whole table of cases, first before a mode is set and then in
// direct mode. Results are compared as flat strings, so the order of the entries is tested too.
TEST(MdbAccess, JoinOfTheSelectedMapSet) {
  TempDir d;
  MdbPath env(smallMdb(d));
  DBAccessInterface db(60, 0);
  {
    CaptureErr err;
    EntryList s = oneEntry("MapSet Name", "GK3");
    EXPECT_TRUE(db.getParameterSet(s).isEmpty());
    EXPECT_EQ(err.text(), "") << "no source yet: an empty set, silently";
  }
  db.setMode(Entry("mdb direct", ""));
  ASSERT_NE(nullptr, dynamic_cast<MDBAccess*>(db.acc)) << "modes ignore letter case";

  // The order is fixed: ellipsoid record, projection constants, datum shift. Inside a record the
  // entries keep their file order.
  const std::string joined =
      "Ellipsoid Name=Bessel;Semimajor Axis=6377397.155;ProjectionConstants Code=GK;False Easting=3500000;"
      "DatumShift Code=D1;Dx=598.1;";
  struct Case {
    EntryList selection;
    std::string set;
    std::string err;
  };
  // A map set outranks an ellipsoid named beside it. Although "Nowhere" comes first and does not
  // exist, the expected result is the plain GK3 join without a warning.
  EntryList both = oneEntry("Ellipsoid Name", "Nowhere");
  both.append(Entry("MapSet Name", "GK3"));
  // Without a map set the codes pick their records directly. "gk" finds "GK", and the result
  // carries the stored spelling. The ellipsoid is absent here, and that is accepted silently.
  EntryList direct = oneEntry("ProjectionConstants Code", "gk");
  direct.append(Entry("DatumShift Code", "D1"));
  // These warnings are expected when none of the three parts is found. ORPHAN, which lacks just
  // its ellipsoid, gives the other two records and no message.
  const std::string three =
      "WARNING: Ellipsoid Name not found\nWARNING: ProjectionConstants Code not found\n"
      "WARNING: Default DatumShift not found\n";
  const Case cases[] = {
      {oneEntry("MapSet Name", "GK3"), joined, ""},
      {oneEntry("mapset name", "gk3"), joined, ""},
      {both, joined, ""},
      {oneEntry("MapSet Name", "GK3         "), "", three},  // blanks count
      {oneEntry("MapSet Name", "NONE"), "", three},
      {oneEntry("MapSet Name", "ORPHAN"), "ProjectionConstants Code=GK;False Easting=3500000;DatumShift Code=D1;Dx=598.1;",
       ""},
      {oneEntry("MapSet Name", "BARE"), "", three},
      {direct, "ProjectionConstants Code=GK;False Easting=3500000;DatumShift Code=D1;Dx=598.1;", ""},
  };
  for (const Case& c : cases) {
    // The call gets its own copy, so the failure messages can still show the selection the case
    // began with.
    EntryList sel(c.selection);
    CaptureErr err;
    EXPECT_EQ(pairs(db.getParameterSet(sel)), c.set) << pairs(c.selection);
    EXPECT_EQ(err.text(), c.err) << pairs(c.selection);
  }
}

// An interface without a usable mode has to stay harmless, and a custom file is read as a stream:
// each successful call hands out the next record, so the calls below depend on their order.
TEST(MdbAccess, UnknownModeAndCustomFiles) {
  TempDir d;
  DBAccessInterface db(60, 0);
  {
    CaptureErr err;
    db.setMode(Entry("MDB FAST", ""));
    EXPECT_EQ(err.text(),
              "ERROR: DBAccess::setMode(), unknown mode\n"
              "       must be one of the following: 'CUSTOM FILE','MDB DIRECT','MDB INTERACTIVE'\n");
    EXPECT_EQ(nullptr, db.acc);
    EntryList s = oneEntry("MapSet Name", "GK3");
    EXPECT_TRUE(db.getParameterSet(s).isEmpty());
  }

  // Two records allow two successful calls. The first gives A with its Dx, the second gives B, and
  // from the third on the set is empty.
  writeFile(d.file("custom.txt"), "{MapSet Name}{A}\n{Dx}{1}\n|\n{MapSet Name}{B}\n|\n");
  db.setMode(Entry("CUSTOM FILE", d.file("custom.txt").c_str()));
  ASSERT_NE(nullptr, db.acc);
  EXPECT_EQ(1, db.acc->tellStatus());
  EntryList none;
  EXPECT_EQ(pairs(db.getParameterSet(none)), "MapSet Name=A;Dx=1;");
  {
    CaptureErr err;
    // A selection cannot steer a custom file. It draws a warning, and the next record in the file,
    // B, is returned regardless of the name asked for.
    EntryList sel = oneEntry("MapSet Name", "ignored");
    EXPECT_EQ(pairs(db.getParameterSet(sel)), "MapSet Name=B;");
    EXPECT_EQ(err.text(), "WARNING: CustomFileAccess::getParameterSet(): Sorry, your specifications are ignored\n");
  }
  {
    CaptureErr err;
    // Two calls past the end, but one warning in the expected text: the access reports the
    // exhausted file once and then stays quiet. The leading blank is part of the message.
    EXPECT_TRUE(db.getParameterSet(none).isEmpty());
    EXPECT_TRUE(db.getParameterSet(none).isEmpty());
    EXPECT_EQ(err.text(), " WARNING: CustomFileAccess::getParameterSet(): Sorry, custom file is invalid\n");
    CartCoo p(1, 2, 3);
    EntryList sel = oneEntry("MapSet Name", "A");
    EXPECT_EQ(pairs(db.getParameterSet(sel, p)), "MapSet Name=A;") << "the point form hands selection back";
  }
  {
    CaptureErr err;
    // Setting the mode again installs a new access, so the warning about an invalid file appears
    // anew. A file that cannot be opened still leaves an object in db.acc, with status 0, which
    // the next line relies on.
    db.setMode(Entry("CUSTOM FILE", d.file("missing.txt").c_str()));
    EXPECT_EQ(0, db.acc->tellStatus());
    EXPECT_TRUE(db.getParameterSet(none).isEmpty());
    EXPECT_EQ(err.text(), "ERROR: CustomFileAccess:Could not open Custom-Stream '" + d.file("missing.txt") +
                              "',invalid filename\n"
                              " WARNING: CustomFileAccess::getParameterSet(): Sorry, custom file is invalid\n");
  }
}

// ---- the default data base -------------------------------------------------------

constexpr double DEG = PI / 180.0;

// Earth-centred coordinates of a WGS84 point at height 0.
CartCoo ecef(double lonDeg, double latDeg) {
  // e2 is the squared first eccentricity, and n below is the radius of curvature in the prime
  // vertical. At latitude 0, longitude 0 the result is (6378137, 0, 0); at the pole z comes to a *
  // sqrt(1 - e2), about 6356752.314, the semiminor axis.
  const double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f);
  const double lat = latDeg * DEG, lon = lonDeg * DEG;
  const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
  return CartCoo(n * std::cos(lat) * std::cos(lon), n * std::cos(lat) * std::sin(lon),
                 n * (1 - e2) * std::sin(lat));
}

struct Projected {
  double e, n;
};

// The tool's output lines "x y [z]" for input lines.
std::vector<Projected> toolLines(const std::vector<std::string>& argv, const std::string& input) {
  // A failed run is noted without stopping, because the fatal assertions cannot be used in a
  // function that returns a value. Callers therefore compare the number of results with their own
  // before indexing.
  RunOptions o;
  o.input = input;
  RunResult r = run(argv, o);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<Projected> out;
  std::istringstream is(r.out);
  std::string line;
  while (std::getline(is, line)) {
    Projected p{};
    // A third column is ignored, and a line that does not start with two numbers is dropped. Such
    // a loss shows up as a size mismatch in the caller.
    if (std::sscanf(line.c_str(), "%lf %lf", &p.e, &p.n) == 2) out.push_back(p);
  }
  return out;
}

// For each of the 60 zones, 40 points are projected here and collected as text, then sent to cs2cs
// in a single run. The two result lists are matched by index, so both must be filled in the same
// loop.
TEST(DefaultMdb, UtmMapSetsAgainstCs2cs) {
  if (!haveCommand("cs2cs")) GTEST_SKIP() << "cs2cs not installed";
  MdbPath env(defaultMdb());
  DBAccessInterface db(60, 0);
  db.setMode(Entry("MDB DIRECT", ""));
  // These latitudes span the UTM range from 80 south to 84 north. The EPSG:326xx codes are the
  // northern zones with false northing 0, so southern points get negative northings on both sides
  // of the comparison.
  const double lats[] = {-80, -45.5, -10, 0, 12.25, 47, 72, 84};
  const double offsets[] = {-3, -1.7, 0, 0.9, 3};
  for (int zone = 1; zone <= 60; ++zone) {
    char name[16], epsg[16];
    // The zone has two digits and the name two blanks before "UT", which matter because blanks
    // count in the lookup. Zone 7 gives "VIZ TM  UT07" and "EPSG:32607".
    std::snprintf(name, sizeof name, "VIZ TM  UT%02d", zone);
    std::snprintf(epsg, sizeof epsg, "EPSG:326%02d", zone);
    EntryList sel = oneEntry("MapSet Name", name);
    EntryList set = db.getParameterSet(sel);
    TransformFactory f;
    Transformation* t = nullptr;
    DatumTransform* shift = nullptr;
    ASSERT_EQ(1, f.makeProjection(t, set)) << name;
    ASSERT_EQ(1, f.makeDatumShift(shift, set)) << name;
    std::string input;
    std::vector<MapCoo> ours;
    // Central meridian of the zone: zone 1 gives -177, zone 32 gives 9 and zone 60 gives 177. The
    // offsets of 3 degrees reach exactly to the zone borders.
    const double lon0 = 6.0 * zone - 183.0;
    for (double lat : lats)
      for (double off : offsets) {
        // Latitude goes first, since EPSG:4326 defines that axis order. Six decimals hold the
        // chosen values without loss, so both sides project the same point.
        input += std::to_string(lat) + " " + std::to_string(lon0 + off) + "\n";
        MapCoo m;
        EXPECT_EQ(1, t->geoToMap(GeoCoo((lon0 + off) * DEG, lat * DEG, 0), m));
        ours.push_back(m);
        // The zero shift leaves earth-centred coordinates as they are.
        CartCoo c = ecef(lon0 + off, lat), g;
        ASSERT_EQ(1, shift->aToB(c, g));
        EXPECT_EQ(c.x(), g.x());
      }
    const std::vector<Projected> ref = toolLines({"/usr/bin/env", "cs2cs", "-f", "%.6f", "EPSG:4326", epsg}, input);
    ASSERT_EQ(ref.size(), ours.size()) << name;
    for (size_t i = 0; i < ref.size(); ++i) {
      // 1 mm: the agreement asked of the projections within 3 degrees of the
      // central meridian; PROJ's tmerc is exact to well below that.
      EXPECT_NEAR(ours[i].easting(), ref[i].e, 1e-3) << name << " point " << i;
      EXPECT_NEAR(ours[i].northing(), ref[i].n, 1e-3) << name << " point " << i;
    }
    // The factory's objects belong to the caller, and new ones are made for the next zone.
    delete t;
    delete shift;
  }
}

// Carries WGS84 points through the whole chain of a datum change into Gauss-Krueger zone 3 and
// compares the result with cs2cs, which is given the same ellipsoid, shift and projection as
// explicit parameters.
TEST(DefaultMdb, SevenParameterMapSetAgainstCs2cs) {
  if (!haveCommand("cs2cs")) GTEST_SKIP() << "cs2cs not installed";
  MdbPath env(defaultMdb());
  DBAccessInterface db(60, 0);
  db.setMode(Entry("MDB DIRECT", ""));
  EntryList gkSpec = oneEntry("MapSet Name", "DEU TM  GK03");
  EntryList wgsSpec = oneEntry("MapSet Name", "VIZ TM  UT32");
  EntryList gkSet = db.getParameterSet(gkSpec), wgsSet = db.getParameterSet(wgsSpec);
  TransformFactory f;
  Transformation *gk = nullptr, *wgs = nullptr;
  DatumTransform* shift = nullptr;
  ASSERT_EQ(1, f.makeProjection(gk, gkSet));
  ASSERT_EQ(1, f.makeDatumShift(shift, gkSet));
  ASSERT_EQ(1, f.makeProjection(wgs, wgsSet));
  // Establishes that the set really yields the seven-parameter form, so that rotations and scale
  // take part in the comparison and not just a translation.
  ASSERT_NE(nullptr, dynamic_cast<DatumTransform7*>(shift));
  std::string input;
  std::vector<MapCoo> ours;
  // Both steps are exact in binary, so the end values are reached: 4 latitudes by 5 longitudes, 20
  // points around the central meridian at 9 degrees.
  for (double lat = 47.5; lat <= 55; lat += 2.5)
    for (double lon = 6.0; lon <= 12.0; lon += 1.5) {
      // Longitude goes first here, unlike the UTM test, because the source system is given as
      // +proj=longlat.
      input += std::to_string(lon) + " " + std::to_string(lat) + "\n";
      GeoCoo g(lon * DEG, lat * DEG, 0), local;
      CartCoo global, bessel;
      // The path is WGS84 geographic to WGS84 earth-centred, back through the shift to Bessel
      // earth-centred, then Bessel geographic, then the map. The shift runs from B to A because A
      // is the local system and B is WGS84.
      wgs->geoToLoc(g, global);
      shift->bToA(global, bessel);
      gk->locToGeo(bessel, local);
      MapCoo m;
      gk->geoToMap(local, m);
      ours.push_back(m);
    }
  // PROJ names the rotations of this shift in the position-vector
  // convention: the data base holds them with the opposite signs.
  const std::vector<Projected> ref = toolLines(
      {"/usr/bin/env", "cs2cs", "-f", "%.6f", "+proj=longlat", "+datum=WGS84", "+to", "+proj=tmerc", "+lat_0=0",
       "+lon_0=9", "+k=1", "+x_0=3500000", "+y_0=0", "+ellps=bessel",
       "+towgs84=598.1,73.7,418.2,0.202,0.045,-2.455,6.7", "+units=m"},
      input);
  ASSERT_EQ(ref.size(), ours.size());
  for (size_t i = 0; i < ref.size(); ++i) {
    EXPECT_NEAR(ours[i].easting(), ref[i].e, 1e-3) << i;
    EXPECT_NEAR(ours[i].northing(), ref[i].n, 1e-3) << i;
  }
  delete gk;
  delete wgs;
  delete shift;
}

TEST(DefaultMdb, NearestZoneAgainstGeoConvert) {
  if (!haveCommand("GeoConvert")) GTEST_SKIP() << "GeoConvert not installed";
  MdbPath env(defaultMdb());
  MDBAccess acc;
  std::string input;
  std::vector<std::pair<double, double>> points;
  // Every zone, off the zone borders (at least 0.02 degrees), where two
  // neighbours lie equally near.
  for (double lat : {-79.5, -33.2, 11.4, 55.9})
    for (double lon = -179.63; lon < 180; lon += 5.95) {
      // A step just under 6 degrees gives 61 longitudes, so one zone is hit twice: -137.98 and
      // -132.03 both lie in zone 8. The latitudes keep clear of the widened zones near Norway and
      // Svalbard, which begin at 56 north, and of the polar areas, where GeoConvert would not give
      // the plain zone.
      points.emplace_back(lon, lat);
      input += std::to_string(lat) + " " + std::to_string(lon) + "\n";
    }
  RunOptions o;
  o.input = input;
  RunResult r = run({"/usr/bin/env", "GeoConvert", "-u", "-p", "0"}, o);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream is(r.out);
  for (const auto& p : points) {
    int zone = 0;
    std::string line;
    ASSERT_TRUE(std::getline(is, line));
    // The output line begins with the zone number followed by the hemisphere, so reading one
    // integer stops at the letter.
    ASSERT_EQ(1, std::sscanf(line.c_str(), "%d", &zone)) << line;
    CartCoo point = ecef(p.first, p.second);
    // An incomplete name on purpose: in the form with a point, the map sets whose name contains
    // this text are the candidates.
    EntryList sel = oneEntry("MapSet Name", "VIZ TM  UT");
    CaptureErr quiet;  // every candidate's set is printed
    EntryList chosen = acc.getParameterSet(sel, point);
    ASSERT_TRUE(chosen.moveToAttribute("ProjectionConstants Code"));
    char code[8];
    std::snprintf(code, sizeof code, "UT%02d", zone);
    EXPECT_EQ(code, str(chosen.getCurrent().value)) << p.first << " " << p.second;
  }
}

// Uses a data base in which two candidates are equally far from the point, then a selection that
// matches none.
TEST(MdbAccess, NearestZoneTiesAndMisses) {
  // Two map sets with one false origin: the earlier one wins.
  TempDir d;
  const std::string dir = d.file("mdb") + "/";
  mkdir(dir.c_str(), 0755);
  writeFile(dir + "ell.dat",
            "[Ellipsoid Name]|\n{Ellipsoid Name}{WGS84}\n{Semimajor Axis}{6378137}\n"
            "{Semiminor Axis}{6356752.314245179}\n|\n");
  writeFile(dir + "projc.dat",
            "[ProjectionConstants Code]|\n{ProjectionConstants Code}{UT32}\n{ProjectionType Name}{Transverse Mercator}\n"
            "{False Easting}{500000}\n{False Northing}{0}\n{Lambda 0}{9:00:00E}\n{Phi 0}{0:00:00N}\n"
            "{Scale Factor}{0.9996}\n|\n");
  writeFile(dir + "shift.dat",
            "[DatumShift Code]|\n{DatumShift Code}{S1}\n{Dx}{0}\n{Dy}{0}\n{Dz}{0}\n|\n"
            "{DatumShift Code}{S2}\n{Dx}{0}\n{Dy}{0}\n{Dz}{0}\n|\n");
  std::string mapsets = "[MapSet Name]|\n";
  // B is written before A, so a choice by alphabet would give the other answer. The parameter set
  // does not hold the map set name, so the shift code marks the winner: m[5] is the letter after
  // "ZONE ", and B gets S1.
  for (const char* m : {"ZONE B", "ZONE A"})
    mapsets += std::string("{MapSet Name}{") + m + "}\n{Ellipsoid Name}{WGS84}\n{ProjectionConstants Code}{UT32}\n" +
               "{DatumShift Code}{" + (m[5] == 'B' ? "S1" : "S2") + "}\n|\n";
  writeFile(dir + "mapset.dat", mapsets);
  writeFile(dir + "type.config", "");
  MdbPath env(dir);
  MDBAccess acc;
  CartCoo point = ecef(10.0, 45.0);
  EntryList sel = oneEntry("MapSet Name", "ZONE");
  {
    CaptureErr err;
    EntryList chosen = acc.getParameterSet(sel, point);
    ASSERT_TRUE(chosen.moveToAttribute("DatumShift Code"));
    EXPECT_EQ("S1", str(chosen.getCurrent().value));
    EXPECT_EQ(0u, err.text().find("EntryList:\nEllipsoid Name = WGS84\n")) << "each candidate is shown";
  }
  // A fresh capture, so that the candidates printed for the tie are not in the text compared
  // below.
  CaptureErr err;
  // The lookup of a full name ignores letter case, as "gk3" shows above, but this search by part
  // of a name does not. "zone" therefore finds no candidate, and the set comes back empty with
  // both messages.
  EntryList lower = oneEntry("MapSet Name", "zone");
  EXPECT_TRUE(acc.getParameterSet(lower, point).isEmpty()) << "the name test counts letter case";
  EXPECT_EQ(err.text(), "ERROR: MapSet Name containing 'zone' not found\nCouldn't determine appropriate Zone\n");
}

}  // namespace
