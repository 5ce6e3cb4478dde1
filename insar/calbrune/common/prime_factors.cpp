#include "insar/calbrune/common/prime_factors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/types/errors.h"

namespace {

// The 1229 primes below 10000, 2 to 9973.
const std::vector<unsigned int>& SmallPrimes() {
  static const std::vector<unsigned int> primes = [] {
    std::vector<bool> composite(10000, false);
    std::vector<unsigned int> list;
    for (unsigned int p = 2; p < 10000; ++p) {
      if (composite[p]) continue;
      list.push_back(p);
      for (unsigned int q = p * p; q < 10000; q += p) composite[q] = true;
    }
    return list;
  }();
  return primes;
}

void Recreate(ARRAY<unsigned int>& factors, int count) {
  factors.Free();
  if (factors.Create(RANGE<int>(1, count)) != 0) throw ERROR_NO_MEMORY();
}

unsigned int NearestRoot(std::uint64_t n) {
  return static_cast<unsigned int>(std::rint(std::sqrt(static_cast<double>(n))));
}

}  // namespace

void GetPrimeFactors(unsigned int n, ARRAY<unsigned int>& factors) {
  if (n <= 3) {
    Recreate(factors, 1);
    factors[1] = n;
    return;
  }
  // No number below 2^32 has more prime factors than the nearest integer
  // to log2 n: the count is at most log2 n.
  int capacity = static_cast<int>(std::rint(std::log(static_cast<double>(n)) * 1.442695040889));
  Recreate(factors, capacity);
  unsigned int* out = factors.GetBase();
  int count = 0;
  for (unsigned int p : SmallPrimes()) {
    while (n % p == 0) {
      out[1 + count++] = p;
      n /= p;
    }
    if (p > n) break;
  }
  if (n != 1) {
    // Every prime below 10000 is out, so each odd k that divides the
    // remainder is prime.
    std::uint64_t root = NearestRoot(n);
    for (std::uint64_t k = 10007; k <= root; k += 2) {
      while (n % k == 0) {
        out[1 + count++] = static_cast<unsigned int>(k);
        n /= static_cast<unsigned int>(k);
        root = NearestRoot(n);
      }
    }
    if (n > 1) out[1 + count++] = n;
  }
  factors.range.size = count;
}

namespace {

// The test of OptimiseFftSize on the factors: the largest at most
// max_prime, or the only one above it and at most max_single_prime.
bool QualifiesByFactors(unsigned int x, unsigned int max_prime, unsigned int max_single_prime,
                        ARRAY<unsigned int>& factors) {
  GetPrimeFactors(x, factors);
  int last = factors.GetLast();
  unsigned int largest = factors[last];
  if (largest <= max_prime) return true;
  return largest <= max_single_prime && (factors.GetSize() == 1 || factors[last - 1] <= max_prime);
}

// The same test without the whole factorisation, for limits below 10000:
// the primes up to max_prime divided out, the rest r must be 1, or a prime
// of at most max_single_prime (a composite r holds two factors above
// max_prime).
bool QualifiesBySmallPrimes(unsigned int x, unsigned int max_prime, unsigned int max_single_prime) {
  const std::vector<unsigned int>& primes = SmallPrimes();
  unsigned int rest = x;
  for (unsigned int p : primes) {
    if (p > max_prime) break;
    while (rest % p == 0) rest /= p;
  }
  if (rest == 1) return true;
  return rest <= max_single_prime && std::binary_search(primes.begin(), primes.end(), rest);
}

}  // namespace

unsigned int OptimiseFftSize(unsigned int n, unsigned int step, unsigned int max_prime,
                             unsigned int max_single_prime) {
  if (step == 0) return n;
  const std::uint64_t limit = 4294967295u - step;
  ARRAY<unsigned int> factors;
  const bool small_limits = max_prime < 10000 && max_single_prime < 10000;
  for (std::uint64_t x = n; x <= limit; x += step) {
    const unsigned int candidate = static_cast<unsigned int>(x);
    // 0 to 3 are their own single factor.
    const bool qualifies = small_limits && candidate > 3
                               ? QualifiesBySmallPrimes(candidate, max_prime, max_single_prime)
                               : QualifiesByFactors(candidate, max_prime, max_single_prime, factors);
    if (qualifies) return candidate;
  }
  // Only for n near the top of the range: the x of least largest factor.
  GetPrimeFactors(n, factors);
  unsigned int best = n;
  unsigned int best_largest = factors[factors.GetLast()];
  for (std::uint64_t x = static_cast<std::uint64_t>(n) + step; x <= limit && best_largest > 2;
       x += step) {
    GetPrimeFactors(static_cast<unsigned int>(x), factors);
    unsigned int largest = factors[factors.GetLast()];
    if (largest < best_largest) {
      best = static_cast<unsigned int>(x);
      best_largest = largest;
    }
  }
  return best;
}
