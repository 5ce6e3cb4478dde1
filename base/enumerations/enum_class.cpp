/*
 * Searches the alias and name tables of an ENUM_TEXTS on behalf of the enumeration template. Table
 * order matters, as the first hit wins.
 */
#include "base/enumerations/enum_class.h"

#include <cctype>
#include <cstring>

namespace BASIC {
namespace TYPES {

namespace {

bool EqualIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) {
      return false;
    }
  }
  // Equal only when both texts ended together, so a mere prefix does not match.
  return *a == *b;
}

// Lower case without ' ', '-' and '_'.
STRING Normalised(const char* text) {
  STRING s(text);
  s.ToLower();
  s.RemoveSeparators();
  return s;
}

bool Occurs(const STRING& needle, const STRING& haystack) {
  return needle.data[0] != '\0' && std::strstr(haystack.data, needle.data) != nullptr;
}

}  // namespace

int FindEnumAlias(const ENUM_TEXTS& texts, const char* text) {
  for (int k = 0; k < texts.alias_count; ++k) {
    if (EqualIgnoringCase(texts.aliases[k].text, text)) {
      return texts.aliases[k].id;
    }
  }
  return -1;
}

// Aliases go before names: "MEDIUM_RES_QUICKLOOK" becomes "mediumresquicklook" and already hits
// the alias "mres", while "LOW_RES_QUICKLOOK" hits no alias and is found by the name "lowRes".
int FindEnumInText(const ENUM_TEXTS& texts, int last_id, const char* text) {
  STRING haystack = Normalised(text);
  for (int k = 0; k < texts.alias_count; ++k) {
    if (Occurs(Normalised(texts.aliases[k].text), haystack)) {
      return texts.aliases[k].id;
    }
  }
  for (int id = 1; id <= last_id; ++id) {
    if (Occurs(Normalised(texts.names[id]), haystack)) {
      return id;
    }
  }
  return -1;
}

const char* EnumAliasOf(const ENUM_TEXTS& texts, int id, int count) {
  int hits = 0;
  for (int k = 0; k < texts.alias_count; ++k) {
    // The id test comes first, so hits counts only this id's aliases; a count below 1 gives null.
    if (texts.aliases[k].id == id && ++hits == count) {
      return texts.aliases[k].text;
    }
  }
  return nullptr;
}

}  // namespace TYPES
}  // namespace BASIC
