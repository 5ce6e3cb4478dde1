// set_output_matrix_sizes and the allocations of the grids.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <vector>

#include "base/frame/image_workers.h"
#include "base/frame/logging.h"
#include "base/frame/threads.h"
#include "base/types/errors.h"
#include "insar/volfrin/common/scratch_image.h"
#include "insar/volfrin/volfrin_steps.h"

namespace {

// The ceiling of the single-precision quotient, as the sizes are defined.
int CeilQuotient(int numerator, int denominator) {
  // The casts come before the division, so no integer quotient is truncated first: 10 by 4 gives
  // 2.5 and then 3, 8 by 4 gives 2.
  return static_cast<int>(std::ceil(static_cast<float>(numerator) / static_cast<float>(denominator)));
}

// Sizes the shift grid so that its nodes, shift_sub samples apart, span the area left after the
// extension is cropped. With 1000 samples and a factor of 16, a is 63: 64 nodes, the last at
// sample 1008, so the simulation needs at least 1009 samples.
void SizeShiftMatrices(SIMULATION_STATE& s) {
  global_log.Message(INFO, " - Setting size of output shift matrices");
  if (s.extended_area) {
    const int ns = s.nr_samples_simulation - s.extension_x;
    const int nl = s.nr_lines_simulation - s.extension_y;
    // Held in 64 bits so that the products with the factors below cannot overflow an int.
    const long long a = CeilQuotient(ns, s.shift_sub_rg);
    const long long b = CeilQuotient(nl, s.shift_sub_az);
    // One more than the quotient, because nodes are counted from sample 0 and both ends of the
    // span have one.
    s.nr_samples_coreg_out = static_cast<int>(a + 1);
    s.nr_lines_coreg_out = static_cast<int>(b + 1);
    // The last node is itself a simulated sample, so its index must lie inside the simulation
    // grid.
    if (s.shift_sub_rg * a >= s.nr_samples_simulation || s.shift_sub_az * b >= s.nr_lines_simulation) {
      global_log.Message(ALARM, "Error: simulated area extension is not enough for subsampled shift matrices");
      throw ERROR_ALGORITHM();
    }
    // An exact ceiling already reaches the last wanted sample, ns - 1; this catches a
    // single-precision quotient that was rounded down at large sizes.
    if (s.shift_sub_rg * a < ns - 1 || s.shift_sub_az * b < nl - 1) {
      global_log.Message(ALARM, "Error: subsampled shift matrices do not cover full area");
      throw ERROR_ALGORITHM();
    }
  } else {
    // Without an extension the grid keeps the full simulation size, and the factors are not
    // applied to it.
    s.nr_samples_coreg_out = s.nr_samples_simulation;
    s.nr_lines_coreg_out = s.nr_lines_simulation;
  }
  global_log.Message(INFO, " - Set size of output shift matrices");
  global_log.Message(INFO, "   nr_samples_coreg_out:...... %d (sub factor %d)", s.nr_samples_coreg_out,
                     s.shift_sub_rg);
  global_log.Message(INFO, "   nr_lines_coreg_out:........ %d (sub factor %d)", s.nr_lines_coreg_out,
                     s.shift_sub_az);
}

// Sizes the one grid shared by the radar DEM and the x, y and z matrices, then checks that its
// last node is simulated, reaches the end of the cropped area and reaches the end of the geco
// grid.
void SizeEarthMatrices(SIMULATION_STATE& s) {
  global_log.Message(INFO, " - Setting size of output earth matrices");
  if (s.extended_area) {
    const int n = s.nr_samples_simulation, l = s.nr_lines_simulation;
    const int ns = n - s.extension_x, nl = l - s.extension_y;
    // At geco factors of 1 the nodes are counted over the cropped area, rounding up as for the
    // shifts. Otherwise as many nodes are taken as fit in the whole simulation grid, rounding
    // down: 1000 samples at a factor of 16 give 999 / 16 + 1 = 63 nodes, the last at 992.
    if (s.geco_sub_rg == 1 && s.geco_sub_az == 1) {
      s.nr_samples_earth_out = CeilQuotient(ns, s.earth_sub_x) + 1;
      s.nr_lines_earth_out = CeilQuotient(nl, s.earth_sub_y) + 1;
    } else {
      s.nr_samples_earth_out = (n - 1) / s.earth_sub_x + 1;
      s.nr_lines_earth_out = (l - 1) / s.earth_sub_y + 1;
    }
    // Position of the last node in simulation samples, widened before the multiplication.
    const long long ex = static_cast<long long>(s.earth_sub_x) * (s.nr_samples_earth_out - 1);
    const long long ey = static_cast<long long>(s.earth_sub_y) * (s.nr_lines_earth_out - 1);
    if (ex >= n || ey >= l) {
      global_log.Message(ALARM, "Error: simulated area extension is not enough for subsampled shift matrixes");
      throw ERROR_ALGORITHM();
    }
    // Rounding down can fall short here: with the last node at 992, a cropped width of 995 needs
    // 994 and is refused.
    if (ex < ns - 1 || ey < nl - 1) {
      global_log.Message(ALARM, "Error: h_earth coverage not enough for interpolation in full scene");
      global_log.Message(ALARM, "       h_earth %d x %d (sub %d x %d )", s.nr_samples_earth_out,
                         s.nr_lines_earth_out, s.earth_sub_x, s.earth_sub_y);
      throw ERROR_ALGORITHM();
    }
    // The geco grid also ends on a rounded-up node, which can lie past the cropped area. For 1000
    // samples at a geco factor of 16 that node is at 1008, so an earth grid ending at 1000 passes
    // the check above and fails this one.
    const long long gx = CeilQuotient(ns, s.geco_sub_rg), gy = CeilQuotient(nl, s.geco_sub_az);
    if (ex < s.geco_sub_rg * gx || ey < s.geco_sub_az * gy) {
      global_log.Message(ALARM, " h_earth coverage not enough for interpolation in geco grid");
      global_log.Message(ALARM, "       h_earth: %d x %d (sub %d x %d )", s.nr_samples_earth_out,
                         s.nr_lines_earth_out, s.earth_sub_x, s.earth_sub_y);
      global_log.Message(ALARM, "       geco:    %lld x %lld (sub %d x %d )", gx + 1, gy + 1, s.geco_sub_rg,
                         s.geco_sub_az);
      throw ERROR_ALGORITHM();
    }
  } else {
    s.nr_samples_earth_out = s.nr_samples_simulation;
    s.nr_lines_earth_out = s.nr_lines_simulation;
  }
  global_log.Message(INFO, " - Set size of output earth matrices");
  global_log.Message(INFO, "   nr_samples_earth_out:...... %d (sub factor %d)", s.nr_samples_earth_out,
                     s.earth_sub_x);
  global_log.Message(INFO, "   nr_lines_earth_out:........ %d (sub factor %d)", s.nr_lines_earth_out,
                     s.earth_sub_y);
}

// A scratch image reads as zeros, the values the grids start from: their
// value initialisation has nothing to write, and the pages are first
// touched by the workers that fill them.
void** Scratch(MEM_MGR& image, const char* beside, int width, int height, int pixel_type) {
  MapScratchImage(image, ScratchDirectory(beside), static_cast<unsigned long>(width),
                  static_cast<unsigned long>(height), pixel_type);
  // The row table comes from the image and must not be used once the image is cleared;
  // release_grids resets the stored copies.
  return image.GetRows();
}

// The mask goes beside the first output, or the InSAR pool without any.
const char* MaskPlace(const SIMULATION_STATE& s) {
  // An empty path means the output is not requested. The azimuth, y and z paths need no look, as
  // those outputs depend on the range and x paths.
  for (const char* path : {s.simu_phase_file, s.rg_coreg_file, s.x_earth_file, s.h_earth_file})
    if (path[0]) return path;
  return s.insar_pool_file;
}

}  // namespace

// Must run before the allocations, which take their dimensions from here. Sizes of outputs that
// are not requested stay untouched, and the matching allocations return early on the same empty
// paths.
void set_output_matrix_sizes(SIMULATION_STATE& s) {
  if (s.rg_coreg_file[0]) SizeShiftMatrices(s);
  if (s.h_earth_file[0] || s.x_earth_file[0]) SizeEarthMatrices(s);
}

// Needed whatever outputs are requested, since save_output_files checks the mask first. A zero
// byte there means a sample not simulated, so the mask has to start as zeros.
void allocate_simulation_mask(SIMULATION_STATE& s) {
  global_log.Message(INFO, " - Simulation mask allocation ");
  s.simulation_mask_rows =
      Scratch(s.simulation_mask, MaskPlace(s), s.nr_samples_simulation, s.nr_lines_simulation, MEM_MGR::U_INT_8);
  s.cell_claim_rows =
      Scratch(s.cell_claims, MaskPlace(s), s.nr_samples_simulation, s.nr_lines_simulation, MEM_MGR::INT_32);
}

void allocate_simulated_phase(SIMULATION_STATE& s) {
  SIMULATED_PHASE& phase = s.simulated_phase;
  // Set before the early return, so the geometry describes the full simulation grid even without a
  // phase file. The extension is cropped only when the file is written.
  phase.first_sample = 0;
  phase.first_line = 0;
  phase.width = s.nr_samples_simulation;
  phase.height = s.nr_lines_simulation;
  phase.step_x = 1;
  phase.step_y = 1;
  if (!s.simu_phase_file[0]) return;
  global_log.Message(INFO, " - Simulated phase allocation ");
  global_log.Message(INFO, "   a. Mem allocate simu_phase          (GetMemory) ");
  // The pixel type chosen here is also that of the file, because the copy takes it from the source
  // image.
  phase.rows = Scratch(phase.image, s.simu_phase_file, phase.width, phase.height, MEM_MGR::FLOAT_4);
  global_log.Message(INFO, "   b. Value initialize of simu_phase   (Multithread) ");
  global_log.Message(INFO, "  ");
}

void allocate_shift_matrices(SIMULATION_STATE& s) {
  if (!s.rg_coreg_file[0]) return;
  global_log.Message(INFO, " - Range shift matrix allocation ");
  global_log.Message(INFO, "   a. Mem initialize of rg_position    (Get Memory)");
  // Doubles, because these are positions from which shift_thread subtracts the grid position
  // before it narrows to float. Near 20000 a float resolves only about 0.002, which would already
  // blur the shift.
  Scratch(s.rg_position, s.rg_coreg_file, s.nr_samples_coreg_out, s.nr_lines_coreg_out, MEM_MGR::FLOAT_8);
  global_log.Message(INFO, "   b. Value initialize of rg_mapping   (Multithread)");
  global_log.Message(INFO, "  ");
  s.rg_position_rows = s.rg_position.GetRows();
  global_log.Message(INFO, " - Azimuth shift matrix allocation ");
  global_log.Message(INFO, "   a. Mem initialize of az_position    (Get Memory)");
  Scratch(s.az_position, s.az_coreg_file, s.nr_samples_coreg_out, s.nr_lines_coreg_out, MEM_MGR::FLOAT_8);
  global_log.Message(INFO, "   b. Value initialize of az_position  (Multithread)");
  global_log.Message(INFO, "  ");
  s.az_position_rows = s.az_position.GetRows();
}

void allocate_earth_matrices(SIMULATION_STATE& s) {
  // The x path alone decides for all three coordinates, as it does in SaveEarth.
  if (!s.x_earth_file[0]) return;
  global_log.Message(INFO, " - Earth matrixes allocation ");
  global_log.Message(INFO, "   a. x earth matrix                   (Get Memory)");
  // Doubles again: the offset is subtracted before the values become floats. Near 4000000 a float
  // has steps of 0.25.
  s.x_earth_rows = Scratch(s.x_earth, s.x_earth_file, s.nr_samples_earth_out, s.nr_lines_earth_out, MEM_MGR::FLOAT_8);
  global_log.Message(INFO, "   b. y earth matrix                   (Get Memory)");
  s.y_earth_rows = Scratch(s.y_earth, s.y_earth_file, s.nr_samples_earth_out, s.nr_lines_earth_out, MEM_MGR::FLOAT_8);
  global_log.Message(INFO, "   c. z earth matrix                   (Get Memory)");
  s.z_earth_rows = Scratch(s.z_earth, s.z_earth_file, s.nr_samples_earth_out, s.nr_lines_earth_out, MEM_MGR::FLOAT_8);
  global_log.Message(INFO, " ");
}

void allocate_radar_dem(SIMULATION_STATE& s) {
  if (!s.h_earth_file[0]) return;
  global_log.Message(INFO, " - Radar DEM matrix allocation         (Get Memory)");
  // Floats are enough here, as the values are copied to the file with no offset removed.
  s.radar_dem_rows =
      Scratch(s.radar_dem, s.h_earth_file, s.nr_samples_earth_out, s.nr_lines_earth_out, MEM_MGR::FLOAT_4);
  global_log.Message(INFO, " ");
}

namespace {

struct RELEASE_ARG : THREAD_ARGUMENT {
  MEM_MGR* const* images = nullptr;
};

// The range counts entries of the image list, not lines. Grids that were never allocated are in
// the list too and get the same Clear.
void release_thread(RELEASE_ARG* arg) {
  for (unsigned int k = 0; k < arg->range.size; ++k) arg->images[arg->range.first + k]->Clear();
}

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// A run of a grid's pages, made resident by one call.
struct GRID_PIECE {
  // Must lie on a page boundary, or madvise refuses the call.
  char* first = nullptr;
  size_t bytes = 0;
};

struct POPULATE_ARG : THREAD_ARGUMENT {
  const std::vector<GRID_PIECE>* pieces = nullptr;
  // A pointer, so that every worker's copy of the argument draws from the same counter.
  std::atomic<size_t>* next = nullptr;
};

void populate_thread(POPULATE_ARG* arg) {
  const std::vector<GRID_PIECE>& pieces = *arg->pieces;
  // The atomic increment hands each index to exactly one worker; a worker stops at its first index
  // past the end.
  for (size_t k = (*arg->next)++; k < pieces.size(); k = (*arg->next)++)
    // A kernel without the advice leaves the pages to the first writes.
    madvise(pieces[k].first, pieces[k].bytes, MADV_POPULATE_WRITE);
}

// Pieces small enough to keep every worker busy to the end, and whole
// large pages, so that no two workers fill one on an aligned grid.
const size_t kPieceBytes = size_t(16) << 20;

}  // namespace

// Call it after the allocations and before the grids are filled. It changes no values, so
// returning early costs speed and not correctness.
void populate_grids(SIMULATION_STATE& s) {
  std::vector<MEM_MGR*> grids;
  for (MEM_MGR* image : {&s.simulation_mask, &s.cell_claims, &s.simulated_phase.image, &s.rg_position,
                         &s.az_position, &s.x_earth, &s.y_earth, &s.z_earth, &s.radar_dem})
    if (image->GetData() != nullptr && image->GetLength() > 0) grids.push_back(image);
  // Grids beyond half the memory would only be written back and read in
  // again before the simulation reaches them: those are left to the writes.
  unsigned long bytes = 0;
  for (const MEM_MGR* grid : grids) bytes += grid->GetLength();
  // If the page count is unknown, sysconf gives -1, the product turns negative and the function
  // returns without populating.
  const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
  if (grids.empty() || static_cast<double>(bytes) > 0.5 * memory) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  std::vector<GRID_PIECE> pieces;
  for (const MEM_MGR* grid : grids) {
    const uintptr_t data = reinterpret_cast<uintptr_t>(grid->GetData());
    // Rounded down to a page start, as madvise requires: with 4096-byte pages, address 10000
    // becomes 8192. The end may stay unaligned.
    const uintptr_t first = data / page * page, end = data + grid->GetLength();
    for (uintptr_t at = first; at < end; at += kPieceBytes)
      pieces.push_back({reinterpret_cast<char*>(at), static_cast<size_t>(std::min<uintptr_t>(kPieceBytes, end - at))});
  }
  std::atomic<size_t> next(0);
  POPULATE_ARG prototype;
  prototype.pieces = &pieces;
  prototype.next = &next;
  // No more workers than pieces: 3 pieces on 8 threads start 3. The range below merely gives each
  // worker one entry; the shared counter divides the work.
  const long workers = std::min<long>(get_parallel_count(), static_cast<long>(pieces.size()));
  THREADS<POPULATE_ARG> populate(populate_thread, URANGE<unsigned int>(0, static_cast<unsigned int>(workers)),
                                 prototype, static_cast<int>(workers));
  populate.Run();
}

// files_ is built from inline_, so inline_ must be declared before it in the class.
GRID_RELEASER::GRID_RELEASER() : inline_(get_parallel_count() <= 1), files_(inline_) {}

// Destroying a std::thread that was not joined ends the program, so the destructor joins on
// exception paths as well.
GRID_RELEASER::~GRID_RELEASER() { Finish(); }

// The thread holds a reference, so the grid must outlive Finish and be left alone until then. Row
// tables in the state still point at the old rows after this.
void GRID_RELEASER::Release(MEM_MGR& grid) {
  if (inline_) return grid.Clear();
  try {
    threads_.emplace_back([&grid] { grid.Clear(); });
  } catch (const std::system_error&) {
    grid.Clear();  // no thread to spare: here, then
  }
}

void GRID_RELEASER::Close(int descriptor) { files_.Close(descriptor); }

// Clearing the list after the joins lets Finish be called again, as the destructor does, without
// joining a thread twice.
void GRID_RELEASER::Finish() {
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  files_.Join();
}

// Any GRID_RELEASER working on these grids must be finished first, or two threads could clear the
// same one. A grid added to the state belongs in this list and in that of populate_grids.
void release_grids(SIMULATION_STATE& s) {
  MEM_MGR* const images[] = {&s.simulation_mask, &s.cell_claims, &s.simulated_phase.image, &s.rg_position,
                             &s.az_position,     &s.x_earth,     &s.y_earth,                &s.z_earth,
                             &s.radar_dem};
  RELEASE_ARG prototype;
  prototype.images = images;
  const unsigned int count = sizeof images / sizeof images[0];
  THREADS<RELEASE_ARG> release(release_thread, URANGE<unsigned int>(0, count), prototype);
  release.Run();
  // Reset after the run, as the tables would otherwise point into cleared images.
  s.simulation_mask_rows = s.cell_claim_rows = s.simulated_phase.rows = s.rg_position_rows = s.az_position_rows =
      nullptr;
  s.x_earth_rows = s.y_earth_rows = s.z_earth_rows = s.radar_dem_rows = nullptr;
}
