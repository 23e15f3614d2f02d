// A merge's groups: the keys --group-by takes, each report's value for them, and what each group
// of reports and programs found. The tables and charts that show them are drawn elsewhere.
#pragma once

#include "reports/report_reader.h"

#include <string>
#include <vector>

namespace tools {

// Past this many reports a table of every host is too long to read: the merge points to
// --group-by, and the page draws groups.
constexpr size_t ManyReports = 200;

// Text a report lacks (a host, a file system), as the merge's tables and rows show it: "-".
std::string OrDash(const std::string& text);

// A checked program as the merge names it: "readrace_nobuf", or a count of its readers curve,
// "readrace_nobuf, 5 readers".
std::string ProgramCell(const CheckedProgram& program);

// "host,fs,..." as keys; "" when each is one of the known keys, else what is wrong.
std::string ParseGroupKeys(const std::string& text, std::vector<std::string>* keys);

// A key's field in the merge's JSON, and its column's title.
const char* GroupJsonKey(const std::string& key);
const char* GroupTitle(const std::string& key);

// The verdicts in the order the tables show their shares.
inline constexpr Verdict Verdicts[] = {Verdict::Parallel, Verdict::Serial, Verdict::Equivalent,
                                       Verdict::Unclear};

// One group of reports and programs, by the keys' values.
struct GroupSummary {
    std::vector<std::string> values; // one per key
    unsigned long long fileSize = 0; // where the keys hold the size
    size_t hosts = 0;                // labels
    size_t reports = 0;
    double shares[4] = {}; // of each verdict, by its value
    Verdict commonest = Verdict::Unclear;
    std::vector<double> speedups; // each report's median, per size and program
    double median = 0, min = 0, max = 0;
    double margin = 0; // the widest of its reports'
};

// Each group's reports and their verdicts and speed-ups, in the order of the keys' values
// (sizes by their bytes).
std::vector<GroupSummary> SummarizeGroups(const std::vector<CheckedReport>& reports,
                                          const std::vector<std::string>& keys);

} // namespace tools
