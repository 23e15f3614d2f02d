/*
 * Checks, sizes and evicts the ten files that readrace_compare times, and finds the optional
 * device cache file next to them. CheckTenFiles records file 0's size and the sum of all ten in
 * the comparison, and builds the list of paths. EvictTenFiles later takes that list before each
 * run. DeviceCacheOf works on its own, from the directory alone.
 */
#include "compare/ten_files.h"

#include "common/file_ops.h"
#include "common/file_set.h"
#include "common/safe_text.h"
#include "common/size_text.h"
#include "common/storage_traffic.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace compare {

int CheckTenFiles(const std::string& directory, tools::Comparison* comparison,
                  std::vector<std::string>* files) {
    // Reset here because the sizes are added to it below.
    comparison->bytesPerPhase = 0;
    for (int i = 0; i < tools::FileCount; ++i) {
        std::error_code error;
        const fs::path file = fs::path(directory) / tools::FileName(i);
        const auto size = fs::file_size(file, error);
        // The first missing or empty file stops the check with status 2; paths pushed before it
        // stay in *files.
        if (error || size == 0) {
            tools::Complain(Program, file.string(),
                            (error ? error.message() : "empty: there is nothing to time") +
                                " (readrace_prepare makes the ten files)");
            return 2;
        }
        // Unequal sizes only warn, each measured against file 0. bytesPerPhase still adds the real
        // sizes: nine files of 64 MiB and one of 32 MiB give 608 MiB.
        if (i > 0 && size != comparison->fileSize) {
            tools::Complain(Program, "warning: " + file.string(),
                            "holds " + tools::FormatSize(size) + ", " + tools::FileName(0) + " " +
                                tools::FormatSize(comparison->fileSize) +
                                ": the per-file times compare files of unequal size");
        }
        // Set only from file 0, which stays the reference for the rest.
        comparison->fileSize = i == 0 ? size : comparison->fileSize;
        comparison->bytesPerPhase += size;
        files->push_back(file.string());
    }
    return 0;
}

std::string DeviceCacheOf(const std::string& directory, unsigned long long* size) {
    std::error_code error;
    const fs::path file = fs::path(directory) / tools::DeviceCacheFile;
    *size = fs::is_regular_file(file, error) ? fs::file_size(file, error) : 0;
    *size = error ? 0 : *size;
    return *size > 0 ? file.string() : "";
}

int EvictTenFiles(const std::vector<std::string>& files, ProgressLine progress, bool* checked) {
    for (const std::string& file : files) {
        std::string problem;
        tools::Residency left;
        // A page can land in the cache just after the eviction, right after a run (seen once: 1
        // of 256 pages, with nothing else reading the file): evict again a few times, a little
        // apart, before calling the cache warm.
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (attempt > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25 * attempt));
            }
            problem = tools::EvictFile(file);
            left = problem.empty() ? tools::CachedPages(file) : tools::Residency();
            if (!problem.empty() || !left.known || left.cached == 0) {
                break;
            }
        }
        *checked = *checked && problem.empty() && left.known;
        // Pages still cached after the last attempt are treated like a failed eviction.
        if (problem.empty() && left.known && left.cached > 0) {
            problem = std::to_string(left.cached) + " of its " + std::to_string(left.pages) +
                      " pages stayed in the page cache";
        }
        if (!problem.empty()) {
            // Ends the progress line on standard error, so the complaint starts on a line of its
            // own.
            if (progress == ProgressLine::Shown) {
                fprintf(stderr, "\n");
            }
            tools::Complain(Program, file,
                            "cannot evict from the cache: " + problem +
                                "; stopping rather than run from a warm cache (--no-evict runs "
                                "from it on purpose)");
            // Files after this one are not evicted.
            return 1;
        }
    }
    return 0;
}

} // namespace compare
