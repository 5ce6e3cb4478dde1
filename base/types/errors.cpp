#include "base/types/errors.h"

#include <new>

namespace BASIC {
namespace TYPES {

const char* ERROR_ENUM_BASE_INVALID_VALUE::GetText() const {
  try {
    std::string text = "enumeration data type - invalid value";
    text += " of class ";
    if (class_name.data != nullptr) text += class_name.data;
    text += ": ";
    if (rejected_text.data != nullptr) text += rejected_text.data;
    // Repeated calls on unchanged texts hand out the same composition.
    if (composed_texts.empty() || composed_texts.back() != text) {
      composed_texts.push_back(std::move(text));
    }
    return composed_texts.back().c_str();
  } catch (const std::bad_alloc&) {
    throw ERROR_NO_MEMORY();
  }
}

}  // namespace TYPES
}  // namespace BASIC
