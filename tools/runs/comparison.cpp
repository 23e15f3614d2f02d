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

void Conclude(ProgramRuns* program, const TickCalibration& clock,
              unsigned long long bytesPerPhase, Start start, const SpeedupPlan& plan) {
    program->summary = Summarize(program->runs, clock.ticksPerSecond, bytesPerPhase);
    const std::vector<double> speedups = RunSpeedups(program->runs);
    program->speedup = EstimateSpeedup(speedups, plan);
    if (HasInterval(program->speedup) && program->speedup.verdict == Verdict::Unclear) {
        program->speedup.runsToSettle = RunsToSettle(speedups, plan);
    }
    program->storage = SummarizeStorage(program->traffic);
    program->cacheDoubt =
        JudgeCache(program->storage, start, CacheUseOf(program->name));
    for (ProgramRuns& control : program->control) {
        Conclude(&control, clock, bytesPerPhase, start, plan);
        program->firstPhase = EstimateFirstPhase(FirstPhaseTotals(control.runs),
                                                     FirstPhaseTotals(program->runs), plan);
    }
}

void ConcludeComparison(Comparison* comparison, const TickCalibration& clock,
                        const SpeedupPlan& plan) {
    for (ProgramRuns& program : comparison->programs) {
        Conclude(&program, clock, comparison->bytesPerPhase,
                 comparison->evicted ? Start::Evicted : Start::AsFound, plan);
    }
    comparison->storageKept = FindStorageKept(*comparison, clock.ticksPerSecond);
    for (ProgramRuns& program : comparison->programs) {
        program.storageKept = StorageKeptCaveat(comparison->storageKept);
    }
}

} // namespace tools
