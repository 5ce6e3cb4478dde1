// The two colour composites of a scene pair, pixel by pixel:
//
//     COMPOSITE_BOUNDS bounds = {0, 1, -25, 5, 0.3f, 1, 6};
//     ComposeImages(master, slave, coherence, mask, bounds, coh_ampl, change);
//
// master and slave hold backscatter in dB (float), coherence its value times
// 255 and mask 0 for invalid pixels (bytes); both outputs are RGB images of
// the same size. The coherence/backscatter composite has the coherence in
// red and the mean backscatter A (the dB value of the mean of the two
// linear intensities) in green and blue; the change composite is a grey
// level from A, tinted towards red where the slave is brighter than the
// master and towards blue where it is darker. An invalid pixel, and a valid
// one whose mean intensity is zero or no finite number, is black in both.
//
// The arithmetic runs with the floating-point traps held, so that any float
// of the inputs gives its IEEE result for its own pixel instead of ending
// the run; the bounds are finite (the caller checks).
#pragma once

#include "base/frame/mem_mgr.h"

struct COMPOSITE_BOUNDS {
  float coh_min, coh_max;      // coherence mapped to red 0 and 255
  float backs_min, backs_max;  // mean backscatter mapped to grey 0 and 255 (dB)
  float change_offset;         // tint weight of a change at change_min
  float change_min, change_max;  // changes tinted, and tinted fully from (dB)
};

// 0 when lo > v (or v is no number), else 255 when v > hi, else the
// truncation of (v - lo) * 255 / (hi - lo), the differences in float.
unsigned char scale_to_byte(float v, float lo, float hi);
// 0 when v < lo, else 1 when v > hi, else (v - lo) / (hi - lo) in float.
float normalize_to_unit(float v, float lo, float hi);

// The six bytes of one pixel: red, green, blue of each composite.
void ComposePixel(float master, float slave, unsigned char coherence, unsigned char mask,
                  const COMPOSITE_BOUNDS& bounds, unsigned char coh_ampl[3], unsigned char change[3]);

void ComposeImages(const MEM_MGR& master, const MEM_MGR& slave, const MEM_MGR& coherence,
                   const MEM_MGR& mask, const COMPOSITE_BOUNDS& bounds, MEM_MGR& coh_ampl,
                   MEM_MGR& change);
