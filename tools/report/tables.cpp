/*
 * Builds the reports' tables and the chart rows that go with them. SummaryHeader and SummaryRows
 * lay out one comparison's table, one row per program and file size. MergedTable lays out the
 * merged table of many reports. With no group keys it gives one row per report's program under
 * Header, and FleetChart then draws each of those rows. With group keys, SummarizeGroups pools the
 * programs that share every key's value, and GroupReports turns each group into a table row and a
 * chart row that FleetChart returns unchanged. ParseGroupKeys checks the --group-by list that
 * names those keys.
 */
#include "report/tables.h"

#include "common/number_text.h"
#include "common/safe_text.h"
#include "common/size_text.h"
#include "report/verdict_text.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace tools {

namespace {

std::string OrDash(const std::string& text) {
    return text.empty() ? "-" : text;
}

// Whole MB/s, rounded: 812.6 prints as "813".
std::string Rate(double rate) {
    return Format("%.0f", rate);
}

const std::vector<std::string> Header = {
    "host",      "started (UTC)", "file system",   "device",      "label",         "directory",
    "file size", "deliverable",   "parallel MB/s", "serial MB/s", "speed-up (CI)", "verdict"};
// Index of "speed-up (CI)" in Header, counting host as 0; MergedTable replaces that title with one
// that names the interval's level.
constexpr size_t SpeedupColumn = 10;
struct GroupKey {
    const char* name;    // as --group-by takes it
    const char* title;   // its column
    const char* jsonKey; // its field in --json
};
const GroupKey GroupKeys[] = {{"host", "host", "host"},
                              {"fs", "file system", "filesystem"},
                              {"device", "device", "device"},
                              {"size", "file size", "file_size"},
                              {"program", "deliverable", "deliverable"}};

// A name that matches no entry falls back to the first entry, the host key.
const GroupKey& FindGroupKey(const std::string& name) {
    for (const GroupKey& key : GroupKeys) {
        if (name == key.name) {
            return key;
        }
    }
    return GroupKeys[0];
}

// A program's value for a key; a host is its label, which tells cloned machines apart.
std::string KeyValue(const std::string& key, const CheckedReport& report,
                     const CheckedProgram& program) {
    if (key == "host") {
        return OrDash(report.label);
    }
    if (key == "fs") {
        return OrDash(report.machine.filesystem);
    }
    if (key == "device") {
        return OrDash(report.machine.device);
    }
    if (key == "size") {
        return FormatSize(program.fileSize);
    }
    // Any key other than the four above, "program" included, yields the program's name.
    return program.name;
}

std::string Percent(double share) {
    return Format("%.0f%%", share * 100);
}

// The merged page's groups, when there are too many reports to draw each.
std::vector<std::string> PageGroupKeys(const MergeReport& report) {
    if (!report.groupBy.empty()) {
        return report.groupBy;
    }
    const size_t reports = report.reports.size();
    // Past ManyReports reports, the page groups by everything but the host; at or below it, no
    // keys leave every report's row drawn.
    return reports > ManyReports ? std::vector<std::string>{"fs", "device", "size", "program"}
                                 : std::vector<std::string>{};
}

} // namespace

const char* GroupJsonKey(const std::string& name) {
    return FindGroupKey(name).jsonKey;
}

std::vector<std::string> SummaryHeader(std::span<const Comparison> comparisons) {
    return {"file size",
            "deliverable",
            "runs",
            "parallel median",
            "serial median",
            "speed-up (serial / parallel, " + IntervalName(LevelsOf(comparisons), "CI") + ")",
            "verdict",
            "order-free (first phases alone)"};
}

// One row per program of each comparison, in their order; the last column is the first-phase
// answer only where a control ran.
TableRows SummaryRows(std::span<const Comparison> comparisons) {
    TableRows rows;
    for (const Comparison& comparison : comparisons) {
        for (const DeliverableRuns& d : comparison.deliverables) {
            const Summary& s = d.summary;
            rows.push_back(
                {FormatSize(comparison.fileSize), d.name, std::to_string(s.runs),
                 Format("%.1f ms, %.0f MB/s", s.parallelMs.median, s.parallelMBps.median),
                 Format("%.1f ms, %.0f MB/s", s.serialMs.median, s.serialMBps.median),
                 SpeedupCell(d.speedup), VerdictCell(d),
                 d.control.empty()
                     ? "none (--no-control)"
                     : SpeedupCell(d.firstPhase) + ", " + VerdictPhrase(d.firstPhase)});
        }
    }
    return rows;
}

void AddRows(const CheckedReport& report, TableRows* rows) {
    for (const CheckedProgram& p : report.programs) {
        // The host column takes the machine's host name, while the label has its own column.
        rows->push_back({OrDash(report.machine.host), OrDash(report.startedAt),
                         OrDash(report.machine.filesystem), OrDash(report.machine.device),
                         OrDash(report.label), OrDash(p.directory), FormatSize(p.fileSize), p.name,
                         Rate(p.parallelMBps), Rate(p.serialMBps), SpeedupCell(p.speedup),
                         VerdictPhrase(p.speedup)});
    }
}

// Appends to keys and returns "" on success, or an error message. Empty text yields no item and so
// the "give one key or more" message; an empty item, as in "fs,,size", is an unknown key.
std::string ParseGroupKeys(const std::string& text, std::vector<std::string>* keys) {
    std::istringstream list(text);
    for (std::string item; std::getline(list, item, ',');) {
        const bool known = std::any_of(std::begin(GroupKeys), std::end(GroupKeys),
                                       [&item](const GroupKey& key) { return item == key.name; });
        if (!known) {
            return "--group-by: '" + item + "' is not host, fs, device, size or program";
        }
        // A repeated key is kept once, at its first place, so "fs,size,fs" gives fs then size.
        if (std::find(keys->begin(), keys->end(), item) == keys->end()) {
            keys->push_back(item);
        }
    }
    return keys->empty() ? "--group-by: give one key or more, separated by commas" : "";
}

namespace {

// Each group's reports and their verdicts and speed-ups, in the order of the keys' values.
std::vector<GroupSummary> SummarizeGroups(const std::vector<CheckedReport>& reports,
                                          const std::vector<std::string>& keys) {
    // verdicts counts the programs by verdict, indexed by the verdict's value; speedups holds one
    // median per program, so its size is the group's program count.
    struct Group {
        std::vector<std::string> values;
        std::set<std::string> hosts;
        std::set<size_t> reports;
        size_t verdicts[4] = {};
        std::vector<double> speedups; // each report's median, per size and program
        double margin = 0;            // the widest of its reports'
    };
    // Keyed by the sortable order values, not the shown ones, so iterating the map yields groups
    // in rising key order.
    std::map<std::vector<std::string>, Group> groups; // sorted by the keys' values
    for (size_t r = 0; r < reports.size(); ++r) {
        for (const CheckedProgram& program : reports[r].programs) {
            std::vector<std::string> values, order;
            for (const std::string& key : keys) {
                values.push_back(KeyValue(key, reports[r], program));
                // Sizes in the order of their bytes, not of their text.
                char bytes[24];
                // Zero-padded to 20 digits, which fits any unsigned long long, so text order
                // equals numeric order: 4096 becomes "00000000000000004096" and sorts before
                // 16777216's padded form.
                snprintf(bytes, sizeof bytes, "%020llu", program.fileSize);
                order.push_back(key == "size" ? bytes : values.back());
            }
            // Creates the group on its first program; programs with equal order values share it,
            // and they give the same shown values too.
            Group& group = groups[order];
            group.values = values;
            group.hosts.insert(reports[r].label);
            group.reports.insert(r);
            group.verdicts[(int)program.speedup.verdict] += 1;
            group.speedups.push_back(program.speedup.median);
            group.margin = std::max(group.margin, program.speedup.margin);
        }
    }
    std::vector<GroupSummary> summaries;
    for (const auto& [order, group] : groups) {
        GroupSummary summary;
        summary.values = group.values;
        summary.hosts = group.hosts.size();
        summary.reports = group.reports.size();
        for (const Verdict verdict : Verdicts) {
            // Share of the group's programs with this verdict: 3 of 4 gives 0.75, which the table
            // shows as "75%".
            summary.shares[(int)verdict] =
                (double)group.verdicts[(int)verdict] / (double)group.speedups.size();
        }
        // max_element returns the first of equal counts, so a tie goes to the verdict with the
        // lower value.
        summary.commonest =
            (Verdict)(std::max_element(std::begin(group.verdicts), std::end(group.verdicts)) -
                      std::begin(group.verdicts));
        summary.speedups = group.speedups;
        summary.median = MedianOf(group.speedups);
        // The group holds at least one speed-up, since it is created only while a program is
        // added, so low and high can be read.
        const auto [low, high] = std::minmax_element(group.speedups.begin(), group.speedups.end());
        summary.min = *low;
        summary.max = *high;
        summary.margin = group.margin;
        summaries.push_back(summary);
    }
    return summaries;
}

// The group's reports' speed-ups as dots, their median and range as its line, coloured by the
// commonest verdict.
SpeedupRow GroupChartRow(const GroupSummary& group) {
    SpeedupRow drawn;
    for (size_t i = 0; i < group.values.size(); ++i) {
        // Joins the key values with a separator; no separator comes before the first value.
        drawn.label += (i > 0 ? " \xc2\xb7 " : "") + group.values[i];
    }
    drawn.bar = SpeedupBar::Range;
    drawn.speedups = group.speedups;
    drawn.reports = group.reports;
    // runs here counts the group's programs, not the runs behind them.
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
        table.header.push_back(FindGroupKey(key).title);
    }
    // These follow the key columns in each row: host and report counts, one share per verdict,
    // then the median and range of the speed-ups.
    for (const char* column : {"hosts", "reports", "parallel", "serial", "equivalent", "unclear",
                               "speed-up median", "speed-up range"}) {
        table.header.push_back(column);
    }
    table.groups = SummarizeGroups(reports, keys);
    for (const GroupSummary& group : table.groups) {
        std::vector<std::string> row = group.values;
        row.push_back(std::to_string(group.hosts));
        row.push_back(std::to_string(group.reports));
        // One column per verdict, in the order of Verdicts, which the header above must match.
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

FleetTable MergedTable(const MergeReport& report, bool forPage) {
    FleetTable table;
    // The page may group by default where many reports would be too many rows; other output groups
    // only on --group-by.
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
    // Every program's confidence level is gathered so the speed-up column can say whether one
    // level holds for all rows.
    std::vector<double> levels;
    for (const CheckedReport& checked : report.reports) {
        for (const CheckedProgram& program : checked.programs) {
            levels.push_back(program.speedup.level);
            // verdicts runs parallel to rows, one per program, in the same order as AddRows adds
            // them.
            table.verdicts.push_back(program.speedup.verdict);
        }
        AddRows(checked, &table.rows);
    }
    table.header[SpeedupColumn] = "speed-up (" + IntervalName(levels, "CI") + ")";
    return table;
}

std::vector<SpeedupRow> FleetChart(const MergeReport& report, const FleetTable& table) {
    // Grouped tables already hold their chart rows from GroupReports.
    if (table.grouped) {
        return table.chart;
    }
    std::vector<SpeedupRow> speedups;
    // Counts how often each label has been drawn so far.
    std::map<std::string, size_t> labels; // two reports with one label: the file tells them apart
    for (size_t r = 0; r < report.reports.size(); ++r) {
        const CheckedReport& checked = report.reports[r];
        // paths may be shorter than reports; a report without a path keeps a bare label even when
        // repeated.
        const std::string path = r < report.paths.size() ? report.paths[r] : "";
        for (const CheckedProgram& program : checked.programs) {
            SpeedupRow drawn;
            drawn.label = (checked.label.empty() ? "?" : checked.label) + " \xc2\xb7 " +
                          FormatSize(program.fileSize) + " \xc2\xb7 " + program.name;
            // The first row with a label stays bare; later ones gain the file's name after the
            // last slash or backslash, so "runs/a.json" adds "a.json". With no separator, npos + 1
            // wraps to 0 and the whole path is added.
            if (labels[drawn.label]++ > 0 && !path.empty()) {
                drawn.label += " \xc2\xb7 " + path.substr(path.find_last_of("/\\") + 1);
            }
            drawn.speedups = program.speedups;
            drawn.estimate = program.speedup;
            speedups.push_back(drawn);
        }
    }
    return speedups;
}

} // namespace tools
