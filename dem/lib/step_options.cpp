#include "dem/lib/step_options.h"

#include "dem/lib/log_utils.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

bool StepOptions::next() {
  if (++at_ >= argc_) return false;
  if (argv_[at_][0] != '-') perr("wrong usage (no - sign in front of option)");
  return true;
}

bool StepOptions::is(const char* word) const { return std::strstr(argv_[at_], word) != nullptr; }

const char* StepOptions::text(const char* option) {
  if (at_ + 1 >= argc_) perrf("option %s needs a value", option);
  return argv_[++at_];
}

int StepOptions::integer(const char* option) {
  const char* t = text(option);
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(t, &end, 10);
  if (end == t || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX)
    perrf("option %s needs a decimal number, not \"%s\"", option, t);
  return static_cast<int>(v);
}
