// The steps of tirvanel, the blockwise oversampling of a complex Sun
// raster image: configuration, block lengths, the block loop (Doppler
// phase out, azimuth oversampling, phase of the oversampled spacing back,
// range oversampling), the oversampled mask and the adapted scene pool.
//
//     int main(int argc, char** argv) { radar_main(argc, argv, version_banner, tirvanel::RunTirvanel); }
//
// The image, the mask and the pool are written under temporary names in
// their directories and take their names only when all three are whole;
// the header-only working files live in the output's directory and go at
// every end. A refused configuration ends the run before any output.
#pragma once

#include "base/frame/controller_ifc.h"
#include "base/frame/processing_history.h"
#include "base/frame/program_info.h"

namespace tirvanel {

void RunTirvanel(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history);

// The search limits without block keys: L = (int)((2 max_overlap + 1)
// (samples x factor + 0.5)), the product samples x factor in single
// precision, and (int)(L x 1.2), both clipped to [0, INT_MAX] before the
// conversion.
void DefaultBlockLimits(int samples, float factor, double max_overlap, int& lower, int& upper);

}  // namespace tirvanel
