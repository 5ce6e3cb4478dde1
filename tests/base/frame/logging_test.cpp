#include "base/frame/logging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/frame/logging_internal.h"
#include "base/frame/signal_hold.h"
#include "log_test_support.h"
#include "support/test_support.h"

using testsupport::readFile;
using testsupport::TempDir;

namespace {

const std::string kStars(59, '*');

// True when text has the shape: 'A' an upper-case letter, 'a' a lower-case
// one, '9' a digit, '_' a digit or a blank, anything else itself.
bool HasShape(const std::string& text, const std::string& shape) {
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (shape[i]) {
      case 'A': if (!isupper(static_cast<unsigned char>(c))) return false; break;
      case 'a': if (!islower(static_cast<unsigned char>(c))) return false; break;
      case '9': if (!isdigit(static_cast<unsigned char>(c))) return false; break;
      case '_': if (c != ' ' && !isdigit(static_cast<unsigned char>(c))) return false; break;
      default: if (c != shape[i]) return false;
    }
  }
  return true;
}

// The form of ctime() without its newline.
const std::string kCalendarShape = "Aaa Aaa _9 99:99:99 9999";

#ifdef SYS_poll
constexpr long kPoll = SYS_poll;
#else
constexpr long kPoll = SYS_ppoll;
#endif

// Whether the thread of this process waits in one of the system calls.
bool WaitsIn(const std::atomic<long>& thread, std::initializer_list<long> calls) {
  if (thread == 0) return false;
  long number = -1;
  try {
    std::istringstream(readFile("/proc/self/task/" + std::to_string(thread.load()) + "/syscall")) >> number;
  } catch (const std::runtime_error&) {
    return false;  // ended
  }
  for (long call : calls)
    if (number == call) return true;
  return false;
}

// Reads fd on a thread of its own, from its start until Finish() and
// nothing more comes (or its end).
class SCREEN_READER {
public:
  explicit SCREEN_READER(int fd) : fd_(fd), thread_([this] { Read(); }) {}
  ~SCREEN_READER() { Finish(); }
  SCREEN_READER(const SCREEN_READER&) = delete;
  SCREEN_READER& operator=(const SCREEN_READER&) = delete;
  // What it read.
  const std::string& Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return text_;
  }

private:
  void Read() {
    char buffer[4096];
    for (;;) {
      pollfd r = {fd_, POLLIN, 0};
      if (poll(&r, 1, 10) > 0) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        text_.append(buffer, static_cast<size_t>(n));
      } else if (stop_) {
        break;
      }
    }
  }

  int fd_;
  std::atomic<bool> stop_{false};
  std::string text_;
  std::thread thread_;  // last: it starts once the others are made
};

class LogTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(log->Open(path.c_str(), "volfrin", INFO, DEBUG));
  }
  // The file is buffered for stream-style lines: closing the log writes it.
  std::string CloseAndRead() {
    log.reset();
    return readFile(path);
  }

  TempDir dir;
  std::string path = dir.file("run.log");
  std::unique_ptr<LOGGING> log = std::make_unique<LOGGING>();
};

TEST(LogLevels, LabelsAndNames) {
  const char* labels[] = {"LEV_?", "TRACE", "DEBUG", "PARAM", "INFO ",
                          "QA_WA", "WARN ", "EXCEP", "ALARM", "NOMSG"};
  for (int level = 0; level <= 9; ++level) EXPECT_STREQ(LOGGING::LevelLabel(level), labels[level]);

  struct {
    const char* name;
    int level;
  } names[] = {{"TRACE", 1},   {"DEBUG", 2},     {"PARAMETER", 3}, {"INFO", 4},
               {"QA_WARNING", 5}, {"WARNING", 6}, {"EXCEPTION", 7}, {"ALARM", 8},
               {"NO_MESSAGE", 9}, {"NO_LEVEL", 10}, {"INFO ", 10},   {"info", 10},
               {"PARAM", 10},  {"", 10},          {nullptr, 10}};
  for (const auto& c : names)
    EXPECT_EQ(LOGGING::LevelFromName(c.name), c.level) << (c.name ? c.name : "null");
}

TEST_F(LogTest, MessageLinesOnConsoleAndFile) {
  struct {
    int level;
    const char* emphasis;
    const char* reset;
  } cases[] = {{NO_LEVEL, "", ""},       {TRACE, "", ""},   {DEBUG, "", ""},
               {PARAMETER, "", ""},      {INFO, "", ""},    {QA_WARNING, "", ""},
               {WARNING, "\33[4m", "\33[0m"}, {EXCEPTION, "\33[1m", "\33[0m"},
               {ALARM, "\33[7m", "\33[0m"}};
  log->SetScreenLevel(NO_LEVEL);
  log->SetFileLevel(NO_LEVEL);
  std::string console, file;
  {
    StdoutCapture capture(dir);
    for (const auto& c : cases) {
      log->Message(c.level, "value %d of %s", c.level, "x");
      std::string line = std::string(LOGGING::LevelLabel(c.level)) + " : volfrin : value " +
                         std::to_string(c.level) + " of x\n";
      console += c.emphasis + line + c.reset;
      file += line;
    }
    EXPECT_EQ(capture.Text(), console);
  }
  EXPECT_EQ(CloseAndRead(), file);
}

TEST_F(LogTest, LineFormatOfTheRunController) {
  log->SetScreenLevel(NO_MESSAGE);
  log->SetFileLevel(TRACE);
  *log << TRACE << "status path is [" << "status/" << "]\n";
  log->Message(WARNING, "Configuration file %s does not exist!", "pcf.volfrin");
  EXPECT_EQ(CloseAndRead(),
            "TRACE : volfrin : status path is [status/]\n"
            "WARN  : volfrin : Configuration file pcf.volfrin does not exist!\n");
}

TEST_F(LogTest, ScreenAndFileThresholdsApartForBothForms) {
  StdoutCapture capture(dir);
  for (int level : {TRACE, DEBUG, INFO, QA_WARNING}) {
    log->Message(level, "message %d", level);
    *log << static_cast<LOGGING_LEVEL_T>(level) << "stream " << level << "\n";
  }
  EXPECT_EQ(capture.Text(),
            "INFO  : volfrin : message 4\n"
            "INFO  : volfrin : stream 4\n"
            "QA_WA : volfrin : message 5\n"
            "QA_WA : volfrin : stream 5\n");
  EXPECT_EQ(CloseAndRead(),
            "DEBUG : volfrin : message 2\n"
            "DEBUG : volfrin : stream 2\n"
            "INFO  : volfrin : message 4\n"
            "INFO  : volfrin : stream 4\n"
            "QA_WA : volfrin : message 5\n"
            "QA_WA : volfrin : stream 5\n");
}

TEST_F(LogTest, ThresholdsAboveAlarmSilenceAnOutput) {
  for (int threshold : {static_cast<int>(NO_MESSAGE), 10}) {
    StdoutCapture capture(dir);
    log->SetScreenLevel(threshold);
    log->SetFileLevel(threshold);
    log->Message(ALARM, "silent");
    *log << ALARM << "silent\n";
    EXPECT_EQ(capture.Text(), "");
  }
  EXPECT_EQ(CloseAndRead(), "");
}

TEST_F(LogTest, ThresholdsByName) {
  struct {
    const char* name;
    int level;
  } good[] = {{"TRACE", 1},      {"DEBUG", 2},   {"PARAMETER", 3}, {"INFO", 4},
              {"QA_WARNING", 5}, {"WARNING", 6}, {"EXCEPTION", 7}, {"ALARM", 8}};
  std::string expected_console, expected_file;
  StdoutCapture capture(dir);
  for (const auto& c : good) {
    ASSERT_TRUE(log->SetFileLevel(c.name));
    ASSERT_TRUE(log->SetScreenLevel(c.name));
    // One line just below the threshold, one at it.
    log->Message(c.level - 1, "below %s", c.name);
    log->Message(c.level, "at %s", c.name);
    std::string line = std::string(LOGGING::LevelLabel(c.level)) + " : volfrin : at " + c.name + "\n";
    expected_file += line;
    if (c.level == WARNING) line = "\33[4m" + line + "\33[0m";
    if (c.level == EXCEPTION) line = "\33[1m" + line + "\33[0m";
    if (c.level == ALARM) line = "\33[7m" + line + "\33[0m";
    expected_console += line;
  }
  // Refused names leave both thresholds at ALARM.
  for (const char* bad : {"NO_MESSAGE", "NO_LEVEL", "info", "INFO ", "", "9"}) {
    EXPECT_FALSE(log->SetFileLevel(bad)) << bad;
    EXPECT_FALSE(log->SetScreenLevel(bad)) << bad;
  }
  EXPECT_FALSE(log->SetFileLevel(static_cast<const char*>(nullptr)));
  log->Message(EXCEPTION, "hidden");
  log->Message(ALARM, "shown");
  expected_file += "ALARM : volfrin : shown\n";
  expected_console += "\33[7mALARM : volfrin : shown\n\33[0m";
  EXPECT_EQ(capture.Text(), expected_console);
  EXPECT_EQ(CloseAndRead(), expected_file);
}

TEST_F(LogTest, StreamInsertersFormatConsoleAndFile) {
  LOG_TIME now;
  struct {
    const char* what;
    std::function<void(LOGGING&)> insert;
    std::string console;
    std::string file;
  } cases[] = {
      {"const char*", [](LOGGING& l) { l << "text"; }, "text", "text"},
      {"char*", [](LOGGING& l) { char b[] = "buffer"; l << b; }, "buffer", "buffer"},
      {"char", [](LOGGING& l) { l << 'c'; }, "c", "c"},
      {"unsigned char", [](LOGGING& l) { l << static_cast<unsigned char>(65); }, "A", "65"},
      {"int", [](LOGGING& l) { l << -42; }, "-42", "-42"},
      {"unsigned int", [](LOGGING& l) { l << 4000000000u; }, "4000000000", "4000000000"},
      {"unsigned short", [](LOGGING& l) { l << static_cast<unsigned short>(65535); }, "65535", "65535"},
      {"long", [](LOGGING& l) { l << -5000000000L; }, "-5000000000", "-5000000000"},
      {"unsigned long", [](LOGGING& l) { l << 18000000000000000000UL; },
       "18000000000000000000", "18000000000000000000"},
      {"long long", [](LOGGING& l) { l << -9000000000000LL; }, "-9000000000000", "-9000000000000"},
      {"float", [](LOGGING& l) { l << 1.5f; }, "1.5", "1.500000"},
      {"small float", [](LOGGING& l) { l << 1234567.0f; }, "1.23457e+06", "1234567.000000"},
      {"double", [](LOGGING& l) { l << 1e-7; }, "1e-07", "0.000000"},
      {"double digits", [](LOGGING& l) { l << 3.14159265358979; }, "3.14159", "3.141593"},
      {"long double", [](LOGGING& l) { l << 1e-7L; }, "1e-07", "1E-07"},
      {"LOG_TIME", [&now](LOGGING& l) { l << now; }, now.AsText(), now.AsText()},
  };
  log->SetScreenLevel(TRACE);
  log->SetFileLevel(TRACE);
  std::string console, file;
  StdoutCapture capture(dir);
  for (auto& c : cases) {
    *log << PARAMETER << c.what << "=";
    c.insert(*log);
    *log << "\n";
    console += std::string("PARAM : volfrin : ") + c.what + "=" + c.console + "\n";
    file += std::string("PARAM : volfrin : ") + c.what + "=" + c.file + "\n";
  }
  EXPECT_EQ(capture.Text(), console);
  EXPECT_EQ(CloseAndRead(), file);
}

TEST_F(LogTest, LevelIsSetEvenWhenNothingIsWritten) {
  log->SetScreenLevel(WARNING);
  log->SetFileLevel(WARNING);
  StdoutCapture capture(dir);
  *log << DEBUG << "hidden ";
  *log << "still at DEBUG\n";
  log->Message(INFO, "hidden message");
  *log << "inserted after the message, at INFO\n";
  *log << WARNING;
  *log << "shown\n" << "continues at WARNING without a head\n";
  EXPECT_EQ(capture.Text(), "WARN  : volfrin : shown\ncontinues at WARNING without a head\n");
  EXPECT_EQ(CloseAndRead(), "WARN  : volfrin : shown\ncontinues at WARNING without a head\n");
}

TEST_F(LogTest, TextsAreWrittenAsInsertedAcrossLineEnds) {
  *log << INFO << "one\ntwo";
  *log << " and " << 3 << '\n';
  *log << INFO << "partial ";
  log->Message(INFO, "whole");
  *log << INFO << static_cast<const char*>(nullptr) << "\n";
  EXPECT_EQ(CloseAndRead(),
            "INFO  : volfrin : one\ntwo and 3\n"
            "INFO  : volfrin : partial INFO  : volfrin : whole\n"
            "INFO  : volfrin : (null)\n");
}

TEST_F(LogTest, QaWarningFlag) {
  log->SetScreenLevel(NO_MESSAGE);
  log->SetFileLevel(NO_MESSAGE);
  EXPECT_FALSE(log->QaWarningSeen());
  log->Message(WARNING, "not a quality warning");
  *log << ALARM << "nor this\n";
  EXPECT_FALSE(log->QaWarningSeen());
  // Set though the line is shown nowhere.
  log->Message(QA_WARNING, "quality");
  EXPECT_TRUE(log->QaWarningSeen());

  ASSERT_TRUE(log->Open(path.c_str(), "volfrin", NO_MESSAGE, NO_MESSAGE));
  EXPECT_FALSE(log->QaWarningSeen());
  *log << QA_WARNING;
  EXPECT_TRUE(log->QaWarningSeen());
  ASSERT_TRUE(log->Open(path.c_str(), "volfrin", NO_MESSAGE, NO_MESSAGE));
  EXPECT_FALSE(log->QaWarningSeen());
  EXPECT_EQ(CloseAndRead(), "");
}

TEST_F(LogTest, NoMessageLevelThrowsItsText) {
  StdoutCapture capture(dir);
  try {
    log->Message(NO_MESSAGE, "never");
    ADD_FAILURE() << "no throw";
  } catch (const char* text) {
    EXPECT_STREQ(text,
                 "LOGGING::Message: logging not allowed in level NO_MESSAGE. This level is only "
                 "provided to totally turn off screen logging.");
  }
  try {
    *log << NO_MESSAGE << "never\n";
    ADD_FAILURE() << "no throw";
  } catch (const char* text) {
    EXPECT_STREQ(text,
                 "LOGGING::operator << (LOGGING_LEVEL_T): logging not allowed in level NO_MESSAGE. "
                 "This level is only provided to totally turn off screen logging.");
  }
  // The log is still usable and not left locked.
  log->Message(INFO, "after");
  EXPECT_EQ(capture.Text(), "INFO  : volfrin : after\n");
}

TEST_F(LogTest, LongMessagesAreFormattedWholeOnBothOutputs) {
  std::string a(3000, 'a'), b(700, 'b');
  StdoutCapture capture(dir);
  log->Message(INFO, "%s|%d|%s|%.2f", a.c_str(), 42, b.c_str(), 2.5);
  std::string line = "INFO  : volfrin : " + a + "|42|" + b + "|2.50\n";
  EXPECT_EQ(capture.Text(), line);
  EXPECT_EQ(CloseAndRead(), line);
}

TEST(LogOpen, FailureKeepsThresholdsAndReports) {
  TempDir dir;
  LOGGING log;
  std::string good = dir.file("good.log");
  ASSERT_TRUE(log.Open(good.c_str(), "global", WARNING, WARNING));
  std::string bad = dir.file("missing/dir.log");
  StdoutCapture capture(dir);
  EXPECT_FALSE(log.Open(bad.c_str(), "global", TRACE, TRACE));
  log.Message(INFO, "below the kept thresholds");
  EXPECT_EQ(capture.Text(), "ALARM : global :  can not open logging file: " + bad + "\n");
}

TEST_F(LogTest, Header) {
  unsetenv("PROC_NAME");
  char host[257] = "";
  gethostname(host, 256);
  std::string console;
  {
    StdoutCapture capture(dir);
    log->WriteHeader(new LOG_HEADER("DEM to InSAR", "0.0.15", "2020-01-29T15:03:09", "gcc12_x86_64bit",
                                    "pcf.volfrin", "volfrin.v0.0.15.linux.gcc12_x86_64bit"));
    console = capture.Text();
  }
  // After the header the current level is that of its last line, DEBUG.
  *log << "at DEBUG\n";
  std::vector<std::string> lines = Lines(CloseAndRead());
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "INFO  : volfrin : ");
  EXPECT_EQ(lines[1], "INFO  : volfrin : " + kStars);
  EXPECT_EQ(lines[2], "INFO  : volfrin : DEM to InSAR 0.0.15");
  EXPECT_EQ(lines[3], "INFO  : volfrin : " + kStars);
  EXPECT_EQ(lines[4], "INFO  : volfrin : compile date: 2020-01-29T15:03:09  compiled by: gcc12_x86_64bit");
  const std::string start = "INFO  : volfrin : start time: ";
  const std::string host_part = "  hostname: " + std::string(host);
  ASSERT_EQ(lines[5].size(), start.size() + kCalendarShape.size() + host_part.size()) << lines[5];
  EXPECT_EQ(lines[5].substr(0, start.size()), start);
  EXPECT_TRUE(HasShape(lines[5].substr(start.size(), kCalendarShape.size()), kCalendarShape)) << lines[5];
  EXPECT_EQ(lines[5].substr(start.size() + kCalendarShape.size()), host_part);
  EXPECT_EQ(lines[6], "INFO  : volfrin : using configuration file pcf.volfrin");
  EXPECT_EQ(lines[7], "DEBUG : volfrin : full version: volfrin.v0.0.15.linux.gcc12_x86_64bit");
  EXPECT_EQ(lines[8], "at DEBUG");
  // The console (INFO) has the INFO lines, with no emphasis codes.
  std::vector<std::string> shown = Lines(console);
  ASSERT_EQ(shown.size(), 7u);
  EXPECT_EQ(shown[2], "INFO  : volfrin : DEM to InSAR 0.0.15");
  EXPECT_EQ(console.find('\33'), std::string::npos);
}

TEST_F(LogTest, HeaderStarterLines) {
  struct {
    const char* proc_name;
    const char* version;
    const char* line;  // null: no "started by" line
  } cases[] = {{nullptr, nullptr, nullptr},
               {"make", nullptr, "INFO  : volfrin : started by: make"},
               {"make", "4.3", "INFO  : volfrin : started by: make 4.3"}};
  log->SetScreenLevel(NO_MESSAGE);
  for (const auto& c : cases) {
    testsupport::TempDir d;
    std::string file = d.file("h.log");
    ASSERT_TRUE(log->Open(file.c_str(), "volfrin", NO_MESSAGE, DEBUG));
    if (c.proc_name) {
      setenv("PROC_NAME", c.proc_name, 1);
    } else {
      unsetenv("PROC_NAME");
    }
    if (c.version) {
      setenv("make_VERSION", c.version, 1);
    } else {
      unsetenv("make_VERSION");
    }
    log->WriteHeader(new LOG_HEADER("T", "1", "d", "c", "p", ""));
    std::vector<std::string> lines = Lines(readFile(file));
    // No full version: no DEBUG line.
    ASSERT_EQ(lines.size(), c.line ? 8u : 7u);
    if (c.line) {
      EXPECT_EQ(lines[6], c.line);
    }
    EXPECT_EQ(lines.back(), "INFO  : volfrin : using configuration file p");
  }
  unsetenv("PROC_NAME");
  unsetenv("make_VERSION");
}

TEST_F(LogTest, SubHeader) {
  log->WriteSubHeader("coarse registration");
  std::vector<std::string> lines = Lines(CloseAndRead());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "INFO  : volfrin : " + kStars);
  EXPECT_EQ(lines[1], "INFO  : volfrin : coarse registration");
  EXPECT_EQ(lines[2].rfind("INFO  : volfrin : start time: ", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("  hostname: "), std::string::npos);
}

TEST(LogTrailer, ExecutionTimeTexts) {
  struct {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "execution time: less than 1 second"},
      {0.9, "execution time: less than 1 second"},
      {1, "execution time: 1 second(s)"},
      {59, "execution time: 59 second(s)"},
      {60, "execution time: 1 minute(s)"},
      {3600, "execution time: 1 hour(s)"},
      {3661, "execution time: 1 hour(s) 1 minute(s) 1 second(s)"},
      {86400, "execution time: 1 day(s)"},
      {90061, "execution time: 1 day(s) 1 hour(s) 1 minute(s) 1 second(s)"},
      {2 * 86400 + 59.5, "execution time: 2 day(s) 59 second(s)"},
  };
  for (const auto& c : cases) EXPECT_EQ(execution_time_text(c.seconds), c.text) << c.seconds;
}

TEST_F(LogTest, TrailerLinesAndCurrentLevelKept) {
  *log << TRACE;  // below both thresholds
  log->WriteTrailer();
  *log << "still at TRACE: hidden\n";
  std::vector<std::string> lines = Lines(CloseAndRead());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(IsShortRunTimeLine(lines[0], "INFO  : volfrin : ")) << lines[0];
  EXPECT_EQ(lines[1].rfind("INFO  : volfrin : end time: ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[1].size(), std::string("INFO  : volfrin : end time: ").size() + 24);
  EXPECT_EQ(lines[2], "INFO  : volfrin : " + kStars);
}

// --- switching to the final file ---------------------------------------------

TEST_F(LogTest, SwitchCopiesTheTemporaryFileAndRemovesIt) {
  std::string final_path = dir.file("log.volfrin");
  testsupport::writeFile(final_path, "INFO  : volfrin : earlier run\n");
  log->Message(INFO, "before the switch");
  *log << DEBUG << "stream line before the switch\n";
  *log << INFO << "unfinished ";
  StdoutCapture capture(dir);
  log->SetLogFile(final_path.c_str());
  *log << "line\n";
  log->Message(INFO, "after the switch");
  EXPECT_FALSE(testsupport::fileExists(path));
  log.reset();
  EXPECT_EQ(readFile(final_path),
            "INFO  : volfrin : earlier run\n"
            "INFO  : volfrin : before the switch\n"
            "DEBUG : volfrin : stream line before the switch\n"
            "INFO  : volfrin : unfinished line\n"
            "INFO  : volfrin : after the switch\n");
  // Console lines are not repeated by the switch; the unfinished line is
  // completed in place.
  EXPECT_EQ(capture.Text(), "INFO  : volfrin : unfinished line\nINFO  : volfrin : after the switch\n");
}

TEST_F(LogTest, SwitchToTheSameFileKeepsIt) {
  log->Message(INFO, "first");
  log->SetLogFile(path.c_str());
  log->Message(INFO, "second");
  std::string other_spelling = dir.path() + "/./run.log";
  log->SetLogFile(other_spelling.c_str());
  log->Message(INFO, "third");
  EXPECT_EQ(CloseAndRead(), "INFO  : volfrin : first\nINFO  : volfrin : second\nINFO  : volfrin : third\n");
}

TEST_F(LogTest, SwitchFromADeviceLeavesTheDevice) {
  // A log sent to /dev/null and then switched must not remove /dev/null; a
  // FIFO stands in for the device here.
  const std::string fifo = dir.file("device");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  log->SetFilePath(fifo.c_str());
  std::string final_path = dir.file("final.log");
  log->SetLogFile(final_path.c_str());
  log->Message(INFO, "on the final file");
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  log.reset();
  EXPECT_EQ(readFile(final_path), "INFO  : volfrin : on the final file\n");
}

TEST_F(LogTest, SwitchWithAVanishedTemporaryFileGoesOn) {
  log->Message(INFO, "lost with the temporary file");
  ASSERT_EQ(unlink(path.c_str()), 0);
  std::string final_path = dir.file("final.log");
  StdoutCapture capture(dir);
  log->SetLogFile(final_path.c_str());
  log->Message(INFO, "on the final file");
  EXPECT_EQ(capture.Text(), "ALARM : volfrin :  :   can not reopen tmp logging file: " + path +
                                "\nINFO  : volfrin : on the final file\n");
  log.reset();
  EXPECT_EQ(readFile(final_path), "INFO  : volfrin : on the final file\n");
}

TEST_F(LogTest, SwitchWhenTheTemporaryFileCannotBeRemoved) {
  // A file that can be read but not removed, whoever runs the test.
  const std::string unremovable = "/proc/version";
  const std::string content = readFile(unremovable);
  ASSERT_NE(remove(unremovable.c_str()), 0);
  const std::string reason = strerror(errno);
  log->SetFilePath(unremovable.c_str());
  std::string final_path = dir.file("final.log");
  StdoutCapture capture(dir);
  log->SetLogFile(final_path.c_str());
  EXPECT_EQ(capture.Text(), "\33[4mWARN  : volfrin : can not remove tmp file: " + unremovable +
                                "\n\33[0m\33[4mWARN  : volfrin : reason: " + reason + "\n\33[0m");
  log.reset();
  EXPECT_EQ(readFile(final_path), content +
                                      "WARN  : volfrin : can not remove tmp file: " + unremovable + "\n"
                                      "WARN  : volfrin : reason: " + reason + "\n");
}

// --- threads -------------------------------------------------------------------

TEST_F(LogTest, LinesOfConcurrentWritersStayWhole) {
  const int threads = 8, lines = 400;
  log->SetScreenLevel(INFO);
  log->SetFileLevel(DEBUG);
  StdoutCapture capture(dir);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([this, t] {
      for (int i = 0; i < lines; ++i) {
        *log << INFO << "thread " << t << " line " << i << " value " << 0.5 << '\n';
        *log << DEBUG << "debug " << t << "\n";
        if (i % 10 == 0) log->Message(INFO, "message %d %d", t, i);
      }
    });
  for (auto& w : workers) w.join();
  std::string console = capture.Text();
  std::string file = CloseAndRead();

  auto check = [&](const std::string& text, const char* value, bool with_debug) {
    std::vector<int> next_line(threads, 0), messages(threads, 0), debugs(threads, 0);
    const std::string stream_format =
        std::string("INFO  : volfrin : thread %d line %d value ") + value + "%n";
    for (const std::string& line : Lines(text)) {
      int t = -1, i = -1, end = 0;
      if (sscanf(line.c_str(), stream_format.c_str(), &t, &i, &end) == 2 &&
          static_cast<size_t>(end) == line.size() && t >= 0 && t < threads) {
        ASSERT_EQ(i, next_line[t]++) << line;
      } else if (sscanf(line.c_str(), "INFO  : volfrin : message %d %d%n", &t, &i, &end) == 2 &&
                 static_cast<size_t>(end) == line.size() && t >= 0 && t < threads) {
        ++messages[t];
      } else if (with_debug && sscanf(line.c_str(), "DEBUG : volfrin : debug %d%n", &t, &end) == 1 &&
                 static_cast<size_t>(end) == line.size() && t >= 0 && t < threads) {
        ++debugs[t];
      } else {
        FAIL() << "broken line: " << line;
      }
    }
    for (int t = 0; t < threads; ++t) {
      EXPECT_EQ(next_line[t], lines);
      EXPECT_EQ(messages[t], lines / 10);
      EXPECT_EQ(debugs[t], with_debug ? lines : 0);
    }
  };
  check(console, "0.5", false);
  check(file, "0.500000", true);
}

// Standard output a packet socket, which keeps each write apart: every write
// to the screen is of whole lines, so that a pipe or terminal that other
// programs write into too (make -j) never gets a line cut by theirs, also
// for a long line and for the lines a signal hold kept back, which follow
// in their order once it has ended. A warning kept back with the screen
// above INFO is on the screen by the trailer's end.
TEST_F(LogTest, ScreenWritesAreOfWholeLinesInTheirOrder) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
  fflush(stdout);
  const int saved = dup(1);
  ASSERT_GE(saved, 0);
  ASSERT_GE(dup2(ends[0], 1), 0);
  const std::string long_text(1500, 'l');
  log->Message(INFO, "%s", long_text.c_str());
  {
    SIGNAL_HOLD hold;
    for (int i = 0; i < 30; ++i) log->Message(INFO, "kept back %02d %s", i, std::string(60, 'k').c_str());
  }
  log->Message(INFO, "after the hold");
  log->SetScreenLevel(WARNING);
  {
    SIGNAL_HOLD hold;
    log->Message(WARNING, "a warning kept back");
  }
  log->WriteTrailer();
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(ends[0]);
  std::string screen;
  char record[65536];
  for (ssize_t n; (n = recv(ends[1], record, sizeof record, MSG_DONTWAIT)) > 0;) {
    const std::string text(record, static_cast<size_t>(n));
    // An emphasised line ends with the reset after its line end.
    const std::string reset = "\033[0m";
    const bool reset_last = text.size() > reset.size() && text.compare(text.size() - reset.size(), reset.size(), reset) == 0;
    EXPECT_EQ(text[text.size() - 1 - (reset_last ? reset.size() : 0)], '\n') << "a write ends inside a line: " << text;
    screen += text;
  }
  close(ends[1]);
  std::string expected = "INFO  : volfrin : " + long_text + "\n";
  for (int i = 0; i < 30; ++i)
    expected += "INFO  : volfrin : kept back " + std::string(i < 10 ? "0" : "") + std::to_string(i) + " " +
                std::string(60, 'k') + "\n";
  expected += "INFO  : volfrin : after the hold\n\33[4mWARN  : volfrin : a warning kept back\n\033[0m";
  EXPECT_EQ(screen, expected);
}

// Standard output a pipe that takes nothing more (a pager scrolled back), a
// thread waiting for it with its line: a signal hold begun meanwhile logs
// without waiting for that thread or the screen. Once the hold has ended
// and the pipe is read again, the next line brings both kept lines, in
// their order.
TEST_F(LogTest, AHoldDoesNotWaitForAThreadWaitingForTheScreen) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  // Filled through a description of its own: standard output stays blocking.
  const int fill = open(("/proc/self/fd/" + std::to_string(p[1])).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fill, 0);
  const char page[4096] = {};
  size_t filled = 0;
  for (ssize_t n; (n = write(fill, page, sizeof page)) > 0 || (n = write(fill, page, 1)) > 0;)
    filled += static_cast<size_t>(n);
  close(fill);
  fflush(stdout);
  const int saved = dup(1);
  ASSERT_GE(saved, 0);
  ASSERT_GE(dup2(p[1], 1), 0);
  std::atomic<long> waiting_thread{0};
  std::thread waiting([&] {
    waiting_thread = syscall(SYS_gettid);
    log->Message(INFO, "waiting for the screen");
  });
  // Until that thread waits in poll for room.
  auto in_poll = [&] { return WaitsIn(waiting_thread, {SYS_ppoll, kPoll}); };
  for (int i = 0; i < 60000 && !in_poll(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Checked once standard output is back: a failure report would wait.
  const bool was_in_poll = in_poll();
  std::future<void> held = std::async(std::launch::async, [&] {
    SIGNAL_HOLD hold;
    log->Message(INFO, "inside the hold");
  });
  // Generous: a hold that waits for the screen waits until it is read.
  const bool returned = held.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // The pipe read again: the filling, then the lines.
  SCREEN_READER reader(p[0]);
  held.wait();
  waiting.join();
  log->Message(INFO, "after the hold");
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(p[1]);
  const std::string screen = reader.Finish();
  close(p[0]);
  EXPECT_TRUE(was_in_poll);
  EXPECT_TRUE(returned) << "the hold waited for the screen";
  ASSERT_GE(screen.size(), filled);
  EXPECT_EQ(screen.substr(filled),
            "INFO  : volfrin : waiting for the screen\nINFO  : volfrin : inside the hold\n"
            "INFO  : volfrin : after the hold\n");
}

// Standard output a terminal whose reader has stopped (a stalled ssh
// session) with a little room left, less than a line the program logs:
// poll reports room, and a write of the line on standard output's own
// description would wait inside write() with the log's lock held. A hold
// begun meanwhile logs without waiting; once the terminal is read again the
// lines come out whole, in their order.
TEST_F(LogTest, AHoldDoesNotWaitForATerminalWithLittleRoom) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  // Filled through a description of its own, then a little room made.
  const int fill = open(("/proc/self/fd/" + std::to_string(slave)).c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fill, 0);
  // Lines, as a terminal's output is, its line ends made "\r\n".
  std::string page(4096, 'x');
  for (size_t k = 79; k < page.size(); k += 80) page[k] = '\n';
  for (ssize_t n; (n = write(fill, page.data(), page.size())) > 0 || (n = write(fill, page.data(), 1)) > 0;) {
  }
  close(fill);
  char drained[300];
  size_t taken = 0;
  while (taken < sizeof drained) {
    const ssize_t n = read(master, drained, sizeof drained - taken);
    if (n <= 0) break;
    taken += static_cast<size_t>(n);
  }
  fflush(stdout);
  const int saved = dup(1);
  ASSERT_GE(saved, 0);
  ASSERT_GE(dup2(slave, 1), 0);
  const std::string long_line(2000, 'x');
  std::atomic<long> writing_thread{0};
  std::thread writing([&] {
    writing_thread = syscall(SYS_gettid);
    log->Message(INFO, "%s", long_line.c_str());
  });
  // Until that thread has the lock and waits for the screen: for room, or
  // inside the write.
  for (int i = 0; i < 60000 && !WaitsIn(writing_thread, {SYS_ppoll, kPoll, SYS_write, SYS_nanosleep, SYS_clock_nanosleep});
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::future<void> held = std::async(std::launch::async, [&] {
    SIGNAL_HOLD hold;
    log->Message(INFO, "inside the hold");
  });
  // Generous: a hold that waits for the screen waits until it is read.
  const bool returned = held.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  SCREEN_READER reader(master);
  held.wait();
  writing.join();
  log->Message(INFO, "after the hold");
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(slave);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string screen = reader.Finish();
  close(master);
  EXPECT_TRUE(returned) << "the hold waited for the screen";
  // After the filling; the terminal's line ends read as the log's.
  const size_t first = screen.find("INFO  : volfrin : ");
  ASSERT_NE(first, std::string::npos) << screen.size();
  std::string lines = screen.substr(first);
  lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
  EXPECT_EQ(lines,
            "INFO  : volfrin : " + long_line + "\nINFO  : volfrin : inside the hold\nINFO  : volfrin : after the hold\n");
}

// The screen's own description is made for what standard output is, never
// more: standard output open only for reading (a pipe's reading end that
// took the number of a closed standard output) gets no line written into
// it, and once standard output is a file, the description made for the pipe
// before is closed, so that the pipe's reader sees its end.
TEST_F(LogTest, TheScreensOwnDescriptionFollowsStandardOutput) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC | O_NONBLOCK), 0);
  fflush(stdout);
  const int saved = dup(1);
  ASSERT_GE(saved, 0);
  ASSERT_GE(dup2(p[0], 1), 0);
  log->Message(INFO, "not into the reading end");
  ASSERT_GE(dup2(p[1], 1), 0);
  log->Message(INFO, "into the pipe");
  const std::string captured = dir.file("stdout.txt");
  const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ASSERT_GE(dup2(file, 1), 0);
  close(file);
  log->Message(INFO, "into the file");
  dup2(saved, 1);
  close(saved);
  close(p[1]);
  std::string screen;
  char buffer[4096];
  ssize_t n;
  while ((n = read(p[0], buffer, sizeof buffer)) > 0) screen.append(buffer, static_cast<size_t>(n));
  const int read_errno = errno;
  close(p[0]);
  EXPECT_EQ(screen, "INFO  : volfrin : into the pipe\n");
  EXPECT_EQ(n, 0) << "the pipe has a writer left: " << strerror(read_errno);
  EXPECT_EQ(readFile(captured), "INFO  : volfrin : into the file\n");
}

TEST_F(LogTest, UnfinishedLineOfAnEndingThreadIsWritten) {
  std::thread([this] { *log << INFO << "no line end"; }).join();
  log->Message(INFO, "next");
  EXPECT_EQ(CloseAndRead(), "INFO  : volfrin : no line endINFO  : volfrin : next\n");
}

TEST_F(LogTest, LevelsOfThreadsDoNotMix) {
  log->SetScreenLevel(NO_MESSAGE);
  log->SetFileLevel(INFO);
  // One thread keeps selecting a level below the threshold while the other
  // writes its lines piece by piece at a shown level.
  std::thread hidden([this] {
    for (int i = 0; i < 2000; ++i) *log << TRACE << "hidden " << i << "\n";
  });
  std::thread shown([this] {
    for (int i = 0; i < 2000; ++i) *log << INFO << "shown " << i << "\n";
  });
  hidden.join();
  shown.join();
  std::vector<std::string> lines = Lines(CloseAndRead());
  ASSERT_EQ(lines.size(), 2000u);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(lines[i], "INFO  : volfrin : shown " + std::to_string(i));
}

// --- time stamps ---------------------------------------------------------------

TEST(LogTime, TextForms) {
  time_t before = time(nullptr);
  LOG_TIME stamp;
  time_t after = time(nullptr);
  EXPECT_GE(stamp.GetTime(), before);
  EXPECT_LE(stamp.GetTime(), after);

  std::string text = stamp.AsText();
  EXPECT_TRUE(HasShape(text, kCalendarShape)) << text;

  // The ISO text reads back to the same moment.
  std::string iso = stamp.AsIsoText();
  ASSERT_TRUE(HasShape(iso, "9999-99-99T99:99:99")) << iso;
  struct tm parts = {};
  ASSERT_NE(strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%S", &parts), nullptr);
  parts.tm_isdst = -1;
  EXPECT_EQ(mktime(&parts), stamp.GetTime());
}

}  // namespace

// The demo silences its radar steps by level name; a name the frame does
// not know (such as the label "WARN") silences alarms as well. The DEM tools
// take numbers.
TEST(LoggingLevels, TheDemoNamesOnlyKnownLevels) {
  std::istringstream demo(readFile(testsupport::sourceDir() + "/scripts/demo"));
  int named = 0;
  for (std::string word; demo >> word;) {
    if (word != "-lsl" || !(demo >> word)) continue;
    if (std::isdigit(static_cast<unsigned char>(word[0]))) continue;
    ++named;
    EXPECT_NE(LOGGING::LevelFromName(word.c_str()), 10) << word;
  }
  EXPECT_GT(named, 0);
}
