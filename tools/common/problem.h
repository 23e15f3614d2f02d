// What went wrong, as a library returns it: its kind, what it concerns and why. Only a program's
// driver says it (SayProblem), as "<program>: <subject>: <reason>", and turns it into an exit
// status.
#pragma once

#include <string>

namespace tools {

enum class ProblemKind {
    None,
    Warning,     // said, and the work goes on
    Refused,     // nothing was done: exit status 2
    Failed,      // the work was begun and failed: 1
    Interrupted, // SIGINT or SIGTERM came: 128 plus the signal
};

struct Problem {
    ProblemKind kind = ProblemKind::None;
    std::string subject; // the file or directory it concerns; "" for the run as a whole
    std::string reason;
    int signal = 0; // where Interrupted
};

inline Problem Refused(std::string subject, std::string reason) {
    return {ProblemKind::Refused, std::move(subject), std::move(reason)};
}
inline Problem Failed(std::string subject, std::string reason) {
    return {ProblemKind::Failed, std::move(subject), std::move(reason)};
}
inline Problem Warned(std::string subject, std::string reason) {
    return {ProblemKind::Warning, std::move(subject), std::move(reason)};
}

// Whether the work stops for it: any kind but None and Warning.
inline bool Stops(const Problem& problem) {
    return problem.kind != ProblemKind::None && problem.kind != ProblemKind::Warning;
}

// The exit status a driver gives for it: 0, 2, 1 or 128 plus the signal, as its kind says.
int ExitStatus(const Problem& problem);

// Says it on standard error, a warning as "<program>: warning: <subject>: <reason>"; says
// nothing for None.
void SayProblem(const std::string& program, const Problem& problem);

} // namespace tools
