// The public calls and the pool operations behind them.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ppool/pool.h"
#include "ppool/pooldef.h"
#include "ppool_test_util.h"
#include "support/test_support.h"

using pptest::nocomment;
using pptest::openPool;
using pptest::readInt;
using pptest::writeInt;
using pptest::zero;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Five keys, one for each kind of value the tests read back: a vector of two, a string, an
// integer, a pair and a truth value. It also has a two-line header, a block comment ahead of
// dem_file and a line comment after pixel_spacing. Tests count on its 19 lines, its five keys and
// its 15-column key field, so a change here shifts expectations further down.
const char* const kExample =
    "#DEM job\n#second header line\n\n"
    "corner_lat     FLT_6_V        \t1\t\t2\t\t\n\t\t{\n\t\t\t4.70000E+01\n\t\t\t4.80000E+01\n\t\t}\n\n"
    "#the tile\n\n"
    "dem_file       STR            \t\"N47E011.ras\"\n\n"
    "nrows          INT_32         \t3601\t\t\n\n"
    "pixel_spacing  FLT_15_FLT_15  \t8.33333333333333E-04\t\t8.33333333333333E-04\t\t # degrees\n\n"
    "use_geoid      BOL            \tTRUE\t\t\n\n";

// An empty result can mean that no key matched or that the call failed. Pass rc to tell them
// apart: it is 0 for a pattern without a match and -1 for a refused one.
std::vector<std::string> keys(int id, const char* regex, int* rc = nullptr) {
  keylist_t* kl = nullptr;
  int r = PoolKeys(id, regex, &kl);
  if (rc) *rc = r;
  std::vector<std::string> out;
  // kl is still null if the call made no list. The names are copied into out here because the list
  // they belong to is released right after.
  for (int i = 0; kl && i < kl->nkeys; ++i) out.push_back(kl->key[i]);
  dispose_klist(kl);
  pp_free(kl);
  return out;
}




// The set includes "." and "..", and is empty if the directory can't be opened. Callers compare a
// set taken before with one taken after, so the two dot entries cancel out.
std::set<std::string> dirEntries(const std::string& dir) {
  std::set<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) out.insert(e->d_name);
    closedir(d);
  }
  return out;
}

// Whether another process can open the pool for writing.
bool otherProcessCanWrite(const std::string& path) {
  // The open is tried in a child because the question is what a different process may do. Locks
  // held by the parent are not passed on through fork.
  pid_t pid = fork();
  if (pid == 0) {
    parserr_t* errs = nullptr;
    int id = PoolOpen(path.c_str(), OMOD_RW, PPFMT_1, &errs);
    // _exit skips the exit handlers and the buffered output copied from the parent. Status 6 marks
    // a refusal by the lock and 1 another failure; the caller sees both as false.
    _exit(id >= 0 ? 0 : (pperrno == 6 ? 6 : 1));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A directory with the example pool in "p.pp".
class ExampleFile : public testing::Test {
protected:
  void SetUp() override { writeFile(path, kExample); }
  TempDir dir;
  // Declared after dir because its initialiser calls dir.file(); members are initialised in the
  // order of declaration.
  std::string path = dir.file("p.pp");
};

// The empty subclasses share the fixture and give the tests separate suite names, so that a group
// can be run by filter.
class PoolCalls : public ExampleFile {};
class PoolWriteModes : public ExampleFile {};
class PoolUpdates : public ExampleFile {};

}  // namespace

TEST(PoolKeySearch, ExampleKeysComeInBucketOrder) {
  TempDir dir;
  std::string path = dir.file("job.pp");
  writeFile(path, kExample);
  int id = openPool(path, OMOD_RO);
  ASSERT_GE(id, 0);
  // 19 lines give 211 buckets; the buckets of the keys (computed apart) are
  // pixel_spacing 105, dem_file 174, corner_lat and use_geoid 186 (in file
  // order), nrows 197.
  EXPECT_EQ(pool_table[id].prime, 211);
  // The order follows the bucket numbers 105, 174, 186, 186, 197, not the file or the alphabet.
  // Changing the hash or the bucket count changes this list.
  EXPECT_EQ(keys(id, ".*"),
            (std::vector<std::string>{"pixel_spacing", "dem_file", "corner_lat", "use_geoid", "nrows"}));
  EXPECT_EQ(keys(id, "[a-z]+_[a-z]+"), (std::vector<std::string>{"pixel_spacing", "dem_file", "corner_lat", "use_geoid"}));
  // The pattern has to match the whole key: "rows" does not find nrows, though it is part of it.
  EXPECT_EQ(keys(id, "rows"), std::vector<std::string>{});
  EXPECT_EQ(keys(id, "nrows"), std::vector<std::string>{"nrows"});
  int rc = 0;
  EXPECT_TRUE(keys(id, "nothing", &rc).empty());
  // Finding nothing is a success with an empty list, unlike the two refused patterns below.
  EXPECT_EQ(rc, 0);
  pperrno = 0;
  // An unclosed group is no valid regular expression; pperrno is cleared first so that the 19 must
  // come from this call.
  keys(id, "(", &rc);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(pperrno, 19);
  std::string huge(9000, 'a');
  keys(id, huge.c_str(), &rc);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(PoolClose(id), 0);
}

// The byte 0xE9 counts as -23 when sign extended and as 233 when not, so the bucket differs
// between the two. Plain ASCII such as "nrows" hashes the same either way, and its 197 is the
// bucket the key order test relies on.
TEST(PoolHash, BytesAboveSevenBitsAreSignExtended) {
  // Computed apart: signed bytes give 86 of 211 (unsigned ones would give 125).
  EXPECT_EQ(hash("\xe9t\xe9", 211), 86);
  EXPECT_EQ(hash("\xe9t\xe9", 503), 483);
  EXPECT_EQ(hash("nrows", 211), 197);
}

// What counts is the number of lines, here empty ones without any key. 999 lines still get the
// smallest table and 1000 the next; from there the listed sizes are about half the line count, as
// 50021 for 100000.
TEST(PoolHash, BucketCountFollowsTheFileSize) {
  TempDir dir;
  struct Case {
    int lines;
    int prime;
  } cases[] = {{0, 211}, {999, 211}, {1000, 503}, {2000, 1019}, {10000, 5003}, {100000, 50021}};
  for (const Case& c : cases) {
    std::string text(static_cast<size_t>(c.lines), '\n');
    std::string path = dir.file("size.pp");
    writeFile(path, text);
    int id = openPool(path, OMOD_RO);
    ASSERT_GE(id, 0);
    EXPECT_EQ(pool_table[id].prime, c.prime) << c.lines;
    // The next round writes new text to the same path. A read-only open of a file already open
    // read-only returns the existing id, so without this close the next round would see the old
    // pool's bucket count.
    PoolClose(id);
  }
  int id = openPool(dir.file("new.pp"), OMOD_CREATE | OMOD_RW);
  ASSERT_GE(id, 0);
  // A pool created from nothing has no lines to count and gets the smallest table.
  EXPECT_EQ(pool_table[id].prime, 211);
  PoolClose(id);
}

TEST_F(PoolCalls, ArgumentAndStateChecks) {
  pperrno = 0;
  EXPECT_EQ(PoolOpen(path.c_str(), OMOD_RO, PPFMT_1, nullptr), -1);
  EXPECT_EQ(pperrno, 16);
  EXPECT_EQ(openPool(dir.file("missing.pp"), OMOD_RW), -1);
  EXPECT_EQ(pperrno, 4);
  EXPECT_STREQ(pperrno_to_string(), "no such file");
  EXPECT_EQ(openPool(path, OMOD_CREATE | OMOD_RW), -1);
  EXPECT_EQ(pperrno, 5);
  int created = openPool(dir.file("missing.pp"), OMOD_CREATE | OMOD_RW);
  EXPECT_GE(created, 0);
  // The file is there as soon as the pool is opened with OMOD_CREATE, before any update.
  EXPECT_TRUE(testsupport::fileExists(dir.file("missing.pp")));
  EXPECT_EQ(PoolClose(created), 0);

  // Ids run from 0 to 15, so 15 is in range but has no pool open. Update and close report this
  // with different codes, 2 and 13.
  EXPECT_EQ(PoolUpdate(15, PPFMT_AUTO, UMOD_CLONE, nullptr, nullptr), -1);
  EXPECT_EQ(pperrno, 2);
  EXPECT_EQ(PoolClose(15), -1);
  EXPECT_EQ(pperrno, 13);
  EXPECT_STREQ(pperrno_to_string(), "no pool");

  int id = openPool(path, OMOD_RO);
  ASSERT_GE(id, 0);
  ptype_t* t = nullptr;
  pval_t* v = nullptr;
  pcom_t* c = nullptr;
  EXPECT_EQ(PoolRead(id, "nrows", nullptr, &v, &c), -1);
  EXPECT_EQ(pperrno, 16);
  EXPECT_EQ(PoolRead(id, "absent", &t, &v, &c), -1);
  EXPECT_EQ(pperrno, 9);
  EXPECT_STREQ(pperrno_to_string(), "undefined key");
  // A read-only pool refuses changes even when they are meant for memory alone, for writes and
  // deletes alike.
  EXPECT_EQ(writeInt(id, "k", 1, WMOD_OVWRT_M), -1);
  EXPECT_EQ(pperrno, 11);
  EXPECT_EQ(PoolDeleteKey(id, "nrows", DMOD_MEM), -1);
  EXPECT_EQ(pperrno, 11);
  EXPECT_EQ(PoolKeys(id, ".*", nullptr), -1);
  EXPECT_EQ(pperrno, 16);

  // A block comment is handed out without the line end that ends it.
  ASSERT_EQ(PoolRead(id, "dem_file", &t, &v, &c), 0);
  EXPECT_STREQ(c->block_comment, "#the tile");
  EXPECT_STREQ(v->string.value, "N47E011.ras");
  pptest::releaseRead(t, v, c);

  pinfo_t* info = nullptr;
  // A stale error is planted to show that a successful call sets pperrno back to 0.
  pperrno = 5;
  ASSERT_EQ(PoolInfo(id, &info), 0);
  EXPECT_EQ(pperrno, 0);
  EXPECT_EQ(info->pool_id, id);
  EXPECT_EQ(info->mod_parms.nkeys, 0);
  EXPECT_EQ(info->new_parms.nkeys, 0);
  EXPECT_EQ(std::string(info->path), path);
  EXPECT_STREQ(info->header_comment, "#DEM job\n#second header line");
  EXPECT_NE(strstr(info->version, "0.20"), nullptr);
  EXPECT_GE(info->tm_open, 0);
  // Takes the address of the pointer, so that it can set it to null as well as free the block.
  free_pool_info(&info);
  EXPECT_EQ(info, nullptr);
  char* version = PoolGetVersion();
  EXPECT_NE(strstr(version, "2000"), nullptr);
  pp_free(version);
  EXPECT_EQ(PoolClose(id), 0);
}

// The type pointer works both ways. If it is set, PoolRead writes through it and leaves it alone;
// if it is null, PoolRead allocates the type and the caller frees it.
TEST_F(PoolCalls, TypeOutPointerStaysTheCallers) {
  int id = openPool(path, OMOD_RO);
  ASSERT_GE(id, 0);
  ptype_t mine = TY_NONE;
  ptype_t* t = &mine;
  pval_t* v = nullptr;
  pcom_t* c = nullptr;
  ASSERT_EQ(PoolRead(id, "nrows", &t, &v, &c), 0);
  EXPECT_EQ(t, &mine);
  EXPECT_EQ(mine, TY_INT_32);
  EXPECT_EQ(v->int_32.value, 3601);
  // The same three pointers serve the next read.
  ASSERT_EQ(PoolRead(id, "use_geoid", &t, &v, &c), 0);
  EXPECT_EQ(mine, TY_BOL);
  EXPECT_EQ(v->bol.value, pp_true);
  // free_comment releases the texts inside the comment and pp_free the struct itself, so this
  // order matters. t is not freed, as it points to the local variable mine.
  free_comment(c);
  pp_free(v);
  pp_free(c);
  // With null pointers the next read has to allocate all three, the type included.
  t = nullptr;
  v = nullptr;
  c = nullptr;
  ASSERT_EQ(PoolRead(id, "nrows", &t, &v, &c), 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(*t, TY_INT_32);
  pp_free(t);
  pp_free(v);
  free_comment(c);
  pp_free(c);
  PoolClose(id);
}

// Two read-only opens share one id, while a writer gets a pool of its own next to it. A second
// writer is refused even within the same process.
TEST_F(PoolCalls, OpeningTheSameFileAgain) {
  int a = openPool(path, OMOD_RO);
  int b = openPool(path, OMOD_RO);
  EXPECT_GE(a, 0);
  EXPECT_EQ(a, b);
  int w = openPool(path, OMOD_RW);
  EXPECT_GE(w, 0);
  EXPECT_NE(w, a);
  EXPECT_EQ(openPool(path, OMOD_RW), -1);
  EXPECT_EQ(pperrno, 6);
  EXPECT_STREQ(pperrno_to_string(), "file already locked");
  // Closing the read-only pool of the same file keeps the writer's lock.
  EXPECT_EQ(PoolClose(a), 0);
  // A process loses its POSIX record locks on a file when it closes any descriptor of that file.
  // Closing the reader must therefore not cost the writer its lock.
  EXPECT_FALSE(otherProcessCanWrite(path));
  EXPECT_EQ(PoolClose(w), 0);
  EXPECT_TRUE(otherProcessCanWrite(path));
}

// Expects ids 0 to 15 in order, which holds only if no pool is open at the start. A test in the
// same process that leaves a pool open makes this one fail.
TEST_F(PoolCalls, SixteenPoolsAtMost) {
  std::vector<int> ids;
  for (int i = 0; i < 16; ++i) {
    int id = openPool(dir.file("p" + std::to_string(i)), OMOD_CREATE | OMOD_RW);
    ASSERT_EQ(id, i);
    ids.push_back(id);
  }
  EXPECT_EQ(openPool(dir.file("p16"), OMOD_CREATE | OMOD_RW), -1);
  // The seventeenth open is refused before it creates its file.
  EXPECT_FALSE(testsupport::fileExists(dir.file("p16")));
  for (int id : ids) EXPECT_EQ(PoolClose(id), 0);
  // The lowest free id is taken again.
  int id = openPool(dir.file("p3"), OMOD_RO);
  // p3 had id 3 before and now gets 0: an id belongs to the slot, not to the file.
  EXPECT_EQ(id, 0);
  PoolClose(id);
}

TEST_F(PoolWriteModes, CreateOverwriteAndKeyLists) {
  int id = openPool(path, OMOD_RW);
  ASSERT_GE(id, 0);
  EXPECT_EQ(writeInt(id, "nrows", 1, WMOD_CONLY_M), -1);
  EXPECT_EQ(pperrno, 14);
  EXPECT_EQ(readInt(id, "nrows"), 3601);

  // A writable array, so that the test can change the text after the write and see whether the
  // pool still refers to it.
  char key[16] = "fresh";
  EXPECT_EQ(writeInt(id, key, 7, WMOD_OVWRT_M), 0);
  EXPECT_EQ(writeInt(id, "nrows", 8, WMOD_OVWRT_M), 0);
  EXPECT_EQ(writeInt(id, "other", 9, WMOD_OVWRT_MF), 0);
  // The pool keeps its own copies of the keys handed in.
  strcpy(key, "changed");
  pinfo_t* info = nullptr;
  ASSERT_EQ(PoolInfo(id, &info), 0);
  // Three keys were written but each list holds one. "other" is new as well, yet went straight to
  // the file and so is not pending.
  ASSERT_EQ(info->new_parms.nkeys, 1);
  EXPECT_STREQ(info->new_parms.key[0], "fresh");
  ASSERT_EQ(info->mod_parms.nkeys, 1);
  EXPECT_STREQ(info->mod_parms.key[0], "nrows");
  free_pool_info(&info);
  EXPECT_EQ(readInt(id, "fresh"), 7);
  EXPECT_EQ(readInt(id, "nrows"), 8);

  // Any other mode creates in memory only and records nothing.
  EXPECT_EQ(writeInt(id, "odd", 1, 17), 0);
  // Such a mode does not overwrite, so the second write fails and the first value stays.
  EXPECT_EQ(writeInt(id, "odd", 2, 17), -1);
  EXPECT_EQ(readInt(id, "odd"), 1);

  // Values that must be refused before anything is stored. The bad number may sit in the second
  // half of a pair or deep in a matrix, here in the third of four elements, so a check of the
  // first number alone would miss it.
  struct Refused {
    ptype_t type;
    pval_t value;
  };
  pval_t inf = zero();
  inf.flt_15.value = HUGE_VAL;
  pval_t nan = zero();
  nan.flt_15.value = std::nan("");
  pval_t pair = zero();
  pair.flt_6_flt_6 = {1.0f, HUGE_VALF};
  ty_cpl15 m[4] = {{1, 1}, {2, 2}, {3, std::nan("")}, {4, 4}};
  pval_t mat = zero();
  mat.cpl_15_m = {0, 0, 2, 2, m};
  pval_t u8 = zero();
  pval_t nov = zero();
  // Announces three elements but has no data behind them.
  nov.int_32_v = {0, 3, nullptr};
  const Refused refused[] = {{TY_FLT_15, inf}, {TY_FLT_15, nan}, {TY_FLT_6_FLT_6, pair},
                             {TY_CPL_15_M, mat}, {TY_UINT_8, u8},  {TY_INT_32_V, nov}};
  for (const Refused& r : refused) {
    pperrno = 0;
    EXPECT_EQ(PoolWrite(id, "bad", r.type, r.value, nocomment(), WMOD_OVWRT_M), -1) << r.type;
    EXPECT_EQ(pperrno, 18) << r.type;
  }
  // readInt gives -999 for a key it can't read: none of the refused writes left a "bad" key
  // behind.
  EXPECT_EQ(readInt(id, "bad"), -999);

  // A quoted string value is stored without its quotes; one quoted at one
  // end only is refused.
  pval_t q = zero();
  q.string.value = const_cast<char*>("\"quoted\"");
  ASSERT_EQ(PoolWrite(id, "q", TY_STRING, q, nocomment(), WMOD_OVWRT_M), 0);
  ptype_t* t = nullptr;
  pval_t* v = nullptr;
  pcom_t* c = nullptr;
  ASSERT_EQ(PoolRead(id, "q", &t, &v, &c), 0);
  EXPECT_STREQ(v->string.value, "quoted");
  pptest::releaseRead(t, v, c);
  q.string.value = const_cast<char*>("\"half");
  EXPECT_EQ(PoolWrite(id, "q", TY_STRING, q, nocomment(), WMOD_OVWRT_M), -1);
  EXPECT_EQ(pperrno, 18);
  EXPECT_EQ(PoolClose(id), 0);
}

TEST_F(PoolWriteModes, FailedReplaceKeepsTheOldValue) {
  writeFile(path, "a INT_32 1\nb INT_32 2\n");
  // A process with three list handles: two for the keys, one for the key
  // list of the replace, none for the new item.
  pid_t pid = fork();
  if (pid == 0) {
    // The size has to be in the environment before DBL_List_init runs. All of this happens in a
    // child, so the tiny list table does not affect the other tests.
    setenv("DBL_SIZE", "3", 1);
    DBL_List_init();
    int id = openPool(path, OMOD_RW);
    if (id < 0) _exit(10);
    // Expectations that fail in the child would not reach the parent's test result, so each step
    // has its own exit code, 10 to 14, which the parent's last check prints.
    if (writeInt(id, "a", 5, WMOD_OVWRT_M) != -1 || pperrno != 15) _exit(11);
    if (readInt(id, "a") != 1) _exit(12);
    if (writeInt(id, "c", 5, WMOD_OVWRT_M) != -1) _exit(13);
    pinfo_t* info = nullptr;
    // A failed write must not leave its key in the list of changed or new keys either.
    if (PoolInfo(id, &info) != 0 || info->mod_parms.nkeys != 0 || info->new_parms.nkeys != 0) _exit(14);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PoolUpdates, CloneIntoTheOwnFile) {
  int id = openPool(path, OMOD_RW);
  ASSERT_GE(id, 0);
  ASSERT_EQ(writeInt(id, "Alpha", 1, WMOD_OVWRT_M), 0);
  ASSERT_EQ(writeInt(id, "nrows", 2, WMOD_OVWRT_M), 0);
  // /tmp is shared with other programs, so only names starting with "cp" that were not there
  // before the update count against it.
  std::set<std::string> tmpBefore = dirEntries("/tmp");
  std::set<std::string> dirBefore = dirEntries(dir.path());
  header_t h{const_cast<char*>("#new header")};
  ASSERT_EQ(PoolUpdate(id, PPFMT_1, UMOD_CLONE, &h, nullptr), 0);
  std::string text = readFile(path);
  // The header given to the update replaces both old header lines: 11 characters and two line ends
  // make the 13 compared.
  EXPECT_EQ(text.substr(0, 13), "#new header\n\n");
  // Alphabetical without regard to case.
  size_t alpha = text.find("Alpha"), corner = text.find("corner_lat"), use = text.find("use_geoid");
  EXPECT_LT(alpha, corner);
  EXPECT_LT(corner, use);
  // The key field is as wide as the longest key plus two: pixel_spacing has 13 characters, so
  // nrows is padded to 15.
  EXPECT_NE(text.find("nrows          INT_32         \t2\t\t\n"), std::string::npos);
  // No copy is left behind, neither beside the file nor in /tmp.
  EXPECT_EQ(dirEntries(dir.path()), dirBefore);
  for (const std::string& e : dirEntries("/tmp"))
    if (e.compare(0, 2, "cp") == 0) {
      EXPECT_TRUE(tmpBefore.count(e)) << e;
    }
  // The rewrite renames a new file onto the path, and a lock on the old file does not cover it.
  // The pool has to hold a lock on the new one.
  EXPECT_FALSE(otherProcessCanWrite(path));
  pinfo_t* info = nullptr;
  ASSERT_EQ(PoolInfo(id, &info), 0);
  // The changes are in the file now, so nothing is pending.
  EXPECT_EQ(info->mod_parms.nkeys, 0);
  EXPECT_EQ(info->new_parms.nkeys, 0);
  free_pool_info(&info);
  EXPECT_EQ(PoolClose(id), 0);
  EXPECT_TRUE(otherProcessCanWrite(path));
}

TEST_F(PoolUpdates, CloneIntoAnotherFile) {
  int id = openPool(path, OMOD_RW);
  ASSERT_GE(id, 0);
  ASSERT_EQ(writeInt(id, "nrows", 2, WMOD_OVWRT_M), 0);
  std::string other = dir.file("other.pp");
  ASSERT_EQ(PoolUpdate(id, PPFMT_1, UMOD_CLONE, nullptr, other.c_str()), 0);
  EXPECT_NE(readFile(other).find("nrows          INT_32         \t2\t\t\n"), std::string::npos);
  // The pool's own file stays as it was and locked, and the changed key stays pending, since it
  // has not reached that file.
  EXPECT_EQ(readFile(path), kExample);
  EXPECT_FALSE(otherProcessCanWrite(path));
  pinfo_t* info = nullptr;
  ASSERT_EQ(PoolInfo(id, &info), 0);
  EXPECT_EQ(info->mod_parms.nkeys, 1);
  free_pool_info(&info);

  // Another spelling of the pool's own path is the pool's own file.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // "./p.pp" names the pool's file only from within its directory. The working directory belongs
  // to the whole process, so it is set back afterwards.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ASSERT_EQ(PoolUpdate(id, PPFMT_1, UMOD_REFRESH, nullptr, "./p.pp"), 0);
  EXPECT_NE(readFile(path).find("use_geoid"), std::string::npos);
  EXPECT_NE(readFile(path).find("nrows          INT_32         \t2\t\t\n"), std::string::npos);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(PoolClose(id), 0);
}

TEST_F(PoolUpdates, RefreshOfAnOnDemandPool) {
  int id = openPool(path, OMOD_RW | OMOD_DEMAND);
  ASSERT_GE(id, 0);
  // Opening on demand loads no keys. The first read of nrows fetches it from the file, and the
  // second finds it already in memory.
  EXPECT_TRUE(keys(id, ".*").empty());
  EXPECT_EQ(readInt(id, "nrows"), 3601);
  EXPECT_EQ(readInt(id, "nrows"), 3601);
  ASSERT_EQ(writeInt(id, "nrows", 99, WMOD_OVWRT_M), 0);
  ASSERT_EQ(PoolUpdate(id, PPFMT_1, UMOD_REFRESH, nullptr, nullptr), 0);
  EXPECT_EQ(PoolClose(id), 0);
  id = openPool(path, OMOD_RO);
  ASSERT_GE(id, 0);
  // Four of the five keys were never loaded, so the refresh must carry them over from the file,
  // with their comments.
  EXPECT_EQ(keys(id, ".*").size(), 5u);
  EXPECT_EQ(readInt(id, "nrows"), 99);
  PoolClose(id);
  std::string text = readFile(path);
  EXPECT_NE(text.find("#the tile\n\ndem_file"), std::string::npos);
  EXPECT_NE(text.find(" # degrees\n"), std::string::npos);
}

TEST_F(PoolUpdates, OneKeyWritesAndFileDeletes) {
  // The value of d looks like a printf format. It has to come through the rewrites unchanged, as
  // data.
  writeFile(path, "a INT_32 1\nb INT_32 2\nc INT_32 3\nd STR \"100%s %d\"\n");
  int id = openPool(path, OMOD_RW);
  ASSERT_GE(id, 0);
  ASSERT_EQ(writeInt(id, "a", 10, WMOD_OVWRT_M), 0);
  ASSERT_EQ(writeInt(id, "b", 20, WMOD_OVWRT_M), 0);
  ASSERT_EQ(writeInt(id, "c", 30, WMOD_OVWRT_MF), 0);
  EXPECT_FALSE(otherProcessCanWrite(path));
  int ro = openPool(path, OMOD_RO);
  ASSERT_GE(ro, 0);
  // The read-only pool is a separate one that shows the file's state. Writing c to the file did
  // not take along the changes of a and b, which exist in memory only.
  EXPECT_EQ(readInt(ro, "a"), 1);
  EXPECT_EQ(readInt(ro, "b"), 2);
  EXPECT_EQ(readInt(ro, "c"), 30);
  PoolClose(ro);

  ASSERT_EQ(PoolDeleteKey(id, "b", DMOD_FILE), 0);
  EXPECT_EQ(readInt(id, "b"), -999);
  std::string text = readFile(path);
  EXPECT_EQ(text.find("b  "), std::string::npos);
  // The delete rewrites the file but keeps a at 1, although memory holds 10. With one-letter keys
  // the key field is three wide.
  EXPECT_NE(text.find("a  INT_32         \t1\t\t\n"), std::string::npos);
  EXPECT_NE(text.find("\"100%s %d\""), std::string::npos);
  EXPECT_EQ(PoolDeleteKey(id, "b", DMOD_MEM), -1);
  EXPECT_EQ(pperrno, 9);
  EXPECT_EQ(PoolClose(id), 0);
}

// An on-demand pool holds only the keys read so far: a write or delete that
// reaches the file must keep the file's other keys, comments included.
TEST_F(PoolUpdates, OnDemandFileWritesKeepTheUnreadKeys) {
  int id = openPool(path, OMOD_RW | OMOD_DEMAND);
  ASSERT_GE(id, 0);
  ASSERT_EQ(readInt(id, "nrows"), 3601);
  // use_geoid has not been read yet and changes its type from BOL to INT_32 here.
  ASSERT_EQ(writeInt(id, "use_geoid", 7, WMOD_OVWRT_MF), 0);
  EXPECT_FALSE(otherProcessCanWrite(path));
  int ro = openPool(path, OMOD_RO);
  ASSERT_GE(ro, 0);
  EXPECT_EQ(keys(ro, ".*").size(), 5u);
  EXPECT_EQ(readInt(ro, "use_geoid"), 7);
  PoolClose(ro);

  // A delete needs its key in memory; reading it there changes nothing.
  ptype_t* t = nullptr;
  pval_t* v = nullptr;
  pcom_t* c = nullptr;
  ASSERT_EQ(PoolRead(id, "corner_lat", &t, &v, &c), 0);
  pptest::releaseRead(t, v, c);
  ASSERT_EQ(PoolDeleteKey(id, "corner_lat", DMOD_FILE), 0);
  EXPECT_FALSE(otherProcessCanWrite(path));
  EXPECT_EQ(PoolClose(id), 0);

  // 9 characters for the first header line, 20 for the second and one for the empty line, line
  // ends included, make 30.
  EXPECT_EQ(readFile(path).substr(0, 30), "#DEM job\n#second header line\n\n");
  ro = openPool(path, OMOD_RO);
  ASSERT_GE(ro, 0);
  std::vector<std::string> left = keys(ro, ".*");
  // Compared as a set, because the keys come in bucket order and this test is about which of them
  // are left.
  EXPECT_EQ(std::set<std::string>(left.begin(), left.end()),
            (std::set<std::string>{"dem_file", "nrows", "pixel_spacing", "use_geoid"}));
  EXPECT_EQ(readInt(ro, "nrows"), 3601);
  EXPECT_EQ(readInt(ro, "use_geoid"), 7);
  // PoolRead uses pointers that are set, so those just released must be null before the next read.
  t = nullptr;
  v = nullptr;
  c = nullptr;
  ASSERT_EQ(PoolRead(ro, "dem_file", &t, &v, &c), 0);
  EXPECT_EQ(*t, TY_STRING);
  EXPECT_STREQ(v->string.value, "N47E011.ras");
  EXPECT_STREQ(c->block_comment, "#the tile");
  pptest::releaseRead(t, v, c);
  t = nullptr;
  v = nullptr;
  c = nullptr;
  ASSERT_EQ(PoolRead(ro, "pixel_spacing", &t, &v, &c), 0);
  EXPECT_EQ(*t, TY_FLT_15_FLT_15);
  EXPECT_DOUBLE_EQ(v->flt_15_flt_15.f1, 8.33333333333333E-04);
  EXPECT_DOUBLE_EQ(v->flt_15_flt_15.f2, 8.33333333333333E-04);
  // The blank before the # belongs to the comment, while the line end does not.
  EXPECT_STREQ(c->line_comment, " # degrees");
  pptest::releaseRead(t, v, c);
  PoolClose(ro);
}

TEST_F(PoolUpdates, ThePoolFileKeepsItsLinkAndPermissions) {
  std::string real = path;
  std::string link = dir.file("link.pp");
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  // The target is relative and resolves from the link's own directory.
  ASSERT_EQ(symlink("p.pp", link.c_str()), 0);
  int id = openPool(link, OMOD_RW);
  ASSERT_GE(id, 0);
  // Both ways of replacing the file are tried, the write of one key and the full update. A rename
  // onto the link's path would turn the link into a plain file, so the link has to be followed
  // first.
  ASSERT_EQ(writeInt(id, "nrows", 5, WMOD_OVWRT_MF), 0);
  ASSERT_EQ(PoolUpdate(id, PPFMT_1, UMOD_CLONE, nullptr, nullptr), 0);
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(readFile(real).find("\t5\t\t"), std::string::npos);
  // The pool was opened through the link, yet the lock must also hold for someone who opens the
  // file by its real name.
  EXPECT_FALSE(otherProcessCanWrite(real));
  EXPECT_EQ(PoolClose(id), 0);
}
