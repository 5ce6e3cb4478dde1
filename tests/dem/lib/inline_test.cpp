// The sibling tool starts: the command line each builder echoes, the
// arguments the started program gets (recorded by a stand-in on PATH), and
// the status it returns.
#include "dem/lib/inline.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace testsupport;

namespace {

// Stand-ins for the tools in a directory put first on PATH: each writes its
// name and arguments, one a line, to the file $INLINE_RECORD and exits with
// $INLINE_EXIT.
class StandIns {
public:
  // The old PATH is saved before anything is changed, because setenv below replaces it for the
  // whole test process; an unset PATH counts as empty.
  StandIns() : path_(getenv("PATH") ? getenv("PATH") : "") {
    // mv and rm are replaced as well, so while an object of this class lives, mvInline and
    // rmInline move and delete nothing.
    for (const char* tool : {"lissomar", "tolkavar", "nivorel", "gravumo", "corvinda", "mv", "rm"}) {
      const std::string f = dir_.file(tool);
      // printf repeats its format for each argument, so a name with blanks such as "a b" stays on
      // one line. The > empties the record first, which leaves only the last start in it.
      writeFile(f, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$INLINE_RECORD\"\nexit ${INLINE_EXIT:-0}\n");
      // Without the execute bit the PATH search would pass over the script and find a real tool.
      chmod(f.c_str(), 0755);
    }
    setenv("PATH", (dir_.path() + ":" + path_).c_str(), 1);
    setenv("INLINE_RECORD", dir_.file("record").c_str(), 1);
    setenv("INLINE_EXIT", "0", 1);
  }
  // The environment outlives the test, so it is put back here. This also undoes a PATH that the
  // test itself set, and lets RealFileCommands reach the real mv and rm.
  ~StandIns() {
    setenv("PATH", path_.c_str(), 1);
    unsetenv("INLINE_RECORD");
    unsetenv("INLINE_EXIT");
  }
  // The arguments of the last start, the program's base name first.
  std::vector<std::string> argv() const {
    std::vector<std::string> a;
    std::istringstream in(readFile(dir_.file("record")));
    for (std::string line; std::getline(in, line);) a.push_back(line);
    // The script records its $0 with the directory, which changes from run to run. With no slash
    // rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    if (!a.empty()) a[0] = a[0].substr(a[0].rfind('/') + 1);
    return a;
  }

private:
  TempDir dir_;
  std::string path_;
};

// Runs of blanks count as one separator, so the padding of an echoed "  3.0000000000" is dropped
// and the bare number is compared with the argument.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> w;
  std::istringstream in(text);
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

struct Case {
  const char* name;
  std::function<int()> call;
  std::string echo;                // printed, line end included
  // A list of its own is needed where the words do not give the arguments: "mv a b -c" would split
  // the name "a b", and the program gets "--" and "./-c", which the echo does not show.
  std::vector<std::string> argv;   // empty: the words of the echo
};

std::vector<Case> cases() {
  // Static, because the calls run after this function has returned and still use these arrays.
  static char a[] = "a", b[] = "b";
  static char* two[] = {a, b};
  static char n1[] = "x 1.ras", n2[] = "-y.ras", n3[] = "z";
  static char* names[] = {n1, n2, n3};
  return {
      {"lissomar format g",
       [] { return lissomarInline("in.ras", "out.tif", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, "g", 0); },
       "      lissomar in.ras -lsl 0 -f g out.tif\n",
       {}},
      {"lissomar map coordinates of choice 0",
       [] { return lissomarInline("in", "out", 1, 2, 0, 0, 1, 0, 7.5, 46, 8.25, 45, 1, -1, 1, 0, 0, 1, 1, 3, 1, 2, 1, 8, 0, "", 1); },
       "      lissomar in -lsl 2 -p -w   7.5000000000  46.0000000000   8.2500000000  45.0000000000 -i -1.000000 "
       "-o 0.000000 -l -u 3 -d 2 -c 8 -g out\n",
       {}},
      {"lissomar area and subset",
       [] { return lissomarInline("in", "out", 1, 0, 1, 1, 0, 1, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", 0); },
       "      lissomar in -lsl 0 -a -s   1.0000000000   2.0000000000   3.0000000000   4.0000000000 out\n",
       {}},
      {"tolkavar synthetic HEM",
       [] {
         // The float 0.02f is slightly below 0.02; six decimals round it to the 0.020000 expected
         // here.
         return tolkavarInline("dem", "hem", 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, 0, nullptr, 0, 0, 0, 0, 0, 1, 8, 0, 0.02f, 0, 0, 0, 0, 0, 0, 1, 0, 1, 101);
       },
       "      tolkavar dem -lsl 0 -o 0.000000 -h 8.000000 0.000000 0.020000 -b -f 101 hem\n",
       {}},
      {"tolkavar -m and -r share the interval, -a as a real number",
       [] {
         // The pair -32766 and 32767 is passed once and echoed once, after -r and its 1.000000,
         // while -m stands bare. The other values are mostly different numbers, so that two
         // arguments in the wrong order show in the text.
         return tolkavarInline("in", "out", 1, 0, 1, -9, 0, 0, 1, 2, 3, 1, 4, 5, 6, 1, 7, 8, 1, 5, 1, 9, 10, 1, 11,
                               12, 1, 13, 1, "pairs.txt", 1, 1, 1, -32766, 32767, 0, 0, 0, 0, 1, 1, 1, 2, 3, 4, 0, 0,
                               0, 0);
       },
       "      tolkavar in -lsl 0 -i -9.000000 -s 2.000000 3.000000 -q 4.000000 5.000000 6.000000 -t 7.000000 "
       "8.000000 -a 5.000000 -v 9.000000 10.000000 -n 11.000000 12.000000 -x 13.000000 -N pairs.txt -m -r "
       "1.000000 -32766.000000 32767.000000 -w -p   1.0000000000   2.0000000000   3.0000000000   4.0000000000 out\n",
       {}},
      {"nivorel height",
       [] { return nivorelInline("dem", "geoid", "out", 1, 0, 1, 12.5f, 1, 1, -1, 1, -2, 1); },
       "      nivorel dem geoid -lsl 0 -h 12.500000 -g -i -1.000000 -o -2.000000 -f out\n",
       {}},
      {"gravumo common grid",
       [] {
         // A flag before the value decides whether an option appears, not the value: 1, 0 gives
         // "-o 0.000000", while 0, 0 leaves out -i.
         return gravumoInline("in", "out", 1, 0, 1, "VIZ_GEO_________", "SE", 3.0, 3.0, 1, 0, 0, 7.5, 46.5, 8.5, 45.5,
                              1, "NN", 0, 0, 0, 0, 0, 1, 0, 1, 0);
       },
       "      gravumo in -lsl 0 -d VIZ_GEO_________ SE   3.0000000000   3.0000000000 -a   7.5000000000  "
       "46.5000000000   8.5000000000  45.5000000000 -m NN -o 0.000000 -f out\n",
       {}},
      {"gravumo spacings as texts, pixel window",
       [] {
         // The spacings "25" and "12.5" are strings here and doubles in the case above; both forms
         // must come out with ten decimals, in a field of the same width.
         return gravumoInline("in", "out", 1, 3, 1, "VIZ_TM__UT32", "ME", "25", "12.5", 0, 0, 1, 0, 0, 99, 49, 0, "",
                              1, 10, 1, 1, -32767, 0, 0, 0, 1);
       },
       "      gravumo in -lsl 3 -d VIZ_TM__UT32 ME  25.0000000000  12.5000000000 -p -w   0.0000000000   "
       "0.0000000000  99.0000000000  49.0000000000 -h 10.000000 -e -i -32767.000000 -x out\n",
       {}},
      {"corvinda two inputs",
       [] { return corvindaInline(2, two, "m", 1, 0, 1, 1, 101, 0, 0, 0, 0, 0, 0, 0); },
       "      corvinda a b -lsl 0 -x -n -f 101 m\n",
       {}},
      {"corvinda area",
       [] { return corvindaInline(1, two, "m", 1, 0, 0, 0, 100, 1, 0, 1, 7, 46, 8, 45); },
       "      corvinda a -lsl 0 -f 100 -o 0.000000 -w   7.0000000000  46.0000000000   8.0000000000  45.0000000000 m\n",
       {}},
      {"mv: names one word each, -- before them",
       [] { return mvInline("a b", "-c", 3); },
       "        mv a b -c\n",
       {"mv", "--", "a b", "./-c"}},
      {"rm of a list",
       [] { return rmInline(3, names, 3); },
       "        rm -f x 1.ras -y.ras z \n",
       {"rm", "-f", "--", "x 1.ras", "./-y.ras", "z"}},
  };
}

TEST(Inline, EchoedTextsAndArguments) {
  StandIns s;
  for (const Case& c : cases()) {
    testing::internal::CaptureStdout();
    // EXPECT, not ASSERT: leaving the test here would keep the capture open, and the remaining
    // cases would not run.
    EXPECT_EQ(c.call(), 0) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.echo) << c.name;
    EXPECT_EQ(s.argv(), c.argv.empty() ? words(c.echo) : c.argv) << c.name;
  }
}

TEST(Inline, QuietLevelsPrintNothing) {
  StandIns s;
  char a[] = "a";
  char* one[] = {a};
  testing::internal::CaptureStdout();
  EXPECT_EQ(lissomarInline("in", "out", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, "g", 0), 0);
  EXPECT_EQ(corvindaInline(1, one, "m", 0, 1, 1, 1, 100, 0, 0, 0, 0, 0, 0, 0), 0);
  // mv and rm are still silent at level 2, whereas the tool builders already echo at level 1; the
  // table above uses 3 for these two.
  EXPECT_EQ(mvInline("a", "b", 2), 0);
  EXPECT_EQ(rmInline(1, one, 2), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Silence must not mean that nothing ran: the record shows the last of the four starts.
  EXPECT_EQ(s.argv(), (std::vector<std::string>{"rm", "-f", "--", "a"}));
}

TEST(Inline, StatusOfTheTool) {
  StandIns s;
  setenv("INLINE_EXIT", "3", 1);
  EXPECT_EQ(nivorelInline("a", "b", "c", 0, 0, 0, 0, 1, 0, 0, 0, 0, 0), 3);
  EXPECT_EQ(mvInline("a", "b", 0), 3);
  // A tool that could not be started fails as a shell would report it.
  setenv("PATH", "/nonexistent-iqov", 1);
  EXPECT_EQ(gravumoInline("a", "b", 0, 0, 0, "", "", 1.0, 1.0, 0, 0, 0, 0, 0, 0, 0, 0, "", 0, 0, 0, 0, 0, 0, 0, 0, 0),
            127);
}

TEST(Inline, RealFileCommands) {
  TempDir d;
  // Quotes, blanks, a semicolon and $( ) mean something to a shell; the name reaches mv whole only
  // as a single uninterpreted argument.
  const std::string from = d.file("it's a \"file\"; $(touch canary)"), to = d.file("-moved");
  writeFile(from, "x");
  EXPECT_EQ(mvInline(from.c_str(), to.c_str(), 0), 0);
  EXPECT_TRUE(fileExists(to));
  EXPECT_FALSE(fileExists(from));
  // The list points into the buffer of "to", which must stay alive and unchanged for both rm
  // calls.
  char* names[] = {const_cast<char*>(to.c_str())};
  EXPECT_EQ(rmInline(1, names, 0), 0);
  EXPECT_FALSE(fileExists(to));
  // Gone already: rm -f does not mind.
  EXPECT_EQ(rmInline(1, names, 0), 0);
  // The source does not exist, so mv's own failure status 1 has to come back through the builder.
  EXPECT_EQ(mvInline(d.file("missing").c_str(), to.c_str(), 0), 1);
  EXPECT_FALSE(fileExists(d.file("canary")));
}

TEST(Inline, CorvindaStub) {
  testing::internal::CaptureStdout();
  // Calls the function itself rather than corvindaInline, which starts the program; it must print
  // its message and return 1, not a success status.
  EXPECT_EQ(corvinda(ARGSMOS{}), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not implemented yet\n");
}

}  // namespace
