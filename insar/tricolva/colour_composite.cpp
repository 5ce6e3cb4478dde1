/*
 * Computes two RGB images from four rasters, each pixel on its own with no state carried over.
 * ComposeImages walks the lines and hands every pixel to ComposePixel, which averages the two dB
 * values as linear intensities and brings the results to bytes through scale_to_byte. For the
 * change image TintWeight turns the dB difference into a weight and Tinted mixes the grey with 255
 * by it. The two bounds of a pair must differ, since their difference is a divisor.
 */
#include "insar/tricolva/colour_composite.h"

#include <cmath>
#include <cstring>

#include "base/types/number_text.h"

unsigned char scale_to_byte(float v, float lo, float hi) {
  // NaN fails every comparison and its conversion to a byte is undefined, hence the test of its
  // own.
  if (lo > v || std::isnan(v)) return 0;
  if (v > hi) return 255;
  // Bounds of -25 and 5 with v = -10 give 15 * 255 / 30 = 127.5, cut to 127.
  return static_cast<unsigned char>(static_cast<double>(v - lo) * 255.0 / static_cast<double>(hi - lo));
}

float normalize_to_unit(float v, float lo, float hi) {
  if (v < lo) return 0.0f;
  if (v > hi) return 1.0f;
  return (v - lo) / (hi - lo);
}

namespace {

// The tint weight of a change d (slave minus master, or its negative).
float TintWeight(float d, const COMPOSITE_BOUNDS& b) {
  if (d < b.change_min) return 0.0f;
  const float t = normalize_to_unit(d, b.change_min, b.change_max);
  // With offset 0.3 and changes from 1 to 6 dB, d = 3.5 gives t = 0.5 and a weight of 0.3 + 0.7 *
  // 0.5 = 0.65. At d = 1 the weight jumps from 0 to 0.3.
  return static_cast<float>(b.change_offset + (1.0 - b.change_offset) * t);
}

// (1 - w) v + 255 w, the products with v in double, 255 w in float.
float Tinted(float v, float w) {
  return static_cast<float>((1.0 - w) * v + static_cast<double>(w * 255.0f));
}

}  // namespace

void ComposePixel(float master, float slave, unsigned char coherence, unsigned char mask,
                  const COMPOSITE_BOUNDS& b, unsigned char coh_ampl[3], unsigned char change[3]) {
  // Cleared first, so that both early returns leave the pixel black.
  std::memset(coh_ampl, 0, 3);
  std::memset(change, 0, 3);
  if (mask == 0) return;
  // The mean is taken on linear values: 10 dB and 0 dB are 10 and 1, whose mean 5.5 is about 7.4
  // dB, not 5.
  const float pm = static_cast<float>(std::pow(10.0, master / 10.0));
  const float ps = static_cast<float>(std::pow(10.0, slave / 10.0));
  const float mean = (pm + ps) * 0.5f;
  // Both intensities underflowed, or one is no number or overflowed: no
  // logarithm to take.
  if (!(std::isfinite(mean) && mean > 0.0f)) return;
  const float g = static_cast<float>(coherence) / 255.0f;
  const float a_db = 10.0f * std::log10(mean);
  const float d = slave - master;

  coh_ampl[0] = scale_to_byte(g, b.coh_min, b.coh_max);
  coh_ampl[1] = scale_to_byte(a_db, b.backs_min, b.backs_max);
  coh_ampl[2] = coh_ampl[1];

  // Kept as a float rather than a byte, so that the tint is mixed in before the truncation.
  float grey;
  if (a_db < b.backs_min) {
    grey = 0.0f;
  } else if (a_db > b.backs_max) {
    grey = 255.0f;
  } else {
    grey = ((a_db - b.backs_min) / (b.backs_max - b.backs_min)) * 255.0f;
  }
  // With a positive change_min at most one of the two weights differs from 0. A grey of 100 and d
  // = 3.5 give red 200, green 100 and blue 100.
  const float red_weight = TintWeight(d, b);
  const float blue_weight = TintWeight(-d, b);
  change[0] = scale_to_byte(Tinted(grey, red_weight), 0.0f, 255.0f);
  change[1] = scale_to_byte(grey, 0.0f, 255.0f);
  change[2] = scale_to_byte(Tinted(grey, blue_weight), 0.0f, 255.0f);
}

void ComposeImages(const MEM_MGR& master, const MEM_MGR& slave, const MEM_MGR& coherence,
                   const MEM_MGR& mask, const COMPOSITE_BOUNDS& bounds, MEM_MGR& coh_ampl,
                   MEM_MGR& change) {
  // The output sets the loop's size, so the four inputs must be at least as large; TricolvaSteps
  // checks this before the call.
  const unsigned long width = static_cast<unsigned long>(coh_ampl.GetWidth());
  const unsigned long height = static_cast<unsigned long>(coh_ampl.GetHeight());
  WithoutTraps([&] {
    for (unsigned long line = 0; line < height; ++line) {
      // Lines are counted from each raster's own first line, so rasters with different origins
      // still pair up from the top.
      const float* m = reinterpret_cast<const float*>(master.LineStart(master.GetFirst().y + line));
      const float* s = reinterpret_cast<const float*>(slave.LineStart(slave.GetFirst().y + line));
      const unsigned char* k = coherence.LineStart(coherence.GetFirst().y + line);
      const unsigned char* v = mask.LineStart(mask.GetFirst().y + line);
      unsigned char* first = coh_ampl.LineStart(coh_ampl.GetFirst().y + line);
      unsigned char* second = change.LineStart(change.GetFirst().y + line);
      for (unsigned long c = 0; c < width; ++c) ComposePixel(m[c], s[c], k[c], v[c], bounds, first + 3 * c, second + 3 * c);
    }
    return 0;
  });
}
