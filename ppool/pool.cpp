/*
 * Keeps a pool's items in a hash table of linked-list buckets and makes, copies and frees the
 * typed values, comments and key lists that go with them. A table is sized from its file's line
 * count, items are placed by the hash of their key, and searches and deletes walk that one bucket.
 * Copying and freeing values both rest on one description of which arrays a type code owns, so the
 * two stay in step. The table owns its items: deleting a key or freeing the table destroys them,
 * while lists collected from it only borrow them.
 */
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ppool/pooldef.h"
#include "ppool/util.h"
#include "ppool/valarrays.h"

pool_table_t pool_table;
bool_t initialized = pp_false;

// ---------------------------------------------------------------------------
// Hash table

int hash(const char* key, int prime) {
  // Each byte shifts the sum left by 4 bits; once bits 28 to 31 are set they are folded into bits
  // 4 to 7 and cleared, so h stays below 2^28 between bytes. With prime 211, "ab" gives 97, then
  // 97 * 16 + 98 = 1650, and 1650 % 211 = 173. The prime must be positive.
  unsigned int h = 0;
  for (const char* p = key; *p; ++p) {
    // The cast fixes the sign of bytes above 127, so a key hashes alike whether plain char is
    // signed or not.
    int c = static_cast<signed char>(*p);
    h = (h << 4) + static_cast<unsigned int>(c);
    unsigned int g = h & 0xF0000000u;
    if (g != 0) {
      h ^= g >> 24;
      h ^= g;
    }
  }
  return static_cast<int>(h % static_cast<unsigned int>(prime));
}

// None means either unusable arguments or a bucket that no item has needed yet; callers treat both
// as "key not found".
static dbl_list_t* bucket_of(pool_descr_t* descr, pkey_t key) {
  if (!descr || !key || !descr->htable || descr->prime <= 0) return nullptr;
  return descr->htable[hash(key, descr->prime)];
}

// Keys are compared case-sensitively. The item returned still belongs to the table and is valid
// until its key is deleted or the table is freed.
pool_item_t* lookup(pool_descr_t* descr, pkey_t key) {
  dbl_list_t* b = bucket_of(descr, key);
  if (!b) return nullptr;
  for (dbl_list_hnd_t* h = b->first; h; h = h->next) {
    pool_item_t* it = static_cast<pool_item_t*>(h->data);
    if (it && it->key && strcmp(it->key, key) == 0) return it;
  }
  return nullptr;
}

// The index must be hash(item->key, descr->prime), or lookup will search another bucket.
// Duplicates are not checked for here. On success the table owns the item; on a none return it is
// still the caller's to destroy.
dbl_list_t* insert_item(pool_descr_t* descr, int index, pool_item_t* item) {
  if (!descr || !item || !descr->htable || index < 0 || index >= descr->prime) return nullptr;
  dbl_list_t*& b = descr->htable[index];
  bool created = false;
  if (!b) {
    b = DBL_List_create();
    if (!b) return nullptr;
    created = true;
  }
  dbl_list_hnd_t* h = DBL_Insert(b, -1);
  if (!h) {
    // Only a bucket made by this call is taken back; one that was there before may hold other
    // items.
    if (created) {
      DBL_List_destroy(b);
      b = nullptr;
    }
    return nullptr;
  }
  h->data = item;
  return b;
}

bool_t check_key_is_present(pool_descr_t* descr, pkey_t key) {
  return lookup(descr, key) ? pp_true : pp_false;
}

// Removes the first match only and frees the item with it, so pointers obtained from lookup become
// invalid. A missing key gives -1.
int delete_item(pool_descr_t* descr, pkey_t key) {
  dbl_list_t* b = bucket_of(descr, key);
  if (!b) return -1;
  for (dbl_list_hnd_t* h = b->first; h; h = h->next) {
    pool_item_t* it = static_cast<pool_item_t*>(h->data);
    if (it && it->key && strcmp(it->key, key) == 0) {
      // The entry is unlinked before its item is freed, and the loop is left at once because h
      // must not be followed after removal.
      DBL_Remove(h);
      destroy_pool_item(it);
      return 0;
    }
  }
  return -1;
}

// Stores a private copy of the key, creating the list on first use. The copy is made first, so
// running out of memory there leaves the list as it was.
int insert_key(dbl_list_t** list, pkey_t key) {
  if (!list || !key) return -1;
  char* copy = pp_strdup(key);
  if (!copy) return -1;
  bool created = false;
  if (!*list) {
    *list = DBL_List_create();
    if (!*list) {
      pp_free(copy);
      return -1;
    }
    created = true;
  }
  dbl_list_hnd_t* h = DBL_Insert(*list, -1);
  if (!h) {
    pp_free(copy);
    if (created) {
      DBL_List_destroy(*list);
      *list = nullptr;
    }
    return -1;
  }
  h->data = copy;
  return 0;
}

// For lists of key texts as insert_key builds them. A list from collect_items must not come here:
// its data are items the table still owns.
void empty_key_list(dbl_list_t** list) {
  if (!list || !*list) return;
  for (dbl_list_hnd_t* h = (*list)->first; h; h = h->next) pp_free(h->data);
  DBL_List_destroy(*list);
  *list = nullptr;
}

// Length in bytes without the ending zero; 0 for a pool with no table or no keys.
int get_longer_key_len(pool_descr_t* descr) {
  if (!descr || !descr->htable) return 0;
  int longest = 0;
  for (int i = 0; i < descr->prime; ++i) {
    if (!descr->htable[i]) continue;
    for (dbl_list_hnd_t* h = descr->htable[i]->first; h; h = h->next) {
      pool_item_t* it = static_cast<pool_item_t*>(h->data);
      if (it && it->key) {
        int n = static_cast<int>(strlen(it->key));
        if (n > longest) longest = n;
      }
    }
  }
  return longest;
}

// Entry a must move behind entry b: its key is greater ignoring case.
static bool_t keys_in_alpha_order(dbl_list_hnd_t* a, dbl_list_hnd_t* b) {
  const pool_item_t* ia = static_cast<const pool_item_t*>(a->data);
  const pool_item_t* ib = static_cast<const pool_item_t*>(b->data);
  return strcasecmp(ia->key, ib->key) > 0 ? pp_true : pp_false;
}

// The comparison reads the data as pool items with a key, so this fits lists from collect_items,
// not lists of key texts. Keys that differ only in case count as equal.
int OrderListAlphabetically(dbl_list_t* list) {
  return DBL_List_order(list, keys_in_alpha_order) == pp_true ? 0 : -1;
}

// Leaves the value union untouched; create_pool_item clears that itself.
void initialize_pool_item(pool_item_t* item) {
  if (!item) return;
  item->key = nullptr;
  item->type = TY_NONE;
  item->comment.block_comment = nullptr;
  item->comment.line_comment = nullptr;
}

// Entries come in bucket order, which says nothing about key order. The list borrows the items, so
// it must be dropped without freeing them and not used after the table is freed. After -1 it may
// be partly filled.
int collect_items(pool_descr_t* descr, dbl_list_t* list) {
  if (!descr || !list) return -1;
  if (!descr->htable) return 0;
  for (int i = 0; i < descr->prime; ++i) {
    if (!descr->htable[i]) continue;
    for (dbl_list_hnd_t* h = descr->htable[i]->first; h; h = h->next) {
      dbl_list_hnd_t* n = DBL_Insert(list, -1);
      if (!n) return -1;
      n->data = h->data;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Buckets

int getsize(const char* path) {
  FILE* f = path ? fopen(path, "r") : nullptr;
  if (!f) return -1;
  char buf[PP_BUFSIZE];
  int n = 0;
  while (fgets(buf, sizeof buf, f)) ++n;
  fclose(f);
  return n;
}

// Picks the entry of the first threshold above size: 499 gives 211, 500 gives 503, and 100000 or
// more gives 50021. The two arrays are paired by position and must be changed together.
int getprime(int size) {
  static const int thresholds[] = {500, 1000, 5000, 10000, 50000, 100000};
  static const int primes[] = {211, 503, 1019, 5003, 10007, 50021};
  if (size < 0) return primes[0];
  for (int i = 0; i < 6; ++i)
    if (thresholds[i] > size) return primes[i];
  return primes[5];
}

// Takes half the line count as the estimate of keys: 1200 lines give 600 and so 503 buckets. An
// unreadable file passes -1 on and gets the smallest table. The old htable pointer is overwritten,
// so a table already there must be freed first.
int alloc_hash_vector(pool_descr_t* descr, const char* path) {
  int n = getsize(path);
  if (n > 0) n /= 2;
  int prime = getprime(n);
  dbl_list_t** t = static_cast<dbl_list_t**>(pp_alloc_array(prime, sizeof(dbl_list_t*)));
  if (!t) return -1;
  // The block comes from malloc uninitialised, and the rest of the code takes a null entry to mean
  // an empty bucket.
  for (int i = 0; i < prime; ++i) t[i] = nullptr;
  descr->htable = t;
  descr->prime = prime;
  return 0;
}

// Destroys items, buckets and vector, then clears both fields, so a second call does nothing and
// lookups find no table.
void free_hash_table(pool_descr_t* descr) {
  if (!descr || !descr->htable) return;
  for (int i = 0; i < descr->prime; ++i) {
    dbl_list_t* b = descr->htable[i];
    if (!b) continue;
    for (dbl_list_hnd_t* h = b->first; h; h = h->next) destroy_pool_item(static_cast<pool_item_t*>(h->data));
    DBL_List_destroy(b);
  }
  pp_free(descr->htable);
  descr->htable = nullptr;
  descr->prime = 0;
}

// ---------------------------------------------------------------------------
// Values

void* pp_alloc_array(long long count, size_t size) {
  // An empty request returns none without setting pperrno. Callers that allow empty arrays
  // therefore test the count first, or they would take it for a failure.
  if (count <= 0 || size == 0) return nullptr;
  // Dividing the limit instead of multiplying the operands keeps the check itself from
  // overflowing.
  if (static_cast<unsigned long long>(count) > static_cast<unsigned long long>(SIZE_MAX / 2) / size) {
    pperrno = PPERR_NOMEM;
    return nullptr;
  }
  void* p = malloc(static_cast<size_t>(count) * size);
  if (!p) pperrno = PPERR_NOMEM;
  return p;
}

// These ranges depend on the vector codes 18 to 33 and the matrix codes 34 to 47 being contiguous
// in ptype_t.
bool pp_is_vector(ptype_t t) { return t >= TY_BYT_V && t <= TY_STR_STR_V; }
bool pp_is_matrix(ptype_t t) { return t >= TY_BYT_M && t <= TY_IDX_FLT_15_M; }

// Returns -1 for single values. A vector's n is passed on as stored, so users must treat anything
// below 1 as empty.
long long pp_value_count(const pval_t* v, ptype_t t) {
  if (pp_is_vector(t)) return v->byt_v.n;  // every vector record begins with start_idx, n
  if (pp_is_matrix(t)) {
    // every matrix record begins with start_row_idx, start_col_idx, rows, cols
    if (v->byt_m.rows <= 0 || v->byt_m.cols <= 0) return 0;
    // Widened before multiplying: 50000 x 50000 is 2500000000, which does not fit an int.
    return static_cast<long long>(v->byt_m.rows) * v->byt_m.cols;
  }
  return -1;
}

// Fills out with one reference per array the value owns and returns how many, 0 for plain numbers.
// Each ptr is the address of the pointer member inside *v, so writing through it changes the
// record. A new type that holds pointers needs a case here, or its copies would share memory and
// its arrays would not be freed.
int pp_value_arrays(pval_t* v, ptype_t t, pp_array_ref out[2]) {
  // TEXT is one string, TEXTS an array of separately allocated strings, and PLAIN a block of
  // elements holding no pointers, which can be copied bytewise.
  auto text = [](void* p) { return pp_array_ref{pp_array_ref::TEXT, static_cast<void**>(p), 0, 0}; };
  auto texts = [](void* p, long long n) { return pp_array_ref{pp_array_ref::TEXTS, static_cast<void**>(p), 0, n}; };
  auto plain = [](void* p, size_t e, long long n) { return pp_array_ref{pp_array_ref::PLAIN, static_cast<void**>(p), e, n}; };
  long long n = pp_value_count(v, t);
  switch (t) {
    case TY_STRING: out[0] = text(&v->string.value); return 1;
    case TY_STR_STR: out[0] = text(&v->str_str.str1); out[1] = text(&v->str_str.str2); return 2;
    case TY_BYT_V: out[0] = plain(&v->byt_v.vector, sizeof(unsigned char), n); return 1;
    case TY_INT_8_V: out[0] = plain(&v->int_8_v.vector, sizeof(signed char), n); return 1;
    case TY_INT_16_V: out[0] = plain(&v->int_16_v.vector, sizeof(short), n); return 1;
    case TY_INT_32_V: out[0] = plain(&v->int_32_v.vector, sizeof(int), n); return 1;
    case TY_FLT_6_V: out[0] = plain(&v->flt_6_v.vector, sizeof(float), n); return 1;
    case TY_FLT_15_V: out[0] = plain(&v->flt_15_v.vector, sizeof(double), n); return 1;
    case TY_STR_V: out[0] = texts(&v->str_v.vector, n); return 1;
    case TY_CPL_6_V:
      out[0] = plain(&v->cpl_6_v.re_vector, sizeof(float), n);
      out[1] = plain(&v->cpl_6_v.im_vector, sizeof(float), n);
      return 2;
    case TY_CPL_15_V:
      out[0] = plain(&v->cpl_15_v.re_vector, sizeof(double), n);
      out[1] = plain(&v->cpl_15_v.im_vector, sizeof(double), n);
      return 2;
    case TY_INT_32_INT_32_V:
      out[0] = plain(&v->int_32_int_32_v.i1_vector, sizeof(int), n);
      out[1] = plain(&v->int_32_int_32_v.i2_vector, sizeof(int), n);
      return 2;
    case TY_FLT_6_FLT_6_V:
      out[0] = plain(&v->flt_6_flt_6_v.f1_vector, sizeof(float), n);
      out[1] = plain(&v->flt_6_flt_6_v.f2_vector, sizeof(float), n);
      return 2;
    case TY_FLT_15_FLT_15_V:
      out[0] = plain(&v->flt_15_flt_15_v.d1_vector, sizeof(double), n);
      out[1] = plain(&v->flt_15_flt_15_v.d2_vector, sizeof(double), n);
      return 2;
    case TY_IDX_INT_32_V:
      out[0] = plain(&v->idx_int_32_v.idx_vector, sizeof(int), n);
      out[1] = plain(&v->idx_int_32_v.int_vector, sizeof(int), n);
      return 2;
    case TY_IDX_FLT_6_V:
      out[0] = plain(&v->idx_flt_6_v.idx_vector, sizeof(int), n);
      out[1] = plain(&v->idx_flt_6_v.float_vector, sizeof(float), n);
      return 2;
    case TY_IDX_FLT_15_V:
      out[0] = plain(&v->idx_flt_15_v.idx_vector, sizeof(int), n);
      out[1] = plain(&v->idx_flt_15_v.double_vector, sizeof(double), n);
      return 2;
    case TY_STR_STR_V: out[0] = texts(&v->str_str_v.str1, n); out[1] = texts(&v->str_str_v.str2, n); return 2;
    case TY_BYT_M: out[0] = plain(&v->byt_m.matrix, sizeof(unsigned char), n); return 1;
    case TY_INT_8_M: out[0] = plain(&v->int_8_m.matrix, sizeof(signed char), n); return 1;
    case TY_INT_16_M: out[0] = plain(&v->int_16_m.matrix, sizeof(short), n); return 1;
    case TY_INT_32_M: out[0] = plain(&v->int_32_m.matrix, sizeof(int), n); return 1;
    case TY_FLT_6_M: out[0] = plain(&v->flt_6_m.matrix, sizeof(float), n); return 1;
    case TY_FLT_15_M: out[0] = plain(&v->flt_15_m.matrix, sizeof(double), n); return 1;
    // Unlike the vectors, which keep two parallel arrays, matrices of pairs hold one array of
    // two-field elements.
    case TY_CPL_6_M: out[0] = plain(&v->cpl_6_m.matrix, sizeof(ty_cpl6), n); return 1;
    case TY_CPL_15_M: out[0] = plain(&v->cpl_15_m.matrix, sizeof(ty_cpl15), n); return 1;
    case TY_INT_32_INT_32_M: out[0] = plain(&v->int_32_int_32_m.matrix, sizeof(ty_int_32_int_32), n); return 1;
    case TY_FLT_6_FLT_6_M: out[0] = plain(&v->flt_6_flt_6_m.matrix, sizeof(ty_flt_6_flt_6), n); return 1;
    case TY_FLT_15_FLT_15_M: out[0] = plain(&v->flt_15_flt_15_m.matrix, sizeof(ty_flt_15_flt_15), n); return 1;
    case TY_IDX_INT_32_M: out[0] = plain(&v->idx_int_32_m.matrix, sizeof(ty_idx_int_32), n); return 1;
    case TY_IDX_FLT_6_M: out[0] = plain(&v->idx_flt_6_m.matrix, sizeof(ty_idx_flt_6), n); return 1;
    case TY_IDX_FLT_15_M: out[0] = plain(&v->idx_flt_15_m.matrix, sizeof(ty_idx_flt_15), n); return 1;
    default: return 0;
  }
}

// The count must still be the one the array was filled with, since it decides how many strings are
// released. Clearing the pointer makes a repeated free find nothing.
static void free_array_ref(pp_array_ref& r) {
  void* p = *r.ptr;
  if (p && r.kind == pp_array_ref::TEXTS) {
    char** s = static_cast<char**>(p);
    for (long long i = 0; i < r.count; ++i) pp_free(s[i]);
  }
  pp_free(p);
  *r.ptr = nullptr;
}

// Copies what src's reference points to into dst's (which holds src's
// pointer on entry); 0, or -1 with dst's pointer none.
static int copy_array_ref(pp_array_ref& dst, const pp_array_ref& src) {
  void* from = *src.ptr;
  *dst.ptr = nullptr;
  if (!from) return 0;
  switch (src.kind) {
    case pp_array_ref::TEXT: {
      char* c = pp_strdup(static_cast<char*>(from));
      if (!c) return -1;
      *dst.ptr = c;
      return 0;
    }
    case pp_array_ref::TEXTS: {
      // An empty source leaves the copy without an array and succeeds, rather than reading the
      // allocator's none as out of memory.
      if (src.count <= 0) return 0;
      char** a = static_cast<char**>(pp_alloc_array(src.count, sizeof(char*)));
      if (!a) return -1;
      char** s = static_cast<char**>(from);
      for (long long i = 0; i < src.count; ++i) a[i] = nullptr;
      for (long long i = 0; i < src.count; ++i) {
        // A null entry stays null in the copy. If the copy at i = 2 fails, entries 0 and 1 are
        // freed, then the array.
        if (s[i] && !(a[i] = pp_strdup(s[i]))) {
          for (long long j = 0; j < i; ++j) pp_free(a[j]);
          pp_free(a);
          return -1;
        }
      }
      *dst.ptr = a;
      return 0;
    }
    case pp_array_ref::PLAIN: {
      if (src.count <= 0) return 0;
      void* a = pp_alloc_array(src.count, src.elem);
      if (!a) return -1;
      memcpy(a, from, static_cast<size_t>(src.count) * src.elem);
      *dst.ptr = a;
      return 0;
    }
  }
  return -1;
}

// Deep copy of src into the record *dst; on failure *dst owns nothing.
static int copy_value_into(pval_t* dst, const pval_t* src, ptype_t type) {
  // TY_NONE and the codes from TY_UINT_8 up are not copied: the record is zeroed and the call
  // succeeds.
  if (type < TY_BOL || type > TY_IDX_FLT_15_M) {
    memset(dst, 0, sizeof *dst);
    return 0;
  }
  *dst = *src;
  pp_array_ref s[2], d[2];
  int n = pp_value_arrays(const_cast<pval_t*>(src), type, s);
  pp_value_arrays(dst, type, d);
  // After the plain assignment dst still points at src's arrays. All its pointers are cleared
  // before any copying, so a failure on the first array cannot leave the second one shared. For
  // the same reason dst and src must be different records.
  for (int i = 0; i < n; ++i) *d[i].ptr = nullptr;
  for (int i = 0; i < n; ++i) {
    if (copy_array_ref(d[i], s[i]) != 0) {
      for (int j = 0; j < i; ++j) free_array_ref(d[j]);
      return -1;
    }
  }
  return 0;
}

// With *dest null a record is allocated; otherwise the given one is overwritten in place. What it
// held is not freed, so the caller releases that with free_pool_value beforehand.
int copy_val(pval_t** dest, const pval_t* src, ptype_t type) {
  if (!dest || !src) return -1;
  bool fresh = false;
  if (!*dest) {
    *dest = static_cast<pval_t*>(pp_malloc(sizeof(pval_t)));
    if (!*dest) return -1;
    memset(*dest, 0, sizeof(pval_t));
    fresh = true;
  }
  if (copy_value_into(*dest, src, type) != 0) {
    if (fresh) {
      pp_free(*dest);
      *dest = nullptr;
    }
    return -1;
  }
  return 0;
}

// A null src yields a comment with no texts. Texts already in *dest are replaced without being
// freed.
int copy_comment(pcom_t** dest, const pcom_t* src) {
  if (!dest) return -1;
  bool fresh = false;
  if (!*dest) {
    *dest = static_cast<pcom_t*>(pp_malloc(sizeof(pcom_t)));
    if (!*dest) return -1;
    fresh = true;
  }
  char* b = (src && src->block_comment) ? pp_strdup(src->block_comment) : nullptr;
  char* l = (src && src->line_comment) ? pp_strdup(src->line_comment) : nullptr;
  // A null copy is a failure only where the source had a text. Nothing has been stored yet, so an
  // existing record keeps its old contents.
  if ((src && src->block_comment && !b) || (src && src->line_comment && !l)) {
    pp_free(b);
    pp_free(l);
    if (fresh) {
      pp_free(*dest);
      *dest = nullptr;
    }
    return -1;
  }
  (*dest)->block_comment = b;
  (*dest)->line_comment = l;
  return 0;
}

// Copies everything deeply, so the caller keeps its own key, value and comment. A null key becomes
// an empty one. The result is released with destroy_pool_item or handed to insert_item.
pool_item_t* create_pool_item(pkey_t key, ptype_t type, const pval_t& value, const pcom_t& comment) {
  pool_item_t* it = static_cast<pool_item_t*>(pp_malloc(sizeof(pool_item_t)));
  if (!it) return nullptr;
  initialize_pool_item(it);
  memset(&it->value, 0, sizeof it->value);
  it->type = type;
  it->key = pp_strdup(key ? key : "");
  // Pointing at the members makes copy_val and copy_comment fill the item in place instead of
  // allocating records.
  pval_t* pv = &it->value;
  pcom_t* pc = &it->comment;
  // A failed copy_val leaves nothing owned in the value, so only the key and the item are released
  // here; once it has succeeded, the value must be freed too.
  if (!it->key || copy_val(&pv, &value, type) != 0) {
    pp_free(it->key);
    pp_free(it);
    return nullptr;
  }
  if (copy_comment(&pc, &comment) != 0) {
    free_pool_value(&it->value, type);
    pp_free(it->key);
    pp_free(it);
    return nullptr;
  }
  return it;
}

// The type must be the one the value was stored with, as it selects the union member to read. The
// record itself is not freed.
void free_pool_value(pval_t* value, ptype_t type) {
  if (!value) return;
  pp_array_ref r[2];
  int n = pp_value_arrays(value, type, r);
  for (int i = 0; i < n; ++i) free_array_ref(r[i]);
}

// Releases the contents but not the record; destroy_pool_item does both.
void free_pool_item(pool_item_t* item) {
  if (!item) return;
  free_pool_value(&item->value, item->type);
  pp_free(item->key);
  item->key = nullptr;
  free_comment(&item->comment);
}

void destroy_pool_item(pool_item_t* item) {
  if (!item) return;
  free_pool_item(item);
  pp_free(item);
}

// The list must hold key texts. The old contents of keylist are overwritten, not freed. The fields
// are set only after every copy has succeeded, so a failure leaves an empty keylist.
int copy_dbllist_into_keylist(dbl_list_t* list, keylist_t* keylist) {
  if (!keylist) return -1;
  keylist->nkeys = 0;
  keylist->key = nullptr;
  int n = DBL_List_get_num(list);
  if (n == 0) return 0;
  char** keys = static_cast<char**>(pp_alloc_array(n, sizeof(char*)));
  if (!keys) return -1;
  int i = 0;
  for (dbl_list_hnd_t* h = list->first; h; h = h->next, ++i) {
    keys[i] = pp_strdup(static_cast<const char*>(h->data));
    if (!keys[i]) {
      for (int j = 0; j < i; ++j) pp_free(keys[j]);
      pp_free(keys);
      return -1;
    }
  }
  keylist->nkeys = n;
  keylist->key = keys;
  return 0;
}

// An empty list succeeds without allocating, so *keylist may still be null after a return of 0 and
// callers must test it.
int copy_dbllist_into_new_keylist(dbl_list_t* list, keylist_t** keylist) {
  if (!keylist) return -1;
  if (DBL_List_get_num(list) == 0) {
    if (*keylist) {
      (*keylist)->nkeys = 0;
      (*keylist)->key = nullptr;
    }
    return 0;
  }
  bool fresh = false;
  if (!*keylist) {
    *keylist = static_cast<keylist_t*>(pp_malloc(sizeof(keylist_t)));
    if (!*keylist) return -1;
    fresh = true;
  }
  if (copy_dbllist_into_keylist(list, *keylist) != 0) {
    // A record supplied by the caller is kept, already emptied by the failed copy; only one
    // allocated here is freed.
    if (fresh) {
      pp_free(*keylist);
      *keylist = nullptr;
    }
    return -1;
  }
  return 0;
}
