// The file that a rename of an output onto its target replaces, held across
// the rename and closed off the critical path: with the hold, the rename
// only takes the older file's name, and its pages and blocks are returned
// when the hold is closed (some 12 ms for an image of 64 MB in a memory
// file system), which the commits and outputs that follow need not wait
// for.
//
//     REPLACED_FILE_CLOSER closer;   // joined when it goes
//     closer.Close(CommitHoldingReplaced(target, [&] { out.Commit(); }));
//
// What is held: a regular file under the target's own name; not a link
// (a rename onto it replaces the link, not what it points to), nor a
// directory, device or pipe (nothing is opened for them). The hold is
// taken as a path descriptor, which needs no read permission, then made
// read-only where the file may be read, so that a caller can still read
// the former content through it. Taking it waits for nothing: a file under
// another open's write lease stays held by the path descriptor (the
// lease's holder is told of the open, as of any other).
//
// What is closed on a thread: a file that the close frees (no name left)
// with 1 MB or more in blocks. Smaller files, and files that keep another
// name (the close frees nothing), are closed at once: starting a thread
// costs more than they do.
#pragma once

#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

// A hold on the file that target names, or -1 when there is none worth
// holding (see above).
int HoldReplaced(const std::string& target);

// commit() (which renames onto target, or throws) with the file it replaces
// held: returns the hold, or -1. When commit throws, the hold is closed
// (the older file keeps its name and its blocks) and the throw goes on.
template <class COMMIT>
int CommitHoldingReplaced(const std::string& target, COMMIT&& commit) {
  const int held = HoldReplaced(target);
  try {
    commit();
  } catch (...) {
    if (held >= 0) close(held);
    throw;
  }
  return held;
}

// Closes holds (descriptors of replaced files) for one owning thread:
// those worth a thread on one of their own, joined by Join or when the
// closer goes; the others, and every one when made at_once (a run on one
// worker, with no thread beside it), in the caller. When no thread can be
// started, in the caller as well.
class REPLACED_FILE_CLOSER {
public:
  explicit REPLACED_FILE_CLOSER(bool at_once = false) : at_once_(at_once) {}
  ~REPLACED_FILE_CLOSER() { Join(); }
  REPLACED_FILE_CLOSER(const REPLACED_FILE_CLOSER&) = delete;
  REPLACED_FILE_CLOSER& operator=(const REPLACED_FILE_CLOSER&) = delete;

  // -1 closes nothing.
  void Close(int descriptor);
  // Those worth it on one thread for the set.
  void Close(const std::vector<int>& descriptors);
  void Join();

private:
  bool at_once_;
  std::vector<std::thread> threads_;
};

// The same choice for an owner that may end before the close does: the
// thread is detached (a process that exits first frees the file as it
// ends).
void CloseReplacedDetached(int descriptor);
