// The readers curve in the JSON report: one item per count, in the form of a sweep's entries
// (the count, then every program's runs at it), and each program's answer.
#include "reports/report_definition.h"

namespace tools {

namespace {

// A program at one count, as the report lists it: that count's runs (the control's for one
// reader and beyond two, the program's own for two) under the program's name, with the count's
// within-run speed-up and, beyond one reader, its first phase against one reader's.
ProgramRuns CountItem(const ProgramRuns& program, const CurvePoint& point) {
    const ProgramRuns* runs = CountRunsOf(program, point.readers);
    ProgramRuns item = runs == nullptr ? ProgramRuns() : *runs;
    item.name = program.name;
    item.readers = point.readers;
    item.control.clear();
    item.curve.clear();
    item.speedup = point.withinRun;
    item.firstPhase = point.readers == 1 ? SpeedupEstimate() : point.overOne;
    return item;
}

Json ItemPrograms(const ReadersItemModel& m) {
    Json list = Json::array();
    const ComparisonModel& c = *m.comparison;
    for (const ProgramRuns& program : c.comparison->programs) {
        for (const CurvePoint& point : program.points) {
            if (point.readers == m.readers) {
                const ProgramRuns item = CountItem(program, point);
                list.push_back(WriteObject(ProgramFields, {&item, &c.context->suggest, c.words}));
            }
        }
    }
    return list;
}

const Field<ReadersItemModel> ReadersItemTable[] = {
    {key::Readers, Kind::Count, Read::Always,
     [](const ReadersItemModel& m) { return Json(m.readers); }},
    {key::Programs, Kind::List, Read::Always, ItemPrograms},
};

const Field<ProgramModel> ReadersAnswerTable[] = {
    {key::Name, Kind::Text, Read::Always,
     [](const ProgramModel& m) { return Json(m.program->name); }},
    // The fewest readers as fast as any count measured; null for no clear answer yet.
    {key::Readers, Kind::WholeOrNull, Read::Always,
     [](const ProgramModel& m) {
         const int readers = m.program->answer.readers;
         return readers > 0 ? Json(readers) : Json();
     }},
    {key::Speedup, Kind::ObjectOrNull, Read::Always,
     [](const ProgramModel& m) {
         const CurveAnswer& a = m.program->answer;
         return a.readers > 0 ? WriteObject(SpeedupFields,
                                            {&a.overOne, m.words ? m.words->curveAnswer(*m.program)
                                                                 : std::string()})
                              : Json();
     }},
    {key::RunsToSettle, Kind::WholeOrNull, Read::No,
     [](const ProgramModel& m) {
         const int runs = m.program->answer.runsToSettle;
         return runs > 0 ? Json(runs) : Json();
     }},
    {key::Conclusion, Kind::Text, Read::No,
     [](const ProgramModel& m) {
         return Json(m.words ? m.words->curveAnswer(*m.program) : std::string());
     }},
};

} // namespace

const std::span<const Field<ReadersItemModel>> ReadersItemFields = ReadersItemTable;
const std::span<const Field<ProgramModel>> ReadersAnswerFields = ReadersAnswerTable;

Json ReadersJson(const ComparisonModel& m) {
    if (m.comparison->readerCounts.empty()) {
        return Json(Json::value_t::discarded);
    }
    Json items = Json::array();
    for (const int readers : m.comparison->readerCounts) {
        items.push_back(WriteObject(ReadersItemFields, {&m, readers}));
    }
    return items;
}

Json ReadersAnswerJson(const ComparisonModel& m) {
    if (m.comparison->readerCounts.empty()) {
        return Json(Json::value_t::discarded);
    }
    Json answers = Json::array();
    for (const ProgramRuns& program : m.comparison->programs) {
        answers.push_back(
            WriteObject(ReadersAnswerFields, {&program, &m.context->suggest, m.words}));
    }
    return answers;
}

} // namespace tools
