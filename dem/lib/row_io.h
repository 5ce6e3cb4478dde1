// Rows of raster files streamed by the DEM file tools: whole reads and
// writes on descriptors, sample values by width and byte order, and the
// running statistics of the samples written.
//
//     SampleStats s;
//     s.merge(rowMax, rowMin, rowSum, rowSumSq, rowValid, rowInvalid);
//     s.finish();  // mean and standard deviation
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Reads n bytes at offset at without moving the file position, retrying
// short reads; false when the file ends first or a read fails.
bool preadFull(int fd, void* buf, size_t n, int64_t at);
// The same for a part that may end early (a footer shorter than its
// room): the count read.
size_t preadSome(int fd, void* buf, size_t n, int64_t at);
// Writes all n bytes; false when a write fails or makes no progress.
bool writeFull(int fd, const void* buf, size_t n);

// The sample at p: 1 byte unsigned, 2 bytes signed, 4 bytes float, its
// bytes reversed first when swap is set.
template <int Bytes>
inline double sampleValue(const unsigned char* p, bool swap) {
  static_assert(Bytes == 1 || Bytes == 2 || Bytes == 4, "samples of 1, 2 or 4 bytes");
  if (Bytes == 1) return p[0];
  if (Bytes == 2) {
    uint16_t u;
    std::memcpy(&u, p, 2);
    if (swap) u = __builtin_bswap16(u);
    return static_cast<int16_t>(u);
  }
  uint32_t u;
  std::memcpy(&u, p, 4);
  if (swap) u = __builtin_bswap32(u);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Statistics of the valid samples of a raster and the count of the
// invalid ones. Without valid samples the extremes keep their start values.
struct SampleStats {
  double max = -32767, min = 32767;
  double sum = 0, sum_sq = 0;
  double n_valid = 0, n_invalid = 0;
  double mean = 0, std = 0;
  // Adds the extremes, sums and counts of a part gathered apart.
  void merge(double partMax, double partMin, double partSum, double partSumSq, double valid, double invalid) {
    if (partMax > max) max = partMax;
    if (partMin < min) min = partMin;
    sum += partSum;
    sum_sq += partSumSq;
    n_valid += valid;
    n_invalid += invalid;
  }
  // Mean and standard deviation sqrt(sum_sq / n - mean^2), held at 0 where
  // rounding makes the variance negative; both 0 without valid samples.
  void finish();
};
