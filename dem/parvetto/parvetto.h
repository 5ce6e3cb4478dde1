// parvetto: information, statistics and footer maintenance of raster files.
#pragma once

#include "dem/lib/demtools.h"

#include <cstdint>
#include <string>

// One open raster file with what its header says about the layout.
struct SrfFile {
  const char* name = nullptr;
  int fd = -1;
  RFHEADER h{};      // base type (byte-order mark removed)
  FINFO finfo{};
  int pad = 0;
  int rawType = 0;         // the type word as stored
  bool swappedHeader = false;  // header words stored in the other order than the host's
  int64_t rowBytes = 0;    // stored bytes per row, padding included
  int64_t dataEnd = 0;     // where the footer starts
  int64_t fileSize = 0;
};

// Opens and reads the header; false (nothing open) when the file cannot be
// opened. A file that is no raster file ends the run.
bool openSrf(SrfFile* f, const char* name, bool writable);
void closeSrf(SrfFile* f);

// Reads exactly n bytes at pos; false on a short read.
bool readAt(const SrfFile& f, void* buf, size_t n, int64_t pos);

// The footer (at most 418 bytes from the end of the pixel data) into a
// zeroed record, its unit normalised; the count of bytes read.
int readFooterInfo(const SrfFile& f, RFFOOTER* foot);

// Statistics pass: fills max, min, mean, std and invalid count of the footer
// and prints the report.
void calcStatistics(const SrfFile& f, RFFOOTER* foot, double inval, const char* sign_text);

void showFileInfo(const SrfFile& f, int show_all, int raw_type);
void showFileValues(const SrfFile& f, int size, int col, int row, double inval);
void calcCoverage(const SrfFile& f, double north, double south);

// The setvalue text of v into a 16-character footer field.
void putField(char* field, double v);

// A pixel value of a stored row at a column (depths 8, 16, 32).
double sampleAt(const unsigned char* row, int col, int depth, bool swap);
