/*
 * Fills the comment lines of a pool entry from separate texts or from an array, and copies them
 * between entries. Separate texts pass through SetCommentLines, which counts them before storing;
 * an array is copied element by element and its size becomes the count. A failed resize here
 * throws ERROR_NO_MEMORY.
 */
#include "base/pool/comment_list.h"

COMMENT_LIST::COMMENT_LIST(const char* t1, const char* t2, const char* t3, const char* t4, const char* t5,
                           const char* t6, const char* t7, const char* t8, const char* t9, const char* t10,
                           const char* t11, const char* t12, const char* t13, const char* t14,
                           const char* t15, const char* t16, const char* t17, const char* t18,
                           const char* t19, const char* t20, const char* t21)
    : count(0) {
  SetCommentLines(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, t13, t14, t15, t16, t17, t18, t19, t20,
                  t21);
}

COMMENT_LIST::COMMENT_LIST(const ARRAY<STRING>& texts) : count(0) {
  if (lines.Resize(RANGE<int>(0, texts.GetSize())) != 0) {
    throw ERROR_NO_MEMORY();
  }
  const STRING* from = texts.GetPointer(0);
  // The null check skips the copy when the array yields no storage.
  for (int i = 0; i < texts.GetSize() && from != nullptr; ++i) {
    lines[i] = from[i];
  }
  // Empty strings count as lines too.
  count = texts.GetSize();
}

COMMENT_LIST::COMMENT_LIST(const COMMENT_LIST& other) : lines(other.lines), count(other.count) {}

COMMENT_LIST& COMMENT_LIST::operator=(const COMMENT_LIST& other) {
  // Goes first, so that count keeps its old value if this assignment throws.
  lines = other.lines;
  count = other.count;
  return *this;
}

COMMENT_LIST::~COMMENT_LIST() {}

void COMMENT_LIST::SetCommentLines(const char* t1, const char* t2, const char* t3, const char* t4,
                                   const char* t5, const char* t6, const char* t7, const char* t8,
                                   const char* t9, const char* t10, const char* t11, const char* t12,
                                   const char* t13, const char* t14, const char* t15, const char* t16,
                                   const char* t17, const char* t18, const char* t19, const char* t20,
                                   const char* t21) {
  const char* texts[21] = {t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11,
                           t12, t13, t14, t15, t16, t17, t18, t19, t20, t21};
  int given = 0;
  for (const char* text : texts) {
    if (text != nullptr) {
      ++given;
    }
  }
  count = given;
  lines.SetFromTexts(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, t13, t14, t15, t16, t17, t18, t19,
                     t20, t21);
  // Texts after a gap are counted (as they always were), each gap an empty
  // line.
  if (t1 != nullptr && lines.GetSize() < count && lines.Resize(RANGE<int>(0, count)) != 0) {
    throw ERROR_NO_MEMORY();
  }
}

// The header's extern declaration gives this const object external linkage; without it the name
// would be local here.
const COMMENT_LIST EMPTY_COMMENT_LIST;
