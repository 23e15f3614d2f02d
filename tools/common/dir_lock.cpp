/*
 * Turns LockDirectory's outcome into a Problem for a tool's run: nothing when the lock is taken, a
 * refusal when another run holds it, and a warning in every other case, after which the run goes
 * on without the lock.
 */
#include "common/dir_lock.h"

namespace tools {

Problem LockForRun(const std::string& directory, DirectoryLock* lock) {
    const std::string problem = LockDirectory(directory, lock);
    if (problem.empty()) {
        return {};
    }
    if (lock->busy) {
        return Refused(directory, "another readrace run is using this directory (it holds " +
                                      lock->path + "); try again when it has ended");
    }
    if (lock->unsupported) {
        return Warned(directory, "its file system takes no locks (" + problem +
                                     "), so a second readrace run here at the same time would "
                                     "go unnoticed: run one at a time");
    }
    // Any other failure, such as a read-only directory, names the lock file rather than the
    // directory, since that file is what could not be made or locked.
    return Warned(lock->path, "cannot lock: " + problem + "; going on without the lock");
}

} // namespace tools
