/*
 * Exchanges the state vectors of a parameter pool for a window taken from an orbit XML. The pool
 * supplies the epoch, an offset to it in seconds, the azimuth start, the line count and the PRF;
 * from these come the times first and last, which SelectStateVectors turns into the positions a ..
 * b. That one window feeds all seven new arrays, so they stay parallel. The old arrays are read
 * and backed up before the new ones replace them, and Commit closes the sequence.
 */
#include "insar/trevasso/trevasso_steps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/frame/logging.h"
#include "base/frame/parameter_text.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/time/duration.h"
#include "base/time/universal_time.h"
#include "base/types/number_text.h"
#include "insar/trevasso/orbit_xml.h"

namespace {

// The order ties this table to the next: component c fills selected[c], which is written under
// kStateVectorKeys[c]. The seventh key, the time, has no component here and is computed from the
// UTC list.
const char* const kComponents[6] = {"X", "Y", "Z", "VX", "VY", "VZ"};
const char* const kStateVectorKeys[7] = {"state_vectors_x",  "state_vectors_y",
                                         "state_vectors_z",  "state_vectors_vx",
                                         "state_vectors_vy", "state_vectors_vz",
                                         "state_vectors_time"};

// The environment first, else the controller's mandatory lookup.
std::string EnvironmentOrParameter(CONTROLLER_IFC& controller, const char* name) {
  // A variable that is set but empty counts as found, since getenv returns null only for an unset
  // one.
  if (const char* value = getenv(name)) {
    global_log << INFO << name << " = " << value << "\n";
    return value;
  }
  std::string value = GetParameterText(controller, name);
  global_log << INFO << "PCF key " << name << "=\"" << value.c_str() << "\"\n";
  return value;
}

}  // namespace

void TrevassoSteps(CONTROLLER_IFC& controller, PROGRAM_INFO&, PROCESSING_HISTORY&) {
  if (const char* processor = getenv("PROC_NAME")) {
    if (strcmp(processor, "ZRP") == 0) {
      throw "PROC_NAME is ZRP : prepared to use baseline -- NOT SUPPORTED.";
    }
    global_log << INFO << "PROC_NAME = " << processor << " : using single satellite orbit\n";
  }
  const std::string pool_path = EnvironmentOrParameter(controller, "PARAMETER_POOL");
  const std::string orbit_path = EnvironmentOrParameter(controller, "ORBIT_PRODUCT");
  EnvironmentOrParameter(controller, "log_pp");
  const std::string offset_text = GetParameterText(controller, "extraction_offset");
  global_log << INFO << "PCF key extraction_offset=\"" << offset_text.c_str() << "\"\n";
  // Converted before the pool is opened, so a text such as "1.5" or "2 " ends the run at this
  // point.
  const int offset = STRING2INT_4(STRING(offset_text.c_str()));

  global_log << DEBUG << "Read parameters from " << pool_path.c_str() << "\n";
  PARAMETER_POOL_READ_WRITE_CHANGE pool(pool_path.c_str());
  global_log << DEBUG << "Determine reference time\n";
  if (!pool.KeyExists("orbit_reference_time_utc")) {
    throw "orbit_reference_time_utc not found in parameter pool.";
  }
  UNIVERSAL_TIME epoch;
  epoch.ReadFromParameterPool(pool, "orbit_reference_time", "utc");
  global_log << INFO << "Pool parameter orbit_reference_time_utc = " << epoch.GetText() << "\n";
  // Without the pool key the reference time is the epoch itself.
  double reference_offset = 0;
  if (pool.KeyExists("orbit_reference_time")) {
    STRING text;
    pool.Read_STR("orbit_reference_time", text);
    reference_offset = STRING2FLOAT_8(text);
    global_log << INFO << "Pool parameter orbit_reference_time = " << reference_offset << "\n";
  }
  // Seconds from the reference time to the start of the scene; without the key the span starts at
  // the reference time.
  double first_az_time = 0;
  if (pool.KeyExists("first_az_time")) {
    pool.Read_FLT_15("first_az_time", first_az_time);
    global_log << INFO << "Pool parameter first_az_time = " << first_az_time << "\n";
  }

  global_log << DEBUG << "Open the XML orbit file " << orbit_path.c_str() << "\n";
  ORBIT_XML_FILE orbit;
  if (!orbit.Load(orbit_path.c_str())) {
    // The one failure without the error end: the status files stay as the
    // start left them (ERROR file "1"), and nothing is pending in the pool.
    global_log << ALARM << "could not open/parse xml file" << orbit_path.c_str() << "\n";
    // std::exit does not destroy the local objects of this call, so the configuration file is
    // closed explicitly first.
    controller.ClosePcf();
    fflush(nullptr);
    std::exit(1);
  }
  global_log << DEBUG << "successfully opened and parsed the input file\n";
  global_log << INFO << "Reading orbit file " << orbit_path.c_str() << "\n";
  const int count = orbit.ReadCount();
  ARRAY<UNIVERSAL_TIME> utc;
  orbit.ReadUtcList(count, utc);
  // Logged after ReadUtcList, so the number shown is one that matched the elements of the list.
  global_log << INFO << "Number of OSVs: " << count << "\n";

  // An epoch of 12:00:00, a reference offset of 30 and a first_az_time of 2.5 give first =
  // 12:00:32.5; 3000 lines at a PRF of 1500 then put last 2 s later, at 12:00:34.5.
  UNIVERSAL_TIME first = epoch;
  first += DurationFromSeconds(reference_offset);
  first += DurationFromSeconds(first_az_time);
  global_log << INFO << "first_az_time_utc = " << first.GetText() << "\n";
  int n_lines = 0;
  double prf = 0;
  pool.Read_INT_32("n_lines", n_lines);
  pool.Read_FLT_15("prf", prf);
  // Written as a negation so that a NaN is refused as well; it would slip through a test for prf
  // <= 0.
  if (!(prf > 0)) throw "bad prf.";
  UNIVERSAL_TIME last = first;
  // A tiny PRF gives a span no duration holds, refused there.
  last += DurationFromSeconds(WithoutTraps([&] { return n_lines / prf; }));
  global_log << INFO << "last_az_time_utc = " << last.GetText() << "\n";

  int a = 0, b = 0;
  SelectStateVectors(utc, first, last, offset, a, b);
  ARRAY<double> selected[7];
  for (int c = 0; c < 6; ++c) orbit.ReadOsvComponent(a, b, kComponents[c], selected[c]);
  // Takes off the same offset that was added to first, so the new times count from the reference
  // time, as first_az_time does.
  StateVectorTimes(utc, a, b, epoch, reference_offset, selected[6]);

  global_log << DEBUG << "Backing up state vectors from SAFE annotation\n";
  ARRAY<double> annotation[7];
  // Has to come before the loop that changes these keys, or the backup would hold the new vectors.
  for (int c = 0; c < 7; ++c) pool.Read_FLT_15_V(kStateVectorKeys[c], annotation[c]);
  for (int c = 0; c < 7; ++c) {
    const std::string backup = std::string(kStateVectorKeys[c]) + "_annotation";
    // On a second run the seven keys already hold vectors from an XML file; writing them again
    // would destroy the original annotation. The test is made for each key, so an incomplete set
    // of backups is filled up.
    if (pool.KeyExists(backup.c_str())) {
      global_log << INFO << "Backup to " << backup.c_str() << " skipped (key exists)\n";
    } else {
      pool.Write_FLT_15_V(backup.c_str(), annotation[c]);
    }
  }
  global_log << DEBUG << "Write parameters to " << pool_path.c_str() << "\n";
  for (int c = 0; c < 7; ++c) pool.Change_FLT_15_V(kStateVectorKeys[c], selected[c]);
  pool.Commit();
}
