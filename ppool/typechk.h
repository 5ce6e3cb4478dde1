// Value type checks: text checks turn one field of a parameter file line into
// a typed value; value checks decide whether a value handed to a write may be
// stored.
#pragma once

#include "ppool/pool.h"

bool_t strisnat(const char* s, int len);
bool_t strisint(const char* s, int len);

bool_t check_bool(const char* s, bool_t* val);
// Stores a new text without the quotes (three at each end for a multi-line
// text, else one).
bool_t check_string(const char* s, char** val);
bool_t check_byt(const char* s, unsigned char* val);
bool_t check_int1(const char* s, signed char* val);
bool_t check_int2(const char* s, short* val);
bool_t check_int4(const char* s, int* val);
bool_t check_flt6(const char* s, float* val);
bool_t check_flt15(const char* s, double* val);
bool_t check_idx(const char* s, int* val);
bool_t check_start_idx(const char* s, int* val);

bool_t check_astring(const char* s);
// Whether the value may be stored: only what the reader gives back is (no
// negative index of a single indexed value or an indexed matrix element, no
// floating component that is not finite or whose written digits would read
// back as infinity). A quoted string value is replaced (in
// *value) by a new text without its quotes; *unquoted then receives that new
// text, which the caller releases.
bool_t check_value_item(ptype_t type, pval_t* value, char** unquoted);
