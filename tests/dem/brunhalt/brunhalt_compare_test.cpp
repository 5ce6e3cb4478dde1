// brunhalt against gdaldem on the same DEM (read through a raw VRT over the
// fixture's rows): illumination against 255 cos I + offset with cos I from
// gdaldem hillshade (its Horn gradient, the same sun, degrees scaled by
// 90000 m), aspect against gdaldem aspect, slope against the larger of the
// two slope components that gdaldem's slope and aspect give.
#include "gdal_tools.h"
#include "tool_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace testsupport;
using namespace demfix;

namespace {

constexpr double kDeg = 180 / M_PI;
constexpr int kW = 60, kH = 48;
constexpr double kSpacing = 1 / 1200.0;  // 3 arc seconds, 75 m for both

// Hills of slopes up to about 30 degrees.
Raster hills() {
  Raster r = geoRaster(kW, kH, 32, 11.0, 48.0, kSpacing, -32767);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      r.pixels[static_cast<size_t>(y * kW + x)] =
          800 + 300 * std::sin(x * 0.15) * std::cos(y * 0.12) + 120 * std::cos(x * 0.07 + y * 0.05) + 2.0 * x;
  return r;
}

struct Fixture {
  TempDir d;
  Fixture() {
    const Raster in = hills();
    writeRaster(d.file("in.ras"), in);
    writeRawVrt(d.file("in.vrt"), "in.ras", in, {11.0, 48.0, kSpacing, kSpacing}, NAN);
  }
  std::vector<double> ours(std::vector<std::string> options) {
    std::vector<std::string> args{"in.ras", "-lsl", "0", "-f"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("out.ras");
    RunResult r = tool("brunhalt", args, d.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return readRaster(d.file("out.ras")).pixels;
  }
  // gdaldem <mode> in.vrt ref.bin <options>: Byte (hillshade) or Float32.
  std::vector<double> gdaldem(const std::string& mode, const std::vector<std::string>& options, bool bytes) {
    std::vector<std::string> args{"gdaldem", mode, "in.vrt", "ref.bin", "-q", "-of", "ENVI"};
    args.insert(args.end(), options.begin(), options.end());
    RunResult r = runTool(args, d.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return bytes ? readEnviByte(d.file("ref.bin"), kW, kH) : readEnviFloat(d.file("ref.bin"), kW, kH);
  }
};

bool interior(int x, int y) { return x >= 2 && y >= 2 && x < kW - 2 && y < kH - 2; }

TEST(BrunhaltCompare, IlluminationAgainstGdaldemHillshade) {
  if (!haveTools({"gdaldem"})) GTEST_SKIP() << "gdaldem not installed";
  Fixture f;
  for (int az : {315, 45, 135, 225}) {
    const std::vector<double> ours = f.ours({"-t", "1", "-g", "3", "1", "-e", "30", std::to_string(az)});
    const std::vector<double> hs =
        f.gdaldem("hillshade", {"-alt", "30", "-az", std::to_string(az), "-s", "90000"}, true);
    int compared = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const size_t i = static_cast<size_t>(y * kW + x);
        // gdaldem writes 1 + 254 cos I as a byte.
        const double cosI = (hs[i] - 1) / 254;
        if (!interior(x, y) || cosI < 0.02) continue;  // away from the shadow limit
        const double expected = std::min(253.0, 255 * cosI + 22.5);
        // One grey level: gdaldem's byte rounding is half of 255 / 254.
        EXPECT_NEAR(ours[i], expected, 1.0) << "azimuth " << az << " at " << x << "," << y;
        ++compared;
      }
    EXPECT_GT(compared, kW * kH / 2) << az;
  }
}

TEST(BrunhaltCompare, AspectAndSlopeAgainstGdaldem) {
  if (!haveTools({"gdaldem"})) GTEST_SKIP() << "gdaldem not installed";
  Fixture f;
  const std::vector<double> aspect = f.ours({"-t", "3"});
  const std::vector<double> slope = f.ours({"-t", "2", "-g", "3", "1"});
  const std::vector<double> gAspect = f.gdaldem("aspect", {}, false);
  const std::vector<double> gSlope = f.gdaldem("slope", {"-s", "90000"}, false);
  int comparedA = 0, comparedS = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const size_t i = static_cast<size_t>(y * kW + x);
      if (!interior(x, y) || gAspect[i] < 0) continue;
      // Aspects of 1 degree and less lie outside the default range (and
      // carry 361); 360 and 0 are one direction. Float arithmetic of both
      // keeps them within 1e-4 degrees; 0.01 is the bound asked for.
      if (aspect[i] != 361) {
        const double d = std::fmod(std::fabs(aspect[i] - gAspect[i]), 360.0);
        EXPECT_LE(std::min(d, 360 - d), 0.01) << "aspect at " << x << "," << y << ": " << aspect[i] << " " << gAspect[i];
        ++comparedA;
      }
      // The slope takes the steeper component, the one along the axis
      // nearest to the aspect: tan S max(|sin a|, |cos a|); floored at 1.
      const double phi = gAspect[i] / kDeg;
      const double expected =
          std::atan(std::tan(gSlope[i] / kDeg) * std::max(std::fabs(std::sin(phi)), std::fabs(std::cos(phi)))) * kDeg;
      if (expected > 1.05 && slope[i] != 0 && slope[i] != 100) {
        EXPECT_NEAR(slope[i], expected, 0.01) << "slope at " << x << "," << y;
        ++comparedS;
      }
    }
  EXPECT_GT(comparedA, kW * kH / 2);
  EXPECT_GT(comparedS, kW * kH / 2);
}

}  // namespace
