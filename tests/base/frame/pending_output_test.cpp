// PENDING_OUTPUT: outputs written beside their target and renamed onto it
// only when committed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/frame/pending_output.h"
#include "base/types/errors.h"
#include "support/global_log_file.h"
#include "support/test_support.h"

namespace {

// The files of a directory but "test.log".
std::vector<std::string> Files(const std::string& dir) {
  // -A also lists names that begin with a dot. The temporary file has such a name, so a plain ls
  // would miss one left behind.
  testsupport::RunResult r = testsupport::shell("ls -A '" + dir + "'");
  std::vector<std::string> names;
  for (const std::string& name : testsupport::lines(r.out))
    if (name != "test.log") names.push_back(name);
  return names;
}

TEST(PendingOutput, RenamedOnlyWhenCommitted) {
  GlobalLogFile log("frame");
  testsupport::TempDir dir;
  const std::string target = dir.file("out.ras");
  testsupport::writeFile(target, "old");
  {
    // Not committed (an error unwinding): the old file stays, the
    // temporary one goes.
    PENDING_OUTPUT out(target);
    testsupport::writeFile(out.Path(), "half");
    // The two are the old target and the temporary file beside it.
    EXPECT_EQ(Files(dir.path()).size(), 2u);
  }
  EXPECT_EQ(testsupport::readFile(target), "old");
  EXPECT_EQ(Files(dir.path()), std::vector<std::string>{"out.ras"});

  // With this mask a file asked for as 0666 ends as 0640, the mode checked below. The mask belongs
  // to the whole process, so it is put back after the block.
  const mode_t mask = umask(027);
  {
    PENDING_OUTPUT out(target);
    // rfind from position 0 can match only at the start, so this tests a prefix. The temporary
    // file lies in the target's own directory, where a rename cannot cross file systems.
    EXPECT_EQ(std::string(out.Path()).rfind(dir.file(".out.ras."), 0), 0u) << out.Path();
    testsupport::writeFile(out.Path(), "whole");
    out.Commit();
    // The temporary name is gone after the first commit, so a second rename would find nothing to
    // move; the call has to do nothing.
    out.Commit();  // once only
  }
  umask(mask);
  EXPECT_EQ(testsupport::readFile(target), "whole");
  EXPECT_EQ(Files(dir.path()), std::vector<std::string>{"out.ras"});
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The replaced file stays open for the caller, its contents whole while the
// target already names the new file; without one there is nothing to close.
TEST(PendingOutput, ReplacedFileKeptOpen) {
  GlobalLogFile log("frame");
  testsupport::TempDir dir;
  const std::string target = dir.file("out.ras");
  {
    PENDING_OUTPUT out(target);
    testsupport::writeFile(out.Path(), "first");
    // No file had the target's name yet, so there is no descriptor to hand over, but the commit
    // itself takes place.
    EXPECT_EQ(out.CommitKeepingReplaced(), -1);
    EXPECT_EQ(out.CommitKeepingReplaced(), -1);  // committed already
  }
  PENDING_OUTPUT out(target);
  testsupport::writeFile(out.Path(), "second");
  const int old = out.CommitKeepingReplaced();
  ASSERT_GE(old, 0);
  EXPECT_EQ(testsupport::readFile(target), "second");
  // The zeroed buffer is longer than the text, so the five bytes read end in a null and can be
  // compared as a string.
  char text[16] = {};
  EXPECT_EQ(pread(old, text, sizeof text, 0), 5);
  EXPECT_EQ(std::string(text), "first");
  struct stat st;
  ASSERT_EQ(fstat(old, &st), 0);
  // The rename took the old file's last name, so only this descriptor keeps its contents. The
  // caller owns it, and the space is freed when it is closed.
  EXPECT_EQ(st.st_nlink, 0u);
  close(old);
  EXPECT_EQ(Files(dir.path()), std::vector<std::string>{"out.ras"});
}

TEST(PendingOutput, LinkKeptAndMissingDirectoryRefused) {
  GlobalLogFile log("frame");
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("real.ras"), "old");
  // The link's text is relative and resolves in the link's own directory. The commit has to rename
  // onto real.ras: a rename onto link.ras would replace the link with a regular file and leave
  // real.ras old.
  ASSERT_EQ(symlink("real.ras", dir.file("link.ras").c_str()), 0);
  {
    PENDING_OUTPUT out(dir.file("link.ras"));
    testsupport::writeFile(out.Path(), "new");
    out.Commit();
  }
  EXPECT_EQ(testsupport::readFile(dir.file("real.ras")), "new");
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report a regular file.
  ASSERT_EQ(lstat(dir.file("link.ras").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  EXPECT_THROW(PENDING_OUTPUT(dir.file("none/out.ras")), ERROR_CAN_NOT_CREATE_FILE);
  EXPECT_NE(log.Text().find("ALARM : frame : unable to open file: " + dir.file("none/out.ras") + "\n"),
            std::string::npos)
      << log.Text();
}

TEST(PendingOutput, QuietFormAndMode) {
  GlobalLogFile log("frame");
  testsupport::TempDir dir;
  {
    // With std::nothrow a failed creation neither throws nor logs. The caller has to ask Created()
    // and finds the reason in errno.
    PENDING_OUTPUT out(dir.file("none/out.ras"), 0666, std::nothrow);
    EXPECT_FALSE(out.Created());
    EXPECT_EQ(errno, ENOENT);
  }
  EXPECT_EQ(log.Text(), "");
  // A mask of 0 lets the given mode through unchanged; under 027, for example, 0604 would become
  // 0600.
  const mode_t mask = umask(0);
  {
    // Nothing is written here, so the committed file is the empty one that the constructor
    // created.
    PENDING_OUTPUT out(dir.file("private.ras"), 0604);
    out.Commit();
  }
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(dir.file("private.ras").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
}

}  // namespace
