// The tile data base as its contents and maintenance programs see it: where
// a data base lies, its task specifier, the degree texts of its directories,
// the cell logs, the disk use of a tree and the files a name pattern
// selects.
//
//     std::string path = dataBasePath("k7m_alps_v1");   // $K7MHOME/k7m_alps_v1
//     std::string task = firstLastTaskSpec(cropName(path));  // "alps"
//     std::string log;
//     if (readCellLog(path + "/N47/E011/E011N47_alps.log", &log) == 0) ...
//
// Nothing here starts a shell: du runs as an argument vector with its output
// read through a pipe, and patterns are matched by the program itself.
#pragma once

#include <string>
#include <vector>

// "E011", "W005", "E000"; "N47", "S05", "N00".
std::string lonDegText(int lon);
// The longitude under which the data base keeps a cell whose west edge is
// lon: folded once into -180 to 179, so the cell from 180 to 181 E is the
// one from 180 W (W180).
int dbCellLongitude(int lon);
std::string latDegText(int lat);

// A name beginning with '/' is the path; any other lies under $K7MHOME (or
// the working directory when it is not set).
std::string dataBasePath(const std::string& name);
// The last component of a path.
std::string cropName(const std::string& path);
// The text between the first and the last '_' of a data base name
// (k7m_alps_v1 gives alps); a name without '_' gives its first character,
// one with a single '_' the text behind it.
std::string firstLastTaskSpec(const std::string& name);

bool isDirectory(const std::string& path);
bool isFile(const std::string& path);

// The first bytes of a cell log read so far: at most limit of them. 0 when
// read, -1 when it cannot be opened, -2 when reading failed.
constexpr size_t kCellLogLimit = 32000;
int readCellLog(const std::string& path, std::string* text, size_t limit = kCellLogLimit);

// Disk use of a tree in kilobytes: the first number du -sk prints for it.
// Returns 1, or 0 when du could not run, failed or printed no number.
int get_storage_space(const char* path, int* kbytes);

// Appends the text to the named file, opened and closed for this text.
// Returns 1, or 0 when the file could not be written.
int flog(const char* file, const char* text);

// The entries of dir (not "." and "..") whose names match the shell pattern,
// sorted, as dir/name. With files only, directories are left out.
std::vector<std::string> matchEntries(const std::string& dir, const std::string& pattern, bool filesOnly = false);

// Whether a file name is a save version of an archive of the cell key:
// <key><group><label>_YYYY-MM-DD_hh:mm:ss.z with group "_DEM_" or "_AUX_"
// and a level label (001, 003, 01, 03, 1, 3, 10, 30).
bool isSaveVersion(const std::string& fileName, const std::string& key);
