/*
 * Drives LIST through its own links, reading the nodes, the sentinel and count directly after
 * inserts, removals and destruction. The sentinel is the end position: inserting before GetEnd()
 * appends, and Forward stops there, while Backward stops at the null prev of the first node.
 * Comparing both walks shows a link that was repaired in one direction but not in the other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/types/list.h"
#include "test_elements.h"

namespace {

std::vector<int> Forward(LIST<int>& list) {
  std::vector<int> out;
  for (LIST<int>::NODE* n = list.GetFirst(); n != list.GetEnd(); n = n->next) out.push_back(n->element);
  return out;
}

std::vector<int> Backward(LIST<int>& list) {
  std::vector<int> out;
  for (LIST<int>::NODE* n = list.GetLast(); n != nullptr; n = n->prev) out.push_back(n->element);
  return out;
}

// The empty state is lopsided: next points back at the sentinel, but prev is null, not the
// sentinel.
void ExpectEmpty(LIST<int>& list) {
  EXPECT_EQ(list.sentinel.next, &list.sentinel);
  EXPECT_EQ(list.sentinel.prev, nullptr);
  EXPECT_EQ(list.count, 0);
}

}  // namespace

TEST(List, InsertAtBackAndFront) {
  LIST<int> list;
  ExpectEmpty(list);
  list.Insert(list.GetEnd(), 1);
  list.Insert(list.GetEnd(), 2);
  list.Insert(list.GetFirst(), 3);
  EXPECT_EQ(Forward(list), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(Backward(list), (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.GetFirst()->prev, nullptr);
  EXPECT_EQ(list.GetLast()->next, &list.sentinel);

  LIST<int>::NODE* middle = list.GetFirst()->next;
  list.Insert(middle, 9);  // directly before a node
  EXPECT_EQ(Forward(list), (std::vector<int>{3, 9, 1, 2}));
}

TEST(List, RemoveRelinksNeighbours) {
  LIST<int> list;
  for (int v : {1, 2, 3}) list.Insert(list.GetEnd(), v);
  list.Remove(list.GetFirst());
  EXPECT_EQ(list.GetFirst()->element, 2);
  EXPECT_EQ(list.GetFirst()->prev, nullptr);
  list.Remove(list.GetLast());
  EXPECT_EQ(list.GetLast()->element, 2);
  EXPECT_EQ(list.sentinel.prev, list.GetFirst());
  EXPECT_EQ(list.count, 1);
  list.Remove(list.GetFirst());
  ExpectEmpty(list);

  for (int v : {4, 5}) list.Insert(list.GetEnd(), v);
  list.Clear();
  ExpectEmpty(list);
}

TEST(List, DestructionEndsEntriesFirstToLastThenTheSentinel) {
  // The event log is shared by all Tracked objects, so it is cleared here and again just before
  // the scope ends.
  Tracked::events().clear();
  {
    LIST<Tracked> list;
    // Declared after the list, so it is destroyed first and gives "dtor 0" ahead of the entries.
    Tracked t;
    for (int id : {1, 2, 3}) {
      t.id = id;
      list.Insert(list.GetEnd(), t);
    }
    // The sentinel carries an element of its own; id 99 makes its destruction recognizable.
    list.sentinel.element.id = 99;
    t.id = 0;
    Tracked::events().clear();
  }
  std::vector<std::string> expected = {"dtor 0", "dtor 1", "dtor 2", "dtor 3", "dtor 99"};
  EXPECT_EQ(Tracked::events(), expected);
}

TEST(List, FailedInsertKeepsTheList) {
  LIST<Bomb> list;
  list.Insert(list.GetEnd(), Bomb());
  // The flag is static, so it is reset before the checks and does not reach later uses of Bomb.
  Bomb::armed = true;
  EXPECT_THROW(list.Insert(list.GetEnd(), Bomb()), const char*);
  Bomb::armed = false;
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.GetFirst(), list.GetLast());
  EXPECT_EQ(list.GetFirst()->next, &list.sentinel);
}
