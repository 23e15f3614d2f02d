// The verdict in the reports (tools/report): its words, its JSON, its table cell and its chart
// say the same as its interval, in every format; and a sweep's crossover.
#include "render/json_report.h"
#include "reports/report.h"
#include "render/tables.h"
#include "render/verdict_text.h"
#include "runs/comparison.h"
#include "runs/speedup_stats.h"

#include <cmath>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <vector>

namespace {

// Speed-ups, and what each report makes of them.
struct VerdictCase {
    std::vector<double> speedups;
    const char* verdict;
    std::string conclusion;   // its start
    std::string cell, phrase; // the table's
    std::string bias;         // the start of what the same speed-ups say as a control's
    double level = 0.05;
};

const VerdictCase VerdictCases[] = {
    {{1.3, 1.2, 1.24, 1.1, 1.4, 1.24},
     "parallel",
     "two readers at once were 1.24x as fast",
     "1.24 (1.10-1.40)",
     "two readers faster",
     "the same reads took 1.24x as long in the serial phase as in the first (speed-up 1.24"},
    {{0.5, 0.6, 0.55, 0.52, 0.58, 0.61},
     "serial",
     "one reader was 1.77x as fast as two",
     "0.56 (0.50-0.61)",
     "one reader faster",
     "the same reads ran 1.77x as fast in the serial phase as in the first (speed-up 0.56"},
    {{1.001, 1.01, 1.02, 1.005, 1.015, 1.002},
     "parallel",
     "two readers at once were faster, ",
     "1.01 (1.001-1.020)",
     "two readers faster, by less than 3%",
     "the order favours the first phase, by less than 3% (speed-up"},
    {{1.0, 0.99, 1.01, 0.995, 1.005, 1.02},
     "equivalent",
     "the same within 3% (speed-up 1.00",
     "1.00 (0.99-1.02)",
     "the same within 3%",
     "the order favours neither phase: the same reads took the same time first and second"},
    {{0.9, 1.2, 1.0, 0.8, 1.1, 1.3},
     "unclear",
     "no clear difference (speed-up 1.05, 96.8% CI 0.80-1.30): at worst, the runs vary too much",
     "1.05 (0.80-1.30)",
     "no clear difference",
     "not yet clear whether the order favours a phase (speed-up 1.05"},
    {{2.15},
     "unclear",
     "1 run is too few for a verdict",
     "2.15 (no interval)",
     "no verdict: too few runs",
     "1 run of the control, too few to tell"},
    {{1.3, 1.2, 1.24, 1.1, 1.4, 1.24, 1.22, 1.26},
     "parallel",
     "two readers at once were 1.24x as fast (99.2% CI 1.10-1.40)",
     "1.24 (1.10-1.40)",
     "two readers faster",
     "the same reads took 1.24x as long in the serial phase as in the first (speed-up 1.24",
     0.025},
    {{1, 1, 1, 1, 1, 1},
     "equivalent",
     "the same within 3% (speed-up 1.00, 96.8% CI 1.00-1.00)",
     "1.00 (1.00-1.00)",
     "the same within 3%",
     "the order favours neither phase"},
};

// A program whose runs give the case's speed-ups, its control's runs the same, concluded; without
// the control (--no-control) its answer is the within-run one, the case's.
tools::ProgramRuns Concluded(const VerdictCase& c, bool control = true) {
    tools::ProgramRuns d;
    d.name = "readrace_nobuf";
    for (const double speedup : c.speedups) {
        tools::RunOutput run;
        run.serialTotal = std::llround(speedup * 1e6);
        run.parallelTotal = 1000000;
        d.runs.push_back(run);
    }
    if (control) {
        d.control = {d};
        d.control[0].name = "readrace_control_nobuf";
    }
    tools::Conclude(&d, {1e9, 300, true}, 10 << 20, tools::Start::AsFound,
                    tools::FixedPlan(c.level));
    return d;
}

tools::Comparison ComparisonOf(const tools::ProgramRuns& d) {
    tools::Comparison comparison;
    comparison.fileSize = 1 << 20;
    comparison.programs = {d};
    return comparison;
}

tools::Report ReportOf(const tools::ProgramRuns& d, bool verbose = false) {
    tools::ComparisonReport compared;
    compared.comparison = ComparisonOf(d);
    compared.context.clock = {1e9, 300, true};
    compared.context.verbose = verbose;
    return compared;
}

TEST(EstimateSpeedup, VerdictAndIntervalAgreeInTheConclusionAndJson) {
    for (const auto& c : VerdictCases) {
        const tools::ProgramRuns d = Concluded(c);
        const std::string conclusion = tools::Conclusion(d);
        SCOPED_TRACE(conclusion);
        EXPECT_EQ(conclusion.substr(0, c.conclusion.size()), c.conclusion);
        const tools::Json json = tools::ProgramJson(d)["summary"]["speedup"];
        EXPECT_EQ(json["verdict"], c.verdict);
        if (tools::HasInterval(d.speedup)) {
            const double low = json["ci95"][0], high = json["ci95"][1];
            EXPECT_EQ(std::string(c.verdict) == "parallel", low > 1);
            EXPECT_EQ(std::string(c.verdict) == "serial", high < 1);
        }
    }
}

// What the same speed-ups say as a control's, of the phases' order.
TEST(EstimateSpeedup, VerdictAndIntervalAgreeInTheControlsOrderBias) {
    for (const auto& c : VerdictCases) {
        SCOPED_TRACE(c.conclusion);
        const tools::Json order = tools::ProgramJson(Concluded(c))["summary"]["order_bias"];
        EXPECT_EQ(order["verdict"], c.verdict);
        const std::string said = order["conclusion"];
        EXPECT_EQ(said.substr(0, c.bias.size()), c.bias);
    }
}

TEST(EstimateSpeedup, VerdictAndIntervalAgreeInTheSummaryTable) {
    for (const auto& c : VerdictCases) {
        SCOPED_TRACE(c.conclusion);
        const tools::Comparison comparison = ComparisonOf(Concluded(c, false));
        const auto row = tools::SummaryRows(std::span(&comparison, 1))[0];
        EXPECT_EQ(row[2], c.cell);
        EXPECT_EQ(row[3], c.phrase);
    }
}

// Without a control the case's verdict is the answer, first under the program's name; with one,
// --verbose shows what the control says of the order.
TEST(EstimateSpeedup, VerdictAndIntervalAgreeInTheTextAndChart) {
    for (const auto& c : VerdictCases) {
        const tools::ProgramRuns d = Concluded(c, false);
        SCOPED_TRACE(c.conclusion);
        const tools::Report report = ReportOf(d);
        const std::string text = tools::RenderText(report);
        // An interval the text states is drawn, even one of no width.
        EXPECT_EQ(tools::RenderSvg(report).find("class=\"interval\"") != std::string::npos,
                  tools::HasInterval(d.speedup));
        const std::string answer =
            std::string("within runs: ") +
            (std::string(c.verdict) == "unclear" ? "no " : c.conclusion.c_str());
        EXPECT_NE(text.find("readrace_nobuf\n  " + answer), std::string::npos) << text;
        const tools::ProgramRuns controlled = Concluded(c);
        const std::string said =
            tools::ProgramJson(controlled)["summary"]["order_bias"]["conclusion"];
        const std::string verbose = tools::RenderText(ReportOf(controlled, true));
        EXPECT_NE(verbose.find("\n  control: readrace_control_nobuf (one reader, then the same "
                               "serial phase): " +
                               said + "\n"),
                  std::string::npos)
            << verbose;
    }
}

// Every format says the one phrase and the confidence the interval has, never another: 6 runs at
// 5% miss 3.13% of the time (96.8%), 8 at 2.5% 0.78% (99.2%); one run has no interval, and says
// what level none reached.
TEST(EstimateSpeedup, VerdictAndIntervalAgreeInEveryFormatsConfidence) {
    for (const auto& c : VerdictCases) {
        SCOPED_TRACE(c.conclusion);
        const tools::ProgramRuns d = Concluded(c, false);
        const tools::Report report = ReportOf(d);
        const std::string text = tools::RenderText(report);
        const double miss = tools::MissChance(d.speedup);
        const std::string stated = tools::ConfidenceText(miss) + "%";
        const std::string other = stated == "96.8%" ? "95%" : "96.8%";
        for (const std::string& format : {text, tools::RenderMarkdown(report),
                                          tools::RenderSvg(report), tools::RenderHtml(report)}) {
            // The text says the whole conclusion instead, as the text's own test checks.
            EXPECT_TRUE(format == text || format.find(c.phrase) != std::string::npos) << format;
            EXPECT_EQ(format.find(other), std::string::npos) << format;
            EXPECT_NE(format.find(stated), std::string::npos) << format;
        }
        EXPECT_NEAR(tools::ProgramJson(d)["summary"]["speedup"]["confidence"].get<double>(),
                    1 - miss, 1e-12);
    }
}

// From which size on a sweep's verdict holds: either way, at every size, or from none.
TEST(Crossover, NamesTheSizeFromWhichTheVerdictHolds) {
    const std::vector<double> parallel = {1.3, 1.2, 1.24, 1.1, 1.4, 1.24},
                              serial = {0.5, 0.6, 0.55, 0.52, 0.58, 0.61},
                              unclear = {0.9, 1.2, 1.0, 0.8, 1.1, 1.3};
    const struct {
        std::vector<std::vector<double>> bySize; // at 4 KiB, 64 KiB and 1 MiB
        std::string crossover;
    } cases[] = {
        {{unclear, parallel, parallel}, "from 64 KiB on, two readers faster"},
        {{parallel, unclear, serial}, "from 1 MiB on, one reader faster"},
        {{serial, serial, serial}, "at every size, one reader faster"},
        {{parallel, serial, unclear}, ""},
    };
    for (const auto& c : cases) {
        std::vector<tools::Comparison> sweep;
        for (size_t i = 0; i < c.bySize.size(); ++i) {
            tools::ProgramRuns d;
            d.name = "readrace_seq";
            d.speedup = tools::EstimateSpeedup(c.bySize[i]);
            sweep.emplace_back();
            sweep.back().fileSize = 4096ull << (4 * i);
            sweep.back().programs = {d};
        }
        EXPECT_EQ(tools::Crossover(sweep, "readrace_seq"), c.crossover);
    }
}

} // namespace
