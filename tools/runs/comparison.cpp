/*
 * Works out each program's conclusions from its raw runs and traffic. ConcludeComparison runs
 * Conclude for each program, which also concludes its control and the first-phase answer against
 * it, then Conclude for each curve count. It then estimates the readers curve and the device
 * physics, and last the storage-kept finding that all programs share as a caveat. AnswerOf,
 * CurveCounts, CountRunsOf and PhysicsRunsOf read the fields these steps fill in, so they give
 * defaults until the steps have run.
 */
#include "runs/comparison.h"

#include "common/programs.h"

namespace tools {

std::vector<double> RunSpeedups(const std::vector<RunOutput>& runs) {
    std::vector<double> speedups;
    for (const RunOutput& run : runs) {
        // Each speed-up comes from RunSpeedup on that run's totals, one per run and in run order.
        speedups.push_back(RunSpeedup(run.parallelTotal, run.serialTotal));
    }
    return speedups;
}

RunFigures FiguresOf(const RunOutput& run, const RunTraffic& traffic) {
    // bytesRead is -1 when traffic was not measured, matching the convention KeptRuns uses for
    // reports read back.
    return {run.parallelTotal,
            run.serialTotal,
            run.percentage,
            run.parallelWorse,
            run.hasPercentage,
            traffic.measured ? (double)traffic.counters.bytesRead : -1,
            CachedShare(traffic.after),
            traffic.phases};
}

std::vector<double> FirstPhaseTotals(const std::vector<RunOutput>& runs) {
    std::vector<double> totals;
    for (const RunOutput& run : runs) {
        totals.push_back((double)run.parallelTotal);
    }
    return totals;
}

ProgramAnswer AnswerOf(const ProgramRuns& program) {
    // A count of the readers curve has no control of its own but is measured against one.
    if (!program.control.empty() || program.firstPhase.runs > 0) {
        return {AnswerBasis::Rounds, program.firstPhase};
    }
    // Measured to have read the serial phase from memory: the ratio times the cache, not the
    // readers.
    const CacheDoubt doubt = program.cacheDoubt;
    // Only these three doubts mark the serial phase as served from cache. Any other doubt keeps
    // the within-run answer.
    const bool served = doubt == CacheDoubt::ServedSerial || doubt == CacheDoubt::CachedAfter ||
                        doubt == CacheDoubt::BypassIgnored;
    return {served ? AnswerBasis::CacheServed : AnswerBasis::WithinRun, program.speedup};
}

bool ReadsThroughCache(const std::string& name) {
    const ProgramFacts* program = FindProgram(name);
    // A name ProgramFacts does not know counts as reading through the cache.
    return program == nullptr || program->readsThroughCache;
}

void Conclude(ProgramRuns* program, const TickCalibration& clock, unsigned long long bytesPerPhase,
              Start start, const SpeedupPlan& plan) {
    // The summary comes first, then the speed-up. runsToSettle is only worked out when an interval
    // exists but the verdict is unclear.
    program->summary = Summarize(program->runs, clock.ticksPerSecond, bytesPerPhase);
    const std::vector<double> speedups = RunSpeedups(program->runs);
    program->speedup = EstimateSpeedup(speedups, plan);
    if (HasInterval(program->speedup) && program->speedup.verdict == Verdict::Unclear) {
        program->speedup.runsToSettle = RunsToSettle(speedups, plan);
    }
    program->storage = SummarizeStorage(program->traffic);
    // JudgeCache reads the storage summary, so SummarizeStorage must have run just before.
    program->cacheDoubt = JudgeCache(program->storage, start, CacheUseOf(program->name));
    // The control is concluded recursively with the same plan. firstPhase compares the first-phase
    // totals of the control's runs with this program's; with at most one control, it is set once.
    for (ProgramRuns& control : program->control) {
        Conclude(&control, clock, bytesPerPhase, start, plan);
        program->firstPhase = ConcludeFirstPhase(FirstPhaseTotals(control.runs),
                                                 FirstPhaseTotals(program->runs), plan);
    }
}

std::vector<CountRuns> CurveCounts(const ProgramRuns& program) {
    std::vector<CountRuns> counts;
    if (program.control.empty()) {
        return counts;
    }
    // The order is the control's one reader, then this program's own count, then each curve count
    // as stored.
    std::vector<const ProgramRuns*> each = {&program.control.front(), &program};
    for (const ProgramRuns& count : program.curve) {
        each.push_back(&count);
    }
    for (const ProgramRuns* count : each) {
        counts.push_back({count->readers, FirstPhaseTotals(count->runs), RunSpeedups(count->runs)});
    }
    return counts;
}

const ProgramRuns* CountRunsOf(const ProgramRuns& program, int readers) {
    // One reader maps to the control and the program's own count to itself. Any other count is
    // looked up in the curve, or nullptr if it is absent.
    if (readers == 1) {
        return program.control.empty() ? nullptr : &program.control.front();
    }
    if (readers == program.readers) {
        return &program;
    }
    for (const ProgramRuns& count : program.curve) {
        if (count.readers == readers) {
            return &count;
        }
    }
    return nullptr;
}

const ProgramRuns* PhysicsRunsOf(const ProgramRuns& program, int readers) {
    if (readers == 1) {
        return program.control.empty() ? nullptr : &program.control.front();
    }
    // For two readers, the physics comes from twoReaders, the control run again with two readers,
    // rather than the program's own runs.
    if (readers == 2) {
        return program.twoReaders.empty() ? nullptr : &program.twoReaders.front();
    }
    return CountRunsOf(program, readers);
}

void ConcludeDevice(ProgramRuns* program, const std::vector<int>& readerCounts,
                    double ticksPerSecond) {
    const auto physicsAt = [&](int readers) {
        const ProgramRuns* runs = PhysicsRunsOf(*program, readers);
        // A count with no runs is still measured, from empty lists. So physics keeps one entry per
        // reader count, in readerCounts order.
        return runs == nullptr ? MeasurePhysics(readers, {}, {}, ticksPerSecond)
                               : MeasurePhysics(readers, runs->runs, runs->traffic, ticksPerSecond);
    };
    // The reason always rests on one and two readers, whether or not --readers was given.
    program->reason = ReasonOf(physicsAt(1), physicsAt(2));
    program->physics.clear();
    for (const int readers : readerCounts) {
        program->physics.push_back(physicsAt(readers));
    }
    program->parallelism = ParallelismOf(program->physics);
}

void ConcludeCurve(ProgramRuns* program, const SpeedupPlan& curvePlan) {
    const std::vector<CountRuns> counts = CurveCounts(*program);
    program->points = EstimateCurve(counts, curvePlan);
    program->answer = AnswerCurve(counts, curvePlan);
}

void ConcludeComparison(Comparison* comparison, const TickCalibration& clock,
                        const SpeedupPlan& plan) {
    const Start start = comparison->evicted ? Start::Evicted : Start::AsFound;
    // The curve plan is CurvePlan over the number of counts, and only when --readers listed
    // counts. Otherwise the plain plan is passed, but no curve is concluded.
    const SpeedupPlan curvePlan =
        comparison->readerCounts.empty() ? plan : CurvePlan(plan, comparison->readerCounts.size());
    for (ProgramRuns& program : comparison->programs) {
        Conclude(&program, clock, comparison->bytesPerPhase, start, plan);
        for (ProgramRuns& count : program.curve) {
            Conclude(&count, clock, comparison->bytesPerPhase, start, plan);
        }
        if (!comparison->readerCounts.empty()) {
            ConcludeCurve(&program, curvePlan);
        }
        ConcludeDevice(&program, comparison->readerCounts, clock.ticksPerSecond);
    }
    // The storage-kept finding needs every program concluded, so it runs after the loop. It is
    // then copied to each program as caveat text.
    comparison->storageKept = FindStorageKept(*comparison, clock.ticksPerSecond);
    for (ProgramRuns& program : comparison->programs) {
        program.storageKept = StorageKeptCaveat(comparison->storageKept);
    }
}

} // namespace tools
