/*
 * Groups the programs of checked reports by the --group-by keys and summarises what each group
 * found. ParseGroupKeys checks the names against the GroupKeys table, which also supplies each
 * key's title and JSON field. SummarizeGroups works out two values per key for each program: the
 * shown value (KeyValue) and a sortable one (SortKey). The vector of sortable values keys a
 * std::map, so the groups come out in order. Each group gathers hosts, report indices, verdict
 * counts, median speed-ups and the widest margin; the counts are then turned into shares.
 */
#include "reports/groups.h"

#include "reports/report_definition.h"

#include "common/number_text.h"
#include "common/size_text.h"
#include "runs/run_stats.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace tools {

std::string OrDash(const std::string& text) {
    return text.empty() ? "-" : text;
}

// A readers count of 0 marks a program's own comparison, which is named plainly.
std::string ProgramCell(const CheckedProgram& program) {
    return program.readers == 0
               ? program.name
               : program.name + ", " + std::to_string(program.readers) + " readers";
}

namespace {

struct GroupKey {
    const char* name;    // as --group-by takes it
    const char* title;   // its column
    const char* jsonKey; // its field in --json
};
const GroupKey GroupKeys[] = {
    {"host", "host", key::Host},          {"fs", "file system", key::Filesystem},
    {"device", "device", key::Device},    {"size", "file size", key::FileSize},
    {"program", "program", key::Program}, {"readers", "readers", key::Readers}};

// Any name that is not in the table falls back to the first entry, host.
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
    if (key == "readers") {
        // A program's own comparison is on no curve: its speed-up is another measure.
        return program.readers == 0 ? "-" : std::to_string(program.readers);
    }
    // The program key, and any key not matched above, shows the program cell.
    return ProgramCell(program);
}

} // namespace

const char* GroupJsonKey(const std::string& name) {
    return FindGroupKey(name).jsonKey;
}

const char* GroupTitle(const std::string& name) {
    return FindGroupKey(name).title;
}

std::string ParseGroupKeys(const std::string& text, std::vector<std::string>* keys) {
    std::istringstream list(text);
    // Splits on commas. An empty item, as in "host,,fs", fails as unknown. A repeated key is kept
    // once, so "size,size" gives one key.
    for (std::string item; std::getline(list, item, ',');) {
        const bool known = std::any_of(std::begin(GroupKeys), std::end(GroupKeys),
                                       [&item](const GroupKey& key) { return item == key.name; });
        if (!known) {
            return "--group-by: '" + item + "' is not host, fs, device, size, program or readers";
        }
        if (std::find(keys->begin(), keys->end(), item) == keys->end()) {
            keys->push_back(item);
        }
    }
    // Empty text yields no items, so it gets this message; success returns "".
    return keys->empty() ? "--group-by: give one key or more, separated by commas" : "";
}

namespace {

// A key's value as the groups sort by it: sizes in the order of their bytes, not of their text,
// and counts of readers in the order of their numbers.
std::string SortKey(const std::string& key, const std::string& value, unsigned long long size) {
    if (key == "size") {
        char bytes[24];
        // Zero-padding to 20 digits, the width of the largest unsigned long long, makes text order
        // match byte order; for example, 4096 becomes "00000000000000004096" and sorts before
        // 1048576. The buffer holds 20 digits plus the terminator.
        snprintf(bytes, sizeof bytes, "%020llu", size);
        return bytes;
    }
    // Counts are right-aligned in three characters, so "5" becomes "  5" and sorts before " 12"
    // because a space is lower than a digit; the dash "  -" sorts before every count.
    return key != "readers" ? value
                            : std::string(3 - std::min<size_t>(3, value.size()), ' ') + value;
}

} // namespace

std::vector<GroupSummary> SummarizeGroups(const std::vector<CheckedReport>& reports,
                                          const std::vector<std::string>& keys) {
    struct Group {
        std::vector<std::string> values;
        unsigned long long fileSize = 0;
        std::set<std::string> hosts;
        std::set<size_t> reports;
        size_t verdicts[4] = {};
        std::vector<double> speedups; // each report's median, per size and program
        double margin = 0;            // the widest of its reports'
    };
    std::map<std::vector<std::string>, Group> groups; // sorted by the keys' values
    for (size_t r = 0; r < reports.size(); ++r) {
        for (const CheckedProgram& program : reports[r].programs) {
            std::vector<std::string> values, order;
            for (const std::string& key : keys) {
                values.push_back(KeyValue(key, reports[r], program));
                order.push_back(SortKey(key, values.back(), program.fileSize));
            }
            // The map creates the group on first use. The same sort values always give the same
            // shown text, so rewriting values and fileSize leaves them unchanged.
            Group& group = groups[order];
            group.values = values;
            group.fileSize = program.fileSize;
            group.hosts.insert(reports[r].label);
            group.reports.insert(r);
            group.verdicts[(int)program.answer.verdict] += 1;
            group.speedups.push_back(program.answer.median);
            group.margin = std::max(group.margin, program.answer.margin);
        }
    }
    std::vector<GroupSummary> summaries;
    for (const auto& [order, group] : groups) {
        GroupSummary summary;
        summary.values = group.values;
        summary.fileSize = group.fileSize;
        summary.hosts = group.hosts.size();
        summary.reports = group.reports.size();
        for (const Verdict verdict : Verdicts) {
            // Shares divide by the number of programs in the group, which is never zero because a
            // group exists only once a program has been added; the four shares sum to 1.
            summary.shares[(int)verdict] =
                (double)group.verdicts[(int)verdict] / (double)group.speedups.size();
        }
        // max_element returns the first maximum, so a tie goes to the lower verdict value; for
        // example, counts {2,2,0,1} give verdict 0.
        summary.commonest =
            (Verdict)(std::max_element(std::begin(group.verdicts), std::end(group.verdicts)) -
                      std::begin(group.verdicts));
        summary.speedups = group.speedups;
        summary.median = MedianOf(group.speedups);
        // Each group holds at least one speed-up, so both iterators point at elements.
        const auto [low, high] = std::minmax_element(group.speedups.begin(), group.speedups.end());
        summary.min = *low;
        summary.max = *high;
        summary.margin = group.margin;
        summaries.push_back(summary);
    }
    return summaries;
}

} // namespace tools
