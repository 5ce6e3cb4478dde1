// The burst layout of the program read from work trees of the generator:
// positions, range factors, antialias flags, the Doppler tables against the
// closed form of the generator's model, the range margins of three beams.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "burst_layout.h"
#include "insar/zendrafo/zendrafo_layout.h"
#include "support/fp_traps.h"
#include "support/test_support.h"

namespace {

using testsupport::TempDir;

struct TREE {
  TempDir dir;
  ZENDRAFO_LAYOUT_CONFIG config;
  TREE(const BURST_LAYOUT& layout, const ZENDRAFO_TREE& tree, bool antialias, bool cut = false) {
    WriteZendrafoTree(layout, tree, dir.path());
    config.burst_to_beam = tree.one_beam;
    config.antialias = antialias;
    config.cut = cut;
    config.master_pool = "scene.pool";
    config.master_path = (dir.path() + "/master").c_str();
    config.insar_pool = "insar.pool";
    config.insar_path = (dir.path() + "/insar").c_str();
  }
  // Changes a key of the pool of burst g of beam ".".
  void Patch(int g, const char* key, double value) {
    PARAMETER_POOL_READ_WRITE_CHANGE pool((dir.path() + "/master/./burst_" + std::to_string(g) + ".pool").c_str());
    pool.Change_FLT_15(key, value);
    pool.Commit();
  }
  void PatchInt(int g, const char* key, int value) {
    PARAMETER_POOL_READ_WRITE_CHANGE pool((dir.path() + "/master/./burst_" + std::to_string(g) + ".pool").c_str());
    pool.Change_INT_32(key, value);
    pool.Commit();
  }
  void Read(ZENDRAFO_INVENTORY& inventory, ZENDRAFO_LAYOUT& layout) {
    FpTraps traps;
    PARAMETER_POOL master((dir.path() + "/master/scene.pool").c_str());
    PARAMETER_POOL_READ_WRITE_CHANGE insar;
    ReadInventory(config, master, insar, inventory);
    ReadBurstLayout(config, master, inventory, layout);
    ComputeWriteMargins(config, inventory, layout);
  }
};

const ZENDRAFO_TREE kTree;  // 25 MHz and 500 Hz mosaic from 5 ms and 1000 s

LAYOUT_BURST Burst(int offset_range, int offset_azimuth, int samples, int lines, float factor, int beam = 0) {
  LAYOUT_BURST b;
  b.beam = beam;
  b.offset_range = offset_range, b.offset_azimuth = offset_azimuth;
  b.size_range = samples, b.size_azimuth = lines, b.range_factor = factor;
  return b;
}

TEST(ZendrafoLayout, PositionsFactorsAndDoppler) {
  BURST_LAYOUT l;
  l.width = 300, l.height = 1600;
  l.bursts.push_back(Burst(120, 0, 40, 1500, 1.25f));
  l.bursts.back().doppler = 0.05, l.bursts.back().doppler_slope = 1e-4, l.bursts.back().doppler_rate = 2e-5;
  l.bursts.push_back(Burst(0, 30, 24, 12, 1.0f));
  l.bursts.push_back(Burst(10, 40, 24, 12, 1.0f));
  ZENDRAFO_TREE tree;
  tree.one_beam = true;
  TREE t(l, tree, true);
  // 10.4 and 10.6 lines after the mosaic's first line.
  t.Patch(1, "first_az_time", kTree.first_az_time + 10.4 / kTree.prf);
  t.Patch(2, "first_az_time", kTree.first_az_time + 10.6 / kTree.prf);
  ZENDRAFO_INVENTORY in;
  ZENDRAFO_LAYOUT layout;
  t.Read(in, layout);

  const int offset_range[3] = {120, 0, 10}, offset_azimuth[3] = {0, 10, 11}, oversampled[3] = {50, 24, 24};
  const float factor[3] = {1.25f, 1.0f, 1.0f};
  for (int g = 0; g < 3; ++g) {
    EXPECT_EQ(layout.offset_range[g], offset_range[g]) << g;
    EXPECT_EQ(layout.offset_azimuth[g], offset_azimuth[g]) << g;
    EXPECT_EQ(layout.range_factor[g], factor[g]) << g;
    EXPECT_EQ(layout.oversampled_size_range[g], oversampled[g]) << g;
    EXPECT_EQ(layout.size_range[g], l.bursts[g].size_range) << g;
    ASSERT_EQ(layout.doppler_mean[g].GetSize(), l.bursts[g].size_range) << g;
  }
  // Range bandwidth 0.4 of the sampling, azimuth 0.4 of the prf: neither.
  EXPECT_FALSE(layout.range_antialias);
  EXPECT_FALSE(layout.azimuth_antialias);

  // The generator's model: Doppler per line doppler + slope j at the centre
  // line, changing by rate per line. Tolerances: the pool holds times and
  // coefficients to 15 digits, about 1e-12 s on the 1003 s of the last line
  // against a coefficient change of 15 Hz over 3 s, so 1e-14 cycles per line
  // in the mean; kept a thousand times wider.
  for (int j = 0; j < 40; ++j) {
    EXPECT_NEAR(layout.doppler_mean[0][j], 0.05 + 1e-4 * j, 1e-11) << j;
    EXPECT_NEAR(layout.doppler_rate[0][j], 2e-5, 1e-13) << j;
    EXPECT_EQ(layout.doppler_reference_line[0][j], 749.5) << j;
  }
  for (int j = 0; j < 24; ++j) {
    EXPECT_NEAR(layout.doppler_mean[1][j], 0.0, 1e-11) << j;
    EXPECT_EQ(layout.doppler_rate[1][j], 0.0) << j << " a model constant along azimuth";
    EXPECT_EQ(layout.doppler_reference_line[1][j], 5.5) << j;
  }
}

TEST(ZendrafoLayout, AntialiasFlags) {
  struct CASE {
    bool antialias;
    double range_bandwidth, az_bandwidth;  // Hz
    bool range, azimuth;
  };
  // 20 MHz bursts under 25 MHz (factor 1.25, exact in single precision),
  // prf 500 Hz.
  const CASE cases[] = {{true, 12.5e6, 250, false, false},
                        {true, 15e6, 250, true, false},
                        {true, 12.5e6, 260, false, true},
                        {false, 15e6, 260, false, false}};
  for (const CASE& c : cases) {
    BURST_LAYOUT l;
    l.width = 100, l.height = 12;
    l.bursts.push_back(Burst(0, 0, 40, 12, 1.25f));
    ZENDRAFO_TREE tree;
    tree.one_beam = true;
    TREE t(l, tree, c.antialias);
    t.Patch(0, "range_bandwidth", c.range_bandwidth);
    t.Patch(0, "az_bandwidth", c.az_bandwidth);
    ZENDRAFO_INVENTORY in;
    ZENDRAFO_LAYOUT layout;
    t.Read(in, layout);
    const std::string name = std::to_string(c.range_bandwidth) + " " + std::to_string(c.az_bandwidth);
    EXPECT_EQ(layout.range_antialias, c.range) << name;
    EXPECT_EQ(layout.azimuth_antialias, c.azimuth) << name;
    EXPECT_EQ(layout.doppler_mean[0].GetSize(), c.antialias ? 40 : 0) << name;
  }
}

TEST(ZendrafoLayout, BurstReachingPastTheLinesOfAnInt) {
  BURST_LAYOUT l;
  l.width = 100, l.height = 12;
  l.bursts.push_back(Burst(0, 1, 40, 8, 1.0f));
  ZENDRAFO_TREE tree;
  tree.one_beam = true;
  TREE t(l, tree, false);
  t.PatchInt(0, "n_lines", INT_MAX);
  ZENDRAFO_INVENTORY in;
  ZENDRAFO_LAYOUT layout;
  EXPECT_THROW(t.Read(in, layout), ERROR_PARAMETER);
}

TEST(ZendrafoLayout, CutRangeMarginsOfThreeBeams) {
  // Beams at 0, 90 and 170, 100 samples wide: overlaps of 10 and 21.
  BURST_LAYOUT l;
  l.width = 270, l.height = 30;
  l.bursts.push_back(Burst(0, 0, 100, 12, 1.0f, 0));
  l.bursts.push_back(Burst(90, 0, 100, 12, 1.0f, 1));
  l.bursts.push_back(Burst(89, 10, 100, 12, 1.0f, 1));
  l.bursts.push_back(Burst(169, 0, 100, 12, 1.0f, 2));
  TREE t(l, ZENDRAFO_TREE(), false, true);
  ZENDRAFO_INVENTORY in;
  ZENDRAFO_LAYOUT layout;
  t.Read(in, layout);
  // The overlaps from the first bursts of neighbouring beams: 10, then 21.
  const int near[4] = {0, 5, 5, 11}, far[4] = {5, 10, 10, 0};
  for (int g = 0; g < 4; ++g) {
    EXPECT_EQ(layout.margin_near_range[g], near[g]) << g;
    EXPECT_EQ(layout.margin_far_range[g], far[g]) << g;
  }
  // Beam 1's bursts overlap by 2 lines in azimuth.
  EXPECT_EQ(layout.margin_late_azimuth[1], 1);
  EXPECT_EQ(layout.margin_early_azimuth[2], 1);
  EXPECT_EQ(layout.margin_late_azimuth[0], 0);
  EXPECT_EQ(layout.margin_early_azimuth[3], 0);
}

}  // namespace
