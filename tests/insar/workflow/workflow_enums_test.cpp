// The workflow enumerations and work tree names: the lookup chain on the
// cases of every class, the invalid-value error, ids and constants, the
// description getter, pool round trips and the name set.
#include <cstring>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "base/pool/parameter_pool_rwc.h"
#include "insar/workflow/work_tree_names.h"
#include "insar/workflow/workflow_enums.h"
#include "support/test_support.h"

using BASIC::TYPES::ERROR_ENUM_BASE_INVALID_ID;
using BASIC::TYPES::ERROR_ENUM_BASE_INVALID_VALUE;
using BASIC::TYPES::ERROR_ENUM_BASE_TYPE_MISMATCH;
using QMA_QOV::IQOV::OrderType;

// Built during this unit's start-up, which runs before the library's own:
// the table is made on first use.
const OrderType startup_order(3);

namespace {

// What SetByName(text) made of a value that started as id 1 "x".
struct OUTCOME {
  // The defaults describe no outcome of a lookup; Resolve overwrites id and name on both paths,
  // while error and valid stay empty unless the text was refused.
  bool refused = false;
  int id = -1;
  std::string name;
  std::string error;  // GetText of the refusal
  std::string valid;  // its list of valid names
};

// Each instance has the same plain signature, so the tables below can hold one function pointer
// per class and run unrelated enumerations through one loop.
template <class E>
OUTCOME Resolve(const char* text) {
  // The name "x" belongs to no value of these classes, so a refusal that changed either field, or
  // wrote a table name over it, would show up.
  E value(1, STRING("x"));
  OUTCOME out;
  // Only the invalid-value error counts as a refusal. Another exception passes through and fails
  // the test that called Resolve.
  try {
    value.SetByName(STRING(text));
  } catch (const ERROR_ENUM_BASE_INVALID_VALUE& error) {
    out.refused = true;
    out.error = error.GetText();
    // The text is copied into a std::string because the error object is gone once the handler
    // ends.
    out.valid = error.valid_names.data;
  }
  // Read after the handler on purpose: on success this is the value found, on refusal it must
  // still be 1 and "x".
  out.id = value.id;
  out.name = value.name.data;
  return out;
}

struct LOOKUP_CASE {
  const char* what;
  OUTCOME (*resolve)(const char*);
  const char* text;
  // The -1 is a mark for the table only. A refused value keeps its starting id 1, which
  // LookupChain puts in place of the mark.
  int id;  // -1: refused
  const char* name;
};

// Matching ignores case, blanks, dashes and underscores, and a contained name must lie wholly
// inside the text. "users" therefore holds "ERS", and "Radarsat-2" holds "RSAT", but "Sentinel-1A"
// does not hold "SEN-1A". When several names fit, the lowest id wins: "ERS2" holds both "ERS-2"
// (4) and "RS-2" (5) and gives 4. "CSK-12" gives "CSK-1" because the rest of the text does not
// matter. "COSMO-SkyMed" is only a part of a description, which is not enough.
const LOOKUP_CASE lookup_cases[] = {
    // Coregistration: no exact step; descriptions, then contained names.
    {"coregistration by name", Resolve<CoregistrationType>, "PS", 1, "ps"},
    {"coregistration by description", Resolve<CoregistrationType>, "ESD based Coregistration", 3, "esd"},
    {"coregistration lowest name wins", Resolve<CoregistrationType>, "esd-ps", 1, "ps"},
    {"coregistration name inside a word", Resolve<CoregistrationType>, "gps", 1, "ps"},
    {"coregistration dash", Resolve<CoregistrationType>, "-", -1, "x"},
    {"coregistration empty", Resolve<CoregistrationType>, "", -1, "x"},
    {"coregistration blank", Resolve<CoregistrationType>, " ", -1, "x"},
    {"coregistration two dashes", Resolve<CoregistrationType>, "--", -1, "x"},
    // Network inversion: the misspelt description is not in the text.
    {"inversion through the name", Resolve<NetworkInversionType>, "Block network inversion", 2, "block"},
    {"inversion description", Resolve<NetworkInversionType>, "single network inversion", 1, "single"},
    {"inversion dash", Resolve<NetworkInversionType>, "-", -1, "x"},
    // Workflow.
    {"workflow description inside", Resolve<WorkflowType>, "QOV-IMPORT-SLCS", 2, "QOV-IMPORT"},
    {"workflow blanks for dashes", Resolve<WorkflowType>, "qov pseudo stacking", 5, "QOV-PSEUDO-STACKING"},
    {"workflow reestimation", Resolve<WorkflowType>, "QOV-APS-REESTIMATION", 10, "QOV-APS-REESTIMATION"},
    {"workflow without prefix", Resolve<WorkflowType>, "stacking", -1, "x"},
    {"workflow dash", Resolve<WorkflowType>, "-", -1, "x"},
    {"workflow underscores", Resolve<WorkflowType>, "qov_beam_processing", 7, "QOV-BEAM-PROCESSING"},
    // Order: the exact step first.
    {"order exact", Resolve<OrderType>, "iqov-insar-psi", 3, "IQOV-INSAR-PSI"},
    {"order first description inside", Resolve<OrderType>, "IQOV InSAR Processing and PSI Estimation", 2,
     "IQOV-INSAR"},
    {"order description", Resolve<OrderType>, "IQOV Importing", 1, "IQOV-IMPORT"},
    {"order dash is undefined", Resolve<OrderType>, "-", 0, "-"},
    {"order empty", Resolve<OrderType>, "", -1, "x"},
    {"order two dashes", Resolve<OrderType>, "--", -1, "x"},
    // Mission.
    {"mission Sentinel-1A", Resolve<MissionIDType>, "Sentinel-1A", 4, "SEN"},
    {"mission ERS-2", Resolve<MissionIDType>, "ERS-2", 3, "ERS"},
    {"mission users", Resolve<MissionIDType>, "users", 3, "ERS"},
    {"mission ENVISAT", Resolve<MissionIDType>, "ENVISAT", 2, "ENV"},
    {"mission Radarsat-2", Resolve<MissionIDType>, "Radarsat-2", 6, "RSAT"},
    {"mission COSMO-SkyMed", Resolve<MissionIDType>, "COSMO-SkyMed", -1, "x"},
    {"mission exact in any case", Resolve<MissionIDType>, "qma", 5, "QMA"},
    {"mission dash is undefined", Resolve<MissionIDType>, "-", 0, "-"},
    {"mission blank", Resolve<MissionIDType>, " ", -1, "x"},
    // Satellite.
    {"satellite exact", Resolve<SatelliteIDType>, "sen-1a", 6, "SEN-1A"},
    {"satellite ERS2 before RS-2", Resolve<SatelliteIDType>, "ERS2", 4, "ERS-2"},
    {"satellite ENVISAT", Resolve<SatelliteIDType>, "ENVISAT", 2, "ENV"},
    {"satellite CSK-12", Resolve<SatelliteIDType>, "CSK-12", 10, "CSK-1"},
    {"satellite mission name alone", Resolve<SatelliteIDType>, "Sentinel-1A", -1, "x"},
    {"satellite short form", Resolve<SatelliteIDType>, "S1A", -1, "x"},
    {"satellite RADARSAT-2 alone", Resolve<SatelliteIDType>, "RADARSAT-2", -1, "x"},
    {"satellite dash is undefined", Resolve<SatelliteIDType>, "-", 0, "-"},
    {"satellite description, other blanks", Resolve<SatelliteIDType>, "qma1 type: qma-1", 9, "QMA-1"},
    {"satellite description, upper case", Resolve<SatelliteIDType>, "QMA1_TYPE : QMA1", 9, "QMA-1"},
    {"satellite underscores only", Resolve<SatelliteIDType>, "_-_", -1, "x"},
};

TEST(WorkflowEnums, LookupChain) {
  for (const LOOKUP_CASE& c : lookup_cases) {
    OUTCOME out = c.resolve(c.text);
    EXPECT_EQ(out.refused, c.id < 0) << c.what;
    // For a refused row the expected id is the starting 1, not the -1 of the table; the name
    // column already holds "x" for those rows.
    EXPECT_EQ(out.id, c.id < 0 ? 1 : c.id) << c.what;
    EXPECT_EQ(out.name, c.name) << c.what;
  }
}

// Texts that normalise to nothing name no value in any class.
TEST(WorkflowEnums, EmptyTextsAreRefusedEverywhere) {
  // A new enumeration class has to be added to this list by hand to be covered.
  OUTCOME (*const classes[])(const char*) = {Resolve<CoregistrationType>, Resolve<NetworkInversionType>,
                                             Resolve<WorkflowType>, Resolve<OrderType>, Resolve<MissionIDType>,
                                             Resolve<SatelliteIDType>};
  for (auto resolve : classes) {
    // A single dash is missing here because it is no refusal everywhere: the order, mission and
    // satellite classes take it as their undefined value 0.
    for (const char* text : {"", " ", "--", " _ -"}) {
      OUTCOME out = resolve(text);
      EXPECT_TRUE(out.refused) << out.error << " '" << text << "'";
      // The value must come out of the refusal untouched, id and name together, so that the two
      // cannot disagree.
      EXPECT_EQ(out.id, 1);
      EXPECT_EQ(out.name, "x");
    }
  }
}

TEST(WorkflowEnums, RefusalTexts) {
  struct {
    OUTCOME (*resolve)(const char*);
    const char* text;
    // The class appears as typeid gives it under the Itanium C++ ABI, with the length before each
    // name: MissionIDType has 13 letters, hence 13MissionIDType. Renaming a class or moving it to
    // another namespace changes these texts.
    const char* error;
    // Names come in id order, each in quotes and followed by a blank, so the text ends in a blank
    // too. The undefined entry and the closing entry, both named "-", are not listed.
    const char* valid;
  } cases[] = {
      {Resolve<MissionIDType>, "COSMO-SkyMed",
       "enumeration data type - invalid value of class 13MissionIDType: COSMO-SkyMed",
       "Valid values are: 'ALOS' 'ENV' 'ERS' 'SEN' 'QMA' 'RSAT' 'CSK' "},
      {Resolve<MissionIDType>, "Foo", "enumeration data type - invalid value of class 13MissionIDType: Foo",
       "Valid values are: 'ALOS' 'ENV' 'ERS' 'SEN' 'QMA' 'RSAT' 'CSK' "},
      {Resolve<CoregistrationType>, "-",
       "enumeration data type - invalid value of class 18CoregistrationType: -",
       "Valid values are: 'ps' 'signal' 'esd' "},
      {Resolve<NetworkInversionType>, "Mesh", "enumeration data type - invalid value of class 20NetworkInversionType: Mesh",
       "Valid values are: 'single' 'block' "},
      {Resolve<WorkflowType>, "stacking", "enumeration data type - invalid value of class 12WorkflowType: stacking",
       "Valid values are: 'QOV-ORDER' 'QOV-IMPORT' 'QOV-OVERSAMPLE' 'QOV-STACKING' 'QOV-PSEUDO-STACKING' "
       "'QOV-MINI-STACKING' 'QOV-BEAM-PROCESSING' 'QOV-APS-ESTIMATION' 'QOV-CLUSTER-EXPANSION' "
       "'QOV-APS-REESTIMATION' 'QOV-FINAL-ESTIMATION' 'QOV-FORMAT-AND-VISU' "},
      // The rejected text is kept as given, not lower-cased.
      {Resolve<OrderType>, "IQOV Nothing",
       "enumeration data type - invalid value of class N7QMA_QOV4IQOV9OrderTypeE: IQOV Nothing",
       "Valid values are: 'IQOV-IMPORT' 'IQOV-INSAR' 'IQOV-INSAR-PSI' 'IQOV-PSI' 'IQOV-SIMU-PSI' "
       "'IQOV-MONITOR' "},
      {Resolve<SatelliteIDType>, "S1A", "enumeration data type - invalid value of class 15SatelliteIDType: S1A",
       "Valid values are: 'PAL-1' 'ENV' 'ERS-1' 'ERS-2' 'RS-2' 'SEN-1A' 'SEN-1B' 'QMB-1' 'QMA-1' 'CSK-1' "
       "'CSK-2' 'CSK-3' 'CSK-4' "},
  };
  for (const auto& c : cases) {
    OUTCOME out = c.resolve(c.text);
    // Without a refusal error and valid are empty, and comparing them would only add noise, so the
    // test stops here.
    ASSERT_TRUE(out.refused) << c.text;
    EXPECT_EQ(out.error, c.error);
    EXPECT_EQ(out.valid, c.valid);
  }
}

// SetByName with one argument runs the whole chain; with the second argument it is the exact step
// alone, and true makes it case-sensitive. SetByAlias looks at the descriptions and
// SetByContainedName at names inside the text.
TEST(WorkflowEnums, SingleStepsAndCase) {
  // The steps on their own, and their case-sensitive forms.
  OrderType order;
  // This is the description of id 1, which the full chain accepts. The exact step compares names
  // only and must refuse it.
  EXPECT_THROW(order.SetByName(STRING("IQOV Importing"), false), ERROR_ENUM_BASE_INVALID_VALUE);
  EXPECT_EQ(order.id, 1);
  // A default value has id 1 but no name. The empty name shows that the refusal did not quietly
  // assign entry 1, which has the same id.
  EXPECT_STREQ(order.name.data, "");
  // Only the case differs from the name "IQOV-PSI"; the next line passes with the same flag and
  // the right case.
  EXPECT_THROW(order.SetByName(STRING("iqov-psi"), true), ERROR_ENUM_BASE_INVALID_VALUE);
  order.SetByName(STRING("IQOV-PSI"), true);
  EXPECT_EQ(order.id, 4);
  EXPECT_THROW(order.SetByAlias(STRING("iqov monitor"), true), ERROR_ENUM_BASE_INVALID_VALUE);
  order.SetByAlias(STRING("iqov monitor"), false);
  EXPECT_EQ(order.id, 6);
  // The dash is the name of the undefined value, but it normalises to nothing, and as a contained
  // name it would fit far too many texts.
  EXPECT_THROW(order.SetByContainedName(STRING("-"), false), ERROR_ENUM_BASE_INVALID_VALUE);
  // Still the 6 from the alias lookup above, so the refusal kept the value.
  EXPECT_EQ(order.id, 6);

  CoregistrationType mode;
  EXPECT_THROW(mode.SetByContainedName(STRING("SIGNAL"), true), ERROR_ENUM_BASE_INVALID_VALUE);
  // The flag concerns the case of the name alone: a prefix such as "my_" does not hinder the
  // match.
  mode.SetByContainedName(STRING("my_signal"), true);
  EXPECT_STREQ(mode.name.data, "signal");
}

TEST(WorkflowEnums, TypeNamesIdsAndConstants) {
  // These strings go into the refusal messages, so a failure here explains one in RefusalTexts.
  EXPECT_STREQ(typeid(CoregistrationType).name(), "18CoregistrationType");
  EXPECT_STREQ(typeid(NetworkInversionType).name(), "20NetworkInversionType");
  EXPECT_STREQ(typeid(WorkflowType).name(), "12WorkflowType");
  EXPECT_STREQ(typeid(OrderType).name(), "N7QMA_QOV4IQOV9OrderTypeE");
  EXPECT_STREQ(typeid(MissionIDType).name(), "13MissionIDType");
  EXPECT_STREQ(typeid(SatelliteIDType).name(), "15SatelliteIDType");

  struct {
    BASIC::TYPES::ENUM_BASE* value;
    // Id of the last real value. Ids 0 and last + 1 also exist in the table, both with the name
    // "-".
    int last;
    const char *first, *last_name;
    // The constants are static members of each class, so their addresses can be taken here without
    // an object.
    const BASIC::TYPES::ENUM_BASE *first_constant, *last_constant, *undefined;
  } classes[] = {
      {new CoregistrationType, 3, "ps", "esd", &CoregistrationType::first_value,
       &CoregistrationType::last_value, &CoregistrationType::undefined_value},
      {new NetworkInversionType, 2, "single", "block", &NetworkInversionType::first_value,
       &NetworkInversionType::last_value, &NetworkInversionType::undefined_value},
      {new WorkflowType, 12, "QOV-ORDER", "QOV-FORMAT-AND-VISU", &WorkflowType::first_value,
       &WorkflowType::last_value, &WorkflowType::undefined_value},
      {new OrderType, 6, "IQOV-IMPORT", "IQOV-MONITOR", &OrderType::first_value, &OrderType::last_value,
       &OrderType::undefined_value},
      {new MissionIDType, 7, "ALOS", "CSK", &MissionIDType::first_value, &MissionIDType::last_value,
       &MissionIDType::undefined_value},
      {new SatelliteIDType, 13, "PAL-1", "CSK-4", &SatelliteIDType::first_value,
       &SatelliteIDType::last_value, &SatelliteIDType::undefined_value},
  };
  for (auto& c : classes) {
    // The reference refers to the object through its base class, so typeid below gives the derived
    // class and labels the failures with it.
    BASIC::TYPES::ENUM_BASE& v = *c.value;
    const char* type = typeid(v).name();
    // Default construction: id 1 with an empty name.
    EXPECT_EQ(v.id, 1) << type;
    EXPECT_STREQ(v.name.data, "") << type;
    // The closing entry is not counted: coregistration reports 3, although id 4 can be fetched.
    EXPECT_EQ(v.GetLastId(), c.last) << type;
    EXPECT_STREQ(c.first_constant->name.data, c.first) << type;
    EXPECT_EQ(c.last_constant->id, c.last) << type;
    EXPECT_STREQ(c.last_constant->name.data, c.last_name) << type;
    EXPECT_EQ(c.undefined->id, 0) << type;
    EXPECT_STREQ(c.undefined->name.data, "-") << type;
    // The closing entry without assign is the table's; one beyond throws.
    BASIC::TYPES::ENUM_BASE& closing = v.GetById(c.last + 1, false);
    // With assign false the entry comes back by reference and v keeps its id 1, as checked two
    // lines below.
    EXPECT_EQ(closing.id, c.last + 1) << type;
    EXPECT_STREQ(closing.name.data, "-") << type;
    EXPECT_EQ(v.id, 1) << type;
    // Valid ids run from 0 to last + 1. For coregistration that is 0 to 4, so 5 and -1 throw; an
    // id outside the range is not clamped here, unlike in the constructors.
    EXPECT_THROW(v.GetById(c.last + 2, true), ERROR_ENUM_BASE_INVALID_ID) << type;
    EXPECT_THROW(v.GetById(-1, false), ERROR_ENUM_BASE_INVALID_ID) << type;
    // With assign true the object itself takes the entry, id and name, which also sets up the step
    // below.
    v.GetById(c.last, true);
    EXPECT_STREQ(v.name.data, c.last_name) << type;
    // Stepping runs from the last real value to the closing entry.
    ++v;
    // For coregistration the step goes from 3 to 4. A loop over the real values can therefore run
    // up to GetLastId and still increment after the last one.
    EXPECT_EQ(v.id, c.last + 1) << type;
    // The table owns these objects. A failed EXPECT does not leave the loop, so the delete is
    // still reached.
    delete c.value;
  }
  // The object was built before main, possibly ahead of the library's own statics. Its name shows
  // that the table was filled at that moment.
  EXPECT_STREQ(startup_order.name.data, "IQOV-INSAR-PSI");
  // Clamping constructors.
  EXPECT_EQ(WorkflowType(99).id, 13);
  // Ids beyond the table end at the closing entry, 12 + 1 = 13 for the workflow, and negative ones
  // end at 0. Both have the name "-", so only the id tells them apart.
  EXPECT_STREQ(WorkflowType(99).name.data, "-");
  EXPECT_EQ(WorkflowType(-1).id, 0);
  // 14 is the satellite's closing entry itself and needs no clamping.
  EXPECT_STREQ(SatelliteIDType(14).name.data, "-");
  EXPECT_STREQ(SatelliteIDType(10).name.data, "CSK-1");
  // Values of two classes do not compare.
  EXPECT_THROW((void)(CoregistrationType(1) == NetworkInversionType(1)), ERROR_ENUM_BASE_TYPE_MISMATCH);
  // Within one class the comparison works as usual. Across classes it throws instead of giving
  // false, even though both ids are 1 in the line above.
  EXPECT_TRUE(CoregistrationType(1) == CoregistrationType::first_value);
}

TEST(WorkflowEnums, Descriptions) {
  struct {
    // Held by value, so the text returned by GetName lives as long as the table and can be read in
    // the loop.
    STRING text;
    const char* one;
  } cases[] = {
      {WorkflowType(1).GetName(1), "QOV-Order"},
      {WorkflowType(2).GetName(1), "QOV-IMPORT"},
      {WorkflowType(7).GetName(1), "QOV-Beam-Processing"},
      {WorkflowType(0).GetName(1), "-"},
      {WorkflowType(13).GetName(1), "-"},
      {WorkflowType(1).GetName(2), "QOV-ORDER"},
      {WorkflowType(1).GetName(0), "QOV-ORDER"},
      {CoregistrationType(3).GetName(1), "ESD-based coregistration"},
      {NetworkInversionType(2).GetName(1), "Block netwoork invesrion"},
      {OrderType(1).GetName(1), "IQOV Importing"},
      {OrderType(3).GetName(1), "IQOV InSAR Processing and PSI Estimation"},
      {MissionIDType(2).GetName(1), "ENV  Type : Envisat"},
      {MissionIDType(7).GetName(1), "CSK  Type : COSMO-Skymed"},
      {SatelliteIDType(1).GetName(1), "PALSAR1 Type : ALOS-PALSAR"},
      {SatelliteIDType(13).GetName(1), "CSK4 Type    : COSMO-Skymed-4"},
      {SatelliteIDType(14).GetName(1), "-"},
      // The default value is id 1: its description, then its empty name.
      {OrderType().GetName(1), "IQOV Importing"},
      {OrderType().GetName(2), ""},
  };
  // GetName(1) gives the description, while 0 and 2 both give the name: WorkflowType(1) yields
  // "QOV-Order" for 1 and "QOV-ORDER" for the others. Case and spelling are compared as they
  // stand, double blanks included.
  for (const auto& c : cases) EXPECT_STREQ(c.text.data, c.one);
  // Every satellite description has its colon as the fourteenth character.
  for (int id = 1; id <= 13; ++id) EXPECT_EQ(SatelliteIDType(id).GetName(1).data[13], ':') << id;
  // The ten step descriptions are the work tree's Makefile names.
  EXPECT_STREQ(WorkflowType(8).GetName(1).data, WORK_TREE::QOV_APS_ESTIMATION.data);
  // Both sides come from the library, so a change to either the step's description or the work
  // tree name breaks this test, not just a change to a literal.
  EXPECT_STREQ(WorkflowType(12).GetName(1).data, WORK_TREE::QOV_FORMAT_AND_VISU.data);
}

TEST(WorkflowEnums, ProgramOwnDescriptions) {
  // A program may describe a value in its own words; the lookups follow.
  static const ENUM_DESCRIPTION own[] = {
      {"PS-based coregistration", 1}, {"Signal-based coregistration", 2}, {"Esd-based coregistration", 3}};
  // Descriptions belong to the class, not to an object, so the set in force is kept here and put
  // back at the end. Otherwise later tests in this process would read the replaced texts.
  const ENUM_DESCRIPTIONS kept = CoregistrationType::Descriptions();
  // The count goes along because the rows carry no end mark; it must match the number of rows in
  // own.
  CoregistrationType::UseDescriptions(own, 3);
  EXPECT_STREQ(CoregistrationType(3).GetName(1).data, "Esd-based coregistration");
  CoregistrationType mode;
  // Blanks for dashes and lower case still match "Esd-based coregistration", so replaced rows are
  // normalised like the built-in ones.
  mode.SetByAlias(STRING("esd based coregistration"), false);
  EXPECT_EQ(mode.id, 3);
  // This is the built-in spelling. With case respected it must fail, which shows that the lookup
  // no longer sees the old rows.
  EXPECT_THROW(mode.SetByAlias(STRING("ESD-based coregistration"), true), ERROR_ENUM_BASE_INVALID_VALUE);
  // An ASSERT above this line would leave the test early and skip the restoring, so the checks in
  // between are EXPECTs.
  CoregistrationType::UseDescriptions(kept.rows, kept.count);
  EXPECT_STREQ(CoregistrationType(3).GetName(1).data, "ESD-based coregistration");
}

TEST(WorkflowEnums, OrderGroups) {
  struct {
    int id;
    // The groups overlap: order 3 is both PSI and InSAR, and order 5 is both PSI and simulation.
    // Importing (1) and monitoring (6) belong to none.
    bool psi, insar, simulation;
  } cases[] = {{0, false, false, false}, {1, false, false, false}, {2, false, true, false},
               {3, true, true, false},   {4, true, false, false},  {5, true, false, true},
               {6, false, false, false}, {7, false, false, false}};
  for (const auto& c : cases) {
    // The ids 0 and 7 cover the undefined and the closing entry, which must not fall into a group
    // through an open-ended range check.
    OrderType order(c.id);
    EXPECT_EQ(order.HasPsiProcessing(), c.psi) << c.id;
    EXPECT_EQ(order.HasInsarProcessing(), c.insar) << c.id;
    EXPECT_EQ(order.IsSimulation(), c.simulation) << c.id;
  }
}

TEST(WorkflowEnums, PoolRoundTrips) {
  testsupport::TempDir dir;
  const std::string path = dir.file("order.pool");
  {
    // The writing pool lives in its own block, so it is closed before the file is read as text and
    // opened again.
    PARAMETER_POOL_READ_WRITE_CHANGE pool(path.c_str());
    // The prefix and an underscore go before the key, giving HVK_order_type; an empty prefix gives
    // plain order_type. The two orders differ (4 and 2), so reading the wrong key would be
    // noticed.
    OrderType(4).WriteToParameterPool(pool, STRING("HVK"));
    OrderType(2).WriteToParameterPool(pool, STRING(""));
    WorkflowType(10).WriteToParameterPool(pool, STRING(""));
    MissionIDType(4).WriteToParameterPool(pool, STRING("master"));
    SatelliteIDType(6).WriteToParameterPool(pool, STRING(""));
    CoregistrationType(3).WriteToParameterPool(pool, STRING(""));
    NetworkInversionType(1).WriteToParameterPool(pool, STRING(""));
    pool.Commit();
  }
  const std::string text = testsupport::readFile(path);
  EXPECT_EQ(text.find('#'), std::string::npos) << "no comment lines";
  EXPECT_NE(text.find("HVK_order_type"), std::string::npos);
  // The pool holds the name as a quoted text, not the id, so renumbering the values would leave
  // existing pools readable while renaming would not.
  EXPECT_NE(text.find("\"IQOV-PSI\""), std::string::npos);
  EXPECT_NE(text.find("master_mission_id"), std::string::npos);
  {
    // A new pool object on the same path, so the values come from the file and not from the
    // writer's memory.
    PARAMETER_POOL pool(path.c_str());
    OrderType order;
    order.ReadFromParameterPool(pool, STRING("HVK"));
    EXPECT_EQ(order.id, 4);
    // The object still holds 4 from the prefixed key and must be replaced completely.
    order.ReadFromParameterPool(pool, STRING(""));
    EXPECT_EQ(order.id, 2);
    WorkflowType step;
    step.ReadFromParameterPool(pool, STRING(""));
    EXPECT_EQ(step.id, 10);
    MissionIDType mission;
    mission.ReadFromParameterPool(pool, STRING("master"));
    EXPECT_STREQ(mission.name.data, "SEN");
    SatelliteIDType satellite;
    satellite.ReadFromParameterPool(pool, STRING(""));
    EXPECT_EQ(satellite.id, 6);
    CoregistrationType mode;
    mode.ReadFromParameterPool(pool, STRING(""));
    EXPECT_STREQ(mode.name.data, "esd");
    NetworkInversionType inversion;
    inversion.ReadFromParameterPool(pool, STRING(""));
    EXPECT_STREQ(inversion.name.data, "single");
    // The mission was written under the prefix "master" only, so without a prefix its key does not
    // exist yet.
    EXPECT_THROW(mission.ReadFromParameterPool(pool, STRING("")), PARAMETER_KEY_NOT_FOUND);
    // The prefix of 95 characters and the 11 of "_mission_id" make a key of 106. The length is
    // refused as an error of its own and not reported as a missing key.
    EXPECT_THROW(mission.ReadFromParameterPool(pool, STRING(std::string(95, 'p').c_str())),
                 PARAMETER_KEY_TOO_LONG);
  }
  // A text the lookups refuse leaves the value whole, id and name.
  {
    PARAMETER_POOL_READ_WRITE_CHANGE pool(path.c_str());
    // This key did not exist before, so Change_STR also adds entries. COSMO-SkyMed is a valid
    // string for the pool, and the refusal can only come from the enumeration.
    pool.Change_STR("mission_id", STRING("COSMO-SkyMed"));
    // The entry held the text of order 2 until now; the change replaces its type along with its
    // value.
    pool.Change_INT_32("order_type", 3);
    pool.Commit();
  }
  PARAMETER_POOL pool(path.c_str());
  // Starting from 2 rather than the default 1 makes a value that was reset distinguishable from
  // one that was kept.
  MissionIDType mission(2);
  EXPECT_THROW(mission.ReadFromParameterPool(pool, STRING("")), ERROR_ENUM_BASE_INVALID_VALUE);
  EXPECT_EQ(mission.id, 2);
  EXPECT_STREQ(mission.name.data, MissionIDType(2).name.data);
  OrderType order;
  // The 3 would be a valid order id, but the reader expects a text and must not take the integer
  // as an id.
  EXPECT_THROW(order.ReadFromParameterPool(pool, STRING("")), WRONG_PARAMETER_TYPE);
}

TEST(WorkTreeNames, TheSetOf99) {
  // The rows below index up to 98 and the final loops run up to COUNT, so a wrong count ends the
  // test before the table is read.
  ASSERT_EQ(WORK_TREE::COUNT, 99);
  struct {
    int index;
    // A pointer to the named constant itself, so the check can tell the constant from another
    // string with the same text.
    const STRING* name;
    const char* text;
  } cases[] = {
      {0, &WORK_TREE::INPUT, "INPUT"},
      {5, &WORK_TREE::FIGURES, "FIGURES"},
      {6, &WORK_TREE::INPUT_SLCS_DIRECTORY, "INPUT_SLCS_DIRECTORY"},
      {11, &WORK_TREE::IMPORT_SLCS, "IMPORT_SLCS"},
      {46, &WORK_TREE::OVERVIEW, "OVERVIEW"},
      {47, &WORK_TREE::PARENT_DIRECTORY, ".."},
      {48, &WORK_TREE::SEPARATOR, "/"},
      {49, &WORK_TREE::EMPTY, ""},
      {50, &WORK_TREE::QOV_IMPORT_SLCS, "QOV-IMPORT-SLCS"},
      {77, &WORK_TREE::QOV_MASTER_DELTAK, "QOV-MASTER-DELTAK"},
      {78, &WORK_TREE::DYNAMIC_PREFIX, "DYNAMIC-"},
      {79, &WORK_TREE::SCENE_PREFIX, "SCENE-"},
      {80, &WORK_TREE::BM_SUFFIX, "-BM"},
      {89, &WORK_TREE::QOV_NETWORK_INVERSION_SINGLE_FOR_BLOCK_PROC,
       "QOV-NETWORK-INVERSION-SINGLE-FOR-BLOCK-PROC"},
      {98, &WORK_TREE::QOV_OVERVIEW, "QOV-OVERVIEW"},
  };
  for (const auto& c : cases) {
    // Addresses are compared, not texts: ALL must point at the constants and keep their order. The
    // rows include both ends and places where the kind of name changes, such as 46 to 50, so an
    // entry put in between shifts the ones after it and shows here.
    EXPECT_EQ(WORK_TREE::ALL[c.index], c.name) << c.text;
    EXPECT_STREQ(c.name->data, c.text);
    // The size includes the terminating zero: "INPUT" has 6 and the empty name has 1, not 0.
    EXPECT_EQ(c.name->size, static_cast<std::int64_t>(std::strlen(c.text)) + 1);
  }
  // Texts are unique but for none: every name is its own.
  for (int i = 0; i < WORK_TREE::COUNT; ++i)
    for (int j = i + 1; j < WORK_TREE::COUNT; ++j)
      EXPECT_STRNE(WORK_TREE::ALL[i]->data, WORK_TREE::ALL[j]->data) << i << " " << j;
}

}  // namespace
