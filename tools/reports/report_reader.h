// Reports read back: readrace_compare's JSON, taken as untrusted input, checked field by field
// and against its own runs before anything of it is used.
#pragma once

#include "common/json.h"
#include "common/machine_facts.h"
#include "runs/comparison.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace tools {

// The largest report read, and how deeply its values may nest.
constexpr size_t LargestReport = 64ull << 20;
constexpr int DeepestReport = 64;

// "" when json is a report of readrace_compare that the merge can read, otherwise what is
// missing or wrong, naming the field by its JSON pointer. Every field the merge reads is
// checked for its presence, type and range, and the report's major version must be this one's.
std::string CheckReport(const Json& json);

// One program at one file size, as its runs give it.
struct CheckedProgram {
    unsigned long long fileSize = 0;
    std::string directory; // where its runs were made: a sweep's folder for its size
    std::string name;
    double parallelMBps = 0, serialMBps = 0; // the medians
    SpeedupEstimate speedup;
    // Its one answer, as every format leads with it: the order-free one where a control ran
    // beside it, else the speed-up; and the ratio of each round or run it rests on, for the
    // page's dots.
    SpeedupEstimate answer;
    std::vector<double> answerRatios;
    std::vector<double> speedups; // each run's
    std::vector<RunFigures> runs;
    // The control beside it, where the report has one: its name ("" for none) and runs.
    std::string controlName;
    std::vector<RunFigures> controlRuns;
    // 0 for a program's own comparison; N for count N of its readers curve, whose speed-up is
    // its first phase against one reader's.
    int readers = 0;
    // Its reason's kind as the report states it ("at_once"); "" where it states none.
    std::string reason;
};

// What is kept of a report once its runs bear out its summaries: never its whole tree.
struct CheckedReport {
    std::string label; // as given, else the hostname
    std::string startedAt, commandLine, directory;
    double ticksPerSecond = 0;
    MachineFacts machine;
    std::vector<CheckedProgram> programs; // a sweep's sizes, or the one directory's
};

// Auto mode's per-look levels, worked out once per plan that reports state: first and last look,
// level, margin, and whether the plan serves a report before 0.2 (its rank-sum level too).
using PlanCache = std::map<std::tuple<int, int, double, double, bool>, SpeedupPlan>;

// For a report CheckReport passed: recomputes each program's summary, and each sweep entry's,
// from its runs with the functions that wrote it (Summarize, EstimateSpeedup) under the plan the
// report states (level, margin, first and last look), and compares median, interval, ranks,
// per-look level, error bound, looks, verdict, rates and outcome counts within the JSON's
// rounding. Every run's outcome line must agree with its totals (OutcomeAgrees). "" with
// *checked filled in when all holds, otherwise the first field that does not, by JSON pointer:
// "/programs/0/summary/speedup/verdict says parallel; its 6 runs give serial".
std::string VerifyReport(const Json& json, PlanCache* plans, CheckedReport* checked);

// Why a report was not taken.
enum class Refusal { None, Unreadable, Disagrees };

// The one way a report is read: parses its text (no deeper than DeepestReport), checks its
// fields (CheckReport) and its summaries against its runs (VerifyReport). "" with *report
// filled in when it holds; otherwise why not, never a library's own words, and in *refusal
// whether it could not be read or says what its runs do not.
std::string ReadReport(const std::string& text, PlanCache* plans, CheckedReport* report,
                       Refusal* refusal);
// The same for a file, read as ReadRegularFile reads it (at most LargestReport); its text is
// left in *text.
std::string ReadReportFile(const std::string& path, PlanCache* plans, CheckedReport* report,
                           Refusal* refusal, std::string* text);

} // namespace tools
