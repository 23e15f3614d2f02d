// What readrace_compare measured, as every report (text, JSON, Markdown, chart) reads it.
#pragma once

#include "runs/device_physics.h"
#include "runs/first_phase_stats.h"
#include "runs/readers_curve.h"
#include "runs/run_output.h"
#include "runs/run_stats.h"
#include "runs/speedup_stats.h"
#include "runs/storage_kept.h"
#include "runs/storage_stats.h"
#include "common/tick_clock.h"

#include <string>
#include <vector>

namespace tools {

// A run as every report shows it beside its lines, worked out once: its totals and outcome, and
// what was measured around it. All a merge keeps of a run of a report it reads back.
struct RunFigures {
    long long parallelTotal = 0, serialTotal = 0, percentage = 0;
    bool parallelWorse = false, hasPercentage = false;
    double bytesRead = -1;   // from the storage's counters; below 0 where not measured
    double cachedAfter = -1; // the share of the files' pages cached after (CachedShare)
    PhaseCounters phases;    // a control's: the device's counters over each phase
};
RunFigures FiguresOf(const RunOutput& run, const RunTraffic& traffic);

struct ProgramRuns {
    std::string name; // "readrace_seq" or "readrace_nobuf"
    std::string path;
    std::vector<std::string> arguments; // after the path: a curve's "--readers", "5"
    int readers = 2; // the first phase's threads: the programs' two, or a control's
    std::vector<RunOutput> runs;
    std::vector<RunTraffic> traffic; // one per run, in the same order
    Summary summary;
    StorageSummary storage;
    SpeedupEstimate speedup;
    CacheDoubt cacheDoubt = CacheDoubt::None;
    // The control run beside it (readrace_control_seq or _nobuf: one reader, then the same
    // serial phase), whose speed-up is the order's bias; none where it was left out. At most
    // one, itself without a control.
    std::vector<ProgramRuns> control;
    // The order-free answer: this program's first phase against its control's, across runs
    // (first_phase_stats.h); runs 0 where no control ran.
    SpeedupEstimate firstPhase;
    // What the verdict's line says where the comparison found that storage under the page cache
    // kept what it served (StorageKeptCaveat); "" where it found nothing.
    std::string storageKept;
    // With --readers: the control's runs at each further count (neither one nor two), in rising
    // order; then the curve over every count (the control's one, this program's two, and these)
    // and its answer.
    std::vector<ProgramRuns> curve;
    std::vector<CurvePoint> points;
    CurveAnswer answer;
    // Beside a control, where the device's counters can be read: the control again with two
    // readers, for what the device did with two readers in one phase; its runs alone count.
    std::vector<ProgramRuns> twoReaders;
    // What the device did in the first phase with one reader and with two, and why; with
    // --readers, at every count of the curve, rising, and the parallelism that follows.
    DeviceReason reason;
    std::vector<PhasePhysics> physics;
    DeviceParallelism parallelism;
};

// What a program's one answer rests on: with a control, its first phase against the control's,
// round by round (the order-free answer); without one, its own runs' serial phase after their
// parallel one; or nothing, where the page cache served that serial phase from memory.
enum class AnswerBasis { Rounds, WithinRun, CacheServed };

struct ProgramAnswer {
    AnswerBasis basis = AnswerBasis::WithinRun;
    SpeedupEstimate estimate; // what the answer says; for CacheServed, the within-run one
};

// The answer every report leads with for the program, and no other line contradicts.
ProgramAnswer AnswerOf(const ProgramRuns& program);

// One directory's comparison: the ten files there, every program's runs.
struct Comparison {
    std::string directory;
    unsigned long long fileSize = 0;      // of each file; the ten may differ, then the first's
    unsigned long long bytesPerPhase = 0; // the ten files together
    bool evicted = true;
    bool evictionChecked = false;     // the cache was seen to hold none of the files after evicting
    std::string unmeasured;           // why storage traffic was not measured, or ""
    std::vector<std::string> devices; // whose counters were read, where they were
    std::string stoppedBy;            // which rule ended the runs
    std::vector<ProgramRuns> programs;
    std::vector<int> readerCounts; // --readers: every count on the curve, rising; else none
    StorageKept storageKept;
    // The size read unbuffered before every run to empty storage's own cache (readrace_prepare
    // --device-cache), and the seconds all those reads took; 0 where none was.
    unsigned long long deviceCache = 0;
    double deviceCacheSeconds = 0;
};

// Whether the named program reads through the page cache (ProgramFacts): all but readrace_nobuf
// and its control, which ask to bypass it, and any name of neither program.
bool ReadsThroughCache(const std::string& name);
// The same as a CacheUse.
inline CacheUse CacheUseOf(const std::string& name) {
    return ReadsThroughCache(name) ? CacheUse::Through : CacheUse::Bypass;
}

// Each run's serial total over its parallel total. ParseRunOutput refuses a run whose totals
// are not both positive, so every run counts.
std::vector<double> RunSpeedups(const std::vector<RunOutput>& runs);

// Each run's first-phase total.
std::vector<double> FirstPhaseTotals(const std::vector<RunOutput>& runs);

// Fills in summary, speed-up and the doubt about the cache from the runs and their traffic, under
// the plan that chose them, and so for its control; with no verdict, works out how many runs
// would likely settle it; and, beside a control, the order-free answer.
// Every program's conclusion, then what the runs together say of the storage's own cache.
void ConcludeComparison(Comparison* comparison, const TickCalibration& clock,
                        const SpeedupPlan& plan);

void Conclude(ProgramRuns* program, const TickCalibration& clock, unsigned long long bytesPerPhase,
              Start start, const SpeedupPlan& plan = FixedPlan());

// A program's counts on the readers curve, rising: its control's one reader, its own two, and
// its curve's further counts; none without a control.
std::vector<CountRuns> CurveCounts(const ProgramRuns& program);

// A count's runs: the control's for one reader, the program's own for two, the curve's beyond;
// nullptr for a count not measured.
const ProgramRuns* CountRunsOf(const ProgramRuns& program, int readers);

// The runs whose first phase the device's counters measured at a count: the control's for one
// reader, twoReaders' for two, the curve's beyond; nullptr for none.
const ProgramRuns* PhysicsRunsOf(const ProgramRuns& program, int readers);

// The program's reason, and its curve's physics and parallelism, from its controls' phases.
void ConcludeDevice(ProgramRuns* program, const std::vector<int>& readerCounts,
                    double ticksPerSecond);

// The program's curve and answer from its counts' runs, under the curve's plan (CurvePlan).
void ConcludeCurve(ProgramRuns* program, const SpeedupPlan& curvePlan);

} // namespace tools
