// The update in place: pending writes and changes, how they are merged into
// the file, and what is kept when an update cannot or must not happen.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "pool_test_support.h"

namespace {

typedef PARAMETER_POOL_READ_WRITE_CHANGE RWC;

class PoolUpdate : public PoolTest {
protected:
  // Names in the pool's directory other than the given pool files.
  std::vector<std::string> Leftovers() {
    // Only names that begin with pool_ are collected, so p.pool and the log files in the same
    // directory do not count. The scan does not descend into subdirectories.
    std::vector<std::string> names;
    DIR* d = opendir(dir.path().c_str());
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.compare(0, 5, "pool_") == 0) names.push_back(name);
    }
    closedir(d);
    return names;
  }
};

// Builds the text the tests expect for a written entry: the key padded to 32 columns, a blank, the
// type padded to 16, so the value starts after 32 + 1 + 16 = 49 characters, then an empty line. A
// key of 32 or more characters gets no padding. The type may have at most 16 characters, because
// the subtraction is unsigned.
std::string Entry(const std::string& key, const std::string& type, const std::string& value) {
  std::string line = key;
  if (line.size() < 32) line += Blanks(32 - line.size());
  line += " " + type + Blanks(16 - type.size()) + value + "\n\n";
  return line;
}

TEST_F(PoolUpdate, ChangeReplacesInPlaceAndWriteAppends) {
  std::string path = Pool("# about k\nk INT_32 1\n\n#about m\nm INT_32 2\n");
  {
    RWC out(path.c_str());
    // Drops what the constructor logged, so that the check below sees only the calls that follow.
    LogLines();
    // Write is refused for a key that is already in the file. The refused call leaves no TRACE
    // line, which is why only two are expected below.
    EXPECT_EQ(ErrorText([&] { out.Write_INT_32("k", 5); }), "pool error - key already exists");
    out.Change_INT_32("k", 5, COMMENT_LIST("new"));
    out.Write_INT_32("n", 6);
    EXPECT_EQ(LogTexts("TRACE"), (std::vector<std::string>{"PP.Change p.pool k INT_32", "PP.Write p.pool n INT_32"}));
    // Reads see the file only.
    int value = 0;
    out.Read_INT_32("k", value);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(ErrorText([&] { out.Read_INT_32("n", value); }), "pool error - key not found");
  }
  // The new comment goes between the kept old comment and the entry. The empty line after the old
  // k is replaced together with it, otherwise two would stand before "#about m".
  EXPECT_EQ(Read(), "# about k\n#new\n" + Entry("k", "INT_32", "5") + "#about m\nm INT_32 2\n" +
                        Entry("n", "INT_32", "6"));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(PoolUpdate, PendingEntriesPerKey) {
  std::string path = Pool("");
  {
    RWC out(path.c_str());
    // A second change of a pending key replaces the first, so a single entry with the value 2 is
    // written. Write also refuses a key that is only pending and not yet in the file.
    out.Change_INT_32("twice", 1);
    out.Change_INT_32("twice", 2);
    EXPECT_EQ(ErrorText([&] { out.Write_INT_32("twice", 3); }), "pool error - key already exists");
    out.Write_INT_32("a", 1);
    out.Write_BOL("b", true);
    out.Write_BYT("c", 3);
    out.Change_INT_32("a", 4);  // moves a to the back
    EXPECT_EQ(ErrorText([&] { out.Write_INT_32(std::string(101, 'x').c_str(), 1); }), "pool error - key too long");
  }
  // Appended entries come out with the newest last and those before it in reverse: the pending
  // order twice, b, c, a gives c, b, twice, a.
  EXPECT_EQ(Read(), Entry("c", "BYT", "3") + Entry("b", "BOL", "TRUE") + Entry("twice", "INT_32", "2") +
                        Entry("a", "INT_32", "4"));
}

TEST_F(PoolUpdate, ReplacedEntryLosesItsWholeOldBlock) {
  std::string path = Pool("v FLT_15_V 0 3\n {\n 1\n 2\n 3\n }\n\nw INT_32 1\n"
                          "c INT_32_V 0 1\n#comment inside\n {\n 7\n }\n");
  {
    RWC out(path.c_str());
    // The upper bound of an ARRAY range is exclusive: (0, 2) holds the elements 0 and 1, and (0,
    // 0) further down is an empty array.
    ARRAY<double> v(RANGE<int>(0, 2));
    v[0] = 0.5;
    v[1] = 1.5;
    out.Change_FLT_15_V("v", v);
    out.Change_INT_32_V("c", ARRAY<int>(RANGE<int>(0, 0)));
  }
  std::string text = Read();
  PARAMETER_POOL in(path.c_str());
  ARRAY<double> v;
  in.Read_FLT_15_V("v", v);
  EXPECT_EQ(v.GetSize(), 2);
  int w = 0;
  // w follows the replaced block directly, so reading it shows that skipping the old lines ended
  // in time.
  in.Read_INT_32("w", w);
  EXPECT_EQ(w, 1);
  // Both the old header "0 3" and the old last element end in " 3", so a remainder of either would
  // be found here.
  EXPECT_EQ(text.find(" 3\n"), std::string::npos) << text;
  // Skipping stops at a comment line: the old block after it stays.
  EXPECT_NE(text.find("#comment inside\n {\n 7\n }\n"), std::string::npos) << text;
}

// The update object is a temporary that is destroyed at the end of its statement, so the file is
// already rewritten when it is read. The second d keeps its old form, without padding.
TEST_F(PoolUpdate, OnlyTheFirstOfDuplicateKeysIsReplaced) {
  std::string path = Pool("d INT_32 1\nd INT_32 2\n");
  { RWC(path.c_str()).Change_INT_32("d", 3); }
  EXPECT_EQ(Read(), Entry("d", "INT_32", "3") + "d INT_32 2\n");
}

TEST_F(PoolUpdate, NothingPendingKeepsTheContent) {
  // The length is given because a plain C string would end at the NUL: 7 characters, the NUL, y,
  // the line end and 10 more make 20.
  std::string content = std::string("a STR x\0y\nb INT_32 1", 20);
  std::string path = Pool(content);
  { RWC out(path.c_str()); }
  // Bytes after a NUL are kept; a last line without line end gains one.
  EXPECT_EQ(Read(), content + "\n");
}

TEST_F(PoolUpdate, NewPoolIsCreatedAndFilled) {
  std::string path = File("new.pool");
  {
    RWC out(path.c_str());
    EXPECT_EQ(Read("new.pool"), "");
    out.Write_STR("s", STRING("v"));
  }
  EXPECT_EQ(Read("new.pool"), Entry("s", "STR", "\"v\""));
}

TEST_F(PoolUpdate, WithoutFile) {
  RWC out;
  LogLines();
  // Write fails without a pool to look the key up in, while Change is accepted and stays pending.
  EXPECT_EQ(ErrorText([&] { out.Write_INT_32("k", 1); }), "algorithm error");
  EXPECT_EQ(LogTexts("ALARM"), std::vector<std::string>{"No file pointer given for parameter pool"});
  out.Change_INT_32("k", 1);
  EXPECT_EQ(out.pending.GetCount(), 1);
  out.Commit();  // nothing to write to
  EXPECT_TRUE(Leftovers().empty());
}

// Some programs build the update object first and open the pool later.
TEST_F(PoolUpdate, OpenedLaterIsUpdatedLikeOneBuiltOnThePath) {
  std::string path = Pool("k INT_32 1\n");
  {
    RWC out;
    out.Open(path.c_str());
    out.Change_INT_32("k", 2);
    out.Write_INT_32("n", 3);
    out.Commit();
    // Before a Commit this read would fail with "key not found", since reads see the file only.
    // Commit must therefore also move the reader on to the new content.
    int value = 0;
    out.Read_INT_32("n", value);
    EXPECT_EQ(value, 3);
  }
  EXPECT_EQ(Read(), Entry("k", "INT_32", "2") + Entry("n", "INT_32", "3"));
  EXPECT_TRUE(Leftovers().empty());
  // A pool that does not exist yet is created, as by the constructor.
  {
    RWC out;
    out.Open(File("new.pool").c_str());
    out.Change_INT_32("m", 4);
  }
  EXPECT_EQ(Read("new.pool"), Entry("m", "INT_32", "4"));
  // Opened through the reader's Open, after an earlier pool.
  {
    RWC out(path.c_str());
    out.Close();
    // The cast makes the call go through the base class. The pending entry must follow the pool
    // opened last, so new.pool changes and p.pool, named in the constructor, stays as it was.
    static_cast<PARAMETER_POOL&>(out).Open(File("new.pool").c_str());
    out.Change_INT_32("m", 5);
  }
  EXPECT_EQ(Read("new.pool"), Entry("m", "INT_32", "5"));
  EXPECT_EQ(Read(), Entry("k", "INT_32", "2") + Entry("n", "INT_32", "3"));
}

TEST_F(PoolUpdate, LinkedPoolStaysLinkedAndKeepsItsMode) {
  // The directory must exist before the pool file is written into it.
  mkdir(File("real").c_str(), 0755);
  std::string target = Pool("k INT_32 1\n", "real/t.pool");
  chmod(target.c_str(), 0640);
  std::string link = File("link.pool");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  { RWC(link.c_str()).Change_INT_32("k", 2); }
  // lstat looks at the link itself and stat at its target. An update that renamed its result onto
  // the link's own path would turn the link into a plain file and fail the first check.
  struct stat info;
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Read("real/t.pool"), Entry("k", "INT_32", "2"));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(PoolUpdate, CommitReportsAndTheObjectGoesOn) {
  std::string path = Pool("k INT_32 1\n");
  RWC out(path.c_str());
  out.Change_INT_32("k", 2);
  out.Commit();
  int k = 0;
  out.Read_INT_32("k", k);
  EXPECT_EQ(k, 2);
  // A successful Commit empties the pending list, so the second Commit adds l without writing k
  // again.
  EXPECT_EQ(out.pending.GetCount(), 0);
  out.Write_INT_32("l", 3);
  out.Commit();
  EXPECT_EQ(Read(), Entry("k", "INT_32", "2") + Entry("l", "INT_32", "3"));
}

TEST_F(PoolUpdate, UpdatesOfOnePoolByTwoObjectsKeepBoth) {
  std::string path = Pool("");
  // Both objects open the pool while it is empty. If the second merged into the content it had
  // opened, the entry a would be lost.
  RWC first(path.c_str());
  RWC second(path.c_str());
  first.Change_INT_32("a", 1);
  second.Change_INT_32("b", 2);
  first.Commit();
  second.Commit();  // merges into the file the first one renamed into place
  EXPECT_EQ(Read(), Entry("a", "INT_32", "1") + Entry("b", "INT_32", "2"));
}

TEST_F(PoolUpdate, ErrorInFlightDiscardsThePendingEntries) {
  std::string path = Pool("k INT_32 1\n");
  LogLines();
  try {
    // The object lives inside the try block, so its destructor runs while the exception unwinds
    // the stack, before the handler is entered. That is the state in which pending entries are
    // dropped with a warning instead of being written.
    RWC out(path.c_str());
    out.Change_INT_32("k", 9);
    throw ERROR_PROCESSING();
  } catch (const ERROR_PROCESSING&) {
  }
  EXPECT_EQ(Read(), "k INT_32 1\n");
  // The label has a trailing blank because LogTexts matches the start of the line exactly, and the
  // level name is padded to five characters there.
  EXPECT_EQ(LogTexts("WARN "), std::vector<std::string>{"parameter pool " + path +
                                                        ": 1 pending entries not written, the run ends with an error"});
}

TEST_F(PoolUpdate, FailedUpdateThrowsFromCommitOnlyAndKeepsThePool) {
  mkdir(File("gone").c_str(), 0755);
  std::string path = Pool("k INT_32 1\n", "gone/p.pool");
  {
    RWC out(path.c_str());
    out.Change_INT_32("k", 2);
    // Without its directory no temporary file can be made.
    unlink(path.c_str());
    rmdir(File("gone").c_str());
    LogLines();
    EXPECT_EQ(ErrorText([&] { out.Commit(); }), "pool error - parameter pool update(): insufficient file permission");
    EXPECT_EQ(LogTexts("ALARM"),
              (std::vector<std::string>{std::strerror(ENOENT), "no permission to change pool file: " + path}));
    // A failed Commit keeps its entries pending, so the destructor still has something to write
    // and tries again.
    EXPECT_EQ(out.pending.GetCount(), 1);
  }  // the destructor fails the same way and only logs
  // The previous LogTexts call started a new log, so these alarms come from the destructor alone.
  std::vector<std::string> alarms = LogTexts("ALARM");
  ASSERT_FALSE(alarms.empty());
  EXPECT_EQ(alarms.back(), "parameter pool " + path +
                               " not updated: pool error - parameter pool update(): insufficient file permission");
}

TEST_F(PoolUpdate, TextsThatCanNotBeLinesAreRefused) {
  std::string path = Pool("");
  RWC out(path.c_str());
  out.Change_STR("s", STRING("kept"));
  LogLines();
  // The refused change must not drop the earlier pending one: "kept" is read back after the
  // Commit.
  EXPECT_EQ(ErrorText([&] { out.Change_STR("s", STRING("two\nlines")); }), "pool error - no or invalid parameter value in file");
  EXPECT_EQ(LogTexts("ALARM"),
            std::vector<std::string>{"parameter pool: parameter key >> s << a text with a line end can not be written"});
  EXPECT_NE(ErrorText([&] { out.Change_INT_32("c", 1, COMMENT_LIST("a\rb")); }), "");
  ARRAY<STRING> texts(RANGE<int>(0, 1));
  // A value starts after 49 characters and takes two quotes, so 1023 - 49 - 2 = 972 characters
  // fit. One more is refused below.
  texts[0] = std::string(1023 - 49 - 2, 'x').c_str();  // the longest element line that fits
  out.Change_STR_V("v", texts);
  // Altering the array now must not reach the pending v, which is read back with its 972
  // characters.
  texts[0] = std::string(1023 - 49 - 1, 'x').c_str();
  LogLines();
  EXPECT_NE(ErrorText([&] { out.Change_STR_V("w", texts); }), "");
  EXPECT_EQ(LogTexts("ALARM"),
            std::vector<std::string>{"parameter pool: parameter key >> w << line too long for a parameter pool"});
  out.Commit();
  PARAMETER_POOL in(path.c_str());
  STRING s;
  in.Read_STR("s", s);
  EXPECT_STREQ(s.data, "kept");
  ARRAY<STRING> v;
  in.Read_STR_V("v", v);
  EXPECT_EQ(std::strlen(v[0].data), 1023u - 49 - 2);
  // The change with the bad comment was refused as a whole, so its key never reached the file.
  EXPECT_FALSE(in.KeyExists("c"));
}

// The forms the program frame and the orbit code call: a text as
// characters, a flag by its address, comment lines as a vector of texts.
TEST_F(PoolUpdate, CallerFormsOfTextsFlagsAndCommentLines) {
  std::string path = Pool("");
  {
    RWC out(path.c_str());
    LogLines();
    bool flag = true;
    VECTOR<STRING> no_comments;
    VECTOR<STRING> comments;
    // Unlike the ARRAY ranges above, this VECTOR range includes its upper bound: (1, 2) holds the
    // elements 1 and 2.
    comments.Resize(RANGE<int>(1, 2));
    comments[1] = " first";
    comments[2] = " second";
    out.Change_STR2("s", "a \"b\"", no_comments);
    out.Change_BOL("f", &flag, comments);
    out.Change_INT_32_V("v", VECTOR<int>(), no_comments);
    EXPECT_EQ(LogTexts("TRACE"), (std::vector<std::string>{"PP.Change p.pool s STR", "PP.Change p.pool f BOL",
                                                           "PP.Change p.pool v INT_32_V"}));
    // A null flag is refused and nothing becomes pending, so no g appears in the file.
    EXPECT_EQ(ErrorText([&] { out.Change_BOL("g", static_cast<const bool*>(nullptr)); }), "wrong argument");
  }
  // Pending s, f, v are written as f, s, v, again with the newest last. Quotes inside a text are
  // escaped with a backslash. The empty vector still gets its "0\t0" header and a pair of braces,
  // which stand two columns left of the values.
  EXPECT_EQ(Read(), "# first\n# second\n" + Entry("f", "BOL", "TRUE") + Entry("s", "STR", "\"a \\\"b\\\"\"") +
                        "v" + Blanks(31) + " INT_32_V" + Blanks(8) + "0\t0\n" + Blanks(47) + "{\n" + Blanks(47) +
                        "}\n\n");
}

}  // namespace
