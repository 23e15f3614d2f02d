// How large each of the ten files may be: what readrace_prepare writes and readrace_compare's
// --sizes accept, and the words their --help give for it.
#pragma once

#include <string>

namespace tools {

// readrace reads a file whole only while its length fits 32 bits and is not all ones.
constexpr unsigned long long LargestFileSize = 0xFFFFFFFEull;

// A size each of the ten files can have: at least a byte, for there is something to time, and
// at most LargestFileSize.
constexpr bool IsFileSize(unsigned long long size) {
    return size > 0 && size <= LargestFileSize;
}

// Those bounds in words, for --help.
std::string FileSizeBounds();

// The "Sizes:" paragraph that both tools' --help end with, before their examples.
std::string SizesHelp();

} // namespace tools
