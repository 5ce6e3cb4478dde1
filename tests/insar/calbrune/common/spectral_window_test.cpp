// The taper windows from their text, against the closed forms of each
// window at small lengths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/types/errors.h"
#include "base/types/log_capture.h"
#include "insar/calbrune/common/spectral_window.h"

namespace {

const double kPi = 3.141592653589793;

// The three-argument CreateSpectralWindow gets t as a named variable and rewrites it, so cleaned
// receives the text as the call left it. The two expectations make each window built through this
// helper also check that the result starts at index 0 and has exactly the requested length.
std::vector<double> Window(const std::string& text, int size, std::string* cleaned = nullptr) {
  STRING t(text.c_str());
  ARRAY<double> w;
  CreateSpectralWindow(t, w, size);
  if (cleaned) *cleaned = t.data;
  EXPECT_EQ(w.GetFirst(), 0);
  EXPECT_EQ(w.GetSize(), size);
  return std::vector<double>(w.GetBase(), w.GetBase() + size);
}

// The normalisers are single-precision quotients: 6e-8 relative.
void ExpectWindow(const std::vector<double>& got, const std::vector<double>& expected,
                  double tolerance = 2e-7) {
  // The fatal check leaves the helper when the lengths differ, so the loop can index expected by
  // the positions of got.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], tolerance) << "element " << i;
}

// I0 by its power series, for the Kaiser closed form.
double I0(double x) {
  // Term k is (x²/4)^k / (k!)², got from the one before by multiplying with x²/4 and dividing by
  // k². For x = 2 the terms are 1, 1, 1/4, 1/36. They are never negative, so nothing cancels, and
  // the loop ends once a term no longer changes a double sum. For x = 0 the first new term is 0
  // and the result is 1.
  double term = 1, sum = 1;
  for (int k = 1; term > 1e-18 * sum; ++k) {
    term *= x * x / 4 / (static_cast<double>(k) * k);
    sum += term;
  }
  return sum;
}

}  // namespace

// Blanks and tabs vanish even inside a name, capitals become small letters, and brackets, commas
// and semicolons only separate the name from its parameter. The windows are compared exactly,
// because equal cleaned texts must lead to the same arithmetic.
TEST(SpectralWindow, TextIsCleanedInPlaceAndMatchedWhole) {
  std::string cleaned;
  std::vector<double> plain = Window("triang", 9);
  EXPECT_EQ(Window(" TriAng ", 9, &cleaned), plain);
  EXPECT_EQ(cleaned, "triang");
  EXPECT_EQ(Window("tri\tang", 9, &cleaned), plain);
  EXPECT_EQ(cleaned, "triang");
  EXPECT_EQ(Window("(triang;3)", 9), plain);
  EXPECT_EQ(Window("Hann(", 9), Window("hann", 9));
  EXPECT_EQ(Window("kaiser(6)", 7), Window("kaiser,6", 7));
  EXPECT_EQ(Window("kaiser(6)", 7), Window("(kaiser;6)", 7));
}

TEST(SpectralWindow, UnknownNamesAreRefusedAndTheTargetKept) {
  // Names that merely begin like a known one, such as "hann2" or "triangle", must fail, and so
  // must texts with no name left after cleaning.
  for (const char* text : {"hanning", "hann2", "", " ( ) ", "triangle"}) {
    SCOPED_TRACE(text);
    LogCapture log;
    STRING t(text);
    // The range excludes its upper end, so 0 to 3 gives three elements. The marker 7 and the size
    // 3 show that a refusal neither resizes nor overwrites the target.
    ARRAY<double> w(RANGE<int>(0, 3));
    w[0] = 7;
    EXPECT_THROW(CreateSpectralWindow(t, w, 9), ERROR_PARAMETER);
    EXPECT_EQ(w.GetSize(), 3);
    EXPECT_EQ(w[0], 7);
    // The name is read after the call because the alarm quotes the text as the call left it, which
    // for " ( ) " differs from the literal.
    std::string name = t.data;
    EXPECT_THAT(log.Lines(),
                ::testing::Contains("ALARM : types : unhandled spectral input window: >" + name + "<"));
  }
}

TEST(SpectralWindow, TriangOfTheLagWeights) {
  // At odd length 5 the peak is a single 1 and the steps are 1/3. At length 4 the two middle
  // elements share the top and stay at 8/9.
  ExpectWindow(Window("triang", 5), {1 / 3.0, 2 / 3.0, 1, 2 / 3.0, 1 / 3.0});
  ExpectWindow(Window("triang", 9), {0.2, 0.4, 0.6, 0.8, 1, 0.8, 0.6, 0.4, 0.2});
  ExpectWindow(Window("triang", 4), {4 / 9.0, 8 / 9.0, 8 / 9.0, 4 / 9.0});
  // Lengths 2n - 1: element i is (n - |lag|) / n, the overlap of n samples.
  for (int n = 2; n <= 70; ++n) {
    // For n = 2 this is length 3 with 1/2, 1, 1/2. The assertion stops at the first wrong element,
    // so one error does not produce thousands of messages.
    std::vector<double> w = Window("triang", 2 * n - 1);
    for (int i = 0; i < 2 * n - 1; ++i)
      ASSERT_NEAR(w[i], (n - std::abs(i - (n - 1))) / static_cast<double>(n), 2e-7) << n << " " << i;
  }
}

TEST(SpectralWindow, HannAndHammingNormalisedAtTheRoundedCentre) {
  // Length 7 normalises at c = 4 (3.5 to the even neighbour), where the
  // window is 3/4: the peak becomes 4/3.
  ExpectWindow(Window("hann", 7), {0, 1 / 3.0, 1, 4 / 3.0, 1, 1 / 3.0, 0});
  // Length 9 rounds 4.5 to the even neighbour 4, which is the true centre, so the peak is exactly
  // 1. At length 6 the expected values are the plain 0.5 - 0.5 cos(2 pi k / 5), whose two middle
  // samples reach only 0.9045085.
  ExpectWindow(Window("hann", 9), {0, 0.1464466, 0.5, 0.8535534, 1, 0.8535534, 0.5, 0.1464466, 0});
  ExpectWindow(Window("hann", 6), {0, 0.3454915, 0.9045085, 0.9045085, 0.3454915, 0});
  std::vector<double> hamming(9);
  // The ends come to 0.54 - 0.46 = 0.08 and element 4 to 0.54 + 0.46 = 1, so normalising at the
  // centre leaves the formula unchanged.
  for (int k = 0; k < 9; ++k) hamming[k] = 0.54 - 0.46 * std::cos(2 * kPi * k / 8);
  ExpectWindow(Window("hamming(0.54)", 9), hamming);
  // Alpha 1 removes the cosine term, which leaves a flat window.
  ExpectWindow(Window("hamming(1)", 9), std::vector<double>(9, 1.0));
  // A value below the range, a text that is no number and a parameter left out all end in the same
  // alarm and the same 0.54 window.
  for (const char* text : {"hamming(0.4)", "hamming(x)", "hamming"}) {
    SCOPED_TRACE(text);
    LogCapture log;
    std::vector<double> w = Window(text, 9);
    EXPECT_THAT(log.Lines(),
                ::testing::Contains("ALARM : types : alpha not between 0.5 and 1 - Set to 0.54"));
    ExpectWindow(w, hamming, 1e-6);
  }
}

TEST(SpectralWindow, ParameterWindows) {
  // Kaiser 6 of length 7: q = 1/3, so elements 2 and 4 are 1 and the centre
  // is I0(6) / I0(6 sqrt(8/9)).
  std::vector<double> kaiser = Window("kaiser(6)", 7);
  // This is the window before normalising at elements 2 and 4, where x = ±1/3 and 1 - x² = 8/9.
  // Dividing by it lifts the centre to about 1.3663.
  const double norm = I0(6 * std::sqrt(8.0 / 9)) / I0(6);
  for (int i = 0; i < 7; ++i) {
    // The end samples give exactly -1 and 1, so the square root below gets 0 there and never a
    // negative argument.
    double x = (i - 3) / 3.0;
    EXPECT_NEAR(kaiser[i], I0(6 * std::sqrt(1 - x * x)) / I0(6) / norm, 2e-6) << i;
  }
  EXPECT_NEAR(kaiser[2], 1.0, 1e-6);
  EXPECT_NEAR(kaiser[3], 1.366315, 1e-6);
  // With parameter 0 each element is I0(0) / I0(0) = 1. The negative gauss parameter in the next
  // line must also give a flat window.
  ExpectWindow(Window("kaiser(0)", 7), std::vector<double>(7, 1.0));
  ExpectWindow(Window("gauss(-2)", 8), std::vector<double>(8, 1.0));
  std::vector<double> gauss(9);
  // The parameter counts standard deviations from the centre to either end, so element 0 is
  // exp(-2.5² / 2), about 0.044.
  for (int i = 0; i < 9; ++i) gauss[i] = std::exp(-std::pow((i - 4) * 2.5 / 4, 2) / 2);
  ExpectWindow(Window("gauss(2.5)", 9), gauss, 1e-6);
  // A taper share of 0 yields zeros throughout, not a rectangle. Callers that want a flat window
  // have to ask for "rect".
  ExpectWindow(Window("tukey(0)", 9), std::vector<double>(9, 0.0));
  // A share of 0.5 spreads over 8 intervals as two at each end, so element 1 is halfway up and
  // elements 2 to 6 are 1.
  ExpectWindow(Window("tukey(0.5)", 9), {0, 0.5, 1, 1, 1, 1, 1, 0.5, 0}, 1e-12);
  // A share above 1 must equal a share of 1 to the last bit, hence tolerance 0.
  ExpectWindow(Window("tukey(3)", 9), Window("tukey(1)", 9), 0);
}

// The windows without parameter at length 9, where c = 4 and D = 8 put the
// normalisation at the centre of the usual definitions.
TEST(SpectralWindow, FixedWindowsOfOddLength) {
  std::vector<double> bartlett, blackman, harris, nuttall, flattop, barthann, bohman;
  for (int i = 0; i < 9; ++i) {
    double t = i / 8.0;
    bartlett.push_back(1 - std::fabs(i - 4) / 4.0);
    blackman.push_back(0.42 - 0.5 * std::cos(2 * kPi * t) + 0.08 * std::cos(4 * kPi * t));
    // At t = 0.5 the cosines are -1, 1, -1, so the alternating signs make all coefficients add up.
    // Here the sum is 1 up to rounding.
    double harris_centre = 0.35875 + 0.48829 + 0.14128 + 0.01168;
    harris.push_back((0.35875 - 0.48829 * std::cos(2 * kPi * t) + 0.14128 * std::cos(4 * kPi * t) -
                      0.01168 * std::cos(6 * kPi * t)) /
                     harris_centre);
    nuttall.push_back(0.3635819 - 0.4891775 * std::cos(2 * kPi * t) +
                      0.1365995 * std::cos(4 * kPi * t) - 0.0106411 * std::cos(6 * kPi * t));
    // The same sum for the flat top is 4.6402, so this divisor really scales the window and cannot
    // be dropped.
    double top = 1 + 1.93 + 1.29 + 0.388 + 0.0322;
    flattop.push_back((1 - 1.93 * std::cos(2 * kPi * t) + 1.29 * std::cos(4 * kPi * t) -
                       0.388 * std::cos(6 * kPi * t) + 0.0322 * std::cos(8 * kPi * t)) /
                      top);
    double x = t - 0.5;
    barthann.push_back(0.62 - 0.48 * std::fabs(x) + 0.38 * std::cos(2 * kPi * x));
    double u = std::fabs(i - 4) / 4.0;
    bohman.push_back((1 - u) * std::cos(kPi * u) + std::sin(kPi * u) / kPi);
  }
  ExpectWindow(Window("bartlett", 9), bartlett, 1e-12);
  ExpectWindow(Window("blackman", 9), blackman, 1e-6);
  ExpectWindow(Window("blackmanharris", 9), harris, 1e-6);
  ExpectWindow(Window("nuttall", 9), nuttall, 1e-12);
  ExpectWindow(Window("flattop", 9), flattop, 1e-6);
  ExpectWindow(Window("barthann", 9), barthann, 1e-6);
  ExpectWindow(Window("bohman", 9), bohman, 1e-6);
  ExpectWindow(Window("rect", 9), std::vector<double>(9, 1.0), 0);
}

// Length 8: the half width (V - 1) / 2 = 3.5 makes the positions inexact
// quotients, taken in double precision; only the normalisers are single.
// Both windows mirror their left half about 3.5.
TEST(SpectralWindow, BohmanAndParzenOfEvenLength) {
  auto bohman = [](double u) { return (1 - u) * std::cos(kPi * u) + std::sin(kPi * u) / kPi; };
  // The normaliser is u = 0.25, giving about 0.7554, and goes through float as in the tested code.
  // Without the cast the 1e-14 tolerance below would fail.
  const double bohman_norm = static_cast<float>(bohman(2 / 8.0));
  // x0 = rint(4) - 9 / 2 over g = (9 - 1) / 2: 1 - 6 (1/8)^2 (7/8), exact.
  const double parzen_norm = 1 - 6 * (0.5 / 4) * (0.5 / 4) * (1 - 0.5 / 4);
  std::vector<double> b(8), p(8);
  for (int i = 0; i < 4; ++i) {
    // Bohman: u = (N - 2i) / (N - 1); the outermost sample lies beyond 1.
    b[i] = b[7 - i] = bohman((4 - i) / 3.5) / bohman_norm;
    // For i = 0 this is -8/7, so 1 - |d| is negative and its cube gives a small negative end
    // sample. The branch goes by index: elements 0 and 1 take the cubic, 2 and 3 the inner
    // polynomial.
    const double d = (i - 4) / 3.5;
    p[i] = p[7 - i] = (i < 2 ? 2 * std::pow(1 - std::fabs(d), 3) : 1 - 6 * d * d * (1 - std::fabs(d))) /
                      parzen_norm;
  }
  // The outermost u is 4 / 3.5 = 8/7, where the two parts are about 0.1287 and -0.1381, so the
  // sample falls just below zero.
  EXPECT_LT(b[0], 0.0);
  // Double-precision rounding of the formulas: 1e-16.
  ExpectWindow(Window("bohman", 8), b, 1e-14);
  ExpectWindow(Window("parzen", 8), p, 1e-14);
}

TEST(SpectralWindow, EveryElementIsWritten) {
  for (const char* name : {"hamming(0.54)", "kaiser(3)", "barthann", "bartlett", "blackman",
                           "blackmanharris", "bohman", "flattop", "gauss(1)", "hann", "nuttall",
                           "parzen", "rect", "triang", "tukey(0.3)", "tukey(0)"}) {
    // One even and one odd length, since the two have different centres and an element could be
    // missed in only one of them.
    for (int size : {8, 9}) {
      STRING text(name);
      ARRAY<double> w(RANGE<int>(0, size));
      // The filler is far above the limit of 10, so an element the call skips shows up. Zeros
      // would hide it, above all for "tukey(0)".
      for (int i = 0; i < size; ++i) w[i] = 1e300;
      CreateSpectralWindow(text, w, size);
      for (int i = 0; i < size; ++i) EXPECT_LT(std::fabs(w[i]), 10.0) << name << " " << size << " " << i;
    }
  }
}

TEST(SpectralWindow, LengthsWhereTheFormulasWouldDivideByZero) {
  // Hann of length 3 would be normalised at 1.5 rounded to 2, its last sample, which is 0;
  // hamming(0.5) is the same curve. I0(100) is about 1e42, more than a float holds. Sizes of 0 and
  // below have no elements at all.
  struct CASE {
    const char* text;
    int size;
  } cases[] = {{"triang", 1}, {"hann", 0}, {"rect", -3}, {"hann", 3}, {"hamming(0.5)", 3},
               {"kaiser(100)", 9}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.size));
    LogCapture log;
    STRING text(c.text);
    ARRAY<double> w;
    EXPECT_THROW(CreateSpectralWindow(text, w, c.size), ERROR_PARAMETER);
    EXPECT_EQ(w.GetSize(), 0);
  }
}

TEST(SpectralWindow, RelativeWidthOutsideTheUnitRangeIsClamped) {
  LogCapture log;
  ARRAY<double> wide, full;
  TriangWindow(wide, 9, 1.5);
  TriangWindow(full, 9, 1.0);
  EXPECT_THAT(log.Lines(),
              ::testing::Contains("ALARM : types : relwidth not in range 0..1 (relwidth=1.500000)"));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(wide[i], full[i]);
  // Half the width: 5 of 9 elements, centred.
  ARRAY<double> half;
  // A width of 5/9 leaves a Hann window of length 5, that is 0, 0.5, 1, 0.5, 0, on elements 2 to
  // 6, with zeros outside.
  HannWindow(half, 9, 5 / 9.0);
  ExpectWindow(std::vector<double>(half.GetBase(), half.GetBase() + 9), {0, 0, 0, 0.5, 1, 0.5, 0, 0, 0});
}

// The lag weights of the patch correlation: "triang" of 2P - 1 and 4P - 1
// taps, against scipy.signal.windows.triang (scipy 1.10.1), made with
//   /usr/bin/python3 -c "import scipy.signal.windows as w; print(list(w.triang(M)))"
// for M = 7, 15 and 63. Tolerance: the single-precision normaliser, 6e-8.
TEST(SpectralWindow, OddTriangAgainstScipy) {
  const std::vector<double> m7 = {0.25, 0.5, 0.75, 1.0, 0.75, 0.5, 0.25};
  const std::vector<double> m15 = {0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1.0,
                                   0.875, 0.75, 0.625, 0.5, 0.375, 0.25, 0.125};
  const std::vector<double> m63 = {
      0.03125, 0.0625, 0.09375, 0.125, 0.15625, 0.1875, 0.21875, 0.25, 0.28125, 0.3125, 0.34375,
      0.375, 0.40625, 0.4375, 0.46875, 0.5, 0.53125, 0.5625, 0.59375, 0.625, 0.65625, 0.6875,
      0.71875, 0.75, 0.78125, 0.8125, 0.84375, 0.875, 0.90625, 0.9375, 0.96875, 1.0, 0.96875,
      0.9375, 0.90625, 0.875, 0.84375, 0.8125, 0.78125, 0.75, 0.71875, 0.6875, 0.65625, 0.625,
      0.59375, 0.5625, 0.53125, 0.5, 0.46875, 0.4375, 0.40625, 0.375, 0.34375, 0.3125, 0.28125,
      0.25, 0.21875, 0.1875, 0.15625, 0.125, 0.09375, 0.0625, 0.03125};
  for (const std::vector<double>* expected : {&m7, &m15, &m63}) {
    const int size = static_cast<int>(expected->size());
    ARRAY<double> w;
    // The four-argument form accepts a temporary STRING. The expected lists rise by 2 / (M + 1)
    // per sample: 1/4 for 7, 1/8 for 15 and 1/32 for 63.
    CreateSpectralWindow(STRING("triang"), w, size, 1.0);
    ExpectWindow(std::vector<double>(w.GetBase(), w.GetBase() + size), *expected, 6e-8);
  }
}

// A window text taken by value stays as the caller wrote it; the
// relative width reaches every window, hamming included.
TEST(SpectralWindow, TextByValueWithRelativeWidth) {
  LogCapture log;
  STRING text(" Triang ");
  ARRAY<double> w;
  CreateSpectralWindow(text, w, 11, 0.5);
  // The caller's blanks and capital survive, while the log line below shows that the copy was
  // cleaned.
  EXPECT_STREQ(text.data, " Triang ");
  EXPECT_THAT(log.Lines(), ::testing::Contains("INFO  : types : create window: triang"));
  // n = rint(5.5) = 6, divisor 7/5, the centre sample at index 5.
  ExpectWindow(std::vector<double>(w.GetBase(), w.GetBase() + 11),
               {0, 0, 2 / 7.0, 4 / 7.0, 6 / 7.0, 8 / 7.0, 6 / 7.0, 4 / 7.0, 2 / 7.0, 0, 0});

  // Hamming of 5 of 9 elements: normalised at the centre, where it is 1.
  ARRAY<double> h;
  CreateSpectralWindow(STRING("hamming(0.54)"), h, 9, 5 / 9.0);
  ExpectWindow(std::vector<double>(h.GetBase(), h.GetBase() + 9), {0, 0, 0.08, 0.54, 1, 0.54, 0.08, 0, 0});
  ARRAY<double> full, creator;
  // The parsed "0.54" must give the same elements as the float 0.54f passed directly, so the
  // comparison is exact.
  HammingWindow(full, 9, 0.54f, 1.0);
  STRING hamming("hamming(0.54)");
  CreateSpectralWindow(hamming, creator, 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(full[i], creator[i]);
}

TEST(SpectralWindow, HammingReportsTheRelativeWidthBeforeAlpha) {
  LogCapture log;
  ARRAY<double> w;
  // Both arguments are out of range, so one call raises both alarms and their order can be
  // compared.
  HammingWindow(w, 9, 2.0f, 1.2);
  const std::vector<std::string> lines = log.Lines();
  auto relwidth = std::find(lines.begin(), lines.end(),
                            "ALARM : types : relwidth not in range 0..1 (relwidth=1.200000)");
  auto alpha = std::find(lines.begin(), lines.end(), "ALARM : types : alpha not between 0.5 and 1 - Set to 0.54");
  // Both lines must be found first, because a position taken from end() would make the order check
  // meaningless.
  ASSERT_NE(relwidth, lines.end());
  ASSERT_NE(alpha, lines.end());
  EXPECT_LT(relwidth - lines.begin(), alpha - lines.begin());
  ARRAY<double> plain;
  HammingWindow(plain, 9, 0.54f, 1.0);
  // After both corrections the window equals a plain one with alpha 0.54 and full width.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(w[i], plain[i]);
}
