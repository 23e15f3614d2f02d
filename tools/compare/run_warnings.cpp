/*
 * Warns on standard error of runs whose measurements may mislead. WarnOfTraffic looks at a
 * program's latest run: it warns when the cache served part of it, and once per program when the
 * file system read through the page cache despite unbuffered reads. WarnOfStorage warns of a cache
 * that served later runs, or otherwise of phases whose totals vary widely.
 */
#include "compare/run_warnings.h"

#include "common/command_line.h"
#include "common/number_text.h"
#include "common/safe_text.h"
#include "common/size_text.h"
#include "compare/options.h"

#include <cstdio>

namespace compare {

void WarnOfTraffic(const std::string& directory, const std::string& fileSystem, int run,
                   const tools::ProgramRuns& program, ProgressLine progress) {
    // Only the latest entry is judged, so it must be called after the run's traffic is appended,
    // with at least one entry.
    const tools::RunTraffic& traffic = program.traffic.back();
    const std::string subject = program.name + ", run " + std::to_string(run);
    if (traffic.partlyCached) {
        // Ends the progress line first, so the warning starts on a line of its own.
        if (progress == ProgressLine::Shown) {
            fprintf(stderr, "\n");
        }
        tools::Complain(Program, "warning: " + subject,
                        tools::Format("storage read %.2fx the ten files' bytes from an evicted "
                                      "start, so the cache served part of the run",
                                      traffic.readRatio));
    }
    // Counts every run so far, this one included, judged as not honouring unbuffered reads.
    int ignored = 0;
    for (const tools::RunTraffic& t : program.traffic) {
        ignored += t.bypassJudged && !t.bypassHonoured ? 1 : 0;
    }
    // Said only when this run is the first such one: a second makes ignored 2, so each program is
    // warned once.
    if (ignored == 1 && traffic.bypassJudged && !traffic.bypassHonoured) {
        if (progress == ProgressLine::Shown) {
            fprintf(stderr, "\n");
        }
        // An empty file-system name falls back to a generic wording.
        const std::string system = fileSystem.empty() ? "the file system" : fileSystem;
        tools::Complain(
            Program, "warning: " + subject,
            tools::Format("%s at %s read %s's files through the page cache (%llu of their %llu "
                          "pages were in it after a run from an evicted start): it does not "
                          "honour unbuffered reads, so the serial phase reads what the parallel "
                          "phase cached",
                          system.c_str(), directory.c_str(), program.name.c_str(),
                          traffic.after.cached, traffic.after.pages));
    }
}

void WarnOfStorage(const tools::Comparison& comparison) {
    // A cache that served the later runs makes the first stand apart: its spread is that
    // cache's doing, not a busy machine's.
    if (comparison.storageKept.found) {
        tools::Complain(Program, "warning: " + comparison.directory,
                        tools::StorageKeptText(comparison.storageKept, comparison.deviceCache));
        // The variation checks are skipped when that cache was found.
        return;
    }
    for (const tools::ProgramRuns& d : comparison.programs) {
        std::vector<double> parallel, serial;
        for (const tools::RunOutput& run : d.runs) {
            parallel.push_back((double)run.parallelTotal);
            serial.push_back((double)run.serialTotal);
        }
        for (const auto& [phase, totals] :
             {std::pair{"parallel", &parallel}, {"serial", &serial}}) {
            const double variation = tools::CoefficientOfVariation(*totals);
            // Above 0.25 the phase is flagged; a variation of 0.31 is printed as 31%.
            if (variation > 0.25) {
                tools::Complain(
                    Program,
                    "warning: " + d.name + " at " + tools::FormatSize(comparison.fileSize) + ", " +
                        phase + " phase",
                    tools::Format("its totals vary by %.0f%% (coefficient of variation) over %zu "
                                  "runs; the machine may have been busy: try a quieter machine "
                                  "or more runs",
                                  variation * 100, totals->size()));
            }
        }
    }
}

} // namespace compare
