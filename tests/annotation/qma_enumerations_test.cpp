// The annotation enumerations: the shared checks for every class with a
// plain name lookup, then codes, aliases, predicates, conversions and pool
// entries of the classes with more.
#include <gtest/gtest.h>

#include "annotation/qma_enumerations.h"
#include "annotation_test_support.h"
#include "base/enumerations/enum_class_checks.h"
#include "base/geometry/parameter_key.h"

using BASIC::TYPES::ERROR_ENUM_BASE_INVALID_VALUE;
using enum_checks::CheckClass;

namespace {

// The pool's trace lines stay off the console.
const int quiet_console = (global_log.SetScreenLevel(NO_MESSAGE), 0);

// Each entry gives the mangled type name, the names in id order from 1, the pool key, two id
// bounds and the aliases with the name each leads to. In the mangled name a length precedes each
// part, as in 9ImageMode. The upper bound leaves out UNDEFINED: ImageMode has ten names and the
// bound 9. A new name in the middle of a list shifts all later ids, which the tests here use as
// plain numbers.
TEST(QmaEnumerations, EveryClassOfTheTable) {
  CheckClass<QMA::ImageMode>({"N3QMA9ImageModeE",
                              {"SM", "SC", "SL", "HS", "ATI", "ATIS", "ST", "WS", "TS", "UNDEFINED"},
                              "imaging_mode", 1, 9,
                              {{"stripmap", "SM"}, {"SCANSAR", "SC"}, {"SpotLight", "SL"}, {"highres", "HS"},
                               {"hiresspotlight", "HS"}, {"StaringSpotlight", "ST"}, {"Staring", "ST"},
                               {"WideScanSAR", "WS"}, {"topsar", "TS"}}});
  CheckClass<QMA::OrbitAccuracy>({"N3QMA13OrbitAccuracyE",
                                  {"REFE", "PRED", "QUKL", "RAPD", "SCIE", "PREC", "CALB", "COAR"},
                                  "orbit_accuracy", 1, 8, {}});
  CheckClass<QMA::PolarizationMode>({"N3QMA16PolarizationModeE", {"S", "D", "T", "Q", "UNDEFINED"},
                                     "polarization_mode", 1, 4,
                                     {{"single", "S"}, {"DUAL", "D"}, {"Twin", "T"}, {"Quad", "Q"}}});
  CheckClass<QMA::DataTakeClass>({"N3QMA13DataTakeClassE", {"IMAGING", "NON_IMAGING", "UNDEFINED"}, "datatake_class",
                                  1, 2, {}});
  CheckClass<QMA::RecAntennaConfig>({"N3QMA16RecAntennaConfigE", {"SRA", "DRA", "UNDEFINED"},
                                     "antenna_receive_configuration", 1, 2, {{"sra", "SRA"}, {"dra", "DRA"}}});
  CheckClass<QMA::RecAntennaMode>({"N3QMA14RecAntennaModeE", {"SRA", "SRAFore", "SRAAft", "DRAFore", "DRAAft"},
                                   "antenna_receive_mode", 1, 5, {}});
  CheckClass<QMA::EncryptionType>({"N3QMA14EncryptionTypeE", {"PLAIN", "ENCRYPTED"}, "encryption_type", 1, 2, {}});
  CheckClass<QMA::RfeSignal>({"N3QMA9RfeSignalE",
                              {"sumSignal_ICU1", "diffSignal_ICU1", "sumSignal_ICU2", "diffSignal_ICU2"},
                              "rfe_signal", 1, 4, {}});
  CheckClass<QMA::XML_GLOB::DataAccessor>({"N3QMA8XML_GLOB12DataAccessorE",
                                           {"LUM", "VRT", "NAUQ", "User", "GS", "Multiple"}, "data_accessor", 1, 6,
                                           {}});
  CheckClass<QMA::ProductStatus>({"N3QMA13ProductStatusE", {"PRELIMINARY", "FINAL", "UNDEFINED"}, "product_status", 1,
                                  2, {}});
  CheckClass<QMA::AntennaStatus>({"N3QMA13AntennaStatusE", {"whole", "fore", "after", "center", "outer"},
                                  "antenna_status", 1, 5, {}});
  // The order matters to the tests that build schemes by id: HH/VV is 5, VV/HH is 14 and the
  // four-channel scheme is 17.
  CheckClass<QMA::PolarizationScheme>(
      {"N3QMA18PolarizationSchemeE",
       {"HH", "HV", "VH", "VV", "HH/VV", "HH/VH", "HH/HV", "HV/VV", "HV/VH", "HV/HH", "VH/VV", "VH/HV", "VH/HH",
        "VV/HH", "VV/HV", "VV/VH", "HH/HV/VH/VV", "UNDEFINED"},
       "polarization_channels", 1, 17,
       {{"hhvv", "HH/VV"}, {"VVHH", "VV/HH"}, {"HHHVVHVV", "HH/HV/VH/VV"}}});
  // Unlike the polarization schemes, this list has the same pair twice, such as HH/HH, but no
  // HH/VV.
  CheckClass<QMA::InstrChanPolScheme>(
      {"N3QMA18InstrChanPolSchemeE",
       {"HH", "HV", "VH", "VV", "HH/HH", "HH/HV", "HV/HH", "HV/HV", "VH/VH", "VH/VV", "VV/VH", "VV/VV", "UNDEFINED"},
       "instrument_channel_polarization_scheme", 1, 12, {{"hhhv", "HH/HV"}, {"VVVV", "VV/VV"}}});
}

TEST(QmaEnumerations, ImageModeCodesAndLookups) {
  // A default mode has id 1 and an empty name, yet it equals ImageMode(1) and answers the
  // predicates as stripmap.
  QMA::ImageMode m;
  EXPECT_EQ(m.id, 1);
  EXPECT_STREQ(m.name.data, "");
  EXPECT_TRUE(m == QMA::ImageMode(1));
  EXPECT_TRUE(m.isStripMap());
  m.SetByName(STRING("TopSAR"));
  EXPECT_STREQ(m.name.data, "TS");
  EXPECT_EQ(m.code, 2);
  m.SetByName(STRING("sm"));
  EXPECT_EQ(m.code, 1);
  // The alias is StripMap without a space, so this text is refused. The error lists the valid
  // names, and the mode keeps the SM set just before.
  try {
    m.SetByName(STRING("Strip Map"));
    ADD_FAILURE();
  } catch (const ERROR_ENUM_BASE_INVALID_VALUE& error) {
    EXPECT_STREQ(error.valid_names.data,
                 "Valid values are: 'SM' 'SC' 'SL' 'HS' 'ATI' 'ATIS' 'ST' 'WS' 'TS' 'UNDEFINED' ");
  }
  EXPECT_STREQ(m.name.data, "SM");
  // Ids out of range are pulled to the place just outside the table: 42 becomes 11, one past
  // UNDEFINED, and -5 becomes 0.
  QMA::ImageMode far(42), low(-5), undefined(10);
  EXPECT_EQ(far.id, 11);
  EXPECT_EQ(far.code, 0);
  EXPECT_EQ(low.id, 0);
  EXPECT_STREQ(undefined.name.data, "UNDEFINED");

  struct {
    short code;
    const char* name;
  } codes[] = {{2, "SC"}, {7, "ST"}, {0, "UNDEFINED"}, {42, "UNDEFINED"}, {1, "SM"}};
  // Unlike the other coded enumerations tested here, an image mode does not throw on an unknown
  // code: 42 gives UNDEFINED, just as code 0 does.
  for (auto& c : codes) {
    m.SetByCode(c.code);
    EXPECT_STREQ(m.name.data, c.name) << c.code;
  }

  struct {
    int id;
    bool defined, strip, spot, scan;
    int beams;
  } predicates[] = {{0, true, false, false, false, 1},  {1, true, true, false, false, 1},  {2, true, false, false, true, 4},
                    {3, true, false, true, false, 1},   {4, true, false, true, false, 1},  {5, true, true, false, false, 1},
                    {6, true, true, false, false, 1},   {7, true, false, true, false, 1},  {8, true, false, false, true, 6},
                    {9, true, false, false, false, 4},  {10, false, false, false, false, 1}, {11, true, false, false, false, 1}};
  // Only UNDEFINED, id 10, counts as not defined; the out-of-range ids 0 and 11 count as defined.
  // ATI and ATIS count as stripmap. TS, id 9, is neither stripmap, spotlight nor ScanSAR, though
  // it has four beams like SC.
  for (auto& p : predicates) {
    QMA::ImageMode v(p.id);
    EXPECT_EQ(v.isDefined(), p.defined) << p.id;
    EXPECT_EQ(v.isStripMap(), p.strip) << p.id;
    EXPECT_EQ(v.isSpotLight(), p.spot) << p.id;
    EXPECT_EQ(v.isScanSAR(), p.scan) << p.id;
    // Created right before the call, inside the loop, so that it holds the lines of this one call.
    // The whole list is compared, so a missing or a second alarm fails.
    LogCapture log;
    EXPECT_EQ(v.getNumberOfElevationBeams(), p.beams) << p.id;
    EXPECT_EQ(LevelTexts(log.Lines(), "ALARM"),
              std::vector<std::string>{std::string("ImageMode::getNumberOfElevationBeams should no longer be called (") +
                                       v.name.data + ")"});
  }

  // Named objects, because the rows below keep references to them.
  QMA::PolarizationMode twin(3), dual(2);
  struct {
    int mode;
    const QMA::PolarizationMode& polarization;
    const char* configuration;
  } configurations[] = {{1, twin, "ScanSAR"}, {1, dual, "StripMap"}, {9, dual, "TopSAR"}, {8, dual, "ScanSAR"},
                        {4, dual, "SpotLight"}, {6, dual, "StripMap"}, {10, dual, "-"}, {0, dual, "-"}};
  // The polarization can change the result: SM gives StripMap with dual but ScanSAR with twin.
  for (auto& c : configurations) {
    SAR::ImagingConfiguration ic = QMA::ImageMode(c.mode).GetImagingConfiguration(c.polarization);
    EXPECT_STREQ(ic.name.data, c.configuration) << c.mode;
  }
  // Both results are named "-" in the table above, so only the id tells the undefined mode, 5,
  // from the out-of-range one, 0.
  EXPECT_EQ(QMA::ImageMode(10).GetImagingConfiguration(dual).id, 5);
  EXPECT_EQ(QMA::ImageMode(0).GetImagingConfiguration(dual).id, 0);
}

TEST(QmaEnumerations, CodedModesAndOperations) {
  // Codes start at 0 while ids start at 1, so S is id 1 with code 0 and UNDEFINED is id 5 with
  // code 4. Code 5 throws and leaves the mode at S.
  QMA::PolarizationMode p;
  p.SetByName(STRING("Quad"));
  EXPECT_STREQ(p.name.data, "Q");
  EXPECT_EQ(p.code, 3);
  p.SetByName(STRING("undefined"));
  EXPECT_EQ(p.id, 5);
  EXPECT_EQ(p.code, 4);
  p.SetByCode(4);
  EXPECT_STREQ(p.name.data, "UNDEFINED");
  p.SetByCode(0);
  EXPECT_STREQ(p.name.data, "S");
  EXPECT_THROW(p.SetByCode(5), ERROR_ARGUMENT);
  EXPECT_STREQ(p.name.data, "S");

  // This class is not in the table test above; its lookup accepts more spellings, with hyphens, in
  // any case, and with the ending "operations".
  QMA::OperationsType o;
  for (const char* text : {"PRE-OPERATIONAL", "PreOperations", "preoperational"}) {
    o.SetByName(STRING(text));
    EXPECT_STREQ(o.name.data, "PREOPERATIONAL") << text;
  }
  o.SetByName(STRING("operations"));
  EXPECT_STREQ(o.name.data, "OPERATIONAL");
  EXPECT_EQ(o.code, 0);
  // The hyphen is dropped before the lookup, so the error reports an empty text rather than "-".
  // The earlier value stays.
  try {
    o.SetByName(STRING("-"));
    ADD_FAILURE();
  } catch (const ERROR_ENUM_BASE_INVALID_VALUE& error) {
    EXPECT_STREQ(error.rejected_text.data, "");
    EXPECT_STREQ(error.valid_names.data, "Valid values are: 'PREOPERATIONAL' 'OPERATIONAL' 'TEST' 'INSTRUMENT' ");
  }
  EXPECT_STREQ(o.name.data, "OPERATIONAL");
  // Codes do not follow the ids here: OPERATIONAL is id 2 with code 0, INSTRUMENT is last in the
  // list but has code 2, and TEST, id 3, has code 3.
  o.SetByCode(2);
  EXPECT_STREQ(o.name.data, "INSTRUMENT");
  o.SetByCode(0);
  EXPECT_STREQ(o.name.data, "OPERATIONAL");
  EXPECT_THROW(o.SetByCode(4), ERROR_ARGUMENT);
  EXPECT_EQ(QMA::OperationsType(3).code, 3);

  // Only the UNDEFINED mode makes a data take non-imaging. Id 0 and a default mode count as
  // imaging, in line with isDefined above.
  EXPECT_STREQ(QMA::DataTakeClass(QMA::ImageMode(10)).name.data, "NON_IMAGING");
  for (const QMA::ImageMode& mode : {QMA::ImageMode(1), QMA::ImageMode(0), QMA::ImageMode()}) {
    EXPECT_STREQ(QMA::DataTakeClass(mode).name.data, "IMAGING");
  }
  EXPECT_EQ(QMA::RecAntennaConfig(1).getNumberOfReceiveAntennas(), 1);
  EXPECT_EQ(QMA::RecAntennaConfig(2).getNumberOfReceiveAntennas(), 2);
  // The undefined configuration gives -1 instead of an error, so a caller has to check before
  // using the result as a count.
  EXPECT_EQ(QMA::RecAntennaConfig(3).getNumberOfReceiveAntennas(), -1);
}

TEST(QmaEnumerations, AliasesByIndex) {
  // The lambdas bring calls on different classes under one function type, so that one table can
  // hold them all.
  struct {
    std::function<STRING(int)> alias;
    int index;
    const char* text;
  } cases[] = {
      {[](int i) { return QMA::PolarizationMode(1).GetAlias(i); }, 1, "single"},
      {[](int i) { return QMA::PolarizationMode(1).GetAlias(i); }, 2, "SINGLE"},
      {[](int i) { return QMA::PolarizationMode(1).GetAlias(i); }, 3, "S"},
      {[](int i) { return QMA::PolarizationMode(1).GetAlias(i); }, 0, "S"},
      {[](int i) { return QMA::PolarizationMode(2).GetAlias(i); }, 0, ""},
      {[](int i) { return QMA::PolarizationMode(2).GetAlias(i); }, 1, "dual"},
      {[](int i) { return QMA::PolarizationMode(2).GetAlias(i); }, -1, "D"},
      {[](int i) { return QMA::ImageMode(4).GetAlias(i); }, 1, "HighRes"},
      {[](int i) { return QMA::ImageMode(4).GetAlias(i); }, 2, "HiResSpotLight"},
      {[](int i) { return QMA::ImageMode(4).GetAlias(i); }, 3, "HS"},
      {[](int i) { return QMA::ImageMode(5).GetAlias(i); }, 1, "ATI"},
      {[](int i) { return QMA::ImageMode().GetAlias(i); }, 1, "StripMap"},
      {[](int i) { return QMA::OperationsType(2).GetAlias(i); }, 1, "OPERATIONS"},
      {[](int i) { return QMA::RecAntennaConfig(2).GetAlias(i); }, 1, "DRA"},
      {[](int i) { return QMA::PolarizationScheme(14).GetAlias(i); }, 1, "VVHH"},
      {[](int i) { return QMA::PolarizationScheme(14).GetAlias(i); }, 2, "VV/HH"},
      {[](int i) { return QMA::PolarizationScheme(1).GetAlias(i); }, 1, "HH"},
      {[](int i) { return QMA::InstrChanPolScheme(6).GetAlias(i); }, 1, "HHHV"},
  };
  // Aliases count from 1, and the index after the last one gives the name itself: for HS, 1 is
  // HighRes, 2 is HiResSpotLight and 3 is HS. A class value without aliases, such as ATI, gives
  // its name at 1. Index 0 differs by value: S gives its name, D an empty text. A default image
  // mode has an empty name but still finds StripMap through its id.
  for (auto& c : cases) {
    EXPECT_STREQ(c.alias(c.index).data, c.text) << c.text;
  }
  // The names the import and the pool tools use.
  EXPECT_STREQ(QMA::ImageMode(9).GetName(1).data, "TopSAR");
  // GetName(1) gives the first alias, or the name where there is none. GetName(2) gives the short
  // name HS, where GetAlias(2) would give HiResSpotLight.
  EXPECT_STREQ(QMA::ImageMode(8).GetName(1).data, "WideScanSAR");
  EXPECT_STREQ(QMA::ImageMode(5).GetName(1).data, "ATI");
  EXPECT_STREQ(QMA::ImageMode(4).GetName(2).data, "HS");
  EXPECT_EQ(QMA::ImageMode::SM.id, 1);
  EXPECT_STREQ(QMA::ImageMode::TS.name.data, "TS");
  EXPECT_TRUE(QMA::ImageMode(9) == QMA::ImageMode::TS);
}

TEST(QmaEnumerations, PoolEntriesAndKeys) {
  testsupport::TempDir dir;
  std::string path = dir.file("scene.pool");
  {
    // The block closes the pool before its file is read back as raw text and reopened.
    PARAMETER_POOL_READ_WRITE_CHANGE out(path.c_str());
    // An empty prefix gives the bare key imaging_mode without a leading underscore; "slave" gives
    // slave_encryption_type.
    QMA::ImageMode(9).WriteToParameterPool(out, STRING(""));
    QMA::ImageMode(1).WriteToParameterPool(out, STRING(""));  // replaces the pending entry
    QMA::EncryptionType(2).WriteToParameterPool(out, STRING("slave"));
    QMA::PolarizationScheme(5).WriteToParameterPool(out, STRING("master"));
    out.Commit();
  }
  // The raw text shows what a read by key could hide: no comment was written with the entries, and
  // the replaced TS left no trace beside SM.
  std::string text = testsupport::readFile(path);
  EXPECT_EQ(text.find('#'), std::string::npos);
  EXPECT_EQ(text.find("\"TS\""), std::string::npos);
  PARAMETER_POOL in(path.c_str());
  STRING value;
  in.Read_STR("imaging_mode", value);
  EXPECT_STREQ(value.data, "SM");
  in.Read_STR("slave_encryption_type", value);
  EXPECT_STREQ(value.data, "ENCRYPTED");
  in.Read_STR("master_polarization_channels", value);
  EXPECT_STREQ(value.data, "HH/VV");

  // Written by hand to hold what the writer would not produce: an alias in lower case, which reads
  // as TS, a text that is no name, and an entry of the wrong type.
  testsupport::writeFile(path, "imaging_mode STR topsar\nbad_imaging_mode STR TOPS\ntyped_imaging_mode INT_32 3\n");
  PARAMETER_POOL typed(path.c_str());
  QMA::ImageMode m;
  m.ReadFromParameterPool(typed, STRING(""));
  EXPECT_STREQ(m.name.data, "TS");
  EXPECT_EQ(m.code, 2);
  EXPECT_THROW(m.ReadFromParameterPool(typed, STRING("bad")), ERROR_ENUM_BASE_INVALID_VALUE);
  EXPECT_STREQ(m.name.data, "TS");  // mended: the rejected text stays out
  EXPECT_THROW(m.ReadFromParameterPool(typed, STRING("typed")), WRONG_PARAMETER_TYPE);

  char key[104];
  EXPECT_STREQ(MakeParameterKey(key, "master", "imaging_mode"), "master_imaging_mode");
  std::string prefix86(86, 'p'), prefix87(87, 'p');
  // The prefix of 86, the underscore and the 12 characters of imaging_mode make 99, the longest
  // key accepted here. One more character makes 100, and the read below throws.
  EXPECT_EQ(std::strlen(MakeParameterKey(key, prefix86.c_str(), "imaging_mode")), 99u);
  try {
    m.ReadFromParameterPool(typed, STRING(prefix87.c_str()));
    ADD_FAILURE();
  } catch (const PARAMETER_KEY_TOO_LONG& error) {
    EXPECT_STREQ(error.GetText(), "pool error - key too long");
  }
}

}  // namespace
