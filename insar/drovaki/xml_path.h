// Typed values of the product's XML documents by element path, with repeat
// indices and an optional attribute:
//
//     int count;
//     readXE(annotation, "/product/swathTiming/burstList/@count", &count, {}, 2);
//     UNIVERSAL_TIME t;
//     readXE(annotation, "/product/swathTiming/burstList/burst[]/azimuthTime", &t, {3}, 0);
//
// Components are separated by "/" (empty ones ignored) and matched against
// element names exactly, prefixes included. Each "[]" takes the next index
// (at most five); name[n] selects the n-th element of that name from 1. A
// component is searched first among the current node and its following
// siblings, then depth first in their subtrees, so it may also match an
// element deeper down or under a later sibling.
//
// verbosity 0 logs nothing of its own, 1 INFO "<path>= [...OK]", 2 INFO
// "<path>=<value>" (toSTRING). Every failure logs and throws a text; the
// destination is written only once its node or attribute was found. A time
// text the UTC scanner refuses leaves a time destination as it was.
#pragma once

#include "annotation/xml_access.h"
#include "annotation/xml_string.h"
#include "base/time/universal_time.h"
#include "base/types/text.h"

// The five repeat indices, filled into the placeholders in order.
struct XML_INDICES {
  unsigned value[5];
  XML_INDICES(unsigned i1 = 0, unsigned i2 = 0, unsigned i3 = 0, unsigned i4 = 0, unsigned i5 = 0)
      : value{i1, i2, i3, i4, i5} {}
};

// Entry points: one "@" piece reads an element's text, two read an
// attribute; more fail with "bad XML path".
void readXE(XML_ACCESS& xml, const char* pattern, STRING* destination, const XML_INDICES& indices, int verbosity);
void readXE(XML_ACCESS& xml, const char* pattern, int* destination, const XML_INDICES& indices, int verbosity);
void readXE(XML_ACCESS& xml, const char* pattern, float* destination, const XML_INDICES& indices, int verbosity);
void readXE(XML_ACCESS& xml, const char* pattern, double* destination, const XML_INDICES& indices, int verbosity);
void readXE(XML_ACCESS& xml, const char* pattern, UNIVERSAL_TIME* destination, const XML_INDICES& indices,
            int verbosity);

// The text content of the element the path names.
void readXEVal(XML_ACCESS& xml, const char* pattern, STRING* destination, const XML_INDICES& indices, int verbosity);
void readXEVal(XML_ACCESS& xml, const char* pattern, int* destination, const XML_INDICES& indices, int verbosity);
void readXEVal(XML_ACCESS& xml, const char* pattern, float* destination, const XML_INDICES& indices, int verbosity);
void readXEVal(XML_ACCESS& xml, const char* pattern, double* destination, const XML_INDICES& indices, int verbosity);
void readXEVal(XML_ACCESS& xml, const char* pattern, UNIVERSAL_TIME* destination, const XML_INDICES& indices,
               int verbosity);

// The attribute after the "@" of the element before it.
void readXEAtt(XML_ACCESS& xml, const char* pattern, STRING* destination, const XML_INDICES& indices, int verbosity);
void readXEAtt(XML_ACCESS& xml, const char* pattern, int* destination, const XML_INDICES& indices, int verbosity);
void readXEAtt(XML_ACCESS& xml, const char* pattern, float* destination, const XML_INDICES& indices, int verbosity);
void readXEAtt(XML_ACCESS& xml, const char* pattern, double* destination, const XML_INDICES& indices, int verbosity);
void readXEAtt(XML_ACCESS& xml, const char* pattern, UNIVERSAL_TIME* destination, const XML_INDICES& indices,
               int verbosity);

// The node a filled path (no "[]", no attribute) names, from the document
// element; a path without components gives the document element.
DOMNode* LookupIndexedXmlPath(XML_ACCESS& xml, const STRING& path);

// The first node named name (8-bit names compared exactly): among the start
// node (with includeSelf) and its following siblings when compare is set,
// then, with descend, depth first below each of them in order. Null when
// none.
DOMNode* findNamedNode(DOMNode* start, const XML_STRING& name, bool includeSelf, bool compare, bool descend);
