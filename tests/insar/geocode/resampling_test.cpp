// Sampling planes at fractional positions and the conversions of every
// product kind, on planes in memory.
#include <gtest/gtest.h>

#include <cmath>

#include "insar/geocode/geocoder.h"

namespace {

// A plane of width x height with value f(sample, line).
template <class T, class F>
void Fill(MEM_MGR& image, int type, int width, int height, F f) {
  // The corners are inclusive, so the last sample and line are width - 1 and height - 1. T must be
  // the element type that type stands for, because rows are written through it.
  image.Allocate(0, 0, width - 1, height - 1, type);
  for (int l = 0; l < height; ++l)
    for (int s = 0; s < width; ++s) image.Row<T>(l)[s] = static_cast<T>(f(s, l));
}

// Sample takes the line first and the sample second, the reverse of the lambda's (s, l). On this
// plane of 10 samples by 8 lines, (2.0, -0.5) therefore reads 3 * 0 + 5 * 2 + 1 = 11.
TEST(Sample, SupportsOfTheKernels) {
  MEM_MGR plane;
  Fill<float>(plane, MEM_MGR::FLOAT_4, 10, 8, [](int s, int l) { return 3 * s + 5 * l + 1; });
  INTERPOLATION_SOURCE src;
  src.Set(plane, 1);
  EXPECT_EQ(src.Sample<float>(2.0, -0.5), 11.0);  // sample 0 of line 2
  EXPECT_EQ(src.Sample<float>(2.0, -0.51), 0.0);
  EXPECT_EQ(src.Sample<float>(2.0, 9.49), 38.0);
  EXPECT_EQ(src.Sample<float>(2.0, 9.5), 0.0);     // width - 0.5
  EXPECT_EQ(src.Sample<float>(7.5, 3.0), 0.0);     // height - 0.5
  EXPECT_EQ(src.Sample<float>(-0.5, 3.0), 10.0);
  // Two taps need a neighbour on both sides, so the support shrinks by one pixel at each edge:
  // samples from 0.5 to below 8.5, lines to below 6.5.
  src.Set(plane, 2);
  EXPECT_EQ(src.Sample<float>(2.0, 0.4), 0.0);     // inside the raster, outside the support
  EXPECT_EQ(src.Sample<float>(2.0, 0.5), 12.5);    // halfway between samples 0 and 1
  EXPECT_NEAR(src.Sample<float>(3.5, 2.25), 3 * 2.25 + 5 * 3.5 + 1, 1e-12);  // a plane, exactly
  EXPECT_EQ(src.Sample<float>(2.0, 8.5), 0.0);     // width - 1.5
  EXPECT_EQ(src.Sample<float>(6.5, 2.0), 0.0);
  for (int n : {4, 6}) {
    SCOPED_TRACE(n);
    src.Set(plane, n);
    ASSERT_TRUE(src.kernel_table);
    const int h = n / 2;
    // At integer positions the table's entry [0][0] picks the pixel.
    EXPECT_NEAR(src.Sample<float>(3.0, 4.0), 3 * 4 + 5 * 3 + 1, 1e-5);
    EXPECT_NEAR(src.Sample<float>(h - 1, h - 1), 3 * (h - 1) + 5 * (h - 1) + 1, 1e-5);
    EXPECT_EQ(src.Sample<float>(3.0, h - 1 - 0.01), 0.0);  // j below half_size - 1
    EXPECT_EQ(src.Sample<float>(3.0, 10 - h), 0.0);        // j = width - half_size
    EXPECT_NE(src.Sample<float>(3.0, 10 - h - 0.01), 0.0);
    EXPECT_EQ(src.Sample<float>(8 - h, 4.0), 0.0);
  }
}

TEST(Sample, ElementTypes) {
  MEM_MGR shorts, bytes;
  Fill<short>(shorts, MEM_MGR::INT_16, 6, 6, [](int s, int l) { return -1000 * s + l; });
  // The largest value is 200 + 50 + 5 = 255, so the plane just fits its bytes without wrapping.
  Fill<unsigned char>(bytes, MEM_MGR::U_INT_8, 6, 6, [](int s, int l) { return 200 + 10 * s + l; });
  INTERPOLATION_SOURCE a, b;
  a.Set(shorts, 2);
  b.Set(bytes, 2);
  EXPECT_DOUBLE_EQ(a.Sample<short>(2.5, 1.5), -1500 + 2.5);
  EXPECT_DOUBLE_EQ(b.Sample<unsigned char>(2.0, 3.0), 232.0);
  // Set itself refuses the size, before anything is sampled.
  EXPECT_THROW(a.Set(shorts, 3), ERROR_PARAMETER);
}

// One product file of the kind whose planes are constant.
GTC_FILE& AddFile(GEOCODER& g, int kind, const float values[3]) {
  // The list holds pointers, so the returned reference stays valid when more files are added.
  g.gtc[kind].emplace_back(new GTC_FILE);
  GTC_FILE& f = *g.gtc[kind].back();
  // Phase kinds have the sine in plane 0 and the cosine in plane 1; colours have red, green and
  // blue. These planes are floats whatever the output type.
  const int planes = kind == GTC_PHASE8 || kind == GTC_PHASE32 ? 2 : kind == GTC_RGB8 ? 3 : 1;
  for (int p = 0; p < planes; ++p) {
    if (kind == GTC_16_BIT) {
      Fill<short>(f.planes[p], MEM_MGR::INT_16, 4, 4, [&](int, int) { return values[p]; });
    } else if (kind == GTC_8_BIT) {
      Fill<unsigned char>(f.planes[p], MEM_MGR::U_INT_8, 4, 4, [&](int, int) { return values[p]; });
    } else {
      Fill<float>(f.planes[p], MEM_MGR::FLOAT_4, 4, 4, [&](int, int) { return values[p]; });
    }
    // Nearest neighbour returns the constants unchanged, so the tests see only the conversion to
    // the output type.
    f.sources[p].Set(f.planes[p], 1);
  }
  // Indexed by kind, so the entries must stay in the order of the GTC_ constants.
  static const int types[GTC_KINDS] = {MEM_MGR::INT_16,  MEM_MGR::U_INT_8, MEM_MGR::FLOAT_4,
                                       MEM_MGR::U_INT_8, MEM_MGR::FLOAT_4, MEM_MGR::RGB};
  f.output.Allocate(0, 0, 2, 1, types[kind]);
  return f;
}

TEST(ResampleGtcFiles, ConversionsOfEveryKind) {
  // The cell (1, 2) of each output from planes of constant values.
  struct CASE {
    int kind;
    float planes[3];
    int expected[3];
  };
  // A phase code is 128 + 128 * theta / pi, so pi/2 gives 128 + 64 = 192. The tiny sines choose
  // the side of the jump between pi and -pi by their sign.
  const CASE cases[] = {
      {GTC_PHASE8, {0.0f, 1.0f}, {128}},
      {GTC_PHASE8, {1.0f, 0.0f}, {192}},
      {GTC_PHASE8, {1e-17f, -1.0f}, {255}},  // pi gives 256, limited
      {GTC_PHASE8, {-1e-17f, -1.0f}, {0}},   // -pi
      {GTC_PHASE8, {0.0f, 0.0f}, {128}},           // outside: phase 0
      {GTC_RGB8, {255.4f, 254.6f, 0.4f}, {255, 255, 0}},
      {GTC_RGB8, {-3.0f, 0.5f, 300.0f}, {0, 1, 255}},
  };
  for (const CASE& c : cases) {
    GEOCODER g;
    GTC_FILE& f = AddFile(g, c.kind, c.planes);
    ResampleGtcFiles(g, 1, 2, 1.0, 1.0);
    // Column 2 starts at byte 6 with three bytes per cell, at byte 2 with one.
    const unsigned char* out = f.output.Row<unsigned char>(1) + (c.kind == GTC_RGB8 ? 6 : 2);
    for (int p = 0; p < (c.kind == GTC_RGB8 ? 3 : 1); ++p) EXPECT_EQ(out[p], c.expected[p]) << c.kind << " " << p;
  }
  GEOCODER g;
  const float v16[1] = {-3};
  const float v8[1] = {200};
  const float vf[1] = {2.75f};
  const float v32[2] = {1.0f, -1.0f};
  GTC_FILE& f16 = AddFile(g, GTC_16_BIT, v16);
  GTC_FILE& f8 = AddFile(g, GTC_8_BIT, v8);
  GTC_FILE& ff = AddFile(g, GTC_FLOAT32, vf);
  GTC_FILE& f32 = AddFile(g, GTC_PHASE32, v32);
  // One call fills the same cell in the files of every kind.
  ResampleGtcFiles(g, 0, 1, 2.0, 2.0);
  EXPECT_EQ(f16.output.Row<short>(0)[1], -2);  // -2.5 truncated
  EXPECT_EQ(f8.output.Row<unsigned char>(0)[1], 200);
  EXPECT_EQ(ff.output.Row<float>(0)[1], 2.75f);
  EXPECT_FLOAT_EQ(f32.output.Row<float>(0)[1], static_cast<float>(3 * M_PI / 4));
  // Outside every support: 0 in all but the phase codes.
  ResampleGtcFiles(g, 1, 0, 10.0, 2.0);
  EXPECT_EQ(f16.output.Row<short>(1)[0], 0);
  EXPECT_EQ(f32.output.Row<float>(1)[0], 0.0f);
}

TEST(ResampleGtcFiles, ConversionTables) {
  // Half is added, the sum truncated towards zero and the result limited to the type: -1.7 + 0.5 =
  // -1.2 gives -1, and 2.49 + 0.5 = 2.99 gives 2.
  const std::pair<double, int> shorts[] = {{2.5, 3}, {-1.7, -1}, {40000.0, 32767}, {-40000.0, -32768}, {2.49, 2}};
  for (const auto& c : shorts) EXPECT_EQ(GtcShort(c.first), c.second) << c.first;
  const std::pair<double, int> bytes[] = {{-0.7, 0}, {255.6, 255}, {254.4, 254}, {-3.0, 0}, {0.5, 1}};
  for (const auto& c : bytes) EXPECT_EQ(GtcByte(c.first), c.second) << c.first;
  const std::pair<double, int> colours[] = {{255.4, 255}, {254.6, 255}, {0.4, 0}, {-3.0, 0}, {0.5, 1}, {1e9, 255}};
  for (const auto& c : colours) EXPECT_EQ(GtcColour(c.first), c.second) << c.first;
  // theta = 0, pi/2, pi (256 limited), -pi.
  EXPECT_EQ(GtcPhaseCode(0.0, 1.0), 128);
  EXPECT_EQ(GtcPhaseCode(1.0, 0.0), 192);
  EXPECT_EQ(GtcPhaseCode(1e-17, -1.0), 255);
  EXPECT_EQ(GtcPhaseCode(-1e-17, -1.0), 0);
  EXPECT_FLOAT_EQ(GtcPhase(-1.0, 0.0), static_cast<float>(-M_PI / 2));
}

}  // namespace
