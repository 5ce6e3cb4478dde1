/*
 * Keeps the library's last error number, turns it and lists of parse errors into text, and wraps
 * memory allocation. Failing calls store a code in the global pperrno, which the two message
 * functions use as an index into their tables. Parse error lists are arrays without a stored
 * length: the walkers run to an end entry, so a list has to be finished by one before it is passed
 * in.
 */
#include "ppool/util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int pperrno = 0;

const char* const pperrstr[20] = {
    "No error           ", "parse error        ", "File format error  ", "File fmt autodetect",
    "no such file       ", "file already exists", "file already locked", "unknown error      ",
    "not yet implemented", "undefined key      ", "key already exists ", "pool read only     ",
    "file read only     ", "no pool            ", "no overwrite       ", "no memory          ",
    "null parameter     ", "env access failed  ", "typechecking error ", "regex compile error"};

const char* const err_to_string[20] = {nullptr,
                                       "syntax error",
                                       "file format error",
                                       "format auto-detect error",
                                       "no such file",
                                       "file already exists",
                                       "file already locked",
                                       "unknown error",
                                       "not yet implemented",
                                       "undefined key",
                                       "key already exists",
                                       "write-access disabled: read-only pool",
                                       "file is of type read-only",
                                       "no pool",
                                       "no overwrite",
                                       "no memory",
                                       "parameter is null",
                                       "access to environment variables failed",
                                       "typechecher error",
                                       "regex compilation error"};

const char* pperrno_to_string() {
  // 0 has no text in this table and PPERR_ACCESS (20) lies beyond it; both give null, so the
  // result needs a test before printing.
  if (pperrno < 1 || pperrno > 19) return nullptr;
  return err_to_string[pperrno];
}

void print_pperrno() {
  if (pperrno < 0 || pperrno > 19)
    fprintf(stderr, "Invalid pperrno = %d\n", pperrno);
  else
    fprintf(stderr, "pperrno means %s\n", pperrstr[pperrno]);
}

// Counts up to the first entry whose code and line are both 0. PE_MISSING_OPEN is 0 too, so an
// entry of that kind counts by its line number.
int get_parserr_len(parserr_t* list) {
  if (!list) return 0;
  int n = 0;
  while (list[n].err_code != 0 || list[n].line_number != 0) ++n;
  return n;
}

void print_parserr_single(parserr_t* entry) {
  if (!entry) return;
  printf("%d: `%s'", entry->line_number, entry->err_text ? entry->err_text : "");
}

void print_parserr_list(parserr_t** list) {
  if (!list || !*list) return;
  int n = get_parserr_len(*list);
  for (int i = 0; i < n; ++i) {
    if (i > 0) printf(",");
    print_parserr_single(&(*list)[i]);
  }
}

// The end entry of a list: code 0, line 0 and no text.
static bool is_end_entry(const parserr_t& e) {
  return e.err_code == 0 && e.line_number == 0 && e.err_text == nullptr;
}

void print_errors(parserr_t* list) {
  if (!list) return;
  for (int i = 0; !is_end_entry(list[i]); ++i)
    if (list[i].err_code >= 0 && list[i].err_code <= 10)
      fprintf(stderr, "%d : %s\n", list[i].line_number, list[i].err_text ? list[i].err_text : "");
}

void free_parserr(parserr_t** list) {
  if (!list || !*list) return;
  // The texts are released before the array that holds their pointers.
  for (int i = 0; !is_end_entry((*list)[i]); ++i) pp_free((*list)[i].err_text);
  pp_free(*list);
  *list = nullptr;
}

void* pp_malloc(int size) {
  // Sizes of 0 or below return null without touching pperrno, so a null result does not always
  // come with PPERR_NOMEM.
  if (size <= 0) return nullptr;
  void* p = malloc(static_cast<size_t>(size));
  if (!p) pperrno = PPERR_NOMEM;
  return p;
}

char* pp_strdup(const char* s) {
  if (!s) return nullptr;
  // Includes the terminator; malloc takes the size_t as it is, where pp_malloc would need an int.
  size_t n = strlen(s) + 1;
  char* p = static_cast<char*>(malloc(n));
  if (!p) {
    pperrno = PPERR_NOMEM;
    return nullptr;
  }
  memcpy(p, s, n);
  return p;
}

void pp_free(void* p) { free(p); }

void dtrace(const char*) {}

double pp_difftime(time_t t2, time_t t1) { return static_cast<double>(t2) - static_cast<double>(t1); }
