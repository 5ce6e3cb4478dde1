// Reading and writing raster files: every data type in both byte orders,
// with and without footer, odd and even widths; header edits; the failures.
#include "dem/lib/demtools.h"
#include "dem/lib/log_utils.h"
#include "srf_test_util.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;
using namespace demtest;

namespace {

// Checks raster files byte by byte after the library wrote them, and reads back files that were
// put together by hand from eight header words. A file is a 32-byte header, a colour map if there
// is one, the sample rows (8-bit rows filled up to an even width) and a footer of up to 418 bytes;
// 1000 added to the type word marks little-endian samples. The round trip runs once for each Case
// from allCases, under the name caseName gives it. Reads hand back a matrix and fill in the
// header, footer and FINFO, whose buffers the caller frees. Failures end the program, so they are
// tested in a child process through EXPECT_EXIT.
struct Case {
  int bpp;
  int type;       // base type written
  int swapOnWrite;
  int cols;
};

// Case {8, 100, 1, 5} becomes bpp8_type100_big_w5. The test framework needs unique names made of
// letters, digits and underscores; the type also tells cases with a footer from those without.
std::string caseName(const testing::TestParamInfo<Case>& i) {
  return "bpp" + std::to_string(i.param.bpp) + "_type" + std::to_string(i.param.type) + "_" +
         (i.param.swapOnWrite ? "big" : "little") + "_w" + std::to_string(i.param.cols);
}

// Values that the given depth holds exactly, so that the round trip can compare without a
// tolerance: whole numbers within the type's range for 8 and 16 bits, fractions only for 32.
float sampleValue(int bpp, int r, int c) {
  switch (bpp) {
    case 8: return static_cast<float>((r * 37 + c * 11) % 256);
    case 16: return static_cast<float>((r * 1000 + c * 77) % 60000 - 30000);
    default: return static_cast<float>(r * 0.5 - c * 1234.25 + 1e-3);
  }
}

class SrfRoundTrip : public testing::TestWithParam<Case> {};

// The bytes are compared with a layout computed here before anything is read back; a fault that
// writer and reader share would cancel out in the round trip alone.
TEST_P(SrfRoundTrip, BytesAndValuesSurviveWriteAndRead) {
  const Case k = GetParam();
  const int rows = 3;
  TempDir dir;
  const std::string path = dir.file("r.srf");
  Raster in(k.cols, rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < k.cols; ++c) in.m[r][c] = sampleValue(k.bpp, r, c);

  RFHEADER h;
  initSrfHeader(&h, SRF_MAGIC, k.cols, rows, k.bpp, 0, k.type, 0, 0);
  FINFO fi;
  fi.swap_on_write = k.swapOnWrite;
  // Of the types used here, those from 100 up carry a footer and the lower ones (1 and 99) do not.
  const bool footer = k.type >= 100;
  fi.footerlength = footer ? SRF_FOOTER_LENGTH : 0;
  RFFOOTER foot = blankFooter("VIZ GEO", "DE");
  setvalue(1234.56789, foot.ul_n);
  std::memcpy(foot.database, "db", 2);
  ASSERT_EQ(writeSrf(path.c_str(), &h, in.m, &foot, &fi), 1);

  // Five 8-bit columns are stored as 6, so three rows take 18 bytes and the file has 32 + 18 + 418
  // = 468 bytes with a footer.
  const int pad = (k.bpp == 8 && k.cols % 2) ? 1 : 0;
  const int xmax = k.cols + pad;
  const std::string b = readFile(path);
  const size_t data = static_cast<size_t>(xmax) * rows * (k.bpp / 8);
  ASSERT_EQ(b.size(), 32 + data + (footer ? 418u : 0u));
  EXPECT_EQ(be32(b, 0), 0x59a66a95u);
  EXPECT_EQ(be32(b, 4), static_cast<uint32_t>(xmax));
  EXPECT_EQ(be32(b, 8), static_cast<uint32_t>(rows));
  EXPECT_EQ(be32(b, 12), static_cast<uint32_t>(k.bpp));
  EXPECT_EQ(be32(b, 16), data);
  // Type 100 is stored as 1100 when the samples are little-endian; the read below must give 100
  // again.
  EXPECT_EQ(be32(b, 20), static_cast<uint32_t>(k.type + (k.swapOnWrite ? 0 : 1000)));
  // The second sample of the first row in the file's byte order.
  const float v = sampleValue(k.bpp, 0, 1);
  // After the 32-byte header this sample starts at byte 34 with 16 bits, 36 with 32 bits and 33
  // with 8. With 16 bits it is 77 - 30000 = -29923, whose two bytes differ, so the wrong order
  // cannot pass.
  if (k.bpp == 16) {
    const uint16_t s = k.swapOnWrite ? be16(b, 34) : le16(b, 34);
    EXPECT_EQ(static_cast<int16_t>(s), static_cast<int16_t>(v));
  } else if (k.bpp == 32) {
    const uint32_t s = k.swapOnWrite ? be32(b, 36) : le32(b, 36);
    float f;
    std::memcpy(&f, &s, 4);
    EXPECT_EQ(f, v);
  } else {
    EXPECT_EQ(static_cast<unsigned char>(b[33]), static_cast<unsigned char>(v));
    if (pad) {
      EXPECT_EQ(b[32 + static_cast<size_t>(k.cols)], '\0');
    }
  }
  if (footer) {
    EXPECT_EQ(b.substr(32 + data, 16), std::string("VIZ GEO\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(b.substr(32 + data + 16, 2), "DE");
    // Numbers are stored as text, 16 characters wide with seven decimals and blanks in front; ul_n
    // starts at byte 18 of the footer and database at byte 354.
    EXPECT_EQ(b.substr(32 + data + 18, 16), "    1234.5678900");
    EXPECT_EQ(b.substr(32 + data + 354, 3), std::string("db\0", 3));
  }

  RFHEADER h2;
  RFFOOTER f2;
  // Filled with a byte the written footer does not consist of, so that the memcmp below holds only
  // if the read sets the whole structure.
  std::memset(&f2, 'x', sizeof f2);
  FINFO i2;
  float** out = readSrf(path.c_str(), &h2, &f2, &i2);
  EXPECT_EQ(h2.type, k.type);
  EXPECT_EQ(h2.xmax, xmax);
  // The tests expect a little-endian machine, where big-endian samples are the ones to swap on
  // reading.
  EXPECT_EQ(i2.swap_on_read, k.swapOnWrite);
  EXPECT_EQ(i2.footerlength, footer ? 418 : 0);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < k.cols; ++c) EXPECT_EQ(out[r][c], in.m[r][c]) << r << "," << c;
    if (pad) {
      // The header read back has the stored width, so the pad byte shows up as one more column,
      // with the value 0.
      EXPECT_EQ(out[r][k.cols], 0.0f);
    }
  }
  if (footer) {
    EXPECT_EQ(std::memcmp(&f2, &foot, sizeof foot), 0);
  }
  freeMatrix(out);
  freeFinfo(&i2, h2.maplen);
}

// Every depth in both byte orders, with and without footer, odd and even
// widths; the footer types alternate between their two kinds.
std::vector<Case> allCases() {
  // Three depths, two byte orders, footer or none and two widths make 24 cases.
  std::vector<Case> cases;
  for (int bpp : {8, 16, 32})
    for (int swap : {0, 1})
      for (bool footer : {false, true})
        for (int cols : {5, 6}) {
          int type = bpp == 32 ? 99 : 1;
          if (footer) type = bpp == 32 ? (cols % 2 ? 200 : 199) : (cols % 2 ? 100 : 101);
          cases.push_back({bpp, type, swap, cols});
        }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllTypes, SrfRoundTrip, testing::ValuesIn(allCases()), caseName);

// Writes a file from raw header words and bytes.
std::string rawFile(const TempDir& d, const char* name, const uint32_t words[8], const std::string& rest,
                    bool littleHeader = false) {
  std::string b;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) {
      // Big-endian output takes the highest byte first, so 0x59a66a95 is written as 59 a6 6a 95;
      // the little-endian header has 95 6a a6 59.
      const int shift = littleHeader ? 8 * j : 8 * (3 - j);
      b.push_back(static_cast<char>((words[i] >> shift) & 0xff));
    }
  }
  const std::string path = d.file(name);
  writeFile(path, b + rest);
  return path;
}

TEST(SrfRead, LittleEndianHeaderAndMarkedSamples) {
  TempDir d;
  // Type 1101: little-endian samples; the header itself stored little-endian.
  const uint32_t w[8] = {0x59a66a95u, 2, 1, 16, 4, 1101, 0, 0};
  // Read as little-endian the first sample is 1; in the other order it would be 256. The 418
  // blanks are the footer that type 101 calls for.
  std::string rest = std::string("\x01\x00\xff\xff", 4) + std::string(418, ' ');
  const std::string path = rawFile(d, "le.srf", w, rest, true);
  RFHEADER h;
  RFFOOTER f;
  FINFO i;
  float** m = readSrf(path.c_str(), &h, &f, &i);
  // The reader takes the mark off again: 1101 - 1000 = 101.
  EXPECT_EQ(h.type, 101);
  EXPECT_EQ(i.swap_on_read, 0);
  EXPECT_EQ(m[0][0], 1.0f);
  EXPECT_EQ(m[0][1], -1.0f);
  freeMatrix(m);
}

TEST(SrfRead, FooterLengthFromFileSize) {
  TempDir d;
  const uint32_t w[8] = {0x59a66a95u, 4, 2, 8, 8, 1, 0, 0};
  // The header and 4 x 2 pixels take 40 bytes, and what follows counts as footer even for type 1.
  // 100 bytes more are taken as they are, 500 are cut to the full footer's 418.
  struct { size_t extra; int64_t footer; } cases[] = {{0, 0}, {100, 100}, {500, 418}};
  for (const auto& c : cases) {
    const std::string path = rawFile(d, "f.srf", w, std::string(8 + c.extra, '\0'));
    RFHEADER h;
    RFFOOTER f;
    FINFO i;
    readSrfHeaderFooter(path.c_str(), &h, &f, &i);
    EXPECT_EQ(i.footerlength, c.footer) << c.extra;
    EXPECT_EQ(i.filelength, static_cast<int64_t>(40 + c.extra));
  }
}

// The footer of an 8-bit raster of odd width follows the rows' pad bytes;
// fields that a short footer lacks are not looked at, though the footer
// length counts the pad bytes too.
TEST(SrfRead, ShortFooterAfterPaddedRowsIsReadToItsEnd) {
  TempDir d;
  // Rows of 3 pixels are stored as 4 bytes, so the 20 rows take 80 bytes, 20 of them pad.
  const uint32_t w[8] = {0x59a66a95u, 3, 20, 8, 80, 100, 0, 0};
  std::string foot = std::string("VIZ GEO", 7) + std::string(9, '\0') + "DE";
  for (int k = 0; k < 12; ++k) foot += "       1.0000000";
  // The 16 + 2 bytes of text and eleven values of 16 characters fill 194 bytes, so just one blank
  // is left of the twelfth value.
  foot.resize(195);  // ends inside inval_no
  const std::string path = rawFile(d, "odd.srf", w, std::string(4 * 20, '\1') + foot);
  RFHEADER h;
  RFFOOTER f;
  FINFO i;
  // With x in every byte beforehand, the blank found in inval_no below must have come from the
  // file.
  std::memset(&f, 'x', sizeof f);
  readSrfHeaderFooter(path.c_str(), &h, &f, &i);
  // The file has 275 bytes after its header, and the pixels without pad count for 3 * 20 = 60 of
  // them: 275 - 60 = 215, that is 195 bytes of footer and 20 of pad.
  EXPECT_EQ(i.footerlength, 215);
  EXPECT_EQ(footerValue(f.inval), 1.0);
  EXPECT_EQ(std::string(f.inval_no, 1), " ");
}

TEST(SrfRead, ColourMapIsKept) {
  TempDir d;
  // The last two words announce a colour map of 6 bytes. It lies between the header and the
  // samples, so abcdef is the map and 7 and 9 are the pixels.
  const uint32_t w[8] = {0x59a66a95u, 2, 1, 8, 2, 1, 1, 6};
  const std::string path = rawFile(d, "lut.srf", w, std::string("abcdef\x07\x09", 8));
  RFHEADER h;
  RFFOOTER f;
  FINFO i;
  float** m = readSrf(path.c_str(), &h, &f, &i);
  ASSERT_EQ(i.colortab_size, 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(i.colortab), 6), "abcdef");
  EXPECT_EQ(m[0][0], 7.0f);
  EXPECT_EQ(m[0][1], 9.0f);
  freeMatrix(m);
  freeFinfo(&i, h.maplen);
}

TEST(SrfRead, StreamHeaderReaderMatchesDescriptorReader) {
  TempDir d;
  const uint32_t w[8] = {0x59a66a95u, 3, 2, 8, 8, 1100, 0, 0};
  const std::string path = rawFile(d, "s.srf", w, std::string(8 + 418, '0'));
  FILE* fp = fopen(path.c_str(), "rb");
  ASSERT_TRUE(fp);
  RFHEADER h;
  FINFO i;
  // Preset to a value that no row can have, so the 1 expected for a width of 3 must be set by the
  // reader.
  int pad = -1;
  EXPECT_EQ(readSrfHeader(fp, &h, &i, &pad), 1);
  fclose(fp);
  EXPECT_EQ(h.type, 100);
  EXPECT_EQ(pad, 1);
  EXPECT_EQ(i.swap_on_read, 0);
  EXPECT_EQ(i.footerlength, 418 - 2 + 8 - 6);  // no pad byte enters this length
}

TEST(SrfRead, FailuresEndTheProgramWithTheirMessages) {
  TempDir d;
  // Each header below is wrong in one respect, so that the message shows which check stopped the
  // read.
  const uint32_t notSrf[8] = {0x12345678u, 2, 1, 8, 2, 1, 0, 0};
  const uint32_t deep[8] = {0x59a66a95u, 2, 1, 12, 2, 1, 0, 0};
  const uint32_t t150[8] = {0x59a66a95u, 2, 1, 8, 2, 150, 0, 0};
  // At 4 bytes a pixel this would be 40 GB, more than 32 bits can count; the size must be compared
  // with the file's few bytes without overflowing.
  const uint32_t huge[8] = {0x59a66a95u, 100000, 100000, 32, 0, 1, 0, 0};
  const uint32_t badLut[8] = {0x59a66a95u, 2, 1, 8, 2, 1, 1, 1000000};
  // Rows of no pixels: the file cannot bound their count (found by fuzzing:
  // 2^26 rows took half a GB of row table from a 57-byte file).
  const uint32_t noCols[8] = {0x59a66a95u, 0, 0x04000100, 16, 8, 1, 0, 0};
  // t150 is used twice: with 2 + 418 bytes the file is long enough and the read fails at the
  // footer, with a single byte it is already too short for its pixels.
  struct { std::string path; const char* message; } cases[] = {
      {d.file("missing.srf"), "Input file not found"},
      {rawFile(d, "notsrf.srf", notSrf, "ab"), "no sun raster file format"},
      {rawFile(d, "deep.srf", deep, "ab"), "image depth 12 bits not supported"},
      {rawFile(d, "t150.srf", t150, std::string(2 + 418, ' ')), "Failed to read srf footer"},
      {rawFile(d, "huge.srf", huge, "abcd"), "too short for 100000 x 100000 pixels"},
      {rawFile(d, "lut.srf", badLut, "ab"), "colour map length 1000000 does not fit"},
      {rawFile(d, "trunc.srf", t150, "a"), "too short"},
      {rawFile(d, "nocols.srf", noCols, std::string(25, '\0')), "invalid image size 0 x 67109120"},
  };
  // Three bytes, less than the 32 of a header, so the read fails before there is a magic number to
  // judge.
  writeFile(d.file("headonly.srf"), "\x59\xa6\x6a");
  for (const auto& c : cases) {
    // readSrf does not return from these failures. The child must exit with 255, and the message
    // is a pattern searched for in what it wrote to standard error.
    EXPECT_EXIT(
        {
          RFHEADER h;
          RFFOOTER f;
          FINFO i;
          readSrf(c.path.c_str(), &h, &f, &i);
        },
        testing::ExitedWithCode(255), c.message)
        << c.path;
  }
  EXPECT_EXIT(
      {
        RFHEADER h;
        RFFOOTER f;
        FINFO i;
        readSrf(d.file("headonly.srf").c_str(), &h, &f, &i);
      },
      testing::ExitedWithCode(255), "can't read header of input file");
}

TEST(SrfWrite, SixteenBitValuesClipToTheTypeRange) {
  TempDir d;
  Raster in(4, 1);
  // One value beyond each end of the 16-bit range, and two halves that rounding to even would turn
  // into 2 and -2.
  const float values[4] = {40000.4f, -40000.0f, 2.5f, -2.5f};
  for (int c = 0; c < 4; ++c) in.m[0][c] = values[c];
  RFHEADER h;
  initSrfHeader(&h, SRF_MAGIC, 4, 1, 16, 0, 1, 0, 0);
  FINFO fi;
  RFFOOTER foot;
  writeSrf(d.file("c.srf").c_str(), &h, in.m, &foot, &fi);
  RFHEADER h2;
  FINFO i2;
  float** out = readSrf(d.file("c.srf").c_str(), &h2, &foot, &i2);
  EXPECT_EQ(out[0][0], 32767.0f);
  EXPECT_EQ(out[0][1], -32768.0f);
  EXPECT_EQ(out[0][2], 3.0f);   // halves away from zero
  EXPECT_EQ(out[0][3], -3.0f);
  freeMatrix(out);
}

TEST(SrfWrite, EightBitValuesClipAndRound) {
  TempDir d;
  Raster in(4, 1);
  // -3 and 300 clip to 0 and 255, and NAN becomes 0. 1.5 gives 2 whether halves go to the even
  // number or away from zero; the table of edges in the next test separates the two with 0.5 and
  // 2.5.
  const float values[4] = {-3.0f, 300.0f, 1.5f, NAN};
  for (int c = 0; c < 4; ++c) in.m[0][c] = values[c];
  RFHEADER h;
  initSrfHeader(&h, SRF_MAGIC, 4, 1, 8, 0, 1, 0, 0);
  FINFO fi;
  RFFOOTER foot;
  writeSrf(d.file("c.srf").c_str(), &h, in.m, &foot, &fi);
  const std::string b = readFile(d.file("c.srf"));
  EXPECT_EQ(b.substr(32), std::string("\x00\xff\x02\x00", 4));
}

// Samples at the edges of rounding and clipping, in rows long enough for the
// conversion's blocks of samples and its tail, in both byte orders; expected
// values from std::round (halves away from zero) of the clipped value.
TEST(SrfWrite, RoundingAndClippingOfEveryNarrowSampleInBothByteOrders) {
  // 0.49999997f must become 0, though adding 0.5 in float and cutting off would give 1. The values
  // just around 255, 32767 and -32768 tell clipping from rounding, and 3.0e9f lies beyond a 32-bit
  // integer.
  const float edges[] = {0.0f,      -0.0f,     0.49999997f, 0.5f,     -0.5f,     1.5f,      -1.5f,
                         2.5f,      -2.5f,     254.5f,      254.49998f, 255.0f,  255.5f,    256.0f,
                         -0.4f,     NAN,       INFINITY,    -INFINITY, 1e30f,    -1e30f,    32766.5f,
                         32767.0f,  32767.5f,  -32767.5f,   -32768.0f, -32768.5f, 12345.5f, -12345.5f,
                         1e-40f,    -1e-40f,   100.25f,     -100.75f,  8388607.5f, 3.0e9f,  -3.0e9f};
  const int n = static_cast<int>(sizeof edges / sizeof edges[0]);
  auto expected = [](float v, double lo, double hi) {
    // Without this the clipping would turn NAN into lo, as std::max returns its first argument
    // when the comparison is false: right for 8 bits, where lo is 0, but -32768 for 16 bits.
    if (std::isnan(v)) return 0.0;
    return std::round(std::min(hi, std::max(lo, static_cast<double>(v))));
  };
  for (int bpp : {8, 16}) {
    for (int swap : {0, 1}) {
      TempDir d;
      Raster in(n, 2);
      // The second row is shifted by 7, so each value also stands in another column: edges[28] is
      // in column 28 of row 0 and column 21 of row 1. A value thus meets different places in a
      // block.
      for (int r = 0; r < 2; ++r)
        for (int c = 0; c < n; ++c) in.m[r][c] = edges[(c + 7 * r) % n];
      RFHEADER h;
      initSrfHeader(&h, SRF_MAGIC, n, 2, bpp, 0, 1, 0, 0);
      FINFO fi;
      fi.swap_on_write = swap;
      RFFOOTER foot;
      writeSrf(d.file("e.srf").c_str(), &h, in.m, &foot, &fi);
      const std::string b = readFile(d.file("e.srf"));
      // The table has 35 values, so 8-bit rows are stored as 36 bytes and the second begins at
      // byte 32 + 36 = 68; 16-bit rows take 70 bytes and have no pad.
      const int xmax = n + (bpp == 8 && n % 2 ? 1 : 0);
      for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < n; ++c) {
          const float v = in.m[r][c];
          const size_t at = 32 + static_cast<size_t>(r * xmax + c) * (bpp / 8);
          if (bpp == 8) {
            EXPECT_EQ(static_cast<unsigned char>(b[at]), expected(v, 0, 255)) << v;
          } else {
            const int16_t got = static_cast<int16_t>(swap ? be16(b, at) : le16(b, at));
            EXPECT_EQ(got, expected(v, -32768, 32767)) << v << (swap ? " big-endian" : " little-endian");
          }
        }
      }
    }
  }
}

TEST(SrfWrite, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  TempDir d;
  const std::string path = d.file("keep.srf");
  writeFile(path, "old contents");
  Raster in(2, 1);
  in.m[0][0] = in.m[0][1] = 1;
  RFHEADER h;
  initSrfHeader(&h, SRF_MAGIC, 2, 1, 24, 0, 1, 0, 0);  // 24-bit writing is refused
  FINFO fi;
  RFFOOTER foot;
  // The write runs and ends in the child, but on the same directory, so the checks after it see
  // what the failed write left on disk.
  EXPECT_EXIT(writeSrf(path.c_str(), &h, in.m, &foot, &fi), testing::ExitedWithCode(255),
              "bpp 24 not implemented for writing");
  EXPECT_EQ(readFile(path), "old contents");
  // With -A the listing includes names that begin with a dot, so a hidden temporary file would
  // show up.
  EXPECT_EQ(shell("ls -A '" + d.path() + "'").out, "keep.srf\n");
}

TEST(SrfWrite, ReplacesTheTargetOfASymbolicLink) {
  TempDir d;
  writeFile(d.file("target.srf"), "old");
  // The link's text is relative and is resolved from the link's own directory, not from where the
  // test runs.
  ASSERT_EQ(symlink("target.srf", d.file("link.srf").c_str()), 0);
  Raster in(2, 1);
  in.m[0][0] = 5;
  in.m[0][1] = 6;
  RFHEADER h;
  initSrfHeader(&h, SRF_MAGIC, 2, 1, 8, 0, 1, 0, 0);
  FINFO fi;
  RFFOOTER foot;
  writeSrf(d.file("link.srf").c_str(), &h, in.m, &foot, &fi);
  struct stat st;
  // lstat looks at the link itself, where stat would follow it; a write that renamed its result
  // onto the link's name would leave a regular file here.
  ASSERT_EQ(lstat(d.file("link.srf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readFile(d.file("target.srf")).size(), 34u);
  // The mask can be read only by setting it, so it is set to 0 and put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  ASSERT_EQ(stat(d.file("target.srf").c_str(), &st), 0);
  // The result has the mode of an ordinarily created file, for example 0644 under a mask of 022,
  // and not the 0600 that a temporary file may have been made with.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(SrfWrite, UnwritableDirectoryIsReported) {
  EXPECT_EXIT(
      {
        Raster in(2, 1);
        RFHEADER h;
        initSrfHeader(&h, SRF_MAGIC, 2, 1, 8, 0, 1, 0, 0);
        FINFO fi;
        RFFOOTER foot;
        writeSrf("/nonexistent-dir/x.srf", &h, in.m, &foot, &fi);
      },
      testing::ExitedWithCode(255), "Can't open file /nonexistent-dir/x.srf for output");
}

TEST(SrfHeaderEdit, WordsAreSelectedByNameAndEditedRelativeOrAbsolute) {
  TempDir d;
  const uint32_t w[8] = {0x59a66a95u, 2, 1, 8, 2, 1100, 3, 0};
  // A value with a sign is added to the old word, one without replaces it: maptype 3 becomes 4 and
  // xmax 2 becomes 7. For the type the old value counts without its mark, so -0 on 1100 gives 100.
  // index is the word's place in the header, and the type word is checked in every case.
  struct { const char* word; const char* value; int index; uint32_t expect; uint32_t type; } cases[] = {
      {"maptype", "+1", 6, 4, 100},  // the map type, not the file type
      {"type", "-0", 5, 100, 100},   // the byte-order mark goes
      {"type", "101", 5, 101, 101},
      {"xmax", "+5", 1, 7, 100},
      {"nothing", "7", 5, 100, 100},  // written back all the same
  };
  for (const auto& c : cases) {
    const std::string path = rawFile(d, "e.srf", w, std::string(2 + 418, ' '));
    updateSrfHeader(path.c_str(), c.word, c.value);
    const std::string b = readFile(path);
    EXPECT_EQ(be32(b, 4 * static_cast<size_t>(c.index)), c.expect) << c.word << " " << c.value;
    EXPECT_EQ(be32(b, 20), c.type) << c.word;
    EXPECT_EQ(b.size(), 32u + 2 + 418);
  }
  // The sign always means a difference, so -3 gives 10 - 3 = 7 and cannot set a negative value
  // outright.
  EXPECT_EQ(selectiveOverwrite(10, "-3"), 7);
  EXPECT_EQ(selectiveOverwrite(10, "3"), 3);
}

TEST(ByteOrder, SwapHelpers) {
  // The byte-order expectations of the tests in this group, such as swap_on_read being 0 for
  // little-endian samples, hold on a little-endian machine.
  EXPECT_EQ(isBigEndian(), 0);
  short s = 0x0102;
  EXPECT_EQ(swapi2(&s), 0x0201);
  int i = 0x01020304;
  EXPECT_EQ(swapi4(&i), 0x04030201);
  // swapi4 returns the swapped value and leaves its argument alone.
  EXPECT_EQ(i, 0x01020304);
  unsigned char b[4] = {1, 2, 3, 4};
  const unsigned char* r = static_cast<unsigned char*>(SwapEndian(b, 4));
  EXPECT_EQ(r[0], 4);
  EXPECT_EQ(r[3], 1);
  RFHEADER h;
  initSrfHeader(&h, SRF_MAGIC, 1, 2, 3, 4, 5, 6, 7);
  swapHeader(&h);
  EXPECT_EQ(h.magic, SRF_MAGIC_SWAPPED);
  // Swapping is its own inverse, so the second call must bring back the words that initSrfHeader
  // set.
  swapHeader(&h);
  EXPECT_EQ(h.maplen, 7);
}

TEST(ByteOrder, SwapWriteRestoresTheBufferAndRefusesUnknownKinds) {
  TempDir d;
  const int fd = open(d.file("w").c_str(), O_WRONLY | O_CREAT, 0600);
  char buf[6] = {1, 2, 3, 4, 5, 6};
  // Six bytes in units of four: the first four are reversed, and the two left over, too few for a
  // unit, are written in their old order. The return value counts all six.
  EXPECT_EQ(swapWrite(fd, buf, 6, 4, 1), 6);
  close(fd);
  EXPECT_EQ(readFile(d.file("w")), std::string("\x04\x03\x02\x01\x05\x06", 6));
  // The caller's samples must be in their own order again after the write, since the buffer may be
  // used further.
  EXPECT_EQ(buf[0], 1);
  EXPECT_EXIT(swapWrite(1, buf, 2, 3, 1), testing::ExitedWithCode(255),
              "swapWrite: swap not implemented for 3 byte");
}

}  // namespace

namespace {

TEST(SrfRead, WindowIsThePartOfTheWholeRead) {
  TempDir d;
  // Every depth that holds samples, both byte orders, an odd 8-bit width
  // (rows with a pad byte).
  for (int bpp : {8, 16, 32})
    for (int swap : {0, 1}) {
      // Thirteen columns are stored as 14 at 8 bits, so a window reader that stepped by the pixel
      // count would slip by one byte with each row.
      const int cols = 13, rows = 9;
      Raster in(cols, rows);
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) in.m[r][c] = static_cast<float>(bpp == 8 ? (r * 13 + c) % 256 : r * 100 - c);
      RFHEADER h;
      initSrfHeader(&h, SRF_MAGIC, cols, rows, bpp, 0, bpp == 32 ? 200 : 100, 0, 0);
      FINFO f;
      f.swap_on_write = swap;
      f.footerlength = SRF_FOOTER_LENGTH;
      RFFOOTER foot = blankFooter("VIZ GEO     WG84", "DE");
      const std::string path = d.file("w.ras");
      writeSrf(path.c_str(), &h, in.m, &foot, &f);
      RFHEADER rh;
      RFFOOTER rf;
      FINFO ri;
      // Must come before the window read, which works from the header and the FINFO filled in
      // here.
      readSrfHeaderFooter(path.c_str(), &rh, &rf, &ri);
      // The window starts at column 3, row 2 and is 7 wide and 5 high, so it ends at column 9, row
      // 6, inside the raster on all sides; w[0][0] is in.m[2][3].
      float** w = readSrfWindow(path.c_str(), &rh, &ri, 3, 2, 7, 5);
      for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c) EXPECT_EQ(w[r][c], in.m[r + 2][c + 3]) << bpp << " " << swap;
      freeMatrix(w);
      freeFinfo(&ri, rh.maplen);
    }
}

}  // namespace
