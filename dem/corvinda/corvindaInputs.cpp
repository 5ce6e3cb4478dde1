// corvinda: the readers of the inputs, Sun raster files with footer and
// DTED cells, and the checks against the first input.
#include "corvinda.h"

#include "dem/lib/log_utils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

// Reads what the mosaic must know about its input files and collects it in list and frames; the
// pixels stay in the files. Inputs::add looks at the first 32 bytes and hands the open file to
// raster or dted, which work out size, data offset, corners, spacing and invalid value and end in
// record. The first input to get that far sets the shared reference (geocode, unit, rea, rno) and
// later ones are compared with it, so the order of the add calls matters. Some refusals just leave
// the input out of the lists, others also set failed.
void initArgs(ARGSMOS* a) {
  *a = ARGSMOS();
  a->big_endian = isBigEndian();
  snprintf(a->name, sizeof a->name, "corvinda");
  snprintf(a->revision, sizeof a->revision, "$Revision: 2.14 $");
  snprintf(a->date, sizeof a->date, "$Date: 2007/11/23 15:00:33 $");
}

namespace {

// A file shorter than a raster header may still be read as DTED: it then
// fails there with the DTED message.
bool looksLikeDted(int fd) {
  // With fewer than three bytes the length test fails first, so t is not compared while it is
  // unfilled.
  char t[3];
  return pread(fd, t, 3, 0) == 3 &&
         (std::memcmp(t, "HDR", 3) == 0 || std::memcmp(t, "UHL", 3) == 0 || std::memcmp(t, "DSI", 3) == 0);
}

}  // namespace

// Picks the reader from the first bytes of the file and closes the descriptor on the way out. The
// readers keep the name and a data offset instead, because the pasting code opens the input again
// when it needs the pixels.
void Inputs::add(const char* name) {
  if (static_cast<int>(list.size()) >= kMaxInputs) perrf("more than %d input files", kMaxInputs);
  if (strlen(name) > kMaxNameLength)
    perrf("input file name longer than %d characters: %.40s...", static_cast<int>(kMaxNameLength), name);
  const int fd = open(name, O_RDONLY);
  if (fd < 0) {
    fprintf(stderr, " ERROR: input file not found: %s\n", name);
    failed = true;
    return;
  }
  unsigned char head[32];
  const ssize_t got = pread(fd, head, 32, 0);
  RFHEADER h;
  // After a short read part of head is unset, so h may be used only behind the got == 32 test
  // below.
  std::memcpy(&h, head, 32);
  if (got == 32 && (h.magic == SRF_MAGIC || h.magic == SRF_MAGIC_SWAPPED)) {
    a_->not_raster = 0;
    // The other byte order in the magic applies to the whole header; its fields must be turned
    // before raster compares or adds them.
    if (h.magic == SRF_MAGIC_SWAPPED) swapHeader(&h);
    raster(name, fd, h);
  } else if (got < 32 && got >= 0 && !looksLikeDted(fd)) {
    fprintf(stderr, " ERROR: can't read first 32 bytes of input file %s\n", name);
  } else {
    // Also taken when the read itself failed and got is -1: dted then stops on its own read of 808
    // bytes.
    a_->not_raster = 1;
    dted(name, fd);
  }
  close(fd);
}

// Last step of both readers. list and frames grow together, so index k means the same input in
// both. The depth only rises: from 8, inputs of 32 and then 16 bits leave it at 32.
void Inputs::record(MosInput in, const Frame& f, int depth) {
  // Has to come before the push, which ends the empty state and moves from in.
  if (list.empty()) firstInval = in.inval;
  list.push_back(std::move(in));
  frames.push_back(f);
  if (depth > a_->depth) a_->depth = depth;
}

// Checks a raster step by step and records it at the end. The reference is not touched until size,
// footer and colour map have passed, so an input refused here cannot become the reference.
void Inputs::raster(const char* name, int fd, const RFHEADER& h) {
  if (h.bpp != 8 && h.bpp != 16 && h.bpp != 32) {
    fprintf(stderr, " ERROR: input depth %d bits not supported for: %s\n", h.bpp, name);
    return;
  }
  // Sizes no file can hold; the widest still takes its pad pixel in an int.
  if (h.xmax < 0 || h.ymax < 0 || h.maplen < 0 || h.xmax == INT_MAX) {
    fprintf(stderr, " ERROR: input file is too small: %s\n", name);
    return;
  }
  if (h.maplen > kMaxLutBytes) {
    fprintf(stderr, " ERROR: colour map of %d bytes not supported for: %s\n", h.maplen, name);
    return;
  }
  MosInput in;
  in.name = name;
  in.kind = " srf ";
  // Types below 1000 hold big-endian pixels, others little-endian. On a little-endian host type 1
  // gives true == true and is swapped, type 1001 gives false == true and is not.
  in.swap = (h.type < 1000) == (isBigEndian() == 0);
  in.bytes = h.bpp / 8;
  // Counted from the end of the 32 byte header, whereas the DTED offset counts from the start of
  // the file; the pasting code adds the 32 for rasters.
  in.offset = h.maplen;
  in.width = h.xmax;
  in.Y = h.ymax;
  // Rows of 8-bit pixels are stored with an even length: 101 pixels give X = 102. width stays 101,
  // which keeps the pad byte out of the output.
  const int pad = (h.bpp == 8 && h.xmax % 2 != 0) ? 1 : 0;
  in.X = h.xmax + pad;
  // First byte after the pixels, where a footer begins: 101 by 10 pixels of 8 bits without a map
  // end at 32 + 102 * 10 = 1052.
  const int64_t end = 32 + static_cast<int64_t>(h.maplen) + static_cast<int64_t>(in.X) * in.Y * in.bytes;
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size < end) {
    fprintf(stderr, " ERROR: input file is too small: %s\n", name);
    return;
  }
  // A trailer shorter than the footer's number fields is no footer.
  const int64_t trailer = size - end;
  const int64_t fieldsEnd = offsetof(RFFOOTER, remainder);
  RFFOOTER foot;
  // Preset with blanks, so the part that a shortened footer lacks reads as blank.
  std::memset(&foot, ' ', sizeof foot);
  const size_t footLen = static_cast<size_t>(std::min<int64_t>(trailer, SRF_FOOTER_LENGTH));
  // type % 1000 drops the byte order mark and a rest of 100 or more announces a footer: 1101
  // leaves 101 and goes on, 1001 leaves 1 and is refused. The length test stands before pread, so
  // a trailer without all number fields is not read.
  if (h.type % 1000 < 100 || trailer < fieldsEnd || pread(fd, &foot, footLen, end) != static_cast<ssize_t>(footLen)) {
    fprintf(stderr, " ERROR: input file contains no footer: %s\n", name);
    return;
  }
  // A frame or invalid value that is no number would be read as 0 or by
  // its leading digits: the run fails, as for a misfitting input.
  if (const char* field = badFooterNumber(&foot, static_cast<int64_t>(footLen))) {
    fprintf(stderr, " ERROR: footer field %s of input file holds no number: %s\n", field, name);
    failed = true;
    return;
  }
  // Without a corner or a spacing the input has no place in the mosaic.
  bool blank = false;
  if (const char* field = badFooterFrame(&foot, &blank)) {
    fprintf(stderr, " ERROR: footer field %s of input file %s: %s\n", field,
            blank ? "is blank" : "holds no positive pixel spacing", name);
    failed = true;
    return;
  }
  std::vector<unsigned char> map;
  // A map is read just for the input about to become the reference, and maptype and lut are set
  // further down, after this read has succeeded.
  if (!haveReference && h.maptype > 0 && h.maplen > 0) {
    map.resize(static_cast<size_t>(h.maplen));
    if (pread(fd, map.data(), map.size(), 32) != static_cast<ssize_t>(map.size())) {
      fprintf(stderr, " ERROR: input file is too small: %s\n", name);
      return;
    }
  }

  COORD c;
  initCoord(&c);
  std::memcpy(c.geocode, foot.geocode, 16);
  // The footer fields are copied by length and bring no terminator along.
  c.geocode[16] = '\0';
  c.unit[0] = foot.unit[0];
  c.unit[1] = foot.unit[1];
  c.unit[2] = '\0';
  c.ulea = footerValue(foot.ul_e);
  c.ulno = footerValue(foot.ul_n);
  c.lrea = footerValue(foot.lr_e);
  c.lrno = footerValue(foot.lr_n);
  c.rno = footerValue(foot.pixsize_n);
  c.rea = footerValue(foot.pixsize_e);
  in.inval = footerValue(foot.inval);
  // The spacing must have its final form before it becomes the reference or goes to check. The
  // last call takes the unit letter from the footer itself, not from c.unit.
  normResolution(c.unit[0], &c.rea, &c.rno);
  norm2deg(&c.rea, &c.rno, c.unit);
  normResolAsRead(foot.unit[0], in.width, in.Y, &c);

  if (!haveReference) {
    haveReference = true;
    std::memcpy(geocode, c.geocode, 12);
    geocode[12] = '\0';
    std::memcpy(unit, c.unit, 3);
    rea = c.rea;
    rno = c.rno;
    if (!map.empty()) {
      maptype = h.maptype;
      lut = map;
    }
  } else {
    check(name, c);
  }
  record(std::move(in), Frame{c.ulea, c.ulno, c.lrea, c.lrno}, h.bpp);
}

// Compares an input with the reference. A mismatch sets failed and the remaining tests still run,
// so one call reports every difference; the caller records the input either way.
void Inputs::check(const char* name, const COORD& c) {
  const std::string code(c.geocode, 12);
  bool fits;
  // In degrees just the first four characters of the geocode have to agree, in other units the
  // whole reference code must be found in the first 12 characters.
  if (strstr(unit, "DE"))
    fits = code.substr(0, 4).find(std::string(geocode, 4)) != std::string::npos;
  else
    fits = code.find(geocode) != std::string::npos;
  if (!fits) {
    fprintf(stderr, " ERROR: geocode doesnt fit for input image: %s\n igeocode:%s: versus geocode:%s:\n", name,
            code.c_str(), geocode);
    failed = true;
  }
  if (!strstr(c.unit, unit)) {
    fprintf(stderr, " ERROR: output pixel units do not fit for input image: %s\n fin.unit:%s: versus unit:%s:\n",
            name, c.unit, unit);
    failed = true;
  }
  if (std::fabs(c.rea - rea) > 1e-6 || std::fabs(c.rno - rno) > 1e-6) {
    fprintf(stderr, " ERROR: different resolutions not supported for image: %s  ea/no %f vs %f  %f vs %f\n", name,
            c.rea, rea, c.rno, rno);
    failed = true;
  }
}

// Turns degrees, minutes, seconds and a hemisphere letter into signed degrees. pos counts from 1,
// as do the positions in dted. With degDigits 3, "0073000W" gives 7 + 30/60 + 0/3600 = 7.5, and W
// makes it -7.5.
double Inputs::dms(const char* dsi, int pos, int degDigits) {
  auto num = [&](int at, int n) {
    // Zero filled, so up to 7 copied characters stay terminated for atof.
    char t[8] = {};
    std::memcpy(t, dsi + at - 1, static_cast<size_t>(n));
    if (a_->dted_trace && a_->lsl > 0) printf(" istr at %3d %s\n", at, t);
    return atof(t);
  };
  const double v = num(pos, degDigits) + num(pos + degDigits, 2) / 60.0 + num(pos + degDigits + 2, 2) / 3600.0;
  const char hemi = dsi[pos - 1 + degDigits + 4];
  return hemi == 'S' || hemi == 'W' ? -v : v;
}

// Takes corners, intervals and counts from the DSI record and records the cell as 16-bit input
// with -32767 as invalid value. trace only adds printing.
void Inputs::dted(const char* name, int fd) {
  char buf[808];
  // 808 bytes are the longest lead of 160 plus the 648 of the DSI record, so every position read
  // below lies inside buf for each start.
  if (pread(fd, buf, sizeof buf, 0) != static_cast<ssize_t>(sizeof buf)) perr("can't read 808 DTED header record bytes ");
  const bool trace = a_->dted_trace && a_->lsl > 0;
  if (trace) printf(" buffer: ###%.3s###\n", buf);
  int start;
  if (std::memcmp(buf, "HDR", 3) == 0)
    start = 160;
  else if (std::memcmp(buf, "UHL", 3) == 0)
    start = 80;
  else if (std::memcmp(buf, "DSI", 3) == 0)
    start = 0;
  else {
    fprintf(stderr, " ERROR: input file format unknown: %s\n", name);
    failed = true;
    return;
  }
  const char* dsi = buf + start;
  const int nr = static_cast<int>(list.size());
  double north = dms(dsi, 220, 2), west = dms(dsi, 227, 3);
  double south = dms(dsi, 250, 2), east = dms(dsi, 257, 3);
  if (trace) {
    printf(" buffer[226,234,256,264] %c %c %c %c\n", dsi[225], dsi[233], dsi[255], dsi[263]);
    printf(" nr %d  mosCoordIn[1][nr] %f\n", nr, north);
    printf(" nr %d  mosCoordIn[0][nr] %f\n", nr, west);
    printf(" nr %d  mosCoordIn[3][nr] %f\n", nr, south);
    printf(" nr %d  mosCoordIn[2][nr] %f\n", nr, east);
  }
  auto field = [&](int at, int n) {
    char t[8] = {};
    std::memcpy(t, dsi + at - 1, static_cast<size_t>(n));
    if (trace) printf(" istr at %3d %s\n", at, t);
    return std::string(t);
  };
  // Intervals come in tenths of a second, hence the division by 36000 further down: 30 is 3
  // seconds or 0.000833 degrees.
  const double latInterval = atof(field(274, 4).c_str()), lonInterval = atof(field(278, 4).c_str());
  const int rows = atoi(field(282, 4).c_str()), cols = atoi(field(286, 4).c_str());
  const std::string level = field(60, 5);
  // A north edge of -1 over a south edge of 0 becomes 1. A pair that is still out of order after
  // this step is refused below.
  if (north < south) north += 2;
  if (east < west) east += 2;
  if (trace) printf(" nr %d  area NW/SE la/lo %f %f  %f %f\n", nr, north, west, south, east);
  if (north - south < 1e-6 || east - west < 1e-6) {
    fprintf(stderr, " ERROR: given file area inconsistent for image: %s\n", name);
    fprintf(stderr, " nr %d  area NW/SE la/lo %f %f  %f %f\n", nr, north, west, south, east);
    fprintf(stderr, " lat %f < %f  or lon %f < %f\n", north, south, east, west);
    failed = true;
    return;
  }
  if (trace) printf(" mosxmax[nr] mosymax[nr] %d %d\n", cols, rows);
  // The cell must hold all its column records.
  const int64_t offset = start + 648 + 2700;
  const int64_t need = offset + static_cast<int64_t>(cols) * (2 * static_cast<int64_t>(rows) + 12);
  if (cols <= 0 || rows <= 0 || lseek(fd, 0, SEEK_END) < need) {
    fprintf(stderr, " ERROR: DTED file too small for its %d records of %d values: %s\n", cols, rows, name);
    return;
  }
  COORD c;
  initCoord(&c);
  c.ulea = west;
  c.ulno = north;
  c.lrea = east;
  c.lrno = south;
  c.rea = lonInterval / 36000.0;
  c.rno = latInterval / 36000.0;
  normResol('D', cols, rows, &c);
  if (!haveReference) {
    if (trace) printf(" rno rea %13.10f %13.10f\n", c.rno, c.rea);
    if (c.rea < 1e-6 || c.rno < 1e-6) {
      fprintf(stderr, " ERROR: given pixel spacing not supported for image: %s\n", name);
      // The run is marked as failed, yet the cell still becomes the reference and is recorded, so
      // later inputs are compared with its spacing.
      failed = true;
    }
    haveReference = true;
    // 12 characters and the terminator. A raster in degrees that follows must therefore have a
    // geocode starting with "VIZ ".
    std::memcpy(geocode, "VIZ GEO     ", 13);
    std::memcpy(unit, "DE", 3);
    rea = c.rea;
    rno = c.rno;
  } else {
    if (trace) printf(" co.rno co.rea %13.10f %13.10f\n", c.rno, c.rea);
    if (std::fabs(c.rea - rea) > 1e-6 || std::fabs(c.rno - rno) > 1e-6) {
      fprintf(stderr, " ERROR: different resolutions not supported for image: %s\n", name);
      failed = true;
    }
  }
  // X and width are equal, as column records have no pad. The recorded frame is one spacing wider
  // and higher than the corner posts: 1201 posts at 1/1200 degree span 1 degree but cover
  // 1201/1200.
  MosInput in;
  in.name = name;
  in.kind = level;
  in.dted = true;
  in.inval = -32767;
  in.X = in.width = cols;
  in.Y = rows;
  in.bytes = 2;
  in.offset = offset;
  // An area frame: the south-east posts get their pixel.
  record(std::move(in), Frame{c.ulea, c.ulno, c.lrea + c.rea, c.lrno - c.rno}, 16);
}
