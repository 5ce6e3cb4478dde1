// MEM_MGR: one two-dimensional image of one of twelve pixel types, held in
// memory of its own or as a shared mapping of a Sun raster file, with a row
// table through which pixel (column, line) is reached under a freely chosen
// origin:
//
//     MEM_MGR image(100, 200, 109, 204, MEM_MGR::FLOAT_4);
//     float* row = image.Row<float>(202);
//     row[105] = 1.0f;            // column 105 of line 202
//
// Pixel types: 1 u_int_8, 2 int_16, 3 int_32, 4 flt_2 (16-bit float),
// 5 flt_6 (float), 6 flt_15 (double), 7 c_u_int_8, 8 c_int_16, 9 c_flt_2,
// 10 c_flt_6, 11 c_flt_15, 12 rgb (three bytes); 0 is unknown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/frame/pending_output.h"
#include "base/types/data_type.h"
#include "base/types/value_types.h"

// A colour table: red, then green, then blue, entries bytes each, in one
// block. mode 0: owned, allocated with new[]; 1: owned, from malloc; 2: not
// owned.
struct COLOR_TABLE {
  unsigned char* red;
  unsigned char* green;
  unsigned char* blue;
  unsigned int entries;
  int mode;
};

// No colour table.
extern const COLOR_TABLE NO_COLOR_TABLE;

class MEM_MGR {
public:
  enum PIXEL_TYPE {
    UNKNOWN = 0,
    U_INT_8 = 1,
    INT_16 = 2,
    INT_32 = 3,
    FLOAT_2 = 4,
    FLOAT_4 = 5,
    FLOAT_8 = 6,
    COMPLEX_U_INT_8 = 7,
    COMPLEX_INT_16 = 8,
    COMPLEX_FLOAT_2 = 9,
    COMPLEX_FLOAT_4 = 10,
    COMPLEX_FLOAT_8 = 11,
    RGB = 12
  };
  // Image states.
  enum { NO_IMAGE = 0, MAPPED = 1, OWN_MEMORY = 2 };

  MEM_MGR();
  MEM_MGR(unsigned long first_column, unsigned long first_line, unsigned long last_column,
          unsigned long last_line, int pixel_type);
  MEM_MGR(unsigned long first_column, unsigned long first_line, unsigned long last_column,
          unsigned long last_line, const BASIC::TYPES::DataType& data_type);
  // Always memory of its own, also for a mapped source; the colour table is
  // copied.
  MEM_MGR(const MEM_MGR& other);
  MEM_MGR& operator=(const MEM_MGR&) = delete;
  virtual ~MEM_MGR();

  // Releases the row table and the image (memory freed, or file unmapped
  // and closed). Nothing happens without an image.
  void Free();
  void FreeRows();
  // Every field but the colour table back to the empty state, releasing
  // nothing.
  void Reset();
  // Free, then Reset.
  void Clear();

  // Memory for the image between the corners; returns the row table.
  // Pixel types 4 and 7 to 11 are zeroed, the others left as allocated.
  void** Allocate(unsigned long first_column, unsigned long first_line, unsigned long last_column,
                  unsigned long last_line, int pixel_type);
  // The same for one of the twelve data types of the pixel types.
  void** Allocate(unsigned long first_column, unsigned long first_line, unsigned long last_column,
                  unsigned long last_line, const BASIC::TYPES::DataType& data_type);
  // Relabels the image so that its first pixel is (first_column,
  // first_line), and rebuilds the row table for that origin.
  void** GetNumRecMatrix(unsigned long first_column, unsigned long first_line);

  // msync of the whole mapping (mapped files only).
  void Sync(int flags);
  void Advise(int pages_per_call);
  // Drops this process's page table entries for the whole pages within
  // lines first_line .. first_line + count - 1 (by label) of a mapped file:
  // the pixels stay in the file, written ones still to be written back,
  // and are mapped in again when touched. Workers may release disjoint
  // lines side by side, which the one munmap of Free cannot do; pages
  // shared with lines outside the range are kept. Nothing happens for an
  // image in memory of its own or none. Returns false when the kernel
  // refused (the mapping is then as before).
  bool ReleaseLines(unsigned long first_line, unsigned long count) const;

  long GetWidth() const { return static_cast<long>(last_.x - first_.x + 1); }
  long GetHeight() const { return static_cast<long>(last_.y - first_.y + 1); }
  POINT<unsigned long> GetFirst() const { return first_; }
  POINT<unsigned long> GetLast() const { return last_; }
  unsigned int GetPixelType() const { return pixel_type_; }
  // The data type of the pixel type ("-", id 0, without an image).
  const BASIC::TYPES::DataType& GetDataType() const { return data_type_; }
  int GetPixelSize() const { return pixel_size_; }
  int GetState() const { return state_; }
  unsigned long GetLength() const { return length_; }
  unsigned long GetHeaderBytes() const { return header_bytes_; }
  // The first byte of a mapped file, else the first pixel.
  void* GetFileStart() const;
  void* GetData() const { return data_; }
  int GetFileDescriptor() const { return fd_; }
  const COLOR_TABLE& GetColorTable() const { return color_table_; }

  // The row table, indexed directly by line number: GetRows()[line] is the
  // address of column 0 under the current labels (not a pixel itself unless
  // the first column is 0).
  void** GetRows() const { return rows_; }
  template <class P>
  P* Row(unsigned long line) const {
    return static_cast<P*>(rows_[line]);
  }
  // The first pixel of a line (by its label), as bytes.
  unsigned char* LineStart(unsigned long line) const {
    return static_cast<unsigned char*>(data_) +
           (line - first_.y) * static_cast<unsigned long>(GetWidth()) * pixel_size_;
  }

  // Bytes per pixel of a pixel type, 0 for an unknown one.
  static int PixelSize(int pixel_type);
  // The pixel type of a data type id, 0 for a data type that is none of
  // the twelve; and the data type id of a pixel type (0 for 0).
  static int PixelTypeOfDataType(int data_type_id);
  static int DataTypeOfPixelType(int pixel_type);

  // --- Sun raster files --------------------------------------------------

  // Creates the file at its full size, its space reserved (pixels read as
  // zeros; no room on the disk: ERROR_NO_DISK_SPACE), and maps it for
  // reading and writing; the row table starts at (0, 0) whatever the first
  // corner.
  void CreateAndMapSunRasterFile(const char* path, unsigned long first_column,
                                 unsigned long first_line, unsigned long last_column,
                                 unsigned long last_line, int pixel_type,
                                 const COLOR_TABLE& color_table = NO_COLOR_TABLE);
  void CreateAndMapSunRasterFile(const char* path, unsigned long first_column,
                                 unsigned long first_line, unsigned long last_column,
                                 unsigned long last_line, const BASIC::TYPES::DataType& data_type,
                                 const COLOR_TABLE& color_table = NO_COLOR_TABLE);
  // The same two forms under their shorter name.
  void CreateSunRasterFile(const char* path, unsigned long first_column, unsigned long first_line,
                           unsigned long last_column, unsigned long last_line, int pixel_type,
                           const COLOR_TABLE& color_table = NO_COLOR_TABLE) {
    CreateAndMapSunRasterFile(path, first_column, first_line, last_column, last_line, pixel_type,
                              color_table);
  }
  void CreateSunRasterFile(const char* path, unsigned long first_column, unsigned long first_line,
                           unsigned long last_column, unsigned long last_line,
                           const BASIC::TYPES::DataType& data_type,
                           const COLOR_TABLE& color_table = NO_COLOR_TABLE) {
    CreateAndMapSunRasterFile(path, first_column, first_line, last_column, last_line, data_type,
                              color_table);
  }
  // Maps an existing file with the access mode of open (0 read, 1 write,
  // 2 read and write); returns the pixel type its header gives. A file
  // shorter than its header says is refused before it is mapped.
  int MapSunRasterFile(const char* path, int access_mode);
  // The same, mapped as the given pixel type whatever the header says;
  // returns the number of colour entries. Read only unless told otherwise.
  template <int PIXEL>
  int MapSunRasterFile(const char* path, int access_mode = 0);
  // Maps header_bytes + the pixel data of an open file; the object keeps the
  // descriptor. protection 0 maps for reading and writing.
  void** MapOpenFile(unsigned long first_column, unsigned long first_line,
                     unsigned long last_column, unsigned long last_line, int pixel_type, int fd,
                     int protection, unsigned long header_bytes);
  void** MapOpenFile(unsigned long first_column, unsigned long first_line,
                     unsigned long last_column, unsigned long last_line,
                     const BASIC::TYPES::DataType& data_type, int fd, int protection,
                     unsigned long header_bytes);
  // A headerless file of one-byte pixels.
  void** MapRawFile(const char* path, unsigned long first_column, unsigned long first_line,
                    unsigned long last_column, unsigned long last_line, int access_mode);

  // Writes the image as a new Sun raster file (no colour map), or as a
  // headerless file of width x height bytes.
  void SaveSunRasterFile(const char* path, int permissions) const;
  // The same, written beside path under a temporary name and renamed onto
  // it: a failed save leaves no truncated file under path, and an older
  // file of that name stays.
  void SaveSunRasterFileReplacing(const char* path, int permissions) const;
  // Its first half: the file written under the temporary name, renamed
  // onto path by the Commit of the object returned (removed if it goes
  // first), so that a run can rename all its outputs at once, under a
  // SIGNAL_HOLD.
  std::unique_ptr<PENDING_OUTPUT> SaveSunRasterFilePending(const char* path, int permissions) const;
  void SaveRawFile(const char* path, int permissions) const;

  // Patch the header of the open file; the file position is unchanged.
  void SetHeaderType(int value, int flag);
  void SetOffset(const int* number, int byte_order);
  void SetOffset(const float* number, int byte_order);
  void SetOffset(const double* number, int byte_order);

private:
  int MapSunRasterFileAs(const char* path, int access_mode, int forced_pixel_type);
  void** MapFile(const char* path, unsigned long first_column, unsigned long first_line,
                 unsigned long last_column, unsigned long last_line, int pixel_type, int fd,
                 int protection, unsigned long header_bytes);
  void ReleaseColorTable();
  void SetPixelType(int pixel_type);
  // Takes the pixels at data as the image and builds its row table.
  void** TakeImage(unsigned long first_column, unsigned long first_line, unsigned long last_column,
                   unsigned long last_line, int pixel_type, void* data, unsigned long bytes,
                   int state);
  void CreateAndMap(const char* path, unsigned long first_column, unsigned long first_line,
                    unsigned long last_column, unsigned long last_line, int pixel_type,
                    const COLOR_TABLE& color_table, bool system_error_text);
  // The pixel type of a data type; logs and throws for any other.
  static int SupportedPixelType(const BASIC::TYPES::DataType& data_type);

  void* data_ = nullptr;
  unsigned long header_bytes_ = 0;
  int fd_ = -1;
  POINT<unsigned long> first_;
  POINT<unsigned long> last_;
  unsigned long length_ = 0;
  unsigned int pixel_type_ = 0;
  BASIC::TYPES::DataType data_type_{0};
  int pixel_size_ = 0;
  int state_ = NO_IMAGE;
  void** row_block_ = nullptr;
  void** rows_ = nullptr;
  COLOR_TABLE color_table_;
};

template <int PIXEL>
int MEM_MGR::MapSunRasterFile(const char* path, int access_mode) {
  static_assert(PIXEL >= 1 && PIXEL <= 12, "pixel types are 1 to 12");
  return MapSunRasterFileAs(path, access_mode, PIXEL);
}

// A new Sun raster file made as CreateSunRasterFile makes it (space
// reserved, mapped for writing), under a temporary name beside path, and
// renamed onto path by Commit: the mapped form of
// SaveSunRasterFileReplacing. A file that is not committed (a failure
// while it is written) is removed, and an older file under path stays.
//
//     SUN_RASTER_REPLACEMENT out(path, width, height, MEM_MGR::FLOAT_4);
//     out.image.Row<float>(line)[column] = value;   // rows from (0, 0)
//     out.Commit();  // unmapped and renamed; throws on failure
class SUN_RASTER_REPLACEMENT {
public:
  SUN_RASTER_REPLACEMENT(const char* path, unsigned long width, unsigned long height, int pixel_type);
  ~SUN_RASTER_REPLACEMENT();
  SUN_RASTER_REPLACEMENT(const SUN_RASTER_REPLACEMENT&) = delete;
  SUN_RASTER_REPLACEMENT& operator=(const SUN_RASTER_REPLACEMENT&) = delete;

  // Releases the image and renames the file onto path; a failed rename
  // removes it (ALARM, ERROR_CAN_NOT_WRITE_FILE).
  void Commit();

  MEM_MGR image;

private:
  std::string path_;
  std::string part_;
  PENDING_PATH listed_;  // so that a fatal signal removes the part too
  bool done_ = false;
};
