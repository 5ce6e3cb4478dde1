#include "carto/dbase/ascii_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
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
  for (const TableFile& f : files) {
    const std::string target = finalTarget(mdb_path + f.name);
    const std::string tmp = createBeside(target);
    bool ok = !tmp.empty();
    if (ok) {
      AsciiOfStream os(tmp.c_str());
      ok = os.is_open() && (f.relation ? f.relation->write(os) : type_config->write(os));
      os.close();
      ok = ok && !os.fail() && syncFile(tmp) && std::rename(tmp.c_str(), target.c_str()) == 0;
      if (!ok) std::remove(tmp.c_str());
    }
    if (!ok)
      std::cerr << "ERROR: Could not open file: " << f.name << " in directory: " << mdb_path << "\n";
  }
}
