// The state vector list of an orbit XML file (Earth Explorer format) and the
// choice of the run of vectors that covers a scene's azimuth span:
//
//     ORBIT_XML_FILE orbit;
//     if (!orbit.Load(path)) ...;                 // parse failure
//     int n = orbit.ReadCount();
//     ARRAY<UNIVERSAL_TIME> utc;
//     orbit.ReadUtcList(n, utc);                  // index 1 .. n
//     int a, b;
//     SelectStateVectors(utc, first, last, offset, a, b);
//     ARRAY<double> x;
//     orbit.ReadOsvComponent(a, b, "X", x);       // index 0 .. b - a
//
// Every failure is a thrown text (or the errors of UNIVERSAL_TIME and of
// memory) that ends the run. The document is parsed once and queried by
// XPath; the k-th OSV element and the k-th UTC element belong to the same
// vector, which ReadUtcList makes sure of before anything is selected.
#pragma once

#include <pugixml.hpp>

#include "base/time/universal_time.h"
#include "base/types/array.h"
#include "base/types/text.h"

// The text as a 32-bit integer (base 10, leading blanks, optional sign); the
// empty text gives 0. Any character after the number throws
// "STRING2INT_4: failed converting (bad input)\n", a value beyond 32 bits
// "STRING2INT_4: failed converting (out of range)\n".
int STRING2INT_4(const STRING& text);
// The text as a double (strtod syntax); the empty text gives 0. Any
// character after the number, a trailing blank included, throws
// "STRING2FLOAT_8: failed converting (bad input)\n".
double STRING2FLOAT_8(const STRING& text);

class ORBIT_XML_FILE {
public:
  // Parses the whole file (pugixml defaults, encoding detected); false when
  // it cannot be opened or parsed.
  bool Load(const char* path);

  // The count attribute of the OSV list; a missing attribute gives 0.
  // Throws "Error determining the number of OSV elements" without a list.
  int ReadCount() const;

  // Fills utc[1 .. count] with the last "="-separated token of each UTC
  // element. Refused first: a count unlike the number of OSV or UTC
  // elements, an OSV element without exactly one UTC, a UTC text without a
  // token.
  void ReadUtcList(int count, ARRAY<UNIVERSAL_TIME>& utc) const;

  // values[0 .. b - a] = component (X, Y, Z, VX, VY, VZ) of the OSV elements
  // at positions a to b (from 1). An OSV element of the window without the
  // component, or with it twice, is refused.
  void ReadOsvComponent(int a, int b, const char* component, ARRAY<double>& values) const;

private:
  pugi::xml_document document_;
};

// The run a .. b (from 1) of the vectors: the last one at or before first,
// the first one at or after last, widened by offset vectors on each side
// (narrowed for a negative offset). Logs the two indices; throws the
// ordering, coverage, early-side and late-side texts, and a text of its own
// for an offset that leaves no vector.
void SelectStateVectors(const ARRAY<UNIVERSAL_TIME>& utc, const UNIVERSAL_TIME& first,
                        const UNIVERSAL_TIME& last, int offset, int& a, int& b);

// times[i - a] = utc[i] - epoch in seconds, minus reference_offset, for i in
// a .. b.
void StateVectorTimes(const ARRAY<UNIVERSAL_TIME>& utc, int a, int b, const UNIVERSAL_TIME& epoch,
                      double reference_offset, ARRAY<double>& times);
