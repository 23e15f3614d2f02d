// The physics of a storage device, set at mount time: lanes (requests served at once, in the
// order they came), a latency per request, a penalty for a request that moves the head (to
// another file, or for a disk image to anything but the next byte), a bandwidth that all
// requests share, and one file that may be slower still. It may keep what it served, as disks,
// RAID controllers and VM hosts do: a read it holds all of is answered at once. It counts the
// bytes it served, and those it kept.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/types.h>
#include <unordered_set>

namespace model {

struct ModelOptions {
    unsigned lanes = 1;
    unsigned latency_us = 1000;
    unsigned switch_us = 0;
    unsigned long bandwidth = 0; // bytes per second; 0 for none
    unsigned long size = 1 << 18;
    unsigned long request = 1 << 16;
    unsigned long image = 0; // bytes of one disk image to serve instead of the ten files
    unsigned long cache = 0; // bytes of what it served that it keeps; 0 for none
    // One of the ten files (0 to 9) whose every request holds its lane slow_us longer: a read
    // still going when a test needs one to be.
    unsigned slow_file = 0;
    unsigned long slow_us = 0;
};

struct Model {
    ModelOptions options;
    std::mutex mutex;
    std::condition_variable laneFree;
    unsigned busy = 0;
    unsigned long long nextTicket = 0, serving = 0;
    int lastFile = -1;
    off_t lastEnd = -1;
    std::chrono::steady_clock::time_point pipeFree{};
    unsigned long long served = 0; // bytes answered to reads, hits included
    unsigned long long hits = 0;   // of those, bytes answered from the cache
    // The cache's blocks, oldest first, and the same as a set to look them up.
    std::deque<unsigned long long> cached;
    std::unordered_set<unsigned long long> held;
};

// Holds one request of size bytes at offset of a file (0 to 9; 0 for the image) for as long as
// the model says, then counts it as served; a request the cache holds all of takes no time.
void ServeRequest(Model* model, int file, off_t offset, size_t size);

// Drops from the cache what a write of size bytes at offset of a file changes.
void ForgetWritten(Model* model, int file, off_t offset, size_t size);

} // namespace model
