// The region of a stack's reference scene that every selected scene covers:
// each scene's box in reference radar coordinates (its corners converted,
// each side on the inner corner), its coverage of the reference, the scene
// selection, and the intersection of the selected boxes, optionally trimmed
// to even sizes; with the stack tool's log tables.
#pragma once

#include <string>
#include <vector>

#include "insar/quostra/scene_pair_geometry.h"

struct STACK_SCENE {
  std::string path;
  GENERAL_ORBIT<double, VECTOR_3D<double> > orbit;
  int n_samples = 0, n_lines = 0;
  double prf = 0, range_sampling_frequency = 0, first_az_time = 0, first_rg_time = 0;
  int look_direction = 0;
  int early = 0, late = 0, near = 0, far = 0;  // box in reference coordinates
  float range_coverage = 0, azimuth_coverage = 0, area_coverage = 0;
  unsigned char selected = 0;
};

struct REGION {
  int early = 0, late = 0, near = 0, far = 0;
  int Width() const { return far - near + 1; }
  int Height() const { return late - early + 1; }
};

struct SELECTION {
  std::string mode = "OFF";  // ALL, AUTO, FLAG, OFF, MASTER
  double threshold = 0, threshold_range = 0, threshold_azimuth = 0;  // AUTO
  std::string flag_file;                                             // FLAG
};

// The flags of ALL, OFF, MASTER and FLAG (the flag raster's first line:
// shorter than the scene list, ALARM naming both and ERROR_DATA).
void SelectScenes(std::vector<STACK_SCENE>& scenes, const SELECTION& selection);

// Boxes, coverages, the AUTO selection and its fallback, the tables and the
// common region. No common region: ALARM "Stack has no common region" and
// ERROR_DATA (nothing is written).
REGION CommonRegion(std::vector<STACK_SCENE>& scenes, SCENE_PAIR_GEOMETRY& geometry, const SELECTION& selection,
                    bool force_even);

void PrintBoxSeparator(int level);
void PrintBoxHeader(int level);
void PrintBoxRow(int level, int early, int late, int near, int far);
void PrintBox(int level, int early, int late, int near, int far);
