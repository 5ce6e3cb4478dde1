// The work tree generator's primitives and its configuration log, called
// directly in a fresh directory.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/kelnora/workflow_generator.h"
#include "kelnora_test_support.h"
#include "radar_program_test.h"
#include "support/test_support.h"

namespace {

using kelnoratest::Exists;
using kelnoratest::IsDirectory;
using kelnoratest::LinkTarget;
using testsupport::readFile;

// Runs the work tree generator inside a fresh temporary directory, so tests can use short relative
// paths and read what was logged. The constructor opens the global log there and enters the
// directory; the destructor undoes both, since the log and the working directory are shared by the
// whole process. One test exercises the primitives one after another on the same tree, the other a
// full configuration that must fail.
class Generator : public ::testing::Test {
protected:
  Generator() {
    global_log.Open(dir.file("test.log").c_str(), "test", NO_MESSAGE, DEBUG);
    // With a null buffer getcwd allocates the string itself, which is why the destructor releases
    // it with free.
    start_ = getcwd(nullptr, 0);
    EXPECT_EQ(chdir(dir.path().c_str()), 0);
  }
  ~Generator() override {
    // Leave the directory first: dir is a member, so it is destroyed only after this body has run.
    EXPECT_EQ(chdir(start_), 0);
    std::free(start_);
    global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE);
  }
  std::string Log() const { return readFile(dir.file("test.log")); }
  // Reads the log file again on each call, so it sees whatever was written up to that moment.
  bool Logged(const std::string& line) const { return scenegen::HasLine(Log(), line); }
  testsupport::TempDir dir;

private:
  char* start_;
};

// The steps build on each other: X is the copy target further down and, because it exists by then,
// the cause of the last failures.
TEST_F(Generator, Primitives) {
  WORKFLOW_GENERATOR g;
  g.MakeDirectoryWithBasicStructure(STRING("X"), STRING(""), false, STRING(""));
  for (const char* d : {"INPUT", "DATA", "MAKEFILES", "PCF", "LOG", "FIGURES"})
    EXPECT_TRUE(IsDirectory(std::string("X/") + d)) << d;
  EXPECT_EQ(testsupport::shell("ls -A X/MAKEFILES", {}).out, "");
  // The relative name resolves only if the generator has left X again.
  EXPECT_TRUE(Exists("X"));  // back in the calling directory

  // With the flag true, INPUT becomes a link to the last argument instead of a directory.
  g.MakeDirectoryWithBasicStructure(STRING("Y"), STRING(""), true, STRING("../INPUT"));
  EXPECT_EQ(LinkTarget("Y/INPUT"), "../INPUT");

  testsupport::writeFile("plain", "text");
  // The link name comes first and the target second, the reverse of symlink(). The regular file of
  // that name gives way to the link.
  WORKFLOW_GENERATOR::MakeSymbolicLink(STRING("plain"), STRING("elsewhere"));
  EXPECT_EQ(LinkTarget("plain"), "elsewhere");

  EXPECT_FALSE(WORKFLOW_GENERATOR::PathExists(STRING("missing")));
  EXPECT_TRUE(WORKFLOW_GENERATOR::PathExists(STRING("plain")));  // a dangling link exists

  // Names with blanks and shell characters are one path each.
  WORKFLOW_GENERATOR::MakeDirectory(STRING("a b;$(c)"));
  testsupport::writeFile("a b;$(c)/f g", "content");
  WORKFLOW_GENERATOR::CopyFile(STRING("a b;$(c)/f g"), STRING("X"));
  EXPECT_EQ(readFile(dir.file("X/f g")), "content");

  // A copy through a link holds the content and replaces a link of the name.
  WORKFLOW_GENERATOR::MakeSymbolicLink(STRING("X/MAKEFILES/f g"), STRING("../f g"));
  // The changed text tells the outcomes apart: a copy written through the link would turn X/f g
  // into "new".
  testsupport::writeFile("a b;$(c)/f g", "new");
  WORKFLOW_GENERATOR::CopyFile(STRING("a b;$(c)/f g"), STRING("X/MAKEFILES"));
  EXPECT_EQ(LinkTarget("X/MAKEFILES/f g"), "");
  EXPECT_EQ(readFile(dir.file("X/f g")), "content");

  EXPECT_THROW(WORKFLOW_GENERATOR::CopyFile(STRING("none"), STRING("X")), ERROR_I_O);
  EXPECT_TRUE(Logged("ALARM : test : Cannot copy file none to directory X")) << Log();
  EXPECT_THROW(WORKFLOW_GENERATOR::MakeDirectory(STRING("X")), ERROR_I_O);
  EXPECT_TRUE(Logged("ALARM : test : Cannot create directory X"));
  EXPECT_THROW(WORKFLOW_GENERATOR::GoToDirectory(STRING("none")), ERROR_I_O);
  EXPECT_TRUE(Logged("ALARM : test : Cannot go to directory none"));
  // The failure on the existing X is reported once more under the caller's own message.
  EXPECT_THROW(g.MakeDirectoryWithBasicStructure(STRING("X"), STRING(""), false, STRING("")), ERROR_I_O);
  EXPECT_TRUE(Logged("ALARM : test : Error during generation of directory X with standard structure."));
}

// Without a coregistration type both coregistration Makefile names are
// empty: the first copy names the Makefile source directory itself.
TEST_F(Generator, InsarTreeWithoutCoregistrationFailsAtTheFirstCopy) {
  kelnoratest::WriteMakefileSource(dir.file("src"));
  mkdir("order", 0775);
  mkdir("order/MAKEFILES", 0775);
  WORKFLOW_GENERATOR g;
  g.Configure(QMA_QOV::IQOV::OrderType(QMA_QOV::IQOV::OrderType::IQOV_INSAR), WorkflowType(WorkflowType::QOV_ORDER),
              MissionIDType(0), CoregistrationType(0), NetworkInversionType(0), STRING(dir.file("src").c_str()),
              STRING("order"), ARRAY<STRING>(), false, ARRAY<STRING>(), WorkflowType(0));
  EXPECT_THROW(g.GenerateWorkflow(), ERROR_I_O);
  // The source directory, a slash and the empty name give a path ending in "src/", which cannot be
  // copied as a file.
  EXPECT_TRUE(Logged("ALARM : test : Cannot copy file " + dir.file("src") + "/ to directory STACKING/MAKEFILES"))
      << Log();
  // Mission, coregistration and network inversion "-" are not logged.
  const std::string log = Log();
  EXPECT_EQ(log.find("Satellite type"), std::string::npos);
  EXPECT_EQ(log.find("Coregistration type"), std::string::npos);
  EXPECT_EQ(log.find("Network inversion type"), std::string::npos);
  // A false burst mode is still logged, as "no", unlike the unset types above.
  EXPECT_TRUE(Logged("INFO  : test :  * Burst mode            : no"));
}

}  // namespace
