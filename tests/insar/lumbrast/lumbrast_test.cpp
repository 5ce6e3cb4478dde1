// lumbrast on the rasters of the scene fixtures (40 x 30 pixels unless a
// case says otherwise), its TIFFs read back through libtiff and checked
// with tiffinfo, listgeo, gdalinfo and gdaltransform.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "export_rasters.h"
#include "geo_pools.h"
#include "insar/lumbrast/geo_info.h"
#include "radar_program_test.h"
#include "support/stall_rename.h"
#include "tiff_reader.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::RunOptions;
using testsupport::RunResult;

namespace {

// Raster, mask and geo grid default to this one size. Width and height differ, so an exchange of
// the two shows in the size and strip checks.
const int kWidth = 40, kHeight = 30;

// Each test gets a fixture of its own with a good geo.pool and an open/closed mask.ras already
// written. A test then writes in.ras and the PCF, runs the program and reads out.tif back. Several
// runs within one test share the directory, so whatever an earlier run or case wrote stays until
// something overwrites it.
class Lumbrast : public scenegen::RadarProgramTest {
protected:
  Lumbrast() : RadarProgramTest("lumbrast") {
    scenegen::WriteGeoPool(File("geo.pool"), scenegen::StandardGeoGrid(scenegen::GeoPoolKind::UtmNorth, kWidth, kHeight));
    scenegen::WriteRadarRaster(File("mask.ras"), scenegen::MaskRaster(kWidth, kHeight));
  }
  // The name in.ras is fixed, so each call replaces the raster of the case before. Call it before
  // Run().
  void Raster(scenegen::RasterKind kind, int palette = 200, int width = kWidth, int height = kHeight) {
    scenegen::WriteRadarRaster(File("in.ras"), scenegen::ExportRaster(kind, width, height, palette));
  }
  // The PCF: the format, the input and output, then the extra lines.
  void Config(const std::string& format, const std::string& extra = "") {
    // GEO_POOL is set here whatever the format, so tests that need it absent call Pcf() directly.
    // The extra text follows without a separator: each of its lines has to bring its own newline.
    Pcf("log_pp log.pool\nINPUT_FORMAT " + format + "\nINPUT_FILE in.ras\nOUTPUT_FILE out.tif\nGEO_POOL geo.pool\n" +
        extra);
  }
  // Going through env lets the tools be named without a path. A bad exit code is a non-fatal
  // failure, so the caller still gets the output, and last_err is overwritten by every call: check
  // it before the next one.
  std::string Tool(const std::vector<std::string>& argv, RunOptions o = {}) {
    std::vector<std::string> full = {"/usr/bin/env"};
    full.insert(full.end(), argv.begin(), argv.end());
    RunResult r = testsupport::run(full, o);
    EXPECT_EQ(r.exitCode, 0) << argv[0] << ": " << r.err;
    last_err = r.err;
    return r.out;
  }
  // Nothing but the fixtures' own files: no output and no temporary file.
  void ExpectNoOutput() {
    EXPECT_FALSE(fileExists(File("out.tif")));
    DIR* d = opendir(dir.path().c_str());
    for (dirent* e; (e = readdir(d)) != nullptr;) {
      // A temporary name has something before and after ".out.tif.", so the search accepts any
      // prefix and suffix, while out.tif itself would not match and is checked separately above.
      EXPECT_EQ(std::string(e->d_name).find(".out.tif."), std::string::npos) << e->d_name;
    }
    closedir(d);
  }
  // The six numbers of gdalinfo's GeoTransform.
  std::vector<double> GeoTransform(const std::string& info) {
    // NAN makes a missing or half-read line fail later, because EXPECT_NEAR never holds for it;
    // zeros could pass for the rotation terms.
    std::vector<double> v(6, NAN);
    size_t at = info.find("GeoTransform =");
    if (at == std::string::npos) return v;
    // The offset 14 is the length of "GeoTransform =". gdalinfo breaks the line after the third
    // number, which the blank in the format matches in place of a comma.
    sscanf(info.c_str() + at + 14, " %lf, %lf, %lf %lf, %lf, %lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    return v;
  }
  std::string last_err;
};

// One table drives the whole chain for each input kind: run, log texts, tiffinfo's view, the tags
// through libtiff, and last the pixels against the fixtures' formulas. An ASSERT that fails ends
// the test, so the cases after it do not run.
TEST_F(Lumbrast, TagsAndPixelsOfTheFormats) {
  if (!testsupport::haveCommand("tiffinfo")) GTEST_SKIP() << "tiffinfo not installed";
  struct Case {
    const char* name;
    scenegen::RasterKind kind;
    int palette;
    std::string format, extra;
    // These are the TIFF tag values: photometric 1 is min-is-black, 2 RGB, 3 palette; sample
    // format 1 is unsigned, 2 signed, 3 floating point; extra sample 2 is unassociated alpha, and
    // 0 is expected where there is no alpha channel.
    uint16_t samples, bits, photometric, sample_format, extra_samples;
    std::vector<std::string> tiffinfo;  // lines that tiffinfo shows
    std::vector<std::string> logged;    // INFO or ALARM texts of the run
  };
  using K = scenegen::RasterKind;
  // The leading blanks belong to the tiffinfo lines. Lower-case "img" and "dem(...)" cover format
  // names in either case, and the float case shows that a request for transparency is logged but
  // leaves one sample per pixel.
  const Case cases[] = {
      {"grey", K::Image, 0, "IMG", "USE_COLORMAP No\n", 1, 8, 1, 1, 0,
       {"  Photometric Interpretation: min-is-black", "  Compression Scheme: None", "  Rows/Strip: 1"},
       {"- Forced to ignore colormap and generate grayscale image", "I am here"}},
      {"grey as palette", K::Image, 0, "IMG", "", 1, 8, 3, 1, 0,
       {"  Photometric Interpretation: palette color (RGB from colormap)"},
       {"no color table found -> create gray", "- Forced to process colormap as available (graphic card issue!)"}},
      {"palette", K::PaletteImage, 200, "img", "COMPRESSION zip\n", 1, 8, 3, 1, 0,
       {"  Compression Scheme: Deflate", "  Photometric Interpretation: palette color (RGB from colormap)"},
       {"color table found: 200 entries", "- Colormap available"}},
      {"grey and alpha", K::PaletteImage, 200, "IMG", "TRANSPARENT yes\nINPUT_MASK mask.ras\nUSE_COLORMAP no\n",
       2, 8, 1, 1, 2, {"  Extra Samples: 1<unassoc-alpha>"}, {"ALPHA LAYER AVAILABLE"}},
      {"rgba from the palette", K::PaletteImage, 200, "IMG", "TRANSPARENT TRUE\nINPUT_MASK mask.ras\n", 4, 8, 2, 1,
       2, {"  Photometric Interpretation: RGB color", "  Extra Samples: 1<unassoc-alpha>"},
       {"Create Tiff image with transparent background", "COLORMAP AVAILABLE"}},
      {"rgb", K::Rgb, 0, "RGB-IMG", "COMPRESSION LZW\n", 3, 8, 2, 1, 0,
       {"  Compression Scheme: LZW", "  Photometric Interpretation: RGB color"}, {"transform RGB-IMG into GeoTIFF"}},
      {"rgb jpeg", K::Rgb, 0, "RGB-IMG", "COMPRESSION jpg\n", 3, 8, 2, 1, 0, {"  Compression Scheme: JPEG"}, {}},
      {"rgba", K::Rgb, 0, "RGB-IMG", "TRANSPARENT yes\nINPUT_MASK mask.ras\n", 4, 8, 2, 1, 2,
       {"  Extra Samples: 1<unassoc-alpha>"}, {}},
      {"float with transparency asked", K::Float, 0, "FLOAT_32", "TRANSPARENT yes\nINPUT_MASK mask.ras\n", 1, 32, 1,
       3, 0, {"  Sample Format: IEEE floating point", "  Bits/Sample: 32"},
       {"32-bit float tiff does not support transparency", "ALPHA LAYER AVAILABLE"}},
      {"dem", K::Dem, 0, "dem(FALSE_NORTHING=10000000)", "", 1, 16, 1, 2, 0,
       {"  Sample Format: signed integer", "  Bits/Sample: 16"},
       {"transform DEM into GeoTIFF", "  format arg[1]: FALSE_NORTHING=10000000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster(c.kind, c.palette);
    Config(c.format, c.extra);
    ExpectNormalEnd(Run());
    for (const std::string& text : c.logged) {
      EXPECT_TRUE(Logged("INFO", text) || Logged("ALARM", text)) << text;
    }
    const std::string info = Tool({"tiffinfo", File("out.tif")});
    for (const std::string& line : c.tiffinfo) EXPECT_TRUE(scenegen::HasLine(info, line)) << line << "\n" << info;
    const TiffRead t = ReadTiff(File("out.tif"));
    ASSERT_TRUE(t.opened);
    EXPECT_EQ(t.width, static_cast<uint32_t>(kWidth));
    EXPECT_EQ(t.height, static_cast<uint32_t>(kHeight));
    EXPECT_EQ(t.samples, c.samples);
    EXPECT_EQ(t.bits, c.bits);
    EXPECT_EQ(t.photometric, c.photometric);
    EXPECT_EQ(t.sample_format, c.sample_format);
    EXPECT_EQ(t.extra_samples, c.extra_samples);
    // Compression 7 is JPEG in the TIFF tag.
    if (t.compression == 7) {
      // JPEG codes blocks of eight rows; lossy, so the pixels are not compared.
      EXPECT_EQ(t.rows_per_strip, 8u);
      // Rounded up: 30 rows make (30 + 7) / 8 = 4 strips, the last one with 6 rows.
      EXPECT_EQ(t.strips.size(), static_cast<size_t>((kHeight + 7) / 8));
      continue;
    }
    EXPECT_EQ(t.rows_per_strip, 1u);
    // With one row per strip, the strip number is the row number, which the loop below relies on
    // for its index. Deflate and LZW cases pass here too, so ReadTiff has to hand over decoded
    // strips.
    ASSERT_EQ(t.strips.size(), static_cast<size_t>(kHeight));
    // Pixels of a few rows against the fixtures' closed forms.
    const std::string palette = scenegen::PaletteMap(c.palette);
    // First and last row, and odd and even rows between, without the cost of comparing the whole
    // image.
    for (int line : {0, 1, 17, kHeight - 1}) {
      const unsigned char* row = reinterpret_cast<const unsigned char*>(t.strips[static_cast<size_t>(line)].data());
      for (int x = 0; x < kWidth; ++x) {
        const bool open = scenegen::MaskOpen(x, line, kWidth);
        if (c.kind == K::Float) {
          float v;
          // Copied rather than cast, since the strip is a byte buffer without a promised alignment
          // for float. The comparison is exact because the pixels are passed through, not
          // computed.
          std::memcpy(&v, row + 4 * x, 4);
          ASSERT_EQ(v, scenegen::FloatPixel(x, line));
        } else if (c.kind == K::Dem) {
          int16_t v;
          std::memcpy(&v, row + 2 * x, 2);
          ASSERT_EQ(v, scenegen::DemPixel(x, line));
        } else if (c.kind == K::Rgb) {
          uint8_t b[3];
          scenegen::RgbPixel(x, line, b);
          const int n = c.samples;
          // n is both the sample count and the distance between pixels. With three samples the
          // mask plays no part; with four, a masked pixel must be black as well as transparent.
          for (int k = 0; k < 3; ++k) ASSERT_EQ(row[n * x + k], n == 4 && !open ? 0 : b[k]);
          if (n == 4) {
            ASSERT_EQ(row[4 * x + 3], open ? 255 : 0);
          }
        } else {
          const unsigned p = scenegen::ImagePixel(x, line);
          if (c.samples == 1) {
            // A palette image keeps its index here, just like a grey one; the colours behind the
            // index are checked with the colour map further down.
            ASSERT_EQ(row[x], p);
          } else if (c.samples == 2) {
            // Unlike the RGBA cases, grey with alpha keeps its value under a closed mask, and the
            // alpha sample alone hides it.
            ASSERT_EQ(row[2 * x], p);
            ASSERT_EQ(row[2 * x + 1], open ? 255 : 0);
          } else {
            // Pixels beyond the 200 entries have no colour: black.
            const bool known = p < 200;
            // The map is stored by colour, not by entry: n reds, then n greens, then n blues.
            // Index 5 therefore finds its colour at bytes 5, 205 and 405.
            const int n = 200;
            // The cast matters where char is signed: a colour of 200 would otherwise compare as
            // -56.
            ASSERT_EQ(row[4 * x], open && known ? static_cast<uint8_t>(palette[p]) : 0) << x << " " << line;
            ASSERT_EQ(row[4 * x + 1], open && known ? static_cast<uint8_t>(palette[n + p]) : 0);
            ASSERT_EQ(row[4 * x + 2], open && known ? static_cast<uint8_t>(palette[2 * n + p]) : 0);
            ASSERT_EQ(row[4 * x + 3], open ? 255 : 0);
          }
        }
      }
    }
    if (c.photometric == 3) {
      // An 8-bit palette image needs 2^8 entries per colour, however many the raster file had.
      ASSERT_EQ(t.red.size(), 256u);
      for (unsigned i = 0; i < 256; ++i) {
        // TIFF colour maps hold 16-bit values, and v * 257 spreads 8 bits over the full range: 0
        // stays 0 and 255 becomes 65535. Entries past the file's 200 are black; without a table
        // the map is a grey ramp.
        const unsigned expected = c.palette ? (i < 200 ? static_cast<uint8_t>(palette[i]) * 257u : 0u) : i * 257u;
        ASSERT_EQ(t.red[i], expected) << i;
      }
      if (c.palette) {
        // A literal value, 17990, for one blue entry, so that this check does not depend on
        // PaletteMap.
        EXPECT_EQ(t.blue[10], 70u * 257);
      }
    }
  }
}

// A table of 300 entries is cut to the 256 an 8-bit index can reach, and one of 10 is filled up
// with black. The greens are read since their position depends on the true length: they start at
// byte 300 or 10, not at 256.
TEST_F(Lumbrast, ColourTablesOfOtherLengths) {
  for (int entries : {300, 10}) {
    SCOPED_TRACE(entries);
    Raster(scenegen::RasterKind::PaletteImage, entries);
    Config("IMG");
    ExpectNormalEnd(Run());
    EXPECT_TRUE(Logged("INFO", "color table found: " + std::to_string(entries) + " entries"));
    const TiffRead t = ReadTiff(File("out.tif"));
    const std::string map = scenegen::PaletteMap(entries);
    for (unsigned i = 0; i < 256; ++i) {
      const unsigned g = i < static_cast<unsigned>(entries) ? static_cast<uint8_t>(map[entries + i]) * 257u : 0u;
      ASSERT_EQ(t.green[i], g) << i;
    }
  }
}

TEST_F(Lumbrast, ProgressOfTheRows) {
  // The two heights lie on either side of ten rows, where the logging changes from every row to
  // every second one.
  for (int height : {9, 25}) {
    Raster(scenegen::RasterKind::Dem, 0, kWidth, height);
    Config("DEM", "TIFF_ONLY TRUE\n");
    ExpectNormalEnd(Run());
    int logged = 0;
    for (int i = 0; i < height; ++i) {
      char text[64];
      snprintf(text, sizeof text, "write line %4d of %d", i, height);
      const bool expected = height < 10 || i % 2 == 0;
      // Compares both ways: a row that should be silent fails the test if it is logged.
      EXPECT_EQ(Logged("INFO", text), expected) << text;
      logged += expected;
    }
    // Counts the rows that the rule above selects: 0, 2, ... 24 of 25 rows make 13, and a height
    // of 9 takes all nine.
    EXPECT_EQ(logged, height < 10 ? 9 : 13);
  }
}

// Stopped right after the GeoTIFF took its name and signalled there, the
// run ends after the whole result: the history in the log pool as well.
TEST_F(Lumbrast, SignalAfterTheRenameEndsAfterTheHistory) {
  Raster(scenegen::RasterKind::Dem);
  // A plain TIFF of a DEM needs no geo pool, so the PCF is written without one.
  Pcf("log_pp log.pool\nINPUT_FORMAT DEM\nINPUT_FILE in.ras\nOUTPUT_FILE out.tif\nTIFF_ONLY TRUE\n");
  RunResult r;
  // The helper starts the run through the lambda, so the options it is given must be passed on to
  // Run(). The result of the run arrives in r.
  const bool stalled = testsupport::signalledAtRenameWith(
      [&](const testsupport::RunOptions& options) { return Run({}, options); },
      1, "", File("stalled"), File("current_process.pid"), SIGTERM, r, true);
  // Fatal, because without the stall the signal did not meet the moment after the rename, and the
  // checks below would say nothing about it.
  ASSERT_TRUE(stalled) << r.out << r.err << Log();
  // The signal still shows in the exit code, although the output and the history are complete.
  EXPECT_EQ(r.exitCode, 1) << Log();
  EXPECT_TRUE(fileExists(File("out.tif")));
  EXPECT_NE(testsupport::readFile(File("log.pool")).find("software_names"), std::string::npos);
}

TEST_F(Lumbrast, PlainTiffAndTheGeoPoolParameter) {
  Raster(scenegen::RasterKind::Dem);
  // DEM with TIFF_ONLY asks for no geo pool.
  Pcf("log_pp log.pool\nINPUT_FORMAT DEM\nINPUT_FILE in.ras\nOUTPUT_FILE out.tif\nTIFF_ONLY TRUE\n");
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("INFO", "create tiff format only"));
  TiffRead t = ReadTiff(File("out.tif"));
  EXPECT_TRUE(t.opened);
  // Neither geo keys nor a transformation matrix may be left in a plain TIFF.
  EXPECT_FALSE(t.geo_keys);
  EXPECT_TRUE(t.matrix.empty());
  // The other formats do, also with TIFF_ONLY.
  Raster(scenegen::RasterKind::Float);
  Pcf("log_pp log.pool\nINPUT_FORMAT FLOAT_32\nINPUT_FILE in.ras\nOUTPUT_FILE out.tif\nTIFF_ONLY yes\n");
  // The PCF lacks GEO_POOL, and the run has to stop on it even though TIFF_ONLY asks for no
  // georeference.
  ExpectErrorEnd(Run(), "lumbrast");
  EXPECT_TRUE(scenegen::Contains(Log(), "Please input value of parameter : <GEO_POOL>"));
  // Any other value than true or yes: a GeoTIFF, and neither line.
  Config("FLOAT_32", "TIFF_ONLY 1\n");
  ExpectNormalEnd(Run());
  // The first run of this test did log this line, so the check needs Log() to cover the latest run
  // alone.
  EXPECT_FALSE(scenegen::Contains(Log(), "create tiff format only"));
  EXPECT_FALSE(scenegen::Contains(Log(), "create full geotiff format"));
  t = ReadTiff(File("out.tif"));
  EXPECT_TRUE(t.geo_keys);
  // The transformation is a 4 x 4 matrix stored row by row.
  EXPECT_EQ(t.matrix.size(), 16u);
  // The run is recorded in the log pool.
  EXPECT_TRUE(scenegen::Contains(readFile(File("log.pool")), "\"lumbrast\""));
}

// Every case must end with its alarm and leave neither out.tif nor a temporary file. No run in
// this test may succeed before the last ExpectNoOutput(), since its out.tif would remain in the
// shared directory.
TEST_F(Lumbrast, BadInputEndsWithoutOutput) {
  struct Case {
    const char* name;
    scenegen::RasterKind kind;
    std::string format, extra;
    std::vector<std::string> tie_points;  // replaces the geo pool when not empty
    std::string alarm;
  };
  using K = scenegen::RasterKind;
  const std::vector<std::string> two = {"img{0,0}\tutm32N{500000,5400000}", "img{40,30}\tutm32N{500800,5399400}"};
  // Each point has equal column and row, so four points still span no area and the fit has no
  // unique answer.
  const std::vector<std::string> line = {"img{0,0}\tutm32N{500000,5400000}", "img{10,10}\tutm32N{500200,5399800}",
                                         "img{20,20}\tutm32N{500400,5399600}", "img{40,40}\tutm32N{500800,5399200}"};
  // The alarms are the program's literal texts, spelling included. Most refusals come before any
  // pixel is written; the two JPEG cases fail at row 0, after writing has begun, and so also show
  // that the unfinished file is removed.
  const Case cases[] = {
      {"unknown format", K::Float, "TIFF", "", {}, "unhandled INPUT_FORMAT: TIFF"},
      {"separators only", K::Float, ",()", "", {}, "unhandled INPUT_FORMAT: ,()"},
      {"pool with an argument", K::Float, "POOL(x)", "", {}, "unhandled INPUT_FORMAT: POOL(x)"},
      {"pool", K::Float, "Pool", "", {}, "less then two tiepoints not allowed"},
      {"pool as a plain tiff", K::Float, "ASCII", "TIFF_ONLY yes\n", {}, "ASCII holds no image to write as a plain TIFF"},
      {"depth of another format", K::Image, "FLOAT_32", "", {}, "in.ras holds 8-bit pixels, not the 32 bits of FLOAT_32"},
      {"compression", K::Float, "FLOAT_32", "COMPRESSION gzip\n", {}, "TIFF: unhandled compression: gzip"},
      {"jpeg on 16 bits", K::Dem, "DEM", "COMPRESSION JPG\n", {}, "tiff write failed in line 0 of 30"},
      {"jpeg on a palette", K::PaletteImage, "IMG", "COMPRESSION JPG\n", {}, "tiff write failed in line 0 of 30"},
      {"tie point text", K::Float, "FLOAT_32", "", {"img{0,0}\tutm32N{500000 5400000}"}, "expected: character >,<"},
      // A number beyond the doubles: refused, not a floating-point trap.
      {"tie point beyond the doubles", K::Float, "FLOAT_32", "", {"img{0,0}\tgeo{11.0,1.5e999}"},
       "tie point coordinates are no finite numbers: img{0,0}\tgeo{11.0,1.5e999}"},
      {"two tie points", K::Float, "FLOAT_32", "", two,
       "two tie points do not determine the transformation: three off one line are needed"},
      {"tie points on one line", K::Float, "FLOAT_32", "", line,
       "the tie points lie on one line: they do not determine the transformation"},
      {"missing mask", K::Image, "IMG", "TRANSPARENT yes\nINPUT_MASK none.ras\n", {},
       "can not open none.ras: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raster(c.kind);
    // Rewritten for each case, because the one before may have put its own tie points into the
    // same file.
    scenegen::WriteGeoPool(File("geo.pool"), scenegen::StandardGeoGrid(scenegen::GeoPoolKind::UtmNorth, kWidth, kHeight));
    if (!c.tie_points.empty()) scenegen::WriteTiePointPool(File("geo.pool"), c.tie_points);
    Config(c.format, c.extra);
    ExpectErrorEnd(Run(), "lumbrast");
    EXPECT_TRUE(Logged("ALARM", c.alarm)) << Log();
    ExpectNoOutput();
  }
  // A blank before the name, given on the command line.
  Raster(K::Dem);
  Config("DEM");
  // The PCF holds a valid DEM, so the alarm also shows that the command line takes precedence. The
  // blank is kept and not trimmed, hence the two blanks in the expected text.
  ExpectErrorEnd(Run({"-INPUT_FORMAT", " DEM"}), "lumbrast");
  EXPECT_TRUE(Logged("ALARM", "unhandled INPUT_FORMAT:  DEM")) << Log();
  ExpectNoOutput();
  // A colour map longer than the file: the short read, without allocating
  // the 4 GB its length asks for.
  Raster(K::PaletteImage);
  std::string palette = readFile(File("in.ras"));
  // Bytes 28 to 31 of the raster header hold the length of the colour map, high byte first.
  // 0xfffffff0 is 4294967280 bytes, and a third of that gives the 1431655760 entries logged below,
  // so the length is taken as unsigned.
  palette.replace(28, 4, "\xff\xff\xff\xf0");
  testsupport::writeFile(File("in.ras"), palette);
  Config("IMG");
  ExpectErrorEnd(Run(), "lumbrast");
  EXPECT_TRUE(Logged("INFO", "color table found: 1431655760 entries")) << Log();
  EXPECT_TRUE(Logged("ALARM", "can not read the colour table of in.ras")) << Log();
  ExpectNoOutput();
  // A smaller mask; and an older output stays as it was.
  testsupport::writeFile(File("out.tif"), "older");
  Raster(scenegen::RasterKind::Image);
  // One row short while the width fits, so the height alone causes the refusal.
  scenegen::WriteRadarRaster(File("mask.ras"), scenegen::MaskRaster(kWidth, kHeight - 1));
  Config("IMG", "TRANSPARENT yes\nINPUT_MASK mask.ras\n");
  ExpectErrorEnd(Run(), "lumbrast");
  EXPECT_TRUE(Logged("ALARM", "mask mask.ras of 40 x 29 is smaller than the image of 40 x 30")) << Log();
  // This case comes last because it leaves an out.tif behind, which ExpectNoOutput() would reject.
  EXPECT_EQ(readFile(File("out.tif")), "older");
}

// The keys of the three kinds of system by listgeo.
TEST_F(Lumbrast, GeoKeysByListgeo) {
  if (!testsupport::haveCommand("listgeo")) GTEST_SKIP() << "listgeo not installed";
  struct Case {
    scenegen::GeoPoolKind kind;
    std::string format, extra;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  };
  using G = scenegen::GeoPoolKind;
  // The EPSG codes follow from the zone: 32700 + 33 in the south, 32600 + 32 in the north, and
  // zone 33 has its central meridian at 33 * 6 - 183 = 15 degrees. The underscore of INFO_STRING
  // becomes a blank, and the citation's count includes the closing zero: 10 + 1 = 11, or 1 when
  // empty. Trailing blanks are listgeo's padding.
  const Case cases[] = {
      {G::UtmSouth, "FLOAT_32", "INFO_STRING stack_2016\n",
       {"      ProjectedCSTypeGeoKey (Short,1): PCS_WGS84_UTM_zone_33S", "PCS = 32733 (WGS 84 / UTM zone 33S)",
        "      ProjFalseEastingGeoKey (Double,1): 500000           ",
        "      ProjFalseNorthingGeoKey (Double,1): 10000000         ",
        "      ProjNatOriginLongGeoKey (Double,1): 15               ",
        "      ProjScaleAtNatOriginGeoKey (Double,1): 0.9996           ",
        "      GTCitationGeoKey (Ascii,11): \"stack 2016\"", "      GTRasterTypeGeoKey (Short,1): RasterPixelIsPoint"},
       {}},
      {G::UtmNorth, "FLOAT_32", "",
       {"      ProjectedCSTypeGeoKey (Short,1): PCS_WGS84_UTM_zone_32N", "PCS = 32632 (WGS 84 / UTM zone 32N)",
        "      ProjFalseNorthingGeoKey (Double,1): 0                ", "      GTCitationGeoKey (Ascii,1): \"\""},
       {"GeogAngularUnitsGeoKey"}},
      // A non-zero format argument replaces the zone's false easting.
      {G::UtmNorth, "DEM(FALSE_EASTING=300000)", "",
       {"      ProjFalseEastingGeoKey (Double,1): 300000           "}, {}},
      {G::Geographic, "RGB-IMG", "",
       {"      GTModelTypeGeoKey (Short,1): ModelTypeGeographic", "      GeographicTypeGeoKey (Short,1): GCS_WGS_84",
        "      GeogAngularUnitsGeoKey (Short,1): Angular_Degree", "      GeogLinearUnitsGeoKey (Short,1): Linear_Meter",
        "GCS: 4326/WGS 84"},
       {"ProjectedCSTypeGeoKey"}},
  };
  for (const Case& c : cases) {
    // Reads the first expected line for the trace, so a case needs at least one.
    SCOPED_TRACE(c.format + c.lines[0]);
    // The raster's pixel depth has to suit the format, or the run is refused. Anything other than
    // RGB-IMG and FLOAT_32 gets a DEM here; a case with a new format needs its own branch.
    Raster(c.format == "RGB-IMG" ? scenegen::RasterKind::Rgb
                                 : c.format == "FLOAT_32" ? scenegen::RasterKind::Float : scenegen::RasterKind::Dem);
    scenegen::WriteGeoPool(File("geo.pool"), scenegen::StandardGeoGrid(c.kind, kWidth, kHeight));
    Config(c.format, c.extra);
    ExpectNormalEnd(Run());
    const std::string keys = Tool({"listgeo", File("out.tif")});
    for (const std::string& l : c.lines) EXPECT_TRUE(scenegen::HasLine(keys, l)) << l << "\n" << keys;
    for (const std::string& a : c.absent) EXPECT_FALSE(scenegen::Contains(keys, a)) << a;
  }
}

// gdalinfo names the EPSG system without a warning; its corners are the
// transformation of the image corners, the pixel-is-point origin half a
// pixel off unless GTIFF_POINT_GEO_IGNORE; their longitudes and latitudes
// are those of cs2cs for the tie points (also in the south, whose
// negative northings were fitted with the false northing).
TEST_F(Lumbrast, GdalReadsTheSystemAndTheCorners) {
  if (!testsupport::haveCommand("gdalinfo") || !testsupport::haveCommand("cs2cs")) {
    GTEST_SKIP() << "gdalinfo or cs2cs not installed";
  }
  struct Case {
    scenegen::GeoPoolKind kind;
    std::string epsg;
    std::vector<std::string> inverse;  // cs2cs from the grid to longitude and latitude
    double north_offset;
  };
  using G = scenegen::GeoPoolKind;
  // The southern pool gives northings without the false northing while the TIFF holds them with
  // it, hence the offset of 10000000. The geographic grid is in degrees already and has no
  // inverse.
  const Case cases[] = {
      {G::UtmNorth, "ID[\"EPSG\",32632]]", {"+proj=utm", "+zone=32", "+datum=WGS84"}, 0},
      {G::UtmSouth, "ID[\"EPSG\",32733]]", {"+proj=utm", "+zone=33", "+south", "+datum=WGS84"}, 10000000},
      {G::Geographic, "ID[\"EPSG\",4326]]", {}, 0},
  };
  Raster(scenegen::RasterKind::Float);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.epsg);
    const scenegen::GeoGrid grid = scenegen::StandardGeoGrid(c.kind, kWidth, kHeight);
    scenegen::WriteGeoPool(File("geo.pool"), grid);
    Config("FLOAT_32");
    ExpectNormalEnd(Run());
    RunOptions ignore;
    // With this setting GDAL takes the matrix as it stands; by default it moves the origin of a
    // pixel-is-point file by half a pixel.
    ignore.env = {"GTIFF_POINT_GEO_IGNORE=TRUE"};
    const std::string exact = Tool({"gdalinfo", File("out.tif")}, ignore);
    // Warnings go to the error output. It has to be looked at here, before the next Tool() call
    // replaces it.
    EXPECT_EQ(last_err, "");
    const std::string shifted = Tool({"gdalinfo", File("out.tif")});
    EXPECT_EQ(last_err, "");
    // Cut before the axis mapping, so that the code is looked for in the description of the system
    // and not in the rest of the output.
    const std::string wkt_end = exact.substr(0, exact.find("Data axis"));
    EXPECT_TRUE(scenegen::Contains(wkt_end, c.epsg)) << exact;
    EXPECT_TRUE(scenegen::Contains(exact, "AREA_OR_POINT=Point"));
    const std::vector<double> g = GeoTransform(exact), h = GeoTransform(shifted);
    const double upper = grid.upper + c.north_offset;
    // The fit of four exact tie points: the rounding of northings near
    // 1e7 m (1e-9 m) times the decomposition's condition number of about
    // 100, over the 40 pixels of the grid: 1e-7 m at the offsets and 1e-9
    // m per pixel (measured 1.2e-10); a millionth of that in degrees.
    const double scale = c.kind == G::Geographic ? 1e-6 : 1.0;
    EXPECT_NEAR(g[0], grid.left, 1e-7 * scale);
    EXPECT_NEAR(g[1], grid.stepX, 1e-9 * scale);
    EXPECT_NEAR(g[2], 0.0, 1e-9 * scale);
    EXPECT_NEAR(g[3], upper, 1e-7 * scale);
    EXPECT_NEAR(g[4], 0.0, 1e-9 * scale);
    EXPECT_NEAR(g[5], -grid.stepY, 1e-9 * scale);
    // For a step of 20 m the origin moves 10 m to the west, and 10 m to the north because g[5] is
    // negative.
    EXPECT_NEAR(h[0], g[0] - 0.5 * g[1] - 0.5 * g[2], 1e-7 * scale);
    EXPECT_NEAR(h[3], g[3] - 0.5 * g[4] - 0.5 * g[5], 1e-7 * scale);
    if (c.inverse.empty()) continue;
    // gdalinfo's corner in degrees, minutes and seconds against cs2cs of
    // the lower right tie point: the printed 0.01" is 0.3 m.
    RunOptions o;
    // The outer corner of the grid: 40 steps to the right and 30 down. The false northing is
    // already in upper, as +south expects.
    o.input = std::to_string(grid.left + kWidth * grid.stepX) + " " +
              std::to_string(upper - kHeight * grid.stepY) + "\n";
    // Decimal degrees in place of the default degrees and minutes; 8 decimals are about 1 mm.
    std::vector<std::string> cs = {"cs2cs", "-f", "%.8f"};
    cs.insert(cs.end(), c.inverse.begin(), c.inverse.end());
    cs.insert(cs.end(), {"+to", "+proj=longlat", "+datum=WGS84"});
    double lon = 0, lat = 0;
    sscanf(Tool(cs, o).c_str(), "%lf %lf", &lon, &lat);
    const size_t at = exact.find("Lower Right");
    ASSERT_NE(at, std::string::npos);
    // Skips the projected coordinates in the first pair of brackets and starts inside the second,
    // which holds longitude and latitude.
    const std::string corner = exact.substr(exact.find(") (", at) + 3, 40);
    int ld, lm, pd, pm;
    double ls, ps;
    char lh, ph;
    ASSERT_EQ(sscanf(corner.c_str(), "%dd%d'%lf\"%c, %dd%d'%lf\"%c", &ld, &lm, &ls, &lh, &pd, &pm, &ps, &ph), 8)
        << corner;
    // 9d30'36" gives 9 + 0.5 + 0.01 = 9.51 degrees; the letter carries the sign.
    const double glon = (ld + lm / 60.0 + ls / 3600) * (lh == 'W' ? -1 : 1);
    const double glat = (pd + pm / 60.0 + ps / 3600) * (ph == 'S' ? -1 : 1);
    // Half of the last printed digit is 0.005", with a little room for rounding.
    EXPECT_NEAR(glon, lon, 0.006 / 3600) << corner;
    EXPECT_NEAR(glat, lat, 0.006 / 3600) << corner;
  }
}

TEST_F(Lumbrast, ThreeTiePointsGiveTheExactMatrix) {
  Raster(scenegen::RasterKind::Float);
  // The blank after the comma is accepted. 100 m over 10 pixels give slopes of 10 and -10, the
  // latter because northing falls as the row number grows.
  scenegen::WriteTiePointPool(File("geo.pool"), {"img{0,0}\tutm32N{500000, 5400000}", "img{10,0}\tutm32N{500100, 5400000}",
                                                 "img{0,10}\tutm32N{500000, 5399900}"});
  Config("FLOAT_32");
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("INFO", "detected three tie points: exact evaluation of transformation"));
  const TiffRead t = ReadTiff(File("out.tif"));
  // Row by row: easting from column and row with its offset fourth, then northing likewise, an
  // empty height row, and 0 0 0 1.
  const double expected[16] = {10, 0, 0, 500000, 0, -10, 0, 5400000, 0, 0, 0, 0, 0, 0, 0, 1};
  ASSERT_EQ(t.matrix.size(), 16u);
  // Rounding of the decomposition at the size of the offsets: 5400000 x
  // 1e-16 x a condition number of about 1000 in the slopes.
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(t.matrix[static_cast<size_t>(k)], expected[k], 1e-8) << k;
}

// A southern grid whose upper edge lies on the equator, as the geocoding
// writes it (upper northing 0, the others below): every northing is taken
// with the false northing, the equator's too.
TEST_F(Lumbrast, SouthernGridFromTheEquator) {
  Raster(scenegen::RasterKind::Float);
  // With the false northing the edges lie at 10000000 and 9999400, a slope of -600 / 30 = -20. If
  // the zeros were left alone, the upper edge would stay at 0 and the fit would be far off.
  scenegen::WriteTiePointPool(File("geo.pool"), {"img{0,0}\tutm33S{400000, 0}", "img{0,30}\tutm33S{400000, -600}",
                                                 "img{40,30}\tutm33S{400800, -600}", "img{40,0}\tutm33S{400800, 0}"});
  Config("FLOAT_32");
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("INFO", "northings below 0 taken with the false northing 10000000"));
  const TiffRead t = ReadTiff(File("out.tif"));
  ASSERT_EQ(t.matrix.size(), 16u);
  // Four exact tie points, northings near 1e7 m: as in the three-point case.
  EXPECT_NEAR(t.matrix[5], -20.0, 1e-8);
  EXPECT_NEAR(t.matrix[7], 10000000.0, 1e-7);
  EXPECT_NEAR(t.matrix[0], 20.0, 1e-8);
  EXPECT_NEAR(t.matrix[3], 400000.0, 1e-8);
}

// Noisy tie points: the least-squares matrix against gdaltransform's
// first-order polynomial fit of the same GCPs, within 1 mm anywhere in the
// image.
TEST_F(Lumbrast, NoisyTiePointsAgainstGdaltransform) {
  if (!testsupport::haveCommand("gdaltransform")) GTEST_SKIP() << "gdaltransform not installed";
  std::vector<std::string> texts;
  std::vector<std::string> argv = {"gdaltransform", "-order", "1"};
  // A fixed seed and unsigned wrap-around give the same points on every run and platform, so a
  // failure can be repeated.
  unsigned seed = 12345;
  auto noise = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 8) % 1000) / 1000.0 - 0.5;  // -0.5 .. 0.5 m
  };
  for (int k = 0; k < 12; ++k) {
    // The remainders scatter the points off one line, for example k = 3 gives (199, 1257). They
    // reach far beyond the 40 x 30 raster, which the run accepts.
    const int x = (k * 733) % 2000, y = (k * 419) % 1500;
    // The small cross terms 0.4 and -0.3 are not zero, so exchanged matrix elements would show.
    const double e = 612000 + 15.0 * x + 0.4 * y + noise();
    const double n = 5301000 - 0.3 * x - 15.0 * y + noise();
    char text[128];
    snprintf(text, sizeof text, "img{%d,%d}\tutm32N{%.4f,%.4f}", x, y, e, n);
    texts.push_back(text);
    char number[4][32];
    snprintf(number[0], 32, "%d", x);
    snprintf(number[1], 32, "%d", y);
    // Rounded to the same four decimals as the pool text, so both programs fit identical numbers.
    snprintf(number[2], 32, "%.4f", e);
    snprintf(number[3], 32, "%.4f", n);
    argv.insert(argv.end(), {"-gcp", number[0], number[1], number[2], number[3]});
  }
  Raster(scenegen::RasterKind::Float);
  scenegen::WriteTiePointPool(File("geo.pool"), texts);
  Config("FLOAT_32");
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("INFO", "detected 12 tie points: LS estimation of transformation"));
  const TiffRead t = ReadTiff(File("out.tif"));
  ASSERT_EQ(t.matrix.size(), 16u);
  // An affine map is fixed by three points off one line, so the three corners cover the whole
  // image; the fourth point adds fractional coordinates.
  const double points[4][2] = {{0, 0}, {1999, 0}, {0, 1499}, {1234.5, 777.25}};
  RunOptions o;
  for (const auto& p : points) o.input += std::to_string(p[0]) + " " + std::to_string(p[1]) + "\n";
  std::istringstream out(Tool(argv, o));
  for (const auto& p : points) {
    double e, n;
    ASSERT_TRUE(out >> e >> n);
    // Drops the height that gdaltransform prints as a third number, so the next read starts on a
    // new line.
    out.ignore(1000, '\n');
    EXPECT_NEAR(t.matrix[0] * p[0] + t.matrix[1] * p[1] + t.matrix[3], e, 1e-3);
    EXPECT_NEAR(t.matrix[4] * p[0] + t.matrix[5] * p[1] + t.matrix[7], n, 1e-3);
  }
}

TEST_F(Lumbrast, TiePointsOnAnotherEllipsoid) {
  Raster(scenegen::RasterKind::Float);
  scenegen::WriteGeoPool(File("geo.pool"), scenegen::StandardGeoGrid(scenegen::GeoPoolKind::OtherEllipsoid, kWidth, kHeight));
  Config("FLOAT_32");
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("INFO", "read optional ellipsoid parameters .."));
  const TiffRead t = ReadTiff(File("out.tif"));
  // These must be the grid's upper left corner, as the result is compared with the matrix offsets,
  // the position of pixel (0, 0). ChangeEllipsoid overwrites them in place.
  double lon = 11, lat = 48, h = 0;
  ChangeEllipsoid(6377397.155, 6356078.963, lon, lat, h);
  ASSERT_EQ(t.matrix.size(), 16u);
  // The change is not quite affine over the grid: the fit's residuals are
  // below 1e-9 degrees (0.1 mm).
  EXPECT_NEAR(t.matrix[3], lon, 1e-9);
  EXPECT_NEAR(t.matrix[7], lat, 1e-9);
}

}  // namespace
