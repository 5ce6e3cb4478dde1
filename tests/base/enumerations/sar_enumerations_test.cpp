// The SAR enumerations: a table of cases per class (names ignoring case,
// aliases, the case-sensitive search, the invalid-value error with its
// list, ids, pool round trips through pool files), then the edge cases of
// each class.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/enumerations/enum_class_checks.h"
#include "base/enumerations/sar_enumerations.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/pool_type.h"
#include "support/fp_traps.h"
#include "support/test_support.h"

using BASIC::TYPES::ERROR_ENUM_BASE_INVALID_ID;
using BASIC::TYPES::ERROR_ENUM_BASE_INVALID_VALUE;
using BASIC::TYPES::ERROR_ENUM_BASE_LIMIT_OF_ENUMERATION_EXPIRED;
using BASIC::TYPES::ERROR_ENUM_BASE_TYPE_MISMATCH;

// Built during this unit's start-up, before the tables' own unit.
extern SAR::QuicklookResolutionClass quicklook_probe;
// Declared outside the unnamed namespace below, because a name declared in there would have
// internal linkage and could not refer to an object defined in another unit.
extern SAR::TxRxType channel_probe;

namespace {

using enum_checks::CheckClass;

// The pool's trace lines stay off the console.
const int quiet_console = (global_log.SetScreenLevel(NO_MESSAGE), 0);

// Each row follows the field order of CLASS_CASE: class text as the error reports it, names from
// id 1 on, pool key, ids of the first and last constant, then aliases with the name each resolves
// to. A new enumeration class needs a row here to get the shared checks.
TEST(SarEnumerations, EveryClassOfTheTable) {
  // The aliases are given in mixed case on purpose, since the normal search ignores case while the
  // exact search must refuse them.
  CheckClass<SAR::QuicklookResolutionClass>({"N3SAR24QuicklookResolutionClassE", {"lowRes", "mediumRes"},
                                             "quicklook_resolution_class", 1, 2,
                                             {{"lres", "lowRes"}, {"MRES", "mediumRes"}}});
  CheckClass<SAR::PolarizationType>({"N3SAR16PolarizationTypeE", {"V", "H"}, "polarization_type", 1, 2, {}});
  // The last constant can lie below the last name. Here lastValue is 2, "D", yet "U" with id 3 is
  // a full value that can be set, written and read back.
  CheckClass<SAR::OrbitDirection>({"N3SAR14OrbitDirectionE", {"A", "D", "U"}, "orbit_direction", 1, 2,
                                   {{"Ascending", "A"}, {"descending", "D"}, {"UNDEFINED", "U"}}});
  CheckClass<SAR::AntennaLookDirection>({"N3SAR20AntennaLookDirectionE", {"L", "R", "U"}, "antenna_look_direction", 1,
                                         2,
                                         {{"left", "L"},
                                          {"Right", "R"},
                                          {"undefined", "U"},
                                          {"elevationleft", "L"},
                                          {"ELEVATIONRIGHT", "R"},
                                          {"elevationUndefined", "U"}}});
  CheckClass<SAR::ImageType>({"N3SAR9ImageTypeE", {"PORTRAIT", "LANDSCAPE"}, "image_type", 1, 2, {}});
  // TopSAR is the one name here listed without an alias; NameEdgeCases checks that "TS" is
  // refused.
  CheckClass<SAR::ImagingConfiguration>({"N3SAR20ImagingConfigurationE",
                                         {"StripMap", "ScanSAR", "SpotLight", "TopSAR"},
                                         "imaging_configuration", 1, 4,
                                         {{"SM", "StripMap"}, {"sc", "ScanSAR"}, {"sl", "SpotLight"}}});
  CheckClass<SAR::ChirpSlope>({"N3SAR10ChirpSlopeE", {"UpChirp", "DownChirp", "NotApplicable"}, "chirp_slope", 1, 2,
                               {{"up", "UpChirp"}, {"DOWN", "DownChirp"}}});
  CheckClass<SAR::ChirpType>({"N3SAR9ChirpTypeE", {"ideal", "model", "replica"}, "chirp_type", 1, 3,
                              {{"nominalChirp", "ideal"},
                               {"nominal", "ideal"},
                               {"idealchirp", "ideal"},
                               {"modelChirp", "model"}}});
  CheckClass<SAR::ProductFormatId>({"N3SAR15ProductFormatIdE", {"PLAIN", "QMA_ISP"}, "product_format_id", 1, 2, {}});
  // These names contain a blank. The aliases cover the spelling without it, but not one with an
  // underscore.
  CheckClass<SAR::Projection>({"N3SAR10ProjectionE", {"slant range", "ground range", "map", "undefined"},
                               "projection", 1, 3,
                               {{"SLANTRANGE", "slant range"}, {"groundrange", "ground range"}}});
  CheckClass<SAR::MapProjection>({"N3SAR13MapProjectionE", {"UTM", "UPS", "AUTO"}, "map_projection", 1, 2, {}});
  // The entries at both ends are named "--" here instead of the default "-", matching the
  // two-letter channel names.
  CheckClass<SAR::TxRxType>({"N3SAR8TxRxTypeE", {"HH", "HV", "VH", "VV"}, "tx_rx_type", 1, 4, {}, "--"});
  CheckClass<SAR::Edge>({"N3SAR4EdgeE", {"TOP", "RIGHT", "BOTTOM", "LEFT"}, "edge", 1, 4, {}});
  // Several aliases may lead to one value: "start" and "first" both give early, "STOP" and "last"
  // both give late.
  CheckClass<SAR::Azimuth>({"N3SAR7AzimuthE", {"early", "mid", "late"}, "azimuth", 1, 3,
                            {{"start", "early"}, {"Center", "mid"}, {"STOP", "late"}, {"first", "early"},
                             {"last", "late"}}});
  CheckClass<SAR::Range>({"N3SAR5RangeE", {"near", "mid", "far"}, "range", 1, 3, {}});
}

TEST(SarEnumerations, TablesAreReadyInAnyUnitsStartUp) {
  EXPECT_STREQ(quicklook_probe.name.data, "mediumRes");
  EXPECT_STREQ(channel_probe.name.data, "VH");
  // Checks that the parts were ready as well as the name: VH transmits V, which is polarization 1.
  EXPECT_EQ(channel_probe.transmit.id, 1);
  SAR::QuicklookResolutionClass* entry = SAR::QuicklookResolutionClass::table[1];
  // A second call must leave the existing entries in place, because pointers and references to
  // table entries are handed out and would otherwise dangle or stop comparing equal.
  SAR::QuicklookResolutionClass::InitStatics();
  EXPECT_EQ(SAR::QuicklookResolutionClass::table[1], entry);
  EXPECT_STREQ(entry->name.data, "lowRes");
}

TEST(SarEnumerations, NameEdgeCases) {
  SAR::QuicklookResolutionClass q;
  q.SetByName(STRING("LOWRES"));
  EXPECT_STREQ(q.name.data, "lowRes");
  try {
    q.SetByName(STRING("LOWRES"), true);
    ADD_FAILURE();
  } catch (const ERROR_ENUM_BASE_INVALID_VALUE& error) {
    // Every name in the list is followed by a blank, the last one too.
    EXPECT_STREQ(error.valid_names.data, "Valid values are: 'lowRes' 'mediumRes' ");
  }
  SAR::Projection p;
  p.SetByName(STRING("slant range"));
  EXPECT_EQ(p.id, 1);
  EXPECT_THROW(p.SetByName(STRING("slant_range")), ERROR_ENUM_BASE_INVALID_VALUE);
  SAR::ImagingConfiguration ic;
  // Only listed aliases count; an abbreviation that merely looks like the others is refused.
  EXPECT_THROW(ic.SetByName(STRING("TS")), ERROR_ENUM_BASE_INVALID_VALUE);
  EXPECT_TRUE(SAR::MapProjection(1) != SAR::MapProjection(3));
  EXPECT_FALSE(SAR::MapProjection(2) == SAR::MapProjection(3));
  // Values of different classes are not simply unequal. Comparing them throws even though both ids
  // are 1. The cast to void discards the unused result.
  EXPECT_THROW((void)(SAR::MapProjection(1) == SAR::ImageType(1)), ERROR_ENUM_BASE_TYPE_MISMATCH);
}

TEST(SarEnumerations, SteppingRunsIntoTheDashesAndStops) {
  // Three names make 3 the last real value. One step leads to the closing dash entry, 4, and the
  // next step throws instead of wrapping round.
  SAR::OrbitDirection o(3);
  ++o;
  EXPECT_EQ(o.id, 4);
  EXPECT_STREQ(o.name.data, "-");
  EXPECT_THROW(++o, ERROR_ENUM_BASE_LIMIT_OF_ENUMERATION_EXPIRED);
  SAR::OrbitDirection d(1);
  // Postfix stepping returns a reference to the table entry of the old value, not a copy, which is
  // why addresses are compared below.
  BASIC::TYPES::ENUM_BASE& previous = d--;
  EXPECT_EQ(d.id, 0);
  EXPECT_EQ(&previous, SAR::OrbitDirection::table[1]);
  EXPECT_THROW(--d, ERROR_ENUM_BASE_LIMIT_OF_ENUMERATION_EXPIRED);
}

TEST(SarEnumerations, MatchNameFindsValuesInsideLabels) {
  // Each lambda hides its enumeration class behind one signature, so a single loop can run them
  // all. The name is copied out only if matchName returned normally.
  struct {
    std::function<void(const STRING&, STRING&)> match;
    const char* text;
    const char* found;  // null: rejected
  } cases[] = {
      {[](const STRING& t, STRING& n) { SAR::QuicklookResolutionClass q; q.matchName(t); n = q.name; },
       "MEDIUM_RES_QUICKLOOK", "mediumRes"},
      {[](const STRING& t, STRING& n) { SAR::QuicklookResolutionClass q; q.matchName(t); n = q.name; }, "LOW_RES",
       "lowRes"},
      {[](const STRING& t, STRING& n) { SAR::QuicklookResolutionClass q; q.matchName(t); n = q.name; }, "HIGH",
       nullptr},
      {[](const STRING& t, STRING& n) { SAR::Azimuth a; a.matchName(t); n = a.name; }, "AZIMUTH_START_TIME",
       "early"},
      {[](const STRING& t, STRING& n) { SAR::Azimuth a; a.matchName(t); n = a.name; }, "first_line", "early"},
      {[](const STRING& t, STRING& n) { SAR::Azimuth a; a.matchName(t); n = a.name; }, "Zero Doppler Stop", "late"},
      {[](const STRING& t, STRING& n) { SAR::Range r; r.matchName(t); n = r.name; }, "near-range", "near"},
      {[](const STRING& t, STRING& n) { SAR::Range r; r.matchName(t); n = r.name; }, "centre", nullptr},
      {[](const STRING& t, STRING& n) { SAR::Range r; r.matchName(t); n = r.name; }, "---", nullptr},
  };
  // matchName looks for a name or alias inside a longer label, ignoring case: "AZIMUTH_START_TIME"
  // contains "start" and gives early. A text holding neither is refused, and "---" does not count
  // as the dash entry.
  for (auto& c : cases) {
    STRING name("unset");
    if (c.found == nullptr) {
      EXPECT_THROW(c.match(STRING(c.text), name), ERROR_ENUM_BASE_INVALID_VALUE) << c.text;
    } else {
      c.match(STRING(c.text), name);
      EXPECT_STREQ(name.data, c.found) << c.text;
    }
  }
}

TEST(SarEnumerations, AliasNamesByCount) {
  // Counting starts at 1 and walks the aliases of this value in table order, including spellings
  // that differ only in case. The count after the last alias gives the name itself, here "L" at 4.
  SAR::AntennaLookDirection l(1);
  EXPECT_STREQ(l.GetAliasName(1).data, "left");
  EXPECT_STREQ(l.GetAliasName(2).data, "elevationLeft");
  EXPECT_STREQ(l.GetAliasName(3).data, "LEFT");
  EXPECT_STREQ(l.GetAliasName(4).data, "L");
  SAR::OrbitDirection d(2);
  EXPECT_STREQ(d.GetAliasName(1).data, "descending");
  EXPECT_STREQ(d.GetAliasName(2).data, "DESCENDING");
  EXPECT_STREQ(d.GetAliasName(3).data, "D");
  // A value without aliases answers with its name straight away.
  EXPECT_STREQ(SAR::OrbitDirection(0).GetAliasName(1).data, "-");
  SAR::Azimuth early(1);
  EXPECT_STREQ(early.GetAliasName(1).data, "start");
  EXPECT_STREQ(early.GetAliasName(2).data, "first");
  EXPECT_STREQ(early.GetAliasName(3).data, "early");
}

TEST(SarEnumerations, SignsAndCodes) {
  // Ordering comparisons such as < raise the invalid-operation flag for a NaN, so with traps
  // enabled a plain comparison in SetBySign would stop the test.
  FpTraps traps;  // a NaN sign is compared quietly
  struct {
    double x;
    const char* name;
  } signs[] = {{0.0, "U"}, {-1e-9, "D"}, {5, "A"}, {-0.0, "U"}, {NAN, "U"}, {INFINITY, "A"}};
  // Positive gives A and negative gives D, with no tolerance around zero: -1e-9 is already D. Zero
  // of either sign and NaN give U.
  for (auto& s : signs) {
    SAR::OrbitDirection o;
    o.SetBySign(s.x);
    EXPECT_STREQ(o.name.data, s.name) << s.x;
  }
  SAR::AntennaLookDirection a;
  // Of the codes tried, only 1 means left; zero, a larger code and a negative one all give right.
  for (short code : {0, 2, -1}) {
    a.SetByCode(code);
    EXPECT_STREQ(a.name.data, "R");
    EXPECT_FALSE(a.IsLeft());
  }
  a.SetByCode(1);
  EXPECT_TRUE(a.IsLeft());
}

TEST(SarEnumerations, LookDirectionInGeocodingPools) {
  BASIC::TYPES::PoolType geocoding;
  // The type is looked up by name so that the test does not depend on its id, which is then passed
  // to each pool opened as geocoding.
  geocoding.SetByName(STRING("GEOCODING"));
  testsupport::TempDir dir;
  std::string path = dir.file("geo.pool");
  {
    // The type of the pool decides key and wording. A geocoding pool gets "right" under the sensor
    // key, the plain pool below gets "R" under the antenna key. Both writers are closed by the end
    // of the block, before the files are read.
    PARAMETER_POOL_READ_WRITE_CHANGE geo(path.c_str(), geocoding.id);
    SAR::AntennaLookDirection(2).WriteToParameterPool(geo, STRING("scene"));
    // The dash entry has no long wording and stays "-" even in a geocoding pool.
    SAR::AntennaLookDirection(0).WriteToParameterPool(geo, STRING("dash"));
    geo.Commit();
    PARAMETER_POOL_READ_WRITE_CHANGE plain(dir.file("plain.pool").c_str());
    SAR::AntennaLookDirection(2).WriteToParameterPool(plain, STRING("scene"));
    plain.Commit();
  }
  PARAMETER_POOL geo(path.c_str(), geocoding.id);
  STRING text;
  geo.Read_STR("scene_sensor_look_direction", text);
  EXPECT_STREQ(text.data, "right");
  geo.Read_STR("dash_sensor_look_direction", text);
  EXPECT_STREQ(text.data, "-");
  // The sensor key replaces the antenna key; the value is not written twice.
  EXPECT_FALSE(geo.KeyExists("scene_antenna_look_direction"));
  PARAMETER_POOL plain(dir.file("plain.pool").c_str());
  plain.Read_STR("scene_antenna_look_direction", text);
  EXPECT_STREQ(text.data, "R");

  // The reader takes the antenna key, also from a GEOCODING pool.
  testsupport::writeFile(path, "scene_antenna_look_direction STR elevationLeft\nscene_sensor_look_direction STR right\n");
  // The two keys hold opposite directions, so the L read below can only come from the antenna key.
  PARAMETER_POOL both(path.c_str(), geocoding.id);
  SAR::AntennaLookDirection read;
  read.ReadFromParameterPool(both, STRING("scene"));
  EXPECT_STREQ(read.name.data, "L");
}

TEST(SarEnumerations, PoolTextsAndDefaults) {
  testsupport::TempDir dir;
  std::string path = dir.file("p.pool");
  testsupport::writeFile(path,
                         "scene_orbit_direction STR Ascending\nscene_azimuth STR Center\nscene_tx_rx_type STR vh\n"
                         "bad_tx_rx_type STR V/H\n");
  PARAMETER_POOL in(path.c_str());
  SAR::OrbitDirection o;
  o.ReadFromParameterPool(in, STRING("scene"));
  SAR::Azimuth a;
  a.ReadFromParameterPool(in, STRING("scene"));
  // The position name is a second text beside the name: "Center" is an alias of mid, whose
  // position name is "center".
  EXPECT_STREQ(a.position_name.data, "center");
  SAR::TxRxType t;
  t.ReadFromParameterPool(in, STRING("scene"));
  EXPECT_STREQ(t.name.data, "VH");
  // Setting a channel by name must update its polarizations too; the second letter is the
  // receiving one.
  EXPECT_STREQ(t.receive.name.data, "H");
  try {
    t.ReadFromParameterPool(in, STRING("bad"));
    ADD_FAILURE();
  } catch (const ERROR_ENUM_BASE_INVALID_VALUE& error) {
    EXPECT_STREQ(error.valid_names.data, "Valid values are: 'HH' 'HV' 'VH' 'VV' ");
  }
  // The refused "V/H" left the earlier channel in place.
  EXPECT_STREQ(t.name.data, "VH");
  {
    // Writes back over the same keys. The canonical name is stored, not the alias that was read,
    // so "Ascending" returns as "A" and "Center" as "mid".
    PARAMETER_POOL_READ_WRITE_CHANGE out(path.c_str());
    o.WriteToParameterPool(out, STRING("scene"));
    a.WriteToParameterPool(out, STRING("scene"));
    SAR::ChirpType().WriteToParameterPool(out, STRING("fresh"));  // id 1, empty name
    out.Commit();
  }
  PARAMETER_POOL back(path.c_str());
  STRING text("x");
  back.Read_STR("scene_orbit_direction", text);
  EXPECT_STREQ(text.data, "A");
  back.Read_STR("scene_azimuth", text);
  EXPECT_STREQ(text.data, "mid");
  // text still holds "mid" from the previous read, so an empty result shows that the key exists
  // with an empty text and was really read.
  back.Read_STR("fresh_chirp_type", text);
  EXPECT_STREQ(text.data, "");
  std::string prefix(84, 'p');  // 84 + "_orbit_direction" = 100 characters
  PARAMETER_POOL_READ_WRITE_CHANGE nowhere;
  // A key of 100 characters is already too long. The error is expected from a pool that was opened
  // without a path.
  EXPECT_THROW(o.WriteToParameterPool(nowhere, STRING(prefix.c_str())), PARAMETER_KEY_TOO_LONG);
}

// A polarisation of another class, for the type checks of TxRxType.
class OtherPolarization : public SAR::PolarizationType {
public:
  using PolarizationType::PolarizationType;
};

TEST(SarChannels, ChannelsFromTheirPolarizations) {
  // V is 1 and H is 2, whereas the channels begin with HH, so a channel id does not follow from
  // the polarization ids in plain order: transmit 2 with receive 1 is channel 2, HV. Both dash
  // entries are included, as 0 and 3.
  SAR::PolarizationType v(1), h(2), dash0(0), dash3(3);
  struct {
    SAR::PolarizationType transmit, receive;
    int id;
    const char* name;
  } pairs[] = {{h, v, 2, "HV"}, {v, h, 3, "VH"}, {h, h, 1, "HH"}, {v, v, 4, "VV"}, {dash0, dash0, 0, "--"},
               {dash3, dash3, 5, "--"}};
  for (auto& p : pairs) {
    SAR::TxRxType t(p.transmit, p.receive);
    EXPECT_EQ(t.id, p.id);
    EXPECT_STREQ(t.name.data, p.name);
    // Co-polarized means that both sides are equal, so the two dash channels, 0 and 5, count as
    // co-polarized as well.
    EXPECT_EQ(t.IsCoPolarized(), p.id == 0 || p.id == 1 || p.id == 4 || p.id == 5) << p.name;
    EXPECT_EQ(t.IsCrossPolarized(), p.id == 2 || p.id == 3) << p.name;
  }
  std::string text;
  try {
    // A dash is accepted only when paired with the same dash. This refusal is a thrown plain text,
    // not an exception object; had nothing been thrown, text would stay empty and the comparison
    // below would fail.
    SAR::TxRxType bad(h, dash0);
  } catch (const char* t) {
    text = t;
  }
  EXPECT_EQ(text, "invalid combination of transmit and receive polarization");
  // The exact class is checked: a derived polarization is refused although its id is valid.
  EXPECT_THROW(SAR::TxRxType(OtherPolarization(1), v), ERROR_ENUM_BASE_TYPE_MISMATCH);
  SAR::TxRxType copy(2);
  // CopyValues has to carry the polarizations along with id and name. Channel 2 transmits H, so a
  // V afterwards shows that they were copied.
  copy.CopyValues(SAR::TxRxType(4));
  EXPECT_STREQ(copy.GetTransmit().name.data, "V");
  EXPECT_STREQ(copy.GetReceive().name.data, "V");
  SAR::TxRxType fresh;
  EXPECT_EQ(fresh.id, 1);
  EXPECT_STREQ(fresh.name.data, "");
  // A default channel is not the same as entry 1: HH transmits H, id 2, while the default holds
  // polarization id 1 and an empty name.
  EXPECT_EQ(fresh.transmit.id, 1);
}

TEST(SarChannels, EdgesAndTheirOpposites) {
  struct {
    int edge, opposite;
  } cases[] = {{1, 3}, {2, 4}, {3, 1}, {4, 2}, {0, 0}, {5, 5}};
  // Opposite edges lie two ids apart, 1 with 3 and 2 with 4. Each dash entry is its own opposite.
  for (auto& c : cases) {
    EXPECT_EQ(SAR::Edge(c.edge).GetOpposite().id, c.opposite) << c.edge;
  }
  SAR::Edge fresh;  // mended: the opposite of a default value is "-"
  EXPECT_STREQ(fresh.GetOpposite().name.data, "-");
  SAR::Edge e;
  e.SetByName(STRING("left"));
  EXPECT_STREQ(e.GetOpposite().name.data, "RIGHT");
  // Passing true makes the object itself take the value, so the stored opposite must change with
  // it, from the 2 of "left" to 3.
  e.GetById(1, true);
  EXPECT_EQ(e.opposite, 3);
}

// Runs the call and returns the plain text it threw, or "" if it threw nothing. An exception of
// another type is not caught here and fails the test.
std::string Thrown(const std::function<void()>& call) {
  try {
    call();
  } catch (const char* text) {
    return text;
  }
  return "";
}

TEST(SarChannels, ImageDirections) {
  const SAR::Edge top(1), right(2), bottom(3), left(4), dash(0);
  // Range and azimuth need edges that meet at a corner. The same edge twice and two facing edges
  // are both refused, while top with left is accepted.
  EXPECT_EQ(Thrown([&] { SAR::ImageDirection d(top, top); }), "range and azimuth should be at orthogonal edges");
  EXPECT_EQ(Thrown([&] { SAR::ImageDirection d(top, bottom); }), "range and azimuth should be at orthogonal edges");
  EXPECT_EQ(Thrown([&] { SAR::ImageDirection d(top, left); }), "");

  // Range starts at TOP, azimuth at LEFT.
  SAR::ImageDirection portrait(left, top);
  EXPECT_EQ(portrait.near_range_edge().id, 1);
  EXPECT_EQ(portrait.GetEdge(SAR::Range(1)).id, 1);
  EXPECT_EQ(portrait.GetEdge(SAR::Range(3)).id, 3);
  EXPECT_EQ(portrait.GetEdge(SAR::Azimuth(1)).id, 4);
  EXPECT_EQ(portrait.GetEdge(SAR::Azimuth(3)).id, 2);
  // The reverse lookup, from an edge to the position found there. It returns the table entry
  // itself, of class Range or Azimuth depending on the edge, so identity is checked by address.
  EXPECT_EQ(&portrait.GetDimension(top), SAR::Range::table[1]);
  EXPECT_EQ(&portrait.GetDimension(bottom), SAR::Range::table[3]);
  EXPECT_EQ(&portrait.GetDimension(left), SAR::Azimuth::table[1]);
  EXPECT_EQ(&portrait.GetDimension(right), SAR::Azimuth::table[3]);
  EXPECT_EQ(&portrait.GetDimension(dash), SAR::Azimuth::table[3]);
  EXPECT_STREQ(portrait.GetImageType().name.data, "PORTRAIT");

  // Range starts at LEFT, azimuth at TOP.
  SAR::ImageDirection landscape(top, left);
  EXPECT_STREQ(landscape.GetImageType().name.data, "LANDSCAPE");
  EXPECT_EQ(landscape.GetEdge(SAR::Azimuth::late).id, 3);
  // Only the ends of an axis lie at an edge, so the middle value of either axis is refused with a
  // text of its own.
  EXPECT_EQ(Thrown([&] { landscape.GetEdge(SAR::Range(2)); }), "mid range is at no edge");
  EXPECT_EQ(Thrown([&] { landscape.GetEdge(SAR::Azimuth::mid); }), "mid azimuth is at no edge");
  SAR::ImageDirection copy(landscape);
  EXPECT_EQ(copy.early_azimuth_edge().id, 1);
}

TEST(SarChannels, AzimuthPositionsTravelWithTheirValues) {
  EXPECT_STREQ(SAR::Azimuth::early.position_name.data, "start");
  EXPECT_STREQ(SAR::Azimuth::late.position_name.data, "stop");
  SAR::Azimuth a(3);
  // Assignment must bring the position name along, or a would keep "stop" from its old value 3.
  a = SAR::Azimuth(2);
  EXPECT_STREQ(a.position_name.data, "center");
  // The position name belongs to the value, not to the alias used: "first" selects early, whose
  // position name is "start".
  a.SetByName(STRING("first"));
  EXPECT_STREQ(a.position_name.data, "start");
  // Stepping changes the value in place and has to refresh the position name as well.
  ++a;
  EXPECT_STREQ(a.position_name.data, "center");
  SAR::Azimuth copy(a);
  EXPECT_STREQ(copy.position_name.data, "center");
}

TEST(SarChannels, AzimuthKeys) {
  struct {
    bool plural;
    const char *prefix, *name, *suffix;
    std::vector<std::string> keys;
  } cases[] = {
      {false, "", "azimuth", "", {"azimuth_start_time", "azimuth_center_time", "azimuth_stop_time", "azimuth_duration"}},
      {true, "", "azimuth", "", {"azimuth_start_times", "azimuth_center_times", "azimuth_stop_times",
                                 "azimuth_durations"}},
      {false, "burst", "", "utc", {"burst_start_time_utc", "burst_center_time_utc", "burst_stop_time_utc",
                                   "burst_duration_utc"}},
  };
  SAR::Azimuths azimuths;
  // Parts are joined by underscores and an empty part leaves no stray one: "burst", "" and "utc"
  // give burst_start_time_utc. The plural adds an s to the last word, durations included.
  for (auto& c : cases) {
    // Slots 1 to 3 match the ids of early, mid and late, and slot 4 takes the duration. Slot 0 is
    // not written, so callers must provide five strings; the marker placed in it proves that.
    STRING keys[5];
    keys[0] = "untouched";
    azimuths.MakeKeys(keys, c.plural, STRING(c.prefix), STRING(c.name), STRING(c.suffix));
    EXPECT_STREQ(keys[0].data, "untouched");
    // The expected keys count from 0 and the slots from 1, hence the shift by one.
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(std::string(keys[k].data), c.keys[k - 1]);
  }
}

}  // namespace
