/*
 * Runs one row of a hostile-use table as its own test. The row's setUp lays out a scratch
 * directory and its entries are snapshot. The row's command then runs there, either to its end or,
 * for a row with a signal, until the deliverable script has started and been sent that signal.
 * Status, standard error and the entries afterwards are held to the row. Expand gives the command
 * words and the expected message the same paths, and CaseName and PrintTo name each row by its
 * title.
 */
#include "hostile.h"
#include "built.h"
#include "harness.h"

#include <cctype>
#include <map>

namespace hostile {

namespace {

// Replaces each occurrence of each placeholder in turn, searching again from the start after each
// replacement; "{dir}/x.svg" with dir /tmp/s becomes "/tmp/s/x.svg".
std::string Expand(std::string text, const std::string& dir) {
    const std::pair<std::string, std::string> names[] = {{"{dir}", dir},
                                                         {"{compare}", built::Compare},
                                                         {"{prepare}", built::Prepare},
                                                         {"{bench}", built::Bench},
                                                         {"{control}", built::ControlSeq},
                                                         {"{bin}", built::Bin}};
    for (const auto& [name, value] : names) {
        for (size_t at; (at = text.find(name)) != std::string::npos;) {
            text.replace(at, name.size(), value);
        }
    }
    return text;
}

void RunCase(const HostileCase& c) {
    SCOPED_TRACE(c.title);
    harness::ScratchDir dir;
    if (c.setUp) {
        c.setUp(dir.path());
    }
    const std::map<std::string, std::string> before = harness::Snapshot(dir.path());
    std::vector<std::string> command;
    for (const std::string& word : c.command) {
        command.push_back(Expand(word, dir.path()));
    }
    harness::Captured run;
    if (c.signal == 0) {
        harness::RunOptions options;
        options.stdoutPath = c.stdoutPath;
        run = harness::RunProgram(command, dir.path(), options);
    } else {
        // The capture files go into a directory of their own so that they stay out of the case
        // directory's snapshots.
        harness::ScratchDir capture;
        const int pid = harness::StartProgram(command, dir.path(), capture / "out");
        // A failed wait is recorded, but the signal is still sent and the status still checked.
        EXPECT_TRUE(harness::WaitForText(dir / "bin/started", "started", 60));
        run.status = harness::StopProgram(pid, c.signal);
        run.err = harness::ReadText(capture / "out.err");
    }
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.message.empty()) {
        EXPECT_EQ(run.err, "") << "a row with no message expects none";
    } else {
        // The message is a substring to find, expanded so that its paths name this scratch
        // directory.
        EXPECT_NE(run.err.find(Expand(c.message, dir.path())), std::string::npos) << run.err;
    }
    EXPECT_EQ(run.err.find('\033'), std::string::npos) << "a raw escape reached the terminal";
    const std::map<std::string, std::string> after = harness::Snapshot(dir.path());
    for (const std::string& name : c.untouched) {
        if (name == "*") {
            EXPECT_EQ(after, before);
        } else {
            // An entry gone after the run compares as "", which differs from any entry that was
            // there.
            EXPECT_EQ(after.count(name) ? after.at(name) : "", before.at(name)) << name;
        }
    }
    if (c.check) {
        c.check(dir.path());
    }
}

} // namespace

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.title;
}

TEST_P(Hostile, NamesTheFaultAndTouchesNothingElse) {
    RunCase(GetParam());
}

std::string CaseName(const testing::TestParamInfo<HostileCase>& info) {
    std::string name = "case" + std::to_string(info.index) + "_";
    for (const char* c = info.param.title; *c != '\0'; ++c) {
        name += std::isalnum((unsigned char)*c) ? *c : '_';
    }
    return name;
}

} // namespace hostile
