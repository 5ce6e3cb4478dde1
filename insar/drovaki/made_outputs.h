// What a run of the import made on disk and takes back when it fails: the
// pool files it created, the output directories it made and the raster
// being written under its temporary name. The error path and a fatal
// signal take them back alike; the signal's way uses async-signal-safe
// calls alone, run by the frame's handler.
//
//     InstallMadeOutputsHandlers();          // after the controller's init
//     RememberMade(path, MADE_POOL);         // a pool file not there before
//     const int slot = RememberMade(temporary, MADE_TEMPORARY);
//     ...                                    // written and renamed:
//     ForgetMade(slot);
//     RemoveMade();                          // the error path
//     ForgetAllMade();                       // the whole result is there
#pragma once

enum MADE_KIND {
  MADE_NOTHING = 0,
  MADE_POOL,       // removed while it is a file that holds nothing
  MADE_DIRECTORY,  // removed while it is empty (rmdir takes no other)
  MADE_TEMPORARY   // removed
};

// Has the frame's fatal-signal handler remove what is remembered before its
// error end (SetFatalSignalCleanup).
void InstallMadeOutputsHandlers();
// The slot of the path, or -1 when the path is too long for its field or
// every slot is taken: the path is then not taken back.
int RememberMade(const char* path, MADE_KIND kind);
void ForgetMade(int slot);
void ForgetAllMade();
// Removes what is remembered as its kind says, the highest slot first (the
// newest: slots are taken in order, and only the last is given back before
// the end); forgets nothing.
void RemoveMade();
