// The sample writer SavePolynomial and the sample table of the log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/types/errors.h"
#include "orbit_test_support.h"
#include "support/test_support.h"

namespace {

using testsupport::readFile;
using testsupport::TempDir;

// y = x in every component at 0, 0.5, 1 and 1.5 s: the polynomial through
// them is y = x exactly.
SampleTable Ramp(int components) {
  SampleTable table;
  table.seconds = {0.0, 0.5, 1.0, 1.5};
  table.values.assign(components, table.seconds);
  table.velocities.assign(components, std::vector<double>(4, 1.0));
  return table;
}

// The eleven times are sums of steps of 0.1: the last falls short of 1
// (lines from Python's "%.15e" of the same sums).
TEST(SavePolynomial, CurveAndSupportPointsByteForByte) {
  TempDir dir;
  OrbitHolder orbit;
  MakeOrbit(orbit, 4, 0, 4, 5, Ramp(3));
  const std::string path = dir.file("curve.txt");
  testsupport::writeFile(path, "old contents that must go\n");
  orbit->SavePolynomial(path.c_str(), 1, 11, 0.0, 1.0);
  EXPECT_EQ(readFile(path),
            "0.000000000000000e+00\t0.000000000000000e+00\n"
            "1.000000000000000e-01\t1.000000000000000e-01\n"
            "2.000000000000000e-01\t2.000000000000000e-01\n"
            "3.000000000000000e-01\t3.000000000000000e-01\n"
            "4.000000000000000e-01\t4.000000000000000e-01\n"
            "5.000000000000000e-01\t5.000000000000000e-01\n"
            "6.000000000000000e-01\t6.000000000000000e-01\n"
            "7.000000000000000e-01\t7.000000000000000e-01\n"
            "7.999999999999999e-01\t7.999999999999999e-01\n"
            "8.999999999999999e-01\t8.999999999999999e-01\n"
            "9.999999999999999e-01\t9.999999999999999e-01\n");
  // Samples on both ends of the window belong to it; 1.5 s does not.
  EXPECT_EQ(readFile(path + ".pkt"),
            "0.000000000000000e+00\t0.000000000000000e+00\n"
            "5.000000000000000e-01\t5.000000000000000e-01\n"
            "1.000000000000000e+00\t1.000000000000000e+00\n");
}

TEST(SavePolynomial, CountsAndWindows) {
  TempDir dir;
  OrbitHolder orbit;
  MakeOrbit(orbit, 4, 0, 4, 5, Ramp(3));
  const std::string path = dir.file("c");
  orbit->SavePolynomial(path.c_str(), 0, 0, 0.0, 1.0);
  EXPECT_EQ(readFile(path), "");
  EXPECT_NE(readFile(path + ".pkt"), "");
  // One point: the start, no step to divide by.
  orbit->SavePolynomial(path.c_str(), 0, 1, 0.25, 1.0);
  EXPECT_EQ(readFile(path), "2.500000000000000e-01\t2.500000000000000e-01\n");
  orbit->SavePolynomial(path.c_str(), 0, 3, 0.5, 0.5);
  EXPECT_EQ(readFile(path), "5.000000000000000e-01\t5.000000000000000e-01\n"
            "5.000000000000000e-01\t5.000000000000000e-01\n"
            "5.000000000000000e-01\t5.000000000000000e-01\n");
  EXPECT_EQ(readFile(path + ".pkt"), "5.000000000000000e-01\t5.000000000000000e-01\n");
  // A window that runs backwards holds no sample; the curve runs down.
  orbit->SavePolynomial(path.c_str(), 2, 2, 1.0, 0.5);
  EXPECT_EQ(readFile(path),
            "1.000000000000000e+00\t1.000000000000000e+00\n"
            "5.000000000000000e-01\t5.000000000000000e-01\n");
  EXPECT_EQ(readFile(path + ".pkt"), "");
}

TEST(SavePolynomial, FloatOrbitsWriteTheirFloatsWidened) {
  TempDir dir;
  SampleTable table = Ramp(3);
  table.values[0] = {0.1, 0.1, 0.1, 0.1};
  OrbitHolder orbit;
  MakeOrbit(orbit, 3, 0, 4, 5, table);
  const std::string path = dir.file("f");
  orbit->SavePolynomial(path.c_str(), 0, 1, 0.0, 0.0);
  EXPECT_EQ(readFile(path + ".pkt"), "0.000000000000000e+00\t1.000000014901161e-01\n");
  EXPECT_EQ(readFile(path), "0.000000000000000e+00\t1.000000014901161e-01\n");
}

TEST(SavePolynomial, FilesThatCannotBeCreatedOrWritten) {
  LogCapture log;
  TempDir dir;
  OrbitHolder orbit;
  MakeOrbit(orbit, 5, 0, 4, 5, Ramp(3));
  const std::string missing = dir.file("no/such/dir/curve");
  EXPECT_THROW(orbit->SavePolynomial(missing.c_str(), 0, 5, 0.0, 1.0), ERROR_CAN_NOT_CREATE_FILE);
  // Writes into /dev/full fail when the line is flushed.
  const std::string full = dir.file("full");
  ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
  EXPECT_THROW(orbit->SavePolynomial(full.c_str(), 0, 5, 0.0, 1.0), ERROR_I_O);
  // The component must exist.
  EXPECT_THROW(orbit->SavePolynomial(dir.file("x").c_str(), 3, 5, 0.0, 1.0), ERROR_ARGUMENT);
  EXPECT_FALSE(testsupport::fileExists(dir.file("x")));
  const std::vector<std::string> lines = log.Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "ALARM : types : ORBIT::SavePolynomial() can not create file: " + missing);
  EXPECT_EQ(lines[1], "ALARM : types : ORBIT::SavePolynomial() can not write file: " + full);
}

// The log table: title, rule, header, rule, one row per sample, rule.
TEST(LogSampleTable, HeaderAndRows) {
  LogCapture log;
  SampleTable table;
  table.seconds = {0.0, 10.0, 20.0};
  table.values = {{7078137.0, 7078000.0, 7077500.0}};
  OrbitHolder orbit;
  MakeOrbit(orbit, 6, 1, 1, 5, table);  // a line fitted to three values: residuals
  orbit->LogSampleTable(PARAMETER, "master orbit");
  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "PARAM : types : master orbit");
  EXPECT_EQ(lines[1].substr(0, 16), "PARAM : types : ");
  const std::string header = lines[2].substr(16);
  std::string compact;
  for (char c : header) {
    if (c != ' ') compact += c;
  }
  EXPECT_EQ(compact, "|t[s]|x[m]|y[m]|z[m]|ix[m]|iy[m]|iz[m]|dx[m]|dy[m]|dz[m]|");
  // The least-squares line 7078197.5 - 31.85 t leaves the residuals -60.5,
  // 121 and -60.5 m; y and z of the one-component orbit show as zeros.
  EXPECT_NE(lines[4].find(" 0.000000 "), std::string::npos);
  EXPECT_NE(lines[4].find(" 7.078137e+06 "), std::string::npos);
  EXPECT_NE(lines[4].find(" -6.050000e+01 "), std::string::npos);
  EXPECT_NE(lines[5].find(" 10.000000 "), std::string::npos);
  EXPECT_NE(lines[5].find(" 1.210000e+02 "), std::string::npos);
  EXPECT_NE(lines[6].find(" 20.000000 "), std::string::npos);
  EXPECT_NE(lines[5].find(" 0.000000e+00 "), std::string::npos);
  for (int k = 1; k < 8; ++k) EXPECT_EQ(lines[k].substr(0, 16), "PARAM : types : ") << k;
  EXPECT_EQ(lines[3], lines[7]);
}

}  // namespace
