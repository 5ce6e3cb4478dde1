/*
 * Keeps doubly linked lists whose handles are slots of one array, allocated by DBL_List_init,
 * which must run before the first insertion. Free slots form a chain of indexes from first_free to
 * the end mark max_hnd_num; DBL_Insert takes the slot at its head and DBL_Remove puts one back
 * there. All lists draw on this array, so one long list can use up the handles of the others, and
 * callers must test what DBL_Insert returns.
 */
#include "ppool/dbllist.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ppool/util.h"

static FREE_LIST_HND* free_list = nullptr;
static int first_free = DBL_DEFAULT_SIZE;
static int max_hnd_num = DBL_DEFAULT_SIZE;
static int nfree = 0;

// DBL_SIZE of 500 gives 500 slots; abc, -5 or a number above 100000000 gives 0, and DBL_Insert
// then returns null. A repeated call frees the array, so no handle may still be in use.
void DBL_List_init() {
  const char* env = getenv("DBL_SIZE");
  max_hnd_num = DBL_DEFAULT_SIZE;
  if (env) {
    char* end = nullptr;
    long v = strtol(env, &end, 10);
    max_hnd_num = (end == env || v < 0 || v > 100000000) ? 0 : static_cast<int>(v);
  }
  free(free_list);
  free_list = nullptr;
  nfree = 0;
  first_free = max_hnd_num;
  if (max_hnd_num <= 0) return;
  free_list = static_cast<FREE_LIST_HND*>(calloc(static_cast<size_t>(max_hnd_num), sizeof(FREE_LIST_HND)));
  if (!free_list) {
    max_hnd_num = 0;
    first_free = 0;
    return;
  }
  // With 3 slots the links are 1, 2 and 3, the last being the end mark. self stays fixed, as
  // DBL_Remove finds the slot by it.
  for (int i = 0; i < max_hnd_num; ++i) {
    free_list[i].next = i + 1;
    free_list[i].hnd.self = i;
  }
  first_free = 0;
  nfree = max_hnd_num;
}

int DBL_free_handles() { return nfree; }

dbl_list_t* DBL_List_create() {
  dbl_list_t* l = static_cast<dbl_list_t*>(pp_malloc(sizeof(dbl_list_t)));
  if (l) DBL_List_reset(l);
  return l;
}

// Forgets linked handles without giving them back, so it suits only a new or emptied list.
void DBL_List_reset(dbl_list_t* list) {
  if (!list) return;
  list->data = nullptr;
  list->first = nullptr;
  list->last = nullptr;
}

int DBL_List_get_num(dbl_list_t* list) {
  if (!list) return 0;
  int n = 0;
  for (dbl_list_hnd_t* h = list->first; h; h = h->next) ++n;
  return n;
}

dbl_list_hnd_t* InitVisit(dbl_list_t* list) { return list ? list->first : nullptr; }

// Moves on before returning, so the handle just visited may be removed without losing the place.
bool_t VisitList(dbl_list_hnd_t** hnd, void** data) {
  if (!hnd || !*hnd) return pp_false;
  if (data) *data = (*hnd)->data;
  *hnd = (*hnd)->next;
  return pp_true;
}

dbl_list_hnd_t* DBL_List_get_nth(dbl_list_t* list, int n) {
  if (!list) return nullptr;
  if (n == -1) return list->last;
  if (n < 0) {
    dtrace("No handle");
    return nullptr;
  }
  dbl_list_hnd_t* h = list->first;
  while (h && n-- > 0) h = h->next;
  return h;
}

int DBL_Hnd_get_pos(dbl_list_hnd_t* hnd) {
  if (!hnd || !hnd->owner_list) return -1;
  int pos = 0;
  for (dbl_list_hnd_t* h = hnd->owner_list->first; h; h = h->next, ++pos)
    if (h == hnd) return pos;
  return pos - 1;
}

static dbl_list_hnd_t* DblL_Hnd_create(dbl_list_t* owner) {
  if (!free_list || first_free >= max_hnd_num || first_free < 0) return nullptr;
  FREE_LIST_HND* slot = &free_list[first_free];
  first_free = slot->next;
  --nfree;
  dbl_list_hnd_t* h = &slot->hnd;
  h->owner_list = owner;
  h->data = nullptr;
  h->prev = nullptr;
  h->next = nullptr;
  return h;
}

// Links hnd between before and after; either none means the list's start
// or end.
static void DblL_Insert(dbl_list_t* list, dbl_list_hnd_t* hnd, dbl_list_hnd_t* before, dbl_list_hnd_t* after) {
  hnd->owner_list = list;
  hnd->prev = before;
  hnd->next = after;
  if (before)
    before->next = hnd;
  else
    list->first = hnd;
  if (after)
    after->prev = hnd;
  else
    list->last = hnd;
}

static void DblL_Remove(dbl_list_hnd_t* hnd) {
  dbl_list_t* list = hnd->owner_list;
  if (hnd->prev)
    hnd->prev->next = hnd->next;
  else if (list)
    list->first = hnd->next;
  if (hnd->next)
    hnd->next->prev = hnd->prev;
  else if (list)
    list->last = hnd->prev;
  hnd->prev = hnd->next = nullptr;
}

// The new handle goes before the one at pos: X at 1 in A B C gives A X B C. With -1 or a position
// past the end it is appended. Its data is null until the caller sets it.
dbl_list_hnd_t* DBL_Insert(dbl_list_t* list, int pos) {
  if (!list) return nullptr;
  dbl_list_hnd_t* h = DblL_Hnd_create(list);
  if (!h) {
    dtrace("No handles available");
    return nullptr;
  }
  dbl_list_hnd_t* at = (pos == -1) ? nullptr : DBL_List_get_nth(list, pos);
  if (at)
    DblL_Insert(list, h, at->prev, at);
  else
    DblL_Insert(list, h, list->last, nullptr);
  return h;
}

// Call it once per insertion, since the slot is put on the free chain unconditionally. The data is
// not freed.
void DBL_Remove(dbl_list_hnd_t* hnd) {
  if (!hnd || !free_list) return;
  DblL_Remove(hnd);
  hnd->owner_list = nullptr;
  hnd->data = nullptr;
  free_list[hnd->self].next = first_free;
  first_free = hnd->self;
  ++nfree;
}

void DBL_List_free(dbl_list_t* list) {
  if (!list) return;
  while (list->first) DBL_Remove(list->first);
}

void DBL_List_destroy(dbl_list_t* list) {
  if (!list) return;
  DBL_List_free(list);
  pp_free(list);
}

// start itself is tested, so a search for the next match must begin at the last match's next.
dbl_list_hnd_t* DBL_FindAgain(dbl_list_hnd_t* start, void* data, dbl_find_test_t check) {
  for (dbl_list_hnd_t* h = start; h; h = h->next) {
    if (check ? check(data, h->data) == pp_true : h->data == data) return h;
  }
  return nullptr;
}

dbl_list_hnd_t* DBL_List_find_by_data(dbl_list_t* list, void* data, dbl_find_test_t check) {
  return list ? DBL_FindAgain(list->first, data, check) : nullptr;
}

// Unlinking comes first so that a missing neighbour is read from the remaining list: moving C
// before A in A B C gives C A B. When both neighbours are given they must be adjacent, or the
// handles between them drop out.
void DBL_Hnd_move(dbl_list_hnd_t* hnd, dbl_list_hnd_t* before, dbl_list_hnd_t* after) {
  if (!hnd || !hnd->owner_list) return;
  dbl_list_t* list = hnd->owner_list;
  DblL_Remove(hnd);
  if (!before && after) before = after->prev;
  if (!after && before) after = before->next;
  if (!before && !after) {
    // Both ends: put it at the end of whatever remains.
    before = list->last;
  }
  DblL_Insert(list, hnd, before, after);
}

// Orders the data so that no datum must come after a later one; the handles
// stay where they are, the data move. A stable merge sort keeps big pools
// (tens of thousands of keys) fast where pairwise exchanges would not.
bool_t DBL_List_order(dbl_list_t* list, dbl_order_test_t test) {
  if (!list || !test) return pp_true;
  try {
    std::vector<void*> data;
    for (dbl_list_hnd_t* h = list->first; h; h = h->next) data.push_back(h->data);
    dbl_list_hnd_t ha{}, hb{};
    ha.owner_list = hb.owner_list = list;
    std::stable_sort(data.begin(), data.end(), [&](void* x, void* y) {
      // x before y when y must come after x.
      ha.data = y;
      hb.data = x;
      return test(&ha, &hb) == pp_true;
    });
    size_t i = 0;
    // Written back only after the sort has finished, so an exception before this leaves the list
    // in its old order.
    for (dbl_list_hnd_t* h = list->first; h; h = h->next) h->data = data[i++];
  } catch (...) {
    pperrno = PPERR_NOMEM;
    return pp_false;
  }
  return pp_true;
}
