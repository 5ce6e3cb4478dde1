// SPECTRAL_SHIFT_FILTER: filters the master and the slave complex image of
// an interferometric pair, block by block, to the band both hold: in
// azimuth the overlap of their Doppler spectra (deramped first in steered
// modes), in range the overlap left by the flat-earth fringe frequency
// (or, adaptively, following the simulated topographic phase). Windows the
// annotation does not name are estimated from the images; the signal level
// is kept by calibration factors.
//
//     SPECTRAL_SHIFT_FILTER filter("master.slc", master_parameters, "slave.slc", slave_parameters,
//                                  common, nullptr, "master_filtered.ras", "slave_filtered.ras");
//     int code;
//     if (filter.IsInitialized(code) && filter.Filter(code)) ...
//     filter.WriteXmlOutput("frequencies.xml");
//     SSF_OUTPUT_PARAMETERS out = filter.GetOutputParameters();
//
// The constructor runs the input check, classifies the product, fixes the
// block geometry and opens the block managers; a failure leaves the object
// not initialised with its code (1 to 14, see IsInitialized). Entry points
// return false with a code (1 not initialised, 2 no memory, 3 block
// manager, 4 other standard exception). FilterMaster and FilterSlave
// write their image to its end under a temporary name; Filter gives both
// their names once both are written, so that a failure of either leaves
// neither (the temporaries go with the filter). The fast trigonometry table
// (InitSinCosTable) must exist while a filter runs. Heavy loops run on
// THREADS with PARALLEL workers; the result does not depend on their
// number. Memory follows one block: the block, its filter bank and a
// line or eight columns of buffers per worker.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/frame/threads.h"
#include "base/types/array.h"
#include "insar/calbrune/affine_transformation.h"
#include "insar/calbrune/block_mgr.h"
#include "insar/calbrune/common/fft_plan.h"
#include "insar/calbrune/common/sin_cos_table.h"
#include "insar/calbrune/flat_earth.h"
#include "insar/calbrune/scene_ssf.h"
#include "insar/calbrune/xml_output.h"

// The configuration both scenes share.
struct COMMON_PARAMETERS {
  bool azimuth_filtering = false;
  bool range_filtering = false;
  bool spotlight_processing = false;
  bool adaptive_range_filtering = false;
  bool adaptation_per_line = false;
  bool output_via_memory_mapping = false;
  double common_band_threshold = 0;
  int range_block_length = 0;
  int azimuth_block_length = 0;
  int azimuth_security_overlap = 0;
  int azimuth_filter_length = 0;
  int range_security_overlap = 0;
  int range_filter_length = 0;
  int m_first_range = 0, m_last_range = 0;
  int m_first_azimuth = 0, m_last_azimuth = 0;
  int s_first_range = 0, s_last_range = 0;
  int s_first_azimuth = 0, s_last_azimuth = 0;
  // Flat-earth phase polynomials, coefficients already scaled to radians
  // per power of range time.
  double flat_early_az_time = 0, flat_early_rg_time = 0;
  int flat_early_count = 0;
  std::vector<double> flat_early_coefficients;
  double flat_late_az_time = 0, flat_late_rg_time = 0;
  int flat_late_count = 0;
  std::vector<double> flat_late_coefficients;
  // Coregistration from master to slave times.
  double coef_range_range = 1, coef_range_azimuth = 0, shift_range = 0;
  double coef_azimuth_range = 0, coef_azimuth_azimuth = 1, shift_azimuth = 0;
  int file_type = 0;    // 0 not recognised, 1 Sun raster, 2 KAVOR
  int sample_type = 0;  // 0 not supported, 1 COMPLEX<short>, 2 COMPLEX<FLOAT_2>
  bool allow_different_ssc_sizes = false;
};

// What the program writes to the output pool.
struct SSF_OUTPUT_PARAMETERS {
  int first_range_valid_pixel = 0;
  int last_range_valid_pixel = 0;
  int first_azimuth_valid_pixel = 0;
  int last_azimuth_valid_pixel = 0;
  double azimuth_bandwidth_in_center = 0;
  double range_bandwidth_in_center = 0;
};

typedef Mat<COMPLEX<float> > SSF_BLOCK;
// Filters indexed by shift (first index the smallest shift of the block).
typedef ARRAY<ARRAY<COMPLEX<float> > > FILTER_BANK;

class SPECTRAL_SHIFT_FILTER;

// Worker records (the common part from THREAD_ARGUMENT).
struct MT_ARG_AzimuthCenterSpectrum : THREAD_ARGUMENT {
  SSF_BLOCK* block = nullptr;
  const SCENE_SSF* scene = nullptr;
  float sign = 1;
};
struct MT_ARG_AzimuthChirpSpectrum : THREAD_ARGUMENT {
  SSF_BLOCK* block = nullptr;
  const SCENE_SSF* scene = nullptr;
  float sign = 1;
};
struct MT_ARG_AzimuthFilter : THREAD_ARGUMENT {
  SSF_BLOCK* block = nullptr;
  const FILTER_BANK* bank = nullptr;
  const ARRAY<int>* index = nullptr;  // per image column
  // With a scene, the spectrum is centred (CenterSpectrum, +1) or deramped
  // (ChirpSpectrum, +1) as a column is gathered, and moved back (-1) as it
  // is scattered: the same rotations as those steps over the whole block.
  const SCENE_SSF* scene = nullptr;
  bool chirp = false;
  // With a counter shared by the workers, each takes the next group of
  // columns of the total while any is left, instead of its range.
  std::atomic<unsigned int>* next = nullptr;
  unsigned int total = 0;
};
// Called with the first block line and the count of each chunk of lines a
// range filter worker has filtered, from that worker.
typedef std::function<void(unsigned int, unsigned int)> FINISHED_LINES;

struct MT_ARG_RangeFilter : THREAD_ARGUMENT {
  SSF_BLOCK* block = nullptr;
  const FILTER_BANK* bank = nullptr;
  const ARRAY<int>* index = nullptr;  // per image line
  std::atomic<unsigned int>* next = nullptr;  // as for the azimuth filter, lines
  unsigned int total = 0;
  const FINISHED_LINES* finished = nullptr;
};
struct MT_ARG_RangeAdaptiveFilter : THREAD_ARGUMENT {
  const SCENE_SSF* scene = nullptr;
  SSF_BLOCK* block = nullptr;
  const AFFINE_TRANSFORMATION* transformation = nullptr;
  const COMPLEX<float>* filter = nullptr;  // 2 N_r values in FFT order
  const float* output_window = nullptr;
  const float* inverse_window = nullptr;
  int sign = 1;
  const SPECTRAL_SHIFT_FILTER* object = nullptr;
  std::atomic<unsigned int>* next = nullptr;  // as for the range filter, lines
  unsigned int total = 0;
  const FINISHED_LINES* finished = nullptr;
};

void AzimuthCenterSpectrumWorker(MT_ARG_AzimuthCenterSpectrum* arg);
void AzimuthChirpSpectrumWorker(MT_ARG_AzimuthChirpSpectrum* arg);
void AzimuthFilterWorker(MT_ARG_AzimuthFilter* arg);
// The INFO lines of the deramping coefficients (of block column 1024, when
// the block has it) that ChirpSpectrum writes.
void LogChirpColumn(const SSF_BLOCK& block, const SCENE_SSF& scene, int columns);
void RangeFilterWorker(MT_ARG_RangeFilter* arg);
void RangeAdaptiveFilterWorker(MT_ARG_RangeAdaptiveFilter* arg);

class SPECTRAL_SHIFT_FILTER {
public:
  bool azimuth_filtering;
  bool range_filtering;
  bool spotlight_mode;
  bool adaptive_range;
  bool adapt_per_line;
  double band_threshold;
  SCENE_SSF master_params;
  SCENE_SSF slave_params;
  int m_first_range, m_last_range, m_first_azimuth, m_last_azimuth;
  int s_first_range, s_last_range, s_first_azimuth, s_last_azimuth;
  AFFINE_TRANSFORMATION master_to_slave;
  AFFINE_TRANSFORMATION slave_to_master;
  FLAT_EARTH flat_model;
  const float* const* simulated_phase = nullptr;  // master crop lines, not owned
  std::unique_ptr<BLOCK_MGR_BASE<COMPLEX<float> > > mngMaster;
  std::unique_ptr<BLOCK_MGR_BASE<COMPLEX<float> > > mngSlave;
  int range_block_length;
  int azimuth_block_length;
  int range_overlap = 0;
  int azimuth_overlap = 0;
  std::vector<float> range_spectral_window;
  std::vector<float> azimuth_spectral_window;
  bool output_via_memory_mapping;
  float range_calibration = 0;
  float azimuth_calibration = 0;
  int initialize_error_enum = 13;
  bool is_initialized = false;
  XML_OUTPUT::BLOCK_CONFIG block_config;
  XML_OUTPUT::FILTERING_CONFIG filtering_config;
  XML_OUTPUT::SCENE master_scene;
  XML_OUTPUT::SCENE slave_scene;
  int first_range_valid_pixel = 0, last_range_valid_pixel = 0;
  int first_azimuth_valid_pixel = 0, last_azimuth_valid_pixel = 0;
  double azimuth_bandwidth_in_center = 0;
  double range_bandwidth_in_center = 0;
  int azimuth_security_overlap;
  int azimuth_filter_length;
  int range_security_overlap;
  int range_filter_length;
  bool allow_different_sizes;

  // May throw the int 1 or 2 of inconsistent flat-earth polynomials.
  SPECTRAL_SHIFT_FILTER(const char* master_input, const SCENE_PARAMETERS& master_parameters,
                        const char* slave_input, const SCENE_PARAMETERS& slave_parameters,
                        const COMMON_PARAMETERS& configuration, const float* const* simulated_phase,
                        const char* master_output, const char* slave_output);
  ~SPECTRAL_SHIFT_FILTER();
  SPECTRAL_SHIFT_FILTER(const SPECTRAL_SHIFT_FILTER&) = delete;
  SPECTRAL_SHIFT_FILTER& operator=(const SPECTRAL_SHIFT_FILTER&) = delete;

  // Entry points.
  bool FilterMaster(int& code);
  bool FilterSlave(int& code);
  // FilterMaster and FilterSlave, then CommitImages: the two steps apart,
  // for a caller that holds signals over the renames and what follows.
  bool Filter(int& code);
  bool WriteImages(int& code);
  bool CommitImages(int& code);

  // Checks and reports.
  bool CheckInputParameters(int file_type, int sample_type);
  bool IsInitialized(int& code);
  void PrintConfiguration() const;
  bool WriteXmlOutput(const char* file_name) const;
  SSF_OUTPUT_PARAMETERS GetOutputParameters() const;

  // Classification and geometry.
  void ClassifyProduct();
  void SetBlockGeometry();

  // Common band and filter design (first: this scene to the other; second:
  // this scene to master times; sign +1 master, -1 slave).
  bool ComputeAzimuthCommonBand(const SCENE_SSF& self, const SCENE_SSF& other, const AFFINE_TRANSFORMATION& first,
                                const AFFINE_TRANSFORMATION& second, double p, double q, int s, double& shift,
                                int& bins, double& bandwidth, double& relative,
                                XML_OUTPUT::AZIMUTH_FILTERING* stats, double* fringe = nullptr) const;
  bool ComputeRangeCommonBand(const SCENE_SSF& self, const SCENE_SSF& other, const AFFINE_TRANSFORMATION& second,
                              const AFFINE_TRANSFORMATION& first, double p, double q, int s, double& shift, int& bins,
                              double& bandwidth, double& relative, XML_OUTPUT::RANGE_FILTERING* stats,
                              double* fringe = nullptr) const;
  bool BuildAzimuthFilter(const SCENE_SSF& self, const SCENE_SSF& other, const AFFINE_TRANSFORMATION& first,
                          const AFFINE_TRANSFORMATION& second, COMPLEX<float>* filter, float g, double p, double q,
                          int s) const;
  bool BuildRangeFilter(const SCENE_SSF& self, const SCENE_SSF& other, const AFFINE_TRANSFORMATION& second,
                        const AFFINE_TRANSFORMATION& first, COMPLEX<float>* filter, float g, double p, double q,
                        int s) const;
  bool SetupAzimuthFilterBank(const SCENE_SSF& self, const SCENE_SSF& other, const AFFINE_TRANSFORMATION& first,
                              const AFFINE_TRANSFORMATION& second, FILTER_BANK& bank, float g, const SSF_BLOCK& block,
                              XML_OUTPUT::AZIMUTH_FILTERING& stats, ARRAY<int>& index, int s) const;
  bool SetupRangeFilterBank(const SCENE_SSF& self, const SCENE_SSF& other, const AFFINE_TRANSFORMATION& second,
                            const AFFINE_TRANSFORMATION& first, FILTER_BANK& bank, float g, const SSF_BLOCK& block,
                            int s, XML_OUTPUT::RANGE_FILTERING& stats, ARRAY<int>& index) const;
  bool SetupAdaptiveRangeFilter(const SCENE_SSF& self, COMPLEX<float>* filter) const;
  void InitializeCalibration(const SCENE_SSF& self, const SCENE_SSF& other, const AFFINE_TRANSFORMATION& first,
                             const AFFINE_TRANSFORMATION& second, int s);

  // Block driver and window estimation.
  bool FilterBlocks(BLOCK_MGR_BASE<COMPLEX<float> >& manager, const SCENE_SSF& self, const SCENE_SSF& other,
                    const AFFINE_TRANSFORMATION& first, const AFFINE_TRANSFORMATION& second, float range_cal,
                    float azimuth_cal, int sign, int& code, int range_offset, int azimuth_offset,
                    XML_OUTPUT::SCENE& record);
  void InitializeSpectralWindows(BLOCK_MGR_BASE<COMPLEX<float> >& manager, const SCENE_SSF& self, int range_offset,
                                 int azimuth_offset);

  // Adaptive range filter and its line operations (line of 2 N_r values).
  bool RangeAdaptiveFilter(const SCENE_SSF& self, const SCENE_SSF& other, SSF_BLOCK& block,
                           const AFFINE_TRANSFORMATION& second, const AFFINE_TRANSFORMATION& first, float range_cal,
                           const COMPLEX<float>* filter, int sign, const FINISHED_LINES* finished = nullptr);
  // The transforms of a line: plans of N_r and 2 N_r, one set per worker.
  struct LINE_PLANS {
    FFT_PLAN forward_n, backward_n, forward_2n, backward_2n;
    explicit LINE_PLANS(int n) : forward_n(0, n), backward_n(1, n), forward_2n(0, 2 * n), backward_2n(1, 2 * n) {}
    // The line buffer of 2 N_r values: the forward 2 N_r plan's input,
    // which no stage uses otherwise.
    COMPLEX<float>* line() { return forward_2n.in; }
  };
  bool OversampleLine(COMPLEX<float>* line, const float* inverse_window, LINE_PLANS& plans) const;
  bool FilterOversampledLine(COMPLEX<float>* line, const COMPLEX<float>* filter, LINE_PLANS& plans) const;
  bool DecimateLine(COMPLEX<float>* line, const float* output_window, LINE_PLANS& plans) const;
  bool ModulateSimulatedPhase(const SCENE_SSF& self, const AFFINE_TRANSFORMATION& t, COMPLEX<float>* line,
                              int first_sample, int line_number, int sign) const;
  float GetSimulatedPhase(const AFFINE_TRANSFORMATION& t, double range_time, double azimuth_time) const;
  // ModulateSimulatedPhase in two parts: the phases of a line's 2 N_r
  // samples, and the line times e^(-i sign phase).
  void SimulatedPhases(const SCENE_SSF& self, const AFFINE_TRANSFORMATION& t, int first_sample, int line_number,
                       float* phases) const;
  void ModulateByPhases(COMPLEX<float>* line, const float* phases, int sign) const;

  // The parallel steps of the driver over a block.
  void CenterSpectrum(SSF_BLOCK& block, const SCENE_SSF& self, float sign) const;
  void ChirpSpectrum(SSF_BLOCK& block, const SCENE_SSF& self, float sign) const;

private:
  SSF_BLOCK work_block;  // the block FilterBlocks works on, kept for the next side
  void BuildBlockManagers(const char* master_input, const SCENE_PARAMETERS& master_parameters,
                          const char* slave_input, const SCENE_PARAMETERS& slave_parameters, int file_type,
                          int sample_type, const char* master_output, const char* slave_output);
  void FillSceneRecord(XML_OUTPUT::SCENE& record, const char* output, const SCENE_SSF& scene,
                       const BLOCK_MGR_BASE<COMPLEX<float> >& manager, int first_range, int last_range,
                       int first_azimuth, int last_azimuth);
  // The mean amplitude spectrum of the central block's columns (azimuth)
  // or lines (range), smoothed into the band of the window.
  void EstimateWindow(std::vector<float>& window, const SSF_BLOCK& block, bool azimuth, double bandwidth,
                      double sampling_frequency, const char* name);
};

// A sample times the unit phasor of u radians from the shared table (the
// mask reduces the angle modulo 2 pi).
inline void RotateByTable(COMPLEX<float>& sample, float u) {
  int m;
  float s;
  if (u >= 0) {
    m = static_cast<int>(u * sin_cos_scale + 0.5) & 8191;
    s = sin_table[m];
  } else {
    m = static_cast<int>(0.5 - u * sin_cos_scale) & 8191;
    s = -sin_table[m];
  }
  const float c = cos_table[m];
  const float a = sample.re, b = sample.im;
  sample.re = a * c - b * s;
  sample.im = b * c + a * s;
}
