// Tile data base naming, archive search, tile extraction and the checks of
// reference and result rasters.
#include "dem/lib/k7mutils.h"

#include "dem/lib/commands.h"
#include "dem/lib/demtools.h"
#include "dem/lib/inline.h"
#include "dem/lib/internal.h"
#include "dem/lib/k7m_db.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/output_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies a text with its terminator into a buffer that must have K7M_NAME_SIZE bytes. 255
// characters still fit; a longer text leaves the buffer empty rather than cut, so a shortened name
// cannot be taken for a real one.
bool store(char* out, const std::string& s) {
  if (s.size() >= static_cast<size_t>(K7M_NAME_SIZE)) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, s.c_str(), s.size() + 1);
  return true;
}

}  // namespace

const char* coarserSpacing(const char* code) {
  static const char* const ladder[] = {"001", "003", "01", "03", "1", "3", "10", "30"};
  // The loop stops one short of the last rung: "10" at index 6 gives ladder[7], "30", while "30"
  // itself falls through to nullptr.
  for (int i = 0; i < 7; ++i)
    if (std::strcmp(code, ladder[i]) == 0) return ladder[i + 1];
  return nullptr;
}

char** char_array(int count, int size) {
  // A count or size of zero or less still asks for one element, since malloc(0) may return null
  // and would look like a failure.
  char** a = static_cast<char**>(malloc(sizeof(char*) * static_cast<size_t>(count > 0 ? count : 1)));
  if (!a) return nullptr;
  for (int i = 0; i < count; ++i) a[i] = static_cast<char*>(malloc(static_cast<size_t>(size > 0 ? size : 1)));
  return a;
}

void freeNames(char** names, int count) {
  if (!names) return;
  for (int i = 0; i < count; ++i) free(names[i]);
  free(names);
}

// With lon 11, lat 47, task alps and spacing "1" the directory becomes <dbpath>/N47/E011/ and the
// key E011N47_alps. The directory ends in '/', which prepareDbZipFile relies on when it appends
// the archive name directly.
int prepareDbTileKey(int lon, int lat, int col, int row, int lsl, const char* dbpath,
                     const char* taskspec, const char* spacing, char* dir, char* key) {
  // Folded before either text is built, so that directory and key agree: a west edge of 185 is
  // looked up as W175 in both.
  lon = dbCellLongitude(lon);
  const std::string lo = lonDegText(lon), la = latDegText(lat);
  std::string d = std::string(dbpath) + "/" + la + "/" + lo + "/";
  std::string k = lo + la + "_";
  // The order differs between the two: column 3 and row 7 add 07/03/ to the directory but 03_07_
  // to the key.
  if (spacing[0] == '0') {
    const std::string c = strformat("%02d", col), r = strformat("%02d", row);
    d += r + "/" + c + "/";
    k += c + "_" + r + "_";
  }
  k += taskspec;
  // Both lengths are checked before anything is stored, so the caller gets both names or neither.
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
  // The data type is searched for these letters anywhere in it, so a longer type name that
  // contains "DEM" also goes to the DEM group.
  const bool dem = std::strstr(datatype, "DEM") || std::strstr(datatype, "HEM") ||
                   std::strstr(datatype, "COV") || std::strstr(datatype, "WAM");
  return store(name, std::string(key) + (dem ? "_DEM_" : "_AUX_") + code + ".z") ? 1 : 0;
}

int prepareDbZipFile(int serial, const char* code, const char* key, const char* datatype,
                     char* name, const char* tiledir, int lsl, char* codeOut, char* path) {
  // Copied before codeOut is written, so code and codeOut may be the same buffer.
  std::string current = code;
  // Each round tries one rung and moves to the next coarser one if no archive is there: "01" is
  // followed by 03, 1, 3, 10 and 30. After a failure the output buffers hold what the last round
  // left, not the request.
  for (;;) {
    const bool named = prepareArcname(key, datatype, current.c_str(), name) == 1 &&
                       store(path, std::string(tiledir) + name) && store(codeOut, current);
    if (named && fileExist(path)) {
      if (lsl > 2) printf("        db_zip_file %s\n", path);
      return 1;
    }
    const char* next = coarserSpacing(current.c_str());
    if (current == "30") {
      // At level 1 the message is limited to serials 0 to 2, to keep a long run of tiles short;
      // from level 2 each missing tile is reported.
      if (lsl > 1 || (lsl == 1 && serial >= 0 && serial <= 2))
        printf("      DBTile%4d) %s  not available\n", serial, name);
      return 0;
    }
    // A name that does not fit ends the search, and so does a code that is not on the ladder,
    // after it has been tried once as given.
    if (!named || !next) return 0;
    current = next;
  }
}

int prepareDbZipFileOrg(int serial, const char* code, const char* key, const char* datatype,
                        char* name, const char* tiledir, int lsl, char* codeOut, char* path) {
  return prepareDbZipFile(serial, code, key, datatype, name, tiledir, lsl, codeOut, path);
}

char* get_task_spec(const char* dbname, char* out) {
  // The search begins behind the first character, so a path such as /my_data/k7m_SRTM_EUAF is read
  // from its k7m on and the underscore of the directory does not count. The test of dbname[0]
  // keeps the start from passing the terminator of an empty name.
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
  // With a single '_' first and last coincide and the result is empty, unlike firstLastTaskSpec,
  // which gives the text behind it.
  const size_t n = last > first ? static_cast<size_t>(last - first - 1) : 0;
  // memmove allows out to overlap dbname, so a name can be reduced in place.
  std::memmove(out, first + 1, n);
  out[n] = '\0';
  return out;
}

namespace {

// The member names of an archive as "unzip -Z1" lists them (its messages
// go nowhere), or none when it cannot list them. A listing beyond the bound
// is cut after its last whole name.
std::vector<std::string> archiveMembers(const std::string& arcpath) {
  constexpr size_t kListingLimit = 4 << 20;
  std::vector<std::string> names;
  InlineCommand list;
  list.text("unzip -Z1 ").file(arcpath);
  std::string out;
  bool cut = false;
  if (!runCapturing(Command{list.argv(), ""}, kListingLimit, &out, &cut, true).ok()) return names;
  // A listing cut in mid-name would yield a wrong file name, so everything behind the last newline
  // is dropped; without a newline nothing is left.
  if (cut) out.erase(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
  for (size_t at = 0; at < out.size();) {
    const size_t end = std::min(out.find('\n', at), out.size());
    names.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

// A name that unzip writes as it stands, below the working directory.
bool plainMemberName(const std::string& name) {
  // A trailing '/' marks a directory entry, which is not a file to hold or remove.
  if (name.empty() || name[0] == '/' || name.back() == '/') return false;
  for (size_t at = 0; at <= name.size();) {
    const size_t end = std::min(name.find('/', at), name.size());
    // Whole path components are compared, so "a/../b" is refused while "a..b" passes.
    if (name.compare(at, end - at, "..") == 0) return false;
    at = end + 1;
  }
  return true;
}

// lstat looks at the entry itself, so a dangling link counts as existing and its name is left
// alone.
bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// The files one unzip run may make in the working directory that are not
// there yet, held, so that a signal during the run removes them, until they
// are kept or removed.
class UnzipOutputs {
public:
  explicit UnzipOutputs(std::vector<std::string> candidates) {
    for (std::string& n : candidates) {
      // A file that was there before the run is not taken into the list, so remove() cannot delete
      // it. A name given twice, as a layer and again as a listed member, is held once.
      if (!plainMemberName(n) || exists(n) || std::find(names_.begin(), names_.end(), n) != names_.end()) continue;
      // Past the pending limit a name is still removed after a failure,
      // only not by a signal.
      holdTemporaryFile(n.c_str());
      names_.push_back(std::move(n));
    }
  }
  // Letting go does not delete: files made by the run stay unless remove() was called before.
  ~UnzipOutputs() {
    for (const std::string& n : names_) letGoTemporaryFile(n.c_str());
  }
  // A copy would let go of the same names a second time, while the other object still counts on
  // them.
  UnzipOutputs(const UnzipOutputs&) = delete;
  UnzipOutputs& operator=(const UnzipOutputs&) = delete;
  void remove() const {
    for (const std::string& n : names_) rmInline(n.c_str(), 0);
  }

private:
  std::vector<std::string> names_;
};

// The unzip endings that only leave the tile (or a layer) missing: no member
// matched, and an archive that is gone since it was found. Every other
// ending (an archive unzip cannot read, a damaged member, an interrupted or
// failed write, a warning, a signal, no unzip at all) would pass part of a
// tile off as the whole or drop it unnoticed. Exit status 1 is among those:
// with every member asked for, its warnings are members skipped or an
// archive that is not as it was written.
bool onlyMissing(const CommandStatus& s, const std::string& arcpath) {
  // The exit code is consulted only when the program started and ended without a signal.
  if (s.startError != 0 || s.signal != 0) return false;
  struct stat st {};
  // Status 9 does not tell an unreadable archive from an absent one, so the path is looked up
  // again: if it still exists, the run counts as failed.
  return s.exitCode == 11 || (s.exitCode == 9 && stat(arcpath.c_str(), &st) != 0);
}

InlineCommand unzipCommand(const std::string& archive, const std::vector<std::string>& members) {
  InlineCommand unzip;
  // -o overwrites without asking; a question from unzip would otherwise stall a run that nobody
  // answers.
  unzip.text("unzip -o -q ").file(archive);
  for (const std::string& m : members) unzip.text(" ").file(m);
  return unzip;
}

UnzipEnd unzipRun(const InlineCommand& unzip, const std::string& archive, const std::vector<std::string>& members,
                  std::vector<std::string> made, CommandStatus* status) {
  made.insert(made.end(), members.begin(), members.end());
  // With no members named unzip writes every member, so the archive is listed first to learn which
  // files may appear.
  if (members.empty())
    for (std::string& member : archiveMembers(archive)) made.push_back(std::move(member));
  // Must be built before unzip starts: it sorts out names that already exist, and afterwards the
  // new files would look like old ones.
  const UnzipOutputs outputs(std::move(made));
  *status = runCommand(Command{unzip.argv(), ""});
  if (status->ok()) return UnzipEnd::kUnpacked;
  // Done while the names are still held, since the destructor only lets them go; a signal in
  // between thus still finds them.
  outputs.remove();
  return onlyMissing(*status, archive) ? UnzipEnd::kNothingMatched : UnzipEnd::kFailed;
}

}  // namespace

UnzipEnd unzipArchive(const std::string& archive, const std::vector<std::string>& members,
                      const std::vector<std::string>& made, CommandStatus* status) {
  return unzipRun(unzipCommand(archive, members), archive, members, made, status);
}

int unzipOrEnd(const std::string& archive, const std::vector<std::string>& members,
               const std::vector<std::string>& made, const char* echoFormat, bool echo) {
  // Built once, so that the command echoed is the very one that runs.
  const InlineCommand unzip = unzipCommand(archive, members);
  if (echo) {
    printf(echoFormat, unzip.shown().c_str());
    // Flushed so that the echoed line appears ahead of anything unzip itself prints.
    fflush(stdout);
  }
  CommandStatus s;
  const UnzipEnd end = unzipRun(unzip, archive, members, made, &s);
  // perrf ends the program, so the return below tells apart just the two harmless endings.
  if (end == UnzipEnd::kFailed) perrf("Unzip of file %s failed: %s", archive.c_str(), s.describe().c_str());
  return end == UnzipEnd::kUnpacked ? 1 : 0;
}

void extractFromDatabase(int* available, int* extracted, int serial, const char* arcname, const char* key,
                         const char* code, char** demFiles, char** hemFiles, char** covFiles, const char* arcpath,
                         char* demFlags, char* hemFlags, char* covFlags, const char* datatype, int lsl, int covFlag,
                         int hemFlag, int fastExit) {
  ++*available;
  if (lsl > 1 || (lsl == 1 && serial >= 0 && serial <= 2)) printf("      DBTile%4d) %s\n", serial, arcname);
  // The slot is claimed only by the increment at the end. A tile that fails on the way leaves the
  // count as it was, and the next call reuses the same index; the lists and flag arrays therefore
  // need room at index *extracted even then.
  const int i = *extracted;
  const std::string ext = std::strstr(datatype, "DEM") ? ".sras" : ".ras";
  const bool named = store(demFiles[i], strformat("%s_%s_%s", key, datatype, code) + ext) &&
                     (hemFlag != 1 || store(hemFiles[i], strformat("%s_HEM_%s.ras", key, code))) &&
                     (covFlag != 1 || store(covFiles[i], strformat("%s_COV_%s.ras", key, code)));
  // Cleared ahead of the early returns, so that none of them leaves flags of an earlier tile in
  // this slot.
  demFlags[i] = hemFlags[i] = covFlags[i] = 0;
  if (!named) {
    printf("        WARNING: names of tile %s do not fit %d characters\n", key, K7M_NAME_SIZE - 1);
    return;
  }
  if (lsl > 2) {
    printf("        dbFileDem %s\n", demFiles[i]);
    if (hemFlag == 1) printf("        dbFileHem %s\n", hemFiles[i]);
    if (covFlag == 1) printf("        dbFileCov %s\n", covFiles[i]);
  }
  // The names are set by now, but the flags stay 0 and *extracted does not advance; the caller can
  // use the names at this index before the next call overwrites them.
  if (fastExit) return;
  // Files of an earlier run under the same names must not pass for this
  // archive's contents.
  bool cleared = rmInline(demFiles[i], 0) == 0;
  // rmInline stands left of && so that the remaining files are removed even when an earlier
  // removal failed.
  if (hemFlag == 1) cleared = rmInline(hemFiles[i], 0) == 0 && cleared;
  if (covFlag == 1) cleared = rmInline(covFiles[i], 0) == 0 && cleared;
  if (!cleared) {
    printf("        WARNING: can't remove a layer file of an earlier run of %s\n", key);
    return;
  }
  // The tile's own layers first, so that they are held even when the
  // archive lists more members than can be held.
  std::vector<std::string> layers{demFiles[i]};
  for (const char* layer : {"HEM", "COV"}) layers.push_back(strformat("%s_%s_%s.ras", key, layer, code));
  // The empty member list unpacks the whole archive, which is why layers nobody asked for have to
  // be cleared away below.
  if (!unzipOrEnd(arcpath, {}, layers, "        %s\n", lsl > 2)) {
    if (lsl > 2) printf("        WARNING: Unzip of file %s failed\n", arcpath);
    return;
  }
  // The co-layers not asked for stay out of the working directory.
  for (const char* layer : {hemFlag == 1 ? nullptr : "HEM", covFlag == 1 ? nullptr : "COV"}) {
    if (!layer) continue;
    const std::string other = strformat("%s_%s_%s.ras", key, layer, code);
    // When the data type is itself HEM or COV, the co-layer has the same name as the tile's main
    // file, which must not be removed.
    if (other != demFiles[i]) rmInline(other.c_str(), 0);
  }
  demFlags[i] = static_cast<char>(fileExist(demFiles[i]));
  if (hemFlag == 1) hemFlags[i] = static_cast<char>(fileExist(hemFiles[i]));
  if (covFlag == 1) covFlags[i] = static_cast<char>(fileExist(covFiles[i]));
  if (lsl > 2) {
    if (hemFlag == 1 && !hemFlags[i])
      printf("        WARNING: %s not available, HEM created synthetically\n", hemFiles[i]);
    if (covFlag == 1 && !covFlags[i]) printf("        WARNING: %s not available\n", covFiles[i]);
  }
  // A tile counts by its data-type file alone; a missing HEM or COV shows only in its flag.
  if (demFlags[i]) ++*extracted;
}

namespace {

// Header, size and footer of a raster file, as the two checks below read
// them.
struct RasterProbe {
  enum Fault { kNone, kOpen, kHeader, kMagic, kDepth, kSize, kFooter } fault = kNone;
  RFHEADER h{};
  RFFOOTER f{};
};

// Reads the parts without judging them aloud: the first fault found is recorded and the caller
// decides what to do. The footer is filled in only when the header passed every check.
RasterProbe probeRaster(const char* path) {
  RasterProbe p;
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) {
    p.fault = RasterProbe::kOpen;
    return p;
  }
  struct stat st {};
  if (pread(fd, &p.h, 32, 0) != 32 || fstat(fd, &st) != 0) {
    close(fd);
    p.fault = RasterProbe::kHeader;
    return p;
  }
  // A file written in the other byte order is turned round before any other field is read, since
  // sizes and depth would be meaningless otherwise.
  if (p.h.magic == SRF_MAGIC_SWAPPED) swapHeader(&p.h);
  // Added in 64 bits, as two large 32-bit lengths could overflow an int. The header takes 32
  // bytes, so 10000 bytes of pixels without a colour map put the footer at 10032.
  const int64_t data = 32 + static_cast<int64_t>(p.h.size) + static_cast<int64_t>(p.h.maplen);
  // What lies behind pixels and map, at most one footer's length. A file of exactly 10032 bytes in
  // that example gives 0, hence no footer; a truncated file gives a negative value and is caught
  // as a size fault first.
  const int64_t footer = std::min<int64_t>(st.st_size - data, SRF_FOOTER_LENGTH);
  if (p.h.magic != SRF_MAGIC)
    p.fault = RasterProbe::kMagic;
  else if (p.h.bpp != 8 && p.h.bpp != 16 && p.h.bpp != 32)
    p.fault = RasterProbe::kDepth;
  else if (p.h.size < 0 || p.h.maplen < 0 || st.st_size < data)
    p.fault = RasterProbe::kSize;
  else if (footer <= 0 || p.h.type <= 99)
    p.fault = RasterProbe::kFooter;
  if (p.fault == RasterProbe::kNone) {
    // A short footer leaves its missing fields blank.
    std::memset(&p.f, ' ', sizeof p.f);
    if (pread(fd, &p.f, static_cast<size_t>(footer), data) != footer) p.fault = RasterProbe::kFooter;
  }
  close(fd);
  return p;
}

}  // namespace

void extractParas(const char* path, char* geocode, char* unit, COORD* frame) {
  const RasterProbe p = probeRaster(path);
  // The cases have no break because perr and perrf do not return; only kNone goes on to the
  // footer.
  switch (p.fault) {
    case RasterProbe::kOpen: perr("input file not found");
    case RasterProbe::kHeader: perr("can't read header of input file");
    case RasterProbe::kMagic: perr("input file is no sun raster file format");
    case RasterProbe::kDepth: perrf("image depth %d bits not supported\n", p.h.bpp);
    case RasterProbe::kSize: perr("input file is too small\n");
    case RasterProbe::kFooter: perr("input file contains no footer of type > 99");
    case RasterProbe::kNone: break;
  }
  // The fields a short footer lacks are blanks here, read as 0.
  checkFooterNumbers(&p.f, sizeof p.f, path);
  checkFooterFrame(&p.f, path);
  // Footer fields carry no terminator, so one is added here: geocode needs room for 17 characters
  // and unit for 3.
  std::memcpy(geocode, p.f.geocode, 16);
  geocode[16] = '\0';
  std::memcpy(unit, p.f.unit, 2);
  unit[2] = '\0';
  COORD c;
  initCoord(&c);
  c.ul_e = footerValue(p.f.ul_e);
  c.ul_n = footerValue(p.f.ul_n);
  c.lr_e = footerValue(p.f.lr_e);
  c.lr_n = footerValue(p.f.lr_n);
  c.res_e = footerValue(p.f.pixsize_e);
  c.res_n = footerValue(p.f.pixsize_n);
  // Runs on the local copy once the corners and pixel sizes are in; the frame is filled from its
  // result.
  normResol(unit[0], p.h.xmax, p.h.ymax, &c);
  frame->ul_e = c.ul_e;
  frame->ul_n = c.ul_n;
  frame->lr_e = c.lr_e;
  frame->lr_n = c.lr_n;
  frame->res_e = c.res_e;
  frame->res_n = c.res_n;
}

// Unlike extractParas this reports and returns, so that a caller can go on after a bad result.
// Format, depth and size faults are noted and the check continues, so one file may give several
// messages.
int check_pmos_dem(const char* path) {
  const int fd = ::open(path, O_RDONLY);
  RFHEADER h{};
  struct stat st {};
  if (fd < 0 || pread(fd, &h, 32, 0) != 32 || fstat(fd, &st) != 0) {
    if (fd >= 0) close(fd);
    printf("   ERROR: can't read header of file: %s\n", path);
    return -1;
  }
  bool failed = false;
  if (h.magic == SRF_MAGIC_SWAPPED) swapHeader(&h);
  if (h.magic != SRF_MAGIC) {
    printf("   ERROR: file is not sun raster file format: %s\n", path);
    failed = true;
  } else if (h.bpp != 8 && h.bpp != 16 && h.bpp != 32) {
    printf("   ERROR: depth %d bits of file not supported: %s\n", h.bpp, path);
    failed = true;
  }
  const int64_t data = 32 + static_cast<int64_t>(h.size) + static_cast<int64_t>(h.maplen);
  if (st.st_size < data) {
    printf("   ERROR: file is too small: %s\n", path);
    failed = true;
  }
  const int64_t length = std::min<int64_t>(st.st_size - data, SRF_FOOTER_LENGTH);
  RFFOOTER f;
  std::memset(&f, ' ', sizeof f);
  // The tests run from left to right, so pread is reached only with a positive length and an
  // offset that is not negative.
  if (length <= 0 || h.type <= 99 || data < 0 || pread(fd, &f, static_cast<size_t>(length), data) != length) {
    close(fd);
    printf("   ERROR: file contains no footer: %s\n", path);
    return -1;
  }
  close(fd);
  // Earlier faults take effect only here, after the footer has been looked at and the file closed.
  if (failed) return -1;
  if (const char* field = badFooterNumber(&f, length)) {
    printf("   ERROR: footer field %s of file holds no number: %s\n", field, path);
    return -1;
  }
  const double ninval = footerValue(f.inval_no);
  // The cast cuts off the fraction, so 2.9 gives 2; -1 stays reserved for files that failed the
  // checks.
  return ninval > 0.5 ? static_cast<int>(ninval) : 0;
}
