// vistrel beside ImageMagick and GDAL: identify reads both output depths;
// colour-only rendering with a table file equals gdaldem color-relief with
// the matching colour file (nearest entry) on heights away from the
// half-way points; the 8-bit output through its colour map equals the
// 24-bit output, exactly for colour only and by the colour cube for the
// shaded types; calcillval equals 255 cos I + flat + 0.5 with cos I from
// gdaldem hillshade. GDAL reads the fixture through a raw VRT.
#include "dem/vistrel/vistrel.h"
#include "gdal_tools.h"
#include "tool_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace testsupport;
using namespace demfix;

namespace {

constexpr int kW = 64, kH = 48;
constexpr double kSpacing = 1 / 1200.0;  // 3 arc seconds: 75 m

// Heights with the colour index k = (7x + 13y) mod 250 at a fifth of an
// index above k, over the range 0 .. 300 (V = 255 / 301).
Raster indexed() {
  Raster r = geoRaster(kW, kH, 32, 11.0, 48.0, kSpacing, -32767);
  const double V = 255.0 / 301;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) r.pixels[static_cast<size_t>(y * kW + x)] = ((7 * x + 13 * y) % 250 + 0.2) / V;
  return r;
}

// Hills of slopes up to about 30 degrees, heights in metres.
Raster hills() {
  Raster r = geoRaster(kW, kH, 32, 11.0, 48.0, kSpacing, -32767);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      r.pixels[static_cast<size_t>(y * kW + x)] = 800 + 300 * std::sin(x * 0.15) * std::cos(y * 0.12) + 2.0 * x;
  return r;
}

std::string tableFile() {
  std::string lut;
  for (int i = 0; i < 256; ++i)
    lut += std::to_string(i) + " " + std::to_string(255 - i) + " " + std::to_string((7 * i) % 256) + "\n";
  return lut;
}

RunResult vis(const TempDir& d, const std::vector<std::string>& args) { return tool("vistrel", args, d.path()); }

TEST(VistrelCompare, IdentifyReadsBothDepths) {
  if (!haveTools({"identify"})) GTEST_SKIP() << "ImageMagick identify not installed";
  TempDir d;
  writeRaster(d.file("in.ras"), hills());
  ASSERT_EQ(vis(d, {"in.ras", "-lsl", "0", "-h", "2000", "0", "o24.ras"}).exitCode, 0);
  ASSERT_EQ(vis(d, {"in.ras", "-lsl", "0", "-h", "2000", "0", "-b", "o8.ras"}).exitCode, 0);
  // Size, class and the depth of each channel (ImageMagick's Q16 build
  // reports the image depth of direct colour as 16/8).
  RunResult r = runTool({"identify", "-verbose", "o24.ras"}, d.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* line : {"Geometry: 64x48+0+0", "Class: DirectClass", "Type: TrueColor", "red: 8-bit", "blue: 8-bit"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  r = runTool({"identify", "-verbose", "o8.ras"}, d.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* line : {"Geometry: 64x48+0+0", "Class: PseudoClass", "Depth: 8-bit", "Colormap entries: 256"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

TEST(VistrelCompare, ColourTableAgainstGdaldemColorRelief) {
  if (!haveTools({"gdaldem", "compare"})) GTEST_SKIP() << "gdaldem or ImageMagick not installed";
  TempDir d;
  const Raster in = indexed();
  writeRaster(d.file("in.ras"), in);
  writeRawVrt(d.file("in.vrt"), "in.ras", in, {11.0, 48.0, kSpacing, kSpacing}, NAN);
  writeFile(d.file("table.lut"), tableFile());
  // The matching colour file: entry i at the height whose index is i.
  std::string colours;
  const double V = 255.0 / 301;
  for (int i = 0; i < 256; ++i) {
    char line[96];
    snprintf(line, sizeof line, "%.12f %d %d %d\n", i / V, i, 255 - i, (7 * i) % 256);
    colours += line;
  }
  writeFile(d.file("colours.txt"), colours);
  ASSERT_EQ(vis(d, {"in.ras", "-lsl", "0", "-t", "0", "-c", "table.lut", "-h", "300", "0", "out.ras"}).exitCode, 0);
  RunResult g = runTool({"gdaldem", "color-relief", "in.vrt", "colours.txt", "ref.tif", "-nearest_color_entry", "-q"}, d.path());
  ASSERT_EQ(g.exitCode, 0) << g.err;
  // The count of differing pixels leads the error output (libtiff may warn
  // about GDAL's tags after it).
  RunResult c = runTool({"compare", "-metric", "AE", "out.ras", "ref.tif", "null:"}, d.path());
  ASSERT_FALSE(c.err.empty());
  EXPECT_EQ(std::stod(c.err), 0) << c.err;
}

// The colours of an output: 24-bit pixels, or 8-bit indices through the map.
std::vector<uint32_t> colours(const std::string& path) {
  const Decoded o = readRaster(path);
  const std::string bytes = readFile(path);
  std::vector<uint32_t> out;
  for (double v : o.pixels) {
    if (o.depth() == 24) {
      out.push_back(static_cast<uint32_t>(v));  // blue, green, red
    } else {
      const size_t i = static_cast<size_t>(v);
      auto m = [&](size_t plane) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[32 + plane * 256 + i])); };
      out.push_back(m(2) << 16 | m(1) << 8 | m(0));
    }
  }
  return out;
}

uint32_t cubeLevels(uint32_t c) {
  auto q = [](uint32_t v) -> uint32_t { return 40 * (1 + (v < 50 ? 0 : v < 90 ? 1 : v < 130 ? 2 : v < 170 ? 3 : v < 210 ? 4 : 5)); };
  return q(c >> 16) << 16 | q((c >> 8) & 0xff) << 8 | q(c & 0xff);
}

TEST(VistrelCompare, EightBitOutputThroughItsMap) {
  TempDir d;
  writeRaster(d.file("in.ras"), indexed());
  writeFile(d.file("table.lut"), tableFile());
  for (const char* type : {"0", "2"}) {
    const std::vector<std::string> common{"in.ras", "-lsl", "0", "-t", type, "-c", "table.lut", "-h", "300", "0"};
    std::vector<std::string> a24 = common, a8 = common;
    a24.push_back("o24.ras");
    a8.push_back("-b");
    a8.push_back("o8.ras");
    ASSERT_EQ(vis(d, a24).exitCode, 0);
    ASSERT_EQ(vis(d, a8).exitCode, 0);
    const std::vector<uint32_t> full = colours(d.file("o24.ras")), shown = colours(d.file("o8.ras"));
    ASSERT_EQ(full.size(), shown.size());
    for (size_t i = 0; i < full.size(); ++i) {
      if (std::string(type) == "0")
        EXPECT_EQ(shown[i], full[i]) << i;
      else
        EXPECT_EQ(shown[i], cubeLevels(full[i])) << i;
    }
  }
}

TEST(VistrelCompare, IlluminationAgainstGdaldemHillshade) {
  if (!haveTools({"gdaldem"})) GTEST_SKIP() << "gdaldem not installed";
  TempDir d;
  const Raster in = hills();
  writeRaster(d.file("in.ras"), in);
  writeRawVrt(d.file("in.vrt"), "in.ras", in, {11.0, 48.0, kSpacing, kSpacing}, NAN);
  for (int az : {315, 45, 135, 225}) {
    // The run's sun and gradient scaling: 75 m, Sobel, exaggeration 5.
    ARGS a;
    initArgs(&a);
    a.lsl = 0;
    a.sazi = az;
    orea = orno = 75;
    sunGeometry(a);
    RunResult g = runTool({"gdaldem", "hillshade", "in.vrt", "hs.bin", "-q", "-of", "ENVI", "-alt", "30", "-az",
                           std::to_string(az), "-z", "5", "-s", "90000"},
                          d.path());
    ASSERT_EQ(g.exitCode, 0) << g.err;
    const std::vector<double> hs = readEnviByte(d.file("hs.bin"), kW, kH);
    int compared = 0;
    std::vector<float> window(3 * kW);
    for (int y = 1; y < kH - 1; ++y) {
      for (int k = 0; k < 3; ++k)
        for (int x = 0; x < kW; ++x) window[static_cast<size_t>(k * kW + x)] = static_cast<float>(in.pixels[static_cast<size_t>((y - 1 + k) * kW + x)]);
      for (int x = 1; x < kW - 1; ++x) {
        // gdaldem writes 1 + 254 cos I as a byte.
        const double cosI = (hs[static_cast<size_t>(y * kW + x)] - 1) / 254;
        const double expected = 255 * cosI + flat + 0.5;
        if (cosI < 0.02 || expected > 252) continue;  // away from the shadow limit and the clamp
        double v;
        calcillval(x, kW, window[static_cast<size_t>(kW + x)], 3, -32767, &v, 1, 0, window.data());
        // One grey level: gdaldem's byte rounding is half of 255 / 254.
        EXPECT_NEAR(v, expected, 1.0) << "azimuth " << az << " at " << x << "," << y;
        ++compared;
      }
    }
    EXPECT_GT(compared, kW * kH / 3) << az;
  }
}

}  // namespace
