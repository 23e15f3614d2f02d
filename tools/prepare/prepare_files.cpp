#include "prepare/prepare_files.h"

#include "common/output_file.h"
#include "common/safe_text.h"
#include "common/size_text.h"
#include "common/dir_lock.h"
#include "common/file_set.h"
#include "common/file_ops.h"
#include "common/interrupts.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace tools {

namespace {

constexpr size_t BlockSize = 1 << 20;

// xoshiro256**: fast enough to outrun the storage; its output does not compress.
struct RandomBytes {
    unsigned long long state[4];
};

unsigned long long NextWord(RandomBytes* random) {
    unsigned long long* s = random->state;
    auto rotate = [](unsigned long long x, int k) { return (x << k) | (x >> (64 - k)); };
    const unsigned long long result = rotate(s[1] * 5, 7) * 9;
    const unsigned long long t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotate(s[3], 45);
    return result;
}

// The names to write, in order: the ten files, then the device cache's where one is asked for.
std::vector<std::string> NamesToWrite(unsigned long long deviceCache) {
    std::vector<std::string> names;
    for (int i = 0; i < FileCount; ++i) {
        names.push_back(FileName(i));
    }
    if (deviceCache > 0) {
        names.push_back(DeviceCacheFile);
    }
    return names;
}

// The bytes of the file of that name.
unsigned long long SizeOf(const std::string& name, unsigned long long size,
                          unsigned long long deviceCache) {
    return name == DeviceCacheFile ? deviceCache : size;
}

// index is the place among names of the file being written: the ten files not among names from
// there on are complete, those written before it and those kept.
Problem Interrupted(int signal, const std::string& partial, const std::vector<std::string>& names,
                    int index) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    const int done = FileCount - (int)std::count_if(names.begin() + index, names.end(),
                                                    [](const std::string& name) {
                                                        return name != DeviceCacheFile;
                                                    });
    const std::string complete = done > 0
                                     ? FileName(0) + " to " + FileName(done - 1) + " are complete"
                                     : "no file was complete";
    return {ProblemKind::Interrupted, "",
            "interrupted: removed the unfinished " + partial + "; " + complete, signal};
}

// The file's bytes into the pending temporary; None, or why it stopped.
Problem FillFile(PendingFile* pending, const std::vector<std::string>& names, int index,
                 unsigned long long size, RandomBytes* random, const PrepareWatch& watch) {
    std::vector<unsigned long long> block(BlockSize / sizeof(unsigned long long));
    unsigned long long written = 0;
    while (written < size) {
        if (const int signal = PendingInterrupt()) {
            AbandonWholeFile(pending);
            return Interrupted(signal, pending->temporary, names, index);
        }
        for (unsigned long long& word : block) {
            word = NextWord(random);
        }
        const size_t chunk = size - written < BlockSize ? (size_t)(size - written) : BlockSize;
        const std::string problem = WriteAll(pending->file, block.data(), chunk);
        if (!problem.empty()) {
            AbandonWholeFile(pending);
            return Failed(pending->temporary, "cannot write: " + problem);
        }
        written += chunk;
        if (watch.progress && (written % (16 * BlockSize) == 0 || written == size)) {
            watch.progress({names[index], index, (int)names.size(), written, size});
        }
    }
    return {};
}

// One file under a temporary name, renamed into place, so that no "N.tmp" is ever partial. index
// is its place among the files written.
Problem WriteOneFile(const fs::path& dir, const std::vector<std::string>& names, int index,
                     unsigned long long size, RandomBytes* random, const PrepareWatch& watch) {
    const std::string& name = names[index];
    const std::string finalPath = (dir / name).string();
    // Named for this process, so that no other run's unfinished file is ever taken for ours.
    PendingFile pending;
    const std::string created = BeginWholeFile(
        finalPath, "." + name + "." + std::to_string(ProcessId()) + ".partial", &pending);
    if (!created.empty()) {
        return Failed(pending.temporary, "cannot create: " + created);
    }
    if (Problem filled = FillFile(&pending, names, index, size, random, watch); Stops(filled)) {
        return filled;
    }
    if (const int signal = PendingInterrupt()) {
        AbandonWholeFile(&pending);
        return Interrupted(signal, pending.temporary, names, index);
    }
    if (Problem stored = CommitWholeFile(&pending); Stops(stored)) {
        return stored;
    }
    const std::string evicted = EvictFile(finalPath);
    if (!evicted.empty() && watch.warn) {
        watch.warn(Warned(finalPath, "cannot evict from the cache: " + evicted));
    }
    return {};
}

// None where the files may be written: none is there, or existing lets them be replaced, and
// there is room for them beside those they replace.
Problem CheckRoom(const fs::path& dir, const std::vector<std::string>& names,
                  unsigned long long size, unsigned long long deviceCache, Existing existing) {
    std::error_code error;
    unsigned long long replaced = 0, needed = 0, largest = 0;
    for (const std::string& name : names) {
        needed += SizeOf(name, size, deviceCache);
        largest = std::max(largest, SizeOf(name, size, deviceCache));
        const fs::path file = dir / name;
        if (fs::exists(fs::symlink_status(file, error))) {
            if (existing == Existing::Refuse) {
                return Refused(file.string(), "already exists; use --force to replace it");
            }
            if (fs::is_regular_file(fs::symlink_status(file, error))) {
                replaced += fs::file_size(file, error);
            }
        }
    }
    // Each file is written beside the one it replaces, so one extra file's room is needed.
    const fs::space_info space = fs::space(dir, error);
    needed += largest;
    if (!error && space.available + replaced < needed) {
        return Refused(dir.string(), "too little free space: " + FormatSize(needed) + " needed, " +
                                         FormatSize(space.available + replaced) + " available");
    }
    return {};
}

RandomBytes SeededBytes() {
    RandomBytes random;
    std::seed_seq seed{
        (unsigned long long)std::random_device{}(),
        (unsigned long long)std::chrono::steady_clock::now().time_since_epoch().count()};
    // The seed sequence gives 32-bit words: two make each word of the state.
    std::uint_least32_t words[8];
    seed.generate(std::begin(words), std::end(words));
    for (int i = 0; i < 4; ++i) {
        random.state[i] = (unsigned long long)words[2 * i] << 32 | words[2 * i + 1];
    }
    return random;
}

// The size of each of the ten files where all ten are there as readrace_prepare leaves them:
// regular files, not links, all of one size; nothing otherwise.
std::optional<unsigned long long> TenFilesSize(const fs::path& dir) {
    std::optional<unsigned long long> common;
    for (int i = 0; i < FileCount; ++i) {
        std::error_code error;
        const fs::path file = dir / FileName(i);
        const unsigned long long size =
            fs::is_regular_file(fs::symlink_status(file, error)) ? fs::file_size(file, error) : 0;
        if (size == 0 || error || (common && *common != size)) {
            return std::nullopt;
        }
        common = size;
    }
    return common;
}

// Past the checks of the directory, with its lock held.
Problem WriteFiles(const fs::path& dir, unsigned long long size, unsigned long long deviceCache,
                   Existing existing, const PrepareWatch& watch) {
    std::vector<std::string> names = NamesToWrite(deviceCache);
    // The device cache added to the ten files there need not rewrite them, as --force would:
    // they are kept, untouched, where they are the size asked.
    const std::string ten = FileName(0) + " to " + FileName(FileCount - 1);
    const auto held =
        deviceCache > 0 && existing == Existing::Refuse ? TenFilesSize(dir) : std::nullopt;
    if (held && *held != size) {
        return Refused(dir.string(), ten + " are already there at " + FormatSize(*held) +
                                         " each, not " + FormatSize(size) + ": --size " +
                                         std::to_string(*held) + " adds " + DeviceCacheFile +
                                         " beside them, --force replaces them");
    }
    if (held) {
        names = {DeviceCacheFile};
    }
    if (Problem room = CheckRoom(dir, names, size, deviceCache, existing); Stops(room)) {
        return room;
    }
    if (held && watch.warn) {
        watch.warn(Warned(dir.string(), ten + " are already there at " + FormatSize(size) +
                                            " each: keeping them as they are and writing " +
                                            DeviceCacheFile + " alone"));
    }
    RandomBytes random = SeededBytes();
    for (int i = 0; i < (int)names.size(); ++i) {
        Problem written =
            WriteOneFile(dir, names, i, SizeOf(names[i], size, deviceCache), &random, watch);
        if (Stops(written)) {
            return written;
        }
    }
    return {};
}

} // namespace

Problem PrepareFiles(const std::string& dirText, unsigned long long size,
                     unsigned long long deviceCache, Existing existing, const PrepareWatch& watch) {
    // From here on an interrupt waits for the writer to clean up.
    if (const int signal = PendingInterrupt()) {
        return {ProblemKind::Interrupted, "", "interrupted: no file was written", signal};
    }
    const fs::path dir(dirText);
    std::error_code error;
    const fs::file_status status = fs::status(dir, error);
    if (fs::exists(status) && !fs::is_directory(status)) {
        return Refused(dirText, "not a directory");
    }
    if (!fs::exists(status)) {
        fs::create_directories(dir, error);
        if (error) {
            return Refused(dirText, "cannot make the directory: " + error.message());
        }
    }
    DirectoryLock lock;
    Problem locked = LockForRun(dirText, &lock);
    if (Stops(locked)) {
        return locked;
    }
    if (locked.kind == ProblemKind::Warning && watch.warn) {
        watch.warn(locked);
    }
    Problem written = WriteFiles(dir, size, deviceCache, existing, watch);
    UnlockDirectory(&lock);
    return written;
}

} // namespace tools
