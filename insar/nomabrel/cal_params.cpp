/*
 * Builds the calibration model of one scene by asking, step after step, which mission it is and
 * reading what that mission calls for. Init drives everything: it opens both pools, fixes
 * satellite and mission, derives the five correction switches and then runs the readers those
 * switches gate. The order carries data: mode, polarisation and beam pick the offsets at which
 * ENV's constant and antenna pattern lie, and the file opened for the constant stays open in
 * xca_fd for the pattern. A mission that a reader has no branch for ends in Unsupported, which
 * logs and throws.
 */
#include "insar/nomabrel/cal_params.h"

#include <unistd.h>

#include <cmath>
#include <cstring>

#include "base/frame/logging.h"
#include "base/interpolation/polynom.h"
#include "base/types/errors.h"

namespace {

STRING ReadText(PARAMETER_POOL& pool, const char* key) {
  STRING text;
  pool.Read_STR(key, text);
  return text;
}

// For values that are split or taken letter by letter below, such as product_id, polarisation and
// beam_id.
STRING Blankless(PARAMETER_POOL& pool, const char* key) {
  STRING text = ReadText(pool, key);
  text.RemoveBlanks(1);
  return text;
}

// A STRING may hold a null pointer, which strcmp and %s can not take; it reads as empty text here.
// The pointer belongs to the STRING, so a temporary's text is good only within the same full
// expression.
const char* Text(const STRING& s) { return s.data ? s.data : ""; }

}  // namespace

CAL_PARAMS::CAL_PARAMS(int width_, const char* directory, bool plot_)
    : plot(plot_), width(width_), calibration_directory(directory), acquisition_time("unknown"),
      processing_facility("unknown"), processing_time("01-JAN-1995/00:00:00.000000"), processor("unknown"),
      acquisition_mode("unknown"), transmit_polarisation("unknown"), receive_polarisation("unknown") {}

// Also closes the file when Init threw after opening it. Copying is deleted, so no second object
// can close the same descriptor.
CAL_PARAMS::~CAL_PARAMS() {
  if (xca_fd >= 0) {
    global_log.Message(INFO, "close xca file");
    close(xca_fd);
  }
}

const char* CAL_PARAMS::MissionName() const { return Text(mission.name); }
const char* CAL_PARAMS::SatelliteName() const { return Text(satellite.name); }
bool CAL_PARAMS::Is(const char* name) const { return std::strcmp(MissionName(), name) == 0; }

// Declared [[noreturn]], so callers may go on after a plain test, as ReadBeam does.
void CAL_PARAMS::Unsupported() const {
  global_log.Message(ALARM, "Unsupported mission: %s", MissionName());
  throw ERROR_PARAMETER();
}

// Meant for one call per object: for ENV a second one would reach Get_XCA_Filename with the file
// already open, which is refused there.
void CAL_PARAMS::Init(const char* scene_pool_path, const char* insar_pool_path, const char* mode, const char* type) {
  scene_pool.Open(scene_pool_path);
  insar_pool.Open(insar_pool_path);
  calibration_mode = mode;
  calibration_type = type;
  processing_facility = Blankless(scene_pool, "processing_facility");
  global_log.Message(INFO, "processing facility: %s", Text(processing_facility));
  processor = Blankless(scene_pool, "processing_system");
  global_log.Message(INFO, "processor: %s (hopefully VMP or ASAR/x.xx)", Text(processor));
  processing_time = Text(ReadText(scene_pool, "processing_time"));
  global_log.Message(INFO, "processing time: %s", processing_time.GetText());
  mission.SetByName(ReadText(scene_pool, "mission_id"));
  global_log.Message(INFO, "mission_id : %s", MissionName());
  ReadSatelliteId();
  SetCalibrationConfiguration();
  // Must be known before the constant and the pulse power are read: ENV chooses its calibration
  // file by this time, and ERS-2 interpolates its correction factor at it.
  acquisition_time = ReadText(scene_pool, "acquisition_time");
  global_log.Message(INFO, "acquisition_time: %s", Text(acquisition_time));
  ReadAcquisitionMode();
  ReadPolarisation();
  ReadBeam();
  ReadCalibrationConstant();
  if (to_sigma0 || to_gamma0) {
    if (Is("ERS")) {
      sin_reference_incidence = 0.39073112848927377;  // sin 23 degrees
    } else if (Is("ALOS") || Is("ENV") || Is("SEN") || Is("QMA") || Is("RSAT") || Is("CSK")) {
      // A sine of 1 is neutral in a product or quotient, so these missions bring no reference
      // angle of their own.
      sin_reference_incidence = 1.0;
    } else {
      Unsupported();
    }
    global_log.Message(INFO, "sin( ref. incidence angle ): %f", sin_reference_incidence);
  }
  // SetCalibrationConfiguration sets this switch for ENV and ERS alone; a mission added there
  // needs its distance here and its exponent in ReadRangeSpreadingLossExponent.
  if (range_spreading_loss_compensation) {
    if (Is("ENV")) {
      reference_range_distance = 800000.0;
    } else if (Is("ERS")) {
      reference_range_distance = 847000.0;
    } else {
      Unsupported();
    }
    global_log.Message(INFO, "ref. range distance: %f [m]", reference_range_distance);
  }
  if (power_correction) ReadPulsePowerCorrection();
  if (range_spreading_loss_compensation) ReadRangeSpreadingLossExponent();
  // The range distances are among these tables. The spreading loss switch needs no mention in the
  // test because it is set only together with antenna_compensation.
  if (to_sigma0 || to_gamma0 || antenna_compensation) ReadGeometryTables();
  if (antenna_compensation) ReadAntennaPattern();
}

// Brings other spellings of an id to the names the rest of the model compares with: "E2" becomes
// "ERS-2", which the ERS readers test for. The whole text must match, and an id in no rule goes to
// SetByName unchanged.
void CAL_PARAMS::ReadSatelliteId() {
  STRING id = ReadText(scene_pool, "satellite_id");
  global_log.Message(INFO, "Value : %s", Text(id));
  struct RULE {
    const char* texts[5];
    const char* to;
  };
  // The null pointer ends the search through a rule's texts, so the five places hold at most four
  // spellings.
  static const RULE rules[] = {{{"N1", "ENVISAT", "ASAR", "ENV-1", nullptr}, "ENV"},
                               {{"E1", "ERS1", nullptr}, "ERS-1"},
                               {{"E2", "ERS2", nullptr}, "ERS-2"},
                               {{"PALSAR-1", "ALOS-1", "ALOS -1", "PAL1", nullptr}, "PAL-1"},
                               {{"QMB1", nullptr}, "QMB-1"},
                               {{"QMA1", nullptr}, "QMA-1"}};
  for (const RULE& rule : rules) {
    bool match = false;
    for (int i = 0; rule.texts[i] != nullptr; ++i) match = match || std::strcmp(Text(id), rule.texts[i]) == 0;
    if (!match) continue;
    global_log.Message(WARNING, "- Converting unsupported satellite ID to %s", rule.to);
    id = rule.to;
    break;
  }
  satellite.SetByName(id);
  global_log.Message(INFO, "satellite_id : %s", SatelliteName());
}

// Turns mission and type into the switches. For ERS, gamma0 sets all five and sigma0 all but
// to_gamma0; for SEN, beta0 sets none. gamma0 sets to_sigma0 too, except for ALOS and CSK.
void CAL_PARAMS::SetCalibrationConfiguration() {
  const std::string t = Text(calibration_type);
  const bool sigma_or_gamma = t == "sigma0" || t == "gamma0";
  if (Is("ALOS") || Is("CSK")) {
    if (t == "beta0") {
      global_log.Message(ALARM, "Calibration type beta0 is unsupported for mission ID %s", MissionName());
      throw ERROR_INVALID_VALUE();
    }
    // For these two missions sigma0 sets no switch at all: the constant is then the whole
    // calibration, and gamma0 adds one step to it.
    to_gamma0 = t == "gamma0";
  } else if (Is("ENV") || Is("ERS")) {
    antenna_compensation = true;
    range_spreading_loss_compensation = true;
    to_sigma0 = sigma_or_gamma;
    to_gamma0 = t == "gamma0";
    power_correction = Is("ERS");
  } else if (Is("SEN") || Is("QMA") || Is("RSAT")) {
    to_sigma0 = sigma_or_gamma;
    to_gamma0 = t == "gamma0";
  } else {
    Unsupported();
  }
  const std::string dashes(80, '-');
  global_log.Message(INFO, "Calibration Configuration:");
  global_log.Message(INFO, "%s", dashes.c_str());
  global_log.Message(INFO, " Antenna Comp. | Rg Spread Loss Comp. | to Sigma0 | to Gamma0 | Power Correction ");
  global_log.Message(INFO, "%s", dashes.c_str());
  global_log.Message(INFO, "      %i        |          %i           |    %i      |     %i     |        %i         ",
                     antenna_compensation ? 1 : 0, range_spreading_loss_compensation ? 1 : 0, to_sigma0 ? 1 : 0,
                     to_gamma0 ? 1 : 0, power_correction ? 1 : 0);
  global_log.Message(INFO, "%s", dashes.c_str());
}

void CAL_PARAMS::ReadAcquisitionMode() {
  if (Is("ERS")) {
    acquisition_mode = "IMS";
  } else if (Is("ENV")) {
    const STRING product = Blankless(scene_pool, "product_id");
    global_log.Message(PARAMETER, "product id: %s", Text(product));
    ARRAY<STRING> parts;
    // The mode is the second field: "ASA_IMS_1P" gives "IMS". GetCalibrationConstant later accepts
    // IMS and APS and refuses other modes.
    product.Split("_", parts);
    if (parts.GetSize() < 2) {
      global_log.Message(ALARM, "product_id %s has no acquisition mode after its first \"_\"", Text(product));
      throw ERROR_PARAMETER();
    }
    acquisition_mode = parts.GetPointer(0)[1];
  } else if (Is("ALOS") || Is("SEN") || Is("QMA") || Is("RSAT") || Is("CSK")) {
    acquisition_mode = ReadText(scene_pool, "imaging_mode");
  } else {
    Unsupported();
  }
  global_log.Message(INFO, "acquisition mode: %s", Text(acquisition_mode));
}

// The first letter is the transmit and the second the receive polarisation: "VH" sends V and
// receives H. ERS is set to V for both without reading the pool.
void CAL_PARAMS::ReadPolarisation() {
  if (Is("ERS")) {
    transmit_polarisation = "V";
    receive_polarisation = "V";
  } else if (Is("ENV") || Is("ALOS") || Is("SEN") || Is("QMA") || Is("RSAT") || Is("CSK")) {
    const STRING text = Blankless(scene_pool, "polarisation");
    global_log.Message(PARAMETER, "polarisation: %s", Text(text));
    const std::string letters = Text(text);
    transmit_polarisation = letters.substr(0, 1).c_str();
    // substr throws when its start lies beyond the end, as it would for an empty text, hence the
    // length test. An ENV scene left with an empty receive letter matches no offset and is refused
    // in GetCalibrationConstant.
    receive_polarisation = letters.size() > 1 ? letters.substr(1, 1).c_str() : "";
  } else {
    Unsupported();
  }
  global_log.Message(INFO, "polarization transmit: %s", Text(transmit_polarisation));
  global_log.Message(INFO, "polarization receive: %s", Text(receive_polarisation));
}

// Only ENV gets a beam number; for ALOS, QMA, RSAT and CSK the text is read and logged, and
// beam_number stays 0.
void CAL_PARAMS::ReadBeam() {
  if (Is("ERS")) {
    global_log.Message(INFO, "beam is fix");
    return;
  }
  if (Is("SEN")) {
    global_log.Message(INFO, "beam not needed");
    return;
  }
  if (!(Is("ENV") || Is("ALOS") || Is("QMA") || Is("RSAT") || Is("CSK"))) Unsupported();
  const STRING beam = Blankless(scene_pool, "beam_id");
  global_log.Message(PARAMETER, "beam string: %s", Text(beam));
  if (!Is("ENV")) return;
  ARRAY<STRING> parts;
  // "IS3" splits into "I" and "3" and gives beam 3.
  beam.Split("S", parts);
  beam_number = 0;
  if (parts.GetSize() >= 2) {
    const char* digits = Text(parts.GetPointer(0)[1]);
    // Stops at the first character that is no digit. The bound of 100, tested before each digit,
    // keeps the number at 999 or less, so a long run of digits can not overflow the int before the
    // range check refuses it.
    for (int i = 0; digits[i] >= '0' && digits[i] <= '9' && beam_number < 100; ++i)
      beam_number = 10 * beam_number + (digits[i] - '0');
  }
  // The beam number selects the file offsets: only the swaths 1 to 7 exist.
  if (beam_number < 1 || beam_number > 7) {
    global_log.Message(ALARM, "beam_id %s names no beam 1 to 7 after its \"S\"", Text(beam));
    throw ERROR_PARAMETER();
  }
  global_log.Message(INFO, "beam number: %d (IS1-7)", beam_number);
}

void CAL_PARAMS::ReadCalibrationConstant() {
  if (Is("ENV")) {
    // Needs acquisition_time for the choice of file; mode, polarisations and beam then select the
    // float within it.
    OpenXcaFile();
    GetCalibrationConstant(*this, calibration_constant);
  } else if (Is("ERS") || Is("ALOS") || Is("SEN") || Is("QMA") || Is("RSAT") || Is("CSK")) {
    double value = 0;
    scene_pool.Read_FLT_15("calibration_constant", value);
    // Every power is divided by the constant (SEN and QMA give its inverse).
    if (value == 0.0 || !std::isfinite(value)) {
      global_log.Message(ALARM, "calibration_constant %g can not calibrate: it must be a finite number other than 0",
                         value);
      throw ERROR_PARAMETER();
    }
    calibration_constant = Is("SEN") || Is("QMA") ? 1.0 / value : value;
  } else {
    Unsupported();
  }
  // The first zero test for ENV, since ReadXcaFloat refuses only infinities and NaNs.
  if (calibration_constant == 0.0 || !std::isfinite(calibration_constant)) {
    global_log.Message(ALARM, "the calibration constant %g can not calibrate", calibration_constant);
    throw ERROR_PARAMETER();
  }
  global_log.Message(INFO, "Calibration constant: %.15e", calibration_constant);
}

// Reads acquisition_mode, so it must follow ReadAcquisitionMode: APS products take exponent 4,
// other ENV modes and ERS take 3.
void CAL_PARAMS::ReadRangeSpreadingLossExponent() {
  if (Is("ERS")) {
    range_spreading_loss_exponent = 3;
  } else if (Is("ENV")) {
    range_spreading_loss_exponent = std::strcmp(Text(acquisition_mode), "APS") == 0 ? 4 : 3;
  } else {
    Unsupported();
  }
  global_log.Message(INFO, "range spreading loss power coeff: %f", range_spreading_loss_exponent);
}

void MapTableToColumns(const ARRAY<double>& table, ARRAY<double>& columns, const char* key) {
  const int n = table.GetSize();
  if (n < 2) {
    global_log.Message(ALARM, "%s holds %d values: a table over the columns needs at least 2", key, n);
    throw ERROR_PARAMETER();
  }
  const int w = columns.GetSize();
  ARRAY<POINT<double> > points(RANGE<int>(0, n));
  for (int i = 0; i < n; ++i) {
    // With 11 values over 5000 columns the points lie 500 apart, from 0 to 5000. The last one
    // falls just past the last column, 4999, so the polynomial is evaluated only between its outer
    // points. The cast comes first so that neither the product nor the quotient is formed in int.
    points[i].x = static_cast<double>(i) * w / (n - 1);
    points[i].y = table.GetPointer(0)[i];
  }
  POLYNOM<double> polynom;
  polynom.Create(points);
  double* out = columns.GetPointer(0);
  for (int c = 0; c < w; ++c) out[c] = polynom.GetY(static_cast<double>(c));
}

void CAL_PARAMS::ReadGeometryTables() {
  struct TABLE {
    const char* suffix;
    ARRAY<double>* columns;
  };
  const TABLE tables[6] = {{"_early_az_incidence_angle", &early_incidence_angle},
                           {"_late_az_incidence_angle", &late_incidence_angle},
                           {"_early_az_look_angle", &early_look_angle},
                           {"_late_az_look_angle", &late_look_angle},
                           {"_early_az_range_distance", &early_range_distance},
                           {"_late_az_range_distance", &late_range_distance}};
  ARRAY<double> values[6];
  std::string keys[6];
  for (int i = 0; i < 6; ++i) {
    // The mode is the key's prefix: "master" gives "master_early_az_incidence_angle".
    keys[i] = std::string(Text(calibration_mode)) + tables[i].suffix;
    global_log.Message(INFO, "read: %s", keys[i].c_str());
    insar_pool.Read_FLT_15_V(keys[i].c_str(), values[i]);
  }
  for (int i = 0; i < 6; ++i) {
    // MapTableToColumns takes the number of columns from the array's size, so the array must have
    // its width before the call.
    if (tables[i].columns->Resize(RANGE<int>(0, width)) != 0) throw ERROR_NO_MEMORY();
    MapTableToColumns(values[i], *tables[i].columns, keys[i].c_str());
  }
}

void CAL_PARAMS::ReadAntennaPattern() {
  if (Is("ENV")) {
    // Read before the points, because ASA_ReadAntennaPattern centres their look angles on it.
    antenna_reference_angle = ASA_ReadAntennaPatternReferenceAngle(*this);
    ASA_ReadAntennaPattern(*this, antenna_points);
  } else if (Is("ERS")) {
    ReadErsAntennaPattern();
  } else {
    Unsupported();
  }
  global_log.Message(INFO, "antenna pattern reference angle: %f", antenna_reference_angle);
  // Both readers leave x as absolute look angles, not offsets from the reference angle, so the
  // spline must be built after them.
  antenna_spline.Create(antenna_points);
}
