// A processing order as the chain takes it in: the record read from an
// order pool (a parameter pool of kind ORDER), its summary in the log, its
// paths made absolute against the order file's directory, the links to its
// inputs in the working directory, and the keys written back into the
// order pool and, under a prefix, into the processing parameter pool.
//
//     ORDER_INFO order;
//     order.ReadFromParameterPool(order_pool, STRING(""));
//     order.LogOrderType(INFO);
//     order.LogSummary(INFO);
//     order.ResolvePaths(start_directory, order_file);
//     order.CreateLinks();
//     order.WriteDirectoriesToParameterPool(order_pool, STRING(""));
//     order.WriteToParameterPool(ppool, STRING("HVK"));
//
// Reading checks every value against its list and refuses the first wrong
// one (ALARM "Wrong value of input parameters <key> : <value>", then the
// key's "Valid values  : {...}" line, ERROR_PARAMETER); the keys an order
// type does not use are not looked at. Orders of type IQOV-SIMU-PSI and
// IQOV-MONITOR are refused (ALARM "Option not implemented yet",
// ERROR_UNHANDLED_CASE).
#pragma once

#include <string>
#include <vector>

#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/array.h"
#include "base/types/text.h"
#include "insar/workflow/workflow_enums.h"

// The links a run made in its working directory, with what stood at their
// names before: a link an earlier run made, or nothing. Unless Keep is
// called, the destructor (also while an error unwinds) puts that back, so
// that a refused run leaves the directory as it found it; a fatal signal
// does the same through UndoFromSignal, the program's clean-up for the
// frame's handler (SetFatalSignalCleanup, base/frame/controller_ifc.h).
//
//     SetFatalSignalCleanup(ORDER_LINKS::UndoFromSignal);
//     ORDER_LINKS links;
//     order.CreateLinks(links);
//     ...  // the pools written
//     links.Keep();
class ORDER_LINKS {
public:
  ORDER_LINKS() = default;
  ~ORDER_LINKS();
  ORDER_LINKS(const ORDER_LINKS&) = delete;
  ORDER_LINKS& operator=(const ORDER_LINKS&) = delete;

  // Records what stands at path before a link replaces it.
  void Before(const char* path);
  void Keep();
  // The earlier state, in the reverse order of the links.
  void Undo();
  // The same for a fatal signal, from fixed storage (async-signal-safe): the
  // links of the objects alive, at most kSignalLinks of them with paths
  // shorter than PATH_MAX.
  static void UndoFromSignal();
  static const int kSignalLinks = 8;

private:
  struct MADE {
    std::string path;
    bool was_link;
    std::string target;  // of the earlier link
  };
  std::vector<MADE> made_;
};

struct CUSTOMER_ORDER_INFO {
  STRING customer_order_item_id;
  STRING customer_order_id;
  STRING customer_order_name;
  STRING assoc_name;
  STRING acquisition_order_id;

  // Each text only when its key is present; a pool of kind RBN keeps the
  // names in mixed case behind the prefix ("CustomerOrderName").
  void ReadFromParameterPool(PARAMETER_POOL& pool, const STRING& prefix);
  // The texts that are not empty, as STR.
  void WriteToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const STRING& prefix) const;
};

class ORDER_INFO {
public:
  STRING order_directory;  // absolute directory of the order file
  CUSTOMER_ORDER_INFO customer_order;
  STRING user_email;
  QMA_QOV::IQOV::OrderType order_type{0};
  STRING working_directory;
  STRING output_directory;
  STRING input_slcs_directory;
  STRING input_stack;
  STRING input_insar_dem;
  STRING input_atmo_dem;
  STRING input_calibration_table;
  STRING status_file;
  STRING satellite_id;
  bool baseline_error_compensation = false;
  STRING polarisation;
  bool perform_oversampling = false;
  float oversampling_factor_range = 1.0f;
  float oversampling_factor_azimuth = 1.0f;
  bool perform_master_selection = false;
  int master_absolute_orbit = 0;
  STRING coregistration_mode;
  STRING mapping_format;
  STRING mapping_adjustment;
  bool range_spectral_filter = false;
  bool azimuth_spectral_filter = false;
  bool factors_given = false;
  int multilook_factor_range = 0;
  int multilook_factor_azimuth = 0;
  int subsampling_factor_range = 0;
  int subsampling_factor_azimuth = 0;
  bool geodetic_corrections = false;
  bool deltak_ionosphere = false;
  STRING region_of_interest;
  STRING reference_point_selection;
  STRING network_inversion_coords;
  STRING network_inversion_mode;
  int block_processing_size = 0;
  double block_processing_overlap = 0;
  STRING sparsify_mode;
  int sparsify_cell_size = 0;
  float sparsify_density = 0;
  ARRAY<STRING> deformation_models;
  bool deformation_calibration = false;

  // Scene orders: IQOV-IMPORT, IQOV-INSAR, IQOV-INSAR-PSI.
  bool IsSceneOrder() const;

  void ReadFromParameterPool(PARAMETER_POOL& pool, const STRING& prefix);
  CUSTOMER_ORDER_INFO GetCustomerOrder() const { return customer_order; }

  // The banner with the order type's description, and the summary table
  // (always at INFO). An empty text in a row ends the run: the range-checked
  // subscript of STRING throws. The command PIN in the customer order name
  // is shown masked.
  void LogOrderType(int level) const;
  void LogSummary(int level) const;

  // The working, output and status keys and the inputs of the order type.
  void WriteDirectoriesToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool,
                                       const STRING& prefix) const;
  // The whole order.
  void WriteToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const STRING& prefix) const;

  // The working directory becomes the current one; the order's paths are
  // taken relative to the order file's directory (the order file itself
  // relative to start_directory) and made absolute. The current directory
  // is the working directory again afterwards, also on failure.
  void ResolvePaths(const STRING& start_directory, const STRING& order_file);
  // The fixed-name links to the inputs and "OUTPUT" in the current
  // (working) directory, replacing what stands there. Every source is
  // checked before the first link is made; a link that still fails takes
  // back those made before it. With made, the links are recorded there, to
  // be taken back when a later step of the run fails.
  void CreateLinks() const;
  void CreateLinks(ORDER_LINKS& made) const;
  // "Can not create symbolic link to <label> <path>" at the level; throws
  // ERROR_I_O at EXCEPTION and ALARM.
  static void ReportLinkFailure(int level, const char* label, const STRING& path);
};

// The customer order name with the characters behind every "-CMDPIN"
// (up to four) replaced by 'x', for the log (a '*' would be table markup).
STRING MaskCommandPin(const STRING& customer_order_name);
// The up to four characters behind the first marker, or false without one.
bool TextBehindMarker(const STRING& text, const char* marker, STRING& found);
