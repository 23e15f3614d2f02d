// readrace_verdict_sim: how often readrace_compare's verdict is wrong, and how many runs it takes,
// by simulated runs fed through the companions' own statistics (verdict_simulation.h), printed
// as the tables docs/statistics.md quotes; with --curve, how often the readers curve's answer is
// wrong, right or not yet given.
#include "common/command_line.h"
#include "common/number_text.h"
#include "render/verdict_text.h"
#include "verdict_simulation.h"

#include <cstdio>
#include <string>
#include <vector>

using simulation::Percentile;
using simulation::Shape;
using simulation::ShapeName;
using simulation::Share;

namespace {

// The simulation, and what --check makes of the rates it promises.
struct Run {
    // The simulation holds the sessions, plans and generator, and each table appends to its
    // promises list the rates it measured with their limits.
    simulation::Simulation sim;
    bool check = false;
    size_t checked = 0; // the promises already held to their limits
    int failures = 0;
};

// Under --check, counts each rate measured since the last call that is over its promised limit
// as a failure, and says so.
void CheckPromises(Run* run) {
    // The index resumes where the last call stopped, so each promise is looked at once even though
    // this runs after every row.
    for (; run->checked < run->sim.promises.size(); ++run->checked) {
        const simulation::Promise& p = run->sim.promises[run->checked];
        // The check flag is tested inside the loop rather than around it, so without --check the
        // index still advances and nothing is counted.
        if (run->check && p.percent > p.limit) {
            fprintf(stderr, "readrace_verdict_sim: %s: %.2f%%, over %.2f%%\n", p.what.c_str(),
                    p.percent, p.limit);
            ++run->failures;
        }
    }
}

// Of the sessions with no verdict, the share that a fresh session at the suggested count settles.
void PrintSettling(Run* run) {
    simulation::Simulation& sim = run->sim;
    printf("Sessions with no verdict, run afresh at the count they suggest (--runs N, or "
           "--max-runs N in auto mode with the cap %d); %d sessions per row\n\n",
           sim.maxRuns, sim.sessions);
    printf("| noise | CV | true speed-up | first session | no verdict | a count suggested | "
           "median count | 90th percentile count | settled at it | no narrower interval "
           "|\n|---|---|---|---|---|---|---|---|---|---|\n");
    // These are cached plans, indexed by a suggested run count. Settle rebuilds an entry only
    // where its lastLook differs from that count, so each count's sequential plan is built once
    // across all 27 rows.
    std::vector<tools::SpeedupPlan> plans(tools::LargestCap + 1);
    const struct {
        Shape shape;
        double cv;
    } noises[] = {{Shape::Normal, 0.10}, {Shape::HeavyTailed, 0.10}, {Shape::Normal, 0.30}};
    for (const auto& [shape, cv] : noises) {
        for (const double truth : {1.0, 1.05, 1.15}) {
            // A firstRuns of 0 means auto mode: it gets the autoPlan and the column reads "auto",
            // while 6 and 10 use the fixed plan.
            for (const int firstRuns : {6, 10, 0}) {
                const simulation::Settling r = simulation::Settle(
                    truth, shape, cv, firstRuns, firstRuns ? sim.fixedPlan : sim.autoPlan, plans,
                    sim.sessions, sim.random);
                const std::string first =
                    firstRuns ? "--runs " + std::to_string(firstRuns) : "auto";
                // The shares chain their denominators. For example, 4000 sessions with 400
                // unclear, 300 suggested and 240 settled print 10.0%, 75.0% and 80.0%. Share gives
                // 0 where a denominator is 0.
                printf("| %s | %.0f%% | %.2f | %s | %.1f%% | %.1f%% | %d | %d | %.1f%% | "
                       "%d |\n",
                       ShapeName(shape), cv * 100, truth, first.c_str(),
                       Share(r.unclear, sim.sessions), Share(r.suggested, r.unclear),
                       r.counts.empty() ? 0 : Percentile(r.counts, 0.5),
                       r.counts.empty() ? 0 : Percentile(r.counts, 0.9),
                       Share(r.settled, r.suggested), r.tooFew);
                // The shares are figures to read; a count that cannot narrow the interval
                // is a fault.
                run->failures += run->check && r.tooFew > 0;
            }
        }
    }
}

// How often a session claims a difference where there is none.
void PrintNoDifference(Run* run) {
    const simulation::Simulation& sim = run->sim;
    // These header figures describe autoPlan alone. errorBound is a fraction, printed as a
    // percentage.
    printf("auto: looks from run %d to %d, each at the %s level; the chance that any look wrongly "
           "excludes the true median is %.2f%%\n%d sessions per case; tolerance in --check: "
           "%.2f points (three standard errors)\n\n",
           sim.autoPlan.firstLook, sim.autoPlan.lastLook,
           tools::LevelText(sim.autoPlan.perLookLevel).c_str(), sim.autoPlan.errorBound * 100,
           sim.sessions, sim.tolerance);
    printf("No true difference: sessions claiming one (%%)\n\n");
    printf("| noise | CV | auto | auto, median runs | auto, both programs | --runs 6 | --runs 10 "
           "| --runs 20 |\n|---|---|---|---|---|---|---|---|\n");
    // NoDifferenceTable calls this once per noise row, after appending that row's promises, so
    // CheckPromises reports that row's failures on stderr right after its line on stdout.
    simulation::NoDifferenceTable(&run->sim, [run](const simulation::NoDifferenceRow& r) {
        printf("| %s | %.0f%% | %.2f | %d | %.2f |", ShapeName(r.shape), r.cv * 100, r.claims,
               r.medianRuns, r.pairClaims);
        // There is one share per FixedCounts entry. The header names --runs 6, 10 and 20, so the
        // two must change together.
        for (const double claims : r.fixedClaims) {
            printf(" %.2f |", claims);
        }
        printf("\n");
        CheckPromises(run);
    });
}

// How often a true difference is found, and in how many runs.
void PrintTrueDifference(Run* run) {
    printf("\nA true difference, normal noise at CV 10%%, auto (the cap %d):\n\n",
           run->sim.maxRuns);
    printf("| true speed-up | found | wrong direction | the same within 3%% | no verdict | "
           "median runs | 90th percentile runs |\n|---|---|---|---|---|---|---|\n");
    // Only the rows with a true speed-up of 1.15 or more append promises, so for the smaller ones
    // CheckPromises finds nothing new.
    simulation::TrueDifferenceTable(&run->sim, [run](const simulation::TrueDifferenceRow& r) {
        printf("| %.2f | %.1f%% | %.2f%% | %.1f%% | %.1f%% | %d | %d |\n", r.truth, r.found,
               r.wrong, r.same, r.unclear, r.medianRuns, r.runs90);
        CheckPromises(run);
    });
}

// How often the order-free answer claims a difference where there is none, and how many rounds
// it takes to find a true one.
void PrintOrderFree(Run* run) {
    const simulation::Simulation& sim = run->sim;
    // For a cap of 100 or less, OrderFreeSessions gives all the sessions. For the cap 1000 it
    // gives the smaller of the sessions and the larger of 100 and a tenth of them: at the default
    // 4000, 400.
    printf("\nThe order-free answer (the sign-test interval over rounds: each round one reader's "
           "first phase over two readers'), where the rounds' median ratio is 1: sessions "
           "claiming a difference (%%). --runs N: %d sessions; auto mode: a claim at any look "
           "from round %d to the cap counts, the worst stop there can be, %d sessions (%d at the "
           "cap 1000); tolerance in --check: four standard errors\n\n",
           sim.sessions, tools::FirstLook, simulation::OrderFreeSessions(sim, 100),
           simulation::OrderFreeSessions(sim, 1000));
    printf("| noise | CV, one reader and two |");
    for (const int count : simulation::OrderFreeFixed) {
        printf(" --runs %d |", count);
    }
    for (const int cap : simulation::OrderFreeCaps) {
        printf(" auto, cap %d |", cap);
    }
    // The separator hard-codes eight columns: the two label columns plus six for OrderFreeFixed
    // and OrderFreeCaps together.
    printf("\n|---|---|---|---|---|---|---|---|\n");
    simulation::OrderFreeTable(&run->sim, [run](const simulation::OrderFreeRow& r) {
        printf("| %s | %.0f%% and %.0f%% |", ShapeName(r.shape), r.oneCv * 100, r.twoCv * 100);
        for (const double claims : r.claims) {
            printf(" %.2f |", claims);
        }
        printf("\n");
        CheckPromises(run);
    });
    printf("\nA true 1.10x (one reader's first phase 1.10 times two readers'), normal noise at CV "
           "10%% in both, auto mode until the order-free verdict: the rounds beside the rank-sum "
           "interval over unpaired runs that reports before 0.2 used, %d sessions per row\n\n",
           std::min(sim.sessions, 1000));
    printf("| method | cap | found | wrong direction | no verdict | median rounds | 90th "
           "percentile rounds |\n|---|---|---|---|---|---|---|\n");
    // This lambda captures nothing and skips CheckPromises, because OrderFreeRunsTable appends no
    // promises.
    simulation::OrderFreeRunsTable(&run->sim, [](const simulation::OrderFreeRunsRow& r) {
        printf("| %s | %d | %.1f%% | %.2f%% | %.1f%% | %d | %d |\n", r.method, r.cap, r.found,
               r.wrong, r.unclear, r.medianRuns, r.runs90);
    });
}

// How often the readers curve's answer is wrong, right, or not yet given.
void PrintCurve(Run* run) {
    const simulation::Simulation& sim = run->sim;
    // The margin is a fraction in the plan, scaled here to a percentage for the text.
    const double margin = sim.autoPlan.margin * 100;
    printf("The readers curve's answer, readers %s: the fewest that no other count beat by more "
           "than the %.0f%% margin, each pair of counts at the level shared among the pairs any "
           "answer rests on (one fewer than the counts). A round runs every count once, its first "
           "phase the count's true time times the noise; auto looks after each round from run %d "
           "to %d.\n",
           simulation::CurveReaders, margin, sim.autoPlan.firstLook, sim.maxRuns);
    printf("Wrong: some count is truly more than %.0f%% faster than the one named, at most the "
           "level; right: the fewest readers that none is; more readers than needed: a later "
           "one that none is either. %d sessions per case (%%); tolerance in --check: %.2f points "
           "(three standard errors)\n\n",
           margin, sim.sessions, sim.tolerance);
    printf("| true curve | noise | CV | stop | wrong | right | more readers than needed "
           "| no answer | median runs |\n|---|---|---|---|---|---|---|---|---|\n");
    simulation::CurveTable(&run->sim, [run](const simulation::CurveRow& r) {
        // A fixedRuns of 0 marks an auto-mode row.
        const std::string stop = r.fixedRuns ? "--runs " + std::to_string(r.fixedRuns) : "auto";
        printf("| %s | %s | %.0f%% | %s | %.2f | %.1f | %.1f | %.1f | %d |\n", r.curve,
               ShapeName(r.shape), r.cv * 100, stop.c_str(), r.wrong, r.right, r.more, r.none,
               r.medianRuns);
        CheckPromises(run);
    });
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app("Simulates readrace_compare's verdicts: how often they claim a difference where "
                 "there is none, and how many runs they take, through the companions' own "
                 "statistics.",
                 "readrace_verdict_sim");
    tools::AddVersion(app);
    int sessions = 4000, maxRuns = 30;
    // With a fixed default seed, the same options print the same tables on the same build, since
    // every session draws from the one generator in the simulation.
    unsigned long long seed = 20261208;
    bool check = false, settle = false, curve = false;
    // The tolerance in --check shrinks with the square root of the session count, so more sessions
    // hold the rates closer to their limits.
    app.add_option("--sessions", sessions, "sessions per case")
        ->check(CLI::Range(100, 1000000))
        ->capture_default_str();
    app.add_option("--seed", seed, "the generator's seed")->capture_default_str();
    // The upper bound keeps auto mode's cap within LargestCap.
    app.add_option("--max-runs", maxRuns, "auto mode's cap")
        ->check(CLI::Range(5, tools::LargestCap))
        ->capture_default_str();
    app.add_flag("--check", check,
                 "exit with status 1 where a rate breaks its promise by more than three standard "
                 "errors of the simulation");
    app.add_flag("--settle", settle,
                 "instead: of the sessions with no verdict, the share that a fresh session at the "
                 "suggested count settles (with --check: exit with status 1 where a suggested "
                 "count's interval is no narrower than the first session's)");
    // Since --settle is tested first below, the exclusion is what stops the two flags from being
    // given together without a word.
    app.add_flag("--curve", curve,
                 "instead: how often the readers curve's answer is wrong, right or not yet given, "
                 "under flat, levelling and falling curves (with --check: exit with status 1 where "
                 "a rate of wrong answers breaks its promise)")
        ->excludes("--settle");
    // A value of 0 or more ends main with that status; only a negative result goes on to simulate.
    const int parsed = tools::ParseCommandLine(app, argc, argv);
    if (parsed >= 0) {
        return parsed;
    }
    // Aggregate initialisation sets the simulation and the check flag, leaving checked and
    // failures at 0.
    Run run{simulation::Simulation(sessions, maxRuns, seed), check};
    if (settle) {
        PrintSettling(&run);
    } else if (curve) {
        PrintCurve(&run);
    } else {
        // These three run in this order on one generator, so reordering them changes every figure
        // after the first table for a given seed.
        PrintNoDifference(&run);
        PrintTrueDifference(&run);
        PrintOrderFree(&run);
    }
    // Failures are counted only under --check, so without it the exit status is always 0.
    return run.failures == 0 ? 0 : 1;
}
