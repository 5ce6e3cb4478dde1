// The auxiliary calibration files of CAL_PARAMS: ENVISAT ASAR external
// calibration files (ENV) and the ERS antenna pattern and pulse power pools.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/interpolation/local_interpolation.h"
#include "base/interpolation/polynom.h"
#include "base/time/time_scanner.h"
#include "base/types/errors.h"
#include "base/types/number_text.h"
#include "insar/nomabrel/cal_params.h"

namespace {

const char* Text(const STRING& s) { return s.data ? s.data : ""; }

// "ASA_XCA_" and the fields of 14, 6, 8, 6, 8 and 6 characters, separated by
// "_": 61 characters.
bool IsXcaName(const std::string& name) {
  // A ? stands for any character, digit or not; the other places must match exactly. The sizeof
  // counts the terminating zero, hence the 1 taken off.
  static const char pattern[] = "ASA_XCA_??????????????_??????_????????_??????_????????_??????";
  if (name.size() != sizeof pattern - 1) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

// Eight characters from first are taken as year, month and day: "20040131" becomes 31 January 2004
// at 00:00.
UNIVERSAL_TIME DateAt(const std::string& name, size_t first) {
  UNIVERSAL_TIME t;
  t.FormatText(digits_to_int(name.c_str() + first, 4), digits_to_int(name.c_str() + first + 4, 2),
               digits_to_int(name.c_str() + first + 6, 2), 0, 0, 0, 0, 0);
  return t;
}

// One big-endian float of the open file at an absolute offset.
float ReadXcaFloat(const CAL_PARAMS& params, off_t offset, const char* reader) {
  global_log.Message(DEBUG, "ASAR cal file: seek to filepos: %d", static_cast<int>(offset));
  // Seek and read share the descriptor's one file position, so two threads must not read through
  // the same CAL_PARAMS at once.
  if (lseek(params.xca_fd, offset, SEEK_SET) < 0) {
    global_log.Message(ALARM, "%s: %s", reader, std::strerror(errno));
    throw ERROR_CAN_NOT_LSEEK_FILE();
  }
  unsigned char bytes[4];
  const ssize_t n = read(params.xca_fd, bytes, 4);
  // Fewer than four bytes count as the end of the file; errno has a meaning only when read itself
  // failed.
  if (n != 4) {
    global_log.Message(ALARM, "%s: %s", reader, n < 0 ? std::strerror(errno) : "end of file");
    throw ERROR_CAN_NOT_READ_FILE();
  }
  // Put together by value, so the result does not depend on the host's byte order: the bytes 3f 80
  // 00 00 give 0x3f800000, which is 1.0. Each byte is widened before its shift because a promoted
  // int could not hold a high byte of 0x80 or more shifted by 24.
  const std::uint32_t word = (static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
                             (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
  // Judged on the bits, an exponent of all ones: widening a signalling NaN
  // traps, and so does comparing one.
  if ((word & 0x7f800000u) == 0x7f800000u) {
    global_log.Message(ALARM, "%s: no finite number at byte %ld of %s", reader, static_cast<long>(offset),
                       params.xca_path.c_str());
    throw ERROR_PARAMETER();
  }
  float value;
  std::memcpy(&value, &word, 4);
  global_log.Message(DEBUG, "change byteorder of float to LSB new=%G", static_cast<double>(value));
  return value;
}

bool Is(const STRING& text, const char* value) { return std::strcmp(Text(text), value) == 0; }

}  // namespace

// Changes calibration_directory for good: from here on it names the ASAR subdirectory, which
// Get_XCA_Filename lists. The ERS readers join their file names to the directory as the
// constructor got it, and this function is called for ENV alone.
void CAL_PARAMS::OpenXcaFile() {
  calibration_directory += STRING("/ASAR_AUXILIARY_DATA_FILES");
  global_log.Message(INFO, "xca dir: %s", Text(calibration_directory));
  const STRING name = Get_XCA_Filename();
  const std::string path = std::string(Text(calibration_directory)) + "/" + Text(name);
  global_log.Message(INFO, "open xca file: %s", path.c_str());
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    global_log.Message(ALARM, "can not open: %s", path.c_str());
    throw ERROR_CAN_NOT_OPEN_FILE();
  }
  // Stored only after a successful open; from then on the destructor owns the closing.
  xca_fd = fd;
  xca_path = path;
}

// Picks the file whose date range covers the acquisition and, when none does, the one with the
// latest stop date. Only a directory that yields no usable candidate at all is an error.
STRING CAL_PARAMS::Get_XCA_Filename() {
  if (xca_fd >= 0) {
    global_log.Message(ALARM, "CAL_PARAMS.Get_XCA_Filename() needs to be called once only");
    throw ERROR_ALGORITHM();
  }
  const char* directory = Text(calibration_directory);
  global_log.Message(DEBUG, "open dir: %s", directory);
  // The deleter closes the directory on the way out of a throw as well.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory), closedir);
  if (dir == nullptr) {
    global_log.Message(ALARM, "can not open directory: %s", directory);
    throw ERROR_PARAMETER();
  }
  // In byte order, whatever order the directory keeps: the last covering
  // name wins, the same on every file system.
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir.get())) names.push_back(entry->d_name);
  std::sort(names.begin(), names.end());

  const UNIVERSAL_TIME acquisition(Text(acquisition_time));
  // The starting mark for the search: a file has to stop later than this to become the latest.
  UNIVERSAL_TIME latest_stop("01-JAN-1990/00:00:00.000000");
  std::string selected = "unknown", latest = "unknown";
  for (const std::string& name : names) {
    if (!IsXcaName(name)) {
      global_log.Message(DEBUG, "no xca file: %s", name.c_str());
      continue;
    }
    global_log.Message(INFO, "found xca file: %s", name.c_str());
    // In a matching name the start date begins at character 30 and the stop date at 46, counted
    // from 0; both are fields of eight characters.
    const UNIVERSAL_TIME start = DateAt(name, 30), stop = DateAt(name, 46);
    global_log.Message(PARAMETER, "xca file time range: %s .. %s ", start.GetText(), stop.GetText());
    // Both ends belong to the range. The loop runs on after a match, so a later name that also
    // covers the time replaces this one.
    if (start <= acquisition && acquisition <= stop) {
      global_log.Message(INFO, "select: %s", name.c_str());
      selected = name;
    }
    // Strictly later: of several files with the same stop date the first in byte order stays,
    // whereas for the covering file the last one wins.
    if (latest_stop < stop) {
      latest_stop = stop;
      global_log.Message(PARAMETER, "update latest file: %s", latest_stop.GetText());
      latest = name;
    }
  }
  global_log.Message(DEBUG, "close dir: %s", directory);
  dir.reset();
  if (latest == "unknown") {
    global_log.Message(ALARM, "no xca file found");
    global_log.Message(ALARM, "please check: %s", directory);
    throw ERROR_PARAMETER();
  }
  // An acquisition outside every range is still calibrated, with a warning, from the latest file.
  if (selected == "unknown") {
    global_log.Message(WARNING, "no xca file found for this processing date");
    global_log.Message(WARNING, "use latest external calibration file");
    selected = latest;
  }
  return STRING(selected.c_str());
}

// Finds where the floats of this mode and polarisation pair start and steps to the beam, four
// bytes each. Seven beams take 28 bytes, the distance from 1641 to 1669, so a beam outside 1 to 7
// would read another configuration's value; ReadBeam keeps it in range. For IMS, VV and beam 3 the
// offset is 1669 + 8 = 1677.
void GetCalibrationConstant(CAL_PARAMS& p, double& constant) {
  const STRING& mode = p.acquisition_mode;
  const STRING &tx = p.transmit_polarisation, &rx = p.receive_polarisation;
  off_t base = -1;
  if (Is(mode, "IMS") && Is(tx, "H") && Is(rx, "H")) base = 1641;
  if (Is(mode, "IMS") && Is(tx, "V") && Is(rx, "V")) base = 1669;
  if (Is(mode, "APS") && Is(tx, "H") && Is(rx, "H")) base = 1865;
  if (Is(mode, "APS") && Is(tx, "V") && Is(rx, "V")) base = 1893;
  if (Is(mode, "APS") && Is(tx, "H") && Is(rx, "V")) base = 1921;
  if (Is(mode, "APS") && Is(tx, "V") && Is(rx, "H")) base = 1949;
  // At most one test above can hold, and -1 means none did; IMS with unlike polarisations ends
  // here too.
  if (base < 0) {
    global_log.Message(ALARM, "unhandled acquisition mode configuration");
    throw ERROR_PARAMETER();
  }
  constant = ReadXcaFloat(p, base + 4 * (p.beam_number - 1), "GetCalibrationConstant");
}

// One float per beam whatever the mode and polarisation: beam 1 at byte 2385, beam 7 at 2409.
double ASA_ReadAntennaPatternReferenceAngle(CAL_PARAMS& p) {
  return ReadXcaFloat(p, 2385 + 4 * (p.beam_number - 1), "ASA_ReadAntennaPatternReferenceAngle");
}

// A beam's block of 3216 bytes holds four patterns of 201 floats, 804 bytes each, in the order HH,
// VV, HV, VH with the transmit letter first. Beam 2 with VV starts at 2417 + 3216 + 804 = 6437.
// antenna_reference_angle must already be set.
void ASA_ReadAntennaPattern(CAL_PARAMS& p, ARRAY<POINT<double> >& points) {
  const STRING &tx = p.transmit_polarisation, &rx = p.receive_polarisation;
  off_t offset = 2417 + 3216 * static_cast<off_t>(p.beam_number - 1);
  if (Is(tx, "V") && Is(rx, "V")) {
    offset += 804;
  } else if (Is(tx, "H") && Is(rx, "V")) {
    offset += 1608;
  } else if (Is(tx, "V") && Is(rx, "H")) {
    offset += 2412;
  } else if (!(Is(tx, "H") && Is(rx, "H"))) {
    global_log.Message(ALARM, "unhandled acquisition mode configuration");
    throw ERROR_PARAMETER();
  }
  if (points.Resize(RANGE<int>(0, 201)) != 0) throw ERROR_NO_MEMORY();
  for (int i = 0; i < 201; ++i) {
    const float g = ReadXcaFloat(p, offset + 4 * i, "ASA_ReadAntennaPattern");
    // Steps of 0.05 degrees from 5 below the reference angle to 5 above it: point 100 lies on the
    // angle itself, point 200 at its upper end.
    points[i].x = p.antenna_reference_angle - 5 + 0.05 * i;
    points[i].y = g;
    global_log.Message(PARAMETER, "antenna pattern: G(%f)=%f", points[i].x, static_cast<double>(g));
  }
}

// Compares with the names ReadSatelliteId has settled, so an id given as "E1" or "ERS1" arrives
// here as ERS-1.
void CAL_PARAMS::ReadErsAntennaPattern() {
  const bool ers1 = std::strcmp(SatelliteName(), "ERS-1") == 0;
  if (!ers1 && std::strcmp(SatelliteName(), "ERS-2") != 0) {
    global_log.Message(ALARM, "Unsupported sensor: %s", SatelliteName());
    throw ERROR_PARAMETER();
  }
  const std::string path =
      std::string(Text(calibration_directory)) + (ers1 ? "/ers1_antenna_pattern.dat" : "/ers2_antenna_pattern.dat");
  global_log.Message(INFO, "antenna pattern: %s", path.c_str());
  PARAMETER_POOL pool(path.c_str());
  global_log.Message(INFO, "read: reference_angle");
  pool.Read_FLT_15("reference_angle", antenna_reference_angle);
  global_log.Message(INFO, "read: antenna_pattern");
  pool.Read_FLT_15_FLT_15_V("antenna_pattern", antenna_points);
  // The spline over the points solves a dense system: 1000 points take a
  // second and 8 MB, and the cost grows with their cube.
  const int kMostPoints = 1000;
  if (antenna_points.GetSize() > kMostPoints) {
    global_log.Message(ALARM, "%s: antenna_pattern holds %d points, at most %d are taken", path.c_str(),
                       antenna_points.GetSize(), kMostPoints);
    throw ERROR_PARAMETER();
  }
  POINT<double>* points = antenna_points.GetPointer(0);
  // The pool gives angles relative to the reference angle. Adding it makes them absolute, as for
  // ENV: with a reference of 20, a point at -1.5 moves to 18.5. It must happen once, before the
  // spline is made.
  for (int i = 0; i < antenna_points.GetSize(); ++i) points[i].x += antenna_reference_angle;
}

// Takes the factor from the scene's replica power when that is not 0, else from a fixed value for
// ERS-1 or the dated table for ERS-2.
void CAL_PARAMS::ReadPulsePowerCorrection() {
  const bool ers1 = std::strcmp(SatelliteName(), "ERS-1") == 0;
  const bool ers2 = std::strcmp(SatelliteName(), "ERS-2") == 0;
  if (!ers1 && !ers2) {
    global_log.Message(ALARM, "Unsupported sensor: %s", SatelliteName());
    throw ERROR_PARAMETER();
  }
  // Only a warning: the correction is still computed and applied for another processor.
  if (ers1 && std::strcmp(Text(processor), "VMP") != 0)
    global_log.Message(WARNING, "calibration may be wrong due to processor: %s (VMP expected)", Text(processor));
  double replica = 0;
  scene_pool.Read_FLT_15("replica_pulse_power", replica);
  if (replica != 0 || std::isnan(replica)) {
    global_log.Message(INFO, "apply replica pulse power variations correction for %s", SatelliteName());
    // The power relative to the satellite's nominal one: an ERS-1 replica of 205229 gives a factor
    // of 1.
    power_correction_factor = replica / (ers1 ? 205229.0 : 156000.0);
  } else if (ers1) {
    global_log.Message(INFO, "apply nominal chirp power correction for ERS-1");
    power_correction_factor = 0.003430531732418525;  // 1 / 291.5
  } else {
    global_log.Message(INFO, "apply nominal time dependent chirp power correction for ERS-2");
    // The division can not meet a zero, since the function throws rather than return 0 or a value
    // that is not finite.
    power_correction_factor = 1.0 / GetErs2PulsePowerCorrection();
  }
  global_log.Message(INFO, "Replica Pulse Power Variations Correction Factor: %f", power_correction_factor);
}

// Interpolates the table's factors at the acquisition time, so acquisition_time must have been
// read.
double CAL_PARAMS::GetErs2PulsePowerCorrection() {
  global_log.Message(INFO, "apply standard chirp power correction for ERS-2");
  const std::string path = std::string(Text(calibration_directory)) + "/ers2_calibration.dat";
  global_log.Message(INFO, "read correction table from pool: %s", path.c_str());
  ARRAY<STRING> entries;
  {
    PARAMETER_POOL pool(path.c_str());
    pool.Read_STR_V("replica_pulse_correction", entries);
  }
  const int n = entries.GetSize();
  // A line through two entries at least; a factor of 0 is no power.
  if (n < 2) {
    global_log.Message(ALARM, "%s: replica_pulse_correction holds %d entries, at least 2 are needed", path.c_str(), n);
    throw ERROR_PARAMETER();
  }
  // Entries and acquisition are both counted in seconds from this one origin, which makes their
  // times comparable.
  const UNIVERSAL_TIME origin("01-JAN-1995/00:00:00.000000");
  ARRAY<POINT<double> > points(RANGE<int>(0, n));
  for (int i = 0; i < n; ++i) {
    ARRAY<STRING> tokens;
    // An entry is a date and a factor with a blank between, such as "01-JAN-1996 1.2"; the time of
    // day is added below to complete the date.
    entries.GetPointer(0)[i].Split(" ", tokens);
    const char* date = tokens.GetSize() > 0 ? Text(tokens.GetPointer(0)[0]) : "";
    const double factor = tokens.GetSize() > 1 ? QuietStrtod(Text(tokens.GetPointer(0)[1]), nullptr) : 0.0;
    if (tokens.GetSize() < 2 || factor == 0.0 || !std::isfinite(factor)) {
      global_log.Message(ALARM, "%s: replica_pulse_correction entry %d (%s) has no correction factor other than 0",
                         path.c_str(), i, Text(entries.GetPointer(0)[i]));
      throw ERROR_PARAMETER();
    }
    const UNIVERSAL_TIME t((std::string(date) + "/00:00:00.000000").c_str());
    points[i].x = (t - origin).Seconds();
    points[i].y = factor;
    global_log.Message(PARAMETER, "entry[%2d]: %s -> t=%lf f=%lf", i, date, points[i].x, factor);
  }
  LOCAL_INTERPOLATION<double, POLYNOM<double>, POINT<double> > line;
  // Two support points give a straight line between neighbouring entries instead of one polynomial
  // through the whole table. Between factors of 1.0 and 1.2 a day apart, noon gets 1.1.
  line.SetSupportPointCount(2);
  line.Create(points, 0, n - 1);
  const double t = (UNIVERSAL_TIME(Text(acquisition_time)) - origin).Seconds();
  global_log.Message(INFO, "get factor for: %s -> t=%lf", Text(acquisition_time), t);
  const double f = line.GetY(t);
  global_log.Message(INFO, "ERS-2 pulse power correction at t=%lf is %G", t, f);
  // No entry is 0, yet a line between factors of opposite sign passes through it, so the result is
  // tested again.
  if (f == 0.0 || !std::isfinite(f)) {
    global_log.Message(ALARM, "%s: the correction at the acquisition time is %G, no power to divide by", path.c_str(), f);
    throw ERROR_PARAMETER();
  }
  return f;
}
