// The raster files of zendrafo: header words and zero fill of the four
// creators, the clipping of block reads and writes, the header checks and
// their texts, creators on a full disk, 64-bit positions, and byte rasters
// that ImageMagick reads.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/types/log_capture.h"
#include "insar/zendrafo/zendrafo.h"
#include "insar/zendrafo/zendrafo_raster.h"
#include "sun_raster_file.h"
#include "support/test_support.h"
#include "zendrafo_rig.h"

namespace {

using testsupport::TempDir;

template <class T>
MATRIX<T> Matrix(int height, int width, T fill = T()) {
  MATRIX<T> m(POINT<int>(0, 0), POINT<int>(width - 1, height - 1));
  for (int k = 0; k < width * height; ++k) m.data[k] = fill;
  return m;
}

// An open byte file of W x H whose pixel (r, c) holds 10 r + c.
struct NUMBERED_FILE {
  TempDir dir;
  STRING path;
  int* file = nullptr;
  NUMBERED_FILE(int W, int H) : path(dir.file("numbers.ras").c_str()) {
    file = CreateByteRasterFile(path, W, H, nullptr);
    MATRIX<unsigned char> rows = Matrix<unsigned char>(H, W);
    for (int r = 0; r < H; ++r)
      for (int c = 0; c < W; ++c) rows.data[r * W + c] = static_cast<unsigned char>(10 * r + c);
    WriteRasterRows(rows, 0, 0, W, H, 0, 0, W, H, path, file);
  }
  ~NUMBERED_FILE() { CloseRasterFile(file); }
};

TEST(ZendrafoRaster, HeaderWordsOfTheFourKinds) {
  TempDir dir;
  struct CASE {
    const char* name;
    int* (*create)(const STRING&, int, int, const COLOR_TABLE*);
    std::uint32_t bytes, depth, type;
  } cases[] = {{"byte", CreateByteRasterFile, 1, 8, 1},
               {"float", CreateFloatRasterFile, 4, 32, 99},
               {"complex", CreateComplexRasterFile, 8, 64, 96},
               {"rgb", CreateRgbRasterFile, 3, 24, 3}};
  for (const CASE& c : cases) {
    const std::string path = dir.file(std::string(c.name) + ".ras");
    int* file = c.create(STRING(path.c_str()), 5, 3, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(CloseRasterFile(file));
    EXPECT_EQ(file, nullptr);
    SUN_RASTER r = ReadSunRaster(path);
    EXPECT_EQ(r.magic, 0x59a66a95u) << c.name;
    EXPECT_EQ(r.width, 5u) << c.name;
    EXPECT_EQ(r.height, 3u) << c.name;
    EXPECT_EQ(r.depth, c.depth) << c.name;
    EXPECT_EQ(r.length, 15 * c.bytes) << c.name;
    EXPECT_EQ(r.type, c.type) << c.name;
    EXPECT_EQ(r.map_type, 0u) << c.name;
    EXPECT_EQ(r.map_length, 0u) << c.name;
    EXPECT_EQ(r.pixels, std::string(15 * c.bytes, '\0')) << c.name;
  }
  // The byte file of 5 x 3 is 32 + 15 bytes, its words in big-endian order.
  const std::string bytes = testsupport::readFile(dir.file("byte.ras"));
  const unsigned char expected[32] = {0x59, 0xa6, 0x6a, 0x95, 0, 0, 0, 5, 0, 0, 0, 3, 0, 0, 0, 8,
                                      0,    0,    0,    15,   0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(bytes.size(), 47u);
  EXPECT_EQ(std::memcmp(bytes.data(), expected, 32), 0);
}

TEST(ZendrafoRaster, ColourMapAndZeroRows) {
  TempDir dir;
  const COLOR_TABLE& map = ZENDRAFO::PhaseColorMap();
  const std::string path = dir.file("phase.ras");
  int* file = CreateByteRasterFile(STRING(path.c_str()), 4, 2, &map);
  CloseRasterFile(file);
  SUN_RASTER r = ReadSunRaster(path);
  EXPECT_EQ(r.map_type, 1u);
  EXPECT_EQ(r.map_length, 768u);
  EXPECT_EQ(r.map, std::string(reinterpret_cast<const char*>(map.red), 256) +
                       std::string(reinterpret_cast<const char*>(map.green), 256) +
                       std::string(reinterpret_cast<const char*>(map.blue), 256));
  EXPECT_EQ(testsupport::readFile(path).size(), 800u + 8u);  // pixel data from byte 800

  // 1000 x 250 floats: two blocks of 100 zero rows and 50 single rows.
  const std::string big = dir.file("float.ras");
  file = CreateFloatRasterFile(STRING(big.c_str()), 1000, 250, nullptr);
  CloseRasterFile(file);
  SUN_RASTER f = ReadSunRaster(big);
  EXPECT_EQ(f.length, 1000000u);
  EXPECT_EQ(f.pixels.size(), 1000000u);
  EXPECT_EQ(f.pixels.find_first_not_of('\0'), std::string::npos);
}

TEST(ZendrafoRaster, PhaseColourMapTellingRows) {
  const COLOR_TABLE& map = ZENDRAFO::PhaseColorMap();
  ASSERT_EQ(map.entries, 256u);
  const int rows[][4] = {{0, 1, 249, 253},   {32, 1, 145, 255}, {64, 65, 3, 255},
                         {96, 211, 1, 249},  {128, 179, 3, 51}, {160, 253, 101, 1},
                         {192, 245, 211, 3}, {224, 5, 179, 151}, {255, 1, 251, 251}};
  for (const auto& row : rows) {
    EXPECT_EQ(map.red[row[0]], row[1]) << row[0];
    EXPECT_EQ(map.green[row[0]], row[2]) << row[0];
    EXPECT_EQ(map.blue[row[0]], row[3]) << row[0];
  }
  // A closed cycle: neighbouring entries, 255 and 0 included, differ by
  // little in every colour (the steepest telling segment changes 210 in 32).
  for (int e = 0; e < 256; ++e) {
    const int n = (e + 1) % 256;
    EXPECT_LE(std::abs(map.red[e] - map.red[n]), 8) << e;
    EXPECT_LE(std::abs(map.green[e] - map.green[n]), 8) << e;
    EXPECT_LE(std::abs(map.blue[e] - map.blue[n]), 8) << e;
  }
}

TEST(ZendrafoRaster, ReadsClipToTheFile) {
  NUMBERED_FILE f(5, 3);
  // Columns -3 .. 6 of a 5-wide file: 0 .. 2 and 8 .. 9 zero, 3 .. 7 the file.
  MATRIX<unsigned char> m = Matrix<unsigned char>(4, 12, 77);
  ReadRasterRows(m, -3, 1, 10, 1, 5, 3, f.path, f.file);
  const unsigned char row[12] = {0, 0, 0, 10, 11, 12, 13, 14, 0, 0, 77, 77};
  EXPECT_EQ(std::memcmp(m.data, row, 12), 0);
  // Rows -2 .. 1: matrix rows 0 and 1 zero, rows 2 and 3 the file's 0 and 1.
  m = Matrix<unsigned char>(4, 5, 77);
  ReadRasterRows(m, 0, -2, 5, 4, 5, 3, f.path, f.file);
  const unsigned char rows[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 10, 11, 12, 13, 14};
  EXPECT_EQ(std::memcmp(m.data, rows, 20), 0);
  // Wholly outside: all zero, nothing read.
  m = Matrix<unsigned char>(2, 3, 77);
  ReadRasterRows(m, 6, 0, 3, 2, 5, 3, f.path, f.file);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.data), 6), std::string(6, '\0'));
  // Into matrix rows 2 and 3 from file rows 1 and 2, columns -1 .. 2: rows
  // 0 and 1 and the columns past the block untouched.
  m = Matrix<unsigned char>(4, 6, 77);
  ReadRasterRows(m, 2, -1, 1, 4, 2, 5, 3, f.path, f.file);
  const unsigned char placed[24] = {77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77,
                                    0,  10, 11, 12, 77, 77, 0,  20, 21, 22, 77, 77};
  EXPECT_EQ(std::memcmp(m.data, placed, 24), 0);
  // Rows past the matrix are refused before any data moves.
  LogCapture log;
  EXPECT_THROW(ReadRasterRows(m, 3, 0, 0, 5, 2, 5, 3, f.path, f.file), ERROR_ARGUMENT);
  EXPECT_TRUE(HasLine(log.Lines(), "Error : block outside the matrix or the file columns : " + std::string(f.path.data)));
  EXPECT_EQ(m.data[18], 0);
}

TEST(ZendrafoRaster, WritesSkipRowsOutsideTheFile) {
  NUMBERED_FILE f(5, 3);
  MATRIX<unsigned char> m = Matrix<unsigned char>(3, 4, 200);
  // r0 = H - 1, three rows: only the first reaches the file; source
  // columns 1 .. 3 go to file columns 2 .. 4.
  WriteRasterRows(m, 1, 0, 3, 3, 2, 2, 5, 3, f.path, f.file);
  WriteRasterRows(m, 0, 0, 0, 3, 0, 0, 5, 3, f.path, f.file);  // no columns: nothing
  SUN_RASTER r = ReadSunRaster(f.path.data);
  const unsigned char expected[15] = {0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 20, 21, 200, 200, 200};
  ASSERT_EQ(r.pixels.size(), 15u);
  EXPECT_EQ(std::memcmp(r.pixels.data(), expected, 15), 0);
}

TEST(ZendrafoRaster, RefusalsTouchNoData) {
  NUMBERED_FILE f(5, 3);
  const std::string before = testsupport::readFile(f.path.data);
  MATRIX<unsigned char> m = Matrix<unsigned char>(3, 6, 9);
  struct CASE {
    const char* text;
    int W, H;
    bool write, null_holder;
  } cases[] = {
      {"Error : input number of rows does not match file header : ", 5, 4, false, false},
      {"Error : input number of rows does not match file header : ", 5, 2, true, false},
      {"Error : input number of columns does not match file header : ", 6, 3, true, false},
      {"Error : file pointer not initialized: ", 5, 3, false, true},
  };
  for (const CASE& c : cases) {
    LogCapture log;
    int* holder = c.null_holder ? nullptr : f.file;
    try {
      if (c.write)
        WriteRasterRows(m, 0, 0, 5, 3, 0, 0, c.W, c.H, f.path, holder);
      else
        ReadRasterRows(m, 0, 0, 5, 3, c.W, c.H, f.path, holder);
      ADD_FAILURE() << c.text;
    } catch (const ERROR_I_O& e) {
      EXPECT_STREQ(e.GetText(), "I/O error") << c.text;
    }
    EXPECT_TRUE(HasLine(log.Lines(), c.text + std::string(f.path.data))) << c.text;
    EXPECT_EQ(m.data[0], 9) << c.text;
  }
  EXPECT_EQ(testsupport::readFile(f.path.data), before);

  // A file cut short: its header passes, the read does not.
  const std::string cut = f.dir.file("cut.ras");
  testsupport::writeFile(cut, before.substr(0, 32 + 7));
  int fd = open(cut.c_str(), O_RDONLY);
  int* holder = new int(fd);
  LogCapture log;
  EXPECT_THROW(ReadRasterRows(m, 0, 0, 5, 3, 5, 3, STRING(cut.c_str()), holder), ERROR_CAN_NOT_READ_FILE);
  EXPECT_TRUE(HasLine(log.Lines(), "Error : amount of read data read smaller than requested : " + cut));
  // No header at all.
  testsupport::writeFile(cut, "\x59\xa6");
  EXPECT_THROW(ReadRasterRows(m, 0, 0, 5, 3, 5, 3, STRING(cut.c_str()), holder), ERROR_CAN_NOT_READ_FILE);
  CloseRasterFile(holder);
}

TEST(ZendrafoRaster, CreatorRefusesAPathItCannotOpen) {
  TempDir dir;
  LogCapture log;
  const std::string path = dir.file("missing/out.ras");
  EXPECT_THROW(CreateFloatRasterFile(STRING(path.c_str()), 4, 4, nullptr), ERROR_I_O);
  EXPECT_TRUE(HasLine(log.Lines(), "Error: pointer not correctly initialized: " + path));
}

TEST(ZendrafoRaster, CreatorsOnAFullDisk) {
  // A file size limit stands for the full disk: the writes stop at it
  // (SIGXFSZ ignored, so write fails with EFBIG), and what was written stays.
  // The captured log is a file too, of fewer bytes than either limit.
  TempDir dir;
  const COLOR_TABLE& map = ZENDRAFO::PhaseColorMap();
  struct CASE {
    rlim_t limit;
    const COLOR_TABLE* map;
    std::vector<std::string> lines;
  } cases[] = {
      {32 + 700, &map,
       {"Error: can not write colormap: ", "       have written          : 700",
        "       expected              : 768"}},
      {32 + 768 + 10, &map, {"Error: can not write content: "}},
  };
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  for (const CASE& c : cases) {
    const std::string path = dir.file("full.ras");
    LogCapture log;
    rlimit limit = old;
    limit.rlim_cur = c.limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool thrown = false;
    try {
      CreateByteRasterFile(STRING(path.c_str()), 6, 4, c.map);
    } catch (const ERROR_CAN_NOT_WRITE_FILE&) {
      thrown = true;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(thrown) << c.lines[0];
    EXPECT_TRUE(HasLine(log.Lines(), c.lines[0] + path)) << c.lines[0];
    for (size_t k = 1; k < c.lines.size(); ++k) EXPECT_TRUE(HasLine(log.Lines(), c.lines[k])) << c.lines[k];
    EXPECT_EQ(testsupport::readFile(path).size(), c.limit) << c.lines[0];
  }
  signal(SIGXFSZ, old_handler);
}

TEST(ZendrafoRaster, PositionsBeyondFourGibibytes) {
  // 40000 x 30000 floats (4.8e9 bytes) as a sparse file: the header by
  // hand, the size by ftruncate, no data on the disk.
  TempDir dir;
  const int W = 40000, H = 30000;
  EXPECT_EQ(RasterHeaderLength(W, H, 4), static_cast<std::uint32_t>(4800000000ull));
  EXPECT_EQ(RasterHeaderLength(W, H, 4), 505032704u);
  const std::string path = dir.file("large.ras");
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(fd, 0);
  const std::uint32_t words[8] = {0x59a66a95u, static_cast<std::uint32_t>(W), static_cast<std::uint32_t>(H),
                                  32, RasterHeaderLength(W, H, 4), 99, 0, 0};
  std::uint32_t header[8];
  for (int i = 0; i < 8; ++i) header[i] = htonl(words[i]);
  ASSERT_EQ(pwrite(fd, header, 32, 0), 32);
  const off_t size = 32 + static_cast<off_t>(W) * H * 4;
  if (ftruncate(fd, size) != 0) {
    close(fd);
    GTEST_SKIP() << "no sparse file of 4.8 GB here";
  }
  int* holder = new int(fd);
  STRING name(path.c_str());
  MATRIX<float> row = Matrix<float>(1, 3, 0.0f);
  row.data[0] = 1.5f;
  row.data[1] = 2.5f;
  row.data[2] = 3.5f;
  // The last three samples of the last row: byte 32 + 4 (H W - 3).
  WriteRasterRows(row, 0, 0, 3, 1, W - 3, H - 1, W, H, name, holder);
  float on_disk[3];
  ASSERT_EQ(pread(fd, on_disk, 12, size - 12), 12);
  EXPECT_EQ(on_disk[0], 1.5f);
  EXPECT_EQ(on_disk[2], 3.5f);
  MATRIX<float> back = Matrix<float>(1, 4, -1.0f);
  ReadRasterRows(back, W - 3, H - 1, 4, 1, W, H, name, holder);
  EXPECT_EQ(back.data[0], 1.5f);
  EXPECT_EQ(back.data[1], 2.5f);
  EXPECT_EQ(back.data[2], 3.5f);
  EXPECT_EQ(back.data[3], 0.0f);  // past the last column
  CloseRasterFile(holder);
}

TEST(ZendrafoRaster, EvenWidthByteRastersReadByIdentify) {
  ASSERT_TRUE(testsupport::haveCommand("identify"));
  TempDir dir;
  for (const COLOR_TABLE* map : {static_cast<const COLOR_TABLE*>(nullptr), &ZENDRAFO::PhaseColorMap()}) {
    const std::string path = dir.file(map ? "mapped.ras" : "plain.ras");
    int* file = CreateByteRasterFile(STRING(path.c_str()), 6, 4, map);
    MATRIX<unsigned char> m = Matrix<unsigned char>(4, 6, 0);
    for (int k = 0; k < 24; ++k) m.data[k] = static_cast<unsigned char>(10 * k);
    WriteRasterRows(m, 0, 0, 6, 4, 0, 0, 6, 4, STRING(path.c_str()), file);
    CloseRasterFile(file);
    testsupport::RunResult id =
        testsupport::run({"/usr/bin/env", "identify", "-format", "%m %w %h %[fx:maxima*255]", path});
    EXPECT_EQ(id.exitCode, 0) << id.err;
    // The plain raster is grey with the pixel values; the mapped one shows
    // the map's largest colour value.
    EXPECT_EQ(id.out, map ? "SUN 6 4 255" : "SUN 6 4 230") << id.err;
  }
}

}  // namespace
