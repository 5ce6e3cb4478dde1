// hebrisk: the first mosaicking step. Each 8-bit height error map of a
// mosaicking task becomes a 16-bit map whose errors rise smoothly towards the
// borders of the valid data, so that a mosaic weighted by height error fades
// each source out at its edges instead of cutting it off.
#pragma once

#include <string>
#include <vector>

// Lists of the parameter file: at most this many inputs, names shorter than
// kHebroNameRoom, source identifiers shorter than kHebroSourceRoom.
constexpr int kHebroMaxInputs = 512;
constexpr size_t kHebroNameRoom = 256;
constexpr size_t kHebroSourceRoom = 64;

// The run's settings and lists, from the command line and the parameter file.
struct Hebrisk {
  char task_id[64] = "";
  char task_specifier[64] = "";
  char block_id[64] = "";
  char working_dir_path[260] = "";  // room for norm_path's slash
  long ql_factor = 1;
  long border_rolloff = 351;
  int size = 1;  // value window side
  int nr = -1, nrmin = -1, nrmax = -1;
  int nr_of_input_files = 0;
  std::vector<std::string> geo_hem_names, mos_hemc_names, mos_hemu_names, source_ids;
};

// The three validity windows and the value window of the border treatment.
struct BorderWindows {
  int sizeb, halfb, ianzb;
  double ranzb;
  int sizem, halfm, ianzm;
  double ranzm;
  int sizes, halfs, ianzs;
  double ranzs;
  int size, half, ianz;
};

// Value of output pixels without data; 16 bits per output pixel.
constexpr float kHebroOutInval = 32555.0f;

// Window sides from the roll-off R (R, R / 5, R / 25, each at least 5 and
// odd) and the value window side.
BorderWindows borderWindows(long rolloff, int valueSide);

// Reads the parameter file into h; -1 when a key failed (each reported).
int hebro_ppin(const char* path, Hebrisk* h);
// Tests every input; 0 when all passed, -1 otherwise (each failure reported).
int hebro_check(Hebrisk* h);
// Border treatment of input i of h (geo_hem_names into mos_hemu_names);
// returns 0, every failure ends the program through perr.
int hebro_border(const Hebrisk& h, int i, const BorderWindows& w);
// The same on named files: the kernel of hebro_border. lsl above 0 prints
// progress and statistics.
int hebroBorderFile(const char* in, const char* out, const BorderWindows& w, int lsl);
