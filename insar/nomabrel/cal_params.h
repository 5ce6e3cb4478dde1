// CAL_PARAMS: the calibration model of one scene for nomabrel. From the
// scene pool, the InSAR pool and the auxiliary calibration files it decides
// which of five corrections apply (by mission and calibration type) and
// gathers every value they need.
//
//     CAL_PARAMS params(width, "/etc/antenna_calibration", false);
//     params.Init("scene.pool", "insar.pool", "master", "sigma0");
//     // read only from here on: the calibration workers take every value
//
// Missions ALOS, ENV, ERS, SEN, QMA, RSAT and CSK. ENV reads its constant and
// elevation pattern from the external calibration file of the acquisition
// date under <dir>/ASAR_AUXILIARY_DATA_FILES; ERS its pattern and the ERS-2
// pulse power table from the pools ers1_antenna_pattern.dat,
// ers2_antenna_pattern.dat and ers2_calibration.dat of the directory.
// Every failure is logged at ALARM and thrown; nothing of the model is used
// then. Values that would end the kernels in a trap or make no model (a
// calibration constant of 0, tables of fewer than two values, an ENV beam
// other than 1 to 7, an ERS-2 table of fewer than two entries or with a
// factor missing or 0, a value of the external calibration file that is
// no finite number, an ERS antenna pattern of more than 1000 points) are
// refused naming their key or file.
#pragma once

#include <string>

#include "base/interpolation/spline.h"
#include "base/pool/parameter_pool.h"
#include "base/time/universal_time.h"
#include "base/types/array.h"
#include "base/types/text.h"
#include "insar/workflow/workflow_enums.h"

class CAL_PARAMS {
public:
  bool plot;
  int width;
  STRING calibration_directory;
  SatelliteIDType satellite;
  MissionIDType mission;
  STRING acquisition_time;
  double calibration_constant = 1.0;
  double power_correction_factor = 1.0;
  double sin_reference_incidence = 1.0;
  double reference_range_distance = 0.0;
  double range_spreading_loss_exponent = 1.0;
  STRING processing_facility;
  UNIVERSAL_TIME processing_time;
  STRING processor;
  STRING acquisition_mode;
  int beam_number = 0;
  STRING transmit_polarisation;
  STRING receive_polarisation;
  ARRAY<double> early_range_distance, late_range_distance;
  ARRAY<double> early_look_angle, late_look_angle;
  ARRAY<double> early_incidence_angle, late_incidence_angle;
  double antenna_reference_angle = 0.0;
  ARRAY<POINT<double> > antenna_points;  // x look angle (degrees), y gain (dB)
  SPLINE<double> antenna_spline;         // over antenna_points
  int xca_fd = -1;                       // the open external calibration file
  std::string xca_path;                  // and its path
  PARAMETER_POOL scene_pool;
  PARAMETER_POOL insar_pool;
  STRING calibration_mode;
  STRING calibration_type;
  bool antenna_compensation = false;
  bool range_spreading_loss_compensation = false;
  bool to_sigma0 = false;
  bool to_gamma0 = false;
  bool power_correction = false;

  CAL_PARAMS(int width, const char* calibration_directory, bool plot);
  ~CAL_PARAMS();
  CAL_PARAMS(const CAL_PARAMS&) = delete;
  CAL_PARAMS& operator=(const CAL_PARAMS&) = delete;

  void Init(const char* scene_pool_path, const char* insar_pool_path, const char* mode, const char* type);

  void ReadSatelliteId();
  void SetCalibrationConfiguration();
  void ReadAcquisitionMode();
  void ReadPolarisation();
  void ReadBeam();
  void ReadCalibrationConstant();
  void ReadPulsePowerCorrection();
  void ReadRangeSpreadingLossExponent();
  void ReadGeometryTables();
  void ReadAntennaPattern();
  double GetErs2PulsePowerCorrection();

  // The external calibration file (ENV).
  void OpenXcaFile();
  STRING Get_XCA_Filename();

  // The mission's and satellite's names.
  const char* MissionName() const;
  const char* SatelliteName() const;

private:
  bool Is(const char* mission_name) const;
  [[noreturn]] void Unsupported() const;
  void ReadErsAntennaPattern();
};

// The calibration constant and the pattern from the open external
// calibration file (ENV): single big-endian floats at the offsets of the
// acquisition mode, polarisations and beam.
void GetCalibrationConstant(CAL_PARAMS& params, double& constant);
double ASA_ReadAntennaPatternReferenceAngle(CAL_PARAMS& params);
void ASA_ReadAntennaPattern(CAL_PARAMS& params, ARRAY<POINT<double> >& points);

// columns[c] for c = 0 .. W - 1 (columns already sized to W, first index
// 0): the interpolating polynomial through the N table values placed at
// x = i W / (N - 1), evaluated at x = c. Fewer than two values: ALARM
// naming key and ERROR_PARAMETER.
void MapTableToColumns(const ARRAY<double>& table, ARRAY<double>& columns, const char* key);
