#include "runs/rank_sum_stats.h"

#include "runs/run_stats.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tools {

namespace {

// 2 P(U <= j) for j = 0, 1, ... up to the first above limit, exactly. The counts of U are the
// coefficients of the Gaussian binomial [m+n, m]_q, built up as [n+i, i] = [n+i-1, i-1]
// (1 - q^(n+i)) / (1 - q^i); the low coefficients, the only ones read, stay exact integers.
std::vector<double> ExactTails(int m, int n, double limit) {
    const long long pairs = (long long)m * n;
    std::vector<double> counts(pairs + 1, 0.0), tails;
    counts[0] = 1;
    for (int i = 1; i <= m; ++i) {
        for (long long j = pairs; j >= n + i; --j) {
            counts[j] -= counts[j - n - i];
        }
        for (long long j = i; j <= pairs; ++j) {
            counts[j] += counts[j - i];
        }
    }
    const double all =
        std::exp(std::lgamma(m + n + 1.0) - std::lgamma(m + 1.0) - std::lgamma(n + 1.0));
    double below = 0;
    for (long long j = 0; j <= pairs; ++j) {
        below += counts[j];
        tails.push_back(std::min(2.0, 2 * below / all));
        if (tails.back() > limit) {
            break;
        }
    }
    return tails;
}

// Beyond ExactPairs, U's normal approximation with a continuity correction.
double NormalMean(int m, int n) {
    return (double)m * n / 2;
}
double NormalSd(int m, int n) {
    return std::sqrt((double)m * n * (m + n + 1) / 12.0);
}

// 2 P(U <= j).
double RankSumTail(int m, int n, long long j) {
    if ((long long)m * n <= ExactPairs) {
        const std::vector<double> tails = ExactTails(m, n, 2);
        return tails[std::min<long long>(j, (long long)tails.size() - 1)];
    }
    return std::min(
        2.0, std::erfc(-((double)j + 0.5 - NormalMean(m, n)) / NormalSd(m, n) / std::sqrt(2.0)));
}

// The chance that a normal walk with one unit step a run, looked at from firstLook to lastLook,
// ever lies beyond z standard deviations: its density on a grid, stepped a run at a time, with
// what crosses taken out at each look.
double WalkCrosses(int firstLook, int lastLook, double z) {
    // A finer grid errs less (at 0.2 the level for 30 looks came out 1% high against 200,000
    // simulated walks) but costs its square: fine where the looks are few enough to afford it.
    const double h = lastLook <= 200 ? 0.1 : 0.2;
    const int half = (int)std::ceil((z * std::sqrt((double)lastLook) + 8) / h);
    const int reach = (int)std::ceil(6 / h);
    std::vector<double> kernel(2 * reach + 1);
    double kernelSum = 0;
    for (int j = -reach; j <= reach; ++j) {
        kernelSum += kernel[j + reach] = std::exp(-0.5 * (j * h) * (j * h));
    }
    std::vector<double> mass(2 * half + 1), next(mass.size());
    double massSum = 0;
    for (int i = -half; i <= half; ++i) {
        const double x = i * h / std::sqrt((double)firstLook);
        massSum += mass[i + half] = std::exp(-0.5 * x * x);
    }
    for (double& m : mass) {
        m /= massSum;
    }
    double crossed = 0;
    for (int n = firstLook; n <= lastLook; ++n) {
        if (n > firstLook) {
            std::fill(next.begin(), next.end(), 0.0);
            for (int i = 0; i < (int)mass.size(); ++i) {
                if (mass[i] == 0) {
                    continue;
                }
                for (int j = std::max(-reach, -i); j <= reach && i + j < (int)mass.size(); ++j) {
                    next[i + j] += mass[i] * kernel[j + reach] / kernelSum;
                }
            }
            mass.swap(next);
        }
        // A point on the bound counts as crossing: the level found errs on the safe side.
        const double bound = z * std::sqrt((double)n);
        for (int i = 0; i < (int)mass.size(); ++i) {
            if (std::fabs((i - half) * h) >= bound) {
                crossed += mass[i];
                mass[i] = 0;
            }
        }
    }
    return crossed;
}

// How many of the ratios one[i] / two[j] are at most t; both sorted.
long long RatiosAtMost(const std::vector<double>& one, const std::vector<double>& two, double t) {
    long long count = 0;
    for (const double a : one) {
        // a / b <= t exactly where b is at least the smallest b with a / b <= t.
        const auto first =
            std::partition_point(two.begin(), two.end(), [&](double b) { return a / b > t; });
        count += two.end() - first;
    }
    return count;
}

// The k-th smallest (from 1) of the ratios one[i] / two[j], both sorted and positive, without
// making all m x n of them, which --runs 100000 would make 10^10: for positive doubles the order
// of their bits is the order of their values, so halving the bits between the least and the
// greatest ratio ends at the one double that some ratio equals.
double KthRatio(const std::vector<double>& one, const std::vector<double>& two, long long k) {
    auto bits = [](double value) { return std::bit_cast<unsigned long long>(value); };
    unsigned long long low = bits(one.front() / two.back()), high = bits(one.back() / two.front());
    if (RatiosAtMost(one, two, std::bit_cast<double>(low)) >= k) {
        return std::bit_cast<double>(low);
    }
    // RatiosAtMost(low) < k <= RatiosAtMost(high) throughout.
    while (high - low > 1) {
        const unsigned long long middle = low + (high - low) / 2;
        (RatiosAtMost(one, two, std::bit_cast<double>(middle)) >= k ? high : low) = middle;
    }
    return std::bit_cast<double>(high);
}

} // namespace

long long ShiftRank(int m, int n, double level) {
    if (m <= 0 || n <= 0) {
        return 0;
    }
    if ((long long)m * n > ExactPairs) {
        // The largest j with 2 P(U <= j) <= level is k - 1.
        const double j = NormalMean(m, n) - 0.5 - NormalQuantile(level) * NormalSd(m, n);
        return j < 0 ? 0 : (long long)std::floor(j) + 1;
    }
    const std::vector<double> tails = ExactTails(m, n, level);
    long long rank = 0;
    while (rank < (long long)tails.size() && tails[rank] <= level) {
        ++rank;
    }
    return rank;
}

double ShiftPerLookLevel(int firstLook, int lastLook, double level, double* errorBound) {
    double low = NormalQuantile(level), high = 8;
    // Some 2^-22 of the bracket: far finer than the grid's own error.
    for (int i = 0; i < 22; ++i) {
        const double middle = (low + high) / 2;
        (WalkCrosses(firstLook, lastLook, middle) > level ? low : high) = middle;
    }
    *errorBound = WalkCrosses(firstLook, lastLook, high);
    return std::erfc(high / std::sqrt(2.0));
}

SpeedupPlan RankSumPlan(const SpeedupPlan& plan) {
    SpeedupPlan ranked = plan;
    ranked.shiftPerLookLevel = plan.level;
    if (plan.sequential) {
        ranked.shiftPerLookLevel =
            ShiftPerLookLevel(plan.firstLook, plan.lastLook, plan.level, &ranked.shiftErrorBound);
    }
    return ranked;
}

namespace {

// The median and interval of *e (its pairs and rank set) from every ratio of one reader's
// times over two readers'.
void EstimateFromEveryRatio(const std::vector<double>& oneReader,
                            const std::vector<double>& twoReaders, SpeedupEstimate* e) {
    std::vector<double> ratios;
    ratios.reserve(e->pairs);
    for (const double one : oneReader) {
        for (const double two : twoReaders) {
            ratios.push_back(one / two);
        }
    }
    e->median = MedianOf(ratios);
    e->low = e->high = e->median;
    if (e->rank > 0) {
        std::nth_element(ratios.begin(), ratios.begin() + (e->rank - 1), ratios.end());
        e->low = ratios[e->rank - 1];
        std::nth_element(ratios.begin(), ratios.begin() + (e->pairs - e->rank), ratios.end());
        e->high = ratios[e->pairs - e->rank];
        e->verdict = JudgeInterval(e->low, e->high, e->margin);
    }
}

} // namespace

SpeedupEstimate EstimateRankSum(const std::vector<double>& oneReader,
                                const std::vector<double>& twoReaders, const SpeedupPlan& plan) {
    SpeedupEstimate e;
    const int m = (int)oneReader.size(), n = (int)twoReaders.size();
    e.runs = n;
    e.margin = plan.margin;
    e.level = plan.level;
    e.sequential = plan.sequential;
    e.pairs = (long long)m * n;
    const int looked = std::min(m, n);
    if (plan.sequential) {
        e.perLookLevel = plan.shiftPerLookLevel;
        e.errorBound = plan.shiftErrorBound;
        e.firstLook = plan.firstLook;
        e.lastLook = plan.lastLook;
        e.looks = std::max(0, std::min(looked, plan.lastLook) - plan.firstLook + 1);
        e.rank = looked >= plan.firstLook ? ShiftRank(m, n, e.perLookLevel) : 0;
    } else {
        e.perLookLevel = plan.level;
        e.firstLook = e.lastLook = n;
        e.looks = n > 0 ? 1 : 0;
        e.rank = ShiftRank(m, n, plan.level);
        e.errorBound = e.rank > 0 ? RankSumTail(m, n, e.rank - 1) : 0;
    }
    if (e.pairs == 0) {
        return e;
    }
    if (e.pairs <= (1 << 20)) {
        // Few enough to make every ratio: far quicker than counting for each order statistic.
        EstimateFromEveryRatio(oneReader, twoReaders, &e);
        return e;
    }
    std::vector<double> one = oneReader, two = twoReaders;
    std::sort(one.begin(), one.end());
    std::sort(two.begin(), two.end());
    e.median = e.pairs % 2 == 1
                   ? KthRatio(one, two, (e.pairs + 1) / 2)
                   : (KthRatio(one, two, e.pairs / 2) + KthRatio(one, two, e.pairs / 2 + 1)) / 2;
    e.low = e.high = e.median;
    if (e.rank == 0) {
        return e;
    }
    // The k-th smallest and the k-th largest: the count's tails are symmetric.
    e.low = KthRatio(one, two, e.rank);
    e.high = KthRatio(one, two, e.pairs + 1 - e.rank);
    e.verdict = JudgeInterval(e.low, e.high, e.margin);
    return e;
}

} // namespace tools
