// The geocoding run record GEOCODER and its parts: configuration, scene and
// interferometric parameters, the output map grid, the product files (GTC
// files) with their interpolation planes and kernel tables, and the side
// outputs. main fills one record step by step and hands it to the run:
//
//     GEOCODER g;
//     ReadConfiguration(g, controller);           // keys in their order, refusals
//     g.ReadParameterPools(master, slave, insar);  // scene and InSAR fields
//     ReadOrbits(g); CompleteSceneTimes(g);
//     SetUpOutputGrid(g, controller);             // from the DEM pool or the corners
//     WriteFooterFile(g); OpenInputRasters(g); PrepareProductFiles(g); OpenHeightRaster(g);
//     g.Process();                                // the three phases on worker pools
//     FinishRun(g);                               // azimuth heights, footer, KML, renames
//
// Every step logs its lines and throws an ERROR_EXCEPTION (or a text) on
// failure, after an ALARM line where the text is its own; main turns that into
// the error end. Every raster the run creates is written under a temporary
// name beside its target and renamed only by FinishRun, so a failed run
// leaves none under its final name.
//
// Threads: the workers of Process only read the record, its grids and its
// input rasters, and write disjoint cells of the outputs (see Process).
#pragma once

#include <pthread.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/frame/controller_ifc.h"
#include "base/frame/threads.h"
#include "base/frame/mem_mgr.h"
#include "base/frame/pending_output.h"
#include "base/frame/replaced_file.h"
#include "base/time/utm_projection.h"
#include "base/types/array.h"
#include "base/types/value_types.h"
#include "orbit/general_orbit.h"

class PARAMETER_POOL_READ_WRITE_CHANGE;

// ---- Kernel tables -------------------------------------------------------

// The one-dimensional interpolation kernel of n taps (4: cubic convolution
// with parameter -1; 6: the six-point cubic convolution) at distance x,
// evaluated in double precision from the float argument. Another n: ALARM
// "Interpolation kernel size %d not defined" and ERROR_PARAMETER.
float KernelWeight(int n, float x);
// KernelWeight(n, x) * KernelWeight(n, y) in single precision.
float KernelWeight2D(int n, float x, float y);

// A float matrix m[r][c] for r in [first_row, last_row], c in
// [first_column, last_column]: row pointers and one element block, no
// initial values; released by free_matrix with the same first indices.
// Allocation failure: ALARM "allocation failure 1 in matrix()" and
// ERROR_NO_MEMORY.
float** matrix(int first_row, int last_row, int first_column, int last_column);
void free_matrix(float** m, int first_row, int first_column);

// For each of 128 x 128 sub-pixel offsets (line i/128, sample j/128) the n x
// n separable weights: entry(i, j)[l][k] weights the tap at line offset l and
// sample offset k, the first tap n/2 - 1 pixels before the integer position.
// Owns its matrices, whose weights lie in one block; many threads may read
// one table.
struct KERNEL_TABLE {
  float*** rows[128] = {};  // rows[i][j] is the matrix of offset (i, j)
  float*** pointers = nullptr;  // the 128 x 128 matrix pointers in one block
  float** row_pointers = nullptr;  // n per matrix, in one block
  float* weights = nullptr;        // n x n per matrix, in one block
  int size = 0;

  KERNEL_TABLE() = default;
  KERNEL_TABLE(const KERNEL_TABLE&) = delete;
  KERNEL_TABLE& operator=(const KERNEL_TABLE&) = delete;
  ~KERNEL_TABLE();
};
// Fills the table for n taps (4 or 6); failures as matrix and KernelWeight.
void CreateKernelTable(KERNEL_TABLE& table, int n);

// ---- Interpolation sources -----------------------------------------------

// One raster plane to be sampled at fractional radar positions.
struct INTERPOLATION_SOURCE {
  void** rows = nullptr;  // rows[line] is the first sample of the line
  int width = 0;          // samples per line
  int height = 0;         // lines
  int half_size = 0;      // size / 2
  int size = 0;           // 1 nearest, 2 bilinear, 4 or 6 kernel taps
  std::unique_ptr<KERNEL_TABLE> kernel_table;  // sizes 4 and 6

  // Points the source at an image with the kernel size; builds the kernel
  // table for 4 and 6; another size: ALARM "interpolation degree %d not
  // allowed" and ERROR_PARAMETER.
  void Set(const MEM_MGR& image, int kernel_size);

  // The value at line a, sample g, in double precision; 0 outside the
  // kernel's support: size 1 needs -0.5 <= g < width - 0.5 (lines alike),
  // size 2 0.5 <= g < width - 1.5, sizes 4 and 6 the whole kernel inside.
  // T is the plane's element type (short, unsigned char, float).
  template <class T>
  double Sample(double a, double g) const;
};

// ---- Product files -------------------------------------------------------

enum GTC_KIND { GTC_16_BIT, GTC_8_BIT, GTC_FLOAT32, GTC_PHASE8, GTC_PHASE32, GTC_RGB8, GTC_KINDS };

// The most files a product list takes.
const int kMaxGtcFiles = 10;

// One product file: its input in radar geometry, the planes sampled (the
// input itself, or sine and cosine, or red, green and blue), the geocoded
// output.
struct GTC_FILE {
  std::string input_name;
  std::string output_name;
  MEM_MGR input;
  MEM_MGR planes[3];
  std::unique_ptr<PENDING_OUTPUT> plane_files[3];
  MEM_MGR output;
  std::unique_ptr<PENDING_OUTPUT> output_file;
  INTERPOLATION_SOURCE sources[3];  // source / sin, cos / red, green, blue
};

// The configuration texts of a kind: count key and the two file key formats.
struct GTC_KIND_KEYS {
  const char* count_key;
  const char* input_key;   // with %d
  const char* output_key;  // with %d
  bool optional;           // an absent count key reads as 0
};
extern const GTC_KIND_KEYS kGtcKindKeys[GTC_KINDS];

// ---- The run record ------------------------------------------------------

// The closer of the files that the rasters replace.
typedef REPLACED_FILE_CLOSER CLOSING_THREAD;

// Node content of the coarse geometry grids: one element per height level.
struct NODE_SAMPLES {
  POINT<double> v[3];
};
struct NODE_POLY {
  double c[3] = {0, 0, 0};
};

// The storage of a grid of nodes, whose resize leaves the new nodes
// unbuilt: the set-up builds every node in place before anything reads it,
// so each worker's rows are first touched (and their pages faulted in) by
// that worker instead of by one fill before the set-up. Copies and
// assign(n, value) build their nodes as usual; no node is destroyed (their
// points' destructors do nothing).
template <class T>
struct UNFILLED_ALLOCATOR : std::allocator<T> {
  template <class U>
  struct rebind {
    typedef UNFILLED_ALLOCATOR<U> other;
  };
  UNFILLED_ALLOCATOR() = default;
  template <class U>
  UNFILLED_ALLOCATOR(const UNFILLED_ALLOCATOR<U>&) noexcept {}
  template <class U>
  void construct(U*) noexcept {}
  // Nodes own nothing, and a node never built has no vtable to destroy it
  // through.
  template <class U>
  void destroy(U*) noexcept {
    static_assert(std::is_trivially_destructible<U>::value || std::is_same<U, NODE_SAMPLES>::value,
                  "nodes own nothing");
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};
typedef std::vector<NODE_SAMPLES, UNFILLED_ALLOCATOR<NODE_SAMPLES> > NODE_SAMPLES_GRID;
typedef std::vector<NODE_POLY, UNFILLED_ALLOCATOR<NODE_POLY> > NODE_POLY_GRID;

class PHASE_POOL;

class GEOCODER {
public:
  GEOCODER();
  ~GEOCODER();
  GEOCODER(const GEOCODER&) = delete;
  GEOCODER& operator=(const GEOCODER&) = delete;

  // Scene and interferometric fields from the three pools (read-only).
  void ReadParameterPools(const char* master_pool, const char* slave_pool, const char* insar_pool);
  // "azimuth_heights" (empty unless collected) as a change pending in the
  // interferometric pool, for its commit.
  void WriteAzimuthHeights(PARAMETER_POOL_READ_WRITE_CHANGE& insar_pool);
  // The workers of Process (worker_count of them) started on a thread of
  // their own, while the caller goes on with the steps before Process
  // (RunGeocode calls it unless main has); without it Process starts them
  // itself. A failed start is reported by Process, as if they were
  // started there.
  void StartWorkers();
  // The geometry set-up, the geocoding pass and the optional layover pass,
  // one after the other on the same workers, which are left in
  // ending_workers.
  void Process();

  // The old files that the run's rasters replaced, closed on a thread of
  // their own (their pages and blocks go with the close); declared first,
  // so that it is joined only after the rasters are unmapped.
  CLOSING_THREAD replaced_files;
  // The workers of Process, told to stop; they release the outputs' lines
  // and end while the outputs are committed, and are joined when this is
  // reset (at the latest by the destructor, before the rasters unmap).
  std::shared_ptr<void> ending_workers;
  // The workers of StartWorkers, until Process takes them.
  std::shared_ptr<PHASE_POOL> workers;

  int master_index = 0, slave_index = 1;
  int height_levels = 3;

  // Configuration.
  char MasterPar[CONTROLLER_IFC::VALUE_SIZE] = "";
  char SlavePar[CONTROLLER_IFC::VALUE_SIZE] = "";
  char InsarPool[CONTROLLER_IFC::VALUE_SIZE] = "";
  char DEM_Pool[CONTROLLER_IFC::VALUE_SIZE] = "";
  char Regions[CONTROLLER_IFC::VALUE_SIZE] = "";
  char Passive_DEM_Pool[CONTROLLER_IFC::VALUE_SIZE] = "";
  char GroundLayoverMaskName[CONTROLLER_IFC::VALUE_SIZE] = "";
  char SlantLayoverMaskName[CONTROLLER_IFC::VALUE_SIZE] = "";
  char GeoPhase[CONTROLLER_IFC::VALUE_SIZE] = "";
  char HeightOut[CONTROLLER_IFC::VALUE_SIZE] = "";
  char HeightIn[CONTROLLER_IFC::VALUE_SIZE] = "";
  double range_time_shift = 0;
  int calc_scene = 0, other_scene = 1;
  int FloatingPointHeight = 0;
  int ObservationMode = 1;
  int PassiveOnly = 0;
  int DoLayoverDetection = 0;
  int UseEllipsoid = 0;
  double LocalHeight = 0;
  int DoPhaseOffsetCorrection = 0;
  int UseRegionMaskFlag = 0;
  int TakeCoordinatesFromPpool = 0;
  int CoarseGrid = 0;
  double MinimumHeight = 0, MaximumHeight = 0;
  int collect_azimuth_heights = 0;
  int InterpolatorSize = 0;
  int DEM_interpolator_size = 2;
  int InvalidValue = 0, BoundaryFillValue = 0, NonConvergenceValue = 0;
  std::string grid_format;
  std::string dem_resolution_text;  // "DEM_resolution" of a computed grid
  std::vector<std::unique_ptr<GTC_FILE> > gtc[GTC_KINDS];

  // Scene and interferometric parameters.
  ARRAY<double> ellipsoid_parameters;
  double ellipsoid_a = 0, ellipsoid_b = 0;
  double oversampling = 1.0;
  double prf[2] = {0, 0};
  double range_sampling_frequency[2] = {0, 0};
  double radar_frequency[2] = {0, 0};
  double wavelength[2] = {0, 0};
  int n_samples = 0, n_lines = 0;
  int n_samples_interferogram = 0, n_lines_interferogram = 0;
  double first_az_time[2] = {0, 0};
  double first_rg_time[2] = {0, 0};
  double last_az_time[2] = {0, 0};
  double last_rg_time[2] = {0, 0};
  float early_az_near_rg_longitude = 0, early_az_near_rg_latitude = 0;
  float early_az_far_rg_longitude = 0, early_az_far_rg_latitude = 0;
  float late_az_near_rg_longitude = 0, late_az_near_rg_latitude = 0;
  float late_az_far_rg_longitude = 0, late_az_far_rg_latitude = 0;
  int if_sub_azimuth = 0, if_sub_range = 0;
  float ssc_pixel_spacing_azimuth = 0, ssc_pixel_spacing_ground_range = 0;
  double absolute_phase_offset = 0;
  GENERAL_ORBIT<double, VECTOR<double> > master_orbit, slave_orbit;
  const GENERAL_ORBIT<double, VECTOR<double> >& Orbit(int scene) const {
    return scene == 0 ? master_orbit : slave_orbit;
  }

  // Output grid: line L at upper_northing - L dem_resolution_lat, column C
  // at left_easting + C dem_resolution_lon; lower and right lie one line and
  // column past the last.
  int utm_zone = 0;
  double upper_northing = 0, lower_northing = 0, left_easting = 0, right_easting = 0;
  double dem_resolution_lat = 0, dem_resolution_lon = 0;
  int n_north = 0, n_east = 0;
  // Input DEM grid of passive mode.
  double dem_upper_northing = 0, dem_lower_northing = 0, dem_right_easting = 0, dem_left_easting = 0;
  double dem_northing_spacing = 0, dem_easting_spacing = 0;

  // Rasters.
  MEM_MGR phase_raster, region_mask, height_raster, ground_layover_mask, slant_layover_mask;
  std::unique_ptr<PENDING_OUTPUT> height_file, ground_layover_file, slant_layover_file;
  INTERPOLATION_SOURCE geo_phase, dem_source;
  char footer[418];
  std::unique_ptr<PENDING_OUTPUT> footer_file;

  // Azimuth heights (never collected: collect_azimuth_heights is 0).
  std::vector<POINT<double> > azimuth_heights;
  pthread_mutex_t azimuth_heights_lock;

  // The geometry grids sized, their nodes left for the set-up to write (the
  // coarse grid's spacing and the output grid are known).
  void AllocateNodeGrids();
  // Geometry grids of the run (coarse_rows x coarse_cols nodes, row major).
  int coarse_rows = 0, coarse_cols = 0;
  int layover_pass = 0;
  NODE_SAMPLES_GRID azimuth_samples, range_samples, height_samples, phase_samples;
  NODE_POLY_GRID azimuth_poly, range_poly, height_poly, phase_poly;
  size_t Node(int i, int j) const { return static_cast<size_t>(i) * coarse_cols + j; }

  // Worker count of the run's pools: PARALLEL, else the online processors.
  int worker_count = 1;
};

// ---- Steps of main ---------------------------------------------------------

// The configuration keys in their order, their word tests and the refusals
// of values the run cannot work with (each an ALARM line, then
// ERROR_PARAMETER).
void ReadConfiguration(GEOCODER& g, CONTROLLER_IFC& controller);
// The raster must have n_samples_interferogram columns and
// n_lines_interferogram lines: else ALARM "file dimensions (rg=%ld, az=%ld)
// conflict with parameter pool dimensions(rg=%d, az=%d) in file %s" and
// ERROR_PARAMETER.
void CheckFileDimensions(const GEOCODER& g, const char* file_name, const MEM_MGR& raster);
// The master orbit, and the slave's in two-scene mode, from the scene pools.
void ReadOrbits(GEOCODER& g);
// range_time_shift added to both first range times; the last times.
void CompleteSceneTimes(GEOCODER& g);

// The output grid from "DEM_Pool" or computed from the scene corners (then
// written with its tie points into "DEM_Pool", whose change is committed at
// once: the pool holds the grid the rasters are made on).
void SetUpOutputGrid(GEOCODER& g, CONTROLLER_IFC& controller);
// The grid from the DEM pool's keys, with its checks.
void ReadGridFromPool(GEOCODER& g);
// The grid computed from the corners: spacing text, zone, projection,
// snapping, margins, sizes; the pool write-back is separate.
void ComputeGrid(GEOCODER& g);
void WriteGridToPool(const GEOCODER& g);
// The four "tie_points" texts of the grid.
std::vector<std::string> TiePoints(const GEOCODER& g);
// The passive input DEM's grid from "Passive_DEM_Pool", checked against
// the output grid.
void ReadInputDemGrid(GEOCODER& g);

// The 418-byte raster footer of the grid into buffer.
void MakeUtmFooter(char* buffer, int utm_zone, double left_easting, double right_easting, double lower_northing,
                   double upper_northing, double resolution_lat, double resolution_lon, int invalid_value);
// The footer made and written (pending) to "utm_footer.dat".
void WriteFooterFile(GEOCODER& g);
// Phase raster (two-scene mode) and region mask (when used), mapped and
// checked.
void OpenInputRasters(GEOCODER& g);
// Every product list: inputs mapped and checked, planes filled, outputs
// created, sources set.
void PrepareProductFiles(GEOCODER& g);
// The height raster: created output DEM, or the input DEM with the layover
// masks and the DEM grid check; then geo_phase.
void OpenHeightRaster(GEOCODER& g, CONTROLLER_IFC& controller);
// The text of "geocode.kml" for the grid: the box in degrees (a UTM grid's
// corners through the inverse projection).
std::string KmlText(const GEOCODER& g);
// After the run: azimuth heights, the footer appended to the output DEM,
// "geocode.kml", then every pending file renamed onto its name (the files
// the rasters replace handed to replaced_files).
void FinishRun(GEOCODER& g);

// The projection of a UTM zone on the grid's fixed ellipsoid (a 6378137 m,
// b 6356752.3 m, scale 0.9996, false easting 500 km, no false northing).
UTM_PROJECTION GridProjection(int zone);

// ---- Resampling ------------------------------------------------------------

// The output conversions of a sampled value v (vs and vc of the sine and
// cosine planes): 16-bit v + 0.5 truncated and limited to the short range;
// 8-bit the same limited to 0 .. 255; the phase atan2f of the float values;
// its 8-bit code theta / (2 pi / 256) + 128 truncated and limited to
// 0 .. 255; a colour byte of the float value, 255 above 255, 0 at or below
// 0, else + 0.5 truncated.
short GtcShort(double v);
unsigned char GtcByte(double v);
float GtcPhase(double vs, double vc);
unsigned char GtcPhaseCode(double vs, double vc);
unsigned char GtcColour(double v);

// Samples every product file's planes at radar line a, sample g and writes
// the output cell (L, S) in its kind's conversion.
void ResampleGtcFiles(const GEOCODER& g, int L, int S, double a, double g_range);

// ---- The run: geometry set-up, radar geometry, worker ---------------------

// The argument of every worker of a run: the record, only read, and the
// number of parts of the pool (the stride of interleaved lines). A pass
// without layover detection given next_line instead takes blocks of
// block_lines consecutive lines (fewer near the end, down to one) from that
// counter, shared by the pool's workers, until the grid is done: a worker
// slowed down (by costlier cells or by a busy machine) then takes fewer
// blocks, and each block's rows of the mapped outputs are written by one
// worker. The blocks are dealt from `parts` regions of the grid in turn,
// so that the workers write apart (the order changes no output byte).
struct GEO_THREAD_ARGUMENT : THREAD_ARGUMENT {
  GEOCODER* geocoder = nullptr;
  int parts = 1;
  std::atomic<int>* next_line = nullptr;
  int block_lines = 1;
};

// y = c0 + c1 x + c2 x^2 through the three samples (x, y) (Lagrange form;
// the abscissae must differ).
void FitQuadratic(const NODE_SAMPLES& samples, NODE_POLY& poly);
// Horner over n coefficients, c[k] of x^k; 0 for n = 0.
double EvalPolynomial(const double* c, int n, double x);
inline double EvalPolynomial(const NODE_POLY& p, double x) { return EvalPolynomial(p.c, 3, x); }

// The per-worker record of the radar geometry of a ground point.
struct POINT_GEOMETRY {
  double range_pixel = 0, azimuth_pixel = 0;
  double calc_time_guess = 0, other_time_guess = 0;
  double calc_time = 0, other_time = 0;
  double calc_position[3] = {0, 0, 0}, other_position[3] = {0, 0, 0};
  double azimuth_offset = 0, offset_count = 0, offset_sum_sq = 0, offset_sum = 0;
  double calc_range = 0, other_range = 0;
  double phase = 0;
  // Orbit evaluations, made once per worker.
  VECTOR<double> p, v, a;
  POINT_GEOMETRY();
};

// The zero-Doppler time of the target on the orbit after t_start (scene
// time): Newton on v . (p - x), at most 100 steps, to |f| <= 1e-9 or a step
// of 1e-9 s. Not converging, or a step whose denominator a . (p - x) + v . v
// is 0 or gives no finite step: WARNING "iterations count exceeded in
// CalcSlaveTime( ts=%lf, Residuals: x=%lf, f=%lf )" and the last time.
// Any number of threads may search one orbit, each with its own work.
double ZeroDopplerSearch(const GENERAL_ORBIT<double, VECTOR<double> >& orbit, const double target[3], double t_start,
                         POINT_GEOMETRY& work);
// Times, positions, ranges, pixel coordinates of the calculation scene and
// (two-scene mode) the interferometric phase of an earth-fixed target.
void CalcRadarGeometry(const GEOCODER& g, const double target[3], POINT_GEOMETRY& pg);

// The workers of the three phases. The set-up in passive mode takes its
// rows one at a time from next_line when given one.
void geometry_setup_thread(GEO_THREAD_ARGUMENT* arg);
void geocoding_thread(GEO_THREAD_ARGUMENT* arg);
// After the passes: the page table entries of the worker's piece of each
// mapped output on the output grid dropped (thread_number of parts, cut at
// 2 MB boundaries so that no large page is split; their pixels stay in the
// files), side by side with the other workers', so that the one unmapping
// of each output at the end finds little left to do.
void release_thread(GEO_THREAD_ARGUMENT* arg);

// The triangle fill of the slant layover mask: per range column the span of
// azimuth lines, clipped to the table and the mask.
struct SPAN {
  int first = 0, last = 0;
};
// Adds the points of the edge (range x, azimuth y) that lie in columns of
// the table.
void TraceEdge(int xa, int ya, int xb, int yb, std::vector<SPAN>& spans);
// Writes value (a relaxed atomic byte store) into every mask sample of the
// triangle that lies in the mask of mask_width columns and mask_height
// lines; spans has mask_width entries.
void FillTriangle(int xa, int ya, int xb, int yb, int xc, int yc, std::vector<SPAN>& spans, unsigned char** mask,
                  int mask_width, int mask_height, unsigned char value);

struct HEIGHT_STATISTICS;
// Two-scene mode, cell (L, S): the search along range between the
// positions of the highest and the lowest height for the position whose
// measured phase matches the modelled one; writes its height (and the
// product cells) or a fill value, and counts the height.
void HeightFromPhase(const GEOCODER& g, int L, int S, HEIGHT_STATISTICS& stats);

// The height statistics of a worker.
struct HEIGHT_STATISTICS {
  double count = 0, sum = 0, sum_sq = 0;
  void Add(double v) { count += 1, sum += v, sum_sq += v * v; }
  // DEBUG "Number of valid height points: %d", "average value: %lf", "std.
  // deviation: %lf", or WARNING "No valid height points for statistics".
  void Log() const;
};
// A height into the output DEM (float, or rounded half away from zero to
// 16 bits); returns the value stored, as a double.
double WriteHeight(const GEOCODER& g, int L, int S, double h);
// A fill value into the output DEM (float, or its low 16 bits).
void WriteFill(const GEOCODER& g, int L, int S, int value);

// The phase difference at which the height search has converged: 2 pi /
// 17300 rad.
const double kPhaseTolerance = 0.0003631899021491091;
