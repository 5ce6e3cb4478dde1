#include "carto/dbase/ascii_io.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "carto/dbase/exceptions.h"

namespace {

int byteOf(char c) { return static_cast<unsigned char>(c); }

}  // namespace

// ---- token streams ------------------------------------------------------------

VKDString AsciiIfStream::getNext() {
  if (!good()) return VKDString();
  int prev = EOF;
  for (;;) {
    const int c = peek();
    if (c == EOF) return VKDString();
    // A break stays unread: every later call stops here until skipNextBreak.
    if (c == byteOf(brk)) return VKDString();
    get();
    if (c == byteOf(beg_del) && prev != byteOf(esc)) break;
    prev = c;
  }
  std::string text;
  for (;;) {
    int c = get();
    if (c == EOF) break;
    if (c == byteOf(esc)) {
      c = get();
      if (c == EOF) break;
    } else if (c == byteOf(end_del)) {
      break;
    }
    text += static_cast<char>(c);
  }
  return VKDString(text.c_str());
}

int AsciiIfStream::skipNextBreak() {
  for (;;) {
    const int c = get();
    if (c == EOF) return 0;
    if (c == byteOf(brk)) return 1;
    if (c == byteOf(esc) && get() == EOF) return 0;
  }
}

int AsciiIfStream::exists(const char* name) {
  open(name);
  const int ok = is_open() ? 1 : 0;
  close();
  clear();
  return ok;
}

void AsciiOfStream::setNext(const VKDString& s) {
  VKDString t(s);
  // The escape character first, so that the escapes added for the
  // delimiters are not doubled again.
  const VKDString escEsc = VKDString() + esc + esc;
  t.gsub(esc, escEsc);
  t.gsub(beg_del, VKDString() + esc + beg_del);
  t.gsub(end_del, VKDString() + esc + end_del);
  put(beg_del);
  *this << static_cast<const char*>(t);
  put(end_del);
}

void AsciiOfStream::insertBreak() {
  put(brk);
  put('\n');
}

// ---- entry lists and relations ----------------------------------------------------

int EntryList::write(AsciiOfStream& os) {
  if (!os.good() || !os.is_open()) {
    std::cerr << "ERROR: EntryList::write(): AsciiOfStream NOT Open\n";
    return 0;
  }
  os.setBoundPair('{', '}');
  for (const T_ListElement<Entry>* p = first; p; p = p->next) {
    os.setNext(p->data.attribute);
    os.setNext(p->data.value);
    os.put('\n');
  }
  return 1;
}

int EntryList::read(AsciiIfStream& is) {
  if (is.fail() || !is.is_open()) {
    if (!is.eof()) std::cerr << "ERROR: EntryList::read(): AsciiIfStream NOT Open\n";
    return 0;
  }
  is.setBoundPair('{', '}');
  VKDString attribute = is.getNext();
  VKDString value = is.getNext();
  if (attribute.length() == 0) return 0;
  do {
    append(Entry(attribute, value));
    attribute = is.getNext();
    value = is.getNext();
  } while (attribute.length() > 0);
  return 1;
}

int Relation::write(AsciiOfStream& os) {
  if (!os.good() || !os.is_open()) {
    std::cerr << "ERROR: Relation::write(): AsciiOfStream is NOT open!\n";
    return 0;
  }
  os.setBoundPair('[', ']');
  os.setBreak('|');
  os.setNext(primary_key);
  os.insertBreak();
  for (Record* r = first; r; r = r->next) {
    r->write(os);
    os.insertBreak();
  }
  return 1;
}

int Relation::read(AsciiIfStream& is) {
  if (is.fail() || !is.is_open()) {
    std::cerr << "ERROR: Relation::read(): AsciiIfStream is NOT open!\n";
    return 0;
  }
  is.clear();
  is.setBreak('|');
  is.setBoundPair('[', ']');
  primary_key = is.getNext();
  is.skipNextBreak();
  for (;;) {
    Record r;
    if (!r.read(is)) break;
    addRecord(r);
    is.skipNextBreak();
  }
  return 1;
}

// ---- the data base -----------------------------------------------------------------

const char* const MDBData::ell_file = "ell.dat";
const char* const MDBData::proj_file = "projc.dat";
const char* const MDBData::datumshift_file = "shift.dat";
const char* const MDBData::mapset_file = "mapset.dat";
const char* const MDBData::type_file = "type.config";

MDBData::MDBData()
    : ell_data(new Relation),
      proj_data(new Relation),
      datumshift_data(new Relation),
      mapset_data(new Relation),
      type_config(new EntryList),
      loaded(false) {}

MDBData::~MDBData() {
  delete ell_data;
  delete proj_data;
  delete datumshift_data;
  delete mapset_data;
  delete type_config;
}

namespace {

// The five files in the order they are opened, read and written.
struct TableFile {
  const char* name;
  Relation* relation;  // null for the type configuration list
  const char* missing;
};

}  // namespace

void MDBData::load() {
  const char* path = std::getenv("MDBPATH");
  if (!path) {
    setenv("MDBPATH", "kgt/mdb/", 1);
    path = std::getenv("MDBPATH");
  }
  if (!path) {
    std::cerr << "ERROR: MDBData::load() FAILED. ENVIRONMENT VARIABLE 'MDBPATH' NOT SET\n";
    throw FileNotFoundException("MDBPATH");
  }
  mdb_path = path;
  loaded = true;
  const TableFile files[] = {
      {ell_file, ell_data, "Could not open Ellipsoid-data\n"},
      {mapset_file, mapset_data, "Could not open Mapset-data\n"},
      {proj_file, proj_data, "Could not open ProjectionConstants-data\n"},
      {datumshift_file, datumshift_data, "Could not open Datumshift-data\n"},
      {type_file, nullptr, "Could not open Type-config data\n"},
  };
  for (const TableFile& f : files) {
    const std::string full = mdb_path + f.name;
    AsciiIfStream is(full.c_str());
    if (!is.is_open()) {
      std::cerr << f.missing << "I was looking in '" << full << "'\n"
                << "Is your variable 'MDBPATH' set correct?\n";
      continue;
    }
    if (f.relation)
      f.relation->read(is);
    else
      type_config->read(is);
  }
}

namespace {

// The file a path finally names, so that a symbolic link keeps pointing at
// the rewritten file.
std::string finalTarget(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf)) return buf;
  }
  return path;
}

// A new empty file beside the target, with the target's permissions when it
// exists; its name, or empty when none could be made.
std::string createBeside(const std::string& target) {
  for (int n = 0; n < 100; ++n) {
    const std::string tmp = target + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(n);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::string();
    }
    struct stat st;
    if (stat(target.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
    ::close(fd);
    return tmp;
  }
  return std::string();
}

bool syncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

}  // namespace

namespace {

// The temporary files of the save under way, in a fixed table that a signal
// handler can walk without allocating; a place is taken before its file is
// made and given up once the file is renamed or removed.
constexpr int kSaveFiles = 5;
char saveTemps[kSaveFiles][PATH_MAX];
std::atomic<bool> saveTempUsed[kSaveFiles];

// The signals that end a run from outside, a screen reader that went away
// and the file size and CPU time limits.
constexpr int kSaveSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU};
constexpr int kSaveSignalCount = sizeof kSaveSignals / sizeof kSaveSignals[0];
struct sigaction saveSignalsBefore[kSaveSignalCount];
bool saveSignalHandled[kSaveSignalCount];

sigset_t saveSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSaveSignals) sigaddset(&set, s);
  return set;
}

// Only async-signal-safe calls: the handler may have interrupted anything.
void onSignalDuringSave(int sig) {
  for (int i = 0; i < kSaveFiles; ++i)
    if (saveTempUsed[i].load()) unlink(saveTemps[i]);
  // Ends as the signal would have ended the process without the save,
  // through the handler there was before, if any.
  for (int i = 0; i < kSaveSignalCount; ++i)
    if (kSaveSignals[i] == sig) sigaction(sig, &saveSignalsBefore[i], nullptr);
  raise(sig);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  _exit(128 + sig);
}

// The ending signals held back in this thread for its life.
class SignalHold {
 public:
  SignalHold() {
    const sigset_t set = saveSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &before_);
  }
  ~SignalHold() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t before_;
};

// For the life of a save: an ending signal removes its temporary files, then
// ends the process as it would have. A signal the process ignores stays
// ignored; the actions before are back afterwards.
class SaveSignals {
 public:
  SaveSignals() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onSignalDuringSave;
    sa.sa_mask = saveSignalSet();
    SignalHold hold;
    for (int i = 0; i < kSaveSignalCount; ++i) {
      saveSignalHandled[i] = false;
      if (sigaction(kSaveSignals[i], nullptr, &saveSignalsBefore[i]) != 0) continue;
      if (!(saveSignalsBefore[i].sa_flags & SA_SIGINFO) && saveSignalsBefore[i].sa_handler == SIG_IGN) continue;
      saveSignalHandled[i] = sigaction(kSaveSignals[i], &sa, nullptr) == 0;
    }
  }
  ~SaveSignals() {
    SignalHold hold;
    for (int i = 0; i < kSaveSignalCount; ++i)
      if (saveSignalHandled[i]) sigaction(kSaveSignals[i], &saveSignalsBefore[i], nullptr);
  }
  SaveSignals(const SaveSignals&) = delete;
  SaveSignals& operator=(const SaveSignals&) = delete;
};

// A temporary file beside target, made and recorded at one stroke; its
// place in the table, or -1 when none could be made.
int createRecorded(int place, const std::string& target) {
  SignalHold hold;
  const std::string tmp = createBeside(target);
  if (tmp.empty() || tmp.size() >= sizeof saveTemps[place]) {
    if (!tmp.empty()) std::remove(tmp.c_str());
    return -1;
  }
  std::memcpy(saveTemps[place], tmp.c_str(), tmp.size() + 1);
  saveTempUsed[place].store(true);
  return place;
}

void removeRecorded(int place) {
  SignalHold hold;
  std::remove(saveTemps[place]);
  saveTempUsed[place].store(false);
}

}  // namespace

void MDBData::save() {
  if (!loaded) {
    std::cerr << "ERROR: MDBData::save(): no data base has been loaded, nothing written\n";
    return;
  }
  const TableFile files[] = {
      {ell_file, ell_data, nullptr},
      {mapset_file, mapset_data, nullptr},
      {proj_file, proj_data, nullptr},
      {datumshift_file, datumshift_data, nullptr},
      {type_file, nullptr, nullptr},
  };
  static_assert(sizeof files / sizeof files[0] == kSaveFiles, "a place for each file");
  // All five are written before any replaces its target, and the renames
  // are made with the signals held back, so that a signal leaves the data
  // base as it was or all that was written of the new one, and no temporary
  // file.
  const SaveSignals signals;
  std::string targets[kSaveFiles];
  bool ok[kSaveFiles];
  for (int i = 0; i < kSaveFiles; ++i) {
    const TableFile& f = files[i];
    targets[i] = finalTarget(mdb_path + f.name);
    ok[i] = createRecorded(i, targets[i]) >= 0;
    if (!ok[i]) continue;
    AsciiOfStream os(saveTemps[i]);
    ok[i] = os.is_open() && (f.relation ? f.relation->write(os) : type_config->write(os));
    os.close();
    ok[i] = ok[i] && !os.fail() && syncFile(saveTemps[i]);
    if (!ok[i]) removeRecorded(i);
  }
  {
    SignalHold hold;
    for (int i = 0; i < kSaveFiles; ++i) {
      if (!ok[i]) continue;
      ok[i] = std::rename(saveTemps[i], targets[i].c_str()) == 0;
      if (!ok[i]) std::remove(saveTemps[i]);
      saveTempUsed[i].store(false);
    }
  }
  for (int i = 0; i < kSaveFiles; ++i)
    if (!ok[i])
      std::cerr << "ERROR: Could not open file: " << files[i].name << " in directory: " << mdb_path << "\n";
}
