// The runs' statistics (tools/runs): medians and spreads, a comparison's summary, and the
// speed-up's interval, its levels and the count suggested to settle it.
#include "runs/first_phase_stats.h"
#include "runs/rank_sum_stats.h"
#include "runs/readers_curve.h"
#include "runs/run_stats.h"
#include "runs/speedup_stats.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(Summarize, GivesMediansAndRanges) {
    EXPECT_EQ(tools::SpreadOf({}).median, 0);
    EXPECT_EQ(tools::SpreadOf({3, 1, 2}).median, 2);
    EXPECT_EQ(tools::SpreadOf({4, 1, 3, 2}).median, 2.5);
    EXPECT_EQ(tools::SpreadOf({4, 1, 3, 2}).min, 1);
    EXPECT_EQ(tools::SpreadOf({4, 1, 3, 2}).max, 4);
    EXPECT_EQ(tools::MedianOf({4, 1, 3, 2}), 2.5);
}

// Three runs at 1000 ticks a second, where a tick is a millisecond; 10 MB a phase.
std::vector<tools::RunOutput> ThreeRuns() {
    std::vector<tools::RunOutput> runs;
    const long long parallel[] = {100, 300, 200};
    const long long serial[] = {250, 150, 400};
    for (int r = 0; r < 3; ++r) {
        tools::RunOutput run;
        for (int i = 0; i < 10; ++i) {
            run.parallel.push_back({i, parallel[r] / 10 + i});
            run.serial.push_back({i, serial[r] / 10});
        }
        run.parallelTotal = parallel[r];
        run.serialTotal = serial[r];
        run.parallelWorse = parallel[r] >= serial[r];
        run.hasPercentage = true;
        run.percentage =
            run.parallelWorse ? parallel[r] * 100 / serial[r] : serial[r] * 100 / parallel[r];
        runs.push_back(run);
    }
    return runs;
}

TEST(Summarize, GivesMediansSpreadsRatesAndVerdictCounts) {
    const tools::Summary s = tools::Summarize(ThreeRuns(), 1000, 10000000);
    EXPECT_EQ(s.runs, 3);
    EXPECT_EQ(s.parallelMs.median, 200);
    EXPECT_EQ(s.parallelMs.min, 100);
    EXPECT_EQ(s.parallelMs.max, 300);
    EXPECT_EQ(s.serialMs.median, 250);
    EXPECT_EQ(s.parallelMBps.median, 50); // 10 MB in 0.2 s
    EXPECT_EQ(s.parallelMBps.max, 100);
    EXPECT_EQ(s.fileParallelMs[9], 29);
    EXPECT_EQ(s.fileSerialMs[0], 25);
    EXPECT_EQ(s.parallelWorse, 1);
    EXPECT_EQ(s.serialWorse, 2);
    EXPECT_EQ(s.medianPercentage, 200); // 250%, 200%, 200%
}

// No usable clock gives no times, never infinities.
TEST(Summarize, GivesNoRatesWithoutAUsableClock) {
    EXPECT_EQ(tools::Summarize(ThreeRuns(), 0, 10000000).parallelMBps.max, 0);
}

// The levels against values worked out apart from this code (scipy's binomial, an exact walk).
TEST(EstimateSpeedup, LevelsMatchAnIndependentReckoning) {
    const int ranks[][2] = {{5, 0}, {6, 1}, {10, 2}, {20, 6}, {30, 10}};
    for (const auto& [n, rank] : ranks) {
        EXPECT_EQ(tools::SignRank(n, 0.05), rank) << n;
    }
    const struct {
        int cap;
        double perLook, error;
    } plans[] = {{30, 1.0 / 64, 0.04622926563024521},
                 {10, 1.0 / 32, 0.04296875},
                 {60, 0.011507789735333063, 0.047661873153896445}};
    for (const auto& c : plans) {
        const tools::SpeedupPlan plan = tools::SequentialPlan(5, c.cap);
        EXPECT_NEAR(plan.perLookLevel, c.perLook, 1e-12) << c.cap;
        EXPECT_NEAR(plan.errorBound, c.error, 1e-12) << c.cap;
    }
    // The next tail up would break 5%: 2 P(Binomial(29, 1/2) <= 8), over 5.00005%.
    EXPECT_GT(tools::AnyLookExcludes(5, 30, tools::SignTail(29, 8)), 0.05);
}

// The rank-sum interval that reports before 0.2 are checked with: the Mann-Whitney count
// enumerated apart from this code (exact), and its normal form beyond 2500 ratios.
TEST(EstimateRankSum, RanksMatchAnIndependentReckoning) {
    const int shiftRanks[][3] = {{5, 5, 3}, {6, 9, 11}, {4, 7, 4}, {60, 60, 1427}, {3, 3, 0}};
    for (const auto& [m, n, rank] : shiftRanks) {
        EXPECT_EQ(tools::ShiftRank(m, n, 0.05), rank) << m << " and " << n;
    }
}

// The order-free answer pairs the runs by round: where each round's two readers took half one
// reader's time while the rounds drifted over a factor of six, it is 2x with no doubt, which the
// unpaired runs could not tell; and a round only one of them has is left out.
TEST(EstimateFirstPhase, PairsTheRunsByRound) {
    const std::vector<double> one = {2, 12, 4, 10, 6, 8, 7}, two = {1, 6, 2, 5, 3, 4};
    const tools::SpeedupEstimate paired = tools::EstimateFirstPhase(one, two, tools::FixedPlan());
    EXPECT_EQ(paired.runs, 6);
    EXPECT_EQ(paired.verdict, tools::Verdict::Parallel);
    EXPECT_DOUBLE_EQ(paired.low, 2);
    EXPECT_DOUBLE_EQ(paired.high, 2);
    EXPECT_EQ(tools::EstimateRankSum(one, two, tools::RankSumPlan(tools::FixedPlan())).verdict,
              tools::Verdict::Unclear);
}

// The count suggested to settle an unclear verdict: one whose interval is narrower than the
// runs' own (six runs at 95% span the least to the most until nine), or -1 where the runs vary
// too much for LargestCap.
TEST(EstimateSpeedup, SuggestsACountThatCanSettleIt) {
    const struct {
        std::vector<double> speedups;
        int fixed, automatic;
    } cases[] = {
        {{1.04, 0.98, 1.07, 1.10, 0.95, 1.06}, 56, 83},
        {{0.9, 1.2, 1.0, 0.8, 1.1, 1.3}, -1, -1},
        {{1.5, 1.5}, 0, 0}, // no spread to project from
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tools::RunsToSettle(c.speedups, tools::FixedPlan()), c.fixed);
        EXPECT_EQ(tools::RunsToSettle(c.speedups, tools::SequentialPlan(5, 30)), c.automatic);
    }
}

// The curve's answer on first phases the test sets: ten rounds, each count's times its base
// times one spread (scaled by the case's noise), turned by three rounds a count so that no two
// counts vary alike, so each pair's interval is known.
TEST(AnswerCurve, NamesTheFewestAsFastAsAny) {
    const double spread[] = {0, 1, -1, 2, -2, 0, 1, -1, 0, 2}; // in tenths of a percent
    const struct {
        const char* curve;
        std::vector<double> times; // a count's first phase, for readers 1, 2, 5 and 10
        double noise;              // the spread's scale
        int answer;
    } cases[] = {
        {"flat: one reader is as fast as any", {100, 100, 100, 100}, 1, 1},
        {"levels off at two", {100, 50, 49.5, 50}, 1, 2},
        {"levels off at five", {100, 50, 20, 20.2}, 1, 5},
        {"falls", {100, 120, 150, 200}, 1, 1},
        {"within the margin of the fastest, not yet shown to be", {100, 50, 48.6, 50}, 1, 5},
        {"too noisy for any answer", {100, 50, 50, 50}, 20, 0},
    };
    const tools::SpeedupPlan plan = tools::CurvePlan(tools::FixedPlan(), 4);
    for (const auto& c : cases) {
        std::vector<tools::CountRuns> counts;
        const int readers[] = {1, 2, 5, 10};
        for (size_t i = 0; i < c.times.size(); ++i) {
            counts.push_back({readers[i], {}, {}});
            for (size_t round = 0; round < std::size(spread); ++round) {
                const double s = spread[(round + 3 * i) % std::size(spread)];
                counts.back().firstTotals.push_back(c.times[i] * (1 + c.noise * s / 1000));
            }
        }
        EXPECT_EQ(tools::AnswerCurve(counts, plan).readers, c.answer) << c.curve;
    }
}

// One reader and two always join the counts asked for, in rising order; the note says how.
TEST(ParseReaderCounts, TakesCountsAndRangesAndRefusesTheRest) {
    std::vector<int> parsed;
    std::string note;
    EXPECT_EQ(tools::ParseReaderCounts("10,4-6", &parsed, &note), "");
    EXPECT_EQ(parsed, (std::vector<int>{1, 2, 4, 5, 6, 10}));
    const std::pair<const char*, const char*> notes[] = {
        {"1-3,7", ""},
        {"2,1", "--readers: 2,1 taken as 1,2: counts run in rising order, each once"},
        {"1,1", "--readers: 1,1 taken as 1,2: counts run in rising order, each once, and one"},
        {"3-10", "--readers: 3-10 taken as 1-10: one reader (the curve's base) and two (the"},
    };
    for (const auto& [text, taken] : notes) {
        EXPECT_EQ(tools::ParseReaderCounts(text, &parsed, &note), "");
        EXPECT_TRUE(note.rfind(taken, 0) == 0 && note.empty() == !*taken) << text << ": " << note;
    }
    for (const char* bad : {"0", "11", "5-3", "1,,2", "2,", "x", "1-"}) {
        EXPECT_NE(tools::ParseReaderCounts(bad, &parsed, &note), "") << bad;
    }
}

} // namespace
