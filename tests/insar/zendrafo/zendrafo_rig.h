// A ZENDRAFO run on a burst layout from the fixtures, for the tests and the
// benchmark: the tables built from the layout and its files, the outputs
// named in a directory.
//
//     ZENDRAFO_RIG rig(layout, files, dir);
//     rig.average = false;
//     std::unique_ptr<ZENDRAFO> z = rig.Make();
//     z->Run();
//     SUN_RASTER mask = ReadSunRaster(rig.Output("mask"));
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/types/array.h"
#include "base/types/text.h"
#include "burst_layout.h"
#include "insar/zendrafo/zendrafo.h"

// The output names: the four mosaics, then the eleven products.
inline const std::vector<std::string>& ZendrafoOutputs() {
  // Built on the first call and then shared, so the returned reference stays valid for the whole
  // program. Each name is a stem that Output turns into a path; it must match the one Make passes,
  // or tests looping over this list look for a file no run writes.
  static const std::vector<std::string> names = {
      "raw_interferogram", "master", "slave", "mask", "phase_float", "phase_byte",
      "coherence_float", "coherence_byte", "insar_mask", "dphase_float", "dphase_byte",
      "dcoherence_float", "dcoherence_byte", "model_phase", "multitemporal"};
  return names;
}

// True when a line of the captured log ends with the text (the lines begin
// with the level and the process).
inline bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  // The length test must come before the compare: the start position is an unsigned difference and
  // would wrap for a line shorter than the text.
  for (const std::string& line : lines)
    if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) return true;
  return false;
}

// PARALLEL, the worker count, for the life of the object.
class WORKER_COUNT {
public:
  explicit WORKER_COUNT(int n) {
    const char* old = getenv("PARALLEL");
    // Kept apart from the value so that a variable set to an empty string is restored as empty,
    // while an unset one is removed again.
    had_ = old != nullptr;
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (had_) old_ = old;
    setenv("PARALLEL", std::to_string(n).c_str(), 1);
  }
  ~WORKER_COUNT() {
    if (had_)
      setenv("PARALLEL", old_.c_str(), 1);
    else
      unsetenv("PARALLEL");
  }
  // A copy would restore the variable a second time, at the end of its own life.
  WORKER_COUNT(const WORKER_COUNT&) = delete;
  WORKER_COUNT& operator=(const WORKER_COUNT&) = delete;

private:
  bool had_ = false;
  std::string old_;
};

struct ZENDRAFO_RIG {
  BURST_LAYOUT layout;
  LAYOUT_FILES files;
  std::string dir;
  bool master_amplitude_mode = false;
  bool range_antialias = false;
  bool azimuth_antialias = false;
  // True: overlapping bursts are averaged and the mask counts them, 2 where two are valid. False:
  // the later burst overwrites and the count stays 1.
  bool average = true;
  // Looks give the window size, subsampling its step, both in samples before any antialias
  // doubling. With 5 looks and subsampling 3, the window reaches (5 - 3) / 2 = 1 line past the
  // step on either side.
  int looks_range = 1, looks_azimuth = 1, subsample_range = 1, subsample_azimuth = 1;
  // Scales amplitudes to the colour bytes of multitemporal: 10000 gives 100, and anything above
  // 25500 saturates at 255.
  float amplitude_scaling = 0.01f;
  std::string simulated_phase;  // empty: the layout's

  ZENDRAFO_RIG(const BURST_LAYOUT& l, const LAYOUT_FILES& f, const std::string& d)
      : layout(l), files(f), dir(d) {}

  std::string Output(const std::string& name) const { return dir + "/" + name + ".ras"; }

  template <class T, class S>
  static ARRAY<T> Array(const std::vector<S>& values) {
    // The range's end is exclusive: two bursts give RANGE(0, 2), indices 0 and 1.
    ARRAY<T> a(RANGE<int>(0, static_cast<int>(values.size())));
    for (size_t k = 0; k < values.size(); ++k) a[static_cast<int>(k)] = T(values[k]);
    return a;
  }
  static ARRAY<ARRAY<double> > Nested(const std::vector<std::vector<double> >& values) {
    ARRAY<ARRAY<double> > a(RANGE<int>(0, static_cast<int>(values.size())));
    for (size_t k = 0; k < values.size(); ++k) a[static_cast<int>(k)] = Array<double>(values[k]);
    return a;
  }
  // Takes one integer per burst in layout order, so index b means the same burst in every table.
  template <class F>
  std::vector<int> Field(F field) const {
    std::vector<int> v;
    for (const LAYOUT_BURST& b : layout.bursts) v.push_back(field(b));
    return v;
  }

  // The constructor's tables, which a test may change before Make.
  struct TABLES {
    ARRAY<STRING> master, master_mask, slave, slave_mask;
    ARRAY<int> offset_range, offset_azimuth, size_range, size_azimuth;
    ARRAY<int> margin_near_range, margin_far_range, margin_early_azimuth, margin_late_azimuth;
    ARRAY<float> range_factor;
    ARRAY<ARRAY<double> > doppler_mean, doppler_rate, doppler_reference_line;
    // Not per burst: polynomial coefficients in cycles over the range sample, constant term first,
    // for the first and last mosaic line. {0.02, 0.003} at sample 10 is 0.05 cycles, a phase of -2
    // pi 0.05 = -0.314 rad.
    ARRAY<double> flat_early, flat_late;
    // The mosaic size before antialias, which doubles the axis it applies to.
    int width = 0, height = 0;
  };

  TABLES Tables() const {
    TABLES t;
    std::vector<float> factors;
    // Gathered here rather than through Field, whose int values would cut 1.25 to 1.
    for (const LAYOUT_BURST& b : layout.bursts) factors.push_back(b.range_factor);
    t.master = Array<STRING>(Strings(files.master));
    t.master_mask = Array<STRING>(Strings(files.master_mask));
    t.slave = Array<STRING>(Strings(files.slave));
    t.slave_mask = Array<STRING>(Strings(files.slave_mask));
    t.offset_range = Array<int>(Field([](const LAYOUT_BURST& b) { return b.offset_range; }));
    t.offset_azimuth = Array<int>(Field([](const LAYOUT_BURST& b) { return b.offset_azimuth; }));
    t.size_range = Array<int>(Field([](const LAYOUT_BURST& b) { return b.size_range; }));
    t.size_azimuth = Array<int>(Field([](const LAYOUT_BURST& b) { return b.size_azimuth; }));
    t.margin_near_range = Array<int>(Field([](const LAYOUT_BURST& b) { return b.margin_near_range; }));
    t.margin_far_range = Array<int>(Field([](const LAYOUT_BURST& b) { return b.margin_far_range; }));
    t.margin_early_azimuth = Array<int>(Field([](const LAYOUT_BURST& b) { return b.margin_early_azimuth; }));
    t.margin_late_azimuth = Array<int>(Field([](const LAYOUT_BURST& b) { return b.margin_late_azimuth; }));
    t.range_factor = Array<float>(factors);
    t.doppler_mean = Nested(files.doppler_mean);
    t.doppler_rate = Nested(files.doppler_rate);
    t.doppler_reference_line = Nested(files.doppler_reference_line);
    t.flat_early = Array<double>(layout.flat_early);
    t.flat_late = Array<double>(layout.flat_late);
    t.width = layout.width;
    t.height = layout.height;
    return t;
  }

  std::unique_ptr<ZENDRAFO> Make() const { return Make(Tables()); }

  // Sizes and burst tables come from t, but the modes, looks and output directory from the rig, so
  // set those before the call. Many neighbouring arguments share a type, so a swapped pair still
  // compiles. What the constructor throws passes through to the caller.
  std::unique_ptr<ZENDRAFO> Make(const TABLES& t) const {
    auto name = [this](const char* n) { return STRING(Output(n).c_str()); };
    return std::unique_ptr<ZENDRAFO>(new ZENDRAFO(
        name("raw_interferogram"), name("master"), name("slave"), name("mask"),
        STRING((simulated_phase.empty() ? files.simulated_phase : simulated_phase).c_str()),
        amplitude_scaling, t.width, t.height, t.master, t.master_mask, t.slave, t.slave_mask,
        t.offset_range, t.offset_azimuth, t.size_range, t.size_azimuth, t.margin_near_range,
        t.margin_far_range, t.margin_early_azimuth, t.margin_late_azimuth, t.range_factor,
        t.doppler_mean, t.doppler_rate, t.doppler_reference_line, name("phase_float"),
        name("phase_byte"), name("coherence_float"), name("coherence_byte"), name("insar_mask"),
        name("dphase_float"), name("dphase_byte"), name("dcoherence_float"), name("dcoherence_byte"),
        name("model_phase"), name("multitemporal"), master_amplitude_mode, range_antialias,
        azimuth_antialias, average, looks_range, looks_azimuth, subsample_range, subsample_azimuth,
        t.flat_early, t.flat_late));
  }

private:
  // The pointers refer into names, so the argument must outlive the result and stay unchanged;
  // Tables passes members of files and converts them at once.
  static std::vector<const char*> Strings(const std::vector<std::string>& names) {
    std::vector<const char*> v;
    for (const std::string& n : names) v.push_back(n.c_str());
    return v;
  }
};
