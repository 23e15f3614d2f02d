// The time-stamp counter as a clock: how fast it ticks, and whether it ticks steadily.
#pragma once

namespace tools {

struct TickCalibration {
    double ticksPerSecond = 0;
    double overMilliseconds = 0; // how long the calibration took
    bool invariant = false;      // CPUID says the counter runs at one rate in every state
};

// A count of ticks in milliseconds, by a calibrated rate: every report that shows a time in ms
// works it out this one way.
inline double TicksToMs(double ticks, double ticksPerSecond) {
    return ticks * 1000 / ticksPerSecond;
}

// Counts the counter's ticks against the monotonic clock over about milliseconds.
TickCalibration CalibrateTicks(int milliseconds);

} // namespace tools
