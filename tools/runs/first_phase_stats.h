// The order-free answer: a program's first phase (two readers) against its control's first phase
// (one reader), each read from the same evicted start in runs of their own. Within a run the
// serial phase always follows the first, so storage that keeps what the first phase read serves
// the second; the two first phases are both first, so comparing them is fair whatever storage
// keeps within a run.
//
// The runs are not paired: the interval is the exact Wilcoxon rank-sum (Mann-Whitney) one for
// the ratio of the two phases' times. Of the m x n ratios one reader's time over two readers',
// it takes the k-th smallest and the k-th largest, k the largest with 2 P(U <= k-1) <= the
// per-look level, U the Mann-Whitney count when both phases' times come from one distribution;
// the estimate is the median ratio (Hodges-Lehmann). The count's distribution is exact up to
// ExactPairs ratios and normal, with a continuity correction, beyond. In auto mode the per-look
// level is the largest whose chance that any look from the first to the cap wrongly excludes the
// true ratio stays within the level, for a normal walk with one step a run: the rank-sum
// statistic's large-sample form. readrace_verdict_sim measures the error through this code.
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

// How much faster two readers' first phase was than one reader's: oneReader and twoReaders are
// the two first phases' totals, one a run. The estimate's pairs is m x n and its rank k.
SpeedupEstimate EstimateFirstPhase(const std::vector<double>& oneReader,
                                   const std::vector<double>& twoReaders, const SpeedupPlan& plan);

} // namespace tools
