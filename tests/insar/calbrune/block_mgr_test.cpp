#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "parallel_workers.h"
#include "base/types/errors.h"
#include "base/types/log_capture.h"
#include "filter_images.h"
#include "insar/calbrune/block_manager_exception.h"
#include "insar/calbrune/block_mgr.h"
#include "insar/calbrune/block_transfer.h"
#include "insar/calbrune/file_description.h"
#include "sun_raster_file.h"
#include "support/test_support.h"

namespace {

typedef BLOCK_MGR_BASE<COMPLEX<float> > MANAGER;
typedef BLOCK_MGR<COMPLEX<short>, COMPLEX<float>, COMPLEX<short> > SHORT_MANAGER;
typedef BLOCK_MGR<COMPLEX<FLOAT_2>, COMPLEX<float>, COMPLEX<FLOAT_2> > HALF_MANAGER;

std::unique_ptr<MANAGER> NewManager(const std::string& type) {
  if (type == "c_int_16") return std::unique_ptr<MANAGER>(new SHORT_MANAGER);
  return std::unique_ptr<MANAGER>(new HALF_MANAGER);
}


struct GEOMETRY {
  int bsA, bsR, ovA, ovR;
  int first_row, first_col, rows, cols;
};

// Init with the image's valid area (KAVOR) and file type.
void InitManager(MANAGER& m, const FILTER_IMAGE& image, const std::string& in, const std::string& out,
                 const GEOMETRY& g, const char* scheme, int fsA, int fsR, bool mapped) {
  const int valid_w = image.valid_width >= 0 ? image.valid_width : image.width - image.valid_x0;
  const int valid_h = image.valid_height >= 0 ? image.valid_height : image.height - image.valid_y0;
  m.Init(in.c_str(), out.c_str(), g.bsA, g.bsR, g.ovA, g.ovR, g.first_row, g.first_col, g.rows, g.cols, scheme, 0,
         fsR, fsA, valid_h, valid_w, image.valid_y0, image.valid_x0,
         image.container == "kavor" ? KAVOR_FORMAT : SUN_RASTER_FORMAT, mapped);
}

// The pixels the area of the image should give: the file's samples in
// host order, 0 outside the valid area (the whole image of a Sun raster).
// A KAVOR area counts its lines and samples from the valid area's first.
std::string ExpectedArea(const FILTER_IMAGE& image, const GEOMETRY& g) {
  const bool kavor = image.container == "kavor";
  const int x0 = kavor ? image.valid_x0 : 0, y0 = kavor ? image.valid_y0 : 0;
  const int w = !kavor ? image.width : image.valid_width >= 0 ? image.valid_width : image.width - x0;
  const int h = !kavor ? image.height : image.valid_height >= 0 ? image.valid_height : image.height - y0;
  std::string pixels;
  for (int y = g.first_row; y < g.first_row + g.rows; ++y)
    for (int x = g.first_col; x < g.first_col + g.cols; ++x) {
      const std::uint32_t bits = y >= 0 && y < h && x >= 0 && x < w ? FilterImageSample(image, y0 + y, x0 + x) : 0;
      pixels.append(reinterpret_cast<const char*>(&bits), 4);
    }
  return pixels;
}

// The blocks in row order (0), backwards (1) or shuffled (2 and up).
std::vector<std::pair<int, int> > BlockOrder(const MANAGER& m, int order) {
  std::vector<std::pair<int, int> > blocks;
  for (int j = 0; j < m.GetNumberBlockRow(); ++j)
    for (int i = 0; i < m.GetNumberBlockCol(); ++i) blocks.emplace_back(j, i);
  if (order == 1) std::reverse(blocks.begin(), blocks.end());
  if (order >= 2) std::shuffle(blocks.begin(), blocks.end(), std::mt19937(static_cast<unsigned>(order)));
  return blocks;
}

std::string BmeMessage(const char* reason, const std::string& where) {
  return std::string("ERROR::Block Manager Runtime Error::") + reason + where;
}

// The message of the block manager exception that call throws.
template <class CALL>
std::string ThrownMessage(CALL call) {
  try {
    call();
  } catch (const BLOCK_MANAGER_EXCEPTION& e) {
    return e.what();
  }
  ADD_FAILURE() << "no throw";
  return "";
}

const char* const kInit = " Function: void BLOCK_MGR::Init(const char *Vfile_in, const char *Vfile_out, ... ).";
const char* const kCreate = " Function: void create_outputfile(const char* aname, const int height, const int width ).";

}  // namespace

TEST(BlockManager, GridOfBlocksAndSubblocks) {
  testsupport::TempDir dir;
  FILTER_IMAGE image;
  image.container = "srf";
  image.width = 40;
  image.height = 200;
  WriteFilterImage(image, dir.file("in.ras"));
  SHORT_MANAGER m;
  // 185 lines from line 5 in blocks of 100 overlapping by 10.
  InitManager(m, image, dir.file("in.ras"), dir.file("out.ras"), {100, 40, 10, 0, 5, 0, 185, 40}, "linear", 0, 0,
              false);
  EXPECT_EQ(m.GetNumberRowInputData(), 200);
  EXPECT_EQ(m.GetNumberColInputData(), 40);
  ASSERT_EQ(m.GetNumberBlockRow(), 3);  // ceil(195 / 90)
  EXPECT_EQ(m.GetNumberBlockCol(), 1);
  EXPECT_EQ(m.GetBlockFirstRow(0, 0), -5);
  EXPECT_EQ(m.GetBlockFirstRow(1, 0), 85);
  EXPECT_EQ(m.GetBlockFirstRow(2, 0), 175);
  EXPECT_EQ(m.GetBlockFirstCol(2, 0), 0);
  const Mat<CBlock<COMPLEX<float> > >& s = m.GetSubblocks();
  ASSERT_EQ(s.rows, 7);
  ASSERT_EQ(s.cols, 3);
  const int first[7] = {-5, 5, 85, 95, 175, 185, 265};
  const int height[7] = {10, 80, 10, 80, 10, 80, 10};
  const int cover[7] = {2, 1, 2, 1, 2, 1, 2};
  // Before the area, and from its end (line 190) on: never written.
  const int valid[7] = {0, 1, 1, 1, 1, 1, 0};
  for (int j = 0; j < 7; ++j) {
    EXPECT_EQ(s[j][1].first_row, first[j]) << j;
    EXPECT_EQ(s[j][1].rows, height[j]) << j;
    EXPECT_EQ(s[j][1].cover_count, cover[j]) << j;
    EXPECT_EQ(s[j][1].valid, valid[j]) << j;
  }
  // The range direction: strips of 0 samples around one interior of 40.
  EXPECT_EQ(s[3][1].first_col, 0);
  EXPECT_EQ(s[3][1].cols, 40);
  EXPECT_EQ(s[3][0].cols, 0);
  EXPECT_EQ(s[3][0].cover_count, 2);
}

TEST(BlockManager, OutputHeaderOfBothModesByOd) {
  testsupport::TempDir dir;
  FILTER_IMAGE image;
  image.container = "srf";
  image.width = 8;
  image.height = 8;
  WriteFilterImage(image, dir.file("in.ras"));
  struct Case {
    const char* type;
    bool mapped;
    const char* words;  // length and type
  };
  const Case cases[] = {
      {"c_int_16", false, "00001f40 00000061"},
      {"c_flt_2", false, "00001f40 0000005c"},
      // The mapped file has MEM_MGR's header: the length of the whole image.
      {"c_int_16", true, "007a1200 00000061"},
      {"c_flt_2", true, "007a1200 0000005c"},
  };
  for (const Case& c : cases) {
    image.type = c.type;
    WriteFilterImage(image, dir.file("in.ras"));
    const std::string out = dir.file(std::string("out_") + c.type + (c.mapped ? "_mapped" : "") + ".ras");
    {
      std::unique_ptr<MANAGER> m = NewManager(c.type);
      InitManager(*m, image, dir.file("in.ras"), out, {1024, 2048, 0, 0, 0, 0, 1000, 2000}, "none", 0, 0,
                  c.mapped);
      Mat<COMPLEX<float> > block;
      m->GetBlock(0, 0, block);
      m->PutBlock(0, 0, block);
      m->Commit();
    }
    testsupport::RunResult od = testsupport::run({"/usr/bin/od", "--endian=big", "-t", "x4", "-N", "32", out});
    EXPECT_EQ(od.exitCode, 0) << od.err;
    EXPECT_EQ(od.out, std::string("0000000 59a66a95 000007d0 000003e8 00000020\n0000020 ") + c.words +
                          " 00000000 00000000\n0000040\n")
        << c.type << (c.mapped ? " mapped" : "");
    EXPECT_EQ(testsupport::readFile(out).size(), 32u + 8000000u);
  }
}

TEST(BlockManager, GetAndPutInAnyOrderGiveTheAreaBack) {
  PARALLEL_WORKERS workers("3");
  testsupport::TempDir dir;
  struct IMAGE_CASE {
    const char* name;
    FILTER_IMAGE image;
  };
  std::vector<IMAGE_CASE> images;
  for (const char* type : {"c_int_16", "c_flt_2"}) {
    FILTER_IMAGE srf;
    srf.container = "srf";
    srf.type = type;
    srf.width = 61;
    srf.height = 47;
    images.push_back({"srf", srf});
    for (bool big : {true, false}) {
      FILTER_IMAGE kavor = srf;
      kavor.container = "kavor";
      kavor.big_endian = big;
      kavor.version = 2;
      // A valid area with offsets: 3 samples and 2 lines in front of it,
      // 4 samples and 3 lines behind.
      kavor.valid_x0 = 3;
      kavor.valid_y0 = 2;
      kavor.valid_width = 54;
      kavor.valid_height = 42;
      images.push_back({big ? "kavor big" : "kavor little", kavor});
    }
  }
  struct SCHEME {
    const char* name;
    int fsA, fsR;
  };
  const SCHEME schemes[] = {{"linear", 0, 0}, {"hamming", 0, 0}, {"none", 0, 0}, {"linear_truncated_filter", 3, 5}};
  const GEOMETRY geometries[] = {
      // Inside the valid area, blocks overlapping in both directions.
      {16, 20, 4, 6, 5, 7, 33, 40},
      // One block of the whole image and beyond: zeros outside.
      {64, 80, 0, 0, 0, 0, 47, 61},
      // Blocks narrower than the area's end, overlaps of one, the area
      // reaching past the valid area and the image.
      {9, 7, 1, 1, 0, 0, 50, 66},
      {12, 14, 6, 7, 1, 2, 40, 50},
  };
  // Every image with every scheme; across them every geometry in both
  // output modes and four block orders (a commit costs a sync to disk, so
  // not the whole product).
  int run = 0;
  for (size_t ii = 0; ii < images.size(); ++ii) {
    const IMAGE_CASE& ic = images[ii];
    const std::string in = dir.file("in.slc");
    WriteFilterImage(ic.image, in);
    for (int si = 0; si < 4; ++si) {
      const SCHEME& scheme = schemes[si];
      const GEOMETRY& g = geometries[(ii + si) % 4];
      const bool mapped = (ii / 2 + si) % 2 != 0;
      const int order = run++ % 4;
      SCOPED_TRACE(std::string(ic.name) + " " + ic.image.type + " " + scheme.name + " block " +
                   std::to_string(g.bsA) + "x" + std::to_string(g.bsR) + (mapped ? " mapped" : "") + " order " +
                   std::to_string(order));
      const std::string out = dir.file("out.ras");
      {
        std::unique_ptr<MANAGER> m = NewManager(ic.image.type);
        InitManager(*m, ic.image, in, out, g, scheme.name, scheme.fsA, scheme.fsR, mapped);
        Mat<COMPLEX<float> > block;
        for (const auto& b : BlockOrder(*m, order)) {
          m->GetBlock(b.first, b.second, block);
          m->PutBlock(b.first, b.second, block);
        }
        m->Commit();
      }
      const SUN_RASTER raster = ReadSunRaster(out);
      ASSERT_EQ(raster.width, static_cast<std::uint32_t>(g.cols));
      ASSERT_EQ(raster.height, static_cast<std::uint32_t>(g.rows));
      EXPECT_EQ(raster.type, ic.image.type == std::string("c_int_16") ? 97u : 92u);
      const std::string expected = ExpectedArea(ic.image, g);
      ASSERT_EQ(raster.pixels.size(), expected.size());
      if (raster.pixels != expected) {
        size_t k = 0;
        while (raster.pixels[k] == expected[k]) ++k;
        ADD_FAILURE() << "first difference at sample " << k / 4 << " (line " << k / 4 / g.cols << ")";
      }
    }
  }
}

// Narrow images, whose lines are read and written whole, many lines at a
// time, by workers that take chunks of them: tall blocks (past the chunks
// of a worker) over the whole width and beyond it, and in two columns, in
// both output modes, on one worker, on five and on fifteen (whose chunks
// of lines leave a shorter last one), give the area back, the written file
// whole already after Flush.
TEST(BlockManager, ChunksOfWholeLinesGiveTheAreaBack) {
  testsupport::TempDir dir;
  const GEOMETRY geometries[] = {
      {700, 40, 50, 4, 0, 0, 1500, 24},  // one block column past both ends of the lines
      {700, 16, 50, 4, 0, 0, 1500, 24},  // two block columns
  };
  for (const char* type : {"c_int_16", "c_flt_2"})
    for (const GEOMETRY& g : geometries)
      for (bool mapped : {false, true})
        for (const char* workers : {"1", "5", "15"}) {
          PARALLEL_WORKERS parallel(workers);
          FILTER_IMAGE image;
          image.container = "srf";
          image.type = type;
          image.width = 24;
          image.height = 1400;  // the area reaches 100 lines past the image
          const std::string in = dir.file("in.ras"), out = dir.file("out.ras");
          WriteFilterImage(image, in);
          SCOPED_TRACE(std::string(type) + " block " + std::to_string(g.bsR) + (mapped ? " mapped" : "") +
                       " workers " + workers);
          {
            std::unique_ptr<MANAGER> m = NewManager(type);
            InitManager(*m, image, in, out, g, "none", 0, 0, mapped);
            Mat<COMPLEX<float> > block;
            for (const auto& b : BlockOrder(*m, 0)) {
              m->GetBlock(b.first, b.second, block);
              m->PutBlock(b.first, b.second, block);
            }
            // After Flush the file under its temporary name holds every
            // line, whoever wrote them.
            m->Flush();
            if (!mapped) {
              const std::string& temporary =
                  type == std::string("c_int_16") ? static_cast<SHORT_MANAGER&>(*m).GetTemporaryOutput()
                                                  : static_cast<HALF_MANAGER&>(*m).GetTemporaryOutput();
              EXPECT_TRUE(ReadSunRaster(temporary).pixels == ExpectedArea(image, g));
            }
            m->Commit();
          }
          const SUN_RASTER raster = ReadSunRaster(out);
          ASSERT_EQ(raster.height, 1500u);
          EXPECT_TRUE(raster.pixels == ExpectedArea(image, g));
        }
}

// Lines handed over before their block is put, as a filter's last step
// leaves them, from several threads in any order: all of a block's lines,
// every other chunk of them, or none, with weights put on the block's
// margins or none, on one worker (everything left to PutBlock), four and
// fifteen. Each block is changed after GetBlock (a ramp over its lines)
// as a filtering would: the file is the one of PutBlock alone. Lines
// handed over for a block other than the last read are ignored.
TEST(BlockManager, LinesHandedOverBeforeTheBlockGiveThePutBlocksFile) {
  testsupport::TempDir dir;
  FILTER_IMAGE image;
  image.container = "srf";
  image.type = "c_int_16";
  image.width = 24;
  image.height = 400;
  const std::string in = dir.file("in.ras");
  WriteFilterImage(image, in);
  // One block column over whole lines, 80 lines of each block between its
  // overlaps; and two block columns (parts of lines: nothing handed over).
  const GEOMETRY geometries[] = {{100, 40, 10, 4, 0, 0, 400, 24}, {100, 16, 10, 4, 0, 0, 400, 24}};
  auto change = [](Mat<COMPLEX<float> >& block) {
    for (int y = 0; y < block.rows; ++y)
      for (int x = 0; x < block.cols; ++x) {
        block[y][x].re = block[y][x].re * 0.75f + static_cast<float>(y) + 0.25f;
        block[y][x].im = block[y][x].im * -1.5f - static_cast<float>(x) * 0.5f;
      }
  };
  enum { NONE, ALL, EVERY_OTHER, ANOTHER_BLOCK };
  for (const GEOMETRY& g : geometries)
    for (const char* scheme : {"linear_truncated_filter", "none"}) {
      const std::string expected = dir.file("expected.ras");
      {
        PARALLEL_WORKERS parallel("1");
        SHORT_MANAGER m;
        InitManager(m, image, in, expected, g, scheme, 5, 3, false);
        Mat<COMPLEX<float> > block;
        for (const auto& b : BlockOrder(m, 0)) {
          m.GetBlock(b.first, b.second, block);
          change(block);
          m.PutBlock(b.first, b.second, block);
        }
        m.Commit();
      }
      for (const char* workers : {"1", "4", "15"})
        for (int mode : {NONE, ALL, EVERY_OTHER, ANOTHER_BLOCK})
          for (int order : {0, 1}) {
            PARALLEL_WORKERS parallel(workers);
            SCOPED_TRACE(std::string("block ") + std::to_string(g.bsR) + " " + scheme + " workers " + workers +
                         " mode " + std::to_string(mode) + " order " + std::to_string(order));
            const std::string out = dir.file("out.ras");
            {
              SHORT_MANAGER m;
              InitManager(m, image, in, out, g, scheme, 5, 3, false);
              Mat<COMPLEX<float> > block;
              for (const auto& b : BlockOrder(m, order)) {
                m.GetBlock(b.first, b.second, block);
                change(block);
                if (mode != NONE) {
                  // Chunks of 7 lines, shuffled, over three threads.
                  std::vector<int> chunks;
                  for (int first = 0; first < block.rows; first += 7)
                    if (mode != EVERY_OTHER || first % 14 == 0) chunks.push_back(first);
                  std::shuffle(chunks.begin(), chunks.end(), std::mt19937(static_cast<unsigned>(b.first)));
                  const int row = mode == ANOTHER_BLOCK ? b.first + 1 : b.first;
                  std::vector<std::thread> threads;
                  for (int t = 0; t < 3; ++t)
                    threads.emplace_back([&, t] {
                      for (size_t k = static_cast<size_t>(t); k < chunks.size(); k += 3)
                        m.PutFinalLines(row, b.second, block, chunks[k], std::min(7, block.rows - chunks[k]));
                    });
                  for (std::thread& th : threads) th.join();
                }
                m.PutBlock(b.first, b.second, block);
              }
              m.Commit();
            }
            EXPECT_TRUE(testsupport::readFile(out) == testsupport::readFile(expected));
          }
    }
}

TEST(BlockManager, OverlapsAreAveragedOrAdded) {
  testsupport::TempDir dir;
  FILTER_IMAGE image;
  image.container = "srf";
  image.type = "c_flt_2";
  WriteFilterImage(image, dir.file("in.ras"));
  // 2 x 2 blocks of 10 x 10 overlapping by 2 over an area of 14 x 14:
  // blocks from -2 and 6, overlap strips at 6 and 7.
  const GEOMETRY g = {10, 10, 2, 2, 0, 0, 14, 14};
  for (const char* scheme : {"none", "linear"}) {
    const std::string out = dir.file(std::string(scheme) + ".ras");
    {
      HALF_MANAGER m;
      InitManager(m, image, dir.file("in.ras"), out, g, scheme, 0, 0, false);
      ASSERT_EQ(m.GetNumberBlockRow(), 2);
      ASSERT_EQ(m.GetNumberBlockCol(), 2);
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
          Mat<COMPLEX<float> > block(10, 10);
          block.SetValue(COMPLEX<float>(static_cast<float>(1 + 2 * j + i), 0.0f));
          m.PutBlock(j, i, block);
        }
      m.Commit();
    }
    const SUN_RASTER raster = ReadSunRaster(out);
    auto value = [&](int line, int sample) {
      std::uint16_t part;
      std::memcpy(&part, raster.pixels.data() + 4 * (line * 14 + sample), 2);
      return FLOAT_2::FromBits(part).ToFloat();
    };
    const bool mean = std::string(scheme) == "none";
    EXPECT_EQ(value(0, 0), 1.0f) << scheme;
    EXPECT_EQ(value(13, 13), 4.0f) << scheme;
    // The corner strip of four blocks (lines and samples 6, 7).
    EXPECT_EQ(value(6, 7), mean ? 2.5f : 10.0f) << scheme;
    // The strip between blocks (0, 0) and (0, 1), and between (0, 0) and (1, 0).
    EXPECT_EQ(value(2, 6), mean ? 1.5f : 3.0f) << scheme;
    EXPECT_EQ(value(7, 3), mean ? 2.0f : 4.0f) << scheme;
  }
}

TEST(BlockManager, OnlyTheLowerStripsOfABlockRowWait) {
  testsupport::TempDir dir;
  FILTER_IMAGE image;
  image.container = "srf";
  image.width = 100;
  image.height = 100;
  WriteFilterImage(image, dir.file("in.ras"));
  SHORT_MANAGER m;
  InitManager(m, image, dir.file("in.ras"), dir.file("out.ras"), {20, 30, 5, 6, 0, 0, 100, 100},
              "linear_truncated_filter", 3, 3, false);
  const Mat<CBlock<COMPLEX<float> > >& s = m.GetSubblocks();
  Mat<COMPLEX<float> > block;
  for (int j = 0; j < m.GetNumberBlockRow(); ++j) {
    for (int i = 0; i < m.GetNumberBlockCol(); ++i) {
      m.GetBlock(j, i, block);
      m.PutBlock(j, i, block);
    }
    long long waiting = 0;
    for (int r = 0; r < s.rows; ++r)
      for (int c = 0; c < s.cols; ++c) {
        if (s[r][c].buffer.rows == 0) continue;
        EXPECT_EQ(r, 2 * j + 2) << "block row " << j << ": sub-block " << r << ", " << c;
        waiting += static_cast<long long>(s[r][c].buffer.rows) * s[r][c].buffer.cols;
      }
    // At the most the image width times the azimuth overlap.
    EXPECT_LE(waiting, 100 * 5) << j;
  }
  m.Commit();
}

TEST(BlockManager, OverlapMaskHoldsTheCoverCounts) {
  testsupport::TempDir dir;
  FILTER_IMAGE image;
  image.container = "srf";
  WriteFilterImage(image, dir.file("in.ras"));
  const GEOMETRY g = {20, 16, 4, 3, 2, 1, 45, 37};
  SHORT_MANAGER m;
  InitManager(m, image, dir.file("in.ras"), dir.file("out.ras"), g, "linear", 0, 0, false);
  m.SaveOverlapMask(dir.file("mask.ras").c_str());
  const SUN_RASTER mask = ReadSunRaster(dir.file("mask.ras"));
  EXPECT_EQ(mask.type, 1u);
  EXPECT_EQ(mask.depth, 32u);
  ASSERT_EQ(mask.width, 37u);
  ASSERT_EQ(mask.height, 45u);
  // A line t = y - first + ov after the first block's start lies in an
  // overlap strip when t >= bs - ov and t mod (bs - ov) < ov.
  auto factor = [](int t, int bs, int ov) { return t >= bs - ov && t % (bs - ov) < ov ? 2 : 1; };
  int seen[5] = {0, 0, 0, 0, 0};
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 37; ++x) {
      std::int32_t v;
      std::memcpy(&v, mask.pixels.data() + 4 * (y * 37 + x), 4);
      ASSERT_EQ(v, factor(y + 4, 20, 4) * factor(x + 3, 16, 3)) << y << " " << x;
      ++seen[v];
    }
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
  EXPECT_GT(seen[4], 0);
  EXPECT_FALSE(testsupport::fileExists(dir.file("out.ras")));
}

TEST(BlockManager, TheOutputTakesItsNameAtCommitOnly) {
  testsupport::TempDir dir;
  FILTER_IMAGE image;
  image.container = "srf";
  WriteFilterImage(image, dir.file("in.ras"));
  const GEOMETRY g = {20, 20, 2, 2, 0, 0, 40, 40};
  for (bool mapped : {false, true}) {
    SCOPED_TRACE(mapped ? "mapped" : "written");
    const std::string out = dir.file("out.ras");
    testsupport::writeFile(out, "an older result");
    std::string temporary;
    {
      SHORT_MANAGER m;
      InitManager(m, image, dir.file("in.ras"), out, g, "hamming", 0, 0, mapped);
      temporary = m.GetTemporaryOutput();
      EXPECT_EQ(temporary.substr(0, dir.path().size() + 2), dir.path() + "/.");
      EXPECT_TRUE(testsupport::fileExists(temporary));
      Mat<COMPLEX<float> > block;
      m.GetBlock(0, 0, block);
      m.PutBlock(0, 0, block);
      // Not every block put: refused, the older file stays.
      EXPECT_EQ(ThrownMessage([&] { m.Commit(); }),
                BmeMessage("Attempt to write into a file failed. ",
                           "Not every block has been put. Function: void BLOCK_MGR::Commit()."));
      EXPECT_EQ(testsupport::readFile(out), "an older result");
    }
    // Destroyed uncommitted: the temporary file is gone.
    EXPECT_FALSE(testsupport::fileExists(temporary));
    EXPECT_EQ(testsupport::readFile(out), "an older result");
    {
      SHORT_MANAGER m;
      InitManager(m, image, dir.file("in.ras"), out, g, "hamming", 0, 0, mapped);
      temporary = m.GetTemporaryOutput();
      Mat<COMPLEX<float> > block;
      for (int j = 0; j < m.GetNumberBlockRow(); ++j)
        for (int i = 0; i < m.GetNumberBlockCol(); ++i) {
          m.GetBlock(j, i, block);
          m.PutBlock(j, i, block);
        }
      m.Commit();
      m.Commit();  // once is enough
      EXPECT_FALSE(testsupport::fileExists(temporary));
    }
    EXPECT_EQ(ReadSunRaster(out).pixels, ExpectedArea(image, g));
  }
}

// The open descriptors of the process.
static int OpenDescriptors() {
  int count = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++count;
    closedir(d);
  }
  return count;
}

// A large older file under the output's name, of one link or of two,
// replaced at commit; and one whose replacement fails (the temporary file
// gone before the commit): the landed message, the older file under its
// name. Every descriptor the commit opened is closed in the end.
TEST(BlockManager, ALargeReplacedOutputIsReplacedAndItsHoldEnds) {
  testsupport::TempDir dir;
  FILTER_IMAGE image;
  image.container = "srf";
  WriteFilterImage(image, dir.file("in.ras"));
  const GEOMETRY g = {20, 20, 2, 2, 0, 0, 40, 40};
  // Larger than what the commit frees aside.
  const std::string older(std::size_t(3) << 20, 'o');
  enum CASE { ONE_LINK, TWO_LINKS, RENAME_FAILS };
  for (CASE c : {ONE_LINK, TWO_LINKS, RENAME_FAILS}) {
    SCOPED_TRACE(c == ONE_LINK ? "one link" : c == TWO_LINKS ? "a second link" : "the rename fails");
    const std::string out = dir.file("out.ras"), other = dir.file("other.ras");
    unlink(other.c_str());
    testsupport::writeFile(out, older);
    if (c == TWO_LINKS) {
      ASSERT_EQ(link(out.c_str(), other.c_str()), 0);
    }
    const int before = OpenDescriptors();
    {
      SHORT_MANAGER m;
      InitManager(m, image, dir.file("in.ras"), out, g, "hamming", 0, 0, false);
      Mat<COMPLEX<float> > block;
      for (int j = 0; j < m.GetNumberBlockRow(); ++j)
        for (int i = 0; i < m.GetNumberBlockCol(); ++i) {
          m.GetBlock(j, i, block);
          m.PutBlock(j, i, block);
        }
      if (c == RENAME_FAILS) {
        ASSERT_EQ(unlink(m.GetTemporaryOutput().c_str()), 0);
      }
      if (c == RENAME_FAILS) {
        EXPECT_EQ(ThrownMessage([&] { m.Commit(); }),
                  BmeMessage("Attempt to write into a file failed. ", BMG_WHERE_COMMIT));
      } else {
        m.Commit();
      }
    }
    if (c == RENAME_FAILS) {
      EXPECT_TRUE(testsupport::readFile(out) == older);
    } else {
      EXPECT_EQ(ReadSunRaster(out).pixels, ExpectedArea(image, g));
    }
    if (c == TWO_LINKS) {
      EXPECT_TRUE(testsupport::readFile(other) == older);
    }
    // The hold on the replaced file is closed by a thread of its own.
    int after = OpenDescriptors();
    for (int k = 0; k < 200 && after != before; ++k) {
      usleep(10000);
      after = OpenDescriptors();
    }
    EXPECT_EQ(after, before);
  }
}

TEST(BlockManager, ConversionsOfTheBlockTransfers) {
  PARALLEL_WORKERS workers("4");
  Mat<COMPLEX<float> > floats(2, 4);
  const float values[4] = {40000.0f, -40000.0f, 2.5f, -2.5f};
  for (int k = 0; k < 4; ++k) floats[0][k] = COMPLEX<float>(values[k], -values[k]);
  Mat<COMPLEX<short> > shorts(2, 4);
  MapBlockToBlock(BLOCK_RECT(0, 0, 2, 4), floats, BLOCK_RECT(0, 0, 2, 4), shorts, 0);
  // Saturated, or rounded half away from zero.
  const short expected_re[4] = {32767, -32768, 3, -3};
  const short expected_im[4] = {-32768, 32767, -3, 3};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(shorts[0][k].re, expected_re[k]) << values[k];
    EXPECT_EQ(shorts[0][k].im, expected_im[k]) << -values[k];
  }

  // The one expression against the rule as written: saturate, else add
  // 0.5 with the sign and truncate, in double precision.
  auto rule = [](float v) -> short {
    const double d = v;
    if (d > 32767) return 32767;
    if (d < -32768) return -32768;
    return static_cast<short>(d > 0 ? d + 0.5 : d - 0.5);
  };
  // Both forms: one sample at a time and runs of four parts at once.
  std::vector<float> parts;
  for (float v = -33000.0f; v <= 33000.0f; v += 0.125f) parts.push_back(v);
  for (float v : {0.49999997f, -0.49999997f, 0.5f, -0.5f, 32766.5f, -32767.5f, 32767.49f, -32768.49f, 1e30f, -1e30f,
                  0.0f, -0.0f, 1e-30f, 1.5f, -1.5f})
    parts.push_back(v);
  parts.resize(parts.size() + parts.size() % 2);
  const int n = static_cast<int>(parts.size() / 2);
  Mat<COMPLEX<float> > line(1, n);
  for (int k = 0; k < n; ++k) line[0][k] = COMPLEX<float>(parts[2 * k], parts[2 * k + 1]);
  Mat<COMPLEX<short> > converted(1, n);
  MapBlockToBlock(BLOCK_RECT(0, 0, 1, n), line, BLOCK_RECT(0, 0, 1, n), converted, 0);
  for (size_t k = 0; k < parts.size(); ++k) {
    ASSERT_EQ(FloatToShort(parts[k]), rule(parts[k])) << parts[k];
    ASSERT_EQ((&converted[0][0].re)[k], rule(parts[k])) << parts[k];
  }

  const float halves_in[6] = {70000.0f, -70000.0f, 1.0f, 1e-6f, -1e-6f, 65519.0f};
  const std::uint16_t halves_out[6] = {0x7BFF, 0xFBFF, 0x3C00, 0x0000, 0x0000, 0x7BFF};
  Mat<COMPLEX<float> > f(6, 1);
  for (int k = 0; k < 6; ++k) f[k][0] = COMPLEX<float>(halves_in[k], 0.0f);
  Mat<COMPLEX<FLOAT_2> > h(6, 1);
  MapBlockToBlock(BLOCK_RECT(0, 0, 6, 1), f, BLOCK_RECT(0, 0, 6, 1), h, 0);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(h[k][0].re.bits, halves_out[k]) << halves_in[k];
  Mat<COMPLEX<float> > back(6, 1);
  MapBlockToBlock(BLOCK_RECT(0, 0, 6, 1), h, BLOCK_RECT(0, 0, 6, 1), back, 0);
  EXPECT_EQ(back[2][0].re, 1.0f);
  EXPECT_EQ(back[0][0].re, 65504.0f);

  // Against numpy's float16 of the same floats, on normal halves away from
  // a rounding tie (where numpy rounds to even, these to the larger
  // magnitude) and above 2^-14 (numpy keeps subnormals, these flush them);
  // made once by
  //   /usr/bin/python3 -c "import numpy as np; print([hex(np.float16(np.float32(v)).view(np.uint16))
  //                        for v in (0.1, 3.14159, -1234.5678, 65000.0, 0.333333, -7.77e-3, 20000.3)])"
  struct HALF {
    float value;
    std::uint16_t bits;
    double decoded;
  };
  const HALF numpy[] = {{0.1f, 0x2e66, 0.0999755859375},         {3.14159f, 0x4248, 3.140625},
                        {-1234.5678f, 0xe4d3, -1235.0},          {65000.0f, 0x7bef, 64992.0},
                        {0.333333f, 0x3555, 0.333251953125},     {-7.77e-3f, 0x9ff5, -0.007770538330078125},
                        {20000.3f, 0x74e2, 20000.0}};
  Mat<COMPLEX<float> > floats_in(1, 7), floats_back(1, 7);
  Mat<COMPLEX<FLOAT_2> > halves(1, 7);
  for (int k = 0; k < 7; ++k) floats_in[0][k] = COMPLEX<float>(numpy[k].value, -numpy[k].value);
  MapBlockToBlock(BLOCK_RECT(0, 0, 1, 7), floats_in, BLOCK_RECT(0, 0, 1, 7), halves, 0);
  MapBlockToBlock(BLOCK_RECT(0, 0, 1, 7), halves, BLOCK_RECT(0, 0, 1, 7), floats_back, 0);
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(halves[0][k].re.bits, numpy[k].bits) << numpy[k].value;
    EXPECT_EQ(halves[0][k].im.bits, numpy[k].bits ^ 0x8000) << numpy[k].value;
    EXPECT_EQ(floats_back[0][k].re, numpy[k].decoded) << numpy[k].value;
  }

  // A source starting at line -2 and sample -1: the first two target lines
  // zero, the first sample of the others too. An option other than 0
  // leaves a half-float target alone.
  Mat<COMPLEX<FLOAT_2> > source(4, 3);
  source.SetValue(COMPLEX<FLOAT_2>(FLOAT_2(1.0), FLOAT_2(2.0)));
  Mat<COMPLEX<float> > target(4, 3);
  target.SetValue(COMPLEX<float>(9.0f, 9.0f));
  MapBlockToBlock(BLOCK_RECT(-2, -1, 4, 3), source, BLOCK_RECT(0, 0, 4, 3), target, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(target[y][x].im, y < 2 || x == 0 ? 0.0f : 2.0f) << y << " " << x;
  target.SetValue(COMPLEX<float>(9.0f, 9.0f));
  MapBlockToBlock(BLOCK_RECT(0, 0, 4, 3), source, BLOCK_RECT(0, 0, 4, 3), target, 1);
  EXPECT_EQ(target[3][2].re, 9.0f);
}

TEST(BlockManager, ABigEndianKavorFileIsSwappedAsItIsRead) {
  testsupport::TempDir dir;
  FILTER_IMAGE image;
  image.big_endian = true;
  image.valid_x0 = 2;
  image.valid_width = 30;
  WriteFilterImage(image, dir.file("in.slc"));
  Mat<COMPLEX<short> > block(3, 5);
  LogCapture log;
  GetBlockfromFile(BLOCK_RECT(1, 0, 3, 5), dir.file("in.slc").c_str(), BLOCK_RECT(0, 0, 3, 5), block, 30, 48, 2,
                   0, KAVOR_FORMAT);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      std::uint32_t bits;
      std::memcpy(&bits, &block[y][x], 4);
      EXPECT_EQ(bits, FilterImageSample(image, 1 + y, 2 + x)) << y << " " << x;
    }
  const std::vector<std::string> expected = {
      "\t\tGetBlockfromFile::Start",
      "\t\tNumber range samples  :64",
      "\t\tNumber azimuth samples:48",
      "\t\tSize of header:        0",
      "\t\t - first_valid_row   4",
      "\t\t - last_valid_row    51",
      "\t\t - first_valid_col   4",
      "\t\t - last_valid_col    33",
      "\t\t - byte swap of data required",
      "\t\tGetBlockfromFile::End",
  };
  EXPECT_EQ(LevelTexts(log.Lines(), "PARAM"), expected);
}

TEST(BlockManager, ExceptionTexts) {
  struct Case {
    std::string what;
    const char* expected;
  };
  const Case cases[] = {
      {BME_OPEN_FILE("@").what(), "ERROR::Block Manager Runtime Error::Attempt to open a file failed. @"},
      {BME_READ_FILE("@").what(), "ERROR::Block Manager Runtime Error::Attempt to read a file failed. @"},
      {BME_FSEEK_FILE("@").what(), "ERROR::Block Manager Runtime Error::Attempt to lseek failed. @"},
      {BME_WRITE_FILE("@").what(), "ERROR::Block Manager Runtime Error::Attempt to write into a file failed. @"},
      {BME_CREATE_FILE("@").what(), "ERROR::Block Manager Runtime Error::Attempt to create a file failed. @"},
      {BME_NON_IDENTIFIED("@").what(), "ERROR::Block Manager Runtime Error::Non identified block manager exception. @"},
      {BME_POINTER_INPUT(" Function void block_mgr::GetBlock(int idx_block_row,int idx_block_col, Mat<Tcalc> "
                         "&block_Tcalc).")
           .what(),
       "ERROR::Block Manager Runtime Error::Block mapping in input has failed. Function void "
       "block_mgr::GetBlock(int idx_block_row,int idx_block_col, Mat<Tcalc> &block_Tcalc)."},
      {NON_IDENTIFIED_FILE_FORMAT("@").what(), "ERROR::Block Manager Runtime Error::Error in file format. @"},
      {BME_INVALID_ARGUMENT("@").what(), "ERROR::Block Manager Runtime Error::Invalid argument. @"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.what, c.expected);
  // A copy, sliced or not, carries the message.
  const BME_READ_FILE original("@");
  const BLOCK_MANAGER_EXCEPTION copy(original);
  EXPECT_STREQ(copy.what(), original.what());
  const std::runtime_error& base = original;
  EXPECT_STREQ(base.what(), original.what());
}

TEST(BlockManager, InitRefusesWhatItCannotWorkWith) {
  testsupport::TempDir dir;
  FILTER_IMAGE kavor;
  kavor.width = 50;
  WriteFilterImage(kavor, dir.file("in.slc"));
  FILTER_IMAGE srf;
  srf.container = "srf";
  WriteFilterImage(srf, dir.file("in.ras"));
  testsupport::writeFile(dir.file("short.ras"), std::string("\x59\xa6\x6a\x95\0\0\0\x10", 8));
  struct Case {
    const char* name;
    std::string in, out;
    GEOMETRY g;
    const char* scheme;
    int valid_rows, valid_cols, offset_rows, offset_cols, file_type;
    std::string reason;  // the message after the common part
  };
  const GEOMETRY ok = {16, 16, 2, 2, 0, 0, 40, 40};
  const std::string in = dir.file("in.slc"), out = dir.file("out.ras");
  const Case cases[] = {
      {"scheme", in, out, ok, "cosine", 48, 50, 0, 0, 2,
       std::string("Invalid argument. Unknown weighting scheme \"cosine\".") + kInit},
      {"negative overlap", in, out, {16, 16, -1, 2, 0, 0, 40, 40}, "linear", 48, 50, 0, 0, 2,
       std::string("Invalid argument. Negative overlap: -1 lines, 2 samples.") + kInit},
      {"azimuth block", in, out, {15, 16, 8, 2, 0, 0, 40, 40}, "linear", 48, 50, 0, 0, 2,
       std::string("Invalid argument. Azimuth block size 15 is not positive or below twice the overlap of 8 lines.") +
           kInit},
      {"range block", in, out, {16, 0, 2, 0, 0, 0, 40, 40}, "linear", 48, 50, 0, 0, 2,
       std::string("Invalid argument. Range block size 0 is not positive or below twice the overlap of 0 samples.") +
           kInit},
      {"empty area", in, out, {16, 16, 2, 2, 0, 0, 0, 40}, "linear", 48, 50, 0, 0, 2,
       std::string("Invalid argument. Empty area to process: 0 lines x 40 samples.") + kInit},
      // 10 + 41 samples: the last one would be the next line's annotation.
      {"valid samples", in, out, ok, "linear", 48, 41, 0, 10, 2,
       std::string("Invalid argument. The KAVOR valid samples 10 to 50 do not lie within the 50 range samples of a "
                   "line.") +
           kInit},
      {"negative sample offset", in, out, ok, "linear", 48, 10, 0, -1, 2,
       std::string("Invalid argument. The KAVOR valid samples -1 to 8 do not lie within the 50 range samples of a "
                   "line.") +
           kInit},
      {"valid lines before the data", in, out, ok, "linear", 48, 50, -4, 0, 2,
       std::string("Invalid argument. The KAVOR valid lines begin at line -4, before the first data line.") + kInit},
      {"negative valid area", in, out, ok, "linear", -1, 50, 0, 0, 2,
       std::string("Invalid argument. Negative KAVOR valid area: -1 lines x 50 samples.") + kInit},
      {"missing input", dir.file("none.slc"), out, ok, "linear", 48, 50, 0, 0, 2,
       std::string("Attempt to open a file failed. ") + kInit},
      {"short header", dir.file("short.ras"), out, ok, "linear", 0, 0, 0, 0, 1,
       std::string("Attempt to open a file failed. ") + kInit},
      {"file type", in, out, ok, "linear", 48, 50, 0, 0, 0, std::string("Error in file format. ") + kInit},
      {"output", dir.file("in.ras"), dir.file("no/such/out.ras"), ok, "linear", 0, 0, 0, 0, 1,
       std::string("Attempt to create a file failed. ") + kCreate},
  };
  for (const Case& c : cases) {
    SHORT_MANAGER m;
    try {
      m.Init(c.in.c_str(), c.out.c_str(), c.g.bsA, c.g.bsR, c.g.ovA, c.g.ovR, c.g.first_row, c.g.first_col,
             c.g.rows, c.g.cols, c.scheme, 0, 5, 5, c.valid_rows, c.valid_cols, c.offset_rows, c.offset_cols,
             c.file_type, false);
      ADD_FAILURE() << c.name << ": no throw";
    } catch (const BLOCK_MANAGER_EXCEPTION& e) {
      EXPECT_EQ(e.what(), "ERROR::Block Manager Runtime Error::" + c.reason) << c.name;
    }
    EXPECT_FALSE(testsupport::fileExists(c.out)) << c.name;
  }
  // Valid samples up to the end of the line are taken.
  SHORT_MANAGER m;
  m.Init(in.c_str(), out.c_str(), 16, 16, 2, 2, 0, 0, 40, 40, "linear", 0, 5, 5, 48, 40, 0, 10, 2, false);
}

TEST(BlockManager, FailuresOfTheTransfers) {
  testsupport::TempDir dir;
  FILTER_IMAGE image;
  image.width = 20;
  image.height = 10;
  WriteFilterImage(image, dir.file("in.slc"));
  const std::string out = dir.file("out.ras");
  SHORT_MANAGER m;
  // 20 valid lines announced, 10 in the file: the read past its end fails.
  m.Init(dir.file("in.slc").c_str(), out.c_str(), 8, 8, 1, 1, 0, 0, 20, 20, "linear", 0, 0, 0, 20, 20, 0, 0, 2,
         false);
  Mat<COMPLEX<float> > block;
  m.GetBlock(0, 0, block);
  EXPECT_EQ(block.rows, 8);
  // A block whose last lines are past the end and one wholly past it: the
  // reads fail in the workers' last chunks or in all of them.
  for (const char* workers : {"1", "4", "15"})
    for (int row : {1, m.GetNumberBlockRow() - 1}) {
      PARALLEL_WORKERS parallel(workers);
      SCOPED_TRACE(std::string("block row ") + std::to_string(row) + " workers " + workers);
      try {
        m.GetBlock(row, 0, block);
        ADD_FAILURE() << "no throw";
      } catch (const BLOCK_MANAGER_EXCEPTION& e) {
        // Thrown on as a plain block manager exception, naming the file.
        EXPECT_EQ(typeid(e), typeid(BLOCK_MANAGER_EXCEPTION));
        EXPECT_EQ(std::string(e.what()),
                  BmeMessage("Attempt to read a file failed. ",
                             " File: " + dir.file("in.slc") +
                                 ". Function: void GetBlockfromFile( CBlock<T_block> &cfile, const char *fname, "
                                 "CBlock<T_block> &cblock, Mat<T_block>  &block)"));
      }
    }
  EXPECT_EQ(ThrownMessage([&] { m.GetBlock(0, 7, block); }),
            BmeMessage("Invalid argument. ",
                       "Block (0, 7) is not one of the 3 x 3 blocks. Function void block_mgr::GetBlock(int "
                       "idx_block_row,int idx_block_col, Mat<Tcalc> &block_Tcalc)."));
  Mat<COMPLEX<float> > small(8, 7);
  EXPECT_EQ(ThrownMessage([&] { m.PutBlock(0, 0, small); }),
            BmeMessage("Invalid argument. ",
                       "A block of 8 x 7 samples is not one of 8 x 8. Function: void block_mgr::PutBlock(int "
                       "idx_block_row, int idx_block_col, Mat<Tcalc> &block)."));
  m.GetBlock(0, 0, block);
  m.PutBlock(0, 0, block);
  EXPECT_EQ(ThrownMessage([&] { m.PutBlock(0, 0, block); }),
            BmeMessage("Invalid argument. ",
                       "Block (0, 0) has been put before. Function: void block_mgr::PutBlock(int "
                       "idx_block_row, int idx_block_col, Mat<Tcalc> &block)."));
  Mat<COMPLEX<short> > two(2, 2);
  EXPECT_THROW(PutBlockintoFile(BLOCK_RECT(0, 0, 2, 2), two, dir.file("none.ras").c_str()), BME_OPEN_FILE);
  testsupport::writeFile(dir.file("cut.ras"), "short");
  EXPECT_THROW(PutBlockintoFile(BLOCK_RECT(0, 0, 2, 2), two, dir.file("cut.ras").c_str()), BME_READ_FILE);
  create_outputfile<COMPLEX<short> >(dir.file("header.ras").c_str(), 4, 4);
  EXPECT_THROW(PutBlockintoFile(BLOCK_RECT(-9, 0, 2, 2), two, dir.file("header.ras").c_str()), BME_FSEEK_FILE);
  EXPECT_THROW(create_outputfile<COMPLEX<FLOAT_2> >(dir.file("no/such.ras").c_str(), 4, 4), BME_CREATE_FILE);
}

// Writes that fail past a file size limit (EFBIG, the signal ignored),
// whole lines and parts of lines, on one worker, where the writes are the
// caller's, and on four, where a thread of the output writes them and its
// failure comes back from a later PutBlock or from Commit (a limit in the
// last lines: only Commit is left to report it): the landed exception,
// and the older result under the target's name untouched.
TEST(BlockManager, AFailedWriteEndsTheOutput) {
  testsupport::TempDir dir;
  FILTER_IMAGE image;
  image.container = "srf";
  image.width = 24;
  image.height = 400;
  const std::string in = dir.file("in.ras"), out = dir.file("out.ras");
  WriteFilterImage(image, in);
  const GEOMETRY geometries[] = {
      {100, 40, 4, 4, 0, 0, 400, 24},  // whole lines
      {100, 16, 4, 4, 0, 0, 400, 24},  // two block columns: parts of lines
  };
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  // A fifth of the file, and all of it but its last two lines.
  const rlim_t limits[] = {8000, 32 + 4 * 24 * 398};
  // Lines handed over before their blocks are put too: the failure comes
  // back from the same calls.
  for (const GEOMETRY& g : geometries)
    for (const rlim_t limit : limits)
      for (const char* workers : {"1", "4"})
        for (bool handed_over : {false, true}) {
          PARALLEL_WORKERS parallel(workers);
          SCOPED_TRACE(std::string("block ") + std::to_string(g.bsR) + " limit " + std::to_string(limit) +
                       " workers " + workers + (handed_over ? " handed over" : ""));
          testsupport::writeFile(out, "an older result");
          std::string thrown;
          {
            SHORT_MANAGER m;
            InitManager(m, image, in, out, g, "none", 0, 0, false);
            struct rlimit small = old;
            small.rlim_cur = limit;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            thrown = ThrownMessage([&] {
              Mat<COMPLEX<float> > block;
              for (const auto& b : BlockOrder(m, 0)) {
                m.GetBlock(b.first, b.second, block);
                if (handed_over)
                  for (int first = 0; first < block.rows; first += 8)
                    m.PutFinalLines(b.first, b.second, block, first, std::min(8, block.rows - first));
                m.PutBlock(b.first, b.second, block);
              }
              m.Commit();
            });
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
          }
          EXPECT_EQ(thrown, BmeMessage("Attempt to write into a file failed. ", BMG_WHERE_PUT_BLOCK_INTO_FILE));
          EXPECT_EQ(testsupport::readFile(out), "an older result");
        }
  std::signal(SIGXFSZ, old_handler);
}

TEST(BlockManager, LogLinesOfInitAndTheTransfers) {
  PARALLEL_WORKERS workers("1");
  testsupport::TempDir dir;
  // One block of a whole 8 x 6 image, no overlaps: only the interior
  // sub-block is written.
  const GEOMETRY g = {6, 8, 0, 0, 0, 0, 6, 8};
  const std::vector<std::string> get_kavor = {
      "\t\tGetBlockfromFile::Start",
      "\t\tNumber range samples  :8",
      "\t\tNumber azimuth samples:6",
      "\t\tSize of header:        0",
      "\t\t - first_valid_row   4",
      "\t\t - last_valid_row    9",
      "\t\t - first_valid_col   2",
      "\t\t - last_valid_col    9",
      "\t\t - byte swap of data not required",
      "\t\tGetBlockfromFile::End",
  };
  std::vector<std::string> put_head;
  for (int k = 0; k < 3; ++k)
    for (int l = 0; l < 3; ++l) {
      put_head.push_back(" \t\t\t Subblock ( " + std::to_string(k) + " , " + std::to_string(l) +
                         " ) . . . . . . . . . . . ");
      if (k != 1 || l != 1) continue;
      for (const char* line : {" \t\t\t  => Init Block", " \t\t\t     => Set ", " \t\t\t     <= Set ",
                               " \t\t\t     => SetValue ", " \t\t\t     <= SetValue ", " \t\t\t  <= Init Block",
                               " \t\t\t  => SetCBlock A", " \t\t\t  <= SetCBlock A", " \t\t\t  => SetCBlock B",
                               " \t\t\t  <= SetCBlock B", " \t\t\t  => ModifyBlock ", " \t\t\t  <= ModifyBlock ",
                               " \t\t\t  => MapBlockToBlock ", "@", " \t\t\t  <= MapBlockToBlock "})
        put_head.push_back(line);
    }
  auto put = [&](const char* start, const char* end) {
    std::vector<std::string> lines;
    for (const std::string& line : put_head) {
      if (line != "@") {
        lines.push_back(line);
        continue;
      }
      lines.push_back(start);
      lines.push_back(end);
    }
    return lines;
  };

  {
    // A KAVOR file of half floats into a mapped output.
    FILTER_IMAGE image;
    image.type = "c_flt_2";
    image.big_endian = false;
    image.width = 8;
    image.height = 6;
    WriteFilterImage(image, dir.file("in.slc"));
    LogCapture log;
    std::string temporary;
    {
      HALF_MANAGER m;
      InitManager(m, image, dir.file("in.slc"), dir.file("out.ras"), g, "none", 0, 0, true);
      temporary = m.GetTemporaryOutput();
      Mat<COMPLEX<float> > block;
      m.GetBlock(0, 0, block);
      m.PutBlock(0, 0, block);
      m.Commit();
    }
    const std::vector<std::string> lines = log.Lines();
    std::vector<std::string> expected = {
        "\t - BMG Init: Number range samples  : 8",
        "\t - BMG Init: Number azimuth samples: 6",
        "\t - BMG Init: Memory mapping output has been activated ",
        "\t\t => InitializeMemoryMapping for COMPLEX<FLOAT_2> ",
        "\t\t    - filename  : " + temporary,
        "\t\t    - width     : 8",
        "\t\t    - height    : 6",
        "\t\t    - pixeltype : 9",
        "\t\t    - CreateAndMapSunRasterFile ",
        "\t\t    - output_matrix.SetAll ",
        "\t\t <= InitializeMemoryMapping for COMPLEX<FLOAT_2> ",
        "\t - BMG Init: ( width : 8 )  x ( height: 6 ) , (pixel type 9)",
    };
    expected.insert(expected.end(), get_kavor.begin(), get_kavor.end());
    for (const char* line : {" \t\t  => MapBlockToBlock ", "\t\t\t    - Multithreaded Input Version : START",
                             "\t\t\t    - Multithreaded Input Version : END", " \t\t  <= MapBlockToBlock "})
      expected.push_back(line);
    const std::vector<std::string> putting =
        put("\t\t\t    - Multithreaded Output Version : START", "\t\t\t    - Multithreaded Output Version : END");
    expected.insert(expected.end(), putting.begin(), putting.end());
    EXPECT_EQ(LevelTexts(lines, "PARAM"), expected);
    EXPECT_EQ(LevelTexts(lines, "INFO "), std::vector<std::string>{"Destructing the block manager"});
  }
  {
    // A Sun raster of 16-bit integers written with file writes.
    FILTER_IMAGE image;
    image.container = "srf";
    image.width = 8;
    image.height = 6;
    WriteFilterImage(image, dir.file("in.ras"));
    LogCapture log;
    {
      SHORT_MANAGER m;
      InitManager(m, image, dir.file("in.ras"), dir.file("out.ras"), g, "none", 0, 0, false);
      Mat<COMPLEX<float> > block;
      m.GetBlock(0, 0, block);
      m.PutBlock(0, 0, block);
      m.Commit();
    }
    const std::vector<std::string> lines = log.Lines();
    std::vector<std::string> expected = {"\t - BMG Init: fWrite output has been activated ",
                                         "\t\tGetBlockfromFile::Start",
                                         "\t\tGetBlockfromFile::End",
                                         " \t\t  => MapBlockToBlock ",
                                         "\t\t\t    - Generic Version : START",
                                         "\t\t\t    - Generic Version : END",
                                         " \t\t  <= MapBlockToBlock "};
    const std::vector<std::string> putting = put("\t\t\t    - Generic Version : START", "\t\t\t    - Generic Version : END");
    expected.insert(expected.end(), putting.begin(), putting.end());
    EXPECT_EQ(LevelTexts(lines, "PARAM"), expected);
    const std::vector<std::string> info = {"\t\t\t  => PutBlockintoFile", "\t\t\t    - Size : 8 6",
                                           "\t\t\t  <= PutBlockintoFile", "Destructing the block manager"};
    EXPECT_EQ(LevelTexts(lines, "INFO "), info);
  }
}
