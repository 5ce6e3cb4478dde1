// Recognition of a complex image file: a Sun raster file of complex samples
// or a KAVOR complex image file in either byte order, and its sample
// representation.
//
//     InitializeFileDescription("master.slc", configuration);
//     // configuration.file_type:   0 unknown, 1 SUN_RASTER_FORMAT, 2 KAVOR_FORMAT
//     // configuration.sample_type: 0 not supported, 1 COMPLEX<short>,
//     //                            2 COMPLEX<FLOAT_2>
//
// The decision itself is RecogniseFileFormat, which logs and fails with the
// texts it is given, so that each program that recognises its input keeps
// its own log lines and error texts.
#pragma once

#include <cstdint>

// File types and data types of the recognition.
enum { UNKNOWN_FORMAT = 0, SUN_RASTER_FORMAT = 1, KAVOR_FORMAT = 2 };
enum { SAMPLE_NOT_SUPPORTED = 0, SAMPLE_COMPLEX_SHORT = 1, SAMPLE_COMPLEX_FLOAT_2 = 2 };

// 0x59a66a95, the first word of a Sun raster file (big-endian).
const std::uint32_t SUN_RASTER_MAGIC = 0x59a66a95u;
// The word at byte 28 of a KAVOR file whose big-endian bytes are "KVRA".
const std::uint32_t KAVOR_MAGIC = 0x4b565241u;

// The log lines and error texts of one program's recognition. Every line
// is a printf format, logged as one line (the log adds the line end). The
// numbers are passed as 32-bit words; a format chooses "%d" or "%u".
struct FILE_FORMAT_TEXTS {
  int title_level;      // level of the title line
  int level;            // level of the other lines
  const char* title;
  const char* opening;
  const char* srf_step;
  const char* srf_number;       // word at 0, Sun raster magic
  const char* kavor_step;
  const char* kavor_number;     // word at 28, its byte reversal, KAVOR magic
  const char* search_step;
  const char* srf_recognised;
  const char* srf_type;         // raster type
  const char* kavor_recognised;
  const char* kavor_format;     // version, exponent length, mantissa length
  const char* kavor_format_end; // mantissa length; null when kavor_format holds it
  const char* closing;
  int error_level;
  const char* open_failed;      // logged
  const char* open_failed_thrown;
  const char* ambiguous;        // logged
  const char* ambiguous_thrown;
};

// calbrune's texts: title at INFO, the steps at PARAMETER, failures at
// WARNING, thrown as "can not open file" and "data error".
extern const FILE_FORMAT_TEXTS CALBRUNE_FILE_FORMAT_TEXTS;

// Examines the file at path. file_type becomes 0, 1 or 2; data_type is
// set for a recognised file only (1 or 2 by raster type 97 or 92, or by
// the KAVOR version and sample lengths; 0 for any other). A header word
// beyond the end of the file counts as 0, so a short file is unknown, not
// an error. Throws texts.open_failed_thrown (a const char*) when the file
// does not open, leaving both values, and texts.ambiguous_thrown when it
// carries both magics, leaving both values.
void RecogniseFileFormat(const char* path, const FILE_FORMAT_TEXTS& texts, int& file_type,
                         int& data_type);

// Refuses an input image of the recognised file type (1 or 2) that holds
// fewer bytes than its header declares (a Sun raster 32 + 4 x width x
// height, a KAVOR file 4 x (range_samples + 2) x (azimuth_samples + 4)) or
// fewer than the header itself: logs "Attempt to read a file failed: "
// with the path and a "reason: " line at ALARM and throws
// ERROR_CAN_NOT_READ_FILE. What the readers refuse on their own passes:
// a file that does not open, one that is not a regular file (a pipe, a
// device), one of a full header without the type's magic.
void CheckImageFileSize(const char* path, int file_type);

// calbrune's recognition into a configuration with the int fields
// file_type and sample_type.
template <class CONFIGURATION>
void InitializeFileDescription(const char* path, CONFIGURATION& configuration) {
  int file_type = configuration.file_type;
  int data_type = configuration.sample_type;
  RecogniseFileFormat(path, CALBRUNE_FILE_FORMAT_TEXTS, file_type, data_type);
  configuration.file_type = file_type;
  configuration.sample_type = data_type;
}
