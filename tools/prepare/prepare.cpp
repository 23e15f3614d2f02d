// readrace_prepare: writes the ten input files, "0.tmp" to "9.tmp", of incompressible data,
// every byte on storage, and leaves them out of the page cache.
#include "common/command_line.h"
#include "common/file_sizes.h"
#include "prepare/prepare_files.h"
#include "common/size_text.h"
#include "common/file_ops.h"

#include <cstdio>
#include <string>

namespace {

// The name put at the front of every message and refusal below.
const std::string Program = "readrace_prepare";

struct Arguments {
    // An empty deviceCacheText means no device cache file is written; dir has no default and is
    // required.
    std::string sizeText = "64MiB", deviceCacheText, dir;
    bool force = false;
};

void AddOptions(CLI::App& app, Arguments* arguments) {
    tools::AddVersion(app);
    app.add_option("--size", arguments->sizeText, "the size of each file, as under Sizes below")
        ->type_name("SIZE")
        ->capture_default_str();
    app.add_option("--device-cache", arguments->deviceCacheText,
                   "also write SIZE beside the files, which readrace_compare reads unbuffered "
                   "before every run so that the files leave any cache of up to SIZE below the "
                   "page cache (a disk's buffer, a RAID controller's, a virtual machine host's)")
        ->type_name("SIZE");
    app.add_flag("--force", arguments->force, "replace files that are already there");
    app.add_option("DIR", arguments->dir, "the directory for the files")->required();
    app.footer(
        tools::SizesHelp() +
        "Examples:\n"
        "  readrace_prepare /data/bench\n"
        "      ten files of 64 MiB in /data/bench\n"
        "  readrace_prepare --size 1G --force /data/bench\n"
        "      replace them with ten files of 1 GiB\n"
        "  readrace_prepare --device-cache 4GiB /data/bench\n"
        "      ten files of 64 MiB, and 4 GiB that readrace_compare reads before every run, so\n"
        "      that every run starts cold at a disk or controller that caches up to 4 GiB\n"
        "  readrace_prepare --size 4M build/demo && cd build/demo && readrace_seq\n"
        "      ten small files, then one run of readrace_seq on them");
}

// The sizes the arguments give; "" or why they are refused.
std::string ParseSizes(const Arguments& arguments, unsigned long long* size,
                       unsigned long long* deviceCache) {
    // An empty optional means the text is not a size in any accepted form.
    const auto parsed = tools::ParseSize(arguments.sizeText);
    if (!parsed) {
        return "malformed size '" + arguments.sizeText + "': give " + tools::SizeForms();
    }
    // Zero is refused before the upper bound is checked.
    if (*parsed == 0) {
        return "size 0: readrace times reading files, so each needs at least 1 byte";
    }
    if (!tools::IsFileSize(*parsed)) {
        return "size " + tools::FormatSize(*parsed) +
               " is too large: readrace reads a file whole only below 4 GiB - 1 byte";
    }
    *size = *parsed;
    // Left empty, *deviceCache keeps the caller's value, which main sets to 0.
    if (!arguments.deviceCacheText.empty()) {
        const auto cache = tools::ParseSize(arguments.deviceCacheText);
        // Zero gets the same message as a malformed size.
        if (!cache || *cache == 0) {
            return "malformed --device-cache '" + arguments.deviceCacheText + "': give " +
                   tools::SizeForms() + ", at least 1 byte";
        }
        *deviceCache = *cache;
    }
    return "";
}

// A bar on standard error, redrawn in place: the file, its share written and its place.
void ShowProgress(const tools::WriteProgress& progress, bool* drawn) {
    // A size of 0 counts as done, which avoids dividing by zero. For 16 MiB written of 64 MiB,
    // done is 0.25, filled is 7 and the percentage is 25.
    const double done = progress.size == 0 ? 1.0 : (double)progress.written / (double)progress.size;
    const int filled = (int)(done * 30);
    // %.*s prints the first filled marks of the 30, and %*s pads with 30 − filled spaces, so the
    // bar stays 30 wide. \r returns to the start of the line, so each draw covers the last. file +
    // 1 counts from 1.
    fprintf(stderr, "\r[%.*s%*s] %s %3d%% (%d of %d)", filled, "##############################",
            30 - filled, "", progress.name.c_str(), (int)(done * 100), progress.file + 1,
            progress.files);
    // Flushed so each redraw shows at once.
    fflush(stderr);
    *drawn = true;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app("Writes 0.tmp to 9.tmp of SIZE each into DIR, flushed to storage and evicted "
                 "from the cache. DIR is made if it is missing.",
                 Program);
    Arguments arguments;
    AddOptions(app, &arguments);
    // A value of 0 or more is the status to exit with, for help, version or a usage mistake.
    const int parsed = tools::ParseCommandLine(app, argc, argv);
    if (parsed >= 0) {
        return parsed;
    }
    unsigned long long size = 0, deviceCache = 0;
    if (const std::string refused = ParseSizes(arguments, &size, &deviceCache); !refused.empty()) {
        return tools::Refuse(Program, refused);
    }
    // A warning or the last word starts on a line of its own, not after the bar.
    bool drawn = false;
    // Writes the newline at most once per drawn bar, since drawn is cleared.
    auto endBar = [&drawn] {
        if (drawn) {
            fputc('\n', stderr);
            drawn = false;
        }
    };
    tools::PrepareWatch watch;
    // A warning ends any bar first, so it is not printed after the bar's text.
    watch.warn = [&endBar](const tools::Problem& warning) {
        endBar();
        tools::SayProblem(Program, warning);
    };
    // The bar is drawn only when standard error is a terminal, so redirected output never collects
    // carriage returns.
    if (tools::IsTerminal(2)) {
        watch.progress = [&drawn](const tools::WriteProgress& p) { ShowProgress(p, &drawn); };
    }
    const tools::Problem problem = tools::PrepareFiles(
        arguments.dir, size, deviceCache,
        arguments.force ? tools::Existing::Replace : tools::Existing::Refuse, watch);
    // Ends a bar left after the last file, before the outcome is said.
    endBar();
    tools::SayProblem(Program, problem);
    return tools::ExitStatus(problem);
}
