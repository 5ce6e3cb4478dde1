// Stage C: save_output_files and write_perturbation_file.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

#include "base/frame/image_workers.h"
#include "base/frame/logging.h"
#include "base/frame/replaced_file.h"
#include "base/frame/threads.h"
#include "base/types/errors.h"
#include "insar/volfrin/common/scratch_image.h"
#include "insar/volfrin/output_files.h"

namespace {

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// The pages of a worker's lines of an output file made resident and
// writable in one call: its lines are one run of the file, which the
// kernel fills far faster than it takes the faults of the first writes
// one page at a time. Where the file system maps large pages, a write's
// fault fills 2 MB, and the writes alone are faster (each block zeroed
// just before it is written, still in the cache): no call then. A kernel
// without the advice leaves them to the writes.
void PopulateLines(const MEM_MGR& image, const URANGE<unsigned int>& lines) {
  if (lines.size == 0 || image.GetData() == nullptr) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const unsigned long y = image.GetFirst().y;
  const uintptr_t first = reinterpret_cast<uintptr_t>(image.LineStart(y + lines.first)) / page * page;
  const uintptr_t end = reinterpret_cast<uintptr_t>(image.LineStart(y + lines.first + lines.size - 1)) +
                        static_cast<uintptr_t>(image.GetWidth()) * static_cast<uintptr_t>(image.GetPixelSize());
  madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

// Conversion workers of the output files, over lines of the output.
struct SHIFT_ARG : THREAD_ARGUMENT {
  bool populate_rg = true;
  bool populate_az = true;
  const SIMULATION_STATE* state = nullptr;
  MEM_MGR* rg = nullptr;
  MEM_MGR* az = nullptr;
};

void shift_thread(SHIFT_ARG* arg) {
  const SIMULATION_STATE& s = *arg->state;
  if (arg->populate_rg) PopulateLines(*arg->rg, arg->range);
  if (arg->populate_az) PopulateLines(*arg->az, arg->range);
  const double k = s.relative_shifts;
  for (unsigned int n = 0; n < arg->range.size; ++n) {
    const int i = static_cast<int>(arg->range.first + n);
    const double* rg_in = static_cast<const double*>(s.rg_position_rows[i]);
    const double* az_in = static_cast<const double*>(s.az_position_rows[i]);
    float* rg_out = arg->rg->Row<float>(static_cast<unsigned long>(i));
    float* az_out = arg->az->Row<float>(static_cast<unsigned long>(i));
    const double az_shift = i * k * s.shift_sub_az;
    for (int j = 0; j < s.nr_samples_coreg_out; ++j) {
      rg_out[j] = static_cast<float>(rg_in[j] - j * k * s.shift_sub_rg);
      az_out[j] = static_cast<float>(az_in[j] - az_shift);
    }
  }
}

struct PERTURBATION_ARG : THREAD_ARGUMENT {
  bool populate = true;
  void** values = nullptr;
  MEM_MGR* out = nullptr;
  int width = 0;
  double offset = 0;
  double precision = 0;
};

// log10(2^24): the decimal digits that the 24-bit significand of a float holds.
const double kFloatDigits = 7.224719895935548;

void perturbation_thread(PERTURBATION_ARG* arg) {
  if (arg->populate) PopulateLines(*arg->out, arg->range);
  const double offset = arg->offset, precision = arg->precision;
  const double precision_digits = std::log10(precision);
  // The warning's bound is precision 2^24; differences below half of it
  // need no logarithm.
  const double surely_held = 0.5 * precision * 16777216.0;
  for (unsigned int n = 0; n < arg->range.size; ++n) {
    const int y = static_cast<int>(arg->range.first + n);
    const double* in = static_cast<const double*>(arg->values[y]);
    float* row = arg->out->Row<float>(static_cast<unsigned long>(y));
    for (int x = 0; x < arg->width; ++x) {
      const double p = in[x] - offset;
      if (std::fabs(p) > precision && std::fabs(p) >= surely_held) {
        const double d = std::log10(std::fabs(p)) - precision_digits;
        if (d > kFloatDigits)
          global_log.Message(WARNING,
                             "Pertubation file precision problem: x=%d y=%d original=%f perturbation=%f offset=%f SF "
                             "deficit=%f",
                             x, y, in[x], p, offset, d - kFloatDigits);
      }
      row[x] = static_cast<float>(p);
    }
  }
}

void populated_copy_thread(COPY_MEM_MGR_ARG* arg) {
  PopulateLines(*arg->destination, arg->range);
  copy_mem_mgr_thread(arg);
}

// Commits the output onto its target. With replaced, the file that the
// target names is held across the rename and handed over once the new one
// has taken its name: the close of the hold returns its pages and blocks,
// which need not hold up the outputs that follow.
void CommitOutput(SUN_RASTER_REPLACEMENT& out, const char* target, const REPLACED& replaced) {
  if (!replaced) return out.Commit();
  const int old = CommitHoldingReplaced(target, [&out] { out.Commit(); });
  if (old >= 0) replaced(old);
}

// The lines of an image into a new output file of the width and height,
// by the frame's copy workers.
void CopyInto(MEM_MGR& source, const char* target, int width, int height, const REPLACED& replaced) {
  SUN_RASTER_REPLACEMENT out(target, width, height, static_cast<int>(source.GetPixelType()));
  AdviseLargePages(out.image.GetData(), out.image.GetLength());
  COPY_MEM_MGR_ARG prototype;
  prototype.source = &source;
  prototype.destination = &out.image;
  THREADS<COPY_MEM_MGR_ARG> copy(
      FileLargePagesMapped(ScratchDirectory(target)) ? copy_mem_mgr_thread : populated_copy_thread,
      URANGE<unsigned int>(0, static_cast<unsigned int>(height)), prototype);
  copy.Run();
  CommitOutput(out, target, replaced);
}

void CheckSimulated(const SIMULATION_STATE& s) {
  for (int line = 0; line < s.nr_lines_simulation; ++line) {
    const unsigned char* row = static_cast<const unsigned char*>(s.simulation_mask_rows[line]);
    const void* zero = std::memchr(row, 0, static_cast<size_t>(s.nr_samples_simulation));
    if (zero != nullptr) {
      const int sample = static_cast<int>(static_cast<const unsigned char*>(zero) - row);
      global_log.Message(WARNING, "Error: point has not been simulated rg=%d, az=%d", sample, line);
      throw ERROR_PARAMETER();
    }
  }
}

void SavePhase(SIMULATION_STATE& s, const REPLACED& replaced) {
  global_log.Message(INFO, " 1. Output of simulated phase");
  if (!s.simu_phase_file[0]) {
    global_log.Message(INFO, "    not required");
    return;
  }
  if (s.extended_area) {
    global_log.Message(INFO, "    - Modality : Border elimination due to subsampling");
    global_log.Message(INFO, "      a. Memory initialization (GetMemory)");
    global_log.Message(INFO, "      b. Output copy with crop (Multithreaded)");
    global_log.Message(INFO, "      c. Output to file        (SaveSunRasterFile)");
    CopyInto(s.simulated_phase.image, s.simu_phase_file, s.nr_samples_simulation - s.extension_x,
             s.nr_lines_simulation - s.extension_y, replaced);
  } else {
    global_log.Message(INFO, "    - Modality : Direct output to file save ");
    global_log.Message(INFO, "      a. Output to file        (SaveSunRasterFile)");
    CopyInto(s.simulated_phase.image, s.simu_phase_file, s.nr_samples_simulation, s.nr_lines_simulation, replaced);
  }
}

void SaveShifts(SIMULATION_STATE& s, const REPLACED& replaced) {
  global_log.Message(INFO, " 2. Output of range and azimuth shift maps");
  if (!s.rg_coreg_file[0]) {
    global_log.Message(INFO, "    not required");
    return;
  }
  global_log.Message(INFO, "    save: %s", s.rg_coreg_file);
  global_log.Message(INFO, "    save: %s", s.az_coreg_file);
  SUN_RASTER_REPLACEMENT rg(s.rg_coreg_file, s.nr_samples_coreg_out, s.nr_lines_coreg_out, MEM_MGR::FLOAT_4);
  SUN_RASTER_REPLACEMENT az(s.az_coreg_file, s.nr_samples_coreg_out, s.nr_lines_coreg_out, MEM_MGR::FLOAT_4);
  AdviseLargePages(rg.image.GetData(), rg.image.GetLength());
  AdviseLargePages(az.image.GetData(), az.image.GetLength());
  SHIFT_ARG prototype;
  prototype.populate_rg = !FileLargePagesMapped(ScratchDirectory(s.rg_coreg_file));
  prototype.populate_az = !FileLargePagesMapped(ScratchDirectory(s.az_coreg_file));
  prototype.state = &s;
  prototype.rg = &rg.image;
  prototype.az = &az.image;
  THREADS<SHIFT_ARG> convert(shift_thread, URANGE<unsigned int>(0, static_cast<unsigned int>(s.nr_lines_coreg_out)),
                             prototype);
  convert.Run();
  CommitOutput(az, s.az_coreg_file, replaced);
  CommitOutput(rg, s.rg_coreg_file, replaced);
}

void SaveRadarDem(SIMULATION_STATE& s, const REPLACED& replaced) {
  global_log.Message(INFO, " 3. Output of radar DEM");
  if (!s.h_earth_file[0]) {
    global_log.Message(INFO, "    not required");
    return;
  }
  global_log.Message(INFO, "    save: %s", s.h_earth_file);
  CopyInto(s.radar_dem, s.h_earth_file, s.nr_samples_earth_out, s.nr_lines_earth_out, replaced);
}

// earth_done(k) after the file of coordinate k (0 x, 1 y, 2 z).
void SaveEarth(SIMULATION_STATE& s, const std::function<void(int)>& earth_done, const REPLACED& replaced) {
  global_log.Message(INFO, " 4. Output of Earth files");
  if (!s.x_earth_file[0]) {
    global_log.Message(INFO, "    not required");
    return;
  }
  const int cx = s.nr_samples_earth_out / 2, cy = s.nr_lines_earth_out / 2;
  global_log.Message(INFO, "    center_x : %d", cx);
  global_log.Message(INFO, "    center_y : %d", cy);
  const char* titles[3] = {"    a. x Earth file ", "    b. y Earth file ", "    c. z Earth file "};
  const char* files[3] = {s.x_earth_file, s.y_earth_file, s.z_earth_file};
  void** rows[3] = {s.x_earth_rows, s.y_earth_rows, s.z_earth_rows};
  for (int k = 0; k < 3; ++k) {
    global_log.Message(INFO, "%s", titles[k]);
    global_log.Message(INFO, "       save: %s", files[k]);
    const double offset = std::rint(static_cast<const double*>(rows[k][cy])[cx]);
    write_perturbation_file(files[k], rows[k], s.nr_samples_earth_out, s.nr_lines_earth_out, offset, 0.1, replaced);
    earth_done(k);
  }
}

}  // namespace

void write_perturbation_file(const char* path, void** values, int width, int height, double offset,
                             double precision, const REPLACED& replaced) {
  global_log.Message(INFO, "Pertubation file offset = %f", offset);
  SUN_RASTER_REPLACEMENT out(path, width, height, MEM_MGR::FLOAT_4);
  AdviseLargePages(out.image.GetData(), out.image.GetLength());
  PERTURBATION_ARG prototype;
  prototype.populate = !FileLargePagesMapped(ScratchDirectory(path));
  prototype.values = values;
  prototype.out = &out.image;
  prototype.width = width;
  prototype.offset = offset;
  prototype.precision = precision;
  THREADS<PERTURBATION_ARG> convert(perturbation_thread, URANGE<unsigned int>(0, static_cast<unsigned int>(height)),
                                    prototype);
  convert.Run();
  out.image.SetOffset(&offset, 0);
  CommitOutput(out, path, replaced);
}

void save_output_files(SIMULATION_STATE& s, const std::function<void(MEM_MGR&)>& done, const REPLACED& replaced) {
  auto finished = [&](std::initializer_list<MEM_MGR*> images) {
    if (done)
      for (MEM_MGR* image : images) done(*image);
  };
  CheckSimulated(s);
  finished({&s.simulation_mask});
  SavePhase(s, replaced);
  finished({&s.simulated_phase.image});
  SaveShifts(s, replaced);
  finished({&s.rg_position, &s.az_position});
  SaveRadarDem(s, replaced);
  finished({&s.radar_dem});
  SaveEarth(
      s, [&](int k) { finished({k == 0 ? &s.x_earth : k == 1 ? &s.y_earth : &s.z_earth}); }, replaced);
}
