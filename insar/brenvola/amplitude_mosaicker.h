// AMPLITUDE_MOSAICKER: the bursts of a beam or scene pasted into an
// amplitude mosaic (float) and a mask mosaic (bytes) on the scene grid.
//
//     AMPLITUDE_MOSAICKER m(amplitude_path, mask_path, width, height, rasters, masks,
//                           x0, y0, ns, nl, factors, average_overlap);
//     m.Run();  // both mosaics complete under their names, or neither there
//
// Per burst k: its COMPLEX<short> raster and byte mask (1 is valid), its
// first sample at grid column x0[k] and line y0[k], ns[k] x nl[k] samples,
// and its range oversampling factor (grid samples per burst sample): a
// factor within 0.001 of 1 pastes the burst as it is, any other oversamples
// it to w = ceil(ns f) samples (OversampleRangeRows) first. Columns beyond
// the grid are dropped.
//
// With averaging a pixel holds the square root of the running mean of the
// power of the bursts that cover it with a valid sample, stored as float
// after each burst, and the mask their count modulo 256; without it the
// amplitude of the last such burst in list order and 1. Pixels that no
// burst covers are 0.
//
// Memory stays with the workers' blocks and the mosaic pages of the bands
// in flight: the mosaics live in their files, and the grid is worked in
// bands of a few lines, taken one at a time by the workers (PARALLEL, the
// calling thread one of them). A worker fills its band in place through a
// mapping of each mosaic (MOSAIC_MAPPING), the pages made writable in one
// call before and released after: for every burst over the band, in list order, it reads
// the burst's lines of the band (pread), oversamples them and combines
// them. Each pixel thus sees the bursts in list order, so the mosaics do
// not depend on the number of workers, and no footprint is read back. The
// steps of every burst (its mapping, checks and plans) are logged in list
// order before the bands go to the workers.
// The mosaics are written under temporary names beside their targets and
// renamed onto them only when every burst is in and both files are closed,
// so a failed run leaves no half mosaic under either name.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/frame/pending_output.h"
#include "base/types/complex.h"

struct WORKER_BLOCKS;

class AMPLITUDE_MOSAICKER {
public:
  // Lists of one length (that of rasters), else ALARM "Error: sizes of
  // input arrays are inconsistent" and ERROR_DATA.
  AMPLITUDE_MOSAICKER(const std::string& amplitude_path, const std::string& mask_path, int width, int height,
                      const std::vector<std::string>& rasters, const std::vector<std::string>& masks,
                      const std::vector<int>& x0, const std::vector<int>& y0, const std::vector<int>& ns,
                      const std::vector<int>& nl, const std::vector<float>& factors, bool average_overlap);
  ~AMPLITUDE_MOSAICKER();
  AMPLITUDE_MOSAICKER(const AMPLITUDE_MOSAICKER&) = delete;
  AMPLITUDE_MOSAICKER& operator=(const AMPLITUDE_MOSAICKER&) = delete;

  // Create, mosaick, close (and rename), each announced at INFO. With
  // begin_commit, that is called once the files are closed, before the
  // renames: the caller takes the locks of what it commits with the mosaics
  // (the log pool) there and begins a SIGNAL_HOLD (base/frame/signal_hold.h)
  // that it ends once those are written too.
  void Run(const std::function<void()>& begin_commit = nullptr);
  void CreateOutputFiles();
  void MosaickBursts();
  void CloseOutputFiles(const std::function<void()>& begin_commit = nullptr);

  // Derived at construction, per burst.
  bool NeedsOversampling(int k) const { return oversample_[static_cast<size_t>(k)]; }
  int OversampledWidth(int k) const { return w_[static_cast<size_t>(k)]; }

private:
  friend class MOSAIC_CREW;
  struct BAND_WORK;
  size_t MakeBlocks(const BAND_WORK& work, WORKER_BLOCKS& own, unsigned char* memory) const;
  void MosaickBands(BAND_WORK& work, WORKER_BLOCKS& blocks) const;
  bool Covered(int first, int last) const;

  std::string amplitude_path_, mask_path_;
  int width_, height_, count_;
  std::vector<std::string> rasters_, masks_;
  std::vector<int> x0_, y0_, ns_, nl_;
  std::vector<float> factors_;
  std::vector<bool> oversample_;
  std::vector<int> w_;
  bool average_;
  std::unique_ptr<PENDING_OUTPUT> amplitude_output_, mask_output_;
  int amplitude_fd_ = -1, mask_fd_ = -1;
};
