/*
 * Builds number and angle texts digit by digit, without a printing library. Both public angle
 * functions pass their pair of letters to one shared routine, which writes whole degrees and
 * minutes through itos and the remaining seconds through toString. An angle that is not finite
 * skips this split and comes back as plain nan or inf text without a letter.
 */
#include "carto/proj/texts.h"

#include <cmath>
#include <string>

VKDString itos(int i) {
  // Through long long so that the smallest int has a magnitude too.
  long long v = i;
  std::string s;
  const bool neg = v < 0;
  if (neg) v = -v;
  do {
    s.insert(s.begin(), static_cast<char>('0' + v % 10));
    v /= 10;
  } while (v > 0);
  if (neg) s.insert(s.begin(), '-');
  return VKDString(s.c_str());
}

VKDString toString(double d) {
  std::string s;
  if (std::isnan(d)) return VKDString("nan");
  if (d < 0) {
    s += '-';
    d = -d;
  }
  if (std::isinf(d)) return VKDString((s + "inf").c_str());
  int n = 0;
  if (d != 0.0) {
    n = 10;
    while (d / std::pow(10.0, n) > 1) ++n;
    while (d / std::pow(10.0, n) < 1) --n;
  }
  // Below 1 the digits still start at the units place: 0.05 gives n = -2, is then printed from n =
  // 0, and reads 0.0500000.
  if (n < 0) n = 0;
  d /= std::pow(10.0, n);
  for (int pos = n; pos >= -7; --pos) {
    if (pos == -1) s += '.';
    int digit = static_cast<int>(d);
    if (digit < 0) digit = 0;
    if (digit > 9) digit = 9;
    s += static_cast<char>('0' + digit);
    d = 10.0 * (d - digit);
  }
  return VKDString(s.c_str());
}

namespace {
VKDString angleText(double r, char pos, char neg) {
  if (!std::isfinite(r)) return toString(r);
  char letter = pos;
  if (r < 0) {
    letter = neg;
    r = -r;
  }
  const double a = r * 180.0 / 3.141592653589793;
  const int D = static_cast<int>(a);
  const double mins = (a - D) * 60.0;
  const int M = static_cast<int>(mins);
  const double S = (mins - M) * 60.0;
  VKDString t;
  if (D <= 9)
    t = "  ";
  else if (D <= 99)
    t = " ";
  t += itos(D);
  t += ':';
  if (M <= 9) t += '0';
  t += itos(M);
  t += ':';
  t += toString(S);
  t += letter;
  return t;
}
}  // namespace

VKDString radToPhiString(double r) { return angleText(r, 'N', 'S'); }
VKDString radToLambdaString(double r) { return angleText(r, 'E', 'W'); }
