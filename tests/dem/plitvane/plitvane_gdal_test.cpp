// plitvane against gdalwarp: each input's DEM and height error map, read by
// GDAL through a raw VRT written here, is warped with nearest-neighbour
// sampling onto the frame the inputs span; where one input covers a pixel the
// mosaic must hold its values exactly, where several do the weighted mean
// computed here from the warped values.
#include "mosaic_fixture.h"
#include "tool_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace testsupport;
using namespace demfix;

namespace {

std::string number(double v) {
  char b[64];
  snprintf(b, sizeof b, "%.10f", v);
  return b;
}

// A raw VRT over one layer of an input: pixels behind the 32 header bytes,
// rows padded to an even number of bytes.
void writeVrt(const std::string& path, const std::string& file, const MosaicInput& in, int bytes, double nodata) {
  const int line = (in.width * bytes + 1) / 2 * 2;
  const std::string text =
      "<VRTDataset rasterXSize=\"" + std::to_string(in.width) + "\" rasterYSize=\"" + std::to_string(in.height) +
      "\">\n  <GeoTransform>" + number(in.west) + ", " + number(kMosaicSpacing) + ", 0, " + number(in.north) + ", 0, " +
      number(-kMosaicSpacing) + "</GeoTransform>\n  <VRTRasterBand dataType=\"" + (bytes == 2 ? "Int16" : "Byte") +
      "\" band=\"1\" subClass=\"VRTRawRasterBand\">\n    <SourceFilename relativetoVRT=\"1\">" + file +
      "</SourceFilename>\n    <ImageOffset>32</ImageOffset>\n    <PixelOffset>" + std::to_string(bytes) +
      "</PixelOffset>\n    <LineOffset>" + std::to_string(line) +
      "</LineOffset>\n    <ByteOrder>MSB</ByteOrder>\n    <NoDataValue>" + number(nodata) +
      "</NoDataValue>\n  </VRTRasterBand>\n</VRTDataset>\n";
  writeFile(path, text);
}

// The warped layer as 16-bit values, nodata where the input has none.
std::vector<int16_t> warp(const TempDir& d, const std::string& vrt, double west, double north, int W, int H,
                          double nodata) {
  const std::string out = vrt + ".envi";
  RunResult r = run({"/usr/bin/env", "gdalwarp", "-q", "-overwrite", "-of", "ENVI", "-ot", "Int16", "-r", "near",
                     "-te", number(west), number(north - H * kMosaicSpacing), number(west + W * kMosaicSpacing),
                     number(north), "-ts", std::to_string(W), std::to_string(H), "-dstnodata", number(nodata),
                     d.file(vrt), d.file(out)});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string bytes = readFile(d.file(out));
  EXPECT_EQ(bytes.size(), static_cast<size_t>(W) * H * 2);
  std::vector<int16_t> v(bytes.size() / 2);
  std::memcpy(v.data(), bytes.data(), v.size() * 2);  // ENVI writes the host's order
  return v;
}

double roundHalfAway(double v) { return v >= 0 ? std::floor(v + 0.5) : -std::floor(0.5 - v); }

// Random heights and height errors 1 to 9 with holes of no data.
std::vector<MosaicInput> randomInputs(bool dateline) {
  std::vector<MosaicInput> in = overlappingInputs(3, dateline, 15, 11);
  std::mt19937 rng(dateline ? 7u : 5u);
  for (MosaicInput& m : in)
    for (size_t k = 0; k < m.dem.size(); ++k) {
      m.dem[k] = static_cast<double>(rng() % 3200) - 200.0;
      m.hem[k] = rng() % 11 == 0 ? 0 : 1 + rng() % 9;
    }
  return in;
}

TEST(PlitvaneGdal, FrameAndPlacementAgreeWithGdalwarp) {
  if (!haveCommand("gdalwarp")) GTEST_SKIP() << "gdalwarp not installed";
  for (bool dateline : {false, true}) {
    TempDir d;
    const std::vector<MosaicInput> inputs = randomInputs(dateline);
    mosaicTask(d.path(), MosaicTask{}, inputs).write(d.file("mos.pp"));
    RunResult r = tool("plitvane", {"-pp", "mos.pp", "-lsl", "0"}, d.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Decoded dem = readRaster(d.file(demName("tile0")));
    const Decoded hem = readRaster(d.file(hemName("tile0")));
    const Decoded cov = readRaster(d.file(covName("tile0")));

    // The frame the inputs span, its width made even.
    double west = 1e9, north = -1e9, east = -1e9, south = 1e9;
    for (const MosaicInput& m : inputs) {
      west = std::min(west, m.west);
      north = std::max(north, m.north);
      east = std::max(east, m.west + m.width * kMosaicSpacing);
      south = std::min(south, m.north - m.height * kMosaicSpacing);
    }
    const int H = static_cast<int>(std::lround((north - south) / kMosaicSpacing));
    int W = static_cast<int>(std::lround((east - west) / kMosaicSpacing));
    W += W % 2;
    ASSERT_EQ(dem.width(), W) << dateline;
    ASSERT_EQ(dem.height(), H) << dateline;
    EXPECT_NEAR(dem.field(kUlE), west > 180 ? west - 360 : west, 1e-9) << dateline;
    EXPECT_NEAR(dem.field(kUlN), north, 1e-9);

    std::vector<std::vector<int16_t>> heights, errors;
    for (size_t k = 0; k < inputs.size(); ++k) {
      const MosaicInput& m = inputs[k];
      writeVrt(d.file(m.stem + "_dem.vrt"), demName(m.stem), m, 2, -32767);
      writeVrt(d.file(m.stem + "_hem.vrt"), hemName(m.stem), m, 1, 0);
      heights.push_back(warp(d, m.stem + "_dem.vrt", west, north, W, H, -32767));
      errors.push_back(warp(d, m.stem + "_hem.vrt", west, north, W, H, 0));
    }
    int single = 0, several = 0, none = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const size_t p = static_cast<size_t>(y) * W + x;
        double S = 0, G = 0;
        int count = 0, only = -1;
        for (size_t k = 0; k < inputs.size(); ++k) {
          const int e = errors[k][p];
          if (e == 0) continue;
          S += heights[k][p] / (static_cast<double>(e) * e);
          G += 1 / (static_cast<double>(e) * e);
          ++count;
          only = static_cast<int>(k);
        }
        const std::string at = (dateline ? "dateline " : "") + std::to_string(x) + "," + std::to_string(y);
        EXPECT_EQ(cov.at(x, y), count) << at;
        if (count == 0) {
          ++none;
          EXPECT_EQ(dem.at(x, y), -32767) << at;
          EXPECT_EQ(hem.at(x, y), 0) << at;
        } else if (count == 1) {
          ++single;
          EXPECT_EQ(dem.at(x, y), heights[static_cast<size_t>(only)][p]) << at;
          EXPECT_EQ(hem.at(x, y), errors[static_cast<size_t>(only)][p]) << at;
        } else {
          ++several;
          const double mean = S / G;
          // The mosaic passes the mean through a float (24-bit mantissa):
          // within 1e-3 of a half either neighbour is right.
          const double frac = std::fabs(mean - std::trunc(mean));
          if (std::fabs(frac - 0.5) > 1e-3)
            EXPECT_EQ(dem.at(x, y), roundHalfAway(mean)) << at;
          else
            EXPECT_NEAR(dem.at(x, y), mean, 0.5 + 1e-3) << at;
          EXPECT_EQ(hem.at(x, y), std::floor(std::sqrt(1 / G) + 0.5)) << at;
        }
      }
    // Every kind of pixel was compared.
    EXPECT_GT(single, 50);
    EXPECT_GT(several, 20);
    EXPECT_GT(none, 20);
  }
}

}  // namespace
