// How often readrace_compare's verdict is wrong, and how many runs it takes, by simulated runs
// fed through the companions' own statistics: the plans and EstimateSpeedup that readrace_compare
// uses, stopping as auto mode stops (every program has its verdict, or the cap). Each speed-up is
// the true one times noise whose median is exactly 1. So too for the readers curve's answer, each
// count's first phase its true time times such noise. readrace_verdict_sim prints the tables; the
// tests hold each promised rate to its limit.
#pragma once

#include "runs/speedup_stats.h"

#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace simulation {

enum class Shape { Normal, HeavyTailed, Skewed };

const char* ShapeName(Shape shape);

// A rate the verdict promises to keep within a limit, as one case measured it.
struct Promise {
    std::string what;  // the rate
    std::string where; // the case: its noise, and where it matters its truth or its stop
    double percent = 0, limit = 0;
};

// What every table of the simulation shares.
struct Simulation {
    Simulation(int sessions, int maxRuns, unsigned long long seed);
    int sessions;
    int maxRuns;
    tools::SpeedupPlan autoPlan, fixedPlan;
    double level = tools::DefaultLevel;
    double tolerance; // three standard errors of a rate at the level
    std::mt19937_64 random;
    // Every promised rate measured so far, in the order measured.
    std::vector<Promise> promises;
};

double Share(int count, int sessions);
int Percentile(std::vector<int> runs, double p);

// The fixed counts of runs the no-difference table sets beside auto mode.
constexpr int FixedCounts[] = {6, 10, 20};

// No true difference: the shares of sessions claiming one (%).
struct NoDifferenceRow {
    Shape shape;
    double cv;
    double claims;     // one program in auto mode
    int medianRuns;    // its sessions' runs
    double pairClaims; // either of two programs in auto mode
    double fixedClaims[std::size(FixedCounts)];
};

// Each noise shape at CVs from 3% to 60%, a row each, handed to row as it is measured.
void NoDifferenceTable(Simulation* sim, const std::function<void(const NoDifferenceRow&)>& row);

// A true difference, normal noise at CV 10%, auto mode: the shares of sessions with each
// verdict (%), and the runs they took.
struct TrueDifferenceRow {
    double truth;
    double found, wrong, same, unclear;
    int medianRuns, runs90;
};

void TrueDifferenceTable(Simulation* sim, const std::function<void(const TrueDifferenceRow&)>& row);

// The order-free answer's stops: fixed counts of rounds, then auto mode's caps, at which a
// session claims a difference if any look from the first to the cap claims one, the worst stop
// there can be.
constexpr int OrderFreeFixed[] = {6, 30, 200};
constexpr int OrderFreeCaps[] = {30, 100, 1000};
constexpr size_t OrderFreeStops = std::size(OrderFreeFixed) + std::size(OrderFreeCaps);

// The order-free answer where the rounds' median ratio of one reader's first phase over two
// readers' is exactly 1: the shares of sessions claiming a difference (%) at each stop, and the
// sessions each stop ran.
struct OrderFreeRow {
    Shape shape;
    double oneCv, twoCv; // the control's first phase's, the program's
    double claims[OrderFreeStops];
    int sessions[OrderFreeStops];
};

// Past a cap of 100 each session looks up to 1000 times, so there the sessions are fewer.
int OrderFreeSessions(const Simulation& sim, int cap);

// Five spreads (3/3, 10/10, 10/30, 30/10, 3/30) under each noise shape.
void OrderFreeTable(Simulation* sim, const std::function<void(const OrderFreeRow&)>& row);

// A true 1.10x at CV 10% in both phases, auto mode: the shares of sessions with each verdict (%)
// and the rounds they took, for the paired rounds and beside them for the rank-sum interval over
// unpaired runs of reports before 0.2.
struct OrderFreeRunsRow {
    const char* method;
    int cap;
    double found, wrong, unclear;
    int medianRuns, runs90;
};

void OrderFreeRunsTable(Simulation* sim, const std::function<void(const OrderFreeRunsRow&)>& row);

// The readers curve's counts, and its stops as its rows name them: --runs N, or auto mode (0).
constexpr const char* CurveReaders = "1,2,5,10";
constexpr int CurveStops[] = {6, 20, 0};

// The readers curve's answer (readers_curve.h) under a true curve: the shares of sessions (%)
// whose answer was wrong (some count truly faster than it by more than the margin), right (the
// fewest readers within the margin of the fastest), more readers than that, or none.
struct CurveRow {
    const char* curve;
    Shape shape;
    double cv;
    int fixedRuns; // 0 for auto mode
    double wrong, right, more, none;
    int medianRuns;
};

void CurveTable(Simulation* sim, const std::function<void(const CurveRow&)>& row);

// The sessions, out of those at a first count that had no verdict, given the count suggested
// to settle it and run afresh with it.
struct Settling {
    int unclear = 0;   // first sessions with an interval and no verdict
    int suggested = 0; // of those, with a count suggested (not: too noisy for LargestCap)
    int settled = 0;   // of those, a fresh session at the suggested count had a verdict
    int tooFew = 0;    // suggestions at which the interval is no narrower than at the first count
    std::vector<int> counts;
};

// Fixed counts rerun at --runs N; auto mode (firstRuns 0) at --max-runs N, whose plans are kept
// in plans by their cap as each is first asked for.
Settling Settle(double truth, Shape shape, double cv, int firstRuns, const tools::SpeedupPlan& plan,
                std::vector<tools::SpeedupPlan>& plans, int sessions, std::mt19937_64& random);

} // namespace simulation
