/*
 * Writes small image files into a temporary folder and checks which container and sample type are
 * recognised from their header words. InitializeFileDescription puts its finding into a
 * CONFIGURATION whose preset values reveal fields it did not touch, while RecogniseFileFormat
 * returns the two codes through integers and logs with texts the caller supplies. Whole images
 * come from WriteFilterImage or the pairfixture program, bare headers from Word and Header.
 * CheckImageFileSize then runs on files cut or lengthened after writing. Log lines are compared
 * literally, so a LogCapture has to exist before the call under test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/types/errors.h"
#include "base/types/log_capture.h"
#include "filter_images.h"
#include "insar/calbrune/file_description.h"
#include "sun_raster_file.h"
#include "support/test_support.h"

namespace {

// The configuration fields the recognition fills, with values it must
// leave alone where it sets nothing.
struct CONFIGURATION {
  // The tests expect 0 for neither container, 1 for a Sun raster and 2 for KAVOR, so -7 can only
  // mean that the field was not written.
  int file_type = -7;
  // Expected codes are 1 for 16-bit integers, 2 for half floats and 0 for a recognised container
  // with another sample type. The preset -9 lies outside them.
  int sample_type = -9;
};

std::string Word(std::uint32_t w, bool big_endian) {
  std::string s(4, '\0');
  // k = 0 takes the highest byte, which goes to the front in big-endian order and to the end
  // otherwise. The word 20 becomes 00 00 00 14 or 14 00 00 00 in hexadecimal.
  for (int k = 0; k < 4; ++k) s[big_endian ? k : 3 - k] = static_cast<char>(w >> (24 - 8 * k));
  return s;
}

// A file of 64 bytes with words at offsets, in one byte order.
std::string Header(const std::vector<std::pair<int, std::uint32_t> >& words, bool big_endian) {
  std::string bytes(64, '\0');
  // Four bytes replace four, so offsets up to 60 keep the length at 64. Words not listed stay
  // zero.
  for (const auto& w : words) bytes.replace(static_cast<size_t>(w.first), 4, Word(w.second, big_endian));
  return bytes;
}

}  // namespace

TEST(FileDescription, RecognisesContainerAndSampleType) {
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    FILTER_IMAGE image;
    int file_type, sample_type;
  };
  // Builds a KAVOR image from byte order, version and the two lengths. The sample type is given
  // separately, so a case can pair lengths with samples they do not describe.
  auto kavor = [](bool big, int version, int e, int m, const char* type) {
    FILTER_IMAGE i;
    i.big_endian = big;
    i.version = version;
    i.exponent_length = e;
    i.mantissa_length = m;
    i.type = type;
    return i;
  };
  auto srf = [](const char* type) {
    FILTER_IMAGE i;
    i.container = "srf";
    i.type = type;
    return i;
  };
  // For versions 2 and 3 the lengths decide: 5/10 gives 2, 0/15 gives 1, and 5/11 fits neither and
  // gives 0 although the container is still recognised. In a Sun raster c_int_16 is type 97 and
  // c_flt_2 is type 92.
  const Case cases[] = {
      // A big-endian file on this little-endian host: the words are reversed
      // before the decision.
      {"kavor big v2 half", kavor(true, 2, 5, 10, "c_flt_2"), 2, 2},
      {"kavor little v2 half", kavor(false, 2, 5, 10, "c_flt_2"), 2, 2},
      {"kavor big v2 short", kavor(true, 2, 0, 15, "c_int_16"), 2, 1},
      {"kavor little v2 short", kavor(false, 2, 0, 15, "c_int_16"), 2, 1},
      // Version 1 is 16-bit integers whatever the lengths say.
      {"kavor v1 odd lengths", kavor(true, 1, 5, 10, "c_int_16"), 2, 1},
      {"kavor v0", kavor(false, 0, 7, 7, "c_int_16"), 2, 1},
      {"kavor v2 5/11", kavor(true, 2, 5, 11, "c_flt_2"), 2, 0},
      {"kavor v3 0/15", kavor(false, 3, 0, 15, "c_int_16"), 2, 1},
      {"srf 97", srf("c_int_16"), 1, 1},
      {"srf 92", srf("c_flt_2"), 1, 2},
  };
  for (const Case& c : cases) {
    // The difference of addresses is the index of the case, which works only because the loop
    // takes c by reference. Each case thus gets a file of its own.
    const std::string path = dir.file("image" + std::to_string(&c - cases) + ".slc");
    WriteFilterImage(c.image, path);
    CONFIGURATION configuration;
    InitializeFileDescription(path.c_str(), configuration);
    EXPECT_EQ(configuration.file_type, c.file_type) << c.name;
    EXPECT_EQ(configuration.sample_type, c.sample_type) << c.name;
  }
}

TEST(FileDescription, HeadersOfOtherFiles) {
  testsupport::TempDir dir;
  // The Sun raster magic belongs at offset 0 with its type word at 20, the KAVOR magic at offset
  // 28 with the version after it.
  const std::uint32_t srf_magic = 0x59a66a95u, kavor = 0x4B565241u;
  struct Case {
    const char* name;
    std::string bytes;
    int file_type, sample_type;
  };
  // A file of neither container gets type 0 and keeps the preset -9, whereas a Sun raster of an
  // unsupported type gets sample type 0. The cut KAVOR header ends right after its magic, and
  // version 0 means 16-bit integers.
  const Case cases[] = {
      // A plain integer raster is a Sun raster of no supported sample type.
      {"srf type 1", Header({{0, srf_magic}, {20, 1}}, true), 1, 0},
      // Only the big-endian Sun raster header is read.
      {"srf little-endian", Header({{0, srf_magic}, {20, 97}}, false), 0, -9},
      {"shorter than a word", std::string("\x59\xa6\x6a", 3), 0, -9},
      {"empty", std::string(), 0, -9},
      // The magic at 28 but the file ends before the version: it counts as 0.
      {"kavor header cut at 32", Header({{28, kavor}}, true).substr(0, 32), 2, 1},
      {"neither", Header({{0, 1}, {28, 2}}, true), 0, -9},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("file" + std::to_string(&c - cases) + ".bin");
    testsupport::writeFile(path, c.bytes);
    CONFIGURATION configuration;
    InitializeFileDescription(path.c_str(), configuration);
    EXPECT_EQ(configuration.file_type, c.file_type) << c.name;
    EXPECT_EQ(configuration.sample_type, c.sample_type) << c.name;
  }
}

TEST(FileDescription, FailuresThrowTextsAndLeaveTheConfiguration) {
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    std::string path;
    const char* thrown;
    const char* logged;
  };
  // This file has to be written before the table below, which only stores its path.
  const std::string both = dir.file("both.bin");
  // The Sun raster magic at 0 and "ARVK" (the little-endian KAVOR magic)
  // at 28.
  testsupport::writeFile(both, Header({{0, 0x59a66a95u}, {20, 97}, {28, 0x4B565241u}}, true).replace(
                                   28, 4, "ARVK"));
  const Case cases[] = {
      {"both magics", both, "data error",
       "Cannot distinguish whether the input is SUN RASTER FORMAT or KAVOR format. InitializeFileDescription. "},
      {"missing", dir.file("missing.slc"), "can not open file",
       "Cannot open file to evaluate format in InitializeFileDescription. "},
  };
  for (const Case& c : cases) {
    LogCapture log;
    CONFIGURATION configuration;
    try {
      // Failures are thrown as plain C strings, so the handler must catch const char*; another
      // exception type would pass it by and fail the test. The line after the call is reached only
      // if nothing was thrown.
      InitializeFileDescription(c.path.c_str(), configuration);
      ADD_FAILURE() << c.name << ": no throw";
    } catch (const char* text) {
      EXPECT_STREQ(text, c.thrown) << c.name;
    }
    // Both presets must survive, so a failing call may not write one field and then throw.
    EXPECT_EQ(configuration.file_type, -7) << c.name;
    EXPECT_EQ(configuration.sample_type, -9) << c.name;
    // Level names are padded to five characters, hence the blank after WARN. Exactly one warning
    // is required, and the fatal size check also protects the access to the first element.
    const std::vector<std::string> warnings = LevelTexts(log.Lines(), "WARN ");
    ASSERT_EQ(warnings.size(), 1u) << c.name;
    EXPECT_EQ(warnings[0], c.logged) << c.name;
  }
}

TEST(FileDescription, LogsEveryStep) {
  testsupport::TempDir dir;
  FILTER_IMAGE image;
  image.big_endian = true;
  image.version = 2;
  image.exponent_length = 5;
  image.mantissa_length = 10;
  const std::string path = dir.file("master.slc");
  WriteFilterImage(image, path);
  // The capture starts after the image is written, so the exact comparisons below see only the
  // lines of the recognition.
  LogCapture log;
  CONFIGURATION configuration;
  InitializeFileDescription(path.c_str(), configuration);
  const std::vector<std::string> lines = log.Lines();
  EXPECT_EQ(LevelTexts(lines, "INFO "), std::vector<std::string>{"- Initialize file type Description"});
  // The word at 0 is filler (0x01010101); the magic read on this host is the
  // reversed one.
  const std::vector<std::string> expected = {
      "\t1. File opening",
      "\t2. Get the magic number as if it was SRF (Only System Endian Handled)",
      "\t   - srf number read   : 16843009 (srf magic number is 1504078485)",
      "\t3. Get the magic number as if it was KAVOR (Both Endians Handled)",
      "\t   - kavor number read : 1095915083 (swapped version is 1263948353, kavor magic number is 1263948353)",
      "\t4. Search the data type",
      "\t   - file recognized as KAVOR_FORMAT ",
      "\t   - kavor format : version 2 (for version 2: exponent length 5;",
      "\t                    mantissa length 10)",
      "\t5. Close file",
  };
  // 1095915083 is 0x4152564B and 1263948353 is 0x4B565241, the same four bytes in reverse. The
  // whole list is compared, so an added, missing or reordered line fails as well.
  EXPECT_EQ(LevelTexts(lines, "PARAM"), expected);
}

TEST(FileDescription, AnotherProgramKeepsItsOwnTexts) {
  testsupport::TempDir dir;
  FILTER_IMAGE image;
  image.container = "srf";
  image.type = "c_flt_2";
  const std::string path = dir.file("in.ras");
  WriteFilterImage(image, path);
  // The texts start as a copy of the calbrune set and only some are replaced, so the shared
  // constant stays intact and the other lines keep their wording.
  FILE_FORMAT_TEXTS texts = CALBRUNE_FILE_FORMAT_TEXTS;
  texts.title_level = PARAMETER;
  texts.title = "* Initialize file type Description";
  texts.srf_recognised = "   - file recognized as SUN_RASTER_FORMAT";
  texts.srf_type = "   - srf type of value : %d ";
  texts.error_level = ALARM;
  // One text serves both as the logged line and as the thrown one, which are two different strings
  // in the calbrune set.
  texts.open_failed = texts.open_failed_thrown = "Cannot open file to evaluate format in InitializeFileDescription";
  LogCapture log;
  // Both start at 0, which is neither of the values expected below, so the results must come from
  // the call.
  int file_type = 0, data_type = 0;
  RecogniseFileFormat(path.c_str(), texts, file_type, data_type);
  EXPECT_EQ(file_type, 1);
  EXPECT_EQ(data_type, 2);
  try {
    RecogniseFileFormat(dir.file("none").c_str(), texts, file_type, data_type);
    ADD_FAILURE() << "no throw";
  } catch (const char* text) {
    EXPECT_STREQ(text, "Cannot open file to evaluate format in InitializeFileDescription");
  }
  const std::vector<std::string> lines = log.Lines();
  const std::vector<std::string> params = LevelTexts(lines, "PARAM");
  // The checks below reach index 8, so at least nine lines must exist.
  ASSERT_GE(params.size(), 9u);
  EXPECT_EQ(params[0], "* Initialize file type Description");
  // The title is now logged at the PARAM level and takes index 0, so the recognition line moves
  // from index 6 in the step list above to 7, and the type line follows at 8.
  EXPECT_EQ(params[7], "   - file recognized as SUN_RASTER_FORMAT");
  EXPECT_EQ(params[8], "   - srf type of value : 92 ");
  EXPECT_EQ(LevelTexts(lines, "ALARM"),
            std::vector<std::string>{"Cannot open file to evaluate format in InitializeFileDescription"});
}

TEST(FileDescription, ThePairFixtureWritesBothContainers) {
  testsupport::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int file_type, sample_type;
  };
  const Case cases[] = {
      {{"-container", "kavor", "-order", "little", "-type", "c_flt_2", "-valid", "2", "1", "15", "8"}, 2, 2},
      {{"-container", "kavor", "-order", "big", "-version", "1"}, 2, 1},
      {{"-container", "kavor", "-version", "2", "-lengths", "5", "11"}, 2, 0},
      {{"-container", "srf", "-type", "c_flt_2"}, 1, 2},
      {{"-container", "srf", "-type", "c_int_16"}, 1, 1},
  };
  for (const Case& c : cases) {
    // Fixed options come first, then those of the case, and the output folder last.
    std::vector<std::string> argv = {testsupport::program("pairfixture"), "-images", "-size", "20", "10", "-seed", "5"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(dir.path());
    const testsupport::RunResult r = testsupport::run(argv);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Each run writes to the same two names, so a case reads its own images only because the run
    // before this loop replaced the earlier pair. The files of the last case remain for the pixel
    // check below.
    for (const char* name : {"master.slc", "slave.slc"}) {
      CONFIGURATION configuration;
      InitializeFileDescription(dir.file(name).c_str(), configuration);
      EXPECT_EQ(configuration.file_type, c.file_type) << c.args[1] << " " << name;
      EXPECT_EQ(configuration.sample_type, c.sample_type) << c.args[1] << " " << name;
    }
  }
  // The last pair, a Sun raster: the slave has the seed + 1.
  FILTER_IMAGE slave;
  slave.container = "srf";
  slave.width = 20;
  slave.height = 10;
  slave.seed = 6;
  const SUN_RASTER raster = ReadSunRaster(dir.file("slave.slc"));
  // 20 x 10 samples of 4 bytes make 800. The check is fatal because the copy below reads from
  // inside this buffer.
  ASSERT_EQ(raster.pixels.size(), 800u);
  std::uint32_t bits;
  // Row 7, column 13 is sample 7 * 20 + 13 = 153, at byte 612. Copying the bytes avoids reading an
  // integer through a pointer of another type.
  std::memcpy(&bits, raster.pixels.data() + 4 * (7 * 20 + 13), 4);
  EXPECT_EQ(bits, FilterImageSample(slave, 7, 13));
}

// The size check before filtering, by the words each header declares in
// its byte order: what is refused with the two ALARM lines, and what is
// left to the readers (a full file or more, a full header without the
// type's magic, a pipe, a missing file).
TEST(FileDescription, SizeCheckRefusesWhatIsShorterThanItsHeaderDeclares) {
  testsupport::TempDir dir;
  FILTER_IMAGE big;
  big.width = 5;
  big.height = 3;
  // The copy is taken after width and height are set, so all three images share the 5 x 3 size.
  FILTER_IMAGE little = big;
  little.big_endian = false;
  FILTER_IMAGE srf = big;
  srf.container = "srf";
  // KAVOR holds 2 extra words per row and 4 extra rows, so 4 * 7 * 7 = 196 bytes. The Sun raster
  // has a 32-byte header and 60 bytes of samples, 92 in all.
  const long kavor_bytes = 4L * (5 + 2) * (3 + 4), srf_bytes = 32 + 4L * 5 * 3;
  struct Case {
    const char* name;
    const FILTER_IMAGE* image;
    int file_type;
    long size;          // cut to; -1 the whole file, -2 a byte added
    const char* reason;  // null: accepted
  };
  const std::string kavor_declares = "its KAVOR header declares " + std::to_string(kavor_bytes) + " for 5 x 3 samples";
  const std::string srf_declares = "its Sun raster header declares " + std::to_string(srf_bytes) + " for 5 x 3 samples";
  // The reason "declares" is a key that is replaced by the full sentence of the container, while
  // other reasons are compared as written. The 31-byte file lacks the last byte of the magic at
  // 28, and the 40-byte one has a complete header but too few samples.
  const Case cases[] = {
      {"big-endian KAVOR whole", &big, KAVOR_FORMAT, -1, nullptr},
      {"little-endian KAVOR with a byte more", &little, KAVOR_FORMAT, -2, nullptr},
      {"Sun raster whole", &srf, SUN_RASTER_FORMAT, -1, nullptr},
      {"big-endian KAVOR a byte short", &big, KAVOR_FORMAT, kavor_bytes - 1, "declares"},
      {"little-endian KAVOR of 40 bytes", &little, KAVOR_FORMAT, 40, "declares"},
      {"Sun raster a byte short", &srf, SUN_RASTER_FORMAT, srf_bytes - 1, "declares"},
      {"KAVOR of 31 bytes", &big, KAVOR_FORMAT, 31, "less than a KAVOR header"},
      {"Sun raster of 0 bytes", &srf, SUN_RASTER_FORMAT, 0, "less than a Sun raster header"},
      // The other type's magic: the readers' own refusal follows.
      {"KAVOR taken as Sun raster", &big, SUN_RASTER_FORMAT, 40, nullptr},
      {"Sun raster taken as KAVOR", &srf, KAVOR_FORMAT, 40, nullptr},
      {"unknown type", &big, UNKNOWN_FORMAT, 40, nullptr},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("image.slc");
    // The same path serves every case, so the image is written anew before it is lengthened or
    // cut.
    WriteFilterImage(*c.image, path);
    if (c.size == -2) testsupport::writeFile(path, testsupport::readFile(path) + "x");
    // For -1 and -2 the size is read back from the finished file. For the others it is the length
    // the file is cut to next.
    const long size = c.size >= 0 ? c.size : static_cast<long>(testsupport::readFile(path).size());
    if (c.size >= 0) {
      ASSERT_EQ(truncate(path.c_str(), c.size), 0);
    }
    LogCapture log;
    bool refused = false;
    try {
      // Only ERROR_CAN_NOT_READ_FILE counts as a refusal; a different exception would end the test
      // as a failure.
      CheckImageFileSize(path.c_str(), c.file_type);
    } catch (const ERROR_CAN_NOT_READ_FILE&) {
      refused = true;
    }
    EXPECT_EQ(refused, c.reason != nullptr) << c.name;
    const std::vector<std::string> alarms = LevelTexts(log.Lines(), "ALARM");
    // An accepted file must also be silent, so an alarm without a throw is an error too.
    if (c.reason == nullptr) {
      EXPECT_TRUE(alarms.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(alarms.size(), 2u) << c.name;
    EXPECT_EQ(alarms[0], "Attempt to read a file failed: " + path) << c.name;
    const std::string declares = c.file_type == KAVOR_FORMAT ? kavor_declares : srf_declares;
    // The text names the actual size first and then the declared one, for example 195 bytes held
    // against 196 declared for 5 x 3 samples.
    const std::string reason = "reason: it holds " + std::to_string(size) + " bytes, " +
                               (std::string(c.reason) == "declares" ? declares : c.reason);
    EXPECT_EQ(alarms[1], reason) << c.name;
  }
  // Sizes beyond 64 bits are refused, not wrapped round to a small size.
  const std::string huge = dir.file("huge.slc");
  // With both dimensions at 2^32 - 1 the KAVOR size is 4 * (2^32 + 1) * (2^32 + 3), a little over
  // 2^66, which 64-bit arithmetic cannot hold.
  testsupport::writeFile(huge, Header({{8, 0xffffffffu}, {12, 0xffffffffu}, {28, 0x4B565241u}}, true));
  EXPECT_THROW(CheckImageFileSize(huge.c_str(), KAVOR_FORMAT), ERROR_CAN_NOT_READ_FILE);
  // A pipe and a missing file are not opened here.
  const std::string pipe = dir.file("pipe.slc");
  // Opening a pipe for reading normally waits for a writer, and there is none here, so a check
  // that opened it would hang the test instead of failing it.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_NO_THROW(CheckImageFileSize(pipe.c_str(), KAVOR_FORMAT));
  EXPECT_NO_THROW(CheckImageFileSize(dir.file("missing.slc").c_str(), KAVOR_FORMAT));
}
