// The scalar annotation and the calibration of one swath, checked and
// derived into dataRegistry, in the order of the import:
//
//     ReadCounts(annotation);                 // mode, counts; AllocateArrays
//     ReadSceneValues(annotation);            // missionId, height, pass, flags
//     ReadProductValues(annotation, calibration, overlay);
//     ...                                     // later, between the timing steps:
//     ReadAzimuthSteeringRate(annotation);
//     ReadSlantRangeTime(annotation);
//     ReadReferenceReplica(annotation);
//
// The first value that cannot be accepted throws its text; softer
// deviations warn, and with rigorous_aborting some of them throw instead.
// A number read as not-a-number (or infinite, where a positive or
// non-negative value is required) fails the check it meets; one beyond its
// range below (ReadDopplerCentroid and the other timing readers use the
// same) fails with the reader's text, the element and the value.
#pragma once

#include <string>

#include "annotation/xml_access.h"
#include "base/time/universal_time.h"

// TOPS: mode IW or EW; the accepted others are S1 to S6 and WV.
bool IsTopsMode(const char* mode);
bool IsStripMapMode(const char* mode);  // S1 to S6
bool IsAcceptedMode(const char* mode);

void ReadCounts(XML_ACCESS& annotation);
void ReadSceneValues(XML_ACCESS& annotation);
void ReadProductValues(XML_ACCESS& annotation, XML_ACCESS& calibration, XML_ACCESS& overlay);
void ReadAzimuthSteeringRate(XML_ACCESS& annotation);
void ReadSlantRangeTime(XML_ACCESS& annotation);
void ReadReferenceReplica(XML_ACCESS& annotation);

// The checks' comparisons, quiet on NaN: false for NaN and infinity.
bool IsPositive(double value);
bool IsNotNegative(double value);

// The ranges of the annotation's numbers, written once for every reader.
// Each number is finite; a quantity with a sign or a scale lies where a
// spaceborne SAR can have it, far enough beyond every real product that
// none is refused, and near enough that the arithmetic after the reading
// (reciprocals, squares, polynomials of range times) stays finite.
struct VALUE_RANGE {
  double low, high;
  const char* unit;  // "" for none
};
// One object each for the whole program: CheckRange knows kFinite by its
// address.
namespace value_range {
inline constexpr VALUE_RANGE kFinite = {-1.7976931348623157e308, 1.7976931348623157e308, ""};
// Two-way slant range times (first sample, Doppler and FM reference t0).
inline constexpr VALUE_RANGE kRangeTime = {1e-6, 1.0, " s"};
inline constexpr VALUE_RANGE kAzimuthTimeInterval = {1e-6, 10.0, " s"};
// Seconds after the ascending node: no further than one day.
inline constexpr VALUE_RANGE kAnxTime = {0.0, 86400.0, " s"};
inline constexpr VALUE_RANGE kRadarFrequency = {1e6, 1e12, " Hz"};
inline constexpr VALUE_RANGE kSamplingRate = {1e3, 1e12, " Hz"};
inline constexpr VALUE_RANGE kPrf = {1.0, 1e6, " Hz"};
inline constexpr VALUE_RANGE kBandwidth = {1.0, 1e12, " Hz"};
inline constexpr VALUE_RANGE kSteeringRate = {0.0, 1e3, " deg/s"};
inline constexpr VALUE_RANGE kWindowCoefficient = {0.0, 1.0, ""};
inline constexpr VALUE_RANGE kPixelSpacing = {1e-3, 1e5, " m"};
inline constexpr VALUE_RANGE kIncidenceAngle = {0.0, 90.0, " deg"};
inline constexpr VALUE_RANGE kHeight = {-1e5, 1e5, " m"};
// Orbit state vectors: an Earth orbit's reach and speed, per component.
inline constexpr VALUE_RANGE kPosition = {-1e8, 1e8, " m"};
inline constexpr VALUE_RANGE kVelocity = {-1e5, 1e5, " m/s"};
inline constexpr VALUE_RANGE kEllipsoidAxis = {1e5, 1e8, " m"};
// Polynomial coefficients (Hz per power of seconds) and the chirp rate.
inline constexpr VALUE_RANGE kCoefficient = {-1e30, 1e30, ""};
inline constexpr VALUE_RANGE kReplicaCoefficient = {-1e20, 1e20, ""};
// UTC times on the axis of the ascending node: within a day of it either
// way, so that a product across midnight stays inside.
inline constexpr double kDaySeconds = 86400.0;
}  // namespace value_range

// The value within the range (NaN never is), else the failure:
// "<failure> (<element> = <value>, not within <low> .. <high><unit>)", or
// "... = <value>, not finite)" for kFinite.
void CheckRange(double value, const VALUE_RANGE& range, const char* failure, const std::string& element);
// A time within kDaySeconds of the ascending node time, else "<failure>
// (<element> = <time>, more than 86400 s from the ascendingNodeTime)".
void CheckDayTime(const UNIVERSAL_TIME& time, const char* failure, const std::string& element);
// "<head>[<index>]<tail>": an element of a list.
std::string Indexed(const char* head, int index, const char* tail);
