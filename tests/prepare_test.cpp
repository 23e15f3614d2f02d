// readrace_prepare (tools/prepare): ten whole files, written or refused, and nothing left
// half-written when interrupted or when the files do not fit.
#include "built.h"
#include "harness.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Each of the ten files must be exactly 1 MiB (1 << 20 = 1048576 bytes), fully allocated on disk,
// absent from the page cache, and the program must print nothing to standard output.
TEST(Prepare, WritesTenWholeFiles) {
    harness::ScratchDir dir;
    const harness::Captured made =
        harness::RunProgram({built::Prepare, "--size", "1MiB", dir.path()}, dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "");
    for (int i = 0; i < 10; ++i) {
        const std::string path = dir / (std::to_string(i) + ".tmp");
        struct stat status;
        ASSERT_EQ(stat(path.c_str(), &status), 0) << path;
        EXPECT_EQ(status.st_size, 1 << 20);
        // st_blocks counts 512-byte units, so a fully allocated 1 MiB file needs at least 2048
        // blocks (2048 * 512 = 1048576); fewer means holes were left.
        EXPECT_GE((long long)status.st_blocks * 512, 1 << 20) << path << " is sparse";
        EXPECT_EQ(harness::CachedPages(path).first, 0u) << path << " was left in the cache";
    }
    // Both files have the same size, so their snapshot entries can differ only through something
    // other than the length; equal entries would point to the same data written ten times.
    EXPECT_NE(harness::Snapshot(dir.path())["0.tmp"], harness::Snapshot(dir.path())["1.tmp"]);
    // Exactly ten entries: a lock or partial file left behind after a successful run fails here.
    EXPECT_EQ(harness::Snapshot(dir.path()).size(), 10u) << "something besides the ten files";
}

// Every refused run must exit with 2 and leave the snapshot unchanged, including the
// unknown-option case, which also passes --force.
TEST(Prepare, RefusesWhatItShould) {
    harness::ScratchDir dir;
    harness::MakeTenFiles(dir.path(), 4096);
    const auto before = harness::Snapshot(dir.path());
    struct {
        const char* title;
        std::vector<std::string> arguments;
        int status;
        std::string message; // a part of standard error
    } const refused[] = {
        {"existing files", {"--size", "4KiB", dir.path()}, 2, "0.tmp: already exists; use --force"},
        {"a device cache beside files of another size",
         {"--device-cache", "8KiB", dir.path()},
         2,
         "0.tmp to 9.tmp are already there at 4 KiB each, not 64 MiB: --size 4096 adds"},
        {"malformed size", {"--size", "12XB", dir.path()}, 2, "malformed size '12XB'"},
        {"too large for readrace", {"--size", "4GiB", dir.path()}, 2, "too large"},
        {"not a directory", {dir / "0.tmp"}, 2, "not a directory"},
        {"cannot be made", {dir / "0.tmp/new"}, 2, "cannot make the directory: Not a directory"},
        {"unknown option",
         {"--force", "--sise=4KiB", dir.path()},
         2,
         "unknown option --sise; did you mean --size?"},
        {"no directory", {}, 2, "readrace_prepare: DIR is required"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> command = {built::Prepare};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        // Each case runs with dir as its working directory, against the ten 4 KiB files made
        // above.
        const harness::Captured run = harness::RunProgram(command, dir.path());
        EXPECT_EQ(run.status, c.status) << c.title;
        // Only a substring of standard error is required, so the wording around it may change.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.title << ": " << run.err;
    }
    // Checked once after all cases, so this failure does not say which case changed the files.
    EXPECT_EQ(harness::Snapshot(dir.path()), before) << "a refused run changed the files";
}

// The device cache joins the ten files of the size asked alone, leaving them as they are;
// --force writes over the files; a directory missing from the path is made.
TEST(Prepare, AddsTheDeviceCacheAloneForceRewritesTheFilesAndMissingFoldersAreMade) {
    harness::ScratchDir dir;
    harness::MakeTenFiles(dir.path(), 4096);
    const auto ten = harness::Snapshot(dir.path());
    const harness::Captured added = harness::RunProgram(
        {built::Prepare, "--size=4KiB", "--device-cache=8KiB", dir.path()}, ".");
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_NE(added.err.find("0.tmp to 9.tmp are already there at 4 KiB each: keeping them"),
              std::string::npos)
        << added.err;
    // With the cache file removed from the snapshot, the rest must equal the first snapshot
    // exactly, so the ten files were kept unchanged.
    auto withCache = harness::Snapshot(dir.path());
    // 8KiB is 8 * 1024 = 8192 bytes, found as a space-bounded field in the cache file's entry.
    EXPECT_NE(withCache["readrace_device_cache.tmp"].find(" 8192 "), std::string::npos);
    withCache.erase("readrace_device_cache.tmp");
    EXPECT_EQ(withCache, ten);
    const harness::Captured forced =
        harness::RunProgram({built::Prepare, "--size=8KiB", "--force", dir.path()}, ".");
    EXPECT_EQ(forced.status, 0) << forced.err;
    struct stat status;
    // 9.tmp, the last file, at 8192 bytes shows that --force rewrote every file over the old 4 KiB
    // ones.
    ASSERT_EQ(stat((dir / "9.tmp").c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 8192);
    const harness::Captured nested =
        harness::RunProgram({built::Prepare, "--size=4KiB", "a/new/dir"}, dir.path());
    EXPECT_EQ(nested.status, 0) << nested.err;
    EXPECT_EQ(harness::Snapshot(dir / "a/new/dir").size(), 10u);
}

TEST(Prepare, PrintsItsVersion) {
    const harness::Captured version = harness::RunProgram({built::Prepare, "--version"}, ".");
    EXPECT_EQ(version.out, "readrace_prepare 0.3.0\n");
}

// Interrupted inside a file: the unfinished file goes, the complete ones stay.
TEST(Prepare, InterruptedRemovesTheUnfinishedFile) {
    // Each signal gets a fresh directory; 256 MiB files keep a write going long enough to be
    // caught.
    for (const int signal : {SIGINT, SIGTERM}) {
        harness::ScratchDir big;
        const int pid = harness::StartProgram({built::Prepare, "--size", "256MiB", big.path()}, ".",
                                              big / "out");
        bool writing = false;
        // Polls up to 1000 times with 2 ms sleeps for any ".<i>.tmp.<pid>.partial", the name of a
        // file still being written.
        for (int tries = 0; tries < 1000 && !writing; ++tries) {
            for (int i = 0; i < 10 && !writing; ++i) {
                // Built with snprintf: GCC 12's Release build sees a false overlap in the chained
                // concatenation.
                char name[64];
                snprintf(name, sizeof name, ".%d.tmp.%d.partial", i, pid);
                writing = access((big / name).c_str(), F_OK) == 0;
            }
            usleep(2000);
        }
        EXPECT_TRUE(writing);
        // 128 + signal: SIGINT (2) gives 130 and SIGTERM (15) gives 143.
        EXPECT_EQ(harness::StopProgram(pid, signal), 128 + signal);
        EXPECT_NE(harness::ReadText(big / "out.err").find("interrupted: removed the unfinished"),
                  std::string::npos)
            << harness::ReadText(big / "out.err");
        // Complete files may remain; only an entry whose name contains "partial" fails.
        for (const auto& [name, what] : harness::Snapshot(big.path())) {
            EXPECT_TRUE(name.find("partial") == std::string::npos) << name << " was left";
        }
    }
}

// Files that do not fit are refused before any is written: into a 1 MiB tmpfs the test mounts
// itself, never a file system of the host's, whose room varies from host to host.
TEST(Prepare, RefusesFilesThatDoNotFit) {
    harness::ScratchDir dir;
    const bool root = geteuid() == 0;
    // Mounting needs root; mount returns non-zero on failure and sets errno, which is reported
    // below.
    if (!root || mount("readrace", dir.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m")) {
        const std::string why = root ? std::string("cannot mount a tmpfs: ") + strerror(errno)
                                     : "not root, so no tmpfs of the test's own to fill";
        // In CI a missing tmpfs fails rather than skips, so the check cannot silently stop running
        // there.
        if (harness::InCi()) {
            FAIL() << why;
        }
        GTEST_SKIP() << why;
    }
    const harness::Captured full =
        harness::RunProgram({built::Prepare, "--size", "1MiB", dir.path()}, ".");
    // Counted before unmounting, since afterwards the path shows the directory beneath the tmpfs,
    // not what the run wrote.
    const size_t entries = harness::Snapshot(dir.path()).size();
    EXPECT_EQ(umount(dir.path().c_str()), 0) << strerror(errno);
    EXPECT_EQ(full.status, 2);
    EXPECT_NE(full.err.find(": too little free space: 11 MiB needed, "), std::string::npos)
        << full.err;
    // At most one entry, the lock file, may stay; any of the ten files means writing began before
    // the space check.
    EXPECT_LE(entries, 1u) << "files were written (the lock file may stay)";
}

} // namespace
