// The companions against deliverables that misbehave, directories another run holds, signals and
// unsuitable files: each case one command in a scratch directory (hostile.h).
#include "harness.h"
#include "hostile.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace hostile {

namespace {

// Stand-ins for the deliverables in dir/bin that never end, with ten files in dir/data: each
// starts a sleep in the background, notes its pid in bin/sleeper, writes bin/started and waits.
std::function<void(const std::string&)> HangingDeliverables(bool ignoreTerm) {
    // The flag is copied into the lambda, so each call gives its own setUp. With ignoreTerm the
    // script's trap makes its shell ignore SIGTERM, so SIGTERM alone does not end it.
    return [ignoreTerm](const std::string& dir) {
        mkdir((dir + "/bin").c_str(), 0755);
        mkdir((dir + "/data").c_str(), 0755);
        harness::MakeTenFiles(dir + "/data", 4096);
        for (const char* name : {"readrace_seq", "readrace_nobuf"}) {
            const std::string path = dir + "/bin/" + name;
            std::ofstream(path) << "#!/bin/sh\n"
                                << (ignoreTerm ? "trap '' TERM\n" : "")
                                << "sleep 1000 &\necho $! > \"${0%/*}/sleeper\"\n"
                                   "echo started > \"${0%/*}/started\"\nwait\n";
            // Without the execute bit compare could not start the script at all, and the hanging
            // cases would test something else.
            chmod(path.c_str(), 0755);
        }
    };
}

// The stand-in's background sleep was ended and reaped, not left behind.
void SleeperGone(const std::string& dir) {
    // Reads the pid the script noted. Kill with signal 0 sends nothing and only checks the
    // process: it fails with ESRCH once the process has ended and been reaped, since a zombie
    // still answers.
    std::ifstream in(dir + "/bin/sleeper");
    int pid = 0;
    // Without a pid there is nothing to check, so the function stops here.
    ASSERT_TRUE(in >> pid);
    EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << "pid " << pid << " is still there";
}

// Each named folder under dir must hold no entries after the run.
void EmptyFolders(const std::string& dir, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        EXPECT_TRUE(harness::Snapshot(dir + "/" + name).empty()) << name;
    }
}

// Each row's command runs in its own scratch directory. Rows with a check or a signal set the
// trailing fields by position: untouched, check, then signal. Where untouched names entries such
// as "data", only those must match their snapshot, and the run may make other entries beside them.
const HostileCase RunCases[] = {
    {"a control whose 9.tmp is missing: said, and its run fails",
     [](const std::string& dir) {
         // Removing 9.tmp leaves the other nine, so the control with three readers names the
         // missing file and fails with 1.
         harness::MakeTenFiles(dir, 4096);
         unlink((dir + "/9.tmp").c_str());
     },
     {"{control}", "--readers", "3"},
     1,
     "readrace_control_seq: 9.tmp: cannot open: No such file or directory"},
    {"a control whose counters file cannot be made: refused before any phase",
     [](const std::string& dir) { harness::MakeTenFiles(dir, 4096); },
     {"{control}", "--counters", "{dir}/none/phases.json"},
     2,
     "readrace_control_seq: {dir}/none/phases.json: cannot write: "},
    {"a run with a total of 0: faulty, not dropped",
     [](const std::string& dir) {
         // Each script prints ten file lines and a parallel total of 10, then ten lines and a
         // serial total of 0. Compare must fail on run 1 with status 1, naming both totals, rather
         // than leave that run out.
         harness::MakeTenFiles(dir, 4096);
         mkdir((dir + "/bin").c_str(), 0755);
         for (const char* name : {"readrace_seq", "readrace_nobuf"}) {
             std::ofstream(dir + "/bin/" + name)
                 << "#!/bin/sh\nfor i in 0 5 1 6 2 7 3 8 4 9; do echo \"* $i.tmp 1\"; done\n"
                    "echo 'Parallel total time: 10'\nfor i in 0 1 2 3 4 5 6 7 8 9; do echo "
                    "\"* $i.tmp 0\"; done\necho 'Serial total time: 0'\necho 'Outcome: "
                    "Parallel was worse. No percentage: serial total is 0.'\n";
             chmod((dir + "/bin/" + name).c_str(), 0755);
         }
     },
     {"{compare}", "--runs", "6", "--no-evict", "--bin", "{dir}/bin", "{dir}"},
     1,
     "readrace_seq, run 1: a total that is not positive (parallel 10, serial 0)"},
    {"a program that prints terminal controls, shown escaped",
     [](const std::string& dir) {
         // printf turns the octal escapes into raw control bytes on both output streams. Compare
         // must show them escaped as \033]0;OWNED\a, and RunCase also fails on any raw escape in
         // standard error.
         harness::MakeTenFiles(dir, 4096);
         mkdir((dir + "/bin").c_str(), 0755);
         std::ofstream(dir + "/bin/readrace_seq")
             << "#!/bin/sh\nprintf '\\033]0;OWNED\\007\\n'\nseq 22\nprintf '\\033[2J\\n' >&2\n";
         chmod((dir + "/bin/readrace_seq").c_str(), 0755);
     },
     {"{compare}", "--runs", "1", "--no-evict", "--deliverable", "seq", "--bin", "{dir}/bin",
      "{dir}"},
     1,
     "\\033]0;OWNED\\a"},
    {"a deliverable that is not executable",
     [](const std::string& dir) {
         // The script has no execute bit, so starting it fails with Permission denied.
         harness::MakeTenFiles(dir, 4096);
         mkdir((dir + "/bin").c_str(), 0755);
         std::ofstream(dir + "/bin/readrace_seq") << "#!/bin/sh\n";
     },
     {"{compare}", "--runs", "1", "--no-evict", "--deliverable", "seq", "--bin", "{dir}/bin",
      "{dir}"},
     1,
     "{dir}/bin/readrace_seq: cannot start it: Permission denied"},
    {"a deliverable whose interpreter is missing",
     [](const std::string& dir) {
         // The execute bit is set, but the interpreter line names a path that does not exist, and
         // compare must name that interpreter in its message.
         harness::MakeTenFiles(dir, 4096);
         mkdir((dir + "/bin").c_str(), 0755);
         std::ofstream(dir + "/bin/readrace_seq") << "#!/nonexistent\n";
         chmod((dir + "/bin/readrace_seq").c_str(), 0755);
     },
     {"{compare}", "--runs", "1", "--no-evict", "--deliverable", "seq", "--bin", "{dir}/bin",
      "{dir}"},
     1,
     "{dir}/bin/readrace_seq: cannot start it: its interpreter /nonexistent: No such file"},
    {"a deliverable ended by a signal",
     [](const std::string& dir) {
         // The script sends SIGKILL to its own shell, so it ends by signal 9 having written
         // nothing.
         harness::MakeTenFiles(dir, 4096);
         mkdir((dir + "/bin").c_str(), 0755);
         std::ofstream(dir + "/bin/readrace_seq") << "#!/bin/sh\nkill -KILL $$\n";
         chmod((dir + "/bin/readrace_seq").c_str(), 0755);
     },
     {"{compare}", "--runs", "1", "--no-evict", "--deliverable", "seq", "--bin", "{dir}/bin",
      "{dir}"},
     1,
     "readrace_seq, run 1: ended by signal 9; it wrote nothing on standard error"},
    {"a sweep beside a folder, a file and a link of the names it once used",
     [](const std::string& dir) {
         // The names a sweep over 4, 8 and 16 KiB would use are taken beforehand by a folder
         // holding a file, a plain file and a link to an empty folder. The sweep must still end
         // with only its warning and leave all of them as they were.
         mkdir((dir + "/target").c_str(), 0755);
         mkdir((dir + "/readrace-4096B").c_str(), 0755);
         std::ofstream(dir + "/readrace-4096B/mine") << "mine";
         std::ofstream(dir + "/readrace-8192B") << "mine";
         symlink("target", (dir + "/readrace-16384B").c_str());
     },
     {"{compare}", "--runs", "1", "--deliverable", "nobuf", "--sizes", "4KiB,8KiB,16KiB", "{dir}"},
     0,
     "warning: with --runs 1 no 95% interval can exclude anything",
     {"*"},
     [](const std::string& dir) {
         // The folder behind the link and the file inside readrace-4096B are checked directly as
         // well: target stays empty and mine keeps its text.
         EmptyFolders(dir, {"target"});
         EXPECT_EQ(harness::ReadText(dir + "/readrace-4096B/mine"), "mine");
     }},
    {"readrace_bench run beside a bench-stdout of the user's",
     [](const std::string& dir) {
         // Bench runs from work with --dir at the scratch directory, where a bench-stdout of the
         // user's already exists. The snapshot requires that file to keep its content, and
         // standard error must stay empty.
         mkdir((dir + "/work").c_str(), 0755);
         std::ofstream(dir + "/bench-stdout") << "mine";
     },
     {"sh", "-c", "cd {dir}/work && exec {bench} --quick --runs 1 --dir {dir} >/dev/null"},
     0,
     ""},
    {"a comparison in a directory that another run has locked",
     [](const std::string& dir) {
         // The lock file exists beforehand, and the row's flock holds it while compare runs.
         harness::MakeTenFiles(dir, 4096);
         std::ofstream(dir + "/.readrace.lock");
     },
     {"flock", "{dir}/.readrace.lock", "{compare}", "--runs", "1", "{dir}"},
     2,
     "{dir}: another readrace run is using this directory"},
    {"a prepare in a directory that another run has locked",
     [](const std::string& dir) {
         // As above, but for prepare: even --force does not take a directory another run holds.
         harness::MakeTenFiles(dir, 4096);
         std::ofstream(dir + "/.readrace.lock");
     },
     {"flock", "{dir}/.readrace.lock", "{prepare}", "--force", "--size", "8KiB", "{dir}"},
     2,
     "{dir}: another readrace run is using this directory"},
    {"a deliverable that never ends",
     HangingDeliverables(false),
     {"{compare}", "--bin", "{dir}/bin", "--deliverable", "seq", "--run-timeout", "0.5",
      "{dir}/data"},
     1,
     "readrace_seq, run 1: still running after the --run-timeout of 0.5 s",
     {"data"},
     SleeperGone},
    {"a deliverable that never ends and ignores SIGTERM",
     HangingDeliverables(true),
     {"{compare}", "--bin", "{dir}/bin", "--deliverable", "nobuf", "--run-timeout", "0.5",
      "{dir}/data"},
     1,
     "readrace_nobuf, run 1: still running after the --run-timeout of 0.5 s",
     {"data"},
     SleeperGone},
    {"SIGTERM while a deliverable that ignores it runs",
     HangingDeliverables(true),
     {"{compare}", "--bin", "{dir}/bin", "--deliverable", "seq", "{dir}/data"},
     128 + SIGTERM,
     "interrupted during readrace_seq, run 1",
     {"data"},
     SleeperGone,
     SIGTERM},
    {"SIGHUP in a sweep",
     [](const std::string& dir) {
         // Lays out the hanging scripts, then adds sweep as the sweep's directory and tmp as its
         // TMPDIR. After SIGHUP both must be left empty, and the sleep must be gone.
         HangingDeliverables(true)(dir);
         mkdir((dir + "/sweep").c_str(), 0755);
         mkdir((dir + "/tmp").c_str(), 0755);
     },
     {"env", "TMPDIR={dir}/tmp", "{compare}", "--bin", "{dir}/bin", "--deliverable", "seq",
      "--sizes", "4KiB", "{dir}/sweep"},
     128 + SIGHUP,
     "interrupted during readrace_seq, run 1",
     {"data", "sweep", "tmp"},
     [](const std::string& dir) {
         SleeperGone(dir);
         EmptyFolders(dir, {"sweep", "tmp"});
     },
     SIGHUP},
    {"an empty file among the ten",
     [](const std::string& dir) {
         // 3.tmp cut to 0 bytes: compare refuses it with status 2.
         harness::MakeTenFiles(dir, 4096);
         truncate((dir + "/3.tmp").c_str(), 0);
     },
     {"{compare}", "--runs", "1", "{dir}"},
     2,
     "{dir}/3.tmp: empty"},
    {"files of unequal size",
     [](const std::string& dir) {
         // 3.tmp at 2048 bytes against 4096 gives only a warning, and the run ends with 0.
         harness::MakeTenFiles(dir, 4096);
         truncate((dir + "/3.tmp").c_str(), 2048);
     },
     {"{compare}", "--runs", "1", "--deliverable", "seq", "{dir}"},
     0,
     "warning: {dir}/3.tmp: holds 2 KiB, 0.tmp 4 KiB"},
    {"readrace_bench with a fio that fails",
     [](const std::string& dir) {
         // A fio that exits with 3 comes first on PATH through the env in the command, and bench
         // fails with 1. Only bin is held to its snapshot, which leaves bench free to make
         // {dir}/d.
         mkdir((dir + "/bin").c_str(), 0755);
         std::ofstream(dir + "/bin/fio") << "#!/bin/sh\nexit 3\n";
         chmod((dir + "/bin/fio").c_str(), 0755);
     },
     {"env", "PATH={dir}/bin:/usr/bin:/bin", "{bench}", "--quick", "--runs", "1", "--dir",
      "{dir}/d"},
     1,
     "readrace_bench: fio: exit status 3; the verdicts cannot be compared",
     {"bin"}},
    {"readrace_bench's figures into a full device",
     {},
     {"{bench}", "--quick", "--runs", "1", "--dir", "{dir}"},
     1,
     "readrace_bench: standard output: No space left on device",
     {"*"},
     {},
     0,
     "/dev/full"},
};

// Registers each row as its own test under the Runs prefix.
INSTANTIATE_TEST_SUITE_P(Runs, Hostile, testing::ValuesIn(RunCases), CaseName);

} // namespace

} // namespace hostile
