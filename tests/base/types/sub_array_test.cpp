/*
 * Exercises SUB_ARRAY, a view that shows part of an ARRAY's storage without owning it. The first
 * two tests attach views to a source, relabel them and compare pointers with the source's. The
 * last two capture the log and check that assigning a view throws and logs an alarm, also when an
 * array's resize has to assign its elements.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/types/errors.h"
#include "base/types/sub_array.h"
#include "log_capture.h"
#include "test_elements.h"

namespace {

const char kForbidden[] = "ALARM : types : never call: SUB_ARRAY<T>::operator=( const SUB_ARRAY< T >& )";

ARRAY<POINT<double> > Points(int n) {
  ARRAY<POINT<double> > a(RANGE<int>(0, n));
  for (int i = 0; i < n; ++i) a[i] = POINT<double>(i, 10.0 * i);
  return a;
}

// An element holding a view, as a local polynomial's reference does.
struct ViewHolder {
  SUB_ARRAY<POINT<double> > view;
};

}  // namespace

TEST(SubArray, AttachShowsTheSourceFromAnOffset) {
  ARRAY<POINT<double> > source = Points(6);
  SUB_ARRAY<POINT<double> > view;
  EXPECT_EQ(view.Attach(source, RANGE<int>(0, 6), 0), 0);
  EXPECT_EQ(view.GetBase(), source.data);
  EXPECT_EQ(view[5].y, 50.0);

  EXPECT_EQ(view.Attach(source, RANGE<int>(0, 3), 2), 0);
  EXPECT_EQ(view.GetSize(), 3);
  EXPECT_EQ(view[0].x, 2.0);
  EXPECT_EQ(view.GetLast(), 2);
  // GetPointer(i) gives a pointer whose index i is the view's first element, so index 1 here is
  // view[0], which is source[2].
  EXPECT_EQ(view.GetPointer(1)[1].x, 2.0);

  ARRAY<POINT<double> > none;
  view.Attach(none, RANGE<int>(0, 2), 1);
  EXPECT_EQ(view.data, nullptr);
  EXPECT_EQ(view.GetBase(), nullptr);
}

TEST(SubArray, RelabellingNeverAllocatesOrReleases) {
  ARRAY<POINT<double> > source = Points(6);
  POINT<double>* storage = source.data;
  {
    SUB_ARRAY<POINT<double> > view;
    view.Attach(source, RANGE<int>(0, 4), 1);
    view.SetFirst(10);
    EXPECT_EQ(view.GetFirst(), 10);
    EXPECT_EQ(view.GetSize(), 4);
    EXPECT_EQ(view[10].x, 1.0);
    EXPECT_EQ(view[13].x, 4.0);
    POINT<double>* shown = view.data;
    EXPECT_EQ(view.Resize(RANGE<int>(0, 5)), 0);
    EXPECT_EQ(view.data, shown);
    // From offset 1, index 4 shows source[5], an element the four-element view did not reach.
    EXPECT_EQ(view[4].x, 5.0);
    EXPECT_EQ(view.Resize(RANGE<int>(0, -1)), 0);
    SUB_ARRAY<POINT<double> > copy(view);
    EXPECT_EQ(copy.data, view.data);
  }
  EXPECT_EQ(source.data, storage);
  EXPECT_EQ(source[5].y, 50.0);

  SUB_ARRAY<POINT<double> > view;
  view.raw = true;
  view.Init();
  EXPECT_TRUE(view.raw);  // only the array's own Init clears it
  view.raw = false;
}

TEST(SubArray, AssignmentIsRefusedWithAnAlarm) {
  LogCapture log;
  ARRAY<POINT<double> > source = Points(3);
  SUB_ARRAY<POINT<double> > a, b;
  a.Attach(source, RANGE<int>(0, 3), 0);
  try {
    b = a;
    FAIL() << "a view was assigned";
  } catch (const ERROR_NOT_IMPLEMENTED& e) {
    EXPECT_STREQ(e.GetText(), "fct or algorithm not implemented");
  }
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{kForbidden});
}

TEST(SubArray, ArraysOfViewHoldersResizeOnlyFromEmpty) {
  LogCapture log;
  ARRAY<ViewHolder> holders;
  EXPECT_EQ(holders.Resize(RANGE<int>(0, 2)), 0);  // nothing to carry over
  EXPECT_EQ(holders.Resize(RANGE<int>(0, 2)), 0);
  // Growing from 2 to 3 must carry the old elements over. That assigns ViewHolder, and with it its
  // view, which throws. The equal size above assigns nothing, and Free() below leaves nothing to
  // carry.
  EXPECT_THROW(holders.Resize(RANGE<int>(0, 3)), ERROR_NOT_IMPLEMENTED);
  EXPECT_EQ(holders.GetSize(), 2);
  holders.Free();
  EXPECT_EQ(holders.Resize(RANGE<int>(0, 3)), 0);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{kForbidden});
}
