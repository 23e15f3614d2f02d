// Whether the storage under the page cache kept what it served: a disk's buffer, a RAID
// controller's or a virtual machine host's cache. Evicting the page cache empties none of them,
// and the block counters count a read such a cache answers like any other; only the times show
// it, in two ways: the comparison's first run, the only one that found that cache empty, took far
// longer than the later runs of the same program; or a control of unbuffered reads read the same
// files in its serial phase in a fraction of its first phase's time.
#pragma once

#include <string>

namespace tools {

struct Comparison;

// At least this many times the median of the later runs: a first run that read the disk while
// the later ones read a cache. A control's serial phase is held to the same: at most a third of
// its first phase's time.
constexpr double KeptFirstRunRatio = 3;
// And at least this many milliseconds a run saved: more than a scheduler's hiccup, or a
// process's first page faults, which favour a later phase too, could cost with files so small
// that their reads take microseconds.
constexpr double KeptSavedMs = 10;

struct StorageKept {
    bool found = false;
    // The comparison's first run against the later runs of its program (the one that ran first),
    // both phases' totals: where it showed the cache, else "" and 0.
    std::string firstRunProgram;
    double firstRunRatio = 0;
    // A control of unbuffered reads whose serial phase took at most a third of its first's: its
    // name and median speed-up (serial phase over first), where one showed the cache.
    std::string control;
    double controlSpeedup = 0;
};

// From the concluded runs (their order: each program's run r, then its control's, round by
// round, the first program's first run the comparison's first), their ticks at ticksPerSecond.
StorageKept FindStorageKept(const Comparison& comparison, double ticksPerSecond);

// What was found, as a measurement, with what to do about it: "the first run took 9.8x the
// median of the rest: the storage under the page cache kept what it served (...), so ...".
// deviceCache is the size read before every run to empty such a cache (0 for none).
std::string StorageKeptText(const StorageKept& kept, unsigned long long deviceCache);

// The few words a verdict's line adds: "but the storage under the page cache kept what it
// served: the first run took 9.8x the median of the rest".
std::string StorageKeptCaveat(const StorageKept& kept);

} // namespace tools
