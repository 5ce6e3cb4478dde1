// KernelType and MappingFormatType from texts and pools, and the kernel
// tables of RESAMPLE_KERNEL against their closed forms and properties.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "base/pool/parameter_pool_rwc.h"
#include "insar/resample/mapping.h"
#include "insar/resample/resample_kernel.h"
#include "support/test_support.h"

using BASIC::TYPES::ERROR_ENUM_BASE_INVALID_VALUE;

namespace {

const double kPi = 3.141592653589793;

// The log of a block, read back.
class LOG_CAPTURE {
public:
  // Sends what the code under test logs, down to TRACE, to a file in the temporary directory. The
  // name "test" given here is the one that appears in the expected lines as "WARN  : test : ...".
  LOG_CAPTURE() { global_log.Open(dir.file("log").c_str(), "test", NO_MESSAGE, TRACE); }
  // The destructor body runs before the member dir is destroyed, so the global log has left the
  // file by the time its directory goes, and later tests do not inherit it.
  ~LOG_CAPTURE() { global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE); }
  std::vector<std::string> Lines() const { return testsupport::lines(testsupport::readFile(dir.file("log"))); }
  // Compares whole lines, so level, padding and program name must match to the character. The file
  // is read afresh at each call and thus includes what was logged since the last one.
  int Count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : Lines()) n += l == line;
    return n;
  }

private:
  testsupport::TempDir dir;
};

template <class E>
int IdOf(const std::string& text) {
  E value;
  value.SetByName(STRING(text.c_str()));
  return value.id;
}

// Returns the refused text, the class name and the valid names joined by '|', so that one string
// comparison checks all three. An accepted text comes back as "accepted as <id>", which shows in
// the failure message what it was taken for; other exceptions pass through.
template <class E>
std::string Refusal(const std::string& text) {
  E value;
  try {
    value.SetByName(STRING(text.c_str()));
  } catch (const ERROR_ENUM_BASE_INVALID_VALUE& e) {
    return std::string(e.rejected_text.data) + "|" + e.class_name.data + "|" + e.valid_names.data;
  }
  return "accepted as " + std::to_string(value.id);
}

// Case does not matter, blanks and hyphens count as underscores, and a name is also found inside a
// longer text.
TEST(KernelType, NamesAndLongTexts) {
  struct CASE {
    const char* text;
    int id;
  } cases[] = {{"cubic_convolution", 1},
               {"CUBIC_CONVOLUTION", 1},
               {"cubic-convolution", 1},
               {"cubic convolution", 1},
               {"kernel: Cubic_Convolution please", 1},
               {"Cubic convolution", 1},
               {"truncated_sinc_no_weight", 2},
               {"Truncated Sinc.", 2},
               {"truncated sinc kaiser weight", 3},  // through the names
               {"Truncated Sinc with Kaiser weight", 3}};  // through the long texts
  for (const CASE& c : cases) EXPECT_EQ(IdOf<KernelType>(c.text), c.id) << c.text;
}

TEST(KernelType, RefusalsNameTheValidNames) {
  // The class name is the mangled type name, its length before it (KernelType has 10 letters), so
  // renaming the class changes this text. The blank after the last name belongs to the message.
  const std::string tail = "|10KernelType|Valid values are: 'cubic_convolution' 'truncated_sinc_no_weight' "
                           "'truncated_sinc_kaiser_weight' ";
  // The first word alone, the long text without its full stop, nothing,
  // separators only, the marker.
  for (const char* text : {"cubic", "Truncated Sinc", "", " -_- ", "-"})
    EXPECT_EQ(Refusal<KernelType>(text), text + tail) << text;
}

TEST(KernelType, GetNameForms) {
  EXPECT_STREQ(KernelType(2).GetName(1).data, "Truncated Sinc.");
  EXPECT_STREQ(KernelType(2).GetName(2).data, "truncated_sinc_no_weight");
  EXPECT_STREQ(KernelType(3).GetName(1).data, "Truncated Sinc with Kaiser weight");
  // Ids 0 and 4 are the markers on either side of the three real kernels; both read "-", a text
  // that SetByName refuses.
  EXPECT_STREQ(KernelType(0).GetName(1).data, "-");
  EXPECT_STREQ(KernelType(4).GetName(1).data, "-");
  // An id out of range is clamped to the nearer marker: 9 becomes 4, -1 becomes 0.
  EXPECT_EQ(KernelType(9).id, 4);
  EXPECT_EQ(KernelType(-1).id, 0);
}

TEST(KernelType, PoolReadAndWrite) {
  global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE);
  testsupport::TempDir dir;
  const std::string path = dir.file("insar.pool");
  {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(path.c_str());
    // The pool may hold the long text as well as the name; both are read through the same matching
    // as SetByName.
    pool.Change_STR("kernel_type", STRING("Truncated Sinc with Kaiser weight"));
    pool.Change_STR("ifg_kernel_type", STRING("cubic_convolution"));
    pool.Commit();
  }
  {
    PARAMETER_POOL pool(path.c_str());
    KernelType plain, prefixed;
    plain.ReadFromParameterPool(pool, STRING(""));
    // The prefix "ifg" leads to the key "ifg_kernel_type", the underscore being added by the read;
    // an empty prefix gives the bare key.
    prefixed.ReadFromParameterPool(pool, STRING("ifg"));
    EXPECT_EQ(plain.id, 3);
    EXPECT_EQ(prefixed.id, 1);
  }
  {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(path.c_str());
    // Replaces the long text stored above under the same key; what is written is the name, form 2
    // of GetName, not the long text.
    KernelType(2).WriteToParameterPool(pool, STRING(""));
    MappingFormatType(2).WriteToParameterPool(pool, STRING(""));
    pool.Commit();
  }
  PARAMETER_POOL pool(path.c_str());
  STRING kernel, mapping;
  pool.Read_STR("kernel_type", kernel);
  pool.Read_STR("mapping_format", mapping);
  EXPECT_STREQ(kernel.data, "truncated_sinc_no_weight");
  EXPECT_STREQ(mapping.data, "polynomial");
}

TEST(MappingFormatType, NamesLongTextsAndRefusals) {
  struct CASE {
    const char* text;
    int id;
  } cases[] = {{"matrix", 1},        {"MATRIX", 1},       {"Mapping matrix", 1},     {"mapping-matrix", 1},
               {"Mapping_Matrix", 1}, {"polynomial", 2},  {"Mapping polynomial", 2}, {"POLYNOMIAL", 2}};
  for (const CASE& c : cases) EXPECT_EQ(IdOf<MappingFormatType>(c.text), c.id) << c.text;
  const std::string tail = "|17MappingFormatType|Valid values are: 'matrix' 'polynomial' ";
  // Shortened names are refused: the whole name must stand in the text, not the text in the name.
  for (const char* text : {"poly", "matr", ""}) EXPECT_EQ(Refusal<MappingFormatType>(text), text + tail) << text;
  EXPECT_STREQ(MappingFormatType(1).GetName(1).data, "Mapping matrix");
  EXPECT_STREQ(MappingFormatType(2).GetName(1).data, "Mapping polynomial");
  EXPECT_STREQ(MappingFormatType(2).GetName(2).data, "polynomial");
}

RESAMPLE_KERNEL Kernel(int id, int length, int raster, float weight) {
  RESAMPLE_KERNEL kernel;
  kernel.Init(KernelType(id), length, raster, weight);
  return kernel;
}

// Distance of tap j of table f from the wanted position.
double Distance(const RESAMPLE_KERNEL& k, int f, int j) {
  // Tap length / 2 - 1 is the sample at or just before the position. For length 6, raster 16 and
  // table 8, taps 2 and 3 lie at -0.5 and +0.5. The cast keeps f / raster from being cut to 0 by
  // integer division.
  return j - (k.length / 2 - 1) - static_cast<double>(f) / k.raster;
}

// The cubic kernel has 6 points whatever is asked, longer or shorter, while the sincs only have a
// minimum of 6. A weight given to a kernel that uses none becomes 0 without a warning.
TEST(ResampleKernel, AdjustmentsAndTheirWarnings) {
  struct CASE {
    int id, length;
    float weight;
    int expected_length;
    float expected_weight;
    const char* warning;  // null: none
  } cases[] = {
      {1, 4, 0, 6, 0, "Cubic convolution kernel by default with 6 points. Length is reset to 6"},
      {1, 8, 3, 6, 0, "Cubic convolution kernel by default with 6 points. Length is reset to 6"},
      {1, 6, 3, 6, 0, nullptr},
      {2, 5, 1, 6, 0, "Truncated sinc must at least have 6 points. Length is reset to 6"},
      {2, 12, 1, 12, 0, nullptr},
      {3, 5, 2, 6, 2, "Truncated sinc with kaiser weight must at least have 6 points. Length is reset to 6"},
      {3, 16, -2, 16, 0, "Kaiser weight must be a non-negative number. Reset to zero (i.e. no weight)"},
      {3, 16, std::nanf(""), 16, 0, "Kaiser weight must be a non-negative number. Reset to zero (i.e. no weight)"},
  };
  for (const CASE& c : cases) {
    // A new capture for each case, made before the kernel, so that the counts below concern this
    // case alone.
    LOG_CAPTURE log;
    const RESAMPLE_KERNEL k = Kernel(c.id, c.length, 16, c.weight);
    EXPECT_EQ(k.length, c.expected_length) << c.id << " " << c.length;
    EXPECT_EQ(k.weight, c.expected_weight) << c.id << " " << c.length;
    EXPECT_EQ(k.length_f, static_cast<float>(c.expected_length));
    EXPECT_EQ(k.raster, 16);
    ASSERT_EQ(k.tables.GetSize(), 16);
    EXPECT_EQ(k.tables.data[15].GetSize(), c.expected_length);
    if (c.warning) {
      EXPECT_EQ(log.Count("WARN  : test : " + std::string(c.warning)), 1) << c.warning;
    } else {
      EXPECT_TRUE(log.Lines().empty());
    }
  }
}

TEST(ResampleKernel, NoTablesWithoutRaster) {
  // A raster of 0 or below is no error: Init returns normally and leaves the tables empty.
  EXPECT_EQ(Kernel(1, 6, 0, 0).tables.GetSize(), 0);
  EXPECT_EQ(Kernel(3, 16, -3, 2).tables.GetSize(), 0);
}

TEST(ResampleKernel, RefusesMarkersAndOverflowingKaiserWeights) {
  EXPECT_THROW(Kernel(0, 6, 16, 0), ERROR_UNHANDLED_CASE);
  EXPECT_THROW(Kernel(4, 6, 16, 0), ERROR_UNHANDLED_CASE);
  // The weight is finite and not negative, so it is not reset to zero with a warning like -2 or
  // NaN; it ends in an exception.
  EXPECT_THROW(Kernel(3, 16, 16, 1e13f), ERROR_PARAMETER);
}

// Keys' six-point kernel interpolates (1 at the sample, 0 at the others)
// and reproduces polynomials up to degree 3: every table's weights sum to
// 1 and their moments of orders 1 to 3 vanish. Six products of terms up to
// 27: the sums hold to 1e-13.
TEST(ResampleKernel, CubicConvolutionReproducesCubics) {
  const RESAMPLE_KERNEL k = Kernel(1, 6, 16, 0);
  const double* t0 = k.Table(0);
  for (int j = 0; j < 6; ++j) EXPECT_NEAR(t0[j], j == 2 ? 1.0 : 0.0, 1e-15) << j;
  for (int f = 0; f < 16; ++f)
    for (int order = 0; order <= 3; ++order) {
      double moment = 0;
      // std::pow(0, 0) is 1, so order 0 sums all the weights, including that of a tap at distance
      // 0.
      for (int j = 0; j < 6; ++j) moment += k.Table(f)[j] * std::pow(Distance(k, f, j), order);
      EXPECT_NEAR(moment, order == 0 ? 1.0 : 0.0, 1e-13) << "table " << f << " order " << order;
    }
}

TEST(ResampleKernel, TruncatedSinc) {
  const RESAMPLE_KERNEL k = Kernel(2, 12, 16, 0);
  for (int j = 0; j < 12; ++j) EXPECT_NEAR(k.Table(0)[j], j == 5 ? 1.0 : 0.0, 1e-15) << j;
  for (int f = 0; f < 16; ++f)
    for (int j = 0; j < 12; ++j) {
      const double h = Distance(k, f, j);
      // The distance is exactly 0 only for table 0 at tap 5, as sixteenths are exact in binary;
      // there the quotient would be 0 / 0.
      const double sinc = h == 0 ? 1.0 : std::sin(kPi * h) / (kPi * h);
      EXPECT_NEAR(k.Table(f)[j], sinc, 1e-15) << f << " " << j;
    }
}

// Against the standard library's I0: the kernel's series of twelve terms
// leaves out (z^2 / 4)^12 / (12!)^2 and beyond, at z = 2 pi (beta 2) below
// 5e-8 of I0; below beta 1 far less.
TEST(ResampleKernel, KaiserWeightedSinc) {
  for (float beta : {0.0f, 1.0f, 2.0f}) {
    const RESAMPLE_KERNEL k = Kernel(3, 16, 64, beta);
    for (int f = 0; f < 64; ++f)
      for (int j = 0; j < 16; ++j) {
        // x is the distance in window lengths, and the window ends at |x| = 0.5. Table 0, tap 15
        // lies there: h = 15 - 7 = 8, the root is 0 and the window 1 / I0(pi beta). With beta 0
        // the window is 1 throughout, leaving the plain sinc.
        const double h = Distance(k, f, j), x = h / 16;
        const double sinc = h == 0 ? 1.0 : std::sin(kPi * h) / (kPi * h);
        const double window = std::cyl_bessel_i(0.0, kPi * beta * std::sqrt(std::fmax(0.0, 1 - 4 * x * x))) /
                              std::cyl_bessel_i(0.0, kPi * beta);
        EXPECT_NEAR(k.Table(f)[j], sinc * window, 1e-7) << beta << " " << f << " " << j;
      }
  }
  // The bound is relative: I0(2 pi) is about 87, so the series may be off by some 4e-6 here.
  EXPECT_NEAR(KaiserBessel(2 * kPi), std::cyl_bessel_i(0.0, 2 * kPi), 5e-8 * std::cyl_bessel_i(0.0, 2 * kPi));
}

// Length 7: the last tap of the tables below the half fraction lies
// beyond half the length; it gets weight 0 and a warning each.
TEST(ResampleKernel, OddKaiserLengthDropsTheTapBeyondTheWindow) {
  LOG_CAPTURE log;
  const RESAMPLE_KERNEL k = Kernel(3, 7, 16, 2);
  for (int f = 0; f < 16; ++f) {
    // Tap 2 is the centre (7 / 2 - 1), so tap 6 lies at 4 - f / 16 against a half length of 3.5.
    // Table 7 gives 3.5625, outside; table 8 gives exactly 3.5, which still counts as inside.
    if (f < 8) {
      EXPECT_EQ(k.Table(f)[6], 0.0) << f;
    } else {
      EXPECT_NE(k.Table(f)[6], 0.0) << f;
    }
  }
  int warnings = 0;
  // rfind from position 0 only tests the start of the line; the rest of the message is left open.
  for (const std::string& line : log.Lines()) warnings += line.rfind("WARN  : test : This should not execute actually ", 0) == 0;
  EXPECT_EQ(warnings, 8);
}

}  // namespace
