// readrace_compare's measuring: the programs run again and again in one directory, or in a
// folder per file size of a sweep, each run from an evicted cache, with its storage traffic.
#pragma once

#include "compare/options.h"

#include <string>
#include <vector>

namespace compare {

// Runs the programs in directory until the rule stops them. Returns 0; 2 when the ten files
// are not there; 1 when a run failed or the cache could not be emptied; or 128 plus the signal
// of an interrupt.
int RunComparison(const Options& options, const std::vector<tools::ProgramRuns>& found,
                  const std::string& directory, const tools::TickCalibration& clock,
                  tools::Comparison* comparison, Unmeasured unmeasured = Unmeasured::Say);

// The sweep of --sizes, in a fresh folder of its own inside DIR, the files of each size made,
// compared and removed (unless --keep): the same statuses as RunComparison.
int RunSweep(const Options& options, const std::vector<tools::ProgramRuns>& found,
             const tools::TickCalibration& clock, std::vector<tools::Comparison>* sweep);

} // namespace compare
