// What the device under the files did in each phase of a control's run: the control reads the
// device's counters just before and after each phase, outside its timed intervals, and hands the
// deltas to readrace_compare in a file named on its command line (--counters), so that its
// standard output stays the programs' own lines.
#pragma once

#include "common/json.h"
#include "common/storage_traffic.h"

#include <string>

namespace tools {

struct PhaseCounters {
    bool measured = false;
    std::string unmeasured;        // why not, where not measured
    StorageCounters first, serial; // each phase's deltas
};

// The file's text: JSON, one object.
std::string PhaseCountersText(const PhaseCounters& phases);

// The phases from an object of the file's form (the JSON report's "phases" too): "" when read,
// otherwise what is wrong with it.
std::string PhaseCountersFromJson(const Json& object, PhaseCounters* phases);

// Reads the file's text, as untrusted input: "" when read, otherwise what is wrong with it.
std::string ParsePhaseCounters(const std::string& text, PhaseCounters* phases);

} // namespace tools
