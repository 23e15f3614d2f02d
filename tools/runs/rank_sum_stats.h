// How reports of readrace before 0.2 drew the order-free answer, kept so that their reports
// still check: the runs of a program and of its control were not paired, and the interval was
// the exact Wilcoxon rank-sum (Mann-Whitney) one for the ratio of the two first phases' times.
// Of the m x n ratios one reader's time over two readers', it takes the k-th smallest and the
// k-th largest, k the largest with 2 P(U <= k-1) <= the per-look level, U the Mann-Whitney count
// when both phases' times come from one distribution; the estimate is the median ratio
// (Hodges-Lehmann). The count's distribution is exact up to ExactPairs ratios and normal, with a
// continuity correction, beyond. In auto mode the per-look level is the largest whose chance that
// any look from the first to the cap wrongly excludes the true ratio stays within the level, for
// a normal walk with one step a run. It assumes that both phases vary alike: where two readers
// vary more than one, it claims differences that are not there (readrace_verdict_sim shows how
// often), which is why the answer is now paired by rounds (first_phase_stats.h).
#pragma once

#include "runs/speedup_stats.h"

#include <vector>

namespace tools {

constexpr long long ExactPairs = 2500;

// The largest k with 2 P(U <= k-1) <= level for samples of m and n; 0 for none.
long long ShiftRank(int m, int n, double level);

// The per-look level of the rank-sum interval for looks from firstLook to lastLook, and the
// chance that any look wrongly excludes the truth under it (the normal walk's).
double ShiftPerLookLevel(int firstLook, int lastLook, double level, double* errorBound);

// The plan with its rank-sum per-look level worked out (seconds for the largest caps).
SpeedupPlan RankSumPlan(const SpeedupPlan& plan);

// How much faster two readers' first phase was than one reader's: oneReader and twoReaders are
// the two first phases' totals, one a run. The estimate's pairs is m x n and its rank k.
SpeedupEstimate EstimateRankSum(const std::vector<double>& oneReader,
                                const std::vector<double>& twoReaders, const SpeedupPlan& plan);

} // namespace tools
