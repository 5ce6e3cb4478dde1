// The public calls: argument and state checks in front of the pool
// operations, and the utilities that release or print what they hand out.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "ppool/accessfn.h"
#include "ppool/lockserv.h"
#include "ppool/pool.h"
#include "ppool/util.h"

// Lets a check record its error number and return -1 in one statement.
static int fail(int err) {
  pperrno = err;
  return -1;
}

// Runs Initialize before each lookup, so a call made before the first open also works on set-up
// state. Callers pass a null mode where the access bits do not matter.
static bool open_with_mode(int pool_id, omode_t* mode) {
  Initialize();
  return IsPoolOpened(pool_id, mode) == pp_true;
}

int PoolOpen(const char* path, omode_t mode, fmt_t format, parserr_t** error) {
  if (!error || !path) return fail(PPERR_NULLPARAM);
  struct stat st;
  bool exists = stat(path, &st) == 0;
  // With OMOD_CREATE an existing path is refused, without it a missing one. Every failure of stat
  // counts as missing.
  if (!exists && !(mode & OMOD_CREATE)) return fail(PPERR_NOFILE);
  if (exists && (mode & OMOD_CREATE)) return fail(PPERR_EXISTS);
  return ParseFileIntoMemory(path, mode, format, error);
}

int PoolClose(int pool_id) {
  if (!open_with_mode(pool_id, nullptr)) return fail(PPERR_NOPOOL);
  return DiscardMemoryInfo(pool_id);
}

int PoolRead(int pool_id, pkey_t key, ptype_t** type, pval_t** value, pcom_t** comment) {
  if (!type || !value || !comment) return fail(PPERR_NULLPARAM);
  if (!open_with_mode(pool_id, nullptr)) return fail(PPERR_NOPOOL);
  int rc = ReadFieldFromMemory(pool_id, key, type, value, comment);
  if (rc == 0 && *comment && (*comment)->block_comment) {
    // In memory a block comment ends with the line end of its last line.
    size_t n = strlen((*comment)->block_comment);
    // Cuts that last line end, so "# a" plus newline becomes "# a". The length test keeps an empty
    // comment from being indexed before its start.
    if (n > 0) (*comment)->block_comment[n - 1] = '\0';
  }
  return rc;
}

int PoolWrite(int pool_id, pkey_t key, ptype_t type, pval_t value, pcom_t comment, wmode_t mode) {
  omode_t m = 0;
  if (!open_with_mode(pool_id, &m)) return fail(PPERR_NOPOOL);
  // The access bits filled in by the lookup are tested before the change, so a read-only pool is
  // refused with PPERR_POOLRO and stays unaltered.
  if (m & OMOD_RO) return fail(PPERR_POOLRO);
  return WriteFieldToMemory(pool_id, key, type, value, comment, mode);
}

int PoolKeys(int pool_id, const char* regex, keylist_t** keylist) {
  if (!keylist) return fail(PPERR_NULLPARAM);
  if (!open_with_mode(pool_id, nullptr)) return fail(PPERR_NOPOOL);
  return MemoryGetKeys(pool_id, regex, keylist);
}

int PoolDeleteKey(int pool_id, pkey_t key, dmode_t mode) {
  omode_t m = 0;
  if (!open_with_mode(pool_id, &m)) return fail(PPERR_NOPOOL);
  if (m & OMOD_RO) return fail(PPERR_POOLRO);
  return DeleteKeyFromMemory(pool_id, key, mode);
}

// *info may come in null, in which case a record is allocated, or point to a record of the
// caller's that is filled in place.
int PoolInfo(int pool_id, pinfo_t** info) {
  pperrno = PPERR_NONE;
  if (!open_with_mode(pool_id, nullptr)) return fail(PPERR_NOPOOL);
  if (!info) return fail(PPERR_NULLPARAM);
  bool fresh = false;
  if (!*info) {
    *info = static_cast<pinfo_t*>(pp_malloc(sizeof(pinfo_t)));
    if (!*info) return fail(PPERR_NOMEM);
    fresh = true;
  }
  int rc = ReadInfoFromMemory(pool_id, info);
  // Only a record made here is taken back on failure; one passed in belongs to the caller and is
  // left.
  if (rc != 0 && fresh) {
    pp_free(*info);
    *info = nullptr;
  }
  return rc;
}

int PoolUpdate(int pool_id, fmt_t format, umode_t mode, header_t* head, const char* path) {
  if (format != PPFMT_1) return fail(PPERR_FORMAT);
  if (!open_with_mode(pool_id, nullptr)) return fail(PPERR_NOPOOL);
  return UpdateMemoryPool(pool_id, mode, head, path);
}

char* PoolGetVersion() { return get_revision(); }

// Releases the keys and the array but not the keylist_t itself, which may be embedded in a
// pinfo_t. The null pointer and zero count afterwards make a second call harmless.
void dispose_klist(keylist_t* kl) {
  if (!kl) return;
  if (kl->key)
    for (int i = 0; i < kl->nkeys; ++i) pp_free(kl->key[i]);
  pp_free(kl->key);
  kl->key = nullptr;
  kl->nkeys = 0;
}

void free_pool_info(pinfo_t** info) {
  if (!info || !*info) return;
  pinfo_t* p = *info;
  // Both lists are members of *p, so their contents go first and the record last.
  dispose_klist(&p->mod_parms);
  dispose_klist(&p->new_parms);
  pp_free(p->header_comment);
  pp_free(p->path);
  pp_free(p->version);
  pp_free(p);
  *info = nullptr;
}

// Frees the texts only; the pcom_t stays with the caller, and its null pointers allow a repeated
// call.
void free_comment(pcom_t* comment) {
  if (!comment) return;
  pp_free(comment->line_comment);
  pp_free(comment->block_comment);
  comment->line_comment = nullptr;
  comment->block_comment = nullptr;
}

void parse_keys(keylist_t* kl) {
  if (!kl) {
    printf("\nNull keylist\n");
    return;
  }
  printf("Keylist made of %d keys\n", kl->nkeys);
  for (int i = 0; i < kl->nkeys; ++i)
    if (kl->key && kl->key[i]) printf("Key #%d is %s\n", i, kl->key[i]);
}

void parse_info(pinfo_t* info) {
  if (!info) return;
  printf("******* Pool Info for pool %d ********\n", info->pool_id);
  printf("Opening time: %d\n", info->tm_open);
  // A null text is replaced by an empty one, since printf with a null for %s is undefined.
  printf("Path        : %s\n", info->path ? info->path : "");
  if (info->header_comment) printf("Header info: \n\"%s\"\n", info->header_comment);
  printf("Modified parameters\n");
  parse_keys(&info->mod_parms);
  printf("New parameters\n");
  parse_keys(&info->new_parms);
  printf("Version is %s\n", info->version ? info->version : "");
}
