/*
 * Puts a readers curve into words for the text report: each count of readers is measured against
 * one reader on first phases alone, and each gets a verdict. An answer sentence and the confidence
 * held by each pairwise interval are also written. CurveRows builds the cells that CurveHeader
 * names, and WriteCurveTable lays them out in fixed-width columns. When asked, it then adds the
 * answer from CurveAnswerText and a device sentence. The confidence shared by every pair is read
 * from the second point's interval.
 */
#include "render/curve_text.h"

#include "common/number_text.h"
#include "render/verdict_text.h"

namespace tools {

namespace {

// A pair's confidence, "98.3" for 5% shared among three pairs: to three digits, since the level
// shared out rarely has a short decimal form.
std::string PairConfidence(double level) {
    // %.3g drops trailing zeros: a level of 0.05 prints "95", and 0.05/3 prints "98.3".
    return Format("%.3g", 100 * (1 - level));
}

// The confidence of each of the curve's intervals.
std::string PairLevel(const ProgramRuns& program) {
    // With fewer than two points this gives an empty string, so the surrounding text reads just "%
    // CI".
    return program.points.size() < 2 ? "" : PairConfidence(MissChance(program.points[1].overOne));
}

} // namespace

std::string ReadersText(int readers) {
    // Any count other than 1 is written as digits, 0 and negatives included.
    return readers == 1 ? "one reader" : std::to_string(readers) + " readers";
}

std::string CountVerdictPhrase(const CurvePoint& point) {
    const SpeedupEstimate& e = point.overOne;
    // One reader measured against itself has nothing to judge.
    if (point.readers == 1) {
        return "the base";
    }
    if (!HasInterval(e)) {
        return "no verdict: too few runs";
    }
    // Serial means one reader beat this count. Equivalent and Unclear take the shared wording with
    // their margin.
    switch (e.verdict) {
    case Verdict::Parallel:
        return ReadersText(point.readers) + " faster";
    case Verdict::Serial:
        return "one reader faster";
    default:
        return VerdictWords(e.verdict, e.margin);
    }
}

std::string CurveAnswerText(const ProgramRuns& program) {
    const CurveAnswer& a = program.answer;
    // The margin quoted comes from the first point's estimate, and it is empty when there are no
    // points.
    const std::string margin =
        program.points.empty() ? "" : MarginText(program.points.front().overOne.margin);
    // a.readers of 1 means one reader won and of more than 1 a settled count. Anything else falls
    // through to what is known so far.
    if (a.readers == 1) {
        return "one reader was fastest: no count measured was more than " + margin + " faster (" +
               PairLevel(program) + "% CI each)";
    }
    if (a.readers > 1) {
        return ReadersText(a.readers) + ": as fast as any count measured, within " + margin + "; " +
               RatioText(a.overOne.median) + "x as fast as one reader (" +
               PairConfidence(MissChance(a.overOne)) + "% CI " +
               RangeText(a.overOne.low, a.overOne.high) + ")" +
               (a.fewerMayHold ? "; fewer readers may be as fast: more rounds would tell" : "");
    }
    // What is known before the fewest is settled: the counts shown beaten, and those still open.
    std::string known = "no clear answer yet";
    // atLeast above 1 means counts up to it were shown faster. Counts above it are still open:
    // with atLeast 2 and points 1, 2, 4 and 8, open reads "4 or 8".
    if (a.atLeast > 1) {
        std::string open;
        for (const CurvePoint& point : program.points) {
            if (point.readers > a.atLeast) {
                open += (open.empty() ? "" : " or ") + std::to_string(point.readers);
            }
        }
        known = "at least " + ReadersText(a.atLeast) + ": " + std::to_string(a.atLeast) + " were " +
                RatioText(a.overOne.median) + "x as fast as one (" +
                PairConfidence(MissChance(a.overOne)) + "% CI " +
                RangeText(a.overOne.low, a.overOne.high) + ")" +
                (open.empty() ? "" : "; whether " + open + " are faster is not yet clear");
    }
    // A positive runsToSettle is an estimate of rounds, a negative one means even 1000 would not
    // settle it, and zero leaves only the known text.
    if (a.runsToSettle > 0) {
        return known + ": at worst, about " + std::to_string(a.runsToSettle) +
               " rounds would likely settle it";
    }
    if (a.runsToSettle < 0) {
        return known + ": at worst, the rounds vary too much for even 1000 to settle it";
    }
    return known + (a.atLeast > 1 ? "" : ": too few rounds for an interval");
}

std::string CurveLevels(const ProgramRuns& program) {
    // The overall confidence is the first point's level times the number of pairs (points less
    // one). Four points at 0.05/3 each give 0.05, printed as "95%".
    return PairLevel(program) + "% CI each, so that the answer holds at " +
           (program.points.empty() ? ""
                                   : PairConfidence(program.points.front().overOne.level *
                                                    (double)(program.points.size() - 1))) +
           "%";
}

std::string CurveCaption(const ProgramRuns& program) {
    return "Each count against one reader, first phases alone, round by round; " +
           CurveLevels(program) + ".";
}

std::vector<std::string> CurveHeader() {
    return {"readers",     "first phase median (ms)", "speed-up over one (CI)",
            "verdict",     "within run (CI)",         "in flight",
            "ms a request"};
}

// Returns the first entry for this count that has at least one round. It returns null when there
// is none, and the table then shows "-".
const PhasePhysics* PhysicsAt(const ProgramRuns& program, int readers) {
    for (const PhasePhysics& physics : program.physics) {
        if (physics.readers == readers && physics.rounds > 0) {
            return &physics;
        }
    }
    return nullptr;
}

std::vector<std::vector<std::string>> CurveRows(const ProgramRuns& program) {
    std::vector<std::vector<std::string>> rows;
    for (const CurvePoint& point : program.points) {
        const ProgramRuns* runs = CountRunsOf(program, point.readers);
        // A count with no runs of its own shows 0 ms.
        const double ms = runs == nullptr ? 0 : runs->summary.parallelMs.median;
        // The device's figures, medians over the rounds, where its counters were read.
        const PhasePhysics* device = PhysicsAt(program, point.readers);
        // The base row's speed-up is written as "1", since one reader against itself needs no
        // interval.
        rows.push_back({std::to_string(point.readers), Format("%.2f", ms),
                        point.readers == 1 ? "1" : SpeedupCell(point.overOne),
                        CountVerdictPhrase(point), SpeedupCell(point.withinRun),
                        device ? Format("%.1f", device->inFlight.median) : "-",
                        device ? Format("%.1f", device->requestMs.median) : "-"});
    }
    return rows;
}

void WriteCurveTable(std::string* out, const ProgramRuns& program, bool withAnswer) {
    *out += "  readers (first phases alone, each count against one reader, round by round; " +
            CurveLevels(program) + "):\n";
    *out +=
        Format("  %7s %16s  %-26s %-22s %-26s %9s %12s\n", "readers", "first phase ms",
               "speed-up over one (CI)", "verdict", "within run (CI)", "in flight", "ms a request");
    // The header and the rows share one format string so the columns line up, though a cell wider
    // than its column pushes later cells right.
    for (const std::vector<std::string>& row : CurveRows(program)) {
        *out +=
            Format("  %7s %16s  %-26s %-22s %-26s %9s %12s\n", row[0].c_str(), row[1].c_str(),
                   row[2].c_str(), row[3].c_str(), row[4].c_str(), row[5].c_str(), row[6].c_str());
    }
    if (withAnswer) {
        *out += "  answer: " + CurveAnswerText(program) + "\n";
    }
    // The device sentence is always worked out but is written only with the answer, and only when
    // it is not empty.
    if (const std::string device = ParallelismSentence(program.parallelism, program.physics);
        withAnswer && !device.empty()) {
        *out += "  device: " + device + "\n";
    }
}

} // namespace tools
