// The mosaicking job of the DEM extraction: the parameter file "ortelan.pp"
// and the two mosaicking steps run on it.
#include "dem/lib/k7mutils.h"

#include "dem/lib/inline.h"
#include "dem/lib/internal.h"
#include "dem/lib/log_utils.h"
#include "ppool/pool.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// A relative name: the pool, both steps and the clean-up meet on it in the current directory, so
// that directory must not change during the run.
constexpr const char* kJob = "ortelan.pp";
constexpr const char* kSource = "k7mutils/mosaick_data";

// Writes typed entries into the open pool. Each public method zeroes a pval_t, fills the member
// that belongs to its type tag and hands both to put, which ends the program on failure, so
// callers have no status to check.
class JobWriter {
public:
  explicit JobWriter(int pool) : pool_(pool) {}

  void text(const char* key, const char* value) {
    pval_t v;
    std::memset(&v, 0, sizeof v);
    // The value member takes a non-const pointer, hence a copy, which lives until put has
    // returned.
    std::string copy = value;
    v.string.value = &copy[0];
    put(key, TY_STRING, v);
  }
  void int8(const char* key, int value) {
    pval_t v;
    std::memset(&v, 0, sizeof v);
    v.int_8.value = static_cast<signed char>(value);
    put(key, TY_INT_8, v);
  }
  void int16(const char* key, int value) {
    pval_t v;
    std::memset(&v, 0, sizeof v);
    v.int_16.value = static_cast<short>(value);
    put(key, TY_INT_16, v);
  }
  void real(const char* key, double value) {
    pval_t v;
    std::memset(&v, 0, sizeof v);
    v.flt_15.value = value;
    put(key, TY_FLT_15, v);
  }
  void texts(const char* key, const std::vector<std::string>& values) {
    std::vector<std::string> copies = values;
    std::vector<char*> ptrs;
    // Pointers are taken only once copies is complete; growing it afterwards could move the
    // strings and leave them dangling.
    for (std::string& c : copies) ptrs.push_back(&c[0]);
    pval_t v;
    std::memset(&v, 0, sizeof v);
    v.str_v.start_idx = 0;
    v.str_v.n = static_cast<int>(ptrs.size());
    v.str_v.vector = ptrs.data();
    put(key, TY_STR_V, v);
  }
  // values is taken by value so that data() gives a writable pointer that stays valid through put;
  // it must hold rows * cols numbers.
  void matrix(const char* key, int rows, int cols, std::vector<double> values) {
    pval_t v;
    std::memset(&v, 0, sizeof v);
    v.flt_15_m = {0, 0, rows, cols, values.data()};
    put(key, TY_FLT_15_M, v);
  }

private:
  void put(const char* key, ptype_t type, pval_t value) {
    if (PoolWrite(pool_, key, type, value, pcom_t{nullptr, nullptr}, WMOD_OVWRT_M) == 0) return;
    ppwrerr(kSource, __LINE__, key);
    perrf("Writing of the mosaicking job %s failed", kJob);
  }

  int pool_;
};

// Copies the first n names, each with the suffix appended: "a.hem" with "u" gives "a.hemu".
std::vector<std::string> list(char** names, int n, const char* suffix = "") {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back(std::string(names[i]) + suffix);
  return v;
}

// Runs one mosaicking step on the job file: its status.
int step(const char* program, int lsl) {
  InlineCommand c;
  c.text("%s -pp ", program).file(kJob).text(" -lsl 1 -lfl 3 -lfn ").file("log.k7m");
  const int rc = c.run("      %s\n", lsl > 0);
  if (rc != 0) printf("      %s failed with status %d\n", program, rc);
  return rc;
}

}  // namespace

int mosaick_data(int n, int lsl, int covFlag, int covmapFlag, double west, double north, double east, double south,
                 double spacing, const char*, double inval, const char* demName, const char* hemName,
                 const char* covName, const char* covmapName, char** labels, char** demResults, char** hemResults,
                 char** covResults, char**, int bits) {
  // Fixes the border rolloff at 51 and drops the two unnamed arguments.
  return mosaick_job(n, lsl, covFlag, covmapFlag, west, north, east, south, spacing, inval, demName, hemName, covName,
                     covmapName, labels, demResults, hemResults, covResults, 51, bits);
}

// Fills the job file, then runs the two steps on it. Returns 0 or the status of the step that
// failed, in which case the job file and the log stay; a failure to open or write the pool ends
// the program instead.
int mosaick_job(int n, int lsl, int covFlag, int covmapFlag, double west, double north, double east, double south,
                double spacing, double inval, const char* demName, const char* hemName, const char* covName,
                const char* covmapName, char** labels, char** demResults, char** hemResults, char** covResults,
                int rolloff, int bits) {
  // The key holds 16 bits; a value beyond them would wrap into another one.
  const double invalid = std::trunc(inval);
  // Negated so that NaN, which fails both comparisons, is refused too. The test sees the truncated
  // value: 32767.9 becomes 32767 and passes, 32768.0 does not.
  if (!(invalid >= -32768.0 && invalid <= 32767.0))
    perrf("invalid value %f does not fit the 16 bits of the mosaicking job", inval);

  parserr_t* errors = nullptr;
  int pool = PoolOpen(kJob, OMOD_RW, PPFMT_1, &errors);
  // An existing job file is tried first; only pperrno 4 leads to the second try with OMOD_CREATE,
  // after the error number and list of the first try are cleared.
  if (pool < 0 && pperrno == 4) {
    pperrno = 0;
    free_parserr(&errors);
    pool = PoolOpen(kJob, OMOD_CREATE | OMOD_RW, PPFMT_1, &errors);
  }
  if (pool < 0) {
    ppoperr(kSource, __LINE__, kJob, &errors);
    free_parserr(&errors);
    // A report of the run, not of perr: no bell, on the standard output.
    printf("PoolOpen RW failed - ortelan error termination\n");
    fflush(stdout);
    exit(-1);
  }
  free_parserr(&errors);

  std::vector<std::string> orbits;
  // Orbit numbers are just running indices: n = 3 gives "0", "1", "2".
  for (int i = 0; i < n; ++i) orbits.push_back(strformat("%d", i));
  const int covmap = covmapFlag == 1 ? 1 : 0;
  JobWriter w(pool);
  w.text("r_task_id", "k7m");
  w.text("r_task_specifier", "GETBEST");
  w.text("r_block_id", "k7m");
  w.text("f_working_dir_path", ".");
  w.text("m_system_status", "TEST");
  w.text("c_country_id", "VIZ ");
  w.text("c_projection_id", "TM  ");
  w.text("c_zone_id", "UT30");
  w.int8("r_mos_ql_factor", 1);
  w.int16("r_mos_border_rolloff", rolloff);
  w.text("e_pixel_unit", "DE");
  w.real("e_pixelsize_easting", spacing);
  w.real("e_pixelsize_northing", spacing);
  w.int16("e_mos_invalid_value", static_cast<int>(invalid));
  w.int16("e_mos_offset", 0);
  w.int8("e_mos_bits_per_pixel", bits);
  w.int8("e_mos_invalid_value_hem", 0);
  w.int8("r_mos_invalid_value_wam", 0);
  w.int8("r_mos_invalid_value", 0);
  w.int8("r_mos_dem_flag", 1);
  w.int8("r_mos_amplitude_flag", covmap);
  w.int8("r_mos_water_mask_flag", 0);
  w.int8("r_mos_coherence_flag", covmap);
  w.int8("r_mos_coverage_flag", covFlag == 1 ? 1 : 0);
  w.int8("r_mos_coveragemap_flag", covmap);
  w.texts("r_orbit_numbers", orbits);
  w.texts("f_source_ids", list(labels, n));
  w.texts("f_geo_dem_names", list(demResults, n));
  w.texts("f_mos_demu_names", list(demResults, n));
  w.texts("f_geo_hem_names", list(hemResults, n));
  w.texts("f_mos_hemc_names", list(hemResults, n));
  // Same names as above plus "u"; the clean-up at the end builds them the same way, so both must
  // change together.
  w.texts("f_mos_hemu_names", list(hemResults, n, "u"));
  w.texts("f_geo_cov_names", list(covResults, n));
  // The order is north, west, south, east, unlike the west, north, east, south of the parameters.
  w.matrix("f_mos_demtile_areas", 1, 4, {north, west, south, east});
  w.texts("f_mos_demtile_names", {demName});
  w.texts("f_mos_hemtile_names", {hemName});
  w.texts("f_mos_covtile_names", {covmapFlag > 0 ? covmapName : covName});

  const time_t now = time(nullptr);
  char date[64];
  // The ctime_r text ends in a line feed, which puts "# Format" on its own line; the fallback
  // supplies the same.
  if (!ctime_r(&now, date)) std::strcpy(date, "\n");
  std::string comment = std::string("# Parameter pool: ") + kJob + "\n# Date:    " + date + "# Format:  PPFMT1, V1.0";
  // head points into comment, which therefore has to outlive PoolUpdate.
  header_t head{&comment[0]};
  if (PoolUpdate(pool, PPFMT_1, UMOD_CLONE, &head, nullptr) != 0) {
    printf("      PoolUpdate failed - errorcode %d\n", pperrno);
    perrf("Writing of the mosaicking job %s failed", kJob);
  }
  printf("      ortelan parameter pool created\n");
  // The pool stays open: the job file is this process's until it ends, and
  // the steps read it without a lock.

  // Without the border-treated height error maps of this job the mosaic
  // would weight by none, or by those of an earlier run.
  int rc = step("hebrisk", lsl);
  if (rc == 0) rc = step("plitvane", lsl);
  if (rc != 0) return rc;

  InlineCommand clean;
  // The "--" ends the options of rm, so a name starting with '-' is still taken as a file.
  clean.text("rm -f ").hidden("--").file(kJob).text(" ").file("log.k7m").text(" ");
  for (int i = 0; i < n; ++i) clean.file(std::string(hemResults[i]) + "u").text(" ");
  // Above level 2 the command is only printed, at levels 1 and 2 the files are kept silently, and
  // removal happens at 0 or below.
  if (lsl > 2)
    printf("      %s\n", clean.shown().c_str());
  else if (lsl <= 0)
    clean.run("%s", false);
  return 0;
}
