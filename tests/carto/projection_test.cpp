// Every projection against PROJ on a grid over its valid domain, forward and
// inverse, and round trips. The reference values were computed once with
// PROJ (reference/make_projection_reference.py) and are stored in
// projection_reference.inc.
//
// Where both sides use exact formulas the target is 1 mm. Where the
// projection uses a truncated series, the tolerance is the difference
// measured against PROJ on the grid, rounded up, and stated beside the case.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "carto/proj/projections.h"

namespace {

struct RefPoint {
  double lon, lat, e, n;
};

#include "projection_reference.inc"

constexpr double DEG = PI / 180.0;
// Both sides exact: PROJ's values are printed to the micrometre; measured
// differences stay below 11 micrometres.
constexpr double EXACT = 1e-4;

const Ellipsoid WGS84(6378137.0, 6356752.314245179);
const Ellipsoid BESSEL(6377397.155, 6356078.962818189);
const Ellipsoid INTL(6378388.0, 6356911.946127946);

struct Case {
  std::string name;
  std::function<Transformation*()> make;
  const RefPoint* points;
  std::size_t count;
  double forwardTol;  // metres
  double inverseTol;  // metres on the ground
  double tripTol;     // degrees
  // PROJ puts the origin of the two-point Hotine form at the centre of the
  // central line and cannot be told otherwise; the difference must then be
  // one constant shift along the central line.
  bool shiftAlongLine = false;
};

template <std::size_t N>
Case make(const char* name, std::function<Transformation*()> f, const RefPoint (&pts)[N], double fwd, double inv,
          double trip = 1e-9) {
  return Case{name, std::move(f), pts, N, fwd, inv, trip};
}

std::vector<Case> cases() {
  std::vector<Case> c;
  c.push_back(make(
      "Mercator", [] { return new Mercator(WGS84, MercatorParameters(10 * DEG, 1000, 2000)); }, REF_MERCATOR, EXACT,
      EXACT));
  // Series of the projection manual against PROJ's exact transverse Mercator.
  // The differences come from the meridian distance series to e^6, which is
  // off the exact arc by up to 0.96 mm (at 70.5 degrees latitude), on the
  // central meridian too, where the northing is k0 (M - M0): on this grid
  // (63.5 degrees nearest) measured 0.86 mm forward and 0.92 mm inverse. The
  // series in A^6 and D^6 leave 3.2e-9 degrees round trip at 3 degrees from
  // the central meridian and 84 degrees latitude.
  c.push_back(make(
      "TransverseMercatorUTM",
      [] { return new TransverseMercator(WGS84, TransverseMercatorParameters(9 * DEG, 0, 0.9996, 500000, 0)); },
      REF_TMERC_UTM32, 1.0e-3, 1.0e-3, 4e-9));
  // Series within 1.5 degrees of the central meridian: measured 0.50 mm.
  c.push_back(make(
      "TransverseMercatorGK",
      [] {
        return new TransverseMercator(BESSEL, TransverseMercatorParameters(12 * DEG, 45 * DEG, 1.0, 4500000, -100));
      },
      REF_TMERC_GK, 6e-4, 6e-4));
  c.push_back(make(
      "ObliqueMercatorSwiss",
      [] {
        ObliqueMercatorParameters p;
        p.SetValues(46.9524055555556 * DEG, 7.43958333333333 * DEG, 1.0, 600000, 200000);
        return new ObliqueMercator(BESSEL, p);
      },
      REF_SOMERC_CH, EXACT, EXACT));
  c.push_back(make(
      "ObliqueMercatorSouth",
      [] {
        ObliqueMercatorParameters p;
        p.SetValues(-30 * DEG, 25 * DEG, 0.9995, 100000, 300000);
        return new ObliqueMercator(WGS84, p);
      },
      REF_SOMERC_SOUTH, EXACT, EXACT));
  c.push_back(make(
      "HotineCentre",
      [] {
        HotineParametersB p;
        p.SetValues(4 * DEG, 115 * DEG, 53.3158 * DEG, 0.99984, 590000, 440000);
        return new HotineObliqueMercator(WGS84, p);
      },
      REF_OMERC_B, EXACT, EXACT));
  c.push_back(make(
      "HotineTwoPoints",
      [] {
        HotineParametersA p;
        p.SetValues(40 * DEG, -100 * DEG, 35 * DEG, -80 * DEG, 45 * DEG, 1.0, 1000, 2000);
        return new HotineObliqueMercator(INTL, p);
      },
      REF_OMERC_A, EXACT, EXACT));
  c.back().shiftAlongLine = true;
  c.push_back(make(
      "LambertSecant",
      [] {
        ConicParametersA p;
        p.SetValues(46.5 * DEG, 3 * DEG, 49 * DEG, 44 * DEG, 700000, 6600000);
        return new LambertConformal(WGS84, p);
      },
      REF_LCC_SECANT, EXACT, EXACT));
  c.push_back(make(
      "LambertSecantSouth",
      [] {
        ConicParametersA p;
        p.SetValues(-35 * DEG, 140 * DEG, -30 * DEG, -40 * DEG, 100, 200);
        return new LambertConformal(INTL, p);
      },
      REF_LCC_SOUTH, EXACT, EXACT));
  c.push_back(make(
      "LambertTangent",
      [] {
        ConicParametersTangent p;
        p.SetValues(43 * DEG, 10 * DEG, 45 * DEG, 0.9998, 500000, 300000);
        return new LambertConformalConicTangent(BESSEL, p);
      },
      REF_LCC_TANGENT, EXACT, EXACT));
  c.push_back(make(
      "Albers",
      [] {
        ConicParametersA p;
        p.SetValues(23 * DEG, -96 * DEG, 29.5 * DEG, 45.5 * DEG, 10, 20);
        return new AlbersEqualAreaConic(WGS84, p);
      },
      REF_AEA, EXACT, EXACT));
  // Meridian distance series to e^6: measured 0.55 mm.
  c.push_back(make(
      "EquidistantConic",
      [] {
        ConicParametersA p;
        p.SetValues(50 * DEG, 100 * DEG, 55 * DEG, 65 * DEG, 300, 400);
        return new EquidistantConic(WGS84, p);
      },
      REF_EQDC, 6e-4, 6e-4));
  c.push_back(make(
      "LambertAzimuthal",
      [] {
        LambertAzimuthalEqualAreaParameters p;
        p.SetValues(10 * DEG, 52 * DEG, 4321000, 3210000);
        return new LambertAzimuthalEqualArea(WGS84, p);
      },
      REF_LAEA, EXACT, EXACT));
  c.push_back(make(
      "ObliqueStereographic",
      [] {
        StereographicParametersA p;
        p.SetValues(5.38763888888889 * DEG, 52.15616055555555 * DEG, 0.9999079, 155000, 463000);
        return new ObliqueStereographic(BESSEL, p);
      },
      REF_STERE_OBLIQUE, EXACT, EXACT));
  c.push_back(make(
      "PolarStereographicNorth",
      [] {
        StereographicParametersA p;
        p.SetValues(0, 90 * DEG, 0.994, 2000000, 2000000);
        return new PolarStereographic(WGS84, p);
      },
      REF_STERE_NORTH, EXACT, EXACT));
  c.push_back(make(
      "PolarStereographicSouthTrueScale",
      [] {
        StereographicParametersB p;
        p.SetValues(30 * DEG, -90 * DEG, -71 * DEG, 100, 200);
        return new PolarStereographic(WGS84, p);
      },
      REF_STERE_SOUTH_TS, EXACT, EXACT));
  c.push_back(make(
      "PolarStereographicNorthTrueScale",
      [] {
        StereographicParametersB p;
        p.SetValues(-45 * DEG, 90 * DEG, 70 * DEG, 0, 0);
        return new PolarStereographic(WGS84, p);
      },
      REF_STERE_NORTH_TS, EXACT, EXACT));
  // Meridian distance series to e^6: measured 0.38 mm.
  c.push_back(make(
      "Polyconic",
      [] {
        PolyconicParameters p;
        p.SetValues(30 * DEG, -96 * DEG, 1000, 2000);
        return new Polyconic(WGS84, p);
      },
      REF_POLY, 4e-4, 4e-4));
  // Meridian distance series to e^6: measured 0.52 mm.
  c.push_back(make(
      "Bonne",
      [] {
        BonneParameters p;
        p.SetValues(5 * DEG, 45 * DEG, 10, 20);
        return new Bonne(WGS84, p);
      },
      REF_BONNE, 6e-4, 6e-4));
  c.push_back(make(
      "CylindricalEqualArea",
      [] {
        CylEqualAreaParametersN p;
        p.SetValues(-20 * DEG, 30 * DEG, 10, 20);
        return new CylEqualArea(WGS84, p);
      },
      REF_CEA, EXACT, EXACT));
  return c;
}

// Difference of two longitudes in radians, folded into -pi..pi.
double lonDiff(double a, double b) {
  double d = std::fmod(a - b, TWO_PI);
  if (d > PI) d -= TWO_PI;
  if (d < -PI) d += TWO_PI;
  return d;
}

class ProjectionAgainstProj : public ::testing::TestWithParam<Case> {};

TEST_P(ProjectionAgainstProj, ForwardInverseAndRoundTrip) {
  const Case& c = GetParam();
  std::unique_ptr<Transformation> t(c.make());
  ASSERT_TRUE(t->isValid()) << t->lastError();
  const double a = 6378137.0;
  // Valid points must not raise a floating-point trap either.
  feenableexcept(FE_DIVBYZERO | FE_INVALID);
  struct Untrap {
    ~Untrap() {
      feclearexcept(FE_ALL_EXCEPT);
      fedisableexcept(FE_DIVBYZERO | FE_INVALID);
    }
  } untrap;
  double maxFwd = 0, maxInv = 0, maxTrip = 0;
  double shiftE = 0, shiftN = 0;
  if (c.shiftAlongLine) {
    MapCoo m0;
    ASSERT_EQ(1, t->geoToMap(GeoCoo(c.points[0].lon * DEG, c.points[0].lat * DEG, 0), m0));
    shiftE = m0.easting() - c.points[0].e;
    shiftN = m0.northing() - c.points[0].n;
    const double az = dynamic_cast<HotineObliqueMercator&>(*t).alpha_c;
    EXPECT_NEAR(0.0, shiftE * std::cos(az) - shiftN * std::sin(az), 1e-3) << "shift not along the central line";
  }
  for (std::size_t i = 0; i < c.count; ++i) {
    RefPoint p = c.points[i];
    p.e += shiftE;
    p.n += shiftN;
    MapCoo m;
    ASSERT_EQ(1, t->geoToMap(GeoCoo(p.lon * DEG, p.lat * DEG, 12.5), m))
        << p.lon << " " << p.lat << " " << t->lastError();
    EXPECT_EQ(12.5, m.height());
    maxFwd = std::max(maxFwd, std::hypot(m.easting() - p.e, m.northing() - p.n));

    GeoCoo g;
    ASSERT_EQ(1, t->mapToGeo(MapCoo(p.e, p.n, 7.0), g)) << p.e << " " << p.n << " " << t->lastError();
    EXPECT_EQ(7.0, g.height());
    const double dl = lonDiff(g.lambda(), p.lon * DEG) * std::cos(p.lat * DEG), dp = g.phi() - p.lat * DEG;
    maxInv = std::max(maxInv, a * std::hypot(dl, dp));

    GeoCoo back;
    ASSERT_EQ(1, t->mapToGeo(m, back));
    const double tl = std::fabs(lonDiff(back.lambda(), p.lon * DEG)) * std::cos(p.lat * DEG);
    const double tp = std::fabs(back.phi() - p.lat * DEG);
    maxTrip = std::max(maxTrip, std::max(tl, tp) / DEG);
  }
  EXPECT_LE(maxFwd, c.forwardTol) << c.name << " forward difference [m]";
  EXPECT_LE(maxInv, c.inverseTol) << c.name << " inverse difference [m]";
  EXPECT_LE(maxTrip, c.tripTol) << c.name << " round trip [deg]";
}

INSTANTIATE_TEST_SUITE_P(Grid, ProjectionAgainstProj, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

}  // namespace
