/*
 * Checks JSON values against a fixed set of field kinds. When a check fails, it builds a message
 * that names the field by its path. KindName gives the phrase for what the field should have been,
 * and IsKind decides whether a value fits. Member puts the two together: it looks up one key and
 * returns either a pointer to the value or nullptr with *problem filled in.
 */
#include "reports/report_fields.h"

#include "runs/run_output.h"
#include "runs/speedup_stats.h"

#include <cmath>

namespace tools {

namespace {

// Gives the words that follow "is not" in Member's message. For Interval the wording depends on
// the value itself: [] gets "a list that is not empty", while [3, 1] gets "a low and a high number
// from 0".
const char* KindName(Kind kind, const Json& value) {
    switch (kind) {
    case Kind::Object:
        return "an object";
    case Kind::ObjectOrNull:
        return "an object or null";
    case Kind::List:
        return "a list that is not empty";
    case Kind::Text:
        return "a string";
    case Kind::TextOrNull:
        return "a string or null";
    case Kind::Number:
        return "a number from 0";
    case Kind::NumberOrNull:
        return "a number from 0 or null";
    case Kind::Count:
        return "a whole number from 1";
    case Kind::Whole:
        return "a whole number";
    case Kind::WholeOrNull:
        return "a whole number or null";
    case Kind::Flag:
        return "true or false";
    case Kind::FlagOrNull:
        return "true, false or null";
    case Kind::Interval:
        return value.is_array() && !value.empty() ? "a low and a high number from 0"
                                                  : "a list that is not empty";
    case Kind::VerdictName:
        return "parallel, serial, equivalent or unclear";
    case Kind::Outcome:
        return "Parallel was worse or Serial was worse";
    }
    // Reached only for a kind outside the listed enumerators.
    return "";
}

// Both integers and floats are read as double, so NaN and infinity fail, and so does -1.
bool IsNumber(const Json& value) {
    return value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() >= 0;
}

// Null passes. Otherwise there must be exactly two numbers with low <= high, so [2, 2] passes and
// [3, 1] fails.
bool IsInterval(const Json& value) {
    return value.is_null() ||
           (value.is_array() && value.size() == 2 && IsNumber(value[0]) && IsNumber(value[1]) &&
            value[0].get<double>() <= value[1].get<double>());
}

bool IsVerdictName(const Json& value) {
    for (const Verdict verdict :
         {Verdict::Parallel, Verdict::Serial, Verdict::Equivalent, Verdict::Unclear}) {
        // The is_string test keeps a non-string from being compared with a verdict's name.
        if (value.is_string() && value == VerdictName(verdict)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool IsKind(const Json& value, Kind kind) {
    switch (kind) {
    case Kind::Object:
        return value.is_object();
    case Kind::ObjectOrNull:
        return value.is_object() || value.is_null();
    case Kind::List:
        return value.is_array() && !value.empty();
    case Kind::Text:
        return value.is_string();
    case Kind::TextOrNull:
        return value.is_string() || value.is_null();
    case Kind::Number:
        return IsNumber(value);
    case Kind::NumberOrNull:
        return IsNumber(value) || value.is_null();
    case Kind::Count:
        // Only unsigned-stored integers count, so 2 passes, while 0, -2 and 2.0 fail.
        return value.is_number_unsigned() && value.get<unsigned long long>() >= 1;
    case Kind::Whole:
        // Accepts signed and unsigned integers, but never floats such as 1.0.
        return value.is_number_integer();
    case Kind::WholeOrNull:
        return value.is_number_integer() || value.is_null();
    case Kind::Flag:
        return value.is_boolean();
    case Kind::FlagOrNull:
        return value.is_boolean() || value.is_null();
    case Kind::Interval:
        return IsInterval(value);
    case Kind::VerdictName:
        return IsVerdictName(value);
    case Kind::Outcome:
        return value.is_string() && (value == OutcomeWords(true) || value == OutcomeWords(false));
    }
    return false;
}

const Json* Member(const Json& object, const std::string& where, const char* key, Kind kind,
                   std::string* problem) {
    // A missing key and a key of the wrong kind give different messages, so they are checked in
    // turn.
    const auto found = object.find(key);
    if (found == object.end()) {
        *problem = where + "/" + key + " is missing";
        return nullptr;
    }
    if (!IsKind(*found, kind)) {
        *problem = where + "/" + key + " is not " + KindName(kind, *found);
        return nullptr;
    }
    // The pointer points into object, so object must outlive its use.
    return &*found;
}

} // namespace tools
