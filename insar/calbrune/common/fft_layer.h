// The FFT layer that the FFT programs link (target calbrune_common): the
// plan cache, the prime factors and FFT lengths, the fast sine and cosine
// table, the Bessel function of the Kaiser window and the Doppler centroid
// model.
#pragma once

#include "insar/calbrune/common/bessel.h"
#include "insar/calbrune/common/fdc.h"
#include "insar/calbrune/common/fft_plan.h"
#include "insar/calbrune/common/prime_factors.h"
#include "insar/calbrune/common/sin_cos_table.h"
