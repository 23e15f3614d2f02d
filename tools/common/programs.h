// The two programs readrace_compare runs, each described once: its name, the open hint it is
// built with, its control, and whether its reads go through the page cache.
#pragma once

#include <string>

namespace tools {

struct ProgramFacts {
    const char* name;       // "readrace_seq"
    const char* key;        // as --program names it: "seq"
    const char* openHint;   // the flag its files are opened with
    const char* control;    // the one-reader control run beside it
    bool readsThroughCache; // false where it asks to bypass the page cache
};

inline constexpr ProgramFacts Programs[] = {
    {"readrace_seq", "seq", "FILE_FLAG_SEQUENTIAL_SCAN", "readrace_control_seq", true},
    {"readrace_nobuf", "nobuf", "FILE_FLAG_NO_BUFFERING", "readrace_control_nobuf", false},
};

// The program named name, or whose control it is, or whose --program key it is; nullptr for
// none of them.
inline const ProgramFacts* FindProgram(const std::string& name) {
    for (const ProgramFacts& program : Programs) {
        if (name == program.name || name == program.control || name == program.key) {
            return &program;
        }
    }
    return nullptr;
}

} // namespace tools
