// The debug dump writer: header words and sizes of the two element types,
// the refused kind code and a path that cannot be opened.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "base/types/complex.h"
#include "base/types/errors.h"
#include "insar/meltravo/debug_dump.h"
#include "support/test_support.h"

namespace {

// The tests save small matrices, read the files back as bytes and check the 32-byte header and the
// elements behind it. Word returns big-endian header word k in host order, so k = 3 takes bytes 12
// to 15; callers first make sure the text is that long.
std::uint32_t Word(const std::string& bytes, int k) {
  std::uint32_t w;
  std::memcpy(&w, bytes.data() + 4 * k, 4);
  return ntohl(w);
}

}  // namespace

TEST(SaveMatrixSunRaster, HeaderAndElementsOfBothTypes) {
  testsupport::TempDir dir;
  MATRIX<COMPLEX<double> > c(POINT<int>(0, 0), POINT<int>(2, 1));  // 3 columns, 2 rows
  for (int k = 0; k < 6; ++k) c.data[k] = COMPLEX<double>(k, -k);
  SaveMatrixSunRaster(c, dir.file("c.dcplx").c_str(), 8);
  std::string bytes = testsupport::readFile(dir.file("c.dcplx"));
  // 32 header bytes plus 6 elements of 16 bytes; stopping here on a mismatch keeps the reads below
  // within the text.
  ASSERT_EQ(bytes.size(), 128u);
  const std::uint32_t words[8] = {0x59a66a95u, 3, 2, 128, 96, 95, 0, 0};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(Word(bytes, k), words[k]) << k;
  // Only the header is big-endian: the elements must equal the matrix's memory byte for byte.
  EXPECT_EQ(std::memcmp(bytes.data() + 32, c.data, 96), 0);

  MATRIX<double> d(POINT<int>(0, 0), POINT<int>(3, 3));
  for (int k = 0; k < 16; ++k) d.data[k] = 0.5 * k;
  SaveMatrixSunRaster(d, dir.file("d.dbl").c_str(), 5);
  bytes = testsupport::readFile(dir.file("d.dbl"));
  // 32 + 16 doubles of 8 bytes.
  ASSERT_EQ(bytes.size(), 160u);
  EXPECT_EQ(Word(bytes, 3), 64u);
  EXPECT_EQ(Word(bytes, 4), 128u);
  EXPECT_EQ(Word(bytes, 5), 98u);
  // The same name again replaces the file.
  MATRIX<double> empty;
  SaveMatrixSunRaster(empty, dir.file("d.dbl").c_str(), 5);
  // A matrix without elements leaves just the header, 32 bytes instead of the earlier 160.
  EXPECT_EQ(testsupport::readFile(dir.file("d.dbl")).size(), 32u);
}

TEST(SaveMatrixSunRaster, RefusedCodeAndUnopenablePath) {
  testsupport::TempDir dir;
  MATRIX<double> d(POINT<int>(0, 0), POINT<int>(1, 1));
  EXPECT_THROW(SaveMatrixSunRaster(d, dir.file("x.dbl").c_str(), 10), ERROR_NOT_SUPPORTED_PIXEL_TYPE);
  // A header written before the refusal would show up here.
  EXPECT_EQ(testsupport::readFile(dir.file("x.dbl")), "");
  testing::internal::CaptureStdout();
  // Unlike the refused code, a failed open is reported on stdout and does not throw, so the
  // capture must start before this call.
  EXPECT_NO_THROW(SaveMatrixSunRaster(d, dir.file("no/such/x.dbl").c_str(), 5));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " Error when saving header \n");
  EXPECT_FALSE(testsupport::fileExists(dir.file("no/such/x.dbl")));
}
