// The doubly linked lists and their preallocated handles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ppool/dbllist.h"

namespace {

// Walks the list from its first element with the visiting handle h and collects the payloads. The
// tests keep small integers in the data pointers themselves, so nothing is ever dereferenced.
std::vector<long> data(dbl_list_t* l) {
  std::vector<long> out;
  dbl_list_hnd_t* h = InitVisit(l);
  void* d;
  while (VisitList(&h, &d)) out.push_back(reinterpret_cast<long>(d));
  return out;
}

// Inserts at pos, where -1 means the end, and stores v as the payload. When no handle is left it
// returns null and stores nothing.
dbl_list_hnd_t* append(dbl_list_t* l, long v, int pos = -1) {
  dbl_list_hnd_t* h = DBL_Insert(l, pos);
  if (h) h->data = reinterpret_cast<void*>(v);
  return h;
}

// Order callback for DBL_List_order: true when a has to come after b, which gives ascending
// payloads.
bool_t greater(dbl_list_hnd_t* a, dbl_list_hnd_t* b) {
  return reinterpret_cast<long>(a->data) > reinterpret_cast<long>(b->data) ? pp_true : pp_false;
}

// A list test with a handle pool of its own size.
class DblList : public testing::Test {
protected:
  void TearDown() override {
    // The variable must go before the pool is set up again, or the next test would inherit the
    // small pool.
    unsetenv("DBL_SIZE");
    DBL_List_init();
  }
};

}  // namespace

TEST_F(DblList, InsertPositionsAndReuse) {
  DBL_List_init();
  dbl_list_t* l = DBL_List_create();
  append(l, 1);
  append(l, 2);
  dbl_list_hnd_t* three = append(l, 3);
  append(l, 0, 0);
  // Position 10 lies past the four elements present, so the 4 goes to the end.
  append(l, 4, 10);
  EXPECT_EQ(data(l), (std::vector<long>{0, 1, 2, 3, 4}));
  EXPECT_EQ(DBL_List_get_num(l), 5);
  EXPECT_EQ(DBL_Hnd_get_pos(three), 3);
  EXPECT_EQ(DBL_List_get_nth(l, -1)->data, reinterpret_cast<void*>(4));
  EXPECT_EQ(DBL_List_get_nth(l, -2), nullptr);
  EXPECT_EQ(DBL_List_get_nth(l, 7), nullptr);
  // Read the slot before DBL_Remove, since the handle goes back to the pool then. The next insert
  // is expected to take that same slot.
  int slot = three->self;
  DBL_Remove(three);
  EXPECT_EQ(append(l, 9)->self, slot);
  EXPECT_EQ(DBL_List_find_by_data(l, reinterpret_cast<void*>(9), nullptr)->self, slot);
  dbl_list_t* empty = DBL_List_create();
  EXPECT_EQ(DBL_List_get_nth(empty, -1), nullptr);
  DBL_List_destroy(empty);
  DBL_List_destroy(l);
}

TEST_F(DblList, OrderingMovesTheDataNotTheHandles) {
  DBL_List_init();
  dbl_list_t* l = DBL_List_create();
  dbl_list_hnd_t* h[3] = {append(l, 3), append(l, 1), append(l, 2)};
  EXPECT_EQ(DBL_List_order(l, greater), pp_true);
  EXPECT_EQ(data(l), (std::vector<long>{1, 2, 3}));
  // h[0] held 3 and is still the first handle, but now carries 1.
  EXPECT_EQ(l->first, h[0]);
  EXPECT_EQ(l->last, h[2]);
  DBL_List_destroy(l);
}

TEST_F(DblList, HandlesRunOut) {
  setenv("DBL_SIZE", "2", 1);
  DBL_List_init();
  dbl_list_t* a = DBL_List_create();
  dbl_list_t* b = DBL_List_create();
  EXPECT_NE(append(a, 1), nullptr);
  EXPECT_NE(append(b, 2), nullptr);
  // Both lists draw on one pool of two handles, so a's second insert fails although a holds a
  // single element.
  EXPECT_EQ(append(a, 3), nullptr);
  EXPECT_EQ(DBL_List_get_num(a), 1);
  DBL_List_destroy(a);
  DBL_List_destroy(b);
  for (const char* bad : {"0", "-4", "many"}) {
    setenv("DBL_SIZE", bad, 1);
    DBL_List_init();
    dbl_list_t* l = DBL_List_create();
    EXPECT_EQ(append(l, 1), nullptr) << bad;
    DBL_List_destroy(l);
  }
}
