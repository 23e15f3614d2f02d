/*
 * Runs the comparison once per file size, each on freshly written files. RunSweep checks that the
 * first path has room, locks it, and makes a new, uniquely named sweep folder inside it.
 * SweepInFolder then goes through the sizes in order: it writes the ten files into a subfolder for
 * that size, compares the programs on them, appends the result, and removes the subfolder unless
 * it is kept. The first failing size ends the sweep. The lock is held until the sweep folder has
 * been either removed or reported as kept.
 */
#include "compare/measure.h"

#include "common/command_line.h"
#include "common/safe_text.h"
#include "common/size_text.h"
#include "common/dir_lock.h"
#include "common/file_ops.h"
#include "prepare/prepare_files.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace compare {

namespace {

// The sweep, in a fresh folder of its own inside DIR, so that nothing that was there is touched:
// each size's files in a folder of it, compared, then removed unless kept.
int SweepInFolder(const Options& options, const std::vector<tools::ProgramRuns>& found,
                  const tools::TickCalibration& clock, const std::vector<unsigned long long>& sizes,
                  const fs::path& sweepFolder, std::vector<tools::Comparison>* sweep) {
    std::error_code error;
    for (const unsigned long long size : sizes) {
        // For a size of 4194304 the subfolder is readrace-4194304B, so each size's files stay
        // apart.
        const fs::path folder = sweepFolder / ("readrace-" + std::to_string(size) + "B");
        const tools::PrepareWatch watch = {
            [](const tools::Problem& warning) { tools::SayProblem(Program, warning); }, {}};
        const tools::Problem prepared =
            tools::PrepareFiles(folder.string(), size, 0, tools::Existing::Replace, watch);
        tools::SayProblem(Program, prepared);
        int status = tools::ExitStatus(prepared);
        tools::Comparison comparison;
        if (status == 0) {
            // A sweep's folders share one device: why it is not measured is said once.
            status = RunComparison(options, found, folder.string(), clock, &comparison,
                                   sweep->empty() ? Unmeasured::Say : Unmeasured::Unsaid);
        }
        // A status above 128 is an interruption, so its folder is removed even when files are
        // kept.
        if (!options.keep || status > 128) {
            fs::remove_all(folder, error);
        }
        // Comparisons already in *sweep stay there; only this size and the ones after it are lost.
        if (status != 0) {
            if (status > 128) {
                tools::Complain(Program, "", "interrupted: removed " + folder.string());
            }
            return status;
        }
        // Pushed only after a successful comparison, so *sweep holds one result per completed
        // size, in the order of sizes.
        sweep->push_back(comparison);
    }
    return 0;
}

} // namespace

int RunSweep(const Options& options, const std::vector<tools::ProgramRuns>& found,
             const tools::TickCalibration& clock, std::vector<tools::Comparison>* sweep) {
    const std::vector<unsigned long long>& sizes = options.sweepSizes;
    const fs::path scratch = options.paths[0];
    std::error_code error;
    // A failure here is not checked on its own; fs::space below reports it for scratch.
    fs::create_directories(scratch, error);
    // Room for the largest size's files and one being written, or for every size when kept.
    unsigned long long needed = (tools::FileCount + 1ull) * sizes.back();
    if (options.keep) {
        needed = sizes.back();
        for (const unsigned long long size : sizes) {
            needed += tools::FileCount * size;
        }
    }
    const fs::space_info space = fs::space(scratch, error);
    if (error) {
        return tools::Refuse(Program, scratch.string() + ": " + error.message());
    }
    if (space.available < needed) {
        return tools::Refuse(Program, scratch.string() + ": too little free space for the sweep: " +
                                          tools::FormatSize(needed) + " needed, " +
                                          tools::FormatSize(space.available) + " available");
    }
    tools::DirectoryLock lock;
    // A warning is said and the sweep goes on; only a stopping problem returns.
    const tools::Problem locked = tools::LockForRun(scratch.string(), &lock);
    tools::SayProblem(Program, locked);
    if (tools::Stops(locked)) {
        return tools::ExitStatus(locked);
    }
    std::string sweepFolder;
    const std::string unmade =
        tools::MakeFreshDirectory((scratch / "readrace-sweep-").string(), &sweepFolder);
    if (!unmade.empty()) {
        // No other step on this path releases the lock.
        tools::UnlockDirectory(&lock);
        return tools::Refuse(Program, (scratch / "readrace-sweep-XXXXXX").string() +
                                          ": cannot make the sweep's folder: " + unmade);
    }
    const int status = SweepInFolder(options, found, clock, sizes, sweepFolder, sweep);
    // If the folder cannot be read, is_empty reports false and the folder is removed; a kept
    // folder that holds nothing is removed too.
    if (options.keep && !fs::is_empty(sweepFolder, error)) {
        tools::Complain(Program, "", "kept the files in " + sweepFolder);
    } else {
        fs::remove_all(sweepFolder, error);
    }
    // Released only after the sweep folder is settled, so no other run touches scratch while it is
    // in use.
    tools::UnlockDirectory(&lock);
    return status;
}

} // namespace compare
