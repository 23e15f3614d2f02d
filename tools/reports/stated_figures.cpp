// Figures a report states, read back and compared with those its runs give again: its runs, the
// plan each estimate states, and its summaries, within the rounding of a JSON number.
#include "reports/stated_figures.h"

#include "common/number_text.h"
#include "common/outcome_percentage.h"
#include "runs/rank_sum_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tools {

namespace {

// Equal within the rounding of a JSON number (nlohmann writes doubles to round-trip, but another
// writer may keep fewer digits).
bool Near(double a, double b) {
    // Equality uses a relative tolerance of 1e-9 times the larger magnitude, with a floor of 1e-9
    // absolute for values below 1. For example, 1000 and 1000.0000005 differ by 5e-7, which is
    // within 1e-6, so they count as equal.
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

std::string Number(double value) {
    // Six significant digits serve messages only. Equality is always judged by Near, never by this
    // text.
    return Format("%.6g", value);
}

// Gives a value's text for a problem message. Numbers and two-number arrays use %.6g, strings
// appear without quotes, and anything else appears as its JSON dump, so a null shows as null.
std::string Stated(const Json& value) {
    if (value.is_number()) {
        return Number(value.get<double>());
    }
    if (value.is_array() && value.size() == 2 && value[0].is_number() && value[1].is_number()) {
        // Formatted whole: GCC 12's -Wrestrict misreads "[" + a temporary in mingw's release
        // builds.
        return Format("[%.6g, %.6g]", value[0].get<double>(), value[1].get<double>());
    }
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// A run as the program printed it; false, with *problem, when a field is not what a run
// holds or its outcome line disagrees with its totals.
bool RunFromJson(const Json& json, const std::string& at, RunOutput* run, std::string* problem) {
    // Each check below runs only if the earlier ones passed, so *problem names the first field
    // that fails.
    if (!json.is_object()) {
        *problem = at + " is not an object";
        return false;
    }
    const Json* parallel = Member(json, at, key::ParallelTotal, Kind::Count, problem);
    const Json* serial =
        parallel ? Member(json, at, key::SerialTotal, Kind::Count, problem) : nullptr;
    // The outcome's key comes from NameIn on this run's JSON. That one name is used both to read
    // the outcome and in any message about it.
    const char* outcomeKey = NameIn(json, key::Outcome);
    const Json* outcome = serial ? Member(json, at, outcomeKey, Kind::Text, problem) : nullptr;
    if (outcome == nullptr) {
        return false;
    }
    const auto percentage = json.find(key::Percentage);
    if (*outcome != OutcomeWords(true) && *outcome != OutcomeWords(false)) {
        *problem =
            At(at, outcomeKey) + " is not " + OutcomeWords(true) + " or " + OutcomeWords(false);
        return false;
    }
    // The percentage must be present and either null or a whole number. A missing key fails just
    // as a wrong kind does.
    if (percentage == json.end() || !(percentage->is_null() || percentage->is_number_integer())) {
        *problem = At(at, key::Percentage) + " is not a whole number or null";
        return false;
    }
    // The totals are read as unsigned counts and bounded by INT64_MAX before they are stored as
    // long long, so the stored value equals the stated one.
    if (parallel->get<unsigned long long>() > (unsigned long long)INT64_MAX ||
        serial->get<unsigned long long>() > (unsigned long long)INT64_MAX) {
        *problem = At(at, key::ParallelTotal) + " or " + key::SerialTotal +
                   " is larger than a tick count can be";
        return false;
    }
    run->parallelTotal = parallel->get<long long>();
    run->serialTotal = serial->get<long long>();
    run->parallelWorse = *outcome == OutcomeWords(true);
    run->hasPercentage = percentage->is_number_integer();
    run->percentage = run->hasPercentage ? percentage->get<long long>() : 0;
    // If OutcomeAgrees rejects the run, the code below works out which part disagrees, so the
    // message can name it.
    if (OutcomeAgrees(*run)) {
        return true;
    }
    RunOutput agreeing = *run;
    // Rebuilds the outcome from the totals: parallel is worse when serial is at most parallel. For
    // example, parallel 120 and serial 100 give parallel worse.
    agreeing.parallelWorse = run->serialTotal <= run->parallelTotal;
    const std::string totals = "; its totals (parallel " + std::to_string(run->parallelTotal) +
                               ", serial " + std::to_string(run->serialTotal) + ") give ";
    // If the outcome word differs from the totals, that is reported. Otherwise the word matches,
    // so the disagreement must lie in the percentage, and the message states the percentage the
    // longer and shorter totals give.
    if (agreeing.parallelWorse != run->parallelWorse) {
        *problem = At(at, outcomeKey) + " says " + outcome->get<std::string>() + totals +
                   OutcomeWords(agreeing.parallelWorse);
        return false;
    }
    const long long longer = std::max(run->parallelTotal, run->serialTotal);
    const long long shorter = std::min(run->parallelTotal, run->serialTotal);
    *problem = At(at, key::Percentage) + " says " + percentage->dump() + totals +
               std::to_string(OutcomePercentage(longer, shorter));
    return false;
}

// A number the report states at key, where it is one and within [0, most]; else -1, as for a
// figure that was not measured.
double MeasuredOrNot(const Json& holder, const char* key, double most) {
    // Returns -1 when the holder is not an object, or the key is missing, not a number, negative,
    // or above most. Callers treat -1 as not measured.
    const auto found = holder.is_object() ? holder.find(key) : holder.end();
    if (found == holder.end() || !found->is_number()) {
        return -1;
    }
    const double value = found->get<double>();
    return value >= 0 && value <= most ? value : -1;
}

} // namespace

// Joins with a slash: for example, At("/programs/0", "runs") gives "/programs/0/runs".
std::string At(const std::string& where, const char* key) {
    return where + "/" + key;
}

std::string Compare(const Json& holder, const std::string& where, const char* key,
                    const Json& given, size_t runs) {
    // A missing key is compared as null, so a given null matches an absent member. The message
    // still says "is missing".
    const auto found = holder.find(key);
    const Json stated = found == holder.end() ? Json() : *found;
    // The kinds must match, except that any two numbers count as the same kind, whether integer or
    // floating.
    bool same = stated.type() == given.type() || (stated.is_number() && given.is_number());
    if (same && given.is_number()) {
        same = Near(stated.get<double>(), given.get<double>());
    } else if (same && given.is_array()) {
        // Arrays must have the same length. Each stated element must be a number within Near of
        // the given one, and the first mismatch stops the loop.
        same = stated.size() == given.size();
        for (size_t i = 0; same && i < given.size(); ++i) {
            same = stated[i].is_number() && Near(stated[i].get<double>(), given[i].get<double>());
        }
    } else if (same) {
        // Any other kind, such as strings, booleans or null, must match exactly.
        same = stated == given;
    }
    if (same) {
        return "";
    }
    // The message names the pointer, the stated or missing value, and the run count with its
    // plural. For example: "/s/median says 1.23; its 5 runs give 1.25".
    return where + "/" + key + (found == holder.end() ? " is missing" : " says " + Stated(stated)) +
           "; its " + std::to_string(runs) + " run" + (runs == 1 ? "" : "s") + " give " +
           Stated(given);
}

bool StatedPlan(const Json& speedup, const std::string& where, size_t runs, PlanCache* plans,
                SpeedupPlan* plan, std::string* problem, bool rankSum) {
    // The five members are read in a chain. Each Member call runs only if the one before found its
    // member, so *problem holds the first that is missing or of the wrong kind.
    const Json* level = Member(speedup, where, key::Level, Kind::Number, problem);
    const Json* margin =
        level ? Member(speedup, where, key::Margin, Kind::Number, problem) : nullptr;
    const Json* first =
        margin ? Member(speedup, where, key::FirstLook, Kind::Count, problem) : nullptr;
    const Json* last =
        first ? Member(speedup, where, key::LastLook, Kind::Count, problem) : nullptr;
    const Json* perLook =
        last ? Member(speedup, where, key::PerLookLevel, Kind::Number, problem) : nullptr;
    if (perLook == nullptr) {
        return false;
    }
    const double l = level->get<double>(), m = margin->get<double>();
    // The ranges readrace_compare takes them in.
    const bool levelTaken = l > 0 && l <= 0.5;
    // Level must lie in (0, 0.5] and margin in (0, 1]. When both are out of range, the message
    // names level.
    if (!levelTaken || !(m > 0 && m <= 1)) {
        *problem = At(where, levelTaken ? key::Margin : key::Level) +
                   " is not a number above 0 and " + (levelTaken ? "up to 1" : "up to 0.5");
        return false;
    }
    const unsigned long long firstLook = first->get<unsigned long long>();
    const unsigned long long lastLook = last->get<unsigned long long>();
    // Looks must satisfy first_look ≤ last_look ≤ LargestCap. This bound also keeps the int casts
    // below within range.
    if (lastLook > (unsigned long long)LargestCap || firstLook > lastLook) {
        *problem = At(where, key::LastLook) + " is not a whole number from " + key::FirstLook +
                   " to " + std::to_string(LargestCap);
        return false;
    }
    // A single look at the final run, at the level itself, is the fixed plan. For example, 30 runs
    // with first_look = last_look = 30 and per_look_level equal to level give FixedPlan, or its
    // rank-sum form.
    if (firstLook == runs && lastLook == runs && Near(perLook->get<double>(), l)) {
        *plan = rankSum ? RankSumPlan(FixedPlan(l, m)) : FixedPlan(l, m);
        return true;
    }
    // Sequential plans are cached by looks, level, margin and rankSum, because SequentialPlan
    // works the per-look level out again. Reports that state the same plan share one computation.
    const auto key = std::make_tuple((int)firstLook, (int)lastLook, l, m, rankSum);
    auto known = plans->find(key);
    if (known == plans->end()) {
        const SpeedupPlan stated = SequentialPlan((int)firstLook, (int)lastLook, l, m);
        known = plans->emplace(key, rankSum ? RankSumPlan(stated) : stated).first;
    }
    *plan = known->second;
    return true;
}

bool RunsFromJson(const Json& listed, const std::string& at, std::vector<RunOutput>* runs,
                  std::string* problem) {
    // The control with two readers states its runs alone.
    const auto found = listed.find(key::Runs);
    // With a summary, the expected count is the summary's runs. Without one, as for the control
    // with two readers, it is the list's own size, so the count check below always passes.
    const bool summed = listed.contains(key::Summary);
    const size_t counted = summed ? listed.at(key::Summary).at(key::Runs).get<unsigned long long>()
                           : found != listed.end() && found->is_array() ? found->size()
                                                                        : 0;
    // A missing, non-list or empty list of runs is refused, even where the summary counts zero.
    if (found == listed.end() || !found->is_array() || found->empty()) {
        *problem = At(at, key::Runs) + " " +
                   (found == listed.end() ? "is missing"
                    : found->is_array()   ? "is empty"
                                          : "is not a list of runs") +
                   ": nothing bears out the summary of " + std::to_string(counted) + " runs";
        return false;
    }
    if (found->size() != counted) {
        *problem = At(At(at, key::Summary), key::Runs) + " says " + std::to_string(counted) +
                   "; its runs hold " + std::to_string(found->size());
        return false;
    }
    // Runs are parsed in order, each with its own pointer for messages. The first run that fails
    // stops the parse, leaving later entries default.
    runs->resize(found->size());
    for (size_t r = 0; r < runs->size(); ++r) {
        if (!RunFromJson((*found)[r], At(at, key::Runs) + "/" + std::to_string(r), &(*runs)[r],
                         problem)) {
            return false;
        }
    }
    return true;
}

// Compares four groups in order: the speed-up fields, the parallel and serial MB/s medians, then
// the worse counts. The list is built first, so all four comparisons are worked out before the
// first difference is returned.
std::string CompareSummary(const Json& summary, const std::string& at, const SpeedupEstimate& e,
                           const Summary& s, size_t runs) {
    const std::string summaryAt = At(at, key::Summary);
    // SummaryFields reads through a ProgramModel, so the summary is wrapped in a ProgramRuns that
    // holds nothing else.
    ProgramRuns worked;
    worked.summary = s;
    const ProgramModel model = {&worked, nullptr, nullptr};
    for (const std::string& differs :
         {CompareFields(SpeedupFields,
                        {key::Verdict, key::Median, key::Ci95, key::Ranks, key::PerLookLevel,
                         key::ErrorBound, key::Looks},
                        summary.at(key::Speedup), At(summaryAt, key::Speedup), {&e, ""}, runs),
          CompareFields(SpreadFields, {key::Median}, summary.at(key::ParallelMBps),
                        At(summaryAt, key::ParallelMBps), s.parallelMBps, runs),
          CompareFields(SpreadFields, {key::Median}, summary.at(key::SerialMBps),
                        At(summaryAt, key::SerialMBps), s.serialMBps, runs),
          CompareFields(SummaryFields, {key::ParallelWorse, key::SerialWorse}, summary, summaryAt,
                        model, runs)}) {
        if (!differs.empty()) {
            return differs;
        }
    }
    return "";
}

// The stated runs are indexed in step with runs, so stated must list at least as many as runs
// holds.
std::vector<RunFigures> KeptRuns(const std::vector<RunOutput>& runs, const Json& stated) {
    std::vector<RunFigures> kept;
    kept.reserve(runs.size());
    for (size_t r = 0; r < runs.size(); ++r) {
        const RunOutput& run = runs[r];
        // bytesRead comes from the run's storage member, capped only at 1e300. cachedAfter is a
        // share and must lie in [0, 1]. Either is -1 where missing.
        const auto storage = stated[r].find(key::Storage);
        kept.push_back(
            {run.parallelTotal, run.serialTotal, run.percentage, run.parallelWorse,
             run.hasPercentage,
             storage == stated[r].end() ? -1 : MeasuredOrNot(*storage, key::BytesRead, 1e300),
             MeasuredOrNot(stated[r], key::CachedAfter, 1), PhaseCounters()});
        // Phases that are not counts are kept as not measured: a control's, which its reason
        // rests on, were read whole by VerifyReason already.
        const auto phases = stated[r].find(key::Phases);
        // PhaseCountersFromJson gives a non-empty message on failure. In that case the partly
        // filled counters are reset to empty.
        if (phases != stated[r].end() &&
            !PhaseCountersFromJson(*phases, &kept.back().phases).empty()) {
            kept.back().phases = PhaseCounters();
        }
    }
    return kept;
}

} // namespace tools
