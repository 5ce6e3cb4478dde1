/*
 * Checks the error classes through the handlers that programs catch them with. TextThroughRoot
 * throws a class and reads its text through a reference to the root, which shows that the text
 * comes from the thrown class; TopLevel runs a thrower through a chain of handlers and reports
 * which one caught it. Further tests pin down the parts of the class tree that handlers depend on.
 * The last ones cover ERROR_ENUM_BASE_INVALID_VALUE, which composes its text from its fields and
 * owns those texts when copied.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "base/types/errors.h"

using BASIC::TYPES::ERROR_ENUM_BASE;
using BASIC::TYPES::ERROR_ENUM_BASE_INVALID_VALUE;

namespace {

// E needs a default constructor and must derive from ERROR_EXCEPTION, or the exception passes this
// handler by. Catching by reference avoids slicing, so GetText answers for E. The result is a
// std::string because the exception object ends with the handler.
template <class E>
std::string TextThroughRoot() {
  try {
    throw E();
  } catch (const ERROR_EXCEPTION& e) {
    return e.GetText();
  }
}

// The handler order of a program's top level, reporting which one caught.
std::string TopLevel(void (*thrower)()) {
  // The first matching handler wins, so the derived invalid-value class has to stand before the
  // root; in the other order the root would take it and the prefix would read "error: ". Thrown
  // texts are no class of this tree and need a handler of their own.
  try {
    thrower();
  } catch (ERROR_ENUM_BASE_INVALID_VALUE& e) {
    return std::string("invalid value: ") + e.GetText();
  } catch (ERROR_EXCEPTION& e) {
    return std::string("error: ") + e.GetText();
  } catch (const char* text) {
    return std::string("text: ") + text;
  } catch (...) {
    // Takes whatever the handlers above do not match, such as a thrown int.
    return "fatal";
  }
  // Reached when the thrower returns normally.
  return "nothing";
}

}  // namespace

TEST(Errors, EveryClassAnswersItsOwnTextThroughTheRoot) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // The throws and catches happen while this array is being filled; the loop below just compares
  // the collected strings.
  const Case cases[] = {
      {TextThroughRoot<ERROR_EXCEPTION>(), "error occurred"},
      {TextThroughRoot<ERROR_MEMORY>(), "allocation error"},
      {TextThroughRoot<ERROR_NO_MEMORY>(), "not enough memory"},
      {TextThroughRoot<ERROR_PROCESSING>(), "processing error"},
      {TextThroughRoot<ERROR_ARGUMENT>(), "wrong argument"},
      {TextThroughRoot<ERROR_INVALID_VALUE>(), "invalid value"},
      {TextThroughRoot<ERROR_ALGORITHM>(), "algorithm error"},
      {TextThroughRoot<ERROR_UNHANDLED_CASE>(), "case not handled in if or switch block"},
      {TextThroughRoot<ERROR_NOT_IMPLEMENTED>(), "fct or algorithm not implemented"},
      {TextThroughRoot<ERROR_DATA>(), "data error"},
      {TextThroughRoot<ERROR_PARAMETER>(), "parameter error"},
      {TextThroughRoot<ERROR_NOT_SUPPORTED_PIXEL_TYPE>(), "not supported pixel type"},
      {TextThroughRoot<ERROR_IMAGE>(), "image data error"},
      {TextThroughRoot<ERROR_I_O>(), "I/O error"},
      {TextThroughRoot<ERROR_CAN_NOT_OPEN_FILE>(), "can not open file"},
      {TextThroughRoot<ERROR_CAN_NOT_CREATE_FILE>(), "can not create file"},
      {TextThroughRoot<ERROR_CAN_NOT_READ_FILE>(), "can not read from file"},
      {TextThroughRoot<ERROR_CAN_NOT_WRITE_FILE>(), "can not write into file"},
      {TextThroughRoot<ERROR_CAN_NOT_LSEEK_FILE>(), "can not lseek in file"},
      {TextThroughRoot<ERROR_CAN_NOT_MMAP>(), "mmap failed"},
      {TextThroughRoot<ERROR_CAN_NOT_MSYNC>(), "msync failed"},
      {TextThroughRoot<ERROR_NO_DISK_SPACE>(), "not enough disk space"},
      {TextThroughRoot<ERROR_PARAMETER_POOL>(), "parameter pool error"},
      {TextThroughRoot<PARAMETER_KEY_TOO_LONG>(), "pool error - key too long"},
      {TextThroughRoot<ERROR_ENUM_BASE>(), "enumeration data type error"},
      {TextThroughRoot<BASIC::TYPES::ERROR_ENUM_BASE_INVALID_ID>(), "enumeration data type - invalid id"},
      {TextThroughRoot<BASIC::TYPES::ERROR_ENUM_BASE_LIMIT_OF_ENUMERATION_EXPIRED>(),
       "enumeration data type - limit of enumeration expired"},
      {TextThroughRoot<BASIC::TYPES::ERROR_ENUM_BASE_TYPE_MISMATCH>(), "enumeration data type - type mismatch"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(Errors, ClassTreeDecidesWhichHandlerCatches) {
  // The same error is caught here as an algorithm error and below as a processing error, so
  // handlers at either level see it with its own text.
  try {
    throw ERROR_UNHANDLED_CASE();
  } catch (const ERROR_ALGORITHM& e) {
    EXPECT_STREQ(e.GetText(), "case not handled in if or switch block");
  }
  try {
    throw ERROR_UNHANDLED_CASE();
  } catch (const ERROR_PROCESSING& e) {
    EXPECT_STREQ(e.GetText(), "case not handled in if or switch block");
  }
  try {
    throw ERROR_CAN_NOT_MSYNC();
  } catch (const ERROR_DATA&) {
    FAIL() << "an I/O error caught as a data error";
  } catch (const ERROR_I_O& e) {
    EXPECT_STREQ(e.GetText(), "msync failed");
  }
  // Parameter errors do count as data errors, unlike the I/O errors above. Were the relation to
  // change, the exception would leave the test body and googletest would report it.
  try {
    throw ERROR_PARAMETER();
  } catch (const ERROR_DATA& e) {
    EXPECT_STREQ(e.GetText(), "parameter error");
  }
  try {
    throw BASIC::TYPES::ERROR_ENUM_BASE_TYPE_MISMATCH();
  } catch (const ERROR_ENUM_BASE& e) {
    EXPECT_STREQ(e.GetText(), "enumeration data type - type mismatch");
  }
}

TEST(Errors, TopLevelCatchOrder) {
  EXPECT_EQ(TopLevel([] {
              ERROR_ENUM_BASE_INVALID_VALUE e;
              e.class_name = "N5BASIC5TYPES8DataTypeE";
              e.rejected_text = "int_17";
              // Throwing the named object copies or moves it, so the fields set above must travel
              // with it to the handler.
              throw e;
            }),
            "invalid value: enumeration data type - invalid value of class N5BASIC5TYPES8DataTypeE: int_17");
  EXPECT_EQ(TopLevel([] { throw ERROR_NO_MEMORY(); }), "error: not enough memory");
  // A string literal decays to const char* when thrown, which is the type the text handler asks
  // for.
  EXPECT_EQ(TopLevel([] { throw "ARRAY : can not copy array"; }), "text: ARRAY : can not copy array");
  EXPECT_EQ(TopLevel([] { throw 5; }), "fatal");
}

TEST(Errors, InvalidValueComposesItsText) {
  ERROR_ENUM_BASE_INVALID_VALUE empty_rejected;
  empty_rejected.class_name = "N5BASIC5TYPES8PoolTypeE";
  // With no rejected text, the composed message ends right after the colon and space.
  EXPECT_STREQ(empty_rejected.GetText(),
               "enumeration data type - invalid value of class N5BASIC5TYPES8PoolTypeE: ");

  ERROR_ENUM_BASE_INVALID_VALUE long_rejected;
  // A text of 700 characters shows that the message is not cut at some smaller fixed length.
  std::string rejected(700, 'q');
  long_rejected.rejected_text = rejected.c_str();
  long_rejected.class_name = "C";
  // This pointer is kept across the next GetText call on the same object, so composing "class D"
  // must not overwrite or release the "class C" text it refers to.
  const char* first = long_rejected.GetText();
  EXPECT_EQ(std::string(first), "enumeration data type - invalid value of class C: " + rejected);
  // An earlier text stays valid after the texts change and it is composed again.
  long_rejected.class_name = "D";
  EXPECT_EQ(std::string(long_rejected.GetText()), "enumeration data type - invalid value of class D: " + rejected);
  EXPECT_EQ(std::string(first), "enumeration data type - invalid value of class C: " + rejected);
}

TEST(Errors, InvalidValueCopiesOwnTheirTexts) {
  // Heap ownership lets the original be ended while the copy lives on.
  auto original = std::make_unique<ERROR_ENUM_BASE_INVALID_VALUE>();
  original->rejected_text = "bad";
  original->class_name = "Klass";
  original->valid_names = "Valid values are: 'a' 'b' ";
  ERROR_ENUM_BASE_INVALID_VALUE copy(*original);
  EXPECT_NE(copy.valid_names.data, original->valid_names.data);
  // From here on a copy that merely shared the text pointers would read released memory. Composing
  // the message afterwards also shows that the copy needs nothing from the original.
  original.reset();
  EXPECT_STREQ(copy.rejected_text.data, "bad");
  EXPECT_STREQ(copy.class_name.data, "Klass");
  EXPECT_STREQ(copy.valid_names.data, "Valid values are: 'a' 'b' ");
  EXPECT_STREQ(copy.GetText(), "enumeration data type - invalid value of class Klass: bad");

  ERROR_ENUM_BASE_INVALID_VALUE fresh;
  // Texts not yet set are empty strings with their terminating zero, hence size 1, so GetText can
  // be called on a fresh error.
  EXPECT_EQ(fresh.rejected_text.size, 1);
  EXPECT_EQ(fresh.class_name.size, 1);
  EXPECT_EQ(fresh.valid_names.size, 1);
}
