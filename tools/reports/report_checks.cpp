// CheckReport: every field the merge reads, present and of its kind, before anything of a report
// is used.
#include "reports/report_definition.h"
#include "reports/report_reader.h"

#include "common/version.h"

namespace tools {

namespace {

// A member that is an object, or nullptr where it is absent or null (CheckObject has seen that it
// is one of these).
const Json* ObjectIn(const Json& holder, const char* key) {
    // A member that is present but neither an object nor null is also returned as nullptr here.
    const auto found = holder.find(key);
    return found != holder.end() && found->is_object() ? &*found : nullptr;
}

// Builds a JSON-pointer path; for example, At("", "machine") gives "/machine", and At("/machine",
// "x") gives "/machine/x".
std::string At(const std::string& where, const char* key) {
    return where + "/" + key;
}

// A control is checked as a program in its own right, by recursion. The order bias and first phase
// are optional and are checked only where they are objects. The && chain stops at the first
// failure, leaving *problem as that check set it.
bool CheckProgramFields(const Json& program, const std::string& at, std::string* problem) {
    if (!program.is_object()) {
        *problem = at + " is not an object";
        return false;
    }
    if (!CheckObject(ProgramFields, program, at, problem)) {
        return false;
    }
    // at() throws where the key is absent, so this line comes only after ProgramFields has been
    // checked.
    const Json& summary = program.at(key::Summary);
    const std::string summaryAt = At(at, key::Summary);
    if (!CheckObject(SummaryFields, summary, summaryAt, problem)) {
        return false;
    }
    for (const char* rate : {key::ParallelMBps, key::SerialMBps}) {
        if (!CheckObject(SpreadFields, summary.at(rate), At(summaryAt, rate), problem)) {
            return false;
        }
    }
    const Json* bias = ObjectIn(summary, key::OrderBias);
    const Json* first = ObjectIn(summary, key::FirstPhase);
    const Json* control = ObjectIn(program, key::Control);
    return CheckObject(SpeedupFields, summary.at(key::Speedup), At(summaryAt, key::Speedup),
                       problem) &&
           (control == nullptr || CheckProgramFields(*control, At(at, key::Control), problem)) &&
           (bias == nullptr ||
            CheckObject(OrderBiasFields, *bias, At(summaryAt, key::OrderBias), problem)) &&
           (first == nullptr ||
            CheckObject(SpeedupFields, *first, At(summaryAt, key::FirstPhase), problem));
}

bool CheckPrograms(const Json& holder, const std::string& where, std::string* problem) {
    const char* listKey = NameIn(holder, key::Programs);
    const Json& list = holder.at(listKey);
    for (size_t i = 0; i < list.size(); ++i) {
        // Each program's path carries its index; for example, "/programs/3" for the fourth
        // program.
        if (!CheckProgramFields(list[i], At(where, listKey) + "/" + std::to_string(i), problem)) {
            return false;
        }
    }
    return true;
}

// The readers curve's items and answers, where the report has them.
bool CheckReaders(const Json& json, std::string* problem) {
    // Both loops skip when their key is absent. Each item is checked against ReadersItemFields
    // before its programs list, and each answer's speedup is checked only where it is an object.
    const auto items = json.find(key::Readers);
    for (size_t i = 0; items != json.end() && i < items->size(); ++i) {
        const std::string at = At("", key::Readers) + "/" + std::to_string(i);
        const Json& item = (*items)[i];
        if (!item.is_object()) {
            *problem = at + " is not an object";
            return false;
        }
        if (!CheckObject(ReadersItemFields, item, at, problem) ||
            !CheckPrograms(item, at, problem)) {
            return false;
        }
    }
    const auto answers = json.find(key::ReadersAnswer);
    for (size_t i = 0; answers != json.end() && i < answers->size(); ++i) {
        const std::string at = At("", key::ReadersAnswer) + "/" + std::to_string(i);
        const Json& answer = (*answers)[i];
        if (!answer.is_object()) {
            *problem = at + " is not an object";
            return false;
        }
        if (!CheckObject(ReadersAnswerFields, answer, at, problem)) {
            return false;
        }
        const Json* speedup = ObjectIn(answer, key::Speedup);
        if (speedup != nullptr &&
            !CheckObject(SpeedupFields, *speedup, At(at, key::Speedup), problem)) {
            return false;
        }
    }
    return true;
}

// The major version: the digits before the first dot, or "" when there are none.
std::string Major(const std::string& version) {
    // Takes the leading digits up to the first character that is not a digit: "2.10.1" gives "2",
    // "12" gives "12" (npos), and "v2" gives "" because its first character is not a digit.
    const size_t digits = version.find_first_not_of("0123456789");
    return digits == 0 ? ""
                       : version.substr(0, digits == std::string::npos ? version.size() : digits);
}

// What is missing or wrong in the fields the merge reads, by JSON pointer; "" for none.
std::string CheckFields(const Json& json) {
    if (!json.is_object()) {
        return "not a JSON object";
    }
    std::string problem;
    // The machine first: what names a report of readrace_compare at all.
    const Json* machine = Member(json, "", key::Machine, Kind::Object, &problem);
    // The machine is checked first, so a file that is not such a report fails on the machine
    // before any other field is read.
    if (machine == nullptr ||
        !CheckObject(MachineFields, *machine, At("", key::Machine), &problem) ||
        !CheckObject(ComparisonFields, json, "", &problem) ||
        !CheckObject(CalibrationFields, json.at(key::Calibration), At("", key::Calibration),
                     &problem) ||
        !CheckPrograms(json, "", &problem)) {
        return problem;
    }
    const auto sweep = json.find(key::Sweep);
    // A sweep is optional; each entry must be an object, and then its fields and programs are
    // checked like the top level.
    for (size_t i = 0; sweep != json.end() && i < sweep->size(); ++i) {
        const std::string at = At("", key::Sweep) + "/" + std::to_string(i);
        if (!(*sweep)[i].is_object()) {
            return at + " is not an object";
        }
        if (!CheckObject(SweepEntryFields, (*sweep)[i], at, &problem) ||
            !CheckPrograms((*sweep)[i], at, &problem)) {
            return problem;
        }
    }
    return CheckReaders(json, &problem) ? "" : problem;
}

} // namespace

std::string CheckReport(const Json& json) {
    const std::string problem = CheckFields(json);
    if (!problem.empty()) {
        return "not a report of readrace_compare: " + problem;
    }
    const std::string made = json.at(key::Machine).at(key::ReadraceVersion).get<std::string>();
    // A report is read only when both majors are non-empty and equal; for example, "1.4.0" against
    // "2.0.0" compares "1" with "2" and is refused.
    if (Major(made).empty() || Major(made) != Major(Version())) {
        return "a report of readrace " + made + ", which this version (" + Version() +
               ") cannot read";
    }
    return "";
}

} // namespace tools
