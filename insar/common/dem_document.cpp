/*
 * Turns a DEM descriptor into elevation lookups on a global grid of posts stored in one or more
 * raster files. A longitude and latitude become grid indices; ReadPost then selects the sub-file
 * covering them, finds the position inside it, derives a byte offset and reads the value. These
 * steps share the selected sub-file, so SelectSubdocument must run before the others. File mode
 * keeps one sub-file open at a time, while mapping mode works on a single mapped file that copies
 * of the document borrow. A file-mode lookup moves that shared state, so threads must not use one
 * object at the same time.
 */
#include "insar/common/dem_document.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/pool/parameter_pool.h"
#include "base/types/text.h"

namespace {

// Created at start-up, one of each, as the family's module always had them.
const ERROR_DESCRIPTOR_VALUE descriptor_value_error;
const ERROR_CANNOT_OPEN_SUBDOC cannot_open_subdoc_error;
const ERROR_CANNOT_READ_SUBDOC cannot_read_subdoc_error;
const ERROR_NO_SUBDOC no_subdoc_error;
const ERROR_ARGUMENTS arguments_error;
const ERROR_SPECIAL_CODING_INTERPOLATION special_coding_error;
const ERROR_DOCUMENT document_error;
const ERROR_INITIALIZATION initialization_error;
const ERROR_DONE done_error;
const ERROR_HANDLE handle_error;

// Puts the first byte highest whatever the host's byte order: 59 a6 6a 95 becomes 0x59a66a95.
std::uint32_t BigEndian(const unsigned char* b) {
  return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

// The corners of every sub-file from the vector of the key: indices 0 to
// files - 1 must all be there.
void ReadCorners(PARAMETER_POOL& pool, const char* key, int files, std::vector<POINT<int> >& corners) {
  ARRAY<POINT<int> > values;
  pool.Read_INT_32_INT_32_V(key, values);
  if (values.GetFirst() > 0 || values.GetLast() < files - 1) {
    global_log.Message(ALARM, "DEM descriptor: %s holds no corner for every one of the %d sub-files", key, files);
    throw ERROR_DESCRIPTOR_VALUE();
  }
  // The array carries its own first index, which may be below 0, while data starts at that index.
  // With a range of -1 to 2, corner 0 is data[1].
  for (int i = 0; i < files; ++i) corners[static_cast<size_t>(i)] = values.data[i - values.GetFirst()];
}

// The negated comparisons also refuse a NaN. Both resolutions are in degrees here and serve as
// divisors later, so this has to pass before any grid size is computed.
void CheckResolution(double lon_res, double lat_res) {
  if (!(lon_res > 0) || !(lat_res > 0) || !std::isfinite(lon_res) || !std::isfinite(lat_res)) {
    global_log.Message(ALARM, "DEM descriptor: resolutions missing or not above 0 (dem_lon_res, dem_lat_res)");
    throw ERROR_DESCRIPTOR_VALUE();
  }
  // The grid's post counts are ints, and a column range across 180 degrees
  // adds one count to an index: half the int range bounds them.
  const double most = 1e9;
  if (360 / lon_res > most || 180 / lat_res > most) {
    global_log.Message(ALARM, "DEM descriptor: resolutions too fine for the grid's post indices (dem_lon_res, "
                              "dem_lat_res)");
    throw ERROR_DESCRIPTOR_VALUE();
  }
}

// Corners beyond a whole turn of longitude or beyond pole to pole name no
// post; bounded so, they keep the lookups' index sums within int.
void CheckCorners(const DEM_DESCRIPTOR& d) {
  const double columns = 360 / d.lon_res, rows = 180 / d.lat_res;
  // Converting to double before taking the magnitude keeps INT_MIN from overflowing.
  auto outside = [&](const POINT<int>& p) { return std::fabs(double(p.x)) > columns || std::fabs(double(p.y)) > rows; };
  for (size_t k = 0; k < d.upper_left.size(); ++k) {
    if (outside(d.upper_left[k]) || outside(d.lower_right[k])) {
      global_log.Message(ALARM, "DEM descriptor: corners of sub-file %d beyond the grid (dem_upper_left, "
                                "dem_lower_right)", static_cast<int>(k));
      throw ERROR_DESCRIPTOR_VALUE();
    }
  }
}

}  // namespace

std::string ToHexString(unsigned char byte) {
  static const char hex_digit[] = "0123456789abcdef";
  return std::string{hex_digit[byte >> 4], hex_digit[byte & 15]};
}

// Fills the descriptor from the parameter file at path. Apart from ERROR_NO_MEMORY, a failure
// while reading the keys is turned into ERROR_DESCRIPTOR_VALUE, so callers need not know the
// pool's own errors. The pool is opened before the try block, and its errors at that point pass
// unchanged.
void DEM_DESCRIPTOR::Read(const char* path) {
  PARAMETER_POOL pool(path);
  const std::string p = path ? path : "";
  const size_t slash = p.rfind('/');
  if (slash != std::string::npos) {
    // The slash stays on the end because file names are appended directly: "/data/dem/x.par" gives
    // "/data/dem/". A path without a slash takes the working directory, fixed now so that a later
    // change of directory does not move the sub-files.
    directory = p.substr(0, slash + 1);
  } else {
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) throw ERROR_NO_MEMORY();
    directory = std::string(cwd) + "/";
    std::free(cwd);
  }
  bool has_lon_res = false, has_lat_res = false;
  try {
    pool.Read_INT_16("dem_files", files);
    if (files <= 0) throw ERROR_DESCRIPTOR_VALUE();
    file_names.assign(static_cast<size_t>(files), std::string());
    for (int i = 0; i < files; ++i) {
      STRING name;
      pool.Read_STR(("dem_fname" + std::to_string(i)).c_str(), name);
      file_names[static_cast<size_t>(i)] = name.data ? name.data : "";
    }
    pool.Read_INT_16("dem_type", type);
    pool.Read_BOL("dem_header", header);
    pool.Read_INT_16("dem_value_type", value_type);
    pool.Read_BOL("dem_line_wise", line_wise);
    pool.Read_INT_32("dem_record_header", record_header);
    pool.Read_BOL("dem_y_origin_north", y_origin_north);
    STRING annotation;
    pool.Read_STR("dem_tile_annotation", annotation);
    const std::string a = annotation.data ? annotation.data : "";
    if (a == "PIXEL_EDGE") {
      pixel_reference = PIXEL_EDGE;
    } else if (a == "PIXEL_CENTRE") {
      pixel_reference = PIXEL_CENTRE;
    } else {
      throw ERROR_DESCRIPTOR_VALUE();
    }
    // The corner keys are optional; without them each sub-file keeps both corners at post (0, 0).
    // Sizing the vectors here is also what lets ReadCorners assign by index.
    upper_left.assign(static_cast<size_t>(files), POINT<int>(0, 0));
    lower_right.assign(static_cast<size_t>(files), POINT<int>(0, 0));
    first_offset = 0;
    if (pool.KeyExists("dem_first_offset")) pool.Read_INT_32("dem_first_offset", first_offset);
    if (pool.KeyExists("dem_upper_left")) ReadCorners(pool, "dem_upper_left", files, upper_left);
    if (pool.KeyExists("dem_lower_right")) ReadCorners(pool, "dem_lower_right", files, lower_right);
    has_special_coding = pool.KeyExists("dem_special_coding");
    if (has_special_coding) pool.Read_INT_32("dem_special_coding", special_coding);
    has_lon_res = pool.KeyExists("dem_lon_res");
    if (has_lon_res) pool.Read_FLT_15("dem_lon_res", lon_res);
    has_lat_res = pool.KeyExists("dem_lat_res");
    if (has_lat_res) pool.Read_FLT_15("dem_lat_res", lat_res);
  } catch (const ERROR_NO_MEMORY&) {
    throw;
  } catch (...) {
    throw ERROR_DESCRIPTOR_VALUE();
  }
  // One missing resolution clears both, so CheckResolution refuses the pair instead of using a
  // value left in the object. The file gives arc seconds and the grid uses degrees: 3 becomes 3 /
  // 3600. CheckCorners divides by the results and must come last.
  if (!has_lon_res || !has_lat_res) lon_res = lat_res = 0;
  lon_res /= 3600;
  lat_res /= 3600;
  CheckResolution(lon_res, lat_res);
  CheckCorners(*this);
}

DEM_DOCUMENT::DEM_DOCUMENT() {}

DEM_DOCUMENT::DEM_DOCUMENT(const DEM_DESCRIPTOR& d, bool map) : descriptor(d) {
  // An unsupported value type or resolution throws here, before any file is mapped.
  DeriveGeometry();
  CheckDescriptor(map);
}

// The copy borrows the mapping: shares_mapping keeps it from deleting mem, so the owner must not
// be destroyed or given a new descriptor while copies still read. The open file is not taken over;
// a file-mode copy starts with no sub-file selected and opens its own, so the two do not disturb
// each other's file position.
DEM_DOCUMENT::DEM_DOCUMENT(const DEM_DOCUMENT& other)
    : shares_mapping(true),
      descriptor(other.descriptor),
      lon_min(other.lon_min),
      lon_max(other.lon_max),
      lat_min(other.lat_min),
      lat_max(other.lat_max),
      value_size(other.value_size),
      lon_offset(other.lon_offset),
      lat_offset(other.lat_offset),
      mapping(other.mapping),
      mem(other.mem),
      mapped(other.mapped),
      mapped_length(other.mapped_length) {
  if (mapping) current = other.current;
}

DEM_DOCUMENT& DEM_DOCUMENT::operator=(const DEM_DOCUMENT& other) {
  // Without this test, an owner assigned to itself would delete the mapping it is about to take
  // over.
  if (this == &other) return *this;
  CloseSubfile();
  if (!shares_mapping) delete mem;
  shares_mapping = true;
  descriptor = other.descriptor;
  lon_min = other.lon_min, lon_max = other.lon_max, lat_min = other.lat_min, lat_max = other.lat_max;
  value_size = other.value_size;
  lon_offset = other.lon_offset, lat_offset = other.lat_offset;
  mapping = other.mapping;
  mem = other.mem;
  mapped = other.mapped;
  mapped_length = other.mapped_length;
  current = mapping ? other.current : -1;
  return *this;
}

DEM_DOCUMENT::~DEM_DOCUMENT() {
  CloseSubfile();
  if (!shares_mapping) delete mem;
}

// In mapping mode the selection survives, as the mapped file is still there. In file mode it is
// dropped, and a file_size of -1 makes ReadValue refuse any offset until a sub-file is selected
// again.
void DEM_DOCUMENT::CloseSubfile() {
  if (fd >= 0) ::close(fd);
  fd = -1;
  if (!mapping) current = -1;
  file_size = -1;
}

// Derives the value size, the position of a post within its cell and the index limits, centred on
// zero. At 3 arc seconds there are 432000 columns, numbered -216000 to 215999, and 216000 rows,
// numbered -108000 to 107999. With PIXEL_EDGE, post i lies half a cell beyond i times the
// resolution.
void DEM_DOCUMENT::DeriveGeometry() {
  switch (descriptor.value_type) {
    case 2: value_size = 2; break;
    case 3:
    case 5: value_size = 4; break;
    default: throw ERROR_NOT_SUPPORTED_PIXEL_TYPE();
  }
  CheckResolution(descriptor.lon_res, descriptor.lat_res);
  if (descriptor.pixel_reference == PIXEL_EDGE) {
    lon_offset = descriptor.lon_res / 2;
    lat_offset = descriptor.lat_res / 2;
  } else {
    lon_offset = lat_offset = 0;
  }
  const int n_lon = static_cast<int>(std::rint(360 / descriptor.lon_res));
  const int n_lat = static_cast<int>(std::rint(180 / descriptor.lat_res));
  lon_min = -(n_lon / 2);
  lon_max = n_lon / 2 - 1;
  lat_min = -(n_lat / 2);
  lat_max = n_lat / 2 - 1;
}

void DEM_DOCUMENT::SetDescriptor(const DEM_DESCRIPTOR& d, bool map) {
  CloseSubfile();
  // Needed besides CloseSubfile, which keeps the selection while the old mapping mode is still
  // set.
  current = -1;
  descriptor = d;
  DeriveGeometry();
  CheckDescriptor(map);
}

// Mapping is a request, not a demand: whatever rules it out logs a warning and leaves the document
// in file mode. Only a single file of type 2 with value type 2 qualifies, which is why the mapped
// branch of ReadValue can assume two-byte integers.
void DEM_DOCUMENT::CheckDescriptor(bool map) {
  mapping = map;
  if (!map) return;
  const char* refusal = nullptr;
  if (descriptor.files > 1)
    refusal = "DEM_DOCUMENT::CheckDescriptor: More than one bitmap file. Memmory mapping not implemented yet. "
              "Please turn off multithreading if on.";
  else if (descriptor.type != 2)
    refusal = "DEM_DOCUMENT::CheckDescriptor: Non SRF DEM. Memmory mapping not implemented yet. Please turn off "
              "multithreading if on.";
  else if (descriptor.value_type != 2)
    refusal = "DEM_DOCUMENT::CheckDescriptor: Non INT_2 DEM. Memmory mapping not implemented yet. Please turn off "
              "multithreading if on.";
  if (refusal != nullptr) {
    global_log << WARNING << refusal << "\n";
    mapping = false;
    return;
  }
  const std::string path = descriptor.directory + descriptor.file_names[0];
  global_log << INFO << "DEM_DOCUMENT::SetDescriptor: Mapping file " << path.c_str() << "\n";
  // Only an owned mapping is deleted; a borrowed one is just let go. Clearing the pointers before
  // the new attempt means that a failure below leaves nothing pointing at released memory, and
  // from here on this object owns what it maps.
  if (!shares_mapping) delete mem;
  mem = nullptr;
  mapped = nullptr;
  shares_mapping = false;
  MEM_MGR* m = new MEM_MGR;
  try {
    m->MapSunRasterFile<2>(path.c_str(), 0);
  } catch (...) {
    // A sub-file without a raster header of its own cannot be mapped as a
    // raster; it is read in file mode.
    delete m;
    mapping = false;
    current = -1;
    global_log << WARNING << "DEM_DOCUMENT::CheckDescriptor: can not map " << path.c_str()
               << ", reading it in file mode\n";
    return;
  }
  mem = m;
  mapped = static_cast<const unsigned char*>(m->GetFileStart());
  // Header bytes are included because offsets count from the start of the file, as they do in file
  // mode.
  mapped_length = m->GetHeaderBytes() + m->GetLength();
  current = 0;
}

int DEM_DOCUMENT::GridColumns() const { return static_cast<int>(360 / descriptor.lon_res); }

// Longitude wraps and latitude is clamped, on the assumption that an index is at most one step
// outside. At 3 arc seconds with PIXEL_CENTRE, longitude 180 gives column 216000, which becomes
// -216000, and latitude 90 gives row 108000, which becomes 107999.
void DEM_DOCUMENT::CorrectIndex(int& i, int& j) const {
  if (i > lon_max) i = lon_min;
  else if (i < lon_min) i = lon_max;
  if (j > lat_max) --j;
  else if (j < lat_min) ++j;
}

// Inverts the post position. On a one-degree PIXEL_EDGE grid, longitude 10.7 gives rint(10.7 -
// 0.5) = 10, the post at 10.5.
void DEM_DOCUMENT::GetNearestCell(double lon, double lat, POINT<int>& post) const {
  int i = static_cast<int>(std::rint((lon - lon_offset) / descriptor.lon_res));
  int j = static_cast<int>(std::rint((lat - lat_offset) / descriptor.lat_res));
  CorrectIndex(i, j);
  post = POINT<int>(i, j);
}

// Finds the four posts around a point as a north-west and a south-east corner. A west column
// greater than the east one marks a cell across 180 degrees: on a one-degree PIXEL_EDGE grid,
// longitude -179.8 gives floor(-180.3) = -181, hence west 179 and east -180. The interpolation
// relies on this sign.
void DEM_DOCUMENT::GetCellRect(double lon, double lat, POINT<int>& upper_left, POINT<int>& lower_right) const {
  const int i0 = static_cast<int>(std::floor((lon - lon_offset) / descriptor.lon_res));
  int west = i0 < lon_min ? lon_max : i0;
  int east = i0 + 1 > lon_max ? lon_min : i0 + 1;
  int j0 = static_cast<int>(std::floor((lat - lat_offset) / descriptor.lat_res));
  int j1 = j0 + 1;
  if (j1 > lat_max) {
    global_log << WARNING << "pole grid cell: no interpolation\n";
    // Beyond the last row the cell shrinks to a single post. The four corner reads then return the
    // same value, and the bilinear formula yields it unchanged.
    j1 = j0;
    east = west;
  } else if (j0 < lat_min) {
    global_log << WARNING << "pole grid cell: no interpolation\n";
    j0 = j1;
    east = west;
  }
  upper_left = POINT<int>(west, j1);
  lower_right = POINT<int>(east, j0);
}

// A range across 180 degrees is unrolled by one turn. On a one-degree grid, columns 170 to -170
// become 170 to 190; -175 becomes 185 and is inside, 0 becomes 360 and is not.
bool DEM_DOCUMENT::ColumnInRange(int west, int east, int i) const {
  if (west > east) {
    const int n = GridColumns();
    east += n;
    if (i < west) i += n;
  }
  return west <= i && i <= east;
}

// Makes current the sub-file that holds post (i, j), or throws ERROR_NO_SUBDOC. Both corners
// belong to the sub-file, and y grows northwards, so the upper left corner has the larger y.
void DEM_DOCUMENT::SelectSubdocument(int i, int j) {
  auto contains = [&](int k) {
    const POINT<int>& ul = descriptor.upper_left[static_cast<size_t>(k)];
    const POINT<int>& lr = descriptor.lower_right[static_cast<size_t>(k)];
    return ColumnInRange(ul.x, lr.x, i) && lr.y <= j && j <= ul.y;
  };
  if (mapping) {
    current = 0;
    if (!contains(0)) {
      global_log << DEBUG << "Could not allocate location lat=" << j << ", lon=" << i
                 << " in subdocument (fastmode)\n";
      throw ERROR_NO_SUBDOC();
    }
    return;
  }
  // Neighbouring lookups mostly stay in one sub-file, so the open one is tried first. Where
  // sub-files overlap it is therefore kept; otherwise the lowest number wins.
  if (current >= 0 && fd >= 0 && contains(current)) return;
  for (int k = 0; k < descriptor.files; ++k) {
    if (!contains(k)) continue;
    const std::string path = descriptor.directory + descriptor.file_names[static_cast<size_t>(k)];
    const int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f < 0) throw ERROR_CANNOT_OPEN_SUBDOC();
    // The old sub-file is closed only after the new one has opened, so a failed open leaves the
    // previous selection usable.
    CloseSubfile();
    fd = f;
    current = k;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      global_log << DEBUG << "Cannot select subdocument.\n";
      CloseSubfile();
      throw ERROR_CANNOT_READ_SUBDOC();
    }
    file_size = static_cast<long long>(st.st_size);
    return;
  }
  global_log << DEBUG << "Could not allocate location lat=" << j << ", lon=" << i << " in subdocument\n";
  throw ERROR_NO_SUBDOC();
}

// Positions count from the sub-file's west column and south row. For columns 170 to -170 on a
// one-degree grid, i = -175 gives dx = -345 and w = -340, which one turn of 360 corrects to 15 and
// 20.
POINT<int> DEM_DOCUMENT::GetLocalIndex(int i, int j) const {
  const POINT<int>& ul = descriptor.upper_left[static_cast<size_t>(current)];
  const POINT<int>& lr = descriptor.lower_right[static_cast<size_t>(current)];
  int dx = i - ul.x;
  int w = lr.x - ul.x;
  if (w < 0) {
    const int n = GridColumns();
    w += n;
    if (dx < 0) dx += n;
  }
  if (dx > w || dx < 0) {
    global_log << ALARM << "Too large longitude index " << i << " (lat index " << j << " might be OK)\n";
    throw ERROR_ARGUMENTS();
  }
  const int dy = j - lr.y;
  if (dy > ul.y - lr.y || dy < 0) {
    global_log << ALARM << "Too large latitude index " << j << " (lon index " << i << " is OK)\n";
    throw ERROR_ARGUMENTS();
  }
  return POINT<int>(dx, dy);
}

// Each record, a row or a column, is preceded by its own header, so record k has k + 1 headers
// before its values. The arithmetic is 64-bit because a whole grid at 3 arc seconds with two-byte
// values takes about 187 billion bytes.
long long DEM_DOCUMENT::GetFileOffset(int dx, int dy) const {
  long long b;
  switch (descriptor.value_type) {
    case 2: b = 2; break;
    case 3:
    case 5: b = 4; break;
    default: throw ERROR_NOT_SUPPORTED_PIXEL_TYPE();
  }
  const POINT<int>& ul = descriptor.upper_left[static_cast<size_t>(current)];
  const POINT<int>& lr = descriptor.lower_right[static_cast<size_t>(current)];
  long long cols = static_cast<long long>(lr.x) + 1 - ul.x;
  if (lr.x < ul.x) cols += GridColumns();
  const long long rows = static_cast<long long>(ul.y) + 1 - lr.y;
  const long long rh = descriptor.record_header;
  const long long f = descriptor.first_offset;
  if (descriptor.line_wise) {
    // dy counts from the south, so a file that starts in the north is flipped. With 4 columns, 3
    // rows, two-byte values, first offset 32 and record header 8, dx = 1 and dy = 0 give k = 2 and
    // the offset 32 + 3 * 8 + 9 * 2 = 74.
    const long long k = descriptor.y_origin_north ? rows - 1 - dy : dy;
    return f + (k + 1) * rh + (k * cols + dx) * b;
  }
  const long long k = dx;
  // In a column-wise file the records are columns, so the flip applies to the position inside the
  // record instead of to the record number.
  const long long in_column = descriptor.y_origin_north ? rows - 1 - dy : dy;
  return f + (k + 1) * rh + (k * rows + in_column) * b;
}

double DEM_DOCUMENT::ReadValue(long long offset) {
  if (mapping) {
    // The mapped length bounds a mapped read as the file's size bounds a
    // read in file mode.
    if (offset < 0 || offset > static_cast<long long>(mapped_length) - 2) {
      global_log << DEBUG << "offset " << offset << " too large (filesize is "
                 << static_cast<long long>(mapped_length) << ").\n";
      throw ERROR_CANNOT_READ_SUBDOC();
    }
    std::int16_t v;
    // Copied rather than read through a pointer, because header lengths may put a value at an
    // address not aligned for its type.
    std::memcpy(&v, mapped + offset, sizeof v);
    return v;
  }
  // The whole value has to fit: in a file of 100 bytes the last two-byte value starts at 98.
  if (offset < 0 || offset > file_size - value_size) {
    global_log << DEBUG << "offset " << offset << " too large (filesize is " << file_size << ").\n";
    throw ERROR_CANNOT_READ_SUBDOC();
  }
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(-1)) {
    global_log << DEBUG << "seek error offset " << offset << "\n";
    throw ERROR_CANNOT_READ_SUBDOC();
  }
  unsigned char bytes[4];
  if (descriptor.value_type != 2 && descriptor.value_type != 3 && descriptor.value_type != 5) {
    global_log << DEBUG << "read error\n";
    throw ERROR_NOT_SUPPORTED_PIXEL_TYPE();
  }
  // A short read counts as a failure too, so a partly filled buffer is never turned into a value.
  if (::read(fd, bytes, static_cast<size_t>(value_size)) != value_size) throw ERROR_CANNOT_READ_SUBDOC();
  if (descriptor.value_type == 3) {
    std::int32_t v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
  }
  if (descriptor.value_type == 5) {
    float v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
  }
  std::int16_t v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

// The order is fixed: the local index and the offset both depend on the sub-file selected first.
// The optional outputs hand back the intermediate results for the error report of the
// interpolation.
double DEM_DOCUMENT::ReadPost(int i, int j, long long* offset, POINT<int>* local) {
  SelectSubdocument(i, j);
  const POINT<int> d = GetLocalIndex(i, j);
  const long long o = GetFileOffset(d.x, d.y);
  if (offset) *offset = o;
  if (local) *local = d;
  return ReadValue(o);
}

// Serves the error report, so an offset that cannot be read gives a filler text rather than a
// second exception. pread leaves the file position alone.
std::string DEM_DOCUMENT::HexBytes(long long offset) {
  unsigned char b[2];
  bool ok = false;
  if (mapping) {
    ok = offset >= 0 && offset + 2 <= static_cast<long long>(mapped_length);
    if (ok) std::memcpy(b, mapped + offset, 2);
  } else if (fd >= 0 && offset >= 0) {
    // File mode has no mapping to show: the two bytes read at the offset.
    ok = ::pread(fd, b, 2, static_cast<off_t>(offset)) == 2;
  }
  return ok ? ToHexString(b[0]) + ":" + ToHexString(b[1]) : std::string("--:--");
}

double DEM_DOCUMENT::GetElevation(bool nearest, double lon, double lat) {
  if (!nearest) return GetElevationInterpolated(lon, lat);
  POINT<int> post;
  GetNearestCell(lon, lat, post);
  return ReadPost(post.x, post.y);
}

double DEM_DOCUMENT::GetElevationAtIndex(int i, int j) {
  CorrectIndex(i, j);
  return ReadPost(i, j);
}

// Bilinear between the four posts around the point, with simpler averages when some of them hold
// the special coding. dx and dy are distances in degrees from the south-west post.
double DEM_DOCUMENT::GetElevationInterpolated(double lon, double lat) {
  POINT<int> ul, lr;
  GetCellRect(lon, lat, ul, lr);
  const double lon_res = descriptor.lon_res, lat_res = descriptor.lat_res;
  double dx = lon - ul.x * lon_res - lon_offset;
  // East of 180 degrees the west post's own column lies almost a full turn away, so the distance
  // is taken from the column just before the east one. On a one-degree PIXEL_EDGE grid, longitude
  // -179.8 gives -179.8 + 181 - 0.5 = 0.7.
  if (ul.x > lr.x && lon < 0) dx = lon - (lr.x - 1) * lon_res - lon_offset;
  const double v_nw = ReadPost(ul.x, ul.y);
  const double v_ne = ReadPost(lr.x, ul.y);
  const double v_se = ReadPost(lr.x, lr.y);
  long long sw_offset = 0;
  POINT<int> sw_local(0, 0);
  // The south-west post has to be read last: HexBytes looks up sw_offset in whichever sub-file is
  // selected at the time, and another read in between could select a different one.
  const double v_sw = ReadPost(ul.x, lr.y, &sw_offset, &sw_local);
  const bool voids = descriptor.has_special_coding;
  const double sc = descriptor.special_coding;
  const bool nw = voids && v_nw == sc, ne = voids && v_ne == sc, se = voids && v_se == sc, sw = voids && v_sw == sc;
  const int m = nw + ne + se + sw;
  const double dy = lat - lr.y * lat_res - lat_offset;
  if (m == 0) {
    const double t = dy / lat_res;
    // Interpolates along the north and south edges, then between them. With nw 10, ne 20, sw 30,
    // se 40, dx 0.5 and dy 0.25 in a one-degree cell, the edges give 15 and 35, and the result is
    // 15 * 0.25 + 35 * 0.75 = 30.
    return ((v_ne - v_nw) / lon_res * dx + v_nw) * t + ((v_se - v_sw) / lon_res * dx + v_sw) * (1 - t);
  }
  if (m == 1) {
    // The cell is split along the diagonal that avoids the void post; r turns dx into the height
    // of the diagonal there. In the half away from the void the three valid posts are averaged, in
    // the void's half only the diagonal's two ends. With nw void in a one-degree cell, dx 0.75 and
    // dy 0.25 average ne, se and sw, while dx 0.25 and dy 0.75 average ne and sw.
    const double r = lat_res / lon_res;
    if (nw) return dy <= dx * r ? (v_ne + v_se + v_sw) / 3 : (v_ne + v_sw) / 2;
    if (ne) return dy < lat_res - dx * r ? (v_nw + v_se + v_sw) / 3 : (v_nw + v_se) / 2;
    if (se) return dy > dx * r ? (v_nw + v_ne + v_sw) / 3 : (v_ne + v_sw) / 2;
    return dy > lat_res - dx * r ? (v_nw + v_ne + v_se) / 3 : (v_nw + v_se) / 2;
  }
  if (m == 2) {
    // Each test picks one pair of valid posts, whose plain mean is returned wherever the point
    // lies. The five tests leave only ne and sw for the last line.
    if (!nw && !ne) return (v_nw + v_ne) / 2;
    if (!ne && !se) return (v_ne + v_se) / 2;
    if (!se && !sw) return (v_se + v_sw) / 2;
    if (!nw && !sw) return (v_nw + v_sw) / 2;
    if (!nw && !se) return (v_nw + v_se) / 2;
    return (v_ne + v_sw) / 2;
  }
  // A single valid post leaves nothing to average, so the nearest post decides; its value may be
  // the special coding itself.
  if (m == 3) return GetElevation(true, lon, lat);
  // Reached when all four posts are void. The details are logged before the throw because the
  // exception carries none of them.
  global_log << EXCEPTION << "GetElevationInterpolated: Fatal DEM interpolation error for lat=" << lat
             << " lon=" << lon << "\n";
  global_log << DEBUG << "cellRect.upper_left=" << ul.x << "/" << ul.y << " lower_right=" << lr.x << "/" << lr.y
             << " (X/Y)\n";
  global_log << DEBUG << "last grid_idx=" << ul.x << "/" << lr.y << " tile_idx=" << sw_local.x << "/" << sw_local.y
             << " FileOffset=" << sw_offset << " HexValue=" << HexBytes(sw_offset).c_str() << "\n";
  global_log << DEBUG << "special_coding=" << descriptor.special_coding << "\n";
  global_log << DEBUG << "DEM values are=" << v_nw << " " << v_ne << " " << v_se << " " << v_sw << "\n";
  throw ERROR_SPECIAL_CODING_INTERPOLATION();
}

// The base is complete before these checks, so if one of them throws, its destructor still closes
// the file and releases the mapping.
SRF_DOCUMENT::SRF_DOCUMENT(const DEM_DESCRIPTOR& d, bool map) : DEM_DOCUMENT(d, map) {
  if (descriptor.type != 2) throw ERROR_DESCRIPTOR_VALUE();
  if (descriptor.header) ReadSubfileHeaders();
}

SRF_DOCUMENT::SRF_DOCUMENT(const SRF_DOCUMENT& other) : DEM_DOCUMENT(other) {
  // The base copy already brings the first offset computed from the headers, so the sub-files are
  // not opened again.
  std::memcpy(raster_header, other.raster_header, sizeof raster_header);
}

// Checks the 32-byte header of each sub-file, eight big-endian words, against the descriptor. It
// works on a file handle of its own; raster_header ends up holding the header of the last
// sub-file.
void SRF_DOCUMENT::ReadSubfileHeaders() {
  unsigned int map_length = 0;
  for (int i = 0; i < descriptor.files; ++i) {
    const std::string path = descriptor.directory + descriptor.file_names[static_cast<size_t>(i)];
    const int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f < 0) throw ERROR_CANNOT_OPEN_SUBDOC();
    unsigned char bytes[32];
    const ssize_t got = ::read(f, bytes, sizeof bytes);
    ::close(f);
    if (got != 32) throw ERROR_CANNOT_OPEN_SUBDOC();
    for (int k = 0; k < 8; ++k) raster_header[k] = BigEndian(bytes + 4 * k);
    const unsigned int type = raster_header[5];
    if (raster_header[0] != 0x59a66a95u || (type != 1 && type != 99 && type != 100)) {
      global_log << ALARM << "Not supported SRF type !\n";
      throw ERROR_CANNOT_OPEN_SUBDOC();
    }
    const short vt = descriptor.value_type;
    // Integer values need raster type 1 or 100, float values type 99. A mismatch would make
    // ReadValue interpret the bytes as the wrong kind of number.
    if (((vt == 2 || vt == 3) && type != 1 && type != 100) || (vt == 5 && type != 99)) {
      global_log << ALARM << "Header and descriptor type information don't match !\n";
      throw ERROR_CANNOT_OPEN_SUBDOC();
    }
    // One first offset serves all sub-files, so their colormaps must have equal lengths.
    if (i == 0) {
      map_length = raster_header[7];
    } else if (raster_header[7] != map_length) {
      global_log << ALARM << "DEM subfiles have different colormap lengths !\n";
      throw ERROR_CANNOT_OPEN_SUBDOC();
    }
  }
  CloseSubfile();
  // Replaces whatever offset the descriptor file gave: the values start after the header and the
  // colormap, so a colormap of 768 bytes gives 800.
  descriptor.first_offset = static_cast<int>(map_length) + 32;
}
