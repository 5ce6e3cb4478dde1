// Helpers of the pool tests: a temporary directory with the global log sent
// to a file of its own, and readers of what was logged.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool_rwc.h"
#include "support/test_support.h"

class PoolTest : public ::testing::Test {
protected:
  testsupport::TempDir dir;

  PoolTest() { StartLog(); }
  ~PoolTest() override { global_log.Open(dir.file("end.log").c_str(), "pooltest", NO_MESSAGE, NO_MESSAGE); }

  std::string File(const std::string& name) const { return dir.file(name); }

  // A pool file with the given content; returns its path.
  std::string Pool(const std::string& content, const std::string& name = "p.pool") {
    testsupport::writeFile(File(name), content);
    return File(name);
  }

  std::string Read(const std::string& name = "p.pool") const { return testsupport::readFile(File(name)); }

  // The log lines written since the last call (or the fixture's start).
  std::vector<std::string> LogLines() {
    std::string previous = File("log" + std::to_string(log_number_));
    StartLog();
    std::vector<std::string> lines;
    std::istringstream in(testsupport::readFile(previous));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The log lines of one level, without "LEVEL : pooltest : ".
  std::vector<std::string> LogTexts(const char* label) {
    std::vector<std::string> texts;
    std::string head = std::string(label) + " : pooltest : ";
    for (const std::string& line : LogLines()) {
      if (line.compare(0, head.size(), head) == 0) texts.push_back(line.substr(head.size()));
    }
    return texts;
  }

private:
  int log_number_ = 0;
  void StartLog() {
    ++log_number_;
    global_log.Open(File("log" + std::to_string(log_number_)).c_str(), "pooltest", NO_MESSAGE, TRACE);
  }
};

// Runs the call and returns the text of the pool error it threw ("" when
// none was thrown).
template <class F>
std::string ErrorText(F call) {
  try {
    call();
  } catch (const ERROR_EXCEPTION& error) {
    return error.GetText();
  }
  return "";
}

inline std::string Blanks(std::size_t n) { return std::string(n, ' '); }

// Starts the function in a child process that ends without running any
// exit handler of the test program; its log lines go nowhere.
template <class F>
pid_t Child(F body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    global_log.SetScreenLevel(NO_MESSAGE);
    global_log.SetFileLevel(NO_MESSAGE);
    int code = 0;
    try {
      body();
    } catch (...) {
      code = 1;
    }
    _exit(code);
  }
  return pid;
}
