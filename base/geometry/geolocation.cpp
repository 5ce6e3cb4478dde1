/*
 * Finds where a radar line of sight meets an ellipsoid by iterating the point's distance from the
 * earth's centre. Check validates a REQUEST and derives the raised ellipsoid and the satellite's
 * angles; the entry function then puts the frame vectors into the GEOLOCATION_STATE, and Solve
 * iterates over them and hands back a RESULT. The order matters: the frame divides by the distance
 * that Check has bounded, and Solve divides by the along-track speed that the frame test has found
 * positive.
 */
#include "base/geometry/geolocation.h"

#include "base/geometry/geolocation_internal.h"
#include "base/types/errors.h"
#include "base/types/vector_math.h"

namespace geolocation_detail {

// The arc tangent covers only the right half plane, so the quadrant is restored by hand: (-1, -1)
// has quotient 1 and arc tangent pi/4, and adding pi gives 5 pi/4. The result is false only when a
// coordinate is not a number.
bool QuadrantLongitude(double x, double y, double& angle, double& cosine, double& sine) {
  if (std::isnan(x) || std::isnan(y)) {
    return false;
  }
  // On or next to the y axis y / x would divide by zero or overflow, so constants are used. The
  // point (0, 0) also lands here and gets pi/2.
  if (x == 0 || std::fabs(x) < std::fabs(y) * 1e-300) {
    if (y >= 0) {
      angle = 1.5707963267948966;
      cosine = 6.123233995736766e-17;
      sine = 1;
    } else {
      angle = 4.71238898038469;
      cosine = -1.8369701987210297e-16;
      sine = -1;
    }
    return true;
  }
  angle = std::atan(y / x);
  if (x < 0) {
    angle += kPi;
  } else if (y < 0) {
    // A tiny negative arc tangent can round to exactly 2 pi here, which is why WrappedDegrees
    // folds 360 back to 0.
    angle += kTwoPi;
  }
  cosine = std::cos(angle);
  sine = std::sin(angle);
  return true;
}

// Builds a right-handed unit frame and writes the three outputs only on success. The cross vector
// is perpendicular to both nadir and V, so V has no cross component and the Doppler condition
// involves x and z only.
bool LocalFrame(const VECTOR_3D<double>& P, const VECTOR_3D<double>& V, VECTOR_3D<double>& e_x,
                VECTOR_3D<double>& e_y, VECTOR_3D<double>& n) {
  double radius = Length(P);
  VECTOR_3D<double> nadir = {-P.x / radius, -P.y / radius, -P.z / radius};
  VECTOR_3D<double> c = Cross(nadir, V);
  double length = Length(c);
  // isgreater is also false for a value that is not a number, so a zero P, whose division gives
  // such values, is refused along with a V that is zero or parallel to P.
  if (!std::isgreater(length, 0.0)) {
    return false;
  }
  VECTOR_3D<double> cross = {c.x / length, c.y / length, c.z / length};
  VECTOR_3D<double> along = Cross(cross, nadir);
  // The along-track speed divides the Doppler condition.
  if (!std::isgreater(Dot(along, V), 0.0)) {
    return false;
  }
  e_x = along;
  e_y = cross;
  n = nadir;
  return true;
}

const NAMED_INPUT* RefusedInput(const char* function, const NAMED_INPUT* inputs, int count) {
  for (int k = 0; k < count; ++k) {
    if (!Usable(inputs[k].value)) {
      global_log << ALARM << function << ": " << inputs[k].name << " is not a finite number of usable size: "
                 << inputs[k].value << "\n";
      return &inputs[k];
    }
  }
  return nullptr;
}

void LogStateVectors(const VECTOR_3D<double>& P, const VECTOR_3D<double>& V) {
  global_log << " sat_pos (" << P.x << "," << P.y << "," << P.z << ")=" << Length(P) << " sat_vel (" << V.x << ","
             << V.y << "," << V.z << ")=" << Length(V) << ".\n";
}

}  // namespace geolocation_detail

using namespace geolocation_detail;

namespace {

// Radius, range and Doppler steps below this end the iteration (m, m/s):
// about one ulp of an earth radius.
constexpr double kStepTolerance = 1e-9;
// The step that fails: 20 steps are accepted.
constexpr int kRefusedStep = 21;

// What differs between geolocation_fast and its VECTOR twin.
struct FLAVOUR {
  const char* name;
  const char* x_label;
  const char* y_label;
  bool trace;
};
const FLAVOUR kFast = {"geolocation_fast", "earth_vect.x: ", "earth_vect.y: ", true};
const FLAVOUR kTwin = {"geolocation", "earth_vect[0]: ", "earth_vect[1]: ", false};

struct REQUEST {
  VECTOR_3D<double> P;
  VECTOR_3D<double> V;
  double look_direction;
  double height;
  double rpole;
  double requator;
  double fast_time;
  double doppler;
};

// The checked request: the satellite's distance and sub-satellite angles,
// the raised ellipsoid.
struct SETUP {
  double radius;
  double sin_phis, cos_phis;
  double cos_lams, sin_lams;
  double b, a, e2;  // raised axes, squared eccentricity
};

// Solve returns its angles here instead of writing through the caller's references, so a throw
// inside it leaves the caller's output arguments as they were.
struct RESULT {
  double heading, latitude, longitude, incidence;
};

// The rpole and requator printed are the raised axes of SETUP, so they already contain the height.
void LogCall(const FLAVOUR& f, const REQUEST& r, const SETUP& s) {
  global_log << INFO << f.name << " was called with look_direction " << r.look_direction << " height " << r.height
             << " rpole " << s.b << " requator " << s.a << " fast_time " << r.fast_time;
  LogStateVectors(r.P, r.V);
}

[[noreturn]] void Unreal(const FLAVOUR& f, const char* what, double num, double den) {
  global_log << ALARM << f.name << ": " << what << " has no real value: " << num << " / " << den << "\n";
  throw ERROR_ALGORITHM();
}

double ArcSine(const FLAVOUR& f, const char* what, double num, double den) {
  double r;
  if (!UnitRatio(num, den, r)) Unreal(f, what, num, den);
  return std::asin(r);
}

double ArcCosine(const FLAVOUR& f, const char* what, double num, double den) {
  double r;
  if (!UnitRatio(num, den, r)) Unreal(f, what, num, den);
  return std::acos(r);
}

// Degrees in [0, 360) of an angle in [0, 2 pi].
double WrappedDegrees(double radians) {
  double d = radians * kDegrees;
  return d >= 360 ? d - 360 : d;
}

// Steps 1, 2 and 4: the inputs, the satellite's place, the raised ellipsoid.
SETUP Check(const FLAVOUR& f, const REQUEST& r) {
  SETUP s;
  // Not comparable: the quadrant rule has no case for it.
  if (std::isnan(r.P.x) || std::isnan(r.P.y)) {
    global_log << ALARM << f.name << ": determination of angle theta failed!" << "\n";
    throw ERROR_UNHANDLED_CASE();
  }
  const NAMED_INPUT inputs[] = {{"sat_pos.x", r.P.x},           {"sat_pos.y", r.P.y},   {"sat_pos.z", r.P.z},
                                {"sat_vel.x", r.V.x},           {"sat_vel.y", r.V.y},   {"sat_vel.z", r.V.z},
                                {"look_direction", r.look_direction}, {"height", r.height}, {"rpole", r.rpole},
                                {"requator", r.requator},       {"fast_time", r.fast_time}, {"doppler", r.doppler}};
  if (RefusedInput(f.name, inputs, sizeof(inputs) / sizeof(inputs[0])) != nullptr) {
    throw ERROR_ARGUMENT();
  }
  s.radius = Length(r.P);
  if (r.rpole > s.radius) {
    global_log << ALARM << f.name << ": satellite position lies within the earth!" << "\n";
    global_log << ALARM << f.name << ": length of satellite position is: " << s.radius << "\n";
    throw ERROR_ARGUMENT();
  }
  s.b = r.rpole + r.height;
  s.a = r.requator + r.height;
  // Axes of at least a metre keep the satellite's distance and the raised
  // equatorial radius (then at least 1e-16 m) from dividing by nothing;
  // e2 below 1 keeps every radius of the iteration finite.
  const bool shaped = r.rpole >= 1 && r.requator >= 1 && s.a > 0 && s.b > 0;
  // Without a shape the quotient is not formed, since s.a could be 0, and e2 gets the refused
  // value 1. Axes of 6378137 and 6356752.315 at height 0 give about 0.0066944.
  s.e2 = shaped ? 1 - (s.b * s.b) / (s.a * s.a) : 1;
  if (!shaped || !(s.e2 < 1)) {
    global_log << ALARM << f.name << ": the ellipsoid raised by the height has no real shape: rpole " << s.b
               << " requator " << s.a << "\n";
    throw ERROR_ARGUMENT();
  }
  double lambda;
  // The result can be ignored because the one failing case, a coordinate that is not a number, has
  // already thrown.
  QuadrantLongitude(r.P.x, r.P.y, lambda, s.cos_lams, s.sin_lams);
  double phis = ArcSine(f, "latitude of the satellite", r.P.z, s.radius);
  s.sin_phis = std::sin(phis);
  s.cos_phis = std::cos(phis);
  return s;
}

// Steps 3 and 5 to 13 over the frame (e_x, e_y, n) of the request.
RESULT Solve(const FLAVOUR& f, const REQUEST& r, const SETUP& s, GEOLOCATION_STATE& w) {
  const VECTOR_3D<double>& e_x = w.along_track;
  const VECTOR_3D<double>& n = w.nadir;
  w.north = {-s.sin_phis * s.cos_lams, -s.sin_phis * s.sin_lams, s.cos_phis};
  w.east = {-s.sin_lams, s.cos_lams, 0};
  // e_x is horizontal at the sub-satellite point, so it equals Q east + R north: R is the cosine
  // of the heading and Q its sine.
  const double Q = Dot(e_x, w.east);
  const double R = Dot(e_x, w.north);
  const double Vx = Dot(e_x, r.V);
  const double Vn = Dot(n, r.V);
  const double f_d = r.doppler;
  const double U = r.fast_time * kLightSpeed * 0.5;

  // Start value: the distance from the centre to the raised ellipsoid at the satellite's
  // geocentric latitude. The formula gives s.b at a pole and s.a at the equator, because 1 - e2 is
  // (b / a) squared.
  double S = s.b / std::sqrt(1 - s.e2 * s.cos_phis * s.cos_phis);
  // These start values make the first pass run; the loop ends when all three measures are below
  // the tolerance in the same step.
  double previous = 0;
  double range_residual = 10;
  double doppler_residual = 10;
  double x = 0, y = 0, z = 0;
  int i = 0;
  while (std::fabs(S - previous) >= kStepTolerance || range_residual >= kStepTolerance ||
         doppler_residual >= kStepTolerance) {
    ++i;
    // Cosine rule for the triangle of earth centre, satellite and point. With radius 5, U 3 and S
    // 4, z is (25 + 9 - 16) / 10 = 1.8; check: (5 - 1.8)^2 + (9 - 1.8^2) = 16, the square of S.
    z = (s.radius * s.radius + U * U - S * S) / (2 * s.radius);
    // The Doppler condition (x Vx + z Vn) / U = f_d solved for x Vx; y drops out because V has no
    // e_y component.
    const double along = U * f_d - z * Vn;
    // |x| > U leaves the sphere: W < 0 without forming x.
    double W = 0;
    bool on_sphere = !(std::fabs(along) > U * Vx);
    if (on_sphere) {
      x = along / Vx;
      on_sphere = SphereRest(U * U - x * x - z * z, U, W);
    }
    if (!on_sphere) {
      global_log << ALARM << f.name << ": No intersection of earth ellipsoid and sphere around the satellite" << "\n";
      global_log << ALARM << f.name << ": during iteration in step: " << i << "\n";
      LogCall(f, r, s);
      throw ERROR_DATA();
    }
    y = r.look_direction * std::sqrt(W);
    // The numerator is the point's coordinate along the polar axis, to which -n contributes
    // sin_phis, e_x R cos_phis and e_y -Q cos_phis. Divided by the distance S it is the sine of
    // the geocentric latitude, where the next radius is taken.
    double psi = ArcSine(f, "latitude in the iteration", (s.radius - z) * s.sin_phis + (R * x - Q * y) * s.cos_phis, S);
    double length = std::sqrt(x * x + y * y + z * z);
    range_residual = std::fabs(length - U);
    doppler_residual = length > 0 ? std::fabs((x * Vx + z * Vn) / length - f_d) : std::fabs(f_d);
    double cos_psi = std::cos(psi);
    double next = s.b / std::sqrt(1 - s.e2 * cos_psi * cos_psi);
    // Reaching this step is refused even if the values have just settled; next is computed earlier
    // so that the log can show the last change.
    if (i == kRefusedStep) {
      global_log << ALARM << f.name << ": convergence problem" << "\n";
      LogCall(f, r, s);
      global_log << INFO << "accuracy after " << kRefusedStep << " steps: " << std::fabs(next - S) << " "
                 << range_residual << " " << doppler_residual << " (" << kStepTolerance << ")\n";
      throw ERROR_ALGORITHM();
    }
    previous = S;
    S = next;
  }
  w.los_local = {x, y, z};
  w.los_local_copy = w.los_local;

  // Columns e_x, e_y and n from the sub-satellite directions.
  const VECTOR_3D<double> c0 = {Q * w.east.x + R * w.north.x, Q * w.east.y + R * w.north.y, Q * w.east.z + R * w.north.z};
  const VECTOR_3D<double> c1 = {R * w.east.x - Q * w.north.x, R * w.east.y - Q * w.north.y, R * w.east.z - Q * w.north.z};
  const VECTOR_3D<double> c2 = {-s.cos_phis * s.cos_lams, -s.cos_phis * s.sin_lams, -s.sin_phis};
  double* m = w.rotation;
  m[0] = c0.x, m[1] = c1.x, m[2] = c2.x;
  m[3] = c0.y, m[4] = c1.y, m[5] = c2.y;
  m[6] = c0.z, m[7] = c1.z, m[8] = c2.z;
  w.los_rotated = {m[0] * x + m[1] * y + m[2] * z, m[3] * x + m[4] * y + m[5] * z, m[6] * x + m[7] * y + m[8] * z};
  const VECTOR_3D<double> X = {r.P.x + w.los_rotated.x, r.P.y + w.los_rotated.y, r.P.z + w.los_rotated.z};

  RESULT out;
  double heading = ArcCosine(f, "heading", R, 1);
  // The arc cosine covers 0 to 180 degrees, so a westward track is mirrored: R = 0 and Q = -1 give
  // 90, then 360 - 90 = 270.
  out.heading = WrappedDegrees(Q >= 0 ? heading : kTwoPi - heading);

  double psi_p = ArcSine(f, "latitude of the point", X.z, Length(X));
  double lambda, cos_lambda, sin_lambda;
  if (!QuadrantLongitude(X.x, X.y, lambda, cos_lambda, sin_lambda)) {
    global_log << ALARM << f.name << ": unexpected error!" << "\n";
    global_log << ALARM << f.x_label << X.x << "\n";
    global_log << ALARM << f.y_label << X.y << "\n";
    throw ERROR_ALGORITHM();
  }
  // Turns geocentric into geodetic latitude on the raised ellipsoid. With e2 = 0.0066944, 45
  // degrees become about 45.19.
  double phi = std::atan(std::tan(psi_p) / (1 - s.e2));
  out.latitude = phi * kDegrees;
  out.longitude = WrappedDegrees(lambda);
  if (f.trace && global_log.Shows(TRACE)) {
    global_log << TRACE << f.name << ": " << i << " iterations.\n";
  }

  double cos_phi = std::cos(phi);
  w.surface_normal = {cos_phi * cos_lambda, cos_phi * sin_lambda, std::sin(phi)};
  w.line_of_sight = {X.x - r.P.x, X.y - r.P.y, X.z - r.P.z};
  // The minus turns the line of sight back towards the satellite, so looking straight down the
  // surface normal gives 0 degrees.
  out.incidence = ArcCosine(f, "incidence", -Dot(w.surface_normal, w.line_of_sight), Length(w.line_of_sight)) * kDegrees;
  w.earth_point = X;
  return out;
}

}  // namespace

// Check comes before LocalFrame, which divides by the satellite distance, and it supplies the
// SETUP that LogCall prints. A call that throws can leave state partly overwritten.
void geolocation_fast(GEOLOCATION_STATE& state, const VECTOR_3D<double>& sat_pos, const VECTOR_3D<double>& sat_vel,
                      VECTOR_3D<double>& earth_point, double& heading, double& latitude, double look_direction,
                      double height, double rpole, double requator, double fast_time, double doppler,
                      double& longitude, double& incidence) {
  const REQUEST r = {sat_pos, sat_vel, look_direction, height, rpole, requator, fast_time, doppler};
  const SETUP s = Check(kFast, r);
  if (!LocalFrame(sat_pos, sat_vel, state.along_track, state.cross_track, state.nadir)) {
    global_log << ALARM << kFast.name << ": velocity is zero or parallel to the nadir" << "\n";
    LogCall(kFast, r, s);
    throw ERROR_ARGUMENT();
  }
  const RESULT out = Solve(kFast, r, s, state);
  earth_point = state.earth_point;
  heading = out.heading;
  latitude = out.latitude;
  longitude = out.longitude;
  incidence = out.incidence;
}

void geolocation(const VECTOR<double>& sat_pos, const VECTOR<double>& sat_vel, VECTOR<double>& earth_point,
                 double& heading, double& latitude, double& longitude, double look_direction, double height,
                 double rpole, double requator, double fast_time, double doppler, double& incidence) {
  // Dimensions first, before any element is read.
  VECTOR<double> e_y;
  // Formed for its dimension check alone; the product is overwritten below once n is known.
  CrossProduct(e_y, sat_pos, sat_vel);
  const double* p = sat_pos.GetPointer(0);
  const double* v = sat_vel.GetPointer(0);
  const REQUEST r = {{p[0], p[1], p[2]}, {v[0], v[1], v[2]}, look_direction, height, rpole, requator, fast_time,
                     doppler};
  const SETUP s = Check(kTwin, r);

  VECTOR<double> n(sat_pos);
  n /= -s.radius;
  CrossProduct(e_y, n, sat_vel);
  e_y /= Norm(e_y);  // a velocity along the nadir: "VECTOR operator /= : division by 0.0"
  VECTOR<double> e_x;
  CrossProduct(e_x, e_y, n);
  GEOLOCATION_STATE w;
  const double* px = e_x.GetPointer(0);
  const double* py = e_y.GetPointer(0);
  const double* pn = n.GetPointer(0);
  w.along_track = {px[0], px[1], px[2]};
  w.cross_track = {py[0], py[1], py[2]};
  w.nadir = {pn[0], pn[1], pn[2]};
  if (!(DotProduct(e_x, sat_vel) > 0)) {  // no along-track speed to divide by
    global_log << ALARM << kTwin.name << ": velocity is zero or parallel to the nadir" << "\n";
    LogCall(kTwin, r, s);
    throw ERROR_ARGUMENT();
  }
  const RESULT out = Solve(kTwin, r, s, w);

  if (earth_point.Resize(RANGE<int>(earth_point.GetFirst(), 3)) != 0) {
    throw ERROR_NO_MEMORY();
  }
  double* e = earth_point.GetPointer(0);
  e[0] = w.earth_point.x;
  e[1] = w.earth_point.y;
  e[2] = w.earth_point.z;
  heading = out.heading;
  latitude = out.latitude;
  longitude = out.longitude;
  incidence = out.incidence;
}
