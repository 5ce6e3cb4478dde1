// Values of an open DEM-family parameter file for the DEM programs, taken
// into the caller's own storage with its room checked: a number in whatever
// numeric type the writer stored (refused when it does not fit the target),
// a text, a list of texts or numbers, a matrix of numbers.
//
//     PoolKeyReader r(pool, "plitvane/plitvane");
//     char task[64];
//     r.text("r_task_id", task, sizeof task, __LINE__);
//     long depth = 16;
//     r.integer("e_mos_bits_per_pixel", &depth, 8, 32, __LINE__);
//     if (r.failures() > 0) ...   // every failure was reported as it came
//
// A key missing from the file (or any other failure of PoolRead) is reported
// through pprderr; a value of the wrong type, a text longer than its room and
// a list longer than its capacity are reported in the same form with their
// reason. A failed read leaves the target unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class PoolKeyReader {
public:
  PoolKeyReader(int pool, const char* source) : pool_(pool), source_(source) {}

  // Each returns true when the value was taken.
  bool text(const char* key, char* out, size_t room, int line);
  // Any integer type, or a floating value without fraction, in [lo, hi].
  bool integer(const char* key, long* out, long lo, long hi, int line);
  // Any numeric type.
  bool real(const char* key, double* out, int line);
  // A list of texts, each shorter than room, at most capacity of them.
  bool textList(const char* key, std::vector<std::string>* out, size_t capacity, size_t room, int line);
  // A list of integers in [lo, hi], at most capacity of them.
  bool integerList(const char* key, std::vector<long>* out, size_t capacity, long lo, long hi, int line);
  // A matrix of numbers, at most maxRows x maxCols; values row after row.
  bool matrix(const char* key, int* rows, int* cols, std::vector<double>* values, int maxRows, int maxCols,
              int line);

  // Number of keys that could not be taken so far.
  int failures() const { return failures_; }

  struct Read;  // one value read, released with it

private:
  // False, with the failure reported, when the key could not be read.
  bool found(const Read& r, const char* key, int line);
  bool refuse(const char* key, int line, const std::string& why);

  int pool_;
  const char* source_;
  int failures_ = 0;
};
