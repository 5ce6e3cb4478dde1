/*
 * Chooses input and output block lengths and overlaps for resampling one direction by a given
 * factor. OptimizeBlockProcessing walks the output lengths that NextCandidate yields, lets
 * Test_Candidate look for the nearest fitting even input length of each, and keeps the pair whose
 * input length has the smallest largest prime factor. Test_Candidate calls Find_Decomposition
 * first as a test for each trial length and once more to fill the result.
 */
#include "insar/tirvanel/block_config.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "insar/calbrune/common/prime_factors.h"

namespace tirvanel {

namespace {

// For 96 = 2^5 x 3 this gives 5 with p = 2 and 1 with p = 3. The test n > 0 keeps 0, which every p
// divides, from looping for ever.
int Exponent(int n, int p) {
  int e = 0;
  while (n > 0 && n % p == 0) {
    n /= p;
    ++e;
  }
  return e;
}

// Takes the last factor for the largest, so it relies on GetPrimeFactors giving at least one
// factor, in ascending order; the lengths passed in are 2 or more.
unsigned int LargestPrimeFactor(int n) {
  ARRAY<unsigned int> factors;
  GetPrimeFactors(static_cast<unsigned int>(n), factors);
  return factors[factors.GetLast()];
}

const std::string kDots(63, '.');

}  // namespace

int NextCandidate(int from, int to) {
  // Over the products themselves, not over every number of the range: a
  // wide range of large limits costs a few dozen steps.
  long long best = -1;
  // From 100 to 130 the powers of two give 128, the 3-series jumps from 96 to 192, 54 doubles to
  // 108, and 108 is returned. The products are long long, so doubling past a limit near the int
  // maximum does not overflow.
  for (long long three = 1; 2 * three <= to; three *= 3)
    for (long long n = 2 * three; n <= to; n *= 2)
      if (n >= from && (best < 0 || n < best)) best = n;
  return static_cast<int>(best);
}

bool Find_Decomposition(int b, int p2c, int p3c, BLOCK_CONFIG& out, double max_overlap) {
  global_log.Message(DEBUG, "    * Find_Decomposition : Block %d", b);
  // Capped by the candidate's own exponents, so that d divides the output length as well as b.
  const int p2 = std::min(p2c, Exponent(b, 2));
  const int p3 = std::min(p3c, Exponent(b, 3));
  global_log.Message(DEBUG, "      Power of two   : %d", p2);
  global_log.Message(DEBUG, "      Power of three : %d", p3);
  const double r = 1.0 / max_overlap;
  const double common = std::pow(2.0, p2) * std::pow(3.0, p3);
  // common is the largest divisor d can reach; below 1 / max_overlap no overlap is small enough.
  if (common < r) return false;
  long long d = 1;
  // For b = 256, an output of 512 and max_overlap 0.1, r is 10 and d goes 2, 4, 8, 16, giving an
  // overlap of 16. For b = 12 with exponents 2 and 1 the twos end at 4, and one factor of three
  // gives d = 12.
  if (r > 1) {
    for (int k = 1; k <= p2 && d < r; ++k) d = 1LL << k;
    if (d < r) {
      const long long two = 1LL << p2;
      long long three = 1;
      for (int k = 1; k <= p3 && d < r; ++k) {
        three *= 3;
        d = two * three;
      }
    }
  }
  out.block_in = b;
  out.overlap_in = static_cast<int>(b / d);
  return true;
}

bool Test_Candidate(int m, BLOCK_CONFIG& out, double factor, double tolerance, double max_overlap) {
  // The ideal input length. Its bounds are rounded inwards to even numbers: m = 512, factor 2 and
  // tolerance 0.01 give a = 256, hi = 258 and lo = 254.
  const double a = m / factor;
  // Clipped before the conversion: a tolerance near 1 takes the upper
  // bound beyond int.
  int hi = static_cast<int>(std::min(std::floor(a / (1 - tolerance)), 2147483646.0));
  hi -= hi % 2;
  int lo = static_cast<int>(std::min(std::ceil(a / (1 + tolerance)), 2147483646.0));
  lo += lo % 2;
  const int p2 = Exponent(m, 2), p3 = Exponent(m, 3);
  global_log.Message(DEBUG, "  - Test_Candidate : ");
  global_log.Message(DEBUG, "    * Candidate  : %d", m);
  global_log.Message(DEBUG, "    * Power of 2 : %d", p2);
  global_log.Message(DEBUG, "    * Power of 3 : %d", p3);
  global_log.Message(DEBUG, "    * Min. Block : %d", lo);
  global_log.Message(DEBUG, "    * Max. Block : %d", hi);
  if (hi < lo) return false;
  // Starts above the largest possible distance, so the first admissible length is taken; at equal
  // distance the strict comparison keeps the shorter one.
  double best = std::max(a - lo, hi - a) + 1;
  int chosen = -1;
  BLOCK_CONFIG trial;
  // Counted in long long, because an int would overflow when stepping past an upper bound of
  // 2147483646.
  for (long long wide = lo; wide <= hi; wide += 2) {
    const int b = static_cast<int>(wide);
    if (b < 2) continue;  // an input block of no sample has no overlap divisor
    if (Find_Decomposition(b, p2, p3, trial, max_overlap) && std::fabs(b - a) < best) {
      global_log.Message(DEBUG, "                       -> Possible   : %d", b);
      best = std::fabs(b - a);
      chosen = b;
    }
  }
  if (chosen < 0) return false;
  global_log.Message(DEBUG, "    * Optimal    : %d", chosen);
  // Run again for the chosen length, since trial holds the last length that passed, which may lie
  // farther from a.
  Find_Decomposition(chosen, p2, p3, out, max_overlap);
  out.block_out = m;
  out.factor = static_cast<double>(m) / out.block_in;
  // d divides both lengths: the output overlap is m / d exactly, not the
  // truncated product overlap_in x factor, which can fall one short and
  // shift every later output block by a sample.
  const int d = out.block_in / out.overlap_in;
  out.overlap_out = m / d;
  return true;
}

bool OptimizeBlockProcessing(int min_out, int max_out, BLOCK_CONFIG& result, double factor, double tolerance,
                             double max_overlap) {
  global_log.Message(DEBUG, "%s", kDots.c_str());
  global_log.Message(DEBUG, "1 Generate possible candidates");
  std::vector<BLOCK_CONFIG> list;
  list.reserve(100);
  // At m == max_out the search ends without forming m + 1, which would overflow for the largest
  // int. A start value of -1 skips the loop and leaves the list empty.
  for (int m = NextCandidate(min_out, max_out); m != -1 && m <= max_out;
       m = m == max_out ? -1 : NextCandidate(m + 1, max_out)) {
    BLOCK_CONFIG c;
    if (Test_Candidate(m, c, factor, tolerance, max_overlap)) list.push_back(c);
  }
  if (list.empty()) return false;
  global_log.Message(DEBUG, "2 Filter candidates");
  unsigned int smallest = 0;
  for (std::size_t k = 0; k < list.size(); ++k) {
    const unsigned int p = LargestPrimeFactor(list[k].block_in);
    global_log.Message(DEBUG, "  - Candidate : block size : %5d;  maximum prime factor : %5u ", list[k].block_in, p);
    if (k == 0 || p < smallest) {
      smallest = p;
      result = list[k];
    }
  }
  global_log.Message(DEBUG, "3 Selected candidate");
  global_log.Message(DEBUG, "  -  Original block %d -> Overlapped block %d", result.block_in, result.block_out);
  global_log.Message(DEBUG, "%s", kDots.c_str());
  return true;
}

}  // namespace tirvanel
