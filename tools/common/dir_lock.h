// An advisory lock on a directory: one readrace run per directory at a time.
#pragma once

#include "common/problem.h"

#include <string>

namespace tools {

struct DirectoryLock {
    std::string path; // of the lock file in the directory
    long long handle = -1;
    bool made = false;        // the lock file was made by this lock, so it is removed with it
    bool busy = false;        // another run holds it
    bool unsupported = false; // the file system takes no locks (FUSE, some network ones)
};
constexpr const char* LockFileName = ".readrace.lock";
// Takes the lock without waiting: "" when taken, else why not (busy when another run holds it).
std::string LockDirectory(const std::string& directory, DirectoryLock* lock);
void UnlockDirectory(DirectoryLock* lock);
// Takes the lock for a tool's run in directory. Refused where another run holds it; a Warning
// where no lock can be taken at all (a read-only directory), and the run goes on unlocked.
Problem LockForRun(const std::string& directory, DirectoryLock* lock);

} // namespace tools
