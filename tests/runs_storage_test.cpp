// The storage figures (tools/runs): what the counters and the page cache say of a run, the
// caveat and the line they become, and storage that kept what it served, found from the times.
#include "render/run_text.h"
#include "render/verdict_text.h"
#include "runs/comparison.h"
#include "runs/device_physics.h"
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

// A count's figures as medians over five rounds.
tools::PhasePhysics Physics(int readers, double inFlight, double ms) {
    tools::PhasePhysics p;
    p.readers = readers;
    p.rounds = 5;
    p.inFlight.median = inFlight;
    p.requestMs.median = ms;
    return p;
}

// What the device did with two readers against one becomes the reason's kind and sentence.
TEST(DevicePhysics, TheReasonFollowsTheCounters) {
    const struct {
        const char* what;
        double f1, ms1, f2, ms2; // in flight, ms a request
        const char* kind;
        const char* said;
    } cases[] = {
        {"two lanes", 1, 5, 2, 5.1, "at_once", "each taking about as long (5.1 ms"},
        {"a seeking lane", 1, 2.8, 1.9, 15.4, "one_at_a_time_with_moves",
         "served one at a time, and moved between the files"},
        {"one lane", 1, 5, 2, 10, "one_at_a_time", "device served one at a time"},
        {"large reads: two in flight already", 2, 2, 3.6, 3.6, "one_at_a_time",
         "no more at once than for one reader"},
        {"partly at once", 1, 5, 2, 7, "partly_at_once", "1.4x the requests a second"},
        {"idle less, not more at once", 0.6, 0.6, 1, 0.65, "busier", "left idle less"},
        {"more in flight, each as much longer", 0.6, 2, 1, 3.4, "one_at_a_time",
         "served one at a time"},
        {"no more in flight", 1, 5, 1.1, 5, "few_in_flight", "(1.1 against 1.0)"},
        {"idle", 0.3, 1, 0.35, 1, "idle", "(0.30 requests in flight on average"},
    };
    for (const auto& c : cases) {
        const tools::DeviceReason reason =
            tools::ReasonOf(Physics(1, c.f1, c.ms1), Physics(2, c.f2, c.ms2));
        const std::string sentence = tools::ReasonSentence(reason);
        EXPECT_EQ(tools::ReasonKindName(reason.kind), std::string(c.kind)) << c.what;
        EXPECT_NE(sentence.find(c.said), std::string::npos) << c.what << ": " << sentence;
    }
    // A count whose rounds were all too quick for the counters, or not measured at all.
    tools::PhasePhysics quick = Physics(2, 2, 0.1), none = quick;
    quick.rounds = none.rounds = 0;
    quick.quickRounds = 5;
    EXPECT_EQ(tools::ReasonOf(Physics(1, 1, 5), quick).kind, tools::ReasonKind::TooQuick);
    EXPECT_EQ(tools::ReasonOf(Physics(1, 1, 5), none).kind, tools::ReasonKind::None);
}

// The parallelism: requests in flight times one request's time alone over its time at the count,
// named at the fewest readers within 85% of the most.
TEST(DevicePhysics, ParallelismIsWhereServedAtOnceStopsRising) {
    const std::vector<tools::PhasePhysics> fiveLanes = {
        Physics(1, 1, 10), Physics(2, 2, 10.2), Physics(5, 5.1, 10.2), Physics(10, 7.5, 15.1)};
    const tools::DeviceParallelism five = tools::ParallelismOf(fiveLanes);
    EXPECT_EQ(five.readers, 5);
    EXPECT_NEAR(five.requests, 5.0, 0.01);
    EXPECT_EQ(tools::ParallelismSentence(five, fiveLanes),
              "the device served about 5.0 requests at once (at 5 readers: 5.1 in flight, 10.2 ms "
              "a request against 10.0 ms with one)");
    const tools::DeviceParallelism one =
        tools::ParallelismOf({Physics(1, 1, 5), Physics(2, 2, 10), Physics(5, 5, 25)});
    EXPECT_EQ(one.readers, 2);
    EXPECT_NEAR(one.requests, 1.0, 0.01);
    EXPECT_EQ(tools::ParallelismOf({Physics(1, 1, 5)}).readers, 0);
}

// A count's rounds stand together where most reached what the counters resolve, quick ones
// included; where most did not, the count was too quick. Unmeasured rounds never count.
TEST(DevicePhysics, ACountIsMeasuredWhereMostOfItsRoundsAreResolved) {
    std::vector<tools::RunOutput> runs(4);
    std::vector<tools::RunTraffic> traffic(4);
    for (size_t i = 0; i < 4; ++i) {
        runs[i].parallelTotal = 50000000; // 50 ms at 1 GHz
        traffic[i].phases.measured = i < 3;
        traffic[i].phases.first = {655360, 10, 50, 0, i == 2 ? 2.0 : 50.0};
    }
    tools::PhasePhysics p = tools::MeasurePhysics(1, runs, traffic, 1e9);
    EXPECT_EQ(p.rounds, 3);
    EXPECT_DOUBLE_EQ(p.requestsPerFile.median, 1);
    EXPECT_DOUBLE_EQ(p.requestBytes.median, 65536);
    EXPECT_DOUBLE_EQ(p.inFlight.median, 1);
    EXPECT_DOUBLE_EQ(p.inFlight.min, 0.04);
    EXPECT_DOUBLE_EQ(p.requestMs.median, 5);
    EXPECT_EQ(p.busyRounds, 3);
    EXPECT_DOUBLE_EQ(p.busyShare.median, 1);
    traffic[1].phases.first.readMs = 2;
    p = tools::MeasurePhysics(1, runs, traffic, 1e9);
    EXPECT_EQ(p.rounds, 0);
    EXPECT_EQ(p.quickRounds, 3);
}

// What a control hands over is read as untrusted: counts or a reason, else what is wrong.
TEST(DevicePhysics, PhaseCountersAreReadAsUntrusted) {
    const std::string phase = R"({"reads": 10, "bytes_read": 655360, "read_ms": 5, "busy_ms": 5})";
    const struct {
        std::string text, problem;
        bool measured;
    } cases[] = {
        {"{\"first_phase\": " + phase + ", \"serial_phase\": " + phase + "}", "", true},
        {R"({"unmeasured": "no block device"})", "", false},
        {"[]", "not a JSON object", false},
        {"{\"first_phase\": " + phase + "}", "no object serial_phase", false},
        {R"({"first_phase": {"reads": -1, "bytes_read": 0, "read_ms": 0, "busy_ms": 0}})",
         "first_phase.reads is not a count", false},
        {R"({"first_phase": {"reads": 1, "bytes_read": 1e300, "read_ms": 0, "busy_ms": 0}})",
         "first_phase.bytes_read is not a count", false},
        {R"({"first_phase": {"reads": 1, "bytes_read": 1, "read_ms": "5", "busy_ms": 0}})",
         "first_phase.read_ms is not a count", false},
    };
    for (const auto& c : cases) {
        tools::PhaseCounters phases;
        EXPECT_EQ(tools::ParsePhaseCounters(c.text, &phases), c.problem) << c.text;
        EXPECT_EQ(phases.measured, c.measured) << c.text;
    }
}

} // namespace
