// Block lengths of one direction of the oversampling: an output block of
// the form 2^i 3^j (i >= 1) within given limits, the even input block
// closest to output / factor within a relative tolerance, and an overlap
// that is the same fraction 1 / d of both blocks, d dividing both.
//
//     tirvanel::BLOCK_CONFIG c;
//     if (tirvanel::OptimizeBlockProcessing(512, 512, c, 2.0, 0.01, 0.1))
//       // c = {factor 2.0, block_in 256, overlap_in 16, block_out 512, overlap_out 32}
//
// Among the admissible output lengths the one whose input length has the
// smallest largest prime factor wins (the first of a tie, the shortest).
// The applied factor block_out / block_in is exact, and overlap_out is
// block_out / d exactly, so that the input and output block grids stay
// aligned block for block.
#pragma once

namespace tirvanel {

struct BLOCK_CONFIG {
  double factor = 0;    // block_out / block_in
  int block_in = 0;
  int overlap_in = 0;   // block_in / d
  int block_out = 0;
  int overlap_out = 0;  // block_out / d
};

// The smallest n in [from, to] of the form 2^i 3^j with i >= 1, -1 when
// there is none.
int NextCandidate(int from, int to);

// The overlap divisor of input block b for a candidate with exponents p2
// and p3 of 2 and 3: out.block_in = b and out.overlap_in = b / d, d the
// smallest 2^k (k <= min(p2, e2(b))) or 2^min(p2,e2(b)) 3^k (k <= min(p3,
// e3(b))) of at least 1 / max_overlap. False when no such d exists.
bool Find_Decomposition(int b, int p2, int p3, BLOCK_CONFIG& out, double max_overlap);

// The best input block for output length m; false when none is admissible.
bool Test_Candidate(int m, BLOCK_CONFIG& out, double factor, double tolerance, double max_overlap);

// The search over the candidates in [min_out, max_out]; false when no
// configuration is admissible (result is then meaningless).
bool OptimizeBlockProcessing(int min_out, int max_out, BLOCK_CONFIG& result, double factor, double tolerance,
                             double max_overlap);

}  // namespace tirvanel
