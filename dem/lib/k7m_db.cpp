/*
 * Stateless helpers that turn names, paths and small files into text, flags or numbers. The degree
 * and name functions work on strings alone; the others ask the file system or run du. Nothing is
 * kept between calls, and failures come back as a value (false, 0, a negative code or an empty
 * list), so the caller has to look at it.
 */
#include "dem/lib/k7m_db.h"

#include "dem/lib/commands.h"
#include "dem/lib/strformat.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

std::string lonDegText(int lon) { return strformat("%c%03d", lon >= 0 ? 'E' : 'W', lon >= 0 ? lon : -lon); }

int dbCellLongitude(int lon) {
  // One turn is taken off or added: 180 gives -180 and 190 gives -170, but 540 gives 180, still
  // out of range.
  if (lon > 179) return lon - 360;
  if (lon < -180) return lon + 360;
  return lon;
}

std::string latDegText(int lat) { return strformat("%c%02d", lat >= 0 ? 'N' : 'S', lat >= 0 ? lat : -lat); }

std::string dataBasePath(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  const char* home = getenv("K7MHOME");
  std::string path = home ? home : ".";
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

std::string cropName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string firstLastTaskSpec(const std::string& name) {
  const size_t first = name.find('_');
  // An empty name passes through here too and gives an empty text.
  if (first == std::string::npos) return name.substr(0, 1);
  const size_t last = name.rfind('_');
  if (last == first) return name.substr(first + 1);
  // For k7m_alps_v1 the underscores stand at 3 and 8, so four characters are taken from position
  // 4.
  return name.substr(first + 1, last - first - 1);
}

bool isDirectory(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

// Anything that exists and is no directory counts, a device or pipe included; stat follows links,
// so a dangling link is no file.
bool isFile(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 && !S_ISDIR(s.st_mode);
}

int readCellLog(const std::string& path, std::string* text, size_t limit) {
  text->clear();
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  std::string buf(limit, '\0');
  size_t got = 0;
  // A single read may return less than asked for, so reading goes on until the limit or the end of
  // the file.
  while (got < limit) {
    const ssize_t n = read(fd, &buf[got], limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return -2;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  buf.resize(got);
  *text = std::move(buf);
  return 0;
}

int get_storage_space(const char* path, int* kbytes) {
  // Only the head of the first line matters.
  std::string out;
  if (!runCapturing(Command{{"du", "-sk", "--", path}, ""}, 64, &out).ok()) return 0;
  const std::string head = out.substr(0, std::min<size_t>(out.find('\n'), 15));
  char* end = nullptr;
  const long v = strtol(head.c_str(), &end, 10);
  if (end == head.c_str() || v < 0 || v > 2147483647L) return 0;
  *kbytes = static_cast<int>(v);
  return 1;
}

int flog(const char* file, const char* text) {
  FILE* f = fopen(file, "a");
  if (!f) return 0;
  const bool ok = fputs(text, f) >= 0;
  // fclose comes first in the test so that the file is closed even after a failed fputs; it also
  // reports buffered text that could not be written.
  return fclose(f) == 0 && ok ? 1 : 0;
}

std::vector<std::string> matchEntries(const std::string& dir, const std::string& pattern, bool filesOnly) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    // A shell's '*' passes no leading dot either.
    if (fnmatch(pattern.c_str(), n.c_str(), FNM_PERIOD) != 0) continue;
    const std::string full = dir + "/" + n;
    if (filesOnly && isDirectory(full)) continue;
    names.push_back(full);
  }
  closedir(d);
  // readdir promises no order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

bool isSaveVersion(const std::string& fileName, const std::string& key) {
  if (fileName.compare(0, key.size(), key) != 0) return false;
  std::string rest = fileName.substr(key.size());
  if (rest.compare(0, 5, "_DEM_") != 0 && rest.compare(0, 5, "_AUX_") != 0) return false;
  rest = rest.substr(5);
  static const char* const labels[] = {"001", "003", "01", "03", "10", "30", "1", "3"};
  for (const char* label : labels) {
    const size_t n = std::strlen(label);
    // The length settles which label fits: '_' and the 21 characters of the date make 22, so
    // "10_..." has 24 and is refused for label "1", which needs 23. It also keeps the index into
    // form below within bounds.
    if (rest.compare(0, n, label) != 0 || rest.size() != n + 22 || rest[n] != '_') continue;
    // YYYY-MM-DD_hh:mm:ss.z
    const std::string date = rest.substr(n + 1);
    static const char form[] = "dddd-dd-dd_dd:dd:dd.z";
    bool ok = true;
    for (size_t i = 0; i < date.size() && ok; ++i)
      ok = form[i] == 'd' ? isdigit(static_cast<unsigned char>(date[i])) != 0 : date[i] == form[i];
    if (ok) return true;
  }
  return false;
}
