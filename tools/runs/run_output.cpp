/*
 * Parses and checks one run's standard output into a RunOutput. ParseRunOutput splits the text
 * into lines and hands each one, by its index, to ParseLine. ParseLine sends per-file lines to
 * ParseFileLine, matches the two totals against their own patterns, and passes the last line to
 * ParseOutcomeLine. All of these fill the same RunOutput and share a seen array. CheckRun then
 * tests the whole run: both totals positive, an outcome line that OutcomeAgrees with, and each
 * reader's files in order. The first problem found ends the parse and is returned as text; success
 * returns an empty string.
 */
#include "runs/run_output.h"

#include "common/outcome_percentage.h"

#include <cerrno>
#include <cstdlib>
#include <regex>

namespace tools {

namespace {

// Accepts only when strtoll consumed every character and did not overflow, since ERANGE sets
// errno; a value past 64 bits is refused rather than clamped.
bool ParseTicks(const std::string& digits, long long* value) {
    // Cleared first because strtoll sets errno only on failure, so a stale value would reject a
    // good number.
    errno = 0;
    char* end = nullptr;
    *value = strtoll(digits.c_str(), &end, 10);
    return errno == 0 && end != nullptr && *end == '\0';
}

// A final '\n' gives no empty last line, since the loop stops once start reaches the size:
// "a\r\nb\n" gives ["a", "b"].
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace

bool OutcomeAgrees(const RunOutput& run) {
    if (run.parallelTotal <= 0 || run.serialTotal <= 0) {
        return false;
    }
    // A tie counts as parallel worse: totals of 500 and 500 give parallelWorse true, with longer
    // and shorter both 500.
    const bool parallelWorse = run.serialTotal <= run.parallelTotal;
    const long long longer = parallelWorse ? run.parallelTotal : run.serialTotal;
    const long long shorter = parallelWorse ? run.serialTotal : run.parallelTotal;
    return run.parallelWorse == parallelWorse && run.hasPercentage &&
           run.percentage == OutcomePercentage(longer, shorter);
}

namespace {

// The parallel phase's files, its total, the serial phase's files, its total, the outcome.
constexpr size_t ParallelTotalLine = FileCount, SerialTotalLine = 2 * FileCount + 1;

// A per-file line at index i: in the parallel phase each file once, in the serial phase in order.
std::string ParseFileLine(size_t i, const std::string& line, RunOutput* run, bool* seen) {
    // Only one digit follows "* ", so file is 0 to 9 and can index seen directly.
    static const std::regex fileLine(R"(\* ([0-9])\.tmp (-?[0-9]+))");
    std::smatch match;
    long long ticks = 0;
    if (!std::regex_match(line, match, fileLine) || !ParseTicks(match[2], &ticks)) {
        return "not a per-file line";
    }
    const int file = match[1].str()[0] - '0';
    if (i < ParallelTotalLine) {
        if (seen[file]) {
            return "the file is listed twice in the parallel phase";
        }
        seen[file] = true;
        run->parallel.push_back({file, ticks});
    } else {
        if (file != (int)(i - ParallelTotalLine - 1)) {
            return "the serial phase is out of order";
        }
        run->serial.push_back({file, ticks});
    }
    return "";
}

std::string ParseOutcomeLine(const std::string& line, RunOutput* run) {
    static const std::regex outcomeLine(
        R"(Outcome: (Parallel|Serial) was worse\. (?:(-?[0-9]+)% as long as (serial|parallel)\.|No percentage: (serial|parallel) total is 0\.))");
    std::smatch match;
    if (!std::regex_match(line, match, outcomeLine)) {
        return "not an outcome line";
    }
    run->parallelWorse = match[1] == "Parallel";
    // The worse phase is measured against the other one; a line that names one phase twice is
    // none the program prints.
    if ((match[3].matched ? match[3] : match[4]) != (run->parallelWorse ? "serial" : "parallel")) {
        return "the outcome line measures a phase against itself";
    }
    run->hasPercentage = match[2].matched;
    if (run->hasPercentage && !ParseTicks(match[2], &run->percentage)) {
        return "the percentage does not fit";
    }
    return "";
}

// Line i of the 23, by its place.
std::string ParseLine(size_t i, const std::string& line, RunOutput* run, bool* seen) {
    static const std::regex parallelLine(R"(Parallel total time: (-?[0-9]+))");
    static const std::regex serialLine(R"(Serial total time: (-?[0-9]+))");
    std::smatch match;
    // Every index below the serial total, except the parallel total itself, is a per-file line;
    // anything past the serial total is the outcome, which with 23 lines is only index 22.
    if (i != ParallelTotalLine && i < SerialTotalLine) {
        return ParseFileLine(i, line, run, seen);
    }
    if (i == ParallelTotalLine) {
        return std::regex_match(line, match, parallelLine) &&
                       ParseTicks(match[1], &run->parallelTotal)
                   ? ""
                   : "not the parallel total";
    }
    if (i == SerialTotalLine) {
        return std::regex_match(line, match, serialLine) && ParseTicks(match[1], &run->serialTotal)
                   ? ""
                   : "not the serial total";
    }
    return ParseOutcomeLine(line, run);
}

// A run with a total of 0 or less, or whose outcome line disagrees with its totals, was not
// timed as the program means to: it is a faulty run, never a speed-up to count or drop. And each
// worker prints its own list in order.
std::string CheckRun(const RunOutput& run, const std::string& outcome, int readers) {
    const std::string totals = "(parallel " + std::to_string(run.parallelTotal) + ", serial " +
                               std::to_string(run.serialTotal) + "): a faulty run";
    if (run.parallelTotal <= 0 || run.serialTotal <= 0) {
        return "a total that is not positive " + totals;
    }
    // The outcome is the last line, so its line number is LinesPerRun.
    if (!OutcomeAgrees(run)) {
        return "line " + std::to_string(LinesPerRun) + " [" + outcome +
               "]: the outcome disagrees with the totals " + totals;
    }
    int next[FileCount];
    int listOf[FileCount];
    // next[r] starts at reader r's first file, and listOf maps each file back to the reader whose
    // block holds it; ParseRunOutput has already checked that readers is 1 to FileCount.
    for (int reader = 0; reader < readers; ++reader) {
        next[reader] = FirstFileOfReader(reader, readers);
        for (int file = next[reader]; file < FirstFileOfReader(reader + 1, readers); ++file) {
            listOf[file] = reader;
        }
    }
    // Different readers' files may interleave, but within one reader they must rise by one: if a
    // reader's block starts at 5.tmp, then 5 followed by 6 passes and 5 followed by 7 fails.
    for (const FileTicks& time : run.parallel) {
        int& expected = next[listOf[time.file]];
        if (time.file != expected) {
            return "the parallel phase has " + std::to_string(time.file) +
                   ".tmp out of its worker's order";
        }
        ++expected;
    }
    return "";
}

} // namespace

const char* OutcomeWords(bool parallelWorse) {
    return parallelWorse ? "Parallel was worse" : "Serial was worse";
}

std::string OutcomeLine(bool parallelWorse, bool hasPercentage, long long percentage) {
    const char* other = parallelWorse ? "serial" : "parallel";
    return std::string("Outcome: ") + OutcomeWords(parallelWorse) + ". " +
           (hasPercentage ? std::to_string(percentage) + "% as long as " + other + "."
                          : std::string("No percentage: ") + other + " total is 0.");
}

std::string ParseRunOutput(const std::string& text, RunOutput* run, int readers) {
    *run = RunOutput();
    if (readers < 1 || readers > FileCount) {
        return std::to_string(readers) + " readers: a run's first phase has 1 to " +
               std::to_string(FileCount);
    }
    // Empty text passes this check but then fails the line count, with 0 lines.
    if (!text.empty() && text.back() != '\n') {
        return "the output ends inside a line";
    }
    const std::vector<std::string> lines = Lines(text);
    if (lines.size() != LinesPerRun) {
        return std::to_string(lines.size()) + " lines where a complete run has " +
               std::to_string(LinesPerRun);
    }
    bool seen[FileCount] = {};
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string problem = ParseLine(i, lines[i], run, seen);
        if (!problem.empty()) {
            return "line " + std::to_string(i + 1) + " [" + lines[i] + "]: " + problem;
        }
    }
    // Totals and order are checked only after all 23 lines parse, so a per-line problem is
    // reported ahead of a faulty total.
    return CheckRun(*run, lines.back(), readers);
}

} // namespace tools
