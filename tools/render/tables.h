// The tables the reports show, as rows of cells that each format lays out its own way: a
// comparison's summary, and a merge's rows per report or per group of reports.
#pragma once

#include "render/charts/charts.h"
#include "reports/groups.h"
#include "reports/report.h"

#include <span>
#include <string>
#include <vector>

namespace tools {

using TableRows = std::vector<std::vector<std::string>>;

// One row per size and program: medians of both phases, the speed-up and the conclusion.
TableRows SummaryRows(std::span<const Comparison> comparisons);
std::vector<std::string> SummaryHeader(std::span<const Comparison> comparisons);

// The merged table's rows of one report: a row per size and program.
void AddRows(const CheckedReport& report, TableRows* rows);

// One row per group of the rows' reports and programs: the keys' values, the count of hosts
// (labels) and reports, the share of each verdict, and the median and range of the speed-ups.
struct GroupTable {
    std::vector<std::string> keys;
    std::vector<std::string> header;
    TableRows rows;
    std::vector<GroupSummary> groups; // the same, with numbers as numbers
    // The page's chart: each group's reports' speed-ups as dots, their median and range as its
    // line, coloured by the commonest verdict.
    std::vector<SpeedupRow> chart;
};
GroupTable GroupReports(const std::vector<CheckedReport>& reports,
                        const std::vector<std::string>& keys);

// A merge's table: a row per report, size and program, or with --group-by one per group. For a
// page (forPage), more than ManyReports reports are grouped even without --group-by, since a
// chart of every host would be unreadable; grouped says which it is.
struct MergeTable {
    std::vector<std::string> header;
    TableRows rows;
    std::vector<Verdict> verdicts; // each row's, when not grouped
    bool grouped = false;
    std::vector<std::string> keys;    // when grouped
    std::vector<GroupSummary> groups; // when grouped
    std::vector<SpeedupRow> chart;    // the groups' chart, when grouped
};
MergeTable MergedTable(const MergeReport& report, bool forPage);

// The merge's speed-up chart: the groups' where the table is grouped, else a row per report,
// size and program, labelled by host and told apart by file name where two share a label.
std::vector<SpeedupRow> MergeChart(const MergeReport& report, const MergeTable& table);

} // namespace tools
