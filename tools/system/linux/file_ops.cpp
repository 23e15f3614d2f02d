// The companions' file operations on Linux.
#include "common/file_ops.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {

// Retries only when write is interrupted by a signal. It may still write fewer than size bytes,
// and it returns -1 with errno set on any other failure.
long WriteSome(int file, const void* data, size_t size) {
    ssize_t written;
    do {
        written = write(file, data, size);
    } while (written < 0 && errno == EINTR);
    return (long)written;
}

std::string CreateNewFile(const std::string& path, int* file) {
    *file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    return *file >= 0 ? "" : LastErrorText();
}

std::string MakeFreshDirectory(const std::string& prefix, std::string* path) {
    *path = prefix + "XXXXXX";
    // mkdtemp replaces the six X's in place and creates the directory. For example, "/tmp/run-"
    // becomes something like "/tmp/run-a1B2c3". On failure the path is cleared, so the caller
    // never holds the bare template.
    if (mkdtemp(path->data()) == nullptr) {
        path->clear();
        return LastErrorText();
    }
    return "";
}

std::string SyncFile(int file) {
    return fsync(file) == 0 ? "" : LastErrorText();
}

std::string CloseFile(int file) {
    return close(file) == 0 ? "" : LastErrorText();
}

std::string LastErrorText() {
    return ErrorText(errno);
}

std::string EvictFile(const std::string& path) {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return LastErrorText();
    }
    // Only clean pages can be dropped: write them out first.
    int error = fdatasync(file) == 0 ? 0 : errno;
    if (error == 0) {
        // posix_fadvise returns its error number instead of setting errno, so that number is kept
        // as it is. An offset and length of 0 cover the whole file.
        error = posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
    }
    close(file);
    return error == 0 ? "" : ErrorText(error);
}

std::string ReadUnbuffered(const std::string& path, unsigned long long* bytes) {
    *bytes = 0;
    const int file = open(path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (file < 0) {
        return LastErrorText();
    }
    // O_DIRECT wants the buffer, offsets and lengths aligned to the device's blocks: a whole
    // mebibyte, page-aligned, is aligned to every block size in use.
    constexpr size_t Chunk = 1 << 20;
    void* buffer = nullptr;
    // posix_memalign also returns its error number. On failure the loop never runs, and the buffer
    // stays null when it is freed.
    int error = posix_memalign(&buffer, 4096, Chunk);
    while (error == 0) {
        const ssize_t got = read(file, buffer, Chunk);
        // An interrupted read matches no branch, so the loop simply reads again.
        if (got < 0 && errno != EINTR) {
            error = errno;
        } else if (got == 0) {
            break;
        } else if (got > 0) {
            *bytes += (unsigned long long)got;
        }
    }
    free(buffer);
    close(file);
    return error == 0 ? "" : ErrorText(error);
}

void SyncDirectory(const std::string& path) {
    const int directory = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        // Best effort: an open or fsync failure is ignored.
        fsync(directory);
        close(directory);
    }
}

bool IsTerminal(int descriptor) {
    return isatty(descriptor) != 0;
}

long ProcessId() {
    return (long)getpid();
}

} // namespace tools
