// The run's pieces on records filled by hand: fits, the zero-Doppler search
// on orbits of known derivatives, the phase of the pair, the worker's lines
// and layover steps, the height search and its statistics.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/frame/logging.h"
#include "base/pool/parameter_pool.h"
#include "geocode_scene.h"
#include "insar/geocode/geocoder.h"
#include "radar_program_test.h"
#include "support/test_support.h"

namespace {

class Run : public ::testing::Test {
protected:
  Run() { global_log.Open(dir.file("log").c_str(), "test", NO_MESSAGE, DEBUG); }
  ~Run() override { global_log.Open("/dev/null", "test", NO_MESSAGE, NO_MESSAGE); }
  std::vector<std::string> Texts(const std::string& level) const {
    std::vector<std::string> texts;
    const std::string head = level + std::string(5 - level.size(), ' ') + " : test : ";
    for (const std::string& l : scenegen::Lines(testsupport::readFile(dir.file("log"))))
      if (l.compare(0, head.size(), head) == 0) texts.push_back(l.substr(head.size()));
    return texts;
  }
  // The progress lines logged after the first `from` INFO lines.
  std::vector<std::string> ProgressSince(size_t from) const {
    std::vector<std::string> progress;
    const std::vector<std::string> info = Texts("INFO");
    for (size_t k = from; k < info.size(); ++k)
      if (info[k].find("% done") != std::string::npos) progress.push_back(info[k]);
    return progress;
  }
  testsupport::TempDir dir;
};

// The replaced rasters' old files closed beside the run's end leave no
// process behind: nothing for a caller that lives on (or one that counts or
// waits for its children) to reap, and no closer that a failed close of the
// other descriptors, a blocked signal or a refused fork could keep alive.
TEST(ClosingThread, ClosesWithoutAProcessOfItsOwn) {
  testsupport::TempDir dir;
  std::vector<int> old;
  for (const char* name : {"a.ras", "b.ras"}) {
    testsupport::writeFile(dir.file(name), "old");
    old.push_back(open(dir.file(name).c_str(), O_RDONLY));
    ASSERT_GE(old.back(), 0);
    ASSERT_EQ(unlink(dir.file(name).c_str()), 0);
  }
  {
    CLOSING_THREAD closer;
    closer.Close(old);
    closer.Join();
    for (int fd : old) {
      errno = 0;
      EXPECT_EQ(fcntl(fd, F_GETFD), -1);
      EXPECT_EQ(errno, EBADF);
    }
  }
  int status = 0;
  errno = 0;
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(Run, FitsAndPolynomials) {
  NODE_SAMPLES s;
  s.v[0] = POINT<double>(-1, 2 - 3 + 0.5);
  s.v[1] = POINT<double>(2, 2 + 6 + 2);
  s.v[2] = POINT<double>(5, 2 + 15 + 12.5);
  NODE_POLY p;
  FitQuadratic(s, p);
  EXPECT_NEAR(p.c[0], 2, 1e-12);
  EXPECT_NEAR(p.c[1], 3, 1e-12);
  EXPECT_NEAR(p.c[2], 0.5, 1e-12);
  EXPECT_DOUBLE_EQ(EvalPolynomial(p, 4.0), 2 + 12 + 8);
  EXPECT_EQ(EvalPolynomial(p.c, 0, 7.0), 0.0);
  // Heights running downwards fit as well.
  s.v[0].x = 800, s.v[1].x = 350, s.v[2].x = -100;
  FitQuadratic(s, p);
  EXPECT_NEAR(EvalPolynomial(p, 350), s.v[1].y, 1e-9);
}

// An orbit whose position, velocity and acceleration are given functions
// of time, so that the Newton steps are known.
class FAKE_ORBIT : public ORBIT_BASE {
public:
  int kind = 0;  // 0: p = (t, 1, 0) to a target at the origin; 1: zero denominator; 2: no root
  void GetPosition(const double& t, VECTOR<double>& out) const override { Put(out, kind == 0 ? t : kind == 1 ? 1 : 1 + t * t, 0); }
  void GetVelocity(const double& t, VECTOR<double>& out) const override { Put(out, 1, 0 * t); }
  void GetAcceleration(const double& t, VECTOR<double>& out) const override { Put(out, kind == 1 ? -1 : kind == 2 ? 1 : 0, 0 * t); }

private:
  static void Put(VECTOR<double>& out, double x, double y) {
    out.data[0] = x, out.data[1] = y, out.data[2] = 0;
  }
};

TEST_F(Run, ZeroDopplerSearch) {
  GENERAL_ORBIT<double, VECTOR<double> > orbit;
  FAKE_ORBIT* fake = new FAKE_ORBIT;
  orbit.orbit = fake;
  orbit.reference_offset = 0;
  POINT_GEOMETRY work;
  const double origin[3] = {0, 0, 0};
  // f = v . (p - x) = t: one step to 0; a start at the root stays there.
  EXPECT_EQ(ZeroDopplerSearch(orbit, origin, 5.0, work), 0.0);
  EXPECT_EQ(ZeroDopplerSearch(orbit, origin, 0.0, work), 0.0);
  // a . d + v . v = -1 + 1: the warning and the start time, no trap.
  fake->kind = 1;
  EXPECT_EQ(ZeroDopplerSearch(orbit, origin, 2.5, work), 2.5);
  // f = 1 + t^2 has no root: 100 steps, one warning, the last time.
  fake->kind = 2;
  const double t = ZeroDopplerSearch(orbit, origin, 0.0, work);
  EXPECT_LT(t, -90.0);
  const std::vector<std::string> warnings = Texts("WARN");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "iterations count exceeded in CalcSlaveTime( ts=2.500000, Residuals: x=0.000000, f=1.000000 )");
  EXPECT_EQ(warnings[1].substr(0, 42), "iterations count exceeded in CalcSlaveTime");
}

// A two-scene record on the fixture's pair, orbits read from its pools.
void ReadPair(GEOCODER& g, const testsupport::TempDir& dir, VolfrinLayout& layout) {
  VolfrinScene scene;
  WriteVolfrinScene(scene, dir.path());
  layout = LayOutVolfrinScene(scene);
  for (int i = 0; i < 2; ++i) {
    PARAMETER_POOL pool(dir.file(i == 0 ? "master.pool" : "slave.pool").c_str());
    (i == 0 ? g.master_orbit : g.slave_orbit).ReadFromParameterPool(pool);
    g.first_az_time[i] = layout.first_az_time[i], g.first_rg_time[i] = layout.first_rg_time[i];
    g.prf[i] = scene.prf, g.range_sampling_frequency[i] = scene.range_sampling_frequency;
    g.wavelength[i] = 299792458.0 / scene.radar_frequency;
  }
  g.if_sub_azimuth = g.if_sub_range = 1;
  g.ellipsoid_a = kWgs84A, g.ellipsoid_b = kWgs84B;
}

// The phase of one target on the fixture's pair in three settings.
TEST_F(Run, PhaseSignsAndObservationModes) {
  GEOCODER g;
  VolfrinLayout layout;
  ReadPair(g, dir, layout);
  g.absolute_phase_offset = 0.3;
  double target[3];
  PointOfGeodetic(layout.left + 40 * layout.step, layout.upper - 40 * layout.step, 200.0, kWgs84A, kWgs84B, target);
  double phase[3];
  const int settings[3][2] = {{0, 1}, {0, 2}, {1, 1}};  // calc scene, observation mode
  for (int k = 0; k < 3; ++k) {
    g.calc_scene = settings[k][0], g.other_scene = 1 - settings[k][0], g.ObservationMode = settings[k][1];
    POINT_GEOMETRY pg;
    pg.calc_time_guess = g.first_az_time[g.calc_scene], pg.other_time_guess = g.first_az_time[g.other_scene];
    CalcRadarGeometry(g, target, pg);
    phase[k] = pg.phase;
    EXPECT_EQ(pg.offset_count, 1.0);
  }
  // Dual is twice single in its range term; the slave's range term is the
  // master's negated; the offset is taken off in every case.
  EXPECT_NEAR(phase[1] + 0.3, 2 * (phase[0] + 0.3), 1e-9);
  EXPECT_NEAR(phase[2] + 0.3, -(phase[0] + 0.3), 1e-9);
  EXPECT_GT(std::fabs(phase[0]), 1.0);
}

// The set-up of a 4 x 4 node grid by two workers of two rows each: the
// approximation check only in the worker of row 0, the spread warning
// once per worker (a prf of 1e7 Hz makes the azimuth pixels of the three
// heights spread), and fits that reproduce their samples.
TEST_F(Run, GeometrySetUpByTwoWorkers) {
  GEOCODER g;
  VolfrinLayout layout;
  ReadPair(g, dir, layout);
  g.prf[0] = g.prf[1] = 1e7;
  g.ObservationMode = 2, g.grid_format = "GEO", g.CoarseGrid = 10;
  g.upper_northing = layout.upper - 30 * layout.step, g.left_easting = layout.left + 30 * layout.step;
  g.dem_resolution_lat = g.dem_resolution_lon = layout.step;
  g.MinimumHeight = -100, g.MaximumHeight = 800;
  g.coarse_rows = g.coarse_cols = 4;
  const size_t nodes = 16;
  g.azimuth_samples.assign(nodes, NODE_SAMPLES()), g.azimuth_poly.assign(nodes, NODE_POLY());
  g.height_samples = g.phase_samples = g.azimuth_samples;
  g.height_poly = g.phase_poly = g.azimuth_poly;
  for (unsigned first : {0u, 2u}) {
    GEO_THREAD_ARGUMENT arg;
    arg.geocoder = &g, arg.range = URANGE<unsigned int>(first, 2), arg.thread_number = static_cast<int>(first / 2);
    geometry_setup_thread(&arg);
  }
  int checks = 0, spreads = 0;
  for (const std::string& t : Texts("INFO")) checks += t.find("Polynomial approximation max_height_err=") == 0;
  for (const std::string& t : Texts("WARN")) spreads += t.find("... suppressing further warnings in thread ") == 0;
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(spreads, 2);
  EXPECT_EQ(Texts("WARN").back(), "... suppressing further warnings in thread 1");
  for (size_t n = 0; n < nodes; ++n)
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(EvalPolynomial(g.height_poly[n], g.height_samples[n].v[k].x), g.height_samples[n].v[k].y, 1e-6);
      EXPECT_NEAR(EvalPolynomial(g.azimuth_poly[n], g.azimuth_samples[n].v[k].x), g.azimuth_samples[n].v[k].y, 1e-3);
    }
}

// A phase's worker on units taken from one counter, as the run's pool
// hands them.
struct COUNTER_ARG : THREAD_ARGUMENT {
  GEOCODER* g = nullptr;
  std::atomic<int>* next = nullptr;
  void (*phase)(GEO_THREAD_ARGUMENT*) = geometry_setup_thread;
  int block_lines = 0;
  int parts = 1;
};

void CounterWorker(COUNTER_ARG* arg) {
  GEO_THREAD_ARGUMENT geo;
  geo.geocoder = arg->g, geo.range = arg->range, geo.thread_number = arg->thread_number;
  geo.next_line = arg->next, geo.block_lines = arg->block_lines, geo.parts = arg->parts;
  arg->phase(&geo);
}

// Passive mode: 7 coarse rows taken one at a time by 3 threads from one
// counter give the nodes of one worker over all rows, bit for bit; thread
// 0 reports the steps of its part (rows 0 to 2) once each, in order, after
// the approximation check of row 0.
TEST_F(Run, PassiveSetUpFromASharedCounter) {
  GEOCODER one, shared;
  VolfrinLayout layout;
  for (GEOCODER* g : {&one, &shared}) {
    ReadPair(*g, dir, layout);
    g->PassiveOnly = 1, g->grid_format = "GEO", g->CoarseGrid = 10;
    g->upper_northing = layout.upper - 30 * layout.step, g->left_easting = layout.left + 30 * layout.step;
    g->dem_resolution_lat = g->dem_resolution_lon = layout.step;
    g->MinimumHeight = -100, g->MaximumHeight = 800;
    g->coarse_rows = 7, g->coarse_cols = 5;
    const size_t nodes = 35;
    g->azimuth_samples.assign(nodes, NODE_SAMPLES()), g->azimuth_poly.assign(nodes, NODE_POLY());
    g->range_samples = g->azimuth_samples, g->range_poly = g->azimuth_poly;
  }
  GEO_THREAD_ARGUMENT all;
  all.geocoder = &one, all.range = URANGE<unsigned int>(0, 7);
  geometry_setup_thread(&all);
  std::atomic<int> next(0);
  COUNTER_ARG prototype;
  prototype.g = &shared, prototype.next = &next;
  THREADS<COUNTER_ARG> pool(CounterWorker, URANGE<unsigned int>(0, 7), prototype, 3, true);
  const size_t before = Texts("INFO").size();
  pool.Run();
  const size_t poly_bytes = 35 * sizeof(NODE_POLY);
  EXPECT_EQ(std::memcmp(shared.azimuth_poly.data(), one.azimuth_poly.data(), poly_bytes), 0);
  EXPECT_EQ(std::memcmp(shared.range_poly.data(), one.range_poly.data(), poly_bytes), 0);
  EXPECT_EQ(ProgressSince(before), (std::vector<std::string>{" 0 % done ", "33 % done ", "66 % done "}));
  // The approximation check once per set-up, before thread 0's first step.
  const std::vector<std::string> info = Texts("INFO");
  int checks = 0;
  size_t check = 0, first_step = 0;
  for (size_t k = before; k < info.size(); ++k) {
    if (info[k].find("Polynomial approximation max_range_err=") == 0) ++checks, check = k;
    if (first_step == 0 && info[k] == " 0 % done ") first_step = k;
  }
  EXPECT_EQ(checks, 1);
  EXPECT_LT(check, first_step);
}

// An orbit that answers as the one it wraps, except that the position asked
// for the fail_at-th time throws: one worker of a phase fails while the
// others still have rows to do.
class FAILING_ORBIT : public ORBIT_BASE {
public:
  FAILING_ORBIT(const ORBIT_BASE& real, int fail_at) : real_(real), fail_at_(fail_at) {}
  void GetPosition(const double& t, VECTOR<double>& out) const override {
    if (calls_.fetch_add(1) + 1 == fail_at_) throw "orbit evaluation failed";
    real_.GetPosition(t, out);
  }
  void GetVelocity(const double& t, VECTOR<double>& out) const override { real_.GetVelocity(t, out); }
  void GetAcceleration(const double& t, VECTOR<double>& out) const override { real_.GetAcceleration(t, out); }

private:
  const ORBIT_BASE& real_;
  int fail_at_;
  mutable std::atomic<int> calls_{0};
};

// A worker that fails in the geometry set-up ends the run with its own
// ALARM line and "error in thread execution", on one worker as on several
// (no worker left waiting for the next phase, no later phase begun); on the
// single worker of PARALLEL=1 its own failure comes out unchanged. In
// passive mode the others go on taking rows from the shared counter.
TEST_F(Run, FailedWorkerEndsTheRun) {
  for (int passive : {0, 1})
    for (int workers : {1, 2, 4, 15}) {
      SCOPED_TRACE(std::to_string(workers) + (passive ? " passive" : " two-scene"));
      const size_t alarms = Texts("ALARM").size();
      GEOCODER g;
      VolfrinLayout layout;
      ReadPair(g, dir, layout);
      g.PassiveOnly = passive;
      g.ObservationMode = 1, g.grid_format = "GEO", g.CoarseGrid = 10;
      g.upper_northing = layout.upper - 30 * layout.step, g.left_easting = layout.left + 30 * layout.step;
      g.dem_resolution_lat = g.dem_resolution_lon = layout.step;
      g.MinimumHeight = -100, g.MaximumHeight = 800;
      g.n_north = g.n_east = 60;
      g.worker_count = workers;
      ORBIT_BASE* real = g.master_orbit.orbit;
      g.master_orbit.orbit = new FAILING_ORBIT(*real, 40);
      std::string thrown;
      try {
        g.Process();
      } catch (const char* text) {
        thrown = text;
      }
      delete g.master_orbit.orbit;
      g.master_orbit.orbit = real;
      EXPECT_EQ(thrown, workers == 1 ? "orbit evaluation failed" : "error in thread execution");
      const std::vector<std::string> all = Texts("ALARM");
      const std::vector<std::string> raised(all.begin() + static_cast<long>(alarms), all.end());
      if (workers == 1) {
        EXPECT_TRUE(raised.empty());
      } else {
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].substr(0, 7), "thread ");
        EXPECT_NE(raised[0].find(" failed: orbit evaluation failed"), std::string::npos) << raised[0];
      }
      for (const std::string& t : Texts("INFO")) EXPECT_NE(t, "Geocoding ...");
    }
}

// A passive record of n_north x n_east cells whose coarse nodes (spacing 1)
// give azimuth a(L) and range g(S) at every height, with one float product
// of the given plane.
struct MAPPED {
  GEOCODER g;
  MAPPED(int lines, int samples, double (*a)(int), double (*r)(int), int plane_lines = 12, int plane_samples = 12) {
    g.PassiveOnly = 1, g.UseEllipsoid = 1, g.LocalHeight = 0, g.CoarseGrid = 1;
    g.n_north = lines, g.n_east = samples;
    g.coarse_rows = lines + 2, g.coarse_cols = samples + 2;
    g.azimuth_poly.assign(static_cast<size_t>(g.coarse_rows) * g.coarse_cols, NODE_POLY());
    g.range_poly = g.azimuth_poly;
    for (int i = 0; i < g.coarse_rows; ++i)
      for (int j = 0; j < g.coarse_cols; ++j) {
        g.azimuth_poly[g.Node(i, j)].c[0] = a(i);
        g.range_poly[g.Node(i, j)].c[0] = r(j);
      }
    g.n_lines_interferogram = plane_lines, g.n_samples_interferogram = plane_samples;
    g.gtc[GTC_FLOAT32].emplace_back(new GTC_FILE);
    GTC_FILE& f = *g.gtc[GTC_FLOAT32].back();
    f.planes[0].Allocate(0, 0, plane_samples - 1, plane_lines - 1, MEM_MGR::FLOAT_4);
    for (int l = 0; l < plane_lines; ++l)
      for (int s = 0; s < plane_samples; ++s) f.planes[0].Row<float>(l)[s] = static_cast<float>(100 + l);
    f.sources[0].Set(f.planes[0], 1);
    f.output.Allocate(0, 0, samples - 1, lines - 1, MEM_MGR::FLOAT_4);
    std::fill(static_cast<float*>(f.output.GetData()), static_cast<float*>(f.output.GetData()) + lines * samples, -1.0f);
  }
  float Out(int L, int S) const { return g.gtc[GTC_FLOAT32][0]->output.Row<float>(L)[S]; }
  void Layover() {
    g.DoLayoverDetection = 1;
    g.ground_layover_mask.Allocate(0, 0, g.n_east - 1, g.n_north - 1, MEM_MGR::U_INT_8);
    g.slant_layover_mask.Allocate(0, 0, g.n_samples_interferogram - 1, g.n_lines_interferogram - 1, MEM_MGR::U_INT_8);
    std::fill(static_cast<char*>(g.ground_layover_mask.GetData()),
              static_cast<char*>(g.ground_layover_mask.GetData()) + g.n_east * g.n_north, 0);
    std::fill(static_cast<char*>(g.slant_layover_mask.GetData()),
              static_cast<char*>(g.slant_layover_mask.GetData()) + g.n_samples_interferogram * g.n_lines_interferogram,
              0);
  }
  void Worker(unsigned first, unsigned count, int index, int parts) {
    GEO_THREAD_ARGUMENT arg;
    arg.geocoder = &g, arg.range = URANGE<unsigned int>(first, count), arg.thread_number = index, arg.parts = parts;
    geocoding_thread(&arg);
  }
  int Ground(int L, int S) const { return g.ground_layover_mask.Row<unsigned char>(L)[S]; }
};

double Same(int i) { return i; }
double Flipped(int i) { return 1000 - i; }
double Half(int i) { return 0.5 * i; }

TEST_F(Run, LinesOfAWorker) {
  // Thread 1 of 4 over 10 lines: 1, 5, 9 whatever its range.
  MAPPED m(10, 4, Same, Same);
  m.Worker(3, 2, 1, 4);
  for (int L = 0; L < 10; ++L) EXPECT_EQ(m.Out(L, 2), L % 4 == 1 ? 100.0f + L : -1.0f) << L;
  // Fewer than 10 lines: a progress line for each line of thread 0.
  MAPPED few(4, 3, Same, Same);
  few.Worker(0, 4, 0, 1);
  int progress = 0;
  for (const std::string& t : Texts("INFO")) progress += t.find("% done") != std::string::npos;
  EXPECT_EQ(progress, 4);
  // With layover detection the parts (0, 5) and (5, 5) share line 5.
  MAPPED shared(10, 4, Same, Same);
  shared.Layover();
  shared.Worker(0, 5, 0, 2);
  for (int L = 0; L < 10; ++L) EXPECT_EQ(shared.Out(L, 1), L <= 5 ? 100.0f + L : -1.0f) << L;
}

// The progress of 37 lines, a line at every third: trunc(100 L / 37).
const std::vector<std::string> kProgressOf37 = {" 0 % done ", " 8 % done ", "16 % done ", "24 % done ", "32 % done ",
                                                "40 % done ", "48 % done ", "56 % done ", "64 % done ", "72 % done ",
                                                "81 % done ", "89 % done ", "97 % done "};

TEST_F(Run, BlocksFromASharedCounterAsTheInterleavedLines) {
  // 37 lines: interleaved over 4 workers, and in blocks of 3 lines taken by
  // 4 threads from one counter.
  MAPPED interleaved(37, 6, Same, Half, 40, 12);
  for (int t = 0; t < 4; ++t) interleaved.Worker(0, 37, t, 4);
  MAPPED blocks(37, 6, Same, Half, 40, 12);
  std::atomic<int> next(0);
  COUNTER_ARG prototype;
  prototype.g = &blocks.g, prototype.next = &next;
  prototype.phase = geocoding_thread, prototype.block_lines = 3;
  THREADS<COUNTER_ARG> pool(CounterWorker, URANGE<unsigned int>(0, 4), prototype, 4, true);
  const size_t bytes = 37 * 6 * sizeof(float);
  const std::vector<std::string> before = Texts("INFO");
  pool.Run();
  EXPECT_EQ(std::memcmp(blocks.g.gtc[GTC_FLOAT32][0]->output.GetData(),
                        interleaved.g.gtc[GTC_FLOAT32][0]->output.GetData(), bytes),
            0);
  for (int L = 0; L < 37; ++L) EXPECT_EQ(blocks.Out(L, 2), 100.0f + L) << L;
  // Thread 0 reports every step of 3 lines once, in order, whichever
  // worker had the line.
  EXPECT_EQ(ProgressSince(before.size()), kProgressOf37);
  // Lines 0 to 2 taken by a worker still busy with them: thread 0 on its
  // own reports their step first all the same.
  MAPPED late(37, 6, Same, Half, 40, 12);
  std::atomic<int> taken(3);
  COUNTER_ARG zero = prototype;
  zero.g = &late.g, zero.next = &taken;
  const size_t start = Texts("INFO").size();
  CounterWorker(&zero);
  EXPECT_EQ(ProgressSince(start), kProgressOf37);
  EXPECT_EQ(late.Out(2, 2), -1.0f);
  EXPECT_EQ(late.Out(3, 2), 103.0f);
}

// Blocks dealt from the regions of a pool of several parts in turn: every
// line done once, and thread 0 reports every step in order. Chunk counts
// that the regions divide, that leave some over, fewer chunks than
// regions, a short last chunk.
TEST_F(Run, BlocksDealtFromRegionsInTurn) {
  struct CASE {
    int block, parts;
  };
  const CASE cases[] = {{3, 4}, {3, 13}, {3, 15}, {5, 4}, {4, 3}, {1, 15}, {37, 2}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.block) + " lines a block, " + std::to_string(c.parts) + " parts");
    MAPPED alone(37, 6, Same, Half, 40, 12);
    std::atomic<int> next(0);
    COUNTER_ARG zero;
    zero.g = &alone.g, zero.next = &next, zero.phase = geocoding_thread;
    zero.block_lines = c.block, zero.parts = c.parts;
    const size_t start = Texts("INFO").size();
    CounterWorker(&zero);
    for (int L = 0; L < 37; ++L) EXPECT_EQ(alone.Out(L, 2), 100.0f + L) << L;
    EXPECT_EQ(ProgressSince(start), kProgressOf37);
  }
  // Four threads of four parts: the bytes of the interleaved lines.
  MAPPED interleaved(37, 6, Same, Half, 40, 12);
  for (int t = 0; t < 4; ++t) interleaved.Worker(0, 37, t, 4);
  MAPPED blocks(37, 6, Same, Half, 40, 12);
  std::atomic<int> next(0);
  COUNTER_ARG prototype;
  prototype.g = &blocks.g, prototype.next = &next, prototype.phase = geocoding_thread;
  prototype.block_lines = 2, prototype.parts = 4;
  THREADS<COUNTER_ARG> pool(CounterWorker, URANGE<unsigned int>(0, 4), prototype, 4, true);
  const size_t before = Texts("INFO").size();
  pool.Run();
  EXPECT_EQ(std::memcmp(blocks.g.gtc[GTC_FLOAT32][0]->output.GetData(),
                        interleaved.g.gtc[GTC_FLOAT32][0]->output.GetData(), 37 * 6 * sizeof(float)),
            0);
  EXPECT_EQ(ProgressSince(before), kProgressOf37);
}

// The pages of [start, start + bytes) that have a page table entry in this
// process, from /proc/self/pagemap (bit 63 of each page's entry: present);
// -1 when it cannot be read.
long PresentPages(const void* start, size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t first = reinterpret_cast<std::uintptr_t>(start) / page;
  const size_t count = (reinterpret_cast<std::uintptr_t>(start) + bytes + page - 1) / page - first;
  const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::vector<std::uint64_t> entries(count);
  const ssize_t want = static_cast<ssize_t>(count * sizeof(std::uint64_t));
  const ssize_t got = pread(fd, entries.data(), static_cast<size_t>(want), static_cast<off_t>(first * sizeof(std::uint64_t)));
  close(fd);
  if (got != want) return -1;
  long present = 0;
  for (std::uint64_t e : entries) present += (e >> 63) & 1;
  return present;
}

// The outputs' page table entries dropped piece by piece after the passes:
// the pieces together cover the whole mapped raster (header, lines and the
// short piece at its end), and it keeps every byte, read back through the
// mapping and in the file, whatever the number of parts; a raster in memory
// keeps its pages.
TEST_F(Run, ReleasedOutputsKeepTheirBytes) {
  const int width = 1000, height = 1100;  // 4.4 MB of floats: three large pages
  for (int parts : {1, 3, 15}) {
    SCOPED_TRACE(std::to_string(parts) + " parts");
    GEOCODER g;
    g.PassiveOnly = 1;
    for (int k = 0; k < 2; ++k) g.gtc[GTC_FLOAT32].emplace_back(new GTC_FILE);
    MEM_MGR& mapped = g.gtc[GTC_FLOAT32][0]->output;
    MEM_MGR& memory = g.gtc[GTC_FLOAT32][1]->output;
    const std::string path = dir.file("released" + std::to_string(parts) + ".ras");
    mapped.CreateSunRasterFile(path.c_str(), 0, 0, width - 1, height - 1, MEM_MGR::FLOAT_4);
    memory.Allocate(0, 0, width - 1, height - 1, MEM_MGR::FLOAT_4);
    for (int l = 0; l < height; ++l)
      for (int x = 0; x < width; ++x) mapped.Row<float>(l)[x] = memory.Row<float>(l)[x] = l * 1000.0f + x + 1;
    // Every written page is mapped: the count below is not 0 by default.
    ASSERT_GT(PresentPages(mapped.GetData(), mapped.GetLength()), 0);
    for (int t = 0; t < parts; ++t) {
      GEO_THREAD_ARGUMENT arg;
      arg.geocoder = &g, arg.thread_number = t, arg.parts = parts;
      release_thread(&arg);
    }
    EXPECT_EQ(PresentPages(mapped.GetFileStart(), mapped.GetHeaderBytes() + mapped.GetLength()), 0);
    int differ = 0;
    for (int l = 0; l < height; ++l)
      for (int x = 0; x < width; ++x) {
        const float v = l * 1000.0f + x + 1;
        differ += mapped.Row<float>(l)[x] != v || memory.Row<float>(l)[x] != v;
      }
    EXPECT_EQ(differ, 0);
    const std::string file = testsupport::readFile(path);
    const size_t bytes = static_cast<size_t>(width) * height * sizeof(float);
    ASSERT_GE(file.size(), mapped.GetHeaderBytes() + bytes);
    EXPECT_EQ(std::memcmp(file.data() + mapped.GetHeaderBytes(), memory.GetData(), bytes), 0);
  }
}

TEST_F(Run, DirectAndPassiveLayover) {
  // g = S, a = L: every tested cell folds; a = 1000 - L: none does.
  MAPPED folded(6, 5, Same, Same);
  folded.Layover();
  folded.Worker(0, 6, 0, 1);
  for (int L = 0; L < 6; ++L)
    for (int S = 0; S < 5; ++S) EXPECT_EQ(folded.Ground(L, S), L > 0 && S > 0 ? 0xff : 0) << L << " " << S;
  // The slant mask filled over the quadrilaterals of the folded cells.
  for (int l = 0; l <= 5; ++l)
    for (int s = 0; s <= 4; ++s) EXPECT_EQ(folded.g.slant_layover_mask.Row<unsigned char>(l)[s], 0xff) << l << s;
  EXPECT_EQ(folded.g.slant_layover_mask.Row<unsigned char>(6)[2], 0);
  EXPECT_EQ(Texts("INFO").back(), "Direct layover pixels (ground range): 20.000000, clean pixels : 0.000000");
  MAPPED upright(6, 5, Flipped, Same, 1100, 12);
  upright.Layover();
  upright.Worker(0, 6, 0, 1);
  for (int L = 0; L < 6; ++L)
    for (int S = 0; S < 5; ++S) EXPECT_EQ(upright.Ground(L, S), 0);
  EXPECT_EQ(Texts("INFO").back(), "Direct layover pixels (ground range): 0.000000, clean pixels : 20.000000");
  // The layover pass marks the cells imaged into a filled area, but keeps
  // 0xff, and writes no product again.
  MAPPED passive(6, 5, Half, Half);
  passive.Layover();
  passive.g.slant_layover_mask.Row<unsigned char>(1)[1] = 0xff;
  passive.g.ground_layover_mask.Row<unsigned char>(2)[2] = 0xff;
  passive.g.layover_pass = 1;
  passive.Worker(0, 6, 0, 1);
  for (int L = 0; L < 6; ++L)
    for (int S = 0; S < 5; ++S) {
      const int expected = L == 2 && S == 2 ? 0xff : (L == 2 || L == 3) && (S == 2 || S == 3) ? 0x80 : 0;
      EXPECT_EQ(passive.Ground(L, S), expected) << L << " " << S;
      EXPECT_EQ(passive.Out(L, S), -1.0f);
    }
  EXPECT_EQ(Texts("INFO").back(), "Passive layover pixels (ground range): 3.000000 ");
}

TEST_F(Run, TrianglesAreClippedToTheMask) {
  std::vector<SPAN> spans(6);
  MEM_MGR mask;
  mask.Allocate(0, 0, 5, 4, MEM_MGR::U_INT_8);
  std::fill(static_cast<char*>(mask.GetData()), static_cast<char*>(mask.GetData()) + 30, 0);
  unsigned char** rows = reinterpret_cast<unsigned char**>(mask.GetRows());
  FillTriangle(2, 2, 2, 2, 2, 2, spans, rows, 6, 5, 7);  // one point
  EXPECT_EQ(rows[2][2], 7);
  int set = 0;
  for (int l = 0; l < 5; ++l)
    for (int s = 0; s < 6; ++s) set += rows[l][s] != 0;
  EXPECT_EQ(set, 1);
  // Vertices far outside both the table and the mask.
  FillTriangle(-500, -300, 900, 2, 3, 4000, spans, rows, 6, 5, 9);
  EXPECT_EQ(rows[4][5], 9);
  EXPECT_EQ(rows[0][0], 9);
  // A steep edge: one range column per azimuth line.
  std::vector<SPAN> steep(4);
  for (SPAN& s : steep) s.first = 100, s.last = -100;
  TraceEdge(0, 0, 3, 9, steep);
  EXPECT_EQ(steep[0].first, 0);
  EXPECT_EQ(steep[3].last, 9);
  EXPECT_LE(steep[1].first, steep[1].last);
}

TEST_F(Run, HeightWritingAndStatistics) {
  GEOCODER g;
  g.height_raster.Allocate(0, 0, 3, 0, MEM_MGR::INT_16);
  const std::pair<double, int> cases[] = {{12.5, 13}, {-12.5, -13}, {12.49, 12}, {-0.4, 0}, {40000.4, 40000 - 65536}};
  for (const auto& c : cases) EXPECT_EQ(WriteHeight(g, 0, 1, c.first), c.second) << c.first;
  WriteFill(g, 0, 2, -32769);
  EXPECT_EQ(g.height_raster.Row<short>(0)[2], 32767);  // the low 16 bits
  HEIGHT_STATISTICS stats;
  stats.Add(10);
  stats.Add(20);
  stats.Log();
  HEIGHT_STATISTICS().Log();
  const std::vector<std::string> debug = Texts("DEBUG");
  ASSERT_GE(debug.size(), 4u);
  EXPECT_EQ(debug[0], "Number of valid height points: 2");
  EXPECT_EQ(debug[1], "average value: 15.000000");
  EXPECT_EQ(debug[2], "std. deviation: 5.000000");
  EXPECT_EQ(debug[3], "Number of valid height points: 0");
  EXPECT_EQ(Texts("WARN").back(), "No valid height points for statistics");
}

// A two-scene record of one cell: height H(x) = 1000 - 10 x, phase model
// M(x) = slope x, azimuth 10 at every height, range 10 (highest height) to
// 50 (lowest), and a phase raster of measured[s] along every line.
struct SEARCH {
  GEOCODER g;
  MEM_MGR phase;
  HEIGHT_STATISTICS stats;
  SEARCH(double slope, float (*measured)(int), double a0 = 10, int width = 80) {
    g.CoarseGrid = 1, g.coarse_rows = g.coarse_cols = 2, g.n_north = g.n_east = 1;
    g.n_lines = 40, g.n_samples = 80, g.if_sub_azimuth = 1, g.FloatingPointHeight = 1;
    g.n_lines_interferogram = 40, g.n_samples_interferogram = 80;
    g.BoundaryFillValue = -10000, g.InvalidValue = -9999, g.NonConvergenceValue = -9998;
    NODE_POLY az, ph, ht;
    az.c[0] = a0, ph.c[1] = slope, ht.c[0] = 1000, ht.c[1] = -10;
    NODE_SAMPLES hs;
    hs.v[0].x = 50, hs.v[2].x = 10;
    g.azimuth_poly.assign(4, az), g.phase_poly.assign(4, ph), g.height_poly.assign(4, ht);
    g.height_samples.assign(4, hs);
    phase.Allocate(0, 0, width - 1, 39, MEM_MGR::FLOAT_4);
    for (int l = 0; l < 40; ++l)
      for (int s = 0; s < width; ++s) phase.Row<float>(l)[s] = measured(s);
    g.geo_phase.rows = phase.GetRows(), g.geo_phase.width = width, g.geo_phase.height = 40;
    g.geo_phase.half_size = 1, g.geo_phase.size = 2;
    g.height_raster.Allocate(0, 0, 0, 0, MEM_MGR::FLOAT_4);
  }
  float Height() {
    HeightFromPhase(g, 0, 0, stats);
    return g.height_raster.Row<float>(0)[0];
  }
};

float Crossing(int s) { return static_cast<float>(0.05 * s + 1.5); }  // meets 0.1 x at x = 30

TEST_F(Run, HeightSearchResultsAndFillValues) {
  // d = 1.5 - 0.05 x: the bisection from x = 10 (d = 1) reaches x = 30.
  SEARCH root(0.1, Crossing);
  EXPECT_NEAR(root.Height(), 700.0, 0.01);
  EXPECT_EQ(root.stats.count, 1.0);
  // Azimuth 2.9 at height 0: a boundary cell.
  EXPECT_EQ(SEARCH(0.1, Crossing, 2.9).Height(), -10000.0f);
  // The same sign at both ends, non-zero measured phase: no trial.
  EXPECT_EQ(SEARCH(0.1, [](int s) { return static_cast<float>(0.1 * s + 1); }).Height(), -10000.0f);
  // Region mask 0 at the found position: the invalid value, no height.
  SEARCH masked(0.1, Crossing);
  masked.g.UseRegionMaskFlag = 1;
  masked.g.region_mask.Allocate(0, 0, 79, 39, MEM_MGR::U_INT_8);
  std::fill(static_cast<char*>(masked.g.region_mask.GetData()), static_cast<char*>(masked.g.region_mask.GetData()) + 3200,
            0);
  EXPECT_EQ(masked.Height(), -9999.0f);
  EXPECT_EQ(masked.stats.count, 0.0);
  // A mask smaller than the position: a boundary cell, never a read past it.
  SEARCH outside(0.1, Crossing);
  outside.g.UseRegionMaskFlag = 1;
  outside.g.region_mask.Allocate(0, 0, 20, 39, MEM_MGR::U_INT_8);
  EXPECT_EQ(outside.Height(), -10000.0f);
  // A measured phase that ends (0 beyond sample 38.5 of a raster of 40)
  // while 2 rad above the model: d jumps from 2 to -3.85 there, and after
  // 101 trials the search is still off.
  EXPECT_EQ(SEARCH(0.1, [](int s) { return static_cast<float>(0.1 * s + 2); }, 10, 40).Height(), -9998.0f);
}

}  // namespace
