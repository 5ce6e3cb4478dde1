// The temporary outputs of a run (the filtered images, the XML record),
// written beside their targets and renamed onto them on success, and their
// removal when a fatal signal ends the run.
//
//     std::string temp;
//     const int fd = CreatePendingBeside("out/master_filtered.ras", temp);
//     ...  // write, sync, close
//     CommitPending(temp, "out/master_filtered.ras");   // or RemovePending(temp)
//
// A temporary is registered before it is created and forgotten after it is
// renamed or removed, so that a signal at any moment finds it: what a
// signal removes is then either not made yet or already gone. They are
// held in the frame's list of pending outputs (PENDING_PATH), which its
// fatal-signal handler empties before its error end. At most
// kMaxPendingFiles paths shorter than PATH_MAX are held at once; a
// temporary beyond them is written all the same and a signal leaves it.
#pragma once

#include <string>

const int kMaxPendingFiles = 8;

// The file a path names (a link followed), for the name an output takes;
// the path itself when it names nothing yet.
std::string ResolvedTarget(const std::string& path);

// A new empty file ".<name>.<pid>.<serial>.part" beside target, created
// exclusively (never through a link) with the mode that the umask leaves
// of 0666, registered; its descriptor, its path into temp. -1 (errno set)
// when it cannot be created.
int CreatePendingBeside(const std::string& target, std::string& temp);

// rename(2) of temp onto target, the registration dropped when it worked;
// false (errno set) when it failed, the temporary still registered.
bool CommitPending(const std::string& temp, const std::string& target);

// unlink(2) of temp and its registration dropped.
void RemovePending(const std::string& temp);
