// What the device under the files did in a first phase at each count of readers, from the
// counters the control reads around its phases: how many requests it kept in flight, how long
// each took, how busy it was; and the reason, in one sentence, why two readers were faster or
// not, and the curve's parallelism by Little's law.
#pragma once

#include "runs/run_output.h"
#include "runs/run_stats.h"
#include "runs/storage_stats.h"

#include <string>
#include <vector>

namespace tools {

// One count's first phases, each figure's median and range over the rounds whose first phase
// the device served (a request or more). The busy time runs short, even to 0, over a phase of a
// few ms, so the figures that need it stand only where most rounds' reached CoarsestMs, and the
// reason rests on the others.
struct PhasePhysics {
    int readers = 0;
    int rounds = 0;         // 0 where the counters were not read or the device served nothing
    int quickRounds = 0;    // where most rounds were too quick for the counters: all of them
    Spread requestsPerFile; // read requests over the ten files
    Spread requestBytes;    // bytes a request
    Spread inFlight;        // the requests' time over the phase's: the mean count in flight
    Spread requestMs;       // a request's time, from issue to completion
    int busyRounds = 0;     // rounds with busy figures: 0 where most were too short to resolve
    Spread busyShare;       // over those: the device's busy time over the phase's
    Spread inFlightBusy;    // over those: the requests' time over the busy time
};

// From a count's runs (a control's, whose traffic holds its phases' counters); the phase's time
// from its total in ticks.
PhasePhysics MeasurePhysics(int readers, const std::vector<RunOutput>& runs,
                            const std::vector<RunTraffic>& traffic, double ticksPerSecond);

// A phase whose requests took under this in all, or whose busy time was under it, is measured
// coarsely: the counters count whole milliseconds on Linux (the busy time in the kernel's clock
// ticks, which run short), so its figure may be off by a fifth or more. A count's figures stand
// where most of its rounds reach it, and then rest on all of them; else the count was too quick
// for the counters.
constexpr double CoarsestMs = 5;

// Under this mean count in flight, with one reader and with two, the device idled most of the
// phase whatever it did with the requests: its busy share is at most that count.
constexpr double IdleShare = 0.4;

// What two readers did to the device against one, from the medians.
enum class ReasonKind {
    None,        // a count's counters are missing
    TooQuick,    // a count's requests were all too quick for the counters to tell
    Idle,        // neither kept the device busy: the time went elsewhere
    FewInFlight, // two readers did not keep more requests in flight than one
    Busier,      // more in flight, but at most about one: the device idled less
    AtOnce,      // more in flight, each as long: served at once
    Partly,      // more in flight, each longer, yet more served a second
    OneAtATime,  // more in flight, each longer by as much: no more served a second
    Moves        // and longer still: the device lost time moving between the files
};

struct DeviceReason {
    ReasonKind kind = ReasonKind::None;
    PhasePhysics one, two;
};

DeviceReason ReasonOf(const PhasePhysics& one, const PhasePhysics& two);

// The reason's name in the JSON report ("at_once"), and its sentence, as a measurement; "" for
// None.
const char* ReasonKindName(ReasonKind kind);
std::string ReasonSentence(const DeviceReason& reason);

// The kind in a few words, for a table's cell ("served at once"), from its JSON name; "-" for
// none or a name it does not know.
std::string ReasonPhrase(const std::string& kindName);

// The requests the device served at once at a count: its requests in flight times one
// request's time with one reader over its time at that count. The device's parallelism is the
// figure at the fewest readers where it stopped rising: within ParallelismNear of the greatest.
constexpr double ParallelismNear = 0.85;
struct DeviceParallelism {
    double requests = 0; // 0 where no count beyond one reader has physics
    int readers = 0;
};
double ServedAtOnce(const PhasePhysics& one, const PhasePhysics& count);
DeviceParallelism ParallelismOf(const std::vector<PhasePhysics>& counts);

// "the device served about 4.9 requests at once (at 5 readers: 4.9 in flight, 20.3 ms a
// request against 20.1 ms with one)"; "" where not known.
std::string ParallelismSentence(const DeviceParallelism& parallelism,
                                const std::vector<PhasePhysics>& counts);

} // namespace tools
