/*
 * Fills each output byte from the three input bytes at the same line and column, taking the loop
 * bounds from the output alone.
 */
#include "insar/velumbra/mask_combination.h"

void CombineMasks(const MEM_MGR& insar, const MEM_MGR& land, const MEM_MGR& layover, MEM_MGR& combined) {
  const unsigned long width = static_cast<unsigned long>(combined.GetWidth());
  const unsigned long height = static_cast<unsigned long>(combined.GetHeight());
  for (unsigned long line = 0; line < height; ++line) {
    // Distinct images: without the possible aliasing the loop vectorises.
    const unsigned char* __restrict i = insar.LineStart(insar.GetFirst().y + line);
    // Lines count from each image's own first y, so masks with different origins still pair line
    // by line.
    const unsigned char* __restrict l = land.LineStart(land.GetFirst().y + line);
    const unsigned char* __restrict y = layover.LineStart(layover.GetFirst().y + line);
    unsigned char* __restrict out = combined.LineStart(combined.GetFirst().y + line);
    for (unsigned long c = 0; c < width; ++c) out[c] = CombinedMaskValue(i[c], l[c], y[c]);
  }
}
