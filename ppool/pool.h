// Public interface of the DEM-family parameter file library: typed key/value
// parameter files held as pools in memory, with key search, record locks and
// safe rewrite. Plain functions over plain records; every call returns an int
// (a pool id or 0 on success, -1 on failure with pperrno set).
#pragma once

#include <ctime>

// ---------------------------------------------------------------------------
// Booleans, modes and formats (the numbers are part of the interface)

// An int, so that a record may hold any value a caller puts there (a BOL
// value other than 0 is true).
typedef int bool_t;
enum { pp_false = 0, pp_true = 1 };

typedef enum { PPFMT_AUTO = 0, PPFMT_1 = 1 } fmt_t;

// Open mode bits.
typedef int omode_t;
enum {
  OMOD_CREATE = 1,  // create the file; it must not exist; implies OMOD_RW
  OMOD_RO = 2,      // read only; writes and deletes refused; no lock
  OMOD_RW = 4,      // read and write; the file is locked while open
  OMOD_DEMAND = 8   // do not parse at open; each read parses for its key
};

typedef int umode_t;
enum { UMOD_REFRESH = 1, UMOD_CLONE = 2 };

// Delete mode bits.
typedef int dmode_t;
enum { DMOD_MEM = 1, DMOD_FILE = 2 };

typedef int wmode_t;
enum { WMOD_CONLY_M = 0, WMOD_CONLY_MF = 1, WMOD_OVWRT_M = 2, WMOD_OVWRT_MF = 3 };

// ---------------------------------------------------------------------------
// Value types

typedef enum {
  TY_NONE = 0,
  TY_BOL = 1,
  TY_STRING = 2,
  TY_BYT = 3,
  TY_INT_8 = 4,
  TY_INT_16 = 5,
  TY_INT_32 = 6,
  TY_FLT_6 = 7,
  TY_FLT_15 = 8,
  TY_CPL_6 = 9,
  TY_CPL_15 = 10,
  TY_INT_32_INT_32 = 11,
  TY_FLT_6_FLT_6 = 12,
  TY_FLT_15_FLT_15 = 13,
  TY_IDX_INT_32 = 14,
  TY_IDX_FLT_6 = 15,
  TY_IDX_FLT_15 = 16,
  TY_STR_STR = 17,
  TY_BYT_V = 18,
  TY_INT_8_V = 19,
  TY_INT_16_V = 20,
  TY_INT_32_V = 21,
  TY_FLT_6_V = 22,
  TY_FLT_15_V = 23,
  TY_CPL_6_V = 24,
  TY_CPL_15_V = 25,
  TY_STR_V = 26,
  TY_INT_32_INT_32_V = 27,
  TY_FLT_6_FLT_6_V = 28,
  TY_FLT_15_FLT_15_V = 29,
  TY_IDX_INT_32_V = 30,
  TY_IDX_FLT_6_V = 31,
  TY_IDX_FLT_15_V = 32,
  TY_STR_STR_V = 33,
  TY_BYT_M = 34,
  TY_INT_8_M = 35,
  TY_INT_16_M = 36,
  TY_INT_32_M = 37,
  TY_FLT_6_M = 38,
  TY_FLT_15_M = 39,
  TY_CPL_6_M = 40,
  TY_CPL_15_M = 41,
  TY_INT_32_INT_32_M = 42,
  TY_FLT_6_FLT_6_M = 43,
  TY_FLT_15_FLT_15_M = 44,
  TY_IDX_INT_32_M = 45,
  TY_IDX_FLT_6_M = 46,
  TY_IDX_FLT_15_M = 47,
  TY_UINT_8 = 48,
  TY_UINT_16 = 49,
  TY_UINT_32 = 50,
  TY_FLT_128 = 51,
  TY_CPL_128 = 52
} ptype_t;

// Single values.
typedef struct { bool_t value; } ty_bol;
typedef struct { char* value; } ty_string;
typedef struct { unsigned char value; } ty_byt;
typedef struct { signed char value; } ty_int8;
typedef struct { short value; } ty_int16;
typedef struct { int value; } ty_int32;
typedef struct { unsigned char value; } ty_uint8;
typedef struct { unsigned short value; } ty_uint16;
typedef struct { unsigned int value; } ty_uint32;
typedef struct { float value; } ty_flt6;
typedef struct { double value; } ty_flt15;

// Two-field values.
typedef struct { float re, im; } ty_cpl6;
typedef struct { double re, im; } ty_cpl15;
typedef struct { int i1, i2; } ty_int_32_int_32;
typedef struct { float f1, f2; } ty_flt_6_flt_6;
typedef struct { double f1, f2; } ty_flt_15_flt_15;
typedef struct { int idx; int value; } ty_idx_int_32;
typedef struct { int idx; float value; } ty_idx_flt_6;
typedef struct { int idx; double value; } ty_idx_flt_15;
typedef struct { char* str1; char* str2; } ty_str_str;

// Vectors: start index, element count, owned arrays of n entries.
typedef struct { int start_idx; int n; unsigned char* vector; } ty_byt_v;
typedef struct { int start_idx; int n; signed char* vector; } ty_int_8_v;
typedef struct { int start_idx; int n; short* vector; } ty_int_16_v;
typedef struct { int start_idx; int n; int* vector; } ty_int_32_v;
typedef struct { int start_idx; int n; float* vector; } ty_flt_6_v;
typedef struct { int start_idx; int n; double* vector; } ty_flt_15_v;
typedef struct { int start_idx; int n; char** vector; } ty_str_v;
typedef struct { int start_idx; int n; float* re_vector; float* im_vector; } ty_cpl_6_v;
typedef struct { int start_idx; int n; double* re_vector; double* im_vector; } ty_cpl_15_v;
typedef struct { int start_idx; int n; int* i1_vector; int* i2_vector; } ty_int_32_int_32_v;
typedef struct { int start_idx; int n; float* f1_vector; float* f2_vector; } ty_flt_6_flt_6_v;
typedef struct { int start_idx; int n; double* d1_vector; double* d2_vector; } ty_flt_15_flt_15_v;
typedef struct { int start_idx; int n; int* idx_vector; int* int_vector; } ty_idx_int_32_v;
typedef struct { int start_idx; int n; int* idx_vector; float* float_vector; } ty_idx_flt_6_v;
typedef struct { int start_idx; int n; int* idx_vector; double* double_vector; } ty_idx_flt_15_v;
typedef struct { int start_idx; int n; char** str1; char** str2; } ty_str_str_v;

// Matrices: rows x cols elements in row order (row i, column j at i*cols+j).
#define PP_MATRIX_RECORD(name, elem) \
  typedef struct { int start_row_idx; int start_col_idx; int rows; int cols; elem* matrix; } name
PP_MATRIX_RECORD(ty_byt_m, unsigned char);
PP_MATRIX_RECORD(ty_int_8_m, signed char);
PP_MATRIX_RECORD(ty_int_16_m, short);
PP_MATRIX_RECORD(ty_int_32_m, int);
PP_MATRIX_RECORD(ty_flt_6_m, float);
PP_MATRIX_RECORD(ty_flt_15_m, double);
PP_MATRIX_RECORD(ty_cpl_6_m, ty_cpl6);
PP_MATRIX_RECORD(ty_cpl_15_m, ty_cpl15);
PP_MATRIX_RECORD(ty_int_32_int_32_m, ty_int_32_int_32);
PP_MATRIX_RECORD(ty_flt_6_flt_6_m, ty_flt_6_flt_6);
PP_MATRIX_RECORD(ty_flt_15_flt_15_m, ty_flt_15_flt_15);
PP_MATRIX_RECORD(ty_idx_int_32_m, ty_idx_int_32);
PP_MATRIX_RECORD(ty_idx_flt_6_m, ty_idx_flt_6);
PP_MATRIX_RECORD(ty_idx_flt_15_m, ty_idx_flt_15);
#undef PP_MATRIX_RECORD

// One value; the member is selected by the type code.
typedef union {
  ty_bol bol;
  ty_string string;
  ty_byt byt;
  ty_int8 int_8;
  ty_int16 int_16;
  ty_int32 int_32;
  ty_flt6 flt_6;
  ty_flt15 flt_15;
  ty_cpl6 cpl_6;
  ty_cpl15 cpl_15;
  ty_int_32_int_32 int_32_int_32;
  ty_flt_6_flt_6 flt_6_flt_6;
  ty_flt_15_flt_15 flt_15_flt_15;
  ty_idx_int_32 idx_int_32;
  ty_idx_flt_6 idx_flt_6;
  ty_idx_flt_15 idx_flt_15;
  ty_str_str str_str;
  ty_byt_v byt_v;
  ty_int_8_v int_8_v;
  ty_int_16_v int_16_v;
  ty_int_32_v int_32_v;
  ty_flt_6_v flt_6_v;
  ty_flt_15_v flt_15_v;
  ty_cpl_6_v cpl_6_v;
  ty_cpl_15_v cpl_15_v;
  ty_str_v str_v;
  ty_int_32_int_32_v int_32_int_32_v;
  ty_flt_6_flt_6_v flt_6_flt_6_v;
  ty_flt_15_flt_15_v flt_15_flt_15_v;
  ty_idx_int_32_v idx_int_32_v;
  ty_idx_flt_6_v idx_flt_6_v;
  ty_idx_flt_15_v idx_flt_15_v;
  ty_str_str_v str_str_v;
  ty_byt_m byt_m;
  ty_int_8_m int_8_m;
  ty_int_16_m int_16_m;
  ty_int_32_m int_32_m;
  ty_flt_6_m flt_6_m;
  ty_flt_15_m flt_15_m;
  ty_cpl_6_m cpl_6_m;
  ty_cpl_15_m cpl_15_m;
  ty_int_32_int_32_m int_32_int_32_m;
  ty_flt_6_flt_6_m flt_6_flt_6_m;
  ty_flt_15_flt_15_m flt_15_flt_15_m;
  ty_idx_int_32_m idx_int_32_m;
  ty_idx_flt_6_m idx_flt_6_m;
  ty_idx_flt_15_m idx_flt_15_m;
  ty_uint8 uint_8;
  ty_uint16 uint_16;
  ty_uint32 uint_32;
} pval_t;

// Comments of one key: the '#' lines before its key line (each ending with a
// newline) and the end of the key line from " #" on.
typedef struct {
  char* block_comment;
  char* line_comment;
} pcom_t;

// A key text (read only).
typedef const char* pkey_t;

// Header comment written by PoolUpdate.
typedef struct {
  char* comment;
} header_t;

// Keys handed to callers; released with dispose_klist (texts and array) and
// pp_free (the record).
typedef struct {
  int nkeys;
  char** key;
} keylist_t;

// Pool information; released with free_pool_info.
typedef struct {
  int pool_id;
  int tm_open;
  keylist_t mod_parms;
  keylist_t new_parms;
  char* header_comment;
  char* path;
  char* version;
} pinfo_t;

// One parse error; a list is an array ended by an entry with err_code 0,
// line_number 0 and no text.
typedef struct {
  int err_code;
  int line_number;
  char* err_text;
} parserr_t;

// ---------------------------------------------------------------------------
// Error number

// Set by a failing call; not reset by success (except PoolInfo).
extern int pperrno;

// Text of the current pperrno, none for 0 and for numbers outside 1..19.
const char* pperrno_to_string();
// "pperrno means ..." with the short text, to the error output.
void print_pperrno();

// ---------------------------------------------------------------------------
// Parameter file calls

int PoolOpen(const char* path, omode_t mode, fmt_t format, parserr_t** error);
int PoolClose(int pool_id);
int PoolRead(int pool_id, pkey_t key, ptype_t** type, pval_t** value, pcom_t** comment);
int PoolWrite(int pool_id, pkey_t key, ptype_t type, pval_t value, pcom_t comment, wmode_t mode);
int PoolKeys(int pool_id, const char* regex, keylist_t** keylist);
int PoolDeleteKey(int pool_id, pkey_t key, dmode_t mode);
int PoolInfo(int pool_id, pinfo_t** info);
int PoolUpdate(int pool_id, fmt_t format, umode_t mode, header_t* head, const char* path);
// A new copy of the library's revision text; the caller releases it with pp_free.
char* PoolGetVersion();

// Releasing and printing what the calls hand out.
void free_pool_value(pval_t* value, ptype_t type);
void free_pool_info(pinfo_t** info);
void free_comment(pcom_t* comment);
void dispose_klist(keylist_t* kl);
void parse_keys(keylist_t* kl);
void parse_info(pinfo_t* info);

// Parse error lists.
int get_parserr_len(parserr_t* list);
void print_parserr_single(parserr_t* entry);
void print_parserr_list(parserr_t** list);
void print_errors(parserr_t* list);
void free_parserr(parserr_t** list);

// Memory routines of the library (blocks handed out are released with pp_free).
void* pp_malloc(int size);
char* pp_strdup(const char* s);
void pp_free(void* p);
