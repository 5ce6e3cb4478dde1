// trevasso started on a scene pool and an orbit XML file of 11 vectors 10 s
// apart (10:00:00 to 10:01:40) for a scene from 10:00:25 to 10:00:55.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/pool/parameter_pool.h"
#include "base/types/log_capture.h"
#include "orbit_xml_file.h"
#include "radar_program_test.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::shell;

namespace {

const char* const kDescription = "Orbit state vector extraction";
const char* const kKeys[7] = {"x", "y", "z", "vx", "vy", "vz", "time"};

class Trevasso : public scenegen::RadarProgramTest {
protected:
  Trevasso() : RadarProgramTest("trevasso") {
    scenegen::WriteOrbitXml(File("orbit.xml"), scenegen::OrbitStateVectors(scenegen::OrbitXmlSpec()));
    scenegen::WriteOrbitScenePool(File("scene.pool"), scenegen::OrbitScenePoolSpec());
  }
  void Offset(const std::string& k) {
    Pcf("PARAMETER_POOL scene.pool\nORBIT_PRODUCT orbit.xml\nlog_pp log.pool\nextraction_offset " + k + "\n");
  }
  ARRAY<double> Vector(const std::string& key) {
    LogCapture quiet;
    PARAMETER_POOL pool(File("scene.pool").c_str());
    ARRAY<double> v;
    pool.Read_FLT_15_V(key.c_str(), v);
    return v;
  }
  // The text of an XPath expression on the orbit file, by xmllint.
  std::string Xpath(const std::string& expression) {
    RunResult r = testsupport::run({"/usr/bin/env", "xmllint", "--xpath", expression, File("orbit.xml")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
  // Seconds of a UTC text since the epoch of date -u.
  long long DateSeconds(const std::string& utc) {
    RunResult r = testsupport::run({"/usr/bin/env", "date", "-u", "-d", utc, "+%s"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return std::atoll(r.out.c_str());
  }
};

TEST_F(Trevasso, ElevenVectorsWithOffsetTwoGiveNine) {
  if (!testsupport::haveCommand("xmllint")) GTEST_SKIP() << "xmllint not installed";
  const ARRAY<double> annotation_x = Vector("state_vectors_x");
  Offset("2");
  RunResult r = Run();
  ExpectNormalEnd(r);
  EXPECT_TRUE(Logged("INFO", "first_index = 3")) << Log();
  EXPECT_TRUE(Logged("INFO", "last_index = 7"));
  EXPECT_TRUE(Logged("INFO", "first_az_time_utc = 03-OCT-2014/10:00:25.000000"));
  EXPECT_TRUE(Logged("INFO", "last_az_time_utc = 03-OCT-2014/10:00:55.000000"));
  EXPECT_TRUE(Logged("INFO", "Number of OSVs: 11"));
  EXPECT_TRUE(Logged("INFO", "PCF key PARAMETER_POOL=\"scene.pool\""));
  // trevasso records no processing history.
  EXPECT_FALSE(scenegen::Contains(readFile(File("scene.pool")), "software_names"));

  const std::string components[6] = {"X", "Y", "Z", "VX", "VY", "VZ"};
  const long long epoch = DateSeconds("2014-10-03T10:00:00");
  for (int c = 0; c < 7; ++c) {
    const ARRAY<double> v = Vector(std::string("state_vectors_") + kKeys[c]);
    ASSERT_EQ(v.GetFirst(), 0) << kKeys[c];
    ASSERT_EQ(v.GetSize(), 9) << kKeys[c];
    for (int m = 0; m < 9; ++m) {
      const std::string osv = "/Earth_Explorer_File/Data_Block/List_of_OSVs/OSV[" + std::to_string(m + 1) + "]";
      if (c < 6) {
        // Taken over unchanged: the file's decimal text read as a double.
        EXPECT_EQ(v[m], std::strtod(Xpath("string(" + osv + "/" + components[c] + ")").c_str(), nullptr));
      } else {
        const std::string utc = Xpath("substring-after(" + osv + "/UTC, '=')");
        // Whole seconds apart from the epoch, less the reference offset of 5 s.
        EXPECT_EQ(v[m], static_cast<double>(DateSeconds(utc) - epoch - 5)) << utc;
      }
    }
  }
  // The annotation's vectors are kept as they were.
  const ARRAY<double> backup = Vector("state_vectors_x_annotation");
  ASSERT_EQ(backup.GetSize(), annotation_x.GetSize());
  for (int k = 0; k < backup.GetSize(); ++k) EXPECT_EQ(backup[k], annotation_x[k]);
}

TEST_F(Trevasso, ARerunKeepsTheFirstBackups) {
  Offset("0");
  ExpectNormalEnd(Run());
  const ARRAY<double> first_run = Vector("state_vectors_time");
  EXPECT_EQ(first_run.GetSize(), 5);
  Offset("2");
  ExpectNormalEnd(Run());
  const std::string log = Log();
  for (const char* k : kKeys) {
    EXPECT_EQ(scenegen::CountLines(log, Line("INFO", std::string("Backup to state_vectors_") + k +
                                                         "_annotation skipped (key exists)")),
              1)
        << k;
  }
  EXPECT_EQ(Vector("state_vectors_time").GetSize(), 9);
  // The backups hold the annotation, not the first run's selection.
  EXPECT_EQ(Vector("state_vectors_time_annotation").GetSize(), 4);
}

// The document with the X of the fourth vector replaced by a text.
std::string NonNumber(const std::vector<scenegen::StateVector>& v, const std::string& text) {
  std::string x = scenegen::OrbitXmlText(v);
  char number[32];
  snprintf(number, sizeof number, ">%.6f<", v[3].x);
  return x.replace(x.find(number), std::strlen(number), ">" + text + "<");
}

TEST_F(Trevasso, RefusalsLeaveThePoolAsItWas) {
  struct Case {
    const char* offset;
    std::string orbit;  // the document, "" for the standard one
    const char* alarm;
  };
  std::vector<scenegen::StateVector> v = scenegen::OrbitStateVectors(scenegen::OrbitXmlSpec());
  std::vector<scenegen::StateVector> equal = v;
  equal[10].utc = equal[9].utc;
  const Case cases[] = {
      {"3", "", "Not enough state vectors (on the early side)."},
      {"-3", "", "The extraction offset leaves no state vector."},
      {"4294967298", "", "STRING2INT_4: failed converting (out of range)"},
      {"2x", "", "STRING2INT_4: failed converting (bad input)"},
      {"0", scenegen::OrbitXmlText(v, "UTC=", 12), "The count of the OSV list differs from its OSV or UTC elements."},
      {"0", scenegen::OrbitXmlText(equal), "Degenerate / bad ordered state vector elements in the XML."},
      {"0", NonNumber(v, "1e999"), "A state vector component of the XML is no finite number."},
      {"0", NonNumber(v, "nan"), "A state vector component of the XML is no finite number."},
  };
  const std::string before = readFile(File("scene.pool"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alarm);
    scenegen::WriteOrbitXml(File("orbit.xml"), v);
    if (!c.orbit.empty()) testsupport::writeFile(File("orbit.xml"), c.orbit);
    Offset(c.offset);
    remove(File("log.trevasso").c_str());
    RunResult r = Run();
    ExpectErrorEnd(r, kDescription);
    EXPECT_TRUE(Logged("ALARM", c.alarm)) << Log();
    EXPECT_EQ(readFile(File("scene.pool")), before);
  }
}

TEST_F(Trevasso, PoolKeysAndProcessorName) {
  Offset("0");
  // PROC_NAME only refuses the exact text ZRP.
  for (const char* name : {"ZRPX", "zrp"}) {
    RunOptions o;
    o.env = {std::string("PROC_NAME=") + name};
    ExpectNormalEnd(Run({}, o));
    EXPECT_TRUE(Logged("INFO", std::string("PROC_NAME = ") + name + " : using single satellite orbit"));
  }
  RunOptions zrp;
  zrp.env = {"PROC_NAME=ZRP"};
  ExpectErrorEnd(Run({}, zrp), kDescription);
  EXPECT_TRUE(Logged("ALARM", "PROC_NAME is ZRP : prepared to use baseline -- NOT SUPPORTED."));
  EXPECT_FALSE(scenegen::Contains(Log(), "PCF key PARAMETER_POOL"));

  // From the environment, no PCF line is logged for it.
  RunOptions env;
  env.env = {"PARAMETER_POOL=scene.pool"};
  ExpectNormalEnd(Run({}, env));
  EXPECT_TRUE(Logged("INFO", "PARAMETER_POOL = scene.pool"));

  // Without reference offset and first azimuth time the span starts at the
  // epoch; with no lines it ends there too, on the first vector.
  scenegen::OrbitScenePoolSpec bare;
  bare.withReferenceOffset = false;
  bare.withFirstAzTime = false;
  bare.nLines = 0;
  scenegen::WriteOrbitScenePool(File("scene.pool"), bare);
  ExpectNormalEnd(Run());
  EXPECT_TRUE(Logged("INFO", "first_az_time_utc = 03-OCT-2014/10:00:00.000000"));
  EXPECT_TRUE(Logged("INFO", "last_az_time_utc = 03-OCT-2014/10:00:00.000000"));
  EXPECT_EQ(Vector("state_vectors_time").GetSize(), 1);

  bare.prf = 0;
  scenegen::WriteOrbitScenePool(File("scene.pool"), bare);
  ExpectErrorEnd(Run(), kDescription);
  EXPECT_TRUE(Logged("ALARM", "bad prf."));
  // A PRF so small that the span holds no duration; a PRF beyond the
  // doubles: both refused, neither a floating-point trap.
  bare.prf = 1e-320;
  bare.nLines = 10;
  scenegen::WriteOrbitScenePool(File("scene.pool"), bare);
  ExpectErrorEnd(Run(), kDescription);
  EXPECT_TRUE(Logged("ALARM", "duration range error")) << Log();
  const std::string pool = readFile(File("scene.pool"));
  testsupport::writeFile(File("scene.pool"), pool.substr(0, pool.find("prf ")) + "prf FLT_15 1e999\n");
  ExpectErrorEnd(Run(), kDescription);
  EXPECT_TRUE(Logged("ALARM", "pool error - parameter value out of bounds")) << Log();
  // Reference offsets beyond any duration, or no number: refused as well.
  for (const char* offset : {"1e305", "nan"}) {
    scenegen::OrbitScenePoolSpec wide;
    wide.referenceOffset = offset;
    scenegen::WriteOrbitScenePool(File("scene.pool"), wide);
    ExpectErrorEnd(Run(), kDescription);
    EXPECT_TRUE(Logged("ALARM", "duration range error")) << offset << "\n" << Log();
  }
  testsupport::writeFile(File("scene.pool"), "n_lines INT_32 3\n");
  ExpectErrorEnd(Run(), kDescription);
  EXPECT_TRUE(Logged("ALARM", "orbit_reference_time_utc not found in parameter pool."));
}

TEST_F(Trevasso, AnUnreadableOrbitFileEndsWithoutTheErrorEnd) {
  Offset("2");
  testsupport::writeFile(File("orbit.xml"), "<Earth_Explorer_File><Data_Block>");
  const std::string before = readFile(File("scene.pool"));
  RunResult r = Run();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Logged("ALARM", "could not open/parse xml fileorbit.xml")) << Log();
  EXPECT_FALSE(scenegen::Contains(Log(), "HVK_MSG|ERROR|"));
  EXPECT_FALSE(scenegen::Contains(Log(), "execution time:"));
  EXPECT_EQ(ErrorFile(), "1");
  EXPECT_FALSE(OkFile());
  EXPECT_EQ(readFile(File("scene.pool")), before);
}

// The pool update at the end is part of the run: when it cannot be written
// the run takes the error end.
TEST_F(Trevasso, AFailedPoolUpdateIsTheErrorEnd) {
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
  ASSERT_EQ(mkdir(File("locked").c_str(), 0755), 0);
  scenegen::WriteOrbitScenePool(File("locked/scene.pool"), scenegen::OrbitScenePoolSpec());
  Pcf("PARAMETER_POOL locked/scene.pool\nORBIT_PRODUCT orbit.xml\nlog_pp log.pool\nextraction_offset 2\n");
  const std::string before = readFile(File("locked/scene.pool"));
  chmod(File("locked").c_str(), 0555);
  RunResult r = Run();
  chmod(File("locked").c_str(), 0755);
  ExpectErrorEnd(r, kDescription);
  EXPECT_EQ(readFile(File("locked/scene.pool")), before);
}

}  // namespace
