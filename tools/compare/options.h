// readrace_compare's command line: what was asked for, checked before any work is done.
#pragma once

#include "reports/report.h"
#include "runs/speedup_stats.h"

#include <string>
#include <vector>

namespace compare {

inline const std::string Program = "readrace_compare";

// Whether progress is shown on a line of standard error, which a message must first end.
enum class ProgressLine { Hidden, Shown };

// Whether a comparison says that storage traffic cannot be measured in its directory: a sweep
// says it for its first size alone, since all its sizes share one device.
enum class Unmeasured { Say, Unsaid };

struct Options {
    int fixedRuns = 0; // --runs N; 0 for auto
    int maxRuns = 30;
    double maxSeconds = 600;
    double level = tools::DefaultLevel;
    tools::SpeedupPlan plan; // from --runs, --max-runs, --margin and --level
    // Above the programs' own 60-second wait for their workers.
    double runTimeout = 120;
    std::string program = "both";
    bool json = false;
    bool verbose = false; // the text report's whole blocks, not its answers alone
    bool evict = true;
    bool control = true; // a control beside each program; --no-control leaves it out
    bool keep = false;
    bool merge = false;
    bool check = false;
    bool sweep = false;                         // --sizes was given
    std::vector<unsigned long long> sweepSizes; // --sizes, in rising order, each once
    std::vector<int> readerCounts; // --readers, in rising order, each once, with 1 and 2; or none
    tools::SpeedupPlan curvePlan;  // each pair of counts', where there are counts
    std::string bin, svg, markdown, html, csv, label;
    std::vector<std::string> groupBy;
    std::vector<std::string> paths; // DIR, or the reports to merge
    tools::PageOrigin origin;       // when it began, and the command line
};

// Parses and checks the command line into *options: -1 to go on, otherwise the exit status
// (0 after --help or --version, 2 after saying what is wrong).
int ParseOptions(int argc, char** argv, Options* options);

} // namespace compare
