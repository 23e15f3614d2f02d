// The kinds of value a report's fields must be, and the one way a field is looked up and
// named by its JSON pointer when it is missing or of another kind: shared by the checks of a
// report's fields and the checks of its figures against its runs.
#pragma once

#include "common/json.h"

#include <string>

namespace tools {

// What a field of a report holds, and so what the checks take for it.
enum class Kind {
    Object,
    ObjectOrNull,
    List, // not empty
    Text,
    TextOrNull,
    Number, // finite, from 0
    NumberOrNull,
    Count, // a whole number from 1
    Whole,
    WholeOrNull,
    Flag,
    FlagOrNull,
    Interval,    // null, or a low and a high number from 0
    VerdictName, // "parallel", "serial", "equivalent" or "unclear"
    Outcome      // the outcome line's words: "Parallel was worse" or "Serial was worse"
};

// Whether value is of the kind.
bool IsKind(const Json& value, Kind kind);

// object's member key, if it is there and of the kind; else nullptr, and *problem names it by
// its JSON pointer and says what it should be.
const Json* Member(const Json& object, const std::string& where, const char* key, Kind kind,
                   std::string* problem);

} // namespace tools
