// skolvara: the run, streaming the input by bands of rows into the output.
#include "dem/skolvara/skolvara.h"

#include "dem/lib/internal.h"
#include "dem/lib/output_file.h"
#include "dem/lib/log_utils.h"
#include "dem/lib/strformat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Rows of one raster as floats, by their index, width values each (the
// raster's own, cut or padded with zeros); at most window of them at once,
// in a ring of buffers.
class RowWindow {
public:
  RowWindow(int fd, RFHEADER* h, FINFO* f, int pad, long width, long window)
      : fd_(fd), h_(h), f_(f), pad_(pad), width_(width), read_(static_cast<size_t>(std::max(0, h->xmax))),
        ring_(static_cast<size_t>(window), std::vector<float>(static_cast<size_t>(width))),
        owner_(static_cast<size_t>(window), -1) {}
  // Makes row k of lines rows available, dropping the row that held its
  // buffer; rows beyond the raster's are zero.
  void load(long k, long lines) {
    if (rows_.size() != static_cast<size_t>(lines)) rows_.assign(static_cast<size_t>(lines), nullptr);
    if (k < 0 || k >= lines || rows_[static_cast<size_t>(k)]) return;
    const size_t slot = static_cast<size_t>(k) % ring_.size();
    if (owner_[slot] >= 0) rows_[static_cast<size_t>(owner_[slot])] = nullptr;
    owner_[slot] = k;
    std::vector<float>& dst = ring_[slot];
    if (static_cast<size_t>(width_) == read_.size() && k < h_->ymax) {
      float* p = dst.data();
      srfrev::readSrfRows(&fd_, h_, f_, pad_, k, 1, &p);
    } else {
      std::fill(dst.begin(), dst.end(), 0.0f);
      if (k < h_->ymax) {
        float* p = read_.data();
        srfrev::readSrfRows(&fd_, h_, f_, pad_, k, 1, &p);
        std::copy(read_.begin(), read_.begin() + std::min(read_.size(), dst.size()), dst.begin());
      }
    }
    rows_[static_cast<size_t>(k)] = dst.data();
  }
  float** rows() { return rows_.data(); }
  float* row(long k) { return rows_[static_cast<size_t>(k)]; }

private:
  int fd_;
  RFHEADER* h_;
  FINFO* f_;
  int pad_;
  long width_;
  std::vector<float> read_;
  std::vector<std::vector<float>> ring_;
  std::vector<long> owner_;
  std::vector<float*> rows_;
};

bool hasFooter(const RFHEADER& h, const FINFO& f) { return h.type % 1000 > 99 && f.footerlength > 0; }

// The first corner or spacing pair whose quotient is no whole number.
void warnAlignment(const COORD& c) {
  const double q[4] = {c.ulno / c.rno, c.ulea / c.rea, c.lrno / c.rno, c.lrea / c.rea};
  for (double v : q) {
    if (v - std::trunc(v) > 1e-6) {
      printf("    WARNING: Frame coordinates no longer properly aligned to pixel spacing\n");
      return;
    }
  }
}

// Refuses an output larger than the free space of the file system it goes
// to (the temporary file and an older output are there together until the
// rename): a run that would fill the disk is stopped before its first byte.
void checkRoomFor(const char* output, const RFHEADER& h, bool footer) {
  const long long rowBytes = static_cast<long long>(h.xmax) * (h.bpp / 8);
  const long long bytes =
      32 + std::max(0, h.maplen) + (rowBytes + rowBytes % 2) * h.ymax + (footer ? SRF_FOOTER_LENGTH : 0);
  const uint64_t room = freeBytesForOutput(output);
  if (static_cast<uint64_t>(bytes) > room)
    perrScale(strformat("output of %lld bytes, more than the file system of %s has free (%llu bytes)", bytes, output,
                        static_cast<unsigned long long>(room))
                  .c_str());
}

}  // namespace

int skolvara(int argc, char** argv) {
  long start = static_cast<long>(time(nullptr));
  setPidName("skolvara");
  setPerrLead("\t\t");
  static ARGSSCALE a;
  initArgs(&a);
  STAT sin, sout;
  initStat(&sin);
  initStat(&sout);
  srfrev::COORD c;
  std::memset(static_cast<::COORD*>(&c), 0, sizeof(::COORD));
  initCoord(&c);
  skolvaraParseInput(argc, argv, &a);

  RFHEADER h;
  RFFOOTER foot;
  static FINFO fi;
  int pad = 0;
  const int fd = srfrev::openSrf(argv[1], &h, &foot, &fi, &pad);
  header2stat(&h, &sin);
  const bool footer = hasFooter(h, fi);
  if (footer) {
    // The fields beyond a short footer are NULs, read as 0.
    checkFooterNumbers(&foot, sizeof foot, argv[1]);
    checkFooterFrame(&foot, argv[1]);
    footer2info(&foot, &c, &sin);
    srfrev::normResol(c.unit, h.xmax, h.ymax, &c);
  }
  // -i names the invalid value of the input, in place of the footer's.
  if (a.in_inval_given) sin.inval = a.in_inval;

  RFHEADER mh;
  RFFOOTER mfoot;
  static FINFO mfi;
  int mpad = 0, mfd = -1;
  if (a.mask_given) {
    mfd = srfrev::openSrf(a.mask_name, &mh, &mfoot, &mfi, &mpad);
    if (mh.bpp != 8) {
      char text[64];
      snprintf(text, sizeof text, "mask image depth %d bits not supported\n", mh.bpp);
      perrScale(text);
    }
    if (std::abs(mh.xmax - h.xmax) > 1 || std::abs(mh.ymax - h.ymax) > 1)
      perrScale("mask input file doesnt fit to input file");
  }

  skolvaraCheckParams(&a, &c, &sin, &sout);
  if (a.lsl > 0 && footer) warnAlignment(c);
  int step = 1;
  srfrev::setStep(static_cast<long>(sout.rows), &step);

  RFHEADER oh;
  const long outCols = static_cast<long>(sout.columns), outLines = static_cast<long>(sout.rows);
  initSrfHeader(&oh, SRF_MAGIC, static_cast<int>(outCols), static_cast<int>(outLines), h.bpp,
                static_cast<int>(static_cast<int64_t>(h.bpp / 8) * outCols * outLines), h.type, h.maptype, h.maplen);
  fi.swap_on_write = a.big_endian != isBigEndian() ? 1 : 0;
  RFFOOTER ofoot = foot;
  int opad = 0;
  const char* output = argv[argc - 1];
  checkRoomFor(output, oh, footer);
  if (footer) {
    // The frame that goes out at the end, refused now if the footer cannot
    // hold it.
    ::COORD frame = c;
    srfrev::renormResolNew(frame.unit, &frame.rea, &frame.rno);
    checkFrameSpacing(&frame, outCols, outLines, output, srfrev::setValue);
  }
  int ofd = srfrev::openSrfOutput(output, &oh, &fi, &opad);

  STATSUM acc;
  initStatSum(&acc);
  const long inCols = h.xmax, inLines = h.ymax;
  if (a.enlarge) {
    // The mask is read as class rows of the input's size: a mask one pixel
    // narrower or shorter leaves zeros there.
    RowWindow in(fd, &h, &fi, pad, inCols, 5);
    RowWindow* mask = a.mask_given ? new RowWindow(mfd, &mh, &mfi, mpad, inCols, 5) : nullptr;
    Enlarger en(a, inCols, inLines, outCols, sin.inval, sout.inval, h.bpp);
    std::vector<std::vector<float>> band(static_cast<size_t>(a.factor_y), std::vector<float>(static_cast<size_t>(outCols)));
    std::vector<float*> bandRows;
    for (auto& r : band) bandRows.push_back(r.data());
    for (long k = 0; k <= 2; ++k) {
      in.load(k, inLines);
      if (mask) mask->load(k, inLines);
    }
    for (long r = 0; r < inLines; ++r) {
      in.load(r + 2, inLines);
      if (mask) mask->load(r + 2, inLines);
      en.rows(in.rows(), mask ? mask->rows() : nullptr, r, bandRows.data(), a.lsl, step);
      for (float* row : bandRows) addStatRow(&acc, row, outCols, sout.inval);
      srfrev::writeSrfRows(&ofd, oh, bandRows.data(), a.factor_y, &fi, opad);
    }
    delete mask;
  } else {
    Reducer red(a, inCols, outCols, sin.inval, sout.inval, h.bpp);
    RowWindow in(fd, &h, &fi, pad, inCols, a.factor_y);
    std::vector<float*> band(static_cast<size_t>(a.factor_y), nullptr);
    std::vector<float> out(static_cast<size_t>(outCols));
    float* outRow = out.data();
    for (long r = 0; r < outLines; ++r) {
      reportLine(a.lsl, step, r);
      for (int k = 0; k < a.factor_y; ++k) {
        const long row = r * a.factor_y + k;
        if (red.usesRow(k)) in.load(row, inLines);
        band[static_cast<size_t>(k)] = red.usesRow(k) ? in.row(row) : nullptr;
      }
      red.line(band.data(), outRow);
      addStatRow(&acc, outRow, outCols, sout.inval);
      srfrev::writeSrfRows(&ofd, oh, &outRow, 1, &fi, opad);
    }
  }
  if (a.lsl > 0) printf("\n");
  finishStatSum(&acc, &sout, a.lsl);

  if (footer) {
    srfrev::renormResolNew(c.unit, &c.rea, &c.rno);
    srfrev::info2footer(&c, &sout, &ofoot, h.type);
  }
  srfrev::closeSrfOutput(ofd, output, &oh, &ofoot, &fi);
  close(fd);
  if (mfd >= 0) close(mfd);
  freeFinfo(&fi, h.maplen);
  freeFinfo(&mfi, a.mask_given ? mh.maplen : 0);
  if (a.lsl > 0) getTime(&start);
  return 0;
}
