// The run of resample, the steps that main hands to the frame's run
// sequence:
//
//     int main(int argc, char** argv) { radar_main(argc, argv, version_banner, RunResample); }
//
// Reads the configuration (INSAR_PARAMETER_POOL and log_pp, the slave pool
// and image, the optional input mask, the mapping form and its files, the
// kernel, the output size, no_of_cpu, the outputs, PS_MODE), builds the
// kernel tables, maps the inputs read-only, sets up the mapping and the
// slave's Doppler model and imaging mode, resamples every output line on
// the workers and adds the processing history to the log pool.
//
// Every refusal of the configuration and the inputs comes before the
// outputs are created. SlaveOut and MaskOut are made beside their targets
// under temporary names, with their disk space reserved where the file
// system can, and renamed onto their targets only when every line is done:
// a failed run leaves no output that passes for finished, and any older
// file of that name stays. Without MaskIn every slave sample counts as
// valid and without MaskOut no mask is made: neither takes memory. The
// pools are written back only at the end of a successful run.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

void RunResample(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);
