// Every sentence and phrase the reports say about a verdict: its conclusion, the short phrase of
// a table cell or a card, the caveat about the cache, the confidence, the figures. Text,
// Markdown, charts, the page and the merged table all take their words from here.
#pragma once

#include "reports/report.h"
#include "runs/comparison.h"

#include <span>
#include <string>
#include <vector>

namespace tools {

// "95" for a level of 0.05.
std::string ConfidenceText(double level);

// A level as a fraction where it is one ("1/64"), otherwise in decimals.
std::string LevelText(double level);

// "3%" for a margin of 0.03.
std::string MarginText(double margin);

// The interval's two bounds with enough digits that a bound on one side of 1 never prints as 1.
std::string IntervalText(double low, double high);
// One ratio the same way: "1.17", with more digits where two would show 1 for what is not 1.
std::string RatioText(double ratio);
// Two bounds, each as RatioText shows it, with the dash of IntervalText: "0.64-1.03".
std::string RangeText(double low, double high);

// The verdict in one number and one direction: "two readers at once were 1.18x as fast (95% CI
// 1.10-1.27)", "one reader was 1.86x as fast as two at once (...)", "the same within 3% (...)",
// "two readers at once were faster, by less than 3% (...)", "no clear difference (...): about 40
// runs would likely settle it", or why there is no interval. readers beyond two name the count
// of the readers curve: "5 readers at once were ...".
std::string SpeedupConclusion(const SpeedupEstimate& estimate, const Suggestions& suggest = {},
                              int readers = 2);

// The verdict in a few words, for table cells: "two readers faster", "same within 3%", ...
std::string VerdictPhrase(const SpeedupEstimate& estimate);

// A verdict's own words, with no figure: "two readers faster", "one reader faster", "the same
// within 3%" or "no clear difference".
std::string VerdictWords(Verdict verdict, double margin);

// What intervals are called, by the noun given ("interval" in a caption, "CI" heading a column):
// "97.5% interval" where every estimate shares one level, "interval at each report's level"
// where they differ.
std::string IntervalName(const std::vector<double>& levels, const std::string& noun);
// The levels of every program of the comparisons, or of the reports.
std::vector<double> LevelsOf(std::span<const Comparison> comparisons);

// The figures under a verdict on a card: "speed-up 0.96 (97.5% CI 0.51-1.06), 8 runs", or why
// there is no interval.
std::string SpeedupFigures(const SpeedupEstimate& estimate);

// "1.18 (1.10-1.27)", or "2.15 (no interval)"
std::string SpeedupCell(const SpeedupEstimate& estimate);

// What the verdict's sentence adds about the cache, "" where nothing is in doubt.
std::string CacheCaveat(CacheDoubt doubt);

// The few words a chart's row adds where the file system did not keep the files out of the cache
// as readrace_nobuf asked: "read through the page cache"; "" otherwise.
std::string CacheNote(CacheDoubt doubt);

// What a control's speed-up says of the phases' order, as a measurement: "the order favours
// neither phase: ...", "the same reads ran 1.82x as fast in the serial phase (95% CI ...): ...",
// or why it cannot tell yet.
std::string OrderBiasText(const SpeedupEstimate& control);

// The order-free answer (the program's first phase against its control's) as a verdict: as
// SpeedupConclusion says it, or why there is none; "" where no control ran.
std::string FirstPhaseConclusion(const ProgramRuns& program);

// The program's one answer (AnswerOf) in a line of about 100 characters at most: the direction,
// the ratio, the interval and its confidence; where the rounds ran out first, that and about how
// many would likely settle it: "two readers at once were 1.18x as fast (95% CI 1.10-1.27)",
// "no clear answer in 30 rounds (1.01x, 95% CI 0.92-1.10): at worst, about 90 would likely
// settle it". Without a control, "within runs: " leads it.
std::string AnswerLine(const ProgramRuns& program);

// The answer in a few words, for a card's headline or a table cell: "two readers faster", ...
std::string AnswerPhrase(const ProgramRuns& program);

// What the answer rests on, for the line under it: "24 rounds (a run of each from a cold start,
// which first alternating): two readers were faster in 20; first phase 118 ms with two readers,
// 210 ms with one".
std::string AnswerEvidence(const ProgramRuns& program);

// The runs' own speed-up where it is evidence, not the answer: "within runs, the serial phase
// after the parallel one ran 1.44x as fast (95% CI 1.30-1.60)", with its caveats; where it is
// the answer (no control), Conclusion.
std::string WithinRunText(const ProgramRuns& program, const Suggestions& suggest = {});

// A program's whole conclusion, and its table cell: the verdict with the caveats about the
// caches and the phases' order.
std::string Conclusion(const ProgramRuns& program, const Suggestions& suggest = {});
std::string VerdictCell(const ProgramRuns& program);

// For one program over sizes in rising order: "at every size, two readers faster" where the
// verdict never turns; "from 16 MiB on, two readers faster" where it turns at one size and holds
// from there on; "" otherwise.
std::string Crossover(const std::vector<Comparison>& sweep, const std::string& program);

} // namespace tools
