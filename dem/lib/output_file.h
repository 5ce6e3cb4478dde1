// Output files that appear under their name only when they are complete, for
// programs that write a file piece by piece: the file is written beside its
// target under a temporary name and renamed over the target at the end, so
// that a failed run leaves no truncated product and keeps an older file.
#pragma once

#include <cstdint>
#include <functional>

#include <signal.h>
#include <sys/types.h>

// A new output file for path (symbolic links followed), mode 0666 less the
// umask; its descriptor, or -1 (also when 64 are pending already).
int createOutputFile(const char* path);
// Closes the file and renames it over its target: 1, or 0 when that failed
// (the temporary file is then removed).
int commitOutputFile(int fd);
// Closes and removes a file that is not to be kept. Files neither committed
// nor discarded are removed when the program ends: through exit, and on
// SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE (a screen output whose reader
// went away), SIGXFSZ and SIGXCPU (the file size and CPU time limits), after
// which the process still ends by the signal (through the handler it had
// before its first output, if any; a signal it ignored stays ignored: a write
// then fails with EPIPE or EFBIG instead). Committed files stay.
void discardOutputFile(int fd);
// Removes every file neither committed nor discarded, as the end through exit
// does, for an end that does not go through exit.
void removePendingOutputFiles();

// For a temporary file under a name of its own, or one that another program
// writes: path (relative to the working directory now) is removed, as a
// pending output is, by a signal or the end through exit until it is let go.
// Held before the file is made, so that no moment leaves it unknown; let go
// once it is renamed or removed. 1, or 0 (also when 64 are pending already).
int holdTemporaryFile(const char* path);
// Forgets a held path without touching the file.
void letGoTemporaryFile(const char* path);

// For a program the run starts and waits for (a sibling tool, unzip, cp,
// zip), whose files would otherwise go on appearing after a signal ended the
// run and removed the pending ones. A signal that ends the run first ends
// each held child and waits for it: it passes TERM, INT, HUP and QUIT on as
// they came and asks with SIGTERM for the others; a child still there after
// two seconds is killed. A signal the run ignores is passed to no child (and
// stays ignored in the child).
//
// start is called with the ending signals blocked and the table of children
// held, and gets the signal mask to start the child with (the caller's); it
// returns the child's id or -1. Held while the table has room (64
// children); a child beyond that runs unheld.
pid_t startHeldChild(const std::function<pid_t(const sigset_t& childMask)>& start);
// Waits for the end of a child (held or not) and forgets it: waitpid's
// result (-1 with errno set) and the status.
pid_t waitHeldChild(pid_t pid, int* status);

// The bytes free now, for this user, on the file system an output for path
// goes to (symbolic links followed): root may take the reserved blocks too.
// UINT64_MAX when the file system cannot be examined or reports no blocks,
// so that the write itself reports the failure.
uint64_t freeBytesForOutput(const char* path);
// The memory this process may take: the machine's, or less under an address
// space or data limit.
uint64_t memoryLimitBytes();
