// Doubly linked lists of the parameter file library. Handles come from one
// preallocated, process-wide pool sized at start from DBL_SIZE, so linking
// and unlinking never touch the heap. Lists store data pointers they do not
// own.
#pragma once

#include "ppool/pool.h"

struct dbl_list_hnd_t;

struct dbl_list_t {
  void* data;
  dbl_list_hnd_t* first;
  dbl_list_hnd_t* last;
};

struct dbl_list_hnd_t {
  dbl_list_t* owner_list;
  void* data;
  dbl_list_hnd_t* prev;
  dbl_list_hnd_t* next;
  int self;
};

struct FREE_LIST_HND {
  int next;
  dbl_list_hnd_t hnd;
};

// Ordering test: pp_true when the data of a must come after the data of b.
typedef bool_t (*dbl_order_test_t)(dbl_list_hnd_t* a, dbl_list_hnd_t* b);
// Search test: pp_true when the stored datum matches the wanted one.
typedef bool_t (*dbl_find_test_t)(void* wanted, void* stored);

constexpr int DBL_DEFAULT_SIZE = 140000;

void DBL_List_init();
dbl_list_t* DBL_List_create();
void DBL_List_reset(dbl_list_t* list);
int DBL_List_get_num(dbl_list_t* list);
dbl_list_hnd_t* InitVisit(dbl_list_t* list);
bool_t VisitList(dbl_list_hnd_t** hnd, void** data);
dbl_list_hnd_t* DBL_List_get_nth(dbl_list_t* list, int n);
int DBL_Hnd_get_pos(dbl_list_hnd_t* hnd);
dbl_list_hnd_t* DBL_Insert(dbl_list_t* list, int pos);
void DBL_Remove(dbl_list_hnd_t* hnd);
void DBL_List_free(dbl_list_t* list);
void DBL_List_destroy(dbl_list_t* list);
dbl_list_hnd_t* DBL_FindAgain(dbl_list_hnd_t* start, void* data, dbl_find_test_t check);
dbl_list_hnd_t* DBL_List_find_by_data(dbl_list_t* list, void* data, dbl_find_test_t check);
void DBL_Hnd_move(dbl_list_hnd_t* hnd, dbl_list_hnd_t* before, dbl_list_hnd_t* after);
bool_t DBL_List_order(dbl_list_t* list, dbl_order_test_t test);

// Number of handles currently free (for tests and diagnostics).
int DBL_free_handles();
