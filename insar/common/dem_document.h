// A DEM on a global longitude/latitude grid of posts, described by a
// descriptor pool and held in one or more Sun raster sub-files:
//
//     DEM_DESCRIPTOR descriptor;
//     descriptor.Read("dem/dem.pool");            // dem_fname0 ... relative to dem/
//     SRF_DOCUMENT dem(descriptor, true);         // mapped when it can be
//     double h = dem.GetElevationInterpolated(11.25, 46.5);   // lon, lat in degrees
//
// Post (i, j) lies at longitude i lon_res + lon_offset and latitude
// j lat_res + lat_offset; each sub-file holds the rectangle between its
// north-west (upper_left) and south-east (lower_right) post, a west index
// above the east index running across 180 degrees. Values are read in the
// machine's byte order, only the raster header is big-endian.
//
// Mapping mode (one sub-file of 16-bit values) maps sub-file 0 read-only
// for the document's lifetime; lookups then only read, so threads may share
// the document and its copies (which share the mapping: the original must
// outlive them). File mode opens one sub-file at a time and moves its file
// position: one thread per document. Every failure is thrown as one of the
// errors below, after its log lines; the document stays usable.
#pragma once

#include <string>
#include <vector>

#include "base/types/errors.h"
#include "base/types/value_types.h"

class MEM_MGR;

IQOV_DEFINE_ERROR(ERROR_DESCRIPTOR_VALUE, ERROR_DATA, "invalid / missing DEM descriptor item");
IQOV_DEFINE_ERROR(ERROR_CANNOT_OPEN_SUBDOC, ERROR_CAN_NOT_OPEN_FILE, "cannot open DEM subdocument");
IQOV_DEFINE_ERROR(ERROR_CANNOT_READ_SUBDOC, ERROR_CAN_NOT_READ_FILE, "cannot read DEM subdocument");
IQOV_DEFINE_ERROR(ERROR_NO_SUBDOC, ERROR_DATA,
                  "no given subtile document (e.g SRF) for given DEM location. Possibly DEM tile too small");
IQOV_DEFINE_ERROR(ERROR_ARGUMENTS, ERROR_DATA, "invalid argument in DEM_IFC");
IQOV_DEFINE_ERROR(ERROR_SPECIAL_CODING_INTERPOLATION, ERROR_DATA,
                  "only specially coded values available for DEM height interpolation");
IQOV_DEFINE_ERROR(ERROR_DOCUMENT, ERROR_DATA, "unknown DEM document type");
IQOV_DEFINE_ERROR(ERROR_INITIALIZATION, ERROR_EXCEPTION, "DEM interface not initialized");
IQOV_DEFINE_ERROR(ERROR_DONE, ERROR_EXCEPTION, "DEM interface already initialized");
IQOV_DEFINE_ERROR(ERROR_HANDLE, ERROR_EXCEPTION, "invalid DEM handle");

enum PixelReference { PIXEL_EDGE = 0, PIXEL_CENTRE = 1 };

struct DEM_DESCRIPTOR {
  bool header = false;      // "dem_header": sub-files start with a raster header to test
  bool line_wise = true;    // "dem_line_wise": stored by latitude rows, else by columns
  short type = 0;           // "dem_type": 2 = Sun raster sub-files
  short files = 0;          // "dem_files"
  short value_type = 0;     // "dem_value_type": 2 int16, 3 int32, 5 float
  // "dem_special_coding": the void value; without the key no post is void.
  bool has_special_coding = false;
  int special_coding = 0;
  double lon_res = 0, lat_res = 0;  // degrees ("dem_lon_res", "dem_lat_res" in arc seconds)
  std::vector<std::string> file_names;  // "dem_fname<i>", relative to directory
  std::string directory;                // of the descriptor, ending in "/"
  std::vector<POINT<int> > upper_left, lower_right;  // per sub-file, (lon index, lat index)
  int first_offset = 0;      // "dem_first_offset" (0 without it); the colour map + 32 with a header
  int record_header = 0;     // "dem_record_header": bytes before each stored line or column
  bool y_origin_north = true;  // "dem_y_origin_north"
  PixelReference pixel_reference = PIXEL_EDGE;  // "dem_tile_annotation"

  // Fills the record from the descriptor pool. A missing or malformed key,
  // no sub-file, an annotation other than "PIXEL_EDGE" or "PIXEL_CENTRE",
  // resolutions absent, not above 0 or finer than 1e9 posts around the
  // globe (or 1e9 from pole to pole), corner vectors that do not cover the
  // sub-files 0 .. files - 1, and corners beyond a whole turn of longitude or
  // beyond pole to pole: ERROR_DESCRIPTOR_VALUE. A descriptor that
  // cannot be opened fails as the pool does.
  void Read(const char* path);
};

class DEM_DOCUMENT {
public:
  DEM_DOCUMENT();
  // Copies d and derives the geometry, then CheckDescriptor(map). Value
  // types other than 2, 3, 5: ERROR_NOT_SUPPORTED_PIXEL_TYPE; resolutions
  // not above 0 or too fine as for Read: ERROR_DESCRIPTOR_VALUE.
  DEM_DOCUMENT(const DEM_DESCRIPTOR& d, bool map);
  // A copy shares the mapping and has no open sub-file.
  DEM_DOCUMENT(const DEM_DOCUMENT& other);
  DEM_DOCUMENT& operator=(const DEM_DOCUMENT& other);
  virtual ~DEM_DOCUMENT();

  virtual double GetElevationInterpolated(double lon, double lat);
  virtual double GetElevation(bool nearest, double lon, double lat);
  virtual double GetElevationAtIndex(int i, int j);
  virtual int GetDocumentType() const = 0;
  virtual void ReadSubfileHeaders() = 0;

  void SetDescriptor(const DEM_DESCRIPTOR& d, bool map);
  // Maps sub-file 0 when map is asked for and the DEM allows it (one int16
  // Sun raster sub-file); otherwise (one WARNING line when map was asked
  // for) file mode.
  void CheckDescriptor(bool map);
  void GetDescriptor(DEM_DESCRIPTOR& d) const { d = descriptor; }
  bool Mapping() const { return mapping; }

  // The lookup steps, in the order the lookups use them.
  void GetNearestCell(double lon, double lat, POINT<int>& post) const;
  void GetCellRect(double lon, double lat, POINT<int>& upper_left, POINT<int>& lower_right) const;
  bool ColumnInRange(int west, int east, int i) const;
  void SelectSubdocument(int i, int j);
  POINT<int> GetLocalIndex(int i, int j) const;
  long long GetFileOffset(int dx, int dy) const;
  double ReadValue(long long offset);

protected:
  bool shares_mapping = false;
  DEM_DESCRIPTOR descriptor;
  long long file_size = -1;
  int current = -1;
  int fd = -1;
  int lon_min = 0, lon_max = -1, lat_min = 0, lat_max = -1;
  short value_size = -1;
  double lon_offset = 0, lat_offset = 0;
  bool mapping = true;
  MEM_MGR* mem = nullptr;
  const unsigned char* mapped = nullptr;  // the mapped file's first byte
  unsigned long mapped_length = 0;        // bytes mapped from it

  void DeriveGeometry();
  void CloseSubfile();
  void CorrectIndex(int& i, int& j) const;
  // The value of post (i, j), and its offset for the diagnostics.
  double ReadPost(int i, int j, long long* offset = nullptr, POINT<int>* local = nullptr);
  // The two bytes at the offset as text ("--:--" when none can be read).
  std::string HexBytes(long long offset);
  // Columns of the grid, 360 / lon_res truncated.
  int GridColumns() const;
};

class SRF_DOCUMENT : public DEM_DOCUMENT {
public:
  // The raster header of the sub-file read last, in host byte order:
  // magic, width, height, depth, length, type, colour map type and length.
  unsigned int raster_header[8] = {0, 0, 0, 0, 0, 0, 0, 0};

  SRF_DOCUMENT() {}
  // Document type other than 2: ERROR_DESCRIPTOR_VALUE; with the header flag
  // the sub-files' headers are read and tested.
  SRF_DOCUMENT(const DEM_DESCRIPTOR& d, bool map);
  SRF_DOCUMENT(const SRF_DOCUMENT& other);
  ~SRF_DOCUMENT() override {}

  int GetDocumentType() const override { return 2; }
  // Every sub-file's header: magic 0x59a66a95, raster type 1, 99 or 100
  // agreeing with the value type, one colour map length for all; failures
  // ALARM and ERROR_CANNOT_OPEN_SUBDOC. Then first_offset = map length + 32.
  void ReadSubfileHeaders() override;
};

// Two lower-case hexadecimal digits of a byte.
std::string ToHexString(unsigned char byte);
