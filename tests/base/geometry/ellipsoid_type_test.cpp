// EllipsoidType in its three precisions: the tables, the name lookups and
// their error, ids, and pool access through pool files.
#include <gtest/gtest.h>

#include <string>

#include "base/geometry/ellipsoid_type.h"
#include "base/pool/parameter_pool_rwc.h"
#include "support/test_support.h"

using BASIC::TYPES::ERROR_ENUM_BASE_INVALID_ID;
using BASIC::TYPES::ERROR_ENUM_BASE_INVALID_VALUE;

namespace {

// The placeholder name '-' is not listed, although SetByName accepts it. The blank at the end is
// part of the text.
const char* const kValid = "Valid values are: 'Airy' 'Bessel' 'GRS80' 'WGS84' ";

template <class T>
struct AXES {
  const char* name;
  T major, minor;
};

// Ids 0 and 5 are placeholders named '-' with zero axes, on either side of the four real
// ellipsoids. Floats near 6.3 million are 0.5 apart, so the minor axes of GRS80 (6356752.3141) and
// WGS84 (6356752.315) both become 6356752.5. In float the two differ only by name and id.
TEST(EllipsoidType, ThreeTablesRoundTheDecimalAxesOnce) {
  // The nearest floats of the decimal axes.
  AXES<float> floats[] = {{"-", 0, 0},
                          {"Airy", 6377340.0f, 6356034.5f},
                          {"Bessel", 6377397.0f, 6356079.0f},
                          {"GRS80", 6378137.0f, 6356752.5f},
                          {"WGS84", 6378137.0f, 6356752.5f},
                          {"-", 0, 0}};
  AXES<double> doubles[] = {{"-", 0, 0},
                            {"Airy", 6377340.189, 6356034.447},
                            {"Bessel", 6377397.155, 6356078.965},
                            {"GRS80", 6378137.0, 6356752.3141},
                            {"WGS84", 6378137.0, 6356752.315},
                            {"-", 0, 0}};
  for (int id = 0; id <= 5; ++id) {
    EllipsoidType<float> f(id);
    EllipsoidType<double> d(id);
    EllipsoidType<long double> l(id);
    EXPECT_EQ(f.id, id);
    EXPECT_STREQ(f.name.data, floats[id].name);
    EXPECT_STREQ(l.name.data, doubles[id].name);
    EXPECT_EQ(f.semi_major_axis, floats[id].major) << id;
    EXPECT_EQ(f.semi_minor_axis, floats[id].minor) << id;
    EXPECT_EQ(d.semi_major_axis, doubles[id].major) << id;
    EXPECT_EQ(d.semi_minor_axis, doubles[id].minor) << id;
    // The double widened, not a longer expansion of the decimal.
    EXPECT_EQ(l.semi_major_axis, static_cast<long double>(doubles[id].major)) << id;
    EXPECT_EQ(l.semi_minor_axis, static_cast<long double>(doubles[id].minor)) << id;
  }
  // The long decimal is the exact value of the double nearest to 6377340.189. The pair of checks
  // needs a long double wider than double, as otherwise both literals would be the same number.
  EXPECT_EQ(EllipsoidType<long double>(1).semi_major_axis, 6377340.189000000245869159698486328125L);
  EXPECT_NE(EllipsoidType<long double>(1).semi_major_axis, 6377340.189L);
  // The last id is that of WGS84; the closing placeholder 5 does not count.
  EXPECT_EQ(EllipsoidType<double>().GetLastId(), 4);
}

// Returns the class name carried by the error, or an empty text if the name was accepted, so that
// a comparison with the expected class fails in that case. The valid names and the rejected text
// are checked on the way.
template <class T>
std::string Rejected(const char* text, bool case_sensitive, EllipsoidType<T>& value) {
  try {
    value.SetByName(STRING(text), case_sensitive);
  } catch (const ERROR_ENUM_BASE_INVALID_VALUE& error) {
    EXPECT_STREQ(error.valid_names.data, kValid);
    EXPECT_STREQ(error.rejected_text.data, text);
    return error.class_name.data;
  }
  return "";
}

// Each case starts from Bessel, id 2, which none of the accepted names selects, so both a change
// and an unchanged value can be seen. Blanks are not trimmed or skipped, and '-' yields the first
// placeholder, 0, and not 5.
TEST(EllipsoidType, NamesIgnoreCaseUnlessAsked) {
  struct {
    const char* text;
    bool case_sensitive;
    int id;  // -1: rejected
  } cases[] = {{"wgs84", false, 4}, {"Wgs84", false, 4}, {"WGS84", false, 4}, {"WGS84", true, 4},
               {"wgs84", true, -1}, {"-", false, 0},     {"airy", false, 1},  {"gRS80", false, 3},
               {"WGS 84", false, -1}, {"", false, -1},   {"Airy ", false, -1}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    EllipsoidType<double> e(2);
    if (c.id < 0) {
      EXPECT_EQ(Rejected(c.text, c.case_sensitive, e), "13EllipsoidTypeIdE");
      // A rejected name must leave id, name and axes as they were, with no half-made change.
      EXPECT_EQ(e.id, 2);
      EXPECT_STREQ(e.name.data, "Bessel");
      EXPECT_EQ(e.semi_major_axis, 6377397.155);
    } else {
      e.SetByName(STRING(c.text), c.case_sensitive);
      EXPECT_EQ(e.id, c.id);
      EXPECT_EQ(e.semi_major_axis, EllipsoidType<double>(c.id).semi_major_axis);
    }
  }
  EllipsoidType<double> d;
  d.SetByName(STRING("wgs84"));  // the one-argument form ignores case
  EXPECT_EQ(d.semi_minor_axis, 6356752.315);
  EllipsoidType<float> f;
  EllipsoidType<long double> l;
  // The class names are type names as the Itanium C++ ABI encodes them, where d, f and e stand for
  // double, float and long double. The expected texts hold only for compilers that follow it.
  EXPECT_EQ(Rejected("x", false, f), "13EllipsoidTypeIfE");
  EXPECT_EQ(Rejected("x", false, l), "13EllipsoidTypeIeE");
  try {
    d.SetByName(STRING("WGS 84"));
  } catch (const ERROR_ENUM_BASE_INVALID_VALUE& error) {
    EXPECT_STREQ(error.GetText(), "enumeration data type - invalid value of class 13EllipsoidTypeIdE: WGS 84");
  }
}

// The constructor brings an id into the range 0 to 5, so 9 becomes 5 and -3 becomes 0, whereas
// GetById throws for an id outside it.
TEST(EllipsoidType, IdsAreChecked) {
  EllipsoidType<double> e(9);
  EXPECT_EQ(e.id, 5);
  EXPECT_STREQ(e.name.data, "-");
  EXPECT_EQ(EllipsoidType<double>(-3).id, 0);
  EXPECT_EQ(&e.GetById(5, false), EllipsoidType<double>::table[5]);
  EXPECT_THROW(e.GetById(6, false), ERROR_ENUM_BASE_INVALID_ID);
  EXPECT_THROW(e.GetById(-1, true), ERROR_ENUM_BASE_INVALID_ID);
  // With true the call also makes e the entry it finds, so the increment below goes from 3 to 4.
  e.GetById(3, true);
  EXPECT_EQ(e.semi_minor_axis, 6356752.3141);
  ++e;
  EXPECT_STREQ(e.name.data, "WGS84");
}

// The pool file holds the ellipsoid's name, and the reader takes the axes from its own table. That
// is why a value written as double can be read as long double and still match that table exactly.
TEST(EllipsoidType, PoolFilesRoundTrip) {
  testsupport::TempDir dir;
  std::string path = dir.file("scene.pool");
  {
    PARAMETER_POOL_READ_WRITE_CHANGE out(path.c_str());
    EllipsoidType<double>(1).WriteToParameterPool(out, STRING("dem"));
    EllipsoidType<double>(3).WriteToParameterPool(out, STRING("dem"));  // replaces the pending entry
    EllipsoidType<float>(4).WriteToParameterPool(out, STRING(""));
    out.Commit();
  }
  std::string text = testsupport::readFile(path);
  // Airy was written first under the same prefix, so its absence shows that the second write
  // replaced it before Commit.
  EXPECT_EQ(text.find("Airy"), std::string::npos);
  EXPECT_EQ(text.find('#'), std::string::npos);  // no comment lines
  EXPECT_NE(text.find("dem_ellipsoid_type"), std::string::npos);

  PARAMETER_POOL in(path.c_str());
  EllipsoidType<long double> dem;
  dem.ReadFromParameterPool(in, STRING("dem"));
  EXPECT_STREQ(dem.name.data, "GRS80");
  EXPECT_EQ(dem.semi_minor_axis, static_cast<long double>(6356752.3141));
  EllipsoidType<double> bare;
  bare.ReadFromParameterPool(in, STRING(""));
  EXPECT_EQ(bare.id, 4);

  // A lower-case text is taken by its entry's name; a rejected one leaves
  // the value whole.
  testsupport::writeFile(path, "a_ellipsoid_type STR wgs84\nb_ellipsoid_type STR WGS-84\n");
  PARAMETER_POOL typed(path.c_str());
  EllipsoidType<double> a(1);
  a.ReadFromParameterPool(typed, STRING("a"));
  EXPECT_STREQ(a.name.data, "WGS84");
  EXPECT_THROW(a.ReadFromParameterPool(typed, STRING("b")), ERROR_ENUM_BASE_INVALID_VALUE);
  // Still the WGS84 from the read before, not the Airy that a was built with.
  EXPECT_EQ(a.id, 4);
  EXPECT_STREQ(a.name.data, "WGS84");

  std::string prefix(86, 'p');  // 86 + "_ellipsoid_type" = 101 characters
  // No such key is in the file either, so the type of the error shows that the length is what was
  // refused.
  EXPECT_THROW(a.ReadFromParameterPool(typed, STRING(prefix.c_str())), PARAMETER_KEY_TOO_LONG);
}

}  // namespace
