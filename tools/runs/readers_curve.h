// How many readers: the curve from one reader to the most asked for, and the answer a user acts
// on. Each count's first phase is read from the same evicted start as one reader's, in runs of
// its own, a run of each count a round, so counts are compared by their first phases round by
// round (the sign-test interval over the rounds' ratios of first_phase_stats.h), free of the
// order within a run.
//
// The answer names the fewest readers N such that, for every other count M measured, M's first
// phase was at most the margin faster than N's: each such pair's interval of N's time over M's
// reaches no higher than 1 + margin. It is wrong only where some count is truly faster than the
// named one by more than the margin; then the truly fastest count B is too, and the pair (N, B)
// excluded its truth. Whatever N was named, that is one of the k - 1 pairs with B, so with each
// pair at level / (k - 1) (CurvePlan) the chance of a wrong answer stays within the level, over
// every look of auto mode as the per-look level of each pair allows. readrace_verdict_sim
// measures it through this code.
#pragma once

#include "runs/first_phase_stats.h"

#include <string>
#include <vector>

namespace tools {

// The most readers a curve measures: one a file.
constexpr int MostReaders = 10;

// One count of readers: its runs' first-phase totals, and each run's own speed-up (serial total
// over first-phase total), one a run.
struct CountRuns {
    int readers = 0;
    std::vector<double> firstTotals;
    std::vector<double> withinRun;
};

// A point of the curve: its first phase against one reader's, across runs, and its own
// within-run speed-up, as the programs give theirs.
struct CurvePoint {
    int readers = 0;
    SpeedupEstimate overOne;
    SpeedupEstimate withinRun;
};

// The answer: the fewest readers as fast as any count measured, within the margin; 0 where no
// count is yet, with runsToSettle about how many runs of each count would settle it (-1 for
// more than LargestCap).
struct CurveAnswer {
    int readers = 0;
    SpeedupEstimate overOne; // the named count's speed-up over one reader
    int runsToSettle = 0;
    // Whether a count of fewer readers than the one named has a median within the margin of the
    // quickest: it may yet be shown as fast, and then it is the answer.
    bool fewerMayHold = false;
    // With no answer yet: the fewest count that no other was shown faster than by more than the
    // margin, so that the answer is at least it; 0 where no count is shown beaten. Each count
    // below it rests on one pair, so this too is wrong at most the level of the time.
    int atLeast = 0;
};

// Whether auto mode may stop on the answer: one is named, and no fewer count may yet be. Any
// look's answer keeps the promise; this keeps it the fewest, where one slow run had held the
// fewest back at the look that named a larger count.
bool CurveSettled(const CurveAnswer& answer);

// "1,2,5,10", "1-10" or a mix ("1,4-6") as counts from 1 to MostReaders, sorted, each once, with
// one reader (the curve's base) and two (the programs' own) always among them. "" when it
// parses, else what is wrong. *note says how the counts differ from the list given (out of
// order, repeated, or one or two added), for the driver to tell; "" where they do not.
std::string ParseReaderCounts(const std::string& text, std::vector<int>* counts, std::string* note);

// The plan for each pair of counts: the level shared among the k - 1 pairs any answer rests on.
SpeedupPlan CurvePlan(const SpeedupPlan& plan, size_t counts);

// Each count's point, in the order given; counts[0] must be one reader.
std::vector<CurvePoint> EstimateCurve(const std::vector<CountRuns>& counts,
                                      const SpeedupPlan& curvePlan);

// How two counts' first phases are compared: one's totals, the other's, the plan.
using FirstPhaseEstimator = SpeedupEstimate (*)(const std::vector<double>&,
                                                const std::vector<double>&, const SpeedupPlan&);

// The answer from every pair of counts, under the curve's plan; reports before 0.2 are checked
// with the estimator they were made with.
CurveAnswer AnswerCurve(const std::vector<CountRuns>& counts, const SpeedupPlan& curvePlan,
                        FirstPhaseEstimator estimate = EstimateFirstPhase);

} // namespace tools
