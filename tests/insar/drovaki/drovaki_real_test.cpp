// drovaki on the real Sentinel-1B IW product beside the repository
// (../shared/data/sentinel1/, read only): its manifest, annotation,
// calibration and measurement files are linked into a product directory
// with a map overlay written from the manifest footprint (the reduced
// product has none). IW1 VH is imported with rasters and masks, IW2 VH into
// the pool only; the pools agree with what xmllint --xpath reads from the
// same files. Skipped where the product is absent.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "real_product.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::RunResult;

namespace {

const char* const kIw1 = kRealIw1;
const char* const kIw2 = kRealIw2;
std::string ProductPath() { return RealProductPath(); }

// A size mismatch ends only this helper, through ASSERT, and the caller goes on with its next
// check. The tolerance scales with the expected value: 7e6 allows 7e-8, while an expected 0 allows
// nothing and must match exactly. Two empty lists pass, so a caller that needs data has to check
// the count itself.
void ExpectRelative(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    // Relative 1e-14: times as milliseconds and microseconds in seconds
    // differ from a plain division by a unit in the last place.
    EXPECT_NEAR(got[i], want[i], std::fabs(want[i]) * 1e-14) << what << " " << i;
  }
}

// Both tests of a swath and the merge test share one linked product directory, made once for the
// suite, and each run writes to a directory of its own. A null work_ is the sign that no product
// could be linked.
class RealProduct : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    work_ = new testsupport::TempDir();
    if (!LinkRealProduct(work_->file("P.SAFE"))) {
      delete work_;
      work_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete work_;
    work_ = nullptr;
  }
  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running, so the bodies and Annotation can
    // dereference work_ without a check of their own.
    if (work_ == nullptr) GTEST_SKIP() << "no product at " << ProductPath() << " (or no xmllint)";
    global_log.SetScreenLevel(NO_MESSAGE);
  }

  // A run on one swath in a directory of its own, the product linked.
  void Prepare(IMPORT_RUN& run, const char* swath) {
    // The link points at the shared directory, which has to outlive the run; work_ is deleted only
    // after the last test of the suite.
    ASSERT_EQ(symlink(work_->file("P.SAFE").c_str(), run.dir.file("P.SAFE").c_str()), 0);
    run.DefaultPcf(swath);
  }
  static std::string Annotation(const char* swath) { return work_->file("P.SAFE/annotation/") + swath + ".xml"; }

  // The scene pool against the annotation, calibration and manifest values.
  void ExpectPoolValues(SCENE_POOL& pool, const char* swath) {
    const std::string a = Annotation(swath);
    // Times are subtracted as whole microseconds and divided by 1e6 only afterwards, so the
    // difference itself carries no rounding. Dividing each absolute time first would lose digits
    // to the large common part.
    const long long anx = Microseconds(XPathText(a, "/product/imageAnnotation/imageInformation/ascendingNodeTime"));
    auto relative = [&](const std::vector<std::string>& times) {
      std::vector<double> seconds;
      for (const std::string& t : times) seconds.push_back((Microseconds(t) - anx) / 1e6);
      return seconds;
    };
    const std::string orbit = "/product/generalAnnotation/orbitList/orbit/";
    // The fixed count guards the comparisons below: an XPath that matched nothing would give an
    // empty list, which an equally empty pool entry would satisfy.
    ASSERT_EQ(XPath(a, orbit + "time/text()").size(), 17u);
    ExpectRelative(pool.Doubles("state_vectors_time"), relative(XPath(a, orbit + "time/text()")), "orbit times");
    // Pool keys and XML paths are paired by index, so the two arrays must keep the same order.
    const char* const keys[] = {"state_vectors_x", "state_vectors_y", "state_vectors_z",
                                "state_vectors_vx", "state_vectors_vy", "state_vectors_vz"};
    const char* const parts[] = {"position/x", "position/y", "position/z", "velocity/x", "velocity/y", "velocity/z"};
    for (int k = 0; k < 6; ++k) {
      ExpectRelative(pool.Doubles(keys[k]), Numbers(XPath(a, orbit + parts[k] + "/text()")), keys[k]);
    }

    const std::string burst = "/product/swathTiming/burstList/burst/";
    // These values are already seconds from the ascending node and go in as they stand, whereas
    // sensingTime below is an absolute time and needs the conversion by relative().
    const std::vector<double> anx_times = Numbers(XPath(a, burst + "azimuthAnxTime/text()"));
    ExpectRelative(pool.Doubles("first_az_time_burst"), anx_times, "burst ANX times");
    ExpectRelative(pool.Doubles("first_raw_az_time_burst"), relative(XPath(a, burst + "sensingTime/text()")),
                   "burst sensing times");
    const double dt = XPathNumber(a, "/product/imageAnnotation/imageInformation/azimuthTimeInterval");
    std::vector<int> offsets;
    // Adding 0.5 before the cast rounds to the nearest line, which holds because the times do not
    // fall below the first one. A quotient of 1341.7 becomes 1342.2 and then 1342; the first burst
    // gives 0.
    for (double t : anx_times) offsets.push_back(static_cast<int>((t - anx_times[0]) / dt + 0.5));
    EXPECT_EQ(pool.Ints("azimuth_burst_offset"), offsets);
    const int lines = std::atoi(XPathText(a, "/product/swathTiming/linesPerBurst").c_str());
    EXPECT_EQ(pool.Ints("n_lines_burst"), std::vector<int>(anx_times.size(), lines));
    // The last burst starts at its offset and runs its full length, so overlapping lines count
    // once. Two bursts of 1501 lines at offsets 0 and 1342 give 2843, not 3002.
    EXPECT_EQ(pool.Int("n_lines"), offsets.back() + lines);
    EXPECT_EQ(pool.Int("n_samples"), std::atoi(XPathText(a, "/product/swathTiming/samplesPerBurst").c_str()));
    // One name per burst is expected even from the run that writes no rasters, since both swaths
    // go through this check.
    EXPECT_EQ(pool.Texts("burst_file_names").size(), anx_times.size());

    const std::string dc = "/product/dopplerCentroid/dcEstimateList/dcEstimate/";
    ExpectRelative(pool.Doubles("fdc_poly_az_time"), relative(XPath(a, dc + "azimuthTime/text()")), "DC times");
    ExpectRelative(pool.Doubles("fdc_poly_rg_ref_time"), Numbers(XPath(a, dc + "t0/text()")), "DC t0");
    const std::vector<std::string> data = XPath(a, dc + "dataDcPolynomial/text()"),
                                   geometry = XPath(a, dc + "geometryDcPolynomial/text()");
    auto data_rows = pool.Matrix("fdc_poly_coeff"), geometry_rows = pool.Matrix("fdc_geom_poly_coeff");
    // The row count is asserted before the loop because the loop indexes data_rows by the
    // positions of the XML list.
    ASSERT_EQ(data_rows.size(), data.size());
    for (std::size_t k = 0; k < data.size(); ++k) {
      ExpectRelative(data_rows[k], Split(data[k]), "dataDcPolynomial");
      ExpectRelative(geometry_rows[k], Split(geometry[k]), "geometryDcPolynomial");
    }
    const std::string fm = "/product/generalAnnotation/azimuthFmRateList/azimuthFmRate/";
    ExpectRelative(pool.Doubles("annot_fm_rate_poly_az_time"), relative(XPath(a, fm + "azimuthTime/text()")),
                   "FM times");
    ExpectRelative(pool.Doubles("annot_fm_rate_poly_rg_ref_time"), Numbers(XPath(a, fm + "t0/text()")), "FM t0");
    const std::vector<std::string> rates = XPath(a, fm + "azimuthFmRatePolynomial/text()");
    auto rate_rows = pool.Matrix("annot_fm_rate_poly_coeff");
    ASSERT_EQ(rate_rows.size(), rates.size());
    for (std::size_t k = 0; k < rates.size(); ++k) ExpectRelative(rate_rows[k], Split(rates[k]), "FM rates");

    const std::string swath_parameters =
        "/product/imageAnnotation/processingInformation/swathProcParamsList/swathProcParams/";
    // The expected prf is the reciprocal of the azimuth line interval, while prf_acquisition is
    // the value of the downlink information; the two must not be swapped. The calibration constant
    // is the inverse square of a literal, about 1.7805e-5, and is not read from the XML here.
    const struct {
      const char* key;
      double value;
    } scalars[] = {
        {"prf", 1 / dt},
        {"prf_acquisition", XPathNumber(a, "/product/generalAnnotation/downlinkInformationList/downlinkInformation/prf")},
        {"range_sampling_frequency", XPathNumber(a, "/product/generalAnnotation/productInformation/rangeSamplingRate")},
        {"radar_frequency", XPathNumber(a, "/product/generalAnnotation/productInformation/radarFrequency")},
        {"raw_az_bandwidth", XPathNumber(a, swath_parameters + "azimuthProcessing/totalBandwidth")},
        {"az_bandwidth", XPathNumber(a, swath_parameters + "azimuthProcessing/processingBandwidth")},
        {"range_bandwidth", XPathNumber(a, swath_parameters + "rangeProcessing/processingBandwidth")},
        {"first_rg_time", XPathNumber(a, "/product/imageAnnotation/imageInformation/slantRangeTime")},
        {"calibration_constant", 1 / (236.9867 * 236.9867)},
    };
    for (const auto& s : scalars) ExpectRelative({pool.Double(s.key)}, {s.value}, s.key);

    const std::string m = work_->file("P.SAFE/manifest.safe");
    // Matching by local-name() avoids having to register the manifest's namespace prefixes for the
    // XPath query. The outer parentheses make [1] pick the first match of the whole expression,
    // not the first under each parent.
    const std::string processing =
        "(//metadataObject[@ID='processing']/metadataWrap/xmlData/*[local-name()='processing']/"
        "*[local-name()='resource']/*[local-name()='processing'])[1]";
    EXPECT_EQ(pool.Text("processing_facility"), XPathText(m, processing + "/*[local-name()='facility']/@name"));
    EXPECT_EQ(pool.Text("processing_system"),
              XPathText(m, processing + "/*[local-name()='facility']/*[local-name()='software']/@name"));
    EXPECT_EQ(pool.Text("processing_time"), XPathText(m, processing + "/@stop") + "Z");
    // Unlike the XPath comparisons, these literals do not depend on the reading of the XML, so
    // they also catch a query and an import that go wrong in the same way. They tie the test to
    // this one product.
    EXPECT_EQ(pool.Text("processing_facility"), "Copernicus S1 Core Ground Segment - TLS");
    EXPECT_EQ(pool.Text("satellite_id"), "SEN-1B");
    EXPECT_EQ(pool.Text("swath"), XPathText(a, "/product/adsHeader/swath"));
    EXPECT_EQ(pool.Text("polarisation"), "VH");
    EXPECT_EQ(pool.Text("orbit_direction"), "D");
    EXPECT_EQ(pool.Int("orbit_number"), 26269);
    const std::string image = "/product/imageAnnotation/imageInformation/";
    EXPECT_EQ(pool.Text("acquisition_time"), XPathText(a, image + "productFirstLineUtcTime") + "Z");
    EXPECT_EQ(pool.Text("first_az_time_utc_xml"), XPathText(a, image + "productFirstLineUtcTime") + "Z");
    EXPECT_EQ(pool.Text("last_az_time_utc"), XPathText(a, image + "productLastLineUtcTime") + "Z");
    EXPECT_EQ(pool.Text("orbit_reference_time_utc"), XPathText(a, image + "ascendingNodeTime") + "Z");
    ExpectRelative({pool.Double("first_az_time")}, {anx_times[0]}, "first_az_time");
  }

  static testsupport::TempDir* work_;
};

testsupport::TempDir* RealProduct::work_ = nullptr;

// A whole row of a raster file at its place, without reading the file.
std::string RasterRow(const std::string& path, std::uint32_t width, int line) {
  std::string row(static_cast<std::size_t>(width) * 4, '\0');
  const int fd = open(path.c_str(), O_RDONLY);
  // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
  // returns a string. After a failed open the row is returned filled with zeros.
  EXPECT_GE(fd, 0) << path;
  if (fd >= 0) {
    EXPECT_EQ(pread(fd, &row[0], row.size(), 32 + static_cast<off_t>(line) * row.size()),
              static_cast<ssize_t>(row.size()));
    close(fd);
  }
  return row;
}

TEST_F(RealProduct, Iw1WithRastersAndMasks) {
  IMPORT_RUN run;
  Prepare(run, kIw1);
  run.ExpectNormalEnd(run.Start());
  EXPECT_TRUE(run.LoggedText("INFO ", "detected tagging style of manifest.safe: <safe:processing>"));
  EXPECT_TRUE(run.LoggedText("INFO ",
                             "/xfdu:XFDU/metadataSection/metadataObject[21]/metadataWrap/xmlData/safe:processing/"
                             "safe:resource/safe:processing/@stop=01-APR-2021/06:56:44.000000"));
  EXPECT_TRUE(run.LoggedText("WARN ", "processingBandwidth_rg != totalBandwidth_rg"));
  SCENE_POOL pool(run.dir.file("scene.pool"));
  ExpectPoolValues(pool, kIw1);

  const std::string a = Annotation(kIw1);
  const std::string burst = "/product/swathTiming/burstList/burst/";
  const std::vector<std::string> first = XPath(a, burst + "firstValidSample/text()"),
                                 last = XPath(a, burst + "lastValidSample/text()");
  ASSERT_EQ(first.size(), 9u);
  // Its GeoTIFF tags are unknown to plain libtiff: no warnings of them.
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = TIFFOpen((ProductPath() + "measurement/" + kIw1 + ".tiff").c_str(), "r");
  ASSERT_NE(tif, nullptr);
  // Each sample takes 4 bytes, and the buffer must hold a full scanline because libtiff writes the
  // whole of it.
  std::string scanline(21632 * 4, '\0');
  for (int b = 0; b < 9; ++b) {
    SCOPED_TRACE("burst " + std::to_string(b + 1));
    const std::string raster = run.dir.file("out/cplx/b_" + std::to_string(b + 1));
    struct stat s;
    ASSERT_EQ(stat(raster.c_str(), &s), 0);
    EXPECT_EQ(s.st_size, 32 + 1501LL * 21632 * 4);
    {
      std::string bytes(32, '\0');
      const int fd = open(raster.c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(pread(fd, &bytes[0], 32, 0), 32);
      close(fd);
      std::uint32_t h[8];
      // The header is eight 32-bit words in network byte order. Copying them out avoids an
      // unaligned read through a cast pointer, and ntohl makes the comparisons independent of the
      // host's byte order.
      std::memcpy(h, bytes.data(), 32);
      EXPECT_EQ(ntohl(h[1]), 21632u);
      EXPECT_EQ(ntohl(h[2]), 1501u);
      EXPECT_EQ(ntohl(h[3]), 32u);
      EXPECT_EQ(ntohl(h[5]), 97u);
    }
    // The first and the last line of the burst as libtiff reads them.
    for (int line : {0, 1500}) {
      ASSERT_EQ(TIFFReadScanline(tif, &scanline[0], static_cast<std::uint32_t>(b * 1501 + line), 0), 1);
      EXPECT_TRUE(RasterRow(raster, 21632, line) == scanline) << "line " << line;
    }
    // The mask is the valid-sample list, line by line.
    RASTER mask = ReadRaster(run.dir.file("out/mask/m_" + std::to_string(b + 1)));
    ASSERT_EQ(mask.width, 21632u);
    ASSERT_EQ(mask.height, 1501u);
    EXPECT_EQ(mask.type, 1u);
    const std::vector<double> f = Split(first[b]), t = Split(last[b]);
    ASSERT_EQ(f.size(), 1501u);
    for (int l = 0; l < 1501; ++l) {
      const char* row = mask.Row(l);
      for (int x = 0; x < 21632; ++x) {
        // Both ends are inclusive, and a negative entry marks a line without valid samples. First
        // 500 and last 21000 give 20501 ones; a line with -1 must be all zeros.
        const int want = f[l] >= 0 && t[l] >= 0 && x >= f[l] && x <= t[l] ? 1 : 0;
        if (row[x] != want) {
          ADD_FAILURE() << "mask line " << l << " sample " << x;
          // Setting l past the end stops the outer loop too, so a bad mask reports its first wrong
          // sample and not up to 32 million failures.
          l = 1501;
          break;
        }
      }
    }
  }
  TIFFClose(tif);
}

TEST_F(RealProduct, Iw2PoolOnlyAndItsRigorousFailure) {
  IMPORT_RUN run;
  Prepare(run, kIw2);
  run.Set("write_to_cplx", "false");
  run.Set("write_to_mask", "false");
  run.ExpectNormalEnd(run.Start());
  EXPECT_TRUE(DirectoryNames(run.dir.file("out/cplx")).empty());
  EXPECT_TRUE(run.LoggedText("WARN ", "processingBandwidth_rg != totalBandwidth_rg"));
  SCENE_POOL pool(run.dir.file("scene.pool"));
  ExpectPoolValues(pool, kIw2);
  EXPECT_EQ(pool.Indexed("focussed_doppler_centroid_of_burst_stop_far_rng").second.size(), 10u);

  // Same swath and settings but for rigorous_aborting: the condition that the run above only logs
  // as a warning must now end the run with an error.
  IMPORT_RUN strict;
  Prepare(strict, kIw2);
  strict.Set("write_to_cplx", "false");
  strict.Set("write_to_mask", "false");
  strict.Set("rigorous_aborting", "true");
  strict.ExpectErrorEnd(strict.Start(), "processingBandwidth_rg != totalBandwidth_rg");
}

// The merged mask's lines are those of a computation from the burst times
// that xmllint reads: each overlap cut in its middle, on the microsecond.
TEST_F(RealProduct, MergedBurstLinesFromTheBurstTimes) {
  const std::string a = Annotation(kIw1);
  std::vector<long long> t;
  for (const std::string& text : XPath(a, "/product/swathTiming/burstList/burst/azimuthTime/text()")) {
    t.push_back(Microseconds(text));
  }
  const double dt = XPathNumber(a, "/product/imageAnnotation/imageInformation/azimuthTimeInterval");
  const int L = 1501, N = static_cast<int>(t.size());
  std::vector<long long> middle;
  for (int k = 0; k + 1 < N; ++k) {
    // The shift is half the gap between one burst's end and the next one's start, negative when
    // they overlap. With 2.702 s between starts, 1501 lines and dt 0.002 it is (2.702 - 3.002) / 2
    // = -0.15 s, putting the cut 150000 microseconds after the next start. floor is needed for
    // negative values: -149999.5 must give -150000, where a cast gives -149999.
    const double overlap_shift = ((t[k + 1] - t[k]) / 1e6 - L * dt) * 0.5;
    middle.push_back(t[k + 1] - static_cast<long long>(std::floor(overlap_shift * 1e6 + 0.5)));
  }
  std::vector<int> sources;
  for (int l = 0; l < N; ++l) {
    const int start = l == 0 ? 0 : static_cast<int>(l * L + (middle[l - 1] - t[l]) / 1e6 / dt - 1.0 + 0.5);
    const int stop = l == N - 1 ? N * L : static_cast<int>(l * L + (middle[l] - t[l]) / 1e6 / dt - 1.0 + 0.5);
    for (int s = start; s < stop; ++s) sources.push_back(s);
  }

  IMPORT_RUN run;
  Prepare(run, kIw1);
  run.Set("separate_bursts", "false");
  run.Set("merge_bursts", "true");
  run.Set("write_to_cplx", "false");
  run.Set("write_to_pool", "false");
  run.ExpectNormalEnd(run.Start());
  RASTER mask = ReadRaster(run.dir.file("out/mask/m_1"));
  // The height has to match first, since the loop below reads one mask row for every entry of
  // sources.
  ASSERT_EQ(mask.height, sources.size());
  const std::string burst = "/product/swathTiming/burstList/burst/";
  const std::vector<std::string> first = XPath(a, burst + "firstValidSample/text()"),
                                 last = XPath(a, burst + "lastValidSample/text()");
  std::vector<std::vector<double>> f, e;
  for (int b = 0; b < N; ++b) {
    f.push_back(Split(first[b]));
    e.push_back(Split(last[b]));
  }
  for (std::size_t l = 0; l < sources.size(); ++l) {
    const int b = sources[l] / L, k = sources[l] % L;
    const char* row = mask.Row(static_cast<int>(l));
    int ones = 0;
    for (int x = 0; x < 21632; ++x) ones += row[x];
    // The count alone would accept a run of ones shifted by a sample; the checks of both end
    // samples below catch that. They are made only for lines with valid samples, as a negative
    // entry would index before the row.
    const int want = f[b][k] >= 0 && e[b][k] >= 0 ? static_cast<int>(e[b][k] - f[b][k] + 1) : 0;
    ASSERT_EQ(ones, want) << "merged line " << l << " from " << sources[l];
    if (want > 0) {
      ASSERT_EQ(row[static_cast<int>(f[b][k])], 1);
      ASSERT_EQ(row[static_cast<int>(e[b][k])], 1);
    }
  }
}

}  // namespace
