// Whole-file copies that never leave a half-written target:
//
//     if (!CopyFileReplacing("beam.pool", "out/beam.pool"))
//       ... errno tells why; out/beam.pool is as it was
//
//     std::string copy = CopyToTemporaryBeside("beam.pool", "out/beam.pool");
//     ... change the copy, then rename it onto out/beam.pool
//
// The bytes go to a new temporary file in the target's directory (the
// directory of the file a link at the target points to), which is synced
// and renamed onto the target, so the target holds either its old content
// or the whole copy, whatever happens in between. The copy takes the mode of
// the file it replaces, or for a new target the source's mode less the
// umask, as cp gives it.
#pragma once

#include <string>

// The copy of from as a new temporary file ("<to>.XXXXXX") beside the target
// path to; its path, or an empty text with errno set and nothing left behind
// when a step fails.
std::string CopyToTemporaryBeside(const char* from, const char* to);

// CopyToTemporaryBeside, then the rename onto to (or onto the file a link at
// to points to). False with errno set when a step fails; to is then as it
// was.
bool CopyFileReplacing(const char* from, const char* to);

// The path a rename replaces when it targets path: the file a link at path
// points to (links resolved), else path itself.
std::string ReplacedPath(const char* path);

// True when both paths name one existing file (the same device and inode).
bool IsSameFile(const char* a, const char* b);
