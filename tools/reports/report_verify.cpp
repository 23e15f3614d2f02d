// VerifyReport: a report's summaries worked out again from its runs, with the functions that
// wrote them.
#include "reports/report_definition.h"
#include "reports/reason_verify.h"
#include "reports/report_reader.h"
#include "reports/stated_figures.h"

#include "runs/rank_sum_stats.h"

#include <algorithm>
#include <map>

namespace tools {

namespace {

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
        if (problem->empty()) {
            *problem = VerifyReason(holder, list[d], at, ticksPerSecond, &program.reason);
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

// The curve's counts, rising from one reader (the base), before any figure that rests on them:
// an edited count is named as itself, whatever the device's counters measured of it.
std::string CheckCurveCounts(const Json& json) {
    const auto items = json.find(key::Readers);
    unsigned long long before = 0;
    for (size_t i = 0; items != json.end() && i < items->size(); ++i) {
        const unsigned long long readers = (*items)[i].at(key::Readers).get<unsigned long long>();
        if (before == 0 ? readers != 1 : readers <= before || readers > MostReaders) {
            return At(At("", key::Readers) + "/" + std::to_string(i), key::Readers) +
                   " is not a count above the one before, from one reader (the base) to " +
                   std::to_string(MostReaders);
        }
        before = readers;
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
    if (problem = CheckCurveCounts(json); !problem.empty()) {
        return problem;
    }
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
