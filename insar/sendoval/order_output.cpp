// The order in the log and in the output pools.
#include <cstring>

#include "base/frame/log_table.h"
#include "base/frame/logging.h"
#include "insar/sendoval/order_common.h"
#include "insar/sendoval/order_info.h"

using namespace order_detail;

namespace {


// Shows a processing order in the log and copies its fields into parameter pools. The log methods
// gather rows in a LOG_TABLE and print it once it is complete; the write methods turn fields into
// typed Change calls under prefixed keys. Both sides pick their blocks by the order type and by
// flags in the order, so a new field has to be considered on both. The order itself is only read
// here, so its paths must be resolved before the write methods run.
const char* YesNo(bool flag) { return flag ? "yes" : "no"; }

// A text row; the value's first character is taken through the checked
// subscript, so an empty value throws std::out_of_range.
void TextRow(LOG_TABLE& table, const char* label, const STRING& value) {
  const char* text = &value[0];
  table.AddRow("| %s | %s |", label, LOG_TABLE::Literal(text).c_str());
}

// Needs neither the empty-value check nor Literal of TextRow, as YesNo yields only two fixed
// words.
void FlagRow(LOG_TABLE& table, const char* label, bool flag) {
  table.AddRow("| %s | %s |", label, YesNo(flag));
}

}  // namespace

void ORDER_INFO::LogOrderType(int level) const {
  const LOGGING_LEVEL_T at = static_cast<LOGGING_LEVEL_T>(level);
  global_log << at << "\n";
  LOG_TABLE table;
  table.AddSeparator();
  table.AddRow("|    %s     |", LOG_TABLE::Literal(order_type.GetName(1).data).c_str());
  table.AddSeparator();
  table.Print(level);
  global_log << at << "\n";
}

// The level argument is ignored and the table goes out at INFO. Print comes after the last row, so
// a TextRow that throws on an empty value leaves before it. The order reader calls this ahead of
// ResolvePaths and CreateLinks, so such an order ends the run with no link made.
void ORDER_INFO::LogSummary(int) const {
  LOG_TABLE table;
  table.AddSeparator();
  table.AddRow("| %s | %s |", "Parameter", "Value");
  table.AddSeparator();
  TextRow(table, "Customer Order Name", MaskCommandPin(customer_order.customer_order_name));
  TextRow(table, "Contact email", user_email);
  table.AddSeparator();

  // Rows of fields the order type does not use must stay out: reading skips their keys, and a text
  // left empty would make TextRow throw.
  if (order_type.HasInsarProcessing()) {
    TextRow(table, "Satellite Id", satellite_id);
    TextRow(table, "Polarization", polarisation);
    FlagRow(table, "Perform oversampling", perform_oversampling);
    if (perform_oversampling) {
      table.AddRow("| %s | %f |", "Oversampling range", static_cast<double>(oversampling_factor_range));
      table.AddRow("| %s | %f |", "Oversampling azimuth", static_cast<double>(oversampling_factor_azimuth));
    }
    FlagRow(table, "Perform Mast. Select.", perform_master_selection);
    // The orbit is shown only when master selection is off, the inverse of the oversampling test
    // above.
    if (!perform_master_selection) table.AddRow("| %s | %d |", "Master abs. orbit", master_absolute_orbit);
    TextRow(table, "Coregistration type", coregistration_mode);
    TextRow(table, "Mapping format", mapping_format);
    TextRow(table, "Mapping adjustment", mapping_adjustment);
    FlagRow(table, "Perform Rg. Filter", range_spectral_filter);
    FlagRow(table, "Perform Az. Filter", azimuth_spectral_filter);
    if (factors_given) {
      table.AddRow("| %s | %i |", "Multi. Factor Range", multilook_factor_range);
      table.AddRow("| %s | %i |", "Multi. Factor Azimuth", multilook_factor_azimuth);
      table.AddRow("| %s | %i |", "Subsa. Factor Range", subsampling_factor_range);
      table.AddRow("| %s | %i |", "Subsa. Factor Azimuth", subsampling_factor_azimuth);
    }
    FlagRow(table, "Perform geodetic corr.", geodetic_corrections);
    FlagRow(table, "Perform deltak iono.", deltak_ionosphere);
    table.AddSeparator();
  }

  if (order_type.HasPsiProcessing()) {
    FlagRow(table, "Baseline Error Comp.", baseline_error_compensation);
    TextRow(table, "Selection Reg. of Int.", region_of_interest);
    TextRow(table, "Selection Ref. Point", reference_point_selection);
    TextRow(table, "Net. Inversion Coords.", network_inversion_coords);
    TextRow(table, "Net. Inversion Mode", network_inversion_mode);
    TextRow(table, "Sparsify Mode", sparsify_mode);
    // GetLast is itself a valid index, hence the <=. Only the first model's row carries the label;
    // with three models the second and third rows have a blank one.
    for (int i = deformation_models.GetFirst(); i <= deformation_models.GetLast(); ++i)
      TextRow(table, i == deformation_models.GetFirst() ? "Deformation Comp." : "  ", deformation_models[i]);
    FlagRow(table, "Defo. Calibration", deformation_calibration);
    table.AddSeparator();
  }
  table.Print(INFO);
  global_log << INFO << "\n";
}

// Used in two ways: the order reader calls it alone on the order pool with an empty prefix, and
// WriteToParameterPool calls it as part of the whole order. ResolvePaths has to run first, or
// relative paths would be stored.
void ORDER_INFO::WriteDirectoriesToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool,
                                                 const STRING& prefix) const {
  pool.Change_STR(KEY(prefix, "working_directory").text, working_directory);
  pool.Change_STR(KEY(prefix, "output_directory").text, output_directory);
  pool.Change_STR(KEY(prefix, "status_file").text, status_file);
  // OrderInputs also drives ResolvePaths and CreateLinks, so an input in that list is resolved,
  // linked and written alike. The -> binds tighter than ->*, so this reads the order's member that
  // input->member points to.
  for (const ORDER_INPUT* input : OrderInputs(*this))
    pool.Change_STR(KEY(prefix, input->key).text, this->*input->member);
}

void ORDER_INFO::WriteToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool,
                                      const STRING& prefix) const {
  order_type.WriteToParameterPool(pool, prefix);
  customer_order.WriteToParameterPool(pool, prefix);
  pool.Change_STR(KEY(prefix, "user_email").text, user_email);
  WriteDirectoriesToParameterPool(pool, prefix);

  if (IsSceneOrder()) {
    pool.Change_STR(KEY(prefix, "satellite_id").text, satellite_id);
    pool.Change_STR(KEY(prefix, "polarisation").text, polarisation);
  }
  if (order_type.HasInsarProcessing()) {
    pool.Change_BOL(KEY(prefix, "perform_oversampling").text, perform_oversampling);
    if (perform_oversampling) {
      pool.Change_FLT_6(KEY(prefix, "oversampling_factor_range").text, oversampling_factor_range);
      pool.Change_FLT_6(KEY(prefix, "oversampling_factor_azimuth").text, oversampling_factor_azimuth);
    }
    pool.Change_BOL(KEY(prefix, "perform_master_selection").text, perform_master_selection);
    if (!perform_master_selection)
      pool.Change_INT_32(KEY(prefix, "master_absolute_orbit").text, master_absolute_orbit);
    pool.Change_STR(KEY(prefix, "coregistration_mode").text, coregistration_mode);
    pool.Change_STR(KEY(prefix, "mapping_format").text, mapping_format);
    pool.Change_STR(KEY(prefix, "mapping_adjustment").text, mapping_adjustment);
    pool.Change_BOL(KEY(prefix, "perform_rg_spectral_filter").text, range_spectral_filter);
    pool.Change_BOL(KEY(prefix, "perform_az_spectral_filter").text, azimuth_spectral_filter);
    // Without given factors the four keys are not written, so the members' zero defaults do not
    // reach the pool as if they were factors.
    if (factors_given) {
      pool.Change_INT_32(KEY(prefix, "mul_factor_range").text, multilook_factor_range);
      pool.Change_INT_32(KEY(prefix, "mul_factor_azimuth").text, multilook_factor_azimuth);
      pool.Change_INT_32(KEY(prefix, "sub_factor_range").text, subsampling_factor_range);
      pool.Change_INT_32(KEY(prefix, "sub_factor_azimuth").text, subsampling_factor_azimuth);
    }
    pool.Change_BOL(KEY(prefix, "perform_geodetic_corrections").text, geodetic_corrections);
    pool.Change_BOL(KEY(prefix, "perform_deltak_iono").text, deltak_ionosphere);
  }
  if (order_type.HasPsiProcessing()) {
    // These two choices stay texts in the PPool.
    pool.Change_STR(KEY(prefix, "baseline_error_compensation").text, STRING(YesNo(baseline_error_compensation)));
    pool.Change_STR(KEY(prefix, "region_of_interest").text, region_of_interest);
    pool.Change_STR(KEY(prefix, "select_reference_point").text, reference_point_selection);
    pool.Change_STR(KEY(prefix, "network_inversion_coords").text, network_inversion_coords);
    pool.Change_STR(KEY(prefix, "network_inversion_mode").text, network_inversion_mode);
    // The two block values and the cell size below have no row in LogSummary, so their values are
    // seen in the pool and not in that table.
    pool.Change_INT_32(KEY(prefix, "block_processing_size").text, block_processing_size);
    pool.Change_FLT_15(KEY(prefix, "block_processing_overlap").text, block_processing_overlap);
    pool.Change_STR(KEY(prefix, "sparsify_mode").text, sparsify_mode);
    pool.Change_INT_32(KEY(prefix, "sparsify_cell_size").text, sparsify_cell_size);
    // The match is exact and case-sensitive: "adaptive" writes the density, while any other text,
    // even "Adaptive", writes the cell size above but no density.
    if (std::strcmp(sparsify_mode.data, "adaptive") == 0)
      pool.Change_FLT_6(KEY(prefix, "sparsify_density").text, sparsify_density);
    pool.Change_STR_V(KEY(prefix, "deformation_model").text, deformation_models);
    pool.Change_STR(KEY(prefix, "deformation_calibration").text, STRING(YesNo(deformation_calibration)));
  }
}
