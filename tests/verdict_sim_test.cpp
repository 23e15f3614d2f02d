// The verdict's promise, by simulation through the real statistics (bench/verdict_simulation):
// where nothing differs, in auto mode and with fixed runs, under normal, heavy-tailed and skewed
// noise at CV 3% to 60%, at most 5% of sessions claim a difference (within three standard errors
// of the simulation), of two programs at most twice that, and the order-free answer at most 5%
// too, however unequal the two phases' spreads; a true 1.15x and 1.25x at CV 10% are found in 80%
// of sessions, in the wrong direction in at most 1%; the readers curve's answer, flat, levelling or
// falling, is wrong in at most 5%.
#include "harness.h"
#include "verdict_simulation.h"

#include <gtest/gtest.h>
#include <iomanip>
#include <vector>

namespace {

// 1,000 sessions a case put three standard errors at about 2 points, and take seconds (minutes
// under the sanitizers); the seed is readrace_verdict_sim's. The sanitizers' 40 sessions still
// take every row, stop and plan through the statistics, which is what they check; the limits
// widen with the standard error, so the rates are held at full size only.
simulation::Simulation Simulated() {
    return simulation::Simulation(harness::Sized(1000, 40), 30, 20261208);
}

// Every rate measured within its limit; count rates, so that a table that measured none fails.
void ExpectKept(const std::vector<simulation::Promise>& promises, size_t count) {
    EXPECT_EQ(promises.size(), count);
    for (const simulation::Promise& p : promises) {
        EXPECT_LE(p.percent, p.limit)
            << p.what << " (" << p.where << "): " << std::fixed << std::setprecision(2) << p.percent
            << "% of sessions, over the " << p.limit << "% promised";
    }
}

// 12 noises; for each, auto mode with one program and with two, and three fixed counts.
TEST(EstimateSpeedup, KeepsItsPromiseWhereNothingDiffers) {
    simulation::Simulation sim = Simulated();
    simulation::NoDifferenceTable(&sim, {});
    ExpectKept(sim.promises, 12 * 5);
}

// A true 1.15x and 1.25x: each found, and never the wrong way round.
TEST(EstimateSpeedup, KeepsItsPromiseWhereATrueDifferenceIs) {
    simulation::Simulation sim = Simulated();
    simulation::TrueDifferenceTable(&sim, {});
    ExpectKept(sim.promises, 2 * 2);
}

// 3 noise shapes at 5 spreads, equal and unequal, each at 6 stops.
TEST(EstimateFirstPhase, KeepsItsPromiseWhateverTheSpreads) {
    simulation::Simulation sim = Simulated();
    simulation::OrderFreeTable(&sim, {});
    ExpectKept(sim.promises, 3 * 5 * 6);
}

// 5 noises, each under 3 curves at 3 stops.
TEST(AnswerCurve, KeepsItsPromiseWhateverTheCurve) {
    simulation::Simulation sim = Simulated();
    simulation::CurveTable(&sim, {});
    ExpectKept(sim.promises, 5 * 3 * 3);
}

} // namespace
