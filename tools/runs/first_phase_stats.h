// The order-free answer: a program's first phase (two readers) against its control's first phase
// (one reader), each read from the same evicted start in runs of their own. Within a run the
// serial phase always follows the first, so storage that keeps what the first phase read serves
// the second; the two first phases are both first, so comparing them is fair whatever storage
// keeps within a run.
//
// The runs come in rounds: a round is one run of each, and which runs first alternates from one
// round to the next, so that drift and any carry-over between them fall on both alike. Each
// round gives one ratio, one reader's first phase over two readers'; the interval is the exact
// sign-test one over those ratios that the within-run speed-up uses (speedup_stats.h), under the
// same plan. Whatever the noise of either phase, and however unequal their spreads, the rounds
// whose ratio lies below the true median ratio are a fair binomial walk: the interval misses that
// median exactly as often as the plan allows.
#pragma once

#include "runs/speedup_stats.h"

#include <vector>

namespace tools {

// Each round's ratio oneReader[i] / twoReaders[i], over the rounds both have.
std::vector<double> RoundRatios(const std::vector<double>& oneReader,
                                const std::vector<double>& twoReaders);

// How much faster two readers' first phase was than one reader's: oneReader and twoReaders are
// the two first phases' totals, one a round, in the rounds' order.
SpeedupEstimate EstimateFirstPhase(const std::vector<double>& oneReader,
                                   const std::vector<double>& twoReaders, const SpeedupPlan& plan);

// The same with, where there is no verdict, about how many rounds in all would likely settle it.
SpeedupEstimate ConcludeFirstPhase(const std::vector<double>& oneReader,
                                   const std::vector<double>& twoReaders, const SpeedupPlan& plan);

} // namespace tools
