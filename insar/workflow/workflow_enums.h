// The enumerations that drive the workflow setup and that the configuration
// tools share: the coregistration method, the network inversion method, the
// workflow step, the processing order, the mission and the satellite of the
// input products. All follow GENERATED_ENUM (generated_enum.h):
//
//     QMA_QOV::IQOV::OrderType order;
//     order.ReadFromParameterPool(pool, STRING("HVK"));  // HVK_order_type
//     if (order.HasPsiProcessing()) ...
//     global_log << INFO << order.GetName(1).data << "\n";  // "IQOV PSI Estimation"
//
// Class constants: first_value (id 1), last_value (id L), undefined_value
// (id 0, "-").
#pragma once

#include "insar/workflow/generated_enum.h"

// "ps", "signal", "esd"; pool key "coregistration_mode".
class CoregistrationType : public GENERATED_ENUM<CoregistrationType> {
public:
  enum { LAST_ID = 3 };
  enum { PS = 1, SIGNAL, ESD };
  using GENERATED_ENUM<CoregistrationType>::GENERATED_ENUM;
  static const GENERATED_ENUM_DEFINITION& Definition();
  static const CoregistrationType first_value, last_value, undefined_value;
};

// "single", "block"; pool key "network_inversion_mode".
class NetworkInversionType : public GENERATED_ENUM<NetworkInversionType> {
public:
  enum { LAST_ID = 2 };
  enum { SINGLE = 1, BLOCK };
  using GENERATED_ENUM<NetworkInversionType>::GENERATED_ENUM;
  static const GENERATED_ENUM_DEFINITION& Definition();
  static const NetworkInversionType first_value, last_value, undefined_value;
};

// "QOV-ORDER" .. "QOV-FORMAT-AND-VISU"; pool key "workflow_type".
class WorkflowType : public GENERATED_ENUM<WorkflowType> {
public:
  enum { LAST_ID = 12 };
  // The ids of the values, in table order.
  enum {
    QOV_ORDER = 1,
    QOV_IMPORT,
    QOV_OVERSAMPLE,
    QOV_STACKING,
    QOV_PSEUDO_STACKING,
    QOV_MINI_STACKING,
    QOV_BEAM_PROCESSING,
    QOV_APS_ESTIMATION,
    QOV_CLUSTER_EXPANSION,
    QOV_APS_REESTIMATION,
    QOV_FINAL_ESTIMATION,
    QOV_FORMAT_AND_VISU
  };
  using GENERATED_ENUM<WorkflowType>::GENERATED_ENUM;
  static const GENERATED_ENUM_DEFINITION& Definition();
  static const WorkflowType first_value, last_value, undefined_value;
};

namespace QMA_QOV {
namespace IQOV {

// "IQOV-IMPORT" .. "IQOV-MONITOR"; pool key "order_type". The exact name
// is tried first.
class OrderType : public GENERATED_ENUM<OrderType> {
public:
  enum { LAST_ID = 6 };
  enum { IQOV_IMPORT = 1, IQOV_INSAR, IQOV_INSAR_PSI, IQOV_PSI, IQOV_SIMU_PSI, IQOV_MONITOR };
  using GENERATED_ENUM<OrderType>::GENERATED_ENUM;
  static const GENERATED_ENUM_DEFINITION& Definition();
  static const OrderType first_value, last_value, undefined_value;

  // "IQOV-INSAR-PSI", "IQOV-PSI" and "IQOV-SIMU-PSI".
  virtual bool HasPsiProcessing() const;
  // "IQOV-INSAR" and "IQOV-INSAR-PSI".
  virtual bool HasInsarProcessing() const;
  // "IQOV-SIMU-PSI".
  virtual bool IsSimulation() const;
};

}  // namespace IQOV
}  // namespace QMA_QOV

// "ALOS", "ENV", "ERS", "SEN", "QMA", "RSAT", "CSK"; pool key "mission_id".
// The exact name is tried first.
class MissionIDType : public GENERATED_ENUM<MissionIDType> {
public:
  enum { LAST_ID = 7 };
  using GENERATED_ENUM<MissionIDType>::GENERATED_ENUM;
  static const GENERATED_ENUM_DEFINITION& Definition();
  static const MissionIDType first_value, last_value, undefined_value;
};

// The satellite of a scene, "PAL-1" .. "CSK-4"; pool key "satellite_id".
// The exact name is tried first.
class SatelliteIDType : public GENERATED_ENUM<SatelliteIDType> {
public:
  enum { LAST_ID = 13 };
  using GENERATED_ENUM<SatelliteIDType>::GENERATED_ENUM;
  static const GENERATED_ENUM_DEFINITION& Definition();
  static const SatelliteIDType first_value, last_value, undefined_value;
};
