#include "insar/calbrune/weighting.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/frame/logging.h"
#include "base/frame/threads.h"
#include "insar/calbrune/block_manager_exception.h"
#include "insar/calbrune/worker_pool.h"

std::vector<float> LinearWeights(int ov) {
  std::vector<float> w(static_cast<size_t>(ov > 0 ? ov : 0));
  for (int i = 0; i < ov; ++i) w[i] = static_cast<float>(i + 1) / static_cast<float>(ov + 1);
  return w;
}

std::vector<float> HammingWeights(int ov) {
  std::vector<float> w(static_cast<size_t>(ov > 0 ? ov : 0));
  for (int i = 0; i < ov; ++i) {
    const float q = static_cast<float>(ov - i) / static_cast<float>(ov + 1);
    const float raised = static_cast<float>(1.0 + std::cos(M_PI * static_cast<double>(q)));
    w[i] = 0.5f * raised;
  }
  return w;
}

// Zero over the k = (fs - 1) / 2 edge samples that the filter corrupts,
// a ramp over the ov - 2 k samples between, 1 over the k samples next to
// the interior. The ramp steps by 1 / (ov - 2 k + 1), which for an odd
// support is 1 / (ov - fs + 2), so that w[p] + w[ov - 1 - p] = 1 for
// every support. Where 2 k leaves no room for a ramp, the weight switches
// from 0 to 1 at the middle of the strip (0.5 on a middle sample).
std::vector<float> TruncatedWeights(int ov, int fs) {
  std::vector<float> w(static_cast<size_t>(ov > 0 ? ov : 0));
  const int k = fs > 1 ? (fs - 1) / 2 : 0;
  if (ov - 2 * k < 1) {
    for (int i = 0; i < ov; ++i) w[i] = 2 * i + 1 < ov ? 0.0f : 2 * i + 1 == ov ? 0.5f : 1.0f;
    return w;
  }
  for (int i = 0; i < k; ++i) w[i] = 0.0f;
  for (int i = k; i < ov - k; ++i) w[i] = static_cast<float>(i - k + 1) / static_cast<float>(ov - 2 * k + 1);
  for (int i = ov - k; i < ov; ++i) w[i] = 1.0f;
  return w;
}

bool IsWeightingScheme(const char* scheme) {
  return std::strcmp(scheme, "linear") == 0 || std::strcmp(scheme, "hamming") == 0 ||
         std::strcmp(scheme, "none") == 0 || std::strcmp(scheme, "linear_truncated_filter") == 0;
}

int WeightingCode(const char* scheme, int unknown) {
  if (std::strcmp(scheme, "linear") == 0 || std::strcmp(scheme, "hamming") == 0) return 0;
  if (std::strcmp(scheme, "none") == 0) return 1;
  if (std::strcmp(scheme, "linear_truncated_filter") == 0) return 2;
  return unknown;
}

namespace {

// The tables of a scheme, with the log lines of ApplyWeighting; false for
// "none".
bool SchemeTables(const char* scheme, int ovA, int ovR, int fsA, int fsR, std::vector<float>& wA,
                  std::vector<float>& wR);

struct WEIGHT_ARGUMENT : THREAD_ARGUMENT {
  COMPLEX<float>** row = nullptr;
  int rows = 0, cols = 0;
  const std::vector<float>* wA = nullptr;
  const std::vector<float>* wR = nullptr;
};

// The margins of line y: the range factors, then the azimuth factors, as
// ApplyWeightTables applies them per sample.
void WeightLine(COMPLEX<float>* line, int y, int Y, int X, const std::vector<float>& wA,
                const std::vector<float>& wR) {
  const int nR = static_cast<int>(wR.size()), nA = static_cast<int>(wA.size());
  auto scale = [&](int x, float f) {
    line[x].re *= f;
    line[x].im *= f;
  };
  for (int x = 0; x < X; ++x) {
    if (x >= nR && x < X - nR) {
      x = X - nR - 1;
      continue;
    }
    if (x < nR) scale(x, wR[x]);
    if (x >= X - nR) scale(x, wR[X - 1 - x]);
  }
  const bool top = y < nA, bottom = y >= Y - nA;
  if (!top && !bottom) return;
  for (int x = 0; x < X; ++x) {
    if (top) scale(x, wA[y]);
    if (bottom) scale(x, wA[Y - 1 - y]);
  }
}

void WeightWorker(WEIGHT_ARGUMENT* arg) {
  for (unsigned int y = arg->range.first; y < arg->range.first + arg->range.size; ++y)
    WeightLine(arg->row[y], static_cast<int>(y), arg->rows, arg->cols, *arg->wA, *arg->wR);
}

}  // namespace

void ApplyWeightingOnWorkers(Mat<COMPLEX<float> >& block, int ovA, int ovR, const char* scheme, int fsA, int fsR) {
  std::vector<float> wR, wA;
  if (!SchemeTables(scheme, ovA, ovR, fsA, fsR, wA, wR)) return;
  global_log << PARAMETER << "\t\tWeighting scheme performed: APPLY_WEIGHT : START\n";
  if (block.rows > 0) {
    WEIGHT_ARGUMENT prototype;
    prototype.row = block.row;
    prototype.rows = block.rows;
    prototype.cols = block.cols;
    prototype.wA = &wA;
    prototype.wR = &wR;
    POOLED_THREADS<WEIGHT_ARGUMENT> pool(WeightWorker,
                                         URANGE<unsigned int>(0, static_cast<unsigned int>(block.rows)), prototype);
    pool.Run();
  }
  global_log << PARAMETER << "\t\tWeighting scheme performed: APPLY_WEIGHT : END\n";
}

void ApplyWeighting(Mat<COMPLEX<float> >& block, int ovA, int ovR, const char* scheme, int fsA, int fsR) {
  std::vector<float> wR, wA;
  if (!SchemeTables(scheme, ovA, ovR, fsA, fsR, wA, wR)) return;
  global_log << PARAMETER << "\t\tWeighting scheme performed: APPLY_WEIGHT : START\n";
  ApplyWeightTables(block.row, block.rows, block.cols, wA, wR);
  global_log << PARAMETER << "\t\tWeighting scheme performed: APPLY_WEIGHT : END\n";
}

namespace {

bool SchemeTables(const char* scheme, int ovA, int ovR, int fsA, int fsR, std::vector<float>& wA,
                  std::vector<float>& wR) {
  if (std::strcmp(scheme, "linear") == 0) {
    global_log << PARAMETER << "\t\tWeithing scheme initialized: LINEAR : START \n";
    wR = LinearWeights(ovR);
    wA = LinearWeights(ovA);
    global_log << PARAMETER << "\t\tWeithing scheme initialized: LINEAR : END \n";
  } else if (std::strcmp(scheme, "hamming") == 0) {
    global_log << PARAMETER << "\t\tWeighting scheme initialized: HAMMING : START \n";
    wR = HammingWeights(ovR);
    wA = HammingWeights(ovA);
    global_log << PARAMETER << "\t\tWeighting scheme initialized: HAMMING : END \n";
  } else if (std::strcmp(scheme, "none") == 0) {
    global_log << PARAMETER << "\t\tWeighting scheme initialized: NONE.\n";
    return false;
  } else if (std::strcmp(scheme, "linear_truncated_filter") == 0) {
    global_log << PARAMETER << "\t\tWeighting scheme intialized: LINEAR + TRUNCATED FILTER : START\n";
    global_log << PARAMETER << "\t\t\t azimuth overlap          : " << ovA << "\n";
    global_log << PARAMETER << "\t\t\t range   overlap          : " << ovR << "\n";
    global_log << PARAMETER << "\t\t\t azimuth flat size length : " << (fsA - 1) / 2 << "\n";
    global_log << PARAMETER << "\t\t\t range   flat size length : " << (fsR - 1) / 2 << "\n";
    wR = TruncatedWeights(ovR, fsR);
    wA = TruncatedWeights(ovA, fsA);
    global_log << PARAMETER << "\t\tWeighting scheme initialized : LINEAR + TRUNCATED FILTER : END\n";
  } else {
    throw BME_NON_IDENTIFIED(BMG_UNKNOWN_WEIGHTING);
  }
  return true;
}

}  // namespace

void ApplyWeightTables(COMPLEX<float>** row, int rows, int cols, const std::vector<float>& wA,
                       const std::vector<float>& wR) {
  // Per sample the range factors come before the azimuth factors, left
  // before right and top before bottom, as float products are not
  // associative; only the margins are visited.
  const int Y = rows, X = cols;
  const int nR = static_cast<int>(wR.size()), nA = static_cast<int>(wA.size());
  for (int y = 0; y < Y; ++y) {
    COMPLEX<float>* line = row[y];
    auto scale = [&](int x, float f) {
      line[x].re *= f;
      line[x].im *= f;
    };
    for (int x = 0; x < X; ++x) {
      if (x >= nR && x < X - nR) {
        x = X - nR - 1;  // skip the interior of the line
        continue;
      }
      if (x < nR) scale(x, wR[x]);
      if (x >= X - nR) scale(x, wR[X - 1 - x]);
    }
  }
  for (int y = 0; y < Y; ++y) {
    const bool top = y < nA, bottom = y >= Y - nA;
    if (!top && !bottom) {
      if (Y - nA - 1 > y) y = Y - nA - 1;
      continue;
    }
    COMPLEX<float>* line = row[y];
    for (int x = 0; x < X; ++x) {
      if (top) {
        line[x].re *= wA[y];
        line[x].im *= wA[y];
      }
      if (bottom) {
        line[x].re *= wA[Y - 1 - y];
        line[x].im *= wA[Y - 1 - y];
      }
    }
  }
}
