// plitvane: the check of every layer file of every input before any output.
#include "plitvane.h"

#include "dem/lib/log_text.h"
#include "dem/lib/log_utils.h"

#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tests the layer files of each input against one another and against the parameter file, and
// records the sizes, byte order and invalid values found. mos_check picks the file for each layer
// and hands it to testFile with the matching kKinds row. The HEMorg goes first, because its size
// and frame are the reference for the input's other layers. Faults are logged and collected in an
// Outcome instead of ending the check, so one run can report the faults of all inputs. All tests
// share one footer buffer, which passes from file to file.
struct LayerKind {
  Layer id;
  int depths[3];  // bits; 0 ends the set
  const char* depthMessage;
  const char* missingMessage;
};

// Indexed by Layer, so the rows must stand in the order of that enum. The texts are printf
// formats: the depth message takes depth, input number and name, the missing message only number
// and name.
const LayerKind kKinds[kLayers] = {
    {kHemOrg, {8, 16, 0}, " ERROR: HEM depth %d bits of input file %d not supported: %s\n",
     " ERROR: input HEM file %d not found: %s\n"},
    {kHem, {8, 16, 0}, " ERROR: HEMU depth %d bits of input file %d not supported: %s\n",
     " ERROR: input HEM file %d not found: %s\n"},
    {kDem, {8, 16, 32}, " ERROR: DEM depth %d bits of input file %d not supported: %s\n",
     " ERROR: input DEM file %d not found: %s\n"},
    {kAmpl, {8, 0, 0}, " ERROR: AMPL depth %d bits of input file %d not supported: %s\n",
     " ERROR: input AMPL file %d not found: %s\n"},
    {kAmpl1, {8, 0, 0}, " ERROR: AMPL1 depth %d bits of input file %d not supported: %s\n",
     " ERROR: input AMPL1 file %d not found: %s\n"},
    {kWam, {8, 0, 0}, " ERROR: WAM depth %d bits of input file %d not supported: %s\n",
     " ERROR: input WAM file %d not found: %s\n"},
    {kCov, {8, 0, 0}, " ERROR: COV depth %d bits of input file %d not supported: %s\n",
     " ERROR: input COV file %d not found: %s\n"},
    {kCohe, {8, 16, 0}, " ERROR: COHE depth %d bits of inputn file %d not supported: %s\n",
     " ERROR: input COHE file %d not found: %s\n"},
};

// The flags are only ever set, so one Outcome can gather many files. Missing also stands for files
// that exist but have a bad header, a wrong depth, too few bytes or no footer.
struct Outcome {
  bool missing = false, inconsistent = false;
  bool opened = false;  // the file opened for reading
};

bool depthAllowed(const LayerKind& s, int bpp) {
  // The test for 0 keeps a header depth of 0 from matching the zeros that fill up short sets such
  // as {8, 0, 0}.
  for (int d : s.depths)
    if (d != 0 && d == bpp) return true;
  return false;
}

// The file test of one layer of input i; fills info, and for the HEMorg
// the input's frame.
void testFile(const MosaicParams& p, int i, const std::string& name, const LayerKind& kind, InputInfo* in,
              bool hemorgUsable, RFFOOTER* rft, Outcome* out) {
  // A file that cannot be followed as far as a usable footer ends the test at once. A wrong depth,
  // size, area, geocode or spacing is logged and the test goes on, so several faults of one file
  // can show up together.
  const char* n = name.c_str();
  LayerInfo& L = in->layer[kind.id];
  const int fd = ::open(n, O_RDONLY);
  if (fd < 0) {
    logFail(textf(kind.missingMessage, i, n));
    out->missing = true;
    return;
  }
  // Set before the header is read: a HEMorg that opens but is otherwise unusable still lets
  // mos_check test the HEM.
  out->opened = true;
  RFHEADER h;
  if (pread(fd, &h, 32, 0) != 32) {
    logFail(textf(" ERROR: can't read header of input file %d: %s\n", i, n));
    out->missing = true;
    close(fd);
    return;
  }
  // A reversed magic number means the header was written in the other byte order; it has to be
  // turned before any other field is used.
  if (h.magic == SRF_MAGIC_SWAPPED) swapHeader(&h);
  if (h.magic != SRF_MAGIC || h.xmax < 0 || h.ymax < 0 || h.maplen < 0) {
    logFail(textf(" ERROR: input file %d is not sun raster file format: %s\n", i, n));
    out->missing = true;
    close(fd);
    return;
  }
  // Types from 1000 up mark little-endian pixels, independent of the header's own byte order. On a
  // little-endian host type 1100 needs no swapping and type 100 does.
  const bool little = h.type >= 1000;
  L.swapin = isBigEndian() ? (little ? 1 : 0) : (little ? 0 : 1);
  if (!depthAllowed(kind, h.bpp)) {
    logFail(textf(kind.depthMessage, h.bpp, i, n));
    out->missing = true;
  }
  L.xmax = h.xmax;
  L.ymax = h.ymax;
  // Bits become bytes here: 16 is stored as 2, which rowBytes relies on.
  L.bpp = h.bpp / 8;
  L.maplen = h.maplen;
  const LayerInfo& org = in->layer[kHemOrg];
  // One pixel of difference is accepted: beside a HEMorg 1000 wide, 1001 passes and 1002 fails.
  // Without a usable HEMorg there is nothing to compare with, and the test is left out.
  if (kind.id != kHemOrg && hemorgUsable && (std::abs(L.xmax - org.xmax) > 1 || std::abs(L.ymax - org.ymax) > 1)) {
    logFail(textf(" ERROR: inconsistent file size given for %d: %s\n", i, n));
    out->inconsistent = true;
  }
  struct stat st;
  // If fstat fails, the length counts as 0 and the file is reported as too small.
  const int64_t length = fstat(fd, &st) == 0 ? st.st_size : 0;
  // Rows are read with their padding to an even number of bytes.
  const int64_t dataEnd = 32 + static_cast<int64_t>(L.maplen) + L.rowBytes() * L.ymax;
  // A one-byte layer of 5 columns and 10 rows without a colour map has rows of 6 bytes, so its
  // data ends at byte 92.
  if (length < dataEnd) {
    logFail(textf(" ERROR: input file %d is too small: %s\n", i, n));
    out->missing = true;
  }
  // Negative for a file that is too small, which then also gets the message about the footer and
  // ends here. The last three digits of the type must be 100 or more for a footer to be accepted.
  const int64_t footerLength = std::min<int64_t>(length - dataEnd, SRF_FOOTER_LENGTH);
  if (footerLength < 1 || h.type % 1000 <= 99) {
    logFail(textf(" ERROR: input file %d contains no footer: %s\n", i, n));
    out->missing = true;
    close(fd);
    return;
  }
  // A short footer leaves the later fields as the previous footer had them.
  if (pread(fd, rft, static_cast<size_t>(footerLength), dataEnd) != footerLength) {
    logFail(textf(" ERROR: input file %d contains no footer: %s\n", i, n));
    out->missing = true;
    close(fd);
    return;
  }
  close(fd);
  // A frame or statistic that is no number would be read as 0 or by its
  // leading digits: refused like an inconsistent input.
  if (const char* field = badFooterNumber(rft, footerLength)) {
    logFail(textf(" ERROR: footer field %s of input file %d holds no number: %s\n", field, i, n));
    out->inconsistent = true;
    return;
  }
  bool blank = false;
  if (const char* field = badFooterFrame(rft, &blank)) {
    logFail(textf(" ERROR: footer field %s of input file %d %s: %s\n", field, i,
                  blank ? "is blank" : "holds no positive pixel spacing", n));
    out->inconsistent = true;
    return;
  }
  // Reached only after the footer's numbers were accepted. For the HEMorg this flag decides
  // whether the other layers are compared with it.
  L.used = true;
  const double area[4] = {footerValue(rft->ul_n), footerValue(rft->ul_e), footerValue(rft->lr_n),
                          footerValue(rft->lr_e)};
  // The HEMorg sets the frame; other layers must share its upper left corner within 1e-6. The
  // lower right is not compared, as sizes may differ by a pixel.
  if (kind.id == kHemOrg) {
    for (int k = 0; k < 4; ++k) in->filarea[k] = area[k];
  } else if (hemorgUsable &&
             (std::fabs(area[0] - in->filarea[0]) > 1e-6 || std::fabs(area[1] - in->filarea[1]) > 1e-6)) {
    logFail(textf(" ERROR: inconsistent area given for %d: %s\n", i, n));
    out->inconsistent = true;
  }
  L.inv = static_cast<int>(footerValue(rft->inval));

  char igeocode[13];
  // Footers with unit D or S are compared under a fixed geographic code, whatever their own
  // geocode field says.
  if (rft->unit[0] == 'D' || rft->unit[0] == 'S') {
    std::memcpy(igeocode, "VIZ GEO     ", 13);
  } else {
    // The field is copied as 12 bytes, so the null that strstr needs is added by hand.
    std::memcpy(igeocode, rft->geocode, 12);
    igeocode[12] = '\0';
  }
  // The parameter file's geocode only has to occur within the code: GEO fits VIZ GEO.
  if (!std::strstr(igeocode, p.geocode)) {
    logFail(textf(" ERROR: geocode doesnt fit for input image %d: %s\n igeocode:%s: versus geocode:%s:\n", i, n,
                  igeocode, p.geocode));
    out->inconsistent = true;
  }
  char unit[3] = {rft->unit[0], rft->unit[1], '\0'};
  if (!plitvaneCheckPixelConsistency(unit, p.pixel_unit, footerValue(rft->pixsize_e), p.mos_rea,
                                     footerValue(rft->pixsize_n), p.mos_rno)) {
    logFail(textf(" ERROR: different resolutions not supported for image %d: %s\n", i, n));
    out->inconsistent = true;
  }
  // The formats differ only in the double blank before the lower right corner for the HEMorg.
  const char* frame = kind.id == kHemOrg
                          ? "           Frame %9.1f %9.1f  %9.1f %9.1f\n           bpp %d  maplen %d  invalids %d   "
                            "geocodes :%s: <-> :%s:\n"
                          : "           Frame %9.1f %9.1f %9.1f %9.1f\n           bpp %d  maplen %d  invalids %d   "
                            "geocodes :%s: <-> :%s:\n";
  flog(textf(frame, area[0], area[1], area[2], area[3], L.bpp, L.maplen, L.inv, igeocode, p.geocode).c_str(), 2);
}

void nameLine(const std::string& name) { logShow(1, textf("           %s\n", name.c_str())); }

}  // namespace

// Spacings in S are brought to degrees before comparing, so 3 in S agrees with 0.000833333 in D.
// An M on either side never agrees, whatever the numbers, and a NaN spacing fails as well.
int plitvaneCheckPixelConsistency(const char* unit, const char* mosUnit, double rea, double mosRea, double rno,
                                  double mosRno) {
  if (unit[0] == 'M' || mosUnit[0] == 'M') return 0;
  if (unit[0] == 'S' || unit[0] == 's') {
    rea /= 3600.0;
    rno /= 3600.0;
  }
  if (mosUnit[0] == 'S' || mosUnit[0] == 's') {
    mosRea /= 3600.0;
    mosRno /= 3600.0;
  }
  return std::fabs(rea - mosRea) <= 1e-7 && std::fabs(rno - mosRno) <= 1e-7 ? 1 : 0;
}

// Besides testing, this settles in p which HEM and DEM files are to be read, so it must run before
// the tiles. Layers that are not tested keep used at false.
int mos_check(MosaicParams* p, CheckedInputs* c) {
  // Filled with blanks so that fields which a short first footer does not reach read as blank
  // text, not as leftover memory.
  std::memset(&c->rft, ' ', sizeof c->rft);
  const int n = p->nr_of_input_files;
  c->inputs.assign(static_cast<size_t>(n), InputInfo{});
  Outcome out;
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    InputInfo& in = c->inputs[k];
    // HEMorg: the corrected map, else the input map.
    if (!fileExist(p->mos_hemc_names[k].c_str())) {
      flog(" \tCorrected HEM file doesnt exist - original is used\n", 1);
      // From here on this entry names the HEMorg in use, and the fallback for the HEM below takes
      // it as well.
      p->mos_hemc_names[k] = p->geo_hem_names[k];
    }
    logShow(1, textf(" File %3d) %s\n", i, p->mos_hemc_names[k].c_str()));
    // Kept apart from out, whose opened flag may already be set by files of earlier inputs.
    Outcome org;
    testFile(*p, i, p->mos_hemc_names[k], kKinds[kHemOrg], &in, false, &c->rft, &org);
    const bool usable = in.layer[kHemOrg].used;
    out.missing |= org.missing;
    out.inconsistent |= org.inconsistent;

    // HEM: the updated map of the border step, else the corrected one.
    if (fileExist(p->mos_hemu_names[k].c_str())) {
      // This overwrites the input map's name, so it must come after the HEMorg fallback above,
      // which still needs the old one.
      p->geo_hem_names[k] = p->mos_hemu_names[k];
    } else {
      flog(" \tUpdated HEM file doesnt exist - original is used\n", 1);
      if (fileExist(p->mos_hemc_names[k].c_str()))
        p->geo_hem_names[k] = p->mos_hemc_names[k];
      else
        flog(" \tCorrected HEM file doesnt exist - original is used\n", 1);
    }
    // Only a HEMorg that does not open leaves the HEM untested.
    if (org.opened) {
      nameLine(p->geo_hem_names[k]);
      testFile(*p, i, p->geo_hem_names[k], kKinds[kHem], &in, usable, &c->rft, &out);
    }
    if (p->dem_flag == 1) {
      if (fileExist(p->mos_demu_names[k].c_str()))
        p->geo_dem_names[k] = p->mos_demu_names[k];
      else
        flog(" \tUpdated DEM file doesnt exist - original is used\n", 1);
      nameLine(p->geo_dem_names[k]);
      testFile(*p, i, p->geo_dem_names[k], kKinds[kDem], &in, usable, &c->rft, &out);
    }
    if (p->amplitude_flag > 0) {
      nameLine(p->mos_amplc_names[k]);
      testFile(*p, i, p->mos_amplc_names[k], kKinds[kAmpl], &in, usable, &c->rft, &out);
    }
    if (p->ers_slave == 1) {
      nameLine(p->mos_ampl1c_names[k]);
      testFile(*p, i, p->mos_ampl1c_names[k], kKinds[kAmpl1], &in, usable, &c->rft, &out);
    }
    if (p->hasWaterMask(i)) {
      nameLine(p->geo_wam_names[k]);
      testFile(*p, i, p->geo_wam_names[k], kKinds[kWam], &in, usable, &c->rft, &out);
    }
    if (p->coverage_flag == 1) {
      // A coverage marked as not available is no fault: a note is logged, and the layer stays
      // unused.
      if (!p->hasCoverage(i)) {
        const std::string note = textf(" NOTE: input COV file %d not available\n", i);
        flog(note.c_str(), 0);
        slog(note.c_str(), 1);
      } else {
        nameLine(p->geo_cov_names[k]);
        testFile(*p, i, p->geo_cov_names[k], kKinds[kCov], &in, usable, &c->rft, &out);
      }
    }
    if (p->coherence_flag == 1) {
      nameLine(p->geo_cohe_names[k]);
      testFile(*p, i, p->geo_cohe_names[k], kKinds[kCohe], &in, usable, &c->rft, &out);
    }
  }
  // When both kinds of fault occurred, the inconsistency decides the result; the log still holds
  // the messages of both.
  if (out.inconsistent) return -2;
  return out.missing ? -1 : 0;
}
