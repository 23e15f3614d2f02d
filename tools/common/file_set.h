// The files every run reads: "0.tmp" to "9.tmp", in the folder it is given.
#pragma once

#include <string>

namespace tools {

constexpr int FileCount = 10;

// Written beside the ten files by readrace_prepare --device-cache and read unbuffered before
// every run by readrace_compare, so that the ten files leave any cache of up to its size below
// the page cache.
constexpr const char* DeviceCacheFile = "readrace_device_cache.tmp";

// "0.tmp" for 0 ... "9.tmp" for 9.
std::string FileName(int file);

// The first file of a reader's list when readers threads share the ten files in contiguous lists
// as evenly as ten allows, the first lists a file longer: with 3, 0.tmp to 3.tmp, 4.tmp to 6.tmp,
// 7.tmp to 9.tmp. A reader of readers (1 to FileCount) from 0 to readers; readers itself gives
// FileCount, the end of the last list. The programs' two lists are 0.tmp to 4.tmp and 5.tmp on.
constexpr int FirstFileOfReader(int reader, int readers) {
    return reader * (FileCount / readers) +
           (reader < FileCount % readers ? reader : FileCount % readers);
}

} // namespace tools
