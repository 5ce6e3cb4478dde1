// lissomar: the ASCII x y z list header and the DTED records.
#include "lissomar.h"

#include "dem/lib/log_utils.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

// Writes the text header of the ASCII list and the whole of a DTED file. A DTED run comes here
// after the row loop, because its records take the share of valid samples from SampleStats and the
// elevations from the filled grid. Fixed-width records start out blank and get their fields by
// byte position; then one data record follows for each column, west to east. Nothing here seeks,
// so the order of the writes is the layout of the output.
void writeAsciiHeader(const Cut& c, int fd) {
  char buf[1024];
  const int n = snprintf(buf, sizeof buf,
                         "ASCII format x y z  produced by Norvale/KZQ  at %s\n"
                         "Regular grid with %d samples and %d lines\n"
                         "Raster spacings in x y %.7f %.7f\n"
                         "Covered area ul/lr x y %f %f / %f %f\n"
                         "ERP %s %s\n",
                         c.start_time.c_str(), static_cast<int>(c.cols), static_cast<int>(c.rows), c.spacing_e,
                         c.spacing_n, c.out_ul_e, c.out_ul_n, c.out_lr_e, c.out_lr_n, c.geocode_text, c.unit);
  FdWriter w(fd, "write of ASCII data failed");
  w.put(buf, static_cast<size_t>(std::min<int>(n, static_cast<int>(sizeof buf) - 1)));
  // The destructor of FdWriter does not flush, so without this call the header would be lost with
  // the buffer.
  w.flush();
}

// Truncates, so 0.00028 degree (10.08) gives 10 and 0.00002 degree (0.72) gives 0, which
// checkOutputFrame refuses.
long interval(double spacing) { return static_cast<long>(std::trunc(36000.0 * spacing + 1e-6)); }

// Rounds halves away from zero and sets the top bit for negatives: -12.5 becomes 0x800D. The
// negated comparison also sends NaN to 32767.
uint16_t dtedWord(double v) {
  const double m = std::floor(std::fabs(v) + 0.5);
  const uint16_t mag = !(m < 32767) ? 32767 : static_cast<uint16_t>(m);
  return v < 0 ? static_cast<uint16_t>(0x8000 | mag) : mag;
}

namespace {

// A record of fixed width, blank until its fields are placed.
class Record {
public:
  explicit Record(size_t n) : b_(n, ' ') {}
  // Text at a 1-based byte position.
  void at(size_t pos, const std::string& text) { b_.replace(pos - 1, text.size(), text); }
  std::string& bytes() { return b_; }

private:
  // Keeps its length as long as each field ends inside the record: a text running past the end
  // would lengthen the string, and writeRecord sends whatever size it has.
  std::string b_;
};

// An angle as DDDMMSS (kind 3) or DDMMSS (kind 2) with its hemisphere.
std::string angle(int kind, double v, char positive, char negative, const char* middle = "") {
  char buf[32];
  setAscii(kind, v, 0, buf);
  return std::string(buf) + middle + (v < 0 ? negative : positive);
}

std::string count4(long v) {
  char buf[32];
  setAscii(1, 0, static_cast<int>(v), buf);
  return buf;
}

void writeRecord(int fd, Record& r, const char* failure) {
  std::string& b = r.bytes();
  if (swapWrite(fd, &b[0], static_cast<int>(b.size()), 1, 0) != static_cast<int>(b.size())) perr(failure);
}

[[noreturn]] void recordFailure(const Cut& c, const char* msg) {
  printf("\n line %d  total %d\n", static_cast<int>(c.rows), static_cast<int>(c.cols));
  perr(msg);
}

}  // namespace

void writeDted(const Cut& c, const SampleStats& s, const DtedGrid& grid, int fd) {
  // There is one interval fewer than there are rows, and spacing_n counts positive southward: 3601
  // rows of 1/3600 degree from 48 put the south edge at 47.
  const double lat_s = c.out_ul_n - static_cast<double>(c.rows - 1) * c.spacing_n;
  const double lon_e = c.out_ul_e + static_cast<double>(c.cols - 1) * c.spacing_e;
  const long ie = interval(c.spacing_e), in = interval(c.spacing_n);
  // The counts and intervals have four-digit fields.
  for (long v : {c.cols, c.rows, ie, in})
    if (v < 0 || v > 9999) perrf("DTED fields of four digits cannot hold %ld (columns, rows and intervals)", v);

  Record uhl(80);
  uhl.at(1, "UHL1");
  uhl.at(5, angle(3, c.out_ul_e, 'E', 'W'));
  uhl.at(13, angle(3, lat_s, 'N', 'S'));
  // East interval before north and columns before rows here; the identification record below takes
  // them the other way round.
  uhl.at(21, count4(ie));
  uhl.at(25, count4(in));
  uhl.at(29, "NA  U  ");
  uhl.at(48, count4(c.cols));
  uhl.at(52, count4(c.rows));
  uhl.at(56, "0");
  writeRecord(fd, uhl, "write of 80 UHL bytes failed");

  Record dsi(648);
  dsi.at(1, "DSIU");
  dsi.at(60, "DTED2");
  dsi.at(65, std::string(15, '0'));
  dsi.at(88, "01A000000000000ZZNRVKZQ");
  dsi.at(136, "000000");
  const std::string head(c.footer.geocode, 18);
  dsi.at(142, head.find("MSL") != std::string::npos ? "MSL" : "W84");
  dsi.at(145, "WGS84Kalvo2.0.00101");
  dsi.at(186, angle(2, lat_s, 'N', 'S', ".0"));
  dsi.at(195, angle(3, c.out_ul_e, 'E', 'W', ".0"));
  // The corners run south-west, north-west, north-east, south-east, each 7 characters of latitude
  // and 8 of longitude, hence the steps of 15 in position.
  dsi.at(205, angle(2, lat_s, 'N', 'S') + angle(3, c.out_ul_e, 'E', 'W'));
  dsi.at(220, angle(2, c.out_ul_n, 'N', 'S') + angle(3, c.out_ul_e, 'E', 'W'));
  dsi.at(235, angle(2, c.out_ul_n, 'N', 'S') + angle(3, lon_e, 'E', 'W'));
  dsi.at(250, angle(2, lat_s, 'N', 'S') + angle(3, lon_e, 'E', 'W'));
  dsi.at(265, "0000000.0");
  dsi.at(274, count4(in) + count4(ie) + count4(c.rows) + count4(c.cols));
  const double samples = static_cast<double>(c.cols) * static_cast<double>(c.rows);
  // Percentage of valid samples, rounded to a whole number. The field has two digits, so 100 is
  // written as 00, and 99.5 rounds up into that case.
  const long p = static_cast<long>(std::trunc(100.0 * s.n_valid / samples + 0.5));
  char partial[24];
  snprintf(partial, sizeof partial, "%02ld", p >= 100 ? 0 : p);
  dsi.at(290, partial);
  if (c.geoid_given) {
    char g[64];
    snprintf(g, sizeof g, "Geoid Undulation %4d meters", c.geoid_undulation);
    dsi.at(292 + 101, g);
  }
  writeRecord(fd, dsi, "write of 648 UHL bytes failed");

  Record acc(2700);
  acc.at(1, "ACCNA  NA  NA  NA  ");
  acc.at(56, "00");
  writeRecord(fd, acc, "write of 2700 ACC bytes failed");

  const int swap = isBigEndian() ? 0 : 1;
  const size_t rows = static_cast<size_t>(c.rows);
  std::vector<uint16_t> column(rows);
  for (long x = 0; x < c.cols; ++x) {
    // The column number goes out as a three-byte and again as a two-byte count, high byte first,
    // so the header needs no swap: x = 300 gives 00 01 2C, then 01 2C.
    unsigned char h[8] = {0xAA,
                          static_cast<unsigned char>(x >> 16),
                          static_cast<unsigned char>(x >> 8),
                          static_cast<unsigned char>(x),
                          static_cast<unsigned char>(x >> 8),
                          static_cast<unsigned char>(x),
                          0,
                          0};
    // The checksum adds single bytes of header and elevations, so it is the same in either byte
    // order and can be taken before the swap. With at most 9999 rows it stays far inside 32 bits.
    uint32_t sum = 0;
    for (unsigned char b : h) sum += b;
    const uint16_t* src = grid.data() + static_cast<size_t>(x) * rows;
    for (size_t k = 0; k < rows; ++k) {
      column[k] = src[k];
      sum += static_cast<uint32_t>(src[k] >> 8) + (src[k] & 0xffu);
    }
    if (swapWrite(fd, reinterpret_cast<char*>(h), 8, 1, 0) != 8) recordFailure(c, "write of 8 header bytes failed");
    const int bytes = static_cast<int>(2 * rows);
    if (swapWrite(fd, reinterpret_cast<char*>(column.data()), bytes, 2, swap) != bytes)
      recordFailure(c, "write of 16 bit data failed");
    if (swapWrite(fd, reinterpret_cast<char*>(&sum), 4, 4, swap) != 4)
      recordFailure(c, "write of 4 trailer bytes failed");
  }
}
