#include "runs/readers_curve.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>

namespace tools {

namespace {

// A whole number from 1 to MostReaders, all of text; 0 otherwise.
int CountOf(const std::string& text) {
    if (text.empty() || text.size() > 2 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    const int count = std::atoi(text.c_str());
    return count >= 1 && count <= MostReaders ? count : 0;
}

// Whether the interval of a's time over b's (b's speed over a's) reaches no higher than 1 plus
// the margin: b was at most the margin faster than a, with the plan's confidence.
bool NoFasterThan(const CountRuns& a, const CountRuns& b, const SpeedupPlan& plan,
                  FirstPhaseEstimator estimate, SpeedupEstimate* e) {
    *e = estimate(a.firstTotals, b.firstTotals, plan);
    return HasInterval(*e) && e->high <= 1 + plan.margin;
}

// About how many runs of each count would bring the blocking pair's interval under 1 plus the
// margin, as an interval's width shrinks with the square root of the runs; -1 where its median
// lies above that already or the runs needed pass LargestCap, 0 where there is no interval yet
// to project from.
int RunsToBring(const SpeedupEstimate& e, double margin) {
    if (!HasInterval(e) || e.high <= e.median) {
        return 0;
    }
    const double room = std::log(1 + margin) - std::log(e.median);
    if (room <= 0) {
        return -1;
    }
    const double reach = std::log(e.high) - std::log(e.median);
    const double runs = std::ceil(e.runs * (reach / room) * (reach / room));
    return runs > LargestCap ? -1 : std::max((int)runs, e.runs + 1);
}

// "1,2,5" or "1-4,7": the counts, each run of three or more as a range.
std::string CountsText(const std::vector<int>& counts) {
    std::string text;
    for (size_t first = 0, last = 0; first < counts.size(); first = last + 1) {
        for (last = first; last + 1 < counts.size() && counts[last + 1] == counts[last] + 1;) {
            ++last;
        }
        // Appended piece by piece: mingw's g++ 12 takes "," + std::to_string(...) for an
        // overlapping copy and stops the Windows build (-Werror=restrict).
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(counts[first]);
        if (last > first) {
            text += last > first + 1 ? '-' : ',';
            text += std::to_string(counts[last]);
        }
    }
    return text;
}

} // namespace

std::string ParseReaderCounts(const std::string& text, std::vector<int>* counts,
                              std::string* note) {
    std::vector<int> given;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        const size_t dash = item.find('-');
        const int low = CountOf(item.substr(0, dash));
        const int high = dash == std::string::npos ? low : CountOf(item.substr(dash + 1));
        if (low == 0 || high < low) {
            return "--readers: '" + item + "' is not a count from 1 to " +
                   std::to_string(MostReaders) + " or a range of them (1-10)";
        }
        for (int count = low; count <= high; ++count) {
            given.push_back(count);
        }
    }
    if (text.empty() || text.back() == ',') {
        return "--readers: takes counts from 1 to " + std::to_string(MostReaders) +
               ", such as 1,2,5,10 or 1-10";
    }
    std::set<int> chosen(given.begin(), given.end());
    // Said rather than done silently: the user reads the list back as asked for.
    std::vector<std::string> why;
    if (std::adjacent_find(given.begin(), given.end(), std::greater_equal<int>()) != given.end()) {
        why.push_back("counts run in rising order, each once");
    }
    if (chosen.count(1) == 0 || chosen.count(2) == 0) {
        why.push_back("one reader (the curve's base) and two (the programs' own) are always "
                      "measured");
        chosen.insert({1, 2});
    }
    counts->assign(chosen.begin(), chosen.end());
    note->clear();
    if (!why.empty()) {
        *note = "--readers: " + text + " taken as " + CountsText(*counts) + ": " + why[0] +
                (why.size() > 1 ? ", and " + why[1] : "");
    }
    return "";
}

bool CurveSettled(const CurveAnswer& answer) {
    return answer.readers > 0 && !answer.fewerMayHold;
}

SpeedupPlan CurvePlan(const SpeedupPlan& plan, size_t counts) {
    const double level = plan.level / (double)std::max<size_t>(1, counts - 1);
    return plan.sequential ? SequentialPlan(plan.firstLook, plan.lastLook, level, plan.margin)
                           : FixedPlan(level, plan.margin);
}

std::vector<CurvePoint> EstimateCurve(const std::vector<CountRuns>& counts,
                                      const SpeedupPlan& curvePlan) {
    std::vector<CurvePoint> points;
    for (const CountRuns& count : counts) {
        CurvePoint point;
        point.readers = count.readers;
        point.withinRun = EstimateSpeedup(count.withinRun, curvePlan);
        point.overOne =
            EstimateFirstPhase(counts.front().firstTotals, count.firstTotals, curvePlan);
        points.push_back(point);
    }
    return points;
}

CurveAnswer AnswerCurve(const std::vector<CountRuns>& counts, const SpeedupPlan& curvePlan,
                        FirstPhaseEstimator estimate) {
    CurveAnswer answer;
    // The count whose first phase was quickest at the median: the one the others must match.
    size_t best = 0;
    std::vector<double> medians;
    for (const CountRuns& count : counts) {
        medians.push_back(count.firstTotals.empty() ? INFINITY : MedianOf(count.firstTotals));
        best = medians.back() < medians[best] ? medians.size() - 1 : best;
    }
    bool projected = false;
    for (size_t n = 0; n < counts.size(); ++n) {
        bool asFast = true;
        for (size_t m = 0; m < counts.size() && asFast; ++m) {
            SpeedupEstimate e;
            asFast = m == n || NoFasterThan(counts[n], counts[m], curvePlan, estimate, &e);
            // The first count within the margin of the quickest is the one more runs would
            // name: what holds it back says how many.
            if (!asFast && !projected &&
                std::log(medians[n] / medians[best]) <= std::log(1 + curvePlan.margin)) {
                answer.runsToSettle = RunsToBring(e, curvePlan.margin);
                projected = true;
            }
        }
        if (asFast) {
            answer.runsToSettle = 0;
            for (size_t fewer = 0; fewer < n; ++fewer) {
                answer.fewerMayHold =
                    answer.fewerMayHold ||
                    std::log(medians[fewer] / medians[best]) <= std::log(1 + curvePlan.margin);
            }
            answer.readers = counts[n].readers;
            answer.overOne = estimate(counts.front().firstTotals, counts[n].firstTotals, curvePlan);
            return answer;
        }
    }
    // No answer: how far up the counts shown slower than another reach.
    for (size_t n = 0; n < counts.size(); ++n) {
        bool beaten = false;
        for (size_t m = 0; m < counts.size() && !beaten; ++m) {
            const SpeedupEstimate e =
                estimate(counts[n].firstTotals, counts[m].firstTotals, curvePlan);
            beaten = m != n && HasInterval(e) && e.low > 1 + curvePlan.margin;
        }
        if (!beaten) {
            answer.atLeast = n > 0 ? counts[n].readers : 0;
            answer.overOne = estimate(counts.front().firstTotals, counts[n].firstTotals, curvePlan);
            break;
        }
    }
    return answer;
}

} // namespace tools
