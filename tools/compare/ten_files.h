// The ten files in the directory compared: there and not empty, evicted before each run, and
// the file that empties the storage's own cache where readrace_prepare wrote one.
#pragma once

#include "compare/options.h"

#include <string>
#include <vector>

namespace compare {

// Checks that the ten files are there and not empty, and takes their sizes: 0, or 2 after
// saying what is wrong.
int CheckTenFiles(const std::string& directory, tools::Comparison* comparison,
                  std::vector<std::string>* files);

// DeviceCacheFile's path in directory where it is a file with something in it, its size in
// *size; else "".
std::string DeviceCacheOf(const std::string& directory, unsigned long long* size);

// Evicts the ten files and, where the system can tell, checks that none of their pages stayed;
// *checked becomes false once a file's residency cannot be told. Returns 0, or 1 after saying
// which file could not be evicted.
int EvictTenFiles(const std::vector<std::string>& files, ProgressLine progress, bool* checked);

} // namespace compare
