// Sun raster files of MEM_MGR: eight big-endian 32-bit header words, the
// colour map, then the rows of pixels in the machine's byte order, without
// padding.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/frame/file_transfer.h"
#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/mem_mgr_internal.h"
#include "base/frame/pending_output.h"
#include "base/frame/signal_hold.h"
#include "base/types/errors.h"

using mem_mgr_detail::ImageBytes;

namespace {

// Creates, maps and saves raster images for MEM_MGR and patches their headers in place. Creating
// and mapping both end in MapFile, which checks the size of the file, maps it from its first byte
// and makes the object the owner of the descriptor; until then an FD_GUARD or the caller holds it.
// Saving instead writes the header and the rows through a descriptor that is closed again before
// the method returns. For a result that must appear whole or not at all, the file is built under a
// temporary name and renamed at the end. Failures are logged as ALARM and thrown, except in the
// header patches.
const std::uint32_t sun_raster_magic = 0x59a66a95;
const unsigned long header_size = 32;

// The header words in file order. Each takes four bytes, so width is at byte 4, height at 8, depth
// at 12, length at 16, type at 20, map_type at 24 and map_length at 28; the patching functions at
// the end of the file use these offsets as plain numbers.
struct HEADER {
  std::uint32_t magic, width, height, depth, length, type, map_type, map_length;
};

// Goes through an array, so the order in the file is that of the list below. A width of 100
// becomes the bytes 00 00 00 64 at offsets 4 to 7 on any machine.
void to_big_endian(const HEADER& header, unsigned char bytes[32]) {
  const std::uint32_t words[8] = {header.magic, header.width,  header.height,   header.depth,
                                  header.length, header.type,  header.map_type, header.map_length};
  for (int i = 0; i < 8; ++i) {
    std::uint32_t word = htonl(words[i]);
    memcpy(bytes + 4 * i, &word, 4);
  }
}

// Inverse of to_big_endian; the words must be listed in the same order in both. memcpy is used
// because the byte buffer need not be aligned for 32-bit access.
HEADER from_big_endian(const unsigned char bytes[32]) {
  std::uint32_t words[8];
  for (int i = 0; i < 8; ++i) {
    memcpy(&words[i], bytes + 4 * i, 4);
    words[i] = ntohl(words[i]);
  }
  return HEADER{words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7]};
}

// Raster type and depth written for a pixel type 1 to 12.
void raster_type_of(int pixel_type, std::uint32_t& type, std::uint32_t& depth) {
  // Indexed by pixel type without a range check, so callers must have refused anything outside 1
  // to 12 first. The three integer types share raster type 1 and are told apart by depth alone: 8,
  // 16 or 32. Rgb has three bytes and gets depth 24. Any change here needs its counterpart in
  // pixel_type_of, or files written here are read back as another type.
  static const std::uint32_t types[13] = {0, 1, 1, 1, 93, 99, 98, 94, 97, 92, 96, 95, 3};
  type = types[pixel_type];
  depth = 8u * static_cast<std::uint32_t>(MEM_MGR::PixelSize(pixel_type));
}

// The pixel type a header gives, 0 when unknown.
int pixel_type_of(std::uint32_t type, std::uint32_t depth) {
  // Only raster types 1 and 100 to 103 look at the depth; for the others the type word decides
  // alone. Type 1 with depth 16 gives 2 (int_16), while depth 24 gives 3 bytes and therefore 0,
  // which MapFile then refuses as an unknown pixel type.
  std::uint32_t bytes = depth / 8;
  switch (type) {
    case 1:
      return bytes == 1 ? 1 : bytes == 2 ? 2 : bytes == 4 ? 3 : 0;
    case 3: return 12;
    case 92: return 9;
    case 93: return 4;
    case 94: return 7;
    case 95: return 11;
    case 96: return 10;
    case 97: return 8;
    case 98: return 6;
    // Types 199 and 200, like 100 to 103 below, are accepted when reading, but raster_type_of does
    // not produce them. Saving such an image again therefore writes 99 or 1 in their place.
    case 99:
    case 199:
    case 200:
      return 5;
    case 100:
    case 101:
    case 102:
    case 103:
      return bytes == 1 ? 1 : bytes == 2 ? 2 : 0;
    default:
      return 0;
  }
}

// A short count is a failure like any other, so callers have one condition to test.
bool write_all(int fd, const void* bytes, size_t size) { return WriteFully(fd, bytes, size) == size; }

// False also when the file ends early: a file of 20 bytes can not fill the 32 bytes of a header.
bool read_all(int fd, void* bytes, size_t size) { return ReadFully(fd, bytes, size) == size; }

// Text for the errno of a failed open, line break included. Only the CreateAndMapSunRasterFile
// form that takes a pixel type number uses it; the DataType form logs strerror instead.
const char* open_error_text(int error) {
  switch (error) {
    case ENOENT: return "ENOENT: see: man page of open\n";
    case EINTR: return "EINTR: see: man page of open\n";
    case EIO: return "EIO: see: man page of open\n";
    case ENXIO: return "ENXIO: see: man page of open\n";
    case EAGAIN: return "EAGAIN: see: man page of open\n";
    case ENOMEM: return "ENOMEM: see: man page of open\n";
    case EACCES: return "EACCES: see: man page of open\n";
    case EFAULT: return "EFAULT: see: man page of open\n";
    case EEXIST: return "EEXIST: see: man page of open\n";
    case ENOTDIR: return "ENOTDIR: see: man page of open\n";
    case EISDIR: return "EISDIR: see: man page of open\n";
    case ENFILE: return "ENFILE: see: man page of open\n";
    case EMFILE: return "EMFILE: see: man page of open\n";
    case ENOSPC: return "ENOSPC: see: man page of open\n";
    case ENAMETOOLONG: return "ENAMETOOLONG: see: man page of open\n";
    case ELOOP: return "ELOOP: see: man page of open\n";
    case ENOSR: return "ENOSR: see: man page of open\n";
    case ENOLINK: return "ENOLINK: see: man page of open\n";
    case EMULTIHOP: return "EMULTIHOP: see: man page of open\n";
    default: return "open unknown system error code\n";
  }
}

// Protection of a mapping for an access mode of open.
int protection_of(int access_mode) {
  // The result goes both into the log line and to MapFile. The 0 of the default case is not passed
  // on to mmap as it stands: MapFile replaces it by reading and writing.
  switch (access_mode) {
    case 0: return PROT_READ;
    case 1: return PROT_WRITE;
    case 2: return PROT_READ | PROT_WRITE;
    default: return 0;  // mapped for reading and writing
  }
}

// Closes a descriptor that a failed mapping leaves behind.
class FD_GUARD {
public:
  // Accepts a negative descriptor, so a guard can be set up before the result of open is tested.
  explicit FD_GUARD(int fd) : fd_(fd) {}
  ~FD_GUARD() {
    if (fd_ >= 0) close(fd_);
  }
  FD_GUARD(const FD_GUARD&) = delete;
  FD_GUARD& operator=(const FD_GUARD&) = delete;
  // Gives up ownership: the destructor then closes nothing. Called once MapFile has succeeded and
  // the object holds the descriptor, or right before an explicit close whose result is checked.
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  int Get() const { return fd_; }

private:
  int fd_;
};

// Opens a file to be mapped, after the two DEBUG lines of the mapping.
int open_for_mapping(const char* path, int access_mode, int protection, bool path_in_line) {
  // The descriptor returned belongs to the caller, which puts it into an FD_GUARD at once.
  // path_in_line changes only the wording of the log.
  global_log << DEBUG << "map file with access mode " << access_mode << "\n";
  if (path_in_line)
    global_log << DEBUG << "map file <" << path << "> with prot flag " << protection << "\n";
  else
    global_log << DEBUG << "map file with prot flag " << protection << "\n";
  int fd = open(path, access_mode);
  if (fd < 0) {
    global_log << ALARM << "MEM_MGR: can not open: " << path << "\n";
    throw ERROR_CAN_NOT_OPEN_FILE();
  }
  return fd;
}

}  // namespace

void MEM_MGR::CreateAndMapSunRasterFile(const char* path, unsigned long first_column,
                                        unsigned long first_line, unsigned long last_column,
                                        unsigned long last_line, int pixel_type,
                                        const COLOR_TABLE& color_table) {
  CreateAndMap(path, first_column, first_line, last_column, last_line, pixel_type, color_table,
               false);
}

void MEM_MGR::CreateAndMapSunRasterFile(const char* path, unsigned long first_column,
                                        unsigned long first_line, unsigned long last_column,
                                        unsigned long last_line,
                                        const BASIC::TYPES::DataType& data_type,
                                        const COLOR_TABLE& color_table) {
  // SupportedPixelType throws for a data type without a pixel type before anything is created. The
  // last argument only selects which error text is logged when open fails.
  CreateAndMap(path, first_column, first_line, last_column, last_line,
               SupportedPixelType(data_type), color_table, true);
}

void MEM_MGR::CreateAndMap(const char* path, unsigned long first_column, unsigned long first_line,
                           unsigned long last_column, unsigned long last_line, int pixel_type,
                           const COLOR_TABLE& color_table, bool system_error_text) {
  global_log << DEBUG << "creating file with dimensions " << (last_column - first_column + 1)
             << "x" << (last_line - first_line + 1) << "\n";
  // The image held before is released first, so after a failure further down the object does not
  // still show the old one.
  Clear();
  int size;
  // Checked before open, because O_TRUNC would already have emptied an existing file when the
  // corners or the pixel type are refused.
  unsigned long bytes = mem_mgr_detail::CheckedImageBytes<ERROR_ARGUMENT>(
      first_column, first_line, last_column, last_line, pixel_type, size);
  unsigned long width = last_column - first_column + 1;
  unsigned long height = last_line - first_line + 1;
  bool with_colors = color_table.entries > 0 && color_table.red;
  // One byte per entry for each of the three colours. With 256 entries the map has 768 bytes and
  // the pixels start at byte 32 + 768 = 800; an image of 100 x 200 four-byte pixels then makes a
  // file of 80800 bytes.
  unsigned long map_length = with_colors ? 3ul * color_table.entries : 0;

  int fd = open(path, PendingOutputOpenFlags(path, O_CREAT | O_TRUNC | O_RDWR), 0666);
  if (fd < 0) {
    // Kept before logging, since the output of the log may itself change errno.
    int error = errno;
    global_log << ALARM << "unable to open file: " << path << "\n";
    if (system_error_text)
      global_log.Message(ALARM, "MEM_MGR: %s", strerror(error));
    else
      global_log << ALARM << open_error_text(error);
    throw ERROR_CAN_NOT_CREATE_FILE();
  }
  FD_GUARD guard(fd);

  HEADER header;
  header.magic = sun_raster_magic;
  header.width = static_cast<std::uint32_t>(width);
  header.height = static_cast<std::uint32_t>(height);
  raster_type_of(pixel_type, header.type, header.depth);
  // Only the low 32 bits of a longer pixel length fit; readers take the
  // length from width and height.
  header.length = static_cast<std::uint32_t>(bytes);
  header.map_type = with_colors ? 1 : 0;
  header.map_length = static_cast<std::uint32_t>(map_length);
  unsigned char raw[32];
  to_big_endian(header, raw);
  if (!write_all(fd, raw, sizeof raw)) {
    global_log << ALARM << "can not write to file " << 32 << " [bytes]\n";
    throw ERROR_CAN_NOT_WRITE_FILE();
  }
  // The file's whole space is reserved now (the pixels read as zeros): a
  // full disk is refused here, where a write into the mapping would end
  // the process with SIGBUS.
  const int reserved = posix_fallocate(fd, 0, static_cast<off_t>(header_size + map_length + bytes));
  if (reserved != 0) {
    global_log << ALARM << "can not reserve " << (header_size + map_length + bytes) << " bytes for " << path << ": "
               << strerror(reserved) << "\n";
    if (reserved == ENOSPC) throw ERROR_NO_DISK_SPACE();
    throw ERROR_CAN_NOT_WRITE_FILE();
  }

  // The corners are relabelled to start at (0, 0); only the width and height of the arguments
  // survive, as the header has no place for an origin.
  MapFile(path, 0, 0, width - 1, height - 1, pixel_type, fd, PROT_READ | PROT_WRITE,
          header_size + map_length);
  // MapFile has stored the descriptor in the object, which closes it from now on. Without the
  // release it would be closed twice.
  guard.Release();
  if (with_colors) {
    // The colours are written through the mapping, directly behind the header and in the order
    // red, green, blue with n bytes each. MapSunRasterFileAs splits the map in the same way.
    unsigned char* map = static_cast<unsigned char*>(GetFileStart()) + header_size;
    unsigned int n = color_table.entries;
    memcpy(map, color_table.red, n);
    memcpy(map + n, color_table.green, n);
    memcpy(map + 2 * static_cast<size_t>(n), color_table.blue, n);
  }
}

int MEM_MGR::MapSunRasterFile(const char* path, int access_mode) {
  return MapSunRasterFileAs(path, access_mode, 0);
}

int MEM_MGR::MapSunRasterFileAs(const char* path, int access_mode, int forced_pixel_type) {
  int protection = protection_of(access_mode);
  // Affects only the log: these two forced types name the path in the DEBUG line and add a TRACE
  // line after the mapping.
  bool named_forms = forced_pixel_type == FLOAT_2 || forced_pixel_type == FLOAT_4;
  int fd = open_for_mapping(path, access_mode, protection, named_forms);
  FD_GUARD guard(fd);
  unsigned char raw[32];
  if (!read_all(fd, raw, sizeof raw)) {
    global_log << ALARM << "MEM_MGR: can not read header from: " << path << "\n";
    throw ERROR_CAN_NOT_READ_FILE();
  }
  HEADER header = from_big_endian(raw);
  // A forced type overrides both type and depth of the header. The size check in MapFile then uses
  // the forced pixel size, so a file too short for that type is refused even if it fits its own
  // header.
  int pixel_type = forced_pixel_type ? forced_pixel_type : pixel_type_of(header.type, header.depth);
  unsigned long n = header.map_length;
  // A width or height of 0 gives corners that ImageBytes refuses.
  MapFile(path, 0, 0, static_cast<unsigned long>(header.width) - 1,
          static_cast<unsigned long>(header.height) - 1, pixel_type, fd, protection,
          header_size + n);
  guard.Release();
  if (named_forms) global_log << TRACE << "mmap successful\n";

  if (n != 0) {
    ReleaseColorTable();
    // The map is cut into three equal parts. With n = 768 red starts at byte 32 of the file, green
    // at 288 and blue at 544, with 256 entries.
    unsigned char* red = static_cast<unsigned char*>(GetFileStart()) + header_size;
    color_table_.red = red;
    color_table_.green = red + n / 3;
    color_table_.blue = red + 2 * (n / 3);
    color_table_.entries = static_cast<unsigned int>(n / 3);
    // Not owned: the three pointers lead into the mapping, so they must not be freed and must not
    // be used once the file is unmapped.
    color_table_.mode = 2;
  }
  // The meaning of the result depends on the caller: the number of colour entries for a forced
  // pixel type, otherwise the pixel type found in the header.
  return forced_pixel_type ? static_cast<int>(n / 3) : pixel_type;
}

void** MEM_MGR::MapOpenFile(unsigned long first_column, unsigned long first_line,
                            unsigned long last_column, unsigned long last_line, int pixel_type,
                            int fd, int protection, unsigned long header_bytes) {
  // MapFile uses its path argument in messages only. When one of its checks or mmap fails, fd is
  // left open and remains the caller's to close; after success the object closes it.
  return MapFile("", first_column, first_line, last_column, last_line, pixel_type, fd, protection,
                 header_bytes);
}

void** MEM_MGR::MapOpenFile(unsigned long first_column, unsigned long first_line,
                            unsigned long last_column, unsigned long last_line,
                            const BASIC::TYPES::DataType& data_type, int fd, int protection,
                            unsigned long header_bytes) {
  return MapFile("", first_column, first_line, last_column, last_line,
                 SupportedPixelType(data_type), fd, protection, header_bytes);
}

void** MEM_MGR::MapFile(const char* path, unsigned long first_column, unsigned long first_line,
                        unsigned long last_column, unsigned long last_line, int pixel_type, int fd,
                        int protection, unsigned long header_bytes) {
  // Releases the image held before, which also closes its descriptor. The fd passed in must
  // therefore not be the one this object already owns.
  Clear();
  int size = PixelSize(pixel_type);
  if (size == 0) {
    global_log << ALARM << "MEM_MGR: unknown pixeltype\n";
    throw ERROR_NOT_SUPPORTED_PIXEL_TYPE();
  }
  unsigned long bytes, total;
  // Both the pixel bytes and their sum with the header must fit. A wrapped total would be a small
  // number that passes the comparison with the file size below.
  if (!ImageBytes(first_column, first_line, last_column, last_line, size, bytes) ||
      __builtin_add_overflow(bytes, header_bytes, &total)) {
    global_log << ALARM << "MEM_MGR: the header of " << path << " gives no image that fits\n";
    throw ERROR_CAN_NOT_READ_FILE();
  }
  // A mapping beyond the end of the file would fault on the first touch of
  // the missing pixels.
  struct stat status;
  // A failed fstat counts as an empty file. As total includes at least one pixel, the next test
  // then refuses it. A file longer than total is accepted, and the rest is not mapped.
  if (fstat(fd, &status) != 0) status.st_size = 0;
  if (status.st_size < 0 || static_cast<unsigned long>(status.st_size) < total) {
    global_log << ALARM << "MEM_MGR: file " << path << " holds "
               << static_cast<long>(status.st_size) << " bytes, less than the " << total
               << " bytes of its header and pixels\n";
    throw ERROR_CAN_NOT_READ_FILE();
  }
  // Mapped from offset 0 and not from the first pixel, because mmap takes only offsets that are
  // multiples of the page size, which a header of 32 or 800 bytes is not. MAP_SHARED carries
  // writes to the pixels into the file.
  void* start = mmap(nullptr, total, protection ? protection : PROT_READ | PROT_WRITE, MAP_SHARED,
                     fd, 0);
  if (start == MAP_FAILED) {
    int error = errno;
    global_log << ALARM << "MEM_MGR: mmap: mmap failed..\n";
    global_log.Message(ALARM, "MEM_MGR: %s", strerror(error));
    throw ERROR_CAN_NOT_MMAP();
  }
  header_bytes_ = header_bytes;
  // From here on the object owns the descriptor, and the header patches work on it.
  fd_ = fd;
  // The image begins behind the header, and bytes counts the pixels alone; header_bytes_ keeps the
  // distance back to the start of the mapping.
  return TakeImage(first_column, first_line, last_column, last_line, pixel_type,
                   static_cast<unsigned char*>(start) + header_bytes, bytes, MAPPED);
}

void** MEM_MGR::MapRawFile(const char* path, unsigned long first_column, unsigned long first_line,
                           unsigned long last_column, unsigned long last_line, int access_mode) {
  int protection = protection_of(access_mode);
  FD_GUARD guard(open_for_mapping(path, access_mode, protection, false));
  void** rows = MapFile(path, first_column, first_line, last_column, last_line, U_INT_8,
                        guard.Get(), protection, 0);
  guard.Release();
  return rows;
}

void MEM_MGR::SaveSunRasterFile(const char* path, int permissions) const {
  // Keeps the index into the table of raster_type_of within 1 to 12, and refuses an object without
  // an image.
  if (pixel_type_ == 0 || pixel_type_ > 12 || !data_) {
    global_log << ALARM << "MEM_MGR: unknown data type\n";
    throw ERROR_ALGORITHM();
  }
  unsigned long width = static_cast<unsigned long>(GetWidth());
  unsigned long height = static_cast<unsigned long>(GetHeight());
  HEADER header;
  header.magic = sun_raster_magic;
  header.width = static_cast<std::uint32_t>(width);
  header.height = static_cast<std::uint32_t>(height);
  raster_type_of(static_cast<int>(pixel_type_), header.type, header.depth);
  header.length = static_cast<std::uint32_t>(length_);
  header.map_type = 0;
  header.map_length = 0;
  unsigned char raw[32];
  to_big_endian(header, raw);

  // Truncates path at once, so a later failure leaves an incomplete file there.
  // SaveSunRasterFilePending avoids this by passing a temporary name.
  int fd = open(path, PendingOutputOpenFlags(path, O_CREAT | O_TRUNC | O_RDWR), permissions);
  FD_GUARD guard(fd);
  if (fd < 0 || !write_all(fd, raw, sizeof raw)) {
    global_log << ALARM << "MEM_MGR: can not save header for " << path << "\n";
    throw ERROR_CAN_NOT_WRITE_FILE();
  }
  // Rows follow each other without padding, in memory as in the file, so one step serves both: 400
  // bytes for 100 columns of four-byte pixels.
  size_t row_bytes = width * static_cast<size_t>(pixel_size_);
  const unsigned char* row = static_cast<const unsigned char*>(data_);
  for (unsigned long line = 0; line < height; ++line, row += row_bytes)
    if (!write_all(fd, row, row_bytes)) {
      global_log << ALARM << "MEM_MGR: unable to write into: " << path << "\n";
      throw ERROR_CAN_NOT_WRITE_FILE();
    }
  // Some file systems report a failed write only at close, so its result counts. The guard is
  // released first, since a second close could hit a descriptor number already reused by another
  // thread.
  if (close(guard.Release()) != 0) {
    global_log << ALARM << "MEM_MGR: unable to write into: " << path << "\n";
    throw ERROR_CAN_NOT_WRITE_FILE();
  }
}

namespace {

// The finished part onto path; a failed rename removes it.
void RenameOnto(const std::string& part, const char* path) {
  // rename replaces an existing file in one step: whoever opens path sees the old file or the
  // complete new one. The part is removed on failure because callers do not do it after this call.
  if (rename(part.c_str(), path) != 0) {
    global_log << ALARM << "MEM_MGR: unable to write into: " << path << "\n";
    unlink(part.c_str());
    throw ERROR_CAN_NOT_WRITE_FILE();
  }
}

}  // namespace

void MEM_MGR::SaveSunRasterFileReplacing(const char* path, int permissions) const {
  // The pending object lives until the end of this statement, so a Commit that throws still runs
  // its destructor.
  SaveSunRasterFilePending(path, permissions)->Commit();
}

std::unique_ptr<PENDING_OUTPUT> MEM_MGR::SaveSunRasterFilePending(const char* path, int permissions) const {
  std::unique_ptr<PENDING_OUTPUT> part(new PENDING_OUTPUT(path, static_cast<mode_t>(permissions), std::nothrow));
  // The constructor with std::nothrow does not report a failure by throwing, so it has to be asked
  // for here.
  if (!part->Created()) {
    global_log << ALARM << "MEM_MGR: unable to write into: " << path << "\n";
    throw ERROR_CAN_NOT_WRITE_FILE();
  }
  // Opens the temporary file by its name and fills it. If this throws, part goes out of scope
  // uncommitted and the temporary file is removed.
  SaveSunRasterFile(part->Path(), permissions);
  return part;
}

SUN_RASTER_REPLACEMENT::SUN_RASTER_REPLACEMENT(const char* path, unsigned long width, unsigned long height,
                                               int pixel_type)
    : path_(path), part_(std::string(path) + "." + std::to_string(getpid()) + ".part") {
  // A handler on another thread must not empty the list between the entry
  // and the file's creation: it waits for the file, or the file for it.
  SIGNAL_HOLD hold;
  listed_.List(part_.c_str());
  unlink(part_.c_str());  // one of an earlier run with this process id
  try {
    image.CreateSunRasterFile(part_.c_str(), 0, 0, width - 1, height - 1, pixel_type);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the cleanup is
    // repeated here.
    image.Clear();
    unlink(part_.c_str());
    throw;
  }
}

SUN_RASTER_REPLACEMENT::~SUN_RASTER_REPLACEMENT() {
  // After Commit there is nothing left to remove: the part has been renamed, or RenameOnto has
  // deleted it.
  if (done_) return;
  image.Clear();
  unlink(part_.c_str());
}

void SUN_RASTER_REPLACEMENT::Commit() {
  // After this the image is empty, and row pointers taken from it are invalid.
  image.Clear();  // unmapped and closed: the pixels are in the file
  // Set before the rename, which may throw: RenameOnto removes the part itself in that case, and
  // the destructor must not try again.
  done_ = true;
  RenameOnto(part_, path_.c_str());
  // Only after the rename, so that the part stays listed for a fatal signal as long as it may
  // still exist under its temporary name.
  listed_.Unlist();
}

void MEM_MGR::SaveRawFile(const char* path, int permissions) const {
  if (!data_) {
    global_log << ALARM << "MEM_MGR: unknown data type\n";
    throw ERROR_ALGORITHM();
  }
  unsigned long width = static_cast<unsigned long>(GetWidth());
  unsigned long height = static_cast<unsigned long>(GetHeight());
  int fd = open(path, PendingOutputOpenFlags(path, O_CREAT | O_TRUNC | O_RDWR), permissions);
  FD_GUARD guard(fd);
  bool written = fd >= 0;
  const unsigned char* piece = static_cast<const unsigned char*>(data_);
  for (unsigned long line = 0; written && line < height; ++line, piece += width)
    written = write_all(fd, piece, width);
  // close is reached only when every line was written; otherwise the guard still holds the
  // descriptor and closes it during the throw.
  if (!written || close(guard.Release()) != 0) {
    global_log << ALARM << "MEM_MGR: unable to write into: " << path << "\n";
    throw ERROR_CAN_NOT_WRITE_FILE();
  }
}

namespace {

// pwrite leaves the file position where it was. Patching reports no
// failure, and does nothing without an open file.
void patch_header(int fd, const void* bytes, size_t size, off_t offset) {
  if (fd < 0) return;
  ssize_t written = pwrite(fd, bytes, size, offset);
  (void)written;
}

// The marker at byte 20 (7: the number in the machine's order, 11:
// reversed) and the number's bytes from byte 24 on.
template <class N>
void patch_offset(int fd, const N* number, int byte_order) {
  // Orders 0 and 1 keep the bytes as they are, any other value reverses them. On a little-endian
  // machine the int 1 is stored as 01 00 00 00 with marker 7, or as 00 00 00 01 with marker 11.
  unsigned char marker = (byte_order == 0 || byte_order == 1) ? 7 : 11;
  unsigned char bytes[sizeof(N)];
  memcpy(bytes, number, sizeof(N));
  if (marker == 11)
    for (size_t i = 0; i < sizeof(N) / 2; ++i) {
      unsigned char kept = bytes[i];
      bytes[i] = bytes[sizeof(N) - 1 - i];
      bytes[sizeof(N) - 1 - i] = kept;
    }
  patch_header(fd, &marker, 1, 20);
  // An int or float covers bytes 24 to 27, the place of map_type; a double reaches byte 31 and
  // covers map_length too.
  patch_header(fd, bytes, sizeof bytes, 24);
}

}  // namespace

void MEM_MGR::SetHeaderType(int value, int flag) {
  // Written big-endian like the other header words, over the type at byte 20. With flag -1 the
  // same value also replaces the depth at byte 12. The fields of the mapped image in memory do not
  // change.
  std::uint32_t word = htonl(static_cast<std::uint32_t>(value));
  patch_header(fd_, &word, 4, 20);
  if (flag == -1) patch_header(fd_, &word, 4, 12);
}

void MEM_MGR::SetOffset(const int* number, int byte_order) { patch_offset(fd_, number, byte_order); }
void MEM_MGR::SetOffset(const float* number, int byte_order) { patch_offset(fd_, number, byte_order); }
void MEM_MGR::SetOffset(const double* number, int byte_order) { patch_offset(fd_, number, byte_order); }
