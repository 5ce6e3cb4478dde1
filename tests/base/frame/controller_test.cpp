// The run controller's lookup in the process: command line, PCF and
// environment, with the controller initialised on files of a temporary
// directory.
#include "base/frame/controller_ifc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "log_test_support.h"
#include "support/test_support.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Only a line equal to the whole text counts, so a message with something extra before or after it
// is not found. This lets the tests pin both the wording of a log line and how often it was
// written.
int CountLines(const std::string& text, const std::string& line) {
  int n = 0;
  for (const std::string& l : Lines(text))
    if (l == line) ++n;
  return n;
}

// Each test gets a fresh controller, directory and log file. A test calls Init once, then looks
// values up through Optional and judges side effects by reading the log file back.
class Controller : public ::testing::Test {
protected:
  // Initialises the controller as program "volfrin" with the PCF text and
  // the further arguments; the log goes to a file of the directory.
  void Init(const std::string& pcf, std::vector<std::string> args = {}) {
    writeFile(dir.file("pcf"), pcf);
    // The level TRACE is needed because Rewinds counts messages of that level. The further
    // arguments follow these, so a test can add options such as -pid.
    std::vector<std::string> all = {"/opt/bin/volfrin", "-pcf", dir.file("pcf"), "-lfn", log_path,
                                    "-lfl", "TRACE", "-status", dir.path()};
    all.insert(all.end(), args.begin(), args.end());
    arguments = all;
    argv.clear();
    // The pointers refer to the strings held in the member, not in the local vector, so they stay
    // valid after Init returns. Changing arguments later would leave them dangling.
    for (std::string& a : arguments) argv.push_back(&a[0]);
    // As for main, the array ends with a null pointer that the argument count leaves out.
    argv.push_back(nullptr);
    global_log.SetScreenLevel(NO_MESSAGE);
    controller.init(static_cast<int>(arguments.size()), argv.data(), 1);
  }
  std::string Optional(const char* name) {
    char value[CONTROLLER_IFC::VALUE_SIZE];
    if (!controller.GetOptionalParameter(name, value)) return "<none>";
    return value;
  }
  std::string Log() { return readFile(log_path); }
  int Rewinds() { return CountLines(Log(), "TRACE : global : rewinding file position"); }

  TempDir dir;
  // Its initialiser uses dir, so it must stay declared after it.
  std::string log_path = dir.file("log");
  std::vector<std::string> arguments;
  std::vector<char*> argv;
  CONTROLLER_IFC controller;
};

TEST_F(Controller, CommandLineTakesTheLastOccurrenceOfAnExactName) {
  Init("", {"-DEM", "a", "-DEM", "b", "-dem", "c", "x", "-ONLY"});
  EXPECT_EQ(Optional("DEM"), "b");
  EXPECT_EQ(Optional("dem"), "c");
  // A name in the last position has no value.
  EXPECT_EQ(Optional("ONLY"), "<none>");
  EXPECT_EQ(Optional("DE"), "<none>");
  EXPECT_EQ(std::string(controller.get_binary_name()), "volfrin");
  EXPECT_EQ(std::string(controller.GetProgramName()), "volfrin");
}

TEST_F(Controller, PcfLinesGiveTheirSecondWord) {
  // The key is simply the first word: "# COMMENT x" has the key "#" and the value "COMMENT", and
  // the words after the second are dropped.
  Init("KEY_ONLY\nTWO first second\n# COMMENT x\nSPACED    value   \n");
  EXPECT_EQ(Optional("KEY_ONLY"), "");
  EXPECT_EQ(Optional("TWO"), "first");
  EXPECT_EQ(Optional("SPACED"), "value");
  EXPECT_EQ(Optional("COMMENT"), "<none>");
  EXPECT_EQ(Optional("#"), "COMMENT");
}

TEST_F(Controller, PcfIsReadOnceForParametersInItsOrder) {
  Init("A 1\nB 2\nC 3\n");
  // Init may rewind the file for its own lookups, so the counts below are taken relative to this
  // one.
  int after_init = Rewinds();
  EXPECT_EQ(Optional("A"), "1");
  EXPECT_EQ(Optional("B"), "2");
  EXPECT_EQ(Optional("C"), "3");
  EXPECT_EQ(Rewinds(), after_init);
  // One before the position: found in the second pass.
  EXPECT_EQ(Optional("A"), "1");
  EXPECT_EQ(Rewinds(), after_init + 1);
  // A missing one reads the rest and the whole file once more.
  EXPECT_EQ(Optional("MISSING"), "<none>");
  EXPECT_EQ(Rewinds(), after_init + 3);
  // The failed search rewound twice, before its second pass and after it, and left the position at
  // the start. A stands on the first line, so it is found without another rewind.
  EXPECT_EQ(Optional("A"), "1");
  EXPECT_EQ(Rewinds(), after_init + 3);
}

TEST_F(Controller, EnvironmentComesAfterThePcf) {
  setenv("FRAME_TEST_BOTH", "environment", 1);
  setenv("FRAME_TEST_ENV_ONLY", "environment", 1);
  Init("FRAME_TEST_BOTH pcf\n");
  EXPECT_EQ(Optional("FRAME_TEST_BOTH"), "pcf");
  EXPECT_EQ(Optional("FRAME_TEST_ENV_ONLY"), "environment");
  EXPECT_TRUE(controller.HasParameter("FRAME_TEST_ENV_ONLY"));
  unsetenv("FRAME_TEST_BOTH");
  unsetenv("FRAME_TEST_ENV_ONLY");
  // The variable was there during Init, so this shows that the environment is asked at each lookup
  // and not copied at the start.
  EXPECT_FALSE(controller.HasParameter("FRAME_TEST_ENV_ONLY"));
}

TEST_F(Controller, SecretsAreFoundButNeverLogged) {
  setenv("FRAME_TEST_SECRET_ENV", "env-4711", 1);
  // All three values contain 4711, one for each source, so a single search of the log covers them
  // all.
  Init("FRAME_TEST_SECRET_PCF pcf-4711\n", {"-FRAME_TEST_SECRET_ARG", "arg-4711"});
  char value[CONTROLLER_IFC::VALUE_SIZE];
  for (const char* name : {"FRAME_TEST_SECRET_ARG", "FRAME_TEST_SECRET_PCF", "FRAME_TEST_SECRET_ENV"})
    EXPECT_TRUE(controller.GetOptionalSecretParameter(name, value)) << name;
  // The buffer holds the value of the last name in the loop, the one from the environment.
  EXPECT_STREQ(value, "env-4711");
  EXPECT_FALSE(controller.GetOptionalSecretParameter("FRAME_TEST_NO_SECRET", value));
  unsetenv("FRAME_TEST_SECRET_ENV");
  std::string log = Log();
  EXPECT_EQ(log.find("4711"), std::string::npos) << log;
  EXPECT_EQ(CountLines(log, "DEBUG : global : Found parameter FRAME_TEST_SECRET_PCF=********"), 1);
  EXPECT_EQ(CountLines(log, "DEBUG : global : Found parameter in argument list FRAME_TEST_SECRET_ARG = ********"), 1);
  // The ordinary lookup still shows what it found.
  EXPECT_EQ(Optional("FRAME_TEST_SECRET_PCF"), "pcf-4711");
  // The log is read again because the copy above was taken before the ordinary lookup, which does
  // write the value.
  EXPECT_NE(Log().find("pcf-4711"), std::string::npos);
}

TEST_F(Controller, ValuesLongerThanTheBufferAreRefused) {
  // With the terminating null, 255 characters just fill a buffer of VALUE_SIZE and 256 are one too
  // many. The longer value raises an error and is not cut short.
  std::string longest(255, 'v');
  std::string too_long(256, 'w');
  Init("FIT " + longest + "\nLONG " + too_long + "\nHUGE " + std::string(1500, 'h') + "\nAFTER 1\n");
  EXPECT_EQ(Optional("FIT"), longest);
  char value[CONTROLLER_IFC::VALUE_SIZE];
  EXPECT_THROW(controller.GetOptionalParameter("LONG", value), ERROR_PARAMETER);
  EXPECT_THROW(controller.GetParameter("HUGE", value), ERROR_PARAMETER);
  EXPECT_EQ(Optional("AFTER"), "1");
  // Only presence is asked here, so the length of the value does not matter.
  EXPECT_TRUE(controller.HasParameter("LONG"));
}

// The buffer-size form takes values up to the buffer, from any source; a PCF
// line is read whole, so the rest of a long line is never a line of its
// own.
TEST_F(Controller, BufferSizeFormTakesLongValues) {
  const std::string longest(2047, 'p'), too_long(2048, 'q');
  setenv("FRAME_TEST_LONG_ENV", longest.c_str(), 1);
  // "PATH " and 1018 characters make 1023, so a reader taking the line in pieces of a 1024 byte
  // buffer would start the next piece at " SNEAK sneaky" and see a key SNEAK.
  Init("PATH " + std::string(1018, 'p') + " SNEAK sneaky\nLONGEST " + longest + "\nTOO_LONG " + too_long + "\n",
       {"-ARGUMENT", longest});
  std::vector<char> value(2048);
  for (const char* name : {"LONGEST", "ARGUMENT", "FRAME_TEST_LONG_ENV"}) {
    ASSERT_TRUE(controller.GetParameter(name, value.data(), value.size())) << name;
    EXPECT_EQ(std::string(value.data()), longest) << name;
  }
  EXPECT_THROW(controller.GetParameter("TOO_LONG", value.data(), value.size()), ERROR_PARAMETER);
  // The size passed is the limit, even though the vector behind it has room for the value.
  EXPECT_THROW(controller.GetParameter("LONGEST", value.data(), CONTROLLER_IFC::VALUE_SIZE), ERROR_PARAMETER);
  EXPECT_EQ(Optional("SNEAK"), "<none>");
  ASSERT_TRUE(controller.GetParameter("PATH", value.data(), value.size()));
  EXPECT_EQ(std::string(value.data()), std::string(1018, 'p'));
  unsetenv("FRAME_TEST_LONG_ENV");
}

TEST_F(Controller, InitNamesTheStatusFilesAndMarksTheRun) {
  // A mark left by an earlier run with the same pid, which init must remove.
  writeFile(dir.file("OK.17"), "0");
  Init("", {"-pid", "17"});
  EXPECT_EQ(std::string(controller.get_binary_name()), "17");
  EXPECT_EQ(std::string(controller.GetProgramName()), "volfrin");
  EXPECT_EQ(controller.GetErrorPath(), dir.path() + "/ERROR.17");
  // The error mark stands from init until SetNormalEnd replaces it, so a run that dies in between
  // still reads as failed.
  EXPECT_EQ(readFile(dir.file("ERROR.17")), "1");
  EXPECT_FALSE(fileExists(dir.file("OK.17")));
  EXPECT_EQ(controller.SetNormalEnd(), 0);
  EXPECT_EQ(readFile(dir.file("OK.17")), "0");
  EXPECT_FALSE(fileExists(dir.file("ERROR.17")));
  EXPECT_EQ(controller.SetErrorEnd(), 1);
  EXPECT_EQ(readFile(dir.file("ERROR.17")), "1");
  EXPECT_FALSE(fileExists(dir.file("OK.17")));
}

TEST_F(Controller, MissingPcfIsWarnedAbout) {
  // Init would write the PCF, so the arguments are put together here with a path where no file
  // exists.
  arguments = {"volfrin", "-pcf", dir.file("absent"), "-lfn", log_path, "-status", dir.path()};
  for (std::string& a : arguments) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  controller.init(static_cast<int>(arguments.size()), argv.data(), 1);
  EXPECT_EQ(CountLines(Log(), "WARN  : global : Configuration file " + dir.file("absent") +
                                  " does not exist!"),
            1);
  EXPECT_EQ(Optional("A"), "<none>");
}

TEST(ControllerBeforeInit, BinaryNameIsUnknown) {
  CONTROLLER_IFC controller;
  EXPECT_EQ(std::string(controller.get_binary_name()), "unknown");
  // Nothing is named yet, so the ends touch no file.
  EXPECT_EQ(controller.SetErrorEnd(), 1);
}

TEST(SignalTexts, TableByNumber) {
  EXPECT_EQ(std::string(signal_description(1)), "hangup");
  EXPECT_EQ(std::string(signal_description(8)), "floating point exception");
  EXPECT_EQ(std::string(signal_description(15)), "software termination signal from kill");
  // Number 16 lies inside the table but has no text, while 0 and 32 lie just outside it. All three
  // give an empty string, not a null pointer, which std::string could not take.
  EXPECT_EQ(std::string(signal_description(16)), "");
  EXPECT_EQ(std::string(signal_description(31)), "bad argument to system call");
  EXPECT_EQ(std::string(signal_description(0)), "");
  EXPECT_EQ(std::string(signal_description(32)), "");
}

}  // namespace
