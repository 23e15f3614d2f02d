/*
 * Builds report tables as rows of text cells: a summary row per size and program of a comparison,
 * and, for a merge, either a row per report and program or a row per group of reports. MergedTable
 * decides which. Explicit group keys always win, and for a page, more than ManyReports reports are
 * grouped by file system, device, size and program. Grouped, SummarizeGroups supplies GroupSummary
 * values that feed both the rows and one chart row per group. Ungrouped, AddRows fills the rows
 * and MergeChart builds a chart row per program, telling rows that share a label apart by file
 * name.
 */
#include "render/tables.h"

#include "common/number_text.h"
#include "common/safe_text.h"
#include "common/size_text.h"
#include "render/curve_text.h"
#include "render/verdict_text.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace tools {

namespace {

// Whole MB/s only: 123.6 prints as "124".
std::string Rate(double rate) {
    return Format("%.0f", rate);
}

// Thirteen columns of the ungrouped merge table; AddRows pushes each program's cells in exactly
// this order.
const std::vector<std::string> Header = {
    "host",          "started (UTC)", "file system",    "device",        "label",
    "directory",     "file size",     "program",        "parallel MB/s", "serial MB/s",
    "speed-up (CI)", "verdict",       "why: the device"};
// Index, counted from 0, of "speed-up (CI)" in Header; MergedTable renames that cell once the
// levels are known, so this must move with the column.
constexpr size_t SpeedupColumn = 10;

// A share from 0 to 1 as a whole percent: 0.25 gives "25%".
std::string Percent(double share) {
    return Format("%.0f%%", share * 100);
}

// The merged page's groups, when there are too many reports to draw each.
std::vector<std::string> PageGroupKeys(const MergeReport& report) {
    // Keys given with --group-by are used as they are.
    if (!report.groupBy.empty()) {
        return report.groupBy;
    }
    // Without them, only a merge of more than ManyReports reports is grouped; an empty list keeps
    // one row per program.
    const size_t reports = report.reports.size();
    return reports > ManyReports ? std::vector<std::string>{"fs", "device", "size", "program"}
                                 : std::vector<std::string>{};
}

} // namespace

std::vector<std::string> SummaryHeader(std::span<const Comparison> comparisons) {
    // One label serves the whole table: a shared miss chance of 0.05 gives "95% CI", and mixed
    // ones give "CI at each report's level".
    const std::string ci = IntervalName(LevelsOf(comparisons), "CI");
    return {"file size",
            "program",
            "answer: two readers over one (" + ci + ")",
            "verdict",
            "runs",
            "parallel median",
            "serial median",
            "within runs: serial / parallel (" + ci + ")",
            "why: the device"};
}

TableRows SummaryRows(std::span<const Comparison> comparisons) {
    TableRows rows;
    for (const Comparison& comparison : comparisons) {
        for (const ProgramRuns& d : comparison.programs) {
            const Summary& s = d.summary;
            // AnswerOf picks the estimate that answers the question, and its basis decides two of
            // the cells below.
            const ProgramAnswer answer = AnswerOf(d);
            // When the cache served the serial phase there is no answer to show, so the cell reads
            // "none". When the within-run ratio is itself the answer, the within-run column says
            // "the answer" instead of printing it twice.
            rows.push_back(
                {FormatSize(comparison.fileSize), d.name,
                 answer.basis == AnswerBasis::CacheServed ? "none" : SpeedupCell(answer.estimate),
                 AnswerPhrase(d), std::to_string(s.runs),
                 Format("%.1f ms, %.0f MB/s", s.parallelMs.median, s.parallelMBps.median),
                 Format("%.1f ms, %.0f MB/s", s.serialMs.median, s.serialMBps.median),
                 answer.basis == AnswerBasis::WithinRun
                     ? "the answer"
                     : SpeedupCell(d.speedup) + CacheCaveat(d.cacheDoubt),
                 OrDash(ReasonSentence(d.reason))});
        }
    }
    return rows;
}

void AddRows(const CheckedReport& report, TableRows* rows) {
    for (const CheckedProgram& p : report.programs) {
        // A program measured at a reader count (readers above 0) gets its verdict worded for that
        // count; otherwise the plain verdict phrase is used.
        rows->push_back({OrDash(report.machine.host), OrDash(report.startedAt),
                         OrDash(report.machine.filesystem), OrDash(report.machine.device),
                         OrDash(report.label), OrDash(p.directory), FormatSize(p.fileSize),
                         ProgramCell(p), Rate(p.parallelMBps), Rate(p.serialMBps),
                         SpeedupCell(p.answer),
                         p.readers == 0 ? VerdictPhrase(p.answer)
                                        : CountVerdictPhrase({p.readers, p.answer, {}}),
                         ReasonPhrase(p.reason)});
    }
}

namespace {

// The group's reports' speed-ups as dots, their median and range as its line, coloured by the
// commonest verdict.
SpeedupRow GroupChartRow(const GroupSummary& group) {
    SpeedupRow drawn;
    for (size_t i = 0; i < group.values.size(); ++i) {
        // The group's key values, in the keys' order, joined by a separator.
        drawn.label += (i > 0 ? " \xc2\xb7 " : "") + group.values[i];
    }
    drawn.bar = SpeedupBar::Range;
    drawn.speedups = group.speedups;
    drawn.reports = group.reports;
    // The minimum and maximum stand in for the interval, so the line shows the group's spread
    // rather than a confidence interval.
    drawn.estimate.runs = (int)group.speedups.size();
    drawn.estimate.median = group.median;
    drawn.estimate.low = group.min;
    drawn.estimate.high = group.max;
    // Every report of the group that found the two ways the same did so within the widest.
    drawn.estimate.margin = group.margin;
    drawn.estimate.verdict = group.commonest;
    return drawn;
}

} // namespace

GroupTable GroupReports(const std::vector<CheckedReport>& reports,
                        const std::vector<std::string>& keys) {
    GroupTable table;
    table.keys = keys;
    for (const std::string& key : keys) {
        // Key columns come first and eight fixed columns follow, matching the order in which each
        // row is built below.
        table.header.push_back(GroupTitle(key));
    }
    for (const char* column : {"hosts", "reports", "parallel", "serial", "equivalent", "unclear",
                               "speed-up median", "speed-up range"}) {
        table.header.push_back(column);
    }
    table.groups = SummarizeGroups(reports, keys);
    for (const GroupSummary& group : table.groups) {
        std::vector<std::string> row = group.values;
        row.push_back(std::to_string(group.hosts));
        row.push_back(std::to_string(group.reports));
        // One share per verdict, in Verdicts' order; the four verdict columns in the header line
        // up only while that order is parallel, serial, equivalent, unclear.
        for (const Verdict verdict : Verdicts) {
            row.push_back(Percent(group.shares[(int)verdict]));
        }
        row.push_back(RatioText(group.median));
        row.push_back(RangeText(group.min, group.max));
        table.rows.push_back(row);
        table.chart.push_back(GroupChartRow(group));
    }
    return table;
}

MergeTable MergedTable(const MergeReport& report, bool forPage) {
    MergeTable table;
    // The text report groups only with --group-by; a page also groups many reports without it.
    const std::vector<std::string> keys = forPage ? PageGroupKeys(report) : report.groupBy;
    if (!keys.empty()) {
        GroupTable groups = GroupReports(report.reports, keys);
        table.header = std::move(groups.header);
        table.rows = std::move(groups.rows);
        table.chart = std::move(groups.chart);
        table.groups = std::move(groups.groups);
        table.keys = keys;
        table.grouped = true;
        return table;
    }
    table.header = Header;
    std::vector<double> levels;
    for (const CheckedReport& checked : report.reports) {
        for (const CheckedProgram& program : checked.programs) {
            // Levels and verdicts are pushed per program, just as AddRows pushes rows, so
            // verdicts[i] belongs to rows[i].
            levels.push_back(MissChance(program.answer));
            table.verdicts.push_back(program.answer.verdict);
        }
        AddRows(checked, &table.rows);
    }
    // If every program has the same miss chance, the column reads like "speed-up (95% CI)";
    // otherwise it reads "speed-up (CI at each report's level)".
    table.header[SpeedupColumn] = "speed-up (" + IntervalName(levels, "CI") + ")";
    return table;
}

std::vector<SpeedupRow> MergeChart(const MergeReport& report, const MergeTable& table) {
    if (table.grouped) {
        // A grouped table already built its chart rows in GroupReports.
        return table.chart;
    }
    std::vector<SpeedupRow> speedups;
    std::map<std::string, size_t> labels; // two reports with one label: the file tells them apart
    for (size_t r = 0; r < report.reports.size(); ++r) {
        const CheckedReport& checked = report.reports[r];
        // There may be fewer paths than reports; a report without one keeps a duplicate label as
        // it is.
        const std::string path = r < report.paths.size() ? report.paths[r] : "";
        for (const CheckedProgram& program : checked.programs) {
            SpeedupRow drawn;
            drawn.label = (checked.label.empty() ? "?" : checked.label) + " \xc2\xb7 " +
                          FormatSize(program.fileSize) + " \xc2\xb7 " + ProgramCell(program);
            // The first row with a label keeps it, and later ones get the file name appended. That
            // name is taken after the last slash or backslash; when there is neither, find_last_of
            // gives npos, npos + 1 wraps to 0, and the whole path is used.
            if (labels[drawn.label]++ > 0 && !path.empty()) {
                drawn.label += " \xc2\xb7 " + path.substr(path.find_last_of("/\\") + 1);
            }
            drawn.speedups = program.answerRatios;
            drawn.estimate = program.answer;
            speedups.push_back(drawn);
        }
    }
    return speedups;
}

} // namespace tools
