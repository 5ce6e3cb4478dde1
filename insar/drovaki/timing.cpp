/*
 * Reads the Doppler, burst and FM rate timing from the annotation, checks it, and derives burst
 * offsets, the source lines of a merged image and the centre time. Results go into dataRegistry,
 * whose arrays and counts must be set up beforehand, as must orbit_reference_time_utc, the zero of
 * the relative times. Order matters: ResolveDcMethod comes before ReadDopplerCentroid,
 * ReadAzimuthFmRates before ReadAzimuthFmRateTau0, and ReadBurstTiming before
 * LogAzimuthTimingTable and ComputeMergedSourceLines. Bad input is thrown as a text, often after a
 * warning that names the entry.
 */
#include "insar/drovaki/timing.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "insar/drovaki/annotation_values.h"
#include "insar/drovaki/data_registry.h"
#include "insar/drovaki/text_routines.h"
#include "insar/drovaki/xml_path.h"

namespace {

double Relative(const UNIVERSAL_TIME& time) {
  return UtcDifferenceSeconds(time, dataRegistry->orbit_reference_time_utc);
}

// "<path head>[k]<tail> is invalid." at WARN, then the failure.
[[noreturn]] void InvalidEntry(const char* head, int k, const char* tail, const char* failure) {
  global_log << WARNING << head << "[" << k << "]" << tail << " is invalid.\n";
  throw failure;
}

// A sprintf-formatted DEBUG line (the format carries its newline).
template <class... ARGS>
void DebugLine(const char* format, ARGS... args) {
  // A longer line is cut to 511 characters and then loses its newline. The arguments reach
  // snprintf unchecked, so they must be plain values or C strings that fit the format.
  char line[512];
  std::snprintf(line, sizeof line, format, args...);
  global_log << DEBUG << line;
}

// The coefficient items of one estimate's polynomial, checked.
ARRAY<STRING> PolynomialItems(XML_ACCESS& annotation, const char* name, int k, int count) {
  const std::string path = std::string("/product/dopplerCentroid/dcEstimateList/dcEstimate[]/") + name;
  STRING text;
  readXE(annotation, path.c_str(), &text, {static_cast<unsigned>(k)}, 2);
  ARRAY<STRING> items = SplitList(text);
  // An empty list gets its own message when it is the polynomial chosen in dcMethod_use, which
  // needs ResolveDcMethod to have run. An empty list of the other polynomial falls through to the
  // count test, which refuses it unless the expected count is 0.
  if (items.GetSize() == 0 && std::strcmp(dataRegistry->dcMethod_use.data, name) == 0) {
    throw std::strcmp(name, "dataDcPolynomial") == 0 ? "fatal situation: no coefficients with PCF-selected dataDcPolynomial"
                                                     : "fatal situation: no coefficients with PCF-selected geometryDcPolynomial";
  }
  if (items.GetSize() != count) {
    throw std::strcmp(name, "dataDcPolynomial") == 0 ? "incorrect number of dataDcPolynomial coeffs detected (in XML)"
                                                     : "incorrect number of geometryDcPolynomial coeffs detected (in XML)";
  }
  return items;
}

void LogCoefficientTable(const char* name, MATRIX<double>& coefficients) {
  const int rows = coefficients.Height(), columns = coefficients.Width();
  std::vector<std::vector<std::string>> texts(rows, std::vector<std::string>(columns));
  // The first pass writes the texts and finds the widest one per column; the second can then pad
  // shorter texts so that the columns line up.
  std::vector<std::size_t> widths(columns, 0);
  for (int k = 0; k < rows; ++k) {
    for (int c = 0; c < columns; ++c) {
      texts[k][c] = ValueText(coefficients.data[static_cast<std::size_t>(k) * columns + c]).data;
      if (texts[k][c].size() > widths[c]) widths[c] = texts[k][c].size();
    }
  }
  for (int k = 0; k < rows; ++k) {
    std::string line = std::string(name) + " coeffs of dcEstimate no." + (k + 1 <= 9 ? " " : "") +
                       std::to_string(k + 1) + ": ";
    for (int c = 0; c < columns; ++c) {
      if (c > 0) line += " ; ";
      line += texts[k][c] + std::string(widths[c] - texts[k][c].size(), ' ');
    }
    global_log << INFO << line.c_str() << "\n";
  }
}

// Row counts from 0, the reported estimate from 1. The loop follows the items, not the matrix
// width, so the caller must have checked their number; PolynomialItems does that.
void StoreRow(MATRIX<double>& coefficients, int row, const ARRAY<STRING>& items, const char* name) {
  const std::string failure = std::string("invalid ") + name + " coefficient";
  for (int c = 0; c < items.GetSize(); ++c) {
    const double value = STRING2FLOAT_8(items[c]);
    CheckRange(value, value_range::kCoefficient, failure.c_str(), Indexed("dcEstimate", row + 1, "/") + name);
    coefficients.data[static_cast<std::size_t>(row) * coefficients.Width() + c] = value;
  }
}

// Truncation toward zero of a line number, refused with the failure text
// when it lies outside what an int holds.
int LineNumber(double value, const char* failure) {
  // The test is negated so that a NaN, which fails both comparisons, is refused too. The limits
  // reach one beyond the int range because the cast drops the fraction: 2147483647.9 still becomes
  // 2147483647.
  if (!(value > static_cast<double>(INT_MIN) - 1.0 && value < static_cast<double>(INT_MAX) + 1.0)) throw failure;
  return static_cast<int>(value);
}

}  // namespace

// On a normal return dcMethod_use holds dataDcPolynomial or geometryDcPolynomial. The setting
// dcMethod stands for the choice made in the annotation, which is looked up and translated here.
void ResolveDcMethod(XML_ACCESS& annotation) {
  DATA_REGISTRY& r = *dataRegistry;
  global_log << INFO << "applicable dcMethod_use = " << r.dcMethod_use.data << "\n";
  const char* method = r.dcMethod_use.data;
  if (std::strcmp(method, "geometryDcPolynomial") != 0 && std::strcmp(method, "dataDcPolynomial") != 0 &&
      std::strcmp(method, "dcMethod") != 0) {
    global_log << WARNING << "Unknown value of dcMethod_use in PCF: " << method << "\n";
    throw "unknown dcMethod_use";
  }
  if (std::strcmp(method, "dcMethod") != 0) return;
  readXE(annotation, "/product/imageAnnotation/processingInformation/dcMethod", &r.dcMethod_use, {}, 2);
  // Fetched again because readXE has just replaced the text, so the earlier pointer in method may
  // no longer fit.
  const char* annotated = r.dcMethod_use.data;
  if (std::strcmp(annotated, "Data Analysis") == 0) {
    r.dcMethod_use = "dataDcPolynomial";
  } else if (std::strcmp(annotated, "Orbit and Attitude") == 0) {
    r.dcMethod_use = "geometryDcPolynomial";
  } else if (std::strcmp(annotated, "Predefined") == 0) {
    throw "Don't know what to do with dcMethod=\"Predefined\" in annotation XML.";
  } else {
    global_log << WARNING << "Unknown value of dcMethod in annotation XML: " << annotated << "\n";
    throw "unknown dcMethod_use";
  }
  global_log << INFO << "Setting dcMethod_use to: " << r.dcMethod_use.data << "\n";
}

void ReadDopplerCentroid(XML_ACCESS& annotation) {
  DATA_REGISTRY& r = *dataRegistry;
  STRING flag;
  readXE(annotation,
         "/product/qualityInformation/qualityDataList/qualityData/dopplerCentroidQuality/dopplerCentroidUncertainFlag",
         &flag, {}, 2);
  flag.ToLower();
  // A text other than false, even an empty one, counts as uncertain. It stops the run under
  // rigorous_aborting and is otherwise just logged.
  if (std::strcmp(flag.data, "false") != 0) {
    if (r.rigorous_aborting) throw "dopplerCentroidUncertainFlag in annotation XML is not 'false'";
    global_log << WARNING << "dopplerCentroidUncertainFlag is not false\n";
  }

  for (int k = 1; k <= r.dcEstimateCount; ++k) {
    // Both lists are split and counted before either row is stored, so a wrong count leaves row k
    // - 1 of both matrices untouched. The annotation counts estimates from 1, the rows from 0.
    ARRAY<STRING> data = PolynomialItems(annotation, "dataDcPolynomial", k, r.dataDcPolynomialCount);
    ARRAY<STRING> geometry = PolynomialItems(annotation, "geometryDcPolynomial", k, r.geometryDcPolynomialCount);
    StoreRow(r.dataDcPolynomial_coeffs, k - 1, data, "dataDcPolynomial");
    StoreRow(r.geometryDcPolynomial_coeffs, k - 1, geometry, "geometryDcPolynomial");
  }
  LogCoefficientTable("dataDcPolynomial", r.dataDcPolynomial_coeffs);
  LogCoefficientTable("geometryDcPolynomial", r.geometryDcPolynomial_coeffs);

  for (int k = 1; k <= r.dcEstimateCount; ++k) {
    const XML_INDICES index(static_cast<unsigned>(k));
    // Cleared first so that a time left from an earlier read cannot pass the IsEmpty test below.
    r.dcEstimateTime[k - 1].Clear();
    readXE(annotation, "/product/dopplerCentroid/dcEstimateList/dcEstimate[]/azimuthTime", &r.dcEstimateTime[k - 1],
           index, 2);
    if (r.dcEstimateTime[k - 1].IsEmpty()) {
      InvalidEntry("/product/dopplerCentroid/dcEstimateList/dcEstimate", k, "/azimuthTime",
                   "empty dcEstimate/azimuthTime");
    }
    CheckDayTime(r.dcEstimateTime[k - 1], "invalid dcEstimate/azimuthTime", Indexed("dcEstimate", k, "/azimuthTime"));
    r.dcEstimateTime_s[k - 1] = Relative(r.dcEstimateTime[k - 1]);
    readXE(annotation, "/product/dopplerCentroid/dcEstimateList/dcEstimate[]/t0", &r.dcEstimateTau0[k - 1], index, 2);
    if (!IsPositive(r.dcEstimateTau0[k - 1])) {
      InvalidEntry("/product/dopplerCentroid/dcEstimateList/dcEstimate", k, "/t0", "invalid dcTau0");
    }
    CheckRange(r.dcEstimateTau0[k - 1], value_range::kRangeTime, "invalid dcTau0", Indexed("dcEstimate", k, "/t0"));
  }
}

void ReadBurstTiming(XML_ACCESS& annotation) {
  DATA_REGISTRY& r = *dataRegistry;
  // Other modes return with the burst arrays as they were.
  if (!r.IsTops()) return;
  const char* const burst = "/product/swathTiming/burstList/burst";
  for (int b = 1; b <= r.burstCount; ++b) {
    r.burstAzimuthTime[b - 1].Clear();
    readXE(annotation, "/product/swathTiming/burstList/burst[]/azimuthTime", &r.burstAzimuthTime[b - 1],
           {static_cast<unsigned>(b)}, 2);
    if (r.burstAzimuthTime[b - 1].IsEmpty()) InvalidEntry(burst, b, "/azimuthTime", "empty burst/azimuthTime");
    CheckDayTime(r.burstAzimuthTime[b - 1], "empty burst/azimuthTime", Indexed("burst", b, "/azimuthTime"));
  }
  for (int b = 1; b <= r.burstCount; ++b) {
    readXE(annotation, "/product/swathTiming/burstList/burst[]/azimuthAnxTime", &r.burstAzimuthAnxTimeRead[b - 1],
           {static_cast<unsigned>(b)}, 2);
    // Zero is allowed, as a burst may start right at the ascending node.
    if (!IsNotNegative(r.burstAzimuthAnxTimeRead[b - 1])) {
      InvalidEntry(burst, b, "/azimuthAnxTime", "empty burst/azimuthAnxTime");
    }
    CheckRange(r.burstAzimuthAnxTimeRead[b - 1], value_range::kAnxTime, "empty burst/azimuthAnxTime",
               Indexed("burst", b, "/azimuthAnxTime"));
  }
  for (int b = 1; b <= r.burstCount; ++b) {
    r.burstSensingTime[b - 1].Clear();
    readXE(annotation, "/product/swathTiming/burstList/burst[]/sensingTime", &r.burstSensingTime[b - 1],
           {static_cast<unsigned>(b)}, 2);
    if (r.burstSensingTime[b - 1].IsEmpty()) InvalidEntry(burst, b, "/sensingTime", "empty burst/sensingTime");
    CheckDayTime(r.burstSensingTime[b - 1], "empty burst/sensingTime", Indexed("burst", b, "/sensingTime"));
  }
  for (int b = 0; b < r.burstCount; ++b) r.burstSensingTime_s[b] = Relative(r.burstSensingTime[b]);
  // The azimuthAnxTime values count from the ascending node, the relative times here from the
  // orbit reference. They share one scale just when both instants are equal, so the values are
  // copied to burstAzimuthAnxTime after this test.
  if (r.orbit_reference_time_utc != r.ascendingNodeTime) throw "orbit_reference_time_utc != ascendingNodeTime";
  for (int b = 0; b < r.burstCount; ++b) r.burstAzimuthAnxTime[b] = r.burstAzimuthAnxTimeRead[b];
}

void ReadStartTime(XML_ACCESS& annotation) {
  DATA_REGISTRY& r = *dataRegistry;
  r.startTime.Clear();
  readXE(annotation, "/product/adsHeader/startTime", &r.startTime, {}, 2);
  if (r.startTime.IsEmpty()) {
    global_log << WARNING << "/product/adsHeader/startTime"
               << " is invalid\n";
    throw "empty startTime";
  }
}

// More than a log: the loop also fills azimuth_burst_offset, from which WriteScenePool takes the
// burst layout and the line count. The call is needed whether or not DEBUG lines are shown.
void LogAzimuthTimingTable() {
  DATA_REGISTRY& r = *dataRegistry;
  if (!r.IsTops()) return;
  // The first burst's start by way of its node time, to be compared below with the times the
  // annotation gives directly. At least one burst is needed.
  const UNIVERSAL_TIME anx_first = r.orbit_reference_time_utc + DURATION(r.burstAzimuthAnxTime[0]);
  const STRING start = r.startTime.ToIso(6, true);
  const STRING first_line = r.productFirstLineUtcTime.ToIso(6, true);
  const STRING burst_time = r.burstAzimuthTime[0].ToIso(6, true);
  const STRING burst_anx = anx_first.ToIso(6, true);
  DebugLine("Azimuth timing : startTime               : %s\n", start.data);
  DebugLine("Azimuth timing : productFirstLineUtcTime : %s\n", first_line.data);
  DebugLine("Azimuth timing : burst[0]/azimuthTime    : %s\n", burst_time.data);
  DebugLine("Azimuth timing : burst[0]/azimuthAnxTime : %s\n", burst_anx.data);
  auto relation = [](const UNIVERSAL_TIME& a, const UNIVERSAL_TIME& b) { return a == b ? "==" : "!="; };
  DebugLine("Azimuth timing : startTime               %2s productFirstLineUtcTime\n",
            relation(r.startTime, r.productFirstLineUtcTime));
  DebugLine("Azimuth timing : productFirstLineUtcTime %2s burst[0]/azimuthTime\n",
            relation(r.productFirstLineUtcTime, r.burstAzimuthTime[0]));
  DebugLine("Azimuth timing : productFirstLineUtcTime %2s burst[0]/azimuthAnxTime\n",
            relation(r.productFirstLineUtcTime, anx_first));
  DebugLine("Azimuth timing : burst[0]/azimuthTime    %2s burst[0]/azimuthAnxTime\n",
            relation(r.burstAzimuthTime[0], anx_first));
  global_log << DEBUG << "Azimuth timing : " << std::string(112, '-').c_str() << "\n";
  global_log << DEBUG
             << "Azimuth timing : Burst index | Burst Offset [pix] (flt) | Burst Offset [pix] (int) | Jitter "
                "[micropixels] | Jitter [microseconds]\n";
  for (int b = 0; b < r.burstCount; ++b) {
    // Adding 0.5 before the truncation rounds to the nearest line. With an interval of 0.002 s, a
    // burst 2.7005 s after the first has offset 1350.25 and is stored as 1350; the jitter of 0.25
    // lines is logged as 250000 micropixels and 500 microseconds.
    const double offset = (r.burstAzimuthAnxTime[b] - r.burstAzimuthAnxTime[0]) / r.azimuthTimeInterval;
    const int offset_int = LineNumber(offset + 0.5, "bad azimuthTimeInterval");
    r.azimuth_burst_offset[b] = offset_int;
    DebugLine("Azimuth timing : %11d | %24f | %24d | %20f | %21f\n", b, offset, offset_int,
              (offset - offset_int) * 1000000, r.azimuthTimeInterval * (offset - offset_int) * 1000000);
  }
  global_log << DEBUG << "Azimuth timing : " << std::string(111, '-').c_str() << "\n";
}

void ReadAzimuthFmRates(XML_ACCESS& annotation) {
  DATA_REGISTRY& r = *dataRegistry;
  MATRIX<double>& c = r.azimuthFmRate_coeffs;
  for (int k = 1; k <= r.azimuthFmRateCount; ++k) {
    const XML_INDICES index(static_cast<unsigned>(k));
    // Points at row k - 1 of the matrix, which must be at least three columns wide.
    double* row = c.data + static_cast<std::size_t>(k - 1) * c.Width();
    // Versions below 2.4 are read from the elements c0, c1 and c2, later ones from a single list.
    // A version that is not a number fails isless and takes the list.
    if (std::isless(r.softwareVersion, 2.4)) {
      const char* const paths[3] = {"/product/generalAnnotation/azimuthFmRateList/azimuthFmRate[]/c0",
                                    "/product/generalAnnotation/azimuthFmRateList/azimuthFmRate[]/c1",
                                    "/product/generalAnnotation/azimuthFmRateList/azimuthFmRate[]/c2"};
      for (int i = 0; i < 3; ++i) {
        STRING text;
        readXE(annotation, paths[i], &text, index, 2);
        row[i] = STRING2FLOAT_8(text);
        // The last three characters of the path, such as /c0, name the element in the message.
        CheckRange(row[i], value_range::kCoefficient, "invalid azimuthFmRate coefficient",
                   Indexed("azimuthFmRate", k, paths[i] + std::strlen(paths[i]) - 3));
      }
    } else {
      STRING text;
      readXE(annotation, "/product/generalAnnotation/azimuthFmRateList/azimuthFmRate[]/azimuthFmRatePolynomial",
             &text, index, 2);
      ARRAY<STRING> items = SplitList(text);
      if (items.GetSize() != 3) throw "incorrect number of azimuthFmRatePolynomial coefficients detected (in XML)";
      for (int i = 0; i < 3; ++i) {
        row[i] = STRING2FLOAT_8(items[i]);
        CheckRange(row[i], value_range::kCoefficient, "invalid azimuthFmRatePolynomial coefficient",
                   Indexed("azimuthFmRate", k, "/azimuthFmRatePolynomial"));
      }
    }
  }
  for (int k = 1; k <= r.azimuthFmRateCount; ++k) {
    // The times are stored as UTC here; ReadAzimuthFmRateTau0 turns them into seconds.
    r.azimuthFmRateTime[k - 1].Clear();
    readXE(annotation, "/product/generalAnnotation/azimuthFmRateList/azimuthFmRate[]/azimuthTime",
           &r.azimuthFmRateTime[k - 1], {static_cast<unsigned>(k)}, 2);
    if (r.azimuthFmRateTime[k - 1].IsEmpty()) {
      InvalidEntry("/product/generalAnnotation/azimuthFmRateList/azimuthFmRate", k, "/azimuthTime",
                   "empty azimuthFmRate/azimuthTime");
    }
    CheckDayTime(r.azimuthFmRateTime[k - 1], "invalid azimuthFmRate/azimuthTime",
                 Indexed("azimuthFmRate", k, "/azimuthTime"));
  }
}

void ReadAzimuthFmRateTau0(XML_ACCESS& annotation) {
  DATA_REGISTRY& r = *dataRegistry;
  // For the remaining modes t0 is not read and azimuthFmRate_tau0 keeps what it held.
  if (r.IsTops() || r.burst_keys_for_non_tops) {
    for (int k = 1; k <= r.azimuthFmRateCount; ++k) {
      readXE(annotation, "/product/generalAnnotation/azimuthFmRateList/azimuthFmRate[]/t0", &r.azimuthFmRate_tau0[k - 1],
             {static_cast<unsigned>(k)}, 2);
      if (!IsPositive(r.azimuthFmRate_tau0[k - 1])) {
        InvalidEntry("/product/generalAnnotation/azimuthFmRateList/azimuthFmRate", k, "/t0", "invalid fmTau0");
      }
      CheckRange(r.azimuthFmRate_tau0[k - 1], value_range::kRangeTime, "invalid fmTau0",
                 Indexed("azimuthFmRate", k, "/t0"));
    }
  }
  // Stands outside the condition because WriteScenePool writes the relative times for all modes.
  // It uses the times stored by ReadAzimuthFmRates.
  for (int k = 0; k < r.azimuthFmRateCount; ++k) r.azimuthFmRateTime_s[k] = Relative(r.azimuthFmRateTime[k]);
}

void ComputeMergedSourceLines() {
  DATA_REGISTRY& r = *dataRegistry;
  // Cleared before the early return, so an empty list tells that no merging takes place. Otherwise
  // it holds line numbers counted through all bursts stacked one after another, where burst l
  // starts at l * linesPerBurst.
  r.mergedSourceLines.clear();
  if (r.separate_bursts || !r.merge_bursts) return;
  const int L = r.linesPerBurst, N = r.burstCount;
  const double dt = r.azimuthTimeInterval;
  // Middle of the overlap of bursts k and k + 1; the shift is negative
  // whenever the bursts overlap.
  std::vector<UNIVERSAL_TIME> middle;
  for (int k = 0; k + 1 < N; ++k) {
    // With 1500 lines of 0.002 s a burst lasts 3 s. If the next one starts 2.7 s later, (2.7 - 3)
    // / 2 = -0.15, and subtracting it puts the middle 0.15 s after the next burst's start.
    const double d = UtcDifferenceSeconds(r.burstAzimuthTime[k + 1], r.burstAzimuthTime[k]);
    middle.push_back(r.burstAzimuthTime[k + 1] - DURATION((d - L * dt) * 0.5));
  }
  // Widened before multiplying so that the product cannot overflow an int.
  const long long total = static_cast<long long>(N) * L;
  for (int l = 0; l < N; ++l) {
    int start = 0, stop = 0;
    if (l > 0) {
      const double into = UtcDifferenceSeconds(middle[l - 1], r.burstAzimuthTime[l]) / dt;
      start = LineNumber(((l * static_cast<double>(L) + into) - 1.0) + 0.5, "bad sourceRangeLine_start");
    }
    if (l < N - 1) {
      const double into = UtcDifferenceSeconds(middle[l], r.burstAzimuthTime[l]) / dt;
      stop = LineNumber(((l * static_cast<double>(L) + into) - 1.0) + 0.5, "bad sourceRangeLine_stop");
    } else {
      stop = static_cast<int>(total);
    }
    // A negative start would reach before the first burst.
    if (start >= total || start < 0) {
      global_log << WARNING << "In burst " << l << ": bad sourceRangeLine_start: " << start << "\n";
      throw "bad sourceRangeLine_start";
    }
    if (stop > total) {
      global_log << WARNING << "In burst " << l << ": bad sourceRangeLine_stop: " << stop << "\n";
      throw "bad sourceRangeLine_stop";
    }
    // The stop line is excluded, and a stop at or before the start adds no lines for this burst.
    for (int line = start; line < stop; ++line) r.mergedSourceLines.push_back(line);
  }
}

// Estimates when the satellite was nearest to the scene centre: it takes the nearest inner state
// vector, lays a parabola through the squared distances there and at both neighbours, and returns
// the time of its vertex. False means too few vectors and leaves centre_time unset; true can still
// come with -1.
bool EstimateCentreTime(double* centre_time) {
  DATA_REGISTRY& r = *dataRegistry;
  const int n = r.orbitCount;
  if (n < 3 || r.orbitTime.GetSize() < 3) {
    global_log << WARNING << "not enough orbit time/position values for center_time estimation\n";
    return false;
  }
  global_log << INFO << "doing center_time estimation...\n";
  const double R = 6371000.8;
  const double deg = 3.141592653589793 / 180;
  const double phi = r.centreLatitude * deg, lam = r.centreLongitude * deg;
  // The centre is placed on a sphere of radius R, without terrain height or flattening, so the
  // result is an approximation.
  const double P[3] = {R * std::cos(phi) * std::cos(lam), R * std::cos(phi) * std::sin(lam), R * std::sin(phi)};
  auto squared = [&](int i) {
    const double dx = P[0] - r.orbitPositionX[i], dy = P[1] - r.orbitPositionY[i], dz = P[2] - r.orbitPositionZ[i];
    return dx * dx + dy * dy + dz * dz;
  };
  int m = 1;
  double best = squared(1);
  // The first and last vectors are left out so that m - 1 and m + 1 exist for the fit.
  for (int i = 1; i <= n - 2; ++i) {
    const double d = squared(i);
    // Quiet: a position that is not a number is never the nearest.
    if (std::isless(d, best)) {
      best = d;
      m = i;
    }
  }
  for (int i = 1; i < n; ++i) {
    // Equal times count as unordered too. The first such pair ends the check, and the estimate
    // goes on after the warning.
    if (r.orbitTime[i] <= r.orbitTime[i - 1]) {
      global_log << WARNING << "List of orbit times is not properly ordered!";
      global_log << "\n";
      break;
    }
  }
  // Times are measured from vector m, so for ordered times u is negative and w positive. They may
  // differ in size, as the fit does not need even spacing.
  const double u = UtcDifferenceSeconds(r.orbitTime[m - 1], r.orbitTime[m]);
  const double w = UtcDifferenceSeconds(r.orbitTime[m + 1], r.orbitTime[m]);
  const double f1 = squared(m - 1), f2 = squared(m), f3 = squared(m + 1);
  // With u = -10, w = 10 and squared distances 500, 100 and 300, den is 10 * 400 + (-10) * (-200)
  // = 6000 and tau is 0.5 * 20000 / 6000, about 1.67 s after vector m. Distances on a straight
  // line give den = 0, and the result stays -1.
  const double den = w * (f1 - f2) + u * (f2 - f3);
  *centre_time = -1.0;
  if (den != 0) {
    const double tau = 0.5 * (w * w * (f1 - f2) + u * u * (f2 - f3)) / den;
    // Corners or positions that are no numbers leave no vertex either.
    if (std::isfinite(tau)) *centre_time = Relative(r.orbitTime[m]) + tau;
  }
  global_log << INFO << "estimated center_time: " << ValueText(*centre_time).data << "\n";
  return true;
}
