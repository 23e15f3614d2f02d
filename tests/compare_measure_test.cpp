// readrace_compare's runs (tools/compare/measure): the summary it prints, the JSON, chart and
// table it writes of any directory's name, the readers curve in every file it writes, and a run
// that fails.
#include "built.h"
#include "compare_report.h"
#include "harness.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <unistd.h>

namespace {

// The answers by default, every block with --verbose.
TEST(Compare, SummarisesRunsAsText) {
    // Small files keep the six cold runs of each program quick.
    harness::ScratchDir dir;
    harness::MakeTenFiles(dir.path(), 64 << 10);
    const struct {
        const char* flag;
        std::vector<std::string> parts;
    } cases[] = {
        {"--json=false",
         {"6 rounds in ", "each run from a cold page cache", "\nreadrace_seq\n  ",
          "\nreadrace_nobuf\n  ", "\n  6 rounds, each a cold run of both, which first "}},
        {"--verbose",
         {"6 runs of each", "readrace_seq\n", "readrace_nobuf\n", "per-file median ms",
          "of 6 runs; Parallel was worse in", "speed-up (serial / parallel total): median ",
          " over 6 runs; 96.8% CI ", "\n  within runs, the serial phase after the parallel one ",
          "\n  control: readrace_control_nobuf (one reader, then the same serial phase): "}},
    };
    for (const auto& c : cases) {
        // Without --no-evict, every run starts from a cold cache.
        const harness::Captured text =
            harness::RunProgram({built::Compare, "--runs", "6", c.flag, dir.path()}, ".");
        ASSERT_EQ(text.status, 0) << text.err;
        // Only lines printed whatever verdict this machine's timings give.
        for (const std::string& part : c.parts) {
            EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;
        }
    }
}

// A name no JSON writer may pass through raw comes out escaped.
TEST(Compare, WritesJsonChartAndTableOfAnyDirectorysName) {
    harness::ScratchDir output;
    const harness::Captured json = compare_report::TwoRuns(output);
    ASSERT_EQ(json.status, 0) << json.err;
    // Only the opening of the chart is checked.
    EXPECT_EQ(harness::ReadText(output / "chart.svg").substr(0, 4), "<svg");
    EXPECT_NE(harness::ReadText(output / "summary.md").find("| 64 KiB | readrace_nobuf | "),
              std::string::npos)
        << harness::ReadText(output / "summary.md");
    // The folder name's quote, backslash, tab and newline come out as JSON escapes, and each of
    // its two bytes that are not UTF-8 comes out as U+FFFD.
    EXPECT_NE(json.out.find("\\\"b\\\\c\\td\\ne\xef\xbf\xbd\xef\xbf\xbd"), std::string::npos)
        << json.out;
    // With --no-control there is no control run, so there is no order bias to report.
    EXPECT_NE(json.out.find("\"order_bias\": null"), std::string::npos) << "--no-control";
    // The machine facts may be unknown, which is why null is accepted for both.
    EXPECT_TRUE(std::regex_search(json.out, std::regex("\"virtual\": (true|false|null),\n *"
                                                       "\"hypervisor\": (\"[^\"]*\"|null),")))
        << json.out;
    EXPECT_NE(json.out.find("\"name\": \"readrace_nobuf\""), std::string::npos);
    // --deliverable=nobuf limits the report to readrace_nobuf, so readrace_seq must not appear
    // anywhere in it.
    EXPECT_EQ(json.out.find("readrace_seq"), std::string::npos);
}

// Every file format draws the curve, the CSV with a row per run of each count; its report merges.
TEST(Compare, DrawsTheReadersCurveInEveryFileAndMerges) {
    harness::ScratchDir dir, output;
    harness::MakeTenFiles(dir.path(), 64 << 10);
    // --readers=1-3 adds counts 1 and 3 to the programs' own two, and --no-evict keeps the runs
    // fast.
    const harness::Captured json = harness::RunProgram(
        {built::Compare, "--runs=2", "--readers=1-3", "--deliverable=nobuf", "--no-evict", "--json",
         "--bin", built::Bin, "--markdown", output / "c.md", "--svg", output / "c.svg", "--html",
         output / "c.html", "--csv", output / "c.csv", dir.path()},
        ".");
    ASSERT_EQ(json.status, 0) << json.err;
    for (const auto& [file, curve] : {std::pair{"c.md", "\n| 3 | "},
                                      {"c.svg", "against readers<"},
                                      {"c.html", "<h2>Readers: readrace_nobuf</h2>"},
                                      {"c.csv", ",readers,first_phase_reads,"}}) {
        EXPECT_NE(harness::ReadText(output / file).find(curve), std::string::npos) << file;
    }
    // The control's row at three readers has exactly eight fields after the count, and CSV rows
    // end in CRLF.
    EXPECT_TRUE(
        std::regex_search(harness::ReadText(output / "c.csv"),
                          std::regex(",readrace_control_nobuf,[^\n]*,3(,[^,\r\n]*){8}\r\n")));
    // --merge reads reports from files, so the JSON from stdout is saved first.
    std::ofstream(output / "c.json") << json.out;
    const harness::Captured merged = harness::RunProgram(
        {built::Compare, "--merge", "--csv", output / "m.csv", output / "c.json"}, ".");
    EXPECT_EQ(merged.status, 0) << merged.err;
    // The header, then two runs each of the program, its control and the curve's third count.
    const std::string mergedCsv = harness::ReadText(output / "m.csv");
    EXPECT_EQ(harness::SplitLines(mergedCsv).size(), 7u) << mergedCsv;
    EXPECT_TRUE(std::regex_search(
        mergedCsv, std::regex(",readrace_control_nobuf,[^\n]*,3(,[^,\r\n]*){8}\r\n")));
}

TEST(Compare, JsonMeetsTheSchema) {
    // system() returns nonzero if python3 or the module is missing; in CI that fails the test
    // instead of skipping it.
    if (system("/usr/bin/python3 -c 'import jsonschema' 2>/dev/null") != 0) {
        if (harness::InCi()) {
            FAIL() << "python3-jsonschema is not installed";
        }
        GTEST_SKIP() << "no schema check: apt-get install python3-jsonschema";
    }
    harness::ScratchDir output;
    const harness::Captured json = compare_report::TwoRuns(output);
    ASSERT_EQ(json.status, 0) << json.err;
    const std::string jsonPath = output / "compare.json";
    std::ofstream(jsonPath) << json.out;
    // jsonschema.validate raises on a mismatch, and the uncaught exception makes python3 exit
    // nonzero.
    const std::string validate = "/usr/bin/python3 -c 'import json, sys, jsonschema; "
                                 "jsonschema.validate(json.load(open(sys.argv[1])), "
                                 "json.load(open(sys.argv[2])))' '" +
                                 jsonPath + "' '" + built::Schema + "'";
    EXPECT_EQ(system(validate.c_str()), 0) << json.out;
}

// A run that reports a file it could not read stops the comparison.
TEST(Compare, StopsAtARunThatFailsAndShowsItsDiagnostics) {
    harness::ScratchDir dir;
    harness::MakeTenFiles(dir.path(), 4096);
    // The failure message below shows that readrace_seq reports this length as not read, so its
    // first run exits 1.
    ASSERT_EQ(truncate((dir / "6.tmp").c_str(), 0xFFFFFFFF), 0);
    const harness::Captured failed =
        harness::RunProgram({built::Compare, "--runs", "2", dir.path()}, ".");
    // A failed run gives status 1, unlike the status 2 used for refused options.
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("readrace_seq, run 1: exit status 1"), std::string::npos)
        << failed.err;
    EXPECT_NE(failed.err.find("readrace_seq: 6.tmp: not read: the low 32 bits"), std::string::npos)
        << failed.err;
    // No summary is printed once a run has failed.
    EXPECT_EQ(failed.out, "");
}

} // namespace
