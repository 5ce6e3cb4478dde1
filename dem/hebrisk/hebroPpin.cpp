// hebrisk: parameter file keys and the input check.
#include "hebrisk.h"

#include "dem/lib/demtools.h"
#include "dem/lib/kalvo_string.h"
#include "dem/lib/log_text.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/pool_values.h"
#include "dem/lib/step_options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ppool/pool.h"

namespace {

constexpr const char* kSource = "hebrisk/hebrisk";

// Level 1 is used for the progress lines of both functions below; the failed open is logged at
// level 0.
void log1(const std::string& t) { flog(t.c_str(), 1); }

// Writes the entry count, then one indented line per entry. lengthFormat is used as a printf
// format and must take the key as %s and the count as %d, in that order; callers vary only its
// tabs.
void logList(const char* key, const std::vector<std::string>& l, const char* lengthFormat) {
  log1(textf(lengthFormat, key, static_cast<int>(l.size())));
  for (const std::string& e : l) log1(textf(" \t%s\n", e.c_str()));
}


}  // namespace

// Fills h from the parameter file and returns 0, or -1 when a key could not be read or a list is
// too short. Run it before hebro_check, which indexes the lists by the count set here.
int hebro_ppin(const char* path, Hebrisk* h) {
  parserr_t* errors = nullptr;
  const int pool = PoolOpen(path, OMOD_RO, PPFMT_1, &errors);
  if (pool < 0) {
    ppoperr(kSource, __LINE__, path, &errors);
    // Freed here as well as below, because perr does not return.
    free_parserr(&errors);
    flog("PoolOpen RO failed - hebro_ppin error termination\n", 0);
    perr("PoolOpen RO failed - hebro_ppin error termination\n");
  }
  free_parserr(&errors);
  log1(" >>> extracted paras from ppool file:\n");
  PoolKeyReader r(pool, kSource);

  if (r.text("r_task_id", h->task_id, sizeof h->task_id, __LINE__))
    log1(textf(" %s\t\t\t%s\n", "r_task_id", h->task_id));
  if (r.text("r_task_specifier", h->task_specifier, sizeof h->task_specifier, __LINE__))
    log1(textf(" %s\t\t%s\n", "r_task_specifier", h->task_specifier));
  if (r.text("r_block_id", h->block_id, sizeof h->block_id, __LINE__))
    log1(textf(" %s\t\t\t%s\n", "r_block_id", h->block_id));
  if (r.text("f_working_dir_path", h->working_dir_path, kHebroNameRoom, __LINE__)) settleWorkingDir(h->working_dir_path);
  // Must be read before the two steps below: the factor scales the border rolloff and selects the
  // key of the HEM list.
  if (r.integer("r_mos_ql_factor", &h->ql_factor, -128, 127, __LINE__))
    log1(textf(" %s\t\t%d\n", "r_mos_ql_factor", static_cast<int>(h->ql_factor)));
  if (r.integer("r_mos_border_rolloff", &h->border_rolloff, -32768, 32767, __LINE__)) {
    // Integer division drops the remainder: a rolloff of 25 with factor 4 is stored and logged as
    // 6. A factor of 1 or less leaves the value as read.
    if (h->ql_factor >= 2) h->border_rolloff /= h->ql_factor;
    log1(textf(" %s\t\t%d\n", "r_mos_border_rolloff", static_cast<int>(h->border_rolloff)));
  }
  // The chosen key also serves the length check further down, so an error names the list that was
  // really read.
  const char* hemKey = h->ql_factor >= 2 ? "f_mos_hemq_names" : "f_geo_hem_names";
  if (r.textList(hemKey, &h->geo_hem_names, kHebroMaxInputs, kHebroNameRoom, __LINE__))
    logList(hemKey, h->geo_hem_names, " %s\t\t%d\n");
  if (r.textList("f_mos_hemc_names", &h->mos_hemc_names, kHebroMaxInputs, kHebroNameRoom, __LINE__))
    logList("f_mos_hemc_names", h->mos_hemc_names, " %s\t\t%d\n");
  if (r.textList("f_mos_hemu_names", &h->mos_hemu_names, kHebroMaxInputs, kHebroNameRoom, __LINE__)) {
    // The output list alone sets the number of inputs; the other lists are measured against it.
    h->nr_of_input_files = static_cast<int>(h->mos_hemu_names.size());
    logList("f_mos_hemu_names", h->mos_hemu_names, " %s\t\t%d\n");
  }
  if (r.textList("f_source_ids", &h->source_ids, kHebroMaxInputs, kHebroSourceRoom, __LINE__))
    logList("f_source_ids", h->source_ids, " %s\t\t\t%d\n");
  PoolClose(pool);

  // Every list must name each input the output list names.
  int failed = r.failures();
  const struct {
    const char* key;
    const std::vector<std::string>* list;
  } lists[] = {{hemKey, &h->geo_hem_names}, {"f_mos_hemc_names", &h->mos_hemc_names}, {"f_source_ids", &h->source_ids}};
  // Lengths are compared only when every read succeeded, since a list that was not read would be
  // reported a second time as too short.
  if (failed == 0) {
    for (const auto& l : lists) {
      // Longer lists pass. With 3 output names, a list of 2 source ids fails, while one of 4 is
      // accepted and its last entry is not checked.
      if (static_cast<int>(l.list->size()) < h->nr_of_input_files) {
        logFail(textf(" ERROR: list %s holds %d entries for the %d inputs of f_mos_hemu_names\n", l.key,
                    static_cast<int>(l.list->size()), h->nr_of_input_files));
        ++failed;
      }
    }
  }
  return failed > 0 ? -1 : 0;
}

// Checks each input and returns -1 if any fails, carrying on after an error so that one run
// reports all bad files. The lists must hold at least nr_of_input_files entries, which hebro_ppin
// ensures when it returns 0.
int hebro_check(Hebrisk* h) {
  int result = 0;
  for (int i = 0; i < h->nr_of_input_files; ++i) {
    const size_t k = static_cast<size_t>(i);
    // An existing updated file replaces the original name in h itself, so code that uses
    // geo_hem_names afterwards sees the file that was checked here.
    if (fileExist(h->mos_hemc_names[k].c_str()))
      h->geo_hem_names[k] = h->mos_hemc_names[k];
    else
      log1(" \tUpdated HEM file doesnt exist - original is used\n");
    const std::string& name = h->geo_hem_names[k];
    logShow(1, textf(" File %3d) %s\n", i, name.c_str()));
    const char* n = name.c_str();

    const int fd = ::open(n, O_RDONLY);
    if (fd < 0) {
      logFail(textf(" ERROR: input HEM file %d not found: %s\n", i, n));
      result = -1;
      continue;
    }
    RFHEADER hd;
    if (pread(fd, &hd, 32, 0) != 32) {
      logFail(textf(" ERROR: can't read header of input file %d: %s\n", i, n));
      close(fd);
      result = -1;
      continue;
    }
    struct stat st;
    const int64_t size = fstat(fd, &st) == 0 ? st.st_size : 0;
    // A reversed magic marks a header in the other byte order; its words must be swapped before
    // any of them is compared.
    if (hd.magic == SRF_MAGIC_SWAPPED) swapHeader(&hd);
    if (hd.magic != SRF_MAGIC || hd.xmax < 0 || hd.ymax < 0 || hd.maplen < 0) {
      logFail(textf(" ERROR: input file %d is not sun raster file format: %s\n", i, n));
      result = -1;
    } else if (hd.bpp != 8) {
      logFail(textf(" ERROR: depth %d bits of input file %d not supported: %s\n", hd.bpp, i, n));
      result = -1;
    }
    // Rows are read with their padding to an even length.
    const int64_t bytes = hd.xmax > 0 && hd.bpp > 0 ? static_cast<int64_t>(hd.xmax) * (hd.bpp / 8) : 0;
    // For 101 x 10 pixels of 8 bits without a colour map, a row takes 101 + 1 bytes, so the data
    // ends at 32 + 0 + 1020 = 1052.
    const int64_t dataEnd = 32 + static_cast<int64_t>(hd.maplen) + (bytes + bytes % 2) * hd.ymax;
    if (size < dataEnd) {
      logFail(textf(" ERROR: input file %d is too small: %s\n", i, n));
      result = -1;
    }
    // The remainder ignores the 1000 that openSrfOutput adds to some types, so 1100 counts as 100.
    // At least 210 bytes must follow the data: with the data ending at 1052, a file of 1261 bytes
    // fails and one of 1262 passes.
    if (hd.type % 1000 <= 99 || size - dataEnd <= 209) {
      logFail(textf(" ERROR: input file %d contains no footer: %s\n", i, n));
      result = -1;
    } else {
      // An invalid value or frame that is no number would be read as 0 or
      // by its leading digits.
      RFFOOTER f;
      // A short footer fills only the front of the struct; the fields behind it stay blank instead
      // of holding stray memory.
      std::memset(&f, ' ', sizeof f);
      const int64_t length = std::min<int64_t>(size - dataEnd, SRF_FOOTER_LENGTH);
      const char* field = pread(fd, &f, static_cast<size_t>(length), dataEnd) == length ? badFooterNumber(&f, length)
                                                                                         : nullptr;
      if (field) {
        logFail(textf(" ERROR: footer field %s of input file %d holds no number: %s\n", field, i, n));
        result = -1;
      }
    }
    close(fd);
  }
  return result;
}
