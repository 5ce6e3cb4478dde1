// The validity mask of a pair from its three byte masks: a pixel is valid
// (1) only where the interferometric mask is 1, the land mask is 1 and the
// layover mask is neither 128 nor 255; every other pixel is 0.
//
//     CombineMasks(insar, land, layover, combined);  // all W x H, type 1
//
// The four images have one width and height (the caller checks); every
// byte of the output is written, line after line in file order.
#pragma once

#include "base/frame/mem_mgr.h"

inline unsigned char CombinedMaskValue(unsigned char insar, unsigned char land, unsigned char layover) {
  return static_cast<unsigned char>((insar == 1) & (land == 1) & (layover != 128) & (layover != 255));
}

void CombineMasks(const MEM_MGR& insar, const MEM_MGR& land, const MEM_MGR& layover, MEM_MGR& combined);
