/* A preloaded mkstemp that fails, for the tests of failed pool write-backs:
 * templates that begin with the text of IQOV_FAIL_MKSTEMP get ENOSPC, all
 * others go to the C library's mkstemp. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

int mkstemp(char* template_name) {
  const char* prefix = getenv("IQOV_FAIL_MKSTEMP");
  if (prefix != NULL && *prefix != '\0' && strncmp(template_name, prefix, strlen(prefix)) == 0) {
    errno = ENOSPC;
    return -1;
  }
  int (*real)(char*) = (int (*)(char*))dlsym(RTLD_NEXT, "mkstemp");
  return real(template_name);
}
