// Writing the ten input files: readrace_prepare's job, and the size sweep's for each size.
#pragma once

#include "common/problem.h"

#include <functional>
#include <string>

namespace tools {

// Whether files already in the directory may be replaced (--force).
enum class Existing { Refuse, Replace };

// How far the writing has come: file (from 0) of files, named name, written of size bytes.
struct WriteProgress {
    const std::string& name;
    int file, files;
    unsigned long long written, size;
};

// What a driver hears while the files are written; either may be empty.
struct PrepareWatch {
    std::function<void(const Problem&)> warn; // each warning, as it comes
    std::function<void(const WriteProgress&)> progress;
};

// Writes "0.tmp" to "9.tmp" of size incompressible bytes each into dir, and where deviceCache is
// not 0, DeviceCacheFile of that size after them, making dir and its parents where they are
// missing. Each file is written under a hidden temporary name, flushed to storage, renamed into
// place and evicted from the cache. dir is locked meanwhile (LockForRun). Returns None when done;
// Refused before anything is written (not a directory, another run there, files there that
// existing does not let it replace, too little room); Failed when writing failed; Interrupted
// when SIGINT or SIGTERM came: the file being written is then removed, and those already in place
// stay, complete. Where deviceCache is asked for without Replace and the ten files are there,
// regular files of size bytes each, DeviceCacheFile is written alone and they are kept as they
// are, with a warning that says so; ten files of another size are refused.
Problem PrepareFiles(const std::string& dir, unsigned long long size,
                     unsigned long long deviceCache, Existing existing,
                     const PrepareWatch& watch = {});

} // namespace tools
