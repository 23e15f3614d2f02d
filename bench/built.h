// Where the build put what the developer tools run: absolute paths, in one source the build
// generates (built.cpp in the build tree), not in -D flags, which would make the compiler cache
// miss these tools' sources in a clone at another path.
#pragma once

namespace built {

extern const char* const Seq;
extern const char* const Nobuf;
extern const char* const ControlSeq;
extern const char* const Compare;
extern const char* const BenchData; // readrace_bench's default folder for its files

} // namespace built
