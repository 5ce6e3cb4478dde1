/*
 * Fills an order record from a parameter pool, key by key under a prefix, and stops with
 * ERROR_PARAMETER at a text that is not among its key's accepted values. The order type is read
 * first because it decides which groups of keys follow; directories and input paths come last.
 * OrderInputs turns the type and the calibration flag into the list of inputs, so both must be set
 * before it is called. The customer order part can also be written back to a pool, and two helpers
 * take or mask the four characters behind a marker in a text.
 */
#include "insar/sendoval/order_info.h"

#include <cstring>
#include <string>

#include "base/frame/logging.h"
#include "base/types/path_utils.h"
#include "insar/sendoval/order_common.h"

using namespace order_detail;

namespace {

// The PoolType id of pools that keep the customer order's names as written.
const int RBN_POOL_KIND = 3;

// The accepted values of a text key and the line that lists them.
struct CHOICES {
  // Ends with a nullptr, the only stop of the loop in CheckChoice; a list without it would be read
  // past its end.
  const char* const* values;
  const char* valid_line;
};

const char* const satellites[] = {"QMA", "ERS", "ALOS", "ENV", "SEN", "RSAT", "CSK", nullptr};
const char* const polarisations[] = {"HH", "HV", "VV", "VH", nullptr};
const char* const import_polarisations[] = {"HH", "HV", "VV", "VH", "ALL", nullptr};
const char* const yes_no[] = {"yes", "no", nullptr};
const char* const coregistrations[] = {"ps", "signal", "esd", nullptr};
const char* const mapping_formats[] = {"matrix", "polynomial", nullptr};
const char* const mapping_adjustments[] = {"offset", "afine", "polynomial", nullptr};
const char* const selections[] = {"manual", "automatic", nullptr};
const char* const coordinates[] = {"radar", "utm", nullptr};
const char* const inversions[] = {"single", "block", nullptr};
const char* const sparsify_modes[] = {"standard", "adaptive", nullptr};
const char* const deformation_models[] = {"cosine", "cross",     "cubic",     "doppler", "linear",
                                          "master_aps", "quadratic", "sinusoid", nullptr};

const CHOICES satellite_choices = {satellites, "Valid values  : {QMA|ERS|ALOS|ENV|SEN|RSAT|CSK}\n"};
const CHOICES polarisation_choices = {polarisations, "Valid values  : {HH|HV|VV|VH}\n"};
// The listed line stays the one of the other orders.
const CHOICES import_polarisation_choices = {import_polarisations, "Valid values  : {HH|HV|VV|VH}\n"};
const CHOICES yes_no_choices = {yes_no, "Valid values  : {yes|no}\n"};
const CHOICES coregistration_choices = {coregistrations, "Valid values  : {ps|signal|esd}\n"};
const CHOICES mapping_format_choices = {mapping_formats, "Valid values  : {matrix|polynomial}\n"};
const CHOICES mapping_adjustment_choices = {mapping_adjustments,
                                            "Valid values  : {offset|afine|polynomial}\n"};
const CHOICES selection_choices = {selections, "Valid values  : {manual|automatic}\n"};
const CHOICES coordinate_choices = {coordinates, "Valid values  : {radar|utm}\n"};
const CHOICES inversion_choices = {inversions, "Valid values  : {single|block}\n"};
const CHOICES sparsify_choices = {sparsify_modes, "Valid values  : {standard|adaptive}\n"};
const CHOICES deformation_choices = {
    deformation_models,
    "Valid values  : {cosine|cross|cubic|doppler|linear|master_aps|quadratic|sinusoid}\n"};

// The key arrives without its prefix, so the message shows "polarisation" rather than the full
// pool key. It never returns, which lets CheckChoice end with this call.
[[noreturn]] void RefuseValue(const char* key, const char* value, const CHOICES& choices) {
  global_log << ALARM << "Wrong value of input parameters " << key << " : " << value << "\n";
  global_log << ALARM << choices.valid_line;
  throw ERROR_PARAMETER();
}

// The comparison is exact and case-sensitive: "HH" passes, "hh" is refused.
void CheckChoice(const char* key, const STRING& value, const CHOICES& choices) {
  for (const char* const* v = choices.values; *v != nullptr; ++v)
    if (std::strcmp(value.data, *v) == 0) return;
  RefuseValue(key, value.data, choices);
}

void ReadChoice(PARAMETER_POOL& pool, const STRING& prefix, const char* name, STRING& target,
                const CHOICES& choices) {
  KEY key(prefix, name);
  // Read into a local and checked first, so a refused value never reaches the target, which keeps
  // what it held.
  STRING value;
  pool.Read_STR(key.text, value);
  CheckChoice(name, value, choices);
  target = value;
}

void ReadYesNo(PARAMETER_POOL& pool, const STRING& prefix, const char* name, bool& flag) {
  STRING value;
  ReadChoice(pool, prefix, name, value, yes_no_choices);
  // Only "yes" or "no" get past ReadChoice, so anything that is not "yes" here is "no".
  flag = std::strcmp(value.data, "yes") == 0;
}

void ReadText(PARAMETER_POOL& pool, const STRING& prefix, const char* name, STRING& target) {
  pool.Read_STR(KEY(prefix, name).text, target);
}

// Customer order texts are optional: without the key the target keeps its value. For a pool of
// kind 3 the prefix and the mixed-case name are joined with nothing between them, so "HVK" and
// "AssocName" look up "HVKAssocName"; for other kinds the name is first converted by
// CamelCaseToUnderscore and then put under the prefix by MakeParameterKey.
void ReadCustomerOrderKey(PARAMETER_POOL& pool, const STRING& prefix, const char* mixed_case,
                          STRING& target) {
  char key[PARAMETER_POOL::KEY_SIZE + 4];
  if (pool.kind == RBN_POOL_KIND)
    CopyParameterKey(key, (std::string(prefix.data) + mixed_case).c_str());
  else
    MakeParameterKey(key, prefix.data, CamelCaseToUnderscore(STRING(mixed_case)).data);
  if (pool.KeyExists(key)) pool.Read_STR(key, target);
}

}  // namespace

void CUSTOMER_ORDER_INFO::ReadFromParameterPool(PARAMETER_POOL& pool, const STRING& prefix) {
  ReadCustomerOrderKey(pool, prefix, "AcquisitionOrderId", acquisition_order_id);
  ReadCustomerOrderKey(pool, prefix, "AssocName", assoc_name);
  ReadCustomerOrderKey(pool, prefix, "CustomerOrderItemId", customer_order_item_id);
  ReadCustomerOrderKey(pool, prefix, "CustomerOrderId", customer_order_id);
  ReadCustomerOrderKey(pool, prefix, "CustomerOrderName", customer_order_name);
}

void CUSTOMER_ORDER_INFO::WriteToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool,
                                               const STRING& prefix) const {
  const std::pair<const char*, const STRING*> texts[] = {
      {"customer_order_item_id", &customer_order_item_id}, {"customer_order_id", &customer_order_id},
      {"customer_order_name", &customer_order_name},       {"assoc_name", &assoc_name},
      {"acquisition_order_id", &acquisition_order_id}};
  // A text whose size is 1 or less is skipped, so the pool's entry for it is left alone.
  for (const auto& t : texts)
    if (t.second->size > 1) pool.Change_STR(KEY(prefix, t.first).text, *t.second);
}

// These are the types whose OrderInputs list starts with the slc directory; a PSI order starts
// from a stack instead and reads neither satellite nor polarisation.
bool ORDER_INFO::IsSceneOrder() const {
  return order_type.id == IMPORT || order_type.id == INSAR || order_type.id == INSAR_PSI;
}

// Values are stored as they are read, so an exception midway leaves the record partly filled. Keys
// of a group that the order type does not have are not looked up, and their members keep their
// earlier values.
void ORDER_INFO::ReadFromParameterPool(PARAMETER_POOL& pool, const STRING& prefix) {
  order_type.ReadFromParameterPool(pool, prefix);
  customer_order.ReadFromParameterPool(pool, prefix);
  ReadText(pool, prefix, "user_email", user_email);

  if (IsSceneOrder()) {
    ReadChoice(pool, prefix, "satellite_id", satellite_id, satellite_choices);
    ReadChoice(pool, prefix, "polarisation", polarisation,
               order_type.id == IMPORT ? import_polarisation_choices : polarisation_choices);
  }

  if (order_type.HasInsarProcessing()) {
    ReadYesNo(pool, prefix, "perform_oversampling", perform_oversampling);
    // Without oversampling the two factors are not read and keep their values.
    if (perform_oversampling) {
      pool.Read_FLT_6(KEY(prefix, "oversampling_factor_range").text, oversampling_factor_range);
      pool.Read_FLT_6(KEY(prefix, "oversampling_factor_azimuth").text, oversampling_factor_azimuth);
    }
    ReadYesNo(pool, prefix, "perform_master_selection", perform_master_selection);
    // The master orbit is needed only when the order does not ask for a master selection.
    if (!perform_master_selection)
      pool.Read_INT_32(KEY(prefix, "master_absolute_orbit").text, master_absolute_orbit);
    ReadChoice(pool, prefix, "coregistration_mode", coregistration_mode, coregistration_choices);
    ReadChoice(pool, prefix, "mapping_format", mapping_format, mapping_format_choices);
    ReadChoice(pool, prefix, "mapping_adjustment", mapping_adjustment, mapping_adjustment_choices);
    ReadYesNo(pool, prefix, "perform_rg_spectral_filter", range_spectral_filter);
    ReadYesNo(pool, prefix, "perform_az_spectral_filter", azimuth_spectral_filter);
    // The keys and the targets below are paired by index, so a change to one array needs the same
    // change at the same place in the other.
    const char* const factor_keys[] = {"mul_factor_range", "mul_factor_azimuth", "sub_factor_range",
                                       "sub_factor_azimuth"};
    int* const factors[] = {&multilook_factor_range, &multilook_factor_azimuth,
                            &subsampling_factor_range, &subsampling_factor_azimuth};
    // The four factors are taken together or not at all: with three of the four keys present,
    // factors_given ends false and none of them is read.
    factors_given = true;
    for (const char* k : factor_keys) factors_given = factors_given && pool.KeyExists(KEY(prefix, k).text);
    if (factors_given)
      for (int i = 0; i < 4; ++i) pool.Read_INT_32(KEY(prefix, factor_keys[i]).text, *factors[i]);
    // This key and the next are optional; a missing one leaves its flag as it was, while a present
    // one must still be "yes" or "no".
    if (pool.KeyExists(KEY(prefix, "perform_geodetic_corrections").text))
      ReadYesNo(pool, prefix, "perform_geodetic_corrections", geodetic_corrections);
    if (pool.KeyExists(KEY(prefix, "perform_deltak_iono").text))
      ReadYesNo(pool, prefix, "perform_deltak_iono", deltak_ionosphere);
  }

  if (order_type.HasPsiProcessing()) {
    ReadYesNo(pool, prefix, "baseline_error_compensation", baseline_error_compensation);
    ReadChoice(pool, prefix, "region_of_interest", region_of_interest, selection_choices);
    ReadChoice(pool, prefix, "select_reference_point", reference_point_selection, selection_choices);
    ReadChoice(pool, prefix, "network_inversion_coords", network_inversion_coords, coordinate_choices);
    ReadChoice(pool, prefix, "network_inversion_mode", network_inversion_mode, inversion_choices);
    pool.Read_INT_32(KEY(prefix, "block_processing_size").text, block_processing_size);
    pool.Read_FLT_15(KEY(prefix, "block_processing_overlap").text, block_processing_overlap);
    ReadChoice(pool, prefix, "sparsify_mode", sparsify_mode, sparsify_choices);
    pool.Read_INT_32(KEY(prefix, "sparsify_cell_size").text, sparsify_cell_size);
    // The density belongs to the adaptive mode alone, so sparsify_mode has to be read before this
    // test.
    if (std::strcmp(sparsify_mode.data, "adaptive") == 0)
      pool.Read_FLT_6(KEY(prefix, "sparsify_density").text, sparsify_density);
    // The models are collected in a local array and stored only after each has passed the check
    // and the list has proved not to be empty.
    ARRAY<STRING> models;
    pool.Read_STR_V(KEY(prefix, "deformation_model").text, models);
    for (int i = models.GetFirst(); i <= models.GetLast(); ++i)
      CheckChoice("deformation_model", models[i], deformation_choices);
    // A PSI order estimates at least one model; the summary and the chain
    // take the first.
    if (models.GetSize() == 0) RefuseValue("deformation_model", "(no model)", deformation_choices);
    // Inside this method the name means the member, which hides the file's list of accepted
    // models; deformation_choices still points to that list.
    deformation_models = models;
    ReadYesNo(pool, prefix, "deformation_calibration", deformation_calibration);
  }

  ReadText(pool, prefix, "working_directory", working_directory);
  ReadText(pool, prefix, "output_directory", output_directory);
  ReadText(pool, prefix, "status_file", status_file);

  // Has to follow the reading of deformation_calibration, which decides whether the calibration
  // table is in the list. Each entry names its own member, so the text read under its key lands
  // there. For SIMU_PSI and MONITOR the call throws, after the keys above have been read.
  for (const ORDER_INPUT* input : OrderInputs(*this)) ReadText(pool, prefix, input->key, this->*input->member);
}

namespace order_detail {

std::vector<const ORDER_INPUT*> OrderInputs(const ORDER_INFO& order) {
  // The entries are static because the returned vector holds only pointers to them; they stay
  // valid after the call, and callers must not delete them.
  static const ORDER_INPUT slcs = {&ORDER_INFO::input_slcs_directory, "input_slcs_directory",
                                   "INPUT_SLCS_DIRECTORY", false, "input slc directory"};
  static const ORDER_INPUT calibration = {&ORDER_INFO::input_calibration_table, "input_calibration_table",
                                          "INPUT_CALIBRATION_TABLE", true, "input calibration table"};
  static const ORDER_INPUT stack = {&ORDER_INFO::input_stack, "input_stack", "INPUT_STACK", false,
                                    "input stack"};
  static const ORDER_INPUT insar_dem = {&ORDER_INFO::input_insar_dem, "input_insar_dem", "INPUT_INSAR_DEM",
                                        false, "input insar dem"};
  static const ORDER_INPUT atmo_dem = {&ORDER_INFO::input_atmo_dem, "input_atmo_dem", "INPUT_ATMO_DEM", false,
                                       "input atmo dem"};
  std::vector<const ORDER_INPUT*> inputs;
  switch (order.order_type.id) {
    case IMPORT:
    case INSAR:
      inputs = {&slcs};
      break;
    case INSAR_PSI:
      inputs = {&slcs};
      // Appended after the fixed inputs, so the calibration table is the last to be read when it
      // is asked for.
      if (order.deformation_calibration) inputs.push_back(&calibration);
      break;
    case PSI:
      inputs = {&stack, &insar_dem, &atmo_dem};
      if (order.deformation_calibration) inputs.push_back(&calibration);
      break;
    case SIMU_PSI:
    case MONITOR:
      NotImplemented();
    default:
      // A type id outside the enumeration gives an empty list rather than an error.
      break;
  }
  return inputs;
}

}  // namespace order_detail

// Looks at the first occurrence only and takes up to four characters behind it: marker "PIN" in
// "aPIN12345" gives "1234", in "aPIN12" it gives "12". Without the marker, found is left
// untouched; with the marker at the very end, the result is true and found is empty.
bool TextBehindMarker(const STRING& text, const char* marker, STRING& found) {
  const char* at = std::strstr(text.data, marker);
  if (at == nullptr) return false;
  found = std::string(at + std::strlen(marker)).substr(0, 4).c_str();
  return true;
}

// Works on a copy, so the caller's name keeps its characters. "A-CMDPIN1234B" has the marker at 1,
// seven characters long, so positions 8 to 11 are overwritten and "A-CMDPINxxxxB" is returned; the
// length does not change.
STRING MaskCommandPin(const STRING& customer_order_name) {
  std::string name = customer_order_name.data;
  const std::string marker = "-CMDPIN";
  for (std::size_t at = name.find(marker); at != std::string::npos; at = name.find(marker, at + 1)) {
    // The first bound stops at the end of the name when fewer than four characters follow the
    // marker.
    for (std::size_t i = at + marker.size(); i < name.size() && i < at + marker.size() + 4; ++i)
      name[i] = 'x';
  }
  return STRING(name.c_str());
}
