// What refuses a document before the XML library builds it, judged by the
// library's own scanner on the bytes the parse reads.
//
//     std::string refusal = DocumentRefusal(bytes, size, file);
//     if (!refusal.empty()) refuse(refusal);
//
// Entities expand inside the library's scanner, where no limit of its own
// reaches (attribute values and defaults, parameter entities, one huge
// text), and nested ones exponentially; no product or other file the suite
// reads declares one. So a document whose DTD declares an entity (general,
// parameter, external or unparsed) is refused. The scanner reports each
// declaration as it ends, before anything can reference it, and the check
// stops there: nothing has been expanded. A second decoder of the bytes
// could disagree with the library's about the encoding or where decoding
// fails; this one is the library's.
//
// Attribute defaults copy into every element of their name: at most
// kDefaultCharacterBound characters in all, counted for every start tag of
// the element whether its attributes are given or not (the elements are
// scanned only when the DTD declares a default).
//
// Read with the settings of XML_ACCESS's parse (no namespaces, validation
// where a DTD is named, no external DTD or entity read); the library must be
// initialised. A document the scanner cannot read to its end is judged up
// to where it stops, as the parse stops there too.
#pragma once

#include <cstddef>
#include <string>

#include <xercesc/util/XercesDefs.hpp>

// Characters that attribute defaults may add to a document's elements: at
// this size they take 32 MB in the library.
const unsigned long kDefaultCharacterBound = 1ul << 24;

// Why a document the library runs out of memory on is refused.
extern const char kNoMemoryReason[];

// Empty when the document may be parsed, else why not: "the document
// declares entity `a0'" ("`%p0'" for a parameter entity), "the attribute
// defaults of `b' expand beyond 16777216 characters", kNoMemoryReason.
// system_id names the document for the library (its file).
std::string DocumentRefusal(const XMLByte* bytes, std::size_t size, const char* system_id);
