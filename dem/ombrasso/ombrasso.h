// ombrasso: the difference of two rasters over a common output frame.
#pragma once

#include "dem/lib/demtools.h"

#include <cstdint>
#include <string>
#include <vector>

enum FrameMode { SAME_CORNER, KEEP_FIRST, UNIFY, CLIP };

struct Params {
  FrameMode mode = CLIP;
  int absolute = 0;
  int inval_given = 0;
  double inval1 = 0, inval2 = 0;
  double out_inval = -32767;
  double offset = 0;
  int formula = 0;
  double s = 1, a = 1, b = 1;
  int float_out = 0;
  int no_output = 0;
  int bigendian = 0;
  int lsl = 1;
  int lfl = 0;
  std::string log_file = "ombrasso.log";
};

// One input as read from its header and footer.
struct Input {
  const char* name = nullptr;
  int fd = -1;
  int width = 0, height = 0, depth = 0, type = 0, maplen = 0;
  bool swap = false;
  int64_t rowBytes = 0;
  int64_t footerLength = 0;
  RFFOOTER footer{};
  bool hasFooter = false;
  double ul_e = 0, ul_n = 0, lr_e = 0, lr_n = 0, res_e = 0, res_n = 0;
  char geocode[13] = "";
  char unit[3] = "";
};

// Where an input lies in the output along one axis: output index of its first
// value, first input index read and the count of values.
struct Span {
  int out = 0, in = 0, count = 0;
};

struct Frame {
  int n = 0, m = 0;  // columns (without padding) and rows
  int columns = 0;   // with the padding column of an odd width
  double ul_e = 0, ul_n = 0, lr_e = 0, lr_n = 0;
  Span col[2], row[2];
};

// Texts for the screen (standard output, when lsl > 0) and for the log file
// (appended, when lfl > 0).
void report(const Params& p, const std::string& screen, const std::string& log);
void report(const Params& p, const std::string& text);
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The row loop with the pixel rule, the footer and the difference report;
// returns the exit code (0, or 2 without any valid pixel pair).
int computeDifference(const Params& p, Input in[2], const Frame& fr, int outFd);
