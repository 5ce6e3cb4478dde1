// Construction, checks, reports, classification, block geometry and the
// entry points of the spectral shift filter.
#include <unistd.h>

#include <cmath>
#include <new>
#include <stdexcept>
#include <string>

#include "annotation/xml_access.h"
#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/calbrune/block_manager_exception.h"
#include "insar/calbrune/file_description.h"
#include "insar/calbrune/pending_files.h"
#include "insar/calbrune/spectral_shift_filter.h"
#include "insar/calbrune/ssf_windows.h"
#include "insar/calbrune/support_routines.h"

using SSF_WINDOWS::nint;

namespace {

const char* const kClosing = "__________________________________________________________________________________\n";
const std::string kDashes83(83, '-');
const std::string kDashes111(111, '-');

// A title padded with "_" to 82 characters and a newline.
std::string Title(const char* text) {
  // A text longer than 82 characters is kept uncut. "Error in slave input" has 20 characters and
  // so gets 62 underscores.
  std::string t(text);
  if (t.size() < 82) t.append(82 - t.size(), '_');
  return t + "\n";
}

// One line of a failure report. The label carries its own padding, so the values line up only if
// labels of a block are kept at equal width.
struct CONDITION {
  const char* label;
  bool value;
};

// The WARN block of a failed check.
void Report(const char* title, std::initializer_list<CONDITION> lines, const char* expected = " (TRUE) \n") {
  global_log << WARNING << "\n";
  global_log << WARNING << Title(title).c_str();
  global_log << WARNING << "\n";
  // The value is followed by what it should have been, so a reader can find the failing lines of a
  // block. "true " has a trailing blank to be as wide as "false".
  for (const CONDITION& c : lines) global_log << WARNING << c.label << (c.value ? "true " : "false") << expected;
  global_log << WARNING << kClosing;
  global_log << WARNING << "\n";
}

// The conditions on a crop of a scene.
struct CROP_CHECK {
  // Kept as four separate results rather than one, so that the caller can print which of them
  // failed.
  bool range_order, azimuth_order, first_in, last_in;
  bool Passed() const { return range_order && azimuth_order && first_in && last_in; }
};

CROP_CHECK CheckCrop(const SCENE_SSF& scene, int first_range, int last_range, int first_azimuth, int last_azimuth) {
  // The order tests are strict, so a crop from 5 to 5 fails although it names one sample. Only the
  // first and the last corner are looked up in the scene.
  return {last_range > first_range, last_azimuth > first_azimuth, scene.IsSampleIn(first_range, first_azimuth),
          scene.IsSampleIn(last_range, last_azimuth)};
}

// Whether each corner of a crop of scene (first sample, last of the first
// line, last sample, first of the last line), mapped by to_other, lies in
// the other scene's times.
void CornersIn(const SCENE_SSF& scene, int first_range, int last_range, int first_azimuth, int last_azimuth,
               const AFFINE_TRANSFORMATION& to_other, const SCENE_SSF& other, bool in[4]) {
  const int corners[4][2] = {{first_range, first_azimuth},
                             {last_range, first_azimuth},
                             {last_range, last_azimuth},
                             {first_range, last_azimuth}};
  for (int i = 0; i < 4; ++i) {
    // Sample and line numbers become times of their own scene first, because the transformation
    // maps times and not indices. At a rate of 100 per second, index 50 lies 0.5 s after the first
    // time.
    const double r = corners[i][0] / scene.range_sampling_frequency + scene.first_range_time;
    const double a = corners[i][1] / scene.azimuth_sampling_frequency + scene.first_azimuth_time;
    double x, y;
    MapTimes(to_other, r, a, x, y);
    // The results keep the order of the corners table, which the lettered lines of the reports in
    // IsInitialized rely on.
    in[i] = other.IsTimeIn(x, y);
  }
}

const char* OnOff(bool v) { return v ? "Activated" : "Deactivated"; }

// Relies on a default constructed transformation being the identity. It serves as the second
// transformation of the master, whose times need no mapping before the flat earth model is
// evaluated.
AFFINE_TRANSFORMATION Identity() {
  AFFINE_TRANSFORMATION t;
  t.valid = t.CheckInitialization() == 1;
  return t;
}

}  // namespace

// The steps depend on each other: the transformations and the flat earth model are set before the
// checks that read them, ClassifyProduct may switch the filtering off before SetBlockGeometry
// sizes the blocks, and the block managers take those sizes. A failed check or a standard
// exception from the managers does not leave the constructor; it is kept in is_initialized and
// initialize_error_enum, so callers have to ask IsInitialized.
SPECTRAL_SHIFT_FILTER::SPECTRAL_SHIFT_FILTER(const char* master_input, const SCENE_PARAMETERS& master_parameters,
                                             const char* slave_input, const SCENE_PARAMETERS& slave_parameters,
                                             const COMMON_PARAMETERS& c, const float* const* simulated_phase_,
                                             const char* master_output, const char* slave_output)
    : azimuth_filtering(c.azimuth_filtering),
      range_filtering(c.range_filtering),
      spotlight_mode(c.spotlight_processing),
      adaptive_range(c.adaptive_range_filtering),
      adapt_per_line(c.adaptation_per_line),
      band_threshold(c.common_band_threshold),
      master_params(master_parameters, c.spotlight_processing),
      slave_params(slave_parameters, c.spotlight_processing),
      m_first_range(c.m_first_range),
      m_last_range(c.m_last_range),
      m_first_azimuth(c.m_first_azimuth),
      m_last_azimuth(c.m_last_azimuth),
      s_first_range(c.s_first_range),
      s_last_range(c.s_last_range),
      s_first_azimuth(c.s_first_azimuth),
      s_last_azimuth(c.s_last_azimuth),
      range_block_length(c.range_block_length),
      azimuth_block_length(c.azimuth_block_length),
      output_via_memory_mapping(c.output_via_memory_mapping),
      azimuth_security_overlap(c.azimuth_security_overlap),
      azimuth_filter_length(c.azimuth_filter_length),
      range_security_overlap(c.range_security_overlap),
      range_filter_length(c.range_filter_length),
      allow_different_sizes(c.allow_different_ssc_sizes) {
  master_to_slave.coef_range_range = c.coef_range_range;
  master_to_slave.coef_range_azimuth = c.coef_range_azimuth;
  master_to_slave.shift_range = c.shift_range;
  master_to_slave.coef_azimuth_range = c.coef_azimuth_range;
  master_to_slave.coef_azimuth_azimuth = c.coef_azimuth_azimuth;
  master_to_slave.shift_azimuth = c.shift_azimuth;
  // Each side of the mapping is tied to the first times of its own scene, taken from the
  // parameters as passed in.
  master_to_slave.t_r0 = master_parameters.first_rg_time;
  master_to_slave.t_a0 = master_parameters.first_az_time;
  master_to_slave.t_R0 = slave_parameters.first_rg_time;
  master_to_slave.t_A0 = slave_parameters.first_az_time;
  // Validity is settled before the inverse is formed. CheckInputParameters later tests the flags
  // of both directions.
  master_to_slave.valid = master_to_slave.CheckInitialization() == 1;
  slave_to_master = master_to_slave.Inverse();

  // The counts are limited to the range from 0 to the size of the coefficient arrays: a count of
  // -1 copies nothing, and a count above the size copies the whole array instead of reading past
  // its end.
  flat_model.Initialize(c.flat_early_az_time, c.flat_early_rg_time,
                        std::vector<double>(c.flat_early_coefficients.begin(),
                                            c.flat_early_coefficients.begin() +
                                                std::min<long>(std::max(c.flat_early_count, 0),
                                                               static_cast<long>(c.flat_early_coefficients.size()))),
                        c.flat_late_az_time, c.flat_late_rg_time,
                        std::vector<double>(c.flat_late_coefficients.begin(),
                                            c.flat_late_coefficients.begin() +
                                                std::min<long>(std::max(c.flat_late_count, 0),
                                                               static_cast<long>(c.flat_late_coefficients.size()))));
  simulated_phase = simulated_phase_;

  global_log << INFO << "FILTER CONSTRUCTOR : START\n";
  global_log << INFO << "\tInput Parameters Check : Start \n";
  is_initialized = CheckInputParameters(c.file_type, c.sample_type);
  global_log << INFO << "\tInput Parameters Check : End   \n";
  // Leaves before any block manager exists. FilterMaster and FilterSlave therefore test
  // IsInitialized before they dereference one.
  if (!is_initialized) return;

  // Must come before SetBlockGeometry: it can clear both filtering flags, and the overlaps, valid
  // pixels and bandwidths are derived from them.
  ClassifyProduct();
  SetBlockGeometry();

  try {
    BuildBlockManagers(master_input, master_parameters, slave_input, slave_parameters, c.file_type, c.sample_type,
                       master_output, slave_output);
  } catch (const std::exception& e) {
    global_log << WARNING << "\n";
    global_log << WARNING << kDashes83.c_str() << "\n";
    global_log << WARNING
               << "WARNING: Initialization of block management structures has failed. Exception has been generated.\n";
    global_log << WARNING << e.what() << "\n";
    global_log << WARNING << kDashes83.c_str() << "\n";
    // IsInitialized hands this code on unchanged. Both managers are dropped, even if only the
    // second one failed, so that no half-built pair remains.
    initialize_error_enum = 13;
    is_initialized = false;
    mngMaster.reset();
    mngSlave.reset();
    return;
  }
  global_log << INFO << "\tBlock Manager Init : End\n";
  global_log << INFO << "FILTER CONSTRUCTOR : END\n";
  global_log << INFO << kDashes111.c_str() << "\n";
  PrintConfiguration();
  global_log << INFO << kDashes111.c_str() << "\n";

  // Recorded after classification, so the record shows the filtering that is really applied and
  // not what was asked for.
  filtering_config.azimuthFiltering = azimuth_filtering;
  filtering_config.rangeFiltering = range_filtering;
  // The records need the number of blocks, which comes from the managers, so they can be filled
  // only once both have been initialized.
  FillSceneRecord(master_scene, master_output, master_params, *mngMaster, m_first_range, m_last_range,
                  m_first_azimuth, m_last_azimuth);
  FillSceneRecord(slave_scene, slave_output, slave_params, *mngSlave, s_first_range, s_last_range, s_first_azimuth,
                  s_last_azimuth);
}

// Creates the two managers for the sample type of the files and opens the crops. The type matters
// only here, since the rest of the class reaches the managers through BLOCK_MGR_BASE with
// COMPLEX<float>. Failures are thrown and end in the constructor's handler.
void SPECTRAL_SHIFT_FILTER::BuildBlockManagers(const char* master_input, const SCENE_PARAMETERS& mp,
                                               const char* slave_input, const SCENE_PARAMETERS& sp, int file_type,
                                               int sample_type, const char* master_output,
                                               const char* slave_output) {
  global_log << INFO << "\tBlock Manager Init : Start\n";
  global_log << INFO << "\tBlock Manager Init : Create object according to input type\n";
  if (sample_type == SAMPLE_COMPLEX_SHORT) {
    mngMaster.reset(new BLOCK_MGR<COMPLEX<short>, COMPLEX<float>, COMPLEX<short> >());
    mngSlave.reset(new BLOCK_MGR<COMPLEX<short>, COMPLEX<float>, COMPLEX<short> >());
  } else if (sample_type == SAMPLE_COMPLEX_FLOAT_2) {
    global_log << INFO << "\t - BMGs creation: BLOCK_MGR<COMPLEX<FLOAT_2>, COMPLEX<float>, COMPLEX<FLOAT_2> > \n";
    mngMaster.reset(new BLOCK_MGR<COMPLEX<FLOAT_2>, COMPLEX<float>, COMPLEX<FLOAT_2> >());
    mngSlave.reset(new BLOCK_MGR<COMPLEX<FLOAT_2>, COMPLEX<float>, COMPLEX<FLOAT_2> >());
  } else {
    // No manager for another type: construction ends as a block manager
    // failure (code 13), never with managers missing.
    global_log << WARNING << "\t - BMGs creation: Not supported data type.\n";
    throw BME_NON_IDENTIFIED("Function : SPECTRAL_SHIFT_FILTER Constructor : Not supported data type.");
  }
  global_log << INFO << "\tBlock Manager Init : Initialize block managers for file input\n";
  global_log << INFO << "\n";
  global_log << INFO << "\tA. Master . . . . . . . . . . . . . . . . . . . . . . . . . .\n";
  mngMaster->Init(master_input, master_output, azimuth_block_length, range_block_length, azimuth_overlap,
                  range_overlap, m_first_azimuth, m_first_range, m_last_azimuth - m_first_azimuth + 1,
                  m_last_range - m_first_range + 1, "linear_truncated_filter", 0, range_filter_length,
                  azimuth_filter_length, mp.kavor_valid_lines, mp.kavor_valid_samples, mp.offset_kavor_lines,
                  mp.offset_kavor_samples, file_type, output_via_memory_mapping);
  global_log << INFO << "\n";
  global_log << INFO << "\tB. Slave . . . . . . . . . . . . . . . . . . . . . . . . . .\n";
  mngSlave->Init(slave_input, slave_output, azimuth_block_length, range_block_length, azimuth_overlap, range_overlap,
                 s_first_azimuth, s_first_range, s_last_azimuth - s_first_azimuth + 1,
                 s_last_range - s_first_range + 1, "linear_truncated_filter", 0, range_filter_length,
                 azimuth_filter_length, sp.kavor_valid_lines, sp.kavor_valid_samples, sp.offset_kavor_lines,
                 sp.offset_kavor_samples, file_type, output_via_memory_mapping);
  // Only this format has its annotated sizes compared with the files; for the others the work is
  // done here.
  if (file_type != KAVOR_FORMAT) return;
  global_log << INFO << "\n";
  global_log << INFO << "\tC. KAVOR Input Files Verification . . . . . . . . . . . . . . \n";
  global_log << PARAMETER << "\t - Master : \n";
  global_log << PARAMETER << "\t\t- Parametric : * range samples : " << mp.kavor_orig_samples << "\n";
  global_log << PARAMETER << "\t\t               * azimuth lines : " << mp.kavor_orig_lines << "\n";
  global_log << PARAMETER << "\t\t- From BMG   : * range samples : " << mngMaster->GetNumberColInputData() << "\n";
  global_log << PARAMETER << "\t\t               * azimuth lines : " << mngMaster->GetNumberRowInputData() << "\n";
  global_log << PARAMETER << "\n";
  global_log << PARAMETER << "\t - Slave : \n";
  global_log << PARAMETER << "\t\t- Parametric : * range samples : " << sp.kavor_orig_samples << "\n";
  global_log << PARAMETER << "\t\t               * azimuth lines : " << sp.kavor_orig_lines << "\n";
  global_log << PARAMETER << "\t\t- From BMG   : * range samples : " << mngSlave->GetNumberColInputData() << "\n";
  global_log << PARAMETER << "\t\t               * azimuth lines : " << mngSlave->GetNumberRowInputData() << "\n";
  global_log << PARAMETER << "\n";
  // All four comparisons are made before any decision, so the report shows each of them and not
  // just the first mismatch.
  const bool a = mp.kavor_orig_samples == mngMaster->GetNumberColInputData();
  const bool b = mp.kavor_orig_lines == mngMaster->GetNumberRowInputData();
  const bool c = sp.kavor_orig_samples == mngSlave->GetNumberColInputData();
  const bool d = sp.kavor_orig_lines == mngSlave->GetNumberRowInputData();
  if (a && b && c && d) return;
  global_log << WARNING << "\n";
  global_log << WARNING << "Non correspondence of annotation and KAVOR files__________________________________\n";
  auto line = [](const char* label, bool v) { global_log << WARNING << label << (v ? "true " : "false") << " (TRUE) \n"; };
  line("\t( master_parameters.kavor_orig_samples == mngMaster->GetNumberColInputData() )  ", a);
  line("\t( master_parameters.kavor_orig_lines   == mngMaster->GetNumberRowInputData() )  ", b);
  line("\t( slave_parameters.kavor_orig_samples  == mngSlave->GetNumberColInputData()  )  ", c);
  line("\t( slave_parameters.kavor_orig_lines    == mngSlave->GetNumberRowInputData()  )  ", d);
  global_log << WARNING << kClosing;
  global_log << WARNING << "\n";
  // The constructor catches this and turns it into code 13; the managers built so far are released
  // there.
  throw BME_OPEN_FILE("Function : SPECTRAL_SHIFT_FILTER Constructor : Size of KAVOR and annotation do not match.");
}

// Copies the static facts of a scene for the XML record. The sample counts are those of the scene,
// and the crop is stored next to them with inclusive limits. A null output name is stored as an
// empty string.
void SPECTRAL_SHIFT_FILTER::FillSceneRecord(XML_OUTPUT::SCENE& record, const char* output, const SCENE_SSF& scene,
                                            const BLOCK_MGR_BASE<COMPLEX<float> >& manager, int first_range,
                                            int last_range, int first_azimuth, int last_azimuth) {
  record.name = output ? output : "";
  record.startRangeTime = scene.first_range_time;
  record.startAzimuthTime = scene.first_azimuth_time;
  record.numberRangeSamples = static_cast<std::uint32_t>(scene.range_samples);
  record.numberAzimuthSamples = static_cast<std::uint32_t>(scene.azimuth_samples);
  record.numberRangeBlocks = static_cast<std::uint32_t>(manager.GetNumberBlockCol());
  record.numberAzimuthBlocks = static_cast<std::uint32_t>(manager.GetNumberBlockRow());
  // The unsigned conversions rest on CheckInputParameters having accepted the crop before: its
  // first and last corners lie in the scene.
  record.croppedArea.firstRangeSample = static_cast<std::uint32_t>(first_range);
  record.croppedArea.lastRangeSample = static_cast<std::uint32_t>(last_range);
  record.croppedArea.firstAzimuthSample = static_cast<std::uint32_t>(first_azimuth);
  record.croppedArea.lastAzimuthSample = static_cast<std::uint32_t>(last_azimuth);
}

SPECTRAL_SHIFT_FILTER::~SPECTRAL_SHIFT_FILTER() {
  global_log << INFO << "FILTER DESTRUCTOR : START\n";
  range_spectral_window.clear();
  azimuth_spectral_window.clear();
  // The managers are released explicitly so that this happens between the two log lines and not
  // after the END message.
  mngMaster.reset();
  mngSlave.reset();
  global_log << INFO << "FILTER DESTRUCTOR : END\n";
}

// ---- checks and reports

bool SPECTRAL_SHIFT_FILTER::CheckInputParameters(int file_type, int sample_type) {
  initialize_error_enum = 0;
  if (!master_params.isCorrectlyInitialized()) {
    Report("Error in master input", {{"\tmaster_params.isCorrectlyInitialized()                ", false}});
    initialize_error_enum = 1;
    return false;
  }
  if (!slave_params.isCorrectlyInitialized()) {
    Report("Error in slave input", {{"\tslave_params.isCorrectlyInitialized()                  ", false}});
    initialize_error_enum = 2;
    return false;
  }
  if (!flat_model.isCorrectlyInitialized()) {
    Report("Error in flat earth", {{"\tflat_model.isCorrectlyInitialized()                    ", false}});
    initialize_error_enum = 3;
    return false;
  }
  // Both directions are needed: the master run maps with master_to_slave, the slave run with
  // slave_to_master. The report prints both flags to show which direction is unusable.
  if (!master_to_slave.valid || !slave_to_master.valid) {
    Report("Error in coregistration model",
           {{" master_to_slave.isCorrectlyInitialized()                ", master_to_slave.valid},
            {" slave_to_master.isCorrectlyInitialized()                ", slave_to_master.valid}});
    initialize_error_enum = 4;
    return false;
  }
  {
    const CROP_CHECK k = CheckCrop(master_params, m_first_range, m_last_range, m_first_azimuth, m_last_azimuth);
    const bool a = k.range_order, b = k.azimuth_order, c = k.first_in, d = k.last_in;
    // Only the four results in k decide. The isCorrectNumber lines in the report are additional
    // information for the reader and cannot cause a failure by themselves.
    if (!k.Passed()) {
      Report("Error in master crop coordinates",
             {{"\tisCorrectNumber(s_first_range)                          ", isCorrectNumber(s_first_range)},
              {"\tisCorrectNumber(m_first_range)                          ", isCorrectNumber(m_first_range)},
              {"\tisCorrectNumber(m_last_range)                           ", isCorrectNumber(m_last_range)},
              {"\tisCorrectNumber(m_first_azimuth)                        ", isCorrectNumber(m_first_azimuth)},
              {"\tisCorrectNumber(m_last_azimuth)                         ", isCorrectNumber(m_last_azimuth)},
              {"\t(m_last_range > m_first_range)                          ", a},
              {"\t(m_last_azimuth > m_first_azimuth)\t                 ", b},
              {"\tmaster_params.IsSampleIn(m_first_range, m_first_azimuth)", c},
              {"\tmaster_params.IsSampleIn(m_last_range, m_last_azimuth)  ", d}});
      initialize_error_enum = 5;
      return false;
    }
  }
  {
    const CROP_CHECK k = CheckCrop(slave_params, s_first_range, s_last_range, s_first_azimuth, s_last_azimuth);
    const bool a = k.range_order, b = k.azimuth_order, c = k.first_in, d = k.last_in;
    // Same test as for the master crop, against the slave's own scene, with its own code so that a
    // caller can tell which crop to correct.
    if (!k.Passed()) {
      Report("Error in slave crop coordinates",
             {{"\tisCorrectNumber(s_first_range)                          ", isCorrectNumber(s_first_range)},
              {"\tisCorrectNumber(s_last_range)                           ", isCorrectNumber(s_last_range)},
              {"\tisCorrectNumber(s_first_azimuth)                        ", isCorrectNumber(s_first_azimuth)},
              {"\tisCorrectNumber(s_last_azimuth)                         ", isCorrectNumber(s_last_azimuth)},
              {"\t(s_last_range > s_first_range)                          ", a},
              {"\t(s_last_azimuth > s_first_azimuth)                      ", b},
              {"\tslave_params.IsSampleIn(s_first_range, s_first_azimuth) ", c},
              {"\tslave_params.IsSampleIn(s_last_range, s_last_azimuth)   ", d}});
      initialize_error_enum = 6;
      return false;
    }
  }
  // A value of 0 stands for an unsupported format or type. The lines print the failure condition
  // itself, so here the expected value is FALSE, unlike in the other reports.
  if (file_type == 0 || sample_type == 0) {
    // The second line shows the data type's test under the same label.
    Report("Error in file format",
           {{"\t(f_description.file_format  == NOT_SUPPORTED_FILE_FORMAT)   ", file_type == 0},
            {"\t(f_description.file_format  == NOT_SUPPORTED_FILE_FORMAT)   ", sample_type == 0}},
           " (FALSE) \n");
    initialize_error_enum = 14;
    return false;
  }
  return true;
}

// More than a query: besides returning the constructor's result it runs the checks between the
// scenes, and it logs a report when one fails. FilterMaster and FilterSlave both call it, so the
// same report may appear again. On success code is set to 0.
bool SPECTRAL_SHIFT_FILTER::IsInitialized(int& code) {
  // Returns early because the tests below use the transformations, scenes and flat earth model,
  // which are usable only if construction succeeded.
  if (!is_initialized) {
    code = initialize_error_enum;
    return false;
  }
  if (!allow_different_sizes) {
    bool in[4];
    CornersIn(master_params, m_first_range, m_last_range, m_first_azimuth, m_last_azimuth, master_to_slave,
              slave_params, in);
    // Fails only when no corner falls into the other scene, so a partial overlap with a single
    // corner inside passes. A crop that encloses the whole other scene has all four corners
    // outside and is rejected too, unless allow_different_sizes skips the test.
    if (!(in[0] || in[1] || in[2] || in[3])) {
      Report("Error Master Crop out of Slave", {{"\tslave_params.IsTimeIn(ra_sl_A, az_sl_A)                ", in[0]},
                                                {"\tslave_params.IsTimeIn(ra_sl_B, az_sl_B)                ", in[1]},
                                                {"\tslave_params.IsTimeIn(ra_sl_C, az_sl_C)                ", in[2]},
                                                {"\tslave_params.IsTimeIn(ra_sl_D, az_sl_D)                ", in[3]}});
      code = 7;
      return false;
    }
    // The same test from the slave's side. The array is filled anew, so the master's results are
    // gone from here on.
    CornersIn(slave_params, s_first_range, s_last_range, s_first_azimuth, s_last_azimuth, slave_to_master,
              master_params, in);
    if (!(in[0] || in[1] || in[2] || in[3])) {
      Report("Error Slave Crop ouf of Master", {{"\tmaster_params.IsTimeIn(ra_ma_E, az_ma_E)                ", in[0]},
                                                {"\tmaster_params.IsTimeIn(ra_ma_F, az_ma_F)                ", in[1]},
                                                {"\tmaster_params.IsTimeIn(ra_ma_G, az_ma_G)                ", in[2]},
                                                {"\tmaster_params.IsTimeIn(ra_ma_H, az_ma_H)                ", in[3]}});
      code = 8;
      return false;
    }
  }
  // Each scene's Doppler annotation is tested against its own azimuth crop, as the common band is
  // computed from the centroids of both scenes.
  if (!master_params.IsDopplerAnnotationCorrectForCrop(m_first_azimuth, m_last_azimuth)) {
    Report("Master Doppler Annotation",
           {{"\tmaster_params.IsDopplerAnnotationCorrectForCrop(m_first_azimuth, m_last_azimuth)  ", false}});
    code = 9;
    return false;
  }
  if (!slave_params.IsDopplerAnnotationCorrectForCrop(s_first_azimuth, s_last_azimuth)) {
    Report("Slave Doppler Annotation",
           {{"\tslave_params.IsDopplerAnnotationCorrectForCrop(s_first_azimuth, s_last_azimuth)  ", false}});
    code = 10;
    return false;
  }
  // The flat earth times are compared with the master crop only, since the model is evaluated in
  // master times; slave positions are mapped by slave_to_master first. The early and the late time
  // have separate codes.
  if (!master_params.IsEarlyAzimuthForCrop(flat_model.GetEarlyAzimuthTime(), m_first_azimuth, m_last_azimuth)) {
    Report("Early azimuth Flat Earth description",
           {{"\tmaster_params.IsEarlyAzimuthForCrop(flat_model.GetEarlyAzimuthTime(), m_first_azimuth, "
             "m_last_azimuth)  ",
             false}});
    code = 11;
    return false;
  }
  if (!master_params.IsLateAzimuthForCrop(flat_model.GetLateAzimuthTime(), m_first_azimuth, m_last_azimuth)) {
    Report("Late azimuth Flat Earth description",
           {{"\tmaster_params.IsLateAzimuthForCrop(flat_model.GetLateAzimuthTime(),   m_first_azimuth, "
             "m_last_azimuth) ",
             false}});
    code = 12;
    return false;
  }
  code = 0;
  return true;
}

// Prints the values in force, not those requested: it is called after classification and block
// geometry, so flags, block lengths and filter lengths may differ from the input parameters.
void SPECTRAL_SHIFT_FILTER::PrintConfiguration() const {
  global_log << INFO << "SPECTRAL SHIFT FILTER CONFIGURATION\n";
  global_log << INFO << "\n";
  global_log << INFO << "A. CONFIGURATION FLAGS\n";
  global_log << INFO << "\t- Azimuth filtering           : " << OnOff(azimuth_filtering) << "\n";
  global_log << INFO << "\t- Range filtering             : " << OnOff(range_filtering) << "\n";
  global_log << INFO << "\t- Acquisition mode            : " << (spotlight_mode ? "Spotlight" : "Stripmap") << "\n";
  global_log << INFO << "\t- Range filtering             : " << (adaptive_range ? "Adaptive" : "Standard") << "\n";
  global_log << INFO << "\t- Adapt parameters pro line   : " << OnOff(adapt_per_line) << "\n";
  global_log << INFO << "\t- Band. threshold for proc.   : " << band_threshold << "\n";
  global_log << INFO << "\n";
  global_log << INFO << "B. BLOCK CONFIGURATION\n";
  global_log << INFO << "\t- Range block      : " << range_block_length << " (overlap: " << range_overlap
             << " from " << range_filter_length << " and " << range_security_overlap << " )\n";
  global_log << INFO << "\t- Azimuth block    : " << azimuth_block_length << " (overlap: " << azimuth_overlap
             << " from " << azimuth_filter_length << " and " << azimuth_security_overlap << " )\n";
  global_log << INFO << "\n";
  global_log << INFO << "C. MASTER SCENE\n";
  master_params.Print();
  global_log << INFO << "\n";
  global_log << INFO << "D. SLAVE SCENE\n";
  slave_params.Print();
  global_log << INFO << "\n";
  global_log << INFO << "E. MASTER SUBSECTION TO FILTER \n";
  global_log << INFO << "\t- Range   : " << m_first_range << " ... " << m_last_range << "\n";
  global_log << INFO << "\t- Azimuth : " << m_first_azimuth << " ... " << m_last_azimuth << "\n";
  global_log << INFO << "\n";
  global_log << INFO << "F. SLAVE SUBSECTION TO FILTER \n";
  global_log << INFO << "\t- Range   : " << s_first_range << " ... " << s_last_range << "\n";
  global_log << INFO << "\t- Azimuth : " << s_first_azimuth << " ... " << s_last_azimuth << "\n";
  global_log << INFO << "\n";
  global_log << INFO << "G. CO-REGISTRATION -> MASTER TO SLAVE\n";
  master_to_slave.Print();
  global_log << INFO << "\n";
  global_log << INFO << "H. CO-REGISTRATION -> SLAVE TO MASTER\n";
  slave_to_master.Print();
  global_log << INFO << "\n";
  global_log << INFO << "I. FLAT EARTH MODEL\n";
  flat_model.Print();
  global_log << INFO << "\n";
}

// Reports failure by returning false and a log block; the catch-all below keeps exceptions from
// reaching the caller. A null name is treated as an empty one.
bool SPECTRAL_SHIFT_FILTER::WriteXmlOutput(const char* file_name) const {
  const std::string name = file_name ? file_name : "";
  // Written beside the target and renamed onto it whole: a failure or a
  // signal leaves the older record, if any.
  std::string temp;
  try {
    XML_OUTPUT record;
    record.blockConfig = block_config;
    record.filteringConfig = filtering_config;
    record.master = master_scene;
    record.slave = slave_scene;
    const std::string target = ResolvedTarget(name);
    const int fd = CreatePendingBeside(target, temp);
    if (fd < 0) throw ERROR_CAN_NOT_CREATE_FILE();
    // The descriptor only served to create the file; the XML writer opens it again by name.
    close(fd);
    {
      // The inner scope ends the writer's life before CommitPending renames the file, so the
      // rename does not happen while the writer still holds it.
      XML_ACCESS out(temp.c_str(), true);
      out.write_node(record.Write(nullptr, false), true);
    }
    if (!CommitPending(temp, target)) throw ERROR_CAN_NOT_WRITE_FILE();
    return true;
  } catch (...) {
    // An empty name means the failure came before a pending file was created, so there is nothing
    // to remove. The throws above lead here as well, which keeps the clean-up in one place.
    if (!temp.empty()) RemovePending(temp);
    const std::string dashes(87, '-');
    global_log << WARNING << "\n";
    global_log << WARNING << dashes.c_str() << "\n";
    global_log << WARNING << "WARNING: Error during the generation of the xml output file :: " << name.c_str() << "\n";
    global_log << WARNING << dashes.c_str() << "\n";
    return false;
  }
}

// The valid pixels count from the start of the master crop, and the bandwidths are those at its
// centre. SetBlockGeometry computes them, so they are known before any image is filtered.
SSF_OUTPUT_PARAMETERS SPECTRAL_SHIFT_FILTER::GetOutputParameters() const {
  SSF_OUTPUT_PARAMETERS p;
  p.first_range_valid_pixel = first_range_valid_pixel;
  p.last_range_valid_pixel = last_range_valid_pixel;
  p.first_azimuth_valid_pixel = first_azimuth_valid_pixel;
  p.last_azimuth_valid_pixel = last_azimuth_valid_pixel;
  p.azimuth_bandwidth_in_center = azimuth_bandwidth_in_center;
  p.range_bandwidth_in_center = range_bandwidth_in_center;
  return p;
}

// ---- classification and block geometry

void SPECTRAL_SHIFT_FILTER::ClassifyProduct() {
  const AFFINE_TRANSFORMATION identity = Identity();
  const int pc = nint((m_first_range + m_last_range) / 2.0), qc = nint((m_first_azimuth + m_last_azimuth) / 2.0);
  double shift, br, ba, relative;
  int k;
  // Range takes the identity first and azimuth takes it second, following the parameter order of
  // the two methods. Both calls see the scenes from the master's side, with the sign 1.
  ComputeRangeCommonBand(master_params, slave_params, identity, master_to_slave, pc, qc, 1, shift, k, br, relative,
                         nullptr);
  ComputeAzimuthCommonBand(master_params, slave_params, master_to_slave, identity, pc, qc, 1, shift, k, ba,
                           relative, nullptr);
  // The narrower scene sets the scale, as the common band cannot be expected to exceed it: 100 and
  // 150 MHz with a threshold of 0.3 require 30 MHz.
  const double tr = std::min(master_params.range_bandwidth, slave_params.range_bandwidth) * band_threshold;
  const double ta = std::min(master_params.azimuth_bandwidth, slave_params.azimuth_bandwidth) * band_threshold;
  // One insufficient direction is enough to go on to the lines below, so a good azimuth overlap
  // does not save a poor range overlap.
  if (!(IsGreaterTruncated(tr, br, 31) || IsGreaterTruncated(ta, ba, 31))) return;
  azimuth_filtering = false;
  range_filtering = false;
  const char* const dashes =
      "\t----------------------------------------------------------------------------------\n";
  global_log << WARNING << "\n";
  global_log << WARNING << dashes;
  global_log << WARNING << "\t  Product has been classified as EXPERIMENTAL                                     \n";
  global_log << WARNING << dashes;
  global_log << WARNING << "\n";
  global_log << WARNING << "\t\t Overall relative band threshold     : " << band_threshold << "\n";
  global_log << WARNING << "\t\t Range Common Band at Image Center   : " << br / 1000000 << " MHz\n";
  global_log << WARNING << "\t\t  - applied threshold  value         : " << tr / 1000000 << " MHz\n";
  global_log << WARNING << "\t\t Azimuth Common Band at Image Center : " << ba << " Hz\n";
  global_log << WARNING << "\t\t  - applied threshold  value         : " << ta << " Hz\n";
  global_log << WARNING << "\n";
  global_log << WARNING << "\t\t No filtering will be performed, only cropping operation \n";
  global_log << WARNING << dashes;
  global_log << WARNING << "\n";
}

namespace {

// One direction of the block geometry (range: widths; azimuth: heights).
void DirectionGeometry(bool filtering, bool other_filtering, bool adapt_per_line, int& length, int& overlap,
                       int filter_length, int security, int max_extent, int min_extent) {
  // A block longer than the larger crop would bring nothing, so it is cut to that extent. A length
  // of 0 or less passes through and is replaced by 4096 further down.
  length = std::min(length, max_extent);
  if (filtering) {
    // The block covers the whole extent, so no neighbour has to be joined and the security margin
    // is left out. The length grows by the filter's run-in on both sides: an extent of 1000 and a
    // filter of 17 give an overlap of 16 and a length of 1032.
    if (length == max_extent) {
      overlap = filter_length - 1;
      length += 2 * (filter_length - 1);
    } else {
      // With several blocks the margin is added: a filter of 17 and a margin of 10 give an overlap
      // of 26.
      overlap = filter_length - 1 + security;
    }
    // The search for a good transform length may go up to a tenth above the needed one, so 1032
    // allows lengths up to 1135.
    length = length > 0 ? FindGoodFFTLength(length, nint(1.1 * length), 1) : 4096;
    // A block must hold at least its two overlaps. A length of 64 with an overlap of 40 is raised
    // to 80 or a good length just above.
    if (length < 2 * overlap) length = FindGoodFFTLength(2 * overlap, nint(1.1 * 2 * overlap), 1);
  } else {
    // A direction that is not filtered needs an overlap only if the other one is filtered without
    // adaptation per line, where a whole block shares one filter, and if the block is shorter than
    // the smaller extent. In the other cases the overlap is 0.
    const int extra = other_filtering && !adapt_per_line && length < min_extent ? security : 0;
    overlap = extra;
    if (length == max_extent) length += 2 * extra;
    if (length <= 0) length = 4096;
    if (length < 2 * extra) length = 2 * extra;
  }
}

}  // namespace

// Fixes the block sizes, valid pixels and central bandwidths. It changes the lengths that
// BuildBlockManagers passes on and that the filter design uses as transform sizes, so it has to
// run before both.
void SPECTRAL_SHIFT_FILTER::SetBlockGeometry() {
  // Makes the length odd, so that the filter has a middle and half of length - 1 is whole: 16
  // becomes 17, and 17 stays 17.
  range_filter_length = range_filter_length - range_filter_length % 2 + 1;
  azimuth_filter_length = azimuth_filter_length - azimuth_filter_length % 2 + 1;
  const int wm = m_last_range - m_first_range + 1, ws = s_last_range - s_first_range + 1;
  const int hm = m_last_azimuth - m_first_azimuth + 1, hs = s_last_azimuth - s_first_azimuth + 1;
  DirectionGeometry(range_filtering, azimuth_filtering, adapt_per_line, range_block_length, range_overlap,
                    range_filter_length, range_security_overlap, std::max(wm, ws), std::min(wm, ws));
  DirectionGeometry(azimuth_filtering, range_filtering, adapt_per_line, azimuth_block_length, azimuth_overlap,
                    azimuth_filter_length, azimuth_security_overlap, std::max(hm, hs), std::min(hm, hs));
  // Stored after DirectionGeometry has adjusted them, so the XML record holds the sizes actually
  // used.
  block_config.rangeSize = static_cast<std::uint32_t>(range_block_length);
  block_config.rangeOverlap = static_cast<std::uint32_t>(range_overlap);
  block_config.azimuthSize = static_cast<std::uint32_t>(azimuth_block_length);
  block_config.azimuthOverlap = static_cast<std::uint32_t>(azimuth_overlap);

  // Filtering spoils half a filter length at each edge of the crop. With a filter of 17 and a crop
  // of 1000 samples the valid pixels run from 8 to 991, counted from the crop's start; without
  // filtering they run from 0 to 999.
  first_range_valid_pixel = range_filtering ? (range_filter_length - 1) / 2 : 0;
  last_range_valid_pixel = (m_last_range - m_first_range) - first_range_valid_pixel;
  first_azimuth_valid_pixel = azimuth_filtering ? (azimuth_filter_length - 1) / 2 : 0;
  last_azimuth_valid_pixel = (m_last_azimuth - m_first_azimuth) - first_azimuth_valid_pixel;

  const AFFINE_TRANSFORMATION identity = Identity();
  const int pc = nint((m_first_range + m_last_range) / 2.0), qc = nint((m_first_azimuth + m_last_azimuth) / 2.0);
  double shift, br, ba, relative;
  int k;
  ComputeRangeCommonBand(master_params, slave_params, identity, master_to_slave, pc, qc, 1, shift, k, br, relative,
                         nullptr);
  ComputeAzimuthCommonBand(master_params, slave_params, master_to_slave, identity, pc, qc, 1, shift, k, ba,
                           relative, nullptr);
  // A direction that is not filtered keeps the full bandwidth of the master, so the common band is
  // reported only where a filter reduces the spectrum to it.
  range_bandwidth_in_center = range_filtering ? br : master_params.range_bandwidth;
  azimuth_bandwidth_in_center = azimuth_filtering ? ba : master_params.azimuth_bandwidth;
}

// ---- entry points

namespace {

// Codes of the filtering calls, a separate set from those of IsInitialized. The same number means
// different things in the two, so they must not be mixed.
enum { CALCULATE_INITIALIZATION = 1, CALCULATE_MEMORY = 2, CALCULATE_BLOCK_MANAGER = 3, CALCULATE_OTHER = 4 };

// Runs a filtering side, turning standard exceptions into codes with their
// log blocks; other thrown objects pass.
template <class RUN>
bool Guarded(const char* side, bool master, int& code, RUN run) {
  try {
    run();
    return true;
  } catch (const std::bad_alloc& e) {
    global_log << WARNING << kDashes83.c_str() << "\n";
    global_log << WARNING << side;
    global_log << WARNING << "ERROR::Dynamic memory allocation has failed (bad_alloc)::" << e.what() << ".\n";
    global_log << WARNING << kDashes83.c_str() << "\n";
    code = CALCULATE_MEMORY;
  } catch (const BLOCK_MANAGER_EXCEPTION& e) {
    // A block manager failure is logged as information for the master but as a warning for the
    // slave. The returned code is the same for both.
    const LOGGING_LEVEL_T level = master ? INFO : WARNING;
    global_log << level << kDashes83.c_str() << "\n";
    global_log << level << side;
    global_log << level << e.what() << ".\n";
    global_log << level << kDashes83.c_str() << "\n";
    code = CALCULATE_BLOCK_MANAGER;
  } catch (const std::exception& e) {
    global_log << WARNING << kDashes83.c_str() << "\n";
    global_log << WARNING << side;
    global_log << WARNING << "ERROR::Non identified error::" << e.what() << ".\n";
    global_log << WARNING << kDashes83.c_str() << "\n";
    code = CALCULATE_OTHER;
  }
  return false;
}

}  // namespace

// Writes the filtered master up to the point where only its final name is missing; CommitImages
// gives it that. An initialization failure is returned as CALCULATE_INITIALIZATION, while the
// detailed code stays in init_code.
bool SPECTRAL_SHIFT_FILTER::FilterMaster(int& code) {
  global_log << INFO << "FILTER MASTER : START\n";
  global_log << INFO << "\n";
  int init_code;
  if (!IsInitialized(init_code)) {
    global_log << WARNING << kDashes83.c_str() << "\n";
    global_log << WARNING << "WARNING: Initialization has not been properly performed. No filtering performed.\n";
    global_log << WARNING << kDashes83.c_str() << "\n";
    global_log << INFO << "FILTER MASTER : END\n";
    global_log << INFO << "\n";
    global_log << WARNING << kDashes83.c_str() << "\n";
    code = CALCULATE_INITIALIZATION;
    return false;
  }
  const bool done = Guarded("MASTER FILTERING\n", true, code, [&] {
    const AFFINE_TRANSFORMATION identity = Identity();
    // The order matters: the calibration measures the energy of the spectral windows, and the
    // blocks are filtered with the calibration factors. Complete comes last, after all blocks have
    // been handled.
    InitializeSpectralWindows(*mngMaster, master_params, 0, 0);
    InitializeCalibration(master_params, slave_params, master_to_slave, identity, 1);
    FilterBlocks(*mngMaster, master_params, slave_params, master_to_slave, identity, range_calibration,
                 azimuth_calibration, 1, code, 0, 0, master_scene);
    mngMaster->Complete();
  });
  if (!done) return false;
  global_log << INFO << "FILTER MASTER : END\n";
  global_log << INFO << "\n";
  global_log << INFO << kDashes83.c_str() << "\n";
  // Set here because code was also passed to FilterBlocks; after a successful run the caller gets
  // 0.
  code = 0;
  return true;
}

// Mirrors FilterMaster with the scenes exchanged and the sign -1. It overwrites the calibration
// factors, so it must not start before the master's blocks are done.
bool SPECTRAL_SHIFT_FILTER::FilterSlave(int& code) {
  global_log << INFO << "FILTER SLAVE : START\n";
  global_log << INFO << "\n";
  int init_code;
  if (!IsInitialized(init_code)) {
    global_log << WARNING << "\tWARNING: Initialization has not been properly performed. No filtering performed.\n";
    global_log << WARNING << kDashes83.c_str() << "\n";
    global_log << WARNING << "FILTER SLAVE : END\n";
    global_log << WARNING << "\n";
    global_log << WARNING << kDashes83.c_str() << "\n";
    code = CALCULATE_INITIALIZATION;
    return false;
  }
  const bool done = Guarded("SLAVE FILTERING\n", false, code, [&] {
    InitializeSpectralWindows(*mngSlave, slave_params, 0, 0);
    // Both transformations are slave_to_master: the other scene is the master, and the flat earth
    // model is evaluated in master times too.
    InitializeCalibration(slave_params, master_params, slave_to_master, slave_to_master, -1);
    FilterBlocks(*mngSlave, slave_params, master_params, slave_to_master, slave_to_master, range_calibration,
                 azimuth_calibration, -1, code, 0, 0, slave_scene);
    mngSlave->Complete();
  });
  if (!done) return false;
  global_log << INFO << "FILTER SLAVE : END\n";
  global_log << INFO << kDashes83.c_str() << "\n";
  code = 0;
  return true;
}

// The slave is not started if the master fails, and code then holds the master's error.
bool SPECTRAL_SHIFT_FILTER::WriteImages(int& code) { return FilterMaster(code) && FilterSlave(code); }

// Call it only after WriteImages has returned true: the managers are used without a check that
// they exist, and their images must be complete. The master is committed first, and a failure
// there leaves the slave uncommitted.
bool SPECTRAL_SHIFT_FILTER::CommitImages(int& code) {
  if (!Guarded("MASTER FILTERING\n", true, code, [&] { mngMaster->Commit(); })) return false;
  return Guarded("SLAVE FILTERING\n", false, code, [&] { mngSlave->Commit(); });
}

bool SPECTRAL_SHIFT_FILTER::Filter(int& code) {
  // The images take their names together, once both are written and
  // synced: a failed slave leaves no master filtered alone.
  return WriteImages(code) && CommitImages(code);
}
