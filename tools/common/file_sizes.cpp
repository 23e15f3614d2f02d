/*
 * Builds the --help words on the ten files' sizes from LargestFileSize, so the text always states
 * the bound the code checks.
 */
#include "common/file_sizes.h"

#include "common/size_text.h"

namespace tools {

std::string FileSizeBounds() {
    return "SIZE is 1 byte or more, and at most " + std::to_string(LargestFileSize) +
           " (4GiB - 2B): readrace reads a file whole only below 4 GiB - 1 byte.";
}

std::string SizesHelp() {
    return "Sizes:\n  SIZE is " + tools::SizeForms() +
           ". 32M and 32MiB are 33554432 bytes, 32MB is 32000000. " + FileSizeBounds() + "\n\n";
}

} // namespace tools
