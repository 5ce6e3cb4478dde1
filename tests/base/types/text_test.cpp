/*
 * Exercises STRING and CopyParameterKey: construction, subscripts, assignment, appending,
 * splitting, character removal and prefixes. STRING's size counts the terminator, so the tests
 * expect one more than the visible characters. Several cases pass a string, or an array holding
 * it, as both source and result, where the old text must stay readable until the new one is built.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/types/array.h"
#include "base/types/errors.h"
#include "base/types/text.h"

namespace {

// Leaves the split result in parts as well, so that the caller can check the array's range after
// comparing the returned copies.
std::vector<std::string> Tokens(const char* text, const char* separators, ARRAY<STRING>& parts) {
  STRING(text).Split(separators, parts);
  std::vector<std::string> out;
  for (int i = parts.GetFirst(); i <= parts.GetLast(); ++i) out.push_back(parts[i].data);
  return out;
}

// Returns the exception's text, or "" when the subscript is accepted.
std::string SubscriptError(const STRING& s, unsigned index) {
  try {
    (void)s[index];
  } catch (const std::out_of_range& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(String, EmptyTextHasSizeOne) {
  STRING a;
  STRING b(nullptr);
  for (const STRING* s : {&a, &b}) {
    ASSERT_NE(s->data, nullptr);
    EXPECT_EQ(s->size, 1);
    EXPECT_STREQ(s->data, "");
    EXPECT_EQ(SubscriptError(*s, 0), "subscript greater than string length");
  }
}

TEST(String, SubscriptStopsBeforeTheTerminator) {
  STRING abc("abc");
  EXPECT_EQ(abc.size, 4);
  EXPECT_EQ(abc[2], 'c');
  abc[0] = 'A';
  EXPECT_STREQ(abc.data, "Abc");
  EXPECT_EQ(SubscriptError(abc, 3), "subscript greater than string length");
  // Adding 1 to this index wraps to 0 in 32 bits, so a bounds check written as index + 1 < size
  // would accept it.
  EXPECT_EQ(SubscriptError(abc, 0xFFFFFFFFu), "subscript greater than string length");
}

TEST(String, AssignmentCopiesAndReturnsTheNewSize) {
  STRING s("old");
  // Assignment yields the new size, four characters and the terminator, and not a reference to the
  // string.
  EXPECT_EQ(s = "four", 5);
  EXPECT_STREQ(s.data, "four");
  STRING t;
  t = s;
  s[0] = 'x';
  EXPECT_STREQ(t.data, "four");
  t = t;
  EXPECT_STREQ(t.data, "four");
  t = t.data + 2;  // a text inside its own buffer
  EXPECT_STREQ(t.data, "ur");
  EXPECT_EQ(t.size, 3);
}

TEST(String, NumbersAndCase) {
  STRING s("PRF_Value");
  s.ToLower();
  EXPECT_STREQ(s.data, "prf_value");
  EXPECT_EQ(s.size, 10);
  // The suffix selects the number: a plain 0 would also convert to a null text pointer.
  s = 0UL;
  EXPECT_STREQ(s.data, "0");
  EXPECT_EQ(s.size, 2);
  s = 4294967296UL;
  EXPECT_STREQ(s.data, "4294967296");
  EXPECT_EQ(s.size, 11);
  s = 18446744073709551615UL;
  EXPECT_STREQ(s.data, "18446744073709551615");
}

TEST(String, Appending) {
  STRING abc("abc");
  abc += STRING();
  EXPECT_STREQ(abc.data, "abc");
  EXPECT_EQ(abc.size, 4);
  // Only one terminator is kept: 4 + 3 - 1 = 6.
  abc += STRING("de");
  EXPECT_STREQ(abc.data, "abcde");
  EXPECT_EQ(abc.size, 6);
  abc += abc;
  EXPECT_STREQ(abc.data, "abcdeabcde");
  EXPECT_EQ(abc.size, 11);
  STRING joined = STRING("left ") + STRING("right");
  EXPECT_STREQ(joined.data, "left right");
  EXPECT_EQ(joined.size, 11);
}

TEST(String, Split) {
  struct Case {
    const char* text;
    const char* separators;
    std::vector<std::string> tokens;
  };
  // Separators form a set of characters. A run of them counts as one, those at either end give no
  // empty token, and an empty set leaves the text whole.
  const Case cases[] = {
      {"  a  b ", " ", {"a", "b"}},
      {"a,,b;c", ",;", {"a", "b", "c"}},
      {"///", "/", {}},
      {"", " ", {}},
      {"abc", "", {"abc"}},
      {"", "", {}},
      {"one", " ", {"one"}},
  };
  for (const Case& c : cases) {
    // Starting at index 4 lets the check for a first index of 0 show that Split sets the range
    // anew.
    ARRAY<STRING> parts(RANGE<int>(4, 3));  // previous contents are replaced
    EXPECT_EQ(Tokens(c.text, c.separators, parts), c.tokens) << '"' << c.text << '"';
    EXPECT_EQ(parts.GetFirst(), 0);
    EXPECT_EQ(parts.GetSize(), static_cast<int>(c.tokens.size()));
  }
  // Splitting one element of the result array into that array.
  ARRAY<STRING> parts;
  Tokens("x y", " ", parts);
  // The text being split lives in the array that receives the result, so "y" must be read before
  // the old elements go.
  parts[1].Split(" ", parts);
  ASSERT_EQ(parts.GetSize(), 1);
  EXPECT_STREQ(parts[0].data, "y");
}

TEST(String, RemovingCharacters) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"first-az_time x", "firstaztimex"},
      {"-_-__", ""},
      {"", ""},
      {"abc", "abc"},
  };
  for (const Case& c : cases) {
    STRING s(c.text);
    s.RemoveSeparators();
    EXPECT_STREQ(s.data, c.expected) << c.text;
    EXPECT_EQ(s.size, static_cast<std::int64_t>(std::string(c.expected).size() + 1));
  }
  STRING digits("1a2b3");
  digits.RemoveChars("0123456789");
  EXPECT_STREQ(digits.data, "ab");
}

TEST(String, BeginsWith) {
  EXPECT_TRUE(STRING("/data/s1").BeginsWith("/"));
  EXPECT_TRUE(STRING("/data/s1").BeginsWith("/data"));
  EXPECT_TRUE(STRING("data").BeginsWith(""));
  EXPECT_TRUE(STRING("").BeginsWith(""));
  EXPECT_FALSE(STRING("").BeginsWith("/"));
  EXPECT_FALSE(STRING("data").BeginsWith("/"));
  EXPECT_FALSE(STRING("da").BeginsWith("data"));
}

TEST(String, CopyParameterKey) {
  // Room for the longest key, 100 characters, and its terminator.
  char key[101];
  std::string hundred(100, 'k');
  EXPECT_EQ(CopyParameterKey(key, hundred.c_str()), key);
  EXPECT_EQ(std::string(key), hundred);

  std::strcpy(key, "unchanged");
  std::string long_name(101, 'k');
  try {
    CopyParameterKey(key, long_name.c_str());
    FAIL() << "101 characters accepted";
  } catch (const ERROR_PARAMETER_POOL& e) {
    EXPECT_STREQ(e.GetText(), "pool error - key too long");
    // Catching by reference keeps the thrown type, so the handler for the base class can still see
    // the more specific error.
    EXPECT_NE(dynamic_cast<const PARAMETER_KEY_TOO_LONG*>(&e), nullptr);
  }
  EXPECT_STREQ(key, "unchanged");
}
