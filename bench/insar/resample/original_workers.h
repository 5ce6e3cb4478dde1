// The workers of resample as they were before their speed work: a mapping
// evaluation and three Doppler centroids per pixel, and every tap row of
// every window summed afresh. The benchmark runs them beside today's
// workers on the same scene, for the per-worker rate.
//
//     THREADS<RESAMPLE_THR_ARG> pool(original_resample_thread, lines, arg, 1);
//
// Type 8 pixels only, as the benchmark's scene.
#pragma once

#include "insar/resample/resample_thread.h"

void original_resample_thread(RESAMPLE_THR_ARG* arg);
