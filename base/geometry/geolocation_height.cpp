/*
 * Finds the point at a given range and Doppler value or squint ratio on a surface whose height a
 * callback supplies. Locate packs the arguments into a CALL, Prepare validates them and sets the
 * constants and the frame, and then the search named in the FUNCTION table runs. Both searches get
 * x and y from OnSphere, evaluate the point with Place and ask TargetHeight for the surface; one
 * narrows a bracket in the nadir component z, the other repeats the distance from the earth's
 * centre until it settles. The incidence functions wrap either search with a constant height.
 */
#include "base/geometry/geolocation_height.h"

#include "base/geometry/geolocation_internal.h"

using namespace geolocation_detail;

namespace {

constexpr double kMachineEpsilon = 2.220446049250313e-16;
// geolocation_new accepts 100 steps, geolocation_test 50.
constexpr int kNewRefusedStep = 101;
// Step 50 still counts when its radius change is within the tolerance, whereas step 101 of the
// other search is refused outright.
constexpr int kTestLastStep = 50;

struct CALL;
// References to the caller's variables. SearchFalsePosition writes them after its loop, while
// IterateRadius already writes doppler or squint in each step.
struct OUTPUTS {
  double& doppler;
  double& squint;
  VECTOR_3D<double>& earth_point;
  double& latitude;
  double& longitude;
};

// What geolocation_new and geolocation_test do differently: their texts,
// whether the vertical-velocity refusal names step 0, and their search.
struct FUNCTION {
  const char* name;
  const char* refused;    // thrown for an input that is not usable
  const char* shapeless;  // for an ellipsoid, distance or range out of range
  const char* vertical;   // for a velocity without along-track part
  const char* no_height;  // for a height that is not usable
  bool step_line;
  void (*search)(CALL& c, OUTPUTS& out);
};

// One call: its inputs, the ellipsoid constants, the frame quantities.
struct CALL {
  const FUNCTION& function;
  const char* name;
  GEOLOCATION_STATE& w;
  const EARTH_ELLIPSOID& earth;
  HEIGHT_FUNCTION height_function;
  const VECTOR_3D<double>& P;
  const VECTOR_3D<double>& V;
  bool doppler_mode;
  double look_direction;
  double s;
  double f;  // Doppler mode: the Doppler value; squint mode: the squint ratio
  double& height;
  double e2, ep2;
  double Vx, Vn;
  double tolerance;
};

// The evaluation of one line of sight (x, y, z).
struct PLACE {
  double x, y, z;
  VECTOR_3D<double> X;
  double phi, lambda;
  double n_prime;     // sqrt(1 - e^2 sin^2 phi)
  double own_height;  // above the ellipsoid
};

void LogCall(const CALL& c) {
  global_log << INFO << c.name << " was called with look_direction " << c.look_direction << " height " << c.height
             << " rpole " << c.earth.rpole << " requator " << c.earth.requator << " slant_range " << c.s;
  LogStateVectors(c.P, c.V);
}

// Logs the ALARM line and the call line, then throws the text.
[[noreturn]] void Fail(const CALL& c, const char* alarm, const char* text) {
  global_log << ALARM << c.name << ": " << alarm << "\n";
  LogCall(c);
  throw text;
}

[[noreturn]] void OutOfRange(const CALL& c) {
  global_log << ALARM << c.name << ": ellipsoid, satellite distance or slant range out of range: " << c.earth.requator
             << " " << c.earth.rpole << " " << c.w.sat_radius << " " << c.s << "\n";
  LogCall(c);
  throw c.function.shapeless;
}

// The inputs, the ellipsoid and the frame; "Vertical velocity not allowed"
// also when the velocity is zero or parallel to the nadir in squint mode,
// where the frame has no direction either.
void Prepare(CALL& c) {
  const NAMED_INPUT inputs[] = {{"sat_pos.x", c.P.x},
                                {"sat_pos.y", c.P.y},
                                {"sat_pos.z", c.P.z},
                                {"sat_vel.x", c.V.x},
                                {"sat_vel.y", c.V.y},
                                {"sat_vel.z", c.V.z},
                                {"look_direction", c.look_direction},
                                {"slant_range", c.s},
                                {c.doppler_mode ? "doppler" : "squint", c.f},
                                {"requator", c.earth.requator},
                                {"rpole", c.earth.rpole},
                                {"requator_sq", c.earth.requator_sq},
                                {"rpole_sq", c.earth.rpole_sq},
                                {"tolerance_factor", c.w.tolerance_factor}};
  if (RefusedInput(c.name, inputs, sizeof(inputs) / sizeof(inputs[0])) != nullptr) {
    LogCall(c);
    throw c.function.refused;
  }
  // The squared axes come from the record and are not recomputed here, so they have to agree with
  // requator and rpole, which Place uses beside the values derived from the squares.
  const EARTH_ELLIPSOID& e = c.earth;
  c.w.sat_radius = Length(c.P);
  // Squared axes and a distance of at least a metre, and a positive range,
  // keep every division finite; e^2 below 1 keeps N' above 0.
  const bool shaped = e.requator_sq >= 1 && e.rpole_sq >= 1;
  c.e2 = shaped ? (e.requator_sq - e.rpole_sq) / e.requator_sq : 1;
  if (!shaped || !(c.e2 < 1) || c.w.sat_radius < 1 || !(c.s > 0)) {
    OutOfRange(c);
  }
  c.ep2 = (e.requator_sq - e.rpole_sq) / e.rpole_sq;
  // The tolerance scales with the larger of equatorial radius and satellite distance, because the
  // rounding of the coordinates grows with them. A factor of 2 and a distance of 7000000 m give 2
  // * 7000000 * 2.22e-16, about 3.1e-9 m.
  c.tolerance = c.w.tolerance_factor * (e.requator > c.w.sat_radius ? e.requator : c.w.sat_radius) * kMachineEpsilon;
  if (!LocalFrame(c.P, c.V, c.w.along_track, c.w.cross_track, c.w.nadir)) {
    global_log << ALARM << c.name << ": Vertical velocity not allowed (v_tan=0)\n";
    if (c.function.step_line) {
      global_log << ALARM << c.name << ": during iteration in step: " << 0 << "\n";
    }
    LogCall(c);
    throw c.function.vertical;
  }
  c.Vx = Dot(c.w.along_track, c.V);
  c.Vn = Dot(c.w.nadir, c.V);
}

// Point, Bowring latitude and longitude, N' and own height of (x, y, z).
PLACE Place(CALL& c, double x, double y, double z) {
  const GEOLOCATION_STATE& w = c.w;
  PLACE p;
  p.x = x, p.y = y, p.z = z;
  c.w.line_of_sight = {x * w.along_track.x + y * w.cross_track.x + z * w.nadir.x,
                       x * w.along_track.y + y * w.cross_track.y + z * w.nadir.y,
                       x * w.along_track.z + y * w.cross_track.z + z * w.nadir.z};
  p.X = {c.P.x + w.line_of_sight.x, c.P.y + w.line_of_sight.y, c.P.z + w.line_of_sight.z};
  const double a = c.earth.requator;
  const double b = c.earth.rpole;
  const double horizontal = std::sqrt(p.X.x * p.X.x + p.X.y * p.X.y);
  // Bowring's method: theta approximates the reduced latitude, and the closed expression for phi
  // below follows from it without iteration.
  const double theta = std::atan2(p.X.z * a, horizontal * b);
  const double st = std::sin(theta);
  const double ct = std::cos(theta);
  p.phi = std::atan2(p.X.z + c.ep2 * b * st * st * st, horizontal - c.e2 * a * ct * ct * ct);
  p.lambda = std::atan2(p.X.y, p.X.x);
  const double sp = std::sin(p.phi);
  // a / n_prime is the length of the ellipsoid normal from the surface to the polar axis. The
  // height below is the same length measured from the point, horizontal / cos(phi), less this one.
  p.n_prime = std::sqrt(1 - c.e2 * sp * sp);
  // cos(phi) >= cos of the double nearest pi/2, 6e-17: no division by 0.
  p.own_height = horizontal / std::cos(p.phi) - a / p.n_prime;
  return p;
}

// The target height there, refused when not usable.
double TargetHeight(CALL& c, const PLACE& p, double auxiliary) {
  // The height function receives its angles in radians. Its answer is stored in the caller's
  // height before the test, so the log of a refusal shows the refused value in the call line too.
  double h = c.height_function(c.w.height_context, p.phi, p.lambda, auxiliary);
  c.height = h;
  if (!Usable(h)) {
    global_log << ALARM << c.name << ": height function gives no usable height: " << h << "\n";
    LogCall(c);
    throw c.function.no_height;
  }
  return h;
}

// The residual g of an evaluated point: its height above the target surface.
double Residual(CALL& c, const PLACE& p) {
  double h = TargetHeight(c, p, p.n_prime);
  return p.own_height - h;
}

// x and y of the line of sight with nadir component z on the range sphere,
// by the mode's condition; false when the sphere has no such point.
bool OnSphere(const CALL& c, double z, double& x, double& y) {
  double rest;
  if (!c.doppler_mode) {
    // Squint mode: x = f y and x^2 + y^2 = rest give y^2 = rest / (f^2 + 1). With s 5, z 3 and f
    // 0.75, rest is 16, y is 3.2 and x is 2.4. A look direction of -1 flips the sign of both.
    if (!SphereRest(c.s * c.s - z * z, c.s, rest)) return false;
    y = c.look_direction * std::sqrt(rest / (c.f * c.f + 1));
    x = c.f * y;
    return true;
  }
  const double along = c.s * c.f - z * c.Vn;
  if (std::fabs(along) > c.s * c.Vx) return false;  // |x| > s
  x = along / c.Vx;
  if (!SphereRest(c.s * c.s - x * x - z * z, c.s, rest)) return false;
  y = c.look_direction * std::sqrt(rest);
  return true;
}

// Zero lies on neither side, so a bracket end exactly on the target surface is still accepted.
bool SameSide(double g1, double g2) { return (g1 > 0 && g2 > 0) || (g1 < 0 && g2 < 0); }

// The false-position search of geolocation_new.
void SearchFalsePosition(CALL& c, OUTPUTS& out) {
  // The search works on z: x and y of the two starting ends serve only their first residuals, and
  // OnSphere finds them anew for each later z.
  GEOLOCATION_STATE& state = c.w;
  const bool doppler_mode = c.doppler_mode;
  const double s = c.s;
  state.range_squared = s * s;

  if (doppler_mode) {
    state.along_velocity = c.Vx;
    state.nadir_velocity = c.Vn;
    state.doppler_product = s * c.f;
    const double speed2 = c.Vx * c.Vx + c.Vn * c.Vn;
    const double root2 = speed2 - c.f * c.f;
    if (root2 < 0) {
      Fail(c, "Doppler value exceeds the satellite velocity",
           "geolocation_new: Doppler value exceeds the satellite velocity!");
    }
    // The deepest point of the Doppler cone on the range sphere, with y = 0. It solves x^2 + z^2 =
    // s^2 together with the Doppler condition: Vx 4, Vn 3 and f 0 give speed2 and root2 of 25,
    // z_far = s * 5 * 4 / 25 = 0.8 s and x = -0.6 s.
    const double z_far = s * (c.f * c.Vn + std::sqrt(root2) * c.Vx) / speed2;
    state.bracket_far = {(s * c.f - z_far * c.Vn) / c.Vx, 0, z_far};
    state.bracket_near = {s * c.f / c.Vx, 0, 0};
  } else {
    state.bracket_far = {0, 0, s};
    state.bracket_near = {0, 0, -s};
  }
  PLACE far = Place(c, state.bracket_far.x, state.bracket_far.y, state.bracket_far.z);
  double g_far = Residual(c, far);
  PLACE near = Place(c, state.bracket_near.x, state.bracket_near.y, state.bracket_near.z);
  double g_near = Residual(c, near);
  // With both ends above or both below the target surface there is no change of sign to enclose,
  // so the search cannot begin.
  if (SameSide(g_far, g_near)) {
    Fail(c, "No intersection of earth ellipsoid and sphere around the satellite",
         "geolocation_new: No intersection with earth (initial value).");
  }

  PLACE p = near;
  double earlier[2] = {0, 0};  // z of the two steps before
  int i = 0;
  for (;;) {
    // The new z lies where the straight line between the two residuals crosses zero. With z 100
    // and residual -10 at the far end, and z 0 and residual 30 at the near end, it is (100 * 30 +
    // 0 * 10) / 40 = 75.
    const double weight = std::fabs(g_far) + std::fabs(g_near);
    // Both ends on the surface can only be one point: take the near one.
    const double z = weight > 0
                         ? (state.bracket_far.z * std::fabs(g_near) + state.bracket_near.z * std::fabs(g_far)) / weight
                         : state.bracket_near.z;
    double x, y;
    if (!OnSphere(c, z, x, y)) {
      Fail(c, "No intersection of Doppler cone and sphere around the satellite",
           "geolocation_new: No intersection of Doppler cone and range sphere!");
    }
    state.estimate = {x, y, z};
    p = Place(c, x, y, z);
    const double g = Residual(c, p);
    // The end with the same sign as g is replaced, which keeps the root enclosed; a g of exactly 0
    // goes to the near end.
    if (SameSide(g_far, g)) {
      state.bracket_far = state.estimate;
      g_far = g;
    } else {
      state.bracket_near = state.estimate;
      g_near = g;
    }
    ++i;
    if (i == kNewRefusedStep) {
      global_log << ALARM << "geolocation_new: Convergence problem.\n";
      throw "Error.";
    }
    // Besides a small residual, a z that exactly repeats one of the two steps before ends the
    // search, so rounding that stalls z or makes it alternate does not use up the steps. The tests
    // on i keep the initial zeros of earlier from matching.
    if (std::fabs(g) <= c.tolerance || (i >= 2 && z == earlier[0]) || (i >= 3 && z == earlier[1])) {
      break;
    }
    earlier[1] = earlier[0];
    earlier[0] = z;
  }
  if (global_log.Shows(TRACE)) {
    global_log << TRACE << "geolocation_new: " << i << " iterations.\n";
  }
  out.earth_point = p.X;
  out.latitude = p.phi * kDegrees;
  out.longitude = p.lambda * kDegrees;
  if (doppler_mode) {
    // With y = 0 the ratio has no finite value, so a huge number carries the sign of x; an x of 0
    // counts as negative here.
    out.squint = p.y != 0 ? p.x / p.y : (p.x > 0 ? 1e42 : -1e42);
  } else {
    out.doppler = (p.x * c.Vx + p.z * c.Vn) / s;
  }
  state.range_squared = i;
}

// The radius iteration of geolocation_test.
void IterateRadius(CALL& c, OUTPUTS& out) {
  GEOLOCATION_STATE& state = c.w;
  const bool doppler_mode = c.doppler_mode;
  double& height = c.height;
  const double s = c.s;
  const double radius = state.sat_radius;
  const double a = c.earth.requator;
  // Starts with the radius of a point s / sqrt(2) below the satellite, the depth that a line of
  // sight 45 degrees off the nadir reaches. R_previous is set apart from R so that the first pass
  // runs.
  double R = radius - s / 1.4142135623730951;
  double R_previous = R - 42;
  // A start radius beyond 1.9e17 m (or a tolerance above 42 m) would skip
  // the loop and leave no point to place.
  if (!(std::fabs(R - R_previous) > c.tolerance)) {
    OutOfRange(c);
  }
  PLACE p = {};
  double h = 0;
  int i = 0;
  while (std::fabs(R - R_previous) > c.tolerance) {
    // Cosine rule: of the points at range s, those with this nadir component lie at distance R
    // from the earth's centre. Prepare has made sure that radius is at least 1.
    const double z = (radius * radius + s * s - R * R) / (2 * radius);
    state.los_local.z = z;
    double x, y;
    if (!OnSphere(c, z, x, y)) {
      global_log << ALARM << "geolocation_test: No intersection of earth ellipsoid and sphere around the satellite\n";
      global_log << ALARM << "geolocation_test: during iteration in step: " << i << "\n";
      LogCall(c);
      throw "geolocation_test: No intersection with earth (negative radiant).";
    }
    state.los_local.x = x;
    state.los_local.y = y;
    if (doppler_mode) {
      out.squint = y != 0 ? x / y : 0;
    } else {
      out.doppler = (x * c.Vx + z * c.Vn) / s;
    }
    p = Place(c, x, y, z);
    // The caller's height holds the point's own height while the height function runs;
    // TargetHeight then overwrites it with the target height.
    height = p.own_height;
    h = TargetHeight(c, p, p.own_height);
    const double cos_phi = std::cos(p.phi);
    const double sin_phi = std::sin(p.phi);
    const double n_radius = a / p.n_prime;
    // The next guess for R is the distance from the centre to the point at latitude phi and height
    // h. At the equator this is a + h; at a pole n_radius * (1 - e2) equals the polar radius b,
    // which gives b + h.
    double next = std::sqrt((n_radius + h) * cos_phi * (n_radius + h) * cos_phi +
                            (n_radius * (1 - c.e2) + h) * sin_phi * (n_radius * (1 - c.e2) + h) * sin_phi);
    // next has come back to the radius before R, so the iteration would swing between two values,
    // and the middle breaks the cycle. After 100 and 104, a next of 100 is replaced by 102.
    if (std::fabs(next - R_previous) < c.tolerance) {
      global_log << INFO << "geolocation_test: Alternating points detected in interation " << i
                 << " at radius change " << std::fabs(next - R) << ". Selecting new value in the middle.\n";
      next = (next + R) * 0.5;
    }
    ++i;
    if (i == kTestLastStep) {
      if (std::fabs(next - R) > c.tolerance) {
        global_log << ALARM << "geolocation_test: convergence problem. Residual error after " << kTestLastStep
                   << " iterations: " << next - R << " (previous: " << R - R_previous << ")\n";
        LogCall(c);
        throw "geolocation_test: Convergence problem!";
      }
      // R keeps its old value on this exit, which does no harm because the code after the loop
      // reads only p and h.
      break;
    }
    R_previous = R;
    R = next;
  }
  // The point is rebuilt from phi, lambda and h instead of being taken from p.X, so it lies at the
  // target height and not at the slightly different own height.
  const double n_radius = a / p.n_prime;
  const double cos_phi = std::cos(p.phi);
  out.earth_point = {(n_radius + h) * cos_phi * std::cos(p.lambda), (n_radius + h) * cos_phi * std::sin(p.lambda),
                 (n_radius * (1 - c.e2) + h) * std::sin(p.phi)};
  if (global_log.Shows(DEBUG)) {
    global_log << DEBUG << "geolocation_test: " << i << " iterations.\n";
  }
  out.latitude = p.phi * kDegrees;
  out.longitude = p.lambda * kDegrees;
}

const FUNCTION kNew = {"geolocation_new",
                       "geolocation_new: Input is not a finite number of usable size!",
                       "geolocation_new: Ellipsoid, satellite distance or slant range out of range!",
                       "geolocation_new: Vertical velocity not allowed (v_tan=0)!",
                       "geolocation_new: Height function gives no usable height!",
                       false,
                       SearchFalsePosition};
const FUNCTION kTest = {"geolocation_test",
                        "geolocation_test: Input is not a finite number of usable size!",
                        "geolocation_test: Ellipsoid, satellite distance or slant range out of range!",
                        "geolocation_test: Vertical velocity not allowed (v_tan=0)!",
                        "geolocation_test: Height function gives no usable height!",
                        true,
                        IterateRadius};

void Locate(const FUNCTION& f, GEOLOCATION_STATE& state, const EARTH_ELLIPSOID& earth, HEIGHT_FUNCTION height_function,
            const VECTOR_3D<double>& sat_pos, const VECTOR_3D<double>& sat_vel, bool doppler_mode,
            double look_direction, double slant_range, double& doppler, double& squint, VECTOR_3D<double>& earth_point,
            double& latitude, double& longitude, double& height) {
  // In Doppler mode doppler is the input and squint the result, in squint mode the reverse; f
  // keeps a copy of the input. The five zeros are e2, ep2, Vx, Vn and tolerance, which Prepare
  // fills before the search reads them.
  CALL c = {f, f.name, state, earth, height_function, sat_pos, sat_vel, doppler_mode, look_direction, slant_range,
            doppler_mode ? doppler : squint, height, 0, 0, 0, 0, 0};
  Prepare(c);
  OUTPUTS out = {doppler, squint, earth_point, latitude, longitude};
  f.search(c, out);
}

}  // namespace

// The context must point to the height. It is read again on each call, so a change of that
// variable during a search would move the target surface.
double constant_height(double* context, double, double, double) { return *context; }

void geolocation_new(GEOLOCATION_STATE& state, const EARTH_ELLIPSOID& earth, HEIGHT_FUNCTION height_function,
                     const VECTOR_3D<double>& sat_pos, const VECTOR_3D<double>& sat_vel, bool doppler_mode,
                     double look_direction, double slant_range, double& doppler, double& squint,
                     VECTOR_3D<double>& earth_point, double& latitude, double& longitude, double& height) {
  Locate(kNew, state, earth, height_function, sat_pos, sat_vel, doppler_mode, look_direction, slant_range, doppler,
         squint, earth_point, latitude, longitude, height);
}

void geolocation_test(GEOLOCATION_STATE& state, const EARTH_ELLIPSOID& earth, HEIGHT_FUNCTION height_function,
                      const VECTOR_3D<double>& sat_pos, const VECTOR_3D<double>& sat_vel, bool doppler_mode,
                      double look_direction, double slant_range, double& doppler, double& squint,
                      VECTOR_3D<double>& earth_point, double& latitude, double& longitude, double& height) {
  Locate(kTest, state, earth, height_function, sat_pos, sat_vel, doppler_mode, look_direction, slant_range, doppler,
         squint, earth_point, latitude, longitude, height);
}

namespace {

typedef void (*LOCATOR)(GEOLOCATION_STATE&, const EARTH_ELLIPSOID&, HEIGHT_FUNCTION, const VECTOR_3D<double>&,
                        const VECTOR_3D<double>&, bool, double, double, double&, double&, VECTOR_3D<double>&,
                        double&, double&, double&);

void WithIncidence(LOCATOR locate, const char* name, const char* incidence_text, GEOLOCATION_STATE& state, const EARTH_ELLIPSOID& earth,
                   const VECTOR_3D<double>& sat_pos, const VECTOR_3D<double>& sat_vel, VECTOR_3D<double>& earth_point,
                   double look_direction, double& height, double fast_time, double doppler, double& latitude,
                   double& longitude, double& incidence) {
  // Replaces a context the caller may have set, because constant_height reads the height through
  // it.
  state.height_context = &height;
  double squint = 0;
  // This must stay apart from height. The searches write to their height output, and IterateRadius
  // puts the point's own height there before it asks constant_height, which would then return that
  // value instead of the wanted height.
  double point_height = 0;
  locate(state, earth, constant_height, sat_pos, sat_vel, true, look_direction, kLightSpeed * fast_time * 0.5,
         doppler, squint, earth_point, latitude, longitude, point_height);
  if (longitude < 0) {
    longitude += 360;
  }
  const double phi = latitude * kPi / 180;
  const double lambda = longitude * kPi / 180;
  state.surface_normal = {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
  state.line_of_sight = {earth_point.x - sat_pos.x, earth_point.y - sat_pos.y, earth_point.z - sat_pos.z};
  double cosine;
  // The point, latitude and longitude have already been written by now, so they are set even when
  // this throws.
  if (!UnitRatio(-Dot(state.surface_normal, state.line_of_sight), Length(state.line_of_sight), cosine)) {
    global_log << ALARM << name << ": incidence has no real value\n";
    throw incidence_text;
  }
  incidence = std::acos(cosine) * kDegrees;
}

}  // namespace

// Here the height is measured from the reference ellipsoid along its normal, and the latitude and
// the incidence refer to that ellipsoid, not to one with raised axes as in geolocation_fast.
void geolocation_incidence(GEOLOCATION_STATE& state, const EARTH_ELLIPSOID& earth, const VECTOR_3D<double>& sat_pos,
                           const VECTOR_3D<double>& sat_vel, VECTOR_3D<double>& earth_point, double look_direction,
                           double height, double fast_time, double doppler, double& latitude, double& longitude,
                           double& incidence) {
  WithIncidence(geolocation_new, "geolocation_incidence", "geolocation_incidence: Incidence has no real value!", state, earth, sat_pos, sat_vel, earth_point, look_direction, height, fast_time,
                doppler, latitude, longitude, incidence);
}

void geolocation_test_incidence(GEOLOCATION_STATE& state, const EARTH_ELLIPSOID& earth,
                                const VECTOR_3D<double>& sat_pos, const VECTOR_3D<double>& sat_vel,
                                VECTOR_3D<double>& earth_point, double look_direction, double height,
                                double fast_time, double doppler, double& latitude, double& longitude,
                                double& incidence) {
  WithIncidence(geolocation_test, "geolocation_test_incidence",
                "geolocation_test_incidence: Incidence has no real value!", state, earth, sat_pos, sat_vel, earth_point, look_direction, height, fast_time,
                doppler, latitude, longitude, incidence);
}
