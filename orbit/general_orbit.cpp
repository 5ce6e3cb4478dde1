/*
 * Holds one orbit object behind a general wrapper, fills it from a parameter pool or the MDB, and
 * finds the time at which the line from a ground point to the satellite is perpendicular to the
 * velocity. Reading goes in a fixed order: representation and interpolation texts choose the
 * orbit's class, the counts are checked, keys are set, state data are read, and the reference time
 * comes last. That last step leaves reference_offset, which both CalcSlaveTime forms add to a
 * caller's time before asking the orbit for position, velocity and acceleration. The two forms
 * differ in vector type and outputs but share one Newton iteration. An orbit must have been
 * created, read or copied in before keys, reference time or slave times can be handled.
 */
#include "orbit/general_orbit.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "base/time/mdb.h"
#include "base/time/time_scanner.h"
#include "base/types/errors.h"
#include "orbit/orbit_factory.h"

namespace {

// The id whose name in the table of the MDB paths is the text; 0 for none.
int IdOfName(const char* (*name_of)(int), const char* name) {
  // The table function must return null past its last row, as nothing else ends the search. A name
  // found in row 0 gives the same result as one that is not found.
  for (int id = 0;; ++id) {
    const char* row = name_of(id);
    if (row == nullptr) return 0;
    if (std::strcmp(row, name) == 0) return id;
  }
}

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The Newton iteration on f(t) = (S(t) - P) . V(t) shared by both forms;
// evaluate(tau, s, v, a) fills the three triples at the orbit time tau.
template <class EVALUATE>
double ZeroDoppler(const double* point, double offset, double t_start, double& range, bool warn,
                   EVALUATE evaluate) {
  // One tolerance serves two tests: the size of f before a step and the size of the step itself,
  // so reaching either ends the iteration.
  const double kTolerance = 1e-9;
  const int kUpdates = 100;
  double t = t_start;
  double s[3], v[3], a[3], d[3];
  // Traced for a straight path S = (7t, 0, 0), P = (14, 3, 4), start 0, offset 0: f = -98,
  // denominator 49, so t becomes 2; there f = 0 and the range is 5.
  for (int updates = 0;;) {
    evaluate(t + offset, s, v, a);
    for (int k = 0; k < 3; ++k) d[k] = s[k] - point[k];
    const double f = Dot(d, v);
    if (std::fabs(f) <= kTolerance) break;
    // The derivative of f by the product rule: (S - P) . A from the changing velocity plus V . V
    // from the changing position.
    const double denominator = Dot(d, a) + Dot(v, v);
    // A zero or non-finite derivative would send t to infinity or NaN, and every later evaluation
    // with it, so it ends the calculation with an exception.
    if (denominator == 0 || !std::isfinite(denominator)) {
      global_log.Message(ALARM, "CalcSlaveTime: no Newton step at t=%G, the derivative of v_sat.r is %G", t,
                         denominator);
      throw ERROR_ALGORITHM();
    }
    const double dt = -f / denominator;
    t += dt;
    ++updates;
    // t has already taken this last step while s and d have not, so the range belongs to the time
    // just before it.
    if (std::fabs(dt) <= kTolerance) break;
    // Running out of updates is no error: the last t is returned, and just the form that passes
    // warn as true leaves a line in the log.
    if (updates == kUpdates) {
      if (warn) {
        global_log.Message(WARNING,
                           "iterations count %d exceeded in CalcSlaveTime( t=%G, Residuals: dt =%G, v_sat.r =%G)",
                           kUpdates, t, dt, f);
      }
      break;
    }
  }
  range = std::sqrt(Dot(d, d));
  return t;
}

// A caller's vector of three elements from index 0, made so when it is not.
void ThreeElements(VECTOR<double>& v) {
  // The evaluation later reads data[0] to data[2] directly, hence the check of first index, size
  // and storage. A vector that already fits keeps its storage.
  if ((v.GetFirst() != 0 || v.GetSize() != 3 || v.data == nullptr) && v.Resize(RANGE<int>(0, 3)) != 0) {
    throw ERROR_NO_MEMORY();
  }
}

// What the orbit model needs of an interpolation's counts.
struct INTERPOLATION_COUNTS {
  // Compared with the interpolation names of ORBIT_FACTORY_TABLE, so the spelling must be the same
  // in both tables.
  const char* name;
  int min_support;  // 0: the kind has no windows
  int min_order;    // -1: the kind has no order
  bool even_order;
};
// A kind without a row here passes InterpolationCountsFault unchecked.
const INTERPOLATION_COUNTS kInterpolationCounts[] = {
    {"polyfit", 0, 1, false},       {"chebyshev", 0, 1, false},    {"everett", 0, 0, true},
    {"localpolynom", 2, -1, false}, {"localpolyfit", 2, 1, false}, {"localchebyshev", 2, 1, false},
    {"localhermite", 2, -1, false}};

}  // namespace

// Goes from the id to its name through the factory table, then from the name to its limits. Gives
// the first fault found as text for the caller's message, or an empty string when the counts fit
// or the id or name is unknown. For example, localpolyfit with order 3 and 1 support point gives
// "support point count 1, localpolyfit needs at least 2".
std::string InterpolationCountsFault(int interpolation_id, int poly_fit_order, int support_point_count) {
  const char* name = "";
  for (const ORBIT_FACTORY_ROW* row = ORBIT_FACTORY_TABLE; row->interpolation != nullptr; ++row) {
    if (row->interpolation_id == interpolation_id) {
      name = row->interpolation;
      break;
    }
  }
  for (const INTERPOLATION_COUNTS& kind : kInterpolationCounts) {
    if (std::strcmp(kind.name, name) != 0) continue;
    if (support_point_count < kind.min_support) {
      return "support point count " + std::to_string(support_point_count) + ", " + name + " needs at least " +
             std::to_string(kind.min_support);
    }
    if (kind.min_order >= 0 && poly_fit_order < kind.min_order) {
      return "fit order " + std::to_string(poly_fit_order) + ", " + name + " needs one of at least " +
             std::to_string(kind.min_order);
    }
    // For everett, order 4 passes and order 3 is a fault; negative orders were already refused by
    // the minimum of 0.
    if (kind.even_order && poly_fit_order % 2 != 0) {
      return "fit order " + std::to_string(poly_fit_order) + ", " + name + " needs an even one";
    }
    break;
  }
  return "";
}

// These three lookups refuse nothing: an unknown name becomes 0, and ReadInto passes that on to
// ReadFromMdb.
int mdb_mission_id(const char* name) { return IdOfName(mdb_mission_name, name); }
int mdb_tape_source_id(const char* name) { return IdOfName(mdb_tape_source_name, name); }
int mdb_channel_id(const char* name) { return IdOfName(mdb_channel_name, name); }

// Order 4 and 5 support points stay in force where an interpolation text names no counts; they
// meet the limits of each kind in kInterpolationCounts.
template <class T, class VEC>
GENERAL_ORBIT<T, VEC>::GENERAL_ORBIT()
    : orbit(nullptr), reference_offset(0), orbit_type_id(0), interpolation_id(0), poly_fit_order(4),
      support_point_count(5) {}

// Delegating first gives orbit a null value, which the assignment needs since it deletes the old
// orbit. It also means the destructor runs if the assignment throws.
template <class T, class VEC>
GENERAL_ORBIT<T, VEC>::GENERAL_ORBIT(const GENERAL_ORBIT& other) : GENERAL_ORBIT() {
  *this = other;
}

// The wrapper is the sole owner of its orbit, which is why copying makes a new object and Swap
// exchanges the pointers.
template <class T, class VEC>
GENERAL_ORBIT<T, VEC>::~GENERAL_ORBIT() {
  delete orbit;
  orbit = nullptr;
}

// Guards the methods that dereference orbit: without one, an ALARM names the operation and
// ERROR_ARGUMENT is thrown.
template <class T, class VEC>
void GENERAL_ORBIT<T, VEC>::RequireOrbit(const char* operation) const {
  if (orbit == nullptr) {
    global_log << ALARM << "GENERAL_ORBIT::" << operation << ": no orbit\n";
    throw ERROR_ARGUMENT();
  }
}

// Needs the orbit made by CreateOrbit, and in ReadInto comes before the orbit reads its data.
template <class T, class VEC>
void GENERAL_ORBIT<T, VEC>::SetKeys(const char* param_key, const char* value_keys, const char* velocity_keys) {
  RequireOrbit("SetKeys");
  orbit->SetKeys(param_key, value_keys, velocity_keys);
}

template <class T, class VEC>
GENERAL_ORBIT<T, VEC>& GENERAL_ORBIT<T, VEC>::operator=(const GENERAL_ORBIT& agen_orbit) {
  global_log << DEBUG << "virtual GENERAL_ORBIT<T>& operator=( const GENERAL_ORBIT<T>& agen_orbit )\n";
  if (&agen_orbit == this) return *this;
  if (agen_orbit.orbit != nullptr) {
    // The copy is made whole in an orbit of the source's class before it
    // replaces the target's.
    ORBIT_BASE* made = nullptr;
    // If creation, the settings or the copy throws, the half-made orbit is deleted and the target
    // still has its former orbit and settings.
    try {
      CreateOrbitObject(agen_orbit.orbit_type_id, agen_orbit.interpolation_id, &made);
      made->SetPolyFitOrder(agen_orbit.poly_fit_order);
      made->SetSupportPointCount(agen_orbit.support_point_count);
      *made = *agen_orbit.orbit;
    } catch (...) {
      delete made;
      throw;
    }
    // The old orbit goes only now, when the new one is complete.
    delete orbit;
    orbit = made;
  }
  orbit_type_id = agen_orbit.orbit_type_id;
  interpolation_id = agen_orbit.interpolation_id;
  poly_fit_order = agen_orbit.poly_fit_order;
  support_point_count = agen_orbit.support_point_count;
  reference_offset = agen_orbit.reference_offset;
  return *this;
}

// Returns the interpolation id and, as a side effect, stores the counts found in the text.
// "localpolyfit_3_6" sets order 3 and 6 support points; "localpolyfit" alone leaves both as they
// were. Words after the third are ignored.
template <class T, class VEC>
int GENERAL_ORBIT<T, VEC>::ParseInterpolation(const STRING& interpolation) {
  ARRAY<STRING> words;
  interpolation.Split("_,;:-()", words);
  if (words.GetSize() < 1) {
    global_log << ALARM << "ORBIT: can not determine interpolation type from: " << interpolation.data << "\n";
    throw ERROR_ARGUMENT();
  }
  // Leading blanks and a sign are taken, reading stops at the first
  // character that is no digit; no digits give 0.
  if (words.GetSize() >= 2) {
    poly_fit_order = std::atoi(words[1].data);
    global_log << PARAMETER << "ORBIT: detected poly fit order: " << poly_fit_order << "\n";
  }
  if (words.GetSize() >= 3) {
    support_point_count = std::atoi(words[2].data);
    global_log << PARAMETER << "ORBIT: detected support point count: " << support_point_count << "\n";
  }
  // The first row with this name gives the id, whatever its representation; whether the two go
  // together is not checked here.
  for (const ORBIT_FACTORY_ROW* row = ORBIT_FACTORY_TABLE; row->interpolation != nullptr; ++row) {
    if (std::strcmp(row->interpolation, words[0].data) == 0) return row->interpolation_id;
  }
  global_log << ALARM << "GENERAL_ORBIT: can not convert " << words[0].data << " to interpolation_id\n";
  throw ERROR_ARGUMENT();
}

// Replaces the orbit with an empty one of the class chosen by the two texts. The old one is
// deleted first, so a failure leaves the wrapper without it; ReadFromParameterPool therefore works
// on a separate object.
template <class T, class VEC>
void GENERAL_ORBIT<T, VEC>::CreateOrbit(const STRING& representation, const STRING& interpolation) {
  delete orbit;
  // Without this, a throw below would leave a dangling pointer for the destructor to delete again.
  orbit = nullptr;
  const ORBIT_FACTORY_ROW* row = ORBIT_FACTORY_TABLE;
  while (row->representation != nullptr && std::strcmp(row->representation, representation.data) != 0) ++row;
  if (row->representation == nullptr) {
    global_log << ALARM << "GENERAL_ORBIT: can not convert " << representation.data << " to orbit_type_id\n";
    throw ERROR_ARGUMENT();
  }
  orbit_type_id = row->orbit_type_id;
  // Must come before the two setters below, because it may change the counts they hand to the
  // orbit.
  interpolation_id = ParseInterpolation(interpolation);
  CreateOrbitObject(orbit_type_id, interpolation_id, &orbit);
  orbit->SetPolyFitOrder(poly_fit_order);
  orbit->SetSupportPointCount(support_point_count);
}

template <class T, class VEC>
void GENERAL_ORBIT<T, VEC>::ReadFromParameterPool(PARAMETER_POOL& pool) {
  // Read into a general orbit of its own, which takes the place of this one
  // only when everything was read; the fit settings carry over.
  GENERAL_ORBIT fresh;
  // Set before reading, since an interpolation text without counts leaves these values in use.
  fresh.poly_fit_order = poly_fit_order;
  fresh.support_point_count = support_point_count;
  fresh.ReadInto(pool);
  // Cannot throw. The former orbit now belongs to fresh and is deleted with it on return.
  Swap(fresh);
}

// Fills this object step by step, so an exception leaves it partly filled; call it on an object
// that can be thrown away.
template <class T, class VEC>
void GENERAL_ORBIT<T, VEC>::ReadInto(PARAMETER_POOL& pool) {
  STRING representation, interpolation, param_key, value_keys, velocity_keys;
  pool.Read_STR("orbit_representation", representation);
  pool.Read_STR("orbit_interpolation", interpolation);
  pool.Read_STR("orbit_param_key", param_key);
  pool.Read_STR("orbit_value_key", value_keys);
  CreateOrbit(representation, interpolation);
  // The import refuses these; a pool may come from elsewhere.
  const std::string fault = InterpolationCountsFault(interpolation_id, poly_fit_order, support_point_count);
  // Checked after CreateOrbit, which has parsed the counts, and before any orbit data are read
  // with them.
  if (!fault.empty()) {
    global_log << ALARM << "GENERAL_ORBIT: bad value for key orbit_interpolation in pool "
               << (pool.path.data != nullptr ? pool.path.data : "") << ": "
               << (interpolation.data != nullptr ? interpolation.data : "") << " (" << fault.c_str() << ")\n";
    throw ERROR_PARAMETER();
  }
  // For other ids the key is not asked for, so a pool may lack it, and SetKeys gets the text of an
  // unfilled STRING.
  if (interpolation_id == 7 || interpolation_id == 8) pool.Read_STR("orbit_velocity_key", velocity_keys);
  SetKeys(param_key.data, value_keys.data, velocity_keys.data);
  // The orbit's class decides where its data come from. The data take keys below are asked for
  // only when they come from the MDB.
  if (orbit->IsPoolOrbit()) {
    orbit->read(pool);
  } else {
    STRING root_path, mission, tape_source, channel, file;
    int tape_id_number = 0, major = 0, minor = 0;
    pool.Read_STR("root_path", root_path);
    pool.Read_STR("mission_id", mission);
    pool.Read_INT_32("tape_id_number", tape_id_number);
    pool.Read_STR("tape_source_id", tape_source);
    pool.Read_INT_32("major_data_take_id", major);
    pool.Read_INT_32("minor_data_take_id", minor);
    pool.Read_STR("channel_id", channel);
    pool.Read_STR("mdb_orbit_data_file", file);
    orbit->ReadFromMdb(root_path, mdb_mission_id(mission.data), tape_id_number, mdb_tape_source_id(tape_source.data),
                       major, minor, mdb_channel_id(channel.data), file);
  }
  // Last, because the offset is taken against the reference of the orbit itself.
  STRING reference;
  pool.Read_STR("orbit_reference_time", reference);
  SetReferenceTime(reference.data);
}

// Exchanges each member the constructor sets. A new member must be added here too, or
// ReadFromParameterPool would lose what was read into it.
template <class T, class VEC>
void GENERAL_ORBIT<T, VEC>::Swap(GENERAL_ORBIT& other) noexcept {
  std::swap(orbit, other.orbit);
  std::swap(reference_offset, other.reference_offset);
  std::swap(orbit_type_id, other.orbit_type_id);
  std::swap(interpolation_id, other.interpolation_id);
  std::swap(poly_fit_order, other.poly_fit_order);
  std::swap(support_point_count, other.support_point_count);
}

// Takes the reference as UTC, mission elapsed time or plain seconds and stores its distance from
// the orbit's own reference. With text "100.5" and an orbit reference of 40 seconds the offset is
// 60.5, so a slave time of 2 evaluates the orbit at 62.5.
template <class T, class VEC>
void GENERAL_ORBIT<T, VEC>::SetReferenceTime(const char* text) {
  RequireOrbit("SetReferenceTime");
  // A null text is treated as an empty one, which ends in the number branch as ERROR_PARAMETER.
  if (text == nullptr) text = "";
  global_log << DEBUG << "GENERAL_ORBIT::SetReferenceTime(" << text << ")\n";
  const bool colon = std::strchr(text, ':') != nullptr;
  const bool dash = std::strchr(text, '-') != nullptr;
  double offset = 0;
  // Punctuation decides the form: colon and dash mean UTC, a colon alone MET, anything else a
  // number. A dash without a colon is thus a minus sign, as in "-12.5".
  if (colon && dash) {
    const UNIVERSAL_TIME time(text);
    global_log << DEBUG << "GENERAL_ORBIT: UTC reference time detected: " << time.GetText() << "\n";
    offset = (time - orbit->GetReferenceUtc()).Seconds();
  } else if (colon) {
    // Read as the orbit pools read their MET texts.
    MET_SCANNER scanner;
    if (!scanner.ScanLenient(text)) {
      global_log << ALARM << "GENERAL_ORBIT: no MET time in the reference time " << text << "\n";
      throw ERROR_PARAMETER();
    }
    MISSION_ELAPSED_TIME time;
    scanner.Write(time.text);
    global_log << DEBUG << "GENERAL_ORBIT: MET reference time detected: " << time.GetText() << "\n";
    offset = (time - orbit->GetReferenceMet()).Seconds();
  } else {
    global_log << DEBUG << "GENERAL_ORBIT: float reference time detected: " << text << "\n";
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    const char* rest = end;
    while (*rest == ' ' || *rest == '\t') ++rest;
    // strtod also accepts "inf" and "nan", hence the test for a finite value. Trailing blanks and
    // tabs pass, but "12.5 s" is refused.
    if (end == text || *rest != '\0' || !std::isfinite(seconds)) {
      global_log << ALARM << "GENERAL_ORBIT: the reference time " << text << " is not a number\n";
      throw ERROR_PARAMETER();
    }
    offset = seconds - orbit->GetReferenceSeconds();
  }
  // Stored only after the text was accepted, so a refused one leaves the former offset in place.
  reference_offset = offset;
}

// Takes part only where VEC is VECTOR_3D<double>. The condition stands on the method's own
// parameter V, so the other instantiation of the class drops this form instead of failing to
// compile. It warns when the iteration runs out of updates.
template <class T, class VEC>
template <class V, typename std::enable_if<std::is_same<V, VECTOR_3D<double> >::value, int>::type>
double GENERAL_ORBIT<T, VEC>::CalcSlaveTime(const VECTOR_3D<double>& point, double& range, double t_start) const {
  RequireOrbit("CalcSlaveTime");
  const double p[3] = {point.x, point.y, point.z};
  const ORBIT_BASE& o = *orbit;
  return ZeroDoppler(p, reference_offset, t_start, range, true,
                     [&o](double tau, double* s, double* v, double* a) {
                       VECTOR_3D<double> sv, vv, av;
                       o.GetPosition(tau, sv);
                       o.GetVelocity(tau, vv);
                       o.GetAcceleration(tau, av);
                       s[0] = sv.x, s[1] = sv.y, s[2] = sv.z;
                       v[0] = vv.x, v[1] = vv.y, v[2] = vv.z;
                       a[0] = av.x, a[1] = av.y, a[2] = av.z;
                     });
}

// The form for VECTOR<double>, with optional outputs and no warning when the updates run out. The
// vectors returned hold the state at the last time evaluated. They must be distinct from each
// other and from point, because all three are filled before being read and point is read again in
// each round.
template <class T, class VEC>
template <class V, typename std::enable_if<std::is_same<V, VECTOR<double> >::value, int>::type>
double GENERAL_ORBIT<T, VEC>::CalcSlaveTime(const VECTOR<double>& point, double* range, VECTOR<double>* position,
                                            VECTOR<double>* velocity, VECTOR<double>* acceleration,
                                            double t_start) const {
  RequireOrbit("CalcSlaveTime");
  if (point.data == nullptr || point.GetSize() < 3) {
    global_log << ALARM << "GENERAL_ORBIT::CalcSlaveTime: a point of three elements needed\n";
    throw ERROR_ARGUMENT();
  }
  VECTOR<double> own[3];
  VECTOR<double>* out[3] = {position, velocity, acceleration};
  for (int k = 0; k < 3; ++k) {
    // An output the caller does not want is replaced by a local vector, as the iteration needs all
    // three.
    if (out[k] == nullptr) out[k] = &own[k];
    ThreeElements(*out[k]);
  }
  const ORBIT_BASE& o = *orbit;
  double last_range = 0;
  const double t = ZeroDoppler(point.data, reference_offset, t_start, last_range, false,
                               [&o, &out](double tau, double* s, double* v, double* a) {
                                 o.GetPosition(tau, *out[0]);
                                 o.GetVelocity(tau, *out[1]);
                                 o.GetAcceleration(tau, *out[2]);
                                 for (int k = 0; k < 3; ++k) {
                                   s[k] = out[0]->data[k];
                                   v[k] = out[1]->data[k];
                                   a[k] = out[2]->data[k];
                                 }
                               });
  // Written only on a normal return; after an exception the range is untouched, though the vectors
  // may already have changed.
  if (range != nullptr) *range = last_range;
  return t;
}

// The method bodies are in this source file, so other sources can link only against the
// instantiations named here.
template class GENERAL_ORBIT<double, VECTOR_3D<double> >;
template class GENERAL_ORBIT<double, VECTOR<double> >;
// Instantiating the class does not instantiate its member templates, so each CalcSlaveTime needs a
// line of its own.
template double GENERAL_ORBIT<double, VECTOR_3D<double> >::CalcSlaveTime(const VECTOR_3D<double>&, double&,
                                                                         double) const;
template double GENERAL_ORBIT<double, VECTOR<double> >::CalcSlaveTime(const VECTOR<double>&, double*,
                                                                      VECTOR<double>*, VECTOR<double>*,
                                                                      VECTOR<double>*, double) const;
