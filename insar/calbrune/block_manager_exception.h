// The exceptions of the block manager: a std::runtime_error whose message
// is "ERROR::Block Manager Runtime Error::", the reason of the class and a
// text naming the operation (the where-text), with nothing between them.
//
//     throw BME_OPEN_FILE(BMG_WHERE_INIT);
//     // what(): "ERROR::Block Manager Runtime Error::Attempt to open a file
//     //          failed.  Function: void BLOCK_MGR::Init(...)."
//
// A copy, also one sliced to BLOCK_MANAGER_EXCEPTION, carries the same
// message.
#pragma once

#include <stdexcept>
#include <string>

class BLOCK_MANAGER_EXCEPTION : public std::runtime_error {
public:
  BLOCK_MANAGER_EXCEPTION(const char* reason, const std::string& where);
};

#define IQOV_BLOCK_MANAGER_EXCEPTION(NAME, REASON)                                        \
  class NAME : public BLOCK_MANAGER_EXCEPTION {                                          \
  public:                                                                                \
    explicit NAME(const std::string& where) : BLOCK_MANAGER_EXCEPTION(REASON, where) {}  \
  }

IQOV_BLOCK_MANAGER_EXCEPTION(BME_OPEN_FILE, "Attempt to open a file failed. ");
IQOV_BLOCK_MANAGER_EXCEPTION(BME_READ_FILE, "Attempt to read a file failed. ");
IQOV_BLOCK_MANAGER_EXCEPTION(BME_FSEEK_FILE, "Attempt to lseek failed. ");
IQOV_BLOCK_MANAGER_EXCEPTION(BME_WRITE_FILE, "Attempt to write into a file failed. ");
IQOV_BLOCK_MANAGER_EXCEPTION(BME_CREATE_FILE, "Attempt to create a file failed. ");
IQOV_BLOCK_MANAGER_EXCEPTION(BME_NON_IDENTIFIED, "Non identified block manager exception. ");
IQOV_BLOCK_MANAGER_EXCEPTION(BME_POINTER_INPUT, "Block mapping in input has failed.");
IQOV_BLOCK_MANAGER_EXCEPTION(NON_IDENTIFIED_FILE_FORMAT, "Error in file format. ");
// Init's refusal of a block geometry or valid area it cannot work with;
// the where-text begins with the reason.
IQOV_BLOCK_MANAGER_EXCEPTION(BME_INVALID_ARGUMENT, "Invalid argument. ");

#undef IQOV_BLOCK_MANAGER_EXCEPTION

// The where-texts.
extern const char* const BMG_WHERE_INIT;
extern const char* const BMG_WHERE_CREATE_OUTPUTFILE;
extern const char* const BMG_WHERE_GET_BLOCK_FROM_FILE;
extern const char* const BMG_WHERE_PUT_BLOCK_INTO_FILE;
extern const char* const BMG_WHERE_GET_BLOCK;
extern const char* const BMG_WHERE_PUT_BLOCK;
extern const char* const BMG_WHERE_COMMIT;
// In the place of a where-text: the weighting's unknown scheme.
extern const char* const BMG_UNKNOWN_WEIGHTING;
