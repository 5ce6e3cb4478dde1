// plitvane: the parameter file keys, the weighted means mode and the layer
// switches.
#include "plitvane.h"

#include "dem/lib/kalvo_string.h"
#include "dem/lib/log_text.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/pool_values.h"
#include "dem/lib/step_options.h"

#include <cstring>


#include "ppool/pool.h"

namespace {

// Reads the parameter file of a run into MosaicParams and checks that the lists fit together.
// mos_ppin goes through the keys in a fixed order, because values read early, such as the task
// specifier, the quicklook factor and the layer flags, decide which later keys are read and how.
// Reader logs the values and counts failures, so reading goes on after a bad key and one run can
// report several. The length check runs only if no read failed, and a single failure anywhere
// makes the result -1.
constexpr const char* kSource = "plitvane/plitvane";

void log1(const std::string& t) { flog(t.c_str(), 1); }

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The coverage map replaces amplitude, slave amplitude and coherence.
void coverageMapRule(MosaicParams* p) {
  // Does nothing on a second call, since the first clears both flags it tests. Clearing ers_slave
  // as well keeps the slave amplitude lists from being asked for.
  if (p->amplitude_flag > 0 && p->coherence_flag > 0) {
    p->amplitude_flag = 0;
    p->coherence_flag = 0;
    p->ers_slave = 0;
    p->coveragemap_flag = 1;
  }
}

// Wraps the pool reader so that a value is logged only once it has been read. The fmt passed in
// must take the key as a string and then the value, a string for text and an int for integer. A
// false result leaves it to the caller whether to go on; nothing here stops the run.
class Reader {
public:
  explicit Reader(int pool) : r_(pool, kSource) {}

  bool text(const char* key, char* out, size_t room, const char* fmt, int line) {
    if (!r_.text(key, out, room, line)) return false;
    log1(textf(fmt, key, out));
    return true;
  }
  bool integer(const char* key, long* out, long lo, long hi, const char* fmt, int line) {
    if (!r_.integer(key, out, lo, hi, line)) return false;
    // The cast keeps the value only while the caller's lo and hi lie inside the int range.
    log1(textf(fmt, key, static_cast<int>(*out)));
    return true;
  }
  bool real(const char* key, double* out, int line) {
    if (!r_.real(key, out, line)) return false;
    log1(textf(" %s\t\t%f\n", key, *out));
    return true;
  }
  bool list(const char* key, std::vector<std::string>* out, size_t capacity, int line) {
    if (!r_.textList(key, out, capacity, kMosNameRoom, line)) return false;
    log1(textf(" %s\t\t%d\n", key, static_cast<int>(out->size())));
    for (const std::string& e : *out) log1(textf(" \t%s\n", e.c_str()));
    return true;
  }
  // Direct access for reads that need another logging or none, such as the working directory, the
  // flag list and the tile areas.
  PoolKeyReader& keys() { return r_; }
  // Refusals made here count like failed reads, so either kind makes mos_ppin return -1.
  int failures() const { return r_.failures() + own_; }
  void refuse(const std::string& why) {
    logFail(why);
    ++own_;
  }

private:
  PoolKeyReader r_;
  int own_ = 0;
};

// The geocode text grows by a key's value; refused when it would not fit.
void appendGeocode(Reader& r, MosaicParams* p, const char* key, const char* fmt, bool first, int line) {
  char part[17];
  if (!r.text(key, part, sizeof part, fmt, line)) return;
  // The first key overwrites any geocode already in p; the later ones append, so the order of the
  // calls is the order of the parts in the text.
  const size_t have = first ? 0 : std::strlen(p->geocode);
  // With >= one byte stays free for the terminator, which the copy below includes.
  if (have + std::strlen(part) >= sizeof p->geocode) {
    r.refuse(textf(" ERROR: geocode %s%s is longer than 16 characters\n", first ? "" : p->geocode, part));
    return;
  }
  std::memcpy(p->geocode + have, part, std::strlen(part) + 1);
}


// Every per-input list that a produced layer uses names each input, and
// every tile list each tile.
void checkLengths(Reader& r, const MosaicParams& p, bool quick) {
  // Both counts come from lists themselves: n from the hem list or, if present, the coverage list
  // read after it, t from the DEM tile names. With 3 hem names and 4 coverage names n is 4, and
  // the hem list is refused as too short.
  const size_t n = static_cast<size_t>(p.nr_of_input_files);
  const size_t t = static_cast<size_t>(p.nr_of_mosaic_tiles);
  if (n == 0) r.refuse(" ERROR: the parameter file names no input\n");
  if (t == 0) r.refuse(" ERROR: the parameter file names no output tile\n");
  // One row per list: on tells whether this run uses it, need is the least length. Longer lists
  // pass, as the surplus entries do no harm to indexing by input or tile. A new per-input or
  // per-tile list needs a row here, or a short one would be indexed past its end.
  struct L {
    bool on;
    const char* key;
    size_t size, need;
  } lists[] = {
      {true, "r_orbit_numbers", p.orbit_numbers.size(), n},
      {true, "f_source_ids", p.source_ids.size(), n},
      {p.dem_flag == 1, quick ? "f_mos_demq_names" : "f_geo_dem_names", p.geo_dem_names.size(), n},
      {p.dem_flag == 1, quick ? "f_mos_demq_names" : "f_mos_demu_names", p.mos_demu_names.size(), n},
      {true, quick ? "f_mos_hemq_names" : "f_geo_hem_names", p.geo_hem_names.size(), n},
      {true, "f_mos_hemc_names", p.mos_hemc_names.size(), n},
      {true, "f_mos_hemu_names", p.mos_hemu_names.size(), n},
      {p.amplitude_flag > 0, quick ? "f_mos_amplq_names" : "f_mos_amplc_names", p.mos_amplc_names.size(), n},
      {p.ers_slave == 1, quick ? "f_mos_ampl1q_names" : "f_mos_ampl1c_names", p.mos_ampl1c_names.size(), n},
      {p.water_mask_flag == 1, "f_water_mask_flags", p.water_mask_flags.size(), n},
      {p.water_mask_flag == 1, quick ? "f_mos_wamq_names" : "f_geo_wam_names", p.geo_wam_names.size(), n},
      {p.coherence_flag == 1, quick ? "f_mos_coheq_names" : "f_geo_coherence_names", p.geo_cohe_names.size(), n},
      {true, "f_mos_hemtile_names", p.hemtile_names.size(), t},
      {p.coverage_flag == 1 || p.coveragemap_flag == 1, "f_mos_covtile_names", p.covtile_names.size(), t},
      {p.amplitude_flag > 0, "f_mos_ampltile_names", p.ampltile_names.size(), t},
      {p.ers_slave == 1, "f_mos_ampl1tile_names", p.ampl1tile_names.size(), t},
      {p.water_mask_flag == 1, "f_mos_wamtile_names", p.wamtile_names.size(), t},
      {p.coherence_flag == 1, "f_mos_cohetile_names", p.cohetile_names.size(), t},
  };
  for (const L& l : lists)
    if (l.on && l.size < l.need)
      r.refuse(textf(" ERROR: list %s holds %d entries for %d %s\n", l.key, static_cast<int>(l.size),
                     static_cast<int>(l.need), l.need == n ? "inputs" : "output tiles"));
  // The two layers would be written into one file.
  if (p.coverage_flag == 1 && p.coveragemap_flag == 1)
    r.refuse(" ERROR: coverage and coverage map layers both asked for: both would be written to the files of "
             "f_mos_covtile_names\n");
}

}  // namespace

// Mode 0 means no mosaic among the inputs, 1 only mosaics of this task, 3 at least one of another
// task; 2 and 4 are 1 and 3 with a _NEW input present. A single foreign mosaic outweighs any
// number of own ones, wherever it stands in the list.
int weightedMeansMode(const std::vector<std::string>& source_ids, const char* task_specifier) {
  int mode = 0;
  for (const std::string& q : source_ids) {
    if (!contains(q, "_MOS")) continue;
    if (contains(q, task_specifier)) {
      if (mode == 0) mode = 1;
    } else if (mode <= 2) {
      mode = 3;
    }
  }
  // A second pass, because a _NEW id may come before the first mosaic in the list. For task A, the
  // ids B_NEW and A_MOS give 1 and then 2; for task C they give 3 and then 4. Without a mosaic
  // _NEW changes nothing.
  for (const std::string& q : source_ids) {
    if (!contains(q, "_NEW")) continue;
    if (mode == 3)
      mode = 4;
    else if (mode == 1)
      mode = 2;
  }
  return mode;
}

// Fills p from the file at path and returns 0, or -1 if a key was refused or a list is too short.
// A key that could not be read skips the steps that depend on it, such as setting the input count.
int mos_ppin(const char* path, MosaicParams* p) {
  parserr_t* errors = nullptr;
  const int pool = PoolOpen(path, OMOD_RO, PPFMT_1, &errors);
  if (pool < 0) {
    ppoperr(kSource, __LINE__, path, &errors);
    free_parserr(&errors);
    flog("PoolOpen RO failed - mos_ppin error termination\n", 0);
    perr("PoolOpen RO failed - mos_ppin error termination\n");
  }
  free_parserr(&errors);
  log1(" >>> extracted paras from ppool file:\n");
  Reader r(pool);
  const size_t nMax = kMosMaxInputs, tMax = kMosMaxTiles;

  r.text("r_task_id", p->task_id, sizeof p->task_id, " %s\t\t\t%s\n", __LINE__);
  // Read before the source ids and the amplitude flag, which are both judged against it.
  r.text("r_task_specifier", p->task_specifier, sizeof p->task_specifier, " %s\t\t%s\n", __LINE__);
  r.text("r_block_id", p->block_id, sizeof p->block_id, " %s\t\t\t%s\n", __LINE__);
  if (r.keys().text("f_working_dir_path", p->working_dir_path, kMosNameRoom, __LINE__))
    settleWorkingDir(p->working_dir_path);
  r.text("m_system_status", p->system_status, sizeof p->system_status, " %s\t\t%s\n", __LINE__);
  appendGeocode(r, p, "c_country_id", " %s\t\t\t%s\n", true, __LINE__);
  appendGeocode(r, p, "c_projection_id", " %s\t\t%s\n", false, __LINE__);
  appendGeocode(r, p, "c_zone_id", " %s\t\t\t%s\n", false, __LINE__);
  r.text("e_pixel_unit", p->pixel_unit, sizeof p->pixel_unit, " %s\t\t\t%s\n", __LINE__);
  // For unit D the fixed text replaces whatever the three keys gave, so this must follow them. The
  // 13 bytes are its 12 characters and the terminator.
  if (p->pixel_unit[0] == 'D') std::memcpy(p->geocode, "VIZ GEO     ", 13);
  r.real("e_pixelsize_easting", &p->mos_rea, __LINE__);
  r.real("e_pixelsize_northing", &p->mos_rno, __LINE__);
  normResolution(p->pixel_unit[0], &p->mos_rea, &p->mos_rno);
  r.integer("e_mos_invalid_value", &p->mosbackval, -32768, 32767, " %s\t\t%d\n", __LINE__);
  r.integer("e_mos_offset", &p->mos_offset, -32768, 32767, " %s\t\t\t%d\n", __LINE__);
  r.integer("e_mos_bits_per_pixel", &p->mosdepth, -128, 127, " %s\t%d\n", __LINE__);
  // The range takes a byte written either as signed or as unsigned.
  r.integer("e_mos_invalid_value_hem", &p->hembackval, -128, 255, " %s\t%d\n", __LINE__);
  r.integer("r_mos_invalid_value_wam", &p->wambackval, -128, 255, " %s\t%d\n", __LINE__);
  r.integer("r_mos_invalid_value", &p->backval, -128, 255, " %s\t%d\n", __LINE__);
  r.list("r_orbit_numbers", &p->orbit_numbers, nMax, __LINE__);
  if (r.list("f_source_ids", &p->source_ids, nMax, __LINE__)) p->mode = weightedMeansMode(p->source_ids, p->task_specifier);
  r.integer("r_mos_ql_factor", &p->ql_factor, -128, 127, " %s\t\t%d\n", __LINE__);
  const bool quick = p->ql_factor >= 2;
  // A quicklook has coarser pixels: size 25 with factor 4 becomes 100. From here on quick also
  // selects the keys of the reduced layers, so the factor must be known before any layer list is
  // read.
  if (quick) {
    p->mos_rea *= static_cast<double>(p->ql_factor);
    p->mos_rno *= static_cast<double>(p->ql_factor);
  }
  r.integer("r_mos_dem_flag", &p->dem_flag, -128, 127, " %s\t\t%d\n", __LINE__);
  // An amplitude layer brings the slave amplitude with it unless the task specifier contains SRTM.
  if (r.integer("r_mos_amplitude_flag", &p->amplitude_flag, -128, 127, " %s\t\t%d\n", __LINE__) &&
      p->amplitude_flag > 0 && !std::strstr(p->task_specifier, "SRTM"))
    p->ers_slave = 1;
  r.integer("r_mos_water_mask_flag", &p->water_mask_flag, -128, 127, " %s\t\t%d\n", __LINE__);
  // Applied before the lists, so that those of the layers it switches off are not read.
  if (r.integer("r_mos_coherence_flag", &p->coherence_flag, -128, 127, " %s\t\t%d\n", __LINE__)) coverageMapRule(p);
  r.integer("r_mos_coverage_flag", &p->coverage_flag, -128, 127, " %s\t\t%d\n", __LINE__);

  if (p->dem_flag == 1) {
    r.list(quick ? "f_mos_demq_names" : "f_geo_dem_names", &p->geo_dem_names, nMax, __LINE__);
    r.list(quick ? "f_mos_demq_names" : "f_mos_demu_names", &p->mos_demu_names, nMax, __LINE__);
  }
  if (r.list(quick ? "f_mos_hemq_names" : "f_geo_hem_names", &p->geo_hem_names, nMax, __LINE__))
    p->nr_of_input_files = static_cast<int>(p->geo_hem_names.size());
  r.list("f_mos_hemc_names", &p->mos_hemc_names, nMax, __LINE__);
  r.list("f_mos_hemu_names", &p->mos_hemu_names, nMax, __LINE__);
  // Read after the hem list on purpose of order: when present, its length replaces the input count
  // taken there.
  if (r.list(quick ? "f_mos_covq_names" : "f_geo_cov_names", &p->geo_cov_names, nMax, __LINE__))
    p->nr_of_input_files = static_cast<int>(p->geo_cov_names.size());
  if (p->amplitude_flag > 0) r.list(quick ? "f_mos_amplq_names" : "f_mos_amplc_names", &p->mos_amplc_names, nMax, __LINE__);
  if (p->ers_slave == 1) r.list(quick ? "f_mos_ampl1q_names" : "f_mos_ampl1c_names", &p->mos_ampl1c_names, nMax, __LINE__);
  if (p->water_mask_flag == 1) {
    // The bounds are those of a 32-bit int, so the cast in the log keeps each value.
    if (r.keys().integerList("f_water_mask_flags", &p->water_mask_flags, nMax, -2147483647L - 1, 2147483647L,
                             __LINE__)) {
      log1(textf(" %s\t\t%d\n", "f_water_mask_flags", static_cast<int>(p->water_mask_flags.size())));
      for (long f : p->water_mask_flags) log1(textf(" \t%d\n", static_cast<int>(f)));
    }
    r.list(quick ? "f_mos_wamq_names" : "f_geo_wam_names", &p->geo_wam_names, nMax, __LINE__);
  }
  if (p->coherence_flag == 1)
    r.list(quick ? "f_mos_coheq_names" : "f_geo_coherence_names", &p->geo_cohe_names, nMax, __LINE__);
  int rows = 0, cols = 0;
  std::vector<double> areas;
  if (r.keys().matrix("f_mos_demtile_areas", &rows, &cols, &areas, kMosMaxTiles, 4, __LINE__)) {
    log1(textf(" %s\t\t%d %d\n", "f_mos_demtile_areas", rows, cols));
    for (int t = 0; t < rows; ++t)
      for (int k = 0; k < cols; ++k) {
        // The matrix comes row by row with one tile per row, while tilearea has the corner first:
        // with 4 columns, entry 9 is row 2, column 1 and goes to tilearea[1][2].
        const double v = areas[static_cast<size_t>(t * cols + k)];
        p->tilearea[k][t] = v;
        log1(textf(" \t%f\n", v));
      }
  }
  // Read whatever dem_flag says, since the tile count depends on it.
  if (r.list("f_mos_demtile_names", &p->demtile_names, tMax, __LINE__))
    p->nr_of_mosaic_tiles = static_cast<int>(p->demtile_names.size());
  r.list("f_mos_hemtile_names", &p->hemtile_names, tMax, __LINE__);
  if (p->amplitude_flag > 0) r.list("f_mos_ampltile_names", &p->ampltile_names, tMax, __LINE__);
  // Coverage and coverage map share these names, which is why checkLengths refuses both layers
  // together.
  if (r.list("f_mos_covtile_names", &p->covtile_names, tMax, __LINE__)) p->covmaptile_names = p->covtile_names;
  if (p->ers_slave == 1) r.list("f_mos_ampl1tile_names", &p->ampl1tile_names, tMax, __LINE__);
  if (p->water_mask_flag == 1) r.list("f_mos_wamtile_names", &p->wamtile_names, tMax, __LINE__);
  if (p->coherence_flag == 1) r.list("f_mos_cohetile_names", &p->cohetile_names, tMax, __LINE__);
  PoolClose(pool);
  // Catches flags that p already carried when the coherence key gave no value and the call above
  // was skipped.
  coverageMapRule(p);
  // Skipped after a failed read, which could leave a list empty and be reported a second time as a
  // short one.
  if (r.failures() == 0) checkLengths(r, *p, quick);
  return r.failures() > 0 ? -1 : 0;
}
