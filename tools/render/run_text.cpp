/*
 * Words the run conditions for the reports. One function tells how the page cache was handled.
 * Another tells what the storage counters showed for a program, and a third gives one curve
 * count's device figures. Each returns a fragment that the report writers embed in their own
 * sentences or lists.
 */
#include "render/run_text.h"

#include "common/number_text.h"
#include "common/size_text.h"
#include "common/storage_traffic.h"
#include "render/curve_text.h"

#include <cstdio>

namespace tools {

std::string EvictionText(const Comparison& comparison) {
    // Without eviction, the device-cache clause never appears.
    if (!comparison.evicted) {
        return "the page cache left as it was (--no-evict)";
    }
    // The storage-cache clause is added only when a device cache size was set, and it gives its
    // size and the total time spent reading it.
    const std::string device =
        comparison.deviceCache == 0
            ? ""
            : Format("; and %s read unbuffered before each run to empty the storage's own cache "
                     "(%.1f s in all)",
                     FormatSize(comparison.deviceCache).c_str(), comparison.deviceCacheSeconds);
    // evictionChecked picks between eviction that was seen to work and eviction that was only
    // asked for.
    return (comparison.evictionChecked
                ? "the ten files evicted from the page cache before each run, and seen to have "
                  "left it"
                : "the ten files' eviction from the page cache asked for before each run; "
                  "whether it took could not be checked here") +
           device;
}

std::string StorageText(const StorageSummary& storage, const std::vector<std::string>& devices,
                        const std::string& unmeasured) {
    char text[256];
    std::string line;
    // Ratio, request size and queue depth are given only when some run was measured. Otherwise the
    // line says why, falling back to "no counters were read".
    if (storage.measuredRuns > 0) {
        snprintf(text, sizeof text, "read %.2fx the files' bytes per run (median of %d)",
                 storage.readRatio, storage.measuredRuns);
        line = text;
        if (!devices.empty()) {
            line += " from " + DeviceNames(devices);
        }
        // The mean request size is rounded to the nearest byte by adding 0.5 before the cast.
        snprintf(text, sizeof text, ", in requests of %s, %.1f in flight while busy",
                 FormatSize((unsigned long long)(storage.requestBytes + 0.5)).c_str(),
                 storage.inFlight);
        line += text;
    } else {
        line = "not measured: " + (unmeasured.empty() ? "no counters were read" : unmeasured);
    }
    // Residency is added on its own, whether or not traffic was measured. A cachedAfter of 0.42,
    // for example, reads "42%".
    if (storage.residencyRuns > 0) {
        snprintf(text, sizeof text, "; %.0f%% of the files' pages in the page cache after a run",
                 storage.cachedAfter * 100);
        line += text;
    }
    return line;
}

std::string PhysicsText(const PhasePhysics& p) {
    // This formats a spread as "median (min-max)", each value scaled first. For example, a busy
    // share of 0.62 with scale 100 reads "62%".
    const auto range = [](const Spread& s, const char* format, double scale) {
        return Format(format, s.median * scale) + " (" + Format(format, s.min * scale) + "-" +
               Format(format, s.max * scale) + ")";
    };
    std::string text =
        ReadersText(p.readers) + ": " + range(p.requestsPerFile, "%.1f", 1) + " requests a file, " +
        FormatSize((unsigned long long)(p.requestBytes.median + 0.5)) + " each, " +
        range(p.inFlight, "%.1f", 1) + " in flight, " + range(p.requestMs, "%.1f", 1) +
        " ms a request (medians of " + std::to_string(p.rounds) + " rounds, ranges in brackets); ";
    // Without busy rounds, the sentence ends here and leaves out the busy share and the
    // in-flight-while-busy figures.
    if (p.busyRounds == 0) {
        return text + "its busy time too short for the counters to resolve";
    }
    return text + "busy " + range(p.busyShare, "%.0f%%", 100) + " of the phase, " +
           range(p.inFlightBusy, "%.1f", 1) + " in flight while busy (" +
           std::to_string(p.busyRounds) + " rounds)";
}

} // namespace tools
