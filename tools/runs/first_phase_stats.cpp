/*
 * Reduces the paired first-phase totals to one ratio a round and hands them to the within-run
 * speed-up estimator, marking the estimate as taken from rounds.
 */
#include "runs/first_phase_stats.h"

#include <algorithm>

namespace tools {

std::vector<double> RoundRatios(const std::vector<double>& oneReader,
                                const std::vector<double>& twoReaders) {
    std::vector<double> ratios;
    // Rounds pair by index; the longer list's extra entries are dropped.
    for (size_t i = 0; i < std::min(oneReader.size(), twoReaders.size()); ++i) {
        ratios.push_back(oneReader[i] / twoReaders[i]);
    }
    return ratios;
}

SpeedupEstimate EstimateFirstPhase(const std::vector<double>& oneReader,
                                   const std::vector<double>& twoReaders, const SpeedupPlan& plan) {
    SpeedupEstimate e = EstimateSpeedup(RoundRatios(oneReader, twoReaders), plan);
    e.rounds = true;
    return e;
}

SpeedupEstimate ConcludeFirstPhase(const std::vector<double>& oneReader,
                                   const std::vector<double>& twoReaders, const SpeedupPlan& plan) {
    const std::vector<double> ratios = RoundRatios(oneReader, twoReaders);
    SpeedupEstimate e = EstimateSpeedup(ratios, plan);
    e.rounds = true;
    // The settling count is computed only where an interval exists and left the verdict unclear.
    // Otherwise runsToSettle stays as EstimateSpeedup set it.
    if (HasInterval(e) && e.verdict == Verdict::Unclear) {
        e.runsToSettle = RunsToSettle(ratios, plan);
    }
    return e;
}

} // namespace tools
