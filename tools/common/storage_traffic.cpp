/*
 * Combines readings of storage: the deltas between two readings of the counters, a list of device
 * names for a sentence, and page-cache residency added up over files.
 */
#include "common/storage_traffic.h"

namespace tools {

StorageCounters CountersDelta(const StorageCounters& before, const StorageCounters& after) {
    // A counter that went backwards was reset (a device re-attached): no delta is known, so 0.
    const auto delta = [](auto a, auto b) { return b >= a ? b - a : decltype(b)(0); };
    // For example, reads going from 100 to 130 gives 30, but from 100 to 90 gives 0 rather than a
    // negative count or an unsigned wrap.
    return {delta(before.bytesRead, after.bytesRead), delta(before.reads, after.reads),
            delta(before.busyMs, after.busyMs), delta(before.queueMs, after.queueMs),
            delta(before.readMs, after.readMs)};
}

std::string DeviceNames(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        // For {"sda", "sdb", "sdc"} the separators are "", ", " and " and ", giving "sda, sdb and
        // sdc"; one name stands alone.
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

Residency CachedPagesOf(const std::vector<std::string>& paths) {
    Residency all;
    // Known starts true, so no paths give known with 0 of 0 pages; one unknown file makes it
    // false, though the counts still add.
    all.known = true;
    for (const std::string& path : paths) {
        const Residency one = CachedPages(path);
        all.known = all.known && one.known;
        all.cached += one.cached;
        all.pages += one.pages;
    }
    return all;
}

} // namespace tools
