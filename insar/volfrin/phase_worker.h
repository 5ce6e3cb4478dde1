// Stage B of volfrin: the phase simulation worker and what it shares. The
// main thread builds the cell selection and the scene and grid views once,
// then runs dem2phase_thread on THREADS over the DEM rows of the window:
//
//     PHASE_SHARED shared(state);                 // selection, scene, grid, azimuth span
//     shared.SplitRows(workers);
//     DEM2PHASE_ARG prototype;
//     prototype.shared = &shared;
//     THREADS<DEM2PHASE_ARG> pool(dem2phase_thread, URANGE<unsigned int>(0, workers), prototype, workers);
//     pool.Run();
//
// A worker visits the cells of its rows, left to right: a cell (DEM
// columns k-1, k, rows r, r+1) is simulated when one of its corners lies in
// a block quadrilateral of the DEM window (within the one-per-cent area
// tolerance) and its first corner's master solution lies within 1000
// samples and lines of the master scene. In dual pass a grid point's
// solution depends only on the point (every solve starts at the scene's
// first time): each is solved once for the cells around it. In single pass
// the slave solutions follow the cells' corner order 1, 3, 0, 2, since the
// bistatic delays carry from corner to corner, from each row's start on.
// A sample that the tolerances of two cells claim goes to the cell of the
// lower rank (CellRank), so workers may take rows in any order. The
// selection and the solutions of a row are kept for the window's width
// only, so a worker's memory does not grow with the scene.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "base/frame/threads.h"
#include "insar/volfrin/common/radar_solution.h"
#include "insar/volfrin/simulation_state.h"

// One triangle of a block quadrilateral, with the DEM box that holds every
// point its tolerance admits.
struct BLOCK_TRIANGLE {
  double x[3], y[3];
  double area;
  int first_column, last_column, first_row, last_row;
};

// The corners of the simulation area: grid points that lie in a triangle
// (corner 1, 2, 3) or (corner 1, 3, 4) of any block, by the same test as
// PointInSimulationArea, marked row by row.
class CELL_SELECTION {
public:
  explicit CELL_SELECTION(const SIMULATION_STATE& state);
  // flags[x - first] = 1 for every grid point (x, row), first <= x <= last,
  // in the area; the others are left as they are.
  void MarkRow(int row, int first, int last, unsigned char* flags) const;

  std::vector<BLOCK_TRIANGLE> triangles;
};

// Whether the point (DEM column, row) lies in the simulation area, tested
// against every block in order, as the cells' corners are defined.
bool PointInSimulationArea(const SIMULATION_STATE& state, double column, double row);

// The rank of cell (DEM columns k-1, k, rows r, r+1) in the order one
// worker visits the cells: rows first, then columns; the lower of two
// cells keeps a sample both claim.
std::uint32_t CellRank(const SIMULATION_STATE& state, int k, int r);

// The rows of consecutive parts, handed out one at a time: a worker takes
// the next row of its own part and, once that is done, the far half of the
// rows left in the part with the most of them. A worker that the machine
// holds back is relieved by the others, and a worker's rows still come in
// long runs, so that its grid points are mostly solved once.
class ROW_DEALER {
public:
  void Deal(const std::vector<URANGE<unsigned int> >& parts);
  // The next row of the worker of part `part`, or -1 when every row is
  // taken.
  int Next(unsigned int part);

private:
  struct SPAN {
    long next, end;
  };
  std::mutex mutex_;
  std::vector<SPAN> spans_;
};

// What the workers share, read-only while they run but for the dealer.
struct PHASE_SHARED {
  explicit PHASE_SHARED(SIMULATION_STATE& state);
  SIMULATION_STATE& state;
  CELL_SELECTION selection;
  RADAR_SCENE scene;
  RADAR_GRID grid;
  double azimuth_span = 0;  // s, single pass only
  // The DEM rows of each worker when they are split by work (SplitRows);
  // empty: the worker's range is its rows.
  std::vector<URANGE<unsigned int> > parts;
  ROW_DEALER dealer;  // the rows of the parts

  // Splits the window's rows into `count` consecutive parts of about equal
  // numbers of cells in the simulation area (a scene lies skewed across
  // its DEM, so equal numbers of rows would not share the work evenly;
  // `count` threads count them), and deals them. A single part takes every
  // row and fills without the claim words.
  void SplitRows(unsigned int count);
};

struct DEM2PHASE_ARG : THREAD_ARGUMENT {
  PHASE_SHARED* shared = nullptr;
  // The cell test and every solve in their direct forms (each corner tested
  // against every block, each cell's four corners solved anew), for the
  // tests that hold the fast forms against them.
  bool direct = false;
  // Counts of the worker's rows.
  long cells = 0;          // cells in the simulation area
  long cells_solved = 0;   // of these, near enough to the scene to be filled
  long zero_doppler_solves = 0;
  // With timed, the seconds of the cell test, the solves and the fills.
  bool timed = false;
  double seconds[3] = {0, 0, 0};
};

// The worker: the cells of its DEM rows (range: first row, row count; or,
// with parts, the rows the dealer gives the worker of the part of that
// number).
void dem2phase_thread(DEM2PHASE_ARG* arg);

// Stage B: the workers over the DEM rows of the window, get_parallel_count
// of them (at most one per row), each on its part of the rows and then on
// those it takes from others. The grids are those of one worker whatever
// the count and the order: a contested sample goes to the lowest cell
// rank, and single pass starts its solutions anew at each row. Without
// the state's claim image (or with more cells than ranks) one worker runs.
// A worker's failure ends the step with "error in thread execution" (or,
// with one worker, the failure itself).
void run_phase_calculation(SIMULATION_STATE& state);
