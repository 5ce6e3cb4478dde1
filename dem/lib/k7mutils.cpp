// Tile data base naming and archive search.
#include "dem/lib/k7mutils.h"

#include "dem/lib/demtools.h"
#include "dem/lib/internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool store(char* out, const std::string& s) {
  if (s.size() >= static_cast<size_t>(K7M_NAME_SIZE)) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, s.c_str(), s.size() + 1);
  return true;
}

std::string lonText(int lon) {
  return strformat("%c%03d", lon >= 0 ? 'E' : 'W', lon >= 0 ? lon : -lon);
}

std::string latText(int lat) {
  return strformat("%c%02d", lat >= 0 ? 'N' : 'S', lat >= 0 ? lat : -lat);
}

// The next coarser rung of the spacing ladder, or nullptr.
const char* coarser(const char* code) {
  static const char* const ladder[] = {"001", "003", "01", "03", "1", "3", "10", "30"};
  for (int i = 0; i < 7; ++i)
    if (std::strcmp(code, ladder[i]) == 0) return ladder[i + 1];
  return nullptr;
}

}  // namespace

char** char_array(int count, int size) {
  char** a = static_cast<char**>(malloc(sizeof(char*) * static_cast<size_t>(count > 0 ? count : 1)));
  if (!a) return nullptr;
  for (int i = 0; i < count; ++i) a[i] = static_cast<char*>(malloc(static_cast<size_t>(size > 0 ? size : 1)));
  return a;
}

int prepareDbTileKey(int lon, int lat, int col, int row, int lsl, const char* dbpath,
                     const char* taskspec, const char* spacing, char* dir, char* key) {
  if (lon > 179) lon -= 360;
  if (lon <= -181) lon += 360;
  const std::string lo = lonText(lon), la = latText(lat);
  std::string d = std::string(dbpath) + "/" + la + "/" + lo + "/";
  std::string k = lo + la + "_";
  if (spacing[0] == '0') {
    const std::string c = strformat("%02d", col), r = strformat("%02d", row);
    d += r + "/" + c + "/";
    k += c + "_" + r + "_";
  }
  k += taskspec;
  if (d.size() >= static_cast<size_t>(K7M_NAME_SIZE) || k.size() >= static_cast<size_t>(K7M_NAME_SIZE)) {
    dir[0] = key[0] = '\0';
    return 0;
  }
  store(dir, d);
  store(key, k);
  if (lsl > 2) {
    printf("        ulea %d ulno %d  lonDeg %s latDeg %s\n", lon, lat, lo.c_str(), la.c_str());
    printf("        dbtile path %s\n", dir);
    printf("        dbtile key %s\n", key);
  }
  return 1;
}

int prepareArcname(const char* key, const char* datatype, const char* code, char* name) {
  const bool dem = std::strstr(datatype, "DEM") || std::strstr(datatype, "HEM") ||
                   std::strstr(datatype, "COV") || std::strstr(datatype, "WAM");
  return store(name, std::string(key) + (dem ? "_DEM_" : "_AUX_") + code + ".z") ? 1 : 0;
}

int prepareDbZipFile(int serial, const char* code, const char* key, const char* datatype,
                     char* name, const char* tiledir, int lsl, char* codeOut, char* path) {
  std::string current = code;
  for (;;) {
    const bool named = prepareArcname(key, datatype, current.c_str(), name) == 1 &&
                       store(path, std::string(tiledir) + name) && store(codeOut, current);
    if (named && fileExist(path)) {
      if (lsl > 2) printf("        db_zip_file %s\n", path);
      return 1;
    }
    const char* next = coarser(current.c_str());
    if (current == "30") {
      if (lsl > 1 || (lsl == 1 && serial >= 0 && serial <= 2))
        printf("      DBTile%4d) %s  not available\n", serial, name);
      return 0;
    }
    if (!named || !next) return 0;
    current = next;
  }
}

int prepareDbZipFileOrg(int serial, const char* code, const char* key, const char* datatype,
                        char* name, const char* tiledir, int lsl, char* codeOut, char* path) {
  return prepareDbZipFile(serial, code, key, datatype, name, tiledir, lsl, codeOut, path);
}

char* get_task_spec(const char* dbname, char* out) {
  const char* found = dbname[0] ? std::strstr(dbname + 1, "k7m") : nullptr;
  const char* start = found ? found : dbname;
  const char* first = std::strchr(start, '_');
  const char* last = std::strrchr(start, '_');
  if (!first) {
    out[0] = dbname[0];
    out[1] = '\0';
    if (!dbname[0]) out[0] = '\0';
    return out;
  }
  const size_t n = last > first ? static_cast<size_t>(last - first - 1) : 0;
  std::memmove(out, first + 1, n);
  out[n] = '\0';
  return out;
}
