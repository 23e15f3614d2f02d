// What readrace_compare says on standard error about the runs as they go and once they are
// concluded: what the report alone would say too late, or where it cannot be missed.
#pragma once

#include "compare/options.h"
#include "runs/comparison.h"

#include <string>

namespace compare {

// After a run: that the cache served part of it; once, that the file system (fileSystem, "" where
// unknown) at directory cached what was to bypass the cache.
void WarnOfTraffic(const std::string& directory, const std::string& fileSystem, int run,
                   const tools::ProgramRuns& program, ProgressLine progress);

// After the runs: that storage under the page cache kept what it served, where that was found;
// otherwise where a phase's totals spread too widely for the medians to mean much.
void WarnOfStorage(const tools::Comparison& comparison);

} // namespace compare
