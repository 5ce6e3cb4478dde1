// Output files that appear only when complete.
#include "dem/lib/output_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

int entries(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  int n = 0;
  while (dirent* e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
  closedir(d);
  return n;
}

TEST(OutputFile, AppearsOnlyWhenCommitted) {
  TempDir d;
  const std::string target = d.file("out.ras");
  writeFile(target, "old");
  const int fd = createOutputFile(target.c_str());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "new", 3), 3);
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(entries(d.path()), 2);
  EXPECT_EQ(commitOutputFile(fd), 1);
  EXPECT_EQ(readFile(target), "new");
  EXPECT_EQ(entries(d.path()), 1);
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST(OutputFile, DiscardedOrAbandonedFilesGo) {
  TempDir d;
  const std::string target = d.file("out.ras");
  const int fd = createOutputFile(target.c_str());
  ASSERT_GE(fd, 0);
  discardOutputFile(fd);
  EXPECT_EQ(entries(d.path()), 0);
  EXPECT_EQ(commitOutputFile(fd), 0);

  EXPECT_EXIT(
      {
        const int f = createOutputFile(target.c_str());
        if (f < 0 || write(f, "part", 4) != 4) std::exit(3);
        std::exit(1);
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(entries(d.path()), 0);
}

TEST(OutputFile, SymbolicLinkTargetIsReplaced) {
  TempDir d;
  writeFile(d.file("real.ras"), "old");
  ASSERT_EQ(symlink("real.ras", d.file("link.ras").c_str()), 0);
  const int fd = createOutputFile(d.file("link.ras").c_str());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "new", 3), 3);
  EXPECT_EQ(commitOutputFile(fd), 1);
  EXPECT_EQ(readFile(d.file("real.ras")), "new");
  struct stat st;
  ASSERT_EQ(lstat(d.file("link.ras").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(createOutputFile(d.file("missing/x.ras").c_str()), -1);
}

}  // namespace
