/*
 * Writes files whole by creating an exclusive temporary beside the target, writing it, syncing and
 * closing it, then renaming it over the target, and removes the temporary on any failure. The
 * order is BeginWholeFile, then writes to pending->file, then CommitWholeFile or AbandonWholeFile;
 * WriteFileWhole runs that sequence for one string. CheckWritable makes and removes such a
 * temporary as a trial before work starts. Standard output gets a large stdio buffer and a final
 * flush-and-close check that turns any write error into exit status 1.
 */
#include "common/output_file.h"

#include "common/safe_text.h"
#include "common/file_ops.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace tools {

namespace {

// Makes a hidden temporary file beside path, exclusively, in *file.
std::string CreateBeside(const std::string& path, std::string* temporary, int* file) {
    const fs::path target(path);
    std::random_device random;
    std::string problem;
    // At most 100 names are tried; after the last one, that attempt's failure is returned.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[40];
        // Two random 32-bit values give 16 hex digits, so "report.json" is first written as
        // ".report.json.<16 hex digits>.partial" in the same folder.
        snprintf(suffix, sizeof suffix, ".%08x%08x.partial", random(), random());
        fs::path name = ".";
        name += target.filename();
        name += suffix;
        *temporary = (target.parent_path() / name).string();
        problem = CreateNewFile(*temporary, file);
        // Only a name already taken is worth another try.
        std::error_code ignored;
        // symlink_status finds anything at the name, even a dangling link, without following it;
        // only then is another name tried, and any other failure is returned at once.
        if (problem.empty() || !fs::exists(fs::symlink_status(*temporary, ignored))) {
            return problem;
        }
    }
    return problem;
}

std::string Reason(int error) {
    return ErrorText(error);
}

} // namespace

std::string BeginWholeFile(const std::string& path, const std::string& temporaryName,
                           PendingFile* pending) {
    pending->path = path;
    pending->file = -1;
    if (temporaryName.empty()) {
        return CreateBeside(path, &pending->temporary, &pending->file);
    }
    // The stale file is removed first because CreateNewFile fails on anything already at the path,
    // such as a temporary left by an interrupted run.
    pending->temporary = (fs::path(path).parent_path() / temporaryName).string();
    std::error_code ignored;
    fs::remove(pending->temporary, ignored);
    return CreateNewFile(pending->temporary, &pending->file);
}

Problem CommitWholeFile(PendingFile* pending) {
    // A sync failure outranks a close failure, but the file is closed either way.
    std::string problem = SyncFile(pending->file);
    const std::string closed = CloseFile(pending->file);
    // Marked closed so that AbandonWholeFile below does not close it a second time.
    pending->file = -1;
    if (problem.empty()) {
        problem = closed;
    }
    if (!problem.empty()) {
        AbandonWholeFile(pending);
        return Failed(pending->temporary, "cannot write to storage: " + problem);
    }
    // Replaces an existing file on Windows too.
    std::error_code renamed;
    fs::rename(pending->temporary, pending->path, renamed);
    if (renamed) {
        AbandonWholeFile(pending);
        return Failed(pending->path, "cannot rename into place: " + renamed.message());
    }
    const fs::path folder = fs::path(pending->path).parent_path();
    // A path with no folder part syncs the current directory, so the rename itself reaches
    // storage.
    SyncDirectory(folder.empty() ? "." : folder.string());
    return {};
}

void AbandonWholeFile(PendingFile* pending) {
    if (pending->file >= 0) {
        CloseFile(pending->file);
        pending->file = -1;
    }
    std::error_code ignored;
    fs::remove(pending->temporary, ignored);
}

std::string WriteFileWhole(const std::string& path, const std::string& text) {
    PendingFile pending;
    std::string problem = BeginWholeFile(path, "", &pending);
    if (!problem.empty()) {
        return problem;
    }
    problem = WriteAll(pending.file, text.data(), text.size());
    if (!problem.empty()) {
        AbandonWholeFile(&pending);
        return problem;
    }
    return CommitWholeFile(&pending).reason;
}

std::string CheckWritable(const std::string& path) {
    std::error_code error;
    // A directory at path is refused up front: a temporary beside it could still be created, and
    // the failure would only show at the final rename.
    if (fs::is_directory(path, error)) {
        return Reason(EISDIR);
    }
    std::string temporary;
    int file = -1;
    const std::string problem = CreateBeside(path, &temporary, &file);
    if (!problem.empty()) {
        return problem;
    }
    // Close and remove failures are ignored here; only whether the file could be created matters.
    CloseFile(file);
    fs::remove(temporary, error);
    return "";
}

void BufferStdout() {
    // stdio's own buffer, which it writes and which lives as long as the program: a null
    // buffer would keep stdio's default size.
    static char buffer[1 << 20];
    setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

int CloseStdout(const std::string& program, int status) {
    // A write that failed earlier leaves stdout's error flag set even when this flush succeeds;
    // that case is reported as "write error".
    const bool failedBefore = ferror(stdout) != 0;
    errno = 0;
    int error = fflush(stdout) == 0 ? 0 : errno;
    // A closed standard output with nothing written to it is no error, as for coreutils.
    if (fclose(stdout) != 0 && error == 0 && errno != EBADF) {
        error = errno;
    }
    if (error == 0 && !failedBefore) {
        return status;
    }
    fprintf(stderr, "%s: standard output: %s\n", TerminalText(program).c_str(),
            error != 0 ? Reason(error).c_str() : "write error");
    return 1;
}

} // namespace tools
