// The time-dependent annotation of a Sentinel-1 swath on one time axis, the
// seconds after orbit_reference_time_utc (the ascending node time): Doppler
// centroid estimates and their polynomials, burst times of the TOPS modes,
// the burst offsets with their timing jitter, the azimuth FM rate records,
// the source lines of a seamlessly merged burst image and the time of
// closest approach to the footprint centre. In the import's order:
//
//     ResolveDcMethod(annotation);
//     ReadDopplerCentroid(annotation);
//     ReadBurstTiming(annotation);          // TOPS only
//     ReadStartTime(annotation);
//     LogAzimuthTimingTable();              // TOPS only: azimuth_burst_offset
//     ...                                   // azimuth steering rate
//     ReadAzimuthFmRates(annotation);
//     ...                                   // slant range time
//     ReadAzimuthFmRateTau0(annotation);
//     ...                                   // reference replica, valid samples
//     ComputeMergedSourceLines();           // separate_bursts off, merge_bursts on
#pragma once

#include "annotation/xml_access.h"

// dcMethod_use to "dataDcPolynomial" or "geometryDcPolynomial", from the
// annotation's dcMethod for "dcMethod".
void ResolveDcMethod(XML_ACCESS& annotation);
// The uncertainty flag, both polynomial sets with their log tables, the
// estimate times and range reference times.
void ReadDopplerCentroid(XML_ACCESS& annotation);
// Azimuth, ANX and sensing time of every burst (TOPS only; nothing else).
void ReadBurstTiming(XML_ACCESS& annotation);
void ReadStartTime(XML_ACCESS& annotation);
// The DEBUG table of the first times and of each burst's offset in lines
// on the first burst's line grid, which sets azimuth_burst_offset (TOPS
// only; nothing else).
void LogAzimuthTimingTable();
// Coefficients (c0, c1, c2 below software version 2.4, else the
// polynomial list) and times of the azimuth FM rate records.
void ReadAzimuthFmRates(XML_ACCESS& annotation);
// The records' range reference times (TOPS, or burst_keys_for_non_tops)
// and their relative times (all modes).
void ReadAzimuthFmRateTau0(XML_ACCESS& annotation);
// mergedSourceLines, half-way into each burst overlap (only with
// separate_bursts off and merge_bursts on; nothing else).
void ComputeMergedSourceLines();

// The time of closest approach to the footprint centre on a sphere, from
// the parabola through the squared distances of the nearest state vector
// and its neighbours; -1.0 when the parabola is degenerate or its vertex no
// number (corners and positions that are none are refused when read).
// False (after the WARN line) with fewer than three state vectors.
bool EstimateCentreTime(double* centre_time);
