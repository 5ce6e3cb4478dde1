/*
 * Checks how a program's description of itself is filled and printed. The constructor and Set
 * reduce version-control keyword texts to a bare version and an ISO date and take the start time
 * from the clock. The log header and the one-line version text are then built from these fields.
 * Making a header also writes two process id files into the current directory, so that test moves
 * into a temporary one first.
 */
#include "base/frame/program_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "base/types/errors.h"
#include "support/test_support.h"

using testsupport::readFile;
using testsupport::TempDir;

namespace {

std::string Text(const STRING& s) { return s.data; }

TEST(ProgramInfo, KeywordTexts) {
  EXPECT_EQ(Text(RevisionFromKeyword("$Revision: 1.7 $")), "1.7");
  EXPECT_EQ(Text(RevisionFromKeyword("$Revision: 12 $")), "12");
  EXPECT_EQ(Text(DateFromKeyword("$Date: 2016/12/09 17:33:09 $")), "2016-12-09T17:33:09");
  EXPECT_EQ(Text(DateFromKeyword("$Date: 2020/01/29 15:03:09 $")), "2020-01-29T15:03:09");
  // A text without the colon and value is refused, as is the date below, which has a year only.
  EXPECT_THROW(RevisionFromKeyword("$Rev$"), ERROR_ARGUMENT);
  EXPECT_THROW(DateFromKeyword("$Date: 2020 $"), ERROR_ARGUMENT);
}

TEST(ProgramInfo, FillingConstructor) {
  // Taken before the construction, this gives a lower bound for a start time that the test cannot
  // know exactly.
  LOG_TIME before;
  PROGRAM_INFO info("17", "Phase simulation", "0.0.15", "$Date: 2020/01/29 15:03:09 $",
                    "volfrin.v0.0.15.linux.gcc_64bit.default.20200129150309", "");
  EXPECT_EQ(Text(info.name), "17");
  EXPECT_EQ(Text(info.version), "0.0.15");
  EXPECT_EQ(Text(info.date), "2020-01-29T15:03:09");
  EXPECT_GE(info.start, before.GetTime());
  // Until a run is ended its end equals its start, and the execution time is 0.
  EXPECT_EQ(Text(info.start_text), Text(info.end_text));
  EXPECT_EQ(info.execution, 0.0);
  // Only a keyword text is reduced, here to "3.1"; a plain version such as "0.0.15" is taken as it
  // stands, and an empty one stays empty.
  EXPECT_EQ(Text(PROGRAM_INFO("a", "b", "$Revision: 3.1 $", "$Date: 2020/01/29 15:03:09 $", "", "")
                     .version),
            "3.1");
  EXPECT_EQ(Text(PROGRAM_INFO("a", "b", "", "$Date: 2020/01/29 15:03:09 $", "", "").version), "");

  PROGRAM_INFO set;
  set.Set("17", "Phase simulation", "$Revision: 2.4 $", "$Date: 2020/01/29 15:03:09 $", "full",
          "A");
  EXPECT_EQ(Text(set.name), "17");
  EXPECT_EQ(Text(set.description), "Phase simulation");
  EXPECT_EQ(Text(set.version), "2.4");
  EXPECT_EQ(Text(set.date), "2020-01-29T15:03:09");
  EXPECT_EQ(Text(set.full_version), "full");
  EXPECT_EQ(Text(set.title_prefix), "A");
  EXPECT_GE(set.start, before.GetTime());
  EXPECT_EQ(Text(set.start_text), Text(set.end_text));

  PROGRAM_INFO copy;
  copy = info;
  EXPECT_EQ(Text(copy.description), "Phase simulation");
  // This compares the pointers, not the texts: the assignment has to give the copy a buffer of its
  // own.
  EXPECT_NE(copy.description.data, info.description.data);
}

TEST(ProgramInfo, LogHeaderAndProcessIdFiles) {
  TempDir dir;
  char kept[4096];
  // The current directory belongs to the whole process, so it is noted here and restored before
  // the results are checked.
  ASSERT_NE(getcwd(kept, sizeof kept), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  PROGRAM_INFO info("x", "B", "1.0", "$Date: 2020/01/29 15:03:09 $", "full", "A");
  // The caller owns the returned header, so it goes into a unique_ptr; the later reset deletes it
  // when the second one takes its place.
  std::unique_ptr<LOG_HEADER> header(info.MakeLogHeader("gcc_64bit", "pcf.x"));
  std::string current = readFile(dir.file("current_process.pid"));
  std::string parent = readFile(dir.file("parent_process.pid"));
  ASSERT_EQ(chdir(kept), 0);
  EXPECT_EQ(header->title, "A B");
  EXPECT_EQ(header->version, "1.0");
  EXPECT_EQ(header->compile_date, "2020-01-29T15:03:09");
  EXPECT_EQ(header->compiled_by, "gcc_64bit");
  EXPECT_EQ(header->configuration_file, "pcf.x");
  EXPECT_EQ(header->full_version, "full");
  EXPECT_EQ(current, std::to_string(getpid()) + "\n");
  EXPECT_EQ(parent, std::to_string(getppid()) + "\n");

  // The title is prefix, space and description. With an empty prefix the space has to go too,
  // giving "B" and not " B".
  info.title_prefix = "";
  header.reset(info.MakeLogHeader("", ""));
  EXPECT_EQ(header->title, "B");
  remove(dir.file("current_process.pid").c_str());
  remove(dir.file("parent_process.pid").c_str());
}

TEST(ProgramInfo, VersionLinesFitTheirBuffer) {
  PROGRAM_INFO info("x", "Resample", "0.0.5", "$Date: 2020/02/06 13:09:23 $", "", "");
  char line[80];
  // Only the day of the date is printed: 2020-02-06T13:09:23 is cut before the T.
  FormatVersionLine(line, sizeof line, info, "gcc_64bit");
  EXPECT_STREQ(line, "Resample 0.0.5  2020-02-06 compiled by gcc_64bit");
  // This form takes the keyword texts themselves and reduces them in the same way.
  FormatVersionLine(line, sizeof line, "resample", "$Revision: 1.2 $", "$Date: 2016/12/09 17:33:09 $",
                    "gcc");
  EXPECT_STREQ(line, "resample 1.2  2016-12-09 compiled by gcc");
  // Ten bytes hold nine characters and the null, so the line is cut after "Resample" and its
  // space.
  char small[10];
  FormatVersionLine(small, sizeof small, info, "gcc_64bit");
  EXPECT_STREQ(small, "Resample ");
}

TEST(ProgramInfo, CompilerLabelIsOneWord) {
  std::string label = CompilerLabel();
  EXPECT_EQ(label.find(' '), std::string::npos);
  // The size is tested first because size() - 6 would wrap around for a shorter label and compare
  // would throw; it also asks for something before the suffix.
  EXPECT_EQ(label.size() > 6 && label.compare(label.size() - 6, 6, "_64bit") == 0, true) << label;
}

}  // namespace
