// The enumeration base with DataType and PoolType: lookup by name and id,
// stepping, comparison, the invalid-value error, pool access, and pool keys.
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/geometry/parameter_key.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/data_type.h"
#include "base/types/pool_type.h"
#include "support/test_support.h"

using namespace BASIC::TYPES;

// Built during this unit's start-up, before the DataType unit's own
// statics (the library is linked after the test objects).
extern DataType startup_probe;

namespace {

// Lists the names of ids 1 to 28 in id order. The sentinels at both ends of the table are left
// out, and the trailing space belongs to the expected text.
const char* const kDataTypeNames =
    "Valid values are: 'int_8' 'int_16' 'int_32' 'int_64' 'u_int_8' 'u_int_16' 'u_int_32' 'u_int_64' 'flt_2' "
    "'flt_6' 'flt_15' 'flt_30' 'c_int_4' 'c_int_8' 'c_int_16' 'c_int_32' 'c_int_64' 'c_u_int_4' 'c_u_int_8' "
    "'c_u_int_16' 'c_u_int_32' 'c_u_int_64' 'c_flt_2' 'c_flt_6' 'c_flt_15' 'c_flt_30' 'rgb' 'others' ";

// Returns a copy of the caught error so that its texts can be checked after the handler has ended.
// If nothing is thrown, ADD_FAILURE records that without leaving the function, which must still
// return a value.
template <class F>
ERROR_ENUM_BASE_INVALID_VALUE InvalidValue(F call) {
  try {
    call();
  } catch (const ERROR_ENUM_BASE_INVALID_VALUE& error) {
    return error;
  }
  ADD_FAILURE() << "no invalid-value error";
  return ERROR_ENUM_BASE_INVALID_VALUE();
}

TEST(EnumBase, StartupInAnyUnitOrder) {
  // The probe is built with id 3 in another unit, so a correct name and size prove that the table
  // was filled on first use, not by start-up order.
  EXPECT_EQ(startup_probe.id, 3);
  EXPECT_STREQ(startup_probe.name.data, "int_32");
  EXPECT_EQ(startup_probe.element_size, 4u);
  DataType* first_entry = DataType::table[1];
  // A second call must keep the existing entries, because references returned by GetById and by
  // the postfix steps point into the table.
  DataType::InitStatics();
  EXPECT_EQ(DataType::table[1], first_entry);
  EXPECT_STREQ(DataType::first_value.name.data, "int_8");
  EXPECT_STREQ(DataType::last_value.name.data, "others");
  EXPECT_STREQ(DataType::key_name.data, "data_type");
  EXPECT_STREQ(PoolType::last_value.name.data, "GEOCODING");
}

TEST(EnumBase, ConstructionAndIds) {
  DataType fresh;
  // A default value has id 1 but an empty name. It still equals DataType(1), so the comparison
  // goes by id and not by name.
  EXPECT_EQ(fresh.id, 1);
  EXPECT_STREQ(fresh.name.data, "");
  EXPECT_EQ(fresh.element_size, 1u);
  EXPECT_TRUE(fresh == DataType(1));

  // The constructor clamps ids to the table's ends: -5 becomes 0 and 100 becomes 29. Both ends are
  // sentinels named "-" with element size 0.
  struct {
    int given, id;
    const char* name;
    unsigned size;
  } clamps[] = {{-5, 0, "-", 0}, {29, 29, "-", 0}, {100, 29, "-", 0}, {26, 26, "c_flt_30", 32}, {27, 27, "rgb", 3}};
  for (auto& c : clamps) {
    DataType t(c.given);
    EXPECT_EQ(t.id, c.id) << c.given;
    EXPECT_STREQ(t.name.data, c.name);
    EXPECT_EQ(t.element_size, c.size);
  }
  EXPECT_EQ(DataType().GetLastId(), 28);
  EXPECT_EQ(PoolType().GetLastId(), 6);

  DataType t(5);
  // Without assign, the call returns the table entry and leaves t alone; id 29 is still valid here
  // because the upper sentinel is part of the table.
  EXPECT_EQ(&t.GetById(29, false), DataType::table[29]);
  // GetById throws where the constructor clamps, and t keeps its id and size even though assign is
  // true.
  EXPECT_THROW(t.GetById(30, true), ERROR_ENUM_BASE_INVALID_ID);
  EXPECT_THROW(t.GetById(-1, true), ERROR_ENUM_BASE_INVALID_ID);
  EXPECT_EQ(t.id, 5);
  EXPECT_EQ(t.element_size, 1u);
  // Assigning must bring name and element size along with the id, or the three would disagree.
  t.GetById(12, true);
  EXPECT_STREQ(t.name.data, "flt_30");
  EXPECT_EQ(t.element_size, 16u);
}

TEST(EnumBase, StepsEndOnSentinels) {
  DataType t(28);
  // Stepping past the last proper value onto the sentinel is allowed; the next step throws and
  // leaves the id at 29. The lower end mirrors this at 0.
  ++t;
  EXPECT_EQ(t.id, 29);
  EXPECT_STREQ(t.name.data, "-");
  EXPECT_EQ(t.element_size, 0u);
  EXPECT_THROW(++t, ERROR_ENUM_BASE_LIMIT_OF_ENUMERATION_EXPIRED);
  EXPECT_EQ(t.id, 29);

  DataType u(1);
  --u;
  EXPECT_EQ(u.id, 0);
  EXPECT_THROW(--u, ERROR_ENUM_BASE_LIMIT_OF_ENUMERATION_EXPIRED);
  EXPECT_EQ(u.id, 0);

  DataType v(3);
  // The postfix step returns the table entry of the value before the step, not a copy of v. That
  // is why old keeps id 3 while v moves on.
  ENUM_BASE& old = v++;
  EXPECT_EQ(v.id, 4);
  EXPECT_EQ(&old, DataType::table[3]);
  ++v;
  EXPECT_EQ(old.id, 3);
  ENUM_BASE& before = v--;
  EXPECT_EQ(&before, DataType::table[5]);
  EXPECT_EQ(v.id, 4);

  PoolType p(6);
  ++p;
  EXPECT_EQ(p.id, 7);
  EXPECT_STREQ(p.name.data, "-");

  // A walk over all proper values.
  int count = 0;
  // The loop ends without an exception because the step from 28 reaches sentinel 29, which is
  // above GetLastId.
  for (DataType w(1); w.id <= w.GetLastId(); ++w) ++count;
  EXPECT_EQ(count, 28);
}

TEST(EnumBase, ComparisonWithinOneClassOnly) {
  EXPECT_TRUE(DataType(4) == DataType(4));
  EXPECT_TRUE(DataType(4) != DataType(5));
  // Equal ids of different enumeration classes are an error, not a match or a mismatch.
  EXPECT_THROW(DataType(3) == PoolType(3), ERROR_ENUM_BASE_TYPE_MISMATCH);
  EXPECT_THROW(PoolType(3) != DataType(3), ERROR_ENUM_BASE_TYPE_MISMATCH);
}

TEST(EnumBase, NamesIgnoringCase) {
  DataType t;
  // Case is ignored unless the second argument is true, and the stored name is the table's
  // spelling, not the caller's.
  t.SetByName(STRING("INT_16"));
  EXPECT_EQ(t.id, 2);
  EXPECT_STREQ(t.name.data, "int_16");
  EXPECT_EQ(t.element_size, 2u);
  // Both sentinels are named "-"; the lookup yields the first one, id 0.
  t.SetByName(STRING("-"), false);
  EXPECT_EQ(t.id, 0);
  EXPECT_EQ(t.element_size, 0u);
  t.SetByName(STRING("others"), true);
  EXPECT_EQ(t.id, 28);

  // With exact case asked for, "INT_16" matches nothing. The error records the text as given, and
  // t stays at 28.
  ERROR_ENUM_BASE_INVALID_VALUE error = InvalidValue([&] { t.SetByName(STRING("INT_16"), true); });
  EXPECT_EQ(t.id, 28);
  EXPECT_STREQ(error.rejected_text.data, "INT_16");
  // This is the mangled class name of the Itanium C++ ABI, with the length before each part, so
  // the expected text depends on the compiler's naming scheme.
  EXPECT_STREQ(error.class_name.data, "N5BASIC5TYPES8DataTypeE");
  EXPECT_STREQ(error.valid_names.data, kDataTypeNames);
  EXPECT_STREQ(error.GetText(), "enumeration data type - invalid value of class N5BASIC5TYPES8DataTypeE: INT_16");

  error = InvalidValue([&] { t.SetByName(STRING("")); });
  EXPECT_STREQ(error.rejected_text.data, "");

  PoolType p;
  p.SetByName(STRING("ppool"));
  EXPECT_EQ(p.id, 1);
  EXPECT_STREQ(p.name.data, "PPOOL");
  // A part of a name is not enough: "pool" does not match "PPOOL".
  error = InvalidValue([&] { p.SetByName(STRING("pool")); });
  EXPECT_STREQ(error.class_name.data, "N5BASIC5TYPES8PoolTypeE");
  EXPECT_STREQ(error.valid_names.data, "Valid values are: 'PPOOL' 'KVP' 'RBN' 'CFG' 'ORDER' 'GEOCODING' ");
  EXPECT_STREQ(error.GetValidNames().data, error.valid_names.data);
  // The shared error keeps the last failure's texts.
  EXPECT_STREQ(invalid_value_error.rejected_text.data, "pool");
}

TEST(EnumBase, ConcurrentFailuresKeepTheirOwnTexts) {
  // One thread fails on DataType and the other on PoolType, so a mix-up of the shared error's
  // texts would show as a foreign text, class name or name list in a caught error.
  auto fail = [](bool data_type, const char* text, bool* ok) {
    for (int i = 0; i < 2000; ++i) {
      try {
        if (data_type) {
          DataType().SetByName(STRING(text));
        } else {
          PoolType().SetByName(STRING(text));
        }
      } catch (const ERROR_ENUM_BASE_INVALID_VALUE& error) {
        // The name lists share their opening words, so 25 characters are compared: exactly enough
        // to cover 'PPOOL' and to reach into the first data type name.
        bool own = std::strcmp(error.rejected_text.data, text) == 0 &&
                   std::strcmp(error.class_name.data,
                               data_type ? "N5BASIC5TYPES8DataTypeE" : "N5BASIC5TYPES8PoolTypeE") == 0 &&
                   std::strncmp(error.valid_names.data, data_type ? kDataTypeNames : "Valid values are: 'PPOOL'",
                                25) == 0;
        // Each thread writes its own flag, and the flags are read after both joins, so they need
        // no lock.
        if (!own) *ok = false;
      }
    }
  };
  bool ok_a = true, ok_b = true;
  std::thread a(fail, true, "no data type", &ok_a);
  std::thread b(fail, false, "no pool type", &ok_b);
  a.join();
  b.join();
  EXPECT_TRUE(ok_a);
  EXPECT_TRUE(ok_b);
}

// An enumeration class with pool reading, built on the same pattern.
class Colour : public ENUM_BASE {
public:
  // Slots 0 and 3 are the sentinels; the proper values are Red with id 1 and Green with id 2. The
  // pointers are null until InitStatics has run, which must come before lookups.
  static Colour* table[4];
  Colour() {}
  Colour(int id_, const STRING& name_) : ENUM_BASE(id_, name_) {}
  // The 3 is the index of the last table entry, the upper sentinel, not the number of colours. The
  // false makes lookups ignore case.
  void SetByName(const STRING& text) override { EnumSetByName(*this, table, 3, text, false); }
  // The upper sentinel has id 3, so the last proper id is 2.
  int GetLastId() const override { return table[3]->id - 1; }
  ENUM_BASE& GetById(int wanted, bool assign) override { return EnumGetById(*this, table, 3, wanted, assign); }
  void ReadFromParameterPool(PARAMETER_POOL& pool, const STRING& prefix) { ReadNameFromPool(pool, prefix, "colour"); }
  void WriteToParameterPool(PARAMETER_POOL_READ_WRITE_CHANGE& pool, const STRING& prefix) const {
    WriteNameToPool(pool, prefix, "colour");
  }
  static void InitStatics() {
    static const char* const names[] = {"-", "Red", "Green", "-"};
    // The callback builds an entry in the place it is handed, using the id as the index into
    // names, so the order of names fixes the ids.
    BuildEnumTable<Colour, 4>(table, [](void* place, int id) { return new (place) Colour(id, STRING(names[id])); });
  }
};
Colour* Colour::table[4];

TEST(EnumBase, ValuesThroughAPool) {
  testsupport::TempDir dir;
  std::string path = dir.file("e.pool");
  Colour::InitStatics();
  {
    // The inner block ends this pool before the file is read back below.
    PARAMETER_POOL_READ_WRITE_CHANGE out(path.c_str());
    // An empty prefix gives the bare key data_type; "img" gives img_data_type.
    DataType(24).WriteToParameterPool(out, STRING(""));
    DataType(2).WriteToParameterPool(out, STRING("img"));
    DataType(3).WriteToParameterPool(out, STRING("img"));  // replaces the pending entry
    Colour green;
    green.GetById(2, true);
    green.WriteToParameterPool(out, STRING("scene"));
    // Writing the text directly puts spellings into the pool that WriteToParameterPool would not
    // produce.
    out.Change_STR("lower_colour", STRING("rED"));
    out.Change_STR("bad_colour", STRING("Blue"));
    // The key would have 90 + 1 + 9 = 100 characters, one over the limit of 99. The write is
    // refused, and the expected file holds no trace of it.
    EXPECT_THROW(DataType(1).WriteToParameterPool(out, STRING(std::string(90, 'p').c_str())), PARAMETER_KEY_TOO_LONG);
  }
  // Keys are padded to 32 columns: 9 characters and 23 spaces for data_type, 13 and 19 for
  // img_data_type. The entries stand in the order of their first write, and img_data_type holds
  // the later value.
  EXPECT_EQ(testsupport::readFile(path), "data_type" + std::string(23, ' ') + " STR" + std::string(13, ' ') +
                                             "\"c_flt_6\"\n\n"
                                             "img_data_type" + std::string(19, ' ') + " STR" + std::string(13, ' ') +
                                             "\"int_32\"\n\n"
                                             "scene_colour" + std::string(20, ' ') + " STR" + std::string(13, ' ') +
                                             "\"Green\"\n\n"
                                             "lower_colour" + std::string(20, ' ') + " STR" + std::string(13, ' ') +
                                             "\"rED\"\n\n"
                                             "bad_colour" + std::string(22, ' ') + " STR" + std::string(13, ' ') +
                                             "\"Blue\"\n\n");
  PARAMETER_POOL in(path.c_str());
  Colour c;
  c.ReadFromParameterPool(in, STRING("scene"));
  EXPECT_EQ(c.id, 2);
  c.ReadFromParameterPool(in, STRING("lower"));
  // The pool's "rED" is matched without regard to case, and the value takes the table's spelling.
  EXPECT_EQ(c.id, 1);
  EXPECT_STREQ(c.name.data, "Red");
  ERROR_ENUM_BASE_INVALID_VALUE error = InvalidValue([&] { c.ReadFromParameterPool(in, STRING("bad")); });
  EXPECT_STREQ(error.valid_names.data, "Valid values are: 'Red' 'Green' ");
  EXPECT_EQ(c.id, 1);
  EXPECT_STREQ(c.name.data, "Red");  // a rejected text leaves the value whole
  // A missing key is reported as such and not as an invalid value.
  EXPECT_THROW(c.ReadFromParameterPool(in, STRING("none")), PARAMETER_KEY_NOT_FOUND);
}

TEST(ParameterKey, JoinsTheNonEmptyWords) {
  char key[104] = "unchanged";
  // Empty words add neither text nor an underscore, so the gaps between x, y and z leave no double
  // separators.
  EXPECT_STREQ(MakeParameterKey(key, "x", "", "y", "", "", "", "z"), "x_y_z");
  EXPECT_STREQ(MakeParameterKey(key, "", "data_type", "", "", "", "", ""), "data_type");
  EXPECT_STREQ(MakeParameterKey(key, "", "", "", "", "", "", ""), "");
  std::string w99(97, 'a');
  // 1 + 1 + 97 = 99 characters is the longest key accepted.
  EXPECT_EQ(std::strlen(MakeParameterKey(key, "p", w99.c_str(), "", "", "", "", "")), 99u);
  std::strcpy(key, "unchanged");
  std::string w98(98, 'a');
  // One more character makes 100 and throws. The buffer keeps its earlier text, so the length is
  // checked before anything is written to it.
  EXPECT_THROW(MakeParameterKey(key, "p", w98.c_str(), "", "", "", "", ""), PARAMETER_KEY_TOO_LONG);
  EXPECT_STREQ(key, "unchanged");
}

}  // namespace
