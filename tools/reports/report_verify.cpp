// VerifyReport: a report's summaries worked out again from its runs, with the functions that
// wrote them.
#include "reports/report_definition.h"
#include "reports/report_reader.h"

#include "common/number_text.h"
#include "runs/rank_sum_stats.h"
#include "common/outcome_percentage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace tools {

namespace {

// Equal within the rounding of a JSON number (nlohmann writes doubles to round-trip, but another
// writer may keep fewer digits).
bool Near(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// The JSON pointer of the holder's member.
std::string At(const std::string& where, const char* key) {
    return where + "/" + key;
}

std::string Number(double value) {
    return Format("%.6g", value);
}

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

// "" when the holder's key states what the runs give, else what each says.
std::string Compare(const Json& holder, const std::string& where, const char* key,
                    const Json& given, size_t runs) {
    const auto found = holder.find(key);
    const Json stated = found == holder.end() ? Json() : *found;
    bool same = stated.type() == given.type() || (stated.is_number() && given.is_number());
    if (same && given.is_number()) {
        same = Near(stated.get<double>(), given.get<double>());
    } else if (same && given.is_array()) {
        same = stated.size() == given.size();
        for (size_t i = 0; same && i < given.size(); ++i) {
            same = stated[i].is_number() && Near(stated[i].get<double>(), given[i].get<double>());
        }
    } else if (same) {
        same = stated == given;
    }
    if (same) {
        return "";
    }
    return where + "/" + key + (found == holder.end() ? " is missing" : " says " + Stated(stated)) +
           "; its " + std::to_string(runs) + " run" + (runs == 1 ? "" : "s") + " give " +
           Stated(given);
}

// The plan a speed-up states. A fixed count of runs looks once, at the last run, at the level
// itself; anything else is auto mode, whose per-look level is worked out again.
bool StatedPlan(const Json& speedup, const std::string& where, size_t runs, PlanCache* plans,
                SpeedupPlan* plan, std::string* problem, bool rankSum = false) {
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
    if (!levelTaken || !(m > 0 && m <= 1)) {
        *problem = At(where, levelTaken ? key::Margin : key::Level) +
                   " is not a number above 0 and " + (levelTaken ? "up to 1" : "up to 0.5");
        return false;
    }
    const unsigned long long firstLook = first->get<unsigned long long>();
    const unsigned long long lastLook = last->get<unsigned long long>();
    if (lastLook > (unsigned long long)LargestCap || firstLook > lastLook) {
        *problem = At(where, key::LastLook) + " is not a whole number from " + key::FirstLook +
                   " to " + std::to_string(LargestCap);
        return false;
    }
    if (firstLook == runs && lastLook == runs && Near(perLook->get<double>(), l)) {
        *plan = rankSum ? RankSumPlan(FixedPlan(l, m)) : FixedPlan(l, m);
        return true;
    }
    const auto key = std::make_tuple((int)firstLook, (int)lastLook, l, m, rankSum);
    auto known = plans->find(key);
    if (known == plans->end()) {
        const SpeedupPlan stated = SequentialPlan((int)firstLook, (int)lastLook, l, m);
        known = plans->emplace(key, rankSum ? RankSumPlan(stated) : stated).first;
    }
    *plan = known->second;
    return true;
}

// A run as the program printed it; false, with *problem, when a field is not what a run
// holds or its outcome line disagrees with its totals.
bool RunFromJson(const Json& json, const std::string& at, RunOutput* run, std::string* problem) {
    if (!json.is_object()) {
        *problem = at + " is not an object";
        return false;
    }
    const Json* parallel = Member(json, at, key::ParallelTotal, Kind::Count, problem);
    const Json* serial =
        parallel ? Member(json, at, key::SerialTotal, Kind::Count, problem) : nullptr;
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
    if (percentage == json.end() || !(percentage->is_null() || percentage->is_number_integer())) {
        *problem = At(at, key::Percentage) + " is not a whole number or null";
        return false;
    }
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
    if (OutcomeAgrees(*run)) {
        return true;
    }
    RunOutput agreeing = *run;
    agreeing.parallelWorse = run->serialTotal <= run->parallelTotal;
    const std::string totals = "; its totals (parallel " + std::to_string(run->parallelTotal) +
                               ", serial " + std::to_string(run->serialTotal) + ") give ";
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

// A program's runs as it printed them; false, with *problem, where there are none or not as
// many as its summary counts, or one is not a run.
bool RunsFromJson(const Json& listed, const std::string& at, std::vector<RunOutput>* runs,
                  std::string* problem) {
    const size_t counted = listed.at(key::Summary).at(key::Runs).get<unsigned long long>();
    const auto found = listed.find(key::Runs);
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
    runs->resize(found->size());
    for (size_t r = 0; r < runs->size(); ++r) {
        if (!RunFromJson((*found)[r], At(at, key::Runs) + "/" + std::to_string(r), &(*runs)[r],
                         problem)) {
            return false;
        }
    }
    return true;
}

// "" when the holder states, for each name, what the table gives for the model worked out from
// the runs; else the first that does not.
template <class Model>
std::string CompareFields(std::span<const Field<Model>> fields,
                          std::initializer_list<const char*> names, const Json& holder,
                          const std::string& where, const Model& worked, size_t runs) {
    for (const char* name : names) {
        std::string differs = Compare(holder, where, name, FieldValue(fields, name, worked), runs);
        if (!differs.empty()) {
            return differs;
        }
    }
    return "";
}

// "" when the summary at states what the runs give (e, s), else the first field that does not.
std::string CompareSummary(const Json& summary, const std::string& at, const SpeedupEstimate& e,
                           const Summary& s, size_t runs) {
    const std::string summaryAt = At(at, key::Summary);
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

// A number the report states at key, where it is one and within [0, most]; else -1, as for a
// figure that was not measured.
double MeasuredOrNot(const Json& holder, const char* key, double most) {
    const auto found = holder.is_object() ? holder.find(key) : holder.end();
    if (found == holder.end() || !found->is_number()) {
        return -1;
    }
    const double value = found->get<double>();
    return value >= 0 && value <= most ? value : -1;
}

// The runs as the merge keeps them, with the traffic and residency each report states.
std::vector<RunFigures> KeptRuns(const std::vector<RunOutput>& runs, const Json& stated) {
    std::vector<RunFigures> kept;
    kept.reserve(runs.size());
    for (size_t r = 0; r < runs.size(); ++r) {
        const RunOutput& run = runs[r];
        const auto storage = stated[r].find(key::Storage);
        kept.push_back(
            {run.parallelTotal, run.serialTotal, run.percentage, run.parallelWorse,
             run.hasPercentage,
             storage == stated[r].end() ? -1 : MeasuredOrNot(*storage, key::BytesRead, 1e300),
             MeasuredOrNot(stated[r], key::CachedAfter, 1)});
    }
    return kept;
}

// Where a report's runs at one file size were made, and how long each phase's reads were.
struct SizeRuns {
    std::string where; // the JSON pointer of the list's holder
    std::string directory;
    unsigned long long fileSize = 0, bytesPerPhase = 0;
    // A report before 0.2, whose order-free answers ranked unpaired runs (rank_sum_stats.h).
    bool rankSum = false;
};

// The order-free answer as the report's version drew it.
SpeedupEstimate FirstPhaseAsMade(bool rankSum, const std::vector<double>& oneReader,
                                 const std::vector<double>& twoReaders, const SpeedupPlan& plan) {
    return rankSum ? EstimateRankSum(oneReader, twoReaders, plan)
                   : EstimateFirstPhase(oneReader, twoReaders, plan);
}

// The control beside a program, its bias and the order-free answer, where the report has them,
// worked out again from the control's runs and the program's (runs).
// The control's name and runs go into *program.
std::string VerifyControl(const Json& listed, const std::string& at,
                          const std::vector<RunOutput>& runs, const SizeRuns& size,
                          double ticksPerSecond, PlanCache* plans, CheckedProgram* program) {
    const auto control = listed.find(key::Control);
    if (control == listed.end() || control->is_null()) {
        return "";
    }
    const std::string controlAt = At(at, key::Control);
    const Json& summary = control->at(key::Summary);
    std::vector<RunOutput> controlRuns;
    SpeedupPlan plan;
    std::string problem;
    if (!RunsFromJson(*control, controlAt, &controlRuns, &problem) ||
        !StatedPlan(summary.at(key::Speedup), At(At(controlAt, key::Summary), key::Speedup),
                    controlRuns.size(), plans, &plan, &problem, size.rankSum)) {
        return problem;
    }
    const SpeedupEstimate bias = EstimateSpeedup(RunSpeedups(controlRuns), plan);
    program->controlName = control->at(key::Name).get<std::string>();
    program->controlRuns = KeptRuns(controlRuns, control->at(key::Runs));
    problem = CompareSummary(summary, controlAt, bias,
                             Summarize(controlRuns, ticksPerSecond, size.bytesPerPhase),
                             controlRuns.size());
    const Json& own = listed.at(key::Summary);
    const auto stated = own.find(key::OrderBias);
    if (problem.empty() && stated != own.end() && !stated->is_null()) {
        problem = CompareFields(OrderBiasFields, {key::Verdict, key::Median, key::Ci95}, *stated,
                                At(At(at, key::Summary), key::OrderBias), {&bias, ""},
                                controlRuns.size());
    }
    const auto first = own.find(key::FirstPhase);
    if (problem.empty() && first != own.end() && !first->is_null()) {
        const SpeedupEstimate e = FirstPhaseAsMade(size.rankSum, FirstPhaseTotals(controlRuns),
                                                   FirstPhaseTotals(runs), plan);
        program->answer = e;
        program->answerRatios = RoundRatios(FirstPhaseTotals(controlRuns), FirstPhaseTotals(runs));
        problem =
            CompareFields(SpeedupFields, {key::Verdict, key::Median, key::Ci95, key::PerLookLevel},
                          *first, At(At(at, key::Summary), key::FirstPhase), {&e, ""}, runs.size());
    }
    return problem;
}

// The program's answer, where the report states one (reports of 0.1 do not), against its runs:
// the order-free answer beside a control, else the runs' own speed-up, or none at all where the
// page cache served the serial phase (which the report's storage figures decided).
std::string VerifyAnswer(const Json& listed, const std::string& at, const CheckedProgram& program) {
    const auto stated = listed.find(key::Answer);
    if (stated == listed.end()) {
        return "";
    }
    const std::string where = At(at, key::Answer);
    std::string problem;
    const Json* method =
        stated->is_object() ? Member(*stated, where, key::Method, Kind::Text, &problem) : nullptr;
    if (method == nullptr) {
        return problem.empty() ? where + " is not an object" : problem;
    }
    const bool rounds = !program.controlName.empty();
    const bool none = !rounds && method->get<std::string>() == "none";
    const SpeedupEstimate& e = program.answer;
    const size_t runs = (size_t)e.runs;
    const struct {
        const char* key;
        Json given;
    } fields[] = {
        {key::Method, none     ? "none"
                      : rounds ? "rounds"
                               : "within_run"},
        {key::Verdict, none ? Json() : Json(VerdictName(e.verdict))},
        {key::Ratio, none || e.runs == 0 ? Json() : Json(e.median)},
        {key::Interval, none || !HasInterval(e) ? Json() : Json::array({e.low, e.high})},
        {key::Level, e.level},
        {key::Rounds, e.runs},
    };
    for (const auto& field : fields) {
        problem = Compare(*stated, where, field.key, field.given, runs);
        if (!problem.empty()) {
            return problem;
        }
    }
    Member(*stated, where, key::Conclusion, Kind::Text, &problem);
    return problem;
}

// The programs listed in holder (a report or a sweep entry) against their runs; adds them.
bool VerifyPrograms(const Json& holder, const SizeRuns& size, double ticksPerSecond,
                    PlanCache* plans, std::vector<CheckedProgram>* programs, std::string* problem) {
    const char* listKey = NameIn(holder, key::Programs);
    const Json& list = holder.at(listKey);
    for (size_t d = 0; d < list.size(); ++d) {
        const std::string at = At(size.where, listKey) + "/" + std::to_string(d);
        const Json& summary = list[d].at(key::Summary);
        std::vector<RunOutput> runs;
        SpeedupPlan plan;
        if (!RunsFromJson(list[d], at, &runs, problem) ||
            !StatedPlan(summary.at(key::Speedup), At(At(at, key::Summary), key::Speedup),
                        runs.size(), plans, &plan, problem)) {
            return false;
        }
        const Summary s = Summarize(runs, ticksPerSecond, size.bytesPerPhase);
        CheckedProgram program;
        program.fileSize = size.fileSize;
        program.directory = size.directory;
        program.name = list[d].at(key::Name).get<std::string>();
        program.speedups = RunSpeedups(runs);
        program.runs = KeptRuns(runs, list[d].at(key::Runs));
        program.speedup = EstimateSpeedup(program.speedups, plan);
        program.parallelMBps = s.parallelMBps.median;
        program.serialMBps = s.serialMBps.median;
        program.answer = program.speedup;
        program.answerRatios = program.speedups;
        *problem = CompareSummary(summary, at, program.speedup, s, runs.size());
        if (problem->empty()) {
            *problem = VerifyControl(list[d], at, runs, size, ticksPerSecond, plans, &program);
        }
        if (problem->empty()) {
            *problem = VerifyAnswer(list[d], at, program);
        }
        if (!problem->empty()) {
            return false;
        }
        programs->push_back(std::move(program));
    }
    return true;
}

// One program's count of the curve, as its item states it: the first phase against one reader's,
// worked out again under the plan it states.
bool VerifyCount(const Json& listed, const std::string& at, const CountRuns& one,
                 const CountRuns& count, bool rankSum, PlanCache* plans, SpeedupPlan* plan,
                 SpeedupEstimate* overOne, std::string* problem) {
    const Json& summary = listed.at(key::Summary);
    const auto first = summary.find(key::FirstPhase);
    const std::string firstAt = At(At(at, key::Summary), key::FirstPhase);
    if (first == summary.end() || !first->is_object()) {
        *problem = firstAt + " is not an object: a count beyond one reader is measured against it";
        return false;
    }
    if (!StatedPlan(*first, firstAt, count.firstTotals.size(), plans, plan, problem, rankSum)) {
        return false;
    }
    *overOne = FirstPhaseAsMade(rankSum, one.firstTotals, count.firstTotals, *plan);
    *problem =
        CompareFields(SpeedupFields, {key::Verdict, key::Median, key::Ci95, key::PerLookLevel},
                      *first, firstAt, {overOne, ""}, count.firstTotals.size());
    return problem->empty();
}

// Where a curve's runs and figures are gathered while its items are verified.
struct Curves {
    std::map<std::string, std::vector<CountRuns>> counts; // by program, rising
    std::map<std::string, SpeedupPlan> plans;             // each program's curve plan
    std::vector<CheckedProgram> rows;                     // the counts beyond one reader
};

// One item of the curve: its programs against their runs, and each count beyond one reader
// against one reader's.
bool VerifyReadersItem(const Json& item, const SizeRuns& size, double ticksPerSecond,
                       PlanCache* plans, Curves* curves, std::string* problem) {
    const int readers = (int)std::min(item.at(key::Readers).get<unsigned long long>(), 1000ull);
    std::vector<CheckedProgram> checked;
    if (!VerifyPrograms(item, size, ticksPerSecond, plans, &checked, problem)) {
        return false;
    }
    const Json& list = item.at(key::Programs);
    for (size_t d = 0; d < list.size(); ++d) {
        const std::string at = At(size.where, key::Programs) + "/" + std::to_string(d);
        std::vector<RunOutput> runs;
        RunsFromJson(list[d], at, &runs, problem);
        std::vector<CountRuns>& counts = curves->counts[checked[d].name];
        const bool rising = counts.empty() ? readers == 1 : readers > counts.back().readers;
        if (!rising || readers > MostReaders) {
            *problem = At(size.where, key::Readers) + " is not a count above the one before, " +
                       "from one reader (the base) to " + std::to_string(MostReaders);
            return false;
        }
        counts.push_back({readers, FirstPhaseTotals(runs), RunSpeedups(runs)});
        if (readers == 1) {
            continue;
        }
        SpeedupEstimate overOne;
        if (!VerifyCount(list[d], at, counts.front(), counts.back(), size.rankSum, plans,
                         &curves->plans[checked[d].name], &overOne, problem)) {
            return false;
        }
        checked[d].readers = readers;
        checked[d].speedup = overOne;
        checked[d].answer = overOne;
        checked[d].answerRatios =
            RoundRatios(counts.front().firstTotals, counts.back().firstTotals);
        curves->rows.push_back(checked[d]);
    }
    return true;
}

// Each program's answer against the one its curve gives.
std::string VerifyAnswers(const Json& answers, const Curves& curves, bool rankSum) {
    for (size_t i = 0; i < answers.size(); ++i) {
        const std::string at = At("", key::ReadersAnswer) + "/" + std::to_string(i);
        const std::string name = answers[i].at(key::Name).get<std::string>();
        const auto counts = curves.counts.find(name);
        const auto plan = curves.plans.find(name);
        if (counts == curves.counts.end() || plan == curves.plans.end()) {
            return At(at, key::Name) + " names no program the curve measured beyond one reader";
        }
        const CurveAnswer a = AnswerCurve(counts->second, plan->second,
                                          rankSum ? EstimateRankSum : EstimateFirstPhase);
        const size_t runs = counts->second.front().firstTotals.size();
        const Json given = a.readers > 0 ? Json(a.readers) : Json();
        std::string differs = Compare(answers[i], at, key::Readers, given, runs);
        const auto speedup = answers[i].find(key::Speedup);
        if (differs.empty() && a.readers > 0 && speedup->is_object()) {
            differs = CompareFields(SpeedupFields, {key::Median, key::Ci95}, *speedup,
                                    At(at, key::Speedup), {&a.overOne, ""}, runs);
        }
        if (!differs.empty()) {
            return differs;
        }
    }
    return "";
}

// The readers curve, where the report has one: every item against its runs, and each answer
// against the curve. Its counts beyond one reader join the checked programs as rows of their own.
std::string VerifyReaders(const Json& json, const SizeRuns& size, double ticksPerSecond,
                          PlanCache* plans, std::vector<CheckedProgram>* programs) {
    const auto items = json.find(key::Readers);
    if (items == json.end()) {
        return "";
    }
    Curves curves;
    std::string problem;
    for (size_t i = 0; i < items->size(); ++i) {
        SizeRuns at = size;
        at.where = At("", key::Readers) + "/" + std::to_string(i);
        if (!VerifyReadersItem((*items)[i], at, ticksPerSecond, plans, &curves, &problem)) {
            return problem;
        }
    }
    const auto answers = json.find(key::ReadersAnswer);
    problem = answers == json.end() ? At("", key::ReadersAnswer) + " is missing beside the curve"
                                    : VerifyAnswers(*answers, curves, size.rankSum);
    programs->insert(programs->end(), curves.rows.begin(), curves.rows.end());
    return problem;
}

std::string TextOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

} // namespace

namespace {

// The machine's facts as the report gives them.
MachineFacts MachineOf(const Json& machine) {
    MachineFacts facts;
    facts.host = TextOf(machine, key::Host);
    facts.kernel = TextOf(machine, key::Kernel);
    facts.cpu = TextOf(machine, key::Cpu);
    const auto cores = machine.find(key::Cores);
    facts.cores = cores != machine.end() && cores->is_number_unsigned() &&
                          cores->get<unsigned long long>() < 1000000
                      ? (unsigned)cores->get<unsigned long long>()
                      : 0;
    const auto hz = machine.find(key::TscHz);
    facts.tscHz = hz != machine.end() && hz->is_number() ? hz->get<double>() : 0;
    facts.filesystem = TextOf(machine, key::Filesystem);
    facts.device = TextOf(machine, key::Device);
    facts.thp = TextOf(machine, key::Thp);
    // Reports older than these fields lack them: unknown.
    const auto isVirtual = machine.find(key::Virtual);
    facts.isVirtual =
        isVirtual != machine.end() && isVirtual->is_boolean() ? (int)isVirtual->get<bool>() : -1;
    facts.hypervisor = TextOf(machine, key::Hypervisor);
    facts.version = TextOf(machine, key::ReadraceVersion);
    return facts;
}

} // namespace

namespace {

// Whether the report's version drew its order-free answers from unpaired runs: before 0.2.
bool RanksUnpairedRuns(const Json& json) {
    const std::string version = TextOf(json.at(key::Machine), key::ReadraceVersion);
    int major = 0, minor = 0;
    return sscanf(version.c_str(), "%d.%d", &major, &minor) == 2 && major == 0 && minor < 2;
}

} // namespace

std::string VerifyReport(const Json& json, PlanCache* plans, CheckedReport* checked) {
    *checked = CheckedReport();
    std::string problem;
    const Json* ticks = &json.at(key::Calibration).at(key::TicksPerSecond);
    if (!(ticks->get<double>() > 0)) {
        return At(At("", key::Calibration), key::TicksPerSecond) + " is not a number above 0";
    }
    const double ticksPerSecond = ticks->get<double>();
    const unsigned long long bytes = json.at(key::BytesPerPhase).get<unsigned long long>();
    std::vector<CheckedProgram> largest; // a sweep's copy of its largest size
    checked->ticksPerSecond = ticksPerSecond;
    const std::string directory = TextOf(json, key::Directory);
    const bool rankSum = RanksUnpairedRuns(json);
    if (!VerifyPrograms(json, {"", directory, bytes / FileCount, bytes, rankSum}, ticksPerSecond,
                        plans, json.contains(key::Sweep) ? &largest : &checked->programs,
                        &problem)) {
        return problem;
    }
    problem = VerifyReaders(json, {"", directory, bytes / FileCount, bytes, rankSum},
                            ticksPerSecond, plans, &checked->programs);
    if (!problem.empty()) {
        return problem;
    }
    const auto sweep = json.find(key::Sweep);
    for (size_t i = 0; sweep != json.end() && i < sweep->size(); ++i) {
        const Json& entry = (*sweep)[i];
        // The sweep writes the ten files at each size.
        const unsigned long long size = entry.at(key::SizeBytes).get<unsigned long long>();
        if (size > ~0ull / FileCount) {
            return At("", key::Sweep) + "/" + std::to_string(i) + "/" +
                   std::string(key::SizeBytes) + " is larger than a file can be";
        }
        // Each size's runs were made in a folder of its own.
        const std::string folder = TextOf(entry, key::Directory);
        const SizeRuns at = {At("", key::Sweep) + "/" + std::to_string(i),
                             folder.empty() ? directory : folder, size, size * FileCount, rankSum};
        if (!VerifyPrograms(entry, at, ticksPerSecond, plans, &checked->programs, &problem)) {
            return problem;
        }
    }
    checked->machine = MachineOf(json.at(key::Machine));
    checked->label = json.contains(key::Label) ? TextOf(json, key::Label) : checked->machine.host;
    checked->startedAt = TextOf(json, key::StartedAt);
    checked->commandLine = TextOf(json, key::CommandLine);
    checked->directory = TextOf(json, key::Directory);
    return "";
}

} // namespace tools
