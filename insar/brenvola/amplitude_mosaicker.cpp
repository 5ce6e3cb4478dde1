#include "insar/brenvola/amplitude_mosaicker.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/types/errors.h"
#include "insar/brenvola/mosaic_raster.h"
#include "insar/brenvola/range_oversampling.h"

namespace {

template <class T>
T** SizedBlock(MATRIX<T>& block, int columns, int lines) {
  if (block.Resize(POINT<int>(0, 0), POINT<int>(columns - 1, lines - 1)) != 0) throw ERROR_NO_MEMORY();
  if (block.data != nullptr) std::memset(static_cast<void*>(block.data), 0, sizeof(T) * static_cast<size_t>(columns) * lines);
  return block.GetPointerVector(0);
}

// The rows of a mapped image, lines 0 .. lines - 1.
template <class T>
std::vector<const T*> Rows(const MEM_MGR& image, int lines) {
  std::vector<const T*> rows(static_cast<size_t>(lines));
  for (int r = 0; r < lines; ++r) rows[static_cast<size_t>(r)] = reinterpret_cast<const T*>(image.LineStart(image.GetFirst().y + static_cast<unsigned long>(r)));
  return rows;
}

void CloseChecked(int& fd, const std::string& path) {
  if (fd < 0) return;
  const int result = close(fd);
  fd = -1;
  if (result != 0) {
    global_log.Message(ALARM, "Error: can not write content: %s", path.c_str());
    throw ERROR_CAN_NOT_WRITE_FILE();
  }
}

}  // namespace

AMPLITUDE_MOSAICKER::AMPLITUDE_MOSAICKER(const std::string& amplitude_path, const std::string& mask_path, int width,
                                         int height, const std::vector<std::string>& rasters,
                                         const std::vector<std::string>& masks, const std::vector<int>& x0,
                                         const std::vector<int>& y0, const std::vector<int>& ns,
                                         const std::vector<int>& nl, const std::vector<float>& factors,
                                         bool average_overlap)
    : amplitude_path_(amplitude_path), mask_path_(mask_path), width_(width), height_(height),
      count_(static_cast<int>(rasters.size())), average_(average_overlap) {
  const size_t n = rasters.size();
  if (masks.size() != n || x0.size() != n || y0.size() != n || ns.size() != n || nl.size() != n ||
      factors.size() != n) {
    global_log.Message(ALARM, "Error: sizes of input arrays are inconsistent");
    throw ERROR_DATA();
  }
  rasters_ = rasters;
  masks_ = masks;
  x0_ = x0;
  y0_ = y0;
  ns_ = ns;
  nl_ = nl;
  factors_ = factors;
  oversample_.assign(n, false);
  w_.assign(n, 0);
  for (size_t k = 0; k < n; ++k) {
    const float f = factors[k];
    if (std::fabs(f - 1.0f) < 0.001f) {
      w_[k] = ns[k];
    } else {
      const float product = static_cast<float>(ns[k]) * f;
      w_[k] = static_cast<int>(static_cast<double>(std::ceil(product)) + 0.1);
      oversample_[k] = true;
      any_oversampling_ = true;
    }
  }
}

AMPLITUDE_MOSAICKER::~AMPLITUDE_MOSAICKER() {
  if (amplitude_fd_ >= 0) close(amplitude_fd_);
  if (mask_fd_ >= 0) close(mask_fd_);
}

void AMPLITUDE_MOSAICKER::Run() {
  global_log.Message(INFO, "  - Create output files");
  CreateOutputFiles();
  global_log.Message(INFO, "  - Perform mosaicking");
  MosaickBursts();
  global_log.Message(INFO, "  - Close output files");
  CloseOutputFiles();
}

void AMPLITUDE_MOSAICKER::CreateOutputFiles() {
  amplitude_output_.reset(new PENDING_OUTPUT(amplitude_path_));
  mask_output_.reset(new PENDING_OUTPUT(mask_path_));
  amplitude_fd_ = CreateFloatSunRasterFile(amplitude_output_->Path(), width_, height_);
  mask_fd_ = CreateByteSunRasterFile(mask_output_->Path(), width_, height_);
}

void AMPLITUDE_MOSAICKER::CloseOutputFiles() {
  CloseChecked(amplitude_fd_, amplitude_path_);
  CloseChecked(mask_fd_, mask_path_);
  if (amplitude_output_) amplitude_output_->Commit();
  if (mask_output_) mask_output_->Commit();
}

void AMPLITUDE_MOSAICKER::MosaickBursts() {
  int wmax = 0, hmax = 0;
  for (int k = 0; k < count_; ++k) {
    wmax = std::max(wmax, w_[static_cast<size_t>(k)]);
    hmax = std::max(hmax, nl_[static_cast<size_t>(k)]);
  }
  float** amplitude = SizedBlock(amplitude_block_, wmax, hmax);
  unsigned char** counts = SizedBlock(count_block_, wmax, hmax);
  COMPLEX<short>** oversampled = nullptr;
  unsigned char** oversampled_mask = nullptr;
  if (any_oversampling_) {
    oversampled = SizedBlock(oversampled_block_, wmax, hmax);
    oversampled_mask = SizedBlock(oversampled_mask_, wmax, hmax);
  }
  const char* amplitude_file = amplitude_output_->Path();
  const char* mask_file = mask_output_->Path();
  for (int k = 0; k < count_; ++k) {
    const size_t b = static_cast<size_t>(k);
    global_log.Message(INFO, "    burst %3i / %i", k, count_);
    const int lines = nl_[b], columns = w_[b];
    MEM_MGR burst, burst_mask;
    burst.MapSunRasterFile<8>(rasters_[b].c_str(), 0);
    burst_mask.MapSunRasterFile<1>(masks_[b].c_str(), 0);
    std::vector<const COMPLEX<short>*> burst_rows = Rows<COMPLEX<short> >(burst, lines);
    std::vector<const unsigned char*> mask_rows = Rows<unsigned char>(burst_mask, lines);
    const COMPLEX<short>* const* source = burst_rows.data();
    const unsigned char* const* source_mask = mask_rows.data();
    if (oversample_[b]) {
      OversampleRangeRows(burst_rows.data(), mask_rows.data(), ns_[b], lines, oversampled, factors_[b],
                          oversampled_mask, columns);
      source = oversampled;
      source_mask = oversampled_mask;
    }
    global_log.Message(TRACE, "    Read slave amplitude");
    ReadFootprint(amplitude_fd_, amplitude_file, width_, height_, 4, y0_[b], lines, x0_[b], columns,
                  reinterpret_cast<unsigned char* const*>(amplitude));
    global_log.Message(TRACE, "    Read mask");
    ReadFootprint(mask_fd_, mask_file, width_, height_, 1, y0_[b], lines, x0_[b], columns, counts);
    global_log.Message(TRACE, "    Mosaick block");
    Combine(source, source_mask, amplitude, counts, lines, columns);
    global_log.Message(TRACE, "    Write amplitude");
    WriteFootprint(amplitude_fd_, amplitude_file, width_, height_, 4, y0_[b], lines, x0_[b], columns,
                   reinterpret_cast<unsigned char* const*>(amplitude));
    global_log.Message(TRACE, "    Write mask");
    WriteFootprint(mask_fd_, mask_file, width_, height_, 1, y0_[b], lines, x0_[b], columns, counts);
  }
  amplitude_block_.Free();
  count_block_.Free();
  oversampled_block_.Free();
  oversampled_mask_.Free();
}

void AMPLITUDE_MOSAICKER::Combine(const COMPLEX<short>* const* source, const unsigned char* const* source_mask,
                                  float* const* amplitude, unsigned char* const* counts, int lines, int columns) const {
  for (int r = 0; r < lines; ++r) {
    const COMPLEX<short>* s = source[r];
    const unsigned char* m = source_mask[r];
    float* a = amplitude[r];
    unsigned char* n = counts[r];
    for (int j = 0; j < columns; ++j) {
      if (m[j] != 1) continue;
      const float re = static_cast<float>(s[j].re), im = static_cast<float>(s[j].im);
      const float power = re * re + im * im;
      if (average_) {
        const double previous = static_cast<double>(a[j] * a[j]) * n[j];
        a[j] = static_cast<float>(std::sqrt((previous + power) / (n[j] + 1.0)));
        n[j] = static_cast<unsigned char>(n[j] + 1);
      } else {
        a[j] = std::sqrt(power);
        n[j] = 1;
      }
    }
  }
}
