// The calbrune benchmarks' memory measurement: a value (a peak of the
// resident set) measured in a child process of its own, so that what the
// parent holds or held does not count.
//
//     const double mb = MeasureInChild([] {
//       const long before = StatusKilobytes("VmRSS:");
//       ... the work ...
//       return (StatusKilobytes("VmHWM:") - before) / 1024.0;
//     });
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

// A "key: value kB" line of /proc/self/status, in kB; -1 without it.
inline long StatusKilobytes(const char* key) {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long value = -1;
  const size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::strncmp(line, key, n) == 0) value = std::atol(line + n);
  std::fclose(status);
  return value;
}

// measure's result in a forked child; -1 when it throws or the child fails.
inline double MeasureInChild(const std::function<double()>& measure) {
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    close(pipe_fd[0]);
    double value = -1;
    try {
      value = measure();
    } catch (...) {
    }
    if (write(pipe_fd[1], &value, sizeof value) != static_cast<ssize_t>(sizeof value)) _exit(1);
    _exit(0);
  }
  close(pipe_fd[1]);
  double value = -1;
  if (read(pipe_fd[0], &value, sizeof value) != static_cast<ssize_t>(sizeof value)) value = -1;
  close(pipe_fd[0]);
  int status;
  waitpid(child, &status, 0);
  return value;
}
