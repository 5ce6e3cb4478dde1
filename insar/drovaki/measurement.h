// The measurement TIFF of one swath into the import's Sun raster files: one
// complex (or 16-bit) raster per output burst, or one of all bursts, or one
// of the merged bursts, and the byte masks of the valid samples.
//
//     ReadValidSampleLists(annotation);  // TOPS: firstValidSample, lastValidSample
//     ConvertMeasurement();              // with write_to_cplx
//     WriteMasks();                      // with write_to_mask
//
// Scan lines are read with libtiff straight into the rows of the mapped
// output, one at a time, so memory follows neither the image nor the
// swath. Each output is written beside its name and renamed onto it when
// complete; the one being written when a step fails is removed, those
// completed before stay.
#pragma once

#include "annotation/xml_access.h"

void ReadValidSampleLists(XML_ACCESS& annotation);
void ConvertMeasurement();
void WriteMasks();

// Lines of every output raster and mask: linesPerBurst with
// separate_bursts, the merged lines with merge_bursts, else all lines.
int OutputLineCount();
// The measurement line of output line l of output i.
int SourceLine(int i, int l);
