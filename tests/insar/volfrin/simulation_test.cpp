// Whole-program runs of volfrin through stages B and C on generated scenes:
// the outputs against a zero-Doppler solution of the closed-form orbits at
// the DEM's grid points, PARALLEL 1 against 15, single pass, subsampling,
// the perturbation files and the ends of stage C.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "volfrin_test_support.h"

using testsupport::fileExists;
using testsupport::RunResult;

namespace {

const double kSpeedOfLight = 299792458.0;
const double kPi = 3.14159265358979323846;

void AllOutputs(VOLFRIN_RUN& run) { RequestAllVolfrinOutputs(run.scene); }

// The offset of a perturbation file: the little-endian double at byte 24.
double Offset(const RASTER& r) {
  double offset;
  std::memcpy(&offset, r.header.data() + 24, 8);
  return offset;
}

struct SOLUTION {
  double master_sample, master_line, slave_sample, slave_line, phase, point[3], height;
};

// The closed-form solution of DEM grid point (column, row).
SOLUTION Solve(const VolfrinLayout& layout, int column, int row) {
  const VolfrinScene& scene = layout.scene;
  SOLUTION s;
  layout.GridPoint(column, row, s.point);
  s.height = layout.GridHeight(column, row);
  double tm, rm, ts, rs;
  ZeroDopplerTime(layout.master, s.point, layout.first_az_time[0], tm, rm);
  ZeroDopplerTime(layout.slave, s.point, tm, ts, rs);
  s.master_sample = (2 * rm / kSpeedOfLight - layout.first_rg_time[0]) * scene.range_sampling_frequency;
  s.master_line = (tm - layout.first_az_time[0]) * scene.prf;
  s.slave_sample = (2 * rs / kSpeedOfLight - layout.first_rg_time[1]) * scene.range_sampling_frequency;
  s.slave_line = (ts - layout.first_az_time[1]) * scene.prf;
  const double lambda = kSpeedOfLight / scene.radar_frequency;
  s.phase = -4 * kPi * (rm / lambda - rs / lambda);
  return s;
}

// The value at (column, line) of the plane fitted by least squares to the
// samples of a raster well inside the triangle p, q, t (each barycentric
// weight at least 0.1): inside a DEM cell's triangle the simulation writes
// one plane, so the fit recovers the value at the triangle's corner to the
// floats' rounding, where a bilinear mean over the corner's neighbours
// would straddle the bends of a relief rounded to whole metres. false with
// fewer than six such samples.
bool PlaneValue(const RASTER& r, const double p[2], const double q[2], const double t[2], double column,
                double line, double offset, double& value) {
  double n[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, b[3] = {0, 0, 0};
  int count = 0;
  const int c0 = static_cast<int>(std::floor(std::fmin(std::fmin(p[0], q[0]), t[0])));
  const int c1 = static_cast<int>(std::ceil(std::fmax(std::fmax(p[0], q[0]), t[0])));
  const int l0 = static_cast<int>(std::floor(std::fmin(std::fmin(p[1], q[1]), t[1])));
  const int l1 = static_cast<int>(std::ceil(std::fmax(std::fmax(p[1], q[1]), t[1])));
  const double d = (q[0] - p[0]) * (t[1] - p[1]) - (t[0] - p[0]) * (q[1] - p[1]);
  for (int l = std::max(l0, 0); l <= std::min(l1, static_cast<int>(r.height) - 1); ++l)
    for (int c = std::max(c0, 0); c <= std::min(c1, static_cast<int>(r.width) - 1); ++c) {
      const double wq = ((t[1] - p[1]) * (c - p[0]) - (t[0] - p[0]) * (l - p[1])) / d;
      const double wt = ((q[0] - p[0]) * (l - p[1]) - (q[1] - p[1]) * (c - p[0])) / d;
      if (wq < 0.1 || wt < 0.1 || 1 - wq - wt < 0.1) continue;
      const double x[3] = {1.0, c - column, l - line};
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) n[i][j] += x[i] * x[j];
        b[i] += x[i] * (offset + r.At(c, l));
      }
      ++count;
    }
  if (count < 6) return false;
  // The constant term of the plane, by Cramer's rule.
  auto det = [](const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  double m[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = j == 0 ? b[i] : n[i][j];
  value = det(m) / det(n);
  return true;
}

TEST(VolfrinSimulation, OutputsAgainstTheClosedFormAtTheDemGridPoints) {
  VOLFRIN_RUN run;
  run.scene.samples = 400;
  run.scene.lines = 300;
  AllOutputs(run);
  RunResult r = run.Start({}, {"PARALLEL=4"});
  run.ExpectNormalEnd(r);
  const VolfrinLayout layout = LayOutVolfrinScene(run.scene);
  const RASTER phase = ReadRaster(run.dir.file("phase.ras")), rg = ReadRaster(run.dir.file("rg_coreg.ras")),
               az = ReadRaster(run.dir.file("az_coreg.ras")), h = ReadRaster(run.dir.file("h_earth.ras"));
  const RASTER earth[3] = {ReadRaster(run.dir.file("x_earth.ras")), ReadRaster(run.dir.file("y_earth.ras")),
                           ReadRaster(run.dir.file("z_earth.ras"))};
  for (const RASTER* f : {&phase, &rg, &az, &h, &earth[0], &earth[1], &earth[2]}) {
    EXPECT_EQ(f->width, 400u);
    EXPECT_EQ(f->height, 300u);
    EXPECT_EQ(f->type & 0xffffffu, 99u);  // the earth files carry their marker in the top byte
    EXPECT_EQ(f->depth, 32u);
  }
  int points = 0;
  for (int row = 0; row + 1 < layout.height; row += 2)
    for (int column = 0; column + 1 < layout.width; column += 2) {
      // The corner (column, row) of triangle A of its cell, with the
      // cell's corners (column + 1, row) and (column, row + 1).
      const SOLUTION s = Solve(layout, column, row);
      const SOLUTION right = Solve(layout, column + 1, row), below = Solve(layout, column, row + 1);
      const double p[2] = {s.master_sample, s.master_line}, q[2] = {right.master_sample, right.master_line},
                   t[2] = {below.master_sample, below.master_line};
      bool inside = true;
      for (const double* corner : {p, q, t})
        inside = inside && corner[0] > 1 && corner[0] < 398 && corner[1] > 1 && corner[1] < 298;
      if (!inside) continue;
      SCOPED_TRACE("grid point " + std::to_string(column) + ", " + std::to_string(row));
      double value;
      if (!PlaneValue(rg, p, q, t, p[0], p[1], 0, value)) continue;
      ++points;
      // The slave positions of the closed-form orbits: measured 3e-5
      // sample, the floats' spacing near sample 400.
      EXPECT_NEAR(value, s.slave_sample, 0.01);
      ASSERT_TRUE(PlaneValue(az, p, q, t, p[0], p[1], 0, value));
      EXPECT_NEAR(value, s.slave_line, 0.01);
      ASSERT_TRUE(PlaneValue(h, p, q, t, p[0], p[1], 0, value));
      EXPECT_NEAR(value, s.height, 0.1);  // measured 8e-5 m
      // Offset plus sample: measured 0.2 mm (floats of up to 2e4 m hold
      // 2 mm; rounded to float before the offset, as the coordinates once
      // were, they were off by up to 0.25 m).
      for (int k = 0; k < 3; ++k) {
        double offset;
        std::memcpy(&offset, earth[k].header.data() + 24, 8);
        ASSERT_TRUE(PlaneValue(earth[k], p, q, t, p[0], p[1], offset, value));
        EXPECT_NEAR(value, s.point[k], 0.05);
      }
      // Measured 1.5e-3 rad: floats of 2e4 rad hold 2e-3 rad.
      ASSERT_TRUE(PlaneValue(phase, p, q, t, p[0], p[1], 0, value));
      EXPECT_NEAR(value, s.phase, 0.01);
      if (HasFailure()) return;
    }
  EXPECT_GT(points, 100);
  // The perturbation files: marker 7 at byte 20, the offset an integer, the
  // centre sample within half a metre of it.
  for (const RASTER& e : earth) {
    EXPECT_EQ(e.header[20], 7);
    EXPECT_EQ(Offset(e), std::rint(Offset(e)));
    EXPECT_LE(std::fabs(e.At(200, 150)), 0.5f);
  }
}

// A sample inside the one-per-cent tolerance of two cells takes the value
// of the cell that one worker reaches first, however many workers there
// are: the files are the same to the byte.
TEST(VolfrinSimulation, OneWorkerAndFifteenWriteTheSameFiles) {
  VOLFRIN_RUN one, fifteen;
  for (VOLFRIN_RUN* run : {&one, &fifteen}) {
    run->scene.samples = 400;
    run->scene.lines = 300;
    AllOutputs(*run);
  }
  one.ExpectNormalEnd(one.Start({}, {"PARALLEL=1"}));
  fifteen.ExpectNormalEnd(fifteen.Start({"-lfl", "TRACE"}, {"PARALLEL=15"}));
  for (const auto& output : kVolfrinOutputs) {
    const std::string a = testsupport::readFile(one.dir.file(output.second));
    EXPECT_GT(a.size(), 1000u) << output.second;
    EXPECT_TRUE(a == testsupport::readFile(fifteen.dir.file(output.second))) << output.second;
  }
  // Fifteen workers for the DEM's rows of the window, each with its
  // histogram: a header alone in dual pass.
  const std::vector<std::string> lines = LinesOf(fifteen.Log());
  const long headers = std::count(lines.begin(), lines.end(), LogLine("TRACE", "BISTATIC_B: histogram of iterations:"));
  EXPECT_EQ(headers, 15);
  for (const std::string& line : lines) EXPECT_EQ(line.find(" iterations: "), std::string::npos) << line;
}

TEST(VolfrinSimulation, SinglePassOfEqualOrbitsSeesTheMasterGeometry) {
  VOLFRIN_RUN plain, corrected;
  for (VOLFRIN_RUN* run : {&plain, &corrected}) {
    run->scene.samples = 300;
    run->scene.lines = 200;
    run->scene.equal_orbits = true;
    run->scene.observation_mode = "single_pass";
    run->scene.slave_az_offset = 0;
    run->scene.slave_rg_offset = 0;
    run->Pcf("RG_COREG", "rg.ras");
    run->Pcf("AZ_COREG", "az.ras");
  }
  corrected.scene.correction_polynomial = {0.5e-6};
  plain.ExpectNormalEnd(plain.Start({"-lfl", "TRACE"}, {"PARALLEL=3"}));
  corrected.ExpectNormalEnd(corrected.Start({}, {"PARALLEL=3"}));
  const RASTER rg = ReadRaster(plain.dir.file("rg.ras")), az = ReadRaster(plain.dir.file("az.ras"));
  const RASTER az_corrected = ReadRaster(corrected.dir.file("az.ras"));
  double shift = 0;
  for (int l = 0; l < 200; ++l)
    for (int c = 0; c < 300; ++c) {
      // Transmitted and received on one orbit, the delay's minimum lies at
      // the zero-Doppler time: slave and master positions agree.
      ASSERT_NEAR(rg.At(c, l), c, 0.01) << c << ", " << l;
      ASSERT_NEAR(az.At(c, l), l, 0.01) << c << ", " << l;
      shift += az_corrected.At(c, l) - az.At(c, l);
    }
  // 0.5 us at 1000 Hz: 5e-4 lines; floats near line 200 hold 1.5e-5.
  EXPECT_NEAR(shift / (200 * 300), 0.5e-6 * 1000, 1e-5);
  // Three workers' histograms, each with counts of converged iterations.
  const std::vector<std::string> lines = LinesOf(plain.Log());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), LogLine("TRACE", "BISTATIC_B: histogram of iterations:")), 3);
  long iterations = 0;
  for (const std::string& line : lines) {
    int count = 0;
    long occurrences = 0;
    int end = 0;
    if (std::sscanf(line.c_str(), "TRACE : volfrin : %d iterations: %ld occurrences%n", &count, &occurrences, &end) ==
            2 &&
        end == static_cast<int>(line.size())) {
      EXPECT_LT(count, 101) << line;
      iterations += occurrences;
    }
  }
  EXPECT_GT(iterations, 0);
  EXPECT_EQ(iterations % 3, 0);  // three reception times per vertex
}

TEST(VolfrinSimulation, SubsampledOutputs) {
  VOLFRIN_RUN four;
  four.scene.samples = 1000;
  four.scene.lines = 800;
  AllOutputs(four);
  four.Pcf("SHIFT_MATRICES_SUBSAMPLING", "4");
  four.ExpectNormalEnd(four.Start());
  EXPECT_TRUE(four.Logged("INFO", "    - Modality : Border elimination due to subsampling"));
  const RASTER rg4 = ReadRaster(four.dir.file("rg_coreg.ras")), phase = ReadRaster(four.dir.file("phase.ras"));
  EXPECT_EQ(rg4.width, 251u);
  EXPECT_EQ(rg4.height, 201u);
  EXPECT_EQ(phase.width, 1000u);
  EXPECT_EQ(phase.height, 800u);
  const RASTER x = ReadRaster(four.dir.file("x_earth.ras"));
  EXPECT_EQ(x.width, 1001u);  // the earth factors stay 1: one extra sample and line
  EXPECT_EQ(x.height, 801u);

  // Factors 2 in range and 3 in azimuth take the samples of columns 0, 2,
  // 4, ... and rows 0, 3, 6, ... of the full grid.
  VOLFRIN_RUN full, sub;
  for (VOLFRIN_RUN* run : {&full, &sub}) {
    run->scene.samples = 300;
    run->scene.lines = 200;
    run->Pcf("RG_COREG", "rg.ras");
    run->Pcf("AZ_COREG", "az.ras");
  }
  sub.Pcf("SHIFT_MATRICES_SUBSAMPLING_RG", "2");
  sub.Pcf("SHIFT_MATRICES_SUBSAMPLING_AZ", "3");
  full.ExpectNormalEnd(full.Start({}, {"PARALLEL=1"}));
  sub.ExpectNormalEnd(sub.Start({}, {"PARALLEL=1"}));
  for (const char* name : {"rg.ras", "az.ras"}) {
    const RASTER f = ReadRaster(full.dir.file(name)), s = ReadRaster(sub.dir.file(name));
    ASSERT_EQ(s.width, 151u);
    ASSERT_EQ(s.height, 68u);
    for (int i = 0; i < 67; ++i)
      for (int j = 0; j < 150; ++j)
        // The extended area adds cells to the window, which may claim a
        // sample on a shared edge first: the planes meet there.
        ASSERT_NEAR(s.At(j, i), f.At(2 * j, 3 * i), 1e-3) << name << " " << j << ", " << i;
  }
}

TEST(VolfrinSimulation, RelativeShiftsSubtractTheMasterPosition) {
  VOLFRIN_RUN absolute, relative;
  for (VOLFRIN_RUN* run : {&absolute, &relative}) {
    run->scene.samples = 300;
    run->scene.lines = 200;
    run->Pcf("RG_COREG", "rg.ras");
    run->Pcf("AZ_COREG", "az.ras");
    run->Pcf("SHIFT_MATRICES_SUBSAMPLING", "4");
  }
  relative.Pcf("WRITE_SHIFTS", "1");
  absolute.ExpectNormalEnd(absolute.Start({}, {"PARALLEL=1"}));
  relative.ExpectNormalEnd(relative.Start({}, {"PARALLEL=1"}));
  const RASTER a = ReadRaster(absolute.dir.file("rg.ras")), r = ReadRaster(relative.dir.file("rg.ras"));
  const RASTER aa = ReadRaster(absolute.dir.file("az.ras")), ra = ReadRaster(relative.dir.file("az.ras"));
  for (int i = 0; i < static_cast<int>(a.height); ++i)
    for (int j = 0; j < static_cast<int>(a.width); ++j) {
      ASSERT_EQ(r.At(j, i), static_cast<float>(static_cast<double>(a.At(j, i)) - 4.0 * j)) << j << ", " << i;
      ASSERT_EQ(ra.At(j, i), static_cast<float>(static_cast<double>(aa.At(j, i)) - 4.0 * i)) << j << ", " << i;
    }
}

TEST(VolfrinSimulation, PerturbationFileHeaderAsOdShowsIt) {
  if (!testsupport::haveCommand("od")) GTEST_SKIP() << "od not found";
  VOLFRIN_RUN run;
  AllOutputs(run);
  run.ExpectNormalEnd(run.Start());
  const RASTER x = ReadRaster(run.dir.file("x_earth.ras"));
  const testsupport::RunResult marker = testsupport::shell("od -An -tx1 -j20 -N1 '" + run.dir.file("x_earth.ras") + "'");
  EXPECT_EQ(marker.out, " 07\n");
  // Bytes 24 to 31 as a little-endian double: the nearest integer of the
  // centre value (column 150, row 100).
  const testsupport::RunResult offset =
      testsupport::shell("od -An -tfD -j24 -N8 --endian=little '" + run.dir.file("x_earth.ras") + "'");
  EXPECT_EQ(std::stod(offset.out), Offset(x));
  const double centre = Offset(x) + x.At(150, 100);
  EXPECT_EQ(Offset(x), std::rint(centre));
  EXPECT_TRUE(run.Logged("INFO", "    center_x : 150"));
  EXPECT_TRUE(run.Logged("INFO", "    center_y : 100"));
  char line[80];
  std::snprintf(line, sizeof line, "Pertubation file offset = %f", Offset(x));
  EXPECT_TRUE(run.Logged("INFO", line));
}

TEST(VolfrinSimulation, ADemShortOfTheSceneEndsTheRunWithoutOutput) {
  VOLFRIN_RUN run;
  AllOutputs(run);
  run.scene.dem_coverage = 0.5;
  RunResult r = run.Start();
  run.ExpectErrorEnd(r);
  const std::string unsimulated = "WARN  : volfrin : Error: point has not been simulated rg=";
  bool found = false;
  for (const std::string& line : LinesOf(run.Log())) {
    if (line.compare(0, unsimulated.size(), unsimulated) != 0) continue;
    const std::string rest = line.substr(unsimulated.size());
    const std::size_t comma = rest.find(", az=0");
    found = found || (comma > 0 && comma != std::string::npos && comma + 6 == rest.size() &&
                      rest.find_first_not_of("0123456789") == comma);
  }
  EXPECT_TRUE(found) << run.Log();
  EXPECT_TRUE(run.Logged("ALARM", "parameter error"));
  for (const auto& entry : kVolfrinOutputs) EXPECT_FALSE(fileExists(run.dir.file(entry.second))) << entry.second;
  // Nothing else beside the inputs: no scratch or partial file.
  const testsupport::RunResult listing = testsupport::shell("ls -A '" + run.dir.path() + "'");
  EXPECT_EQ(listing.out,
            "current_process.pid\ndem.pool\ndem.ras\ninsar.pool\nlog.pool\nlog.volfrin\nmaster.pool\n"
            "parent_process.pid\npcf.volfrin\nslave.pool\nstatus\ntest.log\n");
}

TEST(VolfrinSimulation, AFailedOutputIsRemovedAndTheFinishedOnesStay) {
  VOLFRIN_RUN run;
  AllOutputs(run);
  run.Write();
  // The x earth file's name is taken by a directory: its rename fails.
  mkdir(run.dir.file("x_earth.ras").c_str(), 0755);
  RunResult r = run.Start();
  run.ExpectErrorEnd(r);
  EXPECT_TRUE(run.Logged("ALARM", "can not write into file")) << run.Log();
  for (const char* kept : {"phase.ras", "rg_coreg.ras", "az_coreg.ras", "h_earth.ras"}) EXPECT_TRUE(fileExists(run.dir.file(kept)));
  EXPECT_FALSE(fileExists(run.dir.file("y_earth.ras")));
  const testsupport::RunResult parts = testsupport::shell("ls -A '" + run.dir.path() + "' | grep -c part");
  EXPECT_EQ(parts.out, "0\n");
}

}  // namespace
