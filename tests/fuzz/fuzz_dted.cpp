// Fuzz target: an input of the mosaicking program corvinda, read as it
// reads one (a DTED cell, or a Sun raster file with footer by its magic),
// then pasted whole into a mosaic of its own size, line by line and fast,
// with the output going to /dev/null. The readers refuse through perr,
// which ends a program; here the end handler turns that into an exception,
// and the descriptors a program's exit would close are closed here.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "dem/corvinda/corvinda.h"
#include "fuzz_dem_refusal.h"
#include "fuzz_support.h"

namespace {

void Paste(const Inputs& in, const ARGSMOS& a, bool fast) {
  const MosInput& input = in.list.front();
  Mosaic m;
  m.inputs = in.list;
  m.cols = input.width;
  m.rows = input.Y;
  m.depth = a.depth;
  m.type = a.type;
  m.inval = input.inval;
  m.lsl = a.lsl;
  m.maptype = in.maptype;
  m.lut = in.lut;
  m.windows = {Window{0, 0, input.width - 1, input.Y - 1}};
  m.positions = m.windows;
  const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (out < 0) return;
  SampleStats s;
  try {
    if (fast)
      pasteFast(m, out, &s);
    else
      pasteLines(m, out, &s);
    finishMosaicStats(m, &s);
  } catch (const fuzz::REFUSED&) {
  }
  ::close(out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::CatchDemRefusals();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("input.dt0", data, size);
  const int first = fuzz::NextDescriptor();
  ARGSMOS a;
  initArgs(&a);
  Inputs in(&a);
  try {
    in.add(path.c_str());
  } catch (const fuzz::REFUSED&) {
  }
  fuzz::CloseLeft(first, 8);
  // An input of no pixels leaves nothing to paste (its mosaic size is
  // the run's, not the reader's).
  if (in.list.size() != 1 || in.failed || in.list[0].width == 0 || in.list[0].Y == 0) return 0;
  Paste(in, a, false);
  fuzz::CloseLeft(first, 8);
  Paste(in, a, true);
  fuzz::CloseLeft(first, 8);
  return 0;
}
