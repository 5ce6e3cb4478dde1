// The DEM documents: every layout a descriptor can state returns the post
// its value encodes, in file and in mapping mode; the descriptor's and the
// interpolation's edge cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/pool/parameter_pool_rwc.h"

#include "base/types/errors.h"
#include "dem_documents.h"
#include "insar/common/dem_document.h"
#include "support/global_log_file.h"

namespace {

struct Layout {
  const char* what;
  DemDocumentSpec doc;
};

DemDocumentSpec WithTiles(std::vector<DemTile> tiles) {
  DemDocumentSpec s;
  s.tiles = tiles;
  return s;
}

std::vector<Layout> Layouts() {
  std::vector<Layout> c;
  auto add = [&](const char* what, DemDocumentSpec s) { c.push_back({what, s}); };
  add("line-wise, north origin, int16", WithTiles({{-3, 4, 5, -2}}));
  DemDocumentSpec s = WithTiles({{-3, 4, 5, -2}});
  s.y_origin_north = false;
  add("line-wise, south origin", s);
  s = WithTiles({{-3, 4, 5, -2}});
  s.line_wise = false;
  add("column-wise, north origin", s);
  s.y_origin_north = false;
  add("column-wise, south origin", s);
  s = WithTiles({{-3, 4, 5, -2}});
  s.record_header = 4;
  add("record headers of 4 bytes, line-wise", s);
  s.line_wise = false;
  s.y_origin_north = false;
  add("record headers of 4 bytes, column-wise south", s);
  s = WithTiles({{-3, 4, 5, -2}});
  s.value_type = 3;
  add("int32 values", s);
  s.value_type = 5;
  s.record_header = 8;
  add("float values with record headers", s);
  s = WithTiles({{-3, 4, 5, -2}});
  s.map_length = 6;
  add("a colour map after the header", s);
  s = WithTiles({{-3, 4, 5, -2}});
  s.header = false;
  s.first_offset = 10;
  add("no raster header, first offset from the descriptor", s);
  s.first_offset = -1;
  add("no raster header, no first offset: 0", s);
  add("three sub-files", WithTiles({{-3, 4, 0, 1}, {1, 4, 5, 1}, {-3, 0, 5, -2}}));
  add("across 180 degrees", WithTiles({{177, 3, -178, -1}}));
  s = WithTiles({{177, 3, -178, -1}, {-177, 3, -170, -1}});
  s.line_wise = false;
  add("two sub-files across 180 degrees, column-wise", s);
  return c;
}

void PrintTo(const Layout& l, std::ostream* os) { *os << l.what; }

class DemLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(DemLayout, EveryPostReadsItsEncoding) {
  const Layout& l = GetParam();
  GlobalLogFile log("test");
  const std::string path = log.dir.file("dem.pool");
  WriteDemDocument(l.doc, path);
  DEM_DESCRIPTOR d;
  d.Read(path.c_str());
  for (bool map : {false, true}) {
    SRF_DOCUMENT dem(d, map);
    // Mapping is taken only where it can be: one int16 sub-file.
    EXPECT_EQ(dem.Mapping(), map && l.doc.tiles.size() == 1 && l.doc.value_type == 2 && l.doc.header) << l.what;
    for (const DemTile& t : l.doc.tiles) {
      const int east = t.east < t.west ? t.east + 360 : t.east;
      for (int i = t.west; i <= east; ++i)
        for (int j = t.south; j <= t.north; ++j) {
          const int gi = i >= 180 ? i - 360 : i;
          // The cell east and north of a post must lie in the sub-file too.
          const bool inner = i < east && j < t.north;
          ASSERT_EQ(dem.GetElevationAtIndex(gi, j), PostValue(gi, j)) << l.what << " map " << map << " " << gi << "/" << j;
          // On a post the interpolation weighs only that post.
          if (inner) {
            ASSERT_DOUBLE_EQ(dem.GetElevationInterpolated(gi, j), PostValue(gi, j)) << l.what << " " << gi << "/" << j;
          }
          ASSERT_EQ(dem.GetElevation(true, gi + 0.3, j - 0.4), PostValue(gi, j)) << l.what;
        }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, DemLayout, ::testing::ValuesIn(Layouts()));

// Errors with their texts, by what the descriptor or the sub-file holds.
TEST(DemDescriptor, Refusals) {
  struct Case {
    const char* what;
    void (*change)(DemDocumentSpec&);
  };
  const Case cases[] = {
      {"lower-case annotation", [](DemDocumentSpec& s) { s.annotation = "pixel_edge"; }},
      {"no longitude resolution", [](DemDocumentSpec& s) { s.lon_res = 0; }},
      {"negative latitude resolution", [](DemDocumentSpec& s) { s.lat_res = -3; }},
      // 180 / (1e-6 / 3600) rows: beyond any int index.
      {"latitude resolution finer than an int grid", [](DemDocumentSpec& s) { s.lat_res = 1e-6; }},
  };
  for (const Case& c : cases) {
    GlobalLogFile log("test");
    DemDocumentSpec s;
    c.change(s);
    WriteDemDocument(s, log.dir.file("dem.pool"));
    DEM_DESCRIPTOR d;
    try {
      d.Read(log.dir.file("dem.pool").c_str());
      ADD_FAILURE() << c.what;
    } catch (const ERROR_DESCRIPTOR_VALUE& e) {
      EXPECT_STREQ(e.GetText(), "invalid / missing DEM descriptor item");
    }
  }
  // Corner vectors shorter than the sub-files.
  GlobalLogFile log("test");
  DemDocumentSpec s = WithTiles({{0, 3, 3, 0}, {4, 3, 7, 0}});
  WriteDemDocument(s, log.dir.file("dem.pool"));
  {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(log.dir.file("dem.pool").c_str());
    ARRAY<POINT<int> > one(RANGE<int>(0, 1));
    one.data[0] = POINT<int>(0, 3);
    pool.Change_INT_32_INT_32_V("dem_upper_left", one);
    pool.Commit();
  }
  DEM_DESCRIPTOR d;
  EXPECT_THROW(d.Read(log.dir.file("dem.pool").c_str()), ERROR_DESCRIPTOR_VALUE);
  // Corners beyond a whole turn of longitude or beyond pole to pole (1
  // degree posts: 360 columns, 180 rows), up to the ends of the int range.
  const struct {
    POINT<int> ul, lr;
  } corners[] = {{POINT<int>(-361, 3), POINT<int>(3, 0)},
                 {POINT<int>(0, 3), POINT<int>(361, 0)},
                 {POINT<int>(0, 181), POINT<int>(3, 0)},
                 {POINT<int>(0, 3), POINT<int>(3, -181)},
                 {POINT<int>(-2147483647 - 1, 3), POINT<int>(2147483647, 0)},
                 {POINT<int>(0, 2147483647), POINT<int>(3, -2147483647 - 1)}};
  for (const auto& c : corners) {
    WriteDemDocument(DemDocumentSpec(), log.dir.file("dem.pool"));
    {
      PARAMETER_POOL_READ_WRITE_CHANGE pool(log.dir.file("dem.pool").c_str());
      ARRAY<POINT<int> > ul(RANGE<int>(0, 1)), lr(RANGE<int>(0, 1));
      ul.data[0] = c.ul;
      lr.data[0] = c.lr;
      pool.Change_INT_32_INT_32_V("dem_upper_left", ul);
      pool.Change_INT_32_INT_32_V("dem_lower_right", lr);
      pool.Commit();
    }
    EXPECT_THROW(d.Read(log.dir.file("dem.pool").c_str()), ERROR_DESCRIPTOR_VALUE)
        << c.ul.x << " " << c.ul.y << " " << c.lr.x << " " << c.lr.y;
  }
  // A value type the document does not read.
  s = DemDocumentSpec();
  s.value_type = 4;
  s.header = false;
  WriteDemDocument(s, log.dir.file("dem.pool"));
  d.Read(log.dir.file("dem.pool").c_str());
  EXPECT_THROW(SRF_DOCUMENT(d, false), ERROR_NOT_SUPPORTED_PIXEL_TYPE);
}

TEST(DemDescriptor, HeadersAreTested) {
  struct Case {
    const char* what;
    void (*change)(DemDocumentSpec&);
    const char* alarm;
  };
  const Case cases[] = {
      {"wrong magic", [](DemDocumentSpec& s) { s.magic = 0x12345678u; }, "ALARM : test : Not supported SRF type !"},
      {"raster type 2", [](DemDocumentSpec& s) { s.raster_type = 2; }, "ALARM : test : Not supported SRF type !"},
      {"float raster, int16 values", [](DemDocumentSpec& s) { s.raster_type = 99; },
       "ALARM : test : Header and descriptor type information don't match !"},
  };
  for (const Case& c : cases) {
    GlobalLogFile log("test");
    DemDocumentSpec s;
    c.change(s);
    WriteDemDocument(s, log.dir.file("dem.pool"));
    DEM_DESCRIPTOR d;
    d.Read(log.dir.file("dem.pool").c_str());
    EXPECT_THROW(SRF_DOCUMENT(d, false), ERROR_CANNOT_OPEN_SUBDOC) << c.what;
    EXPECT_TRUE(log.Has(c.alarm)) << c.what << log.Text();
  }
  // Colour maps of two lengths: the second sub-file from a document of its own.
  GlobalLogFile log("test");
  ASSERT_EQ(mkdir(log.dir.file("other").c_str(), 0755), 0);
  DemDocumentSpec other = WithTiles({{4, 3, 7, 0}});
  other.map_length = 3;
  WriteDemDocument(other, log.dir.file("other/dem.pool"));
  WriteDemDocument(WithTiles({{0, 3, 3, 0}, {4, 3, 7, 0}}), log.dir.file("dem.pool"));
  ASSERT_EQ(std::rename(log.dir.file("other/dem_0.ras").c_str(), log.dir.file("dem_1.ras").c_str()), 0);
  DEM_DESCRIPTOR d;
  d.Read(log.dir.file("dem.pool").c_str());
  EXPECT_THROW(SRF_DOCUMENT(d, false), ERROR_CANNOT_OPEN_SUBDOC);
  EXPECT_TRUE(log.Has("ALARM : test : DEM subfiles have different colormap lengths !")) << log.Text();
}

TEST(DemDescriptor, DirectoryResolutionAndOffsets) {
  GlobalLogFile log("test");
  DemDocumentSpec s = WithTiles({{-2, 2, 2, -2}});
  s.annotation = "PIXEL_EDGE";
  s.lon_res = s.lat_res = 3;
  s.first_offset = 1000;  // overridden by the header: colour map + 32
  s.map_length = 9;
  WriteDemDocument(s, log.dir.file("dem.pool"));
  char* cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(log.dir.path().c_str()), 0);
  DEM_DESCRIPTOR d;
  d.Read("dem.pool");
  EXPECT_EQ(d.directory, log.dir.path() + "/");
  SRF_DOCUMENT dem(d, false);
  ASSERT_EQ(chdir(cwd), 0);
  std::free(cwd);
  DEM_DESCRIPTOR after;
  dem.GetDescriptor(after);
  EXPECT_EQ(after.first_offset, 9 + 32);
  EXPECT_DOUBLE_EQ(after.lon_res, 3.0 / 3600);
  // PIXEL_EDGE: post i at (i + 0.5) 3 arc seconds; 432000 columns in all.
  POINT<int> post;
  dem.GetNearestCell((1 + 0.5) * 3.0 / 3600, (-2 + 0.5) * 3.0 / 3600, post);
  EXPECT_EQ(post.x, 1);
  EXPECT_EQ(post.y, -2);
  dem.GetNearestCell(-180.0 - 0.6 * 3.0 / 3600, 0, post);
  EXPECT_EQ(post.x, 215999);  // -216001 is below lon_min -216000: wrapped to lon_max
  // The post's fraction of a 3-second cell: rounding of 1e-12 of a cell.
  EXPECT_NEAR(dem.GetElevationInterpolated((1 + 0.5) * 3.0 / 3600, (-2 + 0.5) * 3.0 / 3600), PostValue(1, -2), 1e-6);
}

TEST(DemDocument, TwoSubfilesRefuseMapping) {
  GlobalLogFile log("test");
  WriteDemDocument(WithTiles({{0, 3, 3, 0}, {4, 3, 7, 0}}), log.dir.file("dem.pool"));
  DEM_DESCRIPTOR d;
  d.Read(log.dir.file("dem.pool").c_str());
  SRF_DOCUMENT dem(d, true);
  EXPECT_FALSE(dem.Mapping());
  EXPECT_TRUE(log.Has("WARN  : test : DEM_DOCUMENT::CheckDescriptor: More than one bitmap file. Memmory mapping not "
                      "implemented yet. Please turn off multithreading if on."))
      << log.Text();
  EXPECT_EQ(dem.GetElevationAtIndex(6, 1), PostValue(6, 1));
}

// Interpolation on a 1-degree grid, PIXEL_CENTRE, posts 0..9: values of the
// cell (2..3, 4..5) are NW 205 ... (encoding 100 i + j), so the closed forms
// below are plain numbers.
class Interpolation : public ::testing::Test {
protected:
  double At(const std::set<std::pair<int, int> >& voids, double lon, double lat, bool map = true) {
    DemDocumentSpec s = WithTiles({{0, 9, 9, 0}});
    s.special_coding = true;
    s.voids = voids;
    WriteDemDocument(s, log.dir.file("dem.pool"));
    DEM_DESCRIPTOR d;
    d.Read(log.dir.file("dem.pool").c_str());
    SRF_DOCUMENT dem(d, map);
    return dem.GetElevationInterpolated(lon, lat);
  }
  GlobalLogFile log{"test"};
};

TEST_F(Interpolation, CellsAndVoids) {
  const double nw = 205, ne = 305, se = 304, sw = 204;
  // Bilinear: 100 i + j is linear in both, so the value at (2.25, 4.6) is exact.
  EXPECT_NEAR(At({}, 2.25, 4.6), 225 + 4.6, 1e-9);
  const std::pair<int, int> NW(2, 5), NE(3, 5), SE(3, 4), SW(2, 4);
  EXPECT_DOUBLE_EQ(At({NW}, 2.0, 4.0), (ne + se + sw) / 3);  // dx = dy = 0: dy <= dx r
  EXPECT_DOUBLE_EQ(At({NW}, 2.1, 4.9), (ne + sw) / 2);
  EXPECT_DOUBLE_EQ(At({NE}, 2.1, 4.1), (nw + se + sw) / 3);
  EXPECT_DOUBLE_EQ(At({NE}, 2.9, 4.9), (nw + se) / 2);
  EXPECT_DOUBLE_EQ(At({SE}, 2.1, 4.9), (nw + ne + sw) / 3);
  EXPECT_DOUBLE_EQ(At({SW}, 2.9, 4.9), (nw + ne + se) / 3);
  EXPECT_DOUBLE_EQ(At({NE, SW}, 2.5, 4.5), (nw + se) / 2);
  EXPECT_DOUBLE_EQ(At({NE, SE}, 2.5, 4.5), (nw + sw) / 2);
  EXPECT_DOUBLE_EQ(At({NW, NE}, 2.5, 4.5), (se + sw) / 2);
  EXPECT_DOUBLE_EQ(At({NW, NE, SE}, 2.2, 4.3), sw);  // three voids: the nearest post
  EXPECT_DOUBLE_EQ(At({NW, NE, SW}, 2.2, 4.3), -32767);  // which may be a void itself
}

TEST_F(Interpolation, FourVoidsAreAnError) {
  for (bool map : {true, false}) {
    const std::pair<int, int> NW(2, 5), NE(3, 5), SE(3, 4), SW(2, 4);
    EXPECT_THROW(At({NW, NE, SE, SW}, 2.5, 4.5, map), ERROR_SPECIAL_CODING_INTERPOLATION);
    const std::string t = log.Text();
    EXPECT_NE(t.find("EXCEP : test : GetElevationInterpolated: Fatal DEM interpolation error for lat=4.500000 "
                     "lon=2.500000"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("cellRect.upper_left=2/5 lower_right=3/4 (X/Y)"), std::string::npos) << t;
    // Post (2, 4) of a 10 x 10 north-origin tile: row 5, column 2, after the header.
    EXPECT_NE(t.find("last grid_idx=2/4 tile_idx=2/4 FileOffset=" + std::to_string(32 + 2 * (5 * 10 + 2)) +
                     " HexValue=01:80"),
              std::string::npos)
        << t;  // -32767 = 0x8001, little-endian
    EXPECT_NE(t.find("DEM values are=-32767.000000 -32767.000000 -32767.000000 -32767.000000"), std::string::npos);
  }
}

TEST_F(Interpolation, PolesAndTheDateLine) {
  GlobalLogFile own("test");
  DemDocumentSpec s = WithTiles({{178, 90, -180, 80}});
  s.annotation = "PIXEL_CENTRE";
  WriteDemDocument(s, own.dir.file("dem.pool"));
  DEM_DESCRIPTOR d;
  d.Read(own.dir.file("dem.pool").c_str());
  SRF_DOCUMENT dem(d, true);
  // 180 rows of 1 degree: lat_max 89, so a latitude in the top row collapses the cell.
  EXPECT_DOUBLE_EQ(dem.GetElevationInterpolated(178.5, 89.5), PostValue(178, 89));
  EXPECT_TRUE(own.Has("WARN  : test : pole grid cell: no interpolation")) << own.Text();
  // The last column (179) wraps to -180: the cell crosses 180 degrees.
  const double west = PostValue(179, 85), east = PostValue(-180, 85);
  EXPECT_NEAR(dem.GetElevationInterpolated(179.25, 85.0), west + 0.25 * (east - west), 1e-9);
}

// PIXEL_EDGE posts at i + 0.5 degrees: a longitude just east of -180 lies
// in the cell of columns 179 (at -180.5) and -180 (at -179.5), whose column
// fraction is counted from 179 taken one grid west.
TEST_F(Interpolation, WestOfTheDateLineCellFromTheEast) {
  GlobalLogFile own("test");
  DemDocumentSpec s = WithTiles({{178, 3, -179, -1}});
  s.annotation = "PIXEL_EDGE";
  WriteDemDocument(s, own.dir.file("dem.pool"));
  DEM_DESCRIPTOR d;
  d.Read(own.dir.file("dem.pool").c_str());
  for (bool map : {true, false}) {
    SRF_DOCUMENT dem(d, map);
    ASSERT_EQ(dem.Mapping(), map);
    // On row 1 (latitude 1.5): 0.7 of the way from post 179 to post -180;
    // the posts differ by 15900, 1e-14 degrees of rounding in the fraction.
    const double west = PostValue(179, 1), east = PostValue(-180, 1);
    EXPECT_NEAR(dem.GetElevationInterpolated(-179.8, 1.5), west + 0.7 * (east - west), 1e-9) << map;
    // Just west of 180 the same cell from its west column.
    EXPECT_NEAR(dem.GetElevationInterpolated(179.75, 1.5), west + 0.25 * (east - west), 1e-9) << map;
  }
}

TEST_F(Interpolation, ShortSubfilesAreRefusedInBothModes) {
  DemDocumentSpec s = WithTiles({{0, 9, 9, 0}});
  WriteDemDocument(s, log.dir.file("dem.pool"));
  DEM_DESCRIPTOR d;
  d.Read(log.dir.file("dem.pool").c_str());
  // The descriptor claims more rows than the file holds (north row 12).
  d.upper_left[0].y = 12;
  SRF_DOCUMENT file_mode(d, false);
  EXPECT_THROW(file_mode.GetElevationAtIndex(1, 0), ERROR_CANNOT_READ_SUBDOC);
  EXPECT_NE(log.Text().find("DEBUG : test : offset " + std::to_string(32 + 2 * (12 * 10 + 1)) +
                            " too large (filesize is 232)."),
            std::string::npos)
      << log.Text();
  SRF_DOCUMENT mapped(d, true);
  ASSERT_TRUE(mapped.Mapping());
  EXPECT_THROW(mapped.GetElevationAtIndex(1, 0), ERROR_CANNOT_READ_SUBDOC);
  EXPECT_THROW(mapped.GetElevationAtIndex(1, 13), ERROR_NO_SUBDOC);
  EXPECT_NE(log.Text().find("Could not allocate location lat=13, lon=1 in subdocument (fastmode)"), std::string::npos);
}

}  // namespace
