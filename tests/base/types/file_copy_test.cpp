// Whole-file copies: the target replaced with the source's bytes (through a
// link, keeping it), a new target with the source's mode less the umask,
// and failures that leave the target and no temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/types/file_copy.h"
#include "support/test_support.h"

namespace {

using testsupport::readFile;
using testsupport::writeFile;

std::string Listing(const std::string& directory) {
  return testsupport::shell("ls -A '" + directory + "'").out;
}

TEST(FileCopy, ReplacesTheTargetWhole) {
  testsupport::TempDir d;
  std::string bytes(200000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
  writeFile(d.file("from"), bytes);
  writeFile(d.file("to"), "older and longer text than nothing");
  chmod(d.file("to").c_str(), 0640);
  ASSERT_TRUE(CopyFileReplacing(d.file("from").c_str(), d.file("to").c_str()));
  EXPECT_TRUE(readFile(d.file("to")) == bytes);
  struct stat s;
  ASSERT_EQ(stat(d.file("to").c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 07777, 0640u);  // the mode of the file it replaced
  EXPECT_EQ(Listing(d.path()), "from\nto\n");

  // A new target: the source's mode less the umask.
  chmod(d.file("from").c_str(), 0666);
  const mode_t mask = umask(022);
  ASSERT_TRUE(CopyFileReplacing(d.file("from").c_str(), d.file("new").c_str()));
  umask(mask);
  ASSERT_EQ(stat(d.file("new").c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 07777, 0644u);

  // Through a link: the file it points to is replaced, the link stays.
  mkdir(d.file("real").c_str(), 0777);
  writeFile(d.file("real/target"), "old");
  ASSERT_EQ(symlink("real/target", d.file("link").c_str()), 0);
  ASSERT_TRUE(CopyFileReplacing(d.file("from").c_str(), d.file("link").c_str()));
  ASSERT_EQ(lstat(d.file("link").c_str(), &s), 0);
  EXPECT_TRUE(S_ISLNK(s.st_mode));
  EXPECT_TRUE(readFile(d.file("real/target")) == bytes);
  EXPECT_EQ(Listing(d.file("real")), "target\n");

  EXPECT_TRUE(IsSameFile(d.file("link").c_str(), d.file("real/../real/target").c_str()));
  EXPECT_FALSE(IsSameFile(d.file("from").c_str(), d.file("to").c_str()));
  EXPECT_FALSE(IsSameFile(d.file("from").c_str(), d.file("missing").c_str()));
}

TEST(FileCopy, FailuresLeaveTheTarget) {
  testsupport::TempDir d;
  writeFile(d.file("from"), "source");
  writeFile(d.file("to"), "target");
  mkdir(d.file("dir").c_str(), 0777);
  struct {
    std::string from, to;
    int error;
  } cases[] = {
      {d.file("missing"), d.file("to"), ENOENT},      // no source
      {d.file("dir"), d.file("to"), EISDIR},          // a directory as source
      {d.file("from"), d.file("none/to"), ENOENT},    // no directory for the target
      {d.file("from"), d.file("dir"), EISDIR},        // a directory in the target's place
  };
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_FALSE(CopyFileReplacing(c.from.c_str(), c.to.c_str())) << c.from << " " << c.to;
    EXPECT_EQ(errno, c.error) << c.from << " " << c.to;
    EXPECT_EQ(readFile(d.file("to")), "target");
    EXPECT_EQ(Listing(d.path()), "dir\nfrom\nto\n");
    EXPECT_EQ(Listing(d.file("dir")), "");
  }
  EXPECT_EQ(CopyToTemporaryBeside(d.file("missing").c_str(), d.file("to").c_str()), "");
  const std::string copy = CopyToTemporaryBeside(d.file("from").c_str(), d.file("to").c_str());
  ASSERT_EQ(copy.compare(0, d.file("to.").size(), d.file("to.")), 0) << copy;
  EXPECT_EQ(readFile(copy), "source");
}

}  // namespace
