// The storage figures (tools/runs): what the counters and the page cache say of a run, the
// caveat and the line they become, and storage that kept what it served, found from the times.
#include "render/run_text.h"
#include "render/verdict_text.h"
#include "runs/comparison.h"
#include "runs/storage_kept.h"
#include "runs/storage_stats.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const tools::StorageCounters Start{1000, 10, 5, 5};

// What the counters and the cache say becomes the caveat, the judged bypass and the storage
// line: 10 MB a phase.
struct CacheCase {
    const char* what;
    unsigned long long bytes; // read during each run; 0 for no counters
    int cachedPages;          // of 100 after each run; -1 where unknown
    tools::Start start;
    tools::CacheUse cache;
    const char* caveat;
    const char* line;
    int bypass; // -1 not judged, 0 ignored, 1 honoured
};

using enum tools::Start;
using enum tools::CacheUse;

const CacheCase CacheCases[] = {
    {"read once", 10000000, 100, Evicted, Through,
     "; but its serial phase read what the parallel phase had cached",
     "read 1.00x the files' bytes per run (median of 2) from loop0 and loop1, in requests of "
     "488.3 KiB, 1.5 in flight while busy; 100% of the files' pages in the page cache after "
     "a run",
     -1},
    {"read twice", 20000000, 0, Evicted, Bypass, "",
     "read 2.00x the files' bytes per run (median of 2) from loop0 and loop1, in requests of "
     "976.6 KiB, 1.5 in flight while busy; 0% of the files' pages in the page cache after a "
     "run",
     1},
    {"nothing cached, unmeasured", 0, 0, Evicted, Through, "",
     "not measured: no device; 0% of the files' pages in the page cache after a run", -1},
    {"cached, unmeasured", 0, 100, Evicted, Through,
     "; but its serial phase read what the parallel phase had cached (the files were in the "
     "page cache after its runs; storage traffic not measured)",
     "not measured: no device; 100% of the files' pages in the page cache after a run", -1},
    {"unbuffered but cached, read once", 10000000, 100, Evicted, Bypass,
     "; but this file system read readrace_nobuf's files through the page cache; its serial "
     "phase read what the parallel phase had cached",
     "read 1.00x the files' bytes per run (median of 2) from loop0 and loop1, in requests of "
     "488.3 KiB, 1.5 in flight while busy; 100% of the files' pages in the page cache after "
     "a run",
     0},
    {"unbuffered but cached, unmeasured", 0, 60, Evicted, Bypass,
     "; but this file system read readrace_nobuf's files through the page cache; its serial "
     "phase read what the parallel phase had cached",
     "not measured: no device; 60% of the files' pages in the page cache after a run", 0},
    {"unbuffered but cached, read twice", 20000000, 100, Evicted, Bypass,
     "; but this file system left readrace_nobuf's files in the page cache, though storage "
     "traffic shows both phases reading them from storage",
     "read 2.00x the files' bytes per run (median of 2) from loop0 and loop1, in requests of "
     "976.6 KiB, 1.5 in flight while busy; 100% of the files' pages in the page cache after "
     "a run",
     0},
    {"nothing known, buffered", 0, -1, Evicted, Through,
     "; but the cache may have served its serial phase (buffered reads; storage traffic "
     "and the cache's contents not measured)",
     "not measured: no device", -1},
    {"nothing known, unbuffered", 0, -1, Evicted, Bypass,
     "; but the cache may have served its serial phase (unbuffered reads, which this system "
     "may still cache; storage traffic and the cache's contents not measured)",
     "not measured: no device", -1},
    {"a warm start on purpose", 0, 100, AsFound, Bypass, "",
     "not measured: no device; 100% of the files' pages in the page cache after a run", -1},
};

TEST(StorageStats, TheCacheCaveatFollowsTheMeasurement) {
    for (const auto& c : CacheCases) {
        SCOPED_TRACE(c.what);
        std::vector<tools::RunTraffic> traffic;
        for (int run = 0; run < 2; ++run) {
            tools::StorageCounters end = Start;
            end.bytesRead += c.bytes;
            end.reads += 20;
            end.busyMs += 10;
            end.queueMs += 15;
            const tools::Residency after{c.cachedPages >= 0,
                                         (unsigned long long)std::max(c.cachedPages, 0), 100};
            traffic.push_back(tools::MeasureRun(c.bytes > 0 ? &Start : nullptr, &end, after,
                                                10000000, c.start, c.cache));
        }
        const tools::StorageSummary summary = tools::SummarizeStorage(traffic);
        EXPECT_EQ(tools::CacheCaveat(tools::JudgeCache(summary, c.start, c.cache)), c.caveat);
        const std::vector<std::string> devices = {"loop0", "loop1"};
        EXPECT_EQ(tools::StorageText(summary, devices, "no device"), c.line);
        EXPECT_EQ(tools::BypassJudged(summary) ? (int)tools::BypassHonoured(summary) : -1,
                  c.bypass);
    }
}

// Under 0.9x the files' bytes from an evicted start, the cache served part of the run.
TEST(StorageStats, ARunReadingTooFewBytesWasPartlyCached) {
    const tools::StorageCounters less{1000 + 8000000, 20, 10, 10};
    EXPECT_TRUE(tools::MeasureRun(&Start, &less, {}, 10000000, Evicted, Through).partlyCached);
    EXPECT_FALSE(tools::MeasureRun(&Start, &less, {}, 10000000, AsFound, Through).partlyCached);
}

// A counter that went backwards (a device re-attached) gives no delta, never a huge one.
TEST(StorageStats, ACounterGoneBackwardsGivesNoDelta) {
    const tools::StorageCounters less{1000 + 8000000, 20, 10, 10};
    EXPECT_EQ(tools::CountersDelta(less, Start).bytesRead, 0u);
}

// Storage that kept what it served, from the times alone: a first run that stood apart, or an
// unbuffered control whose serial phase read a cache; never what a hiccup of a few ms can do.
TEST(StorageKept, FoundFromTheTimesAndOnlyThere) {
    const double ms = 1e6; // ticks at 1 GHz
    const struct {
        const char* what;
        double first, rest;                 // the first program's run totals, in ms
        double controlFirst, controlSerial; // its unbuffered control's phases, in ms
        bool found;
    } cases[] = {
        {"nothing kept", 100, 100, 50, 50, false},
        {"a first run 10x the rest", 1000, 100, 50, 50, true},
        {"a first run 2.5x the rest", 250, 100, 50, 50, false},
        {"tiny files: 10x, but 4.5 ms", 5, 0.5, 50, 50, false},
        {"a control's serial phase at a tenth", 100, 100, 50, 5, true},
        {"a control's serial phase at half", 100, 100, 50, 25, false},
        {"a control at a tenth, but 4.5 ms", 100, 100, 5, 0.5, false},
    };
    for (const auto& c : cases) {
        tools::Comparison comparison;
        comparison.programs.emplace_back();
        tools::ProgramRuns& d = comparison.programs.back();
        d.name = "readrace_nobuf";
        d.control.emplace_back();
        d.control.back().name = "readrace_control_nobuf";
        for (int r = 0; r < 8; ++r) {
            const double total = r == 0 ? c.first : c.rest;
            d.runs.push_back({{}, {}, (long long)(total / 2 * ms), (long long)(total / 2 * ms)});
            // A little spread, so that the control's interval is not a point.
            d.control.back().runs.push_back({{},
                                             {},
                                             (long long)((c.controlFirst + r * 0.01) * ms),
                                             (long long)(c.controlSerial * ms)});
        }
        tools::ConcludeComparison(&comparison, {1e9, 300, true}, tools::FixedPlan());
        EXPECT_EQ(comparison.storageKept.found, c.found) << c.what;
        EXPECT_EQ(d.storageKept.empty(), !c.found) << c.what;
    }
}

} // namespace
