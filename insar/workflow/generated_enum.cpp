/*
 * Does the text matching behind the lenient lookups of GENERATED_ENUM. The given text is
 * normalised once, then each table text is normalised the same way and searched for inside it, so
 * extra words around a match do no harm. A miss comes back as -1, which Take turns into an
 * exception carrying the ValidNames list.
 */
#include "insar/workflow/generated_enum.h"

#include <cctype>

namespace generated_enum_detail {

namespace {

// Lower case unless case_sensitive; blanks, "-" and "_" removed.
std::string Normalise(const char* text, bool case_sensitive) {
  std::string result;
  for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
    if (*c == ' ' || *c == '-' || *c == '_') continue;
    // std::tolower is undefined for a negative char, hence the cast to unsigned char.
    result += case_sensitive ? *c : static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  return result;
}

bool Occurs(const char* table_text, const std::string& given, bool case_sensitive) {
  return !given.empty() && given.find(Normalise(table_text, case_sensitive)) != std::string::npos;
}

}  // namespace

int FindDescription(const ENUM_DESCRIPTIONS& descriptions, const STRING& text,
                    bool case_sensitive) {
  const std::string given = Normalise(text.data, case_sensitive);
  for (int r = 0; r < descriptions.count; ++r)
    if (Occurs(descriptions.rows[r].text, given, case_sensitive)) return descriptions.rows[r].id;
  return -1;
}

int FindContainedName(const char* const* names, int last_id, const STRING& text,
                      bool case_sensitive) {
  const std::string given = Normalise(text.data, case_sensitive);
  // Ids 0 and last_id + 1 stay out: their "-" normalises to an empty string, which occurs in any
  // non-empty text.
  for (int id = 1; id <= last_id; ++id)
    if (Occurs(names[id], given, case_sensitive)) return id;
  return -1;
}

std::string ValidNames(const char* const* names, int last_id) {
  std::string valid = "Valid values are: ";
  for (int id = 1; id <= last_id; ++id) {
    valid += '\'';
    valid += names[id];
    valid += "' ";
  }
  return valid;
}

}  // namespace generated_enum_detail
