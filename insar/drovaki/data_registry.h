// DATA_REGISTRY: everything the Sentinel-1 import learns about the product
// it imports, in one object: the control-file settings, the annotation,
// calibration and manifest values, what is derived from them, the lists and
// coefficient matrices, and the float format of the log and pool texts.
//
//     DATA_REGISTRY* registry = CreateDataRegistry(controller);  // sets dataRegistry
//     ...                     // the steps fill it, AllocateArrays sizes the lists
//     DestroyDataRegistry();  // dataRegistry null again
//
// One registry per process, used by the main thread only; the import's
// routines reach it through dataRegistry. Lists and matrices start at index
// 0; times are seconds after orbit_reference_time_utc unless they are UTC.
#pragma once

#include <vector>

#include "base/frame/controller_ifc.h"
#include "base/time/universal_time.h"
#include "base/types/array.h"
#include "base/types/matrix.h"
#include "base/types/text.h"

// The size of the control-file value buffer without its terminator.
constexpr int INPUTREADERBUFSIZ = 2047;

class DATA_REGISTRY {
public:
  // Control-file texts.
  STRING dcMethod_use;  // after its resolution "dataDcPolynomial" or "geometryDcPolynomial"
  STRING log_pp;
  STRING maskout;
  STRING maskout_name;
  STRING orbit_interpolation;
  STRING path_prefix_SAFE;
  STRING productDirectory;  // "" (working directory) or ending in "/"
  STRING path_prefix_CPLX;
  STRING srfoutDirectory;
  STRING path_prefix_MASK;
  STRING maskoutDirectory;
  STRING PPool;
  STRING L1B_product;
  STRING productName;
  STRING ps_logging_format;
  STRING ps_logging_precision;
  STRING SRFout;
  STRING SRFout_name;
  STRING suffix_separator;

  // Control-file switches.
  bool write_to_pool = true;
  bool write_to_cplx = true;
  bool write_to_mask = true;
  bool separate_bursts = true;
  bool merge_bursts = false;
  bool LOCK_NB = false;
  bool rigorous_aborting = false;
  bool use_SAR_OrbitDirections = false;
  bool burst_keys_for_non_tops = false;

  // Annotation values.
  UNIVERSAL_TIME ascendingNodeTime;
  UNIVERSAL_TIME anchorTime;
  double azimuthWindowCoefficient = 0;
  int azimuthFmRateCount = 0;
  double azimuthSteeringRate_radps = 0;
  double azimuthTimeInterval = 0;
  double ellipsoidSemiMajorAxis = 0;
  double ellipsoidSemiMinorAxis = 0;
  STRING productType;
  int burstCount = 0;
  int dataDcPolynomialCount = 0;
  int geometryDcPolynomialCount = 0;
  int dcEstimateCount = 0;
  double slantRangeTime = 0;
  STRING mode;
  int linesPerBurst = 0;
  double localHeight = 0;
  STRING missionId;
  int numberOfLines = 0;
  int numberOfSamples = 0;
  STRING pass;
  int absoluteOrbitNumber = 0;
  UNIVERSAL_TIME orbit_reference_time_utc;
  int orbitCount = 0;
  STRING polarisation;
  double prf = 0;  // downlink PRF
  double azimuthProcessingBandwidth = 0;
  double rangeProcessingBandwidth = 0;
  double processorScalingFactor = 0;
  UNIVERSAL_TIME productFirstLineUtcTime;
  UNIVERSAL_TIME productLastLineUtcTime;
  double referenceReplicaChirpRate = 0;
  int samplesPerBurst = 0;
  STRING swath;
  double radarFrequency = 0;
  double rangeBandwidth = 0;
  double rangeWindowCoefficient = 0;
  double rangeSamplingRate = 0;
  double samplingFrequencyAfterDecimation = 0;
  double azimuthPixelSpacing = 0;
  double rangePixelSpacing = 0;
  UNIVERSAL_TIME startTime;
  double azimuthTotalBandwidth = 0;
  double rangeTotalBandwidth = 0;
  bool antennaAzimuthPatternApplied = false;
  bool antennaElevationPatternApplied = false;
  bool rangeSpreadingLossCompensationApplied = false;
  bool antennaAzimuthElementPatternApplied = false;
  STRING orbitSource;
  float incidenceAngleMidSwath = 0;  // degrees
  STRING auxResName;
  STRING auxPoeName;
  double calibration_constant = 0;
  double betaNought = 0;
  STRING facilityName;
  STRING softwareName;
  double softwareVersion = 0;
  UNIVERSAL_TIME processingStop;
  float centreLongitude = 0;  // degrees
  float centreLatitude = 0;

  // Run members.
  CONTROLLER_IFC* controller;  // not owned
  char* pcfBuffer;             // INPUTREADERBUFSIZ + 1 bytes, owned
  int outputBurstCount = 0;

  // Derived values.
  double lambda = 0;
  double focusedBurstLength = 0;
  double focusedBurstWidth = 0;
  double ks = 0;  // steering Doppler rate of the last calcDcFreq

  // Lists, sized by AllocateArrays; "TOPS bursts" lists are empty for the
  // modes other than IW and EW.
  ARRAY<UNIVERSAL_TIME> dcEstimateTime;
  ARRAY<double> dcEstimateTime_s;
  ARRAY<double> dcEstimateTau0;
  ARRAY<double> firstRangeTimeBurst;
  ARRAY<double> azimuthFmRate_tau0;
  ARRAY<UNIVERSAL_TIME> burstAzimuthTime;  // TOPS bursts
  ARRAY<double> burstAzimuthAnxTimeRead;   // TOPS bursts
  ARRAY<UNIVERSAL_TIME> azimuthFmRateTime;
  ARRAY<double> azimuthFmRateTime_s;
  ARRAY<UNIVERSAL_TIME> burstSensingTime;  // TOPS bursts
  ARRAY<double> burstSensingTime_s;        // TOPS bursts
  ARRAY<int> azimuth_burst_offset;
  ARRAY<UNIVERSAL_TIME> orbitTime;
  ARRAY<double> orbitPositionX, orbitPositionY, orbitPositionZ;
  ARRAY<double> orbitVelocityX, orbitVelocityY, orbitVelocityZ;
  ARRAY<double> burstAzimuthAnxTime;  // TOPS bursts
  ARRAY<STRING> imageFileNames;       // outputBurstCount full paths
  ARRAY<STRING> maskFileNames;
  std::vector<int> mergedSourceLines;  // measurement lines of the merged image

  // First and last valid column of each line of the strip map raster
  // written last, -1 for a line without a sample that is not zero.
  std::vector<int> firstValidColumn;
  std::vector<int> lastValidColumn;

  // Matrices: one row per estimate, record or burst.
  MATRIX<double> geometryDcPolynomial_coeffs;  // geometryDcPolynomialCount x dcEstimateCount
  MATRIX<double> dataDcPolynomial_coeffs;      // dataDcPolynomialCount x dcEstimateCount
  MATRIX<double> azimuthFmRate_coeffs;         // 3 x azimuthFmRateCount
  MATRIX<int> firstValidSample;                // linesPerBurst x burstCount
  MATRIX<int> lastValidSample;

  // Float output format of toSTRING: 0 default notation, 1 fixed, 2
  // scientific.
  int floatFormat = 0;
  long defaultPrecision = 6;
  long precision = 6;

  // Throws "failed allocating INPUTREADERBUFSIZ+1 bytes" when the value
  // buffer cannot be had.
  explicit DATA_REGISTRY(CONTROLLER_IFC* controller);
  ~DATA_REGISTRY();
  DATA_REGISTRY(const DATA_REGISTRY&) = delete;
  DATA_REGISTRY& operator=(const DATA_REGISTRY&) = delete;

  // Sizes the lists and matrices from the counts and the mode; once the
  // counts, orbitCount and outputBurstCount are known. Lists are made anew
  // and zeroed, but azimuth_burst_offset, imageFileNames and maskFileNames
  // keep their leading values; a matrix is made anew only when its size
  // changes. ERROR_NO_MEMORY when storage runs out.
  void AllocateArrays();

  bool IsTops() const;  // mode IW or EW
};

// The one registry; null before CreateDataRegistry and after
// DestroyDataRegistry.
extern DATA_REGISTRY* dataRegistry;

// Makes the registry and sets dataRegistry. When its storage cannot be had
// dataRegistry stays null and the text "Could not create internal data
// registry" is thrown; the constructor's failure passes through.
DATA_REGISTRY* CreateDataRegistry(CONTROLLER_IFC* controller);
// Destroys and releases the registry; nothing when there is none.
void DestroyDataRegistry();
