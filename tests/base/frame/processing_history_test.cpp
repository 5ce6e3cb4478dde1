/*
 * Checks how the history of program runs is kept in a parameter pool file: one record per program
 * name, and a quality flag that stays set. The fixture's Run acts as one whole program run, which
 * updates the history in the pool and commits it. Stored and QaFlag then open the file anew, so
 * they see what was written and not what an object still holds in memory. The last test needs no
 * pool and works on the history's entries directly.
 */
#include "base/frame/processing_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/pool/pool_errors.h"
#include "support/test_support.h"

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// The start text is overwritten after the construction, which takes it from the clock, so that a
// test can tell by a fixed text which run a record came from.
PROGRAM_INFO Info(const char* name, const char* start_text) {
  PROGRAM_INFO info(name, "A program", "1.2", "$Date: 2020/01/29 15:03:09 $", "", "");
  info.start_text = start_text;
  return info;
}

// The bounds come from the array, which carries its own index range; GetLast is itself a valid
// index.
std::vector<std::string> Texts(const ARRAY<STRING>& v) {
  std::vector<std::string> texts;
  for (int i = v.GetFirst(); i <= v.GetLast(); ++i) texts.push_back(v[i].data);
  return texts;
}

class History : public ::testing::Test {
protected:
  // info is a copy that Update completes with the end of the run. It is saved in last only
  // afterwards, so that a test can compare the stored end time, which it cannot know beforehand.
  void Run(PROGRAM_INFO info) {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(path.c_str());
    PROCESSING_HISTORY history;
    history.Update(pool, info);
    pool.Commit();
    last = info;
  }
  // The history as the pool file holds it.
  PROCESSING_HISTORY Stored() {
    PARAMETER_POOL pool(path.c_str());
    PROCESSING_HISTORY history;
    history.Read(pool, "");
    return history;
  }
  bool QaFlag() {
    PARAMETER_POOL pool(path.c_str());
    bool flag = false;
    pool.Read_BOL("QA_WARNING_FLAG", flag);
    return flag;
  }

  // dir has to stand before path: members are initialized in the order of their declaration, and
  // path is made from dir.
  TempDir dir;
  std::string path = dir.file("out.pool");
  PROGRAM_INFO last;
};

TEST_F(History, FirstRunCreatesOneRecordAndTheFlag) {
  // Here the pool file exists but is empty; other tests start with no file at all, and Update has
  // to cope with both.
  writeFile(path, "");
  Run(Info("volfrin", "2024-03-05T14:07:09"));
  PROCESSING_HISTORY h = Stored();
  EXPECT_EQ(Texts(h.names), std::vector<std::string>{"volfrin"});
  EXPECT_EQ(Texts(h.versions), std::vector<std::string>{"1.2"});
  EXPECT_EQ(Texts(h.dates), std::vector<std::string>{"2020-01-29T15:03:09"});
  EXPECT_EQ(Texts(h.start_times), std::vector<std::string>{"2024-03-05T14:07:09"});
  EXPECT_EQ(Texts(h.end_times), std::vector<std::string>{last.end_text.data});
  ASSERT_EQ(h.execution_times.GetSize(), 1);
  EXPECT_EQ(h.execution_times.GetFirst(), 0);
  // The stored execution time is an integer, so the fraction is cut off, not rounded.
  EXPECT_EQ(h.execution_times[0], static_cast<int>(last.execution));
  EXPECT_GE(last.end, last.start);
  EXPECT_FALSE(QaFlag());
}

TEST_F(History, ARunReplacesItsOwnRecordInPlace) {
  Run(Info("A", "a-first"));
  Run(Info("B", "b-first"));
  // The second run of A rewrites index 0 and B stays at index 1: the order is that of the first
  // runs, not of the latest.
  Run(Info("A", "a-second"));
  PROCESSING_HISTORY h = Stored();
  EXPECT_EQ(Texts(h.names), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Texts(h.start_times), (std::vector<std::string>{"a-second", "b-first"}));
  // The name is compared whole and case-sensitive.
  Run(Info("a", "lower"));
  EXPECT_EQ(Texts(Stored().names), (std::vector<std::string>{"A", "B", "a"}));
}

TEST_F(History, QualityWarningFlagOnceSetStaysSet) {
  Run(Info("A", "t"));
  EXPECT_FALSE(QaFlag());
  global_log.SetScreenLevel(NO_MESSAGE);
  // A message of this level in the global log makes the next Update store the flag as true; the
  // run of A before it stored false.
  global_log << QA_WARNING << "a quality warning\n";
  Run(Info("B", "t"));
  EXPECT_TRUE(QaFlag());
}

TEST_F(History, QualityWarningFlagIsNotClearedByALaterRun) {
  writeFile(path, "");
  {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(path.c_str());
    // The flag is set in the file by hand, so the run that follows has to keep a value that it
    // finds there.
    pool.Change_BOL("QA_WARNING_FLAG", true);
    pool.Commit();
  }
  Run(Info("A", "t"));
  EXPECT_TRUE(QaFlag());
}

TEST_F(History, RecordsOfDifferentLengthsAreRefused) {
  Run(Info("A", "t"));
  Run(Info("B", "t"));
  {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(path.c_str());
    // The range excludes its end, so this column has one element while the others have two, and
    // the records can no longer be put together.
    ARRAY<STRING> one(RANGE<int>(0, 1));
    one[0] = "x";
    pool.Change_STR_V("software_versions", one);
    pool.Commit();
  }
  PARAMETER_POOL_READ_WRITE_CHANGE pool(path.c_str());
  PROCESSING_HISTORY history;
  PROGRAM_INFO info = Info("C", "t");
  EXPECT_THROW(history.Update(pool, info), CORRUPTED_PARAMETER_POOL);
}

TEST(HistoryEntries, AddEntryAppendsOrReplaces) {
  PROCESSING_HISTORY h;
  PROGRAM_INFO a = Info("A", "first");
  a.execution = 59.9;
  h.AddEntry(a, false);
  PROGRAM_INFO again = Info("A", "second");
  // With false an entry of the same name stays as it was; with true, below, it is overwritten in
  // place. The count is 1 in both cases.
  h.AddEntry(again, false);
  ASSERT_EQ(h.GetCount(), 1);
  EXPECT_STREQ(h.GetEntry(0).start_text.data, "first");
  EXPECT_EQ(h.execution_times[0], 59);
  // The fraction lost in storing does not come back: 59.9 went in as 59 and is read as 59.0.
  EXPECT_EQ(h.GetEntry(0).execution, 59.0);
  h.AddEntry(again, true);
  EXPECT_EQ(h.GetCount(), 1);
  EXPECT_STREQ(h.GetEntry(0).start_text.data, "second");
  h.AddOrReplace(Info("A", "third"), false);
  EXPECT_STREQ(h.GetEntry(0).start_text.data, "second");
  h.AddOrReplace(Info("A", "third"), true);
  EXPECT_STREQ(h.GetEntry(0).start_text.data, "third");
  EXPECT_EQ(h.GetCount(), 1);
  h.AddEntry(Info("B", "b"), false);
  EXPECT_EQ(h.GetCount(), 2);
  EXPECT_STREQ(h.GetEntry(1).name.data, "B");
  // Growing keeps the entries already there and fills the new ones with empty texts and zero
  // times.
  h.Resize(RANGE<int>(0, 4));
  EXPECT_STREQ(h.GetEntry(3).name.data, "");
  EXPECT_EQ(h.execution_times[3], 0);
  EXPECT_STREQ(h.GetEntry(1).name.data, "B");
}

}  // namespace
