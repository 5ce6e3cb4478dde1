// The map data base files: the token format, the table and entry list forms,
// loading with its messages, and saving that keeps the old files when a new
// one cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "carto/dbase/ascii_io.h"
#include "carto_test_util.h"
#include "save_signal.h"
#include "support/ending_signals.h"
#include "support/test_support.h"

using namespace testsupport;
using namespace cartotest;

namespace {

Record rec(std::initializer_list<std::pair<const char*, const char*>> entries) {
  Record r;
  for (const auto& e : entries) r.append(Entry(e.first, e.second));
  return r;
}

std::string writeRelation(const TempDir& d, Relation& rel) {
  const std::string path = d.file("table.dat");
  AsciiOfStream os(path.c_str());
  EXPECT_EQ(1, rel.write(os));
  os.close();
  return readFile(path);
}

TEST(MdbFiles, TableOfTwoRecordsIsSevenLines) {
  TempDir d;
  Relation rel;
  rel.setPrimaryKey("Ellipsoid Name");
  rel.addRecord(rec({{"Ellipsoid Name", "WGS84"}, {"Semimajor Axis", "6378137"}}));
  rel.addRecord(rec({{"Ellipsoid Name", "Bessel"}, {"Semimajor Axis", "6377397.155"}}));
  EXPECT_EQ(writeRelation(d, rel),
            "[Ellipsoid Name]|\n"
            "{Ellipsoid Name}{WGS84}\n"
            "{Semimajor Axis}{6378137}\n"
            "|\n"
            "{Ellipsoid Name}{Bessel}\n"
            "{Semimajor Axis}{6377397.155}\n"
            "|\n");

  AsciiIfStream is(d.file("table.dat").c_str());
  Relation back;
  ASSERT_EQ(1, back.read(is));
  EXPECT_EQ("Ellipsoid Name", str(back.getPrimaryKey()));
  EXPECT_EQ("", str(back.name())) << "names are not stored in the files";
  ASSERT_EQ(2, back.getSize());
  std::ostringstream a, b;
  rel.print(a);
  back.print(b);
  EXPECT_EQ(a.str(), b.str());

  Relation empty;
  empty.setPrimaryKey("MapSet Name");
  EXPECT_EQ(writeRelation(d, empty), "[MapSet Name]|\n");
  AsciiIfStream keyOnly(d.file("table.dat").c_str());
  Relation k;
  k.read(keyOnly);
  EXPECT_EQ(0, k.getSize());
  EXPECT_EQ("MapSet Name", str(k.getPrimaryKey()));
}

TEST(MdbFiles, ValuesReadBackUnchanged) {
  // Each value alone in a record, its file text, and the text read back.
  struct Case {
    const char* value;
    const char* written;
  };
  const Case cases[] = {
      {"a{b}", "{v}{a\\{b\\}}\n"},
      {"|", "{v}{|}\n"},                          // a break inside a token is data
      {"", "{v}{}\n"},
      {"C:\\data\\", "{v}{C:\\\\data\\\\}\n"},    // a final backslash must not escape the brace
      {"\\{", "{v}{\\\\\\{}\n"},
      {"12:30:15.5E", "{v}{12:30:15.5E}\n"},
  };
  TempDir d;
  for (const Case& c : cases) {
    Relation rel;
    rel.setPrimaryKey("k");
    rel.addRecord(rec({{"v", c.value}, {"next", "1"}}));
    const std::string text = writeRelation(d, rel);
    EXPECT_EQ(text, std::string("[k]|\n") + c.written + "{next}{1}\n|\n") << c.value;
    AsciiIfStream is(d.file("table.dat").c_str());
    Relation back;
    back.read(is);
    ASSERT_EQ(1, back.getSize()) << c.value;
    back.resetCurrent();
    Record* r = back.currentRecord();
    ASSERT_TRUE(r->moveToAttribute("v"));
    EXPECT_EQ(c.value, str(r->getCurrent().value));
    EXPECT_TRUE(r->moveToAttribute("next")) << c.value << ": the following entry survives";
  }
}

TEST(MdbFiles, ForgivingReader) {
  TempDir d;
  // Stray text between tokens, an empty attribute ending its record, an
  // escaped brace outside a token, and a last record without its break.
  writeFile(d.file("t.dat"),
            "[Key]| stray\n"
            "{a}{1} junk {b}{2}\n"
            "|\n"
            "{c}{3}\n{}{4}\n{d}{5}\n"
            "|\n"
            "\\{x}{e}{6}\n"
            "{f}{7}\n");
  AsciiIfStream is(d.file("t.dat").c_str());
  Relation rel;
  rel.read(is);
  std::ostringstream os;
  rel.print(os);
  EXPECT_EQ(os.str(),
            "RELATION:\n"
            "EntryList:\na = 1\nb = 2\n"
            "EntryList:\nc = 3\n"
            "EntryList:\ne = 6\nf = 7\n");

  writeFile(d.file("u.dat"), "[Key]|\n{}{1}\n|\n{a}{2}\n|\n");
  AsciiIfStream u(d.file("u.dat").c_str());
  Relation first;
  first.read(u);
  EXPECT_EQ(0, first.getSize()) << "an empty first attribute ends the whole table";

  // An unterminated token ends at the end of the file.
  writeFile(d.file("v.dat"), "{a}{tail");
  AsciiIfStream v(d.file("v.dat").c_str());
  EntryList l;
  EXPECT_EQ(1, l.read(v));
  ASSERT_TRUE(l.moveToAttribute("a"));
  EXPECT_EQ("tail", str(l.getCurrent().value));
  EXPECT_EQ(0, l.read(v)) << "silently at end of file";

  AsciiIfStream none;
  CaptureErr err;
  EXPECT_EQ(0, l.read(none));
  AsciiOfStream closed;
  EXPECT_EQ(0, l.write(closed));
  Relation r;
  EXPECT_EQ(0, r.read(none));
  EXPECT_EQ(0, r.write(closed));
  EXPECT_EQ(err.text(),
            "ERROR: EntryList::read(): AsciiIfStream NOT Open\n"
            "ERROR: EntryList::write(): AsciiOfStream NOT Open\n"
            "ERROR: Relation::read(): AsciiIfStream is NOT open!\n"
            "ERROR: Relation::write(): AsciiOfStream is NOT open!\n");
  EXPECT_EQ(1, AsciiIfStream().exists(d.file("t.dat").c_str()));
  EXPECT_EQ(0, AsciiIfStream().exists(d.file("missing").c_str()));
}

TEST(MdbData, MissingFilesAndDirectoryWithoutSlash) {
  TempDir d;
  mkdir(d.file("data").c_str(), 0755);
  const std::string dir = d.file("data");
  MdbPath env(dir.c_str());
  MDBData mdb;
  CaptureErr err;
  mdb.load();
  std::string expected;
  const char* msgs[][2] = {{"Ellipsoid-data", "ell.dat"},
                           {"Mapset-data", "mapset.dat"},
                           {"ProjectionConstants-data", "projc.dat"},
                           {"Datumshift-data", "shift.dat"},
                           {"Type-config data", "type.config"}};
  for (const auto& m : msgs)
    expected += std::string("Could not open ") + m[0] + "\nI was looking in '" + dir + m[1] +
                "'\nIs your variable 'MDBPATH' set correct?\n";
  EXPECT_EQ(err.text(), expected) << "the file names run on from the directory name";
  EXPECT_EQ(0, mdb.ell_data->getSize());
  EXPECT_TRUE(mdb.type_config->isEmpty());
}

TEST(MdbData, UnsetPathUsesKgtMdbBelowWorkingDirectory) {
  TempDir d;
  mkdir(d.file("kgt").c_str(), 0755);
  mkdir(d.file("kgt/mdb").c_str(), 0755);
  writeFile(d.file("kgt/mdb/ell.dat"), "[Ellipsoid Name]|\n{Ellipsoid Name}{WGS84}\n|\n");
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, chdir(d.path().c_str()));
  {
    MdbPath env(nullptr);
    MDBData mdb;
    CaptureErr err;
    mdb.load();
    EXPECT_EQ(1, mdb.ell_data->getSize());
    ASSERT_NE(nullptr, std::getenv("MDBPATH"));
    EXPECT_STREQ("kgt/mdb/", std::getenv("MDBPATH")) << "the variable stays set";
  }
  ASSERT_EQ(0, chdir(cwd));
}

// Five files in a directory of its own, and the directory path with "/".
std::string copyDefault(const TempDir& d, const char* name) {
  const std::string dir = d.file(name) + "/";
  mkdir(dir.c_str(), 0755);
  for (const char* f : {"ell.dat", "mapset.dat", "projc.dat", "shift.dat", "type.config"})
    writeFile(dir + f, readFile(sourceDir() + "/carto/mdb/" + f));
  return dir;
}

TEST(MdbData, LoadAndSaveIntoEmptyDirectoryGivesIdenticalBytes) {
  TempDir d;
  MDBData src;
  {
    MdbPath env((sourceDir() + "/carto/mdb/").c_str());
    src.load();
  }
  ASSERT_EQ(61, src.mapset_data->getSize());
  const std::string empty = d.file("empty") + "/";
  mkdir(empty.c_str(), 0755);
  MdbPath env(empty.c_str());
  MDBData dst;
  {
    CaptureErr quiet;
    dst.load();
  }
  dst.ell_data->copy(*src.ell_data);
  dst.proj_data->copy(*src.proj_data);
  dst.datumshift_data->copy(*src.datumshift_data);
  dst.mapset_data->copy(*src.mapset_data);
  *dst.type_config = *src.type_config;
  CaptureErr err;
  dst.save();
  EXPECT_EQ(err.text(), "");
  for (const char* f : {"ell.dat", "mapset.dat", "projc.dat", "shift.dat", "type.config"})
    EXPECT_EQ(readFile(empty + f), readFile(sourceDir() + "/carto/mdb/" + f)) << f;
}

TEST(MdbData, SaveKeepsOldFilesItCannotReplace) {
  TempDir d;
  const std::string dir = copyDefault(d, "mdb");
  // mapset.dat is a directory: nothing can be renamed over it. ell.dat is a
  // link, which must keep pointing at the rewritten file.
  std::remove((dir + "mapset.dat").c_str());
  mkdir((dir + "mapset.dat").c_str(), 0755);
  writeFile(d.file("real_ell.dat"), readFile(dir + "ell.dat"));
  std::remove((dir + "ell.dat").c_str());
  ASSERT_EQ(0, symlink(d.file("real_ell.dat").c_str(), (dir + "ell.dat").c_str()));

  MdbPath env(dir.c_str());
  MDBData mdb;
  {
    CaptureErr quiet;
    mdb.load();
  }
  Record r;
  r.append(Entry("Ellipsoid Name", "Krassowsky"));
  mdb.ell_data->addRecord(r);
  mdb.datumshift_data->clear();
  CaptureErr err;
  mdb.save();
  EXPECT_EQ(err.text(), "ERROR: Could not open file: mapset.dat in directory: " + dir + "\n");
  struct stat st;
  ASSERT_EQ(0, lstat((dir + "ell.dat").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(std::string::npos, readFile(d.file("real_ell.dat")).find("{Ellipsoid Name}{Krassowsky}\n|\n"));
  EXPECT_EQ(readFile(dir + "shift.dat"), "[]|\n") << "a cleared table is written with its empty key";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 5) << "no temporary file is left";
}

TEST(MdbData, SaveBeforeLoadWritesNothing) {
  TempDir d;
  MdbPath env((d.path() + "/").c_str());
  MDBData mdb;
  CaptureErr err;
  mdb.save();
  EXPECT_EQ(err.text(), "ERROR: MDBData::save(): no data base has been loaded, nothing written\n");
  EXPECT_TRUE(std::filesystem::is_empty(d.path()));
}

}  // namespace

namespace {

TEST(MdbGenerator, RewritesTheCheckedInFilesUnchanged) {
  TempDir d;
  RunResult r = run({program("mdbgen"), d.path()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* f : {"ell.dat", "mapset.dat", "projc.dat", "shift.dat", "type.config"})
    EXPECT_EQ(readFile(d.file(f)), readFile(sourceDir() + "/carto/mdb/" + f)) << f;
  // Run again over its own output: loading it must not double the records.
  r = run({program("mdbgen"), d.path() + "/"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(d.file("mapset.dat")), readFile(sourceDir() + "/carto/mdb/mapset.dat"));
}

// A directory it cannot write into: every file is named on the error output
// and the run fails, so that a script does not go on without a data base.
TEST(MdbGenerator, AnUnwritableDirectoryFailsTheRun) {
  TempDir d;
  writeFile(d.file("plain"), "a file, no directory");
  for (const std::string& dir : {d.file("missing/mdb"), d.file("plain")}) {
    RunResult r = run({program("mdbgen"), dir});
    EXPECT_NE(r.exitCode, 0) << dir;
    EXPECT_EQ(r.signal, 0) << dir;
    for (const char* f : {"ell.dat", "mapset.dat", "projc.dat", "shift.dat", "type.config"})
      EXPECT_NE(r.err.find(std::string("ERROR: Could not open file: ") + f + " in directory: " + dir + "/\n"),
                std::string::npos)
          << r.err;
  }
  EXPECT_EQ(readFile(d.file("plain")), "a file, no directory");
}

// A signal while mdbgen saves leaves the data base as it was or the whole
// new one, and no temporary file: stopped right after a temporary file was
// made it leaves the earlier files; stopped at one of the five renames (they
// follow all writes and wait for none) it leaves the new ones; a signal the
// caller ignored ends nothing.
TEST(MdbGenerator, ASignalDuringTheSaveLeavesOneWholeDataBase) {
  testsupport::defaultEndingSignals();
  const struct {
    Stop stop;  // where relative to the directory
    int sig;
    bool ignored;
    bool earlier;  // the earlier files stay
  } cases[] = {
      {{"IQOV_STALL_OPEN", "ell.dat.tmp"}, SIGTERM, false, true},
      {{"IQOV_STALL_OPEN", "type.config.tmp"}, SIGINT, false, true},
      {{"IQOV_STALL_OPEN", "projc.dat.tmp"}, SIGXFSZ, false, true},
      {{"IQOV_STALL_OPEN", "shift.dat.tmp"}, SIGPIPE, false, true},
      {{"IQOV_STALL_RENAME", "1"}, SIGHUP, false, false},
      {{"IQOV_STALL_RENAME", "3"}, SIGQUIT, false, false},
      {{"IQOV_STALL_RENAME", "a5"}, SIGPIPE, false, false},
      {{"IQOV_STALL_OPEN", "mapset.dat.tmp"}, SIGTERM, true, false},
  };
  for (const auto& c : cases) {
    testsupport::defaultLimitSignals();
    TempDir d;
    const std::string dir = d.file("mdb") + "/";
    mkdir(dir.c_str(), 0755);
    for (const std::string& f : mdbFiles()) writeFile(dir + f, "[earlier " + f + "]|\n");
    const std::string what = c.stop.setting + " " + c.stop.where + " " + std::to_string(c.sig);
    Stop stop = c.stop;
    stop.where = stop.setting == "IQOV_STALL_OPEN" ? dir + stop.where : stop.where + ":" + dir;
    RunResult r;
    const bool stopped = signalledWhenStopped(
        [&](const std::vector<std::string>& env) {
          RunOptions o;
          o.env = env;
          if (c.ignored) o.ignoredSignals = {c.sig};
          return run({program("mdbgen"), dir}, o);
        },
        stop, d.file("stopped"), c.sig, r);
    EXPECT_TRUE(stopped) << what;
    if (c.ignored) {
      EXPECT_EQ(r.exitCode, 0) << what << r.err;
    } else {
      EXPECT_EQ(r.signal, c.sig) << what << ": " << r.exitCode << r.err;
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, mdbFiles()) << what;
    for (const std::string& f : mdbFiles()) {
      if (!fileExists(dir + f)) continue;
      // Compared whole, not shown: the new files are long.
      const std::string expected = c.earlier ? "[earlier " + f + "]|\n" : readFile(sourceDir() + "/carto/mdb/" + f);
      EXPECT_TRUE(readFile(dir + f) == expected) << what << ": " << f << (c.earlier ? " is no longer the earlier file" : " is not the new file");
    }
  }
}

}  // namespace
