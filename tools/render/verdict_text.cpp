/*
 * Words the speed-up estimates. It prints numbers, intervals and confidence levels as text, and
 * builds from them the verdicts and conclusions used by answer lines, table cells, control text
 * and sweep crossovers. The speed-up is the serial total over the parallel one, so values above 1
 * favour two readers; the longer sentences turn a serial verdict around and say how many times as
 * fast one reader was. IntervalDigits is shared by the printers so that a bound just past 1 does
 * not print as 1. Most sentences first check HasInterval and fall back to wording about too few
 * runs; callers append CacheCaveat's clauses.
 */
#include "render/verdict_text.h"

#include "common/number_text.h"
#include "common/size_text.h"

#include <cmath>
#include <cstdlib>

namespace tools {

namespace {

// printf's "%.*f" takes the digit count as an argument.
std::string Fixed(int digits, double value) {
    return Format("%.*f", digits, value);
}

// Decimals that keep a bound on either side of 1 from printing as 1: two, or more where needed.
int IntervalDigits(double low, double high) {
    // Example: a low bound of 1.004 prints "1.00" at two decimals, so a third is added and "1.004"
    // shows it above 1. A low bound at or under 1, or a high bound at or over 1, needs nothing. If
    // eight decimals still do not suffice, the loop ends at nine unchecked.
    int digits = 2;
    for (; digits < 9; ++digits) {
        // Parsing the printed text back tests what the reader will see rather than the double
        // itself.
        const bool lowShown = !(low > 1) || strtod(Fixed(digits, low).c_str(), nullptr) > 1;
        const bool highShown = !(high < 1) || strtod(Fixed(digits, high).c_str(), nullptr) < 1;
        if (lowShown && highShown) {
            break;
        }
    }
    return digits;
}

// Between two bounds, wherever an interval or a range is printed: a hyphen, as the text, JSON
// and Markdown reports have always had it, for the scripts that read them.
std::string Bounds(const std::string& low, const std::string& high) {
    return low + "-" + high;
}

} // namespace

std::string MarginText(double margin) {
    // The margin is a fraction: 0.05 gives "5%" and 0.025 gives "2.5%". Rounding to a
    // ten-thousandth of a percent keeps float noise out of "%g".
    return Format("%g%%", std::round(margin * 1e6) / 1e4);
}

// The argument is the chance of missing: 0.05 gives floor(950)/10, "95", and 0.0125 gives
// floor(987.5)/10, "98.7". The 1e-6 keeps a product such as 949.9999999 from falling to 94.9.
std::string ConfidenceText(double level) {
    // Down to a tenth of a percent, never up: the interval is at least this sure.
    return Format("%g", std::floor((1 - level) * 1000 + 1e-6) / 10);
}

// Exact reciprocals read as fractions: 0.025 gives "1/40". For 0.03, the rounded inverse 33 times
// 0.03 is 0.99, so it prints "0.03"; zero or below goes straight to "%.4g".
std::string LevelText(double level) {
    const double inverse = level > 0 ? std::round(1 / level) : 0;
    if (inverse >= 2 && std::fabs(inverse * level - 1) < 1e-9) {
        return "1/" + Format("%.0f", inverse);
    }
    return Format("%.4g", level);
}

std::string IntervalText(double low, double high) {
    // Both bounds share one digit count, so the interval reads evenly.
    const int digits = IntervalDigits(low, high);
    return Bounds(Fixed(digits, low), Fixed(digits, high));
}

std::string RatioText(double ratio) {
    // A single ratio gets the same treatment: 0.9996 would print "1.00" at two decimals, so it
    // takes four and prints "0.9996".
    return Fixed(IntervalDigits(ratio, ratio), ratio);
}

std::string RangeText(double low, double high) {
    // Unlike IntervalText, each bound here picks its own digits.
    return Bounds(RatioText(low), RatioText(high));
}

std::string SpeedupConclusion(const SpeedupEstimate& e, const Suggestions& suggest, int readers) {
    // A control's one reader and the programs' two are both worded as the programs' two.
    const std::string many = readers > 2 ? std::to_string(readers) : "two";
    const std::string ci = ConfidenceText(MissChance(e)) + "% CI ";
    const std::string margin = MarginText(e.margin);
    // With no runs nothing else is said, though the strings above were already built.
    if (e.runs == 0) {
        return "no runs, no verdict";
    }
    if (!HasInterval(e)) {
        const int needed = RunsForAnInterval(e);
        return std::to_string(e.runs) + (e.runs == 1 ? " run is" : " runs are") +
               " too few for a verdict: no " + ConfidenceText(e.level) +
               "% interval from so few can exclude anything (it takes " + std::to_string(needed) +
               " runs at least)";
    }
    // The margin as a ratio: 0.05 gives 1.05.
    const double up = 1 + e.margin;
    if (e.verdict == Verdict::Parallel || e.verdict == Verdict::Serial) {
        const bool parallel = e.verdict == Verdict::Parallel;
        // One direction: how many times as fast the faster way was, and its interval so.
        const double times = parallel ? e.median : 1 / e.median;
        // For a serial verdict the ratio and its interval are inverted and swapped: a median of
        // 0.8 with interval 0.7-0.9 becomes 1.25x as fast, with interval 1.11-1.43.
        const double low = parallel ? e.low : 1 / e.high, high = parallel ? e.high : 1 / e.low;
        const int digits = IntervalDigits(low, high);
        const std::string figures = ci + IntervalText(low, high) + ")";
        // When even the far bound lies within the margin, the difference is real but small, and
        // the sentence says so before the figures; figures closes the parenthesis each sentence
        // opens.
        if (high <= up) {
            return (parallel ? many + " readers at once were faster"
                             : "one reader was faster than " + many + " at once") +
                   ", by less than " + margin + " (" + Fixed(digits, times) + "x as fast, " +
                   figures;
        }
        return (parallel ? many + " readers at once were " : "one reader was ") +
               Fixed(digits, times) +
               (parallel ? "x as fast (" : "x as fast as " + many + " at once (") + figures;
    }
    // Equivalent and unclear verdicts keep the speed-up as measured, not turned around.
    const int digits = IntervalDigits(e.low, e.high);
    const std::string figures =
        "(speed-up " + Fixed(digits, e.median) + ", " + ci + IntervalText(e.low, e.high) + ")";
    if (e.verdict == Verdict::Equivalent) {
        return "the same within " + margin + " " + figures;
    }
    std::string text = "no clear difference " + figures;
    // A positive runsToSettle is a total to suggest, a negative one means even LargestCap runs
    // would not do, and 0 adds nothing.
    if (e.runsToSettle > 0) {
        const std::string runs = std::to_string(e.runsToSettle);
        text += ": at worst, about " + runs + " runs in all would likely settle it" +
                (suggest.runs.empty() ? "" : " (" + suggest.runs + " " + runs + ")");
    } else if (e.runsToSettle < 0) {
        text += ": at worst, the runs vary too much for even " + std::to_string(LargestCap) +
                " runs to settle it within " + margin + "; try a quieter machine" +
                (suggest.margin.empty() ? "" : " or a wider " + suggest.margin);
    }
    return text;
}

namespace {

// Whether the faster way was faster by less than the margin: all the interval lies inside it.
bool WithinMargin(const SpeedupEstimate& e) {
    // For a serial verdict, 1/low is the most times as fast one reader could be: a low bound of
    // 0.97 with margin 0.05 gives 1.031, which is within 1.05.
    return (e.verdict == Verdict::Parallel && e.high <= 1 + e.margin) ||
           (e.verdict == Verdict::Serial && 1 / e.low <= 1 + e.margin);
}

} // namespace

std::string VerdictWords(Verdict verdict, double margin) {
    switch (verdict) {
    case Verdict::Parallel:
        return "two readers faster";
    case Verdict::Serial:
        return "one reader faster";
    case Verdict::Equivalent:
        return "the same within " + MarginText(margin);
    case Verdict::Unclear:
        // Unclear breaks out to the closing wording, which also covers any value the switch does
        // not name.
        break;
    }
    return "no clear difference";
}

std::string VerdictPhrase(const SpeedupEstimate& e) {
    if (!HasInterval(e)) {
        return "no verdict: too few runs";
    }
    return VerdictWords(e.verdict, e.margin) +
           (WithinMargin(e) ? ", by less than " + MarginText(e.margin) : "");
}

std::string IntervalName(const std::vector<double>& levels, const std::string& noun) {
    for (const double level : levels) {
        // Any level that differs from the first means the table mixes levels, and the label says
        // so instead of naming one.
        if (level != levels.front()) {
            return noun + " at each report's level";
        }
    }
    // With no levels at all, only the bare noun is returned.
    return (levels.empty() ? "" : ConfidenceText(levels.front()) + "% ") + noun;
}

std::vector<double> LevelsOf(std::span<const Comparison> comparisons) {
    std::vector<double> levels;
    for (const Comparison& comparison : comparisons) {
        for (const ProgramRuns& d : comparison.programs) {
            // One miss chance per program, taken from the estimate that answers, as IntervalName
            // expects.
            levels.push_back(MissChance(AnswerOf(d).estimate));
        }
    }
    return levels;
}

std::string SpeedupFigures(const SpeedupEstimate& e) {
    if (!HasInterval(e)) {
        return "speed-up " + RatioText(e.median) + " from " + std::to_string(e.runs) + " run" +
               (e.runs == 1 ? "" : "s") + ": too few for an interval";
    }
    // With an interval, RangeText lets each bound choose its own decimals.
    return "speed-up " + RatioText(e.median) + " (" + ConfidenceText(MissChance(e)) + "% CI " +
           RangeText(e.low, e.high) + "), " + std::to_string(e.runs) + " runs";
}

std::string SpeedupCell(const SpeedupEstimate& e) {
    // The median always has two decimals, and the interval as many as its bounds need.
    return Format("%.2f", e.median) +
           (HasInterval(e) ? " (" + IntervalText(e.low, e.high) + ")" : " (no interval)");
}

std::string CacheCaveat(CacheDoubt doubt) {
    // Each clause except None's begins "; but " and is appended to a sentence; WriteWarnings
    // relies on that lead-in to cut it off.
    switch (doubt) {
    case CacheDoubt::None:
        break;
    case CacheDoubt::ServedSerial:
        return "; but its serial phase read what the parallel phase had cached";
    case CacheDoubt::CachedAfter:
        return "; but its serial phase read what the parallel phase had cached (the files were "
               "in the page cache after its runs; storage traffic not measured)";
    case CacheDoubt::BypassIgnored:
        return "; but this file system read readrace_nobuf's files through the page cache; its "
               "serial phase read what the parallel phase had cached";
    case CacheDoubt::BypassIgnoredReadTwice:
        return "; but this file system left readrace_nobuf's files in the page cache, though "
               "storage traffic shows both phases reading them from storage";
    case CacheDoubt::UnknownBuffered:
    case CacheDoubt::UnknownUnbuffered:
        return std::string("; but the cache may have served its serial phase (") +
               (doubt == CacheDoubt::UnknownBuffered
                    ? "buffered reads"
                    : "unbuffered reads, which this system may still cache") +
               "; storage traffic and the cache's contents not measured)";
    }
    return "";
}

std::string CacheNote(CacheDoubt doubt) {
    // Short notes exist only for the two bypass doubts; every other doubt gives an empty note.
    switch (doubt) {
    case CacheDoubt::BypassIgnored:
        return "read through the page cache";
    case CacheDoubt::BypassIgnoredReadTwice:
        return "left in the page cache";
    default:
        return "";
    }
}

std::string OrderBiasText(const SpeedupEstimate& e) {
    if (!HasInterval(e)) {
        return std::to_string(e.runs) + (e.runs == 1 ? " run" : " runs") +
               " of the control, too few to tell whether the phases' order favours one";
    }
    const std::string figures =
        ConfidenceText(MissChance(e)) + "% CI " + IntervalText(e.low, e.high);
    const int digits = IntervalDigits(e.low, e.high);
    const std::string said = "speed-up " + Fixed(digits, e.median) + ", " + figures;
    // The control reads the same files in both phases, so its speed-up measures the order alone; a
    // serial verdict means the second phase was faster.
    if (e.verdict == Verdict::Parallel || e.verdict == Verdict::Serial) {
        // The serial phase reads again what the first has just read: faster where storage kept
        // it, slower where it is busy with what the first left behind.
        const bool serial = e.verdict == Verdict::Serial;
        // A median of 0.8 reads as "ran 1.25x as fast in the serial phase".
        const double times = serial ? 1 / e.median : e.median;
        // The bound farthest from 1 on the verdict's side decides whether the lean lies within the
        // margin.
        const double far = serial ? 1 / e.low : e.high;
        const std::string phase = serial ? "the serial phase" : "the first phase";
        if (far <= 1 + e.margin) {
            return "the order favours " + phase + ", by less than " + MarginText(e.margin) + " (" +
                   said + ")";
        }
        return std::string("the same reads ") +
               (serial ? "ran " + Fixed(digits, times) +
                             "x as fast in the serial phase as in "
                             "the first"
                       : "took " + Fixed(digits, times) +
                             "x as long in the serial phase as in "
                             "the first") +
               " (" + said + "): the order favours " + phase +
               ", so the speed-up above leans toward " + (serial ? "one reader" : "two readers") +
               " by about that much";
    }
    if (e.verdict == Verdict::Equivalent) {
        return "the order favours neither phase: the same reads took the same time first and "
               "second, within " +
               MarginText(e.margin) + " (" + said + ")";
    }
    return "not yet clear whether the order favours a phase (" + said + ")";
}

std::string FirstPhaseConclusion(const ProgramRuns& program) {
    // A count of the readers curve has no control of its own but is measured against one.
    if (program.control.empty() && program.firstPhase.runs == 0) {
        return "";
    }
    const SpeedupEstimate& e = program.firstPhase;
    if (!HasInterval(e)) {
        return std::to_string(e.runs) + (e.runs == 1 ? " run is" : " runs are") +
               " too few for an order-free verdict";
    }
    // Empty suggestions: no option is named in this sentence.
    return SpeedupConclusion(e, {}, program.readers);
}

std::string Conclusion(const ProgramRuns& program, const Suggestions& suggest) {
    return SpeedupConclusion(program.speedup, suggest, program.readers) +
           CacheCaveat(program.cacheDoubt) +
           (program.storageKept.empty() ? "" : "; " + program.storageKept);
}

namespace {

// 1 gives "1 run"; 0 and 2 give "0 runs" and "2 runs".
std::string Count(int n, const std::string& noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

} // namespace

std::string AnswerLine(const ProgramRuns& program) {
    const ProgramAnswer answer = AnswerOf(program);
    const SpeedupEstimate& e = answer.estimate;
    if (answer.basis == AnswerBasis::CacheServed) {
        return "no answer: the page cache served the serial phase; its control, run without "
               "--no-control, would tell";
    }
    // Round-based answers count rounds; within-run answers are prefixed so they are not read as
    // comparisons of cold runs.
    const std::string noun = answer.basis == AnswerBasis::Rounds ? "round" : "run";
    const std::string lead = answer.basis == AnswerBasis::WithinRun ? "within runs: " : "";
    if (e.runs == 0) {
        return lead + "no " + noun + "s, no answer";
    }
    if (!HasInterval(e)) {
        return lead + "no answer yet: " + Count(e.runs, noun) + (e.runs == 1 ? " is" : " are") +
               " too few for a " + ConfidenceText(e.level) + "% interval (it takes " +
               std::to_string(RunsForAnInterval(e)) + ")";
    }
    // Settled verdicts get the full sentence; only unclear ones take the short form below.
    if (e.verdict != Verdict::Unclear) {
        return lead + SpeedupConclusion(e, {}, program.readers);
    }
    const int digits = IntervalDigits(e.low, e.high);
    // Short enough for one line: the ratio as "1.01x", the margin left to the verbose block.
    std::string line = lead + "no clear answer in " + Count(e.runs, noun) + " (" +
                       Fixed(digits, e.median) + "x, " + ConfidenceText(MissChance(e)) + "% CI " +
                       IntervalText(e.low, e.high) + ")";
    // The count is for the true ratio hardest to settle that the rounds allow, not the one they
    // suggest: "at worst" says so.
    if (e.runsToSettle > 0) {
        line += ": at worst, about " + std::to_string(e.runsToSettle) + " would likely settle it";
    } else if (e.runsToSettle < 0) {
        line += ": at worst, even " + std::to_string(LargestCap) + " would not settle it";
    }
    return line;
}

std::string AnswerPhrase(const ProgramRuns& program) {
    const ProgramAnswer answer = AnswerOf(program);
    if (answer.basis == AnswerBasis::CacheServed) {
        return "no answer: the cache served a phase";
    }
    if (!HasInterval(answer.estimate)) {
        return answer.basis == AnswerBasis::Rounds ? "no answer yet: too few rounds"
                                                   : "no verdict: too few runs";
    }
    return VerdictPhrase(answer.estimate);
}

std::string AnswerEvidence(const ProgramRuns& program) {
    const ProgramAnswer answer = AnswerOf(program);
    const Summary& mine = program.summary;
    // Except for round-based answers with a control, the evidence is the program's own runs; a
    // cache-served answer gets the within-run account instead.
    if (answer.basis != AnswerBasis::Rounds || program.control.empty()) {
        if (answer.basis == AnswerBasis::CacheServed) {
            return WithinRunText(program);
        }
        // serialWorse counts the runs in which the parallel phase won.
        return Count(mine.runs, "run") + ", each its parallel phase, then the serial one: the " +
               "parallel phase was faster in " + std::to_string(mine.serialWorse) +
               Format("; parallel %.1f ms, serial %.1f ms (medians)", mine.parallelMs.median,
                      mine.serialMs.median);
    }
    // Each round pairs a cold first phase with one reader (the control) and with two (the
    // program); a ratio above 1 is counted as a round that two readers won.
    const std::vector<double> one = FirstPhaseTotals(program.control.front().runs);
    const std::vector<double> two = FirstPhaseTotals(program.runs);
    int faster = 0;
    for (const double ratio : RoundRatios(one, two)) {
        faster += ratio > 1;
    }
    const Summary& control = program.control.front().summary;
    return Count(answer.estimate.runs, "round") + ", each a cold run of both, which first " +
           "alternating: two readers were faster in " + std::to_string(faster) +
           Format("; first phase %.1f ms with two readers, %.1f ms with one (medians)",
                  mine.parallelMs.median, control.parallelMs.median);
}

std::string WithinRunText(const ProgramRuns& program, const Suggestions& suggest) {
    // When the within-run ratio is the answer, it gets the full conclusion, caveats included.
    if (AnswerOf(program).basis == AnswerBasis::WithinRun) {
        return Conclusion(program, suggest);
    }
    const SpeedupEstimate& e = program.speedup;
    std::string text = "within runs: " + Count(e.runs, "run") + ", too few for an interval";
    if (HasInterval(e)) {
        // The speed-up is the serial total over the parallel one.
        const int digits = IntervalDigits(e.low, e.high);
        // A median of 1.25 reads as "took 1.25x as long"; 0.8 reads as "ran 1.25x as fast".
        const bool longer = e.median >= 1;
        text = "within runs, the serial phase after the parallel one " +
               (longer ? "took " + Fixed(digits, e.median) + "x as long"
                       : "ran " + Fixed(digits, 1 / e.median) + "x as fast") +
               " (speed-up " + Fixed(digits, e.median) + ", " + ConfidenceText(MissChance(e)) +
               "% CI " + IntervalText(e.low, e.high) + ")";
    }
    // The cache caveat and the storage note are appended whether or not there was an interval.
    return text + CacheCaveat(program.cacheDoubt) +
           (program.storageKept.empty() ? "" : "; " + program.storageKept);
}

std::string VerdictCell(const ProgramRuns& program) {
    // This uses the within-run speed-up whatever the answer's basis, with a shorter storage note
    // than Conclusion's.
    return VerdictPhrase(program.speedup) + CacheCaveat(program.cacheDoubt) +
           (program.storageKept.empty() ? "" : "; but the storage kept what it served");
}

std::string Crossover(const std::vector<Comparison>& sweep, const std::string& program) {
    // Each size's verdict as the cells show it: a verdict, and whether it is within the margin.
    struct Answer {
        unsigned long long size;
        bool interval;
        Verdict verdict;
        bool within;
        std::string phrase;
    };
    std::vector<Answer> answers;
    for (const Comparison& comparison : sweep) {
        for (const ProgramRuns& d : comparison.programs) {
            if (d.name == program) {
                const SpeedupEstimate e = AnswerOf(d).estimate;
                answers.push_back({comparison.fileSize, HasInterval(e), e.verdict, WithinMargin(e),
                                   AnswerPhrase(d)});
            }
        }
    }
    // Two sizes agree only if interval presence, verdict and within-margin all match; the phrase
    // text is not compared.
    auto same = [](const Answer& a, const Answer& b) {
        return a.interval == b.interval && a.verdict == b.verdict && a.within == b.within;
    };
    if (answers.empty()) {
        return "";
    }
    // The verdict at the largest size, and how far down it holds.
    const Answer& answer = answers.back();
    // The walk goes down from the last size, taken as the largest, while the next smaller size
    // agrees. With answers unclear, parallel, parallel, it stops at the second size and gives
    // "from <second size> on, ...".
    size_t from = answers.size() - 1;
    while (from > 0 && same(answers[from - 1], answer)) {
        --from;
    }
    if (from == 0) {
        // If every size agrees, it says "at every size" when there are two or more sizes; a single
        // size has nothing to compare against.
        return answers.size() > 1 ? "at every size, " + answer.phrase : "";
    }
    // An unclear verdict, or one without an interval, at the largest size is not reported as a
    // crossover.
    if (!answer.interval || answer.verdict == Verdict::Unclear) {
        return "";
    }
    return "from " + FormatSize(answers[from].size) + " on, " + answer.phrase;
}

} // namespace tools
