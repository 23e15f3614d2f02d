// An estimate as the JSON report states it: a speed-up's fields (the order's bias has some of
// them), a program's one answer, and the wording of the method each was reached by.
#include "reports/report_definition.h"

namespace tools {

namespace {

// Gives a two-element array [low, high] when HasInterval holds for the estimate, else JSON null,
// so a reader finds both bounds or neither.
Json IntervalJson(const SpeedupEstimate& e) {
    return HasInterval(e) ? Json::array({e.low, e.high}) : Json();
}

// A program's one answer. Every field goes back through AnswerOf on the model's program. When the
// basis is CacheServed, verdict, ratio and interval are null. Level, method and rounds are still
// stated from the within-run estimate that AnswerOf hands back with that basis.
const Field<ProgramModel> AnswerTable[] = {
    {key::Verdict, Kind::TextOrNull, Read::No,
     [](const ProgramModel& m) {
         const ProgramAnswer a = AnswerOf(*m.program);
         return a.basis == AnswerBasis::CacheServed ? Json()
                                                    : Json(VerdictName(a.estimate.verdict));
     }},
    {key::Ratio, Kind::NumberOrNull, Read::No,
     [](const ProgramModel& m) {
         const ProgramAnswer a = AnswerOf(*m.program);
         // The ratio is also null when the estimate counts no runs, so a median that no run backs
         // is never stated as a number.
         return OrNull(a.basis != AnswerBasis::CacheServed && a.estimate.runs > 0,
                       a.estimate.median);
     }},
    {key::Interval, Kind::Interval, Read::No,
     [](const ProgramModel& m) {
         const ProgramAnswer a = AnswerOf(*m.program);
         return a.basis == AnswerBasis::CacheServed ? Json() : IntervalJson(a.estimate);
     }},
    {key::Level, Kind::Number, Read::No,
     [](const ProgramModel& m) { return Json(AnswerOf(*m.program).estimate.level); }},
    {key::Method, Kind::Text, Read::No,
     [](const ProgramModel& m) { return Json(BasisName(AnswerOf(*m.program).basis)); }},
    {key::Rounds, Kind::Whole, Read::No,
     [](const ProgramModel& m) { return Json(AnswerOf(*m.program).estimate.runs); }},
    {key::Conclusion, Kind::Text, Read::No,
     [](const ProgramModel& m) { return Json(m.words ? m.words->answer(*m.program) : ""); }},
};

// These named readers are shared by SpeedupTable and OrderBiasTable, so the four fields both
// tables state read the same way in each.
Json MedianJson(const SpeedupModel& m) {
    return Json(m.estimate->median);
}
Json Ci95Json(const SpeedupModel& m) {
    return IntervalJson(*m.estimate);
}
Json VerdictJson(const SpeedupModel& m) {
    return Json(VerdictName(m.estimate->verdict));
}
Json ConclusionJson(const SpeedupModel& m) {
    return Json(m.conclusion);
}

// Every field of a speed-up. The Read values stand as written: median, ci95 and conclusion are
// Always, verdict is IfThere, and the rest are No. The order of entries is the order in the table.
const Field<SpeedupModel> SpeedupTable[] = {
    {key::Median, Kind::Number, Read::Always, MedianJson},
    // At the interval's own level: ci95 keeps its name for the readers that know it.
    {key::Ci95, Kind::Interval, Read::Always, Ci95Json},
    {key::Confidence, Kind::Number, Read::No,
     [](const SpeedupModel& m) { return Json(1 - MissChance(*m.estimate)); }},
    {key::Ranks, Kind::Interval, Read::No,
     [](const SpeedupModel& m) {
         // The ranks of the interval's order statistics are k and n+1-k. n is the count of pairs
         // where the estimate has pairs, else its runs. For example, n = 20 and rank 6 state [6,
         // 15].
         const SpeedupEstimate& e = *m.estimate;
         const long long n = e.pairs > 0 ? e.pairs : e.runs;
         return HasInterval(e) ? Json::array({(long long)e.rank, n + 1 - e.rank}) : Json();
     }},
    {key::Verdict, Kind::VerdictName, Read::IfThere, VerdictJson},
    {key::Margin, Kind::Number, Read::No,
     [](const SpeedupModel& m) { return Json(m.estimate->margin); }},
    {key::Level, Kind::Number, Read::No,
     [](const SpeedupModel& m) { return Json(m.estimate->level); }},
    {key::PerLookLevel, Kind::Number, Read::No,
     [](const SpeedupModel& m) { return Json(m.estimate->perLookLevel); }},
    {key::ErrorBound, Kind::Number, Read::No,
     [](const SpeedupModel& m) { return Json(m.estimate->errorBound); }},
    {key::Looks, Kind::Whole, Read::No,
     [](const SpeedupModel& m) { return Json(m.estimate->looks); }},
    {key::FirstLook, Kind::Count, Read::No,
     [](const SpeedupModel& m) { return Json(m.estimate->firstLook); }},
    {key::LastLook, Kind::Count, Read::No,
     [](const SpeedupModel& m) { return Json(m.estimate->lastLook); }},
    {key::RunsToSettle, Kind::WholeOrNull, Read::No,
     [](const SpeedupModel& m) {
         // A runsToSettle of 0 or less states null. Conclude only fills it in for an unclear
         // verdict that has an interval.
         const int runs = m.estimate->runsToSettle;
         return runs > 0 ? Json(runs) : Json();
     }},
    {key::Method, Kind::Text, Read::No,
     [](const SpeedupModel& m) { return Json(MethodText(*m.estimate)); }},
    {key::Conclusion, Kind::Text, Read::Always, ConclusionJson},
};

// The control's speed-up, the order's bias, states only these four of the speed-up's fields, read
// the same way as in SpeedupTable.
const Field<SpeedupModel> OrderBiasTable[] = {
    {key::Median, Kind::Number, Read::Always, MedianJson},
    {key::Ci95, Kind::Interval, Read::Always, Ci95Json},
    {key::Verdict, Kind::VerdictName, Read::IfThere, VerdictJson},
    {key::Conclusion, Kind::Text, Read::Always, ConclusionJson},
};

// What the sign-test interval is taken over: the runs' own speed-ups, or the rounds' ratios of
// one reader's first phase over two readers'.
std::string SampleText(const SpeedupEstimate& e) {
    // The wording depends only on e.rounds: a round-by-round first-phase ratio, or each run's own
    // serial over parallel.
    return e.rounds ? "the n rounds' ratios of the control's parallel_total (one reader) over the "
                      "program's parallel_total (two readers), each round a run of each from "
                      "the same cold start, which running first alternating from round to round"
                    : "the n runs' serial_total / parallel_total";
}

} // namespace

// The spans let callers walk each table with its length known, without taking the arrays
// themselves.
const std::span<const Field<ProgramModel>> AnswerFields = AnswerTable;
const std::span<const Field<SpeedupModel>> SpeedupFields = SpeedupTable;
const std::span<const Field<SpeedupModel>> OrderBiasFields = OrderBiasTable;

// CacheServed, and any basis other than the two named, falls through to "none".
const char* BasisName(AnswerBasis basis) {
    return basis == AnswerBasis::Rounds      ? "rounds"
           : basis == AnswerBasis::WithinRun ? "within_run"
                                             : "none";
}

// Builds the method's text in three parts: the sample and the rank rule, then how per_look_level
// was chosen, then the verdict rule.
std::string MethodText(const SpeedupEstimate& e) {
    std::string text = "exact sign-test (order-statistic) interval [x(k), x(n+1-k)] over " +
                       SampleText(e) +
                       ", k the largest with 2 P(Binomial(n, 1/2) <= k-1) <= per_look_level";
    // A sequential estimate explains per_look_level as the result of an exact walk over its looks.
    // A fixed one states it equals level.
    if (e.sequential) {
        text += "; per_look_level the largest such tail for which an exact walk over the "
                "binomial count of runs below the true median keeps the chance that any look "
                "from run first_look to run last_look wrongly excludes it at or below level";
    } else {
        text += " (= level: one look after a fixed count of runs)";
    }
    // The verdict rule is appended in both cases, so every method text ends with it.
    return text + "; verdict parallel if the interval lies above 1, serial if below 1, "
                  "equivalent if inside [1/(1+margin), 1+margin], otherwise unclear";
}

} // namespace tools
