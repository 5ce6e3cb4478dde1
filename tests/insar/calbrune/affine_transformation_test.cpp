/*
 * Checks the affine model that maps range and azimuth times of one image to those of another: its
 * inversion, its reset to the unit model, its validity flag and its printed form. The cases start
 * from a helper that fills a model with distinct reference times. The results are compared field
 * by field, and the log texts, captured around each call, line by line. The flag is the caller's
 * to set from the result of the initialization check, and an inverse depends on the flag of its
 * source.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/types/log_capture.h"
#include "insar/calbrune/affine_transformation.h"

namespace {

const std::string kDashes(69, '-');

// The four reference times all differ, so an inverse that failed to exchange them, or mixed range
// with azimuth, would show.
AFFINE_TRANSFORMATION Model(double a11, double a12, double a21, double a22, double s_r = 0, double s_a = 0) {
  AFFINE_TRANSFORMATION m;
  m.coef_range_range = a11;
  m.coef_range_azimuth = a12;
  m.coef_azimuth_range = a21;
  m.coef_azimuth_azimuth = a22;
  m.shift_range = s_r;
  m.shift_azimuth = s_a;
  m.t_r0 = 5e-3;
  m.t_a0 = 1000;
  m.t_R0 = 5.1e-3;
  m.t_A0 = 1002;
  // CheckInitialization returns 1 for finite numbers and 0 after a reset, and leaves valid alone,
  // so it is set here.
  m.valid = m.CheckInitialization() == 1;
  return m;
}

// What Print logs for the unit model: the reference times are zero too, not only the shifts.
const std::vector<std::string> kUnitPrint = {
    "\t(t_R - 0.000000) = 1.000000 * (t_r - 0.000000) + 0.000000 * (t_a - 0.000000) + 0.000000",
    "\t(t_A - 0.000000) = 0.000000 * (t_r - 0.000000) + 1.000000 * (t_a - 0.000000) + 0.000000",
};

}  // namespace

TEST(AffineTransformation, InversesOfGoodModels) {
  struct Case {
    const char* name;
    AFFINE_TRANSFORMATION model;
    double a11, a12, a21, a22, s_r, s_a;
  };
  const Case cases[] = {
      // The identity inverts to itself, the reference times exchanged.
      {"identity", Model(1, 0, 0, 1), 1, 0, 0, 1, 0, 0},
      {"shift", Model(1, 0, 0, 1, 2e-9, 0.5), 1, 0, 0, 1, -2e-9, -0.5},
      {"scale", Model(2, 0, 0, 0.5), 0.5, 0, 0, 2, 0, 0},
      // det = 2 x 1 - 0.5 x 1 = 1.5: [[1, -0.5], [-1, 2]] / 1.5, and the
      // shifts -(A^-1 s).
      {"cross", Model(2, 0.5, 1, 1, 3, -3), 1 / 1.5, -0.5 / 1.5, -1 / 1.5, 2 / 1.5, -(3 + 1.5) / 1.5,
       -(-3 - 6) / 1.5},
  };
  for (const Case& c : cases) {
    LogCapture log;
    // An invalid source would make the inverse invalid as well, so this stops before a misleading
    // failure below.
    ASSERT_TRUE(c.model.valid) << c.name;
    const AFFINE_TRANSFORMATION inverse = c.model.Inverse();
    EXPECT_TRUE(inverse.valid) << c.name;
    // One or two roundings of a quotient: 1e-15 relative.
    EXPECT_NEAR(inverse.coef_range_range, c.a11, 1e-15) << c.name;
    EXPECT_NEAR(inverse.coef_range_azimuth, c.a12, 1e-15) << c.name;
    EXPECT_NEAR(inverse.coef_azimuth_range, c.a21, 1e-15) << c.name;
    EXPECT_NEAR(inverse.coef_azimuth_azimuth, c.a22, 1e-15) << c.name;
    // The tolerance grows with the shift: for the cross case s_a = 9 / 1.5 = 6, which allows
    // 7e-15.
    EXPECT_NEAR(inverse.shift_range, c.s_r, 1e-15 * (1 + std::fabs(c.s_r))) << c.name;
    EXPECT_NEAR(inverse.shift_azimuth, c.s_a, 1e-15 * (1 + std::fabs(c.s_a))) << c.name;
    // The times are exchanged, not computed, hence exact equality: t_r0 of the inverse is the
    // source's t_R0.
    EXPECT_EQ(inverse.t_r0, 5.1e-3);
    EXPECT_EQ(inverse.t_a0, 1002);
    EXPECT_EQ(inverse.t_R0, 5e-3);
    EXPECT_EQ(inverse.t_A0, 1000);
    EXPECT_TRUE(LevelTexts(log.Lines(), "WARN ").empty()) << c.name;
  }
}

// The determinant is compared with its sign: the mirror has 1 x -1 = -1 and is refused although
// its magnitude is 1. The singular case gives 1 x 4 - 2 x 2 = 0.
TEST(AffineTransformation, SmallDeterminantsGiveTheUnitModel) {
  struct Case {
    const char* name;
    AFFINE_TRANSFORMATION model;
    // The determinant as the warning prints it, with six decimals.
    const char* det;
  };
  const Case cases[] = {
      {"det 0.001", Model(0.001, 0, 0, 1), "0.001000"},
      {"mirror", Model(1, 0, 0, -1), "-1.000000"},
      {"singular", Model(1, 2, 2, 4), "0.000000"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    const AFFINE_TRANSFORMATION inverse = c.model.Inverse();
    EXPECT_FALSE(inverse.valid) << c.name;
    EXPECT_EQ(inverse.coef_range_range, 1);
    EXPECT_EQ(inverse.coef_azimuth_azimuth, 1);
    EXPECT_EQ(inverse.coef_range_azimuth, 0);
    // A refused inversion drops the reference times instead of exchanging them.
    EXPECT_EQ(inverse.t_R0, 0);
    const std::vector<std::string> expected = {
        "",
        kDashes,
        kDashes,
        std::string("WARNING: Initialization of INVERSE AFFINE_TRANSFORMATION is not correct. Determinant is too "
                    "small: ") +
            c.det,
        "WARNING: The INVERSE AFFINE_TRANSFORMATION has been set by default to unit value.",
        kDashes,
        kDashes,
        "",
    };
    EXPECT_EQ(LevelTexts(log.Lines(), "WARN "), expected) << c.name;
  }
}

TEST(AffineTransformation, NonFiniteNumbersAreReportedAndReset) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // One field at a time is spoiled: NaN at even indices, minus infinity at odd ones.
  for (int field = 0; field < 10; ++field) {
    AFFINE_TRANSFORMATION m = Model(1, 0, 0, 1);
    double* numbers[] = {&m.coef_range_range, &m.coef_range_azimuth, &m.shift_range, &m.coef_azimuth_range,
                         &m.coef_azimuth_azimuth, &m.shift_azimuth, &m.t_r0, &m.t_a0, &m.t_R0, &m.t_A0};
    *numbers[field] = field % 2 == 0 ? nan : -inf;
    // Opened after the model is built, so that only the lines of the check below are compared.
    LogCapture log;
    EXPECT_EQ(m.CheckInitialization(), 0) << field;
    EXPECT_TRUE(m.valid) << "the owner sets valid";
    EXPECT_EQ(m.coef_range_range, 1);
    EXPECT_EQ(m.t_A0, 0);
    EXPECT_EQ(m.t_r0, 0);
    const std::vector<std::string> lines = log.Lines();
    const std::vector<std::string> warnings = {
        "",
        kDashes,
        kDashes,
        "WARNING: Initialization of AFFINE_TRANSFORMATION is not correct. Initialization values:",
        "WARNING: The AFFINE_TRANSFORMATION has been set by default to unit value.",
        kDashes,
        kDashes,
        "",
    };
    EXPECT_EQ(LevelTexts(lines, "WARN "), warnings) << field;
    // Four lines: the first two print the model with its bad number, the last two the unit model
    // after the reset.
    const std::vector<std::string> info = LevelTexts(lines, "INFO ");
    ASSERT_EQ(info.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(info.begin() + 2, info.end()), kUnitPrint);
    // Index 8 is t_R0, an even index and therefore NaN; it stands on the left of the range line,
    // the other values being those of Model.
    if (field == 8) {
      EXPECT_EQ(info[0], "\t(t_R - nan) = 1.000000 * (t_r - 0.005000) + 0.000000 * (t_a - 1000.000000) + 0.000000");
    }
  }
}

TEST(AffineTransformation, AnInvalidSourceGivesAnInvalidInverse) {
  AFFINE_TRANSFORMATION m = Model(1, 0, 0, 1, 1, 1);
  // The numbers stay finite with determinant 1, so only the flag can make the inverse invalid; the
  // shifts are still inverted, 1 to -1.
  m.valid = false;
  const AFFINE_TRANSFORMATION inverse = m.Inverse();
  EXPECT_FALSE(inverse.valid);
  EXPECT_EQ(inverse.shift_range, -1);
}

TEST(AffineTransformation, PrintsTwoLines) {
  // 1e-7 and 2e-9 vanish in six decimals, and the negative coefficient keeps its sign after the
  // plus.
  AFFINE_TRANSFORMATION m = Model(1.5, -0.25, 1e-7, 1, 2e-9, 0.5);
  LogCapture log;
  m.Print();
  const std::vector<std::string> expected = {
      "\t(t_R - 0.005100) = 1.500000 * (t_r - 0.005000) + -0.250000 * (t_a - 1000.000000) + 0.000000",
      "\t(t_A - 1002.000000) = 0.000000 * (t_r - 0.005000) + 1.000000 * (t_a - 1000.000000) + 0.500000",
  };
  EXPECT_EQ(LevelTexts(log.Lines(), "INFO "), expected);
}
