// The checks every table-driven enumeration class passes, run on one
// class from a description of its table: names ignoring case and exactly,
// "-", aliases, the invalid-value error with its list, ids and their
// clamping, and pool round trips through a pool file.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "base/enumerations/enum_class.h"
#include "base/pool/parameter_pool_rwc.h"
#include "support/test_support.h"

namespace enum_checks {

using BASIC::TYPES::ERROR_ENUM_BASE_INVALID_ID;
using BASIC::TYPES::ERROR_ENUM_BASE_INVALID_VALUE;

struct CLASS_CASE {
  const char* class_text;
  std::vector<const char*> names;  // 1..N
  const char* key;
  int first, last;  // the constants
  std::vector<std::pair<const char*, const char*>> aliases;  // text, name
  const char* dash = "-";  // name of the entries 0 and N+1
};

// What every class of the table shares, tried on one class.
template <class E>
inline void CheckClass(const CLASS_CASE& c) {
  SCOPED_TRACE(c.class_text);
  const int n = static_cast<int>(c.names.size());
  std::string valid = "Valid values are: ";
  for (const char* name : c.names) valid += std::string("'") + name + "' ";

  E value;
  EXPECT_EQ(value.id, 1);
  EXPECT_STREQ(value.name.data, "");
  EXPECT_EQ(value.GetLastId(), n);
  EXPECT_STREQ(E(0).name.data, c.dash);
  EXPECT_STREQ(E(n + 1).name.data, c.dash);
  EXPECT_EQ(E(n + 7).id, n + 1);
  EXPECT_EQ(E(-1).id, 0);
  EXPECT_EQ(E::firstValue.id, c.first);
  EXPECT_EQ(E::lastValue.id, c.last);
  EXPECT_THROW(value.GetById(n + 2, false), ERROR_ENUM_BASE_INVALID_ID);
  EXPECT_THROW(value.GetById(-1, true), ERROR_ENUM_BASE_INVALID_ID);
  EXPECT_EQ(&value.GetById(n + 1, false), E::table[n + 1]);

  for (int id = 1; id <= n; ++id) {
    std::string name = c.names[id - 1];
    EXPECT_STREQ(E(id).name.data, name.c_str());
    std::string upper = name, lower = name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const std::string& text : {name, upper, lower}) {
      E e;
      e.SetByName(STRING(text.c_str()));
      EXPECT_EQ(e.id, id) << text;
      EXPECT_STREQ(e.name.data, name.c_str());
    }
    E exact;
    exact.SetByName(STRING(name.c_str()), true);
    EXPECT_EQ(exact.id, id);
    if (upper != name) {
      E kept(id);
      EXPECT_THROW(kept.SetByName(STRING(upper.c_str()), true), ERROR_ENUM_BASE_INVALID_VALUE) << upper;
      EXPECT_EQ(kept.id, id);
    }
  }
  E dash(2);
  dash.SetByName(STRING(c.dash));
  EXPECT_EQ(dash.id, 0);

  for (auto& alias : c.aliases) {
    E e;
    e.SetByName(STRING(alias.first));
    EXPECT_STREQ(e.name.data, alias.second) << alias.first;
    bool is_a_name = false;
    for (const char* name : c.names) is_a_name = is_a_name || std::string(name) == alias.first;
    if (!is_a_name) {  // aliases are no names for the exact search
      E exact(1);
      EXPECT_THROW(exact.SetByName(STRING(alias.first), true), ERROR_ENUM_BASE_INVALID_VALUE) << alias.first;
    }
  }

  for (const char* text : {"", "x y", "?"}) {
    E kept(1);
    try {
      kept.SetByName(STRING(text));
      ADD_FAILURE() << "accepted " << text;
    } catch (const ERROR_ENUM_BASE_INVALID_VALUE& error) {
      EXPECT_STREQ(error.class_name.data, c.class_text);
      EXPECT_STREQ(error.rejected_text.data, text);
      EXPECT_EQ(std::string(error.valid_names.data), valid);
      EXPECT_EQ(std::string(error.GetText()),
                std::string("enumeration data type - invalid value of class ") + c.class_text + ": " + text);
    }
    EXPECT_EQ(kept.id, 1);
    EXPECT_STREQ(kept.name.data, c.names[0]);
  }

  // Pool files: every value written under a prefix and read back; the
  // empty prefix gives the bare key.
  testsupport::TempDir dir;
  std::string path = dir.file("p.pool");
  for (int id = 0; id <= n + 1; ++id) {
    {
      PARAMETER_POOL_READ_WRITE_CHANGE out(path.c_str());
      E(id).WriteToParameterPool(out, STRING("scene"));
      E(id).WriteToParameterPool(out, STRING(""));
      out.Commit();
    }
    PARAMETER_POOL in(path.c_str());
    E back(n);
    back.ReadFromParameterPool(in, STRING("scene"));
    EXPECT_EQ(back.id, id == n + 1 ? 0 : id);  // "-" reads as entry 0
    STRING stored;
    in.Read_STR((std::string("scene_") + c.key).c_str(), stored);
    EXPECT_STREQ(stored.data, E(id).name.data);
    in.Read_STR(c.key, stored);
    EXPECT_STREQ(stored.data, E(id).name.data);
  }
  testsupport::writeFile(path, std::string("scene_") + c.key + " STR nothing\n");
  PARAMETER_POOL in(path.c_str());
  E kept(n);
  EXPECT_THROW(kept.ReadFromParameterPool(in, STRING("scene")), ERROR_ENUM_BASE_INVALID_VALUE);
  EXPECT_EQ(kept.id, n);
  EXPECT_STREQ(kept.name.data, c.names[n - 1]);
}

}  // namespace enum_checks
