// Reports of failures of the parameter file library, in their fixed form.
#include "dem/lib/log_utils.h"

#include "dem/lib/internal.h"

#include <string>

namespace {

// The text of the current error number, or nullptr when it has none.
const char* errorText() {
  if (pperrno < 1 || pperrno > 19) return nullptr;
  const char* t = pperrno_to_string();
  return (t && *t) ? t : nullptr;
}

void report(const std::string& line) {
  flog(line.c_str(), 0);
  elog(line.c_str());
}

int keyReport(const char* what, const char* source, int line, const char* key) {
  const char* t = errorText();
  report(t ? strformat(" %s:%s:%s:%d: `%s' (pperrno=%d)\n", what, key, source, line, t, pperrno)
           : strformat(" %s:%s:%s:%d: `unknown error number' (pperrno=%d)\n", what, key, source, line, pperrno));
  return 0;
}

}  // namespace

int ppwrerr(const char* source, int line, const char* key) { return keyReport("Write", source, line, key); }
int pprderr(const char* source, int line, const char* key) { return keyReport("Read", source, line, key); }

int ppoperr(const char* source, int line, const char* path, parserr_t** errors) {
  if (pperrno == 1) {  // syntax error: the list of parse errors follows
    report(strformat("\n Open:%s:%d:%s: `syntax error' (pperrno=%d)\n", source, line, path, pperrno));
    report(" Details: \n");
    print_parserror_list(errors);
    return 0;
  }
  const char* t = errorText();
  report(t ? strformat("\n Open:%s:%d:%s:  `%s' (pperrno=%d)\n", source, line, path, t, pperrno)
           : strformat("\n Open:%s:%d:%s: `unknown error' (pperrno=%d)\n", source, line, path, pperrno));
  return 0;
}

void print_parserror_list(parserr_t** errors) {
  if (!errors || !*errors) return;
  for (const parserr_t* e = *errors; e->err_code != 0 || e->line_number != 0; ++e)
    report(strformat(" %5d: `%s'\n", e->line_number, e->err_text ? e->err_text : ""));
}
