// The controls (tools/control): one reader's run of a list of the ten files, whose lines parse
// as a run of that many readers.
#include "built.h"
#include "harness.h"
#include "common/phase_counters.h"
#include "runs/run_output.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Control, PrintsTheProgramsLinesForEachCountOfReaders) {
    harness::ScratchDir dir;
    harness::MakeTenFiles(dir.path(), 4096);
    for (const int readers : {1, 2, 3, 4, 10}) {
        const harness::Captured run = harness::RunProgram(
            {built::ControlSeq, "--readers", std::to_string(readers)}, dir.path());
        ASSERT_EQ(run.status, 0) << readers << ": " << run.err;
        tools::RunOutput output;
        EXPECT_EQ(tools::ParseRunOutput(run.out, &output, readers), "") << run.out;
    }
}

// --counters hands over what the device did in each phase, and leaves the lines as they were.
TEST(Control, HandsOverEachPhasesCountersBesideItsLines) {
    harness::ScratchDir dir;
    harness::MakeTenFiles(dir.path(), 4096);
    const harness::Captured run =
        harness::RunProgram({built::ControlSeq, "--counters", dir / "phases.json"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    tools::RunOutput output;
    EXPECT_EQ(tools::ParseRunOutput(run.out, &output, 1), "") << run.out;
    tools::PhaseCounters phases;
    const std::string text = harness::ReadText(dir / "phases.json");
    EXPECT_EQ(tools::ParsePhaseCounters(text, &phases), "") << text;
    // Under a scratch folder on a block device its counters answer; elsewhere it says why not.
    EXPECT_NE(phases.measured, !phases.unmeasured.empty()) << text;
}

} // namespace
