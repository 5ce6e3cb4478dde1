#include "insar/drovaki/measurement.h"

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/frame/file_transfer.h"
#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/pending_output.h"
#include "base/types/errors.h"
#include "insar/drovaki/annotation_values.h"
#include "insar/drovaki/data_registry.h"
#include "insar/drovaki/made_outputs.h"
#include "insar/drovaki/text_routines.h"
#include "insar/drovaki/xml_path.h"

namespace {

// The last component of a path.
const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// An output raster, mapped under a name of its own beside its target and
// renamed onto it by Complete. Until then its end removes the partial file;
// an older file of the target's name stays as it was.
class OUTPUT_RASTER {
public:
  MEM_MGR image;

  OUTPUT_RASTER(const STRING& target, int width, int lines, int pixel_type)
      : target_(target.data), pending_(target_, 0666, std::nothrow) {
    // No file beside it can be made: the target itself, whose creation then
    // fails with its own message.
    const char* path = pending_.Created() ? pending_.Path() : target_.c_str();
    remembered_.slot = RememberMade(path, MADE_TEMPORARY);
    try {
      image.CreateSunRasterFile(path, 0, 0, static_cast<unsigned long>(width) - 1,
                                static_cast<unsigned long>(lines) - 1, pixel_type);
    } catch (...) {
      Discard();
      throw;
    }
  }
  ~OUTPUT_RASTER() {
    if (!completed_) Discard();
  }
  OUTPUT_RASTER(const OUTPUT_RASTER&) = delete;
  OUTPUT_RASTER& operator=(const OUTPUT_RASTER&) = delete;

  void Complete() {
    image.Free();
    if (pending_.Created()) {
      try {
        pending_.Commit();
      } catch (const ERROR_CAN_NOT_WRITE_FILE&) {
        throw ERROR_CAN_NOT_CREATE_FILE();
      }
    }
    ForgetMade(remembered_.slot);
    remembered_.slot = -1;
    completed_ = true;
  }

private:
  // The pending file goes with the object; only a target written in its
  // place is removed here.
  void Discard() {
    image.Free();
    if (!pending_.Created()) std::remove(target_.c_str());
    completed_ = true;
  }

  // The file written until it is renamed, for a signal to take back;
  // forgotten after the pending file has gone (members end in reverse).
  struct REMEMBERED {
    int slot = -1;
    ~REMEMBERED() { ForgetMade(slot); }
  };

  std::string target_;
  REMEMBERED remembered_;
  PENDING_OUTPUT pending_;
  bool completed_ = false;
};

// Closes the TIFF and restores the warning handler, also on a failure.
class TIFF_INPUT {
public:
  TIFF* tif = nullptr;
  TIFFErrorHandler warnings = nullptr;
  bool warnings_off = false;

  ~TIFF_INPUT() {
    RestoreWarnings();
    if (tif != nullptr) TIFFClose(tif);
  }
  void RestoreWarnings() {
    if (warnings_off) TIFFSetWarningHandler(warnings);
    warnings_off = false;
  }
};

// The measurement's rows read straight from the file where libtiff would
// hand them over unchanged (uncompressed strips of contiguous samples, in
// the host's byte order and the usual bit order): rows that follow each
// other in the file come in one read.
class RAW_ROWS {
public:
  RAW_ROWS(TIFF* tif, const char* path, std::size_t row_bytes) : tif_(tif), row_bytes_(row_bytes) {
    std::uint16_t compression = 0, planar = 0, fill = 0;
    std::uint32_t rows_per_strip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fill);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    if (TIFFIsTiled(tif) || TIFFIsByteSwapped(tif) || compression != COMPRESSION_NONE ||
        planar != PLANARCONFIG_CONTIG || fill != FILLORDER_MSB2LSB || rows_per_strip == 0)
      return;
    rows_per_strip_ = rows_per_strip;
    file_ = std::fopen(path, "rbe");
    struct stat status;
    if (file_ != nullptr && fstat(fileno(file_), &status) == 0 && status.st_size >= 0) {
      fd_ = fileno(file_);
      file_bytes_ = static_cast<std::uint64_t>(status.st_size);
    }
  }
  ~RAW_ROWS() {
    if (file_ != nullptr) std::fclose(file_);
  }
  RAW_ROWS(const RAW_ROWS&) = delete;
  RAW_ROWS& operator=(const RAW_ROWS&) = delete;

  bool Usable() const { return fd_ >= 0; }

  // count rows from row first on into out; false where the file's strips
  // do not hold them whole.
  bool Read(std::uint32_t first, std::uint32_t count, unsigned char* out) const {
    return ForRuns(first, count, [&](std::uint32_t done, std::size_t bytes, std::uint64_t start) {
      return ReadFullyAt(fd_, out + static_cast<std::size_t>(done) * row_bytes_, bytes, static_cast<off_t>(start)) ==
             bytes;
    });
  }

  // The same rows copied by the kernel into the file out at offset at, as
  // cp copies; false where they cannot be (the caller then reads them).
  bool Copy(std::uint32_t first, std::uint32_t count, int out, std::uint64_t at) const {
    return ForRuns(first, count, [&](std::uint32_t done, std::size_t bytes, std::uint64_t start) {
      loff_t in_offset = static_cast<loff_t>(start);
      loff_t out_offset = static_cast<loff_t>(at + static_cast<std::uint64_t>(done) * row_bytes_);
      while (bytes > 0) {
        const ssize_t n = copy_file_range(fd_, &in_offset, out, &out_offset, bytes, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes -= static_cast<std::size_t>(n);
      }
      return true;
    });
  }

private:
  // Rows first .. first + count - 1 in runs that lie one after another in
  // the file: move(rows done before the run, its bytes, its file offset)
  // for each; false where a row is not in the file or move fails.
  template <class MOVE>
  bool ForRuns(std::uint32_t first, std::uint32_t count, MOVE move) const {
    std::uint32_t done = 0;
    while (done < count) {
      std::uint64_t start = 0;
      if (!Offset(first + done, start)) return false;
      std::uint32_t run = 1;
      std::uint64_t next = 0;
      while (done + run < count && Offset(first + done + run, next) && next == start + run * row_bytes_) ++run;
      if (!move(done, static_cast<std::size_t>(run) * row_bytes_, start)) return false;
      done += run;
    }
    return true;
  }
  bool Offset(std::uint32_t row, std::uint64_t& offset) const {
    const std::uint32_t strip = row / rows_per_strip_, in_strip = row % rows_per_strip_;
    if (strip >= static_cast<std::uint32_t>(TIFFNumberOfStrips(tif_))) return false;
    // A strip that does not lie whole within the file is libtiff's to
    // refuse, as it does, even where the row asked for would.
    const std::uint64_t bytes = TIFFGetStrileByteCount(tif_, strip), start = TIFFGetStrileOffset(tif_, strip);
    if (bytes < (static_cast<std::uint64_t>(in_strip) + 1) * row_bytes_ || start > file_bytes_ ||
        bytes > file_bytes_ - start)
      return false;
    offset = start + static_cast<std::uint64_t>(in_strip) * row_bytes_;
    return true;
  }
  TIFF* tif_;
  std::size_t row_bytes_;
  std::uint32_t rows_per_strip_ = 0;
  std::FILE* file_ = nullptr;  // read only through its descriptor
  int fd_ = -1;
  std::uint64_t file_bytes_ = 0;
};

bool NonZero(const unsigned char* sample, int size) {
  for (int k = 0; k < size; ++k) {
    if (sample[k] != 0) return true;
  }
  return false;
}

}  // namespace

int OutputLineCount() {
  const DATA_REGISTRY& r = *dataRegistry;
  if (r.separate_bursts) return r.linesPerBurst;
  if (r.merge_bursts) return static_cast<int>(r.mergedSourceLines.size());
  return r.burstCount * r.linesPerBurst;
}

int SourceLine(int i, int l) {
  const DATA_REGISTRY& r = *dataRegistry;
  if (r.separate_bursts) return l + i * r.linesPerBurst;
  if (r.merge_bursts) return r.mergedSourceLines[static_cast<std::size_t>(l)];
  return l;
}

void ReadValidSampleLists(XML_ACCESS& annotation) {
  DATA_REGISTRY& r = *dataRegistry;
  if (!r.IsTops()) return;
  for (int b = 1; b <= r.burstCount; ++b) {
    const XML_INDICES index(static_cast<unsigned>(b));
    int first_count = 0, last_count = 0;
    readXE(annotation, "/product/swathTiming/burstList/burst[]/firstValidSample/@count", &first_count, index, 0);
    readXE(annotation, "/product/swathTiming/burstList/burst[]/lastValidSample/@count", &last_count, index, 0);
    if (first_count != r.linesPerBurst || last_count != r.linesPerBurst) {
      global_log << WARNING << "count attribute of [first|last]ValidSample numbers of burst " << b
                 << " differs from linesPerBurst (" << r.linesPerBurst << ")\n";
      throw "bad count attribute of [first|last]ValidSample";
    }
    STRING first_text, last_text;
    readXE(annotation, "/product/swathTiming/burstList/burst[]/firstValidSample", &first_text, index, 1);
    readXE(annotation, "/product/swathTiming/burstList/burst[]/lastValidSample", &last_text, index, 1);
    ARRAY<STRING> first = SplitList(first_text), last = SplitList(last_text);
    if (first.GetSize() != r.linesPerBurst || last.GetSize() != r.linesPerBurst) {
      global_log << WARNING << "count attribute of [first|last]ValidSample numbers of burst " << b
                 << " differs from splitted ARRAY length\n";
      throw "bad count attribute/value of [first|last]ValidSample";
    }
    int* first_row = r.firstValidSample.data + static_cast<std::size_t>(b - 1) * r.linesPerBurst;
    int* last_row = r.lastValidSample.data + static_cast<std::size_t>(b - 1) * r.linesPerBurst;
    for (int k = 0; k < r.linesPerBurst; ++k) {
      first_row[k] = static_cast<int>(STRING2INT_4(first[k]));
      last_row[k] = static_cast<int>(STRING2INT_4(last[k]));
    }
  }
}

void ConvertMeasurement() {
  DATA_REGISTRY& r = *dataRegistry;
  TIFF_INPUT input;
  input.warnings = TIFFSetWarningHandler(nullptr);
  input.warnings_off = true;
  std::string version = TIFFGetVersion();
  version = version.substr(0, version.find_first_of("\f\n\r\v"));
  global_log << INFO << "using library " << version.c_str() << "\n";

  const STRING path = r.productDirectory + "measurement/" + r.productName + ".tiff";
  global_log << INFO << "opening file " << path.data << "\n";
  input.tif = TIFFOpen(path.data, "r");
  if (input.tif == nullptr) throw "Failed opening TIFF";
  int directories = 1;
  while (TIFFReadDirectory(input.tif)) ++directories;
  if (directories != 1) global_log << WARNING << "UNUSUAL NUMBER OF IFDs IN TIFF\n";
  TIFFSetDirectory(input.tif, 0);
  input.RestoreWarnings();

  std::uint32_t length = 0, width = 0;
  std::uint16_t format = 0;
  TIFFGetField(input.tif, TIFFTAG_IMAGELENGTH, &length);
  TIFFGetField(input.tif, TIFFTAG_IMAGEWIDTH, &width);
  // Without the tag the samples are unsigned integers, as TIFF defines it.
  TIFFGetFieldDefaulted(input.tif, TIFFTAG_SAMPLEFORMAT, &format);
  global_log << INFO << "TIFF IMAGE LENGTH: " << static_cast<unsigned>(length) << " WIDTH: "
             << static_cast<unsigned>(width) << " Sample Format: " << static_cast<unsigned>(format) << "\n";
  if (format != SAMPLEFORMAT_COMPLEXINT && format != SAMPLEFORMAT_UINT) {
    throw "Error: Bad TIFFTAG_SAMPLEFORMAT (should be: 5 for short complex = SAR ras_type 97 | 1 for unsigned short = "
          "SAR ras_type 91)";
  }
  if (static_cast<long long>(width) != r.samplesPerBurst) throw "TIFFTAG_IMAGEWIDTH differs from samplesPerBurst";
  if (static_cast<long long>(length) != static_cast<long long>(r.burstCount) * r.linesPerBurst) {
    throw "TIFFTAG_IMAGELENGTH differs from (number of bursts)*linesPerBurst";
  }
  const bool complex = format == SAMPLEFORMAT_COMPLEXINT;
  const int sample_size = complex ? 4 : 2;
  if (TIFFScanlineSize(input.tif) != static_cast<tmsize_t>(r.samplesPerBurst) * sample_size) {
    throw complex ? "TIFFScanlineSize() returns other than samplesPerBurst*4"
                  : "TIFFScanlineSize() returns other than samplesPerBurst*2";
  }

  const int lines = OutputLineCount();
  const int samples = r.samplesPerBurst;
  const bool strip_map = IsStripMapMode(r.mode.data);
  const std::size_t row_bytes = static_cast<std::size_t>(samples) * sample_size;
  // Blocks of lines of about 8 MB, copied by the kernel or read in as few
  // reads as the file's layout allows and written with one write each, so
  // that neither file is touched through a mapping page by page.
  const int block_lines = static_cast<int>(std::max<std::size_t>(1, (std::size_t(8) << 20) / row_bytes));
  // Taken only where rows pass through memory.
  std::vector<unsigned char> block;
  const std::size_t block_bytes = static_cast<std::size_t>(std::min(block_lines, std::max(lines, 1))) * row_bytes;
  const RAW_ROWS raw(input.tif, path.data, row_bytes);
  for (int i = 0; i < r.outputBurstCount; ++i) {
    const STRING& name = r.imageFileNames[i];
    global_log << INFO << "Writing complex raster file " << BaseName(name.data) << "\n";
    OUTPUT_RASTER raster(name, samples, lines, complex ? MEM_MGR::COMPLEX_INT_16 : MEM_MGR::INT_16);
    r.firstValidColumn.assign(static_cast<std::size_t>(lines), -1);
    r.lastValidColumn.assign(static_cast<std::size_t>(lines), -1);
    const int out = raster.image.GetFileDescriptor();
    for (int l0 = 0; l0 < lines; l0 += block_lines) {
      const int n = std::min(block_lines, lines - l0);
      for (int k = 0; k < n;) {
        // The lines of the block whose source rows follow each other.
        const int source = SourceLine(i, l0 + k);
        int run = 1;
        while (k + run < n && SourceLine(i, l0 + k + run) == source + run) ++run;
        const std::uint64_t at = raster.image.GetHeaderBytes() + static_cast<std::uint64_t>(l0 + k) * row_bytes;
        // Rows whose contents are not looked at need not pass through
        // memory.
        if (!strip_map && raw.Usable() &&
            raw.Copy(static_cast<std::uint32_t>(source), static_cast<std::uint32_t>(run), out, at)) {
          k += run;
          continue;
        }
        if (block.empty()) block.resize(block_bytes);
        unsigned char* rows = block.data() + static_cast<std::size_t>(k) * row_bytes;
        if (!raw.Usable() || !raw.Read(static_cast<std::uint32_t>(source), static_cast<std::uint32_t>(run), rows)) {
          // libtiff reads what the file's layout leaves to it, and tells
          // its own reason where the file does not hold a row.
          for (int m = 0; m < run; ++m) {
            if (TIFFReadScanline(input.tif, rows + static_cast<std::size_t>(m) * row_bytes,
                                 static_cast<std::uint32_t>(source + m), 0) != 1) {
              global_log << WARNING << "Error with TIFFReadScanline(), chunk_idx=" << i << "\n";
              throw "TIFFReadScanline() returned an error state";
            }
          }
        }
        for (int m = 0; strip_map && m < run; ++m) {
          const unsigned char* row = rows + static_cast<std::size_t>(m) * row_bytes;
          const int l = l0 + k + m;
          for (int x = 0; x < samples; ++x) {
            if (NonZero(row + static_cast<std::size_t>(x) * sample_size, sample_size)) {
              r.firstValidColumn[l] = x;
              break;
            }
          }
          for (int x = samples - 1; x >= 0 && r.firstValidColumn[l] >= 0; --x) {
            if (NonZero(row + static_cast<std::size_t>(x) * sample_size, sample_size)) {
              r.lastValidColumn[l] = x;
              break;
            }
          }
        }
        const std::size_t bytes = static_cast<std::size_t>(run) * row_bytes;
        if (WriteFullyAt(out, rows, bytes, static_cast<off_t>(at)) != bytes) {
          global_log << ALARM << "can not write to file " << name.data << "\n";
          throw ERROR_CAN_NOT_WRITE_FILE();
        }
        k += run;
      }
    }
    raster.Complete();
  }
}

void WriteMasks() {
  DATA_REGISTRY& r = *dataRegistry;
  if (std::strcmp(r.mode.data, "WV") == 0) {
    global_log << WARNING
               << "Masking/(in)valids information not availabile for non-TOPS or non-SM modes -> skipping requested "
                  "mask generation\n";
    return;
  }
  const int lines = OutputLineCount();
  const int samples = r.samplesPerBurst;
  const int L = r.linesPerBurst;
  const bool tops = r.IsTops();
  int burst = 0, line_in_burst = 0;
  for (int i = 0; i < r.outputBurstCount; ++i) {
    const STRING& name = r.maskFileNames[i];
    global_log << INFO << "Writing mask file " << BaseName(name.data) << "\n";
    OUTPUT_RASTER mask(name, samples, lines, MEM_MGR::U_INT_8);
    for (int l = 0; l < lines; ++l) {
      int f = -1, t = -1;
      if (!tops) {
        if (!r.write_to_cplx) {
          throw "Writing intelligent stripmask mask not implemented for the conditionwrite_to_cplx == false";
        }
        if (static_cast<std::size_t>(l) < r.firstValidColumn.size()) {
          f = r.firstValidColumn[l];
          t = r.lastValidColumn[l];
        }
      } else {
        int b = burst, k = line_in_burst;
        if (r.separate_bursts) {
          b = i;
          k = l;
        } else if (r.merge_bursts) {
          const int s = r.mergedSourceLines[static_cast<std::size_t>(l)];
          b = s / L;
          k = s % L;
        }
        f = r.firstValidSample.data[static_cast<std::size_t>(b) * L + k];
        t = r.lastValidSample.data[static_cast<std::size_t>(b) * L + k];
        if (line_in_burst == L - 1) {
          line_in_burst = 0;
          ++burst;
        } else {
          ++line_in_burst;
        }
      }
      unsigned char* row = mask.image.LineStart(static_cast<unsigned long>(l));
      std::memset(row, 0, static_cast<std::size_t>(samples));
      if (f == -1 || t == -1) continue;
      // Columns outside the raster are never written.
      const int from = f < 0 ? 0 : f;
      const int to = t >= samples ? samples - 1 : t;
      if (from <= to) std::memset(row + from, 1, static_cast<std::size_t>(to - from + 1));
    }
    mask.Complete();
  }
}
