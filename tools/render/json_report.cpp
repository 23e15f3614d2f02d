/*
 * Builds the JSON report for each kind. A comparison and a sweep are both written from
 * ComparisonFields. A sweep passes its last size as the comparison, plus every size. A merge is
 * written either as groups or as one row per program of each report. Words gives the field writers
 * the same sentence functions the text, HTML and Markdown reports use, so the JSON's wording
 * matches theirs. DumpJson turns every result into the final text.
 */
#include "render/json_report.h"

#include "render/curve_text.h"
#include "render/tables.h"
#include "render/verdict_text.h"
#include "reports/report_definition.h"

#include <cstdlib>

namespace tools {

namespace {

// The runs' own speed-up: the answer without a control, evidence beside one.
std::string WordedConclusion(const ProgramRuns& program, const Suggestions& suggest) {
    return WithinRunText(program, suggest);
}

// The sentences the report states, as the other formats word them.
const ReportWords Words = {WordedConclusion, FirstPhaseConclusion, OrderBiasText, CurveAnswerText,
                           AnswerLine};

// Each group's values line up by index with table.keys, so values[i] is the value under keys[i].
Json GroupsJson(const MergeTable& table) {
    Json groups = Json::array();
    for (const GroupSummary& group : table.groups) {
        Json entry = Json::object();
        for (size_t i = 0; i < table.keys.size(); ++i) {
            // A size as its bytes, not as the table shows it; readers as a count, null off a
            // curve.
            const std::string& value = group.values[i];
            // The "size" key takes the group's byte count, not the shown text. A "readers" value
            // of "-" becomes null, while "5" becomes 5; any other key keeps its text. A readers
            // value that isn't a number would come out as 0 from atoi.
            entry[GroupJsonKey(table.keys[i])] = table.keys[i] == "size"      ? Json(group.fileSize)
                                                 : table.keys[i] != "readers" ? Json(value)
                                                 : value == "-"               ? Json()
                                                                : Json(std::atoi(value.c_str()));
        }
        entry[key::Hosts] = group.hosts;
        entry[key::Reports] = group.reports;
        Json shares = Json::object();
        // Each verdict's share is read at the verdict's integer value and written under its name.
        for (const Verdict verdict : Verdicts) {
            shares[VerdictName(verdict)] = group.shares[(int)verdict];
        }
        entry[key::Verdicts] = shares;
        entry[key::Speedup] = {
            {key::Median, group.median}, {key::Min, group.min}, {key::Max, group.max}};
        groups.push_back(entry);
    }
    return groups;
}

Json MergeJson(const MergeReport& report) {
    // A non-empty groupBy gives the grouped form; otherwise there is one row per program of each
    // checked report.
    if (!report.groupBy.empty()) {
        const MergeTable table = MergedTable(report, false);
        return {{key::Reports, report.paths},
                {key::GroupBy, table.keys},
                {key::Groups, GroupsJson(table)}};
    }
    Json rows = Json::array();
    for (const CheckedReport& checked : report.reports) {
        for (const CheckedProgram& program : checked.programs) {
            // Each row is written from both its report and its program, so report-wide fields
            // repeat on every row of that report.
            rows.push_back(WriteObject(MergedRowFields, {&checked, &program}));
        }
    }
    return {{key::Reports, report.paths}, {key::Rows, rows}};
}

} // namespace

// This gives the same object as one entry of the report's "programs", with default suggestions
// unless given.
Json ProgramJson(const ProgramRuns& program, const Suggestions& suggest) {
    return WriteObject(ProgramFields, {&program, &suggest, &Words});
}

std::string DumpJson(const Json& json) {
    // Two-space indent, with non-ASCII left as it is rather than escaped. Invalid UTF-8 is
    // replaced rather than thrown on, and a newline is added at the end.
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string RenderJson(const Report& report) {
    return DumpJson(std::visit(
        PerKind{[](const ComparisonReport& r) {
                    return WriteObject(ComparisonFields, {&r.context, &r.comparison, &Words});
                },
                [](const SweepReport& r) {
                    // A sweep needs at least one size; its top-level fields are those of the
                    // largest one.
                    return WriteObject(ComparisonFields,
                                       {&r.context, &r.sizes.back(), &Words, &r.sizes});
                },
                [](const MergeReport& r) { return MergeJson(r); }},
        report));
}

} // namespace tools
