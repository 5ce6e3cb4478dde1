// io_thread: one block between a ZENDRAFO buffer and its raster file per
// job, the file given by the worker's kind.
#include <unistd.h>

#include "base/frame/logging.h"
#include "base/types/errors.h"
#include "insar/zendrafo/zendrafo.h"
#include "insar/zendrafo/zendrafo_raster.h"

namespace {

typedef ZENDRAFO::IO_THREAD_ARG IO_ARG;

// The trace texts of the read and write jobs, by kind (null: none).
const char* const kReadTrace[16] = {"    Read raw interferogram", "    Read master", "    Read slave",
                                    "    Read mask"};
// The null entries do not all mean the same: kind 4 is refused by WriteJob before its text is
// looked up, while kinds 6 and 13 are written like the others, only without a trace line.
const char* const kWriteTrace[16] = {"    Write raw interferogram", "    Write master", "    Write slave",
                                     "    Write mask",            nullptr,              "    Write phase float",
                                     nullptr,                     "    Write coher float", "    Write coher byte",
                                     "    Write insar mask",      "    Write dphase float", "    Write dphase byte",
                                     "    Write dcoher float",    nullptr,              "    Write modelphase",
                                     "    Write multitemp"};

// Takes the whole block, margins included; they are cut off only in Write.
template <class T>
void Read(IO_ARG& a, MATRIX<T>* buffer, int kind) {
  ReadRasterRows(*buffer, a.buffer_line, a.block_column, a.block_line, a.block_width, a.block_height,
                 a.file_width, a.file_height, a.names[kind], a.handles[kind]);
}

// Leaves the margins of the block out. The near and early margins shift the start in the buffer
// and in the file alike, so each sample keeps its place: a block 100 wide at file column 500, with
// margins near 4 and far 6, sends buffer columns 4 to 93 to file columns 504 to 593.
template <class T>
void Write(IO_ARG& a, MATRIX<T>* buffer, int kind) {
  WriteRasterRows(*buffer, a.margin_near, a.buffer_line + a.margin_early, a.block_width - a.margin_near - a.margin_far,
                  a.block_height - a.margin_early - a.margin_late, a.block_column + a.margin_near,
                  a.block_line + a.margin_early, a.file_width, a.file_height, a.names[kind],
                  a.handles[kind]);
}

// Logs first, then throws; it does not return, so the code after a check can count on a permitted
// kind.
[[noreturn]] void Refuse(const char* format, const STRING& name) {
  global_log.Message(ALARM, format, name.data);
  throw ERROR_I_O();
}

void ReadJob(IO_ARG& a, int kind) {
  if (kind > 4) Refuse("Error: reading %s not allowed.", a.names[kind]);
  if (a.trace && kReadTrace[kind]) global_log.Message(TRACE, "%s", kReadTrace[kind]);
  switch (kind) {
    case 0: Read(a, a.raw_interferogram, kind); break;
    case 1: Read(a, a.master_amplitude, kind); break;
    case 2: Read(a, a.slave_amplitude, kind); break;
    case 3: Read(a, a.mask, kind); break;
    // Only kind 4 arrives here: Transfer lets no negative kind through and the check above refuses
    // those over 4.
    default: Read(a, a.simulated_phase, kind); break;
  }
}

void WriteJob(IO_ARG& a, int kind) {
  if (kind == 4) Refuse("Error: writing %s not allowed.", a.names[kind]);
  if (a.trace && kWriteTrace[kind]) global_log.Message(TRACE, "%s", kWriteTrace[kind]);
  switch (kind) {
    case 0: Write(a, a.raw_interferogram, kind); break;
    case 1: Write(a, a.master_amplitude, kind); break;
    case 2: Write(a, a.slave_amplitude, kind); break;
    case 3: Write(a, a.mask, kind); break;
    case 5: Write(a, a.phase, kind); break;
    case 6: Write(a, a.phase_byte, kind); break;
    case 7: Write(a, a.coherence, kind); break;
    case 8: Write(a, a.coherence_byte, kind); break;
    case 9: Write(a, a.mask_product, kind); break;
    case 10: Write(a, a.dphase, kind); break;
    case 11: Write(a, a.dphase_byte, kind); break;
    case 12: Write(a, a.dcoherence, kind); break;
    case 13: Write(a, a.dcoherence_byte, kind); break;
    case 14: Write(a, a.model_phase, kind); break;
    // Only kind 15 arrives here, as 4 is refused above and Transfer bounds the rest.
    default: Write(a, a.colour, kind); break;
  }
  // Each block is on the disk before the next phase starts.
  if (fsync(*a.handles[kind]) != 0) Refuse("Error file %s could not be flushed", a.names[kind]);
}

void Transfer(IO_ARG& a) {
  // The kind indexes the 16 trace texts as well as the names and handles, so it is bounded before
  // any of them is used; a number outside 0 to 15 becomes 0, the raw interferogram.
  const int kind = a.kind < 0 || a.kind > 15 ? 0 : a.kind;
  if (a.write)
    WriteJob(a, kind);
  else
    ReadJob(a, kind);
}

}  // namespace

void io_thread(ZENDRAFO::IO_THREAD_ARG* arg) { ServeJobs(arg, Transfer); }
