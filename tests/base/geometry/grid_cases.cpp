/*
 * Compiles the reference table of geolocation_reference.inc into this unit, hands it out as one
 * vector built on the first Grid() call, and adds a failure text and closed-form checks that need
 * no reference position.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "geometry_test_support.h"

namespace {
#include "geolocation_reference.inc"
}  // namespace

const std::vector<GridCase>& Grid() {
  static const std::vector<GridCase> grid(std::begin(kGrid), std::end(kGrid));
  return grid;
}

std::string Describe(const GridCase& c) {
  std::ostringstream out;
  out.precision(17);
  out << (c.raised ? "raised" : "height") << " h=" << c.h << " look=" << c.look << " P=(" << c.P.x << "," << c.P.y
      << "," << c.P.z << ") target " << c.lat << " " << c.lon;
  return out.str();
}

void ExpectOnSphereConeAndSide(const VECTOR_3D<double>& P, const VECTOR_3D<double>& V, const VECTOR_3D<double>& X,
                               double slant_range, double doppler, double look, const TOLERANCE& tolerance) {
  VECTOR_3D<double> r = Minus(X, P);
  double range = std::sqrt(DotOf(r, r));
  EXPECT_NEAR(range, slant_range, tolerance.range);
  EXPECT_NEAR(DotOf(V, r) / range, doppler, tolerance.doppler);
  // Cross-track axis: (-P) x V.
  VECTOR_3D<double> cross = {-P.y * V.z + P.z * V.y, -P.z * V.x + P.x * V.z, -P.x * V.y + P.y * V.x};
  // Only the sign counts: r must lean to the side that look's sign names. A look of 0, or an X in
  // the plane of P and V, fails.
  EXPECT_GT(DotOf(cross, r) * look, 0.0);
}
