#include "verdict_simulation.h"

#include "common/number_text.h"
#include "runs/first_phase_stats.h"
#include "runs/rank_sum_stats.h"
#include "runs/readers_curve.h"

#include <algorithm>
#include <cmath>

namespace simulation {

namespace {

// A factor around 1 with about cv as its coefficient of variation and a median of exactly 1.
double Noise(Shape shape, double cv, std::mt19937_64& random) {
    std::normal_distribution<double> normal(0, 1);
    // Clipped evenly on both sides, so the median stays put and no speed-up falls to 0.
    const double z = std::clamp(normal(random), -0.9 / cv, 0.9 / cv);
    if (shape == Shape::Skewed) {
        std::exponential_distribution<double> exponential(1);
        return 1 + cv * (exponential(random) - std::log(2.0));
    }
    if (shape == Shape::HeavyTailed && std::uniform_real_distribution<double>(0, 1)(random) < 0.1) {
        const double far = 1 + 4 * cv * std::fabs(normal(random));
        return random() % 2 ? far : 1 / far;
    }
    return 1 + cv * z;
}

struct Session {
    tools::Verdict verdict[2] = {tools::Verdict::Unclear, tools::Verdict::Unclear};
    int runs = 0;
};

// One auto-mode session of one or two programs with the same true speed-up; or, with fixedRuns,
// one fixed count of runs.
Session RunSession(int programs, double truth, Shape shape, double cv, int fixedRuns,
                   const tools::SpeedupPlan& plan, std::mt19937_64& random,
                   std::vector<double>* firstSpeedups = nullptr) {
    Session session;
    std::vector<double> speedups[2];
    const int cap = fixedRuns > 0 ? fixedRuns : plan.lastLook;
    for (int run = 1; run <= cap; ++run) {
        bool settled = true;
        for (int p = 0; p < programs; ++p) {
            speedups[p].push_back(truth * Noise(shape, cv, random));
            if (fixedRuns > 0 ? run == fixedRuns : run >= plan.firstLook) {
                session.verdict[p] = tools::EstimateSpeedup(speedups[p], plan).verdict;
            }
            settled = settled && session.verdict[p] != tools::Verdict::Unclear;
        }
        session.runs = run;
        if (fixedRuns == 0 && settled) {
            break;
        }
    }
    if (firstSpeedups) {
        *firstSpeedups = speedups[0];
    }
    return session;
}

bool Claims(tools::Verdict verdict) {
    return verdict == tools::Verdict::Parallel || verdict == tools::Verdict::Serial;
}

void Promised(Simulation* sim, const char* what, const std::string& where, double percent,
              double limit) {
    sim->promises.push_back({what, where, percent, limit});
}

std::string NoiseText(Shape shape, double cv) {
    return tools::Format("%s noise, CV %.0f%%", ShapeName(shape), cv * 100);
}

// The factor that makes the median of one reader's noise (oneCv) over two readers' (twoCv)
// exactly 1, so that neither is faster in more than half the rounds: by a large sample of its
// own, whose error (some 0.05% of the ratio) is far below what the sessions can see.
double MedianRatio(Shape shape, double oneCv, double twoCv) {
    std::mt19937_64 random(7);
    std::vector<double> ratios(400001);
    for (double& ratio : ratios) {
        ratio = Noise(shape, oneCv, random) / Noise(shape, twoCv, random);
    }
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    return ratios[ratios.size() / 2];
}

// One session of the order-free answer: a round draws one reader's first phase (truth times
// noise at oneCv, over scale) and two readers' (noise at twoCv). With fixedRuns, the verdict
// after that many rounds; in auto mode the first verdict that claims a difference at any look,
// or with untilVerdict the first verdict of any kind, as auto mode stops; *rounds the rounds.
tools::Verdict OrderFreeSession(Shape shape, double oneCv, double twoCv, double scale, double truth,
                                int fixedRuns, bool untilVerdict, const tools::SpeedupPlan& plan,
                                tools::FirstPhaseEstimator estimate, std::mt19937_64& random,
                                int* rounds = nullptr) {
    std::vector<double> one, two;
    const int cap = fixedRuns > 0 ? fixedRuns : plan.lastLook;
    tools::Verdict verdict = tools::Verdict::Unclear;
    for (int run = 1; run <= cap; ++run) {
        one.push_back(truth * Noise(shape, oneCv, random) / scale);
        two.push_back(Noise(shape, twoCv, random));
        if (rounds) {
            *rounds = run;
        }
        if (fixedRuns > 0 ? run < fixedRuns : run < plan.firstLook) {
            continue;
        }
        verdict = estimate(one, two, plan).verdict;
        if (fixedRuns == 0 &&
            (untilVerdict ? verdict != tools::Verdict::Unclear : Claims(verdict))) {
            break;
        }
    }
    return verdict;
}

// A true curve: each count's first-phase time, one reader's 1.
struct Curve {
    const char* name;
    double (*time)(int readers);
};

// Flat and falling, where one reader is the answer, and levelling off, where readers past the
// fewest that reach the fastest buy nothing. Where a count is slower than the fastest, the nearest
// is 3.5% slower, just past the margin: the hardest wrong answer to tell from a right one.
const Curve Curves[] = {
    {"flat", [](int) { return 1.0; }},
    {"levels off: 2x at 2 readers, 2.07x from 3",
     [](int r) { return 1 / std::min<double>(r, 2 * 1.035); }},
    {"falls 3.5% a reader", [](int r) { return std::pow(1.035, r - 1); }},
};

enum class Answered { Wrong, Right, More, None };

// Where an answer falls, given each count's true time: wrong where some count is truly faster by
// more than the margin, right where it is the fewest readers that none is, else more than needed.
Answered Judge(const std::vector<double>& times, const std::vector<int>& readers, int answer,
               double margin) {
    if (answer == 0) {
        return Answered::None;
    }
    const double within = (1 + margin) * *std::min_element(times.begin(), times.end());
    const size_t named = std::find(readers.begin(), readers.end(), answer) - readers.begin();
    if (times[named] > within) {
        return Answered::Wrong;
    }
    const size_t fewest =
        std::find_if(times.begin(), times.end(), [&](double t) { return t <= within; }) -
        times.begin();
    return named == fewest ? Answered::Right : Answered::More;
}

// One session of the readers curve: a round is a run of each count, its first-phase total the
// count's true time times noise; the answer at the fixed count of runs or, in auto mode, at the
// first look where it is settled (CurveSettled, as readrace_compare stops), else at the cap.
int CurveSession(const std::vector<int>& readers, const std::vector<double>& times, Shape shape,
                 double cv, int fixedRuns, const tools::SpeedupPlan& plan, std::mt19937_64& random,
                 int* runs) {
    std::vector<tools::CountRuns> counts(readers.size());
    for (size_t i = 0; i < readers.size(); ++i) {
        counts[i].readers = readers[i];
    }
    const int cap = fixedRuns > 0 ? fixedRuns : plan.lastLook;
    tools::CurveAnswer answer;
    for (int run = 1; run <= cap && !tools::CurveSettled(answer); ++run) {
        for (size_t i = 0; i < counts.size(); ++i) {
            counts[i].firstTotals.push_back(times[i] * Noise(shape, cv, random));
        }
        *runs = run;
        if (run >= (fixedRuns > 0 ? fixedRuns : plan.firstLook)) {
            answer = tools::AnswerCurve(counts, plan);
        }
    }
    return answer.readers;
}

// One row of the curve's table: its sessions' answers, judged.
CurveRow MeasureCurve(const Curve& curve, const std::vector<int>& readers, Shape shape, double cv,
                      int fixedRuns, const tools::SpeedupPlan& plan, int sessions,
                      std::mt19937_64& random) {
    std::vector<double> times;
    for (const int r : readers) {
        times.push_back(curve.time(r));
    }
    int answered[4] = {};
    std::vector<int> runs(sessions);
    for (int s = 0; s < sessions; ++s) {
        const int answer =
            CurveSession(readers, times, shape, cv, fixedRuns, plan, random, &runs[s]);
        ++answered[(int)Judge(times, readers, answer, plan.margin)];
    }
    CurveRow r{curve.name, shape, cv, fixedRuns, 0, 0, 0, 0, Percentile(runs, 0.5)};
    r.wrong = Share(answered[(int)Answered::Wrong], sessions);
    r.right = Share(answered[(int)Answered::Right], sessions);
    r.more = Share(answered[(int)Answered::More], sessions);
    r.none = Share(answered[(int)Answered::None], sessions);
    return r;
}

} // namespace

const char* ShapeName(Shape shape) {
    return shape == Shape::Normal        ? "normal"
           : shape == Shape::HeavyTailed ? "heavy-tailed (10% far off)"
                                         : "skewed (exponential)";
}

Simulation::Simulation(int sessions, int maxRuns, unsigned long long seed)
    : sessions(sessions), maxRuns(maxRuns),
      autoPlan(tools::SequentialPlan(tools::FirstLook, maxRuns)), fixedPlan(tools::FixedPlan()),
      tolerance(300 * std::sqrt(level * (1 - level) / sessions)), random(seed) {}

double Share(int count, int sessions) {
    return sessions > 0 ? 100.0 * count / sessions : 0;
}

int Percentile(std::vector<int> runs, double p) {
    std::sort(runs.begin(), runs.end());
    return runs[std::min(runs.size() - 1, (size_t)(p * (double)runs.size()))];
}

// Where nothing differs, at most the level of sessions claim a difference, in auto mode and with
// fixed runs; of two programs, at most twice the level.
void NoDifferenceTable(Simulation* sim, const std::function<void(const NoDifferenceRow&)>& row) {
    for (const Shape shape : {Shape::Normal, Shape::HeavyTailed, Shape::Skewed}) {
        for (const double cv : {0.03, 0.10, 0.30, 0.60}) {
            NoDifferenceRow r{shape, cv, 0, 0, 0, {}};
            int claims = 0, pairClaims = 0;
            std::vector<int> runs;
            for (int s = 0; s < sim->sessions; ++s) {
                const Session one = RunSession(1, 1, shape, cv, 0, sim->autoPlan, sim->random);
                claims += Claims(one.verdict[0]);
                runs.push_back(one.runs);
                const Session two = RunSession(2, 1, shape, cv, 0, sim->autoPlan, sim->random);
                pairClaims += Claims(two.verdict[0]) || Claims(two.verdict[1]);
            }
            r.claims = Share(claims, sim->sessions);
            r.medianRuns = Percentile(runs, 0.5);
            r.pairClaims = Share(pairClaims, sim->sessions);
            const std::string where = NoiseText(shape, cv);
            Promised(sim, "auto, no difference", where, r.claims,
                     100 * sim->level + sim->tolerance);
            Promised(sim, "auto, both programs", where, r.pairClaims,
                     200 * sim->level + 2 * sim->tolerance);
            for (size_t i = 0; i < std::size(FixedCounts); ++i) {
                int fixedClaims = 0;
                for (int s = 0; s < sim->sessions; ++s) {
                    fixedClaims += Claims(
                        RunSession(1, 1, shape, cv, FixedCounts[i], sim->fixedPlan, sim->random)
                            .verdict[0]);
                }
                r.fixedClaims[i] = Share(fixedClaims, sim->sessions);
                Promised(sim, "fixed runs, no difference",
                         where + tools::Format(", --runs %d", FixedCounts[i]), r.fixedClaims[i],
                         100 * sim->level + sim->tolerance);
            }
            if (row) {
                row(r);
            }
        }
    }
}

// A true 1.15x and 1.25x are found in 80% of sessions, in the wrong direction in at most 1%.
void TrueDifferenceTable(Simulation* sim,
                         const std::function<void(const TrueDifferenceRow&)>& row) {
    for (const double truth : {1.05, 1.10, 1.15, 1.25}) {
        int found = 0, wrong = 0, same = 0, unclear = 0;
        std::vector<int> runs;
        for (int s = 0; s < sim->sessions; ++s) {
            const Session one =
                RunSession(1, truth, Shape::Normal, 0.10, 0, sim->autoPlan, sim->random);
            found += one.verdict[0] == tools::Verdict::Parallel;
            wrong += one.verdict[0] == tools::Verdict::Serial;
            same += one.verdict[0] == tools::Verdict::Equivalent;
            unclear += one.verdict[0] == tools::Verdict::Unclear;
            runs.push_back(one.runs);
        }
        const TrueDifferenceRow r{truth,
                                  Share(found, sim->sessions),
                                  Share(wrong, sim->sessions),
                                  Share(same, sim->sessions),
                                  Share(unclear, sim->sessions),
                                  Percentile(runs, 0.5),
                                  Percentile(runs, 0.9)};
        if (truth >= 1.15) {
            const std::string where =
                tools::Format("a true speed-up of %.2f, ", truth) + NoiseText(Shape::Normal, 0.10);
            // The share of sessions that missed it, under the name --check gives it.
            Promised(sim, "a true difference found", where, 100 - r.found, 20 + sim->tolerance);
            Promised(sim, "a true difference in the wrong direction", where, r.wrong,
                     1 + sim->tolerance);
        }
        if (row) {
            row(r);
        }
    }
}

int OrderFreeSessions(const Simulation& sim, int cap) {
    return cap > 100 ? std::min(sim.sessions, std::max(100, sim.sessions / 10)) : sim.sessions;
}

// Where the rounds' median ratio is 1, at most the level of sessions claim a difference, at every
// stop, whatever the noise and however unequal the two phases' spreads. The 90 rates are held at
// four standard errors, not three: at three, one seed in ten would find some true 5% over it.
void OrderFreeTable(Simulation* sim, const std::function<void(const OrderFreeRow&)>& row) {
    std::vector<tools::SpeedupPlan> plans(std::size(OrderFreeFixed), tools::FixedPlan(sim->level));
    for (const int cap : OrderFreeCaps) {
        plans.push_back(tools::SequentialPlan(tools::FirstLook, cap, sim->level));
    }
    const double spreads[][2] = {
        {0.03, 0.03}, {0.10, 0.10}, {0.10, 0.30}, {0.30, 0.10}, {0.03, 0.30}};
    for (const Shape shape : {Shape::Normal, Shape::Skewed, Shape::HeavyTailed}) {
        for (const auto& [oneCv, twoCv] : spreads) {
            OrderFreeRow r{shape, oneCv, twoCv, {}, {}};
            const double scale = MedianRatio(shape, oneCv, twoCv);
            for (size_t i = 0; i < OrderFreeStops; ++i) {
                const bool fixed = i < std::size(OrderFreeFixed);
                const int count =
                    fixed ? OrderFreeFixed[i] : OrderFreeCaps[i - std::size(OrderFreeFixed)];
                r.sessions[i] = fixed ? sim->sessions : OrderFreeSessions(*sim, count);
                int claims = 0;
                for (int s = 0; s < r.sessions[i]; ++s) {
                    claims += Claims(OrderFreeSession(shape, oneCv, twoCv, scale, 1,
                                                      fixed ? count : 0, false, plans[i],
                                                      tools::EstimateFirstPhase, sim->random));
                }
                r.claims[i] = Share(claims, r.sessions[i]);
                const std::string stop = fixed ? tools::Format("--runs %d", count)
                                               : tools::Format("auto, cap %d, any look", count);
                Promised(sim, "order-free, no difference",
                         tools::Format("%s noise, CV %.0f%% and %.0f%%, ", ShapeName(shape),
                                       oneCv * 100, twoCv * 100) +
                             stop,
                         r.claims[i],
                         100 * sim->level +
                             400 * std::sqrt(sim->level * (1 - sim->level) / r.sessions[i]));
            }
            if (row) {
                row(r);
            }
        }
    }
}

void OrderFreeRunsTable(Simulation* sim, const std::function<void(const OrderFreeRunsRow&)>& row) {
    const double truth = 1.10, cv = 0.10;
    const double scale = MedianRatio(Shape::Normal, cv, cv);
    for (const int cap : {30, 100}) {
        const tools::SpeedupPlan plan = tools::SequentialPlan(tools::FirstLook, cap, sim->level);
        const struct {
            const char* method;
            tools::SpeedupPlan plan;
            tools::FirstPhaseEstimator estimate;
        } methods[] = {{"rounds, sign test", plan, tools::EstimateFirstPhase},
                       {"unpaired runs, rank-sum (before 0.2)", tools::RankSumPlan(plan),
                        tools::EstimateRankSum}};
        for (const auto& [method, methodPlan, estimate] : methods) {
            const int sessions = std::min(sim->sessions, 1000);
            int verdicts[4] = {};
            std::vector<int> runs(sessions);
            for (int s = 0; s < sessions; ++s) {
                ++verdicts[(int)OrderFreeSession(Shape::Normal, cv, cv, scale, truth, 0, true,
                                                 methodPlan, estimate, sim->random, &runs[s])];
            }
            row({method, cap, Share(verdicts[(int)tools::Verdict::Parallel], sessions),
                 Share(verdicts[(int)tools::Verdict::Serial], sessions),
                 Share(verdicts[(int)tools::Verdict::Unclear], sessions), Percentile(runs, 0.5),
                 Percentile(runs, 0.9)});
        }
    }
}

// Whatever the true curve, at most the level of sessions answer wrong, at every stop.
void CurveTable(Simulation* sim, const std::function<void(const CurveRow&)>& row) {
    std::vector<int> readers;
    std::string unsaid; // the table's own list, in order, with one and two
    tools::ParseReaderCounts(CurveReaders, &readers, &unsaid);
    // Once for the table: auto mode's walk is not cheap.
    const tools::SpeedupPlan fixedPlan = tools::CurvePlan(sim->fixedPlan, readers.size());
    const tools::SpeedupPlan autoPlan = tools::CurvePlan(sim->autoPlan, readers.size());
    // Within the cap answers come at CV 3%, so the shapes are weighed there; at 10% and 30% few
    // sessions answer at all.
    const struct {
        Shape shape;
        double cv;
    } noises[] = {{Shape::Normal, 0.03},
                  {Shape::HeavyTailed, 0.03},
                  {Shape::Skewed, 0.03},
                  {Shape::Normal, 0.10},
                  {Shape::Normal, 0.30}};
    for (const auto& [shape, cv] : noises) {
        for (const Curve& curve : Curves) {
            for (const int fixedRuns : CurveStops) {
                const CurveRow r =
                    MeasureCurve(curve, readers, shape, cv, fixedRuns,
                                 fixedRuns ? fixedPlan : autoPlan, sim->sessions, sim->random);
                const std::string stop = fixedRuns ? tools::Format("--runs %d", fixedRuns) : "auto";
                Promised(sim, "the readers curve, a wrong answer",
                         std::string(curve.name) + ", " + NoiseText(shape, cv) + ", " + stop,
                         r.wrong, 100 * sim->level + sim->tolerance);
                if (row) {
                    row(r);
                }
            }
        }
    }
}

Settling Settle(double truth, Shape shape, double cv, int firstRuns, const tools::SpeedupPlan& plan,
                std::vector<tools::SpeedupPlan>& plans, int sessions, std::mt19937_64& random) {
    Settling result;
    for (int s = 0; s < sessions; ++s) {
        std::vector<double> speedups;
        const Session first = RunSession(1, truth, shape, cv, firstRuns, plan, random, &speedups);
        const tools::SpeedupEstimate e = tools::EstimateSpeedup(speedups, plan);
        if (first.verdict[0] != tools::Verdict::Unclear || e.rank == 0) {
            continue;
        }
        ++result.unclear;
        const int runs = tools::RunsToSettle(speedups, plan);
        if (runs <= 0) {
            continue;
        }
        ++result.suggested;
        result.counts.push_back(runs);
        tools::SpeedupPlan again = tools::FixedPlan(plan.level, plan.margin);
        if (plan.sequential) {
            if (plans[runs].lastLook != runs) {
                plans[runs] = tools::SequentialPlan(plan.firstLook, runs, plan.level, plan.margin);
            }
            again = plans[runs];
        }
        const int ranks = tools::SignRank(runs, again.perLookLevel);
        result.tooFew += ranks <= e.rank && !plan.sequential;
        result.settled +=
            RunSession(1, truth, shape, cv, plan.sequential ? 0 : runs, again, random).verdict[0] !=
            tools::Verdict::Unclear;
    }
    return result;
}

} // namespace simulation
