// A program's reason worked out again from its controls' runs and the counters each states
// around its phases.
#include "reports/reason_verify.h"

#include "reports/stated_figures.h"

#include <algorithm>

namespace tools {

namespace {

// The runs of listed (a control, or a count of the curve) with each run's phases: "" when read,
// else what is wrong.
std::string PhaseRunsFromJson(const Json& listed, const std::string& at, ProgramRuns* program) {
    std::string problem;
    if (!RunsFromJson(listed, at, &program->runs, &problem)) {
        return problem;
    }
    const Json& runs = listed.at(key::Runs);
    for (size_t i = 0; i < runs.size(); ++i) {
        RunTraffic traffic;
        const auto phases = runs[i].find(key::Phases);
        if (phases != runs[i].end() && !phases->is_null()) {
            const std::string wrong = PhaseCountersFromJson(*phases, &traffic.phases);
            if (!wrong.empty()) {
                return At(At(At(at, key::Runs), std::to_string(i).c_str()), key::Phases) + ": " +
                       wrong;
            }
        }
        program->traffic.push_back(traffic);
    }
    return "";
}

// "" where stated holds what given does, numbers within rounding, else the first that differs.
std::string CompareTree(const Json& stated, const Json& given, const std::string& where,
                        size_t runs) {
    for (const auto& [name, value] : given.items()) {
        const auto found = stated.find(name);
        const std::string at = At(where, name.c_str());
        if (found == stated.end()) {
            return at + " is missing";
        }
        if (value.is_object() && found != stated.end() && found->is_object()) {
            if (std::string differs = CompareTree(*found, value, at, runs); !differs.empty()) {
                return differs;
            }
        } else if (value.is_array() && found != stated.end() && found->is_array() &&
                   found->size() == value.size() && !value.empty() && !value[0].is_number()) {
            for (size_t i = 0; i < value.size(); ++i) {
                const std::string item = At(at, std::to_string(i).c_str());
                std::string differs =
                    value[i].is_object() && (*found)[i].is_object()
                        ? CompareTree((*found)[i], value[i], item, runs)
                        : Compare(*found, at, std::to_string(i).c_str(), value[i], runs);
                if (!differs.empty()) {
                    return differs;
                }
            }
        } else if (std::string differs = Compare(stated, where, name.c_str(), value, runs);
                   !differs.empty()) {
            return differs;
        }
    }
    return "";
}

// The counts of the curve in holder beyond two readers, each the program's runs at it, into
// *program's curve; their counts, rising, into *counts.
std::string CurveRunsFromJson(const Json& holder, const std::string& name, ProgramRuns* program,
                              std::vector<int>* counts) {
    const auto items = holder.find(key::Readers);
    if (items == holder.end() || !items->is_array()) {
        return "";
    }
    for (size_t i = 0; i < items->size(); ++i) {
        const Json& item = (*items)[i];
        const int readers = (int)std::min(item.at(key::Readers).get<unsigned long long>(), 1000ull);
        counts->push_back(readers);
        const Json& list = item.at(key::Programs);
        for (size_t d = 0; d < list.size(); ++d) {
            if (readers <= 2 || list[d].at(key::Name) != name) {
                continue;
            }
            program->curve.emplace_back();
            program->curve.back().readers = readers;
            const std::string at = At("", key::Readers) + "/" + std::to_string(i) + "/" +
                                   key::Programs + "/" + std::to_string(d);
            if (std::string problem = PhaseRunsFromJson(list[d], at, &program->curve.back());
                !problem.empty()) {
                return problem;
            }
        }
    }
    return "";
}

// The control with two readers beside the reason: an object or null, and where an object, the
// program's own control at two readers. "" where it is, else what is wrong.
std::string CheckTwoReadersControl(const Json& listed, const std::string& at) {
    const auto two = listed.find(key::ControlTwoReaders);
    if (two == listed.end() || !(two->is_object() || two->is_null())) {
        return At(at, key::ControlTwoReaders) +
               (two == listed.end() ? " is missing beside " + std::string(key::Reason)
                                    : " is neither an object nor null");
    }
    if (!two->is_object()) {
        return "";
    }
    const auto control = listed.find(key::Control);
    const Json name = control != listed.end() && control->is_object()
                          ? control->value(key::Name, Json())
                          : Json();
    std::string differs = Compare(*two, At(at, key::ControlTwoReaders), key::Name, name, 0);
    return differs.empty() ? Compare(*two, At(at, key::ControlTwoReaders), key::Readers, 2, 0)
                           : differs;
}

} // namespace

std::string VerifyReason(const Json& holder, const Json& listed, const std::string& at,
                         double ticksPerSecond, std::string* kind) {
    const auto stated = listed.find(key::Reason);
    if (stated == listed.end()) {
        // A report before the phases' counters has neither.
        return listed.contains(key::ControlTwoReaders)
                   ? At(at, key::Reason) + " is missing beside " + key::ControlTwoReaders
                   : "";
    }
    if (std::string problem = CheckTwoReadersControl(listed, at); !problem.empty()) {
        return problem;
    }
    ProgramRuns program;
    std::vector<int> counts;
    std::string problem;
    // The control's runs are one reader's, the control with two readers' two readers'.
    const struct {
        const char* key;
        std::vector<ProgramRuns>* into;
        int readers;
    } sources[] = {{key::Control, &program.control, 1},
                   {key::ControlTwoReaders, &program.twoReaders, 2}};
    for (const auto& source : sources) {
        const auto found = listed.find(source.key);
        if (found == listed.end() || !found->is_object() || !problem.empty()) {
            continue;
        }
        source.into->emplace_back();
        source.into->back().readers = source.readers;
        problem = PhaseRunsFromJson(*found, At(at, source.key), &source.into->back());
    }
    if (problem.empty()) {
        problem =
            CurveRunsFromJson(holder, listed.at(key::Name).get<std::string>(), &program, &counts);
    }
    if (!problem.empty()) {
        return problem;
    }
    ConcludeDevice(&program, counts, ticksPerSecond);
    const Json given = ReasonJson({&program, nullptr, nullptr});
    const size_t runs = program.control.empty() ? 0 : program.control.front().runs.size();
    if (given.is_null() || stated->is_null()) {
        return Compare(listed, at, key::Reason, given, runs);
    }
    problem = stated->is_object() ? CompareTree(*stated, given, At(at, key::Reason), runs)
                                  : At(at, key::Reason) + " is not an object";
    *kind = problem.empty() ? given.at(key::Kind).get<std::string>() : "";
    return problem;
}

} // namespace tools
