// Logging, log head, processing times and the endings with status files.
#include "dem/lib/log_utils.h"

#include "dem/lib/internal.h"
#include "dem/lib/output_file.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int lsl = 1;
int lfl = 1;
char log_file[256] = "";
char pid_name[64] = "";
int resultfile = 0;
time_t starttime = 0;

namespace {

char perrLead[16] = " ";
EndHandler endHandler = nullptr;
char perrHead[16] = "";
// Set when an exception nothing caught ends the program.
std::atomic<bool> endingUncaught{false};

int setText(char* dst, size_t size, const char* src) {
  const size_t n = strlen(src);
  if (n >= size) return 0;
  std::memcpy(dst, src, n + 1);
  return 1;
}

std::string ctimeText(time_t t) {
  char buf[64];
  if (!ctime_r(&t, buf)) return "\n";
  return buf;
}

// Creates the empty status file OK/<kind>.<pid_name> when asked for.
void writeStatus(const char* kind) {
  if (resultfile != 1) return;
  const int probe = ::open("OK", O_RDONLY);
  if (probe >= 0)
    close(probe);
  else
    mkdir("OK", 0777);
  const std::string name = std::string("OK/") + kind + "." + pid_name;
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd >= 0) close(fd);
}

// Ends the program with "<prefix>\n<lead><name>: <text>\n" on the stream,
// the name and its colon left out when name is null.
[[noreturn]] void endWith(FILE* stream, const std::string& prefix, const char* lead, const char* name,
                          const char* text, const char* status, int code) {
  if (name)
    fprintf(stream, "%s\n%s%s: %s\n", prefix.c_str(), lead, name, text);
  else
    fprintf(stream, "%s\n%s%s\n", prefix.c_str(), lead, text);
  fflush(stdout);
  fflush(stderr);
  writeStatus(status);
  if (endHandler) endHandler(code);
  if (endingUncaught) {
    // Other threads may still run, and the destructors that exit runs may
    // wait for them or pull objects from under them: the pending outputs go
    // and the process ends at once.
    removePendingOutputFiles();
    _exit(code & 0xff);
  }
  exit(code);
}

// An exception that nothing caught (a failed allocation above all, in any
// thread) ends the program as its other fatal errors do, through perr, and
// not with an abort that leaves its temporary files behind.
[[noreturn]] void endUncaught() {
  // The text in a fixed buffer: the exception may be a failed allocation.
  static char text[256];
  std::snprintf(text, sizeof text, "unexpected failure");
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      std::snprintf(text, sizeof text, "cannot allocate core");
    } catch (const std::length_error&) {
      std::snprintf(text, sizeof text, "cannot allocate core");
    } catch (const std::exception& x) {
      std::snprintf(text, sizeof text, "unexpected failure: %s", x.what());
    } catch (...) {
    }
  }
  endingUncaught = true;
  perr(text);
}

}  // namespace

int setLogFile(const char* name) { return setText(log_file, sizeof log_file, name); }
int setPidName(const char* name) {
  // Every DEM program names itself first thing.
  std::set_terminate(endUncaught);
  return setText(pid_name, sizeof pid_name, name);
}
int setPerrLead(const char* lead) { return setText(perrLead, sizeof perrLead, lead); }
void setEndHandler(EndHandler handler) { endHandler = handler; }
int setPerrHead(const char* head) { return setText(perrHead, sizeof perrHead, head); }

void elog(const char* text) {
  fputs(text, stderr);
  fflush(stderr);
}

void slog(const char* text, int level) {
  if (level < lsl) {
    fputs(text, stdout);
    fflush(stdout);
  }
}

void flog(const char* text, int level) {
  if (level >= lfl || log_file[0] == '\0') return;
  FILE* fp = fopen(log_file, "a");
  if (!fp) return;
  fputs(text, fp);
  fclose(fp);
}

void pstarttime() {
  starttime = time(nullptr);
  const std::string line = " +++ Processing start: " + ctimeText(starttime);
  flog(line.c_str(), 0);
  slog(line.c_str(), 1);
}

void pstoptime() {
  const time_t now = time(nullptr);
  const std::string line = " +++ Processing stop: " + ctimeText(now);
  flog(line.c_str(), 0);
  slog(line.c_str(), 1);
  const int secs = static_cast<int>(now - starttime);
  const std::string used =
      strformat(" +-+ Number of seconds used by %s: %d  (~ %d min)\n", pid_name, secs, (secs + 30) / 60);
  flog(used.c_str(), 0);
  slog(used.c_str(), 0);
}

void floghead(const char* poolfile, const char* pcffile, const char* mode) {
  if (log_file[0] == '\0') return;
  FILE* fp = fopen(log_file, mode);
  if (!fp) return;
  if (mode[0] == 'w')
    fputs(strstr(pid_name, "quenvaro") ? " Mosaicking logfile" : " Kalvo processing logfile", fp);
  const std::string stars(50, '*');
  fprintf(fp, "\n %s\n", stars.c_str());
  fprintf(fp, " %s module call at:  %s", pid_name, ctimeText(time(nullptr)).c_str());
  fprintf(fp, " %s\n", stars.c_str());
  fprintf(fp, " >>> extracted parameters from command line:\n");
  fprintf(fp, " ppool_file \t\t\t%s\n", poolfile);
  fprintf(fp, " pcf_file \t\t\t%s\n", pcffile);
  if (resultfile == 1) fprintf(fp, " process id name \t\t%s\n", pid_name);
  fprintf(fp, " log file name \t\t\t%s\n", log_file);
  fprintf(fp, " log and screen message levels \t%d, %d\n", lfl, lsl);
  fclose(fp);
}

void psuc(const char* text) { endWith(stdout, "", " ", pid_name, text, "OK", 0); }
void prep(const char* text) { endWith(stdout, "", " ", pid_name, text, "REPEAT", 0); }
void perr(const char* text) {
  const bool named = perrHead[0] == '\0';
  endWith(stderr, std::string(perrHead) + "\a", perrLead, named ? pid_name : nullptr, text, "ERROR", -1);
}

void perrf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const std::string text = vstrformat(format, ap);
  va_end(ap);
  perr(text.c_str());
}

void presult(int failed, const char* task, const char* what, const char* detail) {
  const std::string line =
      failed ? strformat(" Task %s NOT successfully finished by %s for %s %s\n", task, pid_name, what, detail)
             : strformat(" Task %s successfully finished by %s for %s %s\n", task, pid_name, what, detail);
  flog(line.c_str(), 0);
  if (failed) perr(line.c_str());
  psuc(line.c_str());
}

void pclr() {
  // Whether the status files should go is not settled: they are kept.
  exit(0);
}
