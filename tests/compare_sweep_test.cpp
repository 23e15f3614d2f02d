// readrace_compare --sizes (tools/compare/sweep): a sweep of two tiny sizes made in scratch space,
// its table, its JSON and its chart, and nothing left behind unless kept.
#include "built.h"
#include "harness.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(Compare, SweepsSizesInScratchSpace) {
    harness::ScratchDir scratch;
    harness::ScratchDir output;
    const std::string svg = output / "sweep.svg";
    const harness::Captured text = harness::RunProgram(
        {built::Compare, "--sizes", "64KiB,4KiB", "--runs", "2", "--svg", svg, scratch.path()},
        ".");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("\n4 KiB      readrace_seq "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\n64 KiB     readrace_nobuf "), std::string::npos) << text.out;
    EXPECT_NE(harness::ReadText(svg).find("against file size"), std::string::npos);
    EXPECT_TRUE(harness::Snapshot(scratch.path()).empty()) << "the sweep left files behind";
}

// --keep keeps each size's files, in one folder; merged, each size's row names the folder its
// runs were made in.
TEST(Compare, SweepKeepsItsFilesAndItsRowsNameTheirFolders) {
    harness::ScratchDir scratch;
    const harness::Captured json =
        harness::RunProgram({built::Compare, "--sizes=4KiB,64KiB", "--runs=1", "--json",
                             "--program", "seq", "--keep", scratch.path()},
                            ".");
    ASSERT_EQ(json.status, 0) << json.err;
    for (const char* part : {"\"sweep\": [", "\"size_bytes\": 4096", "\"size_bytes\": 65536"}) {
        EXPECT_NE(json.out.find(part), std::string::npos) << part;
    }
    const auto kept = harness::Snapshot(scratch.path());
    ASSERT_EQ(kept.size(), 1u) << "the sweep's one folder";
    EXPECT_EQ(kept.begin()->first.rfind("readrace-sweep-", 0), 0u) << kept.begin()->first;
    EXPECT_EQ(harness::Snapshot(scratch / kept.begin()->first).size(), 2u)
        << "--keep keeps both sizes' files";
    harness::ScratchDir reports;
    const std::string report = reports.path() + "/sweep.json";
    std::ofstream(report) << json.out;
    const harness::Captured merged = harness::RunProgram({built::Compare, "--merge", report}, ".");
    const std::vector<std::string> rows = harness::SplitLines(merged.out);
    ASSERT_EQ(rows.size(), 3u) << merged.out;
    for (size_t i = 1; i < rows.size(); ++i) {
        const bool small = rows[i].find(" 4 KiB ") != std::string::npos;
        EXPECT_NE(rows[i].find(small ? "readrace-4096B " : "readrace-65536B "), std::string::npos)
            << rows[i];
    }
}

} // namespace
