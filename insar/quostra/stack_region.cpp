/*
 * Reduces a stack of scenes to one rectangle in the coordinates of scenes[0]. SelectScenes has to
 * run before CommonRegion, which reads the selected flags it left, except in AUTO mode, where
 * CommonRegion sets them itself from the coverages it has just computed. Both work in place on the
 * same scene vector, so boxes, coverages and flags remain there beside the returned region. Bounds
 * are inclusive throughout.
 */
#include "insar/quostra/stack_region.h"

#include <algorithm>

#include "base/frame/logging.h"
#include "base/frame/mem_mgr.h"
#include "base/types/errors.h"

// The 73 dashes match the table rows: four fields of 15 characters, three inner separators of 3
// and 2 characters at each end, 60 + 9 + 4. A changed field width needs a changed count.
void PrintBoxSeparator(int level) { global_log.Message(level, "%s", std::string(73, '-').c_str()); }

void PrintBoxHeader(int level) {
  PrintBoxSeparator(level);
  global_log.Message(level, "| %15s | %15s | %15s | %15s |", "Early Azimuth", "Late Azimuth", "Near Range", "Far Range");
  PrintBoxSeparator(level);
}

void PrintBoxRow(int level, int early, int late, int near, int far) {
  global_log.Message(level, "| %15i | %15i | %15i | %15i |", early, late, near, far);
}

void PrintBox(int level, int early, int late, int near, int far) {
  PrintBoxHeader(level);
  PrintBoxRow(level, early, late, near, far);
  PrintBoxSeparator(level);
}

// Handles the modes that need no geometry. AUTO matches no branch and leaves the flags as they
// are, since its choice depends on coverages that CommonRegion computes.
void SelectScenes(std::vector<STACK_SCENE>& scenes, const SELECTION& selection) {
  const std::string& mode = selection.mode;
  if (mode == "ALL" || mode == "OFF") {
    for (STACK_SCENE& s : scenes) s.selected = 1;
  } else if (mode == "MASTER") {
    for (size_t i = 0; i < scenes.size(); ++i) {
      scenes[i].selected = i == 0;
      global_log << INFO << " scene_select_flag[" << static_cast<int>(i) << "] = " << static_cast<int>(scenes[i].selected)
                 << "\n";
    }
  } else if (mode == "FLAG") {
    MEM_MGR flags;
    flags.MapSunRasterFile<1>(selection.flag_file.c_str(), 0);
    // A wider raster is accepted and its surplus columns are ignored; with a narrower one the loop
    // below would read past the end of the line.
    if (flags.GetWidth() < static_cast<long>(scenes.size())) {
      global_log.Message(ALARM, "Error: the first line of %s holds %ld flags for %d scenes", selection.flag_file.c_str(),
                         flags.GetWidth(), static_cast<int>(scenes.size()));
      throw ERROR_DATA();
    }
    const unsigned char* line = flags.Row<unsigned char>(0);
    // Flags 0, 0, 255 for three scenes give 1, 0, 1: the reference stays selected whatever its own
    // flag says.
    for (size_t i = 0; i < scenes.size(); ++i) scenes[i].selected = i == 0 || line[i] != 0;
  }
}

// Needs at least one scene, as scenes[0] is read unconditionally. The loop must start with it: its
// box is still in its own coordinates and has to be complete before the coverages of the later
// scenes are taken against it through ref.
REGION CommonRegion(std::vector<STACK_SCENE>& scenes, SCENE_PAIR_GEOMETRY& geometry, const SELECTION& selection,
                    bool force_even) {
  const bool automatic = selection.mode == "AUTO";
  const STACK_SCENE& ref = scenes[0];
  for (size_t k = 0; k < scenes.size(); ++k) {
    STACK_SCENE& s = scenes[k];
    const int ns = s.n_samples - 1, nl = s.n_lines - 1;
    int c[4][2] = {{0, 0}, {ns, 0}, {ns, nl}, {0, nl}};  // A, B, C, D as (range, azimuth)
    if (k > 0) {
      // The geometry is pointed at the current scene before its corners are converted, and is not
      // restored afterwards. It receives the address of the orbit inside the vector element.
      geometry.other = {&s.orbit, s.range_sampling_frequency, s.prf, s.first_rg_time, s.first_az_time};
      for (auto& corner : c) geometry.ConvertPosition(corner[0], corner[1], 1, corner[0], corner[1]);
    }
    global_log << DEBUG << "Scene Corners" << s.path.c_str() << "\n";
    PrintBoxHeader(DEBUG);
    // Each of the two rows holds one candidate per side; the box below takes the tighter of the
    // two in each column.
    PrintBoxRow(DEBUG, c[0][1], c[3][1], c[0][0], c[1][0]);
    PrintBoxRow(DEBUG, c[1][1], c[2][1], c[3][0], c[2][0]);
    PrintBoxSeparator(DEBUG);
    s.early = std::max(c[0][1], c[1][1]);
    s.late = std::min(c[3][1], c[2][1]);
    s.near = std::max(c[0][0], c[3][0]);
    s.far = std::min(c[1][0], c[2][0]);
    if (k == 0) {
      s.range_coverage = s.azimuth_coverage = s.area_coverage = 1;
    } else {
      // Inclusive bounds explain the + 1. With a reference of 1000 samples (0 to 999) and a box
      // from 200 to 1199, the overlap is 999 - 200 + 1 = 800 samples, a coverage of 0.8.
      s.range_coverage = static_cast<float>(std::min(s.far, ref.far) - std::max(s.near, ref.near) + 1) /
                         static_cast<float>(ref.n_samples);
      s.azimuth_coverage = static_cast<float>(std::min(s.late, ref.late) - std::max(s.early, ref.early) + 1) /
                           static_cast<float>(ref.n_lines);
      s.area_coverage = s.range_coverage * s.azimuth_coverage;
    }
    // The thresholds are compared with fractions, not percentages, and all three must be met.
    if (automatic)
      s.selected = k == 0 || (s.range_coverage >= selection.threshold_range &&
                              s.azimuth_coverage >= selection.threshold_azimuth &&
                              s.area_coverage >= selection.threshold);
  }
  // A count of 1 means that the reference alone passed, because it is always selected in AUTO
  // mode. The search starts at index 1 to leave the reference out, and the strict comparison keeps
  // the lowest index on a tie.
  if (automatic && scenes.size() >= 2 &&
      std::count_if(scenes.begin(), scenes.end(), [](const STACK_SCENE& s) { return s.selected != 0; }) == 1) {
    global_log.Message(INFO, "No slave scenes have sufficient master coverage so use slave scene with greatest "
                             "spatial coverage");
    size_t best = 1;
    for (size_t k = 2; k < scenes.size(); ++k)
      if (scenes[k].area_coverage > scenes[best].area_coverage) best = k;
    global_log.Message(INFO, "Slave scene with greatest spatial coverage found at index %i with master coverage %0.1f%%",
                       static_cast<int>(best), 100.0 * scenes[best].area_coverage);
    scenes[best].selected = 1;
  }
  global_log.Message(PARAMETER, "Scene Boundaries");
  PrintBoxHeader(PARAMETER);
  for (const STACK_SCENE& s : scenes) PrintBoxRow(PARAMETER, s.early, s.late, s.near, s.far);
  PrintBoxSeparator(PARAMETER);
  global_log.Message(PARAMETER, "Master Coverage [%%] / Scene Select Flag");
  PrintBoxSeparator(PARAMETER);
  global_log.Message(PARAMETER, "| %15s | %15s | %15s | %15s |", "Range", "Azimuth", "Area", "Flag");
  PrintBoxSeparator(PARAMETER);
  for (const STACK_SCENE& s : scenes)
    global_log.Message(PARAMETER, "| %15.1f | %15.1f | %15.1f | %15i |", 100.0 * s.range_coverage,
                       100.0 * s.azimuth_coverage, 100.0 * s.area_coverage, static_cast<int>(s.selected));
  PrintBoxSeparator(PARAMETER);

  REGION r;
  bool first = true;
  int count = 0;
  for (const STACK_SCENE& s : scenes) {
    if (!s.selected) continue;
    ++count;
    if (first) {
      // The first selected box is copied rather than intersected, since the zeros r starts with
      // would act as real bounds. The values must follow the member order of REGION.
      r = {s.early, s.late, s.near, s.far};
      first = false;
    } else {
      r.early = std::max(r.early, s.early), r.late = std::min(r.late, s.late);
      r.near = std::max(r.near, s.near), r.far = std::min(r.far, s.far);
    }
  }
  global_log << INFO << "Common region calculated from " << count << " of the " << static_cast<int>(scenes.size())
             << " scenes\n";
  if (r.far < r.near || r.late < r.early) {
    // Negative sizes would reach every later step of the stack.
    global_log << ALARM << "Stack has no common region\n";
    throw ERROR_DATA();
  }
  // Trimming takes the last sample or line, so the region's origin stays put: near 10 and far 20
  // give width 11, and far becomes 19 for width 10.
  if (force_even) {
    if (r.Width() % 2 != 0) {
      const int old = r.Width();
      --r.far;
      global_log << INFO << "Width of common region reduced from " << old << " to " << r.Width() << " to be even\n";
    }
    if (r.Height() % 2 != 0) {
      const int old = r.Height();
      --r.late;
      global_log << INFO << "Height of common region reduced from " << old << " to " << r.Height() << " to be even\n";
    }
  }
  global_log << INFO << "Stack Boundaries\n";
  PrintBox(INFO, r.early, r.late, r.near, r.far);
  const float w = static_cast<float>(r.Width()) / static_cast<float>(ref.n_samples);
  const float h = static_cast<float>(r.Height()) / static_cast<float>(ref.n_lines);
  global_log << INFO << "Common Region Master Coverage\n";
  global_log << INFO << "  rg   : " << 100 * w << "%\n";
  global_log << INFO << "  az   : " << 100 * h << "%\n";
  global_log << INFO << "  area : " << 100 * w * h << "%\n";
  return r;
}
