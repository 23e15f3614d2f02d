// The sentences a report says about how the runs were made: what was done to the page cache
// before each, and what the storage's counters and the cache showed after.
#pragma once

#include "runs/comparison.h"

#include <string>
#include <vector>

namespace tools {

// What was done to the page cache before each run, and whether it was seen to take.
std::string EvictionText(const Comparison& comparison);

// The report's line about storage, without its label: "read 2.00x the files' bytes per run
// (median of 6) from sda1, in requests of 512 KiB, 1.9 in flight while busy", or why not
// measured.
// "one reader: 1.0 (1.0-1.0) requests a file, 64 KiB each, 1.0 (0.9-1.0) in flight, 5.0
// (4.9-5.2) ms a request (medians of 8 rounds, ...); busy 97% (93%-99%) of the phase, ...".
std::string PhysicsText(const PhasePhysics& physics);

std::string StorageText(const StorageSummary& storage, const std::vector<std::string>& devices,
                        const std::string& unmeasured);

} // namespace tools
