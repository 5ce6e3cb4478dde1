/*
 * Fills caller-supplied arrays of n floats with symmetric weighting windows, and offers small
 * helpers to describe a window, wrap a phase, rotate an array and measure a window's energy.
 * GenerateWindow picks the shape from a type code and passes its one coefficient on in the role
 * that shape gives it. The two ERS shapes start from a Hamming taper and then trim it, so their
 * steps depend on order. Parameters out of range are replaced by defaults rather than rejected.
 */
#include "insar/calbrune/ssf_windows.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "base/frame/logging.h"

namespace SSF_WINDOWS {

namespace {

const double kPi = 3.14159265358979323846;

// No newline is added here, so the caller's last piece must end with one.
void Warn(const char* first, double value, const char* second, const char* third) {
  global_log << WARNING << first << value << second << third;
}

// The right half as the mirror of the left: w[N/2 + N%2 + j] = w[N/2 - 1 - j].
void MirrorLeftHalf(float* w, int n) {
  // For odd n the middle sample is left alone, so the caller must have set it: with n 5, w[3]
  // takes w[1], w[4] takes w[0] and w[2] stays.
  const int half = n / 2;
  for (int j = 0; j < half; ++j) w[half + n % 2 + j] = w[half - 1 - j];
}

}  // namespace

// Writes a raised cosine over a centred band of m samples and leaves zeros outside. With n 8, a
// 0.5 and alpha 0.54, m is 4 and s is 2, so w[2..5] hold the taper and its two ends are 0.08.
void HammingWindow(float* w, int n, double a, double alpha) {
  if (a < 0.0 || a > 1.0) {
    Warn("WARNING:  Hamming Window generation. Incorrect value of relative width ", a,
         " (validity range [0.0, 1.0]).", " Automatically set to 1.0.\n");
    a = 1.0;
  }
  if (alpha < 0.0 || alpha > 1.0) {
    Warn("WARNING:  Hamming Window generation. Incorrect value of alpha ", alpha, " (validity range [0.0, 1.0]).",
         " Automatically set to 0.54.\n");
    alpha = 0.54;
  }
  for (int i = 0; i < n; ++i) w[i] = 0.0f;
  const int m = nint(n * a);
  // A single sample would make the divisor mf - 1 zero.
  if (m <= 1) return;
  const int q = nint(m * 0.5);
  const int d = n % 2 ? m - 1 : m;
  // The formula's own value at sample q, used as the scale. When n and m are both even the cosine
  // is -1 and norm is 1.
  const float norm = static_cast<float>(alpha - (1.0 - alpha) * std::cos(2.0 * kPi * q / d));
  const int s = n / 2 - m / 2;
  const float mf = static_cast<float>(m);
  for (int i = 0; i < m; ++i) {
    const double phase = 2.0 * kPi * static_cast<float>(i) / (mf - 1.0f);
    w[s + i] = static_cast<float>((alpha - (1.0 - alpha) * std::cos(phase)) / norm);
  }
}

void KaiserWindow(float* w, int n, double a, double beta) {
  if (a < 0.0 || a > 1.0) a = 1.0;
  // WindowDescription repeats this fallback, so change both together.
  if (beta < 0.0) beta = 2.5;
  const int m = nint(n * a);
  // Too narrow a band: zeros, as the Hamming window leaves it.
  if (m <= 1) {
    for (int i = 0; i < n; ++i) w[i] = 0.0f;
    return;
  }
  const float hw = (m - 1) / 2.0f;
  const int big_l = n % 2 ? m : m + 1;
  const float l = (big_l - 1) / 2.0f;
  const int t = nint((m + 1) * 0.5);
  const float u = (t - l) / l;
  const double i0_beta = BesselI0(beta);
  // Both this and the samples below are divided by I0(beta), so it cancels apart from rounding;
  // what sets the scale is the Bessel value at u.
  const float norm = static_cast<float>(BesselI0(beta * std::sqrt(1.0 - static_cast<double>(u) * u)) / i0_beta);
  const int s = n / 2 - m / 2;
  for (int i = 0; i <= s && i < n; ++i) w[i] = 0.0f;
  const int last = nint(m * 0.5);
  // Runs up to the centre, which the mirror needs: it copies the left half and never writes the
  // middle sample of an odd n.
  for (int i = 0; i <= last && s + i < n; ++i) {
    const float x = (static_cast<float>(i) - hw) / hw;
    // The clamp keeps rounding at the band edge from giving a negative square root.
    const float r = std::sqrt(std::max(0.0f, 1.0f - x * x));
    w[s + i] = static_cast<float>(BesselI0(beta * r) / i0_beta / norm);
  }
  MirrorLeftHalf(w, n);
}

void FlatWindow(float* w, int n, double a) {
  double z;
  if (a < 0.0 || a > 1.0) {
    Warn("WARNING: Flat Window generation. Incorrect value of relative width ", a, " (validity range [0.0, 1.0]).",
         " Automatically set to 1.0.\n");
    z = 0.0;
  } else {
    z = 1.0 - a;
  }
  // Truncation favours the ones: n 10 and a 0.5 give 2.5, so e is 2 and six samples stay at 1.
  const int e = static_cast<int>(n * z * 0.5);
  for (int i = 0; i < n; ++i) w[i] = (i < e || i >= n - e) ? 0.0f : 1.0f;
}

void AzimuthERSWindow(float* w, int n, double a, double b) {
  if (a < 0.0 || a > 1.0) {
    Warn("WARNING:  AzimuthERS Window generation. Incorrect value of relative width ", a,
         " (validity range [0.0, 1.0]).", " Automatically set to 1.0.\n");
    a = 1.0;
  }
  if (b < 1.0) {
    Warn("WARNING:  AzimuthERS Window generation. Incorrect value of parameter oversampling ", b,
         " (validity range ", " [1.0, Infinity[).Automatically set to 1.0.\n");
    b = 1.0;
  }
  const float p = static_cast<float>(b * 1680.0);
  // Must come first, since it overwrites all of w and the loop below multiplies what it finds.
  // With b at least 1, the relative width is about 1 / b.
  HammingWindow(w, n, 1680.0f / p, 0.75);
  const int m = nint(n * a);
  if (m <= 1) return;
  const int mp = n % 2 == 0 ? m + 1 : m;
  const int s = n / 2 - mp / 2;
  for (int i = 0; i <= s && i < n; ++i) w[i] = 0.0f;
  const int half = nint(mp * 0.5);
  const float k = static_cast<float>(p * a);
  for (int i = 0; i <= half && s + i < n; ++i) {
    const double d = static_cast<double>(half - i) / half * k / 3010.0;
    // At i equal to half, d is 0 and the quotient would be 0 / 0; the factor tends to 1 there, so
    // the sample is left as it is.
    if (std::fabs(d) >= 0.0001) {
      const double sinc = std::sin(kPi * d) / (kPi * d);
      w[s + i] *= static_cast<float>(sinc * sinc);
    }
  }
  MirrorLeftHalf(w, n);
}

void RangeERSWindow(float* w, int n, double a, double b) {
  if (a < 0.0 || a > 1.0) {
    Warn("WARNING: RangeERS Window generation. Incorrect value of relative width ", a,
         " (validity range [0.0, 1.0]).", " Automatically set to 1.0.\n");
    a = 1.0;
  }
  if (b < 1.0) {
    Warn("WARNING: RangeERS Window generation. Incorrect value of parameter oversampling ", b, " (validity range ",
         " [1.0, Infinity[).Automatically set to 1.0.\n");
    b = 1.0;
  }
  const float divisor = static_cast<float>(b * 18960000.0);
  HammingWindow(w, n, 18960000.0f / divisor, 0.75);
  const int m = nint(n * a);
  if (m <= 1) return;
  const int mp = n % 2 == 0 ? m + 1 : m;
  const int s = n / 2 - mp / 2;
  // With n 8 and a 0.5, mp is 5 and s is 2, so w[0..2] are cleared and the mirror then clears
  // w[5..7].
  for (int i = 0; i <= s && i < n; ++i) w[i] = 0.0f;
  MirrorLeftHalf(w, n);
}

// The coefficient is alpha for Hamming, beta for Kaiser and b for the ERS shapes; the flat ones
// ignore it. An unknown type leaves w untouched.
void GenerateWindow(int type, float* w, int n, double relative_width, double coefficient) {
  switch (type) {
    case HAMMING: HammingWindow(w, n, relative_width, coefficient); break;
    case KAISER: KaiserWindow(w, n, relative_width, coefficient); break;
    case FLAT:
    case FLAT_ESTIMATE: FlatWindow(w, n, relative_width); break;
    case ERS_AZIMUTH: AzimuthERSWindow(w, n, relative_width, coefficient); break;
    case ERS_RANGE: RangeERSWindow(w, n, relative_width, coefficient); break;
    default: break;
  }
}

std::string WindowDescription(int type, double coefficient) {
  std::ostringstream text;
  switch (type) {
    case HAMMING:
      // Shows the value HammingWindow really uses: 1.7 is printed as 0.54.
      text << "Hamming (coefficient : " << (coefficient < 0.0 || coefficient > 1.0 ? 0.54 : coefficient);
      break;
    case KAISER: text << "Kaiser  (coefficient : " << (coefficient < 0.0 ? 2.5 : coefficient); break;
    case FLAT: text << "Flat    ("; break;
    case ERS_AZIMUTH: text << "ERS azimuth (coefficient : " << coefficient; break;
    case ERS_RANGE: text << "ERS range   (coefficient : " << coefficient; break;
    case FLAT_ESTIMATE: text << "Unknown -> Flat + Estimate ("; break;
    default: break;
  }
  text << ")";
  return text.str();
}

// Moves by one turn at most, so only input within [-3 pi, 3 pi) ends up in [-pi, pi). For example,
// 3.5 becomes about -2.783.
float WrapPhase(float phase) {
  const double p = phase;
  if (p >= kPi) return static_cast<float>(p - 2.0 * kPi);
  if (p < -kPi) return static_cast<float>(p + 2.0 * kPi);
  return static_cast<float>(p);
}

namespace {

// A rotation in place (no buffer: the filter rotates per filter it builds).
template <class T>
void Rotate(T* values, int n, int shift) {
  if (n <= 0) return;
  int k = shift % n;
  // The remainder of a negative shift is zero or negative, so this turns a left shift into the
  // equal right shift: n 5 and shift -1 give k 4.
  if (k < 0) k += n;
  if (k == 0) return;
  std::rotate(values, values + (n - k), values + n);
}

}  // namespace

void CircularShift(float* values, int n, int shift) { Rotate(values, n, shift); }
void CircularShift(COMPLEX<float>* values, int n, int shift) { Rotate(values, n, shift); }

// Scales the root of the summed squares by |f| / (n - 1); five ones with f 4 give about 2.236.
// Below two samples that divisor would not be positive, hence the early 0.
double WindowEnergyBandwidth(const float* w, int n, double f) {
  if (n < 2) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += static_cast<double>(w[i] * w[i]);
  return std::fabs(f) * std::sqrt(sum) / (n - 1);
}

}  // namespace SSF_WINDOWS
