/*
 * Turns a Problem into what a driver shows and returns: ExitStatus maps its kind to a status, and
 * SayProblem hands it to Complain with any warning prefix.
 */
#include "common/problem.h"

#include "common/safe_text.h"

namespace tools {

int ExitStatus(const Problem& problem) {
    switch (problem.kind) {
    case ProblemKind::None:
    case ProblemKind::Warning:
        return 0;
    case ProblemKind::Refused:
        return 2;
    case ProblemKind::Failed:
        return 1;
    case ProblemKind::Interrupted:
        // SIGINT, signal 2, gives 130.
        return 128 + problem.signal;
    }
    return 1;
}

void SayProblem(const std::string& program, const Problem& problem) {
    if (problem.kind == ProblemKind::None) {
        return;
    }
    const std::string warning = problem.kind == ProblemKind::Warning ? "warning: " : "";
    // With no subject the prefix rides on the reason, so a warning is still marked.
    if (problem.subject.empty()) {
        Complain(program, "", warning + problem.reason);
    } else {
        Complain(program, warning + problem.subject, problem.reason);
    }
}

} // namespace tools
