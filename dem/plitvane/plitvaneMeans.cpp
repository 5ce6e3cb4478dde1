// plitvane: the weighted mean of the heights at one pixel, with identical
// values eliminated and heights of one acquisition or mosaic merged.
#include "plitvane.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Averages the heights of one pixel by weight after working out which inputs belong together.
// InputRelations turns orbit and source strings into bit tables once, and mos_weighted_means uses
// them first to drop heights, then to sum the rest. The outlier test compares source ids directly
// and repeats the summing until it rejects no height. Both paths end in groupedSums, which
// overwrites the heights and weights it is given, so a caller that needs them again must pass
// copies.
bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Sums S and G of the heights with data, each group of related inputs taken
// as one height: the group's first input in list order takes the weighted
// group height and a weight from the group's error, its members are consumed.
template <class Height, class Related, class Groups>
void groupedSums(int v, const int* id, Height* height, const Height* inval, double* rpk, const double* sigorg,
                 const double* sigbh, Related related, Groups groups, double* S, double* G, uint32_t* mask,
                 int* count) {
  for (int a = 0; a < v; ++a) {
    if (height[a] == inval[a]) continue;
    ++*count;
    if (id[a] < kCoverageMapInputs) *mask |= 1u << id[a];
    double wg = rpk[a], hg = rpk[a] * height[a], eg = rpk[a] * sigorg[a];
    double b = sigbh[a];
    // k counts a and the members after it, m the members whose sigbh exceeds their sigorg, and bi
    // is the member with the smallest sigbh.
    int bi = a, k = 1, m = sigbh[a] > sigorg[a] ? 1 : 0;
    for (int j = 0; groups(id[a]) && j < v; ++j) {
      if (j == a || height[j] == inval[j] || !related(id[a], id[j])) continue;
      wg += rpk[j];
      hg += rpk[j] * height[j];
      eg += rpk[j] * sigorg[j];
      // Marking the member invalid makes the outer loop pass over it, so a group adds one to the
      // count and sets only the bit of its first input.
      height[j] = inval[j];
      if (sigbh[j] > sigorg[j]) ++m;
      if (sigbh[j] < b) {
        b = sigbh[j];
        bi = j;
      }
      if (j > a) ++k;
    }
    if (k > 1) {
      // Heights 100 and 105 with weights 1 and 0.25 and sigorg 1 and 2 give 126.25 / 1.25 = 101
      // and s = 1.5 / 1.25 = 1.2, hence a weight of 1 / 1.44 = 0.694. Only when sigbh exceeds
      // sigorg throughout (k == m) is s scaled by the ratio at bi.
      height[a] = static_cast<Height>(roundHalfAway(hg / wg));
      double s = eg / wg;
      if (k == m) s *= sigbh[bi] / sigorg[bi];
      rpk[a] = 1.0 / (s * s);
    }
    *S += height[a] * rpk[a];
    *G += rpk[a];
  }
}

// Row i takes up whole 64-bit words: with words = 2, i = 2 and j = 70 set bit 6 of word 5.
void setBit(std::vector<uint64_t>* m, size_t words, int i, int j) {
  (*m)[static_cast<size_t>(i) * words + static_cast<size_t>(j) / 64] |= uint64_t(1) << (static_cast<unsigned>(j) % 64);
}

}  // namespace

InputRelations::InputRelations(int mode, const std::vector<std::string>& O, const std::vector<std::string>& Q) {
  const int n = static_cast<int>(std::min(O.size(), Q.size()));
  // Rounded up, so 64 inputs need one word per row and 65 need two.
  words_ = (static_cast<size_t>(n) + 63) / 64;
  group_.assign(static_cast<size_t>(n) * words_, 0);
  elim_.assign(static_cast<size_t>(n) * words_, 0);
  mos_.assign(static_cast<size_t>(n), 0);
  groups_.assign(static_cast<size_t>(n), 0);
  std::vector<char> fresh(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    mos_[static_cast<size_t>(i)] = contains(Q[static_cast<size_t>(i)], "_MOS");
    fresh[static_cast<size_t>(i)] = contains(Q[static_cast<size_t>(i)], "_NEW");
  }
  for (int i = 0; i < n; ++i) {
    const size_t a = static_cast<size_t>(i);
    for (int j = 0; j < n; ++j) {
      if (i == j) continue;
      const size_t b = static_cast<size_t>(j);
      // The tests are substring searches and so depend on direction: the orbit text of i must
      // contain that of j, while sameSource looks for the source id of i inside that of j. Bit (i,
      // j) may therefore be set without (j, i).
      const bool orbit = contains(O[a], O[b]);
      const bool mosNotNew = (mos_[a] && !fresh[b]) || (mos_[b] && !fresh[a]);
      const bool sameSource = (mos_[a] || mos_[b]) && contains(Q[b], Q[a]);
      bool g = orbit;
      switch (mode) {
        case 1: g = orbit || mos_[a] || mos_[b]; break;
        case 2: g = orbit || mosNotNew; break;
        case 3: g = orbit || sameSource; break;
        case 4: g = orbit || mosNotNew || sameSource; break;
        default: break;
      }
      if (g) {
        setBit(&group_, words_, i, j);
        // Lets groupedSums skip its inner loop for an input that has no relatives.
        groups_[a] = 1;
      }
      // Modes 1 and 2: of several mosaics only the first with data keeps its
      // height. Modes 3 and 4 hold mosaics of other tasks, which are other
      // data: a mosaic drops only the heights of mosaics of its own source.
      bool e = false;
      if (mode == 1 || mode == 2) e = mos_[a] && mos_[b];
      if (mode == 3 || mode == 4) e = mos_[a] && mos_[b] && contains(Q[b], Q[a]);
      if (e) setBit(&elim_, words_, i, j);
    }
  }
}

void PixelInputs::reserve(size_t n) {
  id.resize(n);
  height.resize(n);
  inval.resize(n);
  rpk.resize(n);
  sigorg.resize(n);
  sigbh.resize(n);
}

// The heights themselves are not compared; the relation alone decides. Validity is tested anew for
// each a, so a mosaic already dropped drops no others: of three mosaics with data in mode 1 the
// first stays.
void eliminateIdenticalValues(int mode, PixelInputs* px, const InputRelations& rel) {
  if (mode < 1 || mode > 4) return;
  for (int a = 0; a < px->v; ++a) {
    if (!px->valid(a) || !rel.mosaic(px->id[static_cast<size_t>(a)])) continue;
    for (int j = 0; j < px->v; ++j)
      if (j != a && px->valid(j) && rel.eliminates(px->id[static_cast<size_t>(a)], px->id[static_cast<size_t>(j)]))
        px->height[static_cast<size_t>(j)] = px->inval[static_cast<size_t>(j)];
  }
}

void calcWeightedMean(PixelInputs* px, const InputRelations& rel, double* S, double* G, uint32_t* mask, int* count) {
  groupedSums(px->v, px->id.data(), px->height.data(), px->inval.data(), px->rpk.data(), px->sigorg.data(),
              px->sigbh.data(), [&rel](int i, int j) { return rel.grouped(i, j); },
              [&rel](int i) { return rel.groups(i); }, S, G, mask, count);
}

MeanResult mos_weighted_means(int mode, PixelInputs* px, const InputRelations& rel, double hembackval,
                              double mosbackval) {
  MeanResult r;
  double S = 0, G = 0;
  // Must come before the mean, or the dropped heights would still enter the sums.
  eliminateIdenticalValues(mode, px, rel);
  calcWeightedMean(px, rel, &S, &G, &r.mask, &r.count);
  if (r.count == 0) {
    r.mean = mosbackval;
    r.sigma = hembackval;
  } else {
    r.mean = S / G;
    r.sigma = G > 1e-6 ? std::min(255.0, std::sqrt(1.0 / G)) : 255.0;
  }
  return r;
}

void mos_outlier_test(double* mean, double* sigma, int* count, int* heights, int hembackval, int mosbackval,
                      const int* invals, int n, const std::vector<std::string>& source_ids, double* weights,
                      const double* critical, const double* sigorg, const double* sigbh) {
  std::vector<int> id(static_cast<size_t>(n));
  std::iota(id.begin(), id.end(), 0);
  auto related = [&source_ids](int j, int k) {
    return contains(source_ids[static_cast<size_t>(j)], source_ids[static_cast<size_t>(k)]);
  };
  for (;;) {
    // Fresh copies each round, because the summing merges groups in place and the next round must
    // group the remaining original heights again.
    std::vector<int> h(heights, heights + n);
    std::vector<double> w(weights, weights + n);
    double S = 0, G = 0;
    uint32_t mask = 0;
    int i = 0;
    groupedSums(n, id.data(), h.data(), invals, w.data(), sigorg, sigbh, related, [](int) { return true; }, &S, &G,
                &mask, &i);
    if (i == 0) {
      *count = 0;
      *mean = mosbackval;
      *sigma = hembackval;
      return;
    }
    const double mu = S / G;
    if (i >= 3) {
      int worst = -1;
      double worstValue = 0;
      for (int k = 0; k < n; ++k) {
        if (h[static_cast<size_t>(k)] == invals[k]) continue;
        // Variance of the difference between a height and the mean that includes it. Three weights
        // of 1 give 1 - 1/3 = 2/3; heights 10, 10 and 16 have the mean 12, so the last scores 4 /
        // sqrt(2/3) = 4.9.
        const double d = 1.0 / w[static_cast<size_t>(k)] - 1.0 / G;
        if (!(d > 0)) continue;
        const double t = std::fabs(h[static_cast<size_t>(k)] - mu) / std::sqrt(d);
        if (t > worstValue) {
          worstValue = t;
          worst = k;
        }
      }
      // critical is indexed by the number of grouped heights less one, so it needs n entries. One
      // height goes per round, since its removal shifts the mean the others are tested against.
      if (worst >= 0 && worstValue > critical[i - 1]) {
        heights[worst] = invals[worst];
        continue;
      }
    }
    // The caller gets the merged state back: a group's first input holds the group height and
    // weight, its other members the invalid value.
    std::copy(h.begin(), h.end(), heights);
    std::copy(w.begin(), w.end(), weights);
    *count = i;
    *mean = mu;
    *sigma = G > 1e-6 ? std::min(255.0, std::sqrt(1.0 / G)) : static_cast<double>(hembackval);
    return;
  }
}
