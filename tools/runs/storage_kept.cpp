#include "runs/storage_kept.h"

#include "common/number_text.h"
#include "common/size_text.h"
#include "runs/comparison.h"

namespace tools {

namespace {

double RunTotal(const RunOutput& run) {
    return (double)run.parallelTotal + (double)run.serialTotal;
}

// Where the cache was seen: the first run's figure first, since it is what moves the verdict
// most, else the control's.
std::string Measurement(const StorageKept& kept) {
    if (kept.firstRunRatio > 0) {
        return Format("the first run took %.1fx the median of the rest", kept.firstRunRatio);
    }
    return Format("%s read the same files %.2fx as fast in its serial phase as in its first, "
                  "bypassing the page cache",
                  kept.control.c_str(), 1 / kept.controlSpeedup);
}

} // namespace

StorageKept FindStorageKept(const Comparison& comparison, double ticksPerSecond) {
    const double savedTicks = KeptSavedMs / 1000 * ticksPerSecond;
    StorageKept kept;
    if (comparison.programs.empty()) {
        return kept;
    }
    // Only an evicted start makes the first run cold at the page cache; later runs start just as
    // cold there, so what sets the first apart lies below it.
    const ProgramRuns& first = comparison.programs.front();
    if (comparison.evicted && first.runs.size() >= 3) {
        std::vector<double> rest;
        for (size_t r = 1; r < first.runs.size(); ++r) {
            rest.push_back(RunTotal(first.runs[r]));
        }
        const double ratio = RunTotal(first.runs.front()) / MedianOf(rest);
        if (ratio >= KeptFirstRunRatio &&
            RunTotal(first.runs.front()) - MedianOf(rest) >= savedTicks) {
            kept.firstRunProgram = first.name;
            kept.firstRunRatio = ratio;
        }
    }
    for (const ProgramRuns& d : comparison.programs) {
        // A control through the page cache reads its own serial phase from it: that bias is the
        // page cache's, measured elsewhere.
        if (d.control.empty() || ReadsThroughCache(d.control.front().name) ||
            d.cacheDoubt == CacheDoubt::BypassIgnored ||
            d.cacheDoubt == CacheDoubt::BypassIgnoredReadTwice) {
            continue;
        }
        const ProgramRuns& control = d.control.front();
        const SpeedupEstimate& bias = control.speedup;
        std::vector<double> saved;
        for (const RunOutput& run : control.runs) {
            saved.push_back((double)run.parallelTotal - (double)run.serialTotal);
        }
        if (HasInterval(bias) && bias.high < 1 / KeptFirstRunRatio &&
            MedianOf(saved) >= savedTicks && kept.control.empty()) {
            kept.control = control.name;
            kept.controlSpeedup = bias.median;
        }
    }
    kept.found = kept.firstRunRatio > 0 || !kept.control.empty();
    return kept;
}

std::string StorageKeptText(const StorageKept& kept, unsigned long long deviceCache) {
    if (!kept.found) {
        return "";
    }
    std::string text =
        Measurement(kept) +
        ": the storage under the page cache kept what it served (a disk's buffer, a RAID "
        "controller's or a virtual machine host's cache), so ";
    if (kept.firstRunRatio > 0) {
        text += "these runs measure that cache, not the disk; ";
        text += deviceCache > 0
                    ? "the " + FormatSize(deviceCache) +
                          " read before every run did not empty it: make the files again with a "
                          "larger readrace_prepare --device-cache"
                    : "readrace_prepare --device-cache SIZE, SIZE at least that cache's, makes "
                      "every run start cold at the device";
        return text;
    }
    return text + "each run's serial phase read that cache: act on the order-free answer, which "
                  "compares the cold first phases alone";
}

std::string StorageKeptCaveat(const StorageKept& kept) {
    return kept.found
               ? "but the storage under the page cache kept what it served: " + Measurement(kept)
               : "";
}

} // namespace tools
