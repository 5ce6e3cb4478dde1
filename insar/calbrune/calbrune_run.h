// The program calbrune around the spectral shift filter: its records from
// the PCF and the pools, the explanations of the filter's codes, and the
// run itself (main is RunCalbrune on the frame's run sequence).
//
//     SCENE_PARAMETERS master;
//     ReadSceneParameters("master.pool", master, controller);
//     COMMON_PARAMETERS common;
//     InitCommonParameters(controller, "master.pool", "slave.pool", "insar.pool", common);
//     Crop2scenes(insar_pool, master, slave, common);
//     ExplainInitializeError(5, ALARM);   // the framed causes of a code
//
// Unhandled switch values log their WARN line and throw ERROR_PARAMETER;
// missing pool keys throw the pool's errors.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"
#include "base/pool/parameter_pool.h"
#include "insar/calbrune/spectral_shift_filter.h"

void ReadSceneParameters(const char* pool_path, SCENE_PARAMETERS& scene, CONTROLLER_IFC& controller);

// Switches, modes, threshold and the size switch from the PCF and the pools.
void InitCommonParameters(CONTROLLER_IFC& controller, const char* master_pool, const char* slave_pool,
                          const char* insar_pool, COMMON_PARAMETERS& common);
// The crops of both scenes from the common area of the interferometric pool.
void Crop2scenes(PARAMETER_POOL& insar_pool, const SCENE_PARAMETERS& master, const SCENE_PARAMETERS& slave,
                 COMMON_PARAMETERS& common);
// Block and filter lengths from the PCF.
void ReadBlockLengths(CONTROLLER_IFC& controller, COMMON_PARAMETERS& common);
// The flat-earth polynomials, scaled to radians per power of range time.
void ReadFlatEarth(PARAMETER_POOL& insar_pool, const SCENE_PARAMETERS& master, COMMON_PARAMETERS& common);
void ReadCoregistrationModel(PARAMETER_POOL& insar_pool, COMMON_PARAMETERS& common, const SCENE_PARAMETERS& master,
                             const SCENE_PARAMETERS& slave);

// The framed explanations; codes without a frame print nothing.
void ExplainInitializeError(unsigned int code, int level);
void ExplainCalculateError(int code, int level);

void RunCalbrune(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
