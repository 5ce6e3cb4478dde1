// Ground layer of the parameter file library: error numbers, trace hook and
// time difference, shared by every unit.
#pragma once

#include <ctime>

#include "ppool/pool.h"

// pperrno values.
enum {
  PPERR_NONE = 0,
  PPERR_PARSE = 1,
  PPERR_FORMAT = 2,
  PPERR_AUTODETECT = 3,
  PPERR_NOFILE = 4,
  PPERR_EXISTS = 5,
  PPERR_LOCKED = 6,
  PPERR_UNKNOWN = 7,
  PPERR_NOTIMPL = 8,
  PPERR_UNDEFKEY = 9,
  PPERR_KEYEXISTS = 10,
  PPERR_POOLRO = 11,
  PPERR_FILERO = 12,
  PPERR_NOPOOL = 13,
  PPERR_NOOVERWRITE = 14,
  PPERR_NOMEM = 15,
  PPERR_NULLPARAM = 16,
  PPERR_ENV = 17,
  PPERR_TYPECHECK = 18,
  PPERR_REGEX = 19,
  PPERR_ACCESS = 20
};

// Short texts of print_pperrno, blank-padded to 19 characters (0..19).
extern const char* const pperrstr[20];
// Texts of pperrno_to_string (0..19; entry 0 is none).
extern const char* const err_to_string[20];

// Size of the library's line, text and path buffers; texts hold at most
// PP_BUFSIZE - 1 characters.
constexpr int PP_BUFSIZE = 8192;

// The library's trace hook: takes short diagnostics and shows nothing.
void dtrace(const char* text);

// t2 minus t1 in seconds.
double pp_difftime(time_t t2, time_t t1);
