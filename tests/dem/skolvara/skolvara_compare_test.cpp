// skolvara against gdalwarp and ImageMagick on the same rasters: the block
// methods against gdalwarp's resampling onto the reduced grid, the kernels
// against its interpolation onto the enlarged grid, the exact 2 x 2 mean of
// an 8-bit picture against ImageMagick's box-filter halving. GDAL reads the
// fixture through a raw VRT over its pixel rows.
#include "gdal_tools.h"
#include "tool_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace testsupport;
using namespace demfix;

namespace {

constexpr double kBad = -32767;

// A float DEM of smooth relief with a few invalid pixels, or a 16-bit one
// of few distinct values for the majority (which takes no floats); west 0,
// north 0, spacing 1 in the VRT (the comparison is of pixels, not frames).
Raster relief(int width, int height, bool holes, bool whole) {
  Raster r = geoRaster(width, height, whole ? 16 : 32, 11.0, 48.0, 0.01, kBad);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double v = 500 + 300 * std::sin(x * 0.21) * std::cos(y * 0.17) + 7.3 * x - 3.1 * y;
      if (whole) v = std::floor(v / 40);
      r.pixels[static_cast<size_t>(y * width + x)] = v;
    }
  if (holes)
    for (int k : {5, 77, 78, 300, 301, 302, 333})
      r.pixels[static_cast<size_t>(k)] = kBad;
  return r;
}

std::vector<double> skolvaraRun(const TempDir& d, const std::vector<std::string>& options) {
  std::vector<std::string> args{"in.ras", "-lsl", "0"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("out.ras");
  RunResult r = tool("skolvara", args, d.path());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return readRaster(d.file("out.ras")).pixels;
}

std::vector<double> gdalwarp(const TempDir& d, const std::string& method, int w, int h, int inW, int inH) {
  RunResult r = runTool({"gdalwarp", "-q", "-overwrite", "-of", "ENVI", "-ot", "Float32", "-r", method, "-srcnodata",
                         "-32767", "-dstnodata", "-32767", "-ts", std::to_string(w), std::to_string(h), "-te", "0",
                         std::to_string(-inH), std::to_string(inW), "0", "in.vrt", "ref.bin"},
                        d.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return readEnviFloat(d.file("ref.bin"), w, h);
}

TEST(SkolvaraCompare, ReductionMethodsAgainstGdalwarp) {
  if (!haveTools({"gdalwarp"})) GTEST_SKIP() << "gdalwarp not installed";
  const struct {
    int method;
    const char* gdal;
    bool whole;
  } cases[] = {{3, "average", false}, {4, "rms", false}, {10, "min", false}, {11, "max", false}, {8, "mode", true}};
  const int W = 48, H = 36;
  for (const auto& c : cases) {
    for (int f : {2, 3}) {
      TempDir d;
      const Raster in = relief(W, H, true, c.whole);
      writeRaster(d.file("in.ras"), in);
      writeRawVrt(d.file("in.vrt"), "in.ras", in, {0, 0, 1, 1}, kBad);
      const std::vector<double> ours =
          skolvaraRun(d, {"-r", std::to_string(f), std::to_string(f), std::to_string(c.method), "-j"});
      const std::vector<double> ref = gdalwarp(d, c.gdal, W / f, H / f, W, H);
      ASSERT_EQ(ours.size(), ref.size());
      int ties = 0;
      for (size_t i = 0; i < ref.size(); ++i) {
        if (c.method == 8) {
          // Only blocks with one most frequent value: gdalwarp and the
          // majority rule part ways on ties.
          const int bx = static_cast<int>(i) % (W / f), by = static_cast<int>(i) / (W / f);
          std::vector<double> block;
          for (int y = 0; y < f; ++y)
            for (int x = 0; x < f; ++x) block.push_back(in.pixels[static_cast<size_t>((by * f + y) * W + bx * f + x)]);
          // The largest count of one valid value, and how many values have it.
          int top = 0, atTop = 0;
          for (double v : block) {
            if (v == kBad) continue;
            int n = 0;
            for (double u : block) n += u == v;
            if (n > top) {
              top = n;
              atTop = 0;
            }
            if (n == top) ++atTop;
          }
          if (atTop > top) {  // each of several equal values was counted top times
            ++ties;
            continue;
          }
        }
        // Float results of a double mean: 1e-6 relative covers the float
        // rounding of both (6e-8) with room for GDAL's weights summing to 1.
        EXPECT_NEAR(ours[i], ref[i], 1e-6 * std::max(1.0, std::fabs(ref[i]))) << c.gdal << " f" << f << " at " << i;
      }
      EXPECT_LT(ties, static_cast<int>(ref.size()) / 2) << c.gdal;
    }
  }
}

TEST(SkolvaraCompare, EnlargementKernelsAgainstGdalwarp) {
  if (!haveTools({"gdalwarp"})) GTEST_SKIP() << "gdalwarp not installed";
  const struct {
    int method;
    const char* gdal;
  } cases[] = {{1, "near"}, {2, "bilinear"}, {3, "cubic"}};
  const int W = 20, H = 16;
  for (const auto& c : cases) {
    for (int f : {2, 3}) {
      TempDir d;
      const Raster in = relief(W, H, false, false);
      writeRaster(d.file("in.ras"), in);
      writeRawVrt(d.file("in.vrt"), "in.ras", in, {0, 0, 1, 1}, kBad);
      const std::vector<double> ours =
          skolvaraRun(d, {"-m", std::to_string(f), std::to_string(f), std::to_string(c.method), "-j"});
      const int w = W * f, h = H * f;
      const std::vector<double> ref = gdalwarp(d, c.gdal, w, h, W, H);
      ASSERT_EQ(ours.size(), ref.size());
      // Interior pixels: two input pixels from every edge, where both
      // kernels see their whole neighbourhood.
      for (int y = 2 * f; y < h - 2 * f; ++y)
        for (int x = 2 * f; x < w - 2 * f; ++x) {
          const size_t i = static_cast<size_t>(y * w + x);
          // Float output of a double sum: 1e-5 relative bounds the float
          // rounding of the 16 weights and values of both programs.
          EXPECT_NEAR(ours[i], ref[i], 1e-5 * std::fabs(ref[i])) << c.gdal << " f" << f << " at " << x << "," << y;
        }
    }
  }
}

TEST(SkolvaraCompare, EightBitHalvingAgainstImageMagick) {
  if (!haveTools({"convert", "compare"})) GTEST_SKIP() << "ImageMagick not installed";
  TempDir d;
  Raster pic = plainRaster(64, 48, 8, {});
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x)
      pic.pixels.push_back(std::floor(127.5 + 127 * std::sin(x * 0.37 + y * 0.11) * std::cos(y * 0.29)));
  writeRaster(d.file("in.ras"), pic);
  RunResult r = tool("skolvara", {"in.ras", "-lsl", "0", "-big", "-r", "2", "2", "3", "out.ras"}, d.path());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  r = runTool({"convert", "in.ras", "-filter", "box", "-resize", "50%", "ref.pgm"}, d.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Peak absolute error, normalised to the 8-bit range in parentheses.
  r = runTool({"compare", "-metric", "PAE", "out.ras", "ref.pgm", "null:"}, d.path());
  const size_t open = r.err.find('(');
  ASSERT_NE(open, std::string::npos) << r.err;
  const double peak = std::stod(r.err.substr(open + 1));
  // One grey level: both round a mean of four bytes, by halves differently.
  EXPECT_LE(peak * 255, 1.0 + 1e-9) << r.err;
}

}  // namespace
