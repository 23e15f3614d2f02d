/*
 * Turns the storage counters read around each round's first phase into one count's figures, then
 * compares the one-reader and two-reader figures to name why two readers were faster or not.
 * MeasurePhysics runs once for each reader count. ReasonOf takes its results for one and two
 * readers, and ReasonKindName, ReasonSentence and ReasonPhrase render the kind it picks.
 * ServedAtOnce and ParallelismOf read the results across all counts, with the one-reader count
 * first, and ParallelismSentence quotes the count that ParallelismOf chose.
 */
#include "runs/device_physics.h"

#include "common/number_text.h"
#include "common/tick_clock.h"

#include <algorithm>

namespace tools {

// Runs and traffic pair by index, stopping at the shorter list. A count where fewer than half the
// served rounds resolve returns only quickRounds, with rounds left at 0.
PhasePhysics MeasurePhysics(int readers, const std::vector<RunOutput>& runs,
                            const std::vector<RunTraffic>& traffic, double ticksPerSecond) {
    PhasePhysics physics;
    physics.readers = readers;
    // The rounds whose first phase the device served, and how many of them the counters
    // resolve. Where most do, every one of them counts: leaving out the quick ones would keep
    // the slow rounds alone.
    std::vector<size_t> served;
    int resolved = 0, busyResolved = 0;
    for (size_t i = 0; i < runs.size() && i < traffic.size(); ++i) {
        const PhaseCounters& phases = traffic[i].phases;
        // A round counts as served only where its counters were read, the device took a request
        // and the phase has ticks, which keeps reads and the phase's ticks nonzero for the
        // divisions below.
        if (phases.measured && phases.first.reads > 0 && runs[i].parallelTotal > 0) {
            served.push_back(i);
            resolved += phases.first.readMs >= CoarsestMs ? 1 : 0;
            busyResolved += phases.first.busyMs >= CoarsestMs ? 1 : 0;
        }
    }
    // With 7 served rounds, 3 resolved gives 6 < 7, so the count is too quick; 4 resolved gives 8
    // >= 7, and then all 7 rounds are used.
    if (2 * resolved < (int)served.size()) {
        physics.quickRounds = (int)served.size();
        return physics;
    }
    // The busy figures pass their own majority test, so a count can have request figures but no
    // busy ones. Rounds with zero busy time are skipped even then, so busyRounds may be below
    // rounds.
    const bool busyKnown = 2 * busyResolved >= (int)served.size();
    std::vector<double> perFile, bytes, inFlight, ms, busy, inFlightBusy;
    for (const size_t i : served) {
        const StorageCounters& c = traffic[i].phases.first;
        const double phaseMs = TicksToMs((double)runs[i].parallelTotal, ticksPerSecond);
        const double reads = (double)c.reads;
        // The requests are spread over FileCount files.
        perFile.push_back(reads / FileCount);
        bytes.push_back((double)c.bytesRead / reads);
        // The requests' times summed are their count in flight summed over time (Little's law).
        inFlight.push_back(c.readMs / phaseMs);
        ms.push_back(c.readMs / reads);
        if (busyKnown && c.busyMs > 0) {
            // The share is capped at 1 even where the counted busy time exceeds the phase's.
            busy.push_back(std::min(c.busyMs / phaseMs, 1.0));
            // The requests in flight while the device was busy: 30 ms of request time over 20 ms
            // busy gives 1.5.
            inFlightBusy.push_back(c.readMs / c.busyMs);
        }
    }
    // One entry was pushed for each served round, so this equals the served count.
    physics.rounds = (int)ms.size();
    physics.requestsPerFile = SpreadOf(perFile);
    physics.requestBytes = SpreadOf(bytes);
    physics.inFlight = SpreadOf(inFlight);
    physics.requestMs = SpreadOf(ms);
    physics.busyRounds = (int)busy.size();
    physics.busyShare = SpreadOf(busy);
    physics.inFlightBusy = SpreadOf(inFlightBusy);
    return physics;
}

namespace {

// Over this ratio of requests in flight, two readers asked the device for more at once.
constexpr double MoreInFlight = 1.3;
// Up to this ratio of a request's time, the requests took about as long.
constexpr double AboutAsLong = 1.3;
// The requests served a second with two readers over those with one: up to OneAtATimeGain no
// more than with one; under MovesGain fewer, so the device lost time between them.
constexpr double OneAtATimeGain = 1.2, MovesGain = 0.8;

std::string Ms(double ms) {
    return Format("%.1f ms", ms);
}

} // namespace

// The reason always carries both counts' figures; kind stays None where the comparison cannot be
// made.
DeviceReason ReasonOf(const PhasePhysics& one, const PhasePhysics& two) {
    DeviceReason reason{ReasonKind::None, one, two};
    if (one.rounds == 0 || two.rounds == 0) {
        // TooQuick needs both counts to have rounds of some sort and at least one count to be too
        // quick; a count with neither kind of round leaves None.
        const bool quick = (one.rounds > 0 || one.quickRounds > 0) &&
                           (two.rounds > 0 || two.quickRounds > 0) &&
                           one.quickRounds + two.quickRounds > 0;
        reason.kind = quick ? ReasonKind::TooQuick : ReasonKind::None;
        return reason;
    }
    const double f1 = one.inFlight.median, f2 = two.inFlight.median;
    if (f1 < IdleShare && f2 < IdleShare) {
        reason.kind = ReasonKind::Idle;
        return reason;
    }
    // These guard the two divisions below; a nonpositive median leaves None.
    if (f1 <= 0 || one.requestMs.median <= 0 || two.requestMs.median <= 0) {
        return reason;
    }
    const double flight = f2 / f1;
    const double longer = two.requestMs.median / one.requestMs.median;
    // Little's law: requests served a second are those in flight over a request's time, so this
    // is two readers' rate over one's.
    const double gain = flight / longer;
    // The tests run in order, so few in flight wins whatever the gain. In the example above, 1.67
    // is past OneAtATimeGain and 1.2 is within AboutAsLong, and f2 2.0 gives AtOnce.
    if (flight < MoreInFlight) {
        reason.kind = ReasonKind::FewInFlight;
    } else if (gain < MovesGain) {
        reason.kind = ReasonKind::Moves;
    } else if (gain <= OneAtATimeGain) {
        reason.kind = ReasonKind::OneAtATime;
    } else if (longer > AboutAsLong) {
        reason.kind = ReasonKind::Partly;
    } else {
        // Requests as long, more of them at a time: at once, unless there was hardly ever more
        // than one, where two readers only left the device idle less.
        reason.kind = f2 < MoreInFlight ? ReasonKind::Busier : ReasonKind::AtOnce;
    }
    return reason;
}

// These names go into the JSON report and ReasonPhrase matches against them, so renaming one
// changes both.
const char* ReasonKindName(ReasonKind kind) {
    switch (kind) {
    case ReasonKind::TooQuick:
        return "too_quick";
    case ReasonKind::Idle:
        return "idle";
    case ReasonKind::FewInFlight:
        return "few_in_flight";
    case ReasonKind::AtOnce:
        return "at_once";
    case ReasonKind::Partly:
        return "partly_at_once";
    case ReasonKind::OneAtATime:
        return "one_at_a_time";
    case ReasonKind::Moves:
        return "one_at_a_time_with_moves";
    case ReasonKind::Busier:
        return "busier";
    case ReasonKind::None:
        break;
    }
    return "";
}

// The medians come from the reason's own copies of the two counts. The divisions by ms1 and f1 for
// Partly hold because ReasonOf picks that kind only where both are positive.
std::string ReasonSentence(const DeviceReason& r) {
    const double f1 = r.one.inFlight.median, f2 = r.two.inFlight.median;
    const double ms1 = r.one.requestMs.median, ms2 = r.two.requestMs.median;
    switch (r.kind) {
    case ReasonKind::TooQuick:
        return Format("the device's requests took under %.0f ms in all in most rounds' phases, "
                      "too quick for its counters to tell how it served them",
                      CoarsestMs);
    case ReasonKind::Idle:
        return Format("neither kept the device busy more than %.0f%% of the phase (%.2f requests "
                      "in flight on average with one reader, %.2f with two): the time went "
                      "elsewhere than the device",
                      IdleShare * 100, f1, f2);
    case ReasonKind::FewInFlight:
        return Format("two readers kept about as many requests in flight as one (%.1f against "
                      "%.1f): the device was not asked for more at once",
                      f2, f1);
    case ReasonKind::AtOnce:
        return Format("the device kept %.1f requests in flight with two readers against %.1f with "
                      "one, each taking about as long (",
                      f2, f1) +
               Ms(ms2) + " against " + Ms(ms1) + "): it serves them at once";
    case ReasonKind::Partly:
        return Format("the device kept %.1f requests in flight with two readers against %.1f with "
                      "one, each taking %.1fx as long (",
                      f2, f1, ms2 / ms1) +
               Ms(ms2) + " against " + Ms(ms1) +
               Format("): it served %.1fx the requests a second, partly at once",
                      (f2 / f1) / (ms2 / ms1));
    case ReasonKind::OneAtATime:
    case ReasonKind::Moves:
        // One reader's large reads may keep two or more in flight already.
        return Format("with two readers %.1f requests were in flight against %.1f with one, and "
                      "each took ",
                      f2, f1) +
               Ms(ms2) + " against " + Ms(ms1) +
               (f1 < MoreInFlight ? ": the device served one at a time"
                                  : ": the device served no more at once than for one reader") +
               (r.kind == ReasonKind::Moves ? ", and moved between the files" : "");
    case ReasonKind::Busier:
        return Format("two readers kept a request in flight more of the phase (%.1f on average "
                      "against %.1f with one), each taking about as long (",
                      f2, f1) +
               Ms(ms2) + " against " + Ms(ms1) +
               "): the device was left idle less, not asked for more at once";
    case ReasonKind::None:
        break;
    }
    return "";
}

// The phrase is found through ReasonKindName of each entry, so the table follows any renamed JSON
// name. None has no entry, so it and any unknown name give "-".
std::string ReasonPhrase(const std::string& kindName) {
    static constexpr struct {
        ReasonKind kind;
        const char* phrase;
    } Phrases[] = {
        {ReasonKind::TooQuick, "too quick for the counters"},
        {ReasonKind::Idle, "the device mostly idle"},
        {ReasonKind::FewInFlight, "no more requests in flight"},
        {ReasonKind::AtOnce, "served at once"},
        {ReasonKind::Partly, "served partly at once"},
        {ReasonKind::OneAtATime, "served one at a time"},
        {ReasonKind::Moves, "one at a time, with moves"},
        {ReasonKind::Busier, "left idle less"},
    };
    for (const auto& each : Phrases) {
        if (kindName == ReasonKindName(each.kind)) {
            return each.phrase;
        }
    }
    return "-";
}

// Little's law again: the count's requests in flight, scaled by one reader's request time over the
// count's. 4.9 in flight, with 20.1 ms at one reader and 20.3 ms at the count, gives about 4.85.
double ServedAtOnce(const PhasePhysics& one, const PhasePhysics& count) {
    if (one.rounds == 0 || count.rounds == 0 || count.requestMs.median <= 0) {
        return 0;
    }
    return count.inFlight.median * one.requestMs.median / count.requestMs.median;
}

DeviceParallelism ParallelismOf(const std::vector<PhasePhysics>& counts) {
    DeviceParallelism parallelism;
    // The first entry must be the one-reader count, because every figure is scaled by its request
    // time.
    if (counts.size() < 2 || counts.front().readers != 1) {
        return parallelism;
    }
    // Only the counts beyond the first are compared.
    double most = 0;
    for (size_t i = 1; i < counts.size(); ++i) {
        most = std::max(most, ServedAtOnce(counts.front(), counts[i]));
    }
    // Takes the earliest count in the vector's order that comes within ParallelismNear of the
    // most. With 1.9, 3.8, 4.9 and 5.0 served, the threshold is 4.25, so it picks 4.9. Where most
    // is 0, both fields stay 0.
    for (size_t i = 1; i < counts.size() && most > 0; ++i) {
        const double served = ServedAtOnce(counts.front(), counts[i]);
        if (served >= ParallelismNear * most) {
            parallelism = {served, counts[i].readers};
            break;
        }
    }
    return parallelism;
}

std::string ParallelismSentence(const DeviceParallelism& parallelism,
                                const std::vector<PhasePhysics>& counts) {
    // The chosen count is found again by its readers, so its figures can be quoted. Readers 0
    // matches no count's search and returns "".
    for (const PhasePhysics& count : counts) {
        if (parallelism.readers > 0 && count.readers == parallelism.readers) {
            return Format("the device served about %.1f requests at once (at %d readers: %.1f in "
                          "flight, ",
                          parallelism.requests, count.readers, count.inFlight.median) +
                   Ms(count.requestMs.median) + " a request against " +
                   Ms(counts.front().requestMs.median) + " with one)";
        }
    }
    return "";
}

} // namespace tools
