// A small program on the global log, for the tests of its life from static
// initialisation to exit. Writes the path of its temporary log file and its
// permission bits to standard error, then:
//   log_probe switch FILE   logs, switches to FILE, writes header and trailer
//   log_probe fail FILE     switches to FILE, which cannot be opened
//   log_probe keep          logs one line and ends without a switch
//   log_probe quiet         logs nothing to the file
// With LOG_PROBE_EARLY set a static object logs while it is built; with
// LOG_PROBE_LATE set the program leaves a line unfinished and a static object
// logs while it is destroyed.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/frame/logging.h"

namespace {

struct EARLY_LOGGER {
  EARLY_LOGGER() {
    if (getenv("LOG_PROBE_EARLY")) global_log << DEBUG << "static initialisation\n";
  }
} early_logger;

int log_setup = setup_global_log("", "probe", INFO, DEBUG);

struct LATE_LOGGER {
  ~LATE_LOGGER() {
    if (getenv("LOG_PROBE_LATE")) global_log << INFO << "static " << "destruction" << '\n';
  }
} late_logger;

// The open file "log.*" under /tmp or /var/tmp.
std::string temporary_log_path() {
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return std::string();
  std::string found;
  while (dirent* entry = readdir(fds)) {
    std::string link = std::string("/proc/self/fd/") + entry->d_name;
    char target[4096];
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    std::string path(target, static_cast<size_t>(n));
    if (path.rfind("/tmp/log.", 0) == 0 || path.rfind("/var/tmp/log.", 0) == 0) found = path;
  }
  closedir(fds);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 3;
  std::string mode = argv[1];
  std::string temporary = temporary_log_path();
  struct stat st = {};
  stat(temporary.c_str(), &st);
  fprintf(stderr, "%s\n%o\n", temporary.c_str(), static_cast<unsigned>(st.st_mode & 0777));

  if (mode == "switch" && argc > 2) {
    global_log << INFO << "before the switch\n";
    global_log.SetLogFile(argv[2]);
    global_log.WriteHeader(
        new LOG_HEADER("Probe", "0.0.1", "2024-01-01T00:00:00", "gcc", "pcf.probe", ""));
    global_log << INFO << "work\n";
    global_log.WriteTrailer();
    if (getenv("LOG_PROBE_LATE")) global_log << INFO << "unfinished";
    return 0;
  }
  if (mode == "fail" && argc > 2) {
    global_log.SetLogFile(argv[2]);
    return 0;
  }
  if (mode == "keep") {
    global_log << INFO << "kept\n";
    return 0;
  }
  if (mode == "quiet") return 0;
  return 3;
}
