// The text, number and control-file routines of the Sentinel-1 import: values
// as texts in the registry's float format, strict text-to-number
// conversions, and the control-file switches and texts.
//
//     int no_request = -1;
//     STRING t = toSTRING(&value, &no_request);   // "0.1" in the default format
//     double c = STRING2FLOAT_8(item);            // throws on "1.5 " or "1.5x"
//     readPcfBool(&registry.merge_bursts, "merge_bursts");
//     STRING pool = readPcfString("PPool");
//
// All of them need dataRegistry; failures are thrown as texts.
#pragma once

#include "base/time/universal_time.h"
#include "base/types/array.h"
#include "base/types/text.h"

// The value written into a string stream with the registry's notation
// (floatFormat 1 fixed, 2 scientific, else the default) and precision. A
// precision request of 0 or more first sets the registry's precision (to
// defaultPrecision for a request of 37 or more) and logs "setting ps
// precision to: " at INFO; -1 leaves it. Times give their 27-character text.
STRING toSTRING(const float* value, const int* precision);
STRING toSTRING(const UNIVERSAL_TIME* value, const int* precision);
STRING toSTRING(const STRING* value, const int* precision);
STRING toSTRING(const int* value, const int* precision);
STRING toSTRING(const double* value, const int* precision);

// toSTRING without a precision request, as every caller of the import asks.
template <class T>
STRING ValueText(const T& value) {
  const int no_request = -1;
  return toSTRING(&value, &no_request);
}

// The whole text as a number (leading blanks allowed, "" is 0); a rest logs
// WARN "could not convert string "<text>" to FLOAT_8" and throws
// "STRING2FLOAT_8: failed converting". A number beyond the double range is
// refused the same way.
double STRING2FLOAT_8(const STRING& text);
// The same in base 10 ("... to INT_8", "STRING2INT_4: failed converting (bad
// input)"), also for a number beyond the range of an int.
long STRING2INT_4(const STRING& text);

// An optional switch: "true"/"1" and "false"/"0" in any case; a missing
// key ("PCF key <key> is not available") or another value ("... not
// recognized, ignored") keeps the destination.
void readPcfBool(bool* destination, const STRING& key);
// A mandatory text through the frame's lookup (keyboard last), logged as
// INFO "PCF key <key>="<value>"".
STRING readPcfString(const STRING& key);

// The separators of the annotation's value lists.
extern const char* const kListSeparators;  // " \f\n\r\t\v"
// The text cut at kListSeparators.
ARRAY<STRING> SplitList(const STRING& text);
