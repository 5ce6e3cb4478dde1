// Reader of parameter files: parses a file into the items of a pool,
// collecting every problem as a parse error with its line number.
#pragma once

#include <cstdio>

#include "ppool/pooldef.h"

// Parse error codes (err_code of parserr_t).
enum {
  PE_MISSING_OPEN = 0,
  PE_MISSING_CLOSE = 1,
  PE_FEW_FIELDS = 2,
  PE_TOO_MANY_FIELDS = 3,
  PE_TYPE_MISMATCH = 4,
  PE_MISSING_ARGUMENT = 5,
  PE_INVALID_INDEX = 6,
  PE_REPEATED_KEY = 7,
  PE_MAX_STRING = 8
};

// Texts of the parse error codes, each 19 characters.
extern const char* const parse_error_text[9];

// Reads one physical line into an 8192-byte buffer without its newline;
// returns its length, -1 at the end of the file.
int pp_fscanf(FILE* stream, char* buffer);

// Parses the stream from its position into descr. With a key, only that
// key's entry is inserted. 0 when no error was found; -1 with pperrno 1 and
// the error list in *errors otherwise.
int read_file(FILE* fd, pool_descr_t* descr, parserr_t** errors, pkey_t* key);

// A walk over the entries of a pool's file without storing them: opens
// descr's file on a stream of its own (*stream, closed by end_scan_file) and
// yields the first entry in *item (owned by the caller).
bool_t init_scan_file(pool_descr_t* descr, pool_item_t** item, FILE** stream);
bool_t scan_file(FILE* fd, pool_descr_t* descr, pool_item_t** item);
void end_scan_file(FILE* stream);

// Removes the escapes of a quoted text in place: a backslash keeps the
// character after it.
void strip_backslash(char* s);
