/*
 * Converts PhaseCounters to and from JSON: either two phases of device counts, first_phase and
 * serial_phase, each with reads, bytes_read, read_ms and busy_ms, or a single unmeasured text.
 * Parsing resets the struct, takes the unmeasured text whenever that key is present, and sets
 * measured only when both phases read.
 */
#include "common/phase_counters.h"

#include "common/json.h"

#include <cmath>

namespace tools {

namespace {

// The device's counts, as fields of one phase.
const char* const Names[] = {"reads", "bytes_read", "read_ms", "busy_ms"};

Json PhaseJson(const StorageCounters& c) {
    return Json{
        {Names[0], c.reads}, {Names[1], c.bytesRead}, {Names[2], c.readMs}, {Names[3], c.busyMs}};
}

// "" with the phase read, else what is wrong with it.
std::string PhaseFrom(const Json& object, const char* phase, StorageCounters* c) {
    const auto found = object.find(phase);
    if (found == object.end() || !found->is_object()) {
        return std::string("no object ") + phase;
    }
    double values[4];
    for (int i = 0; i < 4; ++i) {
        const auto field = found->find(Names[i]);
        // Each value must be finite, non-negative and at most 1e18 before it is cast, which keeps
        // the conversion to unsigned long long in range; fractions of counts are dropped.
        if (field == found->end() || !field->is_number() || !std::isfinite(field->get<double>()) ||
            field->get<double>() < 0 || field->get<double>() > 1e18) {
            return std::string(phase) + "." + Names[i] + " is not a count";
        }
        values[i] = field->get<double>();
    }
    c->reads = (unsigned long long)values[0];
    c->bytesRead = (unsigned long long)values[1];
    c->readMs = values[2];
    c->busyMs = values[3];
    return "";
}

} // namespace

std::string PhaseCountersText(const PhaseCounters& phases) {
    Json text = phases.measured ? Json{{"first_phase", PhaseJson(phases.first)},
                                       {"serial_phase", PhaseJson(phases.serial)}}
                                : Json{{"unmeasured", phases.unmeasured}};
    return text.dump(2) + "\n";
}

std::string ParsePhaseCounters(const std::string& text, PhaseCounters* phases) {
    // The parse runs without exceptions, so malformed text comes back as a value that is not an
    // object and is reported as "not a JSON object".
    return PhaseCountersFromJson(Json::parse(text, nullptr, false), phases);
}

std::string PhaseCountersFromJson(const Json& object, PhaseCounters* phases) {
    if (!object.is_object()) {
        return "not a JSON object";
    }
    *phases = PhaseCounters();
    const auto unmeasured = object.find("unmeasured");
    if (unmeasured != object.end()) {
        if (!unmeasured->is_string()) {
            return "unmeasured is not a text";
        }
        phases->unmeasured = unmeasured->get<std::string>();
        return "";
    }
    std::string problem = PhaseFrom(object, "first_phase", &phases->first);
    if (problem.empty()) {
        problem = PhaseFrom(object, "serial_phase", &phases->serial);
    }
    // When serial_phase fails, first may already hold its values, but measured stays false.
    phases->measured = problem.empty();
    return problem;
}

} // namespace tools
