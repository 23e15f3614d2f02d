#include "verdict_simulation.h"

#include "common/number_text.h"
#include "runs/first_phase_stats.h"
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

// One session's order-free verdict under no true difference: both first phases drawn alike (the
// control's with oneCv, the program's with twoCv), the session stopping as auto mode stops, once
// the program's paired verdict (true speed-up pairedTruth) and the order-free one are both in,
// or with anyLook at the first look whose order-free verdict claims a difference, the worst stop
// there can be.
tools::Verdict OrderFreeSession(Shape shape, double oneCv, double twoCv, double pairedTruth,
                                bool anyLook, int fixedRuns, const tools::SpeedupPlan& plan,
                                std::mt19937_64& random) {
    std::vector<double> one, two, speedups;
    const int cap = fixedRuns > 0 ? fixedRuns : plan.lastLook;
    tools::Verdict verdict = tools::Verdict::Unclear;
    for (int run = 1; run <= cap; ++run) {
        one.push_back(Noise(shape, oneCv, random));
        two.push_back(Noise(shape, twoCv, random));
        speedups.push_back(pairedTruth * Noise(shape, twoCv, random));
        if (fixedRuns > 0 ? run < fixedRuns : run < plan.firstLook) {
            continue;
        }
        verdict = tools::EstimateFirstPhase(one, two, plan).verdict;
        // As auto mode stops: once the paired and the order-free answers both have verdicts.
        const bool stop =
            anyLook ? Claims(verdict)
                    : tools::EstimateSpeedup(speedups, plan).verdict != tools::Verdict::Unclear &&
                          verdict != tools::Verdict::Unclear;
        if (fixedRuns == 0 && stop) {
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

int OrderFreeSessions(const Simulation& sim) {
    return sim.maxRuns > 30 ? std::min(sim.sessions, 500) : sim.sessions;
}

// Where nothing differs and both phases vary alike, at most the level of sessions claim a
// difference, at every stop.
void OrderFreeTable(Simulation* sim, const std::function<void(const OrderFreeRow&)>& row) {
    const int sessions = OrderFreeSessions(*sim);
    const double tolerance = 300 * std::sqrt(sim->level * (1 - sim->level) / sessions);
    const struct {
        Shape shape;
        double oneCv, twoCv;
    } noises[] = {{Shape::Normal, 0.03, 0.03},      {Shape::Normal, 0.10, 0.10},
                  {Shape::Normal, 0.30, 0.30},      {Shape::HeavyTailed, 0.10, 0.10},
                  {Shape::HeavyTailed, 0.30, 0.30}, {Shape::Skewed, 0.10, 0.10},
                  {Shape::Skewed, 0.30, 0.30},      {Shape::Normal, 0.10, 0.30}};
    const struct {
        double pairedTruth;
        bool anyLook;
        int fixedRuns;
    } stops[] = {{1, false, 0}, {0.5, false, 0}, {1, true, 0}, {1, false, 6}, {1, false, 20}};
    static_assert(std::size(stops) == std::size(OrderFreeStops));
    for (const auto& [shape, oneCv, twoCv] : noises) {
        OrderFreeRow r{shape, oneCv, twoCv, {}};
        for (size_t i = 0; i < std::size(stops); ++i) {
            const auto& [pairedTruth, anyLook, fixedRuns] = stops[i];
            int claims = 0;
            for (int s = 0; s < sessions; ++s) {
                claims += Claims(
                    OrderFreeSession(shape, oneCv, twoCv, pairedTruth, anyLook, fixedRuns,
                                     fixedRuns ? sim->fixedPlan : sim->autoPlan, sim->random));
            }
            r.claims[i] = Share(claims, sessions);
            // The interval is exact where both phases vary alike; unequal spreads are shown, not
            // promised.
            if (oneCv == twoCv) {
                Promised(sim, "order-free, no difference",
                         NoiseText(shape, oneCv) + ", " + OrderFreeStops[i], r.claims[i],
                         100 * sim->level + tolerance);
            }
        }
        if (row) {
            row(r);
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
                plans[runs] =
                    tools::SequentialPlan(plan.firstLook, runs, plan.level, plan.margin, false);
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
