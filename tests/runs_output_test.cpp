// The parser of a run's 23 lines (tools/runs/run_output): whole runs taken, every other text
// refused with what is wrong with it.
#include "runs/run_output.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Builds the 23 lines of a run that parses: ten parallel-phase lines interleaving 0-4 with 5-9
// (each half rising), the parallel total, ten serial lines from 0 to 9, the serial total, and an
// outcome. That outcome's 120% matches 1200 against 1000. lineEnd lets the same text be built with
// CRLF.
std::string CompleteRun(const std::string& lineEnd = "\n") {
    std::string text;
    for (const char* name : {"0", "5", "1", "6", "7", "2", "3", "8", "9", "4"}) {
        text += std::string("* ") + name + ".tmp 100" + lineEnd;
    }
    text += "Parallel total time: 1200" + lineEnd;
    for (int i = 0; i < 10; ++i) {
        text += "* " + std::to_string(i) + ".tmp 90" + lineEnd;
    }
    text += "Serial total time: 1000" + lineEnd;
    text += "Outcome: Parallel was worse. 120% as long as serial." + lineEnd;
    return text;
}

// Replaces only the first occurrence. If from is absent, find gives npos and replace throws
// std::out_of_range.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST(ParseRunOutput, TakesCompleteRunsAndNamesWhatIsWrongWithOthers) {
    const std::string good = CompleteRun();
    struct {
        const char* title;
        std::string text;
        std::string problem; // the start of what the parser says, "" for success
    } const cases[] = {
        {"complete", good, ""},
        {"CRLF line ends", CompleteRun("\r\n"), ""},
        {"no percentage",
         Replace(good, "120% as long as serial.", "No percentage: serial total is 0."), "line 23 "},
        {"outcome against the totals", Replace(good, "120%", "121%"), "line 23 "},
        {"serial faster by its outcome", Replace(good, "Parallel was worse", "Serial was worse"),
         "line 23 "},
        {"zero total",
         Replace(Replace(good, "Serial total time: 1000", "Serial total time: 0"),
                 "120% as long as serial.", "No percentage: serial total is 0."),
         "a total that is not positive"},
        {"short", good.substr(0, good.rfind("Outcome")), "22 lines"},
        {"extra line", good + "* 0.tmp 5\n", "24 lines"},
        {"empty", "", "0 lines"},
        {"unterminated", good.substr(0, good.size() - 1), "the output ends inside a line"},
        {"malformed per-file line", Replace(good, "* 6.tmp 100", "* 6.tmp 1x0"), "line 4 "},
        {"a file's name cut short", Replace(good, "* 6.tmp 100", "* 6 100"), "line 4 "},
        {"missing total", Replace(good, "Parallel total time: 1200", "* 3.tmp 1"), "line 11 "},
        {"serial out of order", Replace(good, "* 1.tmp 90\n* 2.tmp 90", "* 2.tmp 90\n* 1.tmp 90"),
         "line 13 "},
        {"worker out of order",
         Replace(good, "* 0.tmp 100\n* 5.tmp 100\n* 1.tmp 100",
                 "* 1.tmp 100\n* 5.tmp 100\n* 0.tmp 100"),
         "the parallel phase has 1.tmp"},
        {"file twice", Replace(good, "* 5.tmp 100", "* 0.tmp 100"), "line 2 "},
        {"bad outcome", Replace(good, "120% as long", "120 as long"), "line 23 "},
        {"a phase against itself", Replace(good, "as long as serial", "as long as parallel"),
         "line 23 "},
        {"ticks past 64 bits", Replace(good, "* 0.tmp 100", "* 0.tmp 99999999999999999999"),
         "line 1 "},
        {"diagnostic mixed in",
         Replace(good, "* 7.tmp 100\n", "readrace_seq: 7.tmp: cannot open: x\n"), "line 5 "},
    };
    for (const auto& c : cases) {
        tools::RunOutput run;
        const std::string problem = tools::ParseRunOutput(c.text, &run);
        // Only the start of the message is compared, so the parser may add detail after the line
        // number.
        EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem) << c.title << ": " << problem;
        // Needed because an expected "" is a prefix of every message; this makes success cases
        // demand an empty result.
        EXPECT_EQ(problem.empty(), c.problem.empty()) << c.title << ": " << problem;
    }
}

TEST(ParseRunOutput, ReadsTheTotalsTheOutcomeAndEachPhasesOrder) {
    tools::RunOutput run;
    ASSERT_EQ(tools::ParseRunOutput(CompleteRun(), &run), "");
    EXPECT_EQ(run.parallelTotal, 1200);
    EXPECT_EQ(run.serialTotal, 1000);
    EXPECT_TRUE(run.parallelWorse);
    EXPECT_EQ(run.percentage, 120);
    // The parallel phase keeps its printed order, so its second entry is file 5, while the serial
    // phase runs 0 to 9.
    EXPECT_EQ(run.parallel[1].file, 5);
    EXPECT_EQ(run.serial[9].file, 9);
}

} // namespace
