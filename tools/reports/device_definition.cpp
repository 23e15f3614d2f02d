// What the device did, in the JSON report: each control run's phases' counters, the figures at
// each count of readers, and each program's reason.
#include "reports/report_definition.h"

namespace tools {

namespace {

// Writes a Spread through SpreadFields, so every Spread in the physics table comes out as a nested
// object with the same keys.
Json SpreadJson(const Spread& spread) {
    return WriteObject(SpreadFields, spread);
}

// Each phase's counters in field order: reads and bytes read are whole numbers, while read and
// busy time are in milliseconds and may be fractional.
const Field<StorageCounters> PhaseCountersTable[] = {
    {key::Reads, Kind::Whole, Read::No, [](const StorageCounters& c) { return Json(c.reads); }},
    {key::BytesRead, Kind::Whole, Read::No,
     [](const StorageCounters& c) { return Json(c.bytesRead); }},
    {key::ReadMs, Kind::Number, Read::No, [](const StorageCounters& c) { return Json(c.readMs); }},
    {key::BusyMs, Kind::Number, Read::No, [](const StorageCounters& c) { return Json(c.busyMs); }},
};

// The figures at one count of readers. Busy rounds is always written. Busy share and
// in-flight-while-busy become null when busyRounds is 0, because no round then had a resolved busy
// time to compute them from.
const Field<PhasePhysics> PhysicsTable[] = {
    {key::Readers, Kind::Count, Read::No, [](const PhasePhysics& p) { return Json(p.readers); }},
    {key::Rounds, Kind::Whole, Read::No, [](const PhasePhysics& p) { return Json(p.rounds); }},
    {key::RequestsPerFile, Kind::Object, Read::No,
     [](const PhasePhysics& p) { return SpreadJson(p.requestsPerFile); }},
    {key::RequestBytes, Kind::Object, Read::No,
     [](const PhasePhysics& p) { return SpreadJson(p.requestBytes); }},
    {key::InFlight, Kind::Object, Read::No,
     [](const PhasePhysics& p) { return SpreadJson(p.inFlight); }},
    {key::MsARequest, Kind::Object, Read::No,
     [](const PhasePhysics& p) { return SpreadJson(p.requestMs); }},
    // From the rounds whose busy time the counters resolved; null where none did.
    {key::BusyRounds, Kind::Whole, Read::No,
     [](const PhasePhysics& p) { return Json(p.busyRounds); }},
    {key::BusyShare, Kind::ObjectOrNull, Read::No,
     [](const PhasePhysics& p) { return p.busyRounds > 0 ? SpreadJson(p.busyShare) : Json(); }},
    {key::InFlightWhileBusy, Kind::ObjectOrNull, Read::No,
     [](const PhasePhysics& p) { return p.busyRounds > 0 ? SpreadJson(p.inFlightBusy) : Json(); }},
};

// A count the counters did not measure has no figures.
Json PhysicsJson(const PhasePhysics& p) {
    // Zero rounds gives null rather than an object of zero figures, so a count with no measurement
    // is kept apart from one that measured nothing happening.
    return p.rounds > 0 ? WriteObject(PhysicsFields, p) : Json();
}

const Field<ProgramModel> ReasonTable[] = {
    {key::Kind, Kind::Text, Read::No,
     [](const ProgramModel& m) { return Json(ReasonKindName(m.program->reason.kind)); }},
    {key::Sentence, Kind::Text, Read::No,
     [](const ProgramModel& m) { return Json(ReasonSentence(m.program->reason)); }},
    {key::OneReader, Kind::ObjectOrNull, Read::No,
     [](const ProgramModel& m) { return PhysicsJson(m.program->reason.one); }},
    {key::TwoReaders, Kind::ObjectOrNull, Read::No,
     [](const ProgramModel& m) { return PhysicsJson(m.program->reason.two); }},
    // With --readers: every count's figures, rising, and the parallelism they show.
    {key::Counts, Kind::List, Read::No,
     [](const ProgramModel& m) {
         // Without a curve (physics empty), the count list and the parallelism field are discarded
         // values rather than null. This keeps a report with no curve apart from a curve that has
         // no parallelism answer.
         if (m.program->physics.empty()) {
             return Json(Json::value_t::discarded);
         }
         Json counts = Json::array();
         for (const PhasePhysics& count : m.program->physics) {
             counts.push_back(PhysicsJson(count));
         }
         return counts;
     }},
    {key::Parallelism, Kind::ObjectOrNull, Read::No,
     [](const ProgramModel& m) {
         const ProgramRuns& d = *m.program;
         if (d.physics.empty()) {
             return Json(Json::value_t::discarded);
         }
         // A parallelism with zero readers means the curve gave no answer, so the field is null;
         // otherwise it holds the requests, the readers and their sentence.
         return d.parallelism.readers == 0
                    ? Json()
                    : Json{{key::Requests, d.parallelism.requests},
                           {key::Readers, d.parallelism.readers},
                           {key::Sentence, ParallelismSentence(d.parallelism, d.physics)}};
     }},
};

// What has an answer of its own: neither a control nor a count of the curve.
bool Answers(const ProgramRuns& d) {
    // Example: a curve count built with its control cleared and firstPhase.runs 5 gives false, as
    // does any entry at one reader; a program's own comparison, with its control and zero readers,
    // gives true.
    return d.readers != 1 && !(d.control.empty() && d.firstPhase.runs > 0);
}

} // namespace

// These spans let other files reach this file's tables without naming the anonymous-namespace
// arrays.
const std::span<const Field<StorageCounters>> PhaseCountersFields = PhaseCountersTable;
const std::span<const Field<PhasePhysics>> PhysicsFields = PhysicsTable;
const std::span<const Field<ProgramModel>> ReasonFields = ReasonTable;

Json PhasesJson(const RunTraffic& traffic) {
    const PhaseCounters& p = traffic.phases;
    // Counters that were not measured give null in place of both phases.
    return p.measured ? Json{{key::FirstPhase, WriteObject(PhaseCountersFields, p.first)},
                             {key::SerialPhase, WriteObject(PhaseCountersFields, p.serial)}}
                      : Json();
}

Json ReasonJson(const ProgramModel& m) {
    if (!Answers(*m.program)) {
        return Json(Json::value_t::discarded);
    }
    // An entry that does not answer gets a discarded value, while an answering program whose
    // reason kind is None gets null.
    return m.program->reason.kind == ReasonKind::None ? Json() : WriteObject(ReasonFields, m);
}

Json ControlTwoReadersJson(const ProgramModel& m) {
    const ProgramRuns& d = *m.program;
    if (!Answers(d)) {
        return Json(Json::value_t::discarded);
    }
    // Only the first two-reader control is written. A run that has no traffic entry gets an empty
    // RunTraffic, so each run still writes a row.
    if (d.twoReaders.empty()) {
        return Json();
    }
    const ProgramRuns& two = d.twoReaders.front();
    Json runs = Json::array();
    for (size_t i = 0; i < two.runs.size(); ++i) {
        const RunTraffic traffic = i < two.traffic.size() ? two.traffic[i] : RunTraffic();
        runs.push_back(WriteObject(RunFields, {&two.runs[i], &traffic}));
    }
    return Json{{key::Name, two.name}, {key::Readers, two.readers}, {key::Runs, runs}};
}

} // namespace tools
