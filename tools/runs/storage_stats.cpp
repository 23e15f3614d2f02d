/*
 * MeasureRun turns one run's counter snapshots and page-cache residency into a RunTraffic,
 * SummarizeStorage folds a program's runs into medians and totals, and JudgeCache reads that
 * summary as the doubt on the serial phase. BypassJudged and BypassHonoured sit between the
 * summary and the verdict.
 */
#include "runs/storage_stats.h"

#include "runs/run_stats.h"

#include <cstdio>

namespace tools {

RunTraffic MeasureRun(const StorageCounters* before, const StorageCounters* after,
                      const Residency& residency, unsigned long long bytesPerPhase, Start start,
                      CacheUse cache) {
    const bool evicted = start == Start::Evicted, buffered = cache == CacheUse::Through;
    RunTraffic traffic;
    traffic.after = residency;
    // Judged only for a program asking to bypass, from an evicted start, with residency known over
    // at least one page; with 100 pages, 30 cached is honoured and 50 is not.
    traffic.bypassJudged = !buffered && evicted && residency.known && residency.pages > 0;
    traffic.bypassHonoured = traffic.bypassJudged &&
                             (double)residency.cached < CachedAfterShare * (double)residency.pages;
    // Both snapshots and a nonzero phase size are needed, else measured stays false; 180 MB read
    // over a 100 MB phase gives 1.8 (two reads), while 85 MB from an evicted start gives 0.85,
    // partly cached.
    if (before != nullptr && after != nullptr && bytesPerPhase > 0) {
        traffic.measured = true;
        traffic.counters = CountersDelta(*before, *after);
        traffic.readRatio = (double)traffic.counters.bytesRead / (double)bytesPerPhase;
        traffic.partlyCached = evicted && traffic.readRatio < PartlyCachedRatio;
    }
    return traffic;
}

double CachedShare(const Residency& residency) {
    return residency.known && residency.pages > 0
               ? (double)residency.cached / (double)residency.pages
               : -1;
}

StorageSummary SummarizeStorage(const std::vector<RunTraffic>& traffic) {
    StorageSummary summary;
    std::vector<double> ratios, cached;
    double bytes = 0, reads = 0, busy = 0, queue = 0;
    for (const RunTraffic& run : traffic) {
        const double share = CachedShare(run.after);
        // CachedShare gives -1 where residency is unknown, so such runs stay out of the cached
        // median.
        if (share >= 0) {
            cached.push_back(share);
        }
        summary.bypassRuns += run.bypassJudged ? 1 : 0;
        summary.bypassIgnoredRuns += run.bypassJudged && !run.bypassHonoured ? 1 : 0;
        // An unmeasured run still counts toward the residency and bypass tallies above.
        if (!run.measured) {
            continue;
        }
        ratios.push_back(run.readRatio);
        bytes += (double)run.counters.bytesRead;
        reads += (double)run.counters.reads;
        busy += run.counters.busyMs;
        queue += run.counters.queueMs;
        summary.partlyCachedRuns += run.partlyCached ? 1 : 0;
    }
    summary.measuredRuns = (int)ratios.size();
    summary.readRatio = MedianOf(ratios);
    summary.requestBytes = reads > 0 ? bytes / reads : 0;
    // The queue time is the count in flight summed over time, so over the busy time it is the
    // mean count while anything was in flight.
    summary.inFlight = busy > 0 ? queue / busy : 0;
    summary.residencyRuns = (int)cached.size();
    summary.cachedAfter = MedianOf(cached);
    return summary;
}

bool BypassJudged(const StorageSummary& storage) {
    return storage.bypassRuns > 0;
}

bool BypassHonoured(const StorageSummary& storage) {
    // Judged by the median share over the runs, not by how many runs ignored the bypass.
    return BypassJudged(storage) && storage.cachedAfter < CachedAfterShare;
}

CacheDoubt JudgeCache(const StorageSummary& storage, Start start, CacheUse cache) {
    const bool buffered = cache == CacheUse::Through;
    if (start == Start::AsFound) {
        return CacheDoubt::None;
    }
    // The order sets precedence: an unhonoured bypass outranks the traffic, which outranks
    // residency. A median ratio of 1.2 gives ServedSerial, and 2.0 gives None.
    const bool readOnce = storage.measuredRuns > 0 && storage.readRatio <= OnceReadRatio;
    const bool readTwice = storage.measuredRuns > 0 && !readOnce;
    if (!buffered && BypassJudged(storage) && !BypassHonoured(storage)) {
        return readTwice ? CacheDoubt::BypassIgnoredReadTwice : CacheDoubt::BypassIgnored;
    }
    if (storage.measuredRuns > 0) {
        return readOnce ? CacheDoubt::ServedSerial : CacheDoubt::None;
    }
    if (storage.residencyRuns > 0) {
        // Files gone from the cache after the run were not there for the serial phase either.
        return storage.cachedAfter >= CachedAfterShare ? CacheDoubt::CachedAfter : CacheDoubt::None;
    }
    return buffered ? CacheDoubt::UnknownBuffered : CacheDoubt::UnknownUnbuffered;
}

} // namespace tools
