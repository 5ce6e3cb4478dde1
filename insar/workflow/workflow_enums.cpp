/*
 * Supplies the name tables, description rows and pool keys of the six workflow enumerations and
 * turns them into class definitions and constants through one macro. A name's position in its
 * table is its id. The description rows, the enumerators in the header and the id lists of the
 * OrderType queries repeat those ids, so a value added or moved must be changed in all of them
 * together. Within a table the order also decides lookups, since the first match wins.
 */
#include "insar/workflow/workflow_enums.h"

#include <initializer_list>

#include "insar/workflow/work_tree_names.h"

namespace {

const char* const coregistration_names[] = {"-", "ps", "signal", "esd", "-"};
// A row matches only when its whole text occurs in the input. "ESD based Coregistration" does, as
// both sides become "esdbasedcoregistration"; plain "esd" does not and is found by name.
const ENUM_DESCRIPTION coregistration_rows[] = {
    {"PS-based coregistration", 1},
    {"Signal-based coregistration", 2},
    {"ESD-based coregistration", 3},
};

const char* const network_inversion_names[] = {"-", "single", "block", "-"};
// The second text is misspelt as the chain has always had it; a correctly
// spelt "Block network inversion" therefore resolves through the name.
const ENUM_DESCRIPTION network_inversion_rows[] = {
    {"Single network inversion", 1},
    {"Block netwoork invesrion", 2},
};

// No normalised name here lies inside another: "qovstacking" does not occur in "qovministacking".
// A new name that contains one of a lower id would lose to it, as this class has no exact step.
const char* const workflow_names[] = {"-",
                                      "QOV-ORDER",
                                      "QOV-IMPORT",
                                      "QOV-OVERSAMPLE",
                                      "QOV-STACKING",
                                      "QOV-PSEUDO-STACKING",
                                      "QOV-MINI-STACKING",
                                      "QOV-BEAM-PROCESSING",
                                      "QOV-APS-ESTIMATION",
                                      "QOV-CLUSTER-EXPANSION",
                                      "QOV-APS-REESTIMATION",
                                      "QOV-FINAL-ESTIMATION",
                                      "QOV-FORMAT-AND-VISU",
                                      "-"};
// Ten rows are the work tree's Makefile names of the same steps.
const ENUM_DESCRIPTION workflow_rows[] = {
    {"QOV-Order", 1},
    {WORK_TREE_TEXT::QOV_IMPORT, 2},
    {WORK_TREE_TEXT::QOV_OVERSAMPLE, 3},
    {WORK_TREE_TEXT::QOV_STACKING, 4},
    {WORK_TREE_TEXT::QOV_PSEUDO_STACKING, 5},
    {WORK_TREE_TEXT::QOV_MINI_STACKING, 6},
    {"QOV-Beam-Processing", 7},
    {WORK_TREE_TEXT::QOV_APS_ESTIMATION, 8},
    {WORK_TREE_TEXT::QOV_CLUSTER_EXPANSION, 9},
    {WORK_TREE_TEXT::QOV_APS_REESTIMATION, 10},
    {WORK_TREE_TEXT::QOV_FINAL_ESTIMATION, 11},
    {WORK_TREE_TEXT::QOV_FORMAT_AND_VISU, 12},
};

// "IQOV-INSAR" is contained in "IQOV-INSAR-PSI", so the contained-name lookup alone would give id
// 2 for the latter; the exact step finds id 3 first.
const char* const order_names[] = {"-",        "IQOV-IMPORT",   "IQOV-INSAR",   "IQOV-INSAR-PSI",
                                   "IQOV-PSI", "IQOV-SIMU-PSI", "IQOV-MONITOR", "-"};
// With one row per id, GetName(1) of entry 4 is "IQOV PSI Estimation" and GetName(2) falls back to
// "IQOV-PSI".
const ENUM_DESCRIPTION order_rows[] = {
    {"IQOV Importing", 1},
    {"IQOV InSAR Processing", 2},
    {"IQOV InSAR Processing and PSI Estimation", 3},
    {"IQOV PSI Estimation", 4},
    {"IQOV Simulation and PSI Estimation", 5},
    {"IQOV Monitor", 6},
};

// The short names also catch longer forms: "Envisat" contains no description row but does contain
// "env", giving id 2.
const char* const mission_names[] = {"-", "ALOS", "ENV", "ERS", "SEN", "QMA", "RSAT", "CSK", "-"};
const ENUM_DESCRIPTION mission_rows[] = {
    {"ALOS Type : ALOS", 1},     {"ENV  Type : Envisat", 2},  {"ERS  Type : ERS", 3},
    {"SEN  Type : Sentinel", 4}, {"QMA  Type : Tolvamir", 5}, {"RSAT Type : Radarsat", 6},
    {"CSK  Type : COSMO-Skymed", 7},
};

// "ERS-2" must stay ahead of "RS-2": "Satellite ERS-2" normalises to "satelliteers2", which
// contains both "ers2" and "rs2", and the lowest id, 4, wins.
const char* const satellite_names[] = {"-",     "PAL-1", "ENV",   "ERS-1", "ERS-2",
                                       "RS-2",  "SEN-1A", "SEN-1B", "QMB-1", "QMA-1",
                                       "CSK-1", "CSK-2", "CSK-3", "CSK-4", "-"};
// The colon is the fourteenth character of every text.
const ENUM_DESCRIPTION satellite_rows[] = {
    {"PALSAR1 Type : ALOS-PALSAR", 1},   {"ENV Type     : Envisat", 2},
    {"ERS1 Type    : ERS-1", 3},         {"ERS2 Type    : ERS-2", 4},
    {"RS2 Type     : RADARSAT-2", 5},    {"SEN1A Type   : Sentinel-1A", 6},
    {"SEN1B Type   : Sentinel-1B", 7},   {"QMB1 Type    : QMB-1", 8},
    {"QMA1 Type    : QMA-1", 9},         {"CSK1 Type    : COSMO-Skymed-1", 10},
    {"CSK2 Type    : COSMO-Skymed-2", 11}, {"CSK3 Type    : COSMO-Skymed-3", 12},
    {"CSK4 Type    : COSMO-Skymed-4", 13},
};

}  // namespace

// The macro checks only the number of names, here five for LAST_ID 3, not the ids in the rows. The
// constants are copied from the value table, which is built on first use, so start-up order
// between units does not matter.
IQOV_GENERATED_ENUM_DEFINITION(CoregistrationType, coregistration_names, coregistration_rows,
                               "coregistration_mode", false)

IQOV_GENERATED_ENUM_DEFINITION(NetworkInversionType, network_inversion_names,
                               network_inversion_rows, "network_inversion_mode", false)

IQOV_GENERATED_ENUM_DEFINITION(WorkflowType, workflow_names, workflow_rows, "workflow_type", false)

IQOV_GENERATED_ENUM_DEFINITION(MissionIDType, mission_names, mission_rows, "mission_id", true)

IQOV_GENERATED_ENUM_DEFINITION(SatelliteIDType, satellite_names, satellite_rows, "satellite_id", true)

namespace QMA_QOV {
namespace IQOV {

// Expanded inside the namespace because the macro defines the members under the unqualified class
// name.
IQOV_GENERATED_ENUM_DEFINITION(OrderType, order_names, order_rows, "order_type", true)

namespace {
// The base's equality against the entries, in the order given.
bool IsOneOf(const OrderType& value, std::initializer_list<int> ids) {
  // The ids index the table unchecked and must lie in 0 .. LAST_ID + 1.
  for (int id : ids)
    if (*OrderType::Table()[id] == value) return true;
  return false;
}
}  // namespace

// Id 3 stands in this list and the next because that order does both kinds of processing.
bool OrderType::HasPsiProcessing() const { return IsOneOf(*this, {3, 4, 5}); }
bool OrderType::HasInsarProcessing() const { return IsOneOf(*this, {2, 3}); }
bool OrderType::IsSimulation() const { return IsOneOf(*this, {5}); }

}  // namespace IQOV
}  // namespace QMA_QOV
