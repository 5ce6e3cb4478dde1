/* A preloaded rename that stops a program at one of its renames, for the
 * tests of a signal in the middle of a commit: with IQOV_STALL_RENAME
 * "<n>:<prefix>:<marker>", the n-th rename whose new name begins with
 * prefix first creates the file marker, then waits until the test removes
 * it (two minutes at most) and only then renames; with "a<n>:..." it
 * renames first and waits after. Every other rename goes straight to the C
 * library. With IQOV_STALL_MKSTEMP "<prefix>:<marker>", the first mkstemp
 * whose template begins with prefix waits in the same way after it has
 * created its file; with IQOV_STALL_OPEN "<prefix>:<marker>", the first
 * open that creates a file whose name begins with prefix, and with
 * IQOV_STALL_OPEN_WRITE the first open for writing of one. With
 * IQOV_STALL_UNLINK "<prefix>:<marker>", the first unlink of a name that
 * begins with prefix removes it and then waits; system calls alone, so that
 * it may stop a signal handler. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static int counted = 0;

static void stall(const char* marker) {
  /* Past this library's open, which a signal handler must not reach. */
  int fd = (int)syscall(SYS_openat, AT_FDCWD, marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
  struct stat st;
  for (int i = 0; i < 120000 && stat(marker, &st) == 0; ++i) {
    struct timespec pause = {0, 1000000};
    /* A signal handler that returns cuts the sleep short: no harm. */
    nanosleep(&pause, NULL);
  }
}

int rename(const char* from, const char* to) {
  const char* setting = getenv("IQOV_STALL_RENAME");
  const char* marker = NULL;
  int after = 0;
  if (setting != NULL && to != NULL) {
    after = *setting == 'a';
    char* end = NULL;
    long n = strtol(setting + after, &end, 10);
    const char* prefix = end != NULL && *end == ':' ? end + 1 : NULL;
    const char* colon = prefix != NULL ? strchr(prefix, ':') : NULL;
    if (colon != NULL && strncmp(to, prefix, (size_t)(colon - prefix)) == 0 &&
        __atomic_add_fetch(&counted, 1, __ATOMIC_SEQ_CST) == n)
      marker = colon + 1;
  }
  if (marker != NULL && !after) stall(marker);
  int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  const int result = real(from, to);
  if (marker != NULL && after) {
    const int error = errno;
    stall(marker);
    errno = error;
  }
  return result;
}

int mkstemp(char* name) {
  static int stalled = 0;
  const char* setting = getenv("IQOV_STALL_MKSTEMP");
  const char* colon = setting != NULL ? strchr(setting, ':') : NULL;
  int (*real)(char*) = (int (*)(char*))dlsym(RTLD_NEXT, "mkstemp");
  const int result = real(name);
  if (result >= 0 && colon != NULL && strncmp(name, setting, (size_t)(colon - setting)) == 0 &&
      __atomic_exchange_n(&stalled, 1, __ATOMIC_SEQ_CST) == 0) {
    const int error = errno;
    stall(colon + 1);
    errno = error;
  }
  return result;
}

int open(const char* path, int flags, ...) {
  static int stalled = 0;
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = (mode_t)va_arg(arguments, int);
    va_end(arguments);
  }
  int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
  const int result = real(path, flags, mode);
  const char* setting = getenv("IQOV_STALL_OPEN");
  const char* colon = setting != NULL ? strchr(setting, ':') : NULL;
  if (result >= 0 && (flags & O_CREAT) != 0 && colon != NULL &&
      strncmp(path, setting, (size_t)(colon - setting)) == 0 && __atomic_exchange_n(&stalled, 1, __ATOMIC_SEQ_CST) == 0) {
    const int error = errno;
    stall(colon + 1);
    errno = error;
  }
  static int stalled_writing = 0;
  const char* writing = getenv("IQOV_STALL_OPEN_WRITE");
  const char* end = writing != NULL ? strchr(writing, ':') : NULL;
  if (result >= 0 && (flags & O_ACCMODE) != O_RDONLY && end != NULL &&
      strncmp(path, writing, (size_t)(end - writing)) == 0 &&
      __atomic_exchange_n(&stalled_writing, 1, __ATOMIC_SEQ_CST) == 0) {
    const int error = errno;
    stall(end + 1);
    errno = error;
  }
  return result;
}

int unlink(const char* path) {
  static int stalled = 0;
  const int result = (int)syscall(SYS_unlinkat, AT_FDCWD, path, 0);
  const int error = errno;
  const char* setting = getenv("IQOV_STALL_UNLINK");
  const char* colon = setting != NULL ? strchr(setting, ':') : NULL;
  if (result == 0 && colon != NULL && strncmp(path, setting, (size_t)(colon - setting)) == 0 &&
      __atomic_exchange_n(&stalled, 1, __ATOMIC_SEQ_CST) == 0)
    stall(colon + 1);
  errno = error;
  return result;
}
