// Files for the Linux layer: read-only opens of existing regular files, their size, and whole
// synchronous reads.
#include "platform/linux/faults.h"
#include "platform/linux/handles.h"
#include "platform/linux/kernel32.h"
#include "platform/linux/wide_text.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Linux moves at most this much in one read() call; it is a multiple of every direct-I/O
// alignment, so a direct read can go on after it.
constexpr size_t LargestRead = 0x7ffff000;

const char* BaseName(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Straight to the kernel: once a process has started a thread, glibc's open and close also mark
// the thread cancellable and back around the call, which cost an empty file's step 6% to 8%
// here, and nothing in the layer cancels a thread. read() keeps glibc's wrapper, where the
// sanitizers check its buffer; beside a read that moves data the marking costs next to nothing.
int OpenDescriptor(const char* path, int flags) {
    return (int)syscall(SYS_openat, AT_FDCWD, path, flags);
}

int CloseDescriptor(int descriptor) {
    return (int)syscall(SYS_close, descriptor);
}

int NotRegularFileError(const struct stat& status) {
    return S_ISDIR(status.st_mode) ? EISDIR : (int)ERROR_NOT_REGULAR_FILE;
}

// Each open file's length plus one, by descriptor, where its handle keeps writers out; 0 where
// none is kept. Windows lets no writer in beside a handle opened without FILE_SHARE_WRITE, so
// such a handle's length is the one at its open: the fstat that refuses what is no regular file
// gives it, and GetFileSize needs no call of its own. Descriptors past the table ask each time.
constexpr int KeptDescriptors = 1024;
std::atomic<unsigned long long> KeptLengths[KeptDescriptors];

void KeepLength(int descriptor, unsigned long long lengthPlusOne) {
    if (descriptor < KeptDescriptors) {
        KeptLengths[descriptor].store(lengthPlusOne, std::memory_order_relaxed);
    }
}

unsigned long long KeptLengthPlusOne(int descriptor) {
    return descriptor < KeptDescriptors ? KeptLengths[descriptor].load(std::memory_order_relaxed)
                                        : 0;
}

} // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD creation, DWORD flags, HANDLE) {
    // Only what readrace asks for is supported, so nothing here can create, truncate or write.
    if (name == nullptr || access != GENERIC_READ || creation != OPEN_EXISTING) {
        errno = EINVAL;
        return INVALID_HANDLE_VALUE;
    }
    char path[PATH_MAX];
    if (!ConvertToUtf8(name, path, sizeof path)) {
        return INVALID_HANDLE_VALUE;
    }
    const Fault fault = FindFault("CreateFileW", BaseName(path));
    if (ApplyFault(fault)) {
        errno = fault.value;
        return INVALID_HANDLE_VALUE;
    }
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused just below.
    int openFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if ((flags & FILE_FLAG_NO_BUFFERING) != 0) {
        openFlags |= O_DIRECT;
    }
    struct stat status;
    const int descriptor = OpenDescriptor(path, openFlags);
    if (descriptor < 0) {
        // A direct open of anything but a regular file fails with EINVAL; say what it is.
        if (errno == EINVAL && (openFlags & O_DIRECT) != 0 && stat(path, &status) == 0 &&
            !S_ISREG(status.st_mode)) {
            errno = NotRegularFileError(status);
        }
        return INVALID_HANDLE_VALUE;
    }
    const bool known = fstat(descriptor, &status) == 0;
    if (!known || !S_ISREG(status.st_mode)) {
        const int reason = known ? NotRegularFileError(status) : errno;
        CloseDescriptor(descriptor);
        errno = reason;
        return INVALID_HANDLE_VALUE;
    }
    if ((flags & FILE_FLAG_SEQUENTIAL_SCAN) != 0) {
        posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    const bool writersOut = (shareMode & FILE_SHARE_WRITE) == 0;
    KeepLength(descriptor, writersOut ? (unsigned long long)status.st_size + 1 : 0);
    return MakeFileHandle(descriptor);
}

DWORD GetFileSize(HANDLE file, LPDWORD high) {
    if (!IsFileHandle(file)) {
        errno = EBADF;
        return INVALID_FILE_SIZE;
    }
    const int descriptor = FileDescriptorOf(file);
    const Fault fault = FindFaultForDescriptor("GetFileSize", descriptor);
    if (ApplyFault(fault)) {
        errno = fault.value;
        return INVALID_FILE_SIZE;
    }
    const unsigned long long kept = KeptLengthPlusOne(descriptor);
    unsigned long long length = kept - 1;
    if (kept == 0) {
        struct stat status;
        if (fstat(descriptor, &status) != 0) {
            return INVALID_FILE_SIZE;
        }
        length = (unsigned long long)status.st_size;
    }
    if (high != nullptr) {
        *high = (DWORD)(length >> 32);
    }
    const DWORD low = (DWORD)length;
    if (low == INVALID_FILE_SIZE) {
        errno = 0;
    }
    return low;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped) {
    if (read != nullptr) {
        *read = 0;
    }
    if (!IsFileHandle(file) || overlapped != nullptr) {
        errno = overlapped != nullptr ? EINVAL : EBADF;
        return FALSE;
    }
    const int descriptor = FileDescriptorOf(file);
    const Fault fault = FindFaultForDescriptor("ReadFile", descriptor);
    if (ApplyFault(fault)) {
        errno = fault.value;
        return FALSE;
    }
    size_t wanted = count;
    if (fault.kind == FaultShort && wanted > 0) {
        wanted /= 2;
    }
    char* place = (char*)buffer;
    size_t done = 0;
    while (done < wanted) {
        const size_t chunk = wanted - done < LargestRead ? wanted - done : LargestRead;
        const ssize_t got = ::read(descriptor, place + done, chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (read != nullptr) {
                *read = (DWORD)done;
            }
            return FALSE;
        }
        done += (size_t)got;
        // Less than asked of a regular file means its end: a further direct read would start
        // at an unaligned offset and be refused.
        if ((size_t)got < chunk) {
            break;
        }
    }
    if (read != nullptr) {
        *read = (DWORD)done;
    }
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
    if (IsFileHandle(handle)) {
        // Forgotten first: once closed, the descriptor may be another open's.
        const int descriptor = FileDescriptorOf(handle);
        KeepLength(descriptor, 0);
        return CloseDescriptor(descriptor) == 0 ? TRUE : FALSE;
    }
    return CloseThreadHandle(handle);
}

DWORD GetLastError(void) {
    return (DWORD)errno;
}
