/*
 * Creates a folder under output whose name needs escaping in JSON, puts ten 64 KiB files in it,
 * and returns one readrace_compare run over it.
 */
#include "compare_report.h"
#include "built.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace compare_report {

harness::Captured TwoRuns(const harness::ScratchDir& output) {
    const std::string hostile = output / "a\"b\\c\td\ne\xff\xfe";
    // mkdir fails if the folder already exists, so each output directory allows a single call.
    EXPECT_EQ(mkdir(hostile.c_str(), 0755), 0);
    harness::MakeTenFiles(hostile, 64 << 10);
    return harness::RunProgram({built::Compare, "--runs=2", "--deliverable=nobuf", "--json",
                                "--no-evict", "--no-control", "--svg", output / "chart.svg",
                                "--markdown", output / "summary.md", "--label", "rack 7", "--bin",
                                built::Bin, hostile},
                               ".");
}

} // namespace compare_report
