/*
 * Puts fuzz inputs on disk, or cuts them into parts and texts, for the readers under test. File
 * paths start from WorkDir, which sets the shared work_dir on its first call and registers its
 * removal at exit; PathOf, WriteFile and WriteMdb go through it. A failure to set up or write such
 * a file aborts, which a target's catch clauses cannot take for a refusal, while ReadWhole and
 * WriteSeed throw.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/frame/logging.h"

namespace fuzz {

namespace {

std::string work_dir;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

void RemoveWorkDir() {
  // FTW_DEPTH visits a directory after its contents, since remove() fails on a directory that is
  // not empty; FTW_PHYS does not follow symbolic links, so their targets stay.
  if (!work_dir.empty()) nftw(work_dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Prints errno, so it must be called right after the failing call. abort() runs no atexit
// handlers: the work directory is left behind.
[[noreturn]] void Fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "fuzz support: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
  std::abort();
}

void MakeParents(const std::string& path) {
  // Starts behind the work directory and its slash, so for "<work>/mdb/format.dat" only
  // "<work>/mdb" is made. Directories left by an earlier input give EEXIST and are kept.
  for (size_t slash = path.find('/', work_dir.size() + 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) Fail("can not create", dir);
  }
}

}  // namespace

const char kPartSeparator[] = "\n--8<--\n";

const std::string& WorkDir() {
  if (work_dir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/iqov-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkdtemp replaces the X's in place and needs a writable, NUL-terminated buffer.
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) Fail("can not create", pattern);
    work_dir = name.data();
    std::atexit(RemoveWorkDir);
  }
  return work_dir;
}

std::string PathOf(const std::string& name) { return WorkDir() + "/" + name; }

std::string WriteFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = PathOf(name);
  MakeParents(path);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("can not create", path);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("can not write", path);
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) Fail("can not write", path);
  return path;
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
  return WriteFile(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::vector<std::string> SplitParts(const uint8_t* data, size_t size, size_t count) {
  const std::string input = size > 0 ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
  const size_t separator_length = std::strlen(kPartSeparator);
  std::vector<std::string> parts;
  size_t start = 0;
  // With count 3, "a", "b", "c" and "d" joined by separators give "a", "b" and the uncut rest from
  // "c" on; a lone "a" gives "a" and two empty parts from the resize.
  while (parts.size() + 1 < count) {
    const size_t at = input.find(kPartSeparator, start);
    if (at == std::string::npos) break;
    parts.push_back(input.substr(start, at - start));
    start = at + separator_length;
  }
  parts.push_back(input.substr(start));
  parts.resize(count);
  return parts;
}

std::string JoinParts(const std::vector<std::string>& parts) {
  std::string joined;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) joined += kPartSeparator;
    joined += parts[k];
  }
  return joined;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("can not read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteSeed(const std::string& corpus, const std::string& target, const std::string& name,
               const std::string& bytes) {
  const std::string dir = corpus + "/" + target;
  ::mkdir(dir.c_str(), 0755);
  const std::string path = dir + "/seed-" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // A failed open shows here too, so a directory that mkdir could not make is reported although
  // its result is not looked at.
  if (!out.flush()) throw std::runtime_error("can not write " + path);
}

std::string Text(const uint8_t* data, size_t size) {
  if (size == 0) return std::string();
  const void* nul = std::memchr(data, 0, size);
  const size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
  return std::string(reinterpret_cast<const char*>(data), length);
}

void QuietRadarLog() {
  acquire_global_log();
  // IQOV_FUZZ_LOG=ALARM (any level name) shows the log on the console, for
  // looking into one input.
  const char* shown = std::getenv("IQOV_FUZZ_LOG");
  // A level name that SetScreenLevel rejects silences the console too.
  if (shown == nullptr || !global_log.SetScreenLevel(shown)) global_log.SetScreenLevel(NO_MESSAGE);
  global_log.SetFileLevel(NO_MESSAGE);
}

const char kMdbFile[] = "orbit.mdb";

MDB_PATH_INFO WriteMdb(const std::string& format, const std::string& records) {
  MDB_PATH_INFO place;
  place.root_path = PathOf("mdb").c_str();
  place.mission_id = 2;
  place.tape_id_number = 7;
  place.tape_source_id = 1;
  place.major_data_take_id = 12;
  place.minor_data_take_id = 3;
  place.channel_id = 1;
  const std::string directory = mdb_directory_name(place).data;
  WriteFile("mdb/format.dat", format);
  // WriteFile puts the work directory in front itself, so it is cut off here with its slash;
  // directory must therefore begin with it, as root_path does.
  WriteFile(directory.substr(WorkDir().size() + 1) + "/" + kMdbFile, records);
  return place;
}

}  // namespace fuzz
