// The comment lines of one pool entry, written as "#" + text above it.
#pragma once

#include "base/types/array.h"
#include "base/types/errors.h"
#include "base/types/text.h"

class COMMENT_LIST {
public:
  ARRAY<STRING> lines;  // texts without "#" and line end, from index 0
  int count;            // lines 0 .. count - 1 belong to the entry

  // Built on the spot from up to 21 texts; the first null ends the list.
  COMMENT_LIST(const char* t1 = nullptr, const char* t2 = nullptr, const char* t3 = nullptr,
               const char* t4 = nullptr, const char* t5 = nullptr, const char* t6 = nullptr,
               const char* t7 = nullptr, const char* t8 = nullptr, const char* t9 = nullptr,
               const char* t10 = nullptr, const char* t11 = nullptr, const char* t12 = nullptr,
               const char* t13 = nullptr, const char* t14 = nullptr, const char* t15 = nullptr,
               const char* t16 = nullptr, const char* t17 = nullptr, const char* t18 = nullptr,
               const char* t19 = nullptr, const char* t20 = nullptr, const char* t21 = nullptr);
  // Every text of the array is one line, in index order; an empty array
  // gives no line. Callers that keep their comment lines in an
  // ARRAY<STRING> or VECTOR<STRING> pass it as it is.
  COMMENT_LIST(const ARRAY<STRING>& texts);
  COMMENT_LIST(const COMMENT_LIST& other);
  COMMENT_LIST& operator=(const COMMENT_LIST& other);
  ~COMMENT_LIST();

  // count := number of non-null texts; lines take the texts up to the
  // first null (nothing is touched when the first text is null).
  void SetCommentLines(const char* t1 = nullptr, const char* t2 = nullptr, const char* t3 = nullptr,
                       const char* t4 = nullptr, const char* t5 = nullptr, const char* t6 = nullptr,
                       const char* t7 = nullptr, const char* t8 = nullptr, const char* t9 = nullptr,
                       const char* t10 = nullptr, const char* t11 = nullptr, const char* t12 = nullptr,
                       const char* t13 = nullptr, const char* t14 = nullptr, const char* t15 = nullptr,
                       const char* t16 = nullptr, const char* t17 = nullptr, const char* t18 = nullptr,
                       const char* t19 = nullptr, const char* t20 = nullptr, const char* t21 = nullptr);
};

// The one comment list without lines, for entries without comments.
extern const COMMENT_LIST EMPTY_COMMENT_LIST;
