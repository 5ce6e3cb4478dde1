/*
 * Carries out the calls on parameter pools: opening a file fills a slot of the shared pool_table,
 * and the slot's index is the pool id that later calls pass back. Reads look items up in the
 * slot's hash table, while writes and deletes change that table first and, in the file modes, then
 * rewrite the file through WriteMFPoolFile. The rewrite replaces the slot's stream and lock
 * descriptor, so neither may be remembered across it. DiscardMemoryInfo ends a pool's use and
 * frees its slot.
 */
#include "ppool/accessfn.h"

#include <fcntl.h>
#include <regex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "ppool/lockserv.h"
#include "ppool/readgen.h"
#include "ppool/typechk.h"
#include "ppool/util.h"
#include "ppool/writegen.h"

static const char revid[] = "$Id: ppool,v 0.20 2000/11/23 $";

char* get_revision() { return pp_strdup(revid); }

// Overwrites the pointers without freeing them, so a used slot must go through release_descr
// first. lockfd is -1 for no lock because 0 is a valid descriptor.
static void reset_descr(pool_descr_t* d) {
  d->opened = pp_false;
  d->mod_parms = nullptr;
  d->new_parms = nullptr;
  d->header_comment = nullptr;
  d->path = nullptr;
  d->tmppath = nullptr;
  d->tmpconsistent = pp_false;
  d->htable = nullptr;
  d->openmode = 0;
  d->opentime = 0;
  d->fd = nullptr;
  d->prime = 0;
  d->tmptarget = nullptr;
  d->lockfd = -1;
}

static void init_table_descr() {
  for (auto& d : pool_table) reset_descr(&d);
}

// The table is reset before init_signals because close_handler walks pool_table and acts on what
// it finds there. The flag is set last and makes later calls return at once.
void Initialize() {
  if (initialized == pp_true) return;
  init_table_descr();
  DBL_List_init();
  init_signals();
  initialized = pp_true;
}

// Only joins text; dots and links are not resolved. In /data, a.par becomes /data/a.par; in the
// root directory the test for a trailing slash gives /a.par and not //a.par.
int form_full_path(const char* path, std::string& full) {
  if (!path) {
    pperrno = PPERR_NULLPARAM;
    return -1;
  }
  if (path[0] == '/') {
    full = path;
  } else {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) {
      pperrno = PPERR_ENV;
      return -1;
    }
    full = cwd;
    if (full.empty() || full.back() != '/') full += '/';
    full += path;
  }
  if (full.size() > static_cast<size_t>(PP_BUFSIZE - 1)) {
    pperrno = PPERR_NOFILE;
    return -1;
  }
  return 0;
}

bool_t IsPoolOpened(int pool_id, omode_t* mode) {
  if (pool_id < 0 || pool_id >= PP_MAX_POOLS || initialized != pp_true) return pp_false;
  if (pool_table[pool_id].opened != pp_true) return pp_false;
  if (mode) *mode = pool_table[pool_id].openmode;
  return pp_true;
}

static pool_descr_t* open_descr(int pool_id) {
  Initialize();
  if (!IsPoolOpened(pool_id, nullptr)) {
    pperrno = PPERR_NOPOOL;
    return nullptr;
  }
  return &pool_table[pool_id];
}

static int get_first_free_descr() {
  for (int i = 0; i < PP_MAX_POOLS; ++i)
    if (pool_table[i].opened != pp_true) return i;
  return -1;
}

// Opens the stream for the mode; the file must not exist for OMOD_CREATE,
// which is checked atomically here.
static FILE* open_stream(const char* path, omode_t mode) {
  if (mode & OMOD_RW) {
    if (mode & OMOD_CREATE) {
      int fd = open(path, O_RDWR | O_CREAT | O_EXCL, 0666);
      if (fd < 0) return nullptr;
      FILE* f = fdopen(fd, "w+");
      if (!f) {
        // close may change errno, which ParseFileIntoMemory reads to choose between PPERR_ACCESS
        // and PPERR_EXISTS.
        int e = errno;
        close(fd);
        errno = e;
      }
      return f;
    }
    return fopen(path, "r+");
  }
  if (mode & (OMOD_RO | OMOD_DEMAND)) return fopen(path, "r");
  errno = EINVAL;
  return nullptr;
}

// Leaves the stream, the lock and the plain fields alone: callers unlock first, save the stream,
// and call reset_descr afterwards.
static void release_descr(pool_descr_t* d) {
  free_hash_table(d);
  empty_key_list(&d->mod_parms);
  empty_key_list(&d->new_parms);
  pp_free(d->header_comment);
  pp_free(d->path);
  pp_free(d->tmppath);
  pp_free(d->tmptarget);
}

// Takes the lock of a pool opened for writing. When another process put a
// new file in place between our open and our lock, the lock is on a file
// that is no longer the pool's: open the path again and retry.
static int lock_current_file(pool_descr_t* d, const char* full, omode_t mode) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = fileno(d->fd);
    if (pp_lock(fd) != 0) return -1;
    struct stat a, b;
    // A file put in place by rename has another inode, so the lock counts only when the open
    // stream and the path agree in device and inode.
    if (fstat(fd, &a) == 0 && stat(full, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
      d->lockfd = fd;
      return 0;
    }
    // The file exists by now and O_EXCL would refuse it, so the create bit is dropped. Closing the
    // old stream below also gives up the lock on the replaced file.
    FILE* again = open_stream(full, mode & ~OMOD_CREATE);
    if (!again) return -1;
    fclose(d->fd);
    d->fd = again;
  }
  return -1;
}

int ParseFileIntoMemory(const char* path, omode_t mode, fmt_t, parserr_t** error) {
  Initialize();
  std::string full;
  if (form_full_path(path, full) != 0) return -1;

  for (int i = 0; i < PP_MAX_POOLS; ++i) {
    pool_descr_t& d = pool_table[i];
    if (d.opened == pp_true && d.path && full == d.path && d.openmode == mode) {
      // A second open for reading with the same path and mode gets the existing id without a new
      // parse. No count of users is kept, so one DiscardMemoryInfo closes the pool for all holders
      // of that id.
      if (mode & (OMOD_RW | OMOD_CREATE)) {
        pperrno = PPERR_LOCKED;
        return -1;
      }
      return i;
    }
  }
  omode_t m = mode;
  // open_stream looks at OMOD_CREATE only inside its OMOD_RW branch, so creating has to imply
  // writing.
  if (m & OMOD_CREATE) m |= OMOD_RW;

  int id = get_first_free_descr();
  if (id < 0) {
    // Every pool of the table is in use.
    pperrno = PPERR_NOPOOL;
    return -1;
  }
  FILE* f = open_stream(full.c_str(), m);
  if (!f) {
    if (errno == EACCES) pperrno = PPERR_ACCESS;
    if (errno == EEXIST) pperrno = PPERR_EXISTS;
    return -1;
  }
  pool_descr_t* d = &pool_table[id];
  reset_descr(d);
  d->fd = f;
  // The stream is copied out before reset_descr clears the slot and is closed last, after the
  // unlock that needs its descriptor.
  auto fail = [&](int err) {
    if (err) pperrno = err;
    if (d->lockfd >= 0) pp_unlock(d->lockfd);
    FILE* s = d->fd;
    release_descr(d);
    reset_descr(d);
    if (s) fclose(s);
    return -1;
  };
  if (alloc_hash_vector(d, full.c_str()) != 0) return fail(PPERR_NOMEM);
  // Locking comes before parsing so that the contents read belong to the file that is held. It may
  // also replace d->fd, so the stream is taken from the slot again below.
  if ((m & OMOD_RW) && lock_current_file(d, full.c_str(), m) != 0) return fail(PPERR_LOCKED);
  if (!(m & OMOD_DEMAND)) {
    if (read_file(d->fd, d, error, nullptr) != 0) return fail(PPERR_PARSE);
  }
  d->path = pp_strdup(full.c_str());
  if (!d->path) return fail(PPERR_NOMEM);
  d->openmode = m;
  // Set only after everything that can fail, because IsPoolOpened and close_handler take an opened
  // slot for a complete one.
  d->opened = pp_true;
  d->opentime = time(nullptr);
  return id;
}

// A pool that is not open counts as discarded and gives 0. The slot is free again even when fclose
// fails and the result is -1.
int DiscardMemoryInfo(int pool_id) {
  Initialize();
  if (!IsPoolOpened(pool_id, nullptr)) return 0;
  pool_descr_t* d = &pool_table[pool_id];
  if ((d->openmode & (OMOD_RW | OMOD_CREATE)) && d->lockfd >= 0) pp_unlock(d->lockfd);
  FILE* s = d->fd;
  release_descr(d);
  reset_descr(d);
  return s && fclose(s) != 0 ? -1 : 0;
}

// *type must be set before the call: to an int of the caller's, or to null to have one allocated.
// It is already filled when a later copy fails.
int ReadFieldFromMemory(int pool_id, pkey_t key, ptype_t** type, pval_t** value, pcom_t** comment) {
  pool_descr_t* d = open_descr(pool_id);
  if (!d) return -1;
  if (!key) {
    pperrno = PPERR_NULLPARAM;
    return -1;
  }
  if ((d->openmode & OMOD_DEMAND) && !lookup(d, key)) {
    // Each on-demand read looks for its key in the whole file.
    parserr_t* errs = nullptr;
    rewind(d->fd);
    if (read_file(d->fd, d, &errs, &key) != 0) pperrno = PPERR_PARSE;
    free_parserr(&errs);
  }
  pool_item_t* it = lookup(d, key);
  if (!it) {
    pperrno = PPERR_UNDEFKEY;
    return -1;
  }
  if (*type) {
    // The caller's own int receives the type; nothing of the pool is handed out.
    **type = it->type;
  } else {
    ptype_t* t = static_cast<ptype_t*>(pp_malloc(sizeof(ptype_t)));
    if (!t) return -1;
    *t = it->type;
    *type = t;
  }
  if (copy_val(value, &it->value, it->type) != 0) {
    pperrno = PPERR_NOMEM;
    return -1;
  }
  if (copy_comment(comment, &it->comment) != 0) {
    pperrno = PPERR_NOMEM;
    return -1;
  }
  return 0;
}

// The descriptor of an open pool that may be changed, for a key.
static pool_descr_t* writable_descr(int pool_id, pkey_t key) {
  pool_descr_t* d = open_descr(pool_id);
  if (!d) return nullptr;
  if (d->openmode & OMOD_RO) {
    pperrno = PPERR_POOLRO;
    return nullptr;
  }
  if (!key) {
    pperrno = PPERR_NULLPARAM;
    return nullptr;
  }
  return d;
}

// Drops the key copy that was recorded last.
static void drop_last_key(dbl_list_t** list) {
  if (!list || !*list || !(*list)->last) return;
  pp_free((*list)->last->data);
  DBL_Remove((*list)->last);
  if (!(*list)->first) empty_key_list(list);
}

// Up to the insertion, each failure undoes the steps before it and the old item stays in place. A
// failed file write comes later and returns -1 with the new value already in memory.
int WriteFieldToMemory(int pool_id, pkey_t key, ptype_t type, pval_t value, pcom_t comment, wmode_t mode) {
  pool_descr_t* d = writable_descr(pool_id, key);
  if (!d) return -1;
  char* unquoted = nullptr;
  // Values, keys and comments that the file could not hold as they are are
  // refused here, before anything changes.
  if (!check_value_item(type, &value, &unquoted) || !pp_key_expressible(key) || !pp_comment_expressible(&comment)) {
    pp_free(unquoted);
    pperrno = PPERR_TYPECHECK;
    return -1;
  }
  pool_item_t* old = lookup(d, key);
  bool known_mode = mode >= WMOD_CONLY_M && mode <= WMOD_OVWRT_MF;
  if (old && (mode == WMOD_CONLY_M || mode == WMOD_CONLY_MF)) {
    pp_free(unquoted);
    pperrno = PPERR_NOOVERWRITE;
    return -1;
  }
  if (old && !known_mode) {
    pp_free(unquoted);
    return -1;
  }
  // The new item is built before the old one goes, so a failure loses nothing.
  pool_item_t* item = create_pool_item(key, type, value, comment);
  pp_free(unquoted);
  if (!item) {
    pperrno = PPERR_NOMEM;
    return -1;
  }
  dbl_list_t** record = nullptr;
  // Only the memory modes record the key: one that was present goes to mod_parms, a new one to
  // new_parms. The modes that write the file at once leave record null, as nothing stays pending.
  if (mode == WMOD_CONLY_M || mode == WMOD_OVWRT_M) record = old ? &d->mod_parms : &d->new_parms;
  if (record && insert_key(record, key) != 0) {
    destroy_pool_item(item);
    pperrno = PPERR_NOMEM;
    return -1;
  }
  if (!insert_item(d, hash(key, d->prime), item)) {
    if (record) drop_last_key(record);
    destroy_pool_item(item);
    pperrno = PPERR_NOMEM;
    return -1;
  }
  if (old) {
    // The old item is the first of its key in the bucket.
    dbl_list_t* b = d->htable[hash(key, d->prime)];
    // Two items now carry this key, so the old one is found by its address and not by its name.
    for (dbl_list_hnd_t* h = b->first; h; h = h->next) {
      if (h->data == old) {
        DBL_Remove(h);
        destroy_pool_item(old);
        break;
      }
    }
  }
  if (mode == WMOD_CONLY_MF || mode == WMOD_OVWRT_MF) {
    // Writes this key's value from memory, while other keys keep the values they have in the file;
    // their pending memory changes are not written.
    if (WriteMFPoolFile(d->path, d, key, pp_true) != 0) return -1;
    // lockfd is read only now because the rewrite has put the new file's descriptor there.
    return pp_lock(d->lockfd) == 0 ? 0 : -1;
  }
  return 0;
}

// The item leaves memory whatever the mode. DMOD_MEM records the key first, so a failed record
// loses nothing; DMOD_FILE rewrites the file, where pp_false makes the writer leave the key out.
int DeleteKeyFromMemory(int pool_id, pkey_t key, dmode_t mode) {
  pool_descr_t* d = writable_descr(pool_id, key);
  if (!d) return -1;
  if (!lookup(d, key)) {
    pperrno = PPERR_UNDEFKEY;
    return -1;
  }
  if ((mode & DMOD_MEM) && insert_key(&d->mod_parms, key) != 0) {
    pperrno = PPERR_NOMEM;
    return -1;
  }
  int rc = delete_item(d, key);
  if (!(mode & DMOD_FILE)) return rc;
  if (WriteMFPoolFile(d->path, d, key, pp_false) != 0) return -1;
  return pp_lock(d->lockfd) == 0 ? 0 : -1;
}

// Searches the keys in memory, which for an on-demand pool are only those loaded so far, and
// returns them in bucket order. No match gives 0 with *keylist null, so callers must test the
// pointer too.
int MemoryGetKeys(int pool_id, const char* regex, keylist_t** keylist) {
  pool_descr_t* d = open_descr(pool_id);
  if (!d) return -1;
  if (!regex || !keylist) {
    pperrno = PPERR_NULLPARAM;
    return -1;
  }
  std::string pattern = std::string("^") + regex + "$";
  if (pattern.size() > static_cast<size_t>(PP_BUFSIZE - 1)) {
    pperrno = PPERR_REGEX;
    return -1;
  }
  regex_t re;
  if (regcomp(&re, pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
    pperrno = PPERR_REGEX;
    return -1;
  }
  std::vector<const char*> found;
  int rc = 0;
  // push_back may throw; catching it here lets regfree run and turns the failure into PPERR_NOMEM.
  try {
    for (int i = 0; i < d->prime; ++i) {
      if (!d->htable[i]) continue;
      for (dbl_list_hnd_t* h = d->htable[i]->first; h; h = h->next) {
        const pool_item_t* it = static_cast<const pool_item_t*>(h->data);
        if (regexec(&re, it->key, 0, nullptr, 0) == 0) found.push_back(it->key);
      }
    }
  } catch (...) {
    rc = -1;
  }
  regfree(&re);
  *keylist = nullptr;
  if (rc != 0) {
    pperrno = PPERR_NOMEM;
    return -1;
  }
  if (found.empty()) return 0;
  keylist_t* kl = static_cast<keylist_t*>(pp_malloc(sizeof(keylist_t)));
  char** keys = static_cast<char**>(pp_alloc_array(static_cast<long long>(found.size()), sizeof(char*)));
  if (!kl || !keys) {
    pp_free(kl);
    pp_free(keys);
    pperrno = PPERR_NOMEM;
    return -1;
  }
  for (size_t i = 0; i < found.size(); ++i) {
    keys[i] = pp_strdup(found[i]);
    if (!keys[i]) {
      for (size_t j = 0; j < i; ++j) pp_free(keys[j]);
      pp_free(keys);
      pp_free(kl);
      pperrno = PPERR_NOMEM;
      return -1;
    }
  }
  kl->nkeys = static_cast<int>(found.size());
  kl->key = keys;
  *keylist = kl;
  return 0;
}

// *info is the caller's structure, and its old contents are overwritten without being freed. On
// failure the copies made so far are released and it is zeroed again.
int ReadInfoFromMemory(int pool_id, pinfo_t** info) {
  pool_descr_t* d = open_descr(pool_id);
  if (!d) return -1;
  if (!info || !*info) {
    pperrno = PPERR_NULLPARAM;
    return -1;
  }
  pinfo_t* p = *info;
  memset(p, 0, sizeof *p);
  p->pool_id = pool_id;
  p->tm_open = static_cast<int>(pp_difftime(time(nullptr), d->opentime));
  bool ok = copy_dbllist_into_keylist(d->mod_parms, &p->mod_parms) == 0 &&
            copy_dbllist_into_keylist(d->new_parms, &p->new_parms) == 0;
  if (ok && d->header_comment) ok = (p->header_comment = pp_strdup(d->header_comment)) != nullptr;
  if (ok) ok = (p->path = pp_strdup(d->path)) != nullptr;
  if (ok) ok = (p->version = get_revision()) != nullptr;
  if (!ok) {
    pinfo_t* tmp = p;
    dispose_klist(&tmp->mod_parms);
    dispose_klist(&tmp->new_parms);
    pp_free(tmp->header_comment);
    pp_free(tmp->path);
    pp_free(tmp->version);
    memset(tmp, 0, sizeof *tmp);
    pperrno = PPERR_NOMEM;
    return -1;
  }
  return 0;
}
