/*
 * Places a radar sample on DEM terrain by two routes. geolocation_fast and geolocation hand
 * SearchHeight two callbacks, one that geolocates at a given height and one that fits a
 * coordinate, so a single bisection serves both; each then geolocates once more at the height it
 * returns. The candidate points of that search go through dem_height_error, which turns them into
 * geodetic coordinates and reads the DEM below them. geolocation_incidence_dem leaves the
 * intersection to geolocation_new instead, lending it the document through the state's context
 * pointer, which dem_height_callback casts back.
 */
#include "insar/common/dem_geolocation.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/common/least_squares.h"

namespace {

const double kPi = 3.141592653589793;
const double kSpeedOfLight = 299792458.0;

// Takes one closed-form step from the auxiliary angle theta, without iterating; phi and lambda
// come out in radians. N, the ellipsoid's radius of curvature across the meridian, depends on phi,
// so h has to come last. A point on the equator with p = a + 100 gives phi = 0, N = a and h = 100.
void Geodetic(const EARTH_ELLIPSOID& earth, double x, double y, double z, double& phi, double& lambda, double& h) {
  const double a = earth.requator, b = earth.rpole, a2 = earth.requator_sq, b2 = earth.rpole_sq;
  const double p = std::sqrt(x * x + y * y);
  const double theta = std::atan2(z * a, p * b);
  const double s = std::sin(theta), c = std::cos(theta);
  phi = std::atan2(z + (a2 - b2) / b2 * b * s * s * s, p - a * (a2 - b2) / a2 * c * c * c);
  lambda = std::atan2(y, x);
  const double sp = std::sin(phi);
  const double N = a / std::sqrt(1 - (a2 - b2) / a2 * sp * sp);
  h = p / std::cos(phi) - N;
}

// Borrowed pointers into storage that the calling geolocation function keeps alive during the
// search. Each needs n + 2 addressable elements, because slot 0 is left unused and samples or
// coefficients fill 1 to n + 1.
struct SEARCH_ARRAYS {
  double *ht, *xx, *yy, *zz, *X, *Y, *Z;  // from index 1
};

// The trial heights, the fits and the bisection; returns the height found.
// at_height(h, point) geolocates at a height, fit(values, coefficients)
// fits one coordinate over ht.
template <class AT_HEIGHT, class FIT>
double SearchHeight(const char* name, DEM_DOCUMENT& dem, const EARTH_ELLIPSOID& earth, const SEARCH_ARRAYS& w,
                    int n, double look_direction, double fast_time, const double pos[3], const double vel[3],
                    AT_HEIGHT at_height, FIT fit) {
  // Both ends of the range are sampled, so n = 3 gives heights of -500, 2666.67, 5833.33 and 9000
  // m. The division by n is why n must be at least 1.
  for (int k = 0; k <= n; ++k) {
    const double h = k * 9500.0 / n - 500;
    double point[3];
    at_height(h, point);
    w.ht[k + 1] = h;
    w.xx[k + 1] = point[0];
    w.yy[k + 1] = point[1];
    w.zz[k + 1] = point[2];
  }
  fit(w.xx, w.X);
  fit(w.yy, w.Y);
  fit(w.zz, w.Z);
  HEIGHT_SAMPLE lo, hi;
  // The end errors are taken at the geolocated points themselves, not at the fitted polynomials,
  // which are first evaluated inside the bisection.
  dem_height_error(lo, dem, earth, w.xx[1], w.yy[1], w.zz[1]);
  dem_height_error(hi, dem, earth, w.xx[n + 1], w.yy[n + 1], w.zz[n + 1]);
  // Bisection needs errors of opposite sign at the ends; a product of zero or more means there is
  // no such pair to start from.
  if (lo.e * hi.e >= 0) {
    global_log << INFO << name << " was called with look_dir=" << look_direction << ", DEM, fast_time=" << fast_time
               << " sat_pos=(" << pos[0] << "," << pos[1] << "," << pos[2] << ") sat_vel=(" << vel[0] << ","
               << vel[1] << "," << vel[2] << ")\n";
    global_log << INFO << "height range was " << w.ht[1] << ".." << w.ht[n + 1] << " with height errors " << lo.e
               << "/" << hi.e << "\n";
    log_dem_height(dem, earth, w.xx[1], w.yy[1], w.zz[1]);
    log_dem_height(dem, earth, w.xx[n + 1], w.yy[n + 1], w.zz[n + 1]);
    // The strings are static because the throw passes on only a character pointer, which must
    // still be valid once this function has been left. Callers have to catch const char*, not
    // std::string or one of the error classes.
    static const std::string fast_text =
        "geolocation_fast: Initializing error. DEM possibly too small or contains values outside [-500,9000].";
    static const std::string general_text =
        "geolocation: Initializing error. DEM possibly too small or contains values outside [-500,9000].";
    throw std::string(name) == "geolocation_fast" ? fast_text.c_str() : general_text.c_str();
  }
  HEIGHT_SAMPLE mid;
  int steps = 0;
  // lo and hi keep errors of opposite sign, so the terrain crossing stays between them. Over flat
  // terrain at 0 m, and with an exact fit, the midpoints run 4250, 1875, 687.5, 93.75, -203.125,
  // -54.69, 19.53, -17.58 and 0.98, which ends the loop at the ninth step. Running out of steps
  // raises no error: the last midpoint is returned.
  for (int k = 0; k <= 20; ++k) {
    steps = k + 1;
    eval_height_polynomials(mid, dem, earth, w.X, w.Y, w.Z, (lo.h + hi.h) / 2, n + 1);
    if (lo.e * mid.e >= 0) lo = mid;
    else hi = mid;
    if (std::fabs(mid.e) <= 1.0) break;
  }
  global_log << TRACE << name << " (DEM): " << steps << " Iterations. Error: " << mid.e << " meters\n";
  // This is the geodetic height computed from the fitted point, which can differ slightly from the
  // parameter the polynomials were evaluated at.
  return mid.h;
}

}  // namespace

void dem_height_error(HEIGHT_SAMPLE& sample, DEM_DOCUMENT& dem, const EARTH_ELLIPSOID& earth, double x, double y,
                      double z) {
  double phi, lambda, h;
  Geodetic(earth, x, y, z, phi, lambda, h);
  // The lookup takes longitude first and wants degrees, while Geodetic delivers latitude first and
  // in radians.
  const double d = dem.GetElevationInterpolated(lambda * 180 / kPi, phi * 180 / kPi);
  if (d == -32767)
    global_log << WARNING << "Invalid DEM height/value -32767m occurred at latitude " << phi << " longitude "
               << lambda << "\n";
  // A negative e puts the point below the terrain: h = 100 over a DEM height of 250 gives e =
  // -150. A DEM value of -32767 at the same h gives e = 32867, so the search treats the point as
  // far above ground.
  sample.h = h;
  sample.e = h - d;
}

void eval_height_polynomials(HEIGHT_SAMPLE& sample, DEM_DOCUMENT& dem, const EARTH_ELLIPSOID& earth,
                             const double* X, const double* Y, const double* Z, double p, int count) {
  double x = 0, y = 0, z = 0;
  // Horner's scheme from the highest coefficient down, with index k belonging to the power k - 1.
  // For count = 3 it yields X[1] + p (X[2] + p X[3]).
  for (int k = count; k >= 1; --k) {
    x = x * p + X[k];
    y = y * p + Y[k];
    z = z * p + Z[k];
  }
  dem_height_error(sample, dem, earth, x, y, z);
}

void log_dem_height(DEM_DOCUMENT& dem, const EARTH_ELLIPSOID& earth, double x, double y, double z) {
  double phi, lambda, h;
  Geodetic(earth, x, y, z, phi, lambda, h);
  const double lat = phi * 180 / kPi, lon = lambda * 180 / kPi;
  const double d = dem.GetElevationInterpolated(lon, lat);
  global_log << INFO << "DEM height at lat=" << lat << " lon=" << lon << " is " << d << "m\n";
}

double dem_height_callback(double* context, double latitude, double longitude, double) {
  // The context must be the address of the DEM_DOCUMENT base object, as geolocation_incidence_dem
  // stores it; a pointer to anything else makes this cast invalid. The fourth argument is ignored.
  DEM_DOCUMENT& dem = *reinterpret_cast<DEM_DOCUMENT*>(context);
  return dem.GetElevationInterpolated(longitude * 180 / kPi, latitude * 180 / kPi);
}

void geolocation_incidence_dem(GEOLOCATION_STATE& state, const EARTH_ELLIPSOID& earth, DEM_DOCUMENT& dem,
                               const VECTOR_3D<double>& sat_pos, const VECTOR_3D<double>& sat_vel,
                               VECTOR_3D<double>& earth_point, double look_direction, double fast_time,
                               double doppler, double& latitude, double& longitude, double& incidence) {
  // The state still holds this pointer after the return, so the document must outlive any later
  // use of the state with dem_height_callback.
  state.height_context = reinterpret_cast<double*>(&dem);
  double squint = 0, height = 0, d = doppler;
  // Half the two-way path is the slant range: a fast_time of 0.006 s gives about 899377 m. The
  // squint and height results are dropped.
  geolocation_new(state, earth, dem_height_callback, sat_pos, sat_vel, true, look_direction,
                  kSpeedOfLight * fast_time / 2, d, squint, earth_point, latitude, longitude, height);
  // A longitude of -10 becomes 350; the normal computed below is unaffected by the full turn.
  if (longitude < 0) longitude += 360;
  const double phi = latitude * kPi / 180, lambda = longitude * kPi / 180;
  state.surface_normal = VECTOR_3D<double>{std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda),
                                           std::sin(phi)};
  state.line_of_sight = VECTOR_3D<double>{earth_point.x - sat_pos.x, earth_point.y - sat_pos.y,
                                          earth_point.z - sat_pos.z};
  const VECTOR_3D<double>& n = state.surface_normal;
  const VECTOR_3D<double>& l = state.line_of_sight;
  const double length = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z);
  // The line of sight runs from satellite to ground, so the minus sign reverses it to face the
  // outward normal, and a satellite directly overhead gives 0 degrees. Only the length of l is
  // divided out because n is already a unit vector.
  incidence = std::acos(-(n.x * l.x + n.y * l.y + n.z * l.z) / length) * 180 / kPi;
}

void geolocation_fast(GEOMETRY_ARRAYS& g, DEM_DOCUMENT& dem, const VECTOR_3D<double>& sat_pos,
                      const VECTOR_3D<double>& sat_vel, VECTOR_3D<double>& earth_point, double& angle,
                      double look_direction, double fast_time, double doppler, double& latitude,
                      double& longitude, double& incidence, double& height, int n) {
  const int count = n + 1;
  // The search uses indices 1 to n + 1 of these arrays. Keep the GetBase and GetNumRecMatrix calls
  // after this block, so that the pointers come from the arrays as these calls leave them.
  log_vector_change(g.ht, "ht", 1, count, g.thread_number);
  log_vector_change(g.xx, "xx", 1, count, g.thread_number);
  log_vector_change(g.yy, "yy", 1, count, g.thread_number);
  log_vector_change(g.zz, "zz", 1, count, g.thread_number);
  log_vector_change(g.X_, "X_", 1, count, g.thread_number);
  log_vector_change(g.Y_, "Y_", 1, count, g.thread_number);
  log_vector_change(g.Z_, "Z_", 1, count, g.thread_number);
  log_matrix_change(g.covar, "covar", count, g.thread_number);
  double** covar = g.covar.GetNumRecMatrix(1, 1);
  if (covar == nullptr) throw ERROR_NO_MEMORY();
  // Heights above the DEM are computed with g.ellipsoid, but the geolocation calls use g.rpole and
  // g.requator; both must describe the same ellipsoid or the search compares mismatched heights.
  const SEARCH_ARRAYS w = {g.ht.GetBase(), g.xx.GetBase(), g.yy.GetBase(), g.zz.GetBase(),
                           g.X_.GetBase(), g.Y_.GetBase(), g.Z_.GetBase()};
  const double pos[3] = {sat_pos.x, sat_pos.y, sat_pos.z}, vel[3] = {sat_vel.x, sat_vel.y, sat_vel.z};
  const double found = SearchHeight(
      "geolocation_fast", dem, g.ellipsoid, w, n, look_direction, fast_time, pos, vel,
      [&](double h, double point[3]) {
        VECTOR_3D<double> p;
        double a, lat, lon, inc;
        // This is the overload for a fixed height, not a recursion. Its results go to locals, so
        // the caller's outputs stay untouched if the search throws.
        geolocation_fast(g.work, sat_pos, sat_vel, p, a, lat, look_direction, h, g.rpole, g.requator, fast_time,
                         doppler, lon, inc);
        point[0] = p.x, point[1] = p.y, point[2] = p.z;
      },
      [&](const double* values, double* coefficients) {
        lfit_fast(w.ht, values, count, coefficients, count, covar, poly_basis, g);
      });
  height = found;
  geolocation_fast(g.work, sat_pos, sat_vel, earth_point, angle, latitude, look_direction, found, g.rpole,
                   g.requator, fast_time, doppler, longitude, incidence);
}

void geolocation(DEM_DOCUMENT& dem, const VECTOR<double>& sat_pos, const VECTOR<double>& sat_vel,
                 VECTOR<double>& earth_point, double& heading, double& latitude, double& longitude,
                 double look_direction, const EllipsoidType<double>& ellipsoid, double fast_time, double doppler,
                 double& incidence, double& height, int n) {
  const int count = n + 1;
  const double a = ellipsoid.semi_major_axis, b = ellipsoid.semi_minor_axis;
  const EARTH_ELLIPSOID earth = {a, b, a * a, b * b};
  // One block holds seven stretches of count + 1 values, the extra one being the unused slot 0.
  // With n = 3 each stretch has 5 values, and yy starts at element 10 of 35.
  std::vector<double> store(7 * static_cast<size_t>(count + 1), 0.0);
  const SEARCH_ARRAYS w = {&store[0],         &store[count + 1], &store[2 * (count + 1)], &store[3 * (count + 1)],
                           &store[4 * (count + 1)], &store[5 * (count + 1)], &store[6 * (count + 1)]};
  // Equal sigmas give every trial height the same weight in the fit.
  std::vector<double> sig(static_cast<size_t>(count) + 1, 1.0);
  std::vector<int> ia(static_cast<size_t>(count) + 1, 1);
  MATRIX<double> covar_matrix(POINT<int>(1, 1), POINT<int>(count, count));
  double** covar = covar_matrix.GetNumRecMatrix(1, 1);
  if (covar_matrix.data == nullptr || covar == nullptr) throw ERROR_NO_MEMORY();
  // Adding GetFirst reaches the first element whatever index the caller's vector starts at. The
  // copies in pos and vel serve only the search's log text.
  const double* p = sat_pos.GetBase() + sat_pos.GetFirst();
  const double* v = sat_vel.GetBase() + sat_vel.GetFirst();
  const double pos[3] = {p[0], p[1], p[2]}, vel[3] = {v[0], v[1], v[2]};
  const double found = SearchHeight(
      "geolocation", dem, earth, w, n, look_direction, fast_time, pos, vel,
      [&](double h, double point[3]) {
        double hd, lat, lon, inc;
        // The caller's earth_point doubles as scratch space for every trial height, so after a
        // failed search it may hold a trial point; the call at the height found overwrites it.
        geolocation(sat_pos, sat_vel, earth_point, hd, lat, lon, look_direction, h, b, a, fast_time, doppler, inc);
        const double* e = earth_point.GetBase() + earth_point.GetFirst();
        point[0] = e[0], point[1] = e[1], point[2] = e[2];
      },
      [&](const double* values, double* coefficients) {
        double chisq = 0;
        lfit(w.ht, values, sig.data(), count, coefficients, ia.data(), count, covar, chisq, poly_basis);
      });
  height = found;
  geolocation(sat_pos, sat_vel, earth_point, heading, latitude, longitude, look_direction, found, b, a, fast_time,
              doppler, incidence);
}
