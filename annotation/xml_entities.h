// The expansion of a document's entities, judged from its text before the
// XML library parses it.
//
//     std::string beyond;
//     if (!EntitiesWithinBound(bytes, beyond)) refuse(beyond);
//
// The library expands the references of attribute values and defaults
// inside its scanner, where no limit of its own reaches, and nested
// internal entities expand exponentially (nine levels of ten references:
// 10^9 texts from 639 bytes). So the document's internal subset is read
// here: every entity it declares, general or parameter, referenced or not,
// and all the references of the document together (element content,
// attribute values, attribute defaults, parameter entities between
// declarations) may expand at most kEntityReferenceBound references and
// kEntityCharacterBound characters. The text of an attribute default
// (expanded once) counts again for every element of its name, also one an
// entity expands to, as each takes a copy. Predefined entities and
// character references are no references; a document without an internal
// subset declares nothing, and passes unread beyond its prolog.
//
// The text is decoded as the library decodes it (its own encoding probe,
// the declared encoding, its transcoders, XML 1.1 line ends); the library
// must be initialised.
// A text that stops decoding is judged up to there, where the parse stops.
#pragma once

#include <string>

// References to entities, and characters they and attribute defaults add,
// a document may expand: products declare none; at this size the added
// text takes 32 MB in the library.
const unsigned long kEntityReferenceBound = 1000;
const unsigned long kEntityCharacterBound = 1ul << 24;

// False when the document's entities expand beyond the bound, with what
// passed it: "entity `a3' expands beyond 1000 references or 16777216
// characters" ("`%p9'" for a parameter entity), "the attribute defaults of
// `b' expand beyond 16777216 characters".
bool EntitiesWithinBound(const std::string& bytes, std::string& beyond);
