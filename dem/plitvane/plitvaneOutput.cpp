// plitvane: removal of a tile's output files and the coverage map legend.
#include "plitvane.h"

#include "dem/lib/commands.h"
#include "dem/lib/log_text.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/output_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

// Removes the output files of a range of tiles and handles the set of mask values found in a
// coverage map. countCoverageMap adds the pixels of an existing map to a histogram, and
// writeCoverageLegend lists the values whose count is above zero. In the removal the rm line is
// only logged; rmInline does the work, and a failure gives a warning before the next file is
// tried.
void mos_clear_tiles(const MosaicParams& p, int first, int end) {
  for (int t = first; t < end; ++t) {
    const size_t k = static_cast<size_t>(t);
    std::vector<std::string> names = {p.demtile_names[k], p.hemtile_names[k]};
    if (p.coverage_flag == 1) names.push_back(p.covtile_names[k]);
    if (p.coveragemap_flag == 1) names.push_back(p.covmaptile_names[k]);
    if (p.amplitude_flag > 0) names.push_back(p.ampltile_names[k]);
    if (p.ers_slave == 1) names.push_back(p.ampl1tile_names[k]);
    if (p.water_mask_flag == 1) names.push_back(p.wamtile_names[k]);
    if (p.coherence_flag == 1) names.push_back(p.cohetile_names[k]);
    std::vector<std::string> command = {"rm", "-f"};
    command.insert(command.end(), names.begin(), names.end());
    const std::string line = textf("      %s\n", commandText(command).c_str());
    flog(line.c_str(), 0);
    slog(line.c_str(), 1);
    for (const std::string& name : names)
      if (rmInline(name.c_str(), 0) != 0)
        logFail(textf(" WARNING: can't remove %s: %s\n", name.c_str(), strerror(errno)));
  }
}

void writeCoverageLegend(const MosaicParams& p, const MaskHistogram& h) {
  const std::string& tile = p.covmaptile_names[0];
  std::vector<char> name(tile.size() + 8);
  substituteExtension(tile.c_str(), name.data(), ".txt");
  const int fd = createOutputFile(name.data());
  if (fd < 0) perr("can't open legend file for coverage map output layer");
  std::string text;
  for (size_t m = 0; m < h.size(); ++m)
    if (h[m] > 0) text += textf("%d\n", static_cast<int>(m));
  // The commit is reached only after a complete write.
  if (swapWrite(fd, &text[0], static_cast<int>(text.size()), 1, 0) != static_cast<int>(text.size()) ||
      !commitOutputFile(fd))
    perr("write of legend file for coverage map output layer failed");
}

// Counts are added to what h holds, and those of rows read before a failure stay in it.
bool countCoverageMap(const std::string& path, MaskHistogram* h) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  RFHEADER hd;
  bool ok = pread(fd, &hd, 32, 0) == 32;
  if (ok && hd.magic == SRF_MAGIC_SWAPPED) swapHeader(&hd);
  ok = ok && hd.magic == SRF_MAGIC && hd.bpp == 16 && hd.xmax >= 0 && hd.ymax >= 0;
  if (ok) {
    // Types from 1000 up hold little-endian pixels, lower ones big-endian; bytes are swapped when
    // the host differs.
    const bool swap = (hd.type >= 1000) == (isBigEndian() != 0);
    std::vector<uint16_t> row(static_cast<size_t>(hd.xmax));
    const size_t bytes = row.size() * 2;
    for (int r = 0; ok && r < hd.ymax; ++r) {
      // Rows follow the 32-byte header and the colour map without gaps: with xmax 100 and maplen
      // 0, row 2 starts at 432.
      ok = pread(fd, row.data(), bytes, 32 + static_cast<off_t>(hd.maplen) + static_cast<off_t>(bytes) * r) ==
           static_cast<ssize_t>(bytes);
      for (size_t c = 0; ok && c < row.size(); ++c) {
        const uint16_t v = swap ? __builtin_bswap16(row[c]) : row[c];
        if (v < h->size()) ++(*h)[v];
      }
    }
  }
  close(fd);
  return ok;
}
