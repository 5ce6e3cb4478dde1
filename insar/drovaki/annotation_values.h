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
// non-negative value is required) fails the check it meets.
#pragma once

#include "annotation/xml_access.h"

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
