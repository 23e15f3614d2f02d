// readrace_compare --merge and --check (tools/compare/merge, tools/report/report_verify): a
// report read back as a row, verified against its runs; another label another row, as CSV too;
// an edited verdict named.
#include "built.h"
#include "compare_report.h"
#include "harness.h"
#include "common/json.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

// The report of compare_report::TwoRuns, written to output/compare.json; its path.
std::string Report(const harness::ScratchDir& output, std::string* json = nullptr) {
    const harness::Captured run = compare_report::TwoRuns(output);
    EXPECT_EQ(run.status, 0) << run.err;
    std::ofstream(output / "compare.json") << run.out;
    if (json) {
        *json = run.out;
    }
    return output / "compare.json";
}

TEST(Compare, MergesAReportIntoARowAndVerifiesIt) {
    harness::ScratchDir output;
    const std::string jsonPath = Report(output);
    const std::string markdown = output / "summary.md";
    const harness::Captured merged =
        harness::RunProgram({built::Compare, "--merge", jsonPath, "--markdown", markdown}, ".");
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(harness::SplitLines(merged.out).size(), 2u) << merged.out;
    EXPECT_EQ(merged.out.substr(0, 4), "host");
    EXPECT_NE(merged.out.find("  rack 7  "), std::string::npos) << merged.out;
    EXPECT_NE(harness::ReadText(markdown).find("| readrace_nobuf |"), std::string::npos);
    const harness::Captured checked =
        harness::RunProgram({built::Compare, "--check", jsonPath}, ".");
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(checked.out, jsonPath + ": verified (readrace_nobuf: unclear over 2 runs)\n");
}

// The same host under another label is another row.
TEST(Compare, MergesAnotherLabelAsAnotherRowAndAsCsv) {
    harness::ScratchDir output;
    std::string other;
    const std::string jsonPath = Report(output, &other);
    other.replace(other.find("rack 7"), 6, "=rack, \\\"8\\\"");
    std::ofstream(output / "other.json") << other;
    const std::string csv = output / "runs.csv";
    const harness::Captured both =
        harness::RunProgram({built::Compare, "--merge", "--group-by", "program", "--csv", csv,
                             jsonPath, output / "other.json"},
                            ".");
    EXPECT_EQ(both.status, 0) << both.err;
    // Every run a row with its readers, and a label with a comma and quotes as it was, read back
    // by Python's csv, but for the quote that keeps a spreadsheet from running it as a formula.
    const std::string labels =
        "/usr/bin/python3 -c 'import csv, sys; rows = list(csv.DictReader("
        "open(sys.argv[1], newline=\"\"))); sys.exit(len(rows) != 4 or "
        "{r[\"readers\"] for r in rows} != {\"2\"} or "
        "{r[\"label\"] for r in rows} != {\"rack 7\", \"\\x27=rack, \\\"8\\\"\"})' '" +
        csv + "'";
    EXPECT_EQ(system(labels.c_str()), 0) << harness::ReadText(csv);
    EXPECT_NE(
        both.out.find("\nreadrace_nobuf  2      2        0%        0%      0%          100%  "),
        std::string::npos)
        << both.out;
}

TEST(Compare, CheckNamesAnEditedVerdict) {
    harness::ScratchDir output;
    std::string edited;
    const std::string jsonPath = Report(output, &edited);
    edited.replace(edited.find("\"verdict\": \"unclear\""), 20, "\"verdict\": \"parallel\"");
    std::ofstream(output / "edited.json") << edited;
    const harness::Captured wrong =
        harness::RunProgram({built::Compare, "--check", jsonPath, output / "edited.json"}, ".");
    EXPECT_EQ(wrong.status, 1) << wrong.err;
    EXPECT_EQ(harness::SplitLines(wrong.out).back(),
              output / "edited.json" +
                  ": /programs/0/answer/verdict says parallel; its 2 runs give unclear");
}

// A readers curve is verified count by count and merges as a row a count, grouped by readers;
// an edited count or answer is named.
TEST(Compare, ChecksAndGroupsAReadersCurve) {
    harness::ScratchDir output;
    harness::MakeTenFiles(output.path(), 64 << 10);
    const harness::Captured run =
        harness::RunProgram({built::Compare, "--runs=6", "--readers=1,4", "--program=nobuf",
                             "--json", "--no-evict", "--bin", built::Bin, output.path()},
                            ".");
    ASSERT_EQ(run.status, 0) << run.err;
    std::ofstream(output / "curve.json") << run.out;
    const harness::Captured grouped = harness::RunProgram(
        {built::Compare, "--merge", "--group-by", "readers", output / "curve.json"}, ".");
    EXPECT_EQ(harness::SplitLines(grouped.out).size(), 4u) << grouped.out; // -, 2 and 4
    // Each edit, by JSON pointer, and what --check names.
    // An edited count is named before the reason, which rests on the counts: whether the reason
    // has a count's figures is the device's to say, so the reason is made wrong too.
    const struct {
        const char* pointer;
        tools::Json value;
        const char* named;
        bool reasonWrong = false;
    } edits[] = {
        {"/readers/2/programs/0/summary/first_phase/median", 9.0,
         "/readers/2/programs/0/summary/first_phase/median says 9"},
        {"/readers/2/readers", 1, "/readers/2/readers is not a count above", true},
        {"/readers_answer/0/name", "readrace_seq", "/readers_answer/0/name names no program"},
    };
    for (const auto& e : edits) {
        tools::Json edited = tools::Json::parse(run.out);
        edited[tools::Json::json_pointer(e.pointer)] = e.value;
        if (e.reasonWrong) {
            edited["programs"][0]["reason"]["kind"] = "at_once";
        }
        std::ofstream(output / "edited.json") << edited.dump();
        const harness::Captured checked =
            harness::RunProgram({built::Compare, "--check", output / "edited.json"}, ".");
        EXPECT_EQ(checked.status, 1) << e.pointer;
        EXPECT_NE(checked.out.find(e.named), std::string::npos) << checked.out;
    }
}

} // namespace

namespace {

// Reports that readrace 0.1 made, of auto mode and of a readers curve: their order-free answers
// ranked unpaired runs, and they still check and merge; called 0.2, those answers are refused.
TEST(Compare, ChecksAndMergesReportsOfEarlierVersions) {
    harness::ScratchDir output;
    const std::string data = std::string(READRACE_SOURCE_DIR) + "/tests/data/";
    const std::string reports[] = {data + "report-0.1-auto.json", data + "report-0.1-curve.json"};
    for (const std::string& report : reports) {
        const harness::Captured checked =
            harness::RunProgram({built::Compare, "--check", report}, ".");
        EXPECT_EQ(checked.status, 0) << checked.err;
        std::string text = harness::ReadText(report);
        text.replace(text.find("\"0.1.0\""), 7, "\"0.2.0\"");
        std::ofstream(output / "as-0.2.json") << text;
        const harness::Captured renamed =
            harness::RunProgram({built::Compare, "--check", output / "as-0.2.json"}, ".");
        EXPECT_NE(renamed.status, 0);
        EXPECT_NE(renamed.out.find("/summary/first_phase/median says"), std::string::npos)
            << renamed.out;
    }
    const harness::Captured merged =
        harness::RunProgram({built::Compare, "--merge", reports[0], reports[1]}, ".");
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(harness::SplitLines(merged.out).size(), 5u) << merged.out;
}

} // namespace
