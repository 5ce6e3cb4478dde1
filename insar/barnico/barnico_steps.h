// The run of barnico: configuration, the pools of the pair, the sensor look
// direction, the flat-earth computation and the results in the
// interferometric pool; the processing history in the log pool (which may
// be the interferometric pool itself).
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void BarnicoSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);

struct SCENE_PAIR;
class PARAMETER_POOL;
// The sensor look direction of a pair: the scenes' own when they agree, else
// the candidate whose geolocation at the master's mid point lies nearer to
// the master's pool centre (equal distances: left).
double DecideLookDirection(SCENE_PAIR& pair, double local_height, PARAMETER_POOL& master,
                           PARAMETER_POOL& slave);
