#include "insar/journeo/log_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/frame/controller_ifc.h"
#include "base/frame/logging.h"

namespace {

std::string fresh_log;

// A STOP file ends the run inside the controller's start, before the log
// moved on: an empty fresh file is not left behind.
void RemoveEmptyFreshLog() {
  struct stat info;
  if (!fresh_log.empty() && stat(fresh_log.c_str(), &info) == 0 && info.st_size == 0)
    unlink(fresh_log.c_str());
}

// A fresh file of the run's first log, made by mkstemp (mode 0600) so that
// no other user can take its name or read it.
// $TMPDIR first when it is set.
std::string FreshLogFile() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string own = tmpdir != nullptr && tmpdir[0] != '\0' ? std::string(tmpdir) + "/" : std::string("/tmp/");
  for (const std::string& directory : {own, std::string("/tmp/"), std::string("/var/tmp/"), std::string("./")}) {
    std::string name = directory + "log.journeo.XXXXXX";
    int fd = mkstemp(&name[0]);
    if (fd >= 0) {
      close(fd);
      return name;
    }
  }
  return std::string();
}

}  // namespace

int RunLogLine(int argc, char** argv) {
  if (argc - 1 < 6) return 255;
  const int level = LOGGING::LevelFromName(argv[5]);
  if (level < TRACE || level > ALARM) {
    std::fprintf(stderr, "journeo: %s is no log level (TRACE, DEBUG, PARAMETER, INFO, QA_WARNING, "
                         "WARNING, EXCEPTION or ALARM)\n", argv[5]);
    return 255;
  }
  fresh_log = FreshLogFile();
  const std::string& fresh = fresh_log;
  std::atexit(RemoveEmptyFreshLog);
  global_log.SetDefaultFileName(fresh.c_str());

  CONTROLLER_IFC controller;
  controller.init(argc, argv, 0);
  if (!fresh.empty() && !controller.HasParameter("lfn") && !controller.HasParameter("pid")) {
    // The run's log is the fresh file: its lines move on to the file of
    // word 1 and the fresh file goes.
    global_log.SetLogFile(argv[1]);
  } else {
    // A log the caller named keeps what it holds; only the line goes to
    // the file of word 1. The fresh file was not used.
    if (!fresh.empty()) std::remove(fresh.c_str());
    global_log.SetFilePath("");
    global_log.SetLogFile(argv[1]);
  }
  global_log.SetProcessName(argv[2]);
  global_log.SetScreenLevel(argv[3]);
  global_log.SetFileLevel(argv[4]);

  global_log << static_cast<LOGGING_LEVEL_T>(level);
  for (int i = 6; i < argc; ++i) global_log << " " << argv[i];
  global_log << "\n";
  // A line that did not reach the file (a full disk) is a failure; the
  // run's ERROR file stays.
  if (!global_log.FlushFile()) {
    std::fprintf(stderr, "journeo: can not write to logging file: %s\n", argv[1]);
    return 255;
  }

  controller.RemoveErrorFile();
  return 0;
}
