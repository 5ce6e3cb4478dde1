// Stage B: run_phase_calculation and the worker dem2phase_thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/volfrin/phase_worker.h"

namespace {

const double kSpeedOfLight = 299792458.0;

// 0.5 |Ux (Vy - Wy) + Vx (Wy - Uy) + Wx (Uy - Vy)|
double Area(double ux, double uy, double vx, double vy, double wx, double wy) {
  return 0.5 * std::fabs(ux * (vy - wy) + vx * (wy - uy) + wx * (uy - vy));
}

// The one-per-cent test of a block triangle. A triangle without area
// holds no point (its quotient would be a division by 0).
bool InTriangle(const double* x, const double* y, double area, double px, double py) {
  if (!(area > 0)) return false;
  const double sum = Area(px, py, x[0], y[0], x[1], y[1]) + Area(px, py, x[1], y[1], x[2], y[2]) +
                     Area(px, py, x[2], y[2], x[0], y[0]);
  return (sum - area) / area <= 0.01;
}

void BlockTriangle(const POINT<double>& a, const POINT<double>& b, const POINT<double>& c, BLOCK_TRIANGLE& t) {
  t.x[0] = a.x, t.x[1] = b.x, t.x[2] = c.x;
  t.y[0] = a.y, t.y[1] = b.y, t.y[2] = c.y;
  t.area = Area(a.x, a.y, b.x, b.y, c.x, c.y);
  // A point outside edge e by h costs |e| h of the one per cent of the
  // area, and the area is at most half the product of two edges: no
  // admitted point lies further than a hundredth of the longest edge from
  // the triangle (beyond an acute corner too). The box keeps five times
  // that and two samples.
  double longest = 0;
  for (int k = 0; k < 3; ++k)
    longest = std::fmax(longest, std::hypot(t.x[(k + 1) % 3] - t.x[k], t.y[(k + 1) % 3] - t.y[k]));
  const double margin = 0.05 * longest + 2;
  auto bound = [](double v) { return v < -2e9 ? -2000000000 : v > 2e9 ? 2000000000 : static_cast<int>(v); };
  t.first_column = bound(std::floor(std::fmin(std::fmin(t.x[0], t.x[1]), t.x[2]) - margin));
  t.last_column = bound(std::ceil(std::fmax(std::fmax(t.x[0], t.x[1]), t.x[2]) + margin));
  t.first_row = bound(std::floor(std::fmin(std::fmin(t.y[0], t.y[1]), t.y[2]) - margin));
  t.last_row = bound(std::ceil(std::fmax(std::fmax(t.y[0], t.y[1]), t.y[2]) + margin));
}

// Adds the seconds from its start to a share of the worker's time, when
// the worker is timed.
class SHARE_TIMER {
public:
  SHARE_TIMER(DEM2PHASE_ARG& arg, int share) : seconds_(arg.timed ? &arg.seconds[share] : nullptr) {
    if (seconds_) start_ = std::chrono::steady_clock::now();
  }
  ~SHARE_TIMER() {
    if (seconds_) *seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

private:
  double* seconds_;
  std::chrono::steady_clock::time_point start_;
};

// A grid point's location and master solution (state 1), and its slave
// solution, positions and phase (state 2).
struct POINT_SOLUTION {
  unsigned char state = 0;
  double x = 0, y = 0, z = 0;
  float height = 0;
  double master_range = 0, master_time = 0;
  double master_rg_pixel = 0, master_az_line = 0, phase = 0, slave_rg_pixel = 0, slave_az_line = 0;
};

class WORKER {
public:
  WORKER(DEM2PHASE_ARG& arg, RADAR_SOLUTION& solution)
      : arg_(arg),
        shared_(*arg.shared),
        s_(shared_.state),
        solution_(solution),
        bistatic_(s_.observation.code == 1),
        first_column_(s_.dem_x_min),
        width_(s_.dem_x_max - s_.dem_x_min + 1),
        flags_{std::vector<unsigned char>(width_), std::vector<unsigned char>(width_)},
        points_{std::vector<POINT_SOLUTION>(width_), std::vector<POINT_SOLUTION>(width_)} {}

  // Row r of cells: the grid points of rows r (top) and r + 1 (bottom).
  void Row(int r, bool first_row) {
    // Single pass warm-starts each solve from the one before: from the
    // row's start on, so that a row's values do not depend on which
    // worker had the row before it.
    if (solution_.delay_excess.data != nullptr)
      for (int i = 0; i < solution_.delay_excess.GetSize(); ++i) solution_.delay_excess.data[i] = 0;
    if (first_row) {
      Prepare(0, r);
    } else {
      std::swap(flags_[0], flags_[1]);
      std::swap(points_[0], points_[1]);
      std::swap(row_[0], row_[1]);
    }
    Prepare(1, r + 1);
    for (int k = s_.dem_x_min + 1; k <= s_.dem_x_max; ++k) Cell(k, r);
  }

private:
  void Prepare(int which, int row) {
    std::fill(flags_[which].begin(), flags_[which].end(), 0);
    for (POINT_SOLUTION& p : points_[which]) p.state = 0;
    SHARE_TIMER timer(arg_, 0);
    if (!arg_.direct) shared_.selection.MarkRow(row, first_column_, first_column_ + width_ - 1, flags_[which].data());
    row_[which] = row;
  }

  bool InArea(int k, int r) const {
    if (arg_.direct) {
      const int columns[4] = {k - 1, k, k - 1, k}, rows[4] = {r, r, r + 1, r + 1};
      for (int c = 0; c < 4; ++c)
        if (PointInSimulationArea(s_, columns[c], rows[c])) return true;
      return false;
    }
    const int i = k - first_column_;
    return flags_[0][i - 1] || flags_[0][i] || flags_[1][i - 1] || flags_[1][i];
  }

  // Vertex v of the solution as grid point (column, row), located and with
  // its master solution.
  void Locate(int v, int column, int row) {
    DEM_VERTEX& vertex = solution_.vertices[v];
    POINT_SOLUTION* cached = arg_.direct ? nullptr : &points_[row == row_[0] ? 0 : 1][column - first_column_];
    if (cached == nullptr || cached->state == 0) {
      Get_XYZ_From_Local_DEM(s_.dem, s_.dem_projection, column, row, &vertex.x, &vertex.y, &vertex.z, &vertex.height);
      const double point[3] = {vertex.x, vertex.y, vertex.z};
      SolveZeroDoppler(s_.master_orbit, point, s_.first_az_time[0], vertex.master);
      ++arg_.zero_doppler_solves;
      if (cached != nullptr) {
        cached->state = 1;
        cached->x = vertex.x, cached->y = vertex.y, cached->z = vertex.z, cached->height = vertex.height;
        cached->master_range = vertex.master.range, cached->master_time = vertex.master.time;
      }
    } else {
      vertex.x = cached->x, vertex.y = cached->y, vertex.z = cached->z, vertex.height = cached->height;
      vertex.master.range = cached->master_range, vertex.master.time = cached->master_time;
    }
    vertex.range_time = 2 * vertex.master.range / kSpeedOfLight;
  }

  // The dual-pass solution of a located vertex, once per grid point.
  void Solve(int v, int column, int row) {
    DEM_VERTEX& vertex = solution_.vertices[v];
    POINT_SOLUTION* cached = arg_.direct || bistatic_ ? nullptr : &points_[row == row_[0] ? 0 : 1][column - first_column_];
    if (cached != nullptr && cached->state == 2) {
      vertex.master_rg_pixel = cached->master_rg_pixel, vertex.master_az_line = cached->master_az_line;
      vertex.phase = cached->phase;
      vertex.slave_rg_pixel = cached->slave_rg_pixel, vertex.slave_az_line = cached->slave_az_line;
      return;
    }
    solution_.SolveVertex(v, bistatic_);
    ++arg_.zero_doppler_solves;
    if (cached != nullptr) {
      cached->state = 2;
      cached->master_rg_pixel = vertex.master_rg_pixel, cached->master_az_line = vertex.master_az_line;
      cached->phase = vertex.phase;
      cached->slave_rg_pixel = vertex.slave_rg_pixel, cached->slave_az_line = vertex.slave_az_line;
    }
  }

  // Within 1000 samples and lines of the master scene; NaN fails.
  bool NearScene(const DEM_VERTEX& v) const {
    const double t = v.master.time, r = v.range_time;
    if (std::isnan(t) || std::isnan(r)) return false;
    return s_.first_rg_time[0] - 1000 * s_.rg_time_spacing <= r && r <= s_.rg_stop_time[0] + 1000 * s_.rg_time_spacing &&
           s_.first_az_time[0] - 1000 * s_.az_time_spacing <= t && t <= s_.az_stop_time[0] + 1000 * s_.az_time_spacing;
  }

  void Cell(int k, int r) {
    if (!InArea(k, r)) return;
    solution_.rank = CellRank(s_, k, r);
    ++arg_.cells;
    {
      SHARE_TIMER timer(arg_, 1);
      Locate(0, k - 1, r);
      if (!NearScene(solution_.vertices[0])) return;
      ++arg_.cells_solved;
      Locate(1, k, r);
      Locate(3, k, r + 1);
      Solve(1, k, r);
      Solve(3, k, r + 1);
      Locate(2, k - 1, r + 1);
      Solve(0, k - 1, r);
      Solve(2, k - 1, r + 1);
    }
    SHARE_TIMER timer(arg_, 2);
    solution_.FillGrid();
  }

  DEM2PHASE_ARG& arg_;
  PHASE_SHARED& shared_;
  SIMULATION_STATE& s_;
  RADAR_SOLUTION& solution_;
  const bool bistatic_;
  const int first_column_;
  const int width_;
  std::vector<unsigned char> flags_[2];  // top and bottom row of grid points
  std::vector<POINT_SOLUTION> points_[2];
  int row_[2] = {0, 0};
};

struct COUNT_ARG : THREAD_ARGUMENT {
  const CELL_SELECTION* selection = nullptr;
  const SIMULATION_STATE* state = nullptr;
  const std::vector<int>* rows = nullptr;
  std::vector<double>* cells = nullptr;
  std::atomic<size_t>* next = nullptr;
};

void count_thread(COUNT_ARG* arg) {
  const SIMULATION_STATE& s = *arg->state;
  const std::vector<int>& rows = *arg->rows;
  std::vector<unsigned char> flags(static_cast<size_t>(s.dem_x_max - s.dem_x_min + 1));
  for (size_t k = (*arg->next)++; k < rows.size(); k = (*arg->next)++) {
    std::fill(flags.begin(), flags.end(), 0);
    arg->selection->MarkRow(s.dem_y_min + rows[k], s.dem_x_min, s.dem_x_max, flags.data());
    (*arg->cells)[static_cast<size_t>(rows[k])] = static_cast<double>(std::count(flags.begin(), flags.end(), 1));
  }
}

// The grid points in the area on the window's rows (from its first) that
// are listed, at their index; the others 0. The rows of a long window take
// tens of milliseconds on one thread, which the workers would wait for:
// `workers` of them count.
std::vector<double> CountCells(const CELL_SELECTION& selection, const SIMULATION_STATE& s,
                               const std::vector<int>& rows, unsigned int workers) {
  std::vector<double> cells(static_cast<size_t>(s.dem_y_max - s.dem_y_min));
  std::atomic<size_t> next(0);
  COUNT_ARG prototype;
  prototype.selection = &selection;
  prototype.state = &s;
  prototype.rows = &rows;
  prototype.cells = &cells;
  prototype.next = &next;
  const unsigned int count = std::min<unsigned int>(workers, static_cast<unsigned int>(rows.size()));
  THREADS<COUNT_ARG> pool(count_thread, URANGE<unsigned int>(0, count), prototype, static_cast<int>(count));
  pool.Run();
  return cells;
}

}  // namespace

CELL_SELECTION::CELL_SELECTION(const SIMULATION_STATE& s) {
  const int n = s.dem_blocks_x * s.dem_blocks_y;
  triangles.resize(2 * static_cast<size_t>(n));
  for (int q = 0; q < n; ++q) {
    const POINT<double>& a = s.dem_corner_points[0].data[q];
    const POINT<double>& b = s.dem_corner_points[1].data[q];
    const POINT<double>& c = s.dem_corner_points[2].data[q];
    const POINT<double>& d = s.dem_corner_points[3].data[q];
    BlockTriangle(a, b, c, triangles[2 * q]);
    BlockTriangle(a, c, d, triangles[2 * q + 1]);
  }
}

void CELL_SELECTION::MarkRow(int row, int first, int last, unsigned char* flags) const {
  const double y = row;
  for (const BLOCK_TRIANGLE& t : triangles) {
    if (row < t.first_row || row > t.last_row) continue;
    const int from = t.first_column > first ? t.first_column : first;
    const int to = t.last_column < last ? t.last_column : last;
    for (int x = from; x <= to; ++x)
      if (!flags[x - first] && InTriangle(t.x, t.y, t.area, x, y)) flags[x - first] = 1;
  }
}

bool PointInSimulationArea(const SIMULATION_STATE& s, double column, double row) {
  const int n = s.dem_blocks_x * s.dem_blocks_y;
  for (int q = 0; q < n; ++q) {
    const POINT<double>& a = s.dem_corner_points[0].data[q];
    const POINT<double>& b = s.dem_corner_points[1].data[q];
    const POINT<double>& c = s.dem_corner_points[2].data[q];
    const POINT<double>& d = s.dem_corner_points[3].data[q];
    const double x1[3] = {a.x, b.x, c.x}, y1[3] = {a.y, b.y, c.y};
    if (InTriangle(x1, y1, Area(a.x, a.y, b.x, b.y, c.x, c.y), column, row)) return true;
    const double x2[3] = {a.x, c.x, d.x}, y2[3] = {a.y, c.y, d.y};
    if (InTriangle(x2, y2, Area(a.x, a.y, c.x, c.y, d.x, d.y), column, row)) return true;
  }
  return false;
}

PHASE_SHARED::PHASE_SHARED(SIMULATION_STATE& s) : state(s), selection(s) {
  scene.master_orbit = &s.master_orbit;
  scene.slave_orbit = &s.slave_orbit;
  for (int k = 0; k < 2; ++k) {
    scene.first_az_time[k] = s.first_az_time[k];
    scene.first_rg_time[k] = s.first_rg_time[k];
    scene.prf[k] = s.prf[k];
    scene.range_sampling_frequency[k] = s.range_sampling_frequency[k];
  }
  scene.correction = &s.azimuth_shift_poly.coefficients;
  scene.correction_fast_time_reference = s.azimuth_shift_poly.fast_time_reference;

  grid.mask_rows = s.simulation_mask_rows;
  grid.claim_rows = s.cell_claim_rows;
  grid.phase_rows = s.simu_phase_file[0] ? s.simulated_phase.rows : nullptr;
  grid.width = s.nr_samples_simulation;
  grid.height = s.nr_lines_simulation;
  grid.rg_position_rows = s.rg_position_rows;
  grid.az_position_rows = s.az_position_rows;
  grid.coreg_samples = s.nr_samples_coreg_out;
  grid.coreg_lines = s.nr_lines_coreg_out;
  grid.shift_sub_rg = s.shift_sub_rg;
  grid.shift_sub_az = s.shift_sub_az;
  grid.x_earth_rows = s.x_earth_rows;
  grid.y_earth_rows = s.y_earth_rows;
  grid.z_earth_rows = s.z_earth_rows;
  grid.radar_dem_rows = s.radar_dem_rows;
  grid.earth_samples = s.nr_samples_earth_out;
  grid.earth_lines = s.nr_lines_earth_out;
  grid.earth_sub_x = s.earth_sub_x;
  grid.earth_sub_y = s.earth_sub_y;

  if (s.observation.code != 1) return;
  // The slave's azimuth bandwidth over its azimuth frequency-modulation
  // rate at the DEM's centre: the span of the three reception times.
  double x0[3];
  Get_XYZ_From_Local_DEM(s.dem, s.dem_projection, static_cast<int>(s.dem.width * 0.5),
                         static_cast<int>(s.dem.height * 0.5), &x0[0], &x0[1], &x0[2], nullptr);
  VECTOR_TRIPLE master, slave;
  SolveZeroDoppler(s.master_orbit, x0, (s.first_az_time[0] + s.az_stop_time[0]) * 0.5, master);
  if (SolveZeroDoppler(s.slave_orbit, x0, master.time, slave)) {
    VECTOR_3D<double> p, v, a;
    const ORBIT_BASE& orbit = *s.slave_orbit.orbit;
    const double t = slave.time + s.slave_orbit.reference_offset;
    orbit.GetPosition(t, p);
    orbit.GetVelocity(t, v);
    orbit.GetAcceleration(t, a);
    const double rate = v.x * v.x + v.y * v.y + v.z * v.z + (p.x - x0[0]) * a.x + (p.y - x0[1]) * a.y +
                        (p.z - x0[2]) * a.z;
    azimuth_span = 0.25 * s.az_bandwidth[1] * kSpeedOfLight * kSpeedOfLight * (2 * slave.range / kSpeedOfLight) /
                   (rate * s.radar_frequency[1]);
  }
  if (!(std::isfinite(azimuth_span) && azimuth_span > 0)) {
    global_log.Message(ALARM, "single pass: the slave's azimuth bandwidth %f Hz gives no azimuth span at the DEM's centre",
                       s.az_bandwidth[1]);
    throw ERROR_PARAMETER();
  }
}

std::uint32_t CellRank(const SIMULATION_STATE& s, int k, int r) {
  return static_cast<std::uint32_t>(static_cast<long>(r - s.dem_y_min) * (s.dem_x_max - s.dem_x_min) +
                                    (k - s.dem_x_min - 1));
}

void PHASE_SHARED::SplitRows(unsigned int count) {
  parts.clear();
  const int first = state.dem_y_min, rows = state.dem_y_max - state.dem_y_min;
  if (count == 0 || rows <= 0) return;
  if (count > static_cast<unsigned int>(rows)) count = static_cast<unsigned int>(rows);
  // One part is filled in rank order, so the first claim of the mask is the
  // lowest rank: the claim words would only cost time. It takes every row
  // whatever their work.
  if (count == 1) {
    grid.claim_rows = nullptr;
    parts.push_back(URANGE<unsigned int>(static_cast<unsigned int>(first), static_cast<unsigned int>(rows)));
    dealer.Deal(parts);
    return;
  }
  // The work of a row: one, and its grid points in the area, counted on
  // every fourth row and the last, linearly in between.
  const int step = 4;
  std::vector<int> counted(1, 0);
  for (int a = 0; a < rows; a += step)
    if (std::min(a + step, rows - 1) > a) counted.push_back(std::min(a + step, rows - 1));
  const std::vector<double> cells = CountCells(selection, state, counted, count);
  std::vector<double> weight(static_cast<size_t>(rows));
  double below = cells[0];
  for (int a = 0; a < rows; a += step) {
    const int b = std::min(a + step, rows - 1);
    const double above = b > a ? cells[static_cast<size_t>(b)] : below;
    for (int r = a; r < std::min(a + step, rows); ++r)
      weight[static_cast<size_t>(r)] = 1 + (b > a ? below + (above - below) * (r - a) / (b - a) : below);
    below = above;
  }
  double total = 0;
  for (double w : weight) total += w;
  // Consecutive parts, each ending where the running sum passes its share,
  // each at least one row and leaving one for every later part.
  int row = 0;
  double sum = 0;
  for (unsigned int part = 0; part < count; ++part) {
    const int start = row;
    const int latest = rows - static_cast<int>(count - part - 1);
    const double goal = total * (part + 1) / count;
    do {
      sum += weight[static_cast<size_t>(row++)];
    } while (row < latest && (part + 1 == count || sum + 0.5 * weight[static_cast<size_t>(row)] <= goal));
    parts.push_back(URANGE<unsigned int>(static_cast<unsigned int>(first + start), static_cast<unsigned int>(row - start)));
  }
  dealer.Deal(parts);
}

void ROW_DEALER::Deal(const std::vector<URANGE<unsigned int> >& parts) {
  std::lock_guard<std::mutex> lock(mutex_);
  spans_.clear();
  for (const URANGE<unsigned int>& part : parts)
    spans_.push_back(SPAN{static_cast<long>(part.first), static_cast<long>(part.first) + part.size});
}

int ROW_DEALER::Next(unsigned int part) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (part >= spans_.size()) return -1;
  SPAN& own = spans_[part];
  if (own.next < own.end) return static_cast<int>(own.next++);
  // The row after a span's next is being worked on by its owner: a span of
  // one row left is its owner's to finish.
  size_t victim = spans_.size();
  long most = 1;
  for (size_t k = 0; k < spans_.size(); ++k)
    if (spans_[k].end - spans_[k].next > most) most = spans_[k].end - spans_[k].next, victim = k;
  if (victim == spans_.size()) return -1;
  SPAN& other = spans_[victim];
  own.next = other.end - most / 2;
  own.end = other.end;
  other.end = own.next;
  return static_cast<int>(own.next++);
}

void dem2phase_thread(DEM2PHASE_ARG* arg) {
  SIMULATION_STATE& s = arg->shared->state;
  const std::vector<URANGE<unsigned int> >& parts = arg->shared->parts;
  const bool dealt = !parts.empty();
  const URANGE<unsigned int> rows = dealt ? parts[arg->range.first] : arg->range;
  const int first = static_cast<int>(rows.first);
  const int count = static_cast<int>(rows.size);
  global_log.Message(TRACE, "   - thread nr: %d  start: %d  length: %d", arg->thread_number, first, count);
  const double wavelengths[2] = {kSpeedOfLight / s.radar_frequency[0], kSpeedOfLight / s.radar_frequency[1]};
  const int tenth = count > 9 ? count / 10 : 1;
  const int reporter = static_cast<int>(get_parallel_count() / 2);
  RADAR_SOLUTION solution(wavelengths, arg->shared->scene, arg->shared->grid);
  if (arg->thread_number == reporter) global_log.Message(TRACE, "ten percent are %d lines", tenth);
  solution.azimuth_span = arg->shared->azimuth_span;
  if (count > 0 && s.dem_x_max > s.dem_x_min) {
    WORKER worker(*arg, solution);
    // The progress counts the rows done, wherever the dealer took them.
    int done = 0, previous = 0;
    for (int r = dealt ? arg->shared->dealer.Next(arg->range.first) : first; dealt ? r >= 0 : r < first + count;
         r = dealt ? arg->shared->dealer.Next(arg->range.first) : r + 1) {
      worker.Row(r, done == 0 || r != previous + 1);
      previous = r;
      if (done != 0 && done < count && arg->thread_number == reporter && done % tenth == 0)
        global_log.Message(INFO, "    * processed %d %%", done * 100 / count);
      ++done;
    }
  }
  global_log.Message(TRACE, "   - end of thread nr: %d", arg->thread_number);
}

void run_phase_calculation(SIMULATION_STATE& s) {
  global_log.Message(INFO, " 1. Start phase calculation ");
  global_log.Message(INFO, " ");
  PHASE_SHARED shared(s);
  const unsigned int rows = static_cast<unsigned int>(s.dem_y_max - s.dem_y_min);
  // Where cells cannot be ranked, the first claim must be the first cell
  // in the one-worker order: one worker, then.
  const long cells = static_cast<long>(s.dem_x_max - s.dem_x_min) * (s.dem_y_max - s.dem_y_min);
  const bool ranked = s.cell_claim_rows != nullptr && cells <= static_cast<long>(RADAR_SOLUTION::kMaxRank) + 1;
  const long workers = ranked ? get_parallel_count() : 1;
  const unsigned int count = rows < workers ? rows : static_cast<unsigned int>(workers);
  global_log.Message(INFO, " Initialised work_range");
  DEM2PHASE_ARG prototype;
  prototype.shared = &shared;
  // Without rows the one worker of PARALLEL 1 still runs, on none.
  std::unique_ptr<THREADS<DEM2PHASE_ARG> > pool;
  if (count == 0) {
    pool.reset(new THREADS<DEM2PHASE_ARG>(dem2phase_thread, URANGE<unsigned int>(static_cast<unsigned int>(s.dem_y_min), 0),
                                          prototype));
  } else {
    shared.SplitRows(count);
    pool.reset(new THREADS<DEM2PHASE_ARG>(dem2phase_thread, URANGE<unsigned int>(0, count), prototype,
                                          static_cast<int>(count)));
  }
  global_log.Message(INFO, " Initialised dem2phase_arg");
  global_log.Message(INFO, " Running threads");
  pool->Run();
}
