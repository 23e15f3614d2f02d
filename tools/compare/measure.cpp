#include "compare/measure.h"

#include "compare/run_warnings.h"
#include "compare/ten_files.h"

#include "common/command_line.h"
#include "common/input_file.h"
#include "common/number_text.h"
#include "common/phase_counters.h"
#include "common/programs.h"
#include "common/safe_text.h"
#include "common/storage_traffic.h"
#include "common/child_process.h"
#include "common/file_ops.h"
#include "render/verdict_text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace compare {

namespace {

// A run's output, read as untrusted input, since a program under --bin may print anything: at
// most a mebibyte of it. "" when read, otherwise why not.
constexpr size_t LargestRunOutput = 1 << 20;
std::string ReadRunOutput(const std::string& path, std::string* text) {
    return tools::ReadRegularFile(path, LargestRunOutput, text);
}

// Says what went wrong with a run, on a line of its own after the progress line, followed by
// the run's standard error line by line with control characters escaped, since a program under
// --bin may print anything.
void ComplainOfRun(const std::string& subject, const std::string& reason,
                   const std::string& errPath, ProgressLine progress) {
    if (progress == ProgressLine::Shown) {
        fprintf(stderr, "\n");
    }
    std::string text;
    const std::string unread = ReadRunOutput(errPath, &text);
    if (!unread.empty()) {
        tools::Complain(Program, subject,
                        reason + "; its standard error could not be read: " + unread);
        return;
    }
    if (text.empty()) {
        tools::Complain(Program, subject, reason + "; it wrote nothing on standard error");
        return;
    }
    tools::Complain(Program, subject, reason + "; its standard error:");
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        fprintf(stderr, "%s\n", tools::TerminalText(text.substr(start, end - start)).c_str());
        start = end + 1;
    }
}

// What stopped auto runs, or "" to go on.
std::string StopRule(const Options& options, const std::vector<tools::ProgramRuns>& all, int runs,
                     double seconds) {
    if (options.fixedRuns > 0) {
        return runs >= options.fixedRuns ? "--runs " + std::to_string(options.fixedRuns) : "";
    }
    // Every look's interval is one the plan allows for, so stopping here, at the cap or at the
    // time limit keeps the chance of a wrong answer within the level. Each program's answer
    // counts: the order-free one beside a control, else its own; with --readers, the curve's.
    const bool curve = !options.readerCounts.empty();
    std::string lacking;
    for (const tools::ProgramRuns& d : all) {
        const bool settled = curve ? tools::CurveSettled(d.answer)
                                   : tools::AnswerOf(d).estimate.verdict != tools::Verdict::Unclear;
        if (!settled) {
            lacking += (lacking.empty() ? "" : ", ") + d.name;
        }
    }
    if (lacking.empty()) {
        return "auto: every program has its answer";
    }
    if (runs >= options.maxRuns) {
        return "auto: stopped at --max-runs " + std::to_string(options.maxRuns) +
               " with no answer yet for " + lacking;
    }
    if (seconds >= options.maxSeconds) {
        return tools::Format("auto: stopped at --max-seconds %g with no answer yet for ",
                             options.maxSeconds) +
               lacking;
    }
    return "";
}

// The estimate shown is the one of the runs so far. The count of readers is named since a
// curve runs the control at each count under the control's one name.
void ShowProgress(int run, const tools::ProgramRuns& d) {
    const tools::SpeedupEstimate& e = d.speedup;
    fprintf(stderr, "\r\033[Krun %d: %s, %d reader%s", run, d.name.c_str(), d.readers,
            d.readers == 1 ? "" : "s");
    if (tools::HasInterval(e)) {
        fprintf(stderr, "  speed-up %.2f (%s%% CI %s): %s", e.median,
                tools::ConfidenceText(tools::MissChance(e)).c_str(),
                tools::IntervalText(e.low, e.high).c_str(), tools::VerdictPhrase(e).c_str());
    }
    fflush(stderr);
}

// What every run in one directory shares.
struct RunPlace {
    const Options& options;
    std::string directory;
    std::vector<std::string> files;
    tools::StorageDevice device;
    std::string outPath, errPath;
    std::string countersPath; // where a control hands over its phases' counters
    ProgressLine progress;
    std::string deviceCache; // DeviceCacheFile's path where readrace_prepare wrote one, else ""
};

// Reads the device cache's file unbuffered, so that the ten files leave any cache below the page
// cache of up to its size, and counts the time it took: 0, or 1 after saying why it could not.
int EmptyDeviceCache(const RunPlace& place, tools::Comparison* comparison) {
    const auto start = std::chrono::steady_clock::now();
    unsigned long long bytes = 0;
    const std::string problem = tools::ReadUnbuffered(place.deviceCache, &bytes);
    comparison->deviceCacheSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (problem.empty()) {
        return 0;
    }
    if (place.progress == ProgressLine::Shown) {
        fprintf(stderr, "\n");
    }
    tools::Complain(Program, place.deviceCache,
                    "cannot read it unbuffered to empty the storage's own cache: " + problem +
                        "; stopping rather than run from a cache it may not have emptied (remove "
                        "it to compare without)");
    return 1;
}

// What a run left: 0 with its 23 lines parsed into *output, else, after saying why, 1 for a run
// that failed or 128 plus the signal of an interrupt.
int TakeRunOutput(const RunPlace& place, const std::string& subject,
                  const tools::ProgramRuns& program, const tools::ChildResult& ran,
                  tools::RunOutput* output) {
    const std::string& path = program.path;
    const tools::ChildEnd ended = tools::HowItEnded(ran);
    if (ended == tools::ChildEnd::Interrupted || ended == tools::ChildEnd::Unstarted) {
        if (place.progress == ProgressLine::Shown) {
            fprintf(stderr, "\n");
        }
        if (ended == tools::ChildEnd::Interrupted) {
            tools::Complain(Program, "", "interrupted during " + subject);
            return 128 + ran.interrupt;
        }
        tools::Complain(Program, path, "cannot start it: " + ran.unstarted);
        return 1;
    }
    if (ended == tools::ChildEnd::TimedOut) {
        ComplainOfRun(subject,
                      tools::Format("still running after the --run-timeout of %g s; stopped it "
                                    "and all it started",
                                    place.options.runTimeout),
                      place.errPath, place.progress);
        return 1;
    }
    std::string printed;
    const bool succeeded = ended == tools::ChildEnd::Exited && ran.exitStatus == 0;
    std::string problem = succeeded ? ReadRunOutput(place.outPath, &printed) : "";
    if (succeeded && problem.empty()) {
        problem = tools::ParseRunOutput(printed, output, program.readers);
    }
    if (!succeeded || !problem.empty()) {
        ComplainOfRun(subject,
                      ended == tools::ChildEnd::Signalled
                          ? "ended by signal " + std::to_string(ran.signal)
                      : !succeeded ? "exit status " + std::to_string(ran.exitStatus)
                                   : problem,
                      place.errPath, place.progress);
        return 1;
    }
    return 0;
}

bool IsControl(const std::string& name) {
    for (const tools::ProgramFacts& program : tools::Programs) {
        if (name == program.control) {
            return true;
        }
    }
    return false;
}

// A control's phases' counters, read as untrusted input: 0, or 1 after saying what is wrong.
int TakePhaseCounters(const RunPlace& place, const std::string& subject,
                      tools::PhaseCounters* phases) {
    std::string text;
    std::string problem = tools::ReadRegularFile(place.countersPath, 1 << 16, &text);
    if (problem.empty()) {
        problem = tools::ParsePhaseCounters(text, phases);
    }
    if (problem.empty()) {
        return 0;
    }
    if (place.progress == ProgressLine::Shown) {
        fprintf(stderr, "\n");
    }
    tools::Complain(Program, place.countersPath,
                    "the phases' counters of " + subject + " cannot be read: " + problem);
    return 1;
}

// One run of one program, from an evicted start unless --no-evict, with the storage traffic
// around it: 0 with the run and its traffic added, else TakeRunOutput's status.
int RunOnce(const RunPlace& place, int run, tools::Comparison* comparison,
            tools::ProgramRuns* program) {
    const Options& options = place.options;
    if (!place.deviceCache.empty()) {
        if (const int status = EmptyDeviceCache(place, comparison); status != 0) {
            return status;
        }
    }
    if (options.evict) {
        const int status = EvictTenFiles(place.files, place.progress, &comparison->evictionChecked);
        if (status != 0) {
            return status;
        }
    }
    // The counters are read outside the run's own timed phases, as close around it as the
    // process start allows.
    tools::StorageCounters before, after;
    const bool hadBefore = tools::ReadStorageCounters(place.device, &before);
    std::vector<std::string> command = {program->path};
    command.insert(command.end(), program->arguments.begin(), program->arguments.end());
    // A control hands over what the device did in each phase, where the device answers.
    const bool countsPhases = IsControl(program->name) && place.device.unmeasured.empty();
    if (countsPhases) {
        std::error_code error;
        fs::remove(place.countersPath, error); // never a stale one from the run before
        command.insert(command.end(), {"--counters", place.countersPath});
    }
    const tools::ChildResult ran = tools::RunChild(
        {command, place.directory, place.outPath, place.errPath, options.runTimeout});
    const bool hadAfter = hadBefore && tools::ReadStorageCounters(place.device, &after);
    const tools::Residency residency = tools::CachedPagesOf(place.files);
    tools::RunOutput output;
    const std::string subject = program->name + ", run " + std::to_string(run);
    int status = TakeRunOutput(place, subject, *program, ran, &output);
    tools::PhaseCounters phases;
    if (status == 0 && countsPhases) {
        status = TakePhaseCounters(place, subject, &phases);
    }
    if (status != 0) {
        return status;
    }
    program->runs.push_back(output);
    program->traffic.push_back(tools::MeasureRun(
        hadBefore ? &before : nullptr, hadAfter ? &after : nullptr, residency,
        comparison->bytesPerPhase, options.evict ? tools::Start::Evicted : tools::Start::AsFound,
        tools::CacheUseOf(program->name)));
    program->traffic.back().phases = phases;
    WarnOfTraffic(place.directory, place.device.fileSystem, run, *program, place.progress);
    program->speedup = tools::EstimateSpeedup(tools::RunSpeedups(program->runs), options.plan);
    return 0;
}

// One round of the program: a run of it, of its control and of each further count of the
// curve, each from its own cold start; 0, or the first failed run's status. Which runs first
// alternates from round to round (the reverse order in even rounds), so that drift and any
// carry-over from one run to the next fall on one reader and on more alike.
int RunRound(const RunPlace& place, int run, tools::Comparison* comparison,
             tools::ProgramRuns* program) {
    std::vector<tools::ProgramRuns*> order = {program};
    for (tools::ProgramRuns& control : program->control) {
        order.push_back(&control);
    }
    for (tools::ProgramRuns& two : program->twoReaders) {
        order.push_back(&two);
    }
    for (tools::ProgramRuns& count : program->curve) {
        order.push_back(&count);
    }
    if (run % 2 == 0) {
        std::reverse(order.begin(), order.end());
    }
    int status = 0;
    for (tools::ProgramRuns* each : order) {
        if (status == 0) {
            if (place.progress == ProgressLine::Shown) {
                ShowProgress(run, *each);
            }
            status = RunOnce(place, run, comparison, each);
        }
    }
    // Auto mode stops on them; a fixed count needs them once, at the end.
    if (status != 0 || place.options.fixedRuns > 0) {
        return status;
    }
    for (const tools::ProgramRuns& control : program->control) {
        program->firstPhase =
            tools::EstimateFirstPhase(tools::FirstPhaseTotals(control.runs),
                                      tools::FirstPhaseTotals(program->runs), place.options.plan);
    }
    if (!program->curve.empty()) {
        tools::ConcludeCurve(program, place.options.curvePlan);
    }
    return 0;
}

// Runs each program's round in turn until the stopping rule says stop or a run fails: 0, or
// RunOnce's status.
int RunUntilStopped(const RunPlace& place, tools::Comparison* comparison) {
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    for (int run = 1; status == 0 && comparison->stoppedBy.empty(); ++run) {
        for (tools::ProgramRuns& program : comparison->programs) {
            status = RunRound(place, run, comparison, &program);
            if (status != 0) {
                break;
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status == 0) {
            comparison->stoppedBy = StopRule(place.options, comparison->programs, run, seconds);
        }
    }
    if (place.progress == ProgressLine::Shown) {
        fprintf(stderr, "\r\033[K");
    }
    return status;
}

} // namespace

int RunComparison(const Options& options, const std::vector<tools::ProgramRuns>& found,
                  const std::string& directory, const tools::TickCalibration& clock,
                  tools::Comparison* comparison, Unmeasured unmeasured) {
    comparison->directory = directory;
    comparison->evicted = options.evict;
    comparison->programs = found;
    comparison->readerCounts = options.readerCounts;
    std::vector<std::string> files;
    if (const int status = CheckTenFiles(directory, comparison, &files); status != 0) {
        return status;
    }
    std::error_code error;
    // A folder of its own, never one that was there before, for the runs' output.
    std::string scratchText;
    const std::string unmade = tools::MakeFreshDirectory(
        (fs::temp_directory_path(error) / "readrace_compare-").string(), &scratchText);
    if (!unmade.empty()) {
        tools::Complain(Program,
                        (fs::temp_directory_path(error) / "readrace_compare-XXXXXX").string(),
                        "cannot make a scratch folder: " + unmade);
        return 1;
    }
    const fs::path scratch = scratchText;
    const RunPlace place{options,
                         directory,
                         files,
                         tools::FindStorageDevice(directory, files),
                         (scratch / "stdout").string(),
                         (scratch / "stderr").string(),
                         (scratch / "phases.json").string(),
                         tools::IsTerminal(2) ? ProgressLine::Shown : ProgressLine::Hidden,
                         DeviceCacheOf(directory, &comparison->deviceCache)};
    comparison->unmeasured = place.device.unmeasured;
    comparison->devices = place.device.names;
    comparison->evictionChecked = options.evict;
    if (!place.device.unmeasured.empty()) {
        // Two readers' control would measure nothing the counters could tell.
        for (tools::ProgramRuns& program : comparison->programs) {
            program.twoReaders.clear();
        }
    }
    if (!place.device.unmeasured.empty() && unmeasured == Unmeasured::Say) {
        tools::Complain(Program, directory,
                        "storage traffic not measured: " + place.device.unmeasured);
    }
    const int status = RunUntilStopped(place, comparison);
    fs::remove_all(scratch, error);
    if (status != 0) {
        return status;
    }
    tools::ConcludeComparison(comparison, clock, options.plan);
    WarnOfStorage(*comparison);
    return 0;
}

} // namespace compare
