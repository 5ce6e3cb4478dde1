/*
 * Decides what a complex image file is from a few header words, then checks that the file is as
 * long as its header says. RecogniseFileFormat logs each step with the caller's texts and yields a
 * file type and a sample type; CheckImageFileSize takes that file type and refuses a truncated
 * image. Both read single words through INPUT_FILE, whose descriptor closes when it leaves scope,
 * on a throw too. Sun raster words are read as big-endian, while KAVOR words are read in host
 * order and reversed when the magic matches only after reversal.
 */
#include "insar/calbrune/file_description.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/calbrune/file_io.h"

// Filled by position, so the entries must stay in the field order of FILE_FORMAT_TEXTS. The KAVOR
// format line is split in two: the text with the version and exponent is kavor_format and the
// mantissa text is kavor_format_end. The two adjacent literals without a comma form the one
// ambiguity message.
const FILE_FORMAT_TEXTS CALBRUNE_FILE_FORMAT_TEXTS = {
    INFO,
    PARAMETER,
    "- Initialize file type Description",
    "\t1. File opening",
    "\t2. Get the magic number as if it was SRF (Only System Endian Handled)",
    "\t   - srf number read   : %d (srf magic number is %d)",
    "\t3. Get the magic number as if it was KAVOR (Both Endians Handled)",
    "\t   - kavor number read : %u (swapped version is %u, kavor magic number is %u)",
    "\t4. Search the data type",
    "\t   - file recognized as SUN_RASTER_FORMAT ",
    "\t   - srf type of value : %d",
    "\t   - file recognized as KAVOR_FORMAT ",
    "\t   - kavor format : version %u (for version 2: exponent length %u;",
    "\t                    mantissa length %u)",
    "\t5. Close file",
    WARNING,
    "Cannot open file to evaluate format in InitializeFileDescription. ",
    "can not open file",
    "Cannot distinguish whether the input is SUN RASTER FORMAT or KAVOR format. "
    "InitializeFileDescription. ",
    "data error",
};

namespace {

// Header words of the examined file; a word the file ends before reads
// as 0.
class INPUT_FILE {
public:
  // O_CLOEXEC keeps the descriptor out of programs started by exec. A failed open stores -1, which
  // the owner does not close.
  explicit INPUT_FILE(const char* path) : file_(open(path, O_RDONLY | O_CLOEXEC)) {}
  bool IsOpen() const { return file_.get() >= 0; }
  int Descriptor() const { return file_.get(); }

  // Assembled byte by byte, so the result does not depend on the host: bytes 59 a6 6a 95 give
  // 0x59a66a95 on any machine.
  std::uint32_t BigEndian(off_t offset) const {
    unsigned char b[4];
    Read(offset, b);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
  }
  // Keeps the bytes as the host would load them. On a little-endian host the bytes "KVRA" read as
  // 0x4152564b, and it is their reversal that equals KAVOR_MAGIC.
  std::uint32_t HostOrder(off_t offset) const {
    unsigned char b[4];
    Read(offset, b);
    std::uint32_t word;
    std::memcpy(&word, b, 4);
    return word;
  }

private:
  // All four bytes are cleared on failure, since a read cut short may have filled some of them and
  // the callers' buffers start uninitialised.
  void Read(off_t offset, unsigned char bytes[4]) const {
    if (!ReadAt(file_.get(), bytes, 4, offset)) std::memset(bytes, 0, 4);
  }

  FILE_DESCRIPTOR file_;
};

// The text goes in as an argument of "%s", so a percent sign in it is printed and not taken as a
// conversion.
void Line(int level, const char* text) { global_log.Message(level, "%s", text); }

// Below version 2 the lengths are ignored and the samples are shorts. From version 2 on the pair
// decides: 0 and 15 bits mean shorts, 5 and 10 mean FLOAT_2, and any other pair is not supported.
int KavorDataType(std::uint32_t version, std::uint32_t exponent, std::uint32_t mantissa) {
  if (version < 2) return SAMPLE_COMPLEX_SHORT;
  if (exponent == 0 && mantissa == 15) return SAMPLE_COMPLEX_SHORT;
  if (exponent == 5 && mantissa == 10) return SAMPLE_COMPLEX_FLOAT_2;
  return SAMPLE_NOT_SUPPORTED;
}

}  // namespace

// The formats are the caller's texts, each checked by its author for the
// arguments passed here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

void RecogniseFileFormat(const char* path, const FILE_FORMAT_TEXTS& texts, int& file_type,
                         int& data_type) {
  // Logged before the open, so a file that cannot be opened still leaves its title in the log.
  Line(texts.title_level, texts.title);
  Line(texts.level, texts.opening);
  INPUT_FILE file(path);
  if (!file.IsOpen()) {
    Line(texts.error_level, texts.open_failed);
    throw texts.open_failed_thrown;
  }

  Line(texts.level, texts.srf_step);
  const std::uint32_t srf_word = file.BigEndian(0);
  global_log.Message(texts.level, texts.srf_number, srf_word, SUN_RASTER_MAGIC);

  Line(texts.level, texts.kavor_step);
  const std::uint32_t kavor_word = file.HostOrder(28);
  // Word and reversal are both compared, which accepts a file of either byte order without knowing
  // the host's. Both are logged before the decision, so the log explains a rejected file.
  const std::uint32_t kavor_swapped = __builtin_bswap32(kavor_word);
  global_log.Message(texts.level, texts.kavor_number, kavor_word, kavor_swapped, KAVOR_MAGIC);
  const bool kavor = kavor_word == KAVOR_MAGIC || kavor_swapped == KAVOR_MAGIC;

  Line(texts.level, texts.search_step);
  // The magics lie at different offsets, 0 and 28, so one file can carry both. That case must
  // throw before file_type is assigned, as the caller's values are to survive it.
  if (srf_word == SUN_RASTER_MAGIC) {
    if (kavor) {
      Line(texts.error_level, texts.ambiguous);
      throw texts.ambiguous_thrown;
    }
    Line(texts.level, texts.srf_recognised);
    file_type = SUN_RASTER_FORMAT;
    const std::uint32_t raster_type = file.BigEndian(20);
    global_log.Message(texts.level, texts.srf_type, raster_type);
    data_type = raster_type == 97   ? SAMPLE_COMPLEX_SHORT
                : raster_type == 92 ? SAMPLE_COMPLEX_FLOAT_2
                                    : SAMPLE_NOT_SUPPORTED;
  } else if (kavor) {
    Line(texts.level, texts.kavor_recognised);
    file_type = KAVOR_FORMAT;
    std::uint32_t version = file.HostOrder(32);
    std::uint32_t exponent = file.HostOrder(52);
    std::uint32_t mantissa = file.HostOrder(56);
    // A magic that matched only when reversed means the other header words are in that order too.
    // A version 2 then arrives as 0x02000000 and becomes 2; without this step it would count as a
    // later version.
    if (kavor_word != KAVOR_MAGIC) {
      version = __builtin_bswap32(version);
      exponent = __builtin_bswap32(exponent);
      mantissa = __builtin_bswap32(mantissa);
    }
    data_type = KavorDataType(version, exponent, mantissa);
    // All three numbers are passed whatever the format uses; printf ignores surplus arguments, so
    // a format with two conversions is fine and the mantissa follows on the next line.
    global_log.Message(texts.level, texts.kavor_format, version, exponent, mantissa);
    if (texts.kavor_format_end != nullptr) global_log.Message(texts.level, texts.kavor_format_end, mantissa);
  } else {
    // data_type keeps the caller's value here, so it means something only beside a recognised
    // file_type.
    file_type = UNKNOWN_FORMAT;
  }
  Line(texts.level, texts.closing);
}

#pragma GCC diagnostic pop

namespace {

[[noreturn]] void RefuseSize(const char* path, const std::string& reason) {
  global_log.Message(ALARM, "Attempt to read a file failed: %s", path);
  global_log.Message(ALARM, "reason: %s", reason.c_str());
  throw ERROR_CAN_NOT_READ_FILE();
}

// cells x 4 + extra bytes, or false when that exceeds 64 bits.
bool Bytes(unsigned long long a, unsigned long long b, unsigned long long extra, unsigned long long& bytes) {
  // The steps run left to right and stop at the first overflow, leaving a wrapped value in bytes,
  // which is meaningful only on true. For 2 x 3 cells and 32 extra: 6, 24, 56.
  return !__builtin_mul_overflow(a, b, &bytes) && !__builtin_mul_overflow(bytes, 4ULL, &bytes) &&
         !__builtin_add_overflow(bytes, extra, &bytes);
}

}  // namespace

void CheckImageFileSize(const char* path, int file_type) {
  if (file_type != SUN_RASTER_FORMAT && file_type != KAVOR_FORMAT) return;
  // A pipe is not opened: the open would wait for its writer.
  struct stat info;
  // Checked by path before the open and again by fstat after it, as the path may name another file
  // by then. The size used is that of the file actually read.
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return;
  INPUT_FILE file(path);
  if (!file.IsOpen() || fstat(file.Descriptor(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  const unsigned long long size = static_cast<unsigned long long>(info.st_size);
  const bool kavor = file_type == KAVOR_FORMAT;
  const char* const type = kavor ? "KAVOR" : "Sun raster";
  // Both headers are read as far as byte 32: the KAVOR magic at 28, the
  // Sun raster words up to the raster type at 20.
  if (size < 32)
    RefuseSize(path, "it holds " + std::to_string(size) + " bytes, less than a " + type + " header");
  unsigned long long width, height, declared;
  bool fits;
  if (kavor) {
    const std::uint32_t word = file.HostOrder(28);
    const bool host = word == KAVOR_MAGIC;
    if (!host && __builtin_bswap32(word) != KAVOR_MAGIC) return;
    // Both dimensions follow the byte order of the magic. They are widened to 64 bits, so adding
    // the annotation cells cannot wrap: 100 x 50 samples declare 102 x 54 x 4 = 22032 bytes.
    width = host ? file.HostOrder(8) : __builtin_bswap32(file.HostOrder(8));
    height = host ? file.HostOrder(12) : __builtin_bswap32(file.HostOrder(12));
    // Four header lines and two annotation cells per line.
    fits = Bytes(width + 2, height + 4, 0, declared);
  } else {
    if (file.BigEndian(0) != SUN_RASTER_MAGIC) return;
    width = file.BigEndian(4);
    height = file.BigEndian(8);
    // The 32 extra bytes are the header: 100 x 50 samples declare 20032 bytes.
    fits = Bytes(width, height, 32, declared);
  }
  // Surplus bytes at the end are accepted. A declared size beyond 64 bits is refused whatever the
  // file holds.
  if (fits && size >= declared) return;
  const std::string samples = std::to_string(width) + " x " + std::to_string(height) + " samples";
  RefuseSize(path, "it holds " + std::to_string(size) + " bytes, its " + type + " header declares " +
                       (fits ? std::to_string(declared) : std::string("more than 2^64")) + " for " + samples);
}
