/*
 * Locates the executable of each program that --program asks for and, unless controls are off, its
 * control, filling the ProgramRuns list that the measuring code runs. FindProgramFile searches
 * only --bin when it is given, else this program's directory and then ../src; FindControl searches
 * this program's directory and then --bin. Each control entry is copied into a two-reader run and
 * into a curve run for each reader count above 2. The first executable not found stops the search
 * with Refuse's status, and the entries added before it stay in *found.
 */
#include "compare/find_programs.h"

#include "common/command_line.h"
#include "common/programs.h"
#include "common/self_path.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace compare {

namespace {

// Beside this program (installed, or --bin), else in the build tree's src/.
std::string FindProgramFile(const Options& options, const std::string& name) {
    std::vector<fs::path> places;
    // A given --bin replaces the default places, so a copy beside this program is not picked over
    // the directory it names.
    if (!options.bin.empty()) {
        places.push_back(options.bin);
    } else {
        const fs::path self = tools::SelfDirectory();
        places.push_back(self);
        places.push_back(self / ".." / "src");
    }
    for (const fs::path& place : places) {
        std::error_code error;
        const fs::path candidate = place / (name + tools::ExecutableSuffix());
        if (fs::is_regular_file(candidate, error)) {
            // The first place that holds a regular file wins, and the path is made absolute and
            // normalized, so one found through "../src" keeps no ".." in it.
            return fs::absolute(candidate, error).lexically_normal().string();
        }
    }
    return "";
}

// A companion, so beside this program first (installed, or in the build tree), then under --bin.
std::string FindControl(const Options& options, const std::string& name) {
    std::error_code error;
    for (const fs::path& place : {fs::path(tools::SelfDirectory()), fs::path(options.bin)}) {
        const fs::path candidate = place / (name + tools::ExecutableSuffix());
        // An empty --bin is skipped before the check, since an empty place joined with the name
        // would look in the current directory.
        if (!place.empty() && fs::is_regular_file(candidate, error)) {
            return fs::absolute(candidate, error).lexically_normal().string();
        }
    }
    return "";
}

} // namespace

int FindPrograms(const Options& options, std::vector<tools::ProgramRuns>* found) {
    for (const tools::ProgramFacts& program : tools::Programs) {
        // "both" takes every entry of Programs; any other value takes only the entry whose key
        // matches it.
        if (options.program != "both" && options.program != program.key) {
            continue;
        }
        const std::string name = program.name;
        const std::string path = FindProgramFile(options, name);
        if (path.empty()) {
            return tools::Refuse(Program, "cannot find " + name + tools::ExecutableSuffix() +
                                              " beside this program or in the build tree; name "
                                              "its directory with --bin");
        }
        // The program's entry is added before its control is sought, so a missing control returns
        // with this entry already in *found.
        found->emplace_back();
        found->back().name = name;
        found->back().path = path;
        if (options.control) {
            const std::string control = program.control;
            const std::string controlPath = FindControl(options, control);
            if (controlPath.empty()) {
                return tools::Refuse(Program, "cannot find " + control + tools::ExecutableSuffix() +
                                                  " beside this program or under --bin: it runs "
                                                  "beside " +
                                                  name +
                                                  " to measure how much the phases' order alone "
                                                  "moves the speed-up; --no-control leaves it out");
            }
            found->back().control.emplace_back();
            found->back().control.back().name = control;
            found->back().control.back().path = controlPath;
            found->back().control.back().readers = 1;
            // Two readers' physics, from the control too: the program's own phases cannot be
            // told apart in the device's counters.
            found->back().twoReaders.push_back(found->back().control.back());
            // A copy of the control, so it keeps the control's name and path and differs only in
            // its reader count and arguments.
            found->back().twoReaders.back().readers = 2;
            found->back().twoReaders.back().arguments = {"--readers", "2"};
            // Counts of 1 and 2 are skipped because the control and the two-reader run already
            // cover them; for example, {2, 4, 8} adds curve runs at 4 and 8.
            for (const int count : options.readerCounts) {
                if (count > 2) {
                    // The curve's further counts: the control, whose first phase takes any.
                    found->back().curve.push_back(found->back().control.back());
                    found->back().curve.back().readers = count;
                    found->back().curve.back().arguments = {"--readers", std::to_string(count)};
                }
            }
        }
    }
    return 0;
}

} // namespace compare
