/*
 * Turns one mapped raster into a TIFF in two phases. A format branch first checks and maps the
 * input and leaves an EXPORT: a tag description and a closure that packs row i into a buffer. Only
 * then is the output opened, tagged and filled strip by strip, with the geo keys after the rows.
 * The closures hold references to images and a colour table owned by LumbrastSteps, so those must
 * outlive WriteRows. The rename onto the target and the history update come last, after the TIFF
 * has been flushed and closed.
 */
#include "insar/lumbrast/lumbrast_steps.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xtiffio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "base/frame/file_transfer.h"
#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/parameter_text.h"
#include "base/frame/pending_output.h"
#include "base/frame/signal_hold.h"
#include "base/pool/parameter_pool_rwc.h"
#include "base/types/errors.h"
#include "insar/lumbrast/geo_info.h"
#include "insar/lumbrast/geo_keys.h"
#include "insar/lumbrast/tiff_info.h"

namespace {

struct SETTINGS {
  std::string format;  // the whole INPUT_FORMAT value
  std::string input, output, mask;
  std::string compression = "NONE";
  STRING info;
  // The three switches are read differently: the first two turn on only for "true" or "yes", while
  // use_colormap turns off only for "no".
  bool tiff_only = false, transparent = false, use_colormap = true;
};

// Case is ignored, and anything else counts as no, including an empty value, "1" or "on".
bool IsYes(const std::string& value) {
  return strcasecmp(value.c_str(), "true") == 0 || strcasecmp(value.c_str(), "yes") == 0;
}

void LibtiffMessage(int level, const char* module, const char* format, va_list arguments) {
  char text[1024];
  // Longer messages are cut to 1023 characters and a terminator. The finished text is then logged
  // through %s, so a percent sign in it is not taken as a format again.
  vsnprintf(text, sizeof text, format, arguments);
  global_log.Message(level, "TIFF: %s: %s", module ? module : "", text);
}
void LibtiffError(const char* module, const char* format, va_list arguments) {
  LibtiffMessage(ALARM, module, format, arguments);
}
void LibtiffWarning(const char* module, const char* format, va_list arguments) {
  LibtiffMessage(WARNING, module, format, arguments);
}

// The eight header words of a Sun raster file.
struct RASTER_HEADER {
  std::uint32_t magic, width, height, depth, length, type, map_type, map_length;
};

// Closes the descriptor at the end of the scope, also when a throw leaves it. It must stay a local
// that is not copied, because a copy would close the same number a second time.
struct FILE_DESCRIPTOR {
  int fd;
  ~FILE_DESCRIPTOR() {
    if (fd >= 0) close(fd);
  }
};

// A short read counts as a failure, so callers never go on with a partly filled buffer.
bool ReadAll(int fd, void* to, size_t size) { return ReadFully(fd, to, size) == size; }

RASTER_HEADER ReadHeader(int fd, const std::string& path) {
  unsigned char b[32];
  if (!ReadAll(fd, b, sizeof b)) {
    global_log.Message(ALARM, "can not read the raster header of %s", path.c_str());
    throw ERROR_CAN_NOT_READ_FILE();
  }
  std::uint32_t w[8];
  for (int i = 0; i < 8; ++i) {
    // The words are big-endian whatever the host: bytes 00 00 01 02 give 258. Each of the upper
    // bytes is widened to 32 unsigned bits before its shift, since a byte of 128 or more shifted
    // by 24 would not fit a signed int.
    w[i] = (std::uint32_t{b[4 * i]} << 24) | (std::uint32_t{b[4 * i + 1]} << 16) |
           (std::uint32_t{b[4 * i + 2]} << 8) | b[4 * i + 3];
  }
  return RASTER_HEADER{w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
}

// Never returns a negative descriptor; the caller owns the result and has to close it.
int OpenRaster(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    global_log.Message(ALARM, "can not open %s: %s", path.c_str(), strerror(errno));
    throw ERROR_CAN_NOT_OPEN_FILE();
  }
  return fd;
}

// Maps the raster as the pixel type after its header has shown the depth
// of the format: a raster of other pixels would be read as garbage.
void MapRaster(MEM_MGR& image, const std::string& path, int pixel_type, unsigned depth, const char* format) {
  // This descriptor serves the header check only; the mapping below is given the path, not the
  // descriptor.
  FILE_DESCRIPTOR file{OpenRaster(path)};
  const RASTER_HEADER header = ReadHeader(file.fd, path);
  if (header.depth != depth) {
    global_log.Message(ALARM, "%s holds %u-bit pixels, not the %u bits of %s", path.c_str(), header.depth, depth,
                       format);
    throw ERROR_NOT_SUPPORTED_PIXEL_TYPE();
  }
  // Every type without a case of its own is mapped as RGB, so a new pixel type needs its own line
  // here.
  switch (pixel_type) {
    case MEM_MGR::U_INT_8: image.MapSunRasterFile<MEM_MGR::U_INT_8>(path.c_str(), 0); break;
    case MEM_MGR::INT_16: image.MapSunRasterFile<MEM_MGR::INT_16>(path.c_str(), 0); break;
    case MEM_MGR::FLOAT_4: image.MapSunRasterFile<MEM_MGR::FLOAT_4>(path.c_str(), 0); break;
    default: image.MapSunRasterFile<MEM_MGR::RGB>(path.c_str(), 0); break;
  }
}

// The 8-bit mask, at least as large as the image.
void MapMask(MEM_MGR& mask, const std::string& path, const MEM_MGR& image) {
  MapRaster(mask, path, MEM_MGR::U_INT_8, 8, "a mask");
  // A larger mask is accepted: the fill closures read it at the image's own row and column, so
  // only its top left part counts. A smaller one would be read past its end.
  if (mask.GetWidth() < image.GetWidth() || mask.GetHeight() < image.GetHeight()) {
    global_log.Message(ALARM, "mask %s of %ld x %ld is smaller than the image of %ld x %ld", path.c_str(),
                       mask.GetWidth(), mask.GetHeight(), image.GetWidth(), image.GetHeight());
    throw ERROR_IMAGE();
  }
}

// Row i counts from 0 within the raster; the number of its first line is added before LineStart is
// asked.
const unsigned char* Line(const MEM_MGR& image, long i) {
  return image.LineStart(image.GetFirst().y + static_cast<unsigned long>(i));
}

// The TIFF under a temporary name beside its target, renamed onto it when
// it was closed whole; removed otherwise.
class OUTPUT_TIFF {
public:
  // If this throws, the destructor does not run, but file_ is already built and is destroyed as a
  // member.
  explicit OUTPUT_TIFF(const std::string& target) : file_(target, 0666, std::nothrow) {
    if (file_.Created()) {
      const int fd = open(file_.Path(), O_RDWR | O_TRUNC);
      if (fd >= 0) {
        // On success the descriptor belongs to libtiff and XTIFFClose closes it; on failure it is
        // still ours and is closed here.
        tif_ = XTIFFFdOpen(fd, file_.Path(), "w");
        if (tif_ == nullptr) close(fd);
      }
    }
    // One test covers all three failures: no temporary file, no descriptor for it, or a refusal by
    // libtiff each leave tif_ null.
    if (tif_ == nullptr) {
      global_log.Message(ALARM, "can not create GeoTIFF file: %s", target.c_str());
      throw ERROR_CAN_NOT_OPEN_FILE();
    }
  }
  OUTPUT_TIFF(const OUTPUT_TIFF&) = delete;
  OUTPUT_TIFF& operator=(const OUTPUT_TIFF&) = delete;

  ~OUTPUT_TIFF() {
    // Still set only when Finish did not get through. The close comes before file_ is destroyed,
    // since members go after the destructor's body.
    if (tif_) XTIFFClose(tif_);
  }

  TIFF* tif() const { return tif_; }

  // Directory, data on disk, close: a failure of any is an error.
  void Finish() {
    // The flush writes pending data and the directory, and fsync brings them to disk. Both must
    // precede the close, because XTIFFClose returns nothing and could not report a failed write.
    if (!TIFFFlush(tif_) || fsync(TIFFFileno(tif_)) != 0) {
      global_log.Message(ALARM, "can not write the TIFF file %s", file_.Path());
      throw ERROR_CAN_NOT_WRITE_FILE();
    }
    XTIFFClose(tif_);
    // Null keeps the destructor from closing the TIFF a second time.
    tif_ = nullptr;
  }
  // The rename onto the target, once finished.
  void Commit() { file_.Commit(); }

private:
  PENDING_OUTPUT file_;
  TIFF* tif_ = nullptr;
};

// The rows, filled by fill(row, buffer) into one strip buffer (one row, or
// the rows of a JPEG strip).
void WriteRows(TIFF* tif, const TIFF_INFO& description,
               const std::function<void(long, unsigned char*)>& fill) {
  const long height = description.height;
  const long bytes = description.RowBytes();
  const long rows_per_strip = description.RowsPerStrip();
  // Sized for a full strip and reused for all of them; fill has to write every byte of its row, or
  // bytes of an earlier strip would remain.
  std::vector<unsigned char> buffer(static_cast<size_t>(bytes * rows_per_strip));
  // Gives about ten progress lines: a height of 1005 has step 100 and logs rows 0, 100 up to 1000.
  // Below 10 rows the step is 1, as height / 10 would be 0 and the modulo below would divide by
  // zero.
  const long step = height > 9 ? height / 10 : 1;
  for (long first = 0; first < height; first += rows_per_strip) {
    // The last strip may be shorter: 20 rows in JPEG strips of 8 give 8, 8 and 4, and only those 4
    // rows are passed on.
    const long rows = std::min(rows_per_strip, height - first);
    for (long k = 0; k < rows; ++k) {
      const long i = first + k;
      fill(i, buffer.data() + k * bytes);
      if (i % step == 0) global_log.Message(INFO, "write line %4ld of %ld", i, height);
    }
    // Exact, since first moves in whole strips: row 16 with 8 rows per strip starts strip 2.
    const uint32_t strip = static_cast<uint32_t>(first / rows_per_strip);
    if (TIFFWriteEncodedStrip(tif, strip, buffer.data(), rows * bytes) == -1) {
      // One failed strip spoils the whole file: no reader takes it back.
      global_log.Message(ALARM, "tiff write failed in line %ld of %ld", first, height);
      throw ERROR_CAN_NOT_WRITE_FILE();
    }
  }
}

// The colour table of an 8-bit image: the file's own, else a grey ramp.
struct COLOUR_TABLE {
  std::vector<unsigned char> red, green, blue;
  // The length of each of the three vectors. It comes from the file and may be below or above 256,
  // so a pixel value has to be compared with it before a lookup.
  unsigned entries = 0;
};

COLOUR_TABLE ReadColourTable(const std::string& path) {
  FILE_DESCRIPTOR file{OpenRaster(path)};
  const RASTER_HEADER header = ReadHeader(file.fd, path);
  COLOUR_TABLE table;
  if (header.map_type == 1) {
    // The length counts the bytes of all three colours: 768 gives 256 entries, and a remainder
    // after the division is dropped.
    table.entries = header.map_length / 3;
    global_log.Message(INFO, "color table found: %u entries", table.entries);
    // A length beyond the file is a short read: refused before 4 GB of
    // table are allocated for it.
    struct stat status;
    // The sum is formed in 64 bits because 32 + 3 * entries can exceed 32 bits. With 256 entries
    // the file needs at least 800 bytes: the header and three runs of 256.
    const bool beyond = fstat(file.fd, &status) != 0 || static_cast<std::uint64_t>(status.st_size) <
                                                            32 + 3 * static_cast<std::uint64_t>(table.entries);
    try {
      if (!beyond) {
        table.red.resize(table.entries);
        table.green.resize(table.entries);
        table.blue.resize(table.entries);
      }
    } catch (const std::bad_alloc&) {
      global_log.Message(ALARM, "can not allocate colortable of length: 3 x %u [bytes]", table.entries);
      throw ERROR_NO_MEMORY();
    }
    // beyond is tested first, so no read goes into vectors that were never sized. The reads carry
    // on right after the 32 header bytes, with all reds, then all greens, then all blues.
    if (beyond || !ReadAll(file.fd, table.red.data(), table.entries) || !ReadAll(file.fd, table.green.data(), table.entries) ||
        !ReadAll(file.fd, table.blue.data(), table.entries)) {
      global_log.Message(ALARM, "can not read the colour table of %s", path.c_str());
      throw ERROR_CAN_NOT_READ_FILE();
    }
  } else {
    // Any map type other than 1 ends here, not just a file without a map.
    global_log.Message(INFO, "no color table found -> create gray");
    table.entries = 256;
    for (unsigned i = 0; i < 256; ++i) {
      table.red.push_back(static_cast<unsigned char>(i));
      table.green.push_back(static_cast<unsigned char>(i));
      table.blue.push_back(static_cast<unsigned char>(i));
    }
  }
  return table;
}

// An empty table counts as a ramp, while one of more than 256 entries never does, because a byte
// cannot equal 256.
bool IsGreyRamp(const COLOUR_TABLE& t) {
  for (unsigned i = 0; i < t.entries; ++i) {
    if (t.red[i] != i || t.green[i] != i || t.blue[i] != i) return false;
  }
  return true;
}

// What a format branch leaves for the writing: the description and the
// rows.
struct EXPORT {
  TIFF_INFO description;
  // Called with a row number from 0 and a buffer for one row; it must write exactly
  // description.RowBytes() bytes.
  std::function<void(long, unsigned char*)> fill;
  bool has_image = false;
  bool geo_after_rows = false;  // read the geo pool after the rows
  std::string geo_pool;
};

// Mask and colour map choose among four layouts: RGB with alpha, grey with alpha, palette, or
// plain grey. The table is filled here but owned by the caller, because the RGB closure still
// reads it while the rows are written.
void Image(const SETTINGS& s, CONTROLLER_IFC& controller, MEM_MGR& image, MEM_MGR& mask, COLOUR_TABLE& table,
           EXPORT& e) {
  e.geo_pool = GetParameterText(controller, "GEO_POOL");
  global_log.Message(INFO, "transform IMG into GeoTIFF");
  table = ReadColourTable(s.input);
  // Decides only which line is logged; the table is used in the same way afterwards.
  if (table.entries == 0 || IsGreyRamp(table)) {
    global_log.Message(INFO, "- Forced to process colormap as available (graphic card issue!)");
  } else {
    global_log.Message(INFO, "- Colormap available");
  }
  if (!s.use_colormap) global_log.Message(INFO, "- Forced to ignore colormap and generate grayscale image");
  MapRaster(image, s.input, MEM_MGR::U_INT_8, 8, "IMG");
  const long width = image.GetWidth();
  const int height = static_cast<int>(image.GetHeight());
  const int w = static_cast<int>(width);
  if (s.transparent) {
    MapMask(mask, s.mask, image);
    if (s.use_colormap) {
      // TIFF_INFO::Set refuses a colour map with alpha on one sample, so the palette is resolved
      // into three colour samples and the mask becomes the fourth.
      e.description.Set(w, height, 3, 8, s.compression.c_str(), true, true, false);
      e.fill = [&image, &mask, &table, width](long i, unsigned char* out) {
        const unsigned char* p = Line(image, i);
        const unsigned char* m = Line(mask, i);
        for (long j = 0; j < width; ++j, out += 4) {
          const unsigned v = p[j];
          // A pixel beyond the table has no colour of its own: black.
          const bool known = v < table.entries;
          // A masked pixel is written as 0 in all four samples, so no hidden colour stays under
          // the transparent area.
          out[0] = m[j] && known ? table.red[v] : 0;
          out[1] = m[j] && known ? table.green[v] : 0;
          out[2] = m[j] && known ? table.blue[v] : 0;
          out[3] = m[j] ? 255 : 0;
        }
      };
    } else {
      e.description.Set(w, height, 1, 8, s.compression.c_str(), false, true, false);
      e.fill = [&image, &mask, width](long i, unsigned char* out) {
        const unsigned char* p = Line(image, i);
        const unsigned char* m = Line(mask, i);
        for (long j = 0; j < width; ++j) {
          // Each pixel becomes a pair of grey and alpha. Unlike in the RGB layouts, the grey value
          // is kept where the mask is 0.
          out[2 * j] = p[j];
          out[2 * j + 1] = m[j] ? 255 : 0;
        }
      };
    }
  } else {
    e.description.Set(w, height, 1, 8, s.compression.c_str(), s.use_colormap, false, false);
    if (s.use_colormap) {
      for (unsigned i = 0; i < 256; ++i) {
        const bool known = i < table.entries;
        // TIFF colour maps have 16 bits per entry, and the factor 257 spreads a byte over the full
        // range: 255 becomes 65535 and 128 becomes 32896. Indices beyond the table are black, and
        // table entries beyond 256 are not used.
        e.description.red[i] = static_cast<std::uint16_t>(known ? table.red[i] * 257 : 0);
        e.description.green[i] = static_cast<std::uint16_t>(known ? table.green[i] * 257 : 0);
        e.description.blue[i] = static_cast<std::uint16_t>(known ? table.blue[i] * 257 : 0);
      }
    }
    e.fill = [&image, width](long i, unsigned char* out) { std::memcpy(out, Line(image, i), static_cast<size_t>(width)); };
  }
  e.has_image = true;
  e.geo_after_rows = true;
}

void RgbImage(const SETTINGS& s, CONTROLLER_IFC& controller, MEM_MGR& image, MEM_MGR& mask, EXPORT& e) {
  global_log.Message(INFO, "transform RGB-IMG into GeoTIFF");
  e.geo_pool = GetParameterText(controller, "GEO_POOL");
  MapRaster(image, s.input, MEM_MGR::RGB, 24, "RGB-IMG");
  const long width = image.GetWidth();
  // Needs the image mapped first, as the mask is checked against its size.
  if (s.transparent) MapMask(mask, s.mask, image);
  // Three samples are given even with a mask; TIFF_INFO adds the alpha sample to the row size and
  // the tags itself.
  e.description.Set(static_cast<int>(width), static_cast<int>(image.GetHeight()), 3, 8, s.compression.c_str(), false,
                    s.transparent, false);
  if (s.transparent) {
    e.fill = [&image, &mask, width](long i, unsigned char* out) {
      const unsigned char* p = Line(image, i);
      const unsigned char* m = Line(mask, i);
      // The pointers move at different rates, three bytes in and four bytes out for each pixel.
      for (long j = 0; j < width; ++j, out += 4, p += 3) {
        const bool open = m[j] != 0;
        out[0] = open ? p[0] : 0;
        out[1] = open ? p[1] : 0;
        out[2] = open ? p[2] : 0;
        out[3] = open ? 255 : 0;
      }
    };
  } else {
    e.fill = [&image, width](long i, unsigned char* out) { std::memcpy(out, Line(image, i), static_cast<size_t>(3 * width)); };
  }
  e.has_image = true;
  e.geo_after_rows = true;
}

void FloatRaster(const SETTINGS& s, CONTROLLER_IFC& controller, MEM_MGR& image, EXPORT& e) {
  // The message does not stop the export: no mask is mapped and the raster is written without
  // alpha.
  if (s.transparent) global_log.Message(ALARM, "32-bit float tiff does not support transparency");
  e.geo_pool = GetParameterText(controller, "GEO_POOL");
  global_log.Message(INFO, "transform FLOAT_32 into GeoTIFF");
  MapRaster(image, s.input, MEM_MGR::FLOAT_4, 32, "FLOAT_32");
  const long width = image.GetWidth();
  // The alpha flag may be set here without effect on the layout, since RowBytes and WriteTags heed
  // it for 8-bit samples only. The row therefore stays at the 4 * width bytes that fill copies.
  e.description.Set(static_cast<int>(width), static_cast<int>(image.GetHeight()), 1, 32, s.compression.c_str(), false,
                    s.transparent, true);
  e.fill = [&image, width](long i, unsigned char* out) { std::memcpy(out, Line(image, i), static_cast<size_t>(4 * width)); };
  e.has_image = true;
  e.geo_after_rows = true;
}

void Dem(const SETTINGS& s, CONTROLLER_IFC& controller, const ARRAY<STRING>& tokens, MEM_MGR& image, GEO_INFO& geo,
         EXPORT& e) {
  global_log.Message(INFO, "transform DEM into GeoTIFF");
  global_log.Message(INFO, "map input data file: %s", s.input.c_str());
  MapRaster(image, s.input, MEM_MGR::INT_16, 16, "DEM");
  // Unlike the other formats, the geo data is read before the output is opened, and geo_after_rows
  // stays false so that it is not read again.
  if (!s.tiff_only) {
    ReadFormatArguments(geo, tokens);
    geo.ReadFromPool(GetParameterText(controller, "GEO_POOL").c_str());
  }
  const long width = image.GetWidth();
  // Alpha is off whatever TRANSPARENT says. The last argument marks the samples as signed, so that
  // readers do not take negative heights for large positive ones.
  e.description.Set(static_cast<int>(width), static_cast<int>(image.GetHeight()), 1, 16, s.compression.c_str(), false,
                    false, false, true);
  e.fill = [&image, width](long i, unsigned char* out) { std::memcpy(out, Line(image, i), static_cast<size_t>(2 * width)); };
  e.has_image = true;
}

}  // namespace

void LumbrastSteps(CONTROLLER_IFC& controller, PROGRAM_INFO& info, PROCESSING_HISTORY& history) {
  // The handlers are global to libtiff and are set before its first use here, so that its messages
  // reach the log from the start.
  TIFFSetErrorHandler(LibtiffError);
  TIFFSetWarningHandler(LibtiffWarning);
  PARAMETER_POOL_READ_WRITE_CHANGE log_pool(GetParameterText(controller, "log_pp").c_str());
  global_log.Message(INFO, "* Read input parameters");
  SETTINGS s;
  s.format = GetParameterText(controller, "INPUT_FORMAT");
  s.input = GetParameterText(controller, "INPUT_FILE");
  s.output = GetParameterText(controller, "OUTPUT_FILE");
  GetOptionalParameterText(controller, "COMPRESSION", s.compression);
  std::string text;
  if (GetOptionalParameterText(controller, "INFO_STRING", text)) s.info = text.c_str();
  if (GetOptionalParameterText(controller, "TIFF_ONLY", text)) {
    s.tiff_only = IsYes(text);
    if (s.tiff_only) global_log.Message(INFO, "create tiff format only");
  } else {
    global_log.Message(INFO, "create full geotiff format");
  }
  if (GetOptionalParameterText(controller, "TRANSPARENT", text)) s.transparent = IsYes(text);
  if (s.transparent) {
    s.mask = GetParameterText(controller, "INPUT_MASK");
    global_log.Message(INFO, "Create Tiff image with transparent background");
  } else {
    global_log.Message(INFO, "Create Tiff image without transparent background");
  }
  if (GetOptionalParameterText(controller, "USE_COLORMAP", text)) s.use_colormap = strcasecmp(text.c_str(), "no") != 0;

  global_log.Message(INFO, "* Perform processing");
  GEO_INFO geo;
  ARRAY<STRING> tokens;
  // Cuts the value at brackets and commas: the first token is the format name and the others are
  // its arguments, which are logged for each format but handed only to Dem.
  STRING(s.format.c_str()).Split("(),", tokens);
  if (tokens.GetSize() == 0) {
    global_log.Message(ALARM, "unhandled INPUT_FORMAT: %s", s.format.c_str());
    throw ERROR_PARAMETER();
  }
  std::string name = tokens[0].data;
  // The cast to unsigned char matters because toupper is undefined for negative values, which a
  // plain char can hold.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  global_log.Message(INFO, "input format: %s", name.c_str());
  for (int j = 1; j < tokens.GetSize(); ++j) global_log.Message(INFO, "  format arg[%d]: %s", j, tokens[j].data);

  // Declared ahead of e and in this scope because e.fill refers to them until WriteRows is done;
  // moved into the branches, they would leave it with dangling references.
  MEM_MGR image, mask;
  COLOUR_TABLE table;
  EXPORT e;
  if (name == "IMG") {
    Image(s, controller, image, mask, table, e);
  } else if (name == "RGB-IMG") {
    RgbImage(s, controller, image, mask, e);
  } else if (name == "FLOAT_32") {
    FloatRaster(s, controller, image, e);
  } else if (name == "DEM") {
    // The whole value is compared here, not the first token, so "POOL(1)" is unhandled. In full
    // mode these kinds go on with no image and a geo that nothing was read into, and WriteGeoKeys
    // refuses that for want of tie points.
    Dem(s, controller, tokens, image, geo, e);
  } else if (strcasecmp(s.format.c_str(), "ASCII") == 0 || strcasecmp(s.format.c_str(), "POOL") == 0) {
    global_log.Message(INFO, "transform %s into GeoTIFF",
                       strcasecmp(s.format.c_str(), "ASCII") == 0 ? "ASCII list" : "POOL");
    // These kinds hold no image: a plain TIFF of them would be a file
    // without a directory, which no reader opens.
    if (s.tiff_only) {
      global_log.Message(ALARM, "%s holds no image to write as a plain TIFF", s.format.c_str());
      throw ERROR_PARAMETER();
    }
  } else {
    global_log.Message(ALARM, "unhandled INPUT_FORMAT: %s", s.format.c_str());
    throw ERROR_PARAMETER();
  }

  global_log.Message(INFO, "create out geo tiff ..");
  // Opened only after the format branch has accepted the input, so a refusal up to here creates no
  // temporary file.
  OUTPUT_TIFF output(s.output);
  if (e.has_image) {
    // The tags have to come first: libtiff needs the size, sample layout and compression before it
    // can encode a strip.
    e.description.WriteTags(output.tif());
    WriteRows(output.tif(), e.description, e.fill);
  }
  if (!s.tiff_only) {
    if (e.geo_after_rows) {
      geo.ReadFromPool(e.geo_pool.c_str());
      geo.SetCitation(s.info);
    }
    WriteGeoKeys(geo, output.tif());
  }
  output.Finish();
  // The GeoTIFF and its history, or neither: a signal meanwhile waits. The
  // pool's lock is taken before, where a signal still ends the run.
  PARAMETER_POOL_LOCKS locks({&log_pool});
  SIGNAL_HOLD hold;
  // Possible only after Finish, which has closed the file. The rename comes before the history is
  // committed, so a rename that throws leaves no history entry for a file that was not put in
  // place.
  output.Commit();
  history.Update(log_pool, info);
  log_pool.Commit();
}
