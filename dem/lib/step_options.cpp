/*
 * Walks a command line option by option, handing out the values behind each, and settles the
 * working directory named in a parameter file. Reading a value moves the same position that next()
 * moves, so a value is not mistaken for an option.
 */
#include "dem/lib/step_options.h"

#include "dem/lib/demtools.h"
#include "dem/lib/kalvo_string.h"
#include "dem/lib/log_text.h"
#include "dem/lib/log_utils.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

bool StepOptions::next() {
  if (++at_ >= argc_) return false;
  if (argv_[at_][0] != '-') perr("wrong usage (no - sign in front of option)");
  return true;
}

bool StepOptions::is(const char* word) const { return std::strstr(argv_[at_], word) != nullptr; }

const char* StepOptions::text(const char* option) {
  // The value itself is not inspected, so one that begins with '-', such as -5, is accepted.
  if (at_ + 1 >= argc_) perrf("option %s needs a value", option);
  return argv_[++at_];
}

int StepOptions::integer(const char* option) {
  const char* t = text(option);
  char* end = nullptr;
  // strtol reports overflow only through errno and does not clear it, so it is reset first.
  errno = 0;
  const long v = std::strtol(t, &end, 10);
  // An empty text leaves end at t, and "12x" leaves it at 'x'; both are refused.
  if (end == t || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX)
    perrf("option %s needs a decimal number, not \"%s\"", option, t);
  return static_cast<int>(v);
}

bool StepOptions::logOption() {
  if (is("-resultfile")) {
    resultfile = 1;
  } else if (is("-pid")) {
    if (!setPidName(text("-pid"))) perr("option -pid: name longer than 63 characters");
  } else if (is("-lfn")) {
    if (!setLogFile(text("-lfn"))) perr("option -lfn: name longer than 255 characters");
  } else if (is("-lfl")) {
    lfl = integer("-lfl");
  } else if (is("-lsl")) {
    lsl = integer("-lsl");
  } else {
    return false;
  }
  return true;
}

void settleWorkingDir(char* path) {
  const unsigned char second = static_cast<unsigned char>(path[1]);
  if (path[0] == '.' && (second == '\0' || second < 32)) {
    char cwd[256];
    if (getcwd(cwd, sizeof cwd)) {
      std::memcpy(path, cwd, std::strlen(cwd) + 1);
      flog(textf(" %s  set to\t%s\n", "f_working_dir_path", path).c_str(), 1);
    }
  }
  norm_path(path);
  flog(textf(" %s\t\t%s\n", "f_working_dir_path", path).c_str(), 1);
  // A failed mkdir is only logged; the run goes on.
  if (!fileExist(path) && mkdir(path, 0777) != 0)
    logFail(textf(" WARNING: can't create working directory %s: %s\n", path, strerror(errno)));
}
