/*
 * Turns the parameter pools of a scene, its beams and its bursts into flat tables that tell for
 * each burst its files, its place on the scene raster, its Doppler and the margins to leave
 * unwritten. ReadInventory comes first, since it opens the beam pools and counts the bursts;
 * ReadBurstLayout then sizes the tables and places the bursts, and ComputeWriteMargins works from
 * those offsets and sizes. One index g, counted through the beams in order, addresses a burst in
 * all the tables. Input that does not fit is logged as an alarm and ends in an exception.
 */
#include "insar/zendrafo/zendrafo_layout.h"

#include <cmath>
#include <string>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/calbrune/common/fdc.h"

namespace {

// A null string becomes an empty one, because neither std::string nor a %s format may be given a
// null pointer.
const char* Text(const STRING& s) { return s.data ? s.data : ""; }

// Samples or lines from the mosaic origin past which no burst can lie.
const double kFarOff = 1e9;

// With the beam id "." that ReadInventory sets for burst_to_beam, the path is directory/./name,
// which is the directory itself.
std::string Join(const STRING& directory, const STRING& beam, const STRING& name) {
  return std::string(Text(directory)) + "/" + Text(beam) + "/" + Text(name);
}

// A beam list must name every burst from index 0: another first index or
// fewer entries would make the paths of some bursts point at nothing.
void CheckList(const VECTOR<STRING>& list, const char* key, const STRING& beam, int bursts) {
  // A beam without bursts passes whatever its list holds, as no entry of it is read. A list longer
  // than the burst count passes too; the surplus is ignored.
  if (bursts == 0 || (list.GetFirst() == 0 && list.GetSize() >= bursts)) return;
  global_log.Message(ALARM, "Error: list %s of beam %s holds %d entries from index %d, its %d bursts need them from index 0",
                     key, Text(beam), list.GetSize(), list.GetFirst(), bursts);
  throw ERROR_PARAMETER();
}

// Entry k of each list belongs to burst k of the beam. The two slave lists stay empty when the run
// is not interferometric.
struct BEAM_LISTS {
  VECTOR<STRING> master, master_mask, pools, slave, slave_mask;
};

void ReadBeamLists(const ZENDRAFO_LAYOUT_CONFIG& config, const ZENDRAFO_INVENTORY& inventory,
                   PARAMETER_POOL& pool, const STRING& beam, int bursts, BEAM_LISTS& lists) {
  struct LIST {
    const char* key;
    VECTOR<STRING>* list;
  };
  // Filtering in either direction selects the filtered images. ReadBurstLayout tests the same two
  // flags to choose the directory for these names, so the two conditions must change together, or
  // names and directory would no longer match.
  const bool filtered = inventory.range_spectral_filter || inventory.azimuth_spectral_filter;
  const LIST insar_keys[5] = {
      {filtered ? "master_burst_spfilt_file_names" : "master_burst_file_names", &lists.master},
      {"master_mask_file_names", &lists.master_mask},
      {"master_pool_file_names", &lists.pools},
      {"slave_burst_resampled_file_names", &lists.slave},
      {"slave_mask_resampled_file_names", &lists.slave_mask}};
  const LIST amplitude_keys[3] = {{"burst_file_names", &lists.master},
                                  {"mask_file_names", &lists.master_mask},
                                  {"burst_pool_file_names", &lists.pools}};
  const LIST* keys = config.interferometric ? insar_keys : amplitude_keys;
  // The counts must equal the lengths of the two key tables above, since the pointer in keys no
  // longer carries a length.
  const int count = config.interferometric ? 5 : 3;
  for (int i = 0; i < count; ++i) {
    pool.Read_STR_V(keys[i].key, *keys[i].list);
    CheckList(*keys[i].list, keys[i].key, beam, bursts);
  }
}

// The burst pool keys the placement reads.
struct BURST_TIMING {
  // Sizes and sampling rates that are still zero after reading are refused in PlaceBurst. The two
  // bandwidths are not checked there; they matter only to the antialias decision.
  double first_rg_time = 0, first_az_time = 0, range_sampling_frequency = 0, range_bandwidth = 0,
         prf = 0, az_bandwidth = 0;
  int n_samples = 0, n_lines = 0;
};

void ReadTiming(PARAMETER_POOL& pool, BURST_TIMING& t) {
  pool.Read_FLT_15("first_rg_time", t.first_rg_time);
  pool.Read_FLT_15("first_az_time", t.first_az_time);
  pool.Read_FLT_15("range_sampling_frequency", t.range_sampling_frequency);
  pool.Read_FLT_15("range_bandwidth", t.range_bandwidth);
  pool.Read_FLT_15("prf", t.prf);
  pool.Read_FLT_15("az_bandwidth", t.az_bandwidth);
  pool.Read_INT_32("n_samples", t.n_samples);
  pool.Read_INT_32("n_lines", t.n_lines);
}

// The Doppler of burst g from the model of its pool, at its first and last
// line, per burst range sample.
void SetDoppler(PARAMETER_POOL& pool, const BURST_TIMING& t, int g, ZENDRAFO_LAYOUT& layout) {
  FDC fdc;
  fdc.ReadFromParameterPool(pool);
  // Both start times are set after the model has been read, so that those of the burst stand
  // whatever the read left in these fields.
  fdc.t_rg_start = t.first_rg_time;
  global_log.Message(PARAMETER, "fDC: t_rg_start = %f", fdc.t_rg_start);
  fdc.t_az_start = t.first_az_time;
  global_log.Message(PARAMETER, "fDC: t_az_start = %f", fdc.t_az_start);
  const int n = t.n_samples;
  ARRAY<double>& mean = layout.doppler_mean[g];
  ARRAY<double>& rate = layout.doppler_rate[g];
  ARRAY<double>& reference = layout.doppler_reference_line[g];
  if (mean.Resize(RANGE<int>(0, n)) != 0 || rate.Resize(RANGE<int>(0, n)) != 0 ||
      reference.Resize(RANGE<int>(0, n)) != 0)
    throw ERROR_NO_MEMORY();
  const double p = t.prf;
  // The last line has index n_lines - 1, and the rate below divides by that same distance, which
  // is why PlaceBurst demands two lines when antialias is on.
  const double early = fdc.LineTime(0), late = fdc.LineTime(t.n_lines - 1);
  for (int j = 0; j < n; ++j) {
    const double range_time = fdc.SampleTime(j);
    const double f_e = fdc.GetDopplerCentroid(early, range_time);
    const double f_l = fdc.GetDopplerCentroid(late, range_time);
    // Frequencies are divided by the prf, giving cycles per line, and the rate is their change per
    // line. With a prf of 1700 Hz, 101 lines, 170 Hz at the first line and 340 Hz at the last, the
    // mean is 255 / 1700 = 0.15 and the rate 1.7 / 1700 = 0.001.
    mean[j] = (f_e + f_l) * 0.5 / p;
    rate[j] = p * ((f_l - f_e) / (t.n_lines - 1)) / (p * p);
    reference[j] = (t.n_lines - 1) * 0.5;
  }
}

// Reads the pool of burst g, converts its start times and sizes to scene samples and lines, and
// stores them only after the raster checks. b, k and listed_name serve the messages alone; g
// selects the table entries, and burst_pool_files[g] must already be set.
void PlaceBurst(const ZENDRAFO_LAYOUT_CONFIG& config, const ZENDRAFO_INVENTORY& in, const STRING& beam,
                const STRING& listed_name, int b, int k, int g, ZENDRAFO_LAYOUT& layout) {
  PARAMETER_POOL pool(Text(layout.burst_pool_files[g]));
  BURST_TIMING t;
  ReadTiming(pool, t);
  // Sizes and frequencies of no value would divide by zero or index
  // nothing below.
  if (t.n_samples < 1 || t.n_lines < 1 || !(t.range_sampling_frequency > 0) || !(t.prf > 0)) {
    // The rates are tested as !(v > 0) rather than v <= 0, so that NaN is refused as well.
    global_log.Message(ALARM, "Error: burst %s / %s has %d x %d samples at %f Hz range sampling and %f Hz prf",
                       Text(beam), Text(listed_name), t.n_samples, t.n_lines, t.range_sampling_frequency, t.prf);
    throw ERROR_PARAMETER();
  }
  // The Doppler rate divides by the lines less one.
  if (config.antialias && t.n_lines < 2) {
    global_log.Message(ALARM, "Error: burst %s / %s has %d line, antialias needs at least 2", Text(beam),
                       Text(listed_name), t.n_lines);
    throw ERROR_PARAMETER();
  }

  // Offset of the first sample in scene samples: 50 microseconds after the scene start at 20 MHz
  // scene sampling gives 1000.
  const double x = in.range_sampling_frequency * (t.first_rg_time - in.first_rg_time);
  // Scene samples per burst sample. A burst sampled at 10 MHz in a 20 MHz scene has q = 2, so its
  // 1500 samples cover y = 3000 scene columns.
  const double q = in.range_sampling_frequency / t.range_sampling_frequency;
  const double y = t.n_samples * q;
  const double z = (t.first_az_time - in.first_az_time) * in.prf;
  // Positions beyond any int (or no numbers) lie outside every mosaic; the
  // conversions below would trap on them.
  if (!(std::fabs(x) < kFarOff) || !(y < kFarOff) || !(std::fabs(z) < kFarOff)) {
    global_log.Message(ALARM, "Burst %d-th in %d-th beam is not located within the scene", k, b);
    throw ERROR_PARAMETER();
  }
  // Adding 0.5 and truncating rounds to the nearest column when x is not negative. The cast goes
  // towards zero, so x = -3 gives r = -2 and d = 1, and such a burst is already refused by the
  // next test.
  const int r = static_cast<int>(x + 0.5);
  double d = std::fabs(x - r);
  if (d >= 1e-4) {
    global_log.Message(ALARM, "The first_rg_time of burst %s / %s does not belong to the scene raster", Text(beam),
                       Text(listed_name));
    global_log.Message(ALARM, "Subpixel mismatch %f", d);
    global_log.Message(ALARM, "The current implementation does not support this case.");
    throw ERROR_ALGORITHM();
  }
  // The width on the scene raster must be a whole number too: at q = 1.5, 1000 samples give 1500
  // and pass, while 1001 give 1501.5 and are refused.
  d = std::fabs(y - static_cast<int>(y + 0.5));
  if (d >= 1e-4) {
    global_log.Message(ALARM, "The size of burst %s / %s is not compatible with the required oversampling",
                       Text(beam), Text(listed_name));
    global_log.Message(ALARM, "Size mismatch %f", d);
    global_log.Message(ALARM, "The current implementation does not support this case.");
    throw ERROR_ALGORITHM();
  }
  const int a = static_cast<int>(z + 0.5);

  layout.offset_range[g] = r;
  layout.offset_azimuth[g] = a;
  layout.size_range[g] = t.n_samples;
  layout.size_azimuth[g] = t.n_lines;
  layout.range_factor[g] = static_cast<float>(q);
  layout.oversampled_size_range[g] =
      static_cast<int>(std::ceil(static_cast<float>(t.n_samples) * layout.range_factor[g]));

  // The lines of a pool may reach past the range of an int from a's line.
  if (r < 0 || r + layout.oversampled_size_range[g] > in.width || a < 0 ||
      static_cast<long long>(a) + t.n_lines > in.height) {
    // A burst may end on the last column or line of the scene but not beyond it: in a scene 10000
    // wide, a burst of 1000 columns fits at offset 9000 and not at 9001.
    global_log.Message(ALARM, "Burst %d-th in %d-th beam is not located within the scene", k, b);
    throw ERROR_PARAMETER();
  }

  if (config.antialias) {
    // Detecting an image or multiplying two of them doubles the bandwidth, so twice the burst
    // bandwidth is held against the sampling after oversampling. A 15 MHz bandwidth needs 30 MHz:
    // a 20 MHz raster calls for antialias, a 40 MHz one does not.
    if (2 * t.range_bandwidth - t.range_sampling_frequency * static_cast<double>(layout.range_factor[g]) >= 1e-4)
      layout.range_antialias = true;
    // The two flags belong to the whole layout and are only ever raised here, so one burst that
    // needs the filter turns it on for the mosaic.
    if (2 * t.az_bandwidth - t.prf >= 1e-4) layout.azimuth_antialias = true;
    SetDoppler(pool, t, g, layout);
  }
}

void SetAll(ARRAY<int>& table, int value) {
  for (int g = 0; g < table.GetSize(); ++g) table[g] = value;
}

}  // namespace

// All the tables get the same range, which lets one g address them together. The Doppler tables
// get only their outer size; SetDoppler sizes the row of each burst. The margins get their values
// in ComputeWriteMargins.
void ZENDRAFO_LAYOUT::Resize(int n) {
  const RANGE<int> r(0, n);
  for (VECTOR<STRING>* v : {&master_burst_files, &master_mask_files, &burst_pool_files, &slave_burst_files,
                            &slave_mask_files})
    if (v->Resize(r) != 0) throw ERROR_NO_MEMORY();
  for (ARRAY<int>* a : {&offset_range, &offset_azimuth, &size_range, &size_azimuth, &oversampled_size_range,
                        &margin_near_range, &margin_far_range, &margin_early_azimuth, &margin_late_azimuth})
    if (a->Resize(r) != 0) throw ERROR_NO_MEMORY();
  if (range_factor.Resize(r) != 0) throw ERROR_NO_MEMORY();
  for (ARRAY<ARRAY<double> >* a : {&doppler_mean, &doppler_rate, &doppler_reference_line})
    if (a->Resize(r) != 0) throw ERROR_NO_MEMORY();
}

// Expects a fresh inventory: the beam pools are appended, so on a second call with the same one,
// index b would still find the pools of the first. The interferometric pool is opened here and
// left open for the caller.
void ReadInventory(const ZENDRAFO_LAYOUT_CONFIG& config, PARAMETER_POOL& master_pool,
                   PARAMETER_POOL_READ_WRITE_CHANGE& insar_pool, ZENDRAFO_INVENTORY& in) {
  global_log.Message(INFO, "* Read beam ids and number of bursts processed interferometrically");
  // The bursts then lie directly in the data directories, so a single beam named "." stands for
  // them and the loops over beams need no special case.
  if (config.burst_to_beam) {
    if (in.beam_ids.Resize(RANGE<int>(0, 1)) != 0) throw ERROR_NO_MEMORY();
    in.beam_ids[0] = ".";
  } else {
    VECTOR<STRING> ids;
    master_pool.Read_STR_V("beam_ids", ids);
    // Indexed from 0 here, whatever first index the pool gives.
    if (in.beam_ids.Resize(RANGE<int>(0, ids.GetSize())) != 0) throw ERROR_NO_MEMORY();
    for (int b = 0; b < ids.GetSize(); ++b) in.beam_ids[b] = ids[ids.GetFirst() + b];
  }
  const int beams = in.beam_ids.GetSize();
  in.bursts.assign(beams, 0);
  for (int b = 0; b < beams; ++b) {
    const STRING& dir = config.interferometric ? config.insar_path : config.master_path;
    const STRING& name = config.interferometric ? config.insar_pool : config.master_pool;
    in.beam_pools.emplace_back(new PARAMETER_POOL(Join(dir, in.beam_ids[b], name).c_str()));
    VECTOR<STRING> list;
    // The length of this one list defines the number of bursts. CheckList later holds the other
    // lists of the beam against it.
    in.beam_pools.back()->Read_STR_V(config.interferometric ? "master_pool_file_names" : "burst_file_names", list);
    in.bursts[b] = list.GetSize();
  }
  in.total_bursts = 0;
  for (int n : in.bursts) in.total_bursts += n;
  global_log.Message(INFO, "  - Total nb. of bursts : %i", in.total_bursts);
  global_log.Message(INFO, "  - Beam configuration");
  for (int b = 0; b < beams; ++b) {
    global_log.Message(INFO, "    beam id          : %s", Text(in.beam_ids[b]));
    global_log.Message(INFO, "         nb bursts   : %i", in.bursts[b]);
  }
  // Between two beams, the cut in range reads the first burst of each.
  if (config.cut && beams >= 2)
    for (int b = 0; b < beams; ++b)
      if (in.bursts[b] == 0) {
        global_log.Message(ALARM, "Error: beam %s has no bursts, its range overlap cannot be cut", Text(in.beam_ids[b]));
        throw ERROR_PARAMETER();
      }

  if (config.interferometric) {
    global_log.Message(INFO, "* Read interferometric parameters from pool");
    insar_pool.Open((std::string(Text(config.insar_path)) + "/" + Text(config.insar_pool)).c_str());
    insar_pool.Read_INT_32("if_looks_range", in.looks_range);
    insar_pool.Read_INT_32("if_looks_azimuth", in.looks_azimuth);
    insar_pool.Read_INT_32("if_sub_range", in.subsample_range);
    insar_pool.Read_INT_32("if_sub_azimuth", in.subsample_azimuth);
    // The resolution is only a check on the looks and a log text. The two counts must match as a
    // pair: 13 x 3 is accepted, 13 x 7 is not.
    int resolution = 0;
    if (in.looks_range == 13 && in.looks_azimuth == 3) resolution = 50;
    if (in.looks_range == 27 && in.looks_azimuth == 7) resolution = 100;
    if (in.looks_range == 53 && in.looks_azimuth == 13) resolution = 200;
    if (resolution == 0) {
      global_log.Message(ALARM, "GEP resolution must be either 50m, 100m or 200m");
      throw ERROR_PARAMETER();
    }
    global_log.Message(INFO, "GEP resolution %im", resolution);
    insar_pool.Read_FLT_15_V("flat_phase_poly_early_az", in.flat_phase_early);
    insar_pool.Read_FLT_15_V("flat_phase_poly_late_az", in.flat_phase_late);
    // These flags must be known before ReadBurstLayout, which picks the master image names and
    // their directory by them.
    insar_pool.Read_BOL("perform_rg_spectral_filter", in.range_spectral_filter);
    insar_pool.Read_BOL("perform_az_spectral_filter", in.azimuth_spectral_filter);
    global_log.Message(INFO, "  - Multilooking");
    global_log.Message(INFO, "    range            : %i", in.looks_range);
    global_log.Message(INFO, "    azimuth          : %i", in.looks_azimuth);
    global_log.Message(INFO, "  - Subsampling");
    global_log.Message(INFO, "    range            : %i", in.subsample_range);
    global_log.Message(INFO, "    azimuth          : %i", in.subsample_azimuth);
    global_log.Message(INFO, "  - Spectral Filtering");
    global_log.Message(INFO, "    range            : %s", in.range_spectral_filter ? "yes" : "no");
    global_log.Message(INFO, "    azimuth          : %s", in.azimuth_spectral_filter ? "yes" : "no");
  } else {
    // Neutral values, so the same fields are filled in both modes: one look, no subsampling, a
    // flat phase polynomial with the single coefficient 0, and no filtering.
    in.looks_range = in.looks_azimuth = in.subsample_range = in.subsample_azimuth = 1;
    for (ARRAY<double>* p : {&in.flat_phase_early, &in.flat_phase_late}) {
      if (p->Resize(RANGE<int>(0, 1)) != 0) throw ERROR_NO_MEMORY();
      (*p)[0] = 0.0;
    }
    in.range_spectral_filter = in.azimuth_spectral_filter = false;
  }
}

void ReadBurstLayout(const ZENDRAFO_LAYOUT_CONFIG& config, PARAMETER_POOL& master_pool, ZENDRAFO_INVENTORY& in,
                     ZENDRAFO_LAYOUT& layout) {
  global_log.Message(INFO, "* Determine filenames, offset and sizes of each of the bursts");
  if (config.antialias) global_log.Message(INFO, "* Determine if antialias is required and setup doppler");
  master_pool.Read_FLT_15("first_rg_time", in.first_rg_time);
  master_pool.Read_FLT_15("first_az_time", in.first_az_time);
  master_pool.Read_FLT_15("range_sampling_frequency", in.range_sampling_frequency);
  master_pool.Read_FLT_15("prf", in.prf);
  master_pool.Read_INT_32("n_samples", in.width);
  master_pool.Read_INT_32("n_lines", in.height);
  // A scene rate of zero would not fail in PlaceBurst: the range offset and width of every burst
  // would come out as 0, or its line as 0, and pass the bounds.
  if (!(in.range_sampling_frequency > 0) || !(in.prf > 0)) {
    global_log.Message(ALARM, "Error: the scene raster has %f Hz range sampling and %f Hz prf",
                       in.range_sampling_frequency, in.prf);
    throw ERROR_PARAMETER();
  }
  // Needs the total from ReadInventory, and must come before the loop, which assigns to entries by
  // index.
  layout.Resize(in.total_bursts);
  // Runs on from beam to beam: with 3 and 2 bursts, the first burst of the second beam is g = 3.
  int g = 0;
  for (size_t b = 0; b < in.bursts.size(); ++b) {
    const STRING& beam = in.beam_ids[static_cast<int>(b)];
    BEAM_LISTS lists;
    ReadBeamLists(config, in, *in.beam_pools[b], beam, in.bursts[b], lists);
    for (int k = 0; k < in.bursts[b]; ++k, ++g) {
      // Only the master images move to the interferometric directory when filtered; the masks and
      // burst pools are taken from the master path in either case.
      const STRING& image_dir =
          config.interferometric && (in.range_spectral_filter || in.azimuth_spectral_filter) ? config.insar_path
                                                                                             : config.master_path;
      layout.master_burst_files[g] = Join(image_dir, beam, lists.master[k]).c_str();
      layout.master_mask_files[g] = Join(config.master_path, beam, lists.master_mask[k]).c_str();
      layout.burst_pool_files[g] = Join(config.master_path, beam, lists.pools[k]).c_str();
      if (config.interferometric) {
        layout.slave_burst_files[g] = Join(config.insar_path, beam, lists.slave[k]).c_str();
        layout.slave_mask_files[g] = Join(config.insar_path, beam, lists.slave_mask[k]).c_str();
      }
      // Comes after the file names, since it opens the pool whose path was stored just above.
      PlaceBurst(config, in, beam, lists.master[k], static_cast<int>(b), k, g, layout);
    }
  }
}

// Shares each overlap between the two neighbours so that a line or column is written by one of
// them only. It relies on the bursts of a beam being listed in azimuth order and the beams from
// near to far range, as each is compared with its successor alone.
void ComputeWriteMargins(const ZENDRAFO_LAYOUT_CONFIG& config, const ZENDRAFO_INVENTORY& in,
                         ZENDRAFO_LAYOUT& layout) {
  global_log.Message(INFO, "* Determine margins in case no mosaicking performed");
  for (ARRAY<int>* m : {&layout.margin_near_range, &layout.margin_far_range, &layout.margin_early_azimuth,
                        &layout.margin_late_azimuth})
    SetAll(*m, 0);
  // Without the cut, the zeros just set are the result and bursts are written at full size.
  if (!config.cut) return;
  global_log.Message(INFO, "  - Mosaic bursts with no overlap -> Cut at mid overlap (master ref)");
  global_log.Message(INFO, "  - Find azimuth write margins");
  const int beams = static_cast<int>(in.bursts.size());
  // first[b] is the index of the first burst of beam b and first[b + 1] the end of its run: 3 and
  // 2 bursts give 0, 3, 5. The extra entry closes the last beam and is read in the range loop as
  // first[b + 2].
  std::vector<int> first(beams + 1, 0);
  for (int b = 0; b < beams; ++b) first[b + 1] = first[b] + in.bursts[b];
  for (int b = 0; b < beams; ++b) {
    global_log.Message(DEBUG, "    Beam : %s", Text(in.beam_ids[b]));
    for (int k = 0; k + 1 < in.bursts[b]; ++k) {
      const int g = first[b] + k;
      global_log.Message(DEBUG, "      Burst : %i - %i (%i - % i)", k, k + 1, g, g + 1);
      int overlap = layout.size_azimuth[g] + layout.offset_azimuth[g] - layout.offset_azimuth[g + 1];
      // A gap counts as no overlap; a negative margin would stretch the written area past the
      // burst.
      if (overlap < 0) {
        global_log.Message(DEBUG, "       - azimuth gap : %i samples", -overlap);
        overlap = 0;
      }
      global_log.Message(DEBUG, "       - azimuth overlap : %i", overlap);
      layout.margin_late_azimuth[g] = overlap / 2;
      layout.margin_early_azimuth[g + 1] = overlap - overlap / 2;
    }
  }
  global_log.Message(INFO, "  - Find range write margins");
  // Every beam has bursts here (ReadInventory refuses an empty one next to
  // another beam).
  for (int b = 0; b + 1 < beams; ++b) {
    global_log.Message(DEBUG, "    Beam : %s - %s", Text(in.beam_ids[b]), Text(in.beam_ids[b + 1]));
    const int u = first[b], v = first[b + 1];
    // The offsets are in scene samples, so the oversampled width is used here and not size_range.
    // Only the first burst of each beam is measured, and the result serves all bursts of the two
    // beams.
    int overlap = layout.oversampled_size_range[u] + layout.offset_range[u] - layout.offset_range[v];
    if (overlap < 0) {
      global_log.Message(DEBUG, "     - range gap : %i samples", -overlap);
      overlap = 0;
    }
    global_log.Message(DEBUG, "     - range overlap : %i", overlap);
    // A beam in the middle is visited twice, receiving its near margin in one pass and its far
    // margin in the next. An overlap of 75 gives 37 far and 38 near.
    for (int g = first[b]; g < first[b + 1]; ++g) layout.margin_far_range[g] = overlap / 2;
    for (int g = first[b + 1]; g < first[b + 2]; ++g) layout.margin_near_range[g] = overlap - overlap / 2;
  }
}

// Meant to run last, as it prints the margins along with the placement.
void LogBurstConfiguration(const ZENDRAFO_LAYOUT_CONFIG& config, const ZENDRAFO_LAYOUT& l) {
  global_log.Message(INFO, "* Log configuration");
  for (int g = 0; g < l.offset_range.GetSize(); ++g) {
    global_log.Message(DEBUG, " ");
    global_log.Message(DEBUG, "  - burst id : %d", g);
    global_log.Message(DEBUG, "    master burst slc  : %s", Text(l.master_burst_files[g]));
    global_log.Message(DEBUG, "                 mask : %s", Text(l.master_mask_files[g]));
    if (config.interferometric) {
      global_log.Message(DEBUG, "    slave  burst slc  : %s", Text(l.slave_burst_files[g]));
      global_log.Message(DEBUG, "                 mask : %s", Text(l.slave_mask_files[g]));
    }
    global_log.Message(DEBUG, "    offset       rg   : %i", l.offset_range[g]);
    global_log.Message(DEBUG, "                 az   : %i", l.offset_azimuth[g]);
    global_log.Message(DEBUG, "    size         rg   : %i", l.size_range[g]);
    global_log.Message(DEBUG, "                 az   : %i", l.size_azimuth[g]);
    global_log.Message(DEBUG, "    oversamping  rg   : %f", l.range_factor[g]);
    global_log.Message(DEBUG, "    nr write margin   : %i", l.margin_near_range[g]);
    global_log.Message(DEBUG, "    fr write margin   : %i", l.margin_far_range[g]);
    global_log.Message(DEBUG, "    ea write margin   : %i", l.margin_early_azimuth[g]);
    global_log.Message(DEBUG, "    la write margin   : %i", l.margin_late_azimuth[g]);
    // The bounds are scene positions and both belong to the written area: offset 1000, width 3000
    // and margins 38 and 37 give columns 1038 to 3962.
    global_log.Message(DEBUG, "    nr bound          : %d", l.offset_range[g] + l.margin_near_range[g]);
    global_log.Message(DEBUG, "    fr bound          : %d",
                       l.offset_range[g] + l.oversampled_size_range[g] - l.margin_far_range[g] - 1);
    global_log.Message(DEBUG, "    ea bound          : %d", l.offset_azimuth[g] + l.margin_early_azimuth[g]);
    global_log.Message(DEBUG, "    la bound          : %d",
                       l.offset_azimuth[g] + l.size_azimuth[g] - l.margin_late_azimuth[g] - 1);
  }
}
