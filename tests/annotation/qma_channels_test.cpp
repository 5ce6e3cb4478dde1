// The channel schemes and the receive channel: tables with their pairs and
// codes, the schemes of a mode or configuration, selection by code, and the
// channel's parse, loose match, numbers and pool entries.
#include <gtest/gtest.h>

#include "annotation/qma_enumerations.h"
#include "annotation/xml_read.h"
#include "annotation_test_support.h"
#include "base/pool/parameter_pool_rwc.h"

using BASIC::TYPES::ERROR_ENUM_BASE_INVALID_VALUE;

namespace {

// The comma expression makes the call during static initialisation, before main starts any test.
// The 0 only gives the constant a value.
const int quiet_console = (global_log.SetScreenLevel(NO_MESSAGE), 0);

// Each name is followed by a space, the last one too, so HH/VV gives "HH VV " and an array without
// pairs gives an empty text.
std::string Pairs(const ARRAY<SAR::TxRxType>& channels) {
  std::string text;
  for (int i = channels.GetFirst(); i <= channels.GetLast(); ++i) text += std::string(channels[i].name.data) + " ";
  return text;
}

// The tables below hold references to these objects. At namespace scope they outlive every row
// that refers to them.
const SAR::TxRxType kHH(1), kHV(2), kVH(3), kVV(4);
const QMA::PolarizationMode kSingle(1), kDual(2), kTwin(3), kQuad(4), kUndefinedMode(5);
const QMA::RecAntennaConfig kSra(1), kDra(2), kUndefinedConfig(3);

// Ids 0, 19 and 25 lie outside the table: they are named "-" and hold no pairs, yet their channel
// array still starts at index 1.
TEST(QmaSchemes, TablesCarryPairsAndCodes) {
  struct {
    int id;
    const char* name;
    const char* pairs;
    short code;
  } rows[] = {{0, "-", "", 0},           {1, "HH", "HH ", 3},          {4, "VV", "VV ", 0},
              {5, "HH/VV", "HH VV ", 12}, {10, "HV/HH", "HV HH ", 11}, {14, "VV/HH", "VV HH ", 3},
              {16, "VV/VH", "VV VH ", 1}, {17, "HH/HV/VH/VV", "HH HV VH VV ", 0},
              {18, "UNDEFINED", "", 0},  {19, "-", "", 0},             {25, "-", "", 0}};
  // Codes are not unique: HH and VV/HH both carry 3, and VV and the four-channel scheme both carry
  // 0. This is why selection by code also takes a polarization mode.
  for (auto& r : rows) {
    QMA::PolarizationScheme s(r.id);
    EXPECT_STREQ(s.name.data, r.name) << r.id;
    EXPECT_EQ(Pairs(s.GetChannels()), r.pairs) << r.id;
    EXPECT_EQ(s.code, r.code) << r.id;
    EXPECT_EQ(s.GetChannels().GetFirst(), 1);
  }
  // Channels count from 1, so index 3 of HH HV VH VV is VH: transmit V, receive H.
  QMA::PolarizationScheme four(17);
  EXPECT_EQ(four.GetNumberOfChannels(), 4);
  EXPECT_STREQ(four.GetChannels()[3].GetTransmit().name.data, "V");
  EXPECT_STREQ(four.GetChannels()[3].GetReceive().name.data, "H");
  // A default object has id 1 but an empty name and no pairs. It still equals the scheme built
  // from id 1, so equality does not look at the name or the pairs.
  QMA::PolarizationScheme fresh;
  EXPECT_EQ(fresh.id, 1);
  EXPECT_STREQ(fresh.name.data, "");
  EXPECT_EQ(fresh.GetNumberOfChannels(), 0);
  EXPECT_TRUE(fresh == QMA::PolarizationScheme(1));
  EXPECT_EQ(QMA::PolarizationScheme::firstDual.id, 5);
  EXPECT_EQ(QMA::PolarizationScheme::lastSingle.id, 4);
  EXPECT_STREQ(QMA::PolarizationScheme::lastDual.name.data, "UNDEFINED");  // a bound, holding no pairs

  struct {
    int id;
    const char* name;
    short code;
  } instrument[] = {{1, "HH", 15}, {2, "HV", 10}, {5, "HH/HH", 15}, {6, "HH/HV", 14}, {11, "VV/VH", 1},
                    {12, "VV/VV", 0}, {13, "UNDEFINED", 0}, {14, "-", 0}};
  // HH and HH/HH share code 15 here, and VV/VV has the same code 0 as UNDEFINED and the
  // out-of-range id 14.
  for (auto& r : instrument) {
    QMA::InstrChanPolScheme s(r.id);
    EXPECT_STREQ(s.name.data, r.name) << r.id;
    EXPECT_EQ(s.code, r.code) << r.id;
  }

  // Lookup by name ignores case, also takes the form without slashes, and refills the channel list
  // along with the id.
  QMA::PolarizationScheme s;
  s.SetByName(STRING("hh/vv"));
  EXPECT_EQ(s.id, 5);
  EXPECT_EQ(Pairs(s.channels), "HH VV ");
  s.SetByName(STRING("HHHVVHVV"));
  EXPECT_EQ(s.GetNumberOfChannels(), 4);
  // HH/VV is a name, not an alias, so the alias lookup returns false and leaves scheme 17 in
  // place.
  EXPECT_FALSE(s.SetByAlias(STRING("HH/VV")));
  EXPECT_EQ(s.id, 17);
  s.SetByName(STRING("HV"));
  EXPECT_EQ(s.id, 2);
}

TEST(QmaSchemes, FromModesAndConfigurations) {
  struct {
    const QMA::PolarizationMode& mode;
    const SAR::TxRxType &a, &b;
    int id;
  } schemes[] = {{kDual, kHH, kVV, 5},        {kDual, kVV, kHH, 14}, {kSingle, kHV, kVV, 2},
                 {kQuad, kHH, kHH, 17},       {kTwin, kHH, kVH, 6},  {kUndefinedMode, kVH, kHV, 12}};
  // Dual and twin join both pairs in the given order: HH with VV is 5, VV with HH is 14. Single
  // uses the first pair alone, so HV with VV gives HV, id 2. Quad gives 17 even for HH with HH.
  // The undefined mode joins the pairs as dual does: VH with HV is 12.
  for (auto& c : schemes) {
    QMA::PolarizationScheme s(c.mode, c.a, c.b);
    EXPECT_EQ(s.id, c.id) << c.mode.name.data << " " << c.a.name.data << " " << c.b.name.data;
  }
  EXPECT_EQ(QMA::PolarizationScheme(kSingle, kHV, kVV).code, 2);
  // HH/HH names no scheme in either order. A try block is used instead of EXPECT_THROW because the
  // text inside the error is checked as well.
  try {
    QMA::PolarizationScheme twice(kDual, kHH, kHH);
    ADD_FAILURE();
  } catch (const ERROR_ENUM_BASE_INVALID_VALUE& error) {
    EXPECT_STREQ(error.rejected_text.data, "HH/HH");  // the swapped text's error
  }

  // SRA uses the first pair alone, so VV is ignored here. DRA joins both, and HH/VV is not among
  // the instrument schemes although it is a polarization scheme.
  EXPECT_EQ(QMA::InstrChanPolScheme(kSra, kHH, kVV).id, 1);
  EXPECT_EQ(QMA::InstrChanPolScheme(kSra, kHH, kVV).code, 15);
  QMA::InstrChanPolScheme two(kDra, kHH, kHV);
  EXPECT_EQ(two.id, 6);
  EXPECT_EQ(two.code, 14);
  EXPECT_THROW(QMA::InstrChanPolScheme(kDra, kHH, kVV), ERROR_ENUM_BASE_INVALID_VALUE);  // no swapped try
}

TEST(QmaSchemes, SelectedByCode) {
  struct {
    short code;
    const QMA::PolarizationMode& mode;
    const char* name;  // null: ERROR_ARGUMENT
  } cases[] = {{12, kDual, "HH/VV"}, {12, kSingle, "HH"}, {3, kSingle, "HH"}, {3, kDual, "VV/HH"},
               {7, kQuad, "HH/HV/VH/VV"}, {5, kDual, nullptr}, {0, kDual, nullptr}, {15, kTwin, nullptr},
               {9, kSingle, "HV"},   {1, kUndefinedMode, "VV/VH"}};
  // The mode decides between schemes for the same code: 3 gives HH in single mode and VV/HH in
  // dual mode, and 12 gives HH or HH/VV.
  for (auto& c : cases) {
    // Scheme 7 is HH/HV, which no row expects, so a call that changes nothing cannot pass as a
    // selection. It also shows that a refused code leaves the object as it was.
    QMA::PolarizationScheme s(7);
    if (c.name == nullptr) {
      EXPECT_THROW(s.SetByCode(c.code, c.mode), ERROR_ARGUMENT) << c.code;
      EXPECT_EQ(s.id, 7);
    } else {
      s.SetByCode(c.code, c.mode);
      EXPECT_STREQ(s.name.data, c.name) << c.code << " " << c.mode.name.data;
    }
  }
  struct {
    short code;
    const char* name;
  } instrument[] = {{14, "HH/HV"}, {15, "HH"}, {10, "HV"}, {5, "VH"}, {0, "VV"}, {11, "HV/HH"}, {1, "VV/VH"}};
  // Without a mode to decide, a shared code goes to the scheme with one pair: 15 gives HH rather
  // than HH/HH, and 0 gives VV rather than VV/VV.
  for (auto& c : instrument) {
    QMA::InstrChanPolScheme s;
    s.SetByCode(c.code);
    EXPECT_STREQ(s.name.data, c.name) << c.code;
  }
  for (short code : {2, 3, 6, 7, 8, 9, 12, 13}) {
    QMA::InstrChanPolScheme s(2);
    EXPECT_THROW(s.SetByCode(code), ERROR_ARGUMENT) << code;
    EXPECT_EQ(s.id, 2);
  }

  // Assignment has to carry the channel list as well as the id. Going from one pair to four and
  // back to one shows that the array both grows and shrinks.
  QMA::PolarizationScheme copy(2);
  copy = QMA::PolarizationScheme(17);
  EXPECT_EQ(copy.GetNumberOfChannels(), 4);
  EXPECT_EQ(Pairs(copy.GetChannels()), "HH HV VH VV ");
  copy = QMA::PolarizationScheme(3);
  EXPECT_EQ(Pairs(copy.GetChannels()), "VH ");
}

TEST(QmaChannel, CodesMatchesAndNumbers) {
  struct {
    const char* text;
    const char* name;
    int number;
  } codes[] = {{"0", "pri", 0}, {"1", "pri", 1}, {"01", "pri", 1}, {"00", "pri", 0}, {"2", "sec", 2},
               {"10", "sec", 2}, {"11", "", -1}, {"pri", "", -1},  {"sec", "", -1}, {"", "", -1}, {"3", "", -1}};
  // The text is read as a code, not as a name: "pri" itself is unknown here. "0" and "1" both mean
  // pri but keep their own number, and "10" gives number 2. An unknown text does not throw; it
  // leaves an empty name and number -1.
  for (auto& c : codes) {
    QMA::Channel ch(3);
    ch.SetByName(STRING(c.text));
    EXPECT_STREQ(ch.name.data, c.name) << c.text;
    EXPECT_EQ(ch.number, c.number) << c.text;
  }
  struct {
    const char* text;
    const char* name;
  } matches[] = {{"Primary", "pri"}, {"PRI-channel", "pri"}, {"second_chan", "sec"}, {"Undefined", "undefined"},
                 {"xyz", ""},        {"pri and sec", "pri"}};
  // This lookup ignores case and accepts extra text around the name. Where both names occur, pri
  // wins.
  for (auto& m : matches) {
    QMA::Channel ch(3);
    // Set beforehand so that the -1 expected below proves that matchName resets the number, even
    // when nothing matches.
    ch.number = 2;
    ch.matchName(STRING(m.text));
    EXPECT_STREQ(ch.name.data, m.name) << m.text;
    EXPECT_EQ(ch.number, -1) << m.text;
  }

  QMA::Channel pri(kSra), sec(kDra);
  EXPECT_STREQ(pri.name.data, "pri");
  EXPECT_EQ(pri.number, 1);
  EXPECT_STREQ(sec.name.data, "sec");
  EXPECT_EQ(sec.number, 2);
  EXPECT_THROW(QMA::Channel{kUndefinedConfig}, ERROR_ARGUMENT);
  QMA::Channel configured;
  configured.SetByConfig(kDra);
  EXPECT_EQ(configured.GetNumber(), 2);
  // Only 0 to 3 are accepted; -1 and 4 throw and leave the channel at sec. 3 is in range but
  // belongs to no channel, so it clears the name and sets the number to -1, as the text "11" does
  // above.
  EXPECT_THROW(configured.SetNumber(-1), ERROR_ARGUMENT);
  EXPECT_THROW(configured.SetNumber(4), ERROR_ARGUMENT);
  EXPECT_STREQ(configured.name.data, "sec");
  configured.SetNumber(3);
  EXPECT_STREQ(configured.name.data, "");
  EXPECT_EQ(configured.number, -1);

  // The tag is the name plus "_ch", even for the "-" of id 0. A default channel has an empty name
  // and gives an empty tag, not a bare "_ch".
  EXPECT_STREQ(QMA::Channel(2).GetTag().data, "pri_ch");
  EXPECT_STREQ(QMA::Channel(4).GetTag().data, "undefined_ch");
  EXPECT_STREQ(QMA::Channel(0).GetTag().data, "-_ch");
  EXPECT_STREQ(QMA::Channel().GetTag().data, "");

  // With no number assigned, GetNumber falls back on the channel itself: 2 for sec, 1 for the
  // undefined one.
  EXPECT_EQ(QMA::Channel(3).GetNumber(), 2);
  EXPECT_EQ(QMA::Channel(4).GetNumber(), 1);
  EXPECT_TRUE(QMA::Channel(3).IsValidFor(kDra));  // number -1 is not 0
  QMA::Channel one(2);
  one.AssignNumber(1);
  // SRA accepts pri with number 0 but not with number 1, and the undefined configuration refuses
  // even 0.
  EXPECT_FALSE(one.IsValidFor(kSra));
  one.AssignNumber(0);
  EXPECT_TRUE(one.IsValidFor(kSra));
  EXPECT_FALSE(one.IsValidFor(kUndefinedConfig));

  struct {
    int id;
    int sra, dra;
  } by_config[] = {{2, 0, 1}, {3, 2, 2}, {1, 3, 3}, {4, -1, -1}, {0, -1, -1}};
  // Both calls act on the same object, so the second also shows that an earlier number is
  // overwritten. For pri the number is 0 with SRA and 1 with DRA; for sec it is 2 with both. The
  // id never changes.
  for (auto& c : by_config) {
    QMA::Channel ch(c.id);
    ch.SetNumberByConfig(kSra);
    EXPECT_EQ(ch.number, c.sra) << c.id;
    ch.SetNumberByConfig(kDra);
    EXPECT_EQ(ch.number, c.dra) << c.id;
    EXPECT_EQ(ch.id, c.id);
  }
}

TEST(QmaChannel, PoolEntriesAreNumbers) {
  testsupport::TempDir dir;
  std::string path = dir.file("rx.pool");
  QMA::Channel three(1);
  // AssignNumber stores 3 as it is, whereas SetNumber would turn it into -1. This is how a 3 gets
  // into the pool for the read further down.
  three.AssignNumber(3);
  {
    // The inner block ends the writing pool's life before the same file is opened for reading.
    PARAMETER_POOL_READ_WRITE_CHANGE out(path.c_str());
    QMA::Channel(kDra).WriteToParameterPool(out, STRING("rx"));
    QMA::Channel().WriteToParameterPool(out, STRING("default"));
    three.WriteToParameterPool(out, STRING("three"));
    // WriteNumber uses the key as given, without the "_channel" that WriteToParameterPool appends,
    // and refuses a key that is already there, even before Commit. ChangeNumber creates the entry
    // or replaces it, so calling it twice is fine.
    QMA::Channel(2).WriteNumber(out, "written", EMPTY_COMMENT_LIST);
    EXPECT_THROW(QMA::Channel(2).WriteNumber(out, "written", EMPTY_COMMENT_LIST), PARAMETER_KEY_EXISTS);
    QMA::Channel(3).ChangeNumber(out, STRING("changed"), EMPTY_COMMENT_LIST);
    QMA::Channel(3).ChangeNumber(out, STRING("changed"), EMPTY_COMMENT_LIST);
    std::string long_key(101, 'k');
    EXPECT_THROW(QMA::Channel(2).ChangeNumber(out, long_key.c_str(), EMPTY_COMMENT_LIST), PARAMETER_KEY_TOO_LONG);
    out.Commit();
  }
  PARAMETER_POOL in(path.c_str());
  int n = 0;
  in.Read_INT_32("rx_channel", n);
  EXPECT_EQ(n, 2);
  QMA::Channel back;
  back.ReadFromParameterPool(in, STRING("rx"));
  EXPECT_STREQ(back.name.data, "sec");
  EXPECT_EQ(back.number, 2);
  back.ReadFromParameterPool(in, STRING("default"));
  EXPECT_STREQ(back.name.data, "pri");
  EXPECT_EQ(back.number, 1);
  // The stored 3 is valid as a number but names no channel, so the read succeeds and leaves an
  // empty name with -1.
  back.ReadFromParameterPool(in, STRING("three"));
  EXPECT_STREQ(back.name.data, "");
  EXPECT_EQ(back.number, -1);
  back.ReadNumber(in, STRING("changed"));
  EXPECT_STREQ(back.name.data, "sec");
  back.ReadNumber(in, STRING(""), STRING("written"));
  EXPECT_STREQ(back.name.data, "pri");

  // Written by hand to get an out-of-range number into a pool. The read refuses -1 with the same
  // error as SetNumber.
  testsupport::writeFile(path, "bad_channel INT_32 -1\n");
  PARAMETER_POOL bad(path.c_str());
  EXPECT_THROW(back.ReadFromParameterPool(bad, STRING("bad")), ERROR_ARGUMENT);
  std::string long_key(101, 'k');
  EXPECT_THROW(back.ReadNumber(bad, long_key.c_str()), PARAMETER_KEY_TOO_LONG);
}

TEST(QmaChannel, ReadFromAnXmlNode) {
  testsupport::TempDir dir;
  // The nodes below point into this document, so doc has to outlive them.
  PARSED doc(dir, "<swath><channel>10</channel><other>pri</other></swath>");
  QMA::Channel ch;
  UTIL::READ_WRITE_XML node(Child(doc.root(), "channel"));
  ch.ReadFrom(node);
  EXPECT_STREQ(ch.name.data, "sec");
  EXPECT_EQ(ch.number, 2);
  UTIL::READ_WRITE_XML other(Child(doc.root(), "other"));
  // Node text follows the same code rules as SetByName: "10" is sec, while the word "pri" is not a
  // code and clears the name.
  ch.ReadFrom(other);
  EXPECT_STREQ(ch.name.data, "");
  BASIC::READ_WRITE_IFC nothing;
  EXPECT_THROW(ch.ReadFrom(nothing), ERROR_NOT_IMPLEMENTED);
}

}  // namespace
