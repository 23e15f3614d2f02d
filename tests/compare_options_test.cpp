// readrace_compare's options (tools/compare/options): what it cannot run or read is refused
// with status 2 and named, before any run.
#include "built.h"
#include "harness.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(Compare, RefusesWhatItCannotRunOrRead) {
    harness::ScratchDir dir;
    harness::MakeTenFiles(dir.path(), 4096);
    // This is valid JSON but not a report, so --merge names the first member it lacks.
    std::ofstream(dir / "other.json") << "{\"deliverables\": []}";
    // The empty folder has neither the ten files nor the programs.
    harness::ScratchDir empty;
    struct {
        const char* title;
        std::vector<std::string> arguments;
        int status;
        std::string message;
    } const cases[] = {
        {"no files", {empty.path()}, 2, "0.tmp"},
        {"no such program directory",
         {"--bin", empty.path(), dir.path()},
         2,
         "cannot find readrace_seq"},
        {"bad --runs", {"--runs", "0", dir.path()}, 2, "--runs"},
        {"bad --runs=", {"--runs=some", dir.path()}, 2, "--runs: takes auto or"},
        {"bad --program", {"--program", "all", dir.path()}, 2, "--program"},
        {"bad --deliverable, its earlier name",
         {"--deliverable", "all", dir.path()},
         2,
         "--program"},
        {"unknown option",
         {"--rnus", "2", dir.path()},
         2,
         "unknown option --rnus; did you mean --runs?"},
        {"a merge of something else", {"--merge", dir / "0.tmp"}, 2, "0.tmp: not a report"},
        {"a merge of other JSON", {"--merge", dir / "other.json"}, 2, "/machine is missing"},
        {"a sweep of a bad size", {"--sizes", "4KiB,5GiB", empty.path()}, 2, "'5GiB'"},
        {"a count of readers past ten", {"--readers", "1-11", dir.path()}, 2, "'1-11'"},
        {"a curve per size", {"--readers", "4", "--sizes", "4KiB", dir.path()}, 2, "a curve per"},
        {"a curve without its base", {"--readers", "4", "--no-control", dir.path()}, 2, "base"},
        {"a curve's counts, said as taken before the files are looked for",
         {"--readers", "4,2", empty.path()},
         2,
         "compare: --readers: 4,2 taken as 1,2,4: counts run in rising order, each once, and one "
         "reader (the curve's base) and two (the programs' own) are always measured\n"},
    };
    // Every case has status 2. The last case is still refused for the empty folder, but it first
    // prints how it reorders the readers, because counts are parsed before the files are looked
    // for.
    for (const auto& c : cases) {
        // Each case runs the built readrace_compare with its own arguments appended.
        std::vector<std::string> command = {built::Compare};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const harness::Captured run = harness::RunProgram(command, ".");
        EXPECT_EQ(run.status, c.status) << c.title << ": " << run.err;
        // Only a substring of stderr is checked, so the rest of the wording can change.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.title << ": " << run.err;
    }
}

} // namespace
