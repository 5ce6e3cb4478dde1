// lissomarParseInput, the older parser kept beside the run's own: the same
// options, its own refusals of the ASCII, LAN and TIFF formats.
#include "lissomar.h"

#include "dem/lib/log_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds the words and a main-style argument vector over them. The pointers lead into the strings
// of this very object, so it must not be copied, nor its words changed, once built.
struct Argv {
  explicit Argv(std::vector<std::string> a) : words(std::move(a)) {
    for (std::string& w : words) ptrs.push_back(&w[0]);
    // argv[argc] is null as in main; argc() counts only the words, so two words give 2 and three
    // pointers.
    ptrs.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words.size()); }
  char** argv() { return ptrs.data(); }
  std::vector<std::string> words;
  std::vector<char*> ptrs;
};

// Each call starts from fresh initArgs defaults, so no option carries over between cases. The
// words die with v on return, and the tests compare only number fields of the result.
ARGS parsed(std::vector<std::string> words) {
  ARGS a;
  initArgs(&a);
  Argv v(std::move(words));
  lissomarParseInput(v.argc(), v.argv(), &a);
  return a;
}

TEST(LissomarParseInput, OptionsAsTheRunReadsThem) {
  // The -9 after -i is read as its value despite the leading dash.
  ARGS a = parsed({"lissomar", "in", "-w", "1", "2", "3.5", "4", "-p", "-i", "-9", "-c", "32", "-f", "d", "-f", "7",
                   "-lsl", "3", "-little", "out"});
  EXPECT_EQ(a.window_sel, 1);
  EXPECT_EQ(a.sel_v3, 3.5);
  EXPECT_EQ(a.map_coords, 1);
  EXPECT_EQ(a.in_inval_given, 1);
  EXPECT_EQ(a.in_inval, -9);
  EXPECT_EQ(a.out_depth, 32);
  EXPECT_EQ(a.out_type, 7);  // a second -f reads a number
  EXPECT_EQ(a.lsl, 3);
  EXPECT_EQ(a.write_big_endian, 0);
  EXPECT_EQ(parsed({"lissomar", "in", "-f", "g", "out"}).out_type, kOutGeoTiff);
  EXPECT_EQ(parsed({"lissomar", "in", "-f", "dted", "out"}).out_type, kOutDted);
  EXPECT_EQ(parsed({"lissomar", "in", "-d", "5", "out"}).band, 1);  // other bands count as 1
}

TEST(LissomarParseInputDeathTest, Refusals) {
  setPidName("lissomar");
  const struct {
    std::vector<std::string> words;
    const char* msg;
  } cases[] = {
      {{"lissomar", "in"}, "wrong usage - please type lissomar to find out correct usage"},
      {{"lissomar", "in", "-f", "a", "out"}, "Export to ASCII currently not implemented"},
      {{"lissomar", "in", "-f", "l", "out"}, "Export to ERDAS LAN format currently not implemented"},
      {{"lissomar", "in", "-f", "t", "out"}, "Export to TIFF currently not implemented"},
      {{"lissomar", "in", "-a", "1", "out"}, " option -a needs 4 parameters"},
  };
  // Each refusal ends the process, so EXPECT_EXIT runs it in a child and the loop goes on. The
  // message is a pattern searched for in stderr: special characters in a new one need escaping.
  for (const auto& c : cases) EXPECT_EXIT(parsed(c.words), testing::ExitedWithCode(255), c.msg) << c.msg;
  EXPECT_EXIT(parsed({"lissomar"}), testing::ExitedWithCode(255), "");
}

}  // namespace
