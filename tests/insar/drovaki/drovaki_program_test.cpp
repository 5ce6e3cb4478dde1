// Whole-program tests of drovaki on generated SAFE products: the rasters,
// masks and scene pool of the modes, the output names and layouts, the
// manifest styles and the refusals with their texts and status files.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "drovaki_test_support.h"
#include "orbit/general_orbit.h"
#include "safe_product.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::RunResult;

namespace {

class Drovaki : public ::testing::Test, public IMPORT_RUN {
protected:
  void SetUp() override { global_log.SetScreenLevel(NO_MESSAGE); }

  // Writes the product and the default keys for it.
  void Write() {
    ASSERT_TRUE(WriteSafeProduct(dir.file("P.SAFE"), product));
    DefaultPcf(SafeProductName(product));
  }
  std::string Annotation() const { return dir.file("P.SAFE/annotation/" + SafeProductName(product) + ".xml"); }
  std::string Manifest() const { return dir.file("P.SAFE/manifest.safe"); }
  SCENE_POOL Pool() const { return SCENE_POOL(dir.file("scene.pool")); }
  double Relative(std::int64_t us) const { return us * 1e-6; }
  // Relative times are the sum of their milliseconds and microseconds in
  // seconds, which rounds apart from us * 1e-6 by a unit in the last place.
  static void ExpectTime(double got, double want) { EXPECT_NEAR(got, want, std::fabs(want) * 1e-14) << want; }

  // The raster rows equal the measurement's lines at the source lines.
  void ExpectRasterLines(const std::string& path, const std::vector<int>& sources) {
    RASTER r = ReadRaster(path);
    ASSERT_EQ(r.height, sources.size()) << path;
    ASSERT_EQ(r.width, static_cast<unsigned>(product.samples));
    EXPECT_EQ(r.type, 97u);
    EXPECT_EQ(r.depth, 32u);
    for (std::size_t l = 0; l < sources.size(); ++l) {
      for (int s = 0; s < product.samples; ++s) {
        int re = 0, im = 0, want_re = 0, want_im = 0;
        r.Complex(s, static_cast<int>(l), re, im);
        SafeSample(product, sources[l], s, want_re, want_im);
        if (re != want_re || im != want_im) {
          ADD_FAILURE() << path << " line " << l << " sample " << s;
          return;
        }
      }
    }
  }
  // The mask lines equal the valid-sample lists at the source lines.
  void ExpectMaskLines(const std::string& path, const std::vector<int>& sources) {
    RASTER m = ReadRaster(path);
    ASSERT_EQ(m.height, sources.size()) << path;
    EXPECT_EQ(m.type, 1u);
    EXPECT_EQ(m.depth, 8u);
    for (std::size_t l = 0; l < sources.size(); ++l) {
      const int b = sources[l] / product.lines_per_burst, k = sources[l] % product.lines_per_burst;
      const int f = SafeFirstValidSample(product, b, k), t = SafeLastValidSample(product, b, k);
      for (int s = 0; s < product.samples; ++s) {
        const int want = f >= 0 && t >= 0 && s >= f && s <= t ? 1 : 0;
        if (m.Byte(s, static_cast<int>(l)) != want) {
          ADD_FAILURE() << path << " line " << l << " sample " << s;
          return;
        }
      }
    }
  }
  static std::vector<int> Range(int first, int count) {
    std::vector<int> lines;
    for (int i = 0; i < count; ++i) lines.push_back(first + i);
    return lines;
  }

  SAFE_PRODUCT product;
};

// The generated products of every kind are well-formed XML and TIFF, as
// xmllint and tiffinfo read them.
TEST_F(Drovaki, GeneratedProductsPassXmllintAndTiffinfo) {
  if (!testsupport::haveCommand("xmllint") || !testsupport::haveCommand("tiffinfo")) {
    GTEST_SKIP() << "xmllint or tiffinfo not installed";
  }
  struct CASE {
    const char* mode;
    const char* swath;
    bool prefixed;
    bool odd_manifest;  // leap second and AUX_POE in a comment
    int format;
    int directories;
    bool deflate;
    const char* sample_format;  // as tiffinfo names it
  };
  const CASE cases[] = {{"IW", "IW2", true, false, 5, 1, false, "complex signed integer"},
                        {"EW", "EW3", false, true, 1, 2, true, "unsigned integer"},
                        {"S5", "S5", true, true, 3, 1, false, "IEEE floating point"},
                        {"WV", "WV1", false, false, 5, 1, true, "complex signed integer"}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.mode);
    SAFE_PRODUCT p;
    p.mode = c.mode;
    p.swath = c.swath;
    p.prefixed_style = c.prefixed;
    p.leap_second = p.aux_poe_in_comment = c.odd_manifest;
    p.sample_format = c.format;
    p.tiff_directories = c.directories;
    p.deflate = c.deflate;
    testsupport::TempDir d;
    ASSERT_TRUE(WriteSafeProduct(d.file("P.SAFE"), p));
    const std::string name = SafeProductName(p);
    RunResult xml = testsupport::run({"/usr/bin/env", "xmllint", "--noout", d.file("P.SAFE/manifest.safe"),
                                      d.file("P.SAFE/preview/map-overlay.kml"),
                                      d.file("P.SAFE/annotation/" + name + ".xml"),
                                      d.file("P.SAFE/annotation/calibration/calibration-" + name + ".xml")});
    EXPECT_EQ(xml.exitCode, 0) << xml.err;
    EXPECT_EQ(xml.err, "");
    RunResult tiff = testsupport::run({"/usr/bin/env", "tiffinfo", d.file("P.SAFE/measurement/" + name + ".tiff")});
    EXPECT_EQ(tiff.exitCode, 0) << tiff.err;
    EXPECT_EQ(tiff.err, "");
    EXPECT_NE(tiff.out.find("Image Width: " + std::to_string(p.samples) +
                            " Image Length: " + std::to_string(SafeLines(p))),
              std::string::npos)
        << tiff.out;
    EXPECT_NE(tiff.out.find(std::string("Sample Format: ") + c.sample_format), std::string::npos) << tiff.out;
    int directories = 0;
    for (std::size_t at = tiff.out.find("=== TIFF directory "); at != std::string::npos;
         at = tiff.out.find("=== TIFF directory ", at + 1)) {
      ++directories;
    }
    EXPECT_EQ(directories, c.directories) << tiff.out;
  }
}

TEST_F(Drovaki, IwBurstsGiveRastersMasksAndTheScenePool) {
  Write();
  Set("SRFout", "x/b");
  RunResult r = Start();
  ExpectNormalEnd(r);
  const int L = product.lines_per_burst;
  EXPECT_EQ(DirectoryNames(dir.file("out/x")), (std::vector<std::string>{"b_1", "b_2", "b_3"}));
  EXPECT_EQ(DirectoryNames(dir.file("out/mask")), (std::vector<std::string>{"m_1", "m_2", "m_3"}));
  for (int b = 0; b < 3; ++b) {
    ExpectRasterLines(dir.file("out/x/b_" + std::to_string(b + 1)), Range(b * L, L));
    ExpectMaskLines(dir.file("out/mask/m_" + std::to_string(b + 1)), Range(b * L, L));
  }
  for (const char* line : {"Writing complex raster file b_1", "Writing mask file m_3", "Writing parameters to pool",
                           "PP <-> satellite_id=SEN-1A", "detected tagging style of manifest.safe: <safe:processing>",
                           "Setting dcMethod_use to: dataDcPolynomial"}) {
    EXPECT_TRUE(LoggedText("INFO ", line)) << line;
  }
  EXPECT_TRUE(LoggedText("WARN ", "processingBandwidth_rg != totalBandwidth_rg"));

  SCENE_POOL pool = Pool();
  EXPECT_EQ(pool.Text("satellite_id"), "SEN-1A");
  EXPECT_EQ(pool.Text("imaging_mode"), "TS");
  EXPECT_EQ(pool.Text("orbit_direction"), "D");
  EXPECT_EQ(pool.Text("no_of_prf_bands"), "N/A");
  EXPECT_EQ(pool.Text("acquisition_time"), SafeIsoTime(product, product.first_line_us) + "Z");
  EXPECT_EQ(pool.Text("processing_time"), product.processing_stop + "Z");
  EXPECT_EQ(pool.Text("processing_facility"), product.facility);
  EXPECT_EQ(pool.Text("orbit_type"), "Downlink");
  EXPECT_EQ(pool.Text("orbit_product"), "");
  EXPECT_EQ(pool.Text("image_file_name"), "x/b");
  EXPECT_EQ(pool.Texts("burst_file_names"), (std::vector<std::string>{"out/x/b_1", "out/x/b_2", "out/x/b_3"}));
  EXPECT_EQ(pool.Texts("mask_file_names"),
            (std::vector<std::string>{"out/mask/m_1", "out/mask/m_2", "out/mask/m_3"}));
  EXPECT_EQ(pool.Int("n_samples_burst"), product.samples);
  EXPECT_EQ(pool.Ints("n_lines_burst"), (std::vector<int>{L, L, L}));
  // Bursts 36 lines apart on the first burst's line grid.
  EXPECT_EQ(pool.Ints("azimuth_burst_offset"), (std::vector<int>{0, 36, 72}));
  EXPECT_EQ(pool.Int("n_lines"), 72 + L);
  std::vector<double> anx = pool.Doubles("first_az_time_burst");
  ASSERT_EQ(anx.size(), 3u);
  for (int b = 0; b < 3; ++b) EXPECT_EQ(anx[b], SafeBurstAnxTime(product, b));
  EXPECT_EQ(pool.Double("first_az_time"), SafeBurstAnxTime(product, 0));
  EXPECT_EQ(pool.Text("first_az_time_utc_xml"), SafeIsoTime(product, product.first_line_us) + "Z");
  EXPECT_EQ(pool.Doubles("k_scale"), std::vector<double>(3, product.processor_scaling));
  EXPECT_EQ(pool.Double("calibration_constant"), 1 / (product.beta_nought * product.beta_nought));
  // The mean of the grid heights, added in order.
  double height = 0;
  for (int g = 0; g < product.grid_points; ++g) height += SafeGridHeight(product, g);
  EXPECT_EQ(pool.Double("local_height"), height / product.grid_points);
  EXPECT_EQ(pool.Double("reference_replica_chirp_rate"), 2 * product.replica_phase[2]);
  EXPECT_EQ(pool.Double("slant_range_resolution"), 149896229.0 / product.range_bandwidth);
  // Nine focussed Doppler centroid vectors of one pair per burst from index 1.
  for (const char* a : {"start", "center", "stop"}) {
    for (const char* g : {"near", "mid", "far"}) {
      const std::string key = std::string("focussed_doppler_centroid_of_burst_") + a + "_" + g + "_rng";
      auto entry = pool.Indexed(key.c_str());
      EXPECT_EQ(entry.first, 1) << key;
      ASSERT_EQ(entry.second.size(), 3u) << key;
      for (int b = 0; b < 3; ++b) EXPECT_EQ(entry.second[b].first, b + 1) << key;
    }
  }
  EXPECT_TRUE(pool.Has("ks"));
  EXPECT_FALSE(pool.Has("mask_x_min"));
  // orbit_type, set empty early and to the orbit source at the end, stands
  // once, after the keys before it.
  std::vector<std::string> keys = pool.Keys();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "orbit_type"), 1);
  EXPECT_EQ(keys[keys.size() - 3], "orbit_type");

  const std::string history = readFile(dir.file("log.pool"));
  EXPECT_NE(history.find("software_names"), std::string::npos);
  EXPECT_NE(history.find("0.0.34"), std::string::npos);
  // The banner's texts as the program has them, whatever compiled it.
  EXPECT_TRUE(LoggedText("INFO ", "compile date: 2022-01-31T09:35:09  compiled by: gcc4.5.0_64bit")) << Log();
  EXPECT_TRUE(LoggedText("DEBUG", "full version: drovaki.v0.0.34.linux.gcc4.5.0_64bit.default.20220131093509"));
}

TEST_F(Drovaki, OrbitDcAndFmRecordsReachThePool) {
  product.software_version = "2.36";  // FM rates as c0, c1, c2
  Write();
  Set("dcMethod_use", "geometryDcPolynomial");
  Set("use_SAR_OrbitDirections", "TRUE");
  ExpectNormalEnd(Start());
  SCENE_POOL pool = Pool();
  std::vector<double> t = pool.Doubles("state_vectors_time"), x = pool.Doubles("state_vectors_x"),
                      vz = pool.Doubles("state_vectors_vz");
  ASSERT_EQ(t.size(), 17u);
  for (int i = 0; i < 17; ++i) {
    double position[3], velocity[3];
    SafeOrbitState(product, i, position, velocity);
    ExpectTime(t[i], Relative(SafeOrbitTimeUs(product, i)));
    EXPECT_EQ(x[i], position[0]);
    EXPECT_EQ(vz[i], velocity[2]);
  }
  std::vector<double> dc_times = pool.Doubles("fdc_poly_az_time"), dc_t0 = pool.Doubles("fdc_poly_rg_ref_time");
  auto data = pool.Matrix("fdc_poly_coeff"), geometry = pool.Matrix("fdc_geom_poly_coeff");
  ASSERT_EQ(dc_times.size(), 4u);
  ASSERT_EQ(data.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    ExpectTime(dc_times[k], Relative(SafeDcTimeUs(product, k)));
    EXPECT_EQ(dc_t0[k], SafeDcT0(product, k));
    EXPECT_EQ(data[k], SafeDataDc(product, k));
    EXPECT_EQ(geometry[k], SafeGeometryDc(product, k));
  }
  auto fm = pool.Matrix("annot_fm_rate_poly_coeff");
  std::vector<double> fm_times = pool.Doubles("annot_fm_rate_poly_az_time");
  ASSERT_EQ(fm.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(fm[k], SafeFmRate(product, k));
    ExpectTime(fm_times[k], Relative(SafeFmTimeUs(product, k)));
  }
  EXPECT_EQ(pool.Text("orbit_direction"), "D");
  EXPECT_TRUE(LoggedText("INFO ", "applicable dcMethod_use = geometryDcPolynomial"));

  // The orbit as the programs after the import read it: the interpolation
  // of the PCF through the state vectors (at a vector, to rounding).
  EXPECT_EQ(pool.Text("orbit_interpolation"), "localhermite_0_4");
  PARAMETER_POOL scene(dir.file("scene.pool").c_str());
  GENERAL_ORBIT<double, VECTOR_3D<double> > orbit;
  orbit.ReadFromParameterPool(scene);
  EXPECT_EQ(orbit.interpolation_id, 8);
  VECTOR_3D<double> at;
  orbit.orbit->GetPosition(t[8] + orbit.reference_offset, at);
  double position[3], velocity[3];
  SafeOrbitState(product, 8, position, velocity);
  EXPECT_NEAR(at.x, position[0], 1e-6);
  EXPECT_NEAR(at.z, position[2], 1e-6);
}

// The smallest counts the orbit model interpolates with pass the import,
// and the orbit read from its pool reaches between the state vectors.
TEST_F(Drovaki, OrbitInterpolationCountsTheModelReads) {
  Write();
  Set("write_to_cplx", "false");
  Set("write_to_mask", "false");
  for (const char* value : {"localhermite_0_2", "localhermite", "localpolynom_4_2", "localpolyfit_2_2",
                            "localchebyshev_2_2", "everett_0", "hermite_0_0"}) {
    SCOPED_TRACE(value);
    Set("orbit_interpolation", value);
    ExpectNormalEnd(Start());
    PARAMETER_POOL scene(dir.file("scene.pool").c_str());
    GENERAL_ORBIT<double, VECTOR_3D<double> > orbit;
    orbit.ReadFromParameterPool(scene);
    VECTOR_3D<double> at;
    // Half-way between vectors 7 and 8 of the circular orbit: its radius
    // to within 2 km and its speed to within 10 m/s, whatever the
    // interpolation (a chord of two vectors is 0.1 km inside the circle).
    orbit.orbit->GetPosition(Relative(SafeOrbitTimeUs(product, 7)) + 5 + orbit.reference_offset, at);
    EXPECT_NEAR(std::sqrt(at.x * at.x + at.y * at.y + at.z * at.z), 7071e3, 2e3);
    orbit.orbit->GetVelocity(Relative(SafeOrbitTimeUs(product, 7)) + 5 + orbit.reference_offset, at);
    EXPECT_NEAR(std::sqrt(at.x * at.x + at.y * at.y + at.z * at.z), 7450, 10);
  }
}

// A fit of order 0 is a constant orbit without velocity, like a window of
// one point (the import took these, and taspell then stopped with
// "geolocation_fast: velocity is zero or parallel to the nadir"): refused
// naming the key, with no pool or output directory left. Order 1 imports,
// and the orbit read from its pool moves at the orbit's speed.
TEST_F(Drovaki, OrbitFitsOfOrderZeroAreRefused) {
  struct CASE {
    const char* value;
    const char* refusal;  // null: imported
  };
  const CASE cases[] = {
      {"polyfit_0", "bad value for key orbit_interpolation in PCF: polyfit_0 (fit order 0, polyfit needs one of at "
                    "least 1)"},
      {"chebyshev_0", "bad value for key orbit_interpolation in PCF: chebyshev_0 (fit order 0, chebyshev needs one "
                      "of at least 1)"},
      {"localpolyfit_0_5", "bad value for key orbit_interpolation in PCF: localpolyfit_0_5 (fit order 0, "
                           "localpolyfit needs one of at least 1)"},
      {"localchebyshev_0_5", "bad value for key orbit_interpolation in PCF: localchebyshev_0_5 (fit order 0, "
                             "localchebyshev needs one of at least 1)"},
      {"polyfit_1", nullptr},
      {"chebyshev_1", nullptr},
      {"localpolyfit_1_5", nullptr},
      {"localchebyshev_1_5", nullptr},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.value);
    IMPORT_RUN run;
    ASSERT_TRUE(WriteSafeProduct(run.dir.file("P.SAFE"), product));
    run.DefaultPcf(SafeProductName(product));
    run.Set("orbit_interpolation", c.value);
    if (c.refusal != nullptr) {
      run.ExpectErrorEnd(run.Start(), c.refusal);
      for (const char* made : {"out/cplx", "out/mask", "scene.pool", "log.pool"}) {
        EXPECT_FALSE(fileExists(run.dir.file(made))) << made;
      }
      continue;
    }
    run.Set("write_to_cplx", "false");
    run.Set("write_to_mask", "false");
    run.ExpectNormalEnd(run.Start());
    PARAMETER_POOL scene(run.dir.file("scene.pool").c_str());
    GENERAL_ORBIT<double, VECTOR_3D<double> > orbit;
    orbit.ReadFromParameterPool(scene);
    // At vector 8 of the circular orbit: a line through the vectors, or
    // through the five of a window, moves at the orbit's speed to within
    // its chord's shortening (0.2 % over the whole orbit).
    VECTOR_3D<double> v;
    orbit.orbit->GetVelocity(Relative(SafeOrbitTimeUs(product, 8)) + orbit.reference_offset, v);
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 7450, 20);
  }
}

// The centre time against the parabola through the squared distances of
// the state vectors 7, 8 and 9 to the footprint centre on the sphere.
TEST_F(Drovaki, CentreTimeIsTheVertexOfTheParabola) {
  Write();
  Set("write_to_cplx", "false");
  Set("write_to_mask", "0");
  ExpectNormalEnd(Start());
  std::vector<std::pair<double, double>> corners = SafeCorners(product);
  double lon = 0, lat = 0;
  for (const auto& c : corners) {
    lon += c.first;
    lat += c.second;
  }
  // The registry keeps the centre as float.
  const double phi = static_cast<float>(lat * 0.25) * M_PI / 180, lam = static_cast<float>(lon * 0.25) * M_PI / 180;
  const double R = 6371000.8;
  const double P[3] = {R * std::cos(phi) * std::cos(lam), R * std::cos(phi) * std::sin(lam), R * std::sin(phi)};
  double f[3];
  for (int j = 0; j < 3; ++j) {
    double position[3], velocity[3];
    SafeOrbitState(product, 7 + j, position, velocity);
    f[j] = 0;
    for (int c = 0; c < 3; ++c) f[j] += (P[c] - position[c]) * (P[c] - position[c]);
  }
  // Parabola through (-10, f0), (0, f1), (10, f2): vertex at 10 (f0 - f2) / (2 (f0 - 2 f1 + f2)).
  const double vertex = 10 * (f[0] - f[2]) / (2 * (f[0] - 2 * f[1] + f[2]));
  const double expected = Relative(SafeOrbitTimeUs(product, 8)) + vertex;
  // The two forms of the vertex agree to rounding of the distances
  // (1e13 m^2 at 1e-16): far below a microsecond.
  EXPECT_NEAR(Pool().Double("center_time"), expected, 1e-7);
  // The true closest approach lies 3 s after vector 8; the parabola
  // approximates the circular orbit's distance within 2 ms there.
  EXPECT_NEAR(vertex, 3.0, 2e-3);
  EXPECT_TRUE(LoggedText("INFO ", "doing center_time estimation..."));

  // A corner that is no number is refused as one beyond the globe is, not
  // passed on as the degenerate centre time.
  IMPORT_RUN nan_corner;
  ASSERT_TRUE(WriteSafeProduct(nan_corner.dir.file("P.SAFE"), product));
  nan_corner.DefaultPcf(SafeProductName(product));
  nan_corner.Set("write_to_cplx", "false");
  nan_corner.Set("write_to_mask", "false");
  char corner[64];
  std::snprintf(corner, sizeof corner, "%f,%f", corners[0].first, corners[0].second);
  ASSERT_TRUE(ReplaceInFile(nan_corner.dir.file("P.SAFE/preview/map-overlay.kml"), corner, "nan,nan"));
  nan_corner.ExpectErrorEnd(nan_corner.Start(), "bad lon,lat pair in map_overlay.kml footprint");
  EXPECT_FALSE(nan_corner.Logged("got fatal signal"));
}

// Output names of the examples: three IW bursts with separator "_"; one
// raster of all bursts; a strip map product without a number.
TEST_F(Drovaki, OutputNamesAndLayouts) {
  struct CASE {
    const char* mode;
    const char* separate;
    std::vector<std::string> rasters;
    int lines;
  };
  const CASE cases[] = {{"IW", "true", {"b_1", "b_2", "b_3"}, 40},
                        {"IW", "false", {"b_1"}, 120},
                        {"EW", "1", {"b_1", "b_2", "b_3"}, 40},
                        {"S3", "true", {"b"}, 40}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " separate_bursts " + c.separate);
    product.mode = c.mode;
    product.swath = std::string(c.mode) == "S3" ? "S3" : std::string(c.mode) + "1";
    IMPORT_RUN run;
    ASSERT_TRUE(WriteSafeProduct(run.dir.file("P.SAFE"), product));
    run.DefaultPcf(SafeProductName(product));
    run.Set("separate_bursts", c.separate);
    run.ExpectNormalEnd(run.Start());
    EXPECT_EQ(DirectoryNames(run.dir.file("out/cplx")), c.rasters);
    for (const std::string& name : c.rasters) {
      EXPECT_EQ(ReadRaster(run.dir.file("out/cplx/" + name)).height, static_cast<unsigned>(c.lines));
    }
  }
}

// Two bursts of 1500 lines of 2 ms, 2.8 s apart, overlap by 100 lines; the
// merged raster cuts each overlap in its middle.
TEST_F(Drovaki, MergedBurstsCutTheOverlapsInTheMiddle) {
  product.bursts = 2;
  product.lines_per_burst = 1500;
  product.samples = 20;
  product.line_interval = 0.002;
  product.burst_spacing_lines = 1400;
  Write();
  Set("separate_bursts", "false");
  Set("merge_bursts", "true");
  ExpectNormalEnd(Start());
  std::vector<int> lines = Range(0, 1449);
  for (int l = 1549; l < 3000; ++l) lines.push_back(l);
  ExpectRasterLines(dir.file("out/cplx/b_1"), lines);
  ExpectMaskLines(dir.file("out/mask/m_1"), lines);
}

// The rasters do not depend on how the TIFF stores its rows: stored strips
// of one and of 16 rows in either byte order or bit order, one stored strip
// of all rows (which libtiff reads as strips of a few rows), compressed
// strips, for IW bursts (separate and merged) and a strip map with its mask
// of the valid columns of each line.
TEST_F(Drovaki, EveryTiffLayoutGivesTheSameRasters) {
  struct LAYOUT {
    bool big_endian, deflate;
    int rows_per_strip;
    bool lsb_first;
  } layouts[] = {{false, false, 16, false}, {false, false, 1, false},       {true, false, 16, false},
                 {false, true, 16, false},  {true, true, 7, false},         {false, false, 16, true},
                 {false, false, 1 << 20, false}};
  struct PRODUCT {
    const char *mode, *swath;
    int format;
    bool merged;
  } products[] = {{"IW", "IW1", 5, false}, {"IW", "IW1", 5, true}, {"S2", "S2", 5, false}};
  for (const PRODUCT& q : products)
    for (const LAYOUT& l : layouts) {
      // Merged bursts start their second part inside a strip, which libtiff
      // cannot skip to in a compressed one: not a layout of this test.
      if (q.merged && l.deflate) continue;
      SCOPED_TRACE(std::string(q.mode) + " format " + std::to_string(q.format) + (q.merged ? " merged" : "") +
                   (l.big_endian ? " big-endian" : "") + (l.deflate ? " deflate" : "") + " strips of " +
                   std::to_string(l.rows_per_strip) + (l.lsb_first ? " fill order 2" : ""));
      product = SAFE_PRODUCT();
      product.mode = q.mode;
      product.swath = q.swath;
      product.sample_format = q.format;
      product.big_endian = l.big_endian;
      product.deflate = l.deflate;
      product.rows_per_strip = l.rows_per_strip;
      product.lsb_first = l.lsb_first;
      if (q.merged) {
        product.bursts = 2;
        product.lines_per_burst = 150;
        product.samples = 20;
        product.line_interval = 0.002;
        product.burst_spacing_lines = 140;
      }
      Write();
      if (q.merged) {
        Set("separate_bursts", "false");
        Set("merge_bursts", "true");
      }
      ExpectNormalEnd(Start());
      if (q.merged) {
        std::vector<int> lines = Range(0, 144);
        for (int k = 154; k < 300; ++k) lines.push_back(k);
        ExpectRasterLines(dir.file("out/cplx/b_1"), lines);
      } else if (std::string(q.mode) == "IW") {
        const int L = product.lines_per_burst;
        for (int b = 0; b < product.bursts; ++b)
          ExpectRasterLines(dir.file("out/cplx/b_" + std::to_string(b + 1)), Range(b * L, L));
      } else {
        ExpectRasterLines(dir.file("out/cplx/b"), Range(0, product.lines_per_burst));
        RASTER mask = ReadRaster(dir.file("out/mask/m"));
        for (int k = 0; k < product.lines_per_burst; ++k) {
          int f = 0, t = 0;
          SafeStripValid(product, k, f, t);
          for (int x = 0; x < product.samples; ++x)
            ASSERT_EQ(mask.Byte(x, k), f >= 0 && x >= f && x <= t ? 1 : 0) << "line " << k << " sample " << x;
        }
      }
    }
}

// Bursts 1499.6 lines apart: offset 1500 and -400000 micropixels jitter.
TEST_F(Drovaki, BurstOffsetsWithTheirJitter) {
  product.line_interval = 0.002;
  product.first_line_us = 1000000;
  product.burst_spacing_lines = 1499.6;
  Write();
  Set("write_to_cplx", "false");
  Set("write_to_mask", "false");
  ExpectNormalEnd(Start());
  EXPECT_EQ(Pool().Ints("azimuth_burst_offset"), (std::vector<int>{0, 1500, 2999}));
  EXPECT_TRUE(LoggedText("DEBUG", "Azimuth timing :           1 |              1499.600000 |                     1500 |"
                                  "       -400000.000000 |           -800.000000"))
      << Log();
}

TEST_F(Drovaki, StripMapProducts) {
  product.mode = "S2";
  product.swath = "S2";
  Write();
  ExpectNormalEnd(Start());
  // Burst count, lines and samples per burst 0 as a strip map has them: no
  // word about them.
  for (const std::string& warning : Texts("WARN ")) {
    EXPECT_EQ(warning.find("would have been supposed to be 0"), std::string::npos) << warning;
  }
  SCENE_POOL pool = Pool();
  EXPECT_EQ(pool.Text("imaging_mode"), "SM");
  EXPECT_EQ(pool.Int("no_of_prf_bands"), 1);
  for (const char* key : {"burst_file_names", "first_az_time_burst", "ks", "first_az_time_utc_xml",
                          "focussed_doppler_centroid_of_burst_start_near_rng"}) {
    EXPECT_FALSE(pool.Has(key)) << key;
  }
  // Over the lines with a valid sample: the largest first and the smallest
  // last column.
  int x_min = -1, x_max = -1;
  std::vector<int> lines;
  for (int l = 0; l < product.lines_per_burst; ++l) {
    int f = 0, t = 0;
    SafeStripValid(product, l, f, t);
    if (f >= 0) x_min = std::max(x_min, f);
    if (t >= 0) x_max = x_max < 0 ? t : std::min(x_max, t);
    lines.push_back(l);
  }
  EXPECT_EQ(pool.Int("mask_x_min"), x_min);
  EXPECT_EQ(pool.Int("mask_x_max"), x_max);
  ExpectTime(pool.Double("first_az_time"), Relative(product.first_line_us));
  ExpectRasterLines(dir.file("out/cplx/b"), lines);
  RASTER mask = ReadRaster(dir.file("out/mask/m"));
  for (int l = 0; l < product.lines_per_burst; ++l) {
    int f = 0, t = 0;
    SafeStripValid(product, l, f, t);
    for (int s = 0; s < product.samples; ++s) {
      ASSERT_EQ(mask.Byte(s, l), f >= 0 && s >= f && s <= t ? 1 : 0) << "line " << l << " sample " << s;
    }
  }
  // Without rasters there are no valid columns.
  IMPORT_RUN again;
  ASSERT_TRUE(WriteSafeProduct(again.dir.file("P.SAFE"), product));
  again.DefaultPcf(SafeProductName(product));
  again.Set("write_to_cplx", "false");
  again.Set("write_to_mask", "false");
  again.ExpectNormalEnd(again.Start());
  SCENE_POOL pool2(again.dir.file("scene.pool"));
  EXPECT_EQ(pool2.Int("mask_x_min"), -1);
  EXPECT_EQ(pool2.Int("mask_x_max"), -1);
}

// Unsigned 16-bit samples make a 16-bit raster of the samples as libtiff
// gives them; the valid columns are those of the values that are not 0.
TEST_F(Drovaki, SixteenBitStripMap) {
  product.mode = "S6";
  product.swath = "S6";
  product.sample_format = 1;
  Write();
  ExpectNormalEnd(Start());
  EXPECT_TRUE(LoggedText("INFO ", "TIFF IMAGE LENGTH: 40 WIDTH: 64 Sample Format: 1"));
  RASTER r = ReadRaster(dir.file("out/cplx/b"));
  ASSERT_EQ(r.height, static_cast<unsigned>(product.lines_per_burst));
  ASSERT_EQ(r.width, static_cast<unsigned>(product.samples));
  EXPECT_EQ(r.depth, 16u);
  RASTER mask = ReadRaster(dir.file("out/mask/m"));
  int x_min = -1, x_max = -1;
  for (int l = 0; l < product.lines_per_burst; ++l) {
    int f = 0, t = 0;
    SafeStripValid(product, l, f, t);
    if (f >= 0) x_min = std::max(x_min, f);
    if (t >= 0) x_max = x_max < 0 ? t : std::min(x_max, t);
    for (int s = 0; s < product.samples; ++s) {
      std::uint16_t value = 0;
      std::memcpy(&value, r.Row(l) + 2 * s, 2);
      int re = 0, im = 0;
      SafeSample(product, l, s, re, im);
      ASSERT_EQ(value, re) << "line " << l << " sample " << s;
      ASSERT_EQ(mask.Byte(s, l), f >= 0 && s >= f && s <= t ? 1 : 0) << "line " << l << " sample " << s;
    }
  }
  SCENE_POOL pool = Pool();
  EXPECT_EQ(pool.Int("mask_x_min"), x_min);
  EXPECT_EQ(pool.Int("mask_x_max"), x_max);
}

// Masks hold only 0 and 1, as netpbm reads them.
TEST_F(Drovaki, MasksAreZeroOrOne) {
  if (!testsupport::haveCommand("rasttopnm")) GTEST_SKIP() << "rasttopnm not installed";
  Write();
  ExpectNormalEnd(Start());
  RunResult r = testsupport::shell("rasttopnm '" + dir.file("out/mask/m_2") + "' | pnmnoraw");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream in(r.out);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height;
  if (magic == "P2") in >> maxval;
  EXPECT_EQ(width, product.samples);
  EXPECT_EQ(height, product.lines_per_burst);
  std::set<int> values;
  for (int v; in >> v;) values.insert(v);
  // rasttopnm writes a one-bit raster as a bitmap and a byte raster as
  // grey levels; either way only the two values 0 and 1 of the mask stand.
  EXPECT_EQ(values.size(), 2u);
  EXPECT_LE(*values.rbegin(), 1);
}

TEST_F(Drovaki, NonTopsBurstKeysAndWaveMode) {
  product.mode = "S1";
  product.swath = "S1";
  Write();
  Set("burst_keys_for_non_tops", "true");
  ExpectNormalEnd(Start());
  SCENE_POOL pool = Pool();
  EXPECT_EQ(pool.Texts("burst_file_names"), (std::vector<std::string>{"out/cplx/b"}));
  EXPECT_EQ(pool.Ints("n_lines_burst"), (std::vector<int>{product.lines_per_burst}));
  EXPECT_TRUE(pool.Doubles("first_az_time_burst").empty());

  SAFE_PRODUCT wave = product;
  wave.mode = "WV";
  wave.swath = "WV1";
  IMPORT_RUN run;
  ASSERT_TRUE(WriteSafeProduct(run.dir.file("P.SAFE"), wave));
  run.DefaultPcf(SafeProductName(wave));
  run.ExpectNormalEnd(run.Start());
  EXPECT_TRUE(run.LoggedText("WARN ",
                             "Masking/(in)valids information not availabile for non-TOPS or non-SM modes -> skipping "
                             "requested mask generation"));
  EXPECT_TRUE(DirectoryNames(run.dir.file("out/mask")).empty());
  EXPECT_EQ(SCENE_POOL(run.dir.file("scene.pool")).Text("imaging_mode"), "SM");
}

TEST_F(Drovaki, MissionS1BAndItsTimes) {
  product.mission = "S1B";
  product.anx_date = "2016-05-04";
  product.anx_time_us = (16 * 3600LL + 46 * 60 + 12) * 1000000;
  product.first_line_us = (36 * 60 + 29) * 1000000LL + 123456;
  Write();
  Set("write_to_cplx", "false");
  Set("write_to_mask", "false");
  ExpectNormalEnd(Start());
  SCENE_POOL pool = Pool();
  EXPECT_EQ(pool.Text("satellite_id"), "SEN-1B");
  EXPECT_EQ(pool.Text("mission_id"), "SEN");
  EXPECT_EQ(pool.Text("acquisition_time"), "2016-05-04T17:22:41.123456Z");
  EXPECT_EQ(pool.Text("orbit_reference_time_utc"), "2016-05-04T16:46:12.000000Z");
}

// The manifest styles, the auxiliary orbit files and the processing
// object at another index.
TEST_F(Drovaki, ManifestStylesAndOrbitFiles) {
  product.prefixed_style = false;
  product.processing_object = 1;
  product.resources = {{"AUX_CAL", "cal.SAFE"}, {"AUX_RES", "first_res.EOF"}, {"AUX_RES", "second_res.EOF"}};
  Write();
  Set("write_to_cplx", "false");
  Set("write_to_mask", "false");
  ExpectNormalEnd(Start());
  EXPECT_TRUE(LoggedText("INFO ", "detected tagging style of manifest.safe: <processing>"));
  EXPECT_TRUE(Texts("WARN ").size() == 2u) << Log();  // correct_dc_az_time, the range bandwidth
  EXPECT_EQ(Pool().Text("orbit_product"), "first_res.EOF");
  EXPECT_EQ(Pool().Text("processing_system"), product.software);
  EXPECT_EQ(Pool().Double("prf"), 1 / product.line_interval);
}

TEST_F(Drovaki, TiffWithTwoDirectoriesIsConverted) {
  product.tiff_directories = 2;
  Write();
  ExpectNormalEnd(Start());
  EXPECT_TRUE(LoggedText("WARN ", "UNUSUAL NUMBER OF IFDs IN TIFF"));
  ExpectRasterLines(dir.file("out/cplx/b_2"), Range(product.lines_per_burst, product.lines_per_burst));
}

// Fewer FM rate records than bursts only warn; the burst without its own
// record then stops the pool step with a text naming it, and the keys set
// before stay in the pool.
TEST_F(Drovaki, BurstWithoutFmRecordStopsThePoolStepKeepingItsKeys) {
  product.fm_records = 2;
  Write();
  Set("write_to_cplx", "false");
  Set("write_to_mask", "false");
  RunResult r = Start();
  ExpectErrorEnd(r, "calcDcFreq: burst 3 (burst_idx 2) has no azimuthFmRate record of its own: the annotation has 2 "
                    "records");
  EXPECT_TRUE(LoggedText("WARN ", "number of azimuthFmRate records smaller than number of bursts"));
  SCENE_POOL pool = Pool();
  EXPECT_EQ(pool.Text("satellite_id"), "SEN-1A");
  EXPECT_TRUE(pool.Has("first_raw_az_time_burst"));
  EXPECT_FALSE(pool.Has("focussed_doppler_centroid_of_burst_start_near_rng"));
  EXPECT_FALSE(pool.Has("radar_frequency"));
  // The history is written only at the end of a run: the log pool this
  // run made holds nothing and is gone.
  EXPECT_FALSE(fileExists(dir.file("log.pool")));

  // With rigorous_aborting the warning is the failure, before the
  // mission is read.
  IMPORT_RUN strict;
  ASSERT_TRUE(WriteSafeProduct(strict.dir.file("P.SAFE"), product));
  strict.DefaultPcf(SafeProductName(product));
  strict.Set("rigorous_aborting", "true");
  strict.ExpectErrorEnd(strict.Start(), "number of azimuthFmRate records smaller than number of bursts");
  EXPECT_FALSE(strict.LoggedText("INFO ", "/product/adsHeader/missionId=S1A"));
}

TEST_F(Drovaki, RigorousAbortingTurnsWarningsIntoFailures) {
  Write();
  Set("rigorous_aborting", "1");
  ExpectErrorEnd(Start(), "processingBandwidth_rg != totalBandwidth_rg");
  EXPECT_FALSE(LoggedText("WARN ", "processingBandwidth_rg != totalBandwidth_rg"));
  product.dc_estimates = 2;
  IMPORT_RUN dc;
  ASSERT_TRUE(WriteSafeProduct(dc.dir.file("P.SAFE"), product));
  dc.DefaultPcf(SafeProductName(product));
  dc.Set("rigorous_aborting", "true");
  dc.ExpectErrorEnd(dc.Start(), "number of [geometry|data]DcPolynomial records smaller than number of bursts");
}

// The soft deviations: a warning that the run goes past, and with
// rigorous_aborting, where it applies, the failure of the same check.
TEST_F(Drovaki, SoftDeviationsWarnOrWithRigorousAbortingFail) {
  struct CASE {
    const char* element;
    const char* text;
    const char* warning;  // null: accepted without a word
    const char* rigorous;  // null: a warning rigorous_aborting leaves
  };
  const CASE cases[] = {
      {"antennaElevationPatternApplied", "1", "antennaElevationPatternApplied == false",
       "antennaElevationPatternApplied == false"},
      {"antennaAzimuthPatternApplied", "TRUE", nullptr, nullptr},
      {"dopplerCentroidUncertainFlag", "true", "dopplerCentroidUncertainFlag is not false",
       "dopplerCentroidUncertainFlag in annotation XML is not 'false'"},
      {"swath", "WV2", "swath WV2 is neither S1...S6 nor IW nor EW nor WV", nullptr},
      {"orbitSource", "Restituted", "orbitSource from annotation is neither \"Downlink\" nor \"Auxiliary\"", nullptr},
  };
  // Processing and total range bandwidth equal, and the manifest's elements
  // without prefix: their warnings out of the way.
  product.range_total_bandwidth = product.range_bandwidth;
  product.prefixed_style = false;
  for (const CASE& c : cases) {
    for (const bool rigorous : {false, true}) {
      SCOPED_TRACE(std::string(c.element) + " " + c.text + (rigorous ? " rigorous" : ""));
      IMPORT_RUN run;
      ASSERT_TRUE(WriteSafeProduct(run.dir.file("P.SAFE"), product));
      run.DefaultPcf(SafeProductName(product));
      ASSERT_TRUE(ReplaceElementText(run.dir.file("P.SAFE/annotation/" + SafeProductName(product) + ".xml"),
                                     c.element, c.text));
      run.Set("write_to_cplx", "false");
      run.Set("write_to_mask", "false");
      if (rigorous) run.Set("rigorous_aborting", "true");
      const RunResult r = run.Start();
      if (rigorous && c.rigorous != nullptr) {
        run.ExpectErrorEnd(r, c.rigorous);
        continue;
      }
      run.ExpectNormalEnd(r);
      std::vector<std::string> warnings = run.Texts("WARN ");
      // The one warning of every run, then the case's own.
      ASSERT_GE(warnings.size(), 1u);
      EXPECT_EQ(warnings[0], "correct_dc_az_time is ignored");
      warnings.erase(warnings.begin());
      EXPECT_EQ(warnings, c.warning != nullptr ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
    }
  }
}

// A raster that fails while it is written is removed, with no file of its
// part left, and an older file of its name stays as it was; the ones
// written before stay.
TEST_F(Drovaki, FailedRasterIsRemovedTheOthersStay) {
  product.deflate = true;
  product.lines_per_burst = 64;
  Write();
  // Damage the strips of the last burst; the directory, at the end, stays.
  const std::string tiff = dir.file("P.SAFE/measurement/" + SafeProductName(product) + ".tiff");
  std::string bytes = readFile(tiff);
  for (std::size_t k = bytes.size() * 3 / 4; k < bytes.size() * 3 / 4 + 64; ++k) bytes[k] = '\xff';
  testsupport::writeFile(tiff, bytes);
  mkdir(dir.file("out/cplx").c_str(), 0777);
  testsupport::writeFile(dir.file("out/cplx/b_3"), "an earlier run's raster");
  RunResult r = Start();
  ExpectErrorEnd(r, "TIFFReadScanline() returned an error state");
  EXPECT_TRUE(LoggedText("WARN ", "Error with TIFFReadScanline(), chunk_idx=2"));
  EXPECT_EQ(DirectoryNames(dir.file("out/cplx")), (std::vector<std::string>{"b_1", "b_2", "b_3"}));
  ExpectRasterLines(dir.file("out/cplx/b_2"), Range(64, 64));
  EXPECT_EQ(readFile(dir.file("out/cplx/b_3")), "an earlier run's raster");
  EXPECT_TRUE(DirectoryNames(dir.file("out/mask")).empty());

  // A strip map mask cannot be made without its raster; the mask file
  // created for it is removed again.
  product = SAFE_PRODUCT();
  product.mode = "S4";
  product.swath = "S4";
  IMPORT_RUN strip;
  ASSERT_TRUE(WriteSafeProduct(strip.dir.file("P.SAFE"), product));
  strip.DefaultPcf(SafeProductName(product));
  strip.Set("write_to_cplx", "false");
  strip.ExpectErrorEnd(strip.Start(),
                       "Writing intelligent stripmask mask not implemented for the conditionwrite_to_cplx == false");
  EXPECT_TRUE(DirectoryNames(strip.dir.file("out/mask")).empty());
}

// The last strip of a little-endian TIFF of stored strips made to claim
// bytes up to one beyond the end of the file; its rows are still there.
void StretchLastStrip(const std::string& path) {
  std::string b = readFile(path);
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
  };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  ASSERT_EQ(b.substr(0, 4), std::string("II*\0", 4));
  const std::size_t ifd = u32(4);
  // Of StripOffsets and StripByteCounts: the position of the last value and
  // its size.
  std::size_t last[2] = {0, 0}, size[2] = {0, 0};
  for (std::uint32_t e = 0; e < u16(ifd); ++e) {
    const std::size_t at = ifd + 2 + 12 * static_cast<std::size_t>(e);
    const std::uint32_t tag = u16(at), type = u16(at + 2), count = u32(at + 4);
    if (tag != 273 && tag != 279) continue;
    ASSERT_TRUE(type == 3 || type == 4) << tag;
    const std::size_t bytes = type == 3 ? 2 : 4;
    const std::size_t values = count * bytes <= 4 ? at + 8 : u32(at + 8);
    last[tag == 279] = values + (count - 1) * bytes;
    size[tag == 279] = bytes;
  }
  ASSERT_NE(last[0], 0u);
  ASSERT_NE(last[1], 0u);
  const std::uint32_t offset = size[0] == 2 ? u16(last[0]) : u32(last[0]);
  const std::uint32_t claimed = static_cast<std::uint32_t>(b.size()) - offset + 1;
  ASSERT_TRUE(size[1] == 4 || claimed < 65536);
  for (std::size_t k = 0; k < size[1]; ++k) b[last[1] + k] = static_cast<char>(claimed >> (8 * k));
  testsupport::writeFile(path, b);
}

// A strip that the TIFF says runs beyond the end of the file is refused as
// libtiff refuses it, also where the rows asked for lie within the file:
// bursts, strip map rows, merged bursts.
TEST_F(Drovaki, StripBeyondTheEndOfTheFileIsAReadError) {
  for (const std::string mode : {"IW", "S3", "merged"}) {
    SCOPED_TRACE(mode);
    SAFE_PRODUCT p;
    p.lines_per_burst = 64;
    if (mode == "S3") {
      p.mode = "S3";
      p.swath = "S3";
    }
    if (mode == "merged") {
      p.bursts = 2;
      p.lines_per_burst = 150;
      p.samples = 20;
      p.line_interval = 0.002;
      p.burst_spacing_lines = 140;
    }
    IMPORT_RUN run;
    ASSERT_TRUE(WriteSafeProduct(run.dir.file("P.SAFE"), p));
    run.DefaultPcf(SafeProductName(p));
    if (mode == "merged") {
      run.Set("separate_bursts", "false");
      run.Set("merge_bursts", "true");
    }
    StretchLastStrip(run.dir.file("P.SAFE/measurement/" + SafeProductName(p) + ".tiff"));
    run.ExpectErrorEnd(run.Start(), "TIFFReadScanline() returned an error state");
  }
}

// An existing pool keeps its other keys, and its orbit_type keeps its
// place; without write_to_pool the pool is only created; the history goes
// to the log pool either way.
TEST_F(Drovaki, ExistingPoolsAndWriteToPool) {
  Write();
  testsupport::writeFile(dir.file("scene.pool"), "own_key                          STR             \"kept\"\n\n"
                                                 "orbit_type                       STR             \"old\"\n\n");
  Set("write_to_cplx", "false");
  Set("write_to_mask", "false");
  ExpectNormalEnd(Start());
  SCENE_POOL pool = Pool();
  EXPECT_EQ(pool.Text("own_key"), "kept");
  EXPECT_EQ(pool.Text("orbit_type"), "Downlink");
  std::vector<std::string> keys = pool.Keys();
  ASSERT_GE(keys.size(), 3u);
  EXPECT_EQ(keys[0], "own_key");
  EXPECT_EQ(keys[1], "orbit_type");
  EXPECT_EQ(keys[2], "satellite_id");

  IMPORT_RUN quiet;
  ASSERT_TRUE(WriteSafeProduct(quiet.dir.file("P.SAFE"), product));
  quiet.DefaultPcf(SafeProductName(product));
  quiet.Set("write_to_pool", "FALSE");
  quiet.Set("write_to_cplx", "Yes");
  quiet.Set("write_to_mask", "0");
  quiet.ExpectNormalEnd(quiet.Start());
  EXPECT_EQ(readFile(quiet.dir.file("scene.pool")), "");
  EXPECT_NE(readFile(quiet.dir.file("log.pool")).find("drovaki"), std::string::npos);
  EXPECT_TRUE(quiet.LoggedText("INFO ", "PCF key write_to_cplx=\"Yes\""));
  EXPECT_TRUE(quiet.LoggedText("INFO ", "PCF key write_to_cplx not recognized, ignored"));
  EXPECT_TRUE(quiet.LoggedText("INFO ", "PCF key burst_keys_for_non_tops is not available"));
  // Yes kept the default: the rasters were written.
  EXPECT_EQ(DirectoryNames(quiet.dir.file("out/cplx")).size(), 3u);
  EXPECT_TRUE(quiet.LoggedText("INFO ", "Skipping mask file generation (bursts) on request"));
}

TEST_F(Drovaki, MissingOutputParentWarnsThenTheRasterFails) {
  Write();
  Set("path_prefix_CPLX", "out/missing");
  RunResult r = Start();
  EXPECT_TRUE(LoggedText("WARN ", "mkdir returned error 2(No such file or directory) when attempting to create "
                                  "out/missing/cplx/for the COMPLEX file(s)."))
      << Log();
  ExpectErrorEnd(r, "can not create file");
  EXPECT_TRUE(DirectoryNames(dir.file("out/mask")).empty());
}

TEST_F(Drovaki, AnnotationChoicesAndShortOrbits) {
  product.dc_method = "Orbit and Attitude";
  product.orbit_vectors = 2;
  product.corners = {{0.0, 44.0}, {0.1, 44.0}, {0.1, 44.1}, {0.0, 44.1}};
  Write();
  Set("write_to_cplx", "false");
  Set("write_to_mask", "false");
  ExpectNormalEnd(Start());
  EXPECT_TRUE(LoggedText("INFO ", "Setting dcMethod_use to: geometryDcPolynomial"));
  EXPECT_TRUE(LoggedText("WARN ", "not enough orbit time/position values for center_time estimation"));
  EXPECT_FALSE(Pool().Has("center_time"));
  EXPECT_EQ(Pool().Doubles("state_vectors_x").size(), 2u);
}

// A refused run leaves nothing empty that it made: neither the pool files
// nor the output directories; what was there before stays as it was, and
// so do pools that hold the keys set before the failure
// (BurstWithoutFmRecordStopsThePoolStepKeepingItsKeys).
TEST_F(Drovaki, RefusedRunLeavesNothingEmptyItMade) {
  struct CASE {
    const char* what;
    std::function<void(IMPORT_RUN&)> edit;
    const char* failure;
  };
  const std::string name = SafeProductName(product);
  const CASE cases[] = {
      {"measurement missing",
       [&](IMPORT_RUN& r) { ASSERT_EQ(std::remove(r.dir.file("P.SAFE/measurement/" + name + ".tiff").c_str()), 0); },
       "Failed opening TIFF"},
      {"annotation cut short",
       [&](IMPORT_RUN& r) {
         const std::string path = r.dir.file("P.SAFE/annotation/" + name + ".xml");
         const std::string text = readFile(path);
         testsupport::writeFile(path, text.substr(0, text.size() / 2));
       },
       "XML access error."},
      {"slant range time out of range",
       [&](IMPORT_RUN& r) {
         ASSERT_TRUE(ReplaceElementText(r.dir.file("P.SAFE/annotation/" + name + ".xml"), "slantRangeTime", "2"));
       },
       "invalid slantRangeTime (slantRangeTime = 2, not within 1e-06 .. 1 s)"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    IMPORT_RUN run;
    ASSERT_TRUE(WriteSafeProduct(run.dir.file("P.SAFE"), product));
    run.DefaultPcf(name);
    c.edit(run);
    run.ExpectErrorEnd(run.Start(), c.failure);
    for (const char* made : {"scene.pool", "log.pool", "out/cplx", "out/mask"}) {
      EXPECT_FALSE(fileExists(run.dir.file(made))) << made;
    }
    EXPECT_TRUE(fileExists(run.dir.file("out")));

    // The same with the pools and directories there before: they stay.
    IMPORT_RUN again;
    ASSERT_TRUE(WriteSafeProduct(again.dir.file("P.SAFE"), product));
    again.DefaultPcf(name);
    c.edit(again);
    testsupport::writeFile(again.dir.file("scene.pool"), "");
    testsupport::writeFile(again.dir.file("log.pool"), "");
    mkdir(again.dir.file("out/cplx").c_str(), 0777);
    mkdir(again.dir.file("out/mask").c_str(), 0777);
    EXPECT_EQ(again.Start().exitCode, 1);
    for (const char* kept : {"scene.pool", "log.pool", "out/cplx", "out/mask"}) {
      EXPECT_TRUE(fileExists(again.dir.file(kept))) << kept;
    }
  }
}

// A fatal signal while the run waits for its measurement (a FIFO no one
// writes) leaves none of the pools and output directories it made, which
// hold nothing yet; the frame's signal end stays as it is. Pools and
// directories that were there before stay.
TEST_F(Drovaki, SignalLeavesNothingEmptyItMade) {
  const std::string name = SafeProductName(product);
  struct CASE {
    int signal;
    const char* line;
    bool there_before;
  };
  const CASE cases[] = {{SIGTERM, "got fatal signal 15: software termination signal from kill", false},
                        {SIGINT, "got fatal signal 2: interrupt (rubout)", false},
                        {SIGHUP, "got fatal signal 1: hangup", false},
                        {SIGQUIT, "got fatal signal 3: quit (ASCII FS)", false},
                        {SIGTERM, "got fatal signal 15: software termination signal from kill", true}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.line) + (c.there_before ? ", there before" : ""));
    IMPORT_RUN run;
    ASSERT_TRUE(WriteSafeProduct(run.dir.file("P.SAFE"), product));
    run.DefaultPcf(name);
    const std::string measurement = run.dir.file("P.SAFE/measurement/" + name + ".tiff");
    ASSERT_EQ(std::remove(measurement.c_str()), 0);
    ASSERT_EQ(mkfifo(measurement.c_str(), 0600), 0);
    if (c.there_before) {
      testsupport::writeFile(run.dir.file("scene.pool"), "");
      testsupport::writeFile(run.dir.file("log.pool"), "");
      ASSERT_EQ(mkdir(run.dir.file("out/cplx").c_str(), 0777), 0);
      ASSERT_EQ(mkdir(run.dir.file("out/mask").c_str(), 0777), 0);
    }
    RunResult r;
    std::atomic<bool> ended{false};
    std::thread go([&] {
      r = run.Start();
      ended = true;
    });
    // The open of the FIFO blocks until the signal: no timing to meet.
    const std::string waiting = "opening file P.SAFE/measurement/" + name + ".tiff";
    bool reached = false;
    for (int i = 0; i < 6000 && !reached && !ended; ++i) {
      reached = fileExists(run.dir.file("log.drovaki")) && run.LoggedText("INFO ", waiting);
      if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string pid_file = run.dir.file("current_process.pid");
    const pid_t pid = reached && fileExists(pid_file) ? std::atoi(readFile(pid_file).c_str()) : 0;
    if (pid > 0) kill(pid, c.signal);
    go.join();
    ASSERT_TRUE(reached) << r.exitCode << " " << r.err << run.Log();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(readFile(run.dir.file("status/ERROR.drovaki")), "1");
    EXPECT_TRUE(run.LoggedText("ALARM", c.line)) << run.Log();
    for (const char* made : {"scene.pool", "log.pool", "out/cplx", "out/mask"}) {
      EXPECT_EQ(fileExists(run.dir.file(made)), c.there_before) << made;
    }
    EXPECT_EQ(DirectoryNames(run.dir.file("out")).size(), c.there_before ? 2u : 0u);
  }
}

// A signal while a raster is written leaves no temporary beside its target:
// the run is stopped as the temporary appears (a raster of 32 MB takes far
// longer to fill than the stop to arrive), then ended. The directory was
// there before and stays, empty; the pools the run made go.
TEST_F(Drovaki, SignalWhileARasterIsWrittenLeavesNoTemporary) {
  SAFE_PRODUCT large = product;
  large.bursts = 1;
  large.lines_per_burst = 4000;
  large.samples = 2000;
  const std::string name = SafeProductName(large);
  bool stopped_on_temporary = false;
  // A run that outran the stop (the temporary renamed before it) is tried
  // again; three in a row would need a machine stalled for the whole fill.
  for (int attempt = 0; attempt < 3 && !stopped_on_temporary; ++attempt) {
    IMPORT_RUN run;
    ASSERT_TRUE(WriteSafeProduct(run.dir.file("P.SAFE"), large));
    run.DefaultPcf(name);
    run.Set("write_to_mask", "false");
    const std::string cplx = run.dir.file("out/cplx");
    ASSERT_EQ(mkdir(cplx.c_str(), 0777), 0);
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, cplx.c_str(), IN_CREATE), 0);
    RunResult r;
    std::thread go([&] { r = run.Start(); });
    pid_t pid = 0;
    pollfd ready = {watch, POLLIN, 0};
    if (poll(&ready, 1, 60000) == 1) {
      const std::string pid_file = run.dir.file("current_process.pid");
      pid = fileExists(pid_file) ? std::atoi(readFile(pid_file).c_str()) : 0;
      if (pid > 0) kill(pid, SIGSTOP);
    }
    const std::vector<std::string> at_stop = DirectoryNames(cplx);
    stopped_on_temporary = pid > 0 && at_stop.size() == 1 && at_stop[0].compare(0, 4, ".b_1") == 0;
    if (pid > 0) {
      kill(pid, SIGTERM);
      kill(pid, SIGCONT);
    }
    go.join();
    close(watch);
    ASSERT_GT(pid, 0) << r.exitCode << " " << r.err << run.Log();
    if (!stopped_on_temporary) continue;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(run.LoggedText("ALARM", "got fatal signal 15: software termination signal from kill"));
    EXPECT_TRUE(DirectoryNames(cplx).empty());
    EXPECT_FALSE(fileExists(run.dir.file("scene.pool")));
    EXPECT_FALSE(fileExists(run.dir.file("log.pool")));
  }
  EXPECT_TRUE(stopped_on_temporary);
}

// Refusals before any output file: the texts, the error end, and no raster,
// mask, pool or output directory left.
TEST_F(Drovaki, RefusalsBeforeAnyOutput) {
  typedef std::function<void(SAFE_PRODUCT&)> PRODUCT_EDIT;
  // The run, the annotation and the calibration file.
  typedef std::function<void(IMPORT_RUN&, const std::string&, const std::string&)> FILE_EDIT;
  struct CASE {
    const char* what;
    PRODUCT_EDIT product;
    FILE_EDIT files;
    const char* failure;
  };
  auto annotation = [](const char* element, const char* text, int occurrence = 1) {
    return FILE_EDIT([=](IMPORT_RUN&, const std::string& a, const std::string&) {
      ASSERT_TRUE(ReplaceElementText(a, element, text, occurrence)) << element;
    });
  };
  const CASE cases[] = {
      {"SRFout /", nullptr, [](IMPORT_RUN& r, const std::string&, const std::string&) { r.Set("SRFout", "/"); },
       "bad value for key SRFout in PCF"},
      {"L1B_product before SRFout", nullptr,
       [](IMPORT_RUN& r, const std::string&, const std::string&) {
         r.Set("L1B_product", "//");
         r.Set("SRFout", "");
       },
       "bad value for key product_name in PCF"},
      {"maskout empty", nullptr, [](IMPORT_RUN& r, const std::string&, const std::string&) { r.Set("maskout", ""); },
       "bad value for key maskout in PCF"},
      // The scene pool takes the orbit interpolation as it is; the orbit
      // model of every later program reads only its own names.
      {"orbit_interpolation HERMITE", nullptr,
       [](IMPORT_RUN& r, const std::string&, const std::string&) { r.Set("orbit_interpolation", "HERMITE"); },
       "bad value for key orbit_interpolation in PCF: HERMITE"},
      {"orbit_interpolation LAGRANGE", nullptr,
       [](IMPORT_RUN& r, const std::string&, const std::string&) { r.Set("orbit_interpolation", "LAGRANGE"); },
       "bad value for key orbit_interpolation in PCF: LAGRANGE"},
      {"orbit_interpolation cubic_9x", nullptr,
       [](IMPORT_RUN& r, const std::string&, const std::string&) { r.Set("orbit_interpolation", "cubic_9x"); },
       "bad value for key orbit_interpolation in PCF: cubic_9x"},
      {"orbit_interpolation hermites", nullptr,
       [](IMPORT_RUN& r, const std::string&, const std::string&) { r.Set("orbit_interpolation", "hermites"); },
       "bad value for key orbit_interpolation in PCF: hermites"},
      {"orbit_interpolation empty", nullptr,
       [](IMPORT_RUN& r, const std::string&, const std::string&) { r.Set("orbit_interpolation", ""); },
       "bad value for key orbit_interpolation in PCF: "},
      // The counts of the value as the orbit model reads them: a window
      // of no point is refused when the orbit is built, a Hermite window
      // of one point cannot reach between the vectors, Everett takes only
      // even orders.
      {"orbit_interpolation localhermite_0_0", nullptr,
       [](IMPORT_RUN& r, const std::string&, const std::string&) { r.Set("orbit_interpolation", "localhermite_0_0"); },
       "bad value for key orbit_interpolation in PCF: localhermite_0_0 (support point count 0, localhermite needs at "
       "least 2)"},
      {"orbit_interpolation localhermite_0_1", nullptr,
       [](IMPORT_RUN& r, const std::string&, const std::string&) { r.Set("orbit_interpolation", "localhermite_0_1"); },
       "bad value for key orbit_interpolation in PCF: localhermite_0_1 (support point count 1, localhermite needs at "
       "least 2)"},
      {"orbit_interpolation localpolynom_4_0", nullptr,
       [](IMPORT_RUN& r, const std::string&, const std::string&) { r.Set("orbit_interpolation", "localpolynom_4_0"); },
       "bad value for key orbit_interpolation in PCF: localpolynom_4_0 (support point count 0, localpolynom needs at "
       "least 2)"},
      {"orbit_interpolation localpolyfit_4_x", nullptr,
       [](IMPORT_RUN& r, const std::string&, const std::string&) { r.Set("orbit_interpolation", "localpolyfit_4_x"); },
       "bad value for key orbit_interpolation in PCF: localpolyfit_4_x (support point count 0, localpolyfit needs at "
       "least 2)"},
      // A window of one point is a constant: the orbit has no velocity.
      {"orbit_interpolation localchebyshev_2_1", nullptr,
       [](IMPORT_RUN& r, const std::string&, const std::string&) {
         r.Set("orbit_interpolation", "localchebyshev_2_1");
       },
       "bad value for key orbit_interpolation in PCF: localchebyshev_2_1 (support point count 1, localchebyshev needs "
       "at least 2)"},
      {"orbit_interpolation everett_3", nullptr,
       [](IMPORT_RUN& r, const std::string&, const std::string&) { r.Set("orbit_interpolation", "everett_3"); },
       "bad value for key orbit_interpolation in PCF: everett_3 (fit order 3, everett needs an even one)"},
      {"orbit_interpolation polyfit_3000000000", nullptr,
       [](IMPORT_RUN& r, const std::string&, const std::string&) {
         r.Set("orbit_interpolation", "polyfit_3000000000");
       },
       "bad value for key orbit_interpolation in PCF: polyfit_3000000000 (fit order -1294967296, polyfit needs one "
       "of at least 1)"},
      {"leap second", [](SAFE_PRODUCT& p) { p.leap_second = true; }, nullptr,
       "Leap second occurred in the data take (unsupported)."},
      {"version 3.3.1", [](SAFE_PRODUCT& p) { p.software_version = "3.3.1"; }, nullptr,
       "STRING2FLOAT_8: failed converting"},
      {"five corners", [](SAFE_PRODUCT& p) { p.corners = {{1, 45}, {2, 45}, {2, 46}, {1, 46}, {1.5, 46.5}}; },
       nullptr, "bad gx:LatLonQuad in map_overlay.kml footprint"},
      // Found by fuzzing: the centre of these overflowed its float in a
      // floating-point trap.
      {"corner beyond the longitudes", [](SAFE_PRODUCT& p) { p.corners = {{1, 45}, {2, 45}, {2, 46}, {-3e39, 46}}; },
       nullptr, "bad lon,lat pair in map_overlay.kml footprint"},
      {"corner beyond the latitudes", [](SAFE_PRODUCT& p) { p.corners = {{1, 45}, {2, 45}, {2, 1e39}, {1, 46}}; },
       nullptr, "bad lon,lat pair in map_overlay.kml footprint"},
      {"corner of 361 degrees", [](SAFE_PRODUCT& p) { p.corners = {{1, 45}, {361, 45}, {2, 46}, {1, 46}}; }, nullptr,
       "bad lon,lat pair in map_overlay.kml footprint"},
      {"comment-only AUX_POE", [](SAFE_PRODUCT& p) { p.aux_poe_in_comment = true; }, nullptr,
       "error searching nodes when looking for indexed elements"},
      {"prf not a number", nullptr, annotation("prf", "nan"), "bad prf_acquisition"},
      {"range window coefficient not a number", nullptr, annotation("windowCoefficient", "NaN"),
       "bad range_hamming_coeff"},
      {"look bandwidth not a number", nullptr, annotation("lookBandwidth", "nan", 2),
       "lookBandwidth_az != totalBandwidth_az"},
      {"ANX time not a number", nullptr, annotation("azimuthAnxTime", "nan", 2), "empty burst/azimuthAnxTime"},
      {"DC t0 not a number", nullptr, annotation("t0", "nan", 5), "invalid dcTau0"},
      {"mode XX", nullptr, annotation("mode", "XX"), "unsupported imaging mode (must be IW or EW or S1...S6 or WV)"},
      {"lines per burst", nullptr, annotation("numberOfLines", "119"), "invalid linesPerBurst"},
      {"polarisation hh", nullptr, annotation("polarisation", "hh"), "problem reading parameter polarisation"},
      {"dcMethod Predefined", nullptr, annotation("dcMethod", "Predefined", 2),
       "Don't know what to do with dcMethod=\"Predefined\" in annotation XML."},
      {"betaNought differs", nullptr,
       [](IMPORT_RUN&, const std::string&, const std::string& calibration) {
         ASSERT_TRUE(ReplaceInFile(calibration, "2.369867e+02 2.369867e+02", "2.369867e+02 2.369868e+02"));
       },
       "different values of betaNought in calibration file"},
      // Found by fuzzing: the square of these ended the run in a
      // floating-point trap (overflow; division by zero).
      {"betaNought too large", nullptr,
       [](IMPORT_RUN&, const std::string&, const std::string& calibration) {
         ASSERT_TRUE(ReplaceInFile(calibration, "2.369867e+02", "2.369867e+202"));
       },
       "Can't calculate calibration constant (betaNought out of range)"},
      {"betaNought too small", nullptr,
       [](IMPORT_RUN&, const std::string&, const std::string& calibration) {
         ASSERT_TRUE(ReplaceInFile(calibration, "2.369867e+02", "2.369867e-202"));
       },
       "Can't calculate calibration constant (betaNought out of range)"},
      {"sample format 3", [](SAFE_PRODUCT& p) { p.sample_format = 3; }, nullptr,
       "Error: Bad TIFFTAG_SAMPLEFORMAT (should be: 5 for short complex = SAR ras_type 97 | 1 for unsigned short = SAR "
       "ras_type 91)"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    SAFE_PRODUCT p;
    if (c.product) c.product(p);
    IMPORT_RUN run;
    ASSERT_TRUE(WriteSafeProduct(run.dir.file("P.SAFE"), p));
    const std::string name = SafeProductName(p);
    run.DefaultPcf(name);
    if (c.files) {
      c.files(run, run.dir.file("P.SAFE/annotation/" + name + ".xml"),
              run.dir.file("P.SAFE/annotation/calibration/calibration-" + name + ".xml"));
    }
    run.ExpectErrorEnd(run.Start(), c.failure);
    // Neither the pools nor the output directories the run made stay.
    for (const char* made : {"out/cplx", "out/mask", "scene.pool", "log.pool"}) {
      EXPECT_FALSE(fileExists(run.dir.file(made))) << made;
    }
  }
}


// A number of the annotation replaced by one beyond its range: refused
// where it is read, naming the element and the value, instead of a
// floating-point trap in the arithmetic after it (the first nine cases
// ended the import with signal 8).
TEST_F(Drovaki, AnnotationNumbersOutOfRangeAreRefused) {
  struct CASE {
    const char* element;
    int occurrence;
    const char* text;
    const char* failure;
  };
  const CASE cases[] = {
      {"slantRangeTime", 1, "1e300", "invalid slantRangeTime (slantRangeTime = 1e+300, not within 1e-06 .. 1 s)"},
      // Doppler estimates follow the 4 FM records' t0.
      {"t0", 5, "1e300", "invalid dcTau0 (dcEstimate[1]/t0 = 1e+300, not within 1e-06 .. 1 s)"},
      {"x", 1, "1e300", "invalid orbit state vector (orbit[1]/position/x = 1e+300, not within -1e+08 .. 1e+08 m)"},
      {"z", 1, "inf", "invalid orbit state vector (orbit[1]/position/z = inf, not within -1e+08 .. 1e+08 m)"},
      {"dataDcPolynomial", 1, "-1.8 inf -3.3e6",
       "invalid dataDcPolynomial coefficient (dcEstimate[1]/dataDcPolynomial = inf, not within -1e+30 .. 1e+30)"},
      {"azimuthFmRatePolynomial", 1, "-2320 inf -7.9e7",
       "invalid azimuthFmRatePolynomial coefficient (azimuthFmRate[1]/azimuthFmRatePolynomial = inf, not within "
       "-1e+30 .. 1e+30)"},
      {"rangeSamplingRate", 1, "1e-300",
       "invalid rangeSamplingRate (rangeSamplingRate = 1e-300, not within 1000 .. 1e+12 Hz)"},
      {"radarFrequency", 1, "1e-300", "bad radarFrequency (radarFrequency = 1e-300, not within 1e+06 .. 1e+12 Hz)"},
      {"windowCoefficient", 1, "1e300",
       "bad range_hamming_coeff (rangeProcessing/windowCoefficient = 1e+300, not within 0 .. 1)"},
      // The neighbours: the other numbers of the same readers.
      {"windowCoefficient", 2, "1.5",
       "bad azimuth_hamming_coeff (azimuthProcessing/windowCoefficient = 1.5, not within 0 .. 1)"},
      {"geometryDcPolynomial", 2, "1e300 0 0",
       "invalid geometryDcPolynomial coefficient (dcEstimate[2]/geometryDcPolynomial = 1e+300, not within -1e+30 .. "
       "1e+30)"},
      {"t0", 2, "1e300", "invalid fmTau0 (azimuthFmRate[2]/t0 = 1e+300, not within 1e-06 .. 1 s)"},
      {"x", 2, "1e300",
       "invalid orbit state vector (orbit[1]/velocity/x = 1e+300, not within -100000 .. 100000 m/s)"},
      {"y", 3, "-inf", "invalid orbit state vector (orbit[2]/position/y = -inf, not within -1e+08 .. 1e+08 m)"},
      {"time", 1, "2021-04-12T00:00:00.000000",
       "invalid orbit state vector (orbit[1]/time = 2021-04-12T00:00:00.000000, more than 86400 s from the "
       "ascendingNodeTime)"},
      {"productLastLineUtcTime", 1, "2021-04-03T00:00:00.000000",
       "invalid productLastLineUtcTime (productLastLineUtcTime = 2021-04-03T00:00:00.000000, more than 86400 s from "
       "the ascendingNodeTime)"},
      {"sensingTime", 2, "2020-04-01T05:26:24.209990",
       "empty burst/sensingTime (burst[2]/sensingTime = 2020-04-01T05:26:24.209990, more than 86400 s from the "
       "ascendingNodeTime)"},
      {"azimuthAnxTime", 1, "1e300",
       "empty burst/azimuthAnxTime (burst[1]/azimuthAnxTime = 1e+300, not within 0 .. 86400 s)"},
      {"azimuthTimeInterval", 1, "1e-310",
       "bad azimuthTimeInterval (azimuthTimeInterval = 1e-310, not within 1e-06 .. 10 s)"},
      {"rangePixelSpacing", 1, "1e300",
       "bad ssc_pixel_spacing_range (rangePixelSpacing) (rangePixelSpacing = 1e+300, not within 0.001 .. 100000 m)"},
      {"processingBandwidth", 1, "1e-310",
       "bad processingBandwidth_rg (rangeProcessing/processingBandwidth = 1e-310, not within 1 .. 1e+12 Hz)"},
      {"samplingFrequencyAfterDecimation", 1, "1e300",
       "invalid samplingFrequencyAfterDecimation (samplingFrequencyAfterDecimation = 1e+300, not within 1000 .. "
       "1e+12 Hz)"},
      {"prf", 1, "1e300", "bad prf_acquisition (prf = 1e+300, not within 1 .. 1e+06 Hz)"},
      {"azimuthSteeringRate", 1, "1e300",
       "bad azimuthSteeringRate_radps (azimuthSteeringRate = 1e+300, not within 0 .. 1000 deg/s)"},
      {"height", 1, "1e308",
       "bad geolocationGridPoint height (geolocationGridPoint[1]/height = 1e+308, not within -100000 .. 100000 m)"},
      // Beyond a float, the XML layer refuses it before.
      {"incidenceAngleMidSwath", 1, "91", "bad inc_angle_center (incidenceAngleMidSwath = 91, not within 0 .. 90 deg)"},
      {"ellipsoidSemiMajorAxis", 1, "inf",
       "bad ellipsoidSemiMajorAxis (ellipsoidSemiMajorAxis = inf, not within 100000 .. 1e+08 m)"},
      {"processorScalingFactor", 1, "inf", "bad processorScalingFactor (processorScalingFactor = inf, not finite)"},
      {"processorScalingFactor", 1, "nan", "bad processorScalingFactor (processorScalingFactor = nan, not finite)"},
      {"height", 2, "nan",
       "bad geolocationGridPoint height (geolocationGridPoint[2]/height = nan, not within -100000 .. 100000 m)"},
      {"phaseCoefficients", 1, "0 693.5 1e308 0",
       "bad replicaInformation/referenceReplica/phaseCoefficients (phaseCoefficients[3] = 1e+308, not within -1e+20 "
       ".. 1e+20)"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.element) + " " + c.text);
    IMPORT_RUN run;
    ASSERT_TRUE(WriteSafeProduct(run.dir.file("P.SAFE"), product));
    run.DefaultPcf(SafeProductName(product));
    ASSERT_TRUE(ReplaceElementText(run.dir.file("P.SAFE/annotation/" + SafeProductName(product) + ".xml"), c.element,
                                   c.text, c.occurrence));
    RunResult r = run.Start();
    // A fatal signal leaves the log where the run started it.
    ASSERT_TRUE(fileExists(run.dir.file("log.drovaki"))) << r.exitCode << " " << r.err;
    run.ExpectErrorEnd(r, c.failure);
    EXPECT_TRUE(DirectoryNames(run.dir.file("out/cplx")).empty());
  }

  // A Doppler estimate's time beyond the product's day; a product that
  // runs across midnight stays within it.
  IMPORT_RUN late;
  ASSERT_TRUE(WriteSafeProduct(late.dir.file("P.SAFE"), product));
  late.DefaultPcf(SafeProductName(product));
  const std::string annotation = late.dir.file("P.SAFE/annotation/" + SafeProductName(product) + ".xml");
  std::string text = readFile(annotation);
  const std::size_t dc_time = text.find("<azimuthTime>", text.find("<dcEstimate>")) + 13;
  text.replace(dc_time, 26, "2021-04-03T05:26:24.209990");
  testsupport::writeFile(annotation, text);
  late.ExpectErrorEnd(late.Start(),
                      "invalid dcEstimate/azimuthTime (dcEstimate[1]/azimuthTime = 2021-04-03T05:26:24.209990, more "
                      "than 86400 s from the ascendingNodeTime)");

  // Below software version 2.4 the FM rates are read one coefficient each.
  SAFE_PRODUCT old = product;
  old.software_version = "002.36";
  IMPORT_RUN older;
  ASSERT_TRUE(WriteSafeProduct(older.dir.file("P.SAFE"), old));
  older.DefaultPcf(SafeProductName(old));
  ASSERT_TRUE(ReplaceElementText(older.dir.file("P.SAFE/annotation/" + SafeProductName(old) + ".xml"), "c1", "-inf", 2));
  older.ExpectErrorEnd(older.Start(), "invalid azimuthFmRate coefficient (azimuthFmRate[2]/c1 = -inf, not within "
                                      "-1e+30 .. 1e+30)");

  SAFE_PRODUCT midnight = product;
  midnight.anx_time_us = 86400000000LL - 2188572167LL + 60000000LL;  // first line one minute after midnight
  IMPORT_RUN across;
  ASSERT_TRUE(WriteSafeProduct(across.dir.file("P.SAFE"), midnight));
  across.DefaultPcf(SafeProductName(midnight));
  across.ExpectNormalEnd(across.Start());
  EXPECT_EQ(SCENE_POOL(across.dir.file("scene.pool")).Text("first_az_time_utc_xml").substr(0, 10), "2021-04-02");
}

}  // namespace
