// The workers of meltravo: the argument record of one worker, its entry and
// its patch loop. main fills one record, builds its windows and runs it on
// THREADS over the patch rows [margin, margin + patches in azimuth):
//
//     coregArgsT args;
//     args.patchRg = 64; ... args.master = &master; ...
//     args.BuildWindows();
//     THREADS<coregArgsT> pool(coregThread, URANGE<unsigned int>(m, n_az), args);
//     pool.Run();   // "error in thread execution" when a worker failed
//
// A worker writes the seven result cells of every patch of its rows
// (range: first row, row count) and nothing else; the images, masks,
// phase, a-priori matrices, windows and Doppler models are only read. The
// correlation type of a cell:
//   0 the patch was not taken (a masked sample, a slave window outside the
//     slave, an a-priori shift that is no usable number); also every cell
//     no worker writes
//   1 shift from the coherent correlation
//   2 shift from the incoherent correlation
//   3 peak test failed or refinement not converged
// Shifts are slave position minus master position (relative) or the slave
// position itself (absolute), in samples and lines.
#pragma once

#include <atomic>

#include "base/frame/mem_mgr.h"
#include "base/frame/threads.h"
#include "base/types/array.h"
#include "insar/calbrune/common/fdc.h"

// The frame's failure flag, patch rows (range) and worker index
// (thread_number) come first, from THREAD_ARGUMENT. A copy copies the
// windows by value; the window pointers keep pointing to the arrays of the
// record main filled, which outlives the workers, as do the images and
// models.
struct coregArgsT : THREAD_ARGUMENT {
  ARRAY<double> windowRg2, windowAz2;  // "triang", 2 patchRg - 1 and 2 patchAz - 1 taps
  ARRAY<double> windowRg4, windowAz4;  // "triang", 4 patchRg - 1 and 4 patchAz - 1 taps
  int patchRg = 0, patchAz = 0;        // patch width and height, samples and lines
  float gammaTh = 0;                   // the coherence a combined correlation needs
  int subsampling = 1;                 // grid points per patch of the a-priori matrices
  int lastColumn = 0;                  // W - 1
  bool relativeShifts = true;
  bool shiftFractionalPart = false;
  bool noApriori = true;
  int margin = 0;                      // grid points left out on each side
  int distAz = 0, distRg = 0;          // distance between patches
  short corrType = 1;                  // 0 combined, 1 coherent, 2 incoherent
  bool detected = false;               // FLOAT_4 amplitudes
  MEM_MGR* master = nullptr;
  MEM_MGR* slave = nullptr;
  MEM_MGR* masterMask = nullptr;       // without an image: every sample usable
  MEM_MGR* slaveMask = nullptr;
  MEM_MGR* rgShifts = nullptr;
  MEM_MGR* azShifts = nullptr;
  MEM_MGR* aprioriAz = nullptr;
  MEM_MGR* aprioriRg = nullptr;
  MEM_MGR* simuPhase = nullptr;        // without an image: no phase rotation
  MEM_MGR* qcRg = nullptr;
  MEM_MGR* qcAz = nullptr;
  MEM_MGR* ct = nullptr;
  MEM_MGR* corrco = nullptr;
  MEM_MGR* snr = nullptr;
  const FDC* masterFdc = nullptr;
  const FDC* slaveFdc = nullptr;
  const double* windowRg2Data = nullptr;
  const double* windowAz2Data = nullptr;
  const double* windowRg4Data = nullptr;
  const double* windowAz4Data = nullptr;
  float relBandwidthRg = 1, relBandwidthAz = 1;
  float peakTestMargin = 0.25f;
  bool debugMode = false;
  int debugAz = 0, debugRg = 0;        // grid row and column of the one patch
  // Set by main: the workers take the patches of the rows [sharedFirstRow,
  // sharedFirstRow + sharedRows) one at a time from nextPatch (row by row),
  // whatever their ranges. Null, or in debug mode: each worker runs its
  // own rows.
  std::atomic<long long>* nextPatch = nullptr;
  int sharedFirstRow = 0, sharedRows = 0;

  // The four windows from patchRg and patchAz, and their element pointers.
  void BuildWindows();
};

// The entry of a worker: the patch loop of the master's pixel type (5
// FLOAT_4, 8 COMPLEX<short int>, 9 COMPLEX<FLOAT_2>). Master and slave of
// different types: WARN line and ERROR_DATA; any other type: WARN line and
// the text "not supported pixel type".
void coregThread(coregArgsT* arg);

// Every patch of the worker's rows, on the images' row tables (line,
// sample from 0) with their sizes.
template <class T>
void CorrelatePatches(coregArgsT& arg, T** masterRows, T** slaveRows, int pixelType, int masterWidth,
                      int masterHeight, int slaveWidth, int slaveHeight);
