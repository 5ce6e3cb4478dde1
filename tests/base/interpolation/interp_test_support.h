// Helpers of the interpolation tests: floating-point traps as the programs
// enable them, support arrays and curves. Log lines are captured with the
// type tests' LogCapture (process name "types").
#pragma once

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/array.h"
#include "base/types/log_capture.h"
#include "base/types/value_types.h"
#include "support/fp_traps.h"
#include "support/test_support.h"

// Points (x_k, f(x_k)) for the given abscissae, indexed from first.
template <class T>
ARRAY<POINT<T> > Sample(const std::vector<double>& xs, const std::function<double(double)>& f, int first = 0) {
  ARRAY<POINT<T> > a(RANGE<int>(first, static_cast<int>(xs.size())));
  for (size_t k = 0; k < xs.size(); ++k) {
    a[first + static_cast<int>(k)] = POINT<T>(static_cast<T>(xs[k]), static_cast<T>(f(xs[k])));
  }
  return a;
}

// Points with derivatives for Hermite interpolation.
template <class T>
ARRAY<DPOINT<T> > SampleD(const std::vector<double>& xs, const std::function<double(double)>& f,
                          const std::function<double(double)>& df, int first = 0) {
  ARRAY<DPOINT<T> > a(RANGE<int>(first, static_cast<int>(xs.size())));
  for (size_t k = 0; k < xs.size(); ++k) {
    a[first + static_cast<int>(k)] =
        DPOINT<T>(static_cast<T>(xs[k]), static_cast<T>(f(xs[k])), static_cast<T>(df(xs[k])));
  }
  return a;
}

// n abscissae from start with step.
inline std::vector<double> Grid(double start, double step, int n) {
  std::vector<double> xs;
  for (int k = 0; k < n; ++k) xs.push_back(start + step * k);
  return xs;
}

// A Kepler orbit in its plane: position x(t) = a (cos E - e), with
// M = n t = E - e sin E. Value and the first two time derivatives.
struct Kepler {
  double a = 7000.0;
  double e = 0.1;
  double n = 2 * M_PI / 60.0;

  double Anomaly(double t) const {
    double m = n * t;
    double E = m;
    for (int k = 0; k < 60; ++k) E = m + e * std::sin(E);
    return E;
  }
  double X(double t) const { return a * (std::cos(Anomaly(t)) - e); }
  double DX(double t) const {
    double E = Anomaly(t);
    double dE = n / (1 - e * std::cos(E));
    return -a * std::sin(E) * dE;
  }
  double D2X(double t) const {
    double E = Anomaly(t);
    double dE = n / (1 - e * std::cos(E));
    double d2E = -e * std::sin(E) * dE * dE / (1 - e * std::cos(E));
    return -a * (std::cos(E) * dE * dE + std::sin(E) * d2E);
  }
};

// Whether some captured line ends with text.
inline bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) return true;
  }
  return false;
}

inline int CountLines(const std::vector<std::string>& lines, const std::string& text) {
  int count = 0;
  for (const std::string& line : lines) {
    if (line == text) ++count;
  }
  return count;
}
