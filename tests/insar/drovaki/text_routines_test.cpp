// The import's text and number routines and the sizing of its registry.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/types/log_capture.h"
#include "insar/drovaki/annotation_values.h"
#include "insar/drovaki/data_registry.h"
#include "insar/drovaki/text_routines.h"
#include "support/fp_traps.h"

namespace {

// Checks conversions between values and text, list splitting, registry sizing and the annotation
// range check. Each test gets a fresh global registry, because the value-to-text routines take
// their number format and precision from it; tearing it down keeps one test's settings out of the
// next. Refusals arrive as thrown C strings, which small wrappers turn into comparable texts,
// while warnings and notices are read from a captured log.
class TextRoutines : public ::testing::Test {
protected:
  void SetUp() override {
    global_log.SetScreenLevel(NO_MESSAGE);
    CreateDataRegistry(nullptr);
  }
  void TearDown() override { DestroyDataRegistry(); }
};

// An empty result means the conversion threw nothing. Only C-string throws are caught; an
// exception of another type escapes and fails the test.
std::string Failure(double (*convert)(const STRING&), const char* text) {
  try {
    convert(STRING(text));
  } catch (const char* failure) {
    return failure;
  }
  return "";
}

std::string IntFailure(const char* text) {
  try {
    STRING2INT_4(STRING(text));
  } catch (const char* failure) {
    return failure;
  }
  return "";
}

TEST_F(TextRoutines, ValuesAsTexts) {
  const double tenth = 0.1;
  EXPECT_STREQ(ValueText(tenth).data, "0.1");
  // The default format keeps six significant digits, not six decimals: 5.343035814454385e-03
  // becomes 0.00534304.
  EXPECT_STREQ(ValueText(5.343035814454385e-03).data, "0.00534304");
  EXPECT_STREQ(ValueText(1.5f).data, "1.5");
  EXPECT_STREQ(ValueText(-12).data, "-12");
  EXPECT_STREQ(ValueText(STRING("text")).data, "text");
  EXPECT_STREQ(ValueText(UNIVERSAL_TIME("2021-04-01T05:26:24.209990")).data, "01-APR-2021/05:26:24.209990");
  // The format is read from the registry at each call, so the same 0.1 changes its text without
  // any other setup: 1 gives fixed notation, 2 scientific.
  dataRegistry->floatFormat = 1;
  EXPECT_STREQ(ValueText(tenth).data, "0.100000");
  dataRegistry->floatFormat = 2;
  EXPECT_STREQ(ValueText(tenth).data, "1.000000e-01");

  LogCapture log;
  dataRegistry->floatFormat = 0;
  // A requested precision of 40 is replaced by 6, while 36 below is accepted. The request is
  // stored in the registry and so outlives the call.
  int request = 40;
  EXPECT_STREQ(toSTRING(&tenth, &request).data, "0.1");
  EXPECT_EQ(dataRegistry->precision, 6);
  request = 36;
  toSTRING(&tenth, &request);
  EXPECT_EQ(dataRegistry->precision, 36);
  EXPECT_EQ(LevelTexts(log.Lines(), "INFO "),
            (std::vector<std::string>{"setting ps precision to: 6", "setting ps precision to: 36"}));
}

TEST_F(TextRoutines, StrictNumbers) {
  EXPECT_EQ(STRING2FLOAT_8(STRING("1.5e3")), 1500.0);
  EXPECT_EQ(STRING2FLOAT_8(STRING(" 003.31")), 3.31);
  EXPECT_EQ(STRING2FLOAT_8(STRING("")), 0.0);
  EXPECT_EQ(STRING2INT_4(STRING("-12")), -12);
  LogCapture log;
  FpTraps traps;  // "1e999" overflows: refused, not trapped
  // Trailing blanks are refused, although the leading blank of " 003.31" above is accepted.
  for (const char* text : {"1.5 ", "3.3.1", "1e999", "x"}) {
    EXPECT_EQ(Failure(STRING2FLOAT_8, text), "STRING2FLOAT_8: failed converting") << text;
  }
  // 3000000000 is a well-formed integer but exceeds the 32-bit maximum of 2147483647.
  for (const char* text : {"12.0", "3000000000", ""}) {
    if (*text == '\0') {
      EXPECT_EQ(IntFailure(text), "") << "the empty text is 0";
    } else {
      EXPECT_EQ(IntFailure(text), "STRING2INT_4: failed converting (bad input)") << text;
    }
  }
  const std::vector<std::string> warnings = LevelTexts(log.Lines(), "WARN ");
  // Four refused floats and two refused integers give six warnings; the empty text adds none.
  // Index 1 is therefore "3.3.1" and index 4 is "12.0".
  ASSERT_EQ(warnings.size(), 6u);
  EXPECT_EQ(warnings[1], "could not convert string \"3.3.1\" to FLOAT_8");
  EXPECT_EQ(warnings[4], "could not convert string \"12.0\" to INT_8");
  // Runs of mixed white space count as one separator, and blanks at either end yield no empty
  // items.
  ARRAY<STRING> items = SplitList(STRING(" 1\t2\n\v3\f 4\r"));
  ASSERT_EQ(items.GetSize(), 4);
  EXPECT_STREQ(items[3].data, "4");
}

// Lists sized from the counts; matrices kept while their size holds.
TEST_F(TextRoutines, RegistrySizing) {
  DATA_REGISTRY& r = *dataRegistry;
  // In this mode the burst time lists stay empty despite a burst count of 1; switching to "IW"
  // below gives the ANX list its one entry.
  r.mode = "S2";
  r.burstCount = 1;
  r.linesPerBurst = 5;
  r.dcEstimateCount = 2;
  r.dataDcPolynomialCount = 3;
  r.geometryDcPolynomialCount = 3;
  r.azimuthFmRateCount = 4;
  r.orbitCount = 3;
  r.outputBurstCount = 1;
  r.AllocateArrays();
  EXPECT_EQ(r.burstAzimuthTime.GetSize(), 0);
  EXPECT_EQ(r.burstAzimuthAnxTime.GetSize(), 0);
  EXPECT_EQ(r.burstSensingTime_s.GetSize(), 0);
  EXPECT_EQ(r.firstRangeTimeBurst.GetSize(), 1);
  EXPECT_EQ(r.azimuth_burst_offset.GetSize(), 1);
  EXPECT_EQ(r.azimuth_burst_offset[0], 0);
  EXPECT_EQ(r.firstValidSample.Height(), 1);
  EXPECT_EQ(r.firstValidSample.Width(), 5);
  // The width stays 3 although the count is 4: the count sets only the number of rows.
  EXPECT_EQ(r.azimuthFmRate_coeffs.Width(), 3);
  EXPECT_EQ(r.azimuthFmRate_coeffs.Height(), 4);
  // Marks the last of the 2 x 3 coefficients, so that a reallocation would show as a lost value.
  r.dataDcPolynomial_coeffs.data[5] = 42;
  r.imageFileNames[0] = "kept";
  r.AllocateArrays();
  EXPECT_EQ(r.dataDcPolynomial_coeffs.data[5], 42);
  EXPECT_STREQ(r.imageFileNames[0].data, "kept");
  // Widening the rows from 3 to 4 forces a new matrix, whose zeroed elements no longer hold the
  // 42.
  r.dataDcPolynomialCount = 4;
  r.mode = "IW";
  r.AllocateArrays();
  EXPECT_EQ(r.dataDcPolynomial_coeffs.Width(), 4);
  EXPECT_EQ(r.dataDcPolynomial_coeffs.data[5], 0);
  EXPECT_EQ(r.burstAzimuthAnxTime.GetSize(), 1);
}

}  // namespace

// The range check of the annotation's numbers as every reader calls it:
// bounds inclusive, NaN and the infinities outside without a trap, and
// "not finite" for kFinite also when the caller is another file than the
// check's own.
TEST_F(TextRoutines, AnnotationRangeCheck) {
  auto failure = [](double value, const VALUE_RANGE& range) -> std::string {
    try {
      CheckRange(value, range, "bad x", "x[1]");
    } catch (const char* text) {
      return text;
    }
    return "";
  };
  // An ordered comparison with NaN raises the invalid-operation exception, so a plain bounds test
  // could stop the program once that is trapped.
  FpTraps traps;
  EXPECT_EQ(failure(1e-6, value_range::kRangeTime), "");
  EXPECT_EQ(failure(1.0, value_range::kRangeTime), "");
  // The offending value is printed with more than six significant digits; otherwise it would read
  // as 1 and seem to lie within the bounds.
  EXPECT_EQ(failure(1.0000001, value_range::kRangeTime), "bad x (x[1] = 1.0000001, not within 1e-06 .. 1 s)");
  EXPECT_EQ(failure(std::nan(""), value_range::kRangeTime), "bad x (x[1] = nan, not within 1e-06 .. 1 s)");
  EXPECT_EQ(failure(-HUGE_VAL, value_range::kPosition), "bad x (x[1] = -inf, not within -1e+08 .. 1e+08 m)");
  // The lowest finite double still passes, so this range rejects only NaN and the infinities.
  EXPECT_EQ(failure(-1.7976931348623157e308, value_range::kFinite), "");
  EXPECT_EQ(failure(HUGE_VAL, value_range::kFinite), "bad x (x[1] = inf, not finite)");
  EXPECT_EQ(failure(std::nan(""), value_range::kFinite), "bad x (x[1] = nan, not finite)");
}
