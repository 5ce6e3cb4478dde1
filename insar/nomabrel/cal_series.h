// Series forms of sin, cos, 10 log10 and 10^(v / 10) for nomabrel's
// kernels, with the error bounds the kernels rely on: a result is used only
// where the float stored from it is the same whichever value within the
// bound the landed libm form gave.
//
//     const double db = cal_series::SeriesDb(power);  // positive normal power
//     // |db - 10 log10 power| <= kDbError |db|
//     const double gain = cal_series::SeriesExp(g * cal_series::kLn10Over10);
//     // within kGainError of pow(10.0, g / 10.0) for |g| <= 100
#pragma once

#include <cstdint>
#include <cstring>

namespace cal_series {

// Bounds of the relative difference from libm's forms, each well above
// what the sweeps of the tests find (in brackets): of a power whose sin
// and cos come from the series, the roundings of the power's other steps
// included (sin 2e-16, cos 7e-16); of q^a by SeriesExp(a SeriesLn(q)) for
// |a ln q| <= 1 (1e-15); of 10^(g / 10) by SeriesExp(g ln 10 / 10) for
// |g| <= 100 (7e-15) and for |g| <= 1000 (4e-14, from the rounding of the
// argument); of a dB value (1.1e-15).
const double kSeriesError = 1e-14;
const double kPowError = 1e-14;
const double kGainError = 5e-14;
const double kExpError = 2e-13;
const double kDbError = 1e-12;
const double kLn10Over10 = 0.23025850929940457;
// 10 / ln 10: dB per neper of power.
const double kDbPerNeper = 4.3429448190325182;

// sin x and cos x for |x| <= 1 by their Taylor series to x^17 and x^16: the
// first terms left out are 1e-17 and 2.9e-16 of the value at |x| = 1.
inline double SeriesSin(double x) {
  // In pairs of terms (Estrin's scheme): shorter chains of dependent
  // operations than Horner's, of the same accuracy for these fast falling
  // terms.
  const double z = x * x, z2 = z * z, z4 = z2 * z2;
  const double a0 = -1.0 / 6 + z * (1.0 / 120), a1 = -1.0 / 5040 + z * (1.0 / 362880);
  const double a2 = -1.0 / 39916800 + z * (1.0 / 6227020800.0);
  const double a3 = -1.0 / 1307674368000.0 + z * (1.0 / 355687428096000.0);
  return x + x * z * ((a0 + z2 * a1) + z4 * (a2 + z2 * a3));
}

inline double SeriesCos(double x) {
  const double z = x * x, z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
  const double a0 = 1.0 - z * 0.5, a1 = 1.0 / 24 - z * (1.0 / 720), a2 = 1.0 / 40320 - z * (1.0 / 3628800);
  const double a3 = 1.0 / 479001600.0 - z * (1.0 / 87178291200.0), a4 = 1.0 / 20922789888000.0;
  return ((a0 + z2 * a1) + z4 * (a2 + z2 * a3)) + z8 * a4;
}

// ln p of a positive normal finite p: p = m 2^e with m within
// [sqrt 1/2, sqrt 2], ln m = 2 atanh((m - 1) / (m + 1)) by its series to
// the 17th power, whose first term left out is 1e-15 of ln m.
inline double SeriesLn(double p) {
  std::uint64_t bits;
  std::memcpy(&bits, &p, sizeof bits);
  // The exponent taken from p's bits over those of sqrt 1/2, without a
  // branch on the mantissa (half the samples would mispredict it).
  const std::uint64_t over = bits - 0x3fe6a09e667f3bcdull;
  const int e = static_cast<int>(static_cast<std::int64_t>(over) >> 52);
  bits -= over & 0xfff0000000000000ull;
  double m;
  std::memcpy(&m, &bits, sizeof m);
  const double s = (m - 1.0) / (m + 1.0), z = s * s, z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
  const double a0 = 1.0 + z * (1.0 / 3), a1 = 1.0 / 5 + z * (1.0 / 7), a2 = 1.0 / 9 + z * (1.0 / 11);
  const double a3 = 1.0 / 13 + z * (1.0 / 15), a4 = 1.0 / 17;
  const double ln_m = 2.0 * s * (((a0 + z2 * a1) + z4 * (a2 + z2 * a3)) + z8 * a4);
  return e * 0.69314718055994531 + ln_m;
}

// 10 log10 p of a positive normal finite p.
inline double SeriesDb(double p) { return SeriesLn(p) * kDbPerNeper; }

// e^w for |w| <= 708: e^r 2^k with |r| <= ln 2 / 2 by the Taylor series to
// r^13 (the first term left out is 4e-18 of e^r).
inline double SeriesExp(double w) {
  // The nearest whole k to w / ln 2, by adding and taking off 1.5 2^52.
  const double k = (w * 1.4426950408889634 + 6755399441055744.0) - 6755399441055744.0;
  const double r = (w - k * 6.93147180369123816490e-01) - k * 1.90821492927058770002e-10;
  const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
  const double a0 = 1.0 + r, a1 = 1.0 / 2 + r * (1.0 / 6), a2 = 1.0 / 24 + r * (1.0 / 120);
  const double a3 = 1.0 / 720 + r * (1.0 / 5040), a4 = 1.0 / 40320 + r * (1.0 / 362880.0);
  const double a5 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0), a6 = 1.0 / 479001600.0 + r * (1.0 / 6227020800.0);
  const double e_r = ((a0 + r2 * a1) + r4 * (a2 + r2 * a3)) + r8 * ((a4 + r2 * a5) + r4 * a6);
  const std::uint64_t scale_bits = static_cast<std::uint64_t>(static_cast<int>(k) + 1023) << 52;
  double scale;
  std::memcpy(&scale, &scale_bits, sizeof scale);
  return e_r * scale;
}

// 10^(v / 10) for |v| <= 1000.
inline double SeriesPowerOfDb(float v) { return SeriesExp(static_cast<double>(v) * kLn10Over10); }

}  // namespace cal_series
