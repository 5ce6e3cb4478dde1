// fabrosco: the settings of a synthetic raster, from the command line and
// from a configuration file of the same options.
//
//     Settings s;
//     s.cfg = "hills.cfg";
//     readConfig(&s);   // "-s 256 256 16 -h 300 128 128 40 20 30 ..."
//
// A value that is missing or no number, or a hill that cannot be shaped,
// ends the run through perr (exit status 255).
#pragma once

#include <cstddef>
#include <vector>

constexpr int kMaxHills = 98;
// A configuration file is read up to this many bytes.
constexpr size_t kCfgBytes = 32000;

struct Hill {
  double top, xpos, ypos, maxr, minr, dir;
  double a, b, cosd, sind;  // shape factors, direction
};

struct Settings {
  int cols = 128, rows = 128, bpp = 8;
  double base = 0, addx = 0, addy = 0;
  std::vector<Hill> hills;
  int hillsGiven = 0;
  bool dest = false;
  char geocode[17] = "";
  char unit[3] = "";
  double west = 0, north = 0, res_e = 0, res_n = 0;
  double inval = -32767;
  int lsl = 1;
  const char* cfg = nullptr;
};

// Adds a hill; beyond kMaxHills hills are counted but left out.
void addHill(Settings* s, double top, double xpos, double ypos, double maxr, double minr, double dir);
void setDestination(Settings* s, const char* geocode, const char* unit, double west, double north, double res_e,
                    double res_n);
// Reads the options of the file s->cfg into s, reporting its size.
void readConfig(Settings* s);
