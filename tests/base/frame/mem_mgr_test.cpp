/*
 * Tests the image holder MEM_MGR, which keeps pixels either in memory of its own or in a mapped
 * Sun raster or raw file, and SUN_RASTER_REPLACEMENT, which builds a raster under another name
 * until it is committed. The helpers assemble headers and files byte by byte and read /proc, so
 * results are compared with bytes and kernel data rather than with what the tested class reports
 * about itself. A typical file test creates or maps an image in a temporary directory, writes
 * through Row, releases the mapping by Free or by leaving a scope, and then reads the file back.
 * Corners are inclusive throughout: 0 to 2 by 0 to 1 means 3 columns and 2 lines. Header words are
 * big-endian, while pixels are compared in the byte order they have in memory.
 */
#include "base/frame/mem_mgr.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/types/complex.h"
#include "base/types/errors.h"
#include "support/test_support.h"

using testsupport::haveCommand;
using testsupport::readFile;
using testsupport::RunResult;
using testsupport::shell;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Header field k of a raster starts at byte 4 * k, so offset 20 is the type, 24 the colour map
// type and 28 the colour map length. The caller must make sure that four bytes exist from offset
// on. Going through unsigned char keeps bytes from 0x80 up from being sign extended.
std::uint32_t Word(const std::string& bytes, size_t offset) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
  return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

// The narrowing casts keep the low eight bits of each shifted word, so 0x59a66a95 becomes the
// bytes 59 a6 6a 95 whatever the byte order of the host.
std::string BigEndian(std::initializer_list<std::uint32_t> words) {
  std::string bytes;
  for (std::uint32_t w : words) {
    bytes += static_cast<char>(w >> 24);
    bytes += static_cast<char>(w >> 16);
    bytes += static_cast<char>(w >> 8);
    bytes += static_cast<char>(w);
  }
  return bytes;
}

// The permissions of the mapping that holds address, as /proc shows them.
std::string Protection(const void* address) {
  std::string maps = readFile("/proc/self/maps");
  std::uintptr_t at = reinterpret_cast<std::uintptr_t>(address);
  size_t start = 0;
  while (start < maps.size()) {
    size_t end = maps.find('\n', start);
    if (end == std::string::npos) end = maps.size();
    std::string line = maps.substr(start, end - start);
    unsigned long low = 0, high = 0;
    char permissions[8] = "";
    // The upper bound of a range is exclusive, so an address equal to high belongs to a later
    // mapping. The width 7 leaves room for the terminating zero in the array of 8.
    if (sscanf(line.c_str(), "%lx-%lx %7s", &low, &high, permissions) == 3 && low <= at && at < high)
      return permissions;
    start = end + 1;
  }
  return "";
}

// The resident kilobytes of the mapping that holds address (its page
// table entries), as /proc shows them; -1 when there is none.
long ResidentKilobytes(const void* address) {
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(address);
  bool inside = false;
  for (const std::string& line : testsupport::lines(readFile("/proc/self/smaps"))) {
    unsigned long low = 0, high = 0;
    long kb = 0;
    // smaps gives a range line for a mapping and then its attribute lines. A range line has its
    // dash before the first space. The flag is set anew at each range line, so an Rss line counts
    // only when it belongs to the mapping around the address.
    if (sscanf(line.c_str(), "%lx-%lx ", &low, &high) == 2 && line.find('-') < line.find(' ')) {
      inside = low <= at && at < high;
    } else if (inside && sscanf(line.c_str(), "Rss: %ld kB", &kb) == 1) {
      return kb;
    }
  }
  return -1;
}

// A Sun raster file of the given header fields and pixel bytes.
std::string Raster(std::uint32_t width, std::uint32_t height, std::uint32_t depth, std::uint32_t type,
                   size_t pixel_bytes, std::uint32_t magic = 0x59a66a95) {
  // The length field repeats pixel_bytes and is not derived from width, height and depth, so a
  // test can make a header that claims more pixels than the file holds. The two closing zeros mean
  // no colour map.
  return BigEndian({magic, width, height, depth, static_cast<std::uint32_t>(pixel_bytes), type, 0, 0}) +
         std::string(pixel_bytes, '\x01');
}

TEST(MemMgr, RelabellingKeepsThePixels) {
  MEM_MGR image(0, 0, 9, 4, MEM_MGR::INT_32);
  int* before = image.Row<int>(0);
  image.GetNumRecMatrix(100, 200);
  EXPECT_EQ(image.GetFirst().x, 100u);
  EXPECT_EQ(image.GetFirst().y, 200u);
  EXPECT_EQ(image.GetLast().x, 109u);
  EXPECT_EQ(image.GetLast().y, 204u);
  EXPECT_EQ(&image.Row<int>(200)[100], &before[0]);
  EXPECT_EQ(&image.Row<int>(204)[109], &before[0] + 49);
  EXPECT_EQ(image.GetWidth(), 10);
  EXPECT_EQ(image.GetHeight(), 5);
}

TEST(MemMgr, AllocationByPixelType) {
  MEM_MGR complex(0, 0, 2, 1, MEM_MGR::COMPLEX_FLOAT_8);
  // Three columns by two lines are 6 pixels, and a complex pixel of two 8-byte floats takes 16
  // bytes, so 96 bytes in all, which must start out as zeros.
  EXPECT_EQ(complex.GetLength(), 6u * 16);
  EXPECT_EQ(complex.GetState(), MEM_MGR::OWN_MEMORY);
  const unsigned char* bytes = static_cast<const unsigned char*>(complex.GetData());
  for (unsigned long i = 0; i < complex.GetLength(); ++i) ASSERT_EQ(bytes[i], 0);
  MEM_MGR floats(0, 0, 2, 1, MEM_MGR::FLOAT_4);
  EXPECT_EQ(floats.GetLength(), 6u * 4);
  const int sizes[13] = {0, 1, 2, 4, 2, 4, 8, 2, 4, 4, 8, 16, 3};
  // The table is indexed by pixel type. Type 13 lies one past its end, so the condition keeps it
  // from being looked up and expects size 0, as for type 0.
  for (int type = 0; type <= 13; ++type) EXPECT_EQ(MEM_MGR::PixelSize(type), type <= 12 ? sizes[type] : 0);
}

TEST(MemMgr, DataTypeFollowsThePixelType) {
  using BASIC::TYPES::DataType;
  MEM_MGR none;
  EXPECT_EQ(none.GetDataType().id, 0);
  EXPECT_STREQ(none.GetDataType().name.data, "-");
  const char* names[13] = {"-",      "u_int_8",  "int_16",  "int_32",   "flt_2",   "flt_6", "flt_15",
                           "c_u_int_8", "c_int_16", "c_flt_2", "c_flt_6", "c_flt_15", "rgb"};
  for (int type = 1; type <= 12; ++type) {
    // Goes from pixel type to DataType and back again through the constructor. The two numberings
    // differ, so a mistaken use of one for the other shows up as a wrong pixel type or name.
    MEM_MGR image(0, 0, 1, 1, DataType(MEM_MGR::DataTypeOfPixelType(type)));
    EXPECT_EQ(static_cast<int>(image.GetPixelType()), type);
    EXPECT_STREQ(image.GetDataType().name.data, names[type]);
    EXPECT_EQ(image.GetDataType().element_size, static_cast<unsigned>(MEM_MGR::PixelSize(type)));
  }
  MEM_MGR image;
  // These are DataType ids, not pixel types: the plain numbers 1, 4, 6 and 12 are valid pixel
  // types, yet the same numbers as DataType must be refused.
  for (int unsupported : {0, 1, 4, 6, 12, 13, 28})
    EXPECT_THROW(image.Allocate(0, 0, 1, 1, DataType(unsupported)), ERROR_NOT_SUPPORTED_PIXEL_TYPE)
        << unsupported;
  TempDir dir;
  // DataType 24 maps to pixel type 10 with 8 bytes per pixel, hence 32 header bytes plus 4 pixels
  // of 8 bytes.
  image.CreateAndMapSunRasterFile(dir.file("c.ras").c_str(), 0, 0, 1, 1, DataType(24));
  EXPECT_EQ(image.GetPixelType(), 10u);
  EXPECT_EQ(readFile(dir.file("c.ras")).size(), 32u + 4 * 8);
  EXPECT_THROW(image.CreateAndMapSunRasterFile(dir.file("no/c.ras").c_str(), 0, 0, 1, 1, DataType(24)),
               ERROR_CAN_NOT_CREATE_FILE);
}

TEST(MemMgr, RefusedImages) {
  MEM_MGR image;
  EXPECT_THROW(image.GetNumRecMatrix(0, 0), ERROR_ALGORITHM);
  EXPECT_THROW(image.Allocate(0, 0, 1, 1, 13), ERROR_NOT_SUPPORTED_PIXEL_TYPE);
  // The last column lies before the first, so the width 4 - 5 + 1 is 0. An empty image is reported
  // as a lack of memory.
  EXPECT_THROW(image.Allocate(5, 0, 4, 1, MEM_MGR::U_INT_8), ERROR_NO_MEMORY);
  // The pixel count is a little over 2 to the power 70. Multiplied in 64 bits it would wrap to
  // about 2 to the power 40, so the overflow has to be noticed before the product is used as a
  // size.
  EXPECT_THROW(image.Allocate(0, 0, 1ul << 40, 1ul << 30, MEM_MGR::U_INT_8), ERROR_NO_MEMORY);
  // The refused allocations must leave the object without an image, so that Free and Sync below
  // have nothing to act on.
  EXPECT_EQ(image.GetState(), MEM_MGR::NO_IMAGE);
  image.Free();  // nothing to release
  image.Sync(0);
  MEM_MGR own(0, 0, 3, 3, MEM_MGR::U_INT_8);
  own.Sync(0);  // memory of its own: nothing to write back
}

TEST(MemMgr, CopyHasItsOwnMemoryAndColourTable) {
  TempDir dir;
  std::vector<unsigned char> colours(3 * 256);
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<unsigned char>(i * 7);
  // The table points into the vector and its three channels lie 256 bytes apart, so colours has to
  // outlive the uses of table.
  COLOR_TABLE table = {colours.data(), colours.data() + 256, colours.data() + 512, 256, 2};
  MEM_MGR mapped;
  mapped.CreateAndMapSunRasterFile(dir.file("c.ras").c_str(), 0, 0, 3, 2, MEM_MGR::U_INT_8, table);
  mapped.Row<unsigned char>(1)[2] = 9;
  MEM_MGR file;
  // The creating object still has the file mapped here. The 9 written through it has to be visible
  // through this second mapping, and then in the copy taken from it.
  file.MapSunRasterFile(dir.file("c.ras").c_str(), 2);
  ASSERT_EQ(file.GetColorTable().entries, 256u);

  MEM_MGR copy(file);
  EXPECT_EQ(copy.GetState(), MEM_MGR::OWN_MEMORY);
  EXPECT_NE(copy.GetData(), file.GetData());
  EXPECT_EQ(copy.Row<unsigned char>(1)[2], 9);
  ASSERT_EQ(copy.GetColorTable().entries, 256u);
  EXPECT_EQ(copy.GetColorTable().mode, 0);
  // Different pointers with equal contents show that the colours were duplicated, so the copy does
  // not lean on the source's mapping.
  EXPECT_NE(copy.GetColorTable().red, file.GetColorTable().red);
  EXPECT_EQ(memcmp(copy.GetColorTable().red, colours.data(), 256), 0);
  EXPECT_EQ(memcmp(copy.GetColorTable().blue, colours.data() + 512, 256), 0);
}

TEST(SunRaster, SmallByteImageIsThirtyEightBytes) {
  TempDir dir;
  for (unsigned long first_column : {0ul, 10ul}) {
    MEM_MGR image;
    std::string path = dir.file("small.ras");
    image.CreateAndMapSunRasterFile(path.c_str(), first_column, 2 * first_column, first_column + 2,
                                    2 * first_column + 1, MEM_MGR::U_INT_8);
    // A created raster starts at 0, 0 whatever corners were asked for. With first_column 10 the
    // request is 10 to 12 by 20 to 21, and what remains of it is the size 3 by 2.
    EXPECT_EQ(image.GetFirst().x, 0u);
    EXPECT_EQ(image.GetFirst().y, 0u);
    image.Row<unsigned char>(1)[2] = 0xab;
    image.Free();
    std::string bytes = readFile(path);
    std::string expected = BigEndian({0x59a66a95, 3, 2, 8, 6, 1, 0, 0}) + std::string(5, '\0') + "\xab";
    EXPECT_EQ(bytes, expected);
  }
}

TEST(SunRaster, ColourTableGoesIntoTheFile) {
  TempDir dir;
  std::vector<unsigned char> colours(3 * 256);
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<unsigned char>(255 - i % 256);
  COLOR_TABLE table = {colours.data(), colours.data() + 256, colours.data() + 512, 256, 2};
  std::string path = dir.file("colours.ras");
  {
    MEM_MGR image;
    image.CreateAndMapSunRasterFile(path.c_str(), 0, 0, 3, 1, MEM_MGR::U_INT_8, table);
    // The pixels start after 32 header bytes and 3 * 256 colour bytes, at 800. Four columns by two
    // lines then bring the file to 808 bytes.
    EXPECT_EQ(image.GetHeaderBytes(), 800u);
    image.Row<unsigned char>(0)[0] = 5;
  }
  std::string bytes = readFile(path);
  ASSERT_EQ(bytes.size(), 808u);
  EXPECT_EQ(Word(bytes, 24), 1u);
  EXPECT_EQ(Word(bytes, 28), 768u);
  // The channels are stored one after the other, all of red, then green, then blue, in the order
  // they have in the vector.
  EXPECT_EQ(bytes.compare(32, 768, std::string(colours.begin(), colours.end())), 0);
  EXPECT_EQ(bytes[800], 5);

  MEM_MGR mapped;
  EXPECT_EQ(mapped.MapSunRasterFile(path.c_str(), 0), MEM_MGR::U_INT_8);
  const COLOR_TABLE& read = mapped.GetColorTable();
  ASSERT_EQ(read.entries, 256u);
  EXPECT_EQ(read.mode, 2);
  EXPECT_EQ(memcmp(read.red, colours.data(), 256), 0);
  EXPECT_EQ(memcmp(read.green, colours.data() + 256, 256), 0);
  EXPECT_EQ(memcmp(read.blue, colours.data() + 512, 256), 0);
  EXPECT_EQ(mapped.Row<unsigned char>(0)[0], 5);
  {
    // A colour table read from a file goes with its mapping, so a copy made
    // afterwards reads no unmapped memory.
    MEM_MGR other;
    other.MapSunRasterFile(path.c_str(), 0);
    other.CreateAndMapSunRasterFile(dir.file("plain.ras").c_str(), 0, 0, 1, 1, MEM_MGR::U_INT_8);
    EXPECT_EQ(other.GetColorTable().entries, 0u);
    EXPECT_EQ(other.GetColorTable().red, nullptr);
    other.MapSunRasterFile(path.c_str(), 0);
    EXPECT_EQ(other.GetColorTable().entries, 256u);
    other.Free();
    EXPECT_EQ(other.GetColorTable().entries, 0u);
    // Copying an object that was just released must work too and gives an empty colour table.
    MEM_MGR copy(other);
    EXPECT_EQ(copy.GetColorTable().entries, 0u);
  }

  // Saving writes no colour map.
  mapped.SaveSunRasterFile(dir.file("saved.ras").c_str(), 0644);
  std::string saved = readFile(dir.file("saved.ras"));
  EXPECT_EQ(Word(saved, 24), 0u);
  EXPECT_EQ(Word(saved, 28), 0u);
  EXPECT_EQ(saved.size(), 32u + 8);
  // With the colour map left out, the first pixel moves from byte 800 to byte 32.
  EXPECT_EQ(saved[32], 5);
}

TEST(SunRaster, PixelTypeFromTheHeader) {
  TempDir dir;
  struct Case {
    std::uint32_t type, depth;
    int pixel_type;  // 0: refused
  } cases[] = {{1, 8, 1},   {1, 16, 2},  {1, 32, 3},  {1, 24, 0},  {3, 24, 12}, {92, 32, 9},
               {93, 16, 4}, {94, 16, 7}, {95, 128, 11}, {96, 64, 10}, {97, 32, 8}, {98, 64, 6},
               {99, 32, 5}, {199, 32, 5}, {200, 32, 5}, {101, 16, 2}, {103, 8, 1}, {101, 32, 0},
               {2, 8, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.depth));
    std::string path = dir.file("t.ras");
    // A refused case has no pixel size, so its file gets 12 bytes. For type 1 with depth 24 the
    // header would call for 36, yet the expected error is the one for the pixel type: the type is
    // judged before the file length.
    int size = c.pixel_type ? MEM_MGR::PixelSize(c.pixel_type) : 1;
    writeFile(path, Raster(4, 3, c.depth, c.type, 12 * static_cast<size_t>(size)));
    MEM_MGR image;
    if (c.pixel_type == 0) {
      EXPECT_THROW(image.MapSunRasterFile(path.c_str(), 0), ERROR_NOT_SUPPORTED_PIXEL_TYPE);
    } else {
      EXPECT_EQ(image.MapSunRasterFile(path.c_str(), 0), c.pixel_type);
      EXPECT_EQ(image.GetWidth(), 4);
      EXPECT_EQ(image.GetHeight(), 3);
      EXPECT_EQ(image.GetState(), MEM_MGR::MAPPED);
    }
  }
  // The magic number is not checked; a typed form ignores type and depth.
  writeFile(dir.file("m.ras"), Raster(2, 2, 32, 99, 16, 0x12345678));
  MEM_MGR image;
  EXPECT_EQ(image.MapSunRasterFile(dir.file("m.ras").c_str(), 0), MEM_MGR::FLOAT_4);
  writeFile(dir.file("f.ras"), Raster(2, 2, 8, 1, 16));
  // The header describes bytes, but the template argument 5 makes them floats, and the 16 pixel
  // bytes are just enough for 2 by 2 of them. The typed form returns 0 where the untyped one
  // returns the pixel type.
  EXPECT_EQ(image.MapSunRasterFile<5>(dir.file("f.ras").c_str(), 0), 0);
  EXPECT_EQ(image.GetPixelType(), 5u);
}

TEST(SunRaster, FileShorterThanItsHeaderIsRefusedBeforeMapping) {
  TempDir dir;
  std::string path = dir.file("short.ras");
  std::string full = Raster(100, 50, 32, 99, 100 * 50 * 4);
  // One byte short of the 32 + 20000 that the header calls for, the smallest shortfall there can
  // be.
  writeFile(path, full.substr(0, full.size() - 1));
  MEM_MGR image;
  EXPECT_THROW(image.MapSunRasterFile(path.c_str(), 0), ERROR_CAN_NOT_READ_FILE);
  EXPECT_EQ(image.GetState(), MEM_MGR::NO_IMAGE);
  // Too short even for the 32 header bytes, so the fields must not be read before the length is
  // known.
  writeFile(path, full.substr(0, 20));
  EXPECT_THROW(image.MapSunRasterFile(path.c_str(), 0), ERROR_CAN_NOT_READ_FILE);
  // Zero width, and a header whose pixels would not fit the address space.
  writeFile(path, Raster(0, 50, 32, 99, 0));
  EXPECT_THROW(image.MapSunRasterFile(path.c_str(), 0), ERROR_CAN_NOT_READ_FILE);
  // About 2 to the power 64 pixels of 16 bytes overflow a 64-bit size. A wrapped product could
  // look small enough for the file, so this must end in the same refusal.
  writeFile(path, Raster(0xffffffffu, 0xffffffffu, 128, 95, 0));
  EXPECT_THROW(image.MapSunRasterFile(path.c_str(), 0), ERROR_CAN_NOT_READ_FILE);
  // A footer after the pixels is fine and stays as it is.
  writeFile(path, full + "FOOTER");
  EXPECT_EQ(image.MapSunRasterFile(path.c_str(), 2), MEM_MGR::FLOAT_4);
  image.Row<float>(49)[99] = 2.5f;
  image.Free();
  std::string after = readFile(path);
  EXPECT_EQ(after.substr(after.size() - 6), "FOOTER");
  float last;
  // The last pixel ends where the footer begins, so its four bytes start at full.size() - 4.
  // Copying them out avoids reading a float through a char pointer.
  memcpy(&last, after.data() + full.size() - 4, 4);
  EXPECT_EQ(last, 2.5f);

  EXPECT_THROW(image.MapSunRasterFile(dir.file("absent").c_str(), 0), ERROR_CAN_NOT_OPEN_FILE);
  writeFile(dir.file("raw"), std::string(11, 'r'));
  // Raw pixels count one byte each: 4 columns by 3 lines need 12 bytes and the file has 11. The
  // next call needs 3 * 3 = 9, so surplus bytes are accepted, and the corners passed in stay in
  // force as labels.
  EXPECT_THROW(image.MapRawFile(dir.file("raw").c_str(), 0, 0, 3, 2, 0), ERROR_CAN_NOT_READ_FILE);
  image.MapRawFile(dir.file("raw").c_str(), 5, 5, 7, 7, 0);
  EXPECT_EQ(image.Row<char>(7)[7], 'r');
}

TEST(SunRaster, ShortNamesOfCreatingAndOfTypedMapping) {
  TempDir dir;
  std::string path = dir.file("complex.ras");
  {
    MEM_MGR image;
    image.CreateSunRasterFile(path.c_str(), 0, 0, 2, 1, MEM_MGR::COMPLEX_INT_16, NO_COLOR_TABLE);
    image.Row<std::int16_t>(1)[5] = -7;  // imaginary part of column 2 of line 1
  }
  std::string bytes = readFile(path);
  ASSERT_EQ(bytes.size(), 32u + 3 * 2 * 4);
  // The fields are magic, width, height, depth 32, length 24, then type 97, the header type for
  // pairs of 16-bit integers.
  EXPECT_EQ(bytes.substr(0, 32), BigEndian({0x59a66a95, 3, 2, 32, 24, 97, 0, 0}));
  {
    MEM_MGR image;
    image.CreateSunRasterFile(dir.file("float.ras").c_str(), 0, 0, 1, 1,
                              BASIC::TYPES::DataType(10));
    EXPECT_EQ(image.GetPixelType(), static_cast<unsigned>(MEM_MGR::FLOAT_4));
  }
  // DataType 10 becomes pixel type 5, and a file created for it carries 99 as its header type.
  EXPECT_EQ(Word(readFile(dir.file("float.ras")), 20), 99u);

  // Mapped read only when no access mode is given.
  MEM_MGR mapped;
  EXPECT_EQ(mapped.MapSunRasterFile<MEM_MGR::COMPLEX_INT_16>(path.c_str()), 0);
  EXPECT_EQ(mapped.GetPixelType(), static_cast<unsigned>(MEM_MGR::COMPLEX_INT_16));
  EXPECT_EQ(mapped.Row<std::int16_t>(1)[5], -7);
  // The s stands for a shared mapping and the missing w for one that cannot be written through.
  EXPECT_EQ(Protection(mapped.GetFileStart()), "r--s");
}

TEST(SunRaster, CreatingFailsClearly) {
  TempDir dir;
  MEM_MGR image;
  EXPECT_THROW(image.CreateAndMapSunRasterFile(dir.file("no/such/x.ras").c_str(), 0, 0, 1, 1, 1),
               ERROR_CAN_NOT_CREATE_FILE);
  EXPECT_THROW(image.CreateAndMapSunRasterFile(dir.file("x.ras").c_str(), 0, 0, 1, 1, 0),
               ERROR_NOT_SUPPORTED_PIXEL_TYPE);
  EXPECT_THROW(image.SaveSunRasterFile(dir.file("y.ras").c_str(), 0644), ERROR_ALGORITHM);
  MEM_MGR own(0, 0, 1, 1, MEM_MGR::U_INT_8);
  EXPECT_THROW(own.SaveSunRasterFile(dir.file("no/such/y.ras").c_str(), 0644), ERROR_CAN_NOT_WRITE_FILE);
}

// A replacing save goes through a file beside the target: a failure
// leaves neither a truncated target nor the temporary file.
TEST(SunRaster, ReplacingSaveLeavesNoPartialFile) {
  TempDir dir;
  MEM_MGR image(0, 0, 2, 1, MEM_MGR::U_INT_8);
  std::memset(image.GetData(), 7, 6);
  const std::string path = dir.file("r.ras");
  writeFile(path, "old");
  image.SaveSunRasterFileReplacing(path.c_str(), 0644);
  EXPECT_EQ(readFile(path), BigEndian({0x59a66a95u, 3, 2, 8, 6, 1, 0, 0}) + std::string(6, '\7'));
  // A directory in the target's place: the rename fails.
  const std::string blocked = dir.file("blocked.ras");
  mkdir(blocked.c_str(), 0755);
  // A file cannot be renamed over a directory, so the save fails at its last step, after the new
  // contents were written. The directory must still be there afterwards.
  EXPECT_THROW(image.SaveSunRasterFileReplacing(blocked.c_str(), 0644), ERROR_CAN_NOT_WRITE_FILE);
  struct stat status;
  ASSERT_EQ(stat(blocked.c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_THROW(image.SaveSunRasterFileReplacing(dir.file("no/such/r.ras").c_str(), 0644),
               ERROR_CAN_NOT_WRITE_FILE);
  // Both failed saves lie behind this listing, so an extra name in it would be something they left
  // over.
  RunResult listing = shell("ls " + dir.path());
  EXPECT_EQ(listing.out, "blocked.ras\nr.ras\n");
}

// The mapped form: the file under its target name only once committed.
TEST(SunRaster, MappedReplacementAppearsWhenCommitted) {
  TempDir dir;
  const std::string path = dir.file("m.ras");
  writeFile(path, "old");
  {
    // The constructor takes width and height, not the last column and line. This object leaves its
    // scope without Commit, which must drop its work and leave the old contents of the target
    // alone.
    SUN_RASTER_REPLACEMENT unfinished(path.c_str(), 3, 2, MEM_MGR::U_INT_8);
    std::memset(unfinished.image.GetData(), 7, 6);
  }
  EXPECT_EQ(readFile(path), "old");
  EXPECT_EQ(shell("ls " + dir.path()).out, "m.ras\n");
  SUN_RASTER_REPLACEMENT out(path.c_str(), 3, 2, MEM_MGR::U_INT_8);
  std::memset(out.image.GetData(), 7, 6);
  out.Commit();
  EXPECT_EQ(readFile(path), BigEndian({0x59a66a95u, 3, 2, 8, 6, 1, 0, 0}) + std::string(6, '\7'));
  const std::string blocked = dir.file("blocked.ras");
  mkdir(blocked.c_str(), 0755);
  // Construction succeeds because the file is built beside the target. The directory in the way is
  // met only when Commit renames.
  SUN_RASTER_REPLACEMENT refused(blocked.c_str(), 3, 2, MEM_MGR::U_INT_8);
  EXPECT_THROW(refused.Commit(), ERROR_CAN_NOT_WRITE_FILE);
  EXPECT_ANY_THROW(SUN_RASTER_REPLACEMENT(dir.file("no/such/m.ras").c_str(), 3, 2, MEM_MGR::U_INT_8));
  // The objects out and refused are still alive here, so the listing has to be right before their
  // destructors run.
  EXPECT_EQ(shell("ls " + dir.path()).out, "blocked.ras\nm.ras\n");
}

TEST(SunRaster, ReleasedLinesKeepTheirPixels) {
  TempDir dir;
  const std::string path = dir.file("released.ras");
  // Lines of 12000 bytes cross the pages; the file ends inside its last one.
  const unsigned long width = 3000, height = 7;
  // Lines differ by 10000, more than the width, so no two pixels share a value. The largest,
  // 62999, is far below the 2 to the power 24 up to which a float holds every integer, so
  // comparing for equality is exact.
  auto value = [](unsigned long c, unsigned long l) { return static_cast<float>(c + 10000 * l); };
  auto expect_pixels = [&](const MEM_MGR& image, const char* when) {
    for (unsigned long l = 0; l < height; ++l)
      for (unsigned long c = 0; c < width; ++c)
        ASSERT_EQ(image.Row<float>(l)[c], value(c, l)) << when << ", column " << c << ", line " << l;
  };
  MEM_MGR image;
  image.CreateAndMapSunRasterFile(path.c_str(), 0, 0, width - 1, height - 1, MEM_MGR::FLOAT_4);
  for (unsigned long l = 0; l < height; ++l)
    for (unsigned long c = 0; c < width; ++c) image.Row<float>(l)[c] = value(c, l);
  const long written = ResidentKilobytes(image.GetData());
  // Header and pixels are 32 + 84000 bytes, which touch 21 pages of 4 kB, or 84 kB once all of
  // them have been written.
  ASSERT_GE(written, 80);
  // Lines 1 to 5 hold 14 whole pages.
  EXPECT_TRUE(image.ReleaseLines(1, 5));
  EXPECT_LE(ResidentKilobytes(image.GetData()), written - 14 * 4);
  // Reading the pixels also brings the pages back in, so the next releases start from a fully
  // resident mapping again.
  expect_pixels(image, "mapped in again");
  // Past the last line: up to the end of the mapping. Kept: the header's
  // page and the one that lines 2 and 3 share.
  EXPECT_TRUE(image.ReleaseLines(0, 3));
  EXPECT_TRUE(image.ReleaseLines(3, 100));
  EXPECT_LE(ResidentKilobytes(image.GetData()), 8);
  // A start past the last line and a count of zero are not errors: there is nothing to release and
  // the result is still true.
  EXPECT_TRUE(image.ReleaseLines(7, 1));
  EXPECT_TRUE(image.ReleaseLines(0, 0));
  // Writes into every line after the release, to show that the mapping still takes writes and that
  // they reach the file.
  for (unsigned long l = 0; l < height; ++l) image.Row<float>(l)[width - 1] = value(width - 1, l);
  image.Free();
  std::string pixels = readFile(path).substr(32);
  ASSERT_EQ(pixels.size(), width * height * 4);
  std::vector<float> in_file(width * height);
  std::memcpy(in_file.data(), pixels.data(), pixels.size());
  for (unsigned long i = 0; i < in_file.size(); ++i) ASSERT_EQ(in_file[i], value(i % width, i / width)) << i;

  // Memory of its own is never given away.
  MEM_MGR own(0, 0, width - 1, height - 1, MEM_MGR::FLOAT_4);
  for (unsigned long l = 0; l < height; ++l)
    for (unsigned long c = 0; c < width; ++c) own.Row<float>(l)[c] = value(c, l);
  EXPECT_TRUE(own.ReleaseLines(0, height));
  expect_pixels(own, "memory of its own");
}

TEST(SunRaster, OffsetRecordAndHeaderType) {
  TempDir dir;
  std::string path = dir.file("offset.ras");
  MEM_MGR image;
  image.CreateAndMapSunRasterFile(path.c_str(), 0, 0, 1, 1, MEM_MGR::FLOAT_4);
  // An arbitrary position that is neither the start nor the end, so that a call which moves the
  // file position without restoring it is noticed.
  off_t position = lseek(image.GetFileDescriptor(), 13, SEEK_SET);
  double d = 1.5;
  image.SetOffset(&d, 0);
  EXPECT_EQ(lseek(image.GetFileDescriptor(), 0, SEEK_CUR), position);
  std::string bytes = readFile(path);
  EXPECT_EQ(bytes[20], 7);
  // The eight bytes of the double take the place of the two colour map words at 24 and 28, in host
  // order. With 2 as the second argument, as below, they are stored reversed.
  EXPECT_EQ(bytes.compare(24, 8, std::string(reinterpret_cast<const char*>(&d), 8)), 0);

  image.SetOffset(&d, 2);
  bytes = readFile(path);
  EXPECT_EQ(bytes[20], 11);
  std::string reversed(reinterpret_cast<const char*>(&d), 8);
  reversed.assign(reversed.rbegin(), reversed.rend());
  EXPECT_EQ(bytes.compare(24, 8, reversed), 0);

  float f = -3.25f;
  image.SetOffset(&f, 1);
  bytes = readFile(path);
  EXPECT_EQ(bytes[20], 7);
  // With 1 as the second argument the value is a float and four bytes are compared, those at 24 to
  // 27.
  EXPECT_EQ(bytes.compare(24, 4, std::string(reinterpret_cast<const char*>(&f), 4)), 0);

  image.SetHeaderType(200, -1);
  bytes = readFile(path);
  // The whole type word is rewritten: the 7 that SetOffset left in its first byte must be gone for
  // the word to read 200.
  EXPECT_EQ(Word(bytes, 20), 200u);
  EXPECT_EQ(Word(bytes, 12), 200u);
}

TEST(SunRaster, SavedAndRawFiles) {
  TempDir dir;
  MEM_MGR image(0, 0, 2, 1, MEM_MGR::INT_16);
  for (int line = 0; line < 2; ++line)
    for (int c = 0; c < 3; ++c) image.Row<short>(line)[c] = static_cast<short>(100 * line + c);
  image.SaveSunRasterFile(dir.file("s.ras").c_str(), 0600);
  std::string bytes = readFile(dir.file("s.ras"));
  EXPECT_EQ(bytes.substr(0, 32), BigEndian({0x59a66a95, 3, 2, 16, 12, 1, 0, 0}));
  // Pixels go out as they lie in memory, without the big-endian conversion that the header gets.
  EXPECT_EQ(bytes.compare(32, 12, std::string(static_cast<const char*>(image.GetData()), 12)), 0);
  struct stat st;
  ASSERT_EQ(stat(dir.file("s.ras").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  MEM_MGR back;
  EXPECT_EQ(back.MapSunRasterFile(dir.file("s.ras").c_str(), 0), MEM_MGR::INT_16);
  EXPECT_EQ(back.Row<short>(1)[2], 102);

  image.SaveRawFile(dir.file("raw").c_str(), 0644);
  // The raw form has no header and counts one byte per pixel, so 3 by 2 gives 6 bytes, the first
  // half of the 12 that this image occupies.
  EXPECT_EQ(readFile(dir.file("raw")), std::string(static_cast<const char*>(image.GetData()), 6));
}

// What a common image tool makes of the files: even-width byte and RGB
// images.
TEST(SunRaster, FilesOpenInImageMagick) {
  if (!haveCommand("identify")) GTEST_SKIP() << "ImageMagick identify not installed";
  TempDir dir;
  MEM_MGR bytes;
  bytes.CreateAndMapSunRasterFile(dir.file("bytes.ras").c_str(), 0, 0, 5, 3, MEM_MGR::U_INT_8);
  // Released first, because another process is going to read the file.
  bytes.Free();
  MEM_MGR rgb(0, 0, 7, 4, MEM_MGR::RGB);
  memset(rgb.GetData(), 0x80, rgb.GetLength());
  rgb.SaveSunRasterFile(dir.file("rgb.ras").c_str(), 0644);
  MEM_MGR created_rgb;
  created_rgb.CreateAndMapSunRasterFile(dir.file("rgb2.ras").c_str(), 0, 0, 9, 1, MEM_MGR::RGB);
  created_rgb.Free();

  struct Case {
    const char* file;
    const char* size;
  } cases[] = {{"bytes.ras", "6x4"}, {"rgb.ras", "8x5"}, {"rgb2.ras", "10x2"}};
  // Sun raster lines are padded to an even number of bytes, while the files written here have no
  // padding. The widths 6, 8 and 10 give lines of 6, 24 and 30 bytes, where the two agree.
  for (const Case& c : cases) {
    // The sun: prefix names the format outright, so the tool does not have to work it out from the
    // file.
    testsupport::RunResult r = shell("identify -format '%wx%h' 'sun:" + dir.file(c.file) + "'");
    EXPECT_EQ(r.exitCode, 0) << c.file << ": " << r.err;
    EXPECT_EQ(r.out, c.size) << c.file;
  }
}

}  // namespace

TEST(SunRaster, CreatedFilesHaveTheirSpaceReserved) {
  // Reserved blocks (not a sparse file) are what keeps a full disk from
  // ending a run with SIGBUS in a write into the mapping.
  TempDir dir;
  std::string path = dir.file("reserved.ras");
  MEM_MGR image;
  image.CreateAndMapSunRasterFile(path.c_str(), 0, 0, 511, 511, MEM_MGR::FLOAT_4);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 32 + 512 * 512 * 4);
  // st_blocks counts units of 512 bytes whatever the block size of the file system. The 1048576
  // pixel bytes need at least 2048 of them, whereas a file merely extended to its size could show
  // the right st_size with hardly any.
  EXPECT_GE(static_cast<long long>(info.st_blocks) * 512, 512LL * 512 * 4);
  EXPECT_EQ(image.Row<float>(511)[511], 0.0f);
}
