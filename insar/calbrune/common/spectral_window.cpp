/*
 * Turns a window text into samples. CreateWindow cleans and splits the text, picks a window
 * function by the first token and hands it the length, the relative width and, for four of the
 * windows, the number from the second token. A window function checks its arguments, derives the
 * occupied width W and often a divisor, then clears the target and writes samples around its
 * middle. Several compute only the rising half and leave the other to Mirror. Checks and Norm must
 * stay ahead of Cleared, because a refusal has to leave the caller's array as it was.
 */
#include "insar/calbrune/common/spectral_window.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/calbrune/common/bessel.h"

namespace {

const double kPi = 3.141592653589793;

[[noreturn]] void Refuse(const char* format, int value) {
  global_log.Message(ALARM, format, value);
  throw ERROR_PARAMETER();
}

// The frame common to the window functions: the relative width logged and
// clamped when outside 0 .. 1 (a width above N would place samples outside
// the array), and the length checked.
double CheckedRelwidth(int size, double relwidth) {
  // Handled before the length, so a call wrong in both ways logs two ALARM lines before it throws.
  if (relwidth < 0 || relwidth > 1) {
    global_log << ALARM << "relwidth not in range 0..1 (relwidth=" << relwidth << ")\n";
    relwidth = relwidth < 0 ? 0.0 : 1.0;
  }
  if (size < 2) Refuse("window length %d below 2", size);
  return relwidth;
}

// Widths from the product N r, N taken in single precision.
int RoundedWidth(int size, double relwidth) {
  // Halves go to the even neighbour: N = 11 and r = 0.5 give 5.5 and a width of 6, N = 9 gives 4.5
  // and 4. TruncatedWidth makes 5 and 4 of the same products.
  return static_cast<int>(std::rint(static_cast<float>(size) * relwidth));
}
int TruncatedWidth(int size, double relwidth) {
  return static_cast<int>(static_cast<float>(size) * relwidth);
}

void CheckWidth(int width) {
  if (width < 2) Refuse("window width %d below 2", width);
}

// The target sized to first index 0 and size elements, all 0.
double* Cleared(ARRAY<double>& target, int size) {
  if (target.Resize(RANGE<int>(0, size)) != 0) throw ERROR_NO_MEMORY();
  double* w = target.GetBase();
  // The zeros outside the window come from here, since the window functions write only the
  // occupied part.
  for (int i = 0; i < size; ++i) w[i] = 0.0;
  return w;
}

// Normalisations divide the samples in single precision; one of 0 would
// divide by zero.
double Norm(double value) {
  // The test follows the rounding, so it also catches values too small for a float. Callers get
  // back a double that carries only float precision.
  float norm = static_cast<float>(value);
  if (norm == 0.0f) {
    global_log << ALARM << "window normalisation is 0\n";
    throw ERROR_PARAMETER();
  }
  return norm;
}

// The index quantities of the layouts: h = N / 2, p = N mod 2,
// s = h - W / 2 (first sample), c = rint(W / 2) (centre of the
// normalisation, half to even), D = W - 1 for odd N and W for even N.
struct LAYOUT {
  // N = 11 and W = 6 give h = 5, p = 1, s = 2, c = 3 and d = 5. As s + W / 2 is h, a half of W / 2
  // elements from s on ends just before the middle, and one more element lands on the centre of an
  // odd N.
  int h, p, s, c, d;
  LAYOUT(int size, int width)
      : h(size / 2), p(size % 2), s(size / 2 - width / 2),
        c(static_cast<int>(std::rint(width / 2.0))), d(size % 2 ? width - 1 : width) {}
};

// Element h + p + k becomes element h - 1 - k; with odd N the centre keeps
// its value.
void Mirror(double* w, int size) {
  int h = size / 2;
  int p = size % 2;
  // N = 7 copies elements 2, 1, 0 to 4, 5, 6; N = 8 copies 3, 2, 1, 0 to 4, 5, 6, 7. Anything
  // already written there is replaced, so the callers' loops may run past the middle.
  for (int k = 0; k < h; ++k) w[h + p + k] = w[h - 1 - k];
}

// The leading number of a token, 0 without one; values beyond single
// precision read as 0 too.
float Parameter(const ARRAY<STRING>& tokens) {
  // The 0 for a missing number has a different effect in each window: hamming falls back to 0.54
  // with its ALARM line, kaiser and gauss become flat, and tukey gives all zeros.
  if (tokens.GetSize() < 2) return 0.0f;
  double value = std::strtod(tokens[1].data, nullptr);
  if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return 0.0f;
  return static_cast<float>(value);
}

// The terms add up to 4.6402 at t = 0.5, so the peak is far from 1 until the caller divides by
// Norm.
double FlatTop(double t) {
  return 1 - 1.93 * std::cos(2 * kPi * t) + 1.29 * std::cos(4 * kPi * t) -
         0.388 * std::cos(6 * kPi * t) + 0.0322 * std::cos(8 * kPi * t);
}

// x runs from -0.5 to 0.5: the middle gives 0.62 + 0.38 = 1, the ends 0.62 - 0.24 - 0.38 = 0.
double BartHann(double x) { return 0.62 - 0.48 * std::fabs(x) + 0.38 * std::cos(2 * kPi * x); }

double Blackman(double t) { return 0.42 - 0.5 * std::cos(2 * kPi * t) + 0.08 * std::cos(4 * kPi * t); }

// The coefficients sum to 1 at t = 0.5; at t = 0 they leave 0.00006, so the ends do not quite
// reach 0.
double BlackmanHarris(double t) {
  return 0.35875 - 0.48829 * std::cos(2 * kPi * t) + 0.14128 * std::cos(4 * kPi * t) -
         0.01168 * std::cos(6 * kPi * t);
}

// u is the distance from the centre in half widths: 1 at u = 0, falling to 0 at u = 1.
double Bohman(double u) { return (1 - u) * std::cos(kPi * u) + std::sin(kPi * u) / kPi; }

}  // namespace

void HammingWindow(ARRAY<double>& target, int size, float alpha, double relwidth) {
  relwidth = CheckedRelwidth(size, relwidth);
  if (alpha > 1 || alpha < 0.5) {
    global_log << ALARM << "alpha not between 0.5 and 1 - Set to 0.54\n";
    alpha = 0.54f;
  }
  int width = RoundedWidth(size, relwidth);
  CheckWidth(width);
  LAYOUT l(size, width);
  // The divisor takes the formula at c / d, while the samples use i / (W - 1). N = W = 8 gives
  // cos(pi) and a divisor of 1. Alpha 0.5 with N = W = 3 gives c = d = 2, hence cos(2 pi) and 0,
  // which Norm refuses.
  double norm = Norm(alpha - (1 - alpha) * std::cos(2 * kPi * l.c / l.d));
  double* w = Cleared(target, size);
  for (int i = 0; i < width; ++i)
    w[l.s + i] = (alpha - (1 - alpha) * std::cos(2 * kPi * i / (width - 1))) / norm;
}

void KaiserWindow(ARRAY<double>& target, int size, float beta, double relwidth) {
  relwidth = CheckedRelwidth(size, relwidth);
  // e^88 is near the top of single precision, where I0 is computed.
  if (std::fabs(beta) > 88.0f) {
    global_log.Message(ALARM, "kaiser parameter %f beyond 88", beta);
    throw ERROR_PARAMETER();
  }
  int width = RoundedWidth(size, relwidth);
  CheckWidth(width);
  LAYOUT l(size, width);
  float i0_beta = BesselI0(beta);
  float d = size % 2 ? (width - 1) / 2.0f : width / 2.0f;
  // Odd N with W = 7 gives d = 3 and q = (4 - 3) / 3, one sample off the centre. Even N with W = 8
  // gives d = 4, 4.5 rounds to 4, q is 0 and the divisor 1.
  float q = (static_cast<float>(std::rint((width + 1) / 2.0)) - d) / d;
  // 1 - q^2 falls below 0 only for odd N with an even width.
  double root = std::sqrt(std::fmax(0.0, 1.0 - static_cast<double>(q) * q));
  double norm = Norm(BesselI0(static_cast<float>(beta * root)) / i0_beta);
  float m = (width - 1) / 2.0f;
  double* w = Cleared(target, size);
  int last = static_cast<int>(std::rint(width / 2.0));
  // Runs from the edge through the middle, and for some widths one element beyond it, which Mirror
  // replaces. For W >= 2 last is at most W - 1, so x stays within -1 .. 1 and the square root gets
  // no negative argument.
  for (int i = 0; i <= last; ++i) {
    float x = (static_cast<float>(i) - m) / m;
    float value = BesselI0(beta * sqrtf(1.0f - x * x)) / i0_beta / static_cast<float>(norm);
    w[l.s + i] = value;
  }
  Mirror(w, size);
}

void BartHannWindow(ARRAY<double>& target, int size, double relwidth) {
  relwidth = CheckedRelwidth(size, relwidth);
  int width = TruncatedWidth(size, relwidth);
  CheckWidth(width);
  LAYOUT l(size, width);
  double norm = Norm(BartHann(static_cast<double>(l.c) / l.d - 0.5));
  double* w = Cleared(target, size);
  // With odd N the extra element is the centre h, which Mirror does not fill.
  for (int i = 0; i < width / 2 + l.p; ++i)
    w[l.s + i] = BartHann(static_cast<double>(i) / (width - 1) - 0.5) / norm;
  Mirror(w, size);
}

void BartlettWindow(ARRAY<double>& target, int size, double relwidth) {
  relwidth = CheckedRelwidth(size, relwidth);
  int width = RoundedWidth(size, relwidth);
  CheckWidth(width);
  LAYOUT l(size, width);
  double* w = Cleared(target, size);
  for (int i = 0; i < width / 2; ++i) {
    // Both flanks are written at once and without a divisor: N = 11 and W = 6 put 0, 0.4, 0.8 at
    // 2, 3, 4 and again at 8, 7, 6. The centre 5 belongs to neither flank and is set after the
    // loop.
    double v = 2.0 * i / (width - 1);
    w[l.s + i] = v;
    w[l.h + width / 2 - 1 + l.p - i] = v;
  }
  if (l.p) w[l.h] = 1.0;
}

void BlackmanWindow(ARRAY<double>& target, int size, double relwidth) {
  relwidth = CheckedRelwidth(size, relwidth);
  int width = TruncatedWidth(size, relwidth);
  CheckWidth(width);
  LAYOUT l(size, width);
  double norm = Norm(Blackman(static_cast<double>(l.c) / l.d));
  double* w = Cleared(target, size);
  for (int i = 0; i < width; ++i) {
    // The position is rounded to single precision before the cosines, where BlackmanHarrisWindow
    // keeps a double quotient; changing the type changes the low bits of the samples.
    float t = static_cast<float>(i) / static_cast<float>(width - 1);
    w[l.s + i] = Blackman(t) / norm;
  }
}

void BlackmanHarrisWindow(ARRAY<double>& target, int size, double relwidth) {
  relwidth = CheckedRelwidth(size, relwidth);
  int width = RoundedWidth(size, relwidth);
  CheckWidth(width);
  LAYOUT l(size, width);
  double norm = Norm(BlackmanHarris(static_cast<double>(l.c) / l.d));
  double* w = Cleared(target, size);
  for (int i = 0; i < width; ++i) w[l.s + i] = BlackmanHarris(static_cast<double>(i) / (width - 1)) / norm;
}

void BohmanWindow(ARRAY<double>& target, int size, double relwidth) {
  relwidth = CheckedRelwidth(size, relwidth);
  // This width keeps its fraction: N = 11 and r = 0.5 give v = 5.5, a half width of 2.25 and
  // samples at distances 2, 1 and 0 from the middle.
  float v = static_cast<float>(static_cast<float>(size) * relwidth);
  if (v < 2.0f) Refuse("window width %d below 2", static_cast<int>(v));
  int h = size / 2;
  // Only the width is single precision; the positions are double quotients.
  double half_width = (static_cast<double>(v) - 1) / 2;
  // With odd N the sample j = 0 is the centre, where Bohman is 1, so no divisor is needed. With
  // even N Mirror overwrites that sample with its neighbour, and the divisor is the value one step
  // off the centre, 1 / (v / 2).
  double norm = size % 2 ? 1.0 : Norm(Bohman(2.0 / v));
  double* w = Cleared(target, size);
  for (int j = -static_cast<int>(v / 2); j <= 0; ++j) w[h + j] = Bohman(std::abs(j) / half_width) / norm;
  Mirror(w, size);
}

void FlatTopWindow(ARRAY<double>& target, int size, double relwidth) {
  relwidth = CheckedRelwidth(size, relwidth);
  int width = RoundedWidth(size, relwidth);
  CheckWidth(width);
  LAYOUT l(size, width);
  double norm = Norm(FlatTop(static_cast<double>(l.c) / l.d));
  double* w = Cleared(target, size);
  int last = static_cast<int>(std::rint(width / 2.0));
  for (int i = 0; i <= last; ++i) w[l.s + i] = FlatTop(static_cast<double>(i) / (width - 1)) / norm;
  Mirror(w, size);
}

void GaussWindow(ARRAY<double>& target, int size, float a, double relwidth) {
  relwidth = CheckedRelwidth(size, relwidth);
  if (a < 0) a = 0;
  int width = RoundedWidth(size, relwidth);
  CheckWidth(width);
  LAYOUT l(size, width);
  double g = (width - 1) / 2.0;
  double g0 = ((size % 2 ? width : width + 1) - 1) / 2.0;
  double x0 = (l.c - g0) * a / g0;
  // Odd N = W = 7 gives c = 4, g0 = 3 and x0 = a / 3. With a = 60 that is exp(-200), which becomes
  // 0 as a float and is refused.
  double norm = Norm(std::exp(-x0 * x0 / 2));
  double* w = Cleared(target, size);
  for (int i = 0; i < width / 2 + l.p; ++i) {
    // x goes from -a at the first sample to 0 at the middle, so a is the distance of the edge in
    // standard deviations: a = 2.5 ends at exp(-3.125), about 0.044, before the division.
    double x = (i - g) * a / g;
    w[l.s + i] = std::exp(-x * x / 2) / norm;
  }
  Mirror(w, size);
}

void HannWindow(ARRAY<double>& target, int size, double relwidth) {
  relwidth = CheckedRelwidth(size, relwidth);
  int width = RoundedWidth(size, relwidth);
  CheckWidth(width);
  LAYOUT l(size, width);
  // N = W = 7 gives c = 4 and d = 6, cos(4 pi / 3) = -0.5 and a divisor of 0.75; the centre
  // sample, 1 by the formula, becomes 4/3.
  double norm = Norm(0.5 - 0.5 * std::cos(2 * kPi * l.c / l.d));
  double* w = Cleared(target, size);
  for (int i = 0; i < width; ++i) w[l.s + i] = (0.5 - 0.5 * std::cos(2 * kPi * i / (width - 1))) / norm;
}

void NuttallWindow(ARRAY<double>& target, int size, double relwidth) {
  relwidth = CheckedRelwidth(size, relwidth);
  int width = RoundedWidth(size, relwidth);
  CheckWidth(width);
  LAYOUT l(size, width);
  double* w = Cleared(target, size);
  for (int i = 0; i < width; ++i) {
    double t = static_cast<double>(i) / (width - 1);
    // No divisor is used: the coefficients already sum to 1 at t = 0.5, and the ends hold about
    // 0.00036.
    w[l.s + i] = 0.3635819 - 0.4891775 * std::cos(2 * kPi * t) + 0.1365995 * std::cos(4 * kPi * t) -
                 0.0106411 * std::cos(6 * kPi * t);
  }
}

void ParzenWindow(ARRAY<double>& target, int size, double relwidth) {
  relwidth = CheckedRelwidth(size, relwidth);
  int width = RoundedWidth(size, relwidth);
  CheckWidth(width);
  LAYOUT l(size, width);
  float v = static_cast<float>(static_cast<float>(size) * relwidth);
  // Only the width is single precision; the positions are double quotients.
  double centre = static_cast<double>(v) / 2;
  double half_width = (static_cast<double>(v) - 1) / 2;
  double v0 = size % 2 ? v : v + 1.0;
  double x0 = l.c - v0 / 2;
  double g = (v0 - 1) / 2;
  // For N = W = 7, x0 is 0.5 and g is 3. The centre sample i = 3 lies equally far off, y = -0.5 /
  // 3, so it comes out as 1 after the division.
  double norm = Norm(1 - 6 * (x0 / g) * (x0 / g) * (1 - std::fabs(x0) / g));
  double* w = Cleared(target, size);
  for (int i = 0; i < width / 2 + l.p; ++i) {
    // The outer quarter takes the cubic and the inner part the other polynomial. The two meet at
    // half the half width, where both give 0.25.
    if (i < width / 4) {
      double u = 1 - std::fabs(i - centre) / half_width;
      w[l.s + i] = 2 * u * u * u / norm;
    } else {
      double y = (i - centre) / half_width;
      w[l.s + i] = (1 - 6 * y * y * (1 - std::fabs(y))) / norm;
    }
  }
  Mirror(w, size);
}

void RectWindow(ARRAY<double>& target, int size, double relwidth) {
  relwidth = CheckedRelwidth(size, relwidth);
  // The margin is truncated, so N = 11 and r = 0.5 give 2 and ones at 2 .. 8. Nothing divides by a
  // width here, hence no CheckWidth; r = 0 leaves one element for odd N and none for even N.
  int g = static_cast<int>(size * (1 - relwidth) / 2);
  double* w = Cleared(target, size);
  for (int i = g; i < size - g; ++i) w[i] = 1.0;
}

void TriangWindow(ARRAY<double>& target, int size, double relwidth) {
  relwidth = CheckedRelwidth(size, relwidth);
  int width = RoundedWidth(size, relwidth);
  CheckWidth(width);
  LAYOUT l(size, width);
  // N = 11 and W = 6 give 7 / 5, which turns the flank values 2 (i + 1) / 5 into 2 (i + 1) / 7 and
  // the centre into 8/7.
  double cm = Norm(size % 2 ? (width + 1.0) / (width - 1) : (width + 2.0) / width);
  double* w = Cleared(target, size);
  for (int i = 0; i < width / 2; ++i) {
    double v = 2.0 * (i + 1) / (width - 1) / cm;
    w[l.s + i] = v;
    w[l.h + width / 2 - 1 + l.p - i] = v;
  }
  if (l.p) w[l.h] = 2.0 * (width / 2 + 1) / (width - 1) / cm;
}

void TukeyWindow(ARRAY<double>& target, int size, float alpha, double relwidth) {
  relwidth = CheckedRelwidth(size, relwidth);
  // The ramp below divides by m, which shrinks to 0 with alpha. This exit also comes before the
  // width check.
  if (alpha < 0.001) {
    Cleared(target, size);
    return;
  }
  double g = std::fmin(1.0, std::fmax(0.0, 1.0 - static_cast<double>(alpha)));
  int width = RoundedWidth(size, relwidth);
  CheckWidth(width);
  LAYOUT l(size, width);
  int flat = static_cast<int>(static_cast<float>(width * g) / 2);
  // The ramp climbs from 0 at i = 0 to 1 at i = m. N = W = 16 and alpha 0.5 give g = 0.5, flat = 4
  // and m = 3.75.
  double m = (1 - g) * (width - 1) / 2;
  double* w = Cleared(target, size);
  for (int i = 0; i < width / 2; ++i) w[l.s + i] = (1 + std::cos(kPi * (i - m) / m)) / 2;
  // Past m the cosine would fall again, so the flat part must be written after the ramp: in the
  // example above elements 4 .. 7 become 1. With odd N the centre is included even when flat is 0.
  for (int i = width / 2 - flat; i <= width / 2 + l.p - 1; ++i) w[l.s + i] = 1.0;
  Mirror(w, size);
}

namespace {

void CreateWindow(STRING& text, ARRAY<double>& target, int size, double relwidth) {
  // Cleaning has to precede the split, because the names below are compared exactly and in lower
  // case. Both log lines show the cleaned text.
  text.RemoveChars(" \t");
  text.ToLower();
  global_log.Message(INFO, "create window: %s", text.data);
  ARRAY<STRING> tokens;
  text.Split("(),;", tokens);
  const char* name = tokens.GetSize() > 0 ? tokens[0].data : "";
  if (std::strcmp(name, "hamming") == 0) {
    HammingWindow(target, size, Parameter(tokens), relwidth);
  } else if (std::strcmp(name, "kaiser") == 0) {
    KaiserWindow(target, size, Parameter(tokens), relwidth);
  } else if (std::strcmp(name, "barthann") == 0) {
    BartHannWindow(target, size, relwidth);
  } else if (std::strcmp(name, "bartlett") == 0) {
    BartlettWindow(target, size, relwidth);
  } else if (std::strcmp(name, "blackman") == 0) {
    BlackmanWindow(target, size, relwidth);
  } else if (std::strcmp(name, "blackmanharris") == 0) {
    BlackmanHarrisWindow(target, size, relwidth);
  } else if (std::strcmp(name, "bohman") == 0) {
    BohmanWindow(target, size, relwidth);
  } else if (std::strcmp(name, "flattop") == 0) {
    FlatTopWindow(target, size, relwidth);
  } else if (std::strcmp(name, "gauss") == 0) {
    GaussWindow(target, size, Parameter(tokens), relwidth);
  } else if (std::strcmp(name, "hann") == 0) {
    HannWindow(target, size, relwidth);
  } else if (std::strcmp(name, "nuttall") == 0) {
    NuttallWindow(target, size, relwidth);
  } else if (std::strcmp(name, "parzen") == 0) {
    ParzenWindow(target, size, relwidth);
  } else if (std::strcmp(name, "rect") == 0) {
    RectWindow(target, size, relwidth);
  } else if (std::strcmp(name, "triang") == 0) {
    TriangWindow(target, size, relwidth);
  } else if (std::strcmp(name, "tukey") == 0) {
    TukeyWindow(target, size, Parameter(tokens), relwidth);
  } else {
    global_log.Message(ALARM, "unhandled spectral input window: >%s<", text.data);
    throw ERROR_PARAMETER();
  }
}

}  // namespace

void CreateSpectralWindow(STRING& text, ARRAY<double>& target, int size) {
  CreateWindow(text, target, size, 1.0);
}

void CreateSpectralWindow(STRING text, ARRAY<double>& target, int size, double relwidth) {
  CreateWindow(text, target, size, relwidth);
}
