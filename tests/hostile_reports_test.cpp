// readrace_compare --merge and --check against reports that are not what they claim, and against
// what is not a report: each case one command in a scratch directory (hostile.h).
#include "harness.h"
#include "hostile.h"

#include <fstream>
#include <string>

namespace hostile {

namespace {

// The fields the merge reads, and nothing else, with three runs that bear out its summary;
// variants replace one piece of it.
const std::string Report =
    R"({"started_at":"2026-12-08T12:00:00Z","machine":{"host":"h","filesystem":"ext4",)"
    R"("device":"d","readrace_version":")" READRACE_VERSION R"("},"bytes_per_phase":40960,)"
    R"("calibration":{"ticks_per_second":1000},"deliverables":[{"name":"readrace_seq","runs":[)"
    R"({"parallel_total":128,"serial_total":64,"verdict":"Parallel was worse","percentage":200},)"
    R"({"parallel_total":128,"serial_total":80,"verdict":"Parallel was worse","percentage":160},)"
    R"({"parallel_total":128,"serial_total":128,"verdict":"Parallel was worse","percentage":100})"
    R"(],"summary":{"runs":3,"parallel_mb_per_s":{"median":0.32},"serial_mb_per_s":)"
    R"({"median":0.512},"parallel_worse":3,"serial_worse":0,"speedup":{"median":0.625,)"
    R"("ci95":null,"ranks":null,"verdict":"unclear","level":0.05,"margin":0.03,)"
    R"("per_look_level":0.05,"error_bound":0,"looks":1,"first_look":3,"last_look":3,)"
    R"("conclusion":"no interval"}}}]})";

// Sets up "r.json": the report with from replaced by to.
std::function<void(const std::string&)> ReportWith(const std::string& from, const std::string& to) {
    // The lambda copies from and to, so the setUp it returns outlives the call's arguments.
    return [=](const std::string& dir) {
        std::string text = Report;
        // Only the first occurrence is replaced, and from must occur, since find's npos given to
        // replace throws std::out_of_range. An empty from matches at 0 and inserts nothing, so
        // ReportWith("", "") writes Report unchanged. In the nesting row, the first "{" becomes
        // {"x": followed by 70,000 '[', 70,000 ']' and a comma. The version row matches the ":"
        // just before READRACE_VERSION, so only that value changes.
        text.replace(text.find(from), from.size(), to);
        std::ofstream(dir + "/r.json") << text;
    };
}

// The figures in Report agree with one another. At 1000 ticks a second and 40960 bytes a phase,
// the serial median of 80 ticks is 0.08 s, or 512,000 bytes/s, the 0.512 given, and the parallel
// 128 ticks give 0.32. Serial over parallel is 0.5, 0.625 and 1, with median 0.625, and each
// percentage is parallel over serial times 100, as 128/80 gives 160. A row breaks one of these and
// expects 2, naming the JSON path. Replacing "runs":[ keeps the JSON valid by moving the list to
// key "x". The /dev/full rows set untouched, check, signal and stdoutPath by position and expect
// 1.
const HostileCase ReportCases[] = {
    {"a report whose machine is empty",
     ReportWith(R"({"host":"h","filesystem":"ext4","device":"d",)", "{"),
     {"{compare}", "--merge", "{dir}/r.json"},
     2,
     "r.json: not a report of readrace_compare: /machine/host is missing"},
    {"a report whose interval is empty",
     ReportWith(R"("ci95":null)", R"("ci95":[])"),
     {"{compare}", "--merge", "{dir}/r.json"},
     2,
     "/deliverables/0/summary/speedup/ci95 is not a list that is not empty"},
    {"a report whose sweep holds an empty entry",
     ReportWith(R"(,"bytes_per_phase")", R"(,"sweep":[{}],"bytes_per_phase")"),
     {"{compare}", "--merge", "{dir}/r.json"},
     2,
     "/sweep/0/size_bytes is missing"},
    {"a speed-up without its median",
     ReportWith(R"("median":0.625,)", ""),
     {"{compare}", "--merge", "{dir}/r.json"},
     2,
     "/deliverables/0/summary/speedup/median is missing"},
    {"a report of zero runs",
     ReportWith(R"("runs":3)", R"("runs":0)"),
     {"{compare}", "--merge", "{dir}/r.json"},
     2,
     "/deliverables/0/summary/runs is not a whole number from 1"},
    {"a report of negative bytes",
     ReportWith("40960", "-10"),
     {"{compare}", "--merge", "{dir}/r.json"},
     2,
     "/bytes_per_phase is not a whole number from 1"},
    {"a report of a future version",
     ReportWith(R"(":")" READRACE_VERSION, R"(":"999.0.0)"),
     {"{compare}", "--merge", "{dir}/r.json"},
     2,
     "r.json: a report of readrace 999.0.0, which this version"},
    {"a report with 70,000 nested arrays",
     ReportWith("{", "{\"x\":" + std::string(70000, '[') + std::string(70000, ']') + ","),
     {"{compare}", "--merge", "{dir}/r.json"},
     2,
     "r.json: values nested deeper than 64 levels"},
    {"the same report twice",
     ReportWith("", ""),
     {"{compare}", "--merge", "{dir}/r.json", "{dir}/r.json"},
     2,
     "r.json: the same report as {dir}/r.json"},
    {"a verdict its runs do not give",
     ReportWith(R"("verdict":"unclear")", R"("verdict":"parallel")"),
     {"{compare}", "--merge", "{dir}/r.json"},
     2,
     "r.json: /deliverables/0/summary/speedup/verdict says parallel; its 3 runs give unclear"},
    {"a median its runs do not give",
     ReportWith(R"("median":0.625)", R"("median":3.0)"),
     {"{compare}", "--merge", "{dir}/r.json"},
     2,
     "/deliverables/0/summary/speedup/median says 3; its 3 runs give 0.625"},
    {"a rate its runs do not give",
     ReportWith(R"("median":0.512)", R"("median":5.12)"),
     {"{compare}", "--merge", "{dir}/r.json"},
     2,
     "/deliverables/0/summary/serial_mb_per_s/median says 5.12; its 3 runs give 0.512"},
    {"a summary whose runs are null",
     ReportWith(R"("runs":[)", R"("runs":null,"x":[)"),
     {"{compare}", "--merge", "{dir}/r.json"},
     2,
     "/deliverables/0/runs is not a list of runs: nothing bears out the summary of 3 runs"},
    {"a summary whose runs are empty",
     ReportWith(R"("runs":[)", R"("runs":[],"x":[)"),
     {"{compare}", "--merge", "{dir}/r.json"},
     2,
     "/deliverables/0/runs is empty"},
    {"a summary of more runs than there are",
     ReportWith(R"("runs":3)", R"("runs":4)"),
     {"{compare}", "--merge", "{dir}/r.json"},
     2,
     "/deliverables/0/summary/runs says 4; its runs hold 3"},
    {"a run whose outcome line disagrees with its totals",
     ReportWith(R"("percentage":160)", R"("percentage":161)"),
     {"{compare}", "--merge", "{dir}/r.json"},
     2,
     "/deliverables/0/runs/1/percentage says 161; its totals (parallel 128, serial 80) give "
     "160"},
    {"a directory to check", {}, {"{compare}", "--check", "{dir}"}, 2, "{dir}: Is a directory"},
    {"an unknown key to group by",
     ReportWith("", ""),
     {"{compare}", "--merge", "--group-by", "fs,disk", "{dir}/r.json"},
     2,
     "--group-by: 'disk' is not host, fs, device, size, program or readers"},
    {"a FIFO to merge, which must not be waited on",
     [](const std::string& dir) {
         // The FIFO has no writer, so opening it to read would block; the row expects it to be
         // refused as not a regular file instead.
         harness::MakeEntry(dir, {"fifo", harness::Entry::Fifo});
     },
     {"{compare}", "--merge", "{dir}/fifo"},
     2,
     "fifo: not a regular file"},
    {"a directory to merge", {}, {"{compare}", "--merge", "{dir}"}, 2, "{dir}: Is a directory"},
    {"merged text into a full device",
     ReportWith("", ""),
     {"{compare}", "--merge", "{dir}/r.json"},
     1,
     "readrace_compare: standard output: No space left on device",
     {"*"},
     {},
     0,
     "/dev/full"},
    {"merged JSON into a full device",
     ReportWith("", ""),
     {"{compare}", "--merge", "--json", "{dir}/r.json"},
     1,
     "readrace_compare: standard output: No space left on device",
     {"*"},
     {},
     0,
     "/dev/full"},
};

// Registers each row as its own test under the Reports prefix.
INSTANTIATE_TEST_SUITE_P(Reports, Hostile, testing::ValuesIn(ReportCases), CaseName);

} // namespace

} // namespace hostile
