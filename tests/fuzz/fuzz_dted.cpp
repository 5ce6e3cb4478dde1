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
#include "dem/lib/log_utils.h"
#include "fuzz_support.h"

namespace {

struct REFUSED {
  int code;
};

[[noreturn]] void Refuse(int code) { throw REFUSED{code}; }

// The lowest free descriptor: the one the next open takes.
int NextDescriptor() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd;
}

// Closes what a refused read left open: the readers open at most one
// descriptor per input and pasting one per input, above the first free one.
void CloseLeft(int first) {
  for (int fd = first; first >= 0 && fd < first + 8; ++fd)
    if (::fcntl(fd, F_GETFD) != -1) ::close(fd);
}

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
  } catch (const REFUSED&) {
  }
  ::close(out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setEndHandler(Refuse);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("input.dt0", data, size);
  const int first = NextDescriptor();
  ARGSMOS a;
  initArgs(&a);
  Inputs in(&a);
  try {
    in.add(path.c_str());
  } catch (const REFUSED&) {
  }
  CloseLeft(first);
  // An input of no pixels leaves nothing to paste (its mosaic size is
  // the run's, not the reader's).
  if (in.list.size() != 1 || in.failed || in.list[0].width == 0 || in.list[0].Y == 0) return 0;
  Paste(in, a, false);
  CloseLeft(first);
  Paste(in, a, true);
  CloseLeft(first);
  return 0;
}
