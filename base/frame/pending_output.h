// PENDING_OUTPUT: an output file written under a temporary name beside its
// target and renamed onto it only once it is complete, so that a failed run
// leaves no unfilled or half-written file under the target's name (an older
// file there stays as it was).
//
//     PENDING_OUTPUT out(target);
//     image.CreateSunRasterFile(out.Path(), 0, 0, w - 1, h - 1, MEM_MGR::RGB);
//     ...  // fill the image
//     out.Commit();  // renames; throws ERROR_CAN_NOT_WRITE_FILE
//
// The temporary file ".<name>.XXXXXX" is created empty in the target's
// directory (the resolved one when the target is a link, so that the link
// stays), with the mode less the process's file-creation mask, as the
// target would get it. The destructor removes it when it was not committed,
// also while an error unwinds, so the error end leaves nothing behind; the
// frame's fatal-signal handler, which ends the process without unwinding,
// removes the temporary files not yet committed (RemovePendingOutputs).
// Data that must survive a crash is synced by the writer before Commit.
#pragma once

#include <sys/types.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

class PENDING_OUTPUT {
public:
  // Creates the temporary file; when it cannot, logs "unable to open file: "
  // with the target and the system's reason at ALARM and throws
  // ERROR_CAN_NOT_CREATE_FILE.
  explicit PENDING_OUTPUT(const std::string& target, mode_t mode = 0666);
  // The same without a message or a throw, for callers with their own:
  // Created() is false then, and errno tells why.
  PENDING_OUTPUT(const std::string& target, mode_t mode, const std::nothrow_t&);
  ~PENDING_OUTPUT();
  PENDING_OUTPUT(const PENDING_OUTPUT&) = delete;
  PENDING_OUTPUT& operator=(const PENDING_OUTPUT&) = delete;

  bool Created() const { return !temporary_.empty(); }
  // The temporary path, to be written (opened with truncation) by the caller,
  // with PendingOutputOpenFlags.
  const char* Path() const { return temporary_.c_str(); }
  const std::string& Target() const { return target_; }

  // Renames the temporary file onto the target (once; later calls do
  // nothing). A failed rename is logged at ALARM and throws
  // ERROR_CAN_NOT_WRITE_FILE; the temporary file then goes with the object.
  void Commit();
  // Commit, with the file that the target names held across the rename
  // (HoldReplaced, replaced_file.h: read-only where it may be read):
  // returns the hold, or -1 when there was none (or the object was
  // committed already). Its pages and blocks go when the caller closes it,
  // e.g. by a REPLACED_FILE_CLOSER. On failure as Commit, with nothing left
  // open.
  int CommitKeepingReplaced();

private:
  std::string target_;
  std::string temporary_;
  bool committed_ = false;
  int slot_ = -1;  // in the list of the signal handler, or -1
};

// After a failed save among several written under their temporary names:
// the ones saved before it take their names, as a program keeps what it
// finished before an error (a signal leaves them to the handler). A failed
// rename is logged by Commit and passed over: the first failure ends the run.
void CommitSavedBefore(const std::vector<std::unique_ptr<PENDING_OUTPUT> >& saved);

// PENDING_PATH: a temporary file that its maker names and creates itself,
// in the list that RemovePendingOutputs empties. It is listed before the
// file is made, so that no signal finds the file made and unlisted (the
// handler's unlink of a name not made yet does nothing), and it stays
// listed until the object goes or Unlist, after the file was renamed or
// removed. List and Unlist are async-signal-safe.
//
//     PENDING_PATH listed;
//     listed.List(part.c_str());
//     image.CreateSunRasterFile(part.c_str(), ...);
//     ...
//     rename(part.c_str(), target);  // then listed goes
class PENDING_PATH {
public:
  PENDING_PATH() = default;
  ~PENDING_PATH() { Unlist(); }
  PENDING_PATH(const PENDING_PATH&) = delete;
  PENDING_PATH& operator=(const PENDING_PATH&) = delete;

  // Lists path in place of any earlier one; false when it is too long or
  // the list is full (that file then stays after a signal).
  bool List(const char* path);
  void Unlist();

private:
  int slot_ = -1;
};

// For a writer that opens the temporary file of a PENDING_OUTPUT by its path
// (Path()): the open flags less O_CREAT while the output is not committed.
// The file exists from the object's construction on; once the fatal-signal
// handler has removed it, a writer on another thread must not make it again
// in the moment before the process ends (it fails instead).
//
//     int fd = open(out.Path(), PendingOutputOpenFlags(out.Path(), O_CREAT | O_TRUNC | O_RDWR), 0666);
int PendingOutputOpenFlags(const char* path, int flags);

// Removes the temporary files of every PENDING_OUTPUT not yet committed
// and of every PENDING_PATH listed, for a fatal-signal handler: async-signal-safe. The list holds 256 files
// at a time; one beyond stays after a signal.
void RemovePendingOutputs();
