// The error classes of the base library. Each class stands for one kind of
// failure and answers GetText with its fixed message. Errors are thrown by
// value and caught by reference; plain texts are thrown as const char*.
#pragma once

#include <list>
#include <string>

#include "base/types/text.h"

class ERROR_EXCEPTION {
public:
  virtual ~ERROR_EXCEPTION() {}
  virtual const char* GetText() const { return "error occurred"; }
};

#define IQOV_DEFINE_ERROR(NAME, BASE, TEXT)                  \
  class NAME : public BASE {                                 \
  public:                                                    \
    ~NAME() override {}                                      \
    const char* GetText() const override { return TEXT; }    \
  }

IQOV_DEFINE_ERROR(ERROR_MEMORY, ERROR_EXCEPTION, "allocation error");
IQOV_DEFINE_ERROR(ERROR_NO_MEMORY, ERROR_MEMORY, "not enough memory");
IQOV_DEFINE_ERROR(ERROR_PROCESSING, ERROR_EXCEPTION, "processing error");
IQOV_DEFINE_ERROR(ERROR_ARGUMENT, ERROR_PROCESSING, "wrong argument");
IQOV_DEFINE_ERROR(ERROR_INVALID_VALUE, ERROR_PROCESSING, "invalid value");
IQOV_DEFINE_ERROR(ERROR_ALGORITHM, ERROR_PROCESSING, "algorithm error");
IQOV_DEFINE_ERROR(ERROR_UNHANDLED_CASE, ERROR_ALGORITHM, "case not handled in if or switch block");
IQOV_DEFINE_ERROR(ERROR_NOT_IMPLEMENTED, ERROR_ALGORITHM, "fct or algorithm not implemented");
IQOV_DEFINE_ERROR(ERROR_DATA, ERROR_EXCEPTION, "data error");
IQOV_DEFINE_ERROR(ERROR_PARAMETER, ERROR_DATA, "parameter error");
IQOV_DEFINE_ERROR(ERROR_NOT_SUPPORTED_PIXEL_TYPE, ERROR_DATA, "not supported pixel type");
IQOV_DEFINE_ERROR(ERROR_IMAGE, ERROR_DATA, "image data error");
IQOV_DEFINE_ERROR(ERROR_I_O, ERROR_EXCEPTION, "I/O error");
IQOV_DEFINE_ERROR(ERROR_CAN_NOT_OPEN_FILE, ERROR_I_O, "can not open file");
IQOV_DEFINE_ERROR(ERROR_CAN_NOT_CREATE_FILE, ERROR_I_O, "can not create file");
IQOV_DEFINE_ERROR(ERROR_CAN_NOT_READ_FILE, ERROR_I_O, "can not read from file");
IQOV_DEFINE_ERROR(ERROR_CAN_NOT_WRITE_FILE, ERROR_I_O, "can not write into file");
IQOV_DEFINE_ERROR(ERROR_CAN_NOT_LSEEK_FILE, ERROR_I_O, "can not lseek in file");
IQOV_DEFINE_ERROR(ERROR_CAN_NOT_MMAP, ERROR_I_O, "mmap failed");
IQOV_DEFINE_ERROR(ERROR_CAN_NOT_MSYNC, ERROR_I_O, "msync failed");
IQOV_DEFINE_ERROR(ERROR_NO_DISK_SPACE, ERROR_I_O, "not enough disk space");

// Root of the parameter pool errors, and the one pool error that the key
// copy of the text unit throws; the other pool errors derive from the root
// alongside the pool code.
IQOV_DEFINE_ERROR(ERROR_PARAMETER_POOL, ERROR_EXCEPTION, "parameter pool error");
IQOV_DEFINE_ERROR(PARAMETER_KEY_TOO_LONG, ERROR_PARAMETER_POOL, "pool error - key too long");

namespace BASIC {
namespace TYPES {

IQOV_DEFINE_ERROR(ERROR_ENUM_BASE, ERROR_EXCEPTION, "enumeration data type error");
IQOV_DEFINE_ERROR(ERROR_ENUM_BASE_INVALID_ID, ERROR_ENUM_BASE, "enumeration data type - invalid id");
IQOV_DEFINE_ERROR(ERROR_ENUM_BASE_LIMIT_OF_ENUMERATION_EXPIRED, ERROR_ENUM_BASE,
                  "enumeration data type - limit of enumeration expired");
IQOV_DEFINE_ERROR(ERROR_ENUM_BASE_TYPE_MISMATCH, ERROR_ENUM_BASE, "enumeration data type - type mismatch");

// A name that is no value of an enumeration: carries the rejected text, the
// class name and the list of valid names for the top-level handler.
class ERROR_ENUM_BASE_INVALID_VALUE : public ERROR_ENUM_BASE {
public:
  STRING rejected_text;
  STRING class_name;
  STRING valid_names;

  ERROR_ENUM_BASE_INVALID_VALUE() {}
  ERROR_ENUM_BASE_INVALID_VALUE(const ERROR_ENUM_BASE_INVALID_VALUE& other)
      : ERROR_ENUM_BASE(other),
        rejected_text(other.rejected_text),
        class_name(other.class_name),
        valid_names(other.valid_names) {}
  ERROR_ENUM_BASE_INVALID_VALUE& operator=(const ERROR_ENUM_BASE_INVALID_VALUE& other) {
    rejected_text = other.rejected_text;
    class_name = other.class_name;
    valid_names = other.valid_names;
    return *this;
  }
  ~ERROR_ENUM_BASE_INVALID_VALUE() override {}

  // Composed anew on every call; every text handed out stays valid until
  // the object ends.
  const char* GetText() const override;
  // A copy of the list of valid names, taken under enumeration_mutex.
  STRING GetValidNames() const;

private:
  mutable std::list<std::string> composed_texts;
};

}  // namespace TYPES
}  // namespace BASIC
