/*
 * Checks MDB, which keeps records in text files below a root directory, from choosing a path and
 * file through writing and reading to searching. Root and file name together select a record type
 * from format.dat, and the identifying numbers give the data directory. Mode 16 writes and
 * appends, mode 8 reads, and operations that belong to the other mode are refused. The tests write
 * small files and mostly read them back with a second MDB.
 */
#include "base/time/mdb.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <initializer_list>
#include <string>

#include "base/pool/parameter_pool_rwc.h"
#include "base/pool/pool_errors.h"
#include "base/types/errors.h"
#include "time_test_support.h"

namespace {

// Each test starts from its own root with definitions and parent directories but without data
// files; those appear when a test opens a database with mode 16.
class MdbTest : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = dir_.path();
    PARAMETER_POOL_READ_WRITE_CHANGE format((root_ + "/format.dat").c_str());
    // The first element is the key and the others are the items; blanks around a name and its type
    // are ignored.
    Define(format, "orbit.mdb", {"time:met", " x : double", "y:double", "n:int"});
    Define(format, "keys.mdb", {"k:int", "v:double"});
    Define(format, "one.mdb", {"k:int"});
    Define(format, "utc.mdb", {"t:utc", "v:int"});
    // Type names are matched exactly, so "Double" is unknown, and so is the missing type in the
    // next entry.
    Define(format, "bad.mdb", {"k:int", "x:Double"});
    Define(format, "untyped.mdb", {"k"});
    format.Commit();
    // mkdir makes one level at a time. The lowest directory, pri, is left out because Open(16) has
    // to create it.
    mkdir((root_ + "/R2").c_str(), 0755);
    mkdir((root_ + "/R2/qrmx_SIMR007").c_str(), 0755);
    mkdir((root_ + "/R2/qrmx_SIMR007/dt_012.003").c_str(), 0755);
  }

  static void Define(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const char* file,
                     std::initializer_list<const char*> elements) {
    ARRAY<STRING> v(RANGE<int>(0, static_cast<int>(elements.size())));
    int i = 0;
    for (const char* e : elements) v[i++] = e;
    pool.Change_STR_V(file, v);
  }

  std::string DataDir() const { return root_ + "/R2/qrmx_SIMR007/dt_012.003/pri"; }

  void Select(MDB& db, const char* file) { db.SetPathAndFile(root_.c_str(), 2, 7, 1, 12, 3, 1, file); }

  // Records keyed 10, 20, 30 with v = key / 10.
  void WriteKeys(std::initializer_list<int> keys) {
    MDB db;
    Select(db, "keys.mdb");
    db.Open(16);
    MDB_RECORD rec = db.GetRecordType();
    for (int k : keys) {
      rec.key.SetFromText(std::to_string(k).c_str());
      // The division drops the remainder and ".5" is added as text, so key 20 gets the value 2.5.
      rec.items[0].SetFromText((std::to_string(k / 10) + ".5").c_str());
      db.Write(rec);
    }
    db.Close();
  }

  testsupport::TempDir dir_;
  std::string root_;
};

TEST(MdbFileNames, DirectoriesFromTheIdentifiers) {
  EXPECT_STREQ(format_zero_padded(7).data, "007");
  EXPECT_STREQ(format_zero_padded(42).data, "042");
  EXPECT_STREQ(format_zero_padded(123).data, "123");
  EXPECT_STREQ(format_zero_padded(1234).data, "1234");
  EXPECT_STREQ(format_zero_padded(-5).data, "05");
  EXPECT_STREQ(format_zero_padded(0).data, "000");

  LogCapture log;
  MDB_PATH_INFO info;
  info.root_path = "/data/orbits";
  info.mission_id = 2;
  info.tape_id_number = 7;
  info.tape_source_id = 1;
  info.major_data_take_id = 12;
  info.minor_data_take_id = 3;
  info.channel_id = 1;
  EXPECT_STREQ(mdb_directory_name(info).data, "/data/orbits/R2/qrmx_SIMR007/dt_012.003/pri");
  EXPECT_TRUE(HasLineEndingWith(log, "mdb file: /data/orbits/R2/qrmx_SIMR007/dt_012.003/pri"));
  // Mission 0 and channel 0 give the word "unknown", while source 0 just leaves out the prefix
  // before the tape number. 1000 is longer than the padding and is written whole.
  info.mission_id = 0;
  info.tape_source_id = 0;
  info.channel_id = 0;
  info.major_data_take_id = 1000;
  info.minor_data_take_id = 0;
  EXPECT_STREQ(mdb_directory_name(info).data, "/data/orbits/unknown/qrmx_007/dt_1000.000/unknown");
  // Mission 9 and channel 5 have no name and give empty parts. Together with the slash at the end
  // of the root this makes three slashes in a row. Open refuses such numbers, as a later test
  // shows.
  info.mission_id = 9;
  info.channel_id = 5;
  info.root_path = "/data/orbits/";
  EXPECT_STREQ(mdb_directory_name(info).data, "/data/orbits///qrmx_007/dt_1000.000/");
  EXPECT_STREQ(mdb_stop_names[mdb_stop_nearest], "stop_nearest");
}

TEST_F(MdbTest, RecordTypeFromTheDefinitions) {
  MDB db;
  db.SetFile("orbit.mdb");
  // The type lookup needs both the file name and the root directory, so there is no record type
  // until SetPath has been called.
  EXPECT_EQ(ThrownText([&] { db.GetRecordType(); }), "MDB::GetRecordType(): record type is not set");
  EXPECT_EQ(ThrownText([&] { db.GetPathInfo(); }), "MDB::GetPathInfo(): no path was set before");
  db.SetPath(root_.c_str(), 2, 7, 1, 12, 3, 1);
  const MDB_RECORD type = db.GetRecordType();
  EXPECT_EQ(type.name_width, 4);
  EXPECT_STREQ(type.key.name.data, "time");
  EXPECT_EQ(type.key.type, record_item_met);
  ASSERT_EQ(type.items.GetSize(), 3);
  EXPECT_STREQ(type.items[0].name.data, "x");
  EXPECT_EQ(type.items[0].type, record_item_double);
  EXPECT_EQ(type.items[2].type, record_item_int);
  EXPECT_EQ(db.GetPathInfo().tape_id_number, 7);

  // With the path already set, SetFile looks up the definition at once and so reports its errors
  // itself.
  EXPECT_EQ(ThrownText([&] { db.SetFile("bad.mdb"); }), "MDB: unknown type in record type definition");
  EXPECT_EQ(ThrownText([&] { db.SetFile("untyped.mdb"); }), "MDB: unknown type in record type definition");
  EXPECT_THROW(db.SetFile("missing.mdb"), PARAMETER_KEY_NOT_FOUND);
  EXPECT_THROW(db.SetFile(std::string(101, 'f').c_str()), PARAMETER_KEY_TOO_LONG);
}

TEST_F(MdbTest, WriteReopenAndRead) {
  MDB reader;
  Select(reader, "orbit.mdb");
  // The file does not exist yet. The failed Open leaves the reader usable, and it is opened again
  // once the file is written.
  EXPECT_EQ(ThrownText([&] { reader.Open(8); }), "can not open mdb-file");
  EXPECT_FALSE(testsupport::fileExists(DataDir()));  // reading creates nothing

  {
    // The writer lives in a block of its own: it is opened a second time without a Close, and its
    // destruction has to finish the file before the text is compared.
    MDB db;
    Select(db, "orbit.mdb");
    db.Open(16);  // creates the directory and the file
    struct stat st;
    ASSERT_EQ(stat(DataDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    MDB_RECORD rec = db.GetRecordType();
    rec.key.SetFromText("+0001/12:00:00.000000");
    rec.items[0].SetFromText("7000000.0");
    rec.items[1].SetFromText("-1250.0");
    rec.items[2].SetFromText("3");
    db.Write(rec);
    EXPECT_EQ(ThrownText([&] { db.Rewind(); }), "MDB is opened for writing: can not rewind");
    EXPECT_EQ(ThrownText([&] { db.GotoRecord(rec.key, mdb_stop_exact); }),
              "MDB is opened for writing: can not search");
    db.Close();
    // Opening again for writing appends instead of overwriting.
    db.Open(16);
    rec.key.SetFromText("+0001/12:00:10.000000");
    rec.items[0].SetFromText("7000075.0");
    rec.items[1].SetFromText("-1240.0");
    rec.items[2].SetFromText("4");
    db.Write(rec);
  }
  EXPECT_EQ(testsupport::readFile(DataDir() + "/orbit.mdb"),
            "time : +0001/12:00:00.000000\n"
            "  x    :  7.0000000000000000e+06\n"
            "  y    : -1.2500000000000000e+03\n"
            "  n    : 3\n"
            "time : +0001/12:00:10.000000\n"
            "  x    :  7.0000750000000000e+06\n"
            "  y    : -1.2400000000000000e+03\n"
            "  n    : 4\n");

  reader.Open(8);
  // An open file alone is not enough: there is no current record before the first successful Read.
  EXPECT_EQ(ThrownText([&] { reader["x"]; }), "MDB[\"key\"](): no valid data available");
  ASSERT_TRUE(reader.Read());
  EXPECT_DOUBLE_EQ(reader["x"].value.real, 7000000.0);
  ASSERT_TRUE(reader.Read());
  EXPECT_EQ(reader["n"].value.integer, 4);
  // The reader stands behind the second record: -1 repeats it, -2 goes to the first, and the plain
  // Read that follows gives the second again.
  ASSERT_TRUE(reader.Read(-1));
  EXPECT_EQ(reader["n"].value.integer, 4);
  ASSERT_TRUE(reader.Read(-2));
  EXPECT_EQ(reader["n"].value.integer, 3);
  ASSERT_TRUE(reader.Read());
  EXPECT_FALSE(reader.Read());
  EXPECT_FALSE(reader.Read(0));
  reader.Rewind();
  ASSERT_TRUE(reader.Read());
  EXPECT_STREQ(reader["time"].met, "+0001/12:00:00.000000");
  EXPECT_EQ(ThrownText([&] { reader.Write(reader.GetRecordType()); }),
            "MDB is opened read only: can not write data record");
  EXPECT_EQ(ThrownText([&] { reader.CreateDirectory(); }), "MDB is opened read only: can not create directory");
  reader.Close();
  // The last record read outlives Close and can be fetched with GetCurrentRecord, while the lookup
  // through the database needs an open file.
  EXPECT_EQ(reader.GetCurrentRecord()["n"].value.integer, 3);
  EXPECT_EQ(ThrownText([&] { reader["n"]; }), "MDB[\"key\"](): no file open");
  EXPECT_EQ(ThrownText([&] { reader.Read(); }), "MDB::Read(): no file open");
  EXPECT_EQ(ThrownText([&] { reader.Rewind(); }), "MDB::Rewind(): no file open");
}

TEST_F(MdbTest, LastRecordWithoutLineEndIsRead) {
  WriteKeys({10, 20});
  std::string text = testsupport::readFile(DataDir() + "/keys.mdb");
  text.pop_back();
  testsupport::writeFile(DataDir() + "/keys.mdb", text);
  MDB db;
  Select(db, "keys.mdb");
  db.Open(8);
  int count = 0;
  while (db.Read()) ++count;
  EXPECT_EQ(count, 2);
  RECORD_ITEM search = Item("k", "20");
  // Finding 20 takes the reader to the end of the file, and it has to step back from there to
  // reach 10.
  db.GotoRecord(search, mdb_stop_before);
  EXPECT_EQ(db["k"].value.integer, 10);
}

// A file whose last line lost its line end (edited by hand, or cut short)
// gets that line end before the next record is appended.
TEST_F(MdbTest, AppendAfterALastLineWithoutLineEnd) {
  WriteKeys({10, 20, 30});
  const std::string file = DataDir() + "/keys.mdb";
  std::string text = testsupport::readFile(file);
  ASSERT_EQ(text.back(), '\n');
  text.pop_back();
  testsupport::writeFile(file, text);
  // The writer has to add the missing line end first; otherwise the new key would run on from the
  // value 3.5 on the last line.
  WriteKeys({40});
  EXPECT_EQ(testsupport::readFile(file), text + "\nk : 40\n  v :  4.5000000000000000e+00\n");

  MDB db;
  Select(db, "keys.mdb");
  db.Open(8);
  for (int k : {10, 20, 30, 40}) {
    ASSERT_TRUE(db.Read()) << k;
    EXPECT_EQ(db["k"].value.integer, k);
    EXPECT_DOUBLE_EQ(db["v"].value.real, k / 10 + 0.5);
  }
  EXPECT_FALSE(db.Read());
  db.Close();

  // An empty file gets no empty first line.
  testsupport::writeFile(file, "");
  WriteKeys({50});
  EXPECT_EQ(testsupport::readFile(file), "k : 50\n  v :  5.5000000000000000e+00\n");
}

TEST_F(MdbTest, SearchModes) {
  WriteKeys({10, 20, 30});
  MDB db;
  Select(db, "keys.mdb");
  db.Open(8);
  // The item compared need not be the key: v 3.1 lies 0.6 from 2.5 and 0.4 from 3.5, so nearest
  // gives key 30. A tie such as 15 goes to the earlier record, 10. An exact search for 25 fails
  // with the text of its mode because a larger value follows, while 35 lies behind the last record
  // and fails with the shorter text for exact and after.
  struct Case {
    const char* item;
    const char* value;
    int mode;
    int expected_key;  // 0: the text below is thrown
    const char* thrown;
  } cases[] = {
      {"k", "20", mdb_stop_exact, 20, ""},
      {"k", "20", mdb_stop_before, 10, ""},
      {"k", "20", mdb_stop_after, 30, ""},
      {"k", "20", mdb_stop_nearest, 20, ""},
      {"k", "14", mdb_stop_nearest, 10, ""},
      {"k", "16", mdb_stop_nearest, 20, ""},
      {"k", "15", mdb_stop_nearest, 10, ""},
      {"k", "15", 7, 20, ""},
      {"k", "25", mdb_stop_exact, 0, "MDB::GotoRecord( mdb_stop_exact ) : search_value not found"},
      {"k", "5", mdb_stop_before, 0,
       "MDB::GotoRecord( mdb_stop_before ) : you want me to give you the record before the first one"},
      {"k", "5", mdb_stop_nearest, 10, ""},
      {"k", "35", mdb_stop_nearest, 30, ""},
      {"k", "35", mdb_stop_exact, 0, "search_value not found"},
      {"k", "35", mdb_stop_after, 0, "search_value not found"},
      {"k", "30", mdb_stop_after, 0,
       "MDB::GotoRecord( mdb_stop_after ) : you want me to give you the record after the last one"},
      {"v", "2.5", mdb_stop_exact, 20, ""},
      {"v", "3.1", mdb_stop_nearest, 30, ""},
      {"w", "1", mdb_stop_exact, 0, "MDB: RECORD_ITEM: can not find key_name in record"},
  };
  // One reader runs all the cases, with failed searches in between, so the result of a search must
  // not depend on where the previous one ended.
  for (const Case& c : cases) {
    const RECORD_ITEM search = Item(c.item, c.value);
    // 0 is free to mark a refusal because the file holds no key 0.
    if (c.expected_key == 0) {
      EXPECT_EQ(ThrownText([&] { db.GotoRecord(search, c.mode); }), c.thrown) << c.item << " " << c.value;
      continue;
    }
    db.GotoRecord(search, c.mode);
    EXPECT_EQ(db["k"].value.integer, c.expected_key) << c.item << " " << c.value << " mode " << c.mode;
  }
  EXPECT_THROW(db.GotoRecord(Item("k", "1"), mdb_stop_invalid), ERROR_UNHANDLED_CASE);

  LogCapture log;
  db.GotoRecord(Item("k", "5"), mdb_stop_nearest);
  db.GotoRecord(Item("k", "35"), mdb_stop_nearest);
  EXPECT_TRUE(HasLineEndingWith(log, 
      "MDB::GotoRecord( mdb_stop_nearest ) : the value you searched for can be far away .. we are at the "
      "beginning of the data file therefore I give you the first record (its really the nearest!)"));
  EXPECT_TRUE(HasLineEndingWith(log, 
      "MDB::GotoRecord( mdb_stop_nearest ) : the value you searched for can be far away .. we reached the end "
      "of the data file therefore I give you the last record (its really the nearest!) "));
  // After a search the next reads go on from the record found.
  db.GotoRecord(Item("k", "20"), mdb_stop_exact);
  ASSERT_TRUE(db.Read());
  EXPECT_EQ(db["k"].value.integer, 30);
  // A search after the end of the file was reached scans it again.
  EXPECT_FALSE(db.Read());
  db.GotoRecord(Item("k", "10"), mdb_stop_exact);
  EXPECT_EQ(db["k"].value.integer, 10);
}

TEST_F(MdbTest, SearchOverTimesAndDuplicates) {
  {
    MDB db;
    Select(db, "utc.mdb");
    db.Open(16);
    MDB_RECORD rec = db.GetRecordType();
    const char* times[] = {"31-DEC-2016/23:59:59.000000", "31-DEC-2016/23:59:60.000000",
                           "01-JAN-2017/00:00:00.000000", "01-JAN-2017/00:00:00.000000"};
    // v is the index of the record, which tells the two equal keys apart.
    for (int i = 0; i < 4; ++i) {
      rec.key.SetFromText(times[i]);
      rec.items[0].SetFromText(std::to_string(i).c_str());
      db.Write(rec);
    }
  }
  MDB db;
  Select(db, "utc.mdb");
  db.Open(8);
  db.GotoRecord(Item("t", "31-DEC-2016/23:59:59.900000"), mdb_stop_nearest);
  EXPECT_EQ(db["v"].value.integer, 1);  // the leap second is 0.1 s away
  db.GotoRecord(Item("t", "01-JAN-2017/00:00:00.000000"), mdb_stop_exact);
  EXPECT_EQ(db["v"].value.integer, 2);  // the first of two equal keys
  // Before means before the first of the equal keys, so the leap second record comes back and not
  // the other duplicate.
  db.GotoRecord(Item("t", "01-JAN-2017/00:00:00.000000"), mdb_stop_before);
  EXPECT_EQ(db["v"].value.integer, 1);
}

TEST_F(MdbTest, MetKeysAndOneLineRecords) {
  {
    MDB db;
    Select(db, "orbit.mdb");
    db.Open(16);
    MDB_RECORD rec = db.GetRecordType();
    // The minus sign counts even with zero days: the keys are -10 s, 0 s and +10 s, with n as the
    // index.
    const char* times[] = {"-0000/00:00:10.000000", "+0000/00:00:00.000000", "+0000/00:00:10.000000"};
    for (int i = 0; i < 3; ++i) {
      rec.key.SetFromText(times[i]);
      rec.items[0].SetFromText("1.0");
      rec.items[1].SetFromText("2.0");
      rec.items[2].SetFromText(std::to_string(i).c_str());
      db.Write(rec);
    }
    MDB one;
    Select(one, "one.mdb");
    one.Open(16);
    MDB_RECORD k = one.GetRecordType();
    for (const char* v : {"10", "20", "30"}) {
      k.key.SetFromText(v);
      one.Write(k);
    }
  }
  MDB db;
  Select(db, "orbit.mdb");
  db.Open(8);
  // -4 s is 6 s from -10 s and 4 s from 0 s, so n is 1; for -6 s the distances are swapped and n
  // is 0.
  db.GotoRecord(Item("time", "-0000/00:00:04.000000"), mdb_stop_nearest);
  EXPECT_EQ(db["n"].value.integer, 1);
  db.GotoRecord(Item("time", "-0000/00:00:06.000000"), mdb_stop_nearest);
  EXPECT_EQ(db["n"].value.integer, 0);
  // No key equals -1 s. The first later one, 0 s, is passed over and the record behind it is
  // returned.
  db.GotoRecord(Item("time", "-0000/00:00:01.000000"), mdb_stop_after);
  EXPECT_EQ(db["n"].value.integer, 2);

  MDB one;
  Select(one, "one.mdb");
  one.Open(8);
  one.GotoRecord(Item("k", "21"), mdb_stop_nearest);
  EXPECT_EQ(one["k"].value.integer, 20);
  one.GotoRecord(Item("k", "20"), mdb_stop_before);
  EXPECT_EQ(one["k"].value.integer, 10);
  // After a search the reader stands right behind the record found, so -1 repeats it.
  ASSERT_TRUE(one.Read(-1));
  EXPECT_EQ(one["k"].value.integer, 10);
}

// Values that end up in the data file's path must be plain names.
TEST_F(MdbTest, PathComponentsAreChecked) {
  LogCapture log;
  // Each case spoils one part: a mission, channel or source number without a name, a root
  // containing "..", or a file name containing it.
  struct Case {
    std::string root;
    int mission, source, channel;
    const char* file;
  } cases[] = {
      {root_, 9, 1, 1, "keys.mdb"},        {root_, 2, 1, 5, "keys.mdb"},
      {root_, 2, 8, 1, "keys.mdb"},        {root_ + "/../x", 2, 1, 1, "keys.mdb"},
      {root_, 2, 1, 1, "../keys.mdb"},     {root_, 2, 1, 1, ".."},
  };
  for (const Case& c : cases) {
    MDB db;
    db.SetPath(c.root.c_str(), c.mission, 7, c.source, 12, 3, c.channel);
    // SetFile would fail first for a name such as "..", which has no definition in format.dat.
    // Flag and name are set directly so that Open itself has to refuse them.
    db.flags |= MDB::kFileSet;
    db.path_info.file = c.file;
    EXPECT_EQ(ThrownText([&] { db.Open(16); }), "MDB: invalid data file path") << c.root << " " << c.file;
    EXPECT_EQ(ThrownText([&] { db.Open(8); }), "MDB: invalid data file path");
  }
  // The refusal comes before the data directory is created, even in mode 16.
  EXPECT_FALSE(testsupport::fileExists(DataDir()));
  MDB db;
  EXPECT_EQ(ThrownText([&] { db.Open(8); }), "MDB::Open(): no path selected");
  db.SetPath(root_.c_str(), 2, 7, 1, 12, 3, 1);
  EXPECT_EQ(ThrownText([&] { db.Open(8); }), "MDB::Open(): no file selected");
}

TEST_F(MdbTest, MissingParentDirectoryIsReported) {
  MDB db;
  // SetUp made directories for mission 2 only, and Open creates just the lowest level.
  db.SetPathAndFile(root_.c_str(), 1, 7, 1, 12, 3, 1, "keys.mdb");
  EXPECT_EQ(ThrownText([&] { db.Open(16); }), "MDB: can not create directory");
}

}  // namespace
