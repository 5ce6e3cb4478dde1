/*
 * Checks path and name helpers on tables of inputs, then the operations that touch the file
 * system: making links and turning relative paths into absolute ones. Those tests build their
 * files in a TempDir and inspect the result with readlink, lstat and the file contents. Two of
 * them change the working directory of the whole process and go back at the end, since relative
 * paths are resolved against it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "base/types/errors.h"
#include "base/types/path_utils.h"
#include "support/test_support.h"

using testsupport::TempDir;

namespace {

std::string Str(const STRING& s) { return s.data; }

std::string LinkTarget(const std::string& path) {
  char buffer[PATH_MAX];
  // readlink writes no terminating null, so one byte is held back for it. An error, such as a path
  // that is no link, gives "", which matches none of the expected targets.
  ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
  if (n < 0) return "";
  buffer[n] = '\0';
  return buffer;
}

bool IsLink(const std::string& path) {
  struct stat info;
  // lstat looks at the link itself, where stat would follow it and report the file behind it.
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

TEST(PathUtils, BaseAndDirectoryNames) {
  const std::pair<const char*, const char*> base_names[] = {
      {"/data/pool.txt", "pool.txt"}, {"dir/sub/", "sub"}, {"name", "name"}, {"///", "///"}, {"", ""},
  };
  for (const auto& c : base_names) EXPECT_EQ(Str(GetBaseName(c.first)), c.second) << c.first;

  // The result ends in a slash, and a trailing slash in the input does not count as a separator:
  // "a/b/" gives "a/". Directly below the root the slash appears twice.
  const std::pair<const char*, const char*> dir_names[] = {
      {"pool", "./"}, {"/tmp/x/pool", "/tmp/x/"}, {"a/b/c", "a/b/"}, {"a/b/", "a/"},
      {"/c", "//"},   {"/", "//"},                {"", "./"},
  };
  for (const auto& c : dir_names) EXPECT_EQ(Str(GetDirName(c.first)), c.second) << c.first;

  // Paths beyond 999 characters are cut there before the directory is taken.
  std::string long_path = "/" + std::string(996, 'd') + "/tail/more";
  // The cut at 999 keeps 1 + 996 + 1 characters up to the second slash and the "t" of "tail", so
  // the directory ends at that slash. Uncut, it would end in "/tail/".
  EXPECT_EQ(Str(GetDirName(long_path.c_str())), "/" + std::string(996, 'd') + "/");
}

TEST(PathUtils, NameForms) {
  const std::pair<const char*, const char*> camel[] = {
      {"first_az_time", "firstAzTime"}, {"__a__b_", "aB"}, {"abc", "abc"}, {"___", ""}, {"", ""},
  };
  for (const auto& c : camel) EXPECT_EQ(Str(UnderscoreToCamelCase(c.first)), c.second) << c.first;

  // In these cases a capital that is neither first nor last gets an underscore if a neighbour is
  // lower case. In "PRFValue" that holds for V but not for R or F; in "xYZw" for both Y and Z; the
  // final X of "fooX" gets none.
  const std::pair<const char*, const char*> underscore[] = {
      {"firstAzTime", "first_az_time"}, {"PRFValue", "prf_value"}, {"ABC", "abc"}, {"fooX", "foox"},
      {"aB", "ab"},                     {"aBc", "a_bc"},           {"xYZw", "x_y_zw"}, {"", ""},
  };
  for (const auto& c : underscore) EXPECT_EQ(Str(CamelCaseToUnderscore(c.first)), c.second) << c.first;
}

TEST(PathUtils, JoiningWords) {
  // The second argument is a size, so the indices are 3..5. words[4] stays empty and is skipped
  // without a doubled underscore.
  ARRAY<STRING> words(RANGE<int>(3, 3));
  words[3] = "a";
  words[5] = "b";
  EXPECT_EQ(Str(JoinWithUnderscore(words)), "a_b");
  ARRAY<STRING> blanks(RANGE<int>(0, 2));
  EXPECT_EQ(Str(JoinWithUnderscore(blanks)), "");
  EXPECT_EQ(Str(JoinWordsWithUnderscore("prefix", "", "", "data_type", "", "", "")), "prefix_data_type");
  EXPECT_EQ(Str(JoinWordsWithUnderscore("", "imaging_mode", "", "", "", "", "")), "imaging_mode");
}

TEST(PathUtils, IsDirectory) {
  TempDir dir;
  testsupport::writeFile(dir.file("f"), "x");
  EXPECT_TRUE(STRING(dir.path().c_str()).IsDirectory());
  EXPECT_FALSE(STRING(dir.file("f").c_str()).IsDirectory());
  EXPECT_FALSE(STRING(dir.file("missing").c_str()).IsDirectory());
  EXPECT_FALSE(STRING().IsDirectory());
}

TEST(MakeSoftLink, LinksFilesIntoTheTargetAndDirectoriesAtIt) {
  TempDir dir;
  std::string x = dir.file("x"), w = dir.file("w");
  ASSERT_EQ(mkdir(x.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(w.c_str(), 0755), 0);
  std::string source = x + "/f.dat";
  testsupport::writeFile(source, "data");
  testsupport::writeFile(w + "/f.dat", "old");

  // An empty name means the base name of the source. The regular file already at w/f.dat is
  // replaced by the link.
  EXPECT_TRUE(STRING(source.c_str()).MakeSoftLink(STRING(w.c_str()), STRING()));
  EXPECT_TRUE(IsLink(w + "/f.dat"));
  EXPECT_EQ(LinkTarget(w + "/f.dat"), source);

  EXPECT_TRUE(STRING(source.c_str()).MakeSoftLink(STRING(w.c_str()), STRING("named")));
  EXPECT_EQ(LinkTarget(w + "/named"), source);

  std::string linked_dir = dir.file("DIRLINK");
  // For a directory as source, the second path is the link itself and the name is not used.
  EXPECT_TRUE(STRING(x.c_str()).MakeSoftLink(STRING(linked_dir.c_str()), STRING("ignored")));
  EXPECT_EQ(LinkTarget(linked_dir), x);
  // A repeated run renews the link.
  EXPECT_TRUE(STRING(x.c_str()).MakeSoftLink(STRING(linked_dir.c_str()), STRING()));
  // The link already leads to a directory, yet it is replaced itself and no link is made inside
  // that directory.
  EXPECT_EQ(LinkTarget(linked_dir), x);
}

TEST(MakeSoftLink, EmptyArgumentsTouchNothing) {
  TempDir dir;
  std::string file = dir.file("keep");
  testsupport::writeFile(file, "data");
  EXPECT_FALSE(STRING(file.c_str()).MakeSoftLink(STRING(), STRING("keep")));
  EXPECT_FALSE(STRING().MakeSoftLink(STRING(dir.path().c_str()), STRING("keep")));
  EXPECT_EQ(testsupport::readFile(file), "data");
  // A target directory that does not exist is a failure; it is not created.
  EXPECT_FALSE(STRING(file.c_str()).MakeSoftLink(STRING(dir.file("no/such/dir").c_str()), STRING()));
}

TEST(MakeSoftLink, PathsAreNeverShellWordsOrOptions) {
  TempDir dir;
  std::string target = dir.file("links");
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  char saved_cwd[PATH_MAX];
  ASSERT_NE(getcwd(saved_cwd, sizeof saved_cwd), nullptr);
  // The relative sources below, such as "-rf", and the target "links" are found from here.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const char* names[] = {"with blank's \"quote\" $HOME;`x`", "-rf", "--help"};
  for (const char* name : names) {
    std::string source = dir.file(name);
    testsupport::writeFile(source, "data");
    EXPECT_TRUE(STRING(source.c_str()).MakeSoftLink(STRING(target.c_str()), STRING())) << name;
    EXPECT_EQ(LinkTarget(target + "/" + name), source);
    // Relative, as given: a source that begins with "-" is no option.
    EXPECT_TRUE(STRING(name).MakeSoftLink(STRING("links"), STRING("rel"))) << name;
    // The link holds the source text exactly as given, not an absolute form. The same "rel" is
    // renewed on each pass.
    EXPECT_EQ(LinkTarget(target + "/rel"), name);
    EXPECT_EQ(testsupport::readFile(source), "data");
  }
  ASSERT_EQ(chdir(saved_cwd), 0);
}

TEST(MakeSoftLink, NeverRemovesItsOwnSource) {
  TempDir dir;
  std::string x = dir.file("x");
  ASSERT_EQ(mkdir(x.c_str(), 0755), 0);
  std::string source = x + "/f.dat";
  testsupport::writeFile(source, "precious");

  // Each pair leads to the source file itself. An existing entry at the link path is normally
  // replaced, so the call has to notice this before removing anything, or the data would be lost.
  const std::pair<std::string, std::string> same_place[] = {
      {x, ""},                 // target/base name is the source
      {x, "f.dat"},            // the name given is the source's
      {x + "/", ""},           // another spelling of the directory
      {x + "/../x/.", "f.dat"},
  };
  for (const auto& c : same_place) {
    EXPECT_FALSE(STRING(source.c_str()).MakeSoftLink(STRING(c.first.c_str()), STRING(c.second.c_str())))
        << c.first << " " << c.second;
    EXPECT_FALSE(IsLink(source));
    EXPECT_EQ(testsupport::readFile(source), "precious");
  }

  // A directory linked at itself.
  EXPECT_FALSE(STRING(x.c_str()).MakeSoftLink(STRING(x.c_str()), STRING()));
  EXPECT_TRUE(STRING(x.c_str()).IsDirectory());

  // A source link whose file is the link path: the file stays.
  std::string alias = dir.file("alias");
  // The names alias and x/f.dat have nothing in common as text; following the link shows that they
  // are one file.
  ASSERT_EQ(symlink(source.c_str(), alias.c_str()), 0);
  EXPECT_FALSE(STRING(alias.c_str()).MakeSoftLink(STRING(x.c_str()), STRING("f.dat")));
  EXPECT_EQ(testsupport::readFile(source), "precious");
  EXPECT_FALSE(IsLink(source));
}

namespace {

// Runs in a directory of its own and goes back at the end.
class InDirectory {
public:
  explicit InDirectory(const std::string& path) {
    // With a null buffer getcwd allocates the string, which is therefore freed after the copy.
    char* here = getcwd(nullptr, 0);
    saved_ = here;
    std::free(here);
    EXPECT_EQ(chdir(path.c_str()), 0);
  }
  ~InDirectory() { EXPECT_EQ(chdir(saved_.c_str()), 0); }

private:
  std::string saved_;
};

TEST(MakeAbsolute, DirectoriesAndPathsAgainstTheWorkingDirectory) {
  TempDir dir;
  // getcwd reports a path with links resolved, so the expected texts must start from the resolved
  // form of the temporary directory.
  char* real = realpath(dir.path().c_str(), nullptr);
  const std::string top = real;
  std::free(real);
  ASSERT_EQ(mkdir((top + "/s").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((top + "/s/orders").c_str(), 0755), 0);
  ASSERT_EQ(symlink("s/orders", (top + "/link").c_str()), 0);
  // Declared after dir, so it is destroyed first and the process has left the directory before dir
  // goes.
  InDirectory in(top + "/s/orders");

  // MakeAbsoluteDirectory resolves the whole text, so "out", which does not exist, is refused.
  // MakeAbsolutePath resolves the directory part and appends the last name as it stands: "." stays
  // as "/.", and "../../link/x.pool" goes through the link to s/orders/x.pool although that file
  // is missing. Absolute input is left alone, even with ".." in it, and an empty path stays empty.
  struct {
    const char* given;
    std::string directory;  // MakeAbsoluteDirectory; "!" for a refusal
    std::string path;       // MakeAbsolutePath
  } cases[] = {
      {"", top + "/s/orders", ""},
      {".", top + "/s/orders", top + "/s/orders/."},
      {"..", top + "/s", top + "/s/orders/.."},
      {"out", "!", top + "/s/orders/out"},
      {"../orders/", top + "/s/orders", top + "/s/orders"},
      {"../../link/x.pool", "!", top + "/s/orders/x.pool"},
      {"/abs/../kept", "/abs/../kept", "/abs/../kept"},
  };
  for (const auto& c : cases) {
    STRING directory(c.given);
    if (c.directory == "!") {
      EXPECT_THROW(directory.MakeAbsoluteDirectory(), ERROR_I_O) << c.given;
      // A refusal leaves the text as it was.
      EXPECT_EQ(Str(directory), c.given);
    } else {
      // The result tells whether the text was relative and has been changed.
      EXPECT_EQ(directory.MakeAbsoluteDirectory(), c.given[0] != '/') << c.given;
      EXPECT_EQ(Str(directory), c.directory) << c.given;
    }
    STRING path(c.given);
    path.MakeAbsolutePath();
    EXPECT_EQ(Str(path), c.path) << c.given;
  }
  // A directory part that does not exist.
  STRING missing("no/such/file");
  // Here it is the directory part, "no/such", that cannot be resolved, so MakeAbsolutePath throws
  // too and keeps the text.
  EXPECT_THROW(missing.MakeAbsolutePath(), ERROR_I_O);
  EXPECT_EQ(Str(missing), "no/such/file");
}

}  // namespace
