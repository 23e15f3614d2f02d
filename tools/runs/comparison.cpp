#include "runs/comparison.h"

#include "common/programs.h"

namespace tools {

std::vector<double> RunSpeedups(const std::vector<RunOutput>& runs) {
    std::vector<double> speedups;
    for (const RunOutput& run : runs) {
        speedups.push_back(RunSpeedup(run.parallelTotal, run.serialTotal));
    }
    return speedups;
}

RunFigures FiguresOf(const RunOutput& run, const RunTraffic& traffic) {
    return {run.parallelTotal,
            run.serialTotal,
            run.percentage,
            run.parallelWorse,
            run.hasPercentage,
            traffic.measured ? (double)traffic.counters.bytesRead : -1,
            CachedShare(traffic.after)};
}

std::vector<double> FirstPhaseTotals(const std::vector<RunOutput>& runs) {
    std::vector<double> totals;
    for (const RunOutput& run : runs) {
        totals.push_back((double)run.parallelTotal);
    }
    return totals;
}

bool ReadsThroughCache(const std::string& name) {
    const ProgramFacts* program = FindProgram(name);
    return program == nullptr || program->readsThroughCache;
}

void Conclude(ProgramRuns* deliverable, const TickCalibration& clock,
              unsigned long long bytesPerPhase, Start start, const SpeedupPlan& plan) {
    deliverable->summary = Summarize(deliverable->runs, clock.ticksPerSecond, bytesPerPhase);
    const std::vector<double> speedups = RunSpeedups(deliverable->runs);
    deliverable->speedup = EstimateSpeedup(speedups, plan);
    if (HasInterval(deliverable->speedup) && deliverable->speedup.verdict == Verdict::Unclear) {
        deliverable->speedup.runsToSettle = RunsToSettle(speedups, plan);
    }
    deliverable->storage = SummarizeStorage(deliverable->traffic);
    deliverable->cacheDoubt =
        JudgeCache(deliverable->storage, start, CacheUseOf(deliverable->name));
    for (ProgramRuns& control : deliverable->control) {
        Conclude(&control, clock, bytesPerPhase, start, plan);
        deliverable->firstPhase = EstimateFirstPhase(FirstPhaseTotals(control.runs),
                                                     FirstPhaseTotals(deliverable->runs), plan);
    }
}

void ConcludeComparison(Comparison* comparison, const TickCalibration& clock,
                        const SpeedupPlan& plan) {
    for (ProgramRuns& deliverable : comparison->programs) {
        Conclude(&deliverable, clock, comparison->bytesPerPhase,
                 comparison->evicted ? Start::Evicted : Start::AsFound, plan);
    }
    comparison->storageKept = FindStorageKept(*comparison, clock.ticksPerSecond);
    for (ProgramRuns& deliverable : comparison->programs) {
        deliverable.storageKept = StorageKeptCaveat(comparison->storageKept);
    }
}

} // namespace tools
