#include "compare/options.h"

#include "common/command_line.h"
#include "common/number_text.h"
#include "common/output_file.h"
#include "common/safe_text.h"
#include "common/size_text.h"
#include "common/file_sizes.h"
#include "render/verdict_text.h"
#include "reports/groups.h"
#include "runs/readers_curve.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <sstream>
#include <ctime>
#include <charconv>
#include <optional>

namespace compare {

namespace {

// The sizes of --sizes, in rising order, each once: false, with the reason, where one is not a
// size a file can have.
bool ParseSizes(const std::string& text, std::vector<unsigned long long>* sizes,
                std::string* problem) {
    std::istringstream list(text);
    for (std::string item; std::getline(list, item, ',');) {
        const auto size = tools::ParseSize(item);
        if (!size || !tools::IsFileSize(*size)) {
            *problem = "--sizes: '" + item + "' is not a size from 1B to 4GiB - 2B (" +
                       tools::SizeForms() + ")";
            return false;
        }
        sizes->push_back(*size);
    }
    if (sizes->empty() || text.empty()) {
        *problem = "--sizes: give one size or more, separated by commas";
        return false;
    }
    std::sort(sizes->begin(), sizes->end());
    sizes->erase(std::unique(sizes->begin(), sizes->end()), sizes->end());
    return true;
}

// --runs N: a whole number of runs from 1 to 100000, or nothing.
std::optional<int> RunCount(const std::string& text) {
    int runs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), runs);
    if (error != std::errc() || end != text.data() + text.size() || runs < 1 || runs > 100000) {
        return std::nullopt;
    }
    return runs;
}

// --margin: "3%" or "3" as 0.03, above 0 and up to 1; or nothing.
std::optional<double> MarginFraction(std::string text) {
    if (!text.empty() && text.back() == '%') {
        text.pop_back();
    }
    char* end = nullptr;
    const double margin = text.empty() ? 0 : strtod(text.c_str(), &end) / 100;
    if (text.empty() || *end != '\0' || !(margin > 0 && margin <= 1)) {
        return std::nullopt;
    }
    return margin;
}

// What --help says first, with the interval's level.
std::string Introduction(double level) {
    return "Runs readrace_seq and readrace_nobuf in DIR in rounds, each a run of the program and "
           "of its control (the same files, one reader), each from a cold cache, and says for "
           "each program whether two readers at once were faster than one, and how much: the "
           "median of the rounds' ratios of the first phases, with an exact interval of at "
           "least " +
           tools::ConfidenceText(level) + "% confidence (every look of --runs auto counted).";
}

// The options' texts that are parsed into Options once all are in.
struct Texts {
    std::string runs = "auto", margin = "3%", sizes, groupBy, readers;
};

// When to stop: the run count or the stopping rule, its margin and level.
void AddStoppingOptions(CLI::App& app, Options* options, Texts* texts) {
    app.add_option("--runs", texts->runs,
                   "rounds: N, from 1 to 100000, or auto (from the 5th round on, until every "
                   "program has its answer, or with --readers its curve: faster one way, or the "
                   "same within --margin; at most --max-runs)")
        ->type_name("N|auto")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                return text == "auto" || RunCount(text)
                           ? ""
                           : "takes auto or a whole number from 1 to 100000, not '" + text + "'";
            },
            ""))
        ->capture_default_str();
    app.add_option("--max-runs", options->maxRuns,
                   "with --runs auto, at most N runs of each, N up to " +
                       std::to_string(tools::LargestCap) +
                       " (the intervals are widened for every look up to it)")
        ->type_name("N")
        ->check(CLI::Range(1, tools::LargestCap).description(""))
        ->capture_default_str();
    app.add_option("--margin", texts->margin,
                   "the smallest difference that matters, as a percentage: within it the two "
                   "ways count as the same")
        ->type_name("PERCENT")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                return MarginFraction(text) ? ""
                                            : "takes a percentage above 0 and up to 100 (such "
                                              "as 3%), not '" +
                                                  text + "'";
            },
            ""))
        ->capture_default_str();
    // Taken through a function of its own so that --help, which CLI11 prints once the values
    // are in, names the level given rather than the default.
    app.add_option_function<double>(
           "--level",
           [&app, options](const double& level) {
               options->level = level;
               app.description(Introduction(level));
           },
           "the chance, per program, of a wrong verdict where nothing differs, from 0.0001 to 0.5 "
           "(with both programs, up to twice this per session: 0.025 keeps that at 5%)")
        ->type_name("P")
        ->check(CLI::Range(0.0001, 0.5).description(""))
        // CLI::Range lets nan through, which no interval could ever be worked out at.
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                return std::isnan(std::strtod(text.c_str(), nullptr))
                           ? "takes a number from 0.0001 to 0.5, not '" + text + "'"
                           : "";
            },
            ""))
        ->default_str(tools::Format("%g", tools::DefaultLevel));
}

// The time limits: of the whole comparison, and of each run.
void AddTimeLimits(CLI::App& app, Options* options) {
    // CLI::PositiveNumber lets nan and inf through; neither would ever stop a run.
    const CLI::Validator finitePositive(
        [](std::string& text) -> std::string {
            // The whole text must be the number, as CLI11 reads numbers.
            char* end = nullptr;
            const double value = text.empty() ? 0 : std::strtod(text.c_str(), &end);
            if (end == nullptr || *end != '\0' || !std::isfinite(value) || value <= 0) {
                return "takes a finite number of seconds above 0, not '" + text + "'";
            }
            return "";
        },
        "");
    app.add_option("--max-seconds", options->maxSeconds,
                   "with --runs auto, start no run after this long")
        ->type_name("SECONDS")
        ->check(finitePositive)
        ->capture_default_str();
    app.add_option("--run-timeout", options->runTimeout,
                   "stop a program's run, and all it started, after this many seconds, and "
                   "count it as failed")
        ->type_name("SECONDS")
        ->check(finitePositive)
        ->capture_default_str();
}

// What to run, and where the report goes.
void AddRunOptions(CLI::App& app, Options* options) {
    app.add_option("--program,--deliverable", options->program,
                   "which program to run (--deliverable is its earlier name)")
        ->type_name("seq|nobuf|both")
        ->check(CLI::IsMember({"seq", "nobuf", "both"}).description(""))
        ->capture_default_str();
    app.add_flag("--json", options->json, "print the report as JSON, with every run's values");
    app.add_flag("--verbose", options->verbose,
                 "print every block of the text report: the phases' and the files' times, the "
                 "control's bias, the storage, the within-run figures");
    app.add_flag("!--no-evict", options->evict, "leave the page cache as it is before each run");
    app.add_flag("!--no-control", options->control,
                 "run no control beside each program: the report then cannot show how much the "
                 "phases' order alone moves the speed-up");
    app.add_option("--bin", options->bin, "the directory that holds the two programs")
        ->type_name("DIR");
    app.add_option("--svg", options->svg,
                   "draw each run's speed-up and the per-file times (with --sizes: the speed-up "
                   "against size)")
        ->type_name("FILE");
    app.add_option("--markdown", options->markdown, "write the summary tables as Markdown")
        ->type_name("FILE");
    app.add_option("--html", options->html,
                   "write one self-contained HTML page: verdicts, charts, runs and machine")
        ->type_name("FILE");
    app.add_option("--csv", options->csv,
                   "write every run as one row of CSV (RFC 4180); with --merge, every report's "
                   "runs")
        ->type_name("FILE");
}

// A sweep of sizes, the reading of reports instead of runs, and what names them.
void AddSweepAndReportOptions(CLI::App& app, Options* options, Texts* texts) {
    app.add_option("--readers", texts->readers,
                   "how many readers: for each count, runs of the control with that many "
                   "readers in its first phase, interleaved, each against one reader (always "
                   "measured, with two), and the fewest readers as fast as any")
        ->type_name("LIST");
    app.add_option("--sizes", texts->sizes,
                   "a sweep: for each SIZE of a comma-separated list, write the files into a "
                   "folder of DIR, compare, and remove them")
        ->type_name("SIZE,...");
    app.add_flag("--keep", options->keep, "with --sizes, leave the files in place");
    app.add_flag("--merge", options->merge,
                 "read the JSON reports named instead of DIR and print one table across them");
    app.add_option("--group-by", texts->groupBy,
                   "with --merge, one row per group of reports: the count of hosts and reports, "
                   "the share of each verdict and the median and range of the speed-ups")
        ->type_name("host,fs,device,size,program,readers");
    app.add_flag("--check", options->check,
                 "verify each JSON report named instead of DIR against its own runs, one line "
                 "per report");
    app.add_option("--label", options->label,
                   "the name this host goes by in the report and the merged table (default: its "
                   "hostname)")
        ->type_name("NAME");
    app.add_option("DIR", options->paths,
                   "the directory with 0.tmp to 9.tmp (with --merge or --check: the "
                   "reports)")
        ->required();
    // Reading reports runs nothing, so what only a run takes would be ignored: refused instead.
    for (const char* reading : {"--merge", "--check"}) {
        for (const char* running : {"--sizes", "--keep", "--runs", "--label", "--readers"}) {
            app.get_option(reading)->excludes(app.get_option(running));
        }
    }
    app.get_option("--merge")->excludes(app.get_option("--check"));
    app.get_option("--group-by")->needs(app.get_option("--merge"));
}

// The examples and the forms of a size, under the options.
void AddFooter(CLI::App& app) {
    app.footer(tools::SizesHelp() +
               "Examples:\n"
               "  readrace_compare /data/bench\n"
               "      compare both programs on the ten files there, as many runs as it takes\n"
               "  readrace_compare --runs 20 --json /data/bench > host1.json\n"
               "      twenty runs of each, every value kept as JSON\n"
               "  readrace_compare --readers 1-10 /data/bench\n"
               "      how many readers: from one to ten, and the fewest as fast as any\n"
               "  readrace_compare --sizes 1M,16M,256M --svg sweep.svg /data/scratch\n"
               "      sweep three file sizes and draw the speed-up against size\n"
               "  readrace_compare --merge --group-by device,size reports/*.json\n"
               "      one row per kind of disk and file size across a fleet's reports");
}

// The stopping rule the options ask for, and a warning where it can reach no verdict.
void ChoosePlan(const Texts& texts, Options* options) {
    // Both were checked by their validators; these cannot fail now.
    options->fixedRuns = texts.runs == "auto" ? 0 : *RunCount(texts.runs);
    const double margin = *MarginFraction(texts.margin);
    options->plan =
        options->fixedRuns > 0
            ? tools::FixedPlan(options->level, margin)
            : tools::SequentialPlan(tools::FirstLook, options->maxRuns, options->level, margin);
    // Said before the runs rather than after them: no interval from so few runs can exclude 1.
    const int least = tools::RunsForAnInterval(tools::EstimateSpeedup({}, options->plan));
    const int most = options->fixedRuns > 0 ? options->fixedRuns : options->maxRuns;
    if (most < least) {
        tools::Complain(Program, "",
                        tools::Format("warning: with %s %d no %s%% interval can exclude anything, "
                                      "so there will be no verdict; it takes %d runs at least",
                                      options->fixedRuns > 0 ? "--runs" : "--max-runs", most,
                                      tools::ConfidenceText(options->level).c_str(), least));
    }
}

// --readers: its counts, and what it cannot go with. 0 to go on, else 2 after saying why.
int ChooseReaders(const CLI::App& app, const Texts& texts, Options* options) {
    if (app.count("--readers") == 0) {
        return 0;
    }
    std::string note;
    const std::string problem =
        tools::ParseReaderCounts(texts.readers, &options->readerCounts, &note);
    if (!problem.empty()) {
        return tools::Refuse(Program, problem);
    }
    if (!options->control) {
        return tools::Refuse(Program, "--readers: the curve's base is the one-reader control, "
                                      "which --no-control leaves out");
    }
    if (options->sweep) {
        // A curve per size multiplies the runs by the sizes, each curve already several
        // comparisons long: one size at a time keeps a curve's runs close together in time.
        return tools::Refuse(Program, "--readers draws one curve, at the files' size in DIR: "
                                      "--sizes would take a curve per size; run a curve at each "
                                      "size of interest instead");
    }
    // Said once the curve is sure to run, so that a refusal stands alone.
    if (!note.empty()) {
        tools::Complain(Program, "", note);
    }
    return 0;
}

} // namespace

int ParseOptions(int argc, char** argv, Options* options) {
    Texts texts;
    CLI::App app(Introduction(options->level), Program);
    tools::AddVersion(app);
    AddStoppingOptions(app, options, &texts);
    AddTimeLimits(app, options);
    AddRunOptions(app, options);
    AddSweepAndReportOptions(app, options, &texts);
    AddFooter(app);
    // What the reports record of how they were made: when, and the command line.
    options->origin = {tools::QuoteCommandLine(argc, argv), tools::IsoTimeUtc(std::time(nullptr))};
    const int parsed = tools::ParseCommandLine(app, argc, argv);
    if (parsed >= 0) {
        return parsed;
    }
    options->sweep = app.count("--sizes") > 0;
    // Checked now, before the clock's calibration and any run.
    std::string unsized;
    if (options->sweep && !ParseSizes(texts.sizes, &options->sweepSizes, &unsized)) {
        return tools::Refuse(Program, unsized);
    }
    // An unwritable output is named now, not after the whole comparison.
    for (const std::string* output :
         {&options->svg, &options->markdown, &options->html, &options->csv}) {
        const std::string problem = output->empty() ? "" : tools::CheckWritable(*output);
        if (!problem.empty()) {
            return tools::Refuse(Program, tools::TerminalText(*output) + ": " + problem);
        }
    }
    if (app.count("--group-by") > 0) {
        const std::string problem = tools::ParseGroupKeys(texts.groupBy, &options->groupBy);
        if (!problem.empty()) {
            return tools::Refuse(Program, problem);
        }
    }
    if (options->merge || options->check) {
        return -1;
    }
    if (options->paths.size() != 1) {
        return tools::Refuse(Program,
                             "name one directory (or give --merge or --check with reports)");
    }
    if (const int status = ChooseReaders(app, texts, options); status != 0) {
        return status;
    }
    ChoosePlan(texts, options);
    if (!options->readerCounts.empty()) {
        options->curvePlan = tools::CurvePlan(options->plan, options->readerCounts.size());
    }
    return -1;
}

} // namespace compare
