/*
 * Runs another program as a child process, with its standard output and error kept in files in the
 * scratch folder and a 600 s limit. It then turns how the child ended into the bench's own status:
 * a failure to start, a timeout or an interrupt is reported and returned. After an exit or a
 * signal, the output is handed back for the caller to judge by *exitStatus.
 */
#include "run_program.h"

#include "common/child_process.h"
#include "common/input_file.h"
#include "common/safe_text.h"

#include <cerrno>
#include <cstring>

namespace bench {
namespace {

// Far past any run of these sizes: a program or fio that hangs stops the bench, not the
// machine's whole evening.
constexpr double RunTimeoutSeconds = 600;

} // namespace

int Die(const std::string& what) {
    tools::Complain("readrace_bench", what, strerror(errno));
    return 1;
}

int RunIn(const std::string& scratch, const std::vector<std::string>& command,
          const std::string& dir, std::string* text, long long* peakKiB, int* exitStatus) {
    const std::string out = scratch + "/stdout";
    const tools::ChildResult ran =
        tools::RunChild({command, dir, out, scratch + "/stderr", RunTimeoutSeconds});
    *exitStatus = ran.exitStatus;
    *peakKiB = ran.peakKiB;
    switch (tools::HowItEnded(ran)) {
    case tools::ChildEnd::Interrupted:
        tools::Complain("readrace_bench", "", "interrupted during " + command[0]);
        // This is 128 plus ran.interrupt, the way shells report an end by signal: an interrupt of
        // 2 gives 130.
        return 128 + ran.interrupt;
    case tools::ChildEnd::Unstarted:
        tools::Complain("readrace_bench", command[0], "cannot start it: " + ran.unstarted);
        return 1;
    case tools::ChildEnd::TimedOut:
        tools::Complain("readrace_bench", command[0] + " in " + dir,
                        "still running after " + std::to_string((int)RunTimeoutSeconds) +
                            " s; stopped it");
        return 1;
    case tools::ChildEnd::Signalled:
    case tools::ChildEnd::Exited:
        break;
    }
    *text = tools::ReadWholeFile(out);
    return 0;
}

} // namespace bench
