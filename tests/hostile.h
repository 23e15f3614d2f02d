// The companions against careless and hostile use: each case lays out a scratch directory, runs
// one command there, and checks its status, its message, and that nothing it did not make was
// touched. The cases are rows of tables, a table per kind of use (hostile_*_test.cpp); add a row
// per case. The fuzzers cover the parsers field by field.
#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace hostile {

struct HostileCase {
    const char* title;
    std::function<void(const std::string& dir)> setUp; // may be empty
    // "{dir}" becomes the scratch directory; "{compare}", "{prepare}", "{bench}" and "{bin}" the
    // built programs and the deliverables' directory.
    std::vector<std::string> command;
    int status;
    std::string message; // standard error must hold it; "" for a standard error left empty
    // Entries of the scratch directory that must be as they were; "*" for all of them.
    std::vector<std::string> untouched = {"*"};
    std::function<void(const std::string& dir)> check = {}; // further checks after the run
    // A signal sent once the stand-in deliverable has started (it writes bin/started).
    int signal = 0;
    std::string stdoutPath = ""; // standard output goes there, such as /dev/full
};

// A failing case is named by its title, not dumped as bytes.
void PrintTo(const HostileCase& c, std::ostream* out);

// One case a test, so that a case can be picked with --gtest_filter and cases run side by side.
class Hostile : public testing::TestWithParam<HostileCase> {};

// The row's number and its title in the letters a test's name may hold.
std::string CaseName(const testing::TestParamInfo<HostileCase>& info);

} // namespace hostile
