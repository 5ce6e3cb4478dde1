// Error numbers, their texts, parse error lists and memory routines.
#include <gtest/gtest.h>

#include <cstring>

#include "ppool/pool.h"
#include "ppool/util.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Checks the global error number with its long and short texts, the parse error lists, and the
// memory routines. Printed text is captured from stderr or stdout and compared whole, so spaces
// and newlines count. Tests that change pperrno set it back to 0 at the end, since it outlives
// them.
TEST(PoolErrors, TextsOfTheErrorNumbers) {
  struct Case {
    int number;
    const char* text;
    const char* shortText;
  } cases[] = {
      {0, nullptr, "No error           "},
      {1, "syntax error", "parse error        "},
      {4, "no such file", "no such file       "},
      {6, "file already locked", "file already locked"},
      {9, "undefined key", "undefined key      "},
      {11, "write-access disabled: read-only pool", "pool read only     "},
      {13, "no pool", "no pool            "},
      {16, "parameter is null", "null parameter     "},
      {17, "access to environment variables failed", "env access failed  "},
      {18, "typechecher error", "typechecking error "},
      {19, "regex compilation error", "regex compile error"},
      {20, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    pperrno = c.number;
    if (c.text) {
      EXPECT_STREQ(pperrno_to_string(), c.text);
    } else {
      // Null is expected both for 0, which still has a short text, and for 20, which has neither.
      EXPECT_EQ(pperrno_to_string(), nullptr) << c.number;
    }
    CaptureStderr();
    print_pperrno();
    std::string out = GetCapturedStderr();
    if (c.shortText) {
      // Short texts are padded to 19 columns, the length of "file already locked".
      EXPECT_EQ(out, std::string("pperrno means ") + c.shortText + "\n");
    } else {
      EXPECT_EQ(out, "Invalid pperrno = 20\n");
    }
  }
  pperrno = 0;
}

TEST(PoolErrors, ParseErrorLists) {
  parserr_t* list = static_cast<parserr_t*>(pp_malloc(3 * sizeof(parserr_t)));
  list[0] = {4, 3, pp_strdup("value-type mismatch")};
  list[1] = {0, 7, pp_strdup("missing {          ")};
  // This entry ends the list and is not counted: three are allocated, the length is 2.
  list[2] = {0, 0, nullptr};
  EXPECT_EQ(get_parserr_len(list), 2);
  EXPECT_EQ(get_parserr_len(nullptr), 0);
  CaptureStdout();
  // The number printed is the second field: {4, 3, ...} shows as 3.
  print_parserr_list(&list);
  EXPECT_EQ(GetCapturedStdout(), "3: `value-type mismatch',7: `missing {          '");
  CaptureStderr();
  print_errors(list);
  EXPECT_EQ(GetCapturedStderr(), "3 : value-type mismatch\n7 : missing {          \n");
  // Takes the pointer's address so that it can null it; printing the null list then gives nothing.
  free_parserr(&list);
  EXPECT_EQ(list, nullptr);
  CaptureStdout();
  print_parserr_list(&list);
  EXPECT_EQ(GetCapturedStdout(), "");
}

TEST(PoolErrors, MemoryRoutines) {
  // A nonzero start shows that the null for size 0 leaves the error number alone.
  pperrno = 7;
  EXPECT_EQ(pp_malloc(0), nullptr);
  EXPECT_EQ(pperrno, 7);
  char* s = pp_strdup("abc");
  EXPECT_STREQ(s, "abc");
  pp_free(s);
  pp_free(nullptr);
  EXPECT_EQ(pp_difftime(100, 40), 60.0);
  pperrno = 0;
}
