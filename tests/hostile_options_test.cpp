// The companions against option values they cannot take, output files they cannot write, and
// names holding terminal controls: each case one command in a scratch directory (hostile.h).
#include "harness.h"
#include "hostile.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace hostile {

namespace {

// Each row gives a title, a setUp, a command, an expected status and a part of standard error to
// find. Untouched keeps its default "*", so the whole directory must match its snapshot
// afterwards. Commands and setUp carry the raw control bytes, while the expected messages spell
// them as backslash escapes, the form the tools must print. Expand turns {dir} in both into the
// scratch path, so "{dir}/none/x.svg" lies in a folder never made. Most rows expect 2; the
// unequal-size row expects 0 with a warning, and the bench's --dir row expects 1.
const HostileCase OptionCases[] = {
    {"a run count that is not a number", {}, {"{compare}", "--runs", "x", "{dir}"}, 2, "--runs"},
    {"a control asked for more readers than files",
     {},
     {"{control}", "--readers", "11"},
     2,
     "readrace_control_seq: --readers"},
    {"empty files to prepare", {}, {"{prepare}", "--size", "0MiB", "{dir}"}, 2, "size 0"},
    {"a time limit that is not a number",
     {},
     {"{compare}", "--max-seconds", "nan", "{dir}"},
     2,
     "--max-seconds: takes a finite number"},
    {"a level that is not a number",
     {},
     {"{compare}", "--level", "nan", "{dir}"},
     2,
     "--level: takes a number from 0.0001 to 0.5, not 'nan'"},
    {"an endless time limit",
     {},
     {"{compare}", "--run-timeout", "inf", "{dir}"},
     2,
     "--run-timeout: takes a finite number"},
    {"an empty list of sizes",
     {},
     {"{compare}", "--sizes", "", "{dir}"},
     2,
     "--sizes: give one size or more"},
    {"a chart into a missing folder, named before any run",
     {},
     {"{compare}", "--svg", "{dir}/none/x.svg", "{dir}"},
     2,
     "{dir}/none/x.svg: No such file or directory"},
    {"runs as CSV into a missing folder, named before any run",
     {},
     {"{compare}", "--csv", "{dir}/none/x.csv", "{dir}"},
     2,
     "{dir}/none/x.csv: No such file or directory"},
    {"a Markdown table onto a directory",
     [](const std::string& dir) {
         // The directory --markdown names exists beforehand and is in the snapshot, so the refused
         // write must leave it as it was.
         harness::MakeEntry(dir, {"md", harness::Entry::Directory});
     },
     {"{compare}", "--markdown", "{dir}/md", "{dir}"},
     2,
     "{dir}/md: Is a directory"},
    {"terminal controls in a directory's name",
     {},
     {"{compare}", "{dir}/\033]0;OWNED\a\033[2J"},
     2,
     "/\\033]0;OWNED\\a\\033[2J: not a directory"},
    // Every tool's message about DIR shows a name's controls escaped.
    {"readrace_prepare into a directory of that name that holds the files",
     [](const std::string& dir) {
         // A directory whose name holds terminal controls, with 0.tmp to 9.tmp in it, so prepare
         // finds 0.tmp already there and refuses with 2.
         mkdir((dir + "/x\033]0;OWNED\ay").c_str(), 0755);
         harness::MakeTenFiles(dir + "/x\033]0;OWNED\ay", 4096);
     },
     {"{prepare}", "--size", "4KiB", "{dir}/x\033]0;OWNED\ay"},
     2,
     "{dir}/x\\033]0;OWNED\\ay/0.tmp: already exists"},
    {"files of unequal size in a directory of that name",
     [](const std::string& dir) {
         // The same directory name and ten files as the row above, here for compare rather than
         // prepare.
         mkdir((dir + "/x\033]0;OWNED\ay").c_str(), 0755);
         harness::MakeTenFiles(dir + "/x\033]0;OWNED\ay", 4096);
         // 3.tmp shortened to 2048 bytes beside the others' 4096 gives the warning "holds 2 KiB",
         // and the run still ends with 0.
         truncate((dir + "/x\033]0;OWNED\ay/3.tmp").c_str(), 2048);
     },
     {"{compare}", "--runs", "1", "--deliverable", "seq", "{dir}/x\033]0;OWNED\ay"},
     0,
     "warning: {dir}/x\\033]0;OWNED\\ay/3.tmp: holds 2 KiB"},
    {"a sweep in a locked directory of that name",
     [](const std::string& dir) {
         // Only the lock file is made here; the row's flock command holds a lock on it while
         // compare runs, so compare finds the directory in use.
         mkdir((dir + "/x\033]0;OWNED\ay").c_str(), 0755);
         // Constructing and dropping the ofstream makes the empty lock file.
         std::ofstream(dir + "/x\033]0;OWNED\ay/.readrace.lock");
     },
     {"flock", "{dir}/x\033]0;OWNED\ay/.readrace.lock", "{compare}", "--sizes", "4KiB",
      "{dir}/x\033]0;OWNED\ay"},
     2,
     "{dir}/x\\033]0;OWNED\\ay: another readrace run is using this directory"},
    {"readrace_bench with a file of that name as --dir",
     [](const std::string& dir) { std::ofstream(dir + "/x\033]0;OWNED\ay"); },
     {"{bench}", "--quick", "--runs", "1", "--dir", "{dir}/x\033]0;OWNED\ay"},
     1,
     "{dir}/x\\033]0;OWNED\\ay: cannot make a folder there"},
    // And about a file's name: the bench takes none but --dir's, which the row above covers.
    {"a report of that name to merge that is not JSON",
     [](const std::string& dir) { std::ofstream(dir + "/x\033]0;OWNED\ay.json") << "no"; },
     {"{compare}", "--merge", "{dir}/x\033]0;OWNED\ay.json"},
     2,
     "{dir}/x\\033]0;OWNED\\ay.json: not a report of readrace_compare: not JSON"},
    {"a report of that name to check that is not JSON",
     [](const std::string& dir) { std::ofstream(dir + "/x\033]0;OWNED\ay.json") << "no"; },
     {"{compare}", "--check", "{dir}/x\033]0;OWNED\ay.json"},
     2,
     "{dir}/x\\033]0;OWNED\\ay.json: not a report of readrace_compare: not JSON"},
    {"--svg of that name in a missing folder",
     {},
     {"{compare}", "--svg", "{dir}/none/x\033]0;OWNED\ay.svg", "{dir}"},
     2,
     "{dir}/none/x\\033]0;OWNED\\ay.svg: No such file or directory"},
    {"--html of that name in a missing folder",
     {},
     {"{compare}", "--html", "{dir}/none/x\033]0;OWNED\ay.html", "{dir}"},
     2,
     "{dir}/none/x\\033]0;OWNED\\ay.html: No such file or directory"},
    {"--markdown of that name in a missing folder",
     {},
     {"{compare}", "--markdown", "{dir}/none/x\033]0;OWNED\ay.md", "{dir}"},
     2,
     "{dir}/none/x\\033]0;OWNED\\ay.md: No such file or directory"},
    {"readrace_prepare onto a file of that name",
     [](const std::string& dir) { std::ofstream(dir + "/x\033]0;OWNED\ay"); },
     {"{prepare}", "--size", "4KiB", "{dir}/x\033]0;OWNED\ay"},
     2,
     "{dir}/x\\033]0;OWNED\\ay: not a directory"},
    // A wrong option value is quoted back in the parser's words, escaped as well.
    {"readrace_compare with controls in --runs",
     {},
     {"{compare}", "--runs", "x\033]0;OWNED\a", "{dir}"},
     2,
     "--runs: takes auto or a whole number from 1 to 100000, not 'x\\033]0;OWNED\\a'"},
    {"readrace_prepare with controls in --size",
     {},
     {"{prepare}", "--size", "x\033]0;OWNED\a", "{dir}"},
     2,
     "x\\033]0;OWNED\\a"},
    // Reading reports runs nothing: an option only a run takes is refused, not ignored.
    {"--merge with --runs",
     {},
     {"{compare}", "--merge", "--runs", "3", "r.json"},
     2,
     "readrace_compare: --runs excludes --merge"},
    {"--check with --label",
     {},
     {"{compare}", "--check", "--label", "x", "r.json"},
     2,
     "readrace_compare: --check excludes --label"},
    {"--group-by without --merge",
     {},
     {"{compare}", "--group-by", "host", "r.json"},
     2,
     "readrace_compare: --group-by requires --merge"},
    {"readrace_bench with controls in --runs",
     {},
     {"{bench}", "--runs", "x\033]0;OWNED\a"},
     2,
     "x\\033]0;OWNED\\a"},
};

// Registers each row as its own test under the Options prefix, named by CaseName from its index
// and title, so that one row can be picked alone.
INSTANTIATE_TEST_SUITE_P(Options, Hostile, testing::ValuesIn(OptionCases), CaseName);

} // namespace

} // namespace hostile
