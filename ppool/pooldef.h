// The in-memory pool: the process-wide table of pool descriptors, each with
// the hash table of its items, and the copy and release rules of values.
#pragma once

#include <cstdio>
#include <ctime>

#include "ppool/dbllist.h"
#include "ppool/pool.h"

constexpr int PP_MAX_POOLS = 16;

struct pool_descr_t {
  bool_t opened;
  dbl_list_t* mod_parms;  // owned copies of keys replaced or deleted in memory only
  dbl_list_t* new_parms;  // owned copies of keys added in memory only
  char* header_comment;
  char* path;             // full path as formed at open
  // A rewrite under way: the signal handler reads these three, so they are
  // set in the order target, tmppath, tmpconsistent and cleared the other way.
  char* volatile tmppath;
  volatile bool_t tmpconsistent;
  dbl_list_t** htable;
  omode_t openmode;
  time_t opentime;
  FILE* fd;
  int prime;
  char* volatile tmptarget;  // resolved path the copy is renamed onto
  volatile int lockfd;       // descriptor holding the record lock, -1 when none
};

struct pool_item_t {
  char* key;
  ptype_t type;
  pval_t value;
  pcom_t comment;
};

typedef pool_descr_t pool_table_t[PP_MAX_POOLS];

extern pool_table_t pool_table;
extern bool_t initialized;

// Hash table.
int hash(const char* key, int prime);
pool_item_t* lookup(pool_descr_t* descr, pkey_t key);
dbl_list_t* insert_item(pool_descr_t* descr, int index, pool_item_t* item);
bool_t check_key_is_present(pool_descr_t* descr, pkey_t key);
int delete_item(pool_descr_t* descr, pkey_t key);
// Appends an owned copy of key to *list.
int insert_key(dbl_list_t** list, pkey_t key);
// Releases the key copies of a key list and the list itself.
void empty_key_list(dbl_list_t** list);
int get_longer_key_len(pool_descr_t* descr);
int OrderListAlphabetically(dbl_list_t* list);
void initialize_pool_item(pool_item_t* item);
// Every item of the pool, bucket 0 to prime-1, each bucket in list order,
// appended to list; -1 when the list runs out of handles.
int collect_items(pool_descr_t* descr, dbl_list_t* list);

// Buckets.
int getsize(const char* path);
int getprime(int size);
int alloc_hash_vector(pool_descr_t* descr, const char* path);
// Releases every item, the bucket lists and the bucket array.
void free_hash_table(pool_descr_t* descr);

// Values.
int copy_val(pval_t** dest, const pval_t* src, ptype_t type);
int copy_comment(pcom_t** dest, const pcom_t* src);
pool_item_t* create_pool_item(pkey_t key, ptype_t type, const pval_t& value, const pcom_t& comment);
void free_pool_item(pool_item_t* item);
// free_pool_item and the record.
void destroy_pool_item(pool_item_t* item);
int copy_dbllist_into_keylist(dbl_list_t* list, keylist_t* keylist);
int copy_dbllist_into_new_keylist(dbl_list_t* list, keylist_t** keylist);

// An array of count elements of size bytes each; none for a count of 0, and
// none with pperrno "no memory" when it cannot be had.
void* pp_alloc_array(long long count, size_t size);
