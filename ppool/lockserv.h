// Safe rewrite of a pool's own file, record locks and the signal handling
// that keeps a pool file whole when the process is stopped.
#pragma once

#include "ppool/pooldef.h"

int UpdateMemoryPool(int pool_id, umode_t mode, header_t* header, const char* path);

// Safe rewrites of the pool's own file (descr->path) with all memory items,
// the memory items merged with the file's, or one key.
int UpdatePoolFile(const char* outfile, pool_descr_t* descr);
int RefreshPoolFile(const char* outfile, pool_descr_t* descr);
int WriteMFPoolFile(const char* outfile, pool_descr_t* descr, pkey_t key, bool_t copying_key);

// The merged items, or one key, written into the file outfile as the pool's
// own file is: beside it, then renamed onto it.
int refresh_pool_on_file(pool_descr_t* descr, const char* outfile);
int writemf_on_file(pool_descr_t* descr, const char* outfile, pkey_t key, bool_t copying_key);

// Open file description locks over the whole file: they belong to the
// pool's own stream, so closing another descriptor of the same file (a
// reader of the same pool, a scan) does not drop them.
int pp_lock(int fd);
int pp_unlock(int fd);
int lock_reg(int fd, int cmd, int type, off_t offset, int whence, off_t len);

void init_signals();
void restore_signals();
void close_handler(int sig);
