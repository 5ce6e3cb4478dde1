// The factory table, its creators and CreateOrbitObject.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeinfo>

#include "base/types/errors.h"
#include "orbit/mdb_orbit.h"
#include "orbit/orbit.h"
#include "orbit_test_support.h"

namespace {

struct Expected {
  int type_id;
  int interpolation_id;
  // A pointer, because type_info cannot be copied; the object typeid refers to lives until the
  // program ends.
  const std::type_info* made;
};

// The class each row must make, written out apart from the factory: pool
// rows their pool class; MDB rows their MDB class, but the double pool
// class of the same time kind for chebyshev, localchebyshev, hermite and
// localhermite.
#define POOL_EXPECTED(IID, NAME, I, P, ID, T, S) {ID, IID, &typeid(POOL_ORBIT<T, S, I<T>, P<T> >)},
// Expands to one entry per interpolation. The representation name is not used, but the list macro
// passes it, so the parameter has to stay.
#define POOL_ROWS(ID, REPRESENTATION, T, S) IQOV_ORBIT_INTERPOLATIONS(POOL_EXPECTED, ID, T, S)
// The type id comes from the list macro and the interpolation ids are written out, 0 to 9. The
// element type is double throughout; only the time type S varies.
#define MDB_ROWS(ID, REPRESENTATION, POOL, S)                                                      \
  {ID, 0, &typeid(MDB_ORBIT<double, S, POLYNOM<double>, POINT<double> >)},                         \
  {ID, 1, &typeid(MDB_ORBIT<double, S, POLYNOM_FIT<double>, POINT<double> >)},                     \
  {ID, 2, &typeid(MDB_ORBIT<double, S, SPLINE<double>, POINT<double> >)},                          \
  {ID, 3, &typeid(MDB_ORBIT<double, S, LOCAL_POLYNOM<double>, POINT<double> >)},                   \
  {ID, 4, &typeid(MDB_ORBIT<double, S, LOCAL_POLYNOM_FIT<double>, POINT<double> >)},               \
  {ID, 5, &typeid(POOL_ORBIT<double, S, CHEBY_POLY<double>, POINT<double> >)},                     \
  {ID, 6, &typeid(POOL_ORBIT<double, S, LOCAL_CHEBY_POLY<double>, POINT<double> >)},               \
  {ID, 7, &typeid(POOL_ORBIT<double, S, HERMITE_POLY<double>, DPOINT<double> >)},                  \
  {ID, 8, &typeid(POOL_ORBIT<double, S, LOCAL_HERMITE_POLY<double>, DPOINT<double> >)},            \
  {ID, 9, &typeid(MDB_ORBIT<double, S, EVERETT<double>, POINT<double> >)},
// No comma stands between the two lists because each entry already ends with one.
const Expected kExpected[] = {IQOV_POOL_REPRESENTATIONS(POOL_ROWS) IQOV_MDB_REPRESENTATIONS(MDB_ROWS)};
#undef MDB_ROWS
#undef POOL_ROWS
#undef POOL_EXPECTED

// The position is the type id less one: "orbit_pool_double_utc" at index 4 is type 5.
const char* const kRepresentations[] = {
    "orbit_pool_float_double", "orbit_pool_float_utc",    "orbit_pool_float_met",
    "orbit_pool_double_double", "orbit_pool_double_utc",  "orbit_pool_double_met",
    "orbit_mdb_double_double",  "orbit_mdb_double_utc",   "orbit_mdb_double_met"};
// The position is the interpolation id itself.
const char* const kInterpolations[] = {"polynom",        "polyfit", "spline",       "localpolynom",
                                       "localpolyfit",   "chebyshev", "localchebyshev", "hermite",
                                       "localhermite",   "everett"};

TEST(OrbitFactory, TableRowsByIds) {
  ASSERT_EQ(sizeof(kExpected) / sizeof(kExpected[0]), 90u);
  // Ten interpolations per type, in id order. Row 57 is type 57 / 10 + 1 = 6 and interpolation 7,
  // "orbit_pool_double_met" with "hermite".
  for (int row = 0; row < 90; ++row) {
    const ORBIT_FACTORY_ROW& r = ORBIT_FACTORY_TABLE[row];
    EXPECT_EQ(r.orbit_type_id, row / 10 + 1);
    EXPECT_EQ(r.interpolation_id, row % 10);
    EXPECT_STREQ(r.representation, kRepresentations[row / 10]);
    EXPECT_STREQ(r.interpolation, kInterpolations[row % 10]);
  }
  // The row after the last has null names; loops over the table stop at its null representation.
  EXPECT_EQ(ORBIT_FACTORY_TABLE[90].representation, nullptr);
  EXPECT_EQ(ORBIT_FACTORY_TABLE[90].interpolation, nullptr);
}

// Each row makes its class, empty, replacing what the slot held; the slot
// of an MDB orbit holds its ORBIT_BASE part, and deleting through it frees
// the whole object (the sanitizer build checks).
TEST(OrbitFactory, EveryRowMakesItsClass) {
  ORBIT_BASE* slot = nullptr;
  for (const Expected& e : kExpected) {
    SCOPED_TRACE(std::to_string(e.type_id) + "/" + std::to_string(e.interpolation_id));
    // Marks the orbit of the previous pass with keys and order 8. Were it kept or reused, the
    // checks for no keys and order 4 below would fail.
    if (slot != nullptr) {
      slot->SetKeys("t", "x y z", "vx vy vz");
      slot->SetPolyFitOrder(8);
    }
    CreateOrbitObject(e.type_id, e.interpolation_id, &slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(typeid(*slot), *e.made);
    // Asks the object, not the type id: type 7 with interpolation 5 is an MDB row but makes a pool
    // class, for which the cast gives null.
    MDB* records = dynamic_cast<MDB*>(slot);
    const bool mdb = records != nullptr;
    EXPECT_EQ(slot->IsMdbOrbit(), mdb);
    EXPECT_EQ(slot->IsPoolOrbit(), !mdb);
    EXPECT_EQ(slot->GetDimension(), 0);
    EXPECT_EQ(slot->GetVelocityDimension(), 0);
    EXPECT_EQ(slot->GetSampleCount(), 0);
    EXPECT_STREQ(slot->param_key.data, "");
    // A new orbit starts with order 4 and 5 support points, whatever its interpolation.
    EXPECT_EQ(slot->poly_fit_order, 4);
    EXPECT_EQ(slot->support_point_count, 5);
    if (mdb) {
      EXPECT_EQ(records->flags, 0u);
    }
    // 0 seconds, 1 UTC, 2 MET. The text references start empty; asking for one of another kind
    // would throw.
    const int kind = (e.type_id - 1) % 3;
    if (kind == 1) {
      EXPECT_STREQ(slot->GetReferenceUtc().GetText(), "");
    } else if (kind == 2) {
      EXPECT_STREQ(slot->GetReferenceMet().GetText(), "");
    }
  }
  // Only the last orbit is left to free, each earlier one having been replaced in the slot.
  delete slot;
}

TEST(OrbitFactory, CreatorsByName) {
  ORBIT_BASE* slot = nullptr;
  // The MDB row of the hermite kind holds the pool creator.
  EXPECT_EQ(ORBIT_FACTORY_TABLE[87].creator, &create_orbit_pool_double_met_hermite);
  // Row 87 is type 9, interpolation 7.
  ORBIT_FACTORY_TABLE[87].creator(&slot);
  EXPECT_EQ(typeid(*slot), typeid(POOL_ORBIT<double, MISSION_ELAPSED_TIME, HERMITE_POLY<double>, DPOINT<double> >));
  // A creator called directly also replaces what the slot holds, so one delete at the end is
  // enough.
  create_orbit_pool_float_utc_localhermite(&slot);
  EXPECT_EQ(typeid(*slot), typeid(POOL_ORBIT<float, UNIVERSAL_TIME, LOCAL_HERMITE_POLY<float>, DPOINT<float> >));
  EXPECT_STREQ(slot->GetReferenceUtc().GetText(), "");
  create_orbit_mdb_double_double_everett(&slot);
  EXPECT_TRUE(slot->IsMdbOrbit());
  delete slot;
}

TEST(OrbitFactory, UnknownIdPairsAreRefused) {
  LogCapture log;
  ORBIT_BASE* slot = nullptr;
  CreateOrbitObject(4, 9, &slot);
  ORBIT_BASE* held = slot;
  // Ids just outside 1 .. 9 and 0 .. 9, and a negative one. The pair (4, 10) matters most:
  // computed as a row number, 10 * 3 + 10 = 40 would land on the first row of type 5 instead of
  // being refused.
  for (auto ids : {std::make_pair(0, 0), std::make_pair(4, 10), std::make_pair(10, 0), std::make_pair(-1, 3)}) {
    EXPECT_THROW(CreateOrbitObject(ids.first, ids.second, &slot), ERROR_ARGUMENT);
    // A refusal must neither free nor replace the orbit already held; the delete below still needs
    // it.
    EXPECT_EQ(slot, held);
  }
  delete slot;
  const std::vector<std::string> lines = log.Lines();
  // One alarm per refused pair; making and deleting the valid orbit logs nothing.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "ALARM : types : ORBIT: can not determine type of core object");
}

}  // namespace
