// The revised raster file library of skolvara: unsigned 16-bit and packed
// 24-bit pixels, footer types, writing and its rounding, the footer number
// text, moments, matrices and layer images, byte order, frame units and
// word splitting. Files are written and read back by the fixture code,
// which knows the format without this library.
#include "dem/skolvara/srfrev.h"
#include "tool_test.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>

using namespace testsupport;

namespace {

// Takes the type before the pixels, whereas plainRaster takes it last, and sets the byte order the
// fixture writes. It attaches no footer itself, so tests with footer types assign one afterwards.
demfix::Raster plain(int width, int height, int depth, int type, bool little, std::vector<double> pixels) {
  demfix::Raster r = demfix::plainRaster(width, height, depth, std::move(pixels), type);
  r.littleEndian = little;
  return r;
}

// Owns the matrix that readSrf returns and frees it at the end of the scope, also when an ASSERT
// leaves the test early. A copy would free the same matrix twice, so it is handed on by pointer.
struct Read {
  RFHEADER h;
  RFFOOTER foot;
  FINFO f;
  float** m = nullptr;
  ~Read() { srfrev::freeMatrix(m); }
};

// The footer is filled with 0x55, the letter U, before the read, so a field that readSrf leaves
// untouched cannot pass for blanks or zeros. Use a fresh Read for each call: a second call would
// lose the first matrix.
void readBack(const std::string& path, Read* r) {
  std::memset(&r->foot, 0x55, sizeof r->foot);
  r->m = srfrev::readSrf(path.c_str(), &r->h, &r->foot, &r->f);
}

TEST(SrfRevision, SixteenBitPixelsBySignAndByteOrder) {
  TempDir d;
  // The bytes 0xFF 0xFF: unsigned in type 101, signed otherwise, in either
  // byte order; little-endian files carry the type 1000 higher.
  const struct {
    int type;
    bool little;
    float value;
  } cases[] = {{101, true, 65535}, {100, true, -1}, {101, false, 65535}, {100, false, -1}, {1, false, -1}};
  for (const auto& c : cases) {
    // -1 has the same two bytes in either order, so it tests only the sign. The 7 tests the order:
    // read the wrong way round, 0x0007 would come out as 0x0700, which is 1792.
    demfix::Raster r = plain(2, 1, 16, c.type, c.little, {-1, 7});
    if (c.type >= 100) r.footer = demfix::footerBytes(demfix::Footer(), c.type == 101 ? 354 : 418);
    demfix::writeRaster(d.file("in.ras"), r);
    Read in;
    readBack(d.file("in.ras"), &in);
    EXPECT_EQ(in.m[0][0], c.value) << c.type << c.little;
    EXPECT_EQ(in.m[0][1], 7) << c.type;
    // The reader takes the little-endian mark off again: a file of type word 1101 gives 101 here.
    EXPECT_EQ(in.h.type, c.type);
    // The read flag keeps the file's pixel order for a write.
    EXPECT_EQ(in.f.swap_on_read, c.little ? 0 : 1);
    EXPECT_EQ(in.f.swap_on_write, in.f.swap_on_read);
  }
}

TEST(SrfRevision, StreamHeaderKeepsTheTypeWordOnRequest) {
  TempDir d;
  demfix::Raster r = plain(2, 1, 16, 100, true, {1, 2});
  r.footer = demfix::footerBytes(demfix::Footer());
  demfix::writeRaster(d.file("in.ras"), r);
  for (int keep : {0, 1}) {
    FILE* fp = fopen(d.file("in.ras").c_str(), "rb");
    RFHEADER h;
    FINFO f;
    int pad = 0;
    // With keep set, the type word stays as stored, 1100; without it the 1000 is taken off. Either
    // way the footer is still recognised, with its 418 bytes.
    srfrev::readSrfHeader(fp, &h, &f, &pad, keep);
    fclose(fp);
    EXPECT_EQ(h.type, keep ? 1100 : 100);
    EXPECT_EQ(f.footerlength, 418);
    EXPECT_EQ(f.swap_on_read, 0);
  }
  // Depth 64 is accepted by the stream form alone.
  std::string file;
  // Eight header words, most significant byte first: magic, width 1, height 1, depth 64, 8 data
  // bytes, type 1 and two zeros. No 1000 in the type means big-endian.
  for (uint32_t w : {0x59a66a95u, 1u, 1u, 64u, 8u, 1u, 0u, 0u})
    for (int s = 24; s >= 0; s -= 8) file.push_back(static_cast<char>((w >> s) & 0xff));
  file += std::string(8, '\0');
  writeFile(d.file("d64.ras"), file);
  FILE* fp = fopen(d.file("d64.ras").c_str(), "rb");
  RFHEADER h;
  FINFO f;
  int pad = 0;
  EXPECT_EQ(srfrev::readSrfHeader(fp, &h, &f, &pad), 1);
  fclose(fp);
  EXPECT_EQ(h.bpp, 64);
  // The pointer to an int picks the overload for file descriptors, which refuses depth 64 by
  // ending the process. EXPECT_EXIT runs it in a child process, so the test itself goes on.
  EXPECT_EXIT(
      {
        int fd = open(d.file("d64.ras").c_str(), O_RDONLY);
        srfrev::readSrfHeader(&fd, &h, &f, &pad);
      },
      testing::ExitedWithCode(1), "");
}

TEST(SrfRevision, FooterLengthsByType) {
  TempDir d;
  for (int type : {100, 101, 199, 200}) {
    demfix::Raster r = plain(2, 1, type >= 199 ? 32 : 16, type, false, {1, 2});
    demfix::Footer f;
    f.max = 12.5;
    r.footer = demfix::footerBytes(f);  // 418 bytes on file in every case
    demfix::writeRaster(d.file("in.ras"), r);
    Read in;
    readBack(d.file("in.ras"), &in);
    // The length follows what the file holds and not the type alone: type 101 gets 354 bytes in
    // other tests, yet reports 418 here.
    EXPECT_EQ(in.f.footerlength, 418) << type;
    EXPECT_EQ(footerValue(in.foot.max), 12.5) << type;
    EXPECT_EQ(std::string(in.foot.remainder, 4), "    ") << type;
  }
  // The data base field reads as written for type 100 and stays empty for 101.
  for (int type : {100, 101}) {
    demfix::Raster r = plain(2, 1, 16, type, false, {1, 2});
    std::string foot = demfix::footerBytes(demfix::Footer());
    foot.replace(demfix::kDatabase, 3, "k7m");
    r.footer = foot;
    demfix::writeRaster(d.file("in.ras"), r);
    Read in;
    readBack(d.file("in.ras"), &in);
    EXPECT_EQ(std::string(in.foot.database, 3), type == 100 ? "k7m" : std::string(3, '\0')) << type;
  }
}

TEST(SrfRevision, PackedColourPixelsReadAndWriteTheirBytes) {
  TempDir d;
  // Odd width: each stored row carries a pad pixel of three bytes.
  std::string file;
  // The data length of 24 is two rows of 12 bytes: three pixels of 3 bytes and the pad pixel.
  for (uint32_t w : {0x59a66a95u, 3u, 2u, 24u, 24u, 1u, 0u, 0u})
    for (int s = 24; s >= 0; s -= 8) file.push_back(static_cast<char>((w >> s) & 0xff));
  file += std::string("\x0a\x14\x1e\x01\x02\x03\xff\xff\xff\x77\x77\x77", 12);
  // The explicit length of 12 is needed because the literal starts with zero bytes; without it the
  // string would end at the first one and the row would be lost.
  file += std::string("\0\0\0\x11\x22\x33\x44\x55\x66\x77\x77\x77", 12);
  writeFile(d.file("in.ras"), file);
  Read in;
  readBack(d.file("in.ras"), &in);
  // A float slot carries the pixel's bits and not its value as a number, so it is compared through
  // pixelBits. The first byte on file lands lowest: 0a 14 1e becomes 0x1e140a.
  EXPECT_EQ(srfrev::pixelBits(in.m[0][0]), 30u << 16 | 20u << 8 | 10u);
  EXPECT_EQ(srfrev::pixelBits(in.m[1][2]), 0x665544u);

  // writeSrf changes the header it is given, here xmax from 3 to 4. The copy keeps in.h in step
  // with the matrix, which still has three columns.
  RFHEADER h = in.h;
  in.f.swap_on_write = 1;
  srfrev::writeSrf(d.file("out.ras").c_str(), &h, in.m, &in.foot, &in.f);
  EXPECT_EQ(h.xmax, 4);  // widened by the pad pixel, which is 0
  const std::string bytes = readFile(d.file("out.ras"));
  // 32 header bytes and two rows of 12 make 56; type 1 adds no footer. ASSERT stops here on a
  // wrong size, before substr could throw on a short string.
  ASSERT_EQ(bytes.size(), 32u + 2 * 12);
  EXPECT_EQ(bytes.substr(32, 12), std::string("\x0a\x14\x1e\x01\x02\x03\xff\xff\xff\0\0\0", 12));
  EXPECT_EQ(bytes.substr(44, 12), std::string("\0\0\0\x11\x22\x33\x44\x55\x66\0\0\0", 12));
  // An even width has no pad pixel.
  demfix::Raster even = plain(2, 1, 24, 1, false, {0x0a141e, 0x010203});
  demfix::writeRaster(d.file("even.ras"), even);
  Read e;
  readBack(d.file("even.ras"), &e);
  // The fixture writes 0x010203 with its high byte first, while the library puts the first byte
  // lowest, so the same pixel reads as 0x030201.
  EXPECT_EQ(srfrev::pixelBits(e.m[0][1]), 0x030201u);
}

TEST(SrfRevision, WritingRoundsByTypeAndMarksTheByteOrder) {
  TempDir d;
  const struct {
    int type;
    float value;
    // At -1.5 the types differ: 101 rounds up to -1, 100 away from zero to -2. 40000 is held to
    // 32767 in type 100 but keeps its bits in type 101, which the fixture's signed reading shows
    // as 40000 - 65536 = -25536.
    double stored;  // as the fixture reads the bytes back (signed 16 bits)
  } cases[] = {{101, -1.5f, -1}, {100, -1.5f, -2}, {100, 2.5f, 3}, {101, 2.5f, 3}, {100, 40000, 32767}, {101, 40000, 40000 - 65536}};
  for (const auto& c : cases) {
    float** m = srfrev::matrix(1ul, 1ul, 4);
    m[0][0] = c.value;
    RFHEADER h;
    initSrfHeader(&h, SRF_MAGIC, 1, 1, 16, 2, c.type, 0, 0);
    FINFO f;
    // No swap on writing gives a little-endian file, hence the 1000 added to the type word below.
    f.swap_on_write = 0;
    RFFOOTER foot;
    std::memset(&foot, ' ', sizeof foot);
    // The writer takes the footer size from this field, so it has to be set before writeSrf; f
    // starts out uninitialised.
    f.footerlength = c.type == 101 ? 354 : 418;
    srfrev::writeSrf(d.file("out.ras").c_str(), &h, m, &foot, &f);
    srfrev::freeMatrix(m);
    const demfix::Decoded o = demfix::readRaster(d.file("out.ras"));
    EXPECT_EQ(o.rawType(), c.type + 1000) << c.type << " " << c.value;
    EXPECT_EQ(o.pixels[0], c.stored) << c.type << " " << c.value;
    EXPECT_EQ(o.footer.size(), static_cast<size_t>(f.footerlength));
  }
}

TEST(SrfRevision, FailuresStopOnStandardOutputWithStatusOne) {
  TempDir d;
  // The four magic bytes alone: the file opens and starts as a raster, but the header ends after 4
  // of its 32 bytes.
  writeFile(d.file("short.ras"), "\x59\xa6\x6a\x95");
  for (const char* name : {"missing.ras", "short.ras"}) {
    EXPECT_EXIT(
        {
          RFHEADER h;
          RFFOOTER f;
          FINFO fi;
          srfrev::readSrf(d.file(name).c_str(), &h, &f, &fi);
        },
        testing::ExitedWithCode(1), "")
        << name;
  }
}

TEST(SrfRevision, FooterNumberText) {
  // The text is 16 characters wide with seven decimals. Values too wide for that are held to the
  // largest that fits: 99999999 upwards, but -9999999 downwards, since the sign takes one place.
  // -1234567.25 just fits.
  const struct {
    double v;
    const char* text;
  } cases[] = {{-0.5, "      -0.5000000"},  {1234.5, "    1234.5000000"}, {123456789, "99999999.0000000"},
               {-12345678, "-9999999.0000000"}, {0, "       0.0000000"},  {4e-8, "       0.0000000"},
               {-1234567.25, "-1234567.2500000"}, {2.00000004, "       2.0000000"},
               // The negative lift of 5e-10 reaches the seventh digit.
               {-0.12345679999, "      -0.1234568"}, {0.99999999996, "       1.0000000"}};
  for (const auto& c : cases) {
    char buf[17];
    srfrev::setValue(c.v, buf);
    EXPECT_STREQ(buf, c.text) << c.v;
  }
}

TEST(SrfRevision, ExtremesAndMoments) {
  const float I = -32767;
  float v[] = {5, I, 3, 9};
  float lo, hi;
  srfrev::extremum(v, 4, &lo, &hi, I);
  EXPECT_EQ(lo, 3);
  EXPECT_EQ(hi, 9);
  float none[] = {I, I};
  // With no valid value at all, both extremes come back as the invalid value itself.
  srfrev::extremum(none, 2, &lo, &hi, I);
  EXPECT_EQ(lo, I);
  EXPECT_EQ(hi, I);

  float two[] = {2, I, 4};
  float mean, adev, sdev, var, skew, curt;
  long ninval = 0;
  // The invalid value is left out, so n is 2 with deviations -1 and 1. The variance is 2 / (n - 1)
  // = 2, and the kurtosis is the mean fourth power over the squared variance, less 3: 1 / 4 - 3 =
  // -2.75.
  srfrev::moment(two, 3, &mean, &adev, &sdev, &var, I, &skew, &curt, &ninval);
  EXPECT_FLOAT_EQ(mean, 3);
  EXPECT_FLOAT_EQ(adev, 1);
  EXPECT_FLOAT_EQ(var, 2);
  EXPECT_FLOAT_EQ(sdev, 1.4142135f);
  EXPECT_FLOAT_EQ(skew, 0);
  EXPECT_FLOAT_EQ(curt, -2.75f);
  EXPECT_EQ(ninval, 1);
  srfrev::moment(none, 2, &mean, &adev, &sdev, &var, I, &skew, &curt, &ninval);
  EXPECT_EQ(mean, I);
  EXPECT_EQ(sdev, 0);
  // The count is set anew by each call and not added to the 1 left from before, which would give
  // 3.
  EXPECT_EQ(ninval, 2);
  float one[] = {7};
  srfrev::moment(one, 1, &mean, &adev, &sdev, &var, I, &skew, &curt, &ninval);
  EXPECT_EQ(mean, 7);
  EXPECT_EQ(var, 0);  // no division by n - 1 = 0

  // actualizeFooter: the four fields from all pixels, each 16 characters.
  float** m = srfrev::matrix(2ul, 2ul, 4);
  m[0][0] = 2;
  m[0][1] = I;
  m[1][0] = 4;
  m[1][1] = 1e12f;
  RFHEADER h;
  initSrfHeader(&h, SRF_MAGIC, 2, 2, 32, 16, 200, 0, 0);
  RFFOOTER f;
  std::memset(&f, 'x', sizeof f);
  char buf[17];
  setvalue(I, buf);
  // actualizeFooter learns the invalid value from this field, so it must be filled first;
  // otherwise -32767 would count as the minimum. Footer fields hold 16 characters without a
  // closing NUL, so only 16 of the 17 bytes are copied.
  std::memcpy(f.inval, buf, 16);
  srfrev::actualizeFooter(&h, m, &f);
  EXPECT_EQ(std::string(f.min, 16), "       2.0000000");
  EXPECT_EQ(std::string(f.max, 16), "99999999.0000000");  // too wide for %16.7f
  EXPECT_EQ(std::string(f.inval, 16), std::string(buf, 16));
  srfrev::freeMatrix(m);
}

TEST(SrfRevision, ZeroFilledMatricesAndLayerImages) {
  float** m = srfrev::matrix(3ul, 2ul, 4);
  // The width comes first, and the rows lie one after another in one block, which lets the next
  // line walk all six values through m[0].
  EXPECT_EQ(m[1] - m[0], 3);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m[0][i], 0);
  srfrev::freeMatrix(m);
  long double** q = srfrev::ldmatrix(2, 2, 0);
  EXPECT_EQ(q[1][1], 0.0L);
  srfrev::freeMatrix(q);

  testing::internal::CaptureStdout();
  EXPECT_EQ(srfrev::uc3matrix(0, 5, 3), nullptr);
  // With both sizes zero only the ysize warning appears, so each of the two calls prints one line.
  EXPECT_EQ(srfrev::uc3matrix(0, 0, 3), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Warning in uc3matrix(): xsize has to be greater than zero! -> no allocation!\n"
            "Warning in uc3matrix(): ysize has to be greater than zero! -> no allocation!\n");

  // The first argument goes to the lowest byte: 0x30, 0x20, 0x10 pack to 0x102030. Layer 0 of the
  // image is that lowest byte again.
  float slot = srfrev::packPixel(0x30, 0x20, 0x10);
  EXPECT_EQ(srfrev::pixelBits(slot), 0x00102030u);
  RFHEADER h;
  initSrfHeader(&h, SRF_MAGIC, 1, 1, 24, 3, 1, 0, 0);
  unsigned char*** l = srfrev::getBGRlayers(&slot, &h);
  EXPECT_EQ(l[0][0][0], 0x30);
  EXPECT_EQ(l[0][0][1], 0x20);
  EXPECT_EQ(l[0][0][2], 0x10);
  float** back = srfrev::putBGRlayers(l, &h);
  EXPECT_EQ(srfrev::pixelBits(back[0][0]), 0x00102030u);
  srfrev::freeMatrix(back);
  srfrev::freeMatrix(l);

  // A disc of diameter 5 (r = 3): the centre and the eight pixels within
  // distance 2, cut at the image's top edge.
  unsigned char*** img = srfrev::uc3matrix(7, 7, 3);
  const unsigned long line = 3, col = 3;
  int lines = 7, cols = 7;
  unsigned short diameter = 5;
  unsigned char b0 = 1, b1 = 2, b2 = 3;
  srfrev::markCircle(img, &line, &col, &lines, &cols, &diameter, &b0, &b1, &b2);
  int set = 0;
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j) set += img[i][j][0] == 1;
  // The distance has to be below 2, not equal to it: the corner pixel (2, 2) lies at about 1.41
  // and is set, while (1, 3) lies at exactly 2 and stays 0. That leaves a block of 3 * 3.
  EXPECT_EQ(set, 9);
  EXPECT_EQ(img[2][2][2], 3);
  EXPECT_EQ(img[1][3][0], 0);
  const unsigned long top = 0;
  srfrev::markCircle(img, &top, &col, &lines, &cols, &diameter, &b0, &b1, &b2);  // rows -1 fall outside
  EXPECT_EQ(img[0][2][0], 1);
  srfrev::freeMatrix(img);
}

TEST(SrfRevision, ByteOrderFunctions) {
  const unsigned char fffe[2] = {0xff, 0xfe};
  short s;
  unsigned short us;
  std::memcpy(&s, fffe, 2);
  std::memcpy(&us, fffe, 2);
  // The swapped bits are 0xfffe in both cases; the short must extend the sign to -2, the unsigned
  // short must give 65534.
  EXPECT_EQ(srfrev::swapi2(&s), -2);
  EXPECT_EQ(srfrev::swapui2(&us), 65534);
  const unsigned char w[4] = {1, 2, 3, 4};
  int i4;
  std::memcpy(&i4, w, 4);
  EXPECT_EQ(srfrev::swapi4(&i4), 0x01020304);
  double one = 1.0, back;
  // The reversed bytes of 1.0 form a tiny but valid number, not a NaN, so the value survives being
  // returned as a double, and a second swap restores it.
  const double swapped = srfrev::swapf8(&one);
  back = srfrev::swapf8(const_cast<double*>(&swapped));
  EXPECT_EQ(back, 1.0);
}

TEST(SrfRevision, FrameUnitsAndSpacings) {
  char se[3] = "SE";
  double e = 3, n = 3;
  double ul = 370.5, lr = 371.5;
  srfrev::normResol(se, 1200, 1200, 48, &ul, 47, &lr, &e, &n);
  EXPECT_STREQ(se, "DE");
  EXPECT_NEAR(e, 3.0 / 3600, 1e-15);
  EXPECT_NEAR(n, 3.0 / 3600, 1e-15);
  EXPECT_DOUBLE_EQ(ul, 10.5);  // longitudes into [-180, 180)
  EXPECT_DOUBLE_EQ(lr, 11.5);
  char mm[3] = "MM";
  e = 3;
  // A unit other than arc seconds is left alone: both the text and the spacing of 3 stay as they
  // were.
  srfrev::normResol(mm, 10, 10, 0, &ul, 0, &lr, &e, &n);
  EXPECT_STREQ(mm, "MM");
  EXPECT_EQ(e, 3);

  const struct {
    double in, out;
    const char* unit;
  } back[] = {{0.000833333, 3, "SE"}, {0.0016666667, 6, "SE"}, {0.00833333, 0.00833333 * 3600, "SE"}, {1.0, 1.0, "DE"},
              // Below a second by less than the margin: no whole second, and not 0.
              {0.0000005, 0.0018, "SE"}, {0.00001, 0.036, "SE"}};
  for (const auto& c : back) {
    // Unit and spacings are rewritten in place, so every case starts again from degrees.
    char unit[3] = "DE";
    e = n = c.in;
    srfrev::renormResolNew(unit, &e, &n);
    EXPECT_NEAR(e, c.out, 1e-9) << c.in;
    EXPECT_NEAR(n, c.out, 1e-9) << c.in;
    EXPECT_STREQ(unit, c.unit) << c.in;
  }
  char unit[3] = "DE";
  e = n = 0.00833333;
  srfrev::renormResolNew(unit, &e, &n);
  EXPECT_NEAR(e, 29.999988, 1e-9);  // 30 seconds miss the 0.0002777 grid
}

TEST(SrfRevision, WordsOfAText) {
  // A writable array, because the split alters the text itself. The double space must not yield an
  // empty word.
  char text[] = "first  second third";
  int n = 0;
  char** w = srfrev::str2arg(text, &n);
  ASSERT_EQ(n, 3);
  EXPECT_STREQ(w[0], "first");
  EXPECT_STREQ(w[1], "second");
  EXPECT_STREQ(w[2], "third");
  EXPECT_STREQ(text, "first");  // split in place
  // The caller owns the result: each word is an allocation of its own and is freed before the
  // array that holds them.
  for (int i = 0; i < n; ++i) free(w[i]);
  free(w);
  char mixed[] = "MiXeD";
  EXPECT_STREQ(srfrev::strupcase(mixed), "MIXED");
  EXPECT_STREQ(srfrev::strlocase(mixed), "mixed");
}

}  // namespace
