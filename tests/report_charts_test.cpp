// The charts (tools/report/charts): round ticks on the log axes, the line at 1 where 1 is, an
// outlier clipped and marked, and outside text escaped; the readers curve in every format.
#include "render/charts/charts.h"
#include "reports/report.h"
#include "render/verdict_text.h"
#include "runs/comparison.h"
#include "runs/speedup_stats.h"

#include <cmath>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// The values of an attribute in the elements of one class.
std::vector<double> Attributes(const std::string& svg, const std::string& kind,
                               const std::string& name) {
    std::vector<double> values;
    const std::regex element("<[a-z]+ [^>]*class=\"" + kind + "\"[^>]*>");
    const std::regex attribute(" " + name + "=\"([-0-9.e]+)\"");
    for (std::sregex_iterator at(svg.begin(), svg.end(), element), end; at != end; ++at) {
        std::smatch value;
        const std::string text = at->str();
        if (std::regex_search(text, value, attribute)) {
            values.push_back(std::stod(value[1]));
        }
    }
    return values;
}

// A run of ten files, each read in the same times but for file 3's parallel read.
tools::RunOutput Run(long long parallel, long long serial, long long outlier) {
    tools::RunOutput output;
    for (int file = 0; file < 10; ++file) {
        output.parallel.push_back({file, file == 3 ? outlier : parallel});
        output.serial.push_back({file, serial});
    }
    output.parallelTotal = 10 * parallel;
    output.serialTotal = 10 * serial;
    return output;
}

// Two programs, one with a name to escape, at three sizes of eight runs each; at the smallest the
// first program's first run has an outlier of 0.4 s against 10 ms.
std::vector<tools::Comparison> Sweep() {
    std::vector<tools::Comparison> sweep;
    for (const unsigned long long size : {1ull << 20, 4ull << 20, 16ull << 20}) {
        tools::Comparison comparison;
        comparison.fileSize = size;
        for (const char* name : {"readrace_seq", "readrace_<nobuf>"}) {
            tools::ProgramRuns d;
            d.name = name;
            for (int i = 0; i < 8; ++i) {
                d.runs.push_back(Run(10000 + 500 * i, (size >> 10) + 9000, 10000));
            }
            d.speedup = tools::EstimateSpeedup(tools::RunSpeedups(d.runs));
            comparison.programs.push_back(d);
        }
        sweep.push_back(comparison);
    }
    sweep[0].programs[0].runs[0] = Run(10000, 9000, 400000);
    return sweep;
}

// The middle size with --readers 1,2,5: each program's control is one reader, twice as slow in
// its first phase, and five readers are faster than two.
tools::Comparison Curve() {
    tools::Comparison comparison = Sweep()[1];
    comparison.readerCounts = {1, 2, 5};
    for (tools::ProgramRuns& d : comparison.programs) {
        d.control = {d};
        d.curve = {d};
        d.control[0].readers = 1;
        d.curve[0].readers = 5;
        for (int i = 0; i < 8; ++i) {
            d.control[0].runs[i] = Run(20000 + 500 * i, 13000, 20000 + 500 * i);
            d.curve[0].runs[i] = Run(6000 + 200 * i, 13000, 6000 + 200 * i);
        }
    }
    tools::ConcludeComparison(&comparison, {1e6, 50, true}, tools::FixedPlan());
    return comparison;
}

// The speed-ups' and the sweep's charts: round ticks on the log axes, the line at 1 where 1 is.
TEST(Charts, ShowTheAnswerOnRoundScales) {
    const std::set<double> round = {0.01, 0.02, 0.05, 0.1, 0.2, 0.25, 0.5, 0.8, 0.9, 1,  1.1,
                                    1.25, 1.5,  2,    3,   4,   5,    10,  20,  50,  100};
    const std::vector<tools::Comparison> sweep = Sweep();
    const std::string speedups = tools::SpeedupSvg(tools::SpeedupRows(sweep), "host <&>");
    const std::string sweepChart = tools::SweepSvg(sweep, "host <&>");
    for (const auto& [svg, axis] : {std::pair{speedups, "x1"}, {sweepChart, "y1"}}) {
        const std::vector<double> ticks = Attributes(svg, "tick", "data-value");
        const std::vector<double> at = Attributes(svg, "tick", axis);
        ASSERT_GE(ticks.size(), 3u);
        for (size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_TRUE(round.count(ticks[i])) << ticks[i];
            if (ticks[i] == 1) {
                EXPECT_EQ(Attributes(svg, "one", axis), std::vector<double>{at[i]});
            }
        }
        EXPECT_NE(svg.find("two readers faster"), std::string::npos);
        EXPECT_NE(svg.find("host &lt;&amp;&gt;"), std::string::npos);
        EXPECT_EQ(Attributes(svg, "band", axis == std::string("x1") ? "width" : "height").size(),
                  1u);
    }
    EXPECT_EQ(Attributes(speedups, "median", "x1").size(), 6u);
    const tools::SpeedupEstimate& e = sweep[1].programs[0].speedup;
    EXPECT_NE(speedups.find(" (" + tools::IntervalText(e.low, e.high) + "), 8 runs"),
              std::string::npos);
    EXPECT_NE(sweepChart.find(">8 runs<"), std::string::npos);
    EXPECT_NE(sweepChart.find("readrace_&lt;nobuf&gt;"), std::string::npos);
}

// With reader counts every format but text and JSON draws the curve; without, none does.
TEST(Charts, DrawTheReadersCurveInEveryFormat) {
    tools::ComparisonReport with{Curve(), {}};
    with.context.clock = {1e6, 50, true};
    tools::ComparisonReport without = with;
    without.comparison.readerCounts.clear();
    for (tools::ProgramRuns& d : without.comparison.programs) {
        d.curve.clear();
    }
    const std::pair<std::string (*)(const tools::Report&), const char*> formats[] = {
        {tools::RenderMarkdown, "\n| 5 | 67.00 | 3.25 (3.18-3.33) | 5 readers faster |"},
        {tools::RenderMarkdown, "\nAnswer: 5 readers: as fast as any count measured"},
        {tools::RenderSvg, ">Speed-up over one reader, against readers<"},
        {tools::RenderHtml, "<h2>Readers: readrace_&lt;nobuf&gt;</h2>"},
        {tools::RenderCsv, "\r\n,,,readrace_seq,0,1,60000,"}};
    for (const auto& [render, curve] : formats) {
        EXPECT_NE(render(with).find(curve), std::string::npos) << render(with);
        EXPECT_EQ(render(without).find(curve), std::string::npos) << curve;
    }
    EXPECT_NE(tools::RenderCsv(without).find(",readers,first_phase_reads,"), std::string::npos);
    const std::string svg = tools::ReadersSvg(with.comparison.programs, "", "");
    EXPECT_EQ(Attributes(svg, "median", "cy").size(), 6u);
    EXPECT_EQ(Attributes(svg, "interval", "y1").size(), 4u) << "one reader is the base";
    EXPECT_EQ(Attributes(svg, "answer", "cy").size(), 2u);
}

// Merged, two reports of other margins: a band each; grouped, their lowest to highest is a
// range, not an interval, the band the widest margin, and a sweep's sizes not more reports.
TEST(Charts, BandEachMarginOfAMergeAndShowAGroupAsARange) {
    const std::vector<tools::Comparison> sweep = Sweep();
    tools::MergeReport merge;
    for (const double margin : {0.03, 0.1}) {
        const tools::SpeedupEstimate& e = sweep[0].programs[0].speedup;
        tools::CheckedProgram program{
            1 << 20, "", "readrace_seq", 0, 0, e, e, {1.1}, {1.1}, {}, "", {}, 0, ""};
        program.answer.margin = margin;
        merge.reports.push_back({"host", "", "", "", 0, {}, {program}});
    }
    const std::string fleet = tools::RenderSvg(merge);
    EXPECT_EQ(Attributes(fleet, "band", "width").size(), 2u);
    EXPECT_NE(fleet.find("grey bands: each row"), std::string::npos);
    merge.reports[1].programs.push_back(merge.reports[1].programs[0]); // a sweep: two sizes
    merge.reports[1].programs[1].fileSize = 4 << 20;
    merge.groupBy = {"program"};
    const std::string groups = tools::RenderSvg(merge);
    EXPECT_NE(groups.find("grey band: the same within 10%"), std::string::npos);
    EXPECT_EQ(Attributes(groups, "range", "x1").size(), 1u);
    EXPECT_EQ(Attributes(groups, "interval", "x").size(), 0u);
    EXPECT_NE(groups.find(", 3 medians from 2 reports"), std::string::npos) << groups;
}

// The file times' chart: round linear ticks that an outlier does not stretch; the outlier
// clipped, marked and said.
TEST(Charts, ClipAnOutlierOfTheFileTimes) {
    const std::string times = tools::FileTimesSvg(1e6, Sweep()[0].programs);
    const std::vector<double> ticks = Attributes(times, "tick", "data-value");
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_LT(ticks.back(), 100) << "the outlier set the scale";
    const double step = ticks[1] - ticks[0];
    const double digits = step / std::pow(10, std::floor(std::log10(step)));
    EXPECT_TRUE(digits == 1 || digits == 2 || digits == 5) << step;
    for (const double tick : ticks) {
        EXPECT_DOUBLE_EQ(std::fmod(tick, step), 0);
    }
    EXPECT_EQ(Attributes(times, "clipped", "stroke-width").size(), 1u);
    EXPECT_NE(times.find("1 time above 25 ms, drawn at the top; the largest 400.0 ms"),
              std::string::npos);
    EXPECT_NE(times.find("time per file (ms)"), std::string::npos);
}

} // namespace
