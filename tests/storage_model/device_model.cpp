#include "storage_model/device_model.h"

#include <algorithm>
#include <thread>

namespace model {

using Clock = std::chrono::steady_clock;

namespace {

// What the cache keeps and drops: whole blocks, as a device reads them into its memory.
constexpr unsigned long long BlockSize = 4096;

// The keys of the blocks a request touches, first and last: the file's index above the block's
// number within it, so a file's blocks are consecutive keys.
struct Blocks {
    unsigned long long first, last;
};

Blocks BlocksOf(int file, off_t offset, size_t size) {
    const unsigned long long base = (unsigned long long)file << 48;
    return {base + (unsigned long long)offset / BlockSize,
            base + ((unsigned long long)offset + size - 1) / BlockSize};
}

bool AllHeld(const Model& model, Blocks blocks) {
    for (unsigned long long block = blocks.first; block <= blocks.last; ++block) {
        if (!model.held.contains(block)) {
            return false;
        }
    }
    return true;
}

// First in, first out: a block already held keeps its place.
void Keep(Model* model, Blocks blocks) {
    const unsigned long long capacity = model->options.cache / BlockSize;
    for (unsigned long long block = blocks.first; block <= blocks.last; ++block) {
        if (model->held.insert(block).second) {
            model->cached.push_back(block);
        }
    }
    while (model->cached.size() > capacity) {
        model->held.erase(model->cached.front());
        model->cached.pop_front();
    }
}

} // namespace

// Waits, in the order requests came, for a lane, holds it for the latency (and the switch
// penalty) and for the request's turn on the shared bandwidth. A read the cache holds all of
// skips all that: it neither waits nor moves the head.
void ServeRequest(Model* model, int file, off_t offset, size_t size) {
    const ModelOptions& o = model->options;
    const bool caching = o.cache >= BlockSize && size > 0;
    const Blocks blocks = caching ? BlocksOf(file, offset, size) : Blocks{};
    Clock::time_point done;
    {
        std::unique_lock<std::mutex> lock(model->mutex);
        if (caching && AllHeld(*model, blocks)) {
            model->served += size;
            model->hits += size;
            return;
        }
        const unsigned long long ticket = model->nextTicket++;
        model->laneFree.wait(lock,
                             [&] { return model->busy < o.lanes && model->serving == ticket; });
        ++model->serving;
        ++model->busy;
        auto service = std::chrono::microseconds(o.latency_us);
        // Ten files are apart from each other; on an image only the next byte needs no move.
        const bool moved = o.image > 0 ? offset != model->lastEnd : file != model->lastFile;
        if (moved) {
            service += std::chrono::microseconds(o.switch_us);
        }
        if (o.image == 0 && file == (int)o.slow_file) {
            service += std::chrono::microseconds(o.slow_us);
        }
        model->lastFile = file;
        model->lastEnd = offset + (off_t)size;
        done = Clock::now() + service;
        if (o.bandwidth > 0) {
            const auto transfer =
                std::chrono::nanoseconds((long long)((double)size * 1e9 / (double)o.bandwidth));
            model->pipeFree = std::max(done, model->pipeFree) + transfer;
            done = std::max(done, model->pipeFree);
        }
    }
    // The next in line may be waiting for its turn rather than for a lane.
    model->laneFree.notify_all();
    std::this_thread::sleep_until(done);
    {
        std::lock_guard<std::mutex> lock(model->mutex);
        --model->busy;
        model->served += size;
        if (caching) {
            Keep(model, blocks);
        }
    }
    model->laneFree.notify_all();
}

void ForgetWritten(Model* model, int file, off_t offset, size_t size) {
    if (model->options.cache < BlockSize || size == 0) {
        return;
    }
    const Blocks blocks = BlocksOf(file, offset, size);
    std::lock_guard<std::mutex> lock(model->mutex);
    bool dropped = false;
    for (unsigned long long block = blocks.first; block <= blocks.last; ++block) {
        dropped = model->held.erase(block) > 0 || dropped;
    }
    // Most writes touch nothing held; only those pay for a pass over the queue.
    if (dropped) {
        std::erase_if(model->cached, [&](unsigned long long block) {
            return block >= blocks.first && block <= blocks.last;
        });
    }
}

} // namespace model
