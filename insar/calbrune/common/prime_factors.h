// Prime factors of transform lengths, and the FFT length search built on
// them.
//
//     ARRAY<unsigned int> factors;
//     GetPrimeFactors(1000, factors);     // factors[1 .. 6] = 2 2 2 5 5 5
//     unsigned n = OptimiseFftSize(121, 1, 7, 13);   // 125
#pragma once

#include "base/types/array.h"

// Fills factors with the prime factors of n in ascending order, each as
// often as it divides n, from index 1 on, so that factors[factors.GetLast()]
// is the largest. n <= 3 gives the single element n (0 gives {0}, 1 gives
// {1}). The storage may hold more elements than the count. Throws
// ERROR_NO_MEMORY when the array cannot be sized. Keeps no state.
void GetPrimeFactors(unsigned int n, ARRAY<unsigned int>& factors);

// The first x = n, n + step, n + 2 step, ... whose largest prime factor is
// at most max_prime, or at most max_single_prime when it is the only factor
// above max_prime (its second largest factor is at most max_prime). With
// (1, 7, 13) that is the least 2^a 3^b 5^c 7^d 11^e 13^f >= n with
// e + f <= 1. A step of 0 returns n. When no such x fits below 2^32, the x
// of smallest largest factor from n on is returned.
unsigned int OptimiseFftSize(unsigned int n, unsigned int step, unsigned int max_prime,
                             unsigned int max_single_prime);
