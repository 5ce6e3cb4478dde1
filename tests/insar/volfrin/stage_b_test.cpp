// Stages B and C of volfrin in the test process: the fast cell selection
// and the shared solutions against their direct forms, the triangle fill
// and its claim, the single-pass solution, and the output files.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/frame/threads.h"
#include "base/types/errors.h"
#include "insar/volfrin/common/scratch_image.h"
#include "insar/volfrin/output_files.h"
#include "insar/volfrin/phase_worker.h"
#include "volfrin_test_support.h"

namespace {

const double kSpeedOfLight = 299792458.0;

// PARALLEL for the life of the object.
class WORKERS {
public:
  explicit WORKERS(int n) { setenv("PARALLEL", std::to_string(n).c_str(), 1); }
  ~WORKERS() { unsetenv("PARALLEL"); }
};

// The bytes of every grid of the state.
std::vector<std::string> Grids(const SIMULATION_STATE& s) {
  std::vector<std::string> grids;
  for (const MEM_MGR* image : {&s.simulation_mask, &s.simulated_phase.image, &s.rg_position, &s.az_position,
                               &s.x_earth, &s.y_earth, &s.z_earth, &s.radar_dem})
    grids.emplace_back(static_cast<const char*>(image->GetData()), image->GetLength());
  return grids;
}

void ClearGrids(SIMULATION_STATE& s) {
  for (MEM_MGR* image : {&s.simulation_mask, &s.cell_claims, &s.simulated_phase.image, &s.rg_position,
                         &s.az_position, &s.x_earth, &s.y_earth, &s.z_earth, &s.radar_dem})
    std::memset(image->GetData(), 0, image->GetLength());
}

struct COUNTS {
  long cells = 0, cells_solved = 0, solves = 0;
};

COUNTS RunWorkers(SIMULATION_STATE& s, bool direct) {
  PHASE_SHARED shared(s);
  DEM2PHASE_ARG prototype;
  prototype.shared = &shared;
  prototype.direct = direct;
  THREADS<DEM2PHASE_ARG> pool(dem2phase_thread,
                              URANGE<unsigned int>(static_cast<unsigned int>(s.dem_y_min),
                                                   static_cast<unsigned int>(s.dem_y_max - s.dem_y_min)),
                              prototype);
  pool.Run();
  COUNTS c;
  for (int i = 0; i < pool.GetCount(); ++i) {
    c.cells += pool.GetArgument(i).cells;
    c.cells_solved += pool.GetArgument(i).cells_solved;
    c.solves += pool.GetArgument(i).zero_doppler_solves;
  }
  return c;
}

class FastForms : public ::testing::TestWithParam<const char*> {};

TEST_P(FastForms, SelectAndSolveAsTheDirectForms) {
  STAGE_A_RUN run;
  run.scene.samples = 240;
  run.scene.lines = 160;
  run.scene.observation_mode = GetParam();
  RequestAllVolfrinOutputs(run.scene);
  run.Start();
  FpTraps traps;
  RunStageA(run.state, run.controller, run.pools);
  SIMULATION_STATE& s = run.state;

  // Every grid point of the window, marked row by row against the test of
  // each point against every block.
  const CELL_SELECTION selection(s);
  std::vector<unsigned char> flags(static_cast<size_t>(s.dem_x_max - s.dem_x_min + 1));
  long inside = 0;
  for (int row = s.dem_y_min; row <= s.dem_y_max; ++row) {
    std::fill(flags.begin(), flags.end(), 0);
    selection.MarkRow(row, s.dem_x_min, s.dem_x_max, flags.data());
    for (int x = s.dem_x_min; x <= s.dem_x_max; ++x) {
      ASSERT_EQ(flags[x - s.dem_x_min] != 0, PointInSimulationArea(s, x, row)) << x << ", " << row;
      inside += flags[x - s.dem_x_min];
    }
  }
  EXPECT_GT(inside, 1000);

  // One worker each way: the same cells, the same bytes in every grid.
  WORKERS one(1);
  const COUNTS fast = RunWorkers(s, false);
  const std::vector<std::string> fast_grids = Grids(s);
  ClearGrids(s);
  const COUNTS direct = RunWorkers(s, true);
  EXPECT_EQ(fast.cells, direct.cells);
  EXPECT_EQ(fast.cells_solved, direct.cells_solved);
  EXPECT_GT(fast.cells_solved, 1000);
  // Direct: one master solve per cell tested, seven more per cell solved.
  EXPECT_EQ(direct.solves, direct.cells + 7 * direct.cells_solved);
  if (std::string(GetParam()) == "dual_pass") {
    // About one master and one slave solve per grid point.
    EXPECT_LT(fast.solves, direct.solves / 3);
  } else {
    // Master solves shared, the four slave solves of every cell its own.
    EXPECT_GE(fast.solves, 4 * fast.cells_solved);
    EXPECT_LT(fast.solves, direct.solves);
  }
  const std::vector<std::string> direct_grids = Grids(s);
  const char* names[] = {"mask", "phase", "rg", "az", "x", "y", "z", "h"};
  for (size_t k = 0; k < direct_grids.size(); ++k) EXPECT_TRUE(fast_grids[k] == direct_grids[k]) << names[k];
}

INSTANTIATE_TEST_SUITE_P(Modes, FastForms, ::testing::Values("dual_pass", "single_pass"));

// A rerun at the same number of workers writes the same grids: a sample
// that two cells' tolerances claim goes to the same cell every time, and
// each worker's rows (and, in single pass, the solutions it carries from
// cell to cell) are fixed by the split, not by how the workers are
// scheduled.
TEST(PhaseWorkers, FourWorkersWriteTheSameGridsOnEveryRun) {
  STAGE_A_RUN run;
  run.scene.samples = 400;
  run.scene.lines = 300;
  RequestAllVolfrinOutputs(run.scene);
  run.Start();
  RunStageA(run.state, run.controller, run.pools);
  SIMULATION_STATE& s = run.state;
  WORKERS four(4);
  std::vector<std::string> first;
  for (int repeat = 0; repeat < 6; ++repeat) {
    SCOPED_TRACE(repeat);
    run_phase_calculation(s);
    const std::vector<std::string> grids = Grids(s);
    ClearGrids(s);
    if (repeat == 0) {
      first = grids;
      continue;
    }
    for (size_t k = 0; k < grids.size(); ++k) EXPECT_TRUE(grids[k] == first[k]) << "grid " << k;
  }
}

// The one-worker order written out, as the program ran it before the rows
// were dealt: cells row by row, each corner solved anew (single pass warm
// starts every solve from the one before, across rows too), and a sample
// to the first cell whose triangle holds it, by the fill's first claim of
// the mask. Also counts the contested samples: those that the tolerances
// of two cells or more hold.
struct ONE_WORKER_ORDER {
  std::vector<std::string> grids;
  long contested = 0;
};

ONE_WORKER_ORDER RunOneWorkerOrder(SIMULATION_STATE& s) {
  const PHASE_SHARED shared(s);
  RADAR_GRID first_claim = shared.grid;
  first_claim.claim_rows = nullptr;
  const double wavelengths[2] = {kSpeedOfLight / s.radar_frequency[0], kSpeedOfLight / s.radar_frequency[1]};
  RADAR_SOLUTION solution(wavelengths, shared.scene, first_claim);
  solution.azimuth_span = shared.azimuth_span;
  const bool bistatic = s.observation.code == 1;
  const bool positions = first_claim.rg_position_rows != nullptr;
  std::vector<unsigned char> holders(static_cast<size_t>(s.nr_samples_simulation) * s.nr_lines_simulation);
  for (int r = s.dem_y_min; r < s.dem_y_max; ++r)
    for (int k = s.dem_x_min + 1; k <= s.dem_x_max; ++k) {
      const int columns[4] = {k - 1, k, k - 1, k}, rows[4] = {r, r, r + 1, r + 1};
      bool inside = false;
      for (int c = 0; c < 4 && !inside; ++c) inside = PointInSimulationArea(s, columns[c], rows[c]);
      if (!inside) continue;
      auto locate = [&](int v) {
        DEM_VERTEX& vertex = solution.vertices[v];
        Get_XYZ_From_Local_DEM(s.dem, s.dem_projection, columns[v], rows[v], &vertex.x, &vertex.y, &vertex.z,
                               &vertex.height);
        const double point[3] = {vertex.x, vertex.y, vertex.z};
        SolveZeroDoppler(s.master_orbit, point, s.first_az_time[0], vertex.master);
        vertex.range_time = 2 * vertex.master.range / kSpeedOfLight;
      };
      locate(0);
      // Within 1000 samples and lines of the master scene.
      const double t = solution.vertices[0].master.time, rt = solution.vertices[0].range_time;
      if (!(s.first_rg_time[0] - 1000 * s.rg_time_spacing <= rt && rt <= s.rg_stop_time[0] + 1000 * s.rg_time_spacing &&
            s.first_az_time[0] - 1000 * s.az_time_spacing <= t && t <= s.az_stop_time[0] + 1000 * s.az_time_spacing))
        continue;
      for (int v : {1, 3, 2}) locate(v);
      for (int v : {1, 3, 0, 2}) solution.SolveVertex(v, bistatic);
      bool finite = true;
      for (const DEM_VERTEX& v : solution.vertices)
        finite = finite && std::isfinite(v.master_rg_pixel) && std::isfinite(v.master_az_line) &&
                 std::isfinite(v.phase) && (!positions || (std::isfinite(v.slave_rg_pixel) && std::isfinite(v.slave_az_line)));
      if (finite) {
        double box[4] = {1e300, -1e300, 1e300, -1e300};
        for (const DEM_VERTEX& v : solution.vertices) {
          box[0] = std::min(box[0], v.master_rg_pixel), box[1] = std::max(box[1], v.master_rg_pixel);
          box[2] = std::min(box[2], v.master_az_line), box[3] = std::max(box[3], v.master_az_line);
        }
        const int c0 = static_cast<int>(std::max(0.0, std::floor(box[0])));
        const int c1 = static_cast<int>(std::min(s.nr_samples_simulation - 1.0, std::ceil(box[1])));
        const int l0 = static_cast<int>(std::max(0.0, std::floor(box[2])));
        const int l1 = static_cast<int>(std::min(s.nr_lines_simulation - 1.0, std::ceil(box[3])));
        for (int l = l0; l <= l1; ++l)
          for (int c = c0; c <= c1; ++c)
            if (solution.IsInside(c, l, solution.triangle_a) || solution.IsInside(c, l, solution.triangle_b)) {
              unsigned char& n = holders[static_cast<size_t>(l) * s.nr_samples_simulation + c];
              if (n < 2) ++n;
            }
      }
      solution.FillGrid();
    }
  ONE_WORKER_ORDER result;
  result.grids = Grids(s);
  result.contested = std::count_if(holders.begin(), holders.end(), [](unsigned char n) { return n >= 2; });
  return result;
}

// The grids of every worker count and of reruns are the one-worker order's
// to the byte, on a scene where the tolerances of neighbouring cells
// overlap and the workers take rows from each other.
class AnyOrder : public ::testing::TestWithParam<const char*> {};

TEST_P(AnyOrder, EveryWorkerCountWritesTheGridsOfOneWorker) {
  STAGE_A_RUN run;
  run.scene.samples = 400;
  run.scene.lines = 300;
  run.scene.observation_mode = GetParam();
  RequestAllVolfrinOutputs(run.scene);
  run.Start();
  RunStageA(run.state, run.controller, run.pools);
  SIMULATION_STATE& s = run.state;
  const ONE_WORKER_ORDER one = RunOneWorkerOrder(s);
  EXPECT_GT(one.contested, 1000);
  const char* names[] = {"mask", "phase", "rg", "az", "x", "y", "z", "h"};
  auto same = [&](const char* what) {
    const std::vector<std::string> grids = Grids(s);
    for (size_t k = 0; k < grids.size(); ++k) EXPECT_TRUE(grids[k] == one.grids[k]) << what << ": " << names[k];
  };
  for (int n : {1, 2, 4, 7, 15}) {
    SCOPED_TRACE(n);
    WORKERS workers(n);
    ClearGrids(s);
    run_phase_calculation(s);
    same("workers");
  }
  for (int n : {4, 15}) {
    WORKERS workers(n);
    for (int repeat = 0; repeat < 6; ++repeat) {
      SCOPED_TRACE(testing::Message() << n << " workers, run " << repeat);
      ClearGrids(s);
      run_phase_calculation(s);
      same("rerun");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, AnyOrder, ::testing::Values("dual_pass", "single_pass"));

// The ranks count the cells in the order one worker fills them: DEM rows
// from the window's first, in each the cells (columns j, j + 1) from the
// left. The scene above has no sample that a cell of a later row to the
// left shares with one of an earlier row, so only this sees a rank that
// orders the cells by columns first, or from the right.
TEST(PhaseWorkers, CellRanksCountTheCellsInTheOneWorkerOrder) {
  struct WINDOW {
    int x_min, x_max, y_min, y_max;
  };
  for (const WINDOW& w : {WINDOW{0, 1, 0, 1}, WINDOW{0, 1, 4, 9}, WINDOW{3, 11, 5, 6}, WINDOW{17, 29, 40, 47}}) {
    SCOPED_TRACE(testing::Message() << w.x_min << ".." << w.x_max << " x " << w.y_min << ".." << w.y_max);
    SIMULATION_STATE s;
    s.dem_x_min = w.x_min, s.dem_x_max = w.x_max, s.dem_y_min = w.y_min, s.dem_y_max = w.y_max;
    std::uint32_t next = 0;
    for (int i = w.y_min; i < w.y_max; ++i)
      for (int j = w.x_min; j < w.x_max; ++j) EXPECT_EQ(CellRank(s, j + 1, i), next++) << j << ", " << i;
  }
}

// Without claim words the first claim keeps a sample, which only one
// worker makes the one-worker order's: one worker runs, on every row.
TEST(PhaseWorkers, WithoutClaimWordsOneWorkerRuns) {
  STAGE_A_RUN run;
  run.scene.samples = 240;
  run.scene.lines = 160;
  RequestAllVolfrinOutputs(run.scene);
  run.Start();
  RunStageA(run.state, run.controller, run.pools);
  SIMULATION_STATE& s = run.state;
  const ONE_WORKER_ORDER one = RunOneWorkerOrder(s);
  ClearGrids(s);
  s.cell_claims.Clear();
  s.cell_claim_rows = nullptr;
  WORKERS four(4);
  run_phase_calculation(s);
  const std::vector<std::string> grids = Grids(s);
  for (size_t k = 0; k < grids.size(); ++k) EXPECT_TRUE(grids[k] == one.grids[k]) << "grid " << k;
  const std::vector<std::string> lines = LinesOf(run.Log());
  const std::string prefix = LogLine("TRACE", "   - thread nr: ");
  std::vector<std::string> workers;
  for (const std::string& line : lines)
    if (line.compare(0, prefix.size(), prefix) == 0) workers.push_back(line.substr(prefix.size()));
  EXPECT_EQ(workers, std::vector<std::string>{"0  start: " + std::to_string(s.dem_y_min) + "  length: " +
                                              std::to_string(s.dem_y_max - s.dem_y_min)});
}

// Rows dealt in any order of the workers' calls: each row of the parts
// once, a worker's own part from its first row on, and no span of a single
// row taken from the worker that is on the row before it.
TEST(RowDealer, EveryRowOnceWhateverOrderTheWorkersAsk) {
  typedef std::vector<URANGE<unsigned int> > PARTS;
  const PARTS layouts[] = {
      {URANGE<unsigned int>(5, 1)},
      {URANGE<unsigned int>(0, 40), URANGE<unsigned int>(40, 1), URANGE<unsigned int>(41, 1)},
      {URANGE<unsigned int>(10, 3), URANGE<unsigned int>(13, 2), URANGE<unsigned int>(15, 30),
       URANGE<unsigned int>(45, 7)},
      {URANGE<unsigned int>(0, 2), URANGE<unsigned int>(2, 2), URANGE<unsigned int>(4, 2), URANGE<unsigned int>(6, 2),
       URANGE<unsigned int>(8, 200)},
  };
  for (const PARTS& parts : layouts) {
    const unsigned int first = parts.front().first, end = parts.back().first + parts.back().size;
    for (unsigned int seed = 0; seed < 50; ++seed) {
      SCOPED_TRACE(seed);
      ROW_DEALER dealer;
      dealer.Deal(parts);
      std::mt19937 random(seed);
      std::vector<int> taken(end, 0), last(parts.size(), -1);
      std::vector<size_t> active;
      for (size_t w = 0; w < parts.size(); ++w) active.push_back(w);
      while (!active.empty()) {
        const size_t pick = random() % active.size(), w = active[pick];
        const int row = dealer.Next(static_cast<unsigned int>(w));
        if (row < 0) {
          active.erase(active.begin() + static_cast<long>(pick));
          continue;
        }
        ASSERT_GE(row, static_cast<int>(first));
        ASSERT_LT(row, static_cast<int>(end));
        if (last[w] < 0) {
          EXPECT_EQ(row, static_cast<int>(parts[w].first));
        }
        // A jump takes rows that nobody is about to reach: the worker on
        // the row before them has at least one more of its own.
        if (last[w] >= 0 && row != last[w] + 1) {
          EXPECT_EQ(taken[static_cast<size_t>(row) - 1], 0) << row;
        }
        ++taken[static_cast<size_t>(row)];
        last[w] = row;
      }
      for (unsigned int r = first; r < end; ++r) EXPECT_EQ(taken[r], 1) << r;
    }
  }
}

// The parts as one thread weighed them before the workers counted: the
// grid points in the area on every fourth row and the last, linearly in
// between, each row one more; parts end where the running sum passes
// their share.
std::vector<URANGE<unsigned int> > SerialSplit(const SIMULATION_STATE& s, const CELL_SELECTION& selection,
                                               unsigned int count) {
  const int first = s.dem_y_min, rows = s.dem_y_max - s.dem_y_min, step = 4;
  std::vector<unsigned char> flags(static_cast<size_t>(s.dem_x_max - s.dem_x_min + 1));
  auto cells = [&](int r) {
    std::fill(flags.begin(), flags.end(), 0);
    selection.MarkRow(first + r, s.dem_x_min, s.dem_x_max, flags.data());
    return static_cast<double>(std::count(flags.begin(), flags.end(), 1));
  };
  std::vector<double> weight(static_cast<size_t>(rows));
  double below = cells(0);
  for (int a = 0; a < rows; a += step) {
    const int b = std::min(a + step, rows - 1);
    const double above = b > a ? cells(b) : below;
    for (int r = a; r < std::min(a + step, rows); ++r)
      weight[static_cast<size_t>(r)] = 1 + (b > a ? below + (above - below) * (r - a) / (b - a) : below);
    below = above;
  }
  double total = 0;
  for (double w : weight) total += w;
  std::vector<URANGE<unsigned int> > parts;
  int row = 0;
  double sum = 0;
  for (unsigned int part = 0; part < count; ++part) {
    const int start = row, latest = rows - static_cast<int>(count - part - 1);
    const double goal = total * (part + 1) / count;
    do {
      sum += weight[static_cast<size_t>(row++)];
    } while (row < latest && (part + 1 == count || sum + 0.5 * weight[static_cast<size_t>(row)] <= goal));
    parts.push_back(URANGE<unsigned int>(static_cast<unsigned int>(first + start), static_cast<unsigned int>(row - start)));
  }
  return parts;
}

// The rows' weights counted by the workers split the rows as one thread
// did, for counts that divide the window's rows and counts that do not;
// one part takes every row and leaves the claim words out.
TEST(PhaseWorkers, RowsSplitAsOneThreadWeighedThem) {
  STAGE_A_RUN run;
  run.scene.samples = 400;
  run.scene.lines = 300;
  RequestAllVolfrinOutputs(run.scene);
  run.Start();
  RunStageA(run.state, run.controller, run.pools);
  SIMULATION_STATE& s = run.state;
  const unsigned int rows = static_cast<unsigned int>(s.dem_y_max - s.dem_y_min);
  ASSERT_GT(rows, 40u);
  for (unsigned int count : {2u, 7u, 15u, rows - 1, rows}) {
    SCOPED_TRACE(count);
    PHASE_SHARED shared(s);
    shared.SplitRows(count);
    const std::vector<URANGE<unsigned int> > expected = SerialSplit(s, shared.selection, count);
    ASSERT_EQ(shared.parts.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(shared.parts[k].first, expected[k].first) << k;
      EXPECT_EQ(shared.parts[k].size, expected[k].size) << k;
    }
    EXPECT_TRUE(shared.grid.claim_rows != nullptr);
  }
  PHASE_SHARED one(s);
  one.SplitRows(1);
  ASSERT_EQ(one.parts.size(), 1u);
  EXPECT_EQ(one.parts[0].first, static_cast<unsigned int>(s.dem_y_min));
  EXPECT_EQ(one.parts[0].size, rows);
  EXPECT_TRUE(one.grid.claim_rows == nullptr);
}

// Workers that surely take rows from another's part: the first part holds
// every row but three, workers 1 to 3 a row each, then the far halves of
// what the first has left. The cells and the grids are one worker's.
TEST(PhaseWorkers, TakenRowsGiveTheGridsOfOneWorker) {
  STAGE_A_RUN run;
  run.scene.samples = 240;
  run.scene.lines = 160;
  run.scene.observation_mode = "single_pass";
  RequestAllVolfrinOutputs(run.scene);
  run.Start();
  FpTraps traps;
  RunStageA(run.state, run.controller, run.pools);
  SIMULATION_STATE& s = run.state;
  COUNTS one;
  {
    WORKERS single(1);
    one = RunWorkers(s, false);
  }
  const std::vector<std::string> one_grids = Grids(s);
  ClearGrids(s);

  PHASE_SHARED shared(s);
  const unsigned int rows = static_cast<unsigned int>(s.dem_y_max - s.dem_y_min);
  ASSERT_GT(rows, 40u);
  const unsigned int y0 = static_cast<unsigned int>(s.dem_y_min);
  shared.parts = {URANGE<unsigned int>(y0, rows - 3), URANGE<unsigned int>(y0 + rows - 3, 1),
                  URANGE<unsigned int>(y0 + rows - 2, 1), URANGE<unsigned int>(y0 + rows - 1, 1)};
  shared.dealer.Deal(shared.parts);
  DEM2PHASE_ARG prototype;
  prototype.shared = &shared;
  THREADS<DEM2PHASE_ARG> pool(dem2phase_thread, URANGE<unsigned int>(0, 4), prototype, 4);
  pool.Run();
  COUNTS dealt;
  for (int i = 0; i < pool.GetCount(); ++i) {
    dealt.cells += pool.GetArgument(i).cells;
    dealt.cells_solved += pool.GetArgument(i).cells_solved;
  }
  EXPECT_EQ(dealt.cells, one.cells);
  EXPECT_EQ(dealt.cells_solved, one.cells_solved);
  const std::vector<std::string> dealt_grids = Grids(s);
  const char* names[] = {"mask", "phase", "rg", "az", "x", "y", "z", "h"};
  for (size_t k = 0; k < dealt_grids.size(); ++k) EXPECT_TRUE(dealt_grids[k] == one_grids[k]) << names[k];
}

// ---------------------------------------------------------------------------
// The triangle fill on a small grid

class FILL : public ::testing::Test {
protected:
  FILL() : solution(wavelengths, scene, grid) {
    global_log.Open(dir.file("log").c_str(), "volfrin", NO_MESSAGE, TRACE);
    mask.Allocate(0, 0, 9, 9, MEM_MGR::U_INT_8);
    phase.Allocate(0, 0, 9, 9, MEM_MGR::FLOAT_4);
    std::memset(mask.GetData(), 0, mask.GetLength());
    std::memset(phase.GetData(), 0, phase.GetLength());
    grid.mask_rows = mask.GetRows();
    grid.phase_rows = phase.GetRows();
    grid.width = grid.height = 10;
  }
  ~FILL() override { QuietLog(); }

  // Vertex k at (sample, line) with the phase value.
  void Vertex(int k, double sample, double line, double value) {
    solution.vertices[k].master_rg_pixel = sample;
    solution.vertices[k].master_az_line = line;
    solution.vertices[k].phase = value;
  }
  // A square cell from (a, a) to (b, b) of one phase.
  void Square(double a, double b, double value) {
    Vertex(0, a, a, value);
    Vertex(1, b, a, value);
    Vertex(2, a, b, value);
    Vertex(3, b, b, value);
  }
  int Mask(int column, int line) const { return mask.Row<unsigned char>(line)[column]; }
  float Phase(int column, int line) const { return phase.Row<float>(line)[column]; }
  long Claimed() const {
    const unsigned char* m = static_cast<const unsigned char*>(mask.GetData());
    return std::count(m, m + mask.GetLength(), 1);
  }
  int Warnings() const {
    const std::vector<std::string> lines = LinesOf(testsupport::readFile(dir.file("log")));
    return static_cast<int>(
        std::count(lines.begin(), lines.end(), LogLine("WARN", "RADAR_SOLUTION::IsInside : Not triangle, only line")));
  }

  testsupport::TempDir dir;
  double wavelengths[2] = {0.05, 0.05};
  RADAR_SCENE scene;
  RADAR_GRID grid;
  MEM_MGR mask, phase;
  RADAR_SOLUTION solution;
};

TEST_F(FILL, TheFirstClaimKeepsTheSampleAndTheBoxRoundsOutwards) {
  FpTraps traps;
  Square(1.7, 3.2, 1.0);
  solution.FillGrid();
  EXPECT_EQ(solution.bounding_box[0], 1);
  EXPECT_EQ(solution.bounding_box[1], 4);
  EXPECT_EQ(solution.bounding_box[2], 1);
  EXPECT_EQ(solution.bounding_box[3], 4);
  // Samples 2 and 3 of lines 2 and 3 lie inside; 1 and 4 beyond the
  // tolerance of the edges are left untouched.
  EXPECT_EQ(Claimed(), 4);
  for (int l = 2; l <= 3; ++l)
    for (int c = 2; c <= 3; ++c) EXPECT_EQ(Phase(c, l), 1.0f);
  EXPECT_EQ(Mask(1, 2), 0);
  EXPECT_EQ(Phase(4, 3), 0.0f);
  // A later cell over the same samples fills only those still free.
  Square(1.0, 4.0, 2.0);
  solution.FillGrid();
  EXPECT_EQ(Phase(2, 2), 1.0f);
  EXPECT_EQ(Phase(1, 1), 2.0f);
  EXPECT_EQ(Phase(4, 4), 2.0f);
  EXPECT_EQ(Claimed(), 16);
}

// With claim words the lower rank keeps a sample that two cells hold,
// whichever cell fills first; a lower rank takes it over from a higher.
TEST_F(FILL, TheLowerRankKeepsAContestedSampleInEitherOrder) {
  MEM_MGR claims(0, 0, 9, 9, MEM_MGR::INT_32);
  std::memset(claims.GetData(), 0, claims.GetLength());
  grid.claim_rows = claims.GetRows();
  struct CELL {
    double a, b, value;
    std::uint32_t rank;
  };
  // The square (1.7, 3.2) holds lines and samples 2 and 3, the square
  // (1, 4) lines and samples 1 to 4.
  const CELL small = {1.7, 3.2, 1.0, 0}, large = {1.0, 4.0, 2.0, 0};
  struct ORDER {
    CELL first, second;
    float inner, outer;  // the values of sample (2, 2) and (1, 1)
  };
  const ORDER orders[] = {
      {{small.a, small.b, small.value, 3}, {large.a, large.b, large.value, 8}, 1.0f, 2.0f},
      {{large.a, large.b, large.value, 8}, {small.a, small.b, small.value, 3}, 1.0f, 2.0f},
      {{small.a, small.b, small.value, 8}, {large.a, large.b, large.value, 3}, 2.0f, 2.0f},
      {{large.a, large.b, large.value, 3}, {small.a, small.b, small.value, 8}, 2.0f, 2.0f},
  };
  for (const ORDER& order : orders) {
    SCOPED_TRACE(testing::Message() << "ranks " << order.first.rank << ", " << order.second.rank);
    for (MEM_MGR* image : {&mask, &phase, &claims}) std::memset(image->GetData(), 0, image->GetLength());
    for (const CELL& cell : {order.first, order.second}) {
      Square(cell.a, cell.b, cell.value);
      solution.rank = cell.rank;
      solution.FillGrid();
    }
    EXPECT_EQ(Claimed(), 16);
    EXPECT_EQ(Phase(2, 2), order.inner);
    EXPECT_EQ(Phase(3, 3), order.inner);
    EXPECT_EQ(Phase(1, 1), order.outer);
    // A word holds its keeper's rank + 1, unlocked: rank 3 inside, the
    // large square's alone outside.
    const std::uint32_t large_rank = order.first.value == large.value ? order.first.rank : order.second.rank;
    EXPECT_EQ(claims.Row<std::uint32_t>(2)[2], 4u);
    EXPECT_EQ(claims.Row<std::uint32_t>(1)[1], large_rank + 1);
    EXPECT_EQ(claims.Row<std::uint32_t>(0)[0], 0u);
  }
}

TEST_F(FILL, ToleranceExtrapolatesJustBeyondTheEdges) {
  // Sample (5, 5) lies 0.004 outside the edge at column 4.996, where the
  // partial areas exceed the triangles' by less than one per cent; the
  // plane rises by 1 per sample in range.
  Vertex(0, 0.0, 0.0, 0.0);
  Vertex(1, 4.996, 0.0, 4.996);
  Vertex(2, 0.0, 9.0, 0.0);
  Vertex(3, 4.996, 9.0, 4.996);
  solution.FillGrid();
  EXPECT_EQ(Mask(5, 5), 1);
  EXPECT_NEAR(Phase(5, 5), 5.0f, 1e-6);
  EXPECT_EQ(Mask(6, 5), 0);
}

TEST_F(FILL, DegenerateAndUnsolvedCellsFillNothing) {
  FpTraps traps;
  // Four corners on one line: both triangles are lines, each unclaimed
  // sample of the box that is tested logs the warning for both.
  Vertex(0, 1.0, 1.0, 1.0);
  Vertex(1, 2.0, 2.0, 1.0);
  Vertex(2, 3.0, 3.0, 1.0);
  Vertex(3, 4.0, 4.0, 1.0);
  solution.FillGrid();
  EXPECT_EQ(Claimed(), 0);
  EXPECT_EQ(Warnings(), 2 * 16);
  // A corner without solution, and cells beside the grid.
  Square(1.0, 4.0, 1.0);
  solution.vertices[3].master_az_line = std::numeric_limits<double>::quiet_NaN();
  solution.FillGrid();
  EXPECT_EQ(Claimed(), 0);
  Square(-7.0, -2.0, 1.0);
  solution.FillGrid();
  Square(12.0, 3e9, 1.0);
  solution.FillGrid();
  EXPECT_EQ(Claimed(), 0);
  // Across the edge: filled up to the last sample.
  Square(7.0, 30.0, 1.0);
  solution.FillGrid();
  EXPECT_EQ(solution.bounding_box[1], 9);
  EXPECT_EQ(Claimed(), 9);
}

TEST_F(FILL, PositionsAtTheirSubsampledGridPointsOnly) {
  MEM_MGR rg, az;
  rg.Allocate(0, 0, 4, 3, MEM_MGR::FLOAT_8);  // factors 2 in range, 3 in azimuth: 5 x 4
  az.Allocate(0, 0, 4, 3, MEM_MGR::FLOAT_8);
  std::memset(rg.GetData(), 0, rg.GetLength());
  std::memset(az.GetData(), 0, az.GetLength());
  grid.rg_position_rows = rg.GetRows();
  grid.az_position_rows = az.GetRows();
  grid.coreg_samples = 5;
  grid.coreg_lines = 4;
  grid.shift_sub_rg = 2;
  grid.shift_sub_az = 3;
  Square(0.0, 9.0, 0.0);
  for (int k = 0; k < 4; ++k) {
    solution.vertices[k].slave_rg_pixel = solution.vertices[k].master_rg_pixel + 0.1;
    solution.vertices[k].slave_az_line = solution.vertices[k].master_az_line + 1 / 3.0;
  }
  solution.FillGrid();
  EXPECT_EQ(Claimed(), 100);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 5; ++j) {
      // Rounded to float, then kept as double.
      EXPECT_EQ(rg.Row<double>(i)[j], static_cast<float>(2 * j + 0.1)) << j << ", " << i;
      EXPECT_EQ(az.Row<double>(i)[j], static_cast<float>(3 * i + 1 / 3.0)) << j << ", " << i;
    }
}

// Fills of one cell by several threads: every sample has one claimer,
// whose phase and position it holds together.
struct CLAIM_ARG : THREAD_ARGUMENT {
  const RADAR_GRID* grid = nullptr;
};

void ClaimWorker(CLAIM_ARG* arg) {
  const double wavelengths[2] = {0.05, 0.05};
  RADAR_SCENE scene;
  RADAR_SOLUTION solution(wavelengths, scene, *arg->grid);
  const double value = arg->thread_number + 1;
  const double corners[4][2] = {{0, 0}, {199, 0}, {0, 199}, {199, 199}};
  for (int k = 0; k < 4; ++k) {
    solution.vertices[k].master_rg_pixel = corners[k][0];
    solution.vertices[k].master_az_line = corners[k][1];
    solution.vertices[k].phase = value;
    solution.vertices[k].slave_rg_pixel = value;
    solution.vertices[k].slave_az_line = value;
  }
  solution.rank = static_cast<std::uint32_t>(7 - arg->thread_number);
  solution.FillGrid();
}

// Eight threads fill the same cell of 200 x 200 samples, thread n at rank
// 7 - n with the value n + 1.
void FillClaimRun(RADAR_GRID& grid, MEM_MGR& mask, MEM_MGR& phase, MEM_MGR& rg, MEM_MGR& az) {
  grid.mask_rows = mask.GetRows();
  grid.phase_rows = phase.GetRows();
  grid.width = grid.height = 200;
  grid.rg_position_rows = rg.GetRows();
  grid.az_position_rows = az.GetRows();
  grid.coreg_samples = grid.coreg_lines = 200;
  CLAIM_ARG prototype;
  prototype.grid = &grid;
  THREADS<CLAIM_ARG> pool(ClaimWorker, URANGE<unsigned int>(0, 8), prototype, 8, true);
  pool.Run();
}

TEST(FillClaim, OneWriterPerSample) {
  MEM_MGR mask(0, 0, 199, 199, MEM_MGR::U_INT_8), phase(0, 0, 199, 199, MEM_MGR::FLOAT_4);
  MEM_MGR rg(0, 0, 199, 199, MEM_MGR::FLOAT_8), az(0, 0, 199, 199, MEM_MGR::FLOAT_8);
  for (MEM_MGR* image : {&mask, &phase, &rg, &az}) std::memset(image->GetData(), 0, image->GetLength());
  RADAR_GRID grid;
  FillClaimRun(grid, mask, phase, rg, az);
  grid.mask_rows = mask.GetRows();
  grid.phase_rows = phase.GetRows();
  grid.width = grid.height = 200;
  grid.rg_position_rows = rg.GetRows();
  grid.az_position_rows = az.GetRows();
  for (int l = 0; l < 200; ++l)
    for (int c = 0; c < 200; ++c) {
      ASSERT_EQ(mask.Row<unsigned char>(l)[c], 1);
      const float p = phase.Row<float>(l)[c];
      ASSERT_GE(p, 1.0f);
      ASSERT_LE(p, 8.0f);
      ASSERT_EQ(rg.Row<double>(l)[c], p);
      ASSERT_EQ(az.Row<double>(l)[c], p);
    }
}

// With claim words, whichever thread comes first: every sample holds the
// values of rank 0 (thread 7, value 8), none mixed with another's.
TEST(FillClaim, TheLowestRankOnEverySample) {
  MEM_MGR mask(0, 0, 199, 199, MEM_MGR::U_INT_8), phase(0, 0, 199, 199, MEM_MGR::FLOAT_4);
  MEM_MGR rg(0, 0, 199, 199, MEM_MGR::FLOAT_8), az(0, 0, 199, 199, MEM_MGR::FLOAT_8);
  MEM_MGR claims(0, 0, 199, 199, MEM_MGR::INT_32);
  for (int repeat = 0; repeat < 5; ++repeat) {
    for (MEM_MGR* image : {&mask, &phase, &rg, &az, &claims}) std::memset(image->GetData(), 0, image->GetLength());
    RADAR_GRID grid;
    grid.claim_rows = claims.GetRows();
    FillClaimRun(grid, mask, phase, rg, az);
    for (int l = 0; l < 200; ++l)
      for (int c = 0; c < 200; ++c) {
        ASSERT_EQ(mask.Row<unsigned char>(l)[c], 1);
        ASSERT_EQ(claims.Row<std::uint32_t>(l)[c], 1u) << c << ", " << l;
        ASSERT_EQ(phase.Row<float>(l)[c], 8.0f) << c << ", " << l;
        ASSERT_EQ(rg.Row<double>(l)[c], 8.0);
        ASSERT_EQ(az.Row<double>(l)[c], 8.0);
      }
  }
}

// ---------------------------------------------------------------------------
// The single-pass solution on the scene's orbits

TEST(Bistatic, EqualOrbitsAndTheCorrectionPolynomial) {
  STAGE_A_RUN run;
  run.scene.samples = 200;
  run.scene.lines = 100;
  run.scene.equal_orbits = true;
  run.scene.observation_mode = "single_pass";
  run.Start();
  RunStageA(run.state, run.controller, run.pools);
  const SIMULATION_STATE& s = run.state;
  const VolfrinLayout layout = LayOutVolfrinScene(run.scene);
  double point[3];
  layout.GridPoint(layout.width / 2, layout.height / 2, point);
  VECTOR_TRIPLE master, slave;
  ASSERT_TRUE(SolveZeroDoppler(s.master_orbit, point, s.first_az_time[0], master));

  BISTATIC_GEOMETRY g;
  g.master_orbit = &s.master_orbit;
  g.slave_orbit = &s.slave_orbit;
  g.azimuth_span = 0.8;
  ARRAY<double> coefficients(RANGE<int>(0, 1));
  coefficients.data[0] = 0.5e-6;
  ARRAY<double> excess;
  double times[2], ranges[2];
  std::vector<std::uint64_t> evaluations;
  {
    BISTATIC_B bistatic;
    for (int pass = 0; pass < 2; ++pass) {
      g.coefficients = pass == 0 ? nullptr : &coefficients;
      ASSERT_TRUE(SolveZeroDoppler(s.slave_orbit, point, s.first_az_time[1], slave));
      FpTraps traps;
      bistatic.SolveSinglePass(g, point, master.range, master.time, slave, excess);
      times[pass] = slave.time;
      ranges[pass] = slave.range;
    }
    for (std::uint64_t n : bistatic.histogram) evaluations.push_back(n);
  }
  // Sent and received on one orbit: the delay's minimum lies at the
  // zero-Doppler time and its half path is the range, but for the motion
  // during the 5.5 ms of the delay (measured 3.4e-7 s, 3.4e-4 lines, and
  // 0.24 mm).
  EXPECT_NEAR(times[0], master.time, 1e-6);
  EXPECT_NEAR(ranges[0], master.range, 1e-3);
  // a0 = 0.5 us moves the time by exactly that.
  EXPECT_NEAR(times[1] - times[0], 0.5e-6, 1e-12);
  EXPECT_EQ(ranges[1], ranges[0]);
  // The first point starts from twice the one-way time; the second from
  // the first's delays, which are its own.
  long total = 0;
  for (size_t j = 0; j < evaluations.size(); ++j) total += static_cast<long>(evaluations[j]);
  EXPECT_EQ(total, 6);
  EXPECT_EQ(evaluations[100], 0u);
  EXPECT_GE(evaluations[0], 3u);  // the warm start passes at once
  EXPECT_TRUE(run.Logged("TRACE", "BISTATIC_B: histogram of iterations:"));
  EXPECT_TRUE(run.Logged("TRACE", "1 iterations: " + std::to_string(evaluations[0]) + " occurrences"));
}

// The start values and the travel-time solution of the scene geometry
// tools, sent and received on one orbit, against the closed-form orbit.
TEST(Bistatic, StartValuesAndTravelTimeOnOneOrbit) {
  STAGE_A_RUN run;
  run.scene.samples = 200;
  run.scene.lines = 100;
  run.scene.equal_orbits = true;
  run.Start();
  RunStageA(run.state, run.controller, run.pools);
  const SIMULATION_STATE& s = run.state;
  const VolfrinLayout layout = LayOutVolfrinScene(run.scene);
  double point[3], t0, r0;
  layout.GridPoint(layout.width / 2, layout.height / 2, point);
  ZeroDopplerTime(layout.master, point, layout.first_az_time[0], t0, r0);
  const VECTOR_3D<double> S{point[0], point[1], point[2]};
  const KeplerState k = layout.master.At(t0);
  const double kappa0 = (k.position[0] - point[0]) * k.acceleration[0] +
                        (k.position[1] - point[1]) * k.acceleration[1] +
                        (k.position[2] - point[2]) * k.acceleration[2] + k.velocity[0] * k.velocity[0] +
                        k.velocity[1] * k.velocity[1] + k.velocity[2] * k.velocity[2];
  BISTATIC_B bistatic;
  double kappa, t, tau;
  bistatic.StartValues(kappa, t, tau, S, s.slave_orbit, s.first_az_time[1], 0.0);
  // The pool's orbit samples interpolate to below 1 mm: 2e-7 s along the
  // track, 1 mm of range (7e-12 s of delay); the curvature from the
  // interpolated acceleration to 1e-6 relative.
  EXPECT_NEAR(t, t0, 2e-7);
  EXPECT_NEAR(tau, 2 * r0 / kSpeedOfLight, 7e-12);
  EXPECT_NEAR(kappa, kappa0, 1e-6 * kappa0);
  // The delay A = (Rt(t - A) + Rr(t)) / c is least when the receiver is half
  // a delay past the zero-Doppler time; each path then is longer by
  // (v A / 2)^2 / (2 R) = 0.24 mm (1.6e-12 s of delay). Its parabola in A^2
  // over a window of 0.4 s has the curvature of the range history; the
  // orbit's bend over the window leaves 8e-8 s in the time and 4e-8
  // relative in the curvature (measured).
  double kappa2, t2, tau2;
  bistatic.SolveTravelTime(kappa2, t2, tau2, S, s.slave_orbit, t, 0.4, 0.0, s.master_orbit);
  EXPECT_NEAR(tau2, 2 * r0 / kSpeedOfLight, 7e-12);
  EXPECT_NEAR(t2, t0 + r0 / kSpeedOfLight, 5e-7);
  EXPECT_NEAR(kappa2, kappa0, 1e-6 * kappa0);
}

TEST(ZeroDoppler, SolvedTimeAndRangeAgainstTheClosedForm) {
  STAGE_A_RUN run;
  run.scene.samples = 100;
  run.scene.lines = 50;
  run.Start();
  RunStageA(run.state, run.controller, run.pools);
  const VolfrinLayout layout = LayOutVolfrinScene(run.scene);
  const int points[3][2] = {{0, 0}, {layout.width / 2, layout.height / 2}, {layout.width - 1, layout.height - 1}};
  for (const auto& at : points) {
    SCOPED_TRACE(testing::Message() << "column " << at[0] << " row " << at[1]);
    double point[3], t, range;
    layout.GridPoint(at[0], at[1], point);
    ZeroDopplerTime(layout.master, point, layout.first_az_time[0], t, range);
    VECTOR_TRIPLE master;
    ASSERT_TRUE(SolveZeroDoppler(run.state.master_orbit, point, run.state.first_az_time[0], master));
    // The pool samples interpolate the orbit to below 1 mm: at 7.5 km/s
    // that is 1.3e-7 s along the track, and 1 mm in range.
    EXPECT_NEAR(master.time, t, 2e-7);
    EXPECT_NEAR(master.range, range, 1e-3);
    ZeroDopplerTime(layout.slave, point, t, t, range);
    VECTOR_TRIPLE slave;
    ASSERT_TRUE(SolveZeroDoppler(run.state.slave_orbit, point, run.state.first_az_time[1], slave));
    EXPECT_NEAR(slave.time, t, 2e-7);
    EXPECT_NEAR(slave.range, range, 1e-3);
  }
}

TEST(ZeroDoppler, AFailedSolveLeavesThePointOut) {
  STAGE_A_RUN run;
  run.scene.samples = 100;
  run.scene.lines = 50;
  run.Start();
  RunStageA(run.state, run.controller, run.pools);
  // A point without coordinates leaves the Newton step no derivative:
  // the orbit model throws, the solve reports the point as lost. (The
  // controller's traps would stop the NaN's first compare instead.)
  const double point[3] = {std::numeric_limits<double>::quiet_NaN(), 0, 0};
  VECTOR_TRIPLE solution;
  bool found = true;
  const int traps = fegetexcept();
  fedisableexcept(traps);
  EXPECT_NO_THROW(found = SolveZeroDoppler(run.state.master_orbit, point, run.state.first_az_time[0], solution));
  feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(traps);
  EXPECT_FALSE(found);
  EXPECT_TRUE(std::isnan(solution.time));
  EXPECT_TRUE(std::isnan(solution.range));
  EXPECT_NE(run.Log().find("no zero-Doppler time of the point (nan, 0.000000, 0.000000)"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Output files

TEST(PerturbationFile, OffsetMarkerAndPrecisionWarnings) {
  testsupport::TempDir dir;
  global_log.Open(dir.file("log").c_str(), "volfrin", NO_MESSAGE, TRACE);
  MEM_MGR values(0, 0, 2, 0, MEM_MGR::FLOAT_8);
  double* row = values.Row<double>(0);
  row[0] = 6378137.25;       // 0.25: no warning
  row[1] = 6378137 + 2.5e6;  // log10(2.5e6) + 1 = 7.398 digits: a deficit of 0.173
  row[2] = 6378137.1;        // within the precision: no test
  FpTraps traps;
  write_perturbation_file(dir.file("x.ras").c_str(), values.GetRows(), 3, 1, 6378137.0, 0.1);
  QuietLog();
  const RASTER r = ReadRaster(dir.file("x.ras"));
  EXPECT_EQ(r.header[20], 7);
  double offset;
  std::memcpy(&offset, r.header.data() + 24, 8);
  EXPECT_EQ(offset, 6378137.0);
  EXPECT_EQ(r.At(0, 0), 0.25f);
  EXPECT_EQ(r.At(1, 0), 2.5e6f);
  EXPECT_EQ(r.At(2, 0), static_cast<float>(6378137.1 - 6378137.0));
  const std::vector<std::string> lines = LinesOf(testsupport::readFile(dir.file("log")));
  const std::string warning = LogLine(
      "WARN", "Pertubation file precision problem: x=1 y=0 original=8878137.000000 perturbation=2500000.000000 "
              "offset=6378137.000000 SF deficit=0.173220");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), 1);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("precision problem") != std::string::npos; }),
            1);
  EXPECT_FALSE(testsupport::fileExists(dir.file("x.ras") + "." + std::to_string(getpid()) + ".part"));
}

// A disk too small for an output is refused when its space is reserved,
// also where the outputs' pages are not populated (large file pages beside
// a grid of this process): no write into the mapping meets it as a bus
// error, and neither the file nor its temporary is left. A file size limit
// stands for the full disk (SIGXFSZ ignored, so that it fails with EFBIG).
TEST(PerturbationFile, DiskTooSmallRefusedBeforeTheMappedWrites) {
  testsupport::TempDir dir;
  global_log.Open(dir.file("log").c_str(), "volfrin", NO_MESSAGE, TRACE);
  MEM_MGR grid;
  MapScratchImage(grid, dir.path(), 4096, 1024, MEM_MGR::FLOAT_4);
  for (size_t at = 0; at < grid.GetLength(); at += 4096) static_cast<char*>(grid.GetData())[at] = 1;
  MEM_MGR values(0, 0, 999, 499, MEM_MGR::FLOAT_8);
  const std::string path = dir.file("x.ras"), part = path + "." + std::to_string(getpid()) + ".part";
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old;
  limit.rlim_cur = 1 << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  EXPECT_THROW(write_perturbation_file(path.c_str(), values.GetRows(), 1000, 500, 0.0, 0.1), ERROR_CAN_NOT_WRITE_FILE);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  QuietLog();
  EXPECT_NE(testsupport::readFile(dir.file("log")).find("can not reserve 2000032 bytes for " + part + ": " +
                                                        std::strerror(EFBIG)),
            std::string::npos);
  EXPECT_FALSE(testsupport::fileExists(path));
  EXPECT_FALSE(testsupport::fileExists(part));
}

// A state of 5 x 4 samples, every one simulated, with earth outputs only.
class SMALL_STATE {
public:
  SMALL_STATE() {
    global_log.Open(dir.file("log").c_str(), "volfrin", NO_MESSAGE, TRACE);
    s.nr_samples_simulation = s.nr_samples_earth_out = 5;
    s.nr_lines_simulation = s.nr_lines_earth_out = 4;
    s.simulation_mask_rows = s.simulation_mask.Allocate(0, 0, 4, 3, MEM_MGR::U_INT_8);
    std::memset(s.simulation_mask.GetData(), 1, s.simulation_mask.GetLength());
    MEM_MGR* earth[3] = {&s.x_earth, &s.y_earth, &s.z_earth};
    void*** rows[3] = {&s.x_earth_rows, &s.y_earth_rows, &s.z_earth_rows};
    const double centres[3] = {4500000.5, 4500001.5, -4123456.6};
    for (int k = 0; k < 3; ++k) {
      *rows[k] = earth[k]->Allocate(0, 0, 4, 3, MEM_MGR::FLOAT_8);
      for (int l = 0; l < 4; ++l)
        for (int c = 0; c < 5; ++c) earth[k]->Row<double>(l)[c] = centres[k] + 1000.0 * (c - 2) + 10.0 * (l - 2);
    }
    std::strcpy(s.x_earth_file, dir.file("x.ras").c_str());
    std::strcpy(s.y_earth_file, dir.file("y.ras").c_str());
    std::strcpy(s.z_earth_file, dir.file("z.ras").c_str());
  }
  ~SMALL_STATE() { QuietLog(); }
  bool Logged(const std::string& level, const std::string& text) const {
    const std::vector<std::string> lines = LinesOf(testsupport::readFile(dir.file("log")));
    return std::find(lines.begin(), lines.end(), LogLine(level, text)) != lines.end();
  }
  double Offset(const char* name) const {
    const RASTER r = ReadRaster(dir.file(name));
    double offset;
    std::memcpy(&offset, r.header.data() + 24, 8);
    return offset;
  }

  testsupport::TempDir dir;
  SIMULATION_STATE s;
};

TEST(SaveOutputFiles, EarthFilesTakeTheirOffsetAtTheCentre) {
  SMALL_STATE small;
  FpTraps traps;
  save_output_files(small.s);
  EXPECT_TRUE(small.Logged("INFO", "    center_x : 2"));
  EXPECT_TRUE(small.Logged("INFO", "    center_y : 2"));
  for (const char* line : {" 1. Output of simulated phase", " 2. Output of range and azimuth shift maps",
                           " 3. Output of radar DEM", "    not required", " 4. Output of Earth files",
                           "    a. x Earth file ", "    c. z Earth file ",
                           "Pertubation file offset = 4500000.000000", "Pertubation file offset = 4500002.000000",
                           "Pertubation file offset = -4123457.000000"})
    EXPECT_TRUE(small.Logged("INFO", line)) << line;
  // Ties go to the even integer.
  EXPECT_EQ(small.Offset("x.ras"), 4500000.0);
  EXPECT_EQ(small.Offset("y.ras"), 4500002.0);
  EXPECT_EQ(small.Offset("z.ras"), -4123457.0);
  const RASTER z = ReadRaster(small.dir.file("z.ras"));
  EXPECT_EQ(z.width, 5u);
  EXPECT_EQ(z.height, 4u);
  EXPECT_NEAR(z.At(4, 0), 2000 - 20 + 0.4, 1e-3);
}

// Each grid handed over once, as soon as no later output reads it (the
// mask after the check, each earth grid once its file is in place), and
// released on the releaser's threads while the later files are written.
TEST(SaveOutputFiles, GridsHandedOverOnceTheirFilesAreWritten) {
  SMALL_STATE small;
  SIMULATION_STATE& s = small.s;
  std::vector<std::string> order;
  GRID_RELEASER releaser;
  save_output_files(s, [&](MEM_MGR& grid) {
    const char* names[] = {"mask", "phase", "rg", "az", "x", "y", "z", "h"};
    const MEM_MGR* grids[] = {&s.simulation_mask, &s.simulated_phase.image, &s.rg_position, &s.az_position,
                              &s.x_earth,         &s.y_earth,                &s.z_earth,     &s.radar_dem};
    std::string name = "?";
    for (int k = 0; k < 8; ++k)
      if (&grid == grids[k]) name = names[k];
    // What the earth files hold so far.
    for (const char* file : {"x.ras", "y.ras", "z.ras"})
      if (testsupport::fileExists(small.dir.file(file))) name += std::string(" ") + file[0];
    order.push_back(name);
    releaser.Release(grid);
  });
  releaser.Finish();
  const std::vector<std::string> expected = {"mask", "phase", "rg", "az", "h", "x x", "y x y", "z x y z"};
  EXPECT_EQ(order, expected);
  for (const MEM_MGR* grid : {&s.simulation_mask, &s.x_earth, &s.y_earth, &s.z_earth})
    EXPECT_EQ(grid->GetData(), nullptr);
  const RASTER z = ReadRaster(small.dir.file("z.ras"));
  EXPECT_NEAR(z.At(4, 0), 2000 - 20 + 0.4, 1e-3);
}

// A file that an output replaces is handed over open on its former
// content once the target names the new file; a target that did not
// exist hands nothing over.
TEST(SaveOutputFiles, ReplacedFilesHandedOverOpenOnTheirFormerContent) {
  SMALL_STATE small;
  testsupport::writeFile(small.dir.file("x.ras"), "former x");
  testsupport::writeFile(small.dir.file("z.ras"), "former z");
  std::vector<std::string> former, targets;
  save_output_files(small.s, {}, [&](int descriptor) {
    char text[64] = {};
    const ssize_t n = pread(descriptor, text, sizeof text - 1, 0);
    former.push_back(n > 0 ? std::string(text, static_cast<size_t>(n)) : "?");
    close(descriptor);
    // The new file is in place when the former one is handed over.
    const char* name = former.back() == "former x" ? "x.ras" : "z.ras";
    targets.push_back(testsupport::readFile(small.dir.file(name)).substr(0, 8));
  });
  EXPECT_EQ(former, (std::vector<std::string>{"former x", "former z"}));
  ASSERT_EQ(targets.size(), 2u);
  for (const std::string& target : targets) EXPECT_NE(target.substr(0, 6), "former");
  for (const char* name : {"x.ras", "y.ras", "z.ras"}) {
    const RASTER r = ReadRaster(small.dir.file(name));
    EXPECT_EQ(r.width, 5u) << name;
  }
}

TEST(SaveOutputFiles, TheFirstUnsimulatedSampleStopsTheRunBeforeAnyFile) {
  SMALL_STATE small;
  small.s.simulation_mask.Row<unsigned char>(3)[4] = 0;
  small.s.simulation_mask.Row<unsigned char>(2)[1] = 0;
  EXPECT_THROW(save_output_files(small.s), ERROR_PARAMETER);
  EXPECT_TRUE(small.Logged("WARN", "Error: point has not been simulated rg=1, az=2"));
  EXPECT_FALSE(testsupport::fileExists(small.dir.file("x.ras")));
}

}  // namespace
