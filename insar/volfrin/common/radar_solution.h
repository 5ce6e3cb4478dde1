// RADAR_SOLUTION: the per-thread solver of the DEM-to-phase simulation. A
// DEM cell's four corners are placed in its vertices with their master
// zero-Doppler solutions; SolveVertex adds each corner's slave solution
// (zero Doppler, or the single-pass solution of BISTATIC_B), its master
// and slave image positions and its phase; FillGrid then paints the cell,
// as two triangles in the master's image geometry, into the shared grid.
//
//     RADAR_SOLUTION solution(wavelengths, scene, grid);
//     solution.vertices[k] = ...;                    // point, height, master solution
//     solution.SolveVertex(k, bistatic);             // for k = 1, 3, 0, 2
//     solution.FillGrid();
//
// Cells overlap (layover, the tolerance at the triangles' edges). With the
// grid's claim rows, a contested sample belongs to the cell of the lowest
// rank, whatever order the threads reach the cells in: a cell takes a
// sample that is free or held by a higher rank, and holds it locked while
// it writes the values, so that values of two cells never mix. Ranks that
// grow in the order the cells are filled give what the first claim gives.
// Without claim rows the first cell to claim a sample's mask byte keeps it.
// The scene and the grid are only read or written at claimed samples;
// everything else belongs to the object's thread.
#pragma once

#include <cstdint>

#include "insar/volfrin/common/bistatic.h"

// What the solution reads of the two scenes ([0] master, [1] slave).
struct RADAR_SCENE {
  const GENERAL_ORBIT<double, VECTOR_3D<double> >* master_orbit = nullptr;
  const GENERAL_ORBIT<double, VECTOR_3D<double> >* slave_orbit = nullptr;
  double first_az_time[2] = {0, 0};             // s
  double first_rg_time[2] = {0, 0};             // two-way s
  double prf[2] = {0, 0};                       // Hz
  double range_sampling_frequency[2] = {0, 0};  // Hz
  const ARRAY<double>* correction = nullptr;    // single pass: the azimuth-shift polynomial
  double correction_fast_time_reference = 0;
};

// The shared output grid: rows of the simulation grid's mask and phase,
// and of the subsampled position, earth and height matrices (null rows:
// not requested). Element [row][column]; subsampled element [i][j] lies on
// grid sample (j * column factor, i * row factor).
struct RADAR_GRID {
  void** mask_rows = nullptr;  // unsigned char, 0 = not yet filled
  // std::uint32_t, 0 or the rank + 1 of the cell holding the sample (bit
  // 31 while it writes); null: the first claim of the mask keeps a sample.
  void** claim_rows = nullptr;
  void** phase_rows = nullptr;  // float
  int width = 0;                // samples of the simulation grid
  int height = 0;               // lines
  void** rg_position_rows = nullptr;  // double
  void** az_position_rows = nullptr;
  int coreg_samples = 0, coreg_lines = 0;
  int shift_sub_rg = 1, shift_sub_az = 1;
  void** x_earth_rows = nullptr;  // double
  void** y_earth_rows = nullptr;
  void** z_earth_rows = nullptr;
  void** radar_dem_rows = nullptr;  // float
  int earth_samples = 0, earth_lines = 0;
  int earth_sub_x = 1, earth_sub_y = 1;
};

// One DEM grid point with its radar solution.
struct DEM_VERTEX {
  double x = 0, y = 0, z = 0;  // m, earth-centred after the datum shift
  double master_rg_pixel = 0;  // fractional sample of the master image
  double master_az_line = 0;
  double phase = 0;            // rad, -4 pi (master range / master wavelength - slave range / slave wavelength)
  double slave_rg_pixel = 0;   // only with position outputs
  double slave_az_line = 0;
  double range_time = 0;       // two-way master range time (s)
  VECTOR_TRIPLE master;        // master range and zero-Doppler time
  float height = 0;            // m, the DEM's, correction included

  // Master image position from master; phase = -2 pi p.
  void SetMasterPosition(const RADAR_SCENE& scene, const double* p);
  // Slave image position of the (range, time) pair.
  void SetSlavePosition(const RADAR_SCENE& scene, const double* range_time_pair);
};

double MinOfFour(const double* a, const double* b, const double* c, const double* d);
double MaxOfFour(const double* a, const double* b, const double* c, const double* d);

// The zero-Doppler time of the point on the orbit from t_start on, into
// solution (time, range); true when found. A solve that runs out of steps
// gives its last value (with the orbit's WARN line); one that the orbit
// model gives up on is logged at WARN and gives NaNs: the point is then
// left out of the simulation.
bool SolveZeroDoppler(const GENERAL_ORBIT<double, VECTOR_3D<double> >& orbit, const double point[3],
                      double t_start, VECTOR_TRIPLE& solution);

class RADAR_SOLUTION {
public:
  int triangle_a[3] = {0, 1, 2};
  int triangle_b[3] = {1, 2, 3};
  ARRAY<double> delay_excess;  // warm start of the single-pass solution
  double azimuth_span = 0;     // s, set before the first single-pass vertex
  const double* wavelengths;   // master, slave (m)
  VECTOR_TRIPLE slave;
  BISTATIC_B bistatic;
  DEM_VERTEX* vertex_pointers[4];
  DEM_VERTEX vertices[4];
  int bounding_box[4] = {0, 0, 0, 0};  // first and last sample, first and last line of the last fill
  // The cell's rank for the claim rows: of two cells that claim a sample,
  // the lower keeps it. At most kMaxRank.
  std::uint32_t rank = 0;
  static const std::uint32_t kMaxRank = 0x7ffffffe;

  RADAR_SOLUTION(const double* wavelengths, const RADAR_SCENE& scene, const RADAR_GRID& grid);
  RADAR_SOLUTION(const RADAR_SOLUTION&) = delete;
  RADAR_SOLUTION& operator=(const RADAR_SOLUTION&) = delete;

  // Slave solution, positions and phase of vertex k, whose point and
  // master solution are set.
  void SolveVertex(int vertex, bool bistatic_pair) { SolvePoint(*vertex_pointers[vertex], bistatic_pair); }
  // The same for any vertex record.
  void SolvePoint(DEM_VERTEX& vertex, bool bistatic_pair);

  // Paints the cell of the four vertices into the grid: every unclaimed
  // sample of the cell's box (floor and ceil of its corners, clipped to the
  // grid) that lies in triangle A (0, 1, 2), else in triangle B (1, 2, 3),
  // within the one-per-cent area tolerance, is claimed and receives the
  // values of the triangle's plane. A cell with a corner that has no
  // solution (NaN) paints nothing.
  void FillGrid();

  // Whether sample (column, line) lies in the triangle of the current
  // vertices; a triangle of less than 1e-5 square samples logs WARN
  // "RADAR_SOLUTION::IsInside : Not triangle, only line" and holds nothing.
  bool IsInside(int column, int line, const int triangle[3]) const;
  // Area of the triangle of vertices a and b with the point (sample, line).
  double TriangleArea(int a, int b, double sample, double line) const;

  const RADAR_SCENE& scene;
  const RADAR_GRID& grid;
  BISTATIC_GEOMETRY bistatic_geometry;

private:
  // A sample claimed by FillGrid and the triangle it lies in.
  struct CLAIM {
    int row, column;
    const int* triangle;
  };
  static const int kClaims = 64;
  // Takes the claim word of a sample for the cell (locked), or false when
  // a lower rank holds it. Waiting on a higher rank that is writing the
  // sample, it paints its own claims first, so no thread waits on it.
  bool Claim(std::uint32_t& word, CLAIM* claims, int& count);
  // Writes the values of the claimed samples and releases their claim
  // words; count becomes 0.
  void Paint(const CLAIM* claims, int& count);
};
