/*
 * Fills the global dataRegistry from the annotation and calibration XML of one swath: values are
 * read with readXE, checked, then stored or used to derive others, and an unacceptable one throws
 * a const char* text. ReadCounts has to run first, because it settles the mode, turns a non-TOPS
 * image into a single burst and sizes the arrays that later readers index. CheckRange and
 * CheckDayTime put the refused value into the message and throw through Refuse, while SoftCheck
 * warns or throws depending on rigorous_aborting.
 */
#include "insar/drovaki/annotation_values.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/frame/logging.h"
#include "base/types/number_text.h"
#include "insar/drovaki/data_registry.h"
#include "insar/drovaki/manifest.h"
#include "insar/drovaki/text_routines.h"
#include "insar/drovaki/xml_path.h"

namespace {

// Ends with a slash, so the tails joined to it by Path start without one.
const char* const kSwathProcessing = "/product/imageAnnotation/processingInformation/swathProcParamsList/swathProcParams/";

// Exact and case-sensitive: a list holding "Ascending" does not match "ascending". The text must
// not be null, since strcmp reads it.
bool OneOf(const char* text, std::initializer_list<const char*> values) {
  for (const char* v : values) {
    if (std::strcmp(text, v) == 0) return true;
  }
  return false;
}

// Equal numbers; NaN equals nothing.
bool Same(double a, double b) { return !std::isnan(a) && !std::isnan(b) && a == b; }

// A warning, or with rigorous_aborting the failure of the same text. The
// line always ends, so that it never runs into the next one.
void SoftCheck(bool ok, const char* text) {
  // The pointer itself is thrown, not a copy of the text, so callers pass string literals, which
  // outlive the unwinding.
  if (ok) return;
  if (dataRegistry->rigorous_aborting) throw text;
  global_log << WARNING << text << "\n";
}

// Returns a temporary. Callers use its c_str() inside the same call expression, where it is still
// alive; a pointer kept beyond that statement would dangle.
std::string Path(const char* head, const char* tail) { return std::string(head) + tail; }

}  // namespace

// The isfinite test comes first, so the ordered comparison, which would raise the invalid
// exception on a NaN, is reached with finite numbers only. IsNotNegative works the same way and
// differs in accepting zero.
bool IsPositive(double value) { return std::isfinite(value) && value > 0; }
bool IsNotNegative(double value) { return std::isfinite(value) && value >= 0; }

namespace {

// The text of a failure lives until the next one is made.
[[noreturn]] void Refuse(const std::string& text) {
  // Static, because the thrown pointer must stay valid after this frame is gone. A local string
  // would be destroyed during unwinding and leave the handler with a dangling pointer.
  static std::string kept;
  kept = text;
  throw kept.c_str();
}

// Six significant digits are enough for the round numbers used as bounds: 86400 prints as "86400"
// and 1e6 as "1e+06".
std::string Bound(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The shortest text that reads back as the value: a refused value is shown
// as it was read, never rounded onto the bound it passed.
std::string Exact(double value) {
  char text[32];
  // Adds digits until the text parses back to the same double; 17 significant digits are enough
  // for any finite one. For 90.0000001 the loop stops at 9 digits, where %g would have printed
  // "90", a value that looks inside a range ending at 90. NaN and infinity never need a second
  // pass, so they leave after the first one. The longest result, with sign and exponent, fits in
  // the 32 bytes.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (!std::isfinite(value) || QuietStrtod(text, nullptr) == value) break;
  }
  return text;
}

}  // namespace

void CheckRange(double value, const VALUE_RANGE& range, const char* failure, const std::string& element) {
  // Quiet comparisons: a NaN is outside, without the invalid trap.
  if (std::isgreaterequal(value, range.low) && std::islessequal(value, range.high)) return;
  // An incidence angle of 95 gives "bad inc_angle_center (incidenceAngleMidSwath = 95, not within
  // 0 .. 90 deg)".
  const std::string head = std::string(failure) + " (" + element + " = " + Exact(value) + ", ";
  // Compares addresses, not contents, so callers have to pass kFinite itself. A copy of it would
  // get the other message, with the two huge limits printed as bounds.
  if (&range == &value_range::kFinite) Refuse(head + "not finite)");
  Refuse(head + "not within " + Bound(range.low) + " .. " + Bound(range.high) + range.unit + ")");
}

void CheckDayTime(const UNIVERSAL_TIME& time, const char* failure, const std::string& element) {
  // Measures against the registry's ascendingNodeTime, which must therefore be read before the
  // first call. The sign is dropped, so times before and after the node are treated alike, and
  // exactly 86400 s still passes.
  const double seconds = UtcDifferenceSeconds(time, dataRegistry->ascendingNodeTime);
  if (std::fabs(seconds) <= value_range::kDaySeconds) return;
  Refuse(std::string(failure) + " (" + element + " = " + time.ToIso(6, false).data + ", more than " +
         Bound(value_range::kDaySeconds) + " s from the ascendingNodeTime)");
}

// Indexed("orbit", 2, "/time") gives "orbit[2]/time". Callers pass the one-based position in the
// XML list, not the zero-based array index.
std::string Indexed(const char* head, int index, const char* tail) {
  return std::string(head) + "[" + std::to_string(index) + "]" + tail;
}

bool IsTopsMode(const char* mode) { return OneOf(mode, {"IW", "EW"}); }
bool IsStripMapMode(const char* mode) { return OneOf(mode, {"S1", "S2", "S3", "S4", "S5", "S6"}); }
// WV belongs to neither of the two groups above, so it takes the non-TOPS branches below, like S1
// to S6.
bool IsAcceptedMode(const char* mode) { return IsTopsMode(mode) || IsStripMapMode(mode) || OneOf(mode, {"WV"}); }

void ReadCounts(XML_ACCESS& annotation) {
  DATA_REGISTRY& r = *dataRegistry;
  readXE(annotation, "/product/adsHeader/mode", &r.mode, {}, 2);
  // An empty mode is tested on its own, so that a missing value is reported differently from an
  // unsupported one.
  if (r.mode.data[0] == '\0') throw "could not determine imaging_mode";
  if (!IsAcceptedMode(r.mode.data)) throw "unsupported imaging mode (must be IW or EW or S1...S6 or WV)";
  const bool tops = IsTopsMode(r.mode.data);

  readXE(annotation, "/product/swathTiming/burstList/@count", &r.burstCount, {}, 2);
  if (tops) {
    if (r.burstCount < 1) throw "bad burstList_count";
  } else {
    // Outside TOPS the image is handled as one burst. An unexpected count is worth a warning but
    // is not used: the 1 set here sizes the per-burst arrays and leaves loops over bursts with one
    // pass.
    if (r.burstCount != 0) global_log << WARNING << "burstList_count would have been supposed to be 0\n";
    r.burstCount = 1;
  }

  readXE(annotation, "/product/dopplerCentroid/dcEstimateList/@count", &r.dcEstimateCount, {}, 2);
  if (tops) {
    // Having fewer estimates than bursts is a soft deviation: it stops the import only when
    // rigorous_aborting is set. More estimates than bursts are accepted silently.
    SoftCheck(r.dcEstimateCount >= r.burstCount,
              "number of [geometry|data]DcPolynomial records smaller than number of bursts");
  }
  readXE(annotation, "/product/generalAnnotation/azimuthFmRateList/@count", &r.azimuthFmRateCount, {}, 2);
  if (tops) {
    SoftCheck(r.azimuthFmRateCount >= r.burstCount, "number of azimuthFmRate records smaller than number of bursts");
  }
  // The two polynomial counts are the numbers of coefficients per estimate; AllocateArrays uses
  // them as matrix widths.
  readXE(annotation, "/product/dopplerCentroid/dcEstimateList/dcEstimate/dataDcPolynomial/@count",
         &r.dataDcPolynomialCount, {}, 2);
  readXE(annotation, "/product/dopplerCentroid/dcEstimateList/dcEstimate/geometryDcPolynomial/@count",
         &r.geometryDcPolynomialCount, {}, 2);

  readXE(annotation, "/product/imageAnnotation/imageInformation/numberOfLines", &r.numberOfLines, {}, 2);
  if (r.numberOfLines < 1) throw "invalid numberOfLines";
  readXE(annotation, "/product/swathTiming/linesPerBurst", &r.linesPerBurst, {}, 2);
  if (tops) {
    // The bursts together must make up the whole image: 9 bursts of 1500 lines require
    // numberOfLines to be 13500. The product is formed in long long, so that large counts cannot
    // overflow before the comparison.
    if (static_cast<long long>(r.burstCount) * r.linesPerBurst != r.numberOfLines) throw "invalid linesPerBurst";
  } else {
    if (r.linesPerBurst != 0) global_log << WARNING << "linesPerBurst would have been supposed to be 0\n";
    // Completes the single burst: it spans all lines, so the valid-sample matrices and the focused
    // burst length get the full image height.
    r.linesPerBurst = r.numberOfLines;
  }
  readXE(annotation, "/product/generalAnnotation/orbitList/@count", &r.orbitCount, {}, 2);
  if (r.orbitCount < 1) throw "invalid orbitList";

  // outputBurstCount sets how many image and mask file names the registry holds: one per burst
  // when the bursts are written separately, otherwise one for the whole swath.
  if (r.separate_bursts) {
    if (r.burstCount < 1) {
      throw "Inconsistency between PCF->separate_bursts / S-1 XML annotation->count of bursts";
    }
    r.outputBurstCount = r.burstCount;
  } else {
    r.outputBurstCount = 1;
  }
  // Has to come last, since it takes its sizes from the counts above, including the burstCount and
  // linesPerBurst replaced for non-TOPS modes.
  r.AllocateArrays();
}

void ReadSceneValues(XML_ACCESS& annotation) {
  DATA_REGISTRY& r = *dataRegistry;
  readXE(annotation, "/product/adsHeader/missionId", &r.missionId, {}, 2);
  if (r.missionId.data[0] == '\0') throw "invalid missionId";

  int points = 0;
  readXE(annotation, "/product/geolocationGrid/geolocationGridPointList/@count", &points, {}, 2);
  // At least one point is required, because the number of points divides the sum of heights below.
  if (points < 1) throw "bad count attribute value of the geolocationGridPointList";
  double sum = 0;
  for (int i = 1; i <= points; ++i) {
    double height = 0;
    readXE(annotation, "/product/geolocationGrid/geolocationGridPointList/geolocationGridPoint[]/height", &height,
           {static_cast<unsigned>(i)}, 0);
    // Checked before it is added, since a single NaN would spoil the whole sum without showing
    // which point it came from.
    CheckRange(height, value_range::kHeight, "bad geolocationGridPoint height",
               Indexed("geolocationGridPoint", i, "/height"));
    sum += height;
  }
  // Plain mean over the grid points, without weights: heights of 100, 200 and 300 m give 200 m.
  r.localHeight = sum / points;
  global_log << INFO << "PP <-> local_height = " << ValueText(r.localHeight).data << "\n";

  readXE(annotation, "/product/generalAnnotation/productInformation/pass", &r.pass, {}, 2);
  if (!OneOf(r.pass.data, {"Ascending", "Descending"})) {
    throw "Bad orbit_direction (/product/generalAnnotation/productInformation/pass)";
  }

  struct FLAG {
    const char* name;
    bool* value;
    const char* failure;
  };
  const FLAG flags[] = {
      {"antennaAzimuthPatternApplied", &r.antennaAzimuthPatternApplied, "antennaAzimuthPatternApplied == false"},
      {"antennaAzimuthElementPatternApplied", &r.antennaAzimuthElementPatternApplied,
       "antennaAzimuthElementPatternApplied == false"},
      {"antennaElevationPatternApplied", &r.antennaElevationPatternApplied, "antennaElevationPatternApplied == false"},
      {"rangeSpreadingLossCompensationApplied", &r.rangeSpreadingLossCompensationApplied,
       "rangeSpreadingLossCompensationApplied == false"}};
  for (const FLAG& flag : flags) {
    STRING text;
    readXE(annotation, Path("/product/imageAnnotation/processingInformation/", flag.name).c_str(), &text, {}, 2);
    // Lower case makes "True" and "TRUE" count as true as well. Any other text, the empty one
    // included, goes to SoftCheck, and the registry flag then keeps the value it had.
    text.ToLower();
    if (std::strcmp(text.data, "true") == 0) {
      *flag.value = true;
    } else {
      SoftCheck(false, flag.failure);
    }
  }
}

void ReadProductValues(XML_ACCESS& annotation, XML_ACCESS& calibration, XML_ACCESS& overlay) {
  DATA_REGISTRY& r = *dataRegistry;
  const bool tops = IsTopsMode(r.mode.data);
  readXE(annotation, "/product/adsHeader/productType", &r.productType, {}, 2);
  if (std::strcmp(r.productType.data, "SLC") != 0) throw "This tool is (currently) only for SLC products.";

  struct TIME {
    const char* name;
    UNIVERSAL_TIME* value;
    const char* failure;
  };
  const TIME times[] = {{"anchorTime", &r.anchorTime, "invalid anchorTime"},
                        {"productFirstLineUtcTime", &r.productFirstLineUtcTime, "invalid productFirstLineUtcTime"},
                        {"productLastLineUtcTime", &r.productLastLineUtcTime, "invalid productLastLineUtcTime"},
                        {"ascendingNodeTime", &r.ascendingNodeTime, "invalid ascendingNodeTime"}};
  for (const TIME& t : times) {
    // Cleared before reading, so that the emptiness test below cannot be satisfied by a time left
    // over from earlier.
    t.value->Clear();
    readXE(annotation, Path("/product/imageAnnotation/imageInformation/", t.name).c_str(), t.value, {}, 2);
    if (t.value->IsEmpty()) throw t.failure;
  }
  // A separate loop, because CheckDayTime needs the ascending node time, which is the last entry
  // of the table. The limit of 3 leaves out that entry, the reference itself, so a time added to
  // the table must go before it and raise the limit.
  for (int i = 0; i < 3; ++i) CheckDayTime(*times[i].value, times[i].failure, times[i].name);
  r.orbit_reference_time_utc = r.ascendingNodeTime;

  readXE(annotation, "/product/adsHeader/absoluteOrbitNumber", &r.absoluteOrbitNumber, {}, 2);
  if (r.absoluteOrbitNumber < 1) throw "invalid orbit_number";
  readXE(annotation, "/product/adsHeader/swath", &r.swath, {}, 2);
  if (r.swath.data[0] == '\0') throw "could not determine swath";
  // An unknown swath name is kept with a warning, whereas an unknown polarisation below ends the
  // import.
  if (!OneOf(r.swath.data, {"S1", "S2", "S3", "S4", "S5", "S6", "IW1", "IW2", "IW3", "EW1", "EW2", "EW3", "EW4",
                            "EW5", "WV1"})) {
    global_log << WARNING << "swath " << r.swath.data << " is neither S1...S6 nor IW nor EW nor WV\n";
  }
  readXE(annotation, "/product/adsHeader/polarisation", &r.polarisation, {}, 2);
  if (!OneOf(r.polarisation.data, {"SH", "SV", "DH", "DV", "HH", "HV", "VV", "VH"})) {
    global_log << WARNING << "Don't know what to do with polarisation=\"" << r.polarisation.data << "\"\n";
    throw "problem reading parameter polarisation";
  }

  ReadFootprintCentre(overlay);

  readXE(annotation, "/product/imageAnnotation/imageInformation/incidenceAngleMidSwath", &r.incidenceAngleMidSwath,
         {}, 2);
  CheckRange(r.incidenceAngleMidSwath, value_range::kIncidenceAngle, "bad inc_angle_center", "incidenceAngleMidSwath");
  readXE(annotation, "/product/generalAnnotation/downlinkInformationList/downlinkInformation/prf", &r.prf, {}, 2);
  // Zero, negative and non-finite numbers get the short text here. CheckRange then refuses
  // positive ones out of range and shows them: 0.5 gives "bad prf_acquisition (prf = 0.5, not
  // within 1 .. 1e+06 Hz)". The same pair of checks follows for most positive quantities below.
  if (!IsPositive(r.prf)) throw "bad prf_acquisition";
  CheckRange(r.prf, value_range::kPrf, "bad prf_acquisition", "prf");

  readXE(annotation, Path(kSwathProcessing, "azimuthProcessing/processingBandwidth").c_str(),
         &r.azimuthProcessingBandwidth, {}, 2);
  if (!IsPositive(r.azimuthProcessingBandwidth)) throw "bad processingBandwidth_az";
  CheckRange(r.azimuthProcessingBandwidth, value_range::kBandwidth, "bad processingBandwidth_az", "azimuthProcessing/processingBandwidth");
  readXE(annotation, Path(kSwathProcessing, "rangeProcessing/processingBandwidth").c_str(),
         &r.rangeProcessingBandwidth, {}, 2);
  if (!IsPositive(r.rangeProcessingBandwidth)) throw "bad processingBandwidth_rg";
  CheckRange(r.rangeProcessingBandwidth, value_range::kBandwidth, "bad processingBandwidth_rg", "rangeProcessing/processingBandwidth");
  readXE(annotation, Path(kSwathProcessing, "azimuthProcessing/totalBandwidth").c_str(), &r.azimuthTotalBandwidth,
         {}, 2);
  if (!IsPositive(r.azimuthTotalBandwidth)) throw "bad totalBandwidth_az";
  CheckRange(r.azimuthTotalBandwidth, value_range::kBandwidth, "bad totalBandwidth_az", "azimuthProcessing/totalBandwidth");
  readXE(annotation, Path(kSwathProcessing, "rangeProcessing/totalBandwidth").c_str(), &r.rangeTotalBandwidth, {},
         2);
  if (!IsPositive(r.rangeTotalBandwidth)) throw "bad totalBandwidth_rg";
  CheckRange(r.rangeTotalBandwidth, value_range::kBandwidth, "bad totalBandwidth_rg", "rangeProcessing/totalBandwidth");
  // Compared without tolerance. A processed bandwidth that differs from the total is a soft
  // deviation, but a look bandwidth that differs from the azimuth total is refused outright.
  SoftCheck(Same(r.azimuthProcessingBandwidth, r.azimuthTotalBandwidth), "processingBandwidth_az != totalBandwidth_az");
  SoftCheck(Same(r.rangeProcessingBandwidth, r.rangeTotalBandwidth), "processingBandwidth_rg != totalBandwidth_rg");
  double look_bandwidth = 0;
  readXE(annotation, Path(kSwathProcessing, "azimuthProcessing/lookBandwidth").c_str(), &look_bandwidth, {}, 2);
  if (!Same(look_bandwidth, r.azimuthTotalBandwidth)) throw "lookBandwidth_az != totalBandwidth_az";
  r.rangeBandwidth = r.rangeProcessingBandwidth;

  struct WINDOW {
    const char* direction;
    double* coefficient;
    const char* not_hamming;
    const char* bad_coefficient;
  };
  const WINDOW windows[] = {{"azimuthProcessing", &r.azimuthWindowCoefficient,
                             "azimuth weighting window type is not \"Hamming\"", "bad azimuth_hamming_coeff"},
                            {"rangeProcessing", &r.rangeWindowCoefficient,
                             "range weighting window type is not \"Hamming\"", "bad range_hamming_coeff"}};
  // Both directions must use a Hamming window, because the registry keeps just its coefficient and
  // no window type. A coefficient of 0 is accepted, hence IsNotNegative, and CheckRange adds the
  // upper limit of 1.
  for (const WINDOW& w : windows) {
    STRING type;
    readXE(annotation, (Path(kSwathProcessing, w.direction) + "/windowType").c_str(), &type, {}, 2);
    if (std::strcmp(type.data, "Hamming") != 0) {
      global_log << WARNING << w.not_hamming << "\n";
      throw w.not_hamming;
    }
    readXE(annotation, (Path(kSwathProcessing, w.direction) + "/windowCoefficient").c_str(), w.coefficient, {}, 2);
    if (!IsNotNegative(*w.coefficient)) throw w.bad_coefficient;
    CheckRange(*w.coefficient, value_range::kWindowCoefficient, w.bad_coefficient,
               std::string(w.direction) + "/windowCoefficient");
  }

  readXE(annotation, "/product/imageAnnotation/processingInformation/orbitSource", &r.orbitSource, {}, 2);
  // An unexpected orbit source never stops the import; the text is stored as read, and the two
  // warnings tell a missing value from an unknown one.
  if (!OneOf(r.orbitSource.data, {"Downlink", "Auxiliary"})) {
    if (r.orbitSource.data[0] == '\0') {
      global_log << WARNING << "could not determine orbitSource from annotation\n";
    } else {
      global_log << WARNING << "orbitSource from annotation is neither \"Downlink\" nor \"Auxiliary\"\n";
    }
  }

  // Calibration: one betaNought value in every vector.
  STRING first_list;
  readXE(calibration, "/calibration/calibrationVectorList/calibrationVector[]/betaNought", &first_list, {1}, 0);
  ARRAY<STRING> first_items = SplitList(first_list);
  if (first_items.GetSize() == 0) throw "Could not determine /calibration/calibrationVectorList/calibrationVector/betaNought";
  // The first number of the first vector serves as the reference that all the others are compared
  // with further down.
  r.betaNought = STRING2FLOAT_8(first_items[0]);
  global_log << INFO << "betaNought=" << ValueText(r.betaNought).data << "\n";
  if (r.betaNought == 0) throw "Can't calculate calibration constant (betaNought == 0)";
  // Its square must neither overflow nor underflow into a division by
  // zero, both traps; a betaNought that is no number passes (quiet
  // comparisons), as before.
  const double magnitude = std::fabs(r.betaNought);
  // Within these limits the square lies between 1e-300 and 1e300, so both it and its reciprocal
  // are finite and not zero. An infinite betaNought is caught by the upper limit.
  if (std::isgreater(magnitude, 1e150) || std::isless(magnitude, 1e-150)) {
    throw "Can't calculate calibration constant (betaNought out of range)";
  }
  // A betaNought of 237 gives 1 / 56169, about 1.78e-5.
  r.calibration_constant = 1.0 / (r.betaNought * r.betaNought);
  global_log << INFO << "calibration_constant=" << ValueText(r.calibration_constant).data << "\n";
  int vectors = 0;
  readXE(calibration, "/calibration/calibrationVectorList/@count", &vectors, {}, 2);
  if (vectors < 1) throw "bad calibrationVectorList_count";
  // Starts at the first vector again, so its remaining numbers are compared too. A reference that
  // is NaN ends here at the latest, because Same never holds for it.
  for (int k = 1; k <= vectors; ++k) {
    const XML_INDICES index(static_cast<unsigned>(k));
    int count = 0;
    readXE(calibration, "/calibration/calibrationVectorList/calibrationVector[]/betaNought/@count", &count, index, 0);
    STRING list;
    readXE(calibration, "/calibration/calibrationVectorList/calibrationVector[]/betaNought", &list, index, 0);
    ARRAY<STRING> items = SplitList(list);
    // The count attribute must agree with the numbers actually found, so a truncated list is
    // noticed even if its values are all equal.
    if (items.GetSize() != count) throw "inconsistency regarding the betaNought element count";
    for (int i = 0; i < items.GetSize(); ++i) {
      if (!Same(STRING2FLOAT_8(items[i]), r.betaNought)) throw "different values of betaNought in calibration file";
    }
  }

  readXE(annotation, "/product/imageAnnotation/imageInformation/azimuthPixelSpacing", &r.azimuthPixelSpacing, {}, 2);
  if (!IsPositive(r.azimuthPixelSpacing)) throw "bad ssc_pixel_spacing_azimuth (azimuthPixelSpacing)";
  CheckRange(r.azimuthPixelSpacing, value_range::kPixelSpacing, "bad ssc_pixel_spacing_azimuth (azimuthPixelSpacing)",
             "azimuthPixelSpacing");
  readXE(annotation, "/product/imageAnnotation/imageInformation/rangePixelSpacing", &r.rangePixelSpacing, {}, 2);
  if (!IsPositive(r.rangePixelSpacing)) throw "bad ssc_pixel_spacing_range (rangePixelSpacing)";
  CheckRange(r.rangePixelSpacing, value_range::kPixelSpacing, "bad ssc_pixel_spacing_range (rangePixelSpacing)",
             "rangePixelSpacing");

  // XML positions start at 1 and the arrays at 0, hence i - 1. ReadCounts has already given the
  // arrays orbitCount entries.
  for (int i = 1; i <= r.orbitCount; ++i) {
    const XML_INDICES index(static_cast<unsigned>(i));
    r.orbitTime[i - 1].Clear();
    readXE(annotation, "/product/generalAnnotation/orbitList/orbit[]/time", &r.orbitTime[i - 1], index, 0);
    readXE(annotation, "/product/generalAnnotation/orbitList/orbit[]/position/x", &r.orbitPositionX[i - 1], index, 0);
    readXE(annotation, "/product/generalAnnotation/orbitList/orbit[]/position/y", &r.orbitPositionY[i - 1], index, 0);
    readXE(annotation, "/product/generalAnnotation/orbitList/orbit[]/position/z", &r.orbitPositionZ[i - 1], index, 0);
    readXE(annotation, "/product/generalAnnotation/orbitList/orbit[]/velocity/x", &r.orbitVelocityX[i - 1], index, 0);
    readXE(annotation, "/product/generalAnnotation/orbitList/orbit[]/velocity/y", &r.orbitVelocityY[i - 1], index, 0);
    readXE(annotation, "/product/generalAnnotation/orbitList/orbit[]/velocity/z", &r.orbitVelocityZ[i - 1], index, 0);
    const char* const failure = "invalid orbit state vector";
    CheckDayTime(r.orbitTime[i - 1], failure, Indexed("orbit", i, "/time"));
    const struct {
      const char* tail;
      double value;
      // A reference, so that CheckRange receives the original range object, whose address it
      // examines.
      const VALUE_RANGE& range;
    } components[] = {{"/position/x", r.orbitPositionX[i - 1], value_range::kPosition},
                      {"/position/y", r.orbitPositionY[i - 1], value_range::kPosition},
                      {"/position/z", r.orbitPositionZ[i - 1], value_range::kPosition},
                      {"/velocity/x", r.orbitVelocityX[i - 1], value_range::kVelocity},
                      {"/velocity/y", r.orbitVelocityY[i - 1], value_range::kVelocity},
                      {"/velocity/z", r.orbitVelocityZ[i - 1], value_range::kVelocity}};
    for (const auto& c : components) CheckRange(c.value, c.range, failure, Indexed("orbit", i, c.tail));
  }

  readXE(annotation, "/product/imageAnnotation/processingInformation/ellipsoidSemiMajorAxis",
         &r.ellipsoidSemiMajorAxis, {}, 2);
  readXE(annotation, "/product/imageAnnotation/processingInformation/ellipsoidSemiMinorAxis",
         &r.ellipsoidSemiMinorAxis, {}, 2);
  // No separate test for a positive value is needed, since the range starts at 1e5 m and also
  // refuses NaN.
  CheckRange(r.ellipsoidSemiMajorAxis, value_range::kEllipsoidAxis, "bad ellipsoidSemiMajorAxis",
             "ellipsoidSemiMajorAxis");
  CheckRange(r.ellipsoidSemiMinorAxis, value_range::kEllipsoidAxis, "bad ellipsoidSemiMinorAxis",
             "ellipsoidSemiMinorAxis");
  readXE(annotation,
         "/product/generalAnnotation/downlinkInformationList/downlinkInformation/downlinkValues/rangeDecimation/"
         "samplingFrequencyAfterDecimation",
         &r.samplingFrequencyAfterDecimation, {}, 2);
  if (!IsPositive(r.samplingFrequencyAfterDecimation)) throw "invalid samplingFrequencyAfterDecimation";
  CheckRange(r.samplingFrequencyAfterDecimation, value_range::kSamplingRate, "invalid samplingFrequencyAfterDecimation",
             "samplingFrequencyAfterDecimation");
  readXE(annotation, Path(kSwathProcessing, "processorScalingFactor").c_str(), &r.processorScalingFactor, {}, 2);
  // May have any sign and size, zero included; only NaN and infinity are refused.
  CheckRange(r.processorScalingFactor, value_range::kFinite, "bad processorScalingFactor", "processorScalingFactor");
  readXE(annotation, "/product/imageAnnotation/imageInformation/azimuthTimeInterval", &r.azimuthTimeInterval, {}, 2);
  if (!IsPositive(r.azimuthTimeInterval)) throw "bad azimuthTimeInterval";
  CheckRange(r.azimuthTimeInterval, value_range::kAzimuthTimeInterval, "bad azimuthTimeInterval",
             "azimuthTimeInterval");
  readXE(annotation, "/product/imageAnnotation/imageInformation/numberOfSamples", &r.numberOfSamples, {}, 2);
  if (r.numberOfSamples < 1) throw "invalid numberOfSamples";
  readXE(annotation, "/product/swathTiming/samplesPerBurst", &r.samplesPerBurst, {}, 2);
  if (tops) {
    // Each TOPS burst is as wide as the image. In the other modes the single burst takes over the
    // image width, as linesPerBurst took the height in ReadCounts.
    if (r.samplesPerBurst != r.numberOfSamples) throw "invalid samplesPerBurst";
  } else {
    if (r.samplesPerBurst != 0) global_log << WARNING << "samplesPerBurst would have been supposed to be 0\n";
    r.samplesPerBurst = r.numberOfSamples;
  }
  // Time from the first line to the last, so n lines count n - 1 intervals: 1500 lines at 0.002 s
  // give 2.998 s, and a single line gives 0. Relies on the linesPerBurst settled by ReadCounts.
  r.focusedBurstLength = (r.linesPerBurst - 1) * r.azimuthTimeInterval;
  global_log << INFO << "lenght of focused burst = " << ValueText(r.focusedBurstLength).data << " s\n";
  readXE(annotation, "/product/generalAnnotation/productInformation/rangeSamplingRate", &r.rangeSamplingRate, {}, 2);
  if (!IsPositive(r.rangeSamplingRate)) throw "invalid rangeSamplingRate";
  CheckRange(r.rangeSamplingRate, value_range::kSamplingRate, "invalid rangeSamplingRate", "rangeSamplingRate");
  // Counts the gaps between samples in the same way: 20001 samples at 5e7 Hz span 0.0004 s. The
  // rate was checked just before, so the division is never by zero.
  r.focusedBurstWidth = (r.samplesPerBurst - 1) / r.rangeSamplingRate;
  global_log << INFO << "width of focused burst (Tau) = " << r.focusedBurstWidth << " s\n";
  readXE(annotation, "/product/generalAnnotation/productInformation/radarFrequency", &r.radarFrequency, {}, 2);
  if (!IsPositive(r.radarFrequency)) throw "bad radarFrequency";
  CheckRange(r.radarFrequency, value_range::kRadarFrequency, "bad radarFrequency", "radarFrequency");
  // Speed of light in vacuum divided by the frequency: 5.405e9 Hz gives about 0.0555 m.
  r.lambda = 299792458.0 / r.radarFrequency;
  global_log << INFO << "lambda[vacuum] = " << r.lambda << " m\n";
}

void ReadAzimuthSteeringRate(XML_ACCESS& annotation) {
  DATA_REGISTRY& r = *dataRegistry;
  double rate = 0;
  readXE(annotation, "/product/generalAnnotation/productInformation/azimuthSteeringRate", &rate, {}, 2);
  // TOPS modes need a rate above zero, while the others may also have exactly zero. The mode must
  // have been read by ReadCounts.
  const bool ok = IsTopsMode(r.mode.data) ? IsPositive(rate) : IsNotNegative(rate);
  if (!ok) throw "bad azimuthSteeringRate_radps";
  CheckRange(rate, value_range::kSteeringRate, "bad azimuthSteeringRate_radps", "azimuthSteeringRate");
  // Degrees to radians, a factor of pi / 180: 2 deg/s becomes about 0.0349 rad/s. The range check
  // above is made in degrees, before the conversion.
  r.azimuthSteeringRate_radps = rate * 0.017453292519943295;
  global_log << INFO << "azimuthSteeringRate_radps=" << ValueText(r.azimuthSteeringRate_radps).data << "\n";
}

void ReadSlantRangeTime(XML_ACCESS& annotation) {
  DATA_REGISTRY& r = *dataRegistry;
  readXE(annotation, "/product/imageAnnotation/imageInformation/slantRangeTime", &r.slantRangeTime, {}, 2);
  if (!IsPositive(r.slantRangeTime)) throw "invalid slantRangeTime";
  CheckRange(r.slantRangeTime, value_range::kRangeTime, "invalid slantRangeTime", "slantRangeTime");
  // All bursts start out with the same first range time. The array has its size from
  // AllocateArrays, so ReadCounts must have run; before that there would be no entries to fill.
  for (int b = 0; b < r.firstRangeTimeBurst.GetSize(); ++b) r.firstRangeTimeBurst[b] = r.slantRangeTime;
}

void ReadReferenceReplica(XML_ACCESS& annotation) {
  DATA_REGISTRY& r = *dataRegistry;
  STRING text;
  readXE(annotation,
         "/product/generalAnnotation/replicaInformationList/replicaInformation/referenceReplica/phaseCoefficients",
         &text, {}, 2);
  ARRAY<STRING> items = SplitList(text);
  // Only the third number is used, so longer lists are accepted and the rest is ignored.
  if (items.GetSize() < 3) {
    global_log << WARNING << "bad number of replicaInformation/referenceReplica/phaseCoefficients\n";
    throw "bad number of replicaInformation/referenceReplica/phaseCoefficients";
  }
  const double coefficient = STRING2FLOAT_8(items[2]);
  // The element name counts from 1, so phaseCoefficients[3] is items[2].
  CheckRange(coefficient, value_range::kReplicaCoefficient,
             "bad replicaInformation/referenceReplica/phaseCoefficients", "phaseCoefficients[3]");
  // The second derivative of c * t * t is 2 * c, so a coefficient of 5e11 gives a rate of 1e12.
  // The sign is kept, and the range checked above keeps the doubled value finite.
  r.referenceReplicaChirpRate = 2 * coefficient;
}
