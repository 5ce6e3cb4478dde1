#include "ppool/lockserv.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ppool/accessfn.h"
#include "ppool/readgen.h"
#include "ppool/util.h"
#include "ppool/writegen.h"

// ---------------------------------------------------------------------------
// Locks

int lock_reg(int fd, int cmd, int type, off_t offset, int whence, off_t len) {
  struct flock lock;
  memset(&lock, 0, sizeof lock);
  lock.l_type = static_cast<short>(type);
  lock.l_start = offset;
  lock.l_whence = static_cast<short>(whence);
  lock.l_len = len;
  lock.l_pid = 0;
  return fcntl(fd, cmd, &lock);
}

int pp_lock(int fd) { return lock_reg(fd, F_OFD_SETLK, F_WRLCK, 0, SEEK_SET, 0); }

int pp_unlock(int fd) { return lock_reg(fd, F_OFD_SETLK, F_UNLCK, 0, SEEK_SET, 0); }

// ---------------------------------------------------------------------------
// Signals

// The crashes, the signals that end a run from outside (a closed
// terminal's SIGHUP and SIGQUIT as well as SIGTERM and SIGINT), a reader of
// the screen output that went away, and the file size and CPU time limits.
static const int pp_signals[] = {SIGABRT, SIGINT,  SIGSEGV, SIGTERM, SIGILL,
                                 SIGHUP,  SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU};
static const int pp_signal_count = sizeof pp_signals / sizeof pp_signals[0];
// The handlers in place before ours, in the order of pp_signals.
static struct sigaction orig_actions[pp_signal_count];
static bool installed[pp_signal_count];

void init_signals() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = close_handler;
  // The action returns to the default once the handler runs; the handled
  // signals wait while it settles the pools.
  sa.sa_flags = SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int s : pp_signals) sigaddset(&sa.sa_mask, s);
  for (int i = 0; i < pp_signal_count; ++i) {
    installed[i] = false;
    if (sigaction(pp_signals[i], nullptr, &orig_actions[i]) != 0) continue;
    // A signal the process was started to ignore stays ignored.
    if (orig_actions[i].sa_handler == SIG_IGN && !(orig_actions[i].sa_flags & SA_SIGINFO)) continue;
    if (sigaction(pp_signals[i], &sa, nullptr) == 0) installed[i] = true;
  }
}

void restore_signals() {
  for (int i = 0; i < pp_signal_count; ++i)
    if (installed[i]) sigaction(pp_signals[i], &orig_actions[i], nullptr);
}

// Only async-signal-safe calls from here on: the handler may have
// interrupted anything, malloc and stdio included.
static void write_text(const char* s) {
  size_t n = strlen(s);
  while (n > 0) {
    ssize_t w = write(STDERR_FILENO, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

void close_handler(int sig) {
  int saved_errno = errno;
  char msg[40] = "Caught signal ";
  char digits[12];
  int nd = 0;
  unsigned v = static_cast<unsigned>(sig < 0 ? -sig : sig);
  do {
    digits[nd++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v && nd < 11);
  size_t len = strlen(msg);
  if (sig < 0) msg[len++] = '-';
  while (nd > 0) msg[len++] = digits[--nd];
  msg[len++] = '\n';
  msg[len] = '\0';
  write_text(msg);

  for (int id = 0; id < PP_MAX_POOLS; ++id) {
    pool_descr_t& d = pool_table[id];
    if (d.opened != pp_true && !d.tmppath) continue;
    char* tmp = d.tmppath;
    if (tmp) {
      if (d.tmpconsistent == pp_true && d.tmptarget)
        rename(tmp, d.tmptarget);  // the complete copy becomes the pool file
      else
        unlink(tmp);  // the pool file stays as it was
    }
    if ((d.openmode & (OMOD_RW | OMOD_CREATE)) && d.lockfd >= 0) pp_unlock(d.lockfd);
  }
  restore_signals();
  errno = saved_errno;

  // End the way the signal would have ended the process without us.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  raise(sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  // Still here: the previous handler returned or ignores the signal.
  _exit(128 + sig);
}

// ---------------------------------------------------------------------------
// Safe rewrite

static void fence() { std::atomic_signal_fence(std::memory_order_seq_cst); }

// The file the pool's path names, symbolic links resolved; for a pool file
// that has gone, the resolved directory and the file name.
static bool resolve_target(const char* path, std::string& out) {
  char buf[PATH_MAX];
  if (realpath(path, buf)) {
    out = buf;
    return true;
  }
  std::string p = path;
  size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
  if (base.empty() || !realpath(dir.c_str(), buf)) return false;
  out = buf;
  if (out.back() != '/') out += '/';
  out += base;
  return true;
}

static void clear_rewrite(pool_descr_t* descr) {
  descr->tmpconsistent = pp_false;
  fence();
  char* tmp = descr->tmppath;
  descr->tmppath = nullptr;
  fence();
  char* target = descr->tmptarget;
  descr->tmptarget = nullptr;
  fence();
  pp_free(tmp);
  pp_free(target);
}

static void sync_directory(const std::string& file) {
  size_t slash = file.rfind('/');
  std::string dir = slash == 0 ? "/" : file.substr(0, slash);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

typedef int (*file_writer_t)(pool_descr_t* descr, FILE* out, pkey_t key, bool_t copying_key);

// Writes the new contents into a fresh file beside the pool's resolved path
// (or other's, a file that is not the pool's), flushes, syncs and checks it,
// locks it and renames it onto that path, so the file is whole, old or new,
// at every instant and under every signal the handler settles.
static int safe_rewrite(pool_descr_t* descr, file_writer_t writer, pkey_t key, bool_t copying_key,
                        const char* other = nullptr) {
  if (!descr || !descr->path) return -1;
  std::string target;
  if (!resolve_target(other ? other : descr->path, target)) return -1;
  size_t slash = target.rfind('/');
  std::string tmpl = target.substr(0, slash + 1) + "cpXXXXXX";
  if (tmpl.size() >= static_cast<size_t>(PP_BUFSIZE)) return -1;
  char* target_copy = pp_strdup(target.c_str());
  char* name = pp_strdup(tmpl.c_str());
  if (!target_copy || !name) {
    pp_free(target_copy);
    pp_free(name);
    return -1;
  }
  // A signal that comes while the copy is being created is delivered as
  // the call returns, before the copy is recorded for the handler: it waits
  // until the copy is recorded, and the handler then removes it.
  sigset_t handled, before;
  sigemptyset(&handled);
  for (int s : pp_signals) sigaddset(&handled, s);
  pthread_sigmask(SIG_BLOCK, &handled, &before);
  int fd = mkstemp(name);
  if (fd < 0) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    pp_free(target_copy);
    pp_free(name);
    return -1;
  }
  descr->tmpconsistent = pp_false;
  descr->tmptarget = target_copy;
  fence();
  descr->tmppath = name;
  fence();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);

  // The new file keeps the pool file's permissions.
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Only the owner or root may give a file away; keeping ours is fine.
    }
    fchmod(fd, st.st_mode & 07777);
  } else {
    mode_t um = umask(0);
    umask(um);
    fchmod(fd, 0666 & ~um);
  }

  FILE* out = fdopen(fd, "w+");
  if (!out) {
    close(fd);
    unlink(name);
    clear_rewrite(descr);
    return -1;
  }
  int rc = writer(descr, out, key, copying_key);
  if (rc == 0 && (fflush(out) != 0 || ferror(out) || fsync(fd) != 0)) rc = -1;
  if (rc == 0) {
    struct stat ts;
    long written = ftell(out);
    if (fstat(fd, &ts) != 0 || written < 0 || ts.st_size != written) rc = -1;
  }
  if (rc == 0 && !other && pp_lock(fd) != 0) rc = -1;
  if (rc != 0) {
    fclose(out);
    unlink(name);
    clear_rewrite(descr);
    return rc;
  }
  descr->tmpconsistent = pp_true;
  fence();
  if (rename(name, target.c_str()) != 0) {
    fclose(out);
    unlink(name);
    clear_rewrite(descr);
    return -1;
  }
  sync_directory(target);
  if (other) {
    clear_rewrite(descr);
    return fclose(out) == 0 ? 0 : -1;
  }
  // The renamed file, locked and open, is the pool's stream from now on.
  FILE* old = descr->fd;
  descr->fd = out;
  descr->lockfd = fd;
  fence();
  if (old) fclose(old);
  clear_rewrite(descr);
  return 0;
}

// Writes the items of the list, sorted, after the header; releases the
// items that came from the file.
static int write_sorted(pool_descr_t* descr, FILE* out, dbl_list_t* items) {
  if (OrderListAlphabetically(items) != 0) return -1;
  return write_header_and_items(out, descr->header_comment, items);
}

static int write_all_on(pool_descr_t* descr, FILE* out, pkey_t, bool_t) {
  set_current_max_key_len(descr);
  dbl_list_t* items = DBL_List_create();
  if (!items) return -1;
  int rc = collect_items(descr, items);
  if (rc == 0) rc = write_sorted(descr, out, items);
  DBL_List_destroy(items);
  return rc;
}

// Merged (key none) or one-key write: the memory items chosen, then the
// items of the pool's file that the mode keeps.
static int merged_on(pool_descr_t* descr, FILE* out, pkey_t key, bool_t copying_key, bool one_key) {
  set_current_max_key_len(descr);
  dbl_list_t* items = DBL_List_create();
  // The items taken from the file belong to this write; a plain array keeps
  // them without taking list handles, which all pools share.
  std::vector<pool_item_t*> from_file;
  int rc = items ? 0 : -1;
  if (rc == 0) {
    if (!one_key) {
      rc = collect_items(descr, items);
    } else if (copying_key && key) {
      pool_item_t* mem = lookup(descr, key);
      if (mem) {
        dbl_list_hnd_t* h = DBL_Insert(items, -1);
        if (h)
          h->data = mem;
        else
          rc = -1;
      }
    }
  }
  const bool on_demand = (descr->openmode & OMOD_DEMAND) != 0;
  FILE* scan = nullptr;
  pool_item_t* fi = nullptr;
  if (rc == 0 && init_scan_file(descr, &fi, &scan)) {
    do {
      bool in_memory = lookup(descr, fi->key) != nullptr;
      bool is_key = key && strcmp(fi->key, key) == 0;
      // An on-demand pool holds only the keys read so far, so a key missing
      // from memory is no deletion: the file's version stays.
      bool keep = one_key ? (!is_key && (in_memory || on_demand)) : !in_memory;
      dbl_list_hnd_t* h = (keep && rc == 0) ? DBL_Insert(items, -1) : nullptr;
      if (h) {
        h->data = fi;
        try {
          from_file.push_back(fi);
        } catch (...) {
          DBL_Remove(h);
          destroy_pool_item(fi);
          rc = -1;
        }
      } else {
        if (keep) rc = -1;
        destroy_pool_item(fi);
      }
      fi = nullptr;
    } while (scan_file(scan, descr, &fi));
  }
  end_scan_file(scan);
  if (rc == 0) rc = write_sorted(descr, out, items);
  for (pool_item_t* it : from_file) destroy_pool_item(it);
  DBL_List_destroy(items);
  return rc;
}

static int refresh_on(pool_descr_t* descr, FILE* out, pkey_t, bool_t) {
  return merged_on(descr, out, nullptr, pp_false, false);
}

static int writemf_on(pool_descr_t* descr, FILE* out, pkey_t key, bool_t copying_key) {
  return merged_on(descr, out, key, copying_key, true);
}

int refresh_pool_on_file(pool_descr_t* descr, const char* outfile) {
  if (!outfile) return -1;
  return safe_rewrite(descr, refresh_on, nullptr, pp_false, outfile);
}

int writemf_on_file(pool_descr_t* descr, const char* outfile, pkey_t key, bool_t copying_key) {
  if (!outfile) return -1;
  return safe_rewrite(descr, writemf_on, key, copying_key, outfile);
}

int UpdatePoolFile(const char*, pool_descr_t* descr) { return safe_rewrite(descr, write_all_on, nullptr, pp_false); }

int RefreshPoolFile(const char*, pool_descr_t* descr) { return safe_rewrite(descr, refresh_on, nullptr, pp_false); }

int WriteMFPoolFile(const char*, pool_descr_t* descr, pkey_t key, bool_t copying_key) {
  return safe_rewrite(descr, writemf_on, key, copying_key);
}

// Whether the two paths name the same file.
static bool same_file(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int UpdateMemoryPool(int pool_id, umode_t mode, header_t* header, const char* path) {
  Initialize();
  if (pool_id < 0 || pool_id >= PP_MAX_POOLS || pool_table[pool_id].opened != pp_true) {
    pperrno = PPERR_NOPOOL;
    return -1;
  }
  pool_descr_t* descr = &pool_table[pool_id];
  bool own = true;
  std::string target;
  if (path && *path) {
    if (form_full_path(path, target) != 0) return -1;
    // Another spelling of the pool's own file is the pool's own file: written
    // directly it would be emptied while it is read.
    own = target == descr->path || same_file(target.c_str(), descr->path);
  }
  if (header && header->comment) {
    char* h = pp_strdup(header->comment);
    if (!h) return -1;
    pp_free(descr->header_comment);
    descr->header_comment = h;
  }
  if (!own) {
    if (mode == UMOD_CLONE) return safe_rewrite(descr, write_all_on, nullptr, pp_false, target.c_str());
    if (mode == UMOD_REFRESH) return refresh_pool_on_file(descr, target.c_str());
    return -1;
  }
  int rc;
  if (mode == UMOD_CLONE)
    rc = UpdatePoolFile(descr->path, descr);
  else if (mode == UMOD_REFRESH)
    rc = RefreshPoolFile(descr->path, descr);
  else
    return -1;
  if (rc == 0) rc = pp_lock(descr->lockfd) == 0 ? 0 : -1;
  empty_key_list(&descr->mod_parms);
  empty_key_list(&descr->new_parms);
  return rc;
}
